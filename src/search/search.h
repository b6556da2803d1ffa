// The engine's move choice: book first, then iterative deepening.
#pragma once

#include <cstdint>

#include "board/types.h"

struct SearchState {
  int32_t iteration = 0;             // current depth of iterative deepening
  int32_t nodes_searched = 0;        // nodes of the current or last search
  int32_t qnodes_searched = 0;       // of them, quiescence nodes
  int32_t root_score = 0;            // score of the current best root move
  int32_t phase_at_root = 0;         // phase_pieces at the start of the iteration
  int32_t prev_iteration_score = 0;  // root_score of the last kept iteration
  bool on_pv_path = false;           // ordering still follows the previous variation
  bool out_of_time = false;          // the search has been stopped
  bool aborted_first_move = false;   // stopped during the first legal root move
};

extern SearchState search;

// The engine's move for the current position, or NULL_MOVE when the game is over.
Move choose_move();
