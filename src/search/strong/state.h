// Process-wide state of the strong style, grouped: the per-ply and per-move
// tables of the search, and the state of the search under way.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "eval/pawns.h"
#include "search/strong/time.h"

namespace strong {

// Deepest ply a line may reach; the root is ply 1. With the game's move limit
// the key history keeps room for a whole line.
constexpr int MAX_PLY = 100;
constexpr int MAX_DEPTH = 64;  // iterative deepening stops here

// Scores at least this far from zero are mates.
constexpr int MATE_BOUND = 1000000 - 1000;

// The evaluations of one search, by position: iterative deepening evaluates
// the same leaves again at every depth. A slot holds the key's bits that its
// index does not give, so that the whole key is checked, in eight bytes; the
// cache is emptied at the start of every search, since the evaluation
// depends on the root.
constexpr int EVAL_CACHE_BITS = 16;
constexpr int EVAL_CACHE_SLOTS = 1 << EVAL_CACHE_BITS;
constexpr int16_t EVAL_SLOT_EMPTY = INT16_MIN;  // no evaluation is kept that low
struct EvalSlot {
  uint32_t key_high;  // key.high of the position evaluated
  uint16_t key_rest;  // key.low above the index bits
  int16_t value;      // its evaluation, side to move's view; EVAL_SLOT_EMPTY for none
};
constexpr EvalSlot EMPTY_EVAL_SLOT{0, 0, EVAL_SLOT_EMPTY};
static_assert(sizeof(EvalSlot) == 8 && EVAL_CACHE_BITS == 16, "a slot keeps key.low's upper half");

// Pawn placements change seldom along a line: the pawns' part of the
// classic evaluation is kept by placement.
constexpr int PAWN_CACHE_BITS = 10;

struct StrongTables {
  // Row p: the best line from ply p, columns p..pv_length[p]-1.
  Move pv[MAX_PLY + 2][MAX_PLY + 2];
  int32_t pv_length[MAX_PLY + 2];
  // Two quiet moves per ply that last refuted a sibling, newest first.
  Move killers[MAX_PLY + 2][2];
  // [piece code][cell] of the move just made: the quiet move that refuted it.
  Move counter_moves[14][BOARD_CELLS];
  // [colour][from][to] by square (square_of): how often a quiet move cut
  // off, decayed; within +-HISTORY_MAX. Squares keep the table small.
  int32_t history[2][64][64];
  // The move that led to each ply (NULL_MOVE after a null move) and the piece it moved.
  Move played[MAX_PLY + 2];
  int32_t played_piece[MAX_PLY + 2];
  // Static evaluation of each ply of the line; NO_EVAL when in check.
  int32_t static_eval[MAX_PLY + 2];
  // Evaluations cached by the low bits of the key.
  EvalSlot eval_cache[EVAL_CACHE_SLOTS];
  // By a hash of the pawn placement; zeros are empty entries.
  PawnEntry pawn_cache[1 << PAWN_CACHE_BITS];
};

constexpr int32_t HISTORY_MAX = 16384;
constexpr int32_t NO_EVAL = -2000000;

struct StrongSearch {
  bool timed = false;           // the clock may stop the search
  bool stop = false;            // the search has been stopped; every node unwinds
  int32_t depth = 0;            // depth of the iteration under way
  TimeLimits limits{};          // of the move under way
  int32_t check_countdown = 0;  // nodes until the clock is looked at again
  Move iteration_best{};        // best root move of the iteration under way, if any
  int32_t iteration_score = 0;  // its score
};

// Changed by the strong search; cleared by strong_reset (tables) and by each
// search (the killers and the search state).
extern StrongTables tables_s;
extern StrongSearch search_s;

// The history of a quiet move of side.
inline int32_t& history_of(int side, const Move& m) {
  return tables_s.history[side][square_of(m.from)][square_of(m.to)];
}

}  // namespace strong
