// Move ordering and the tables the search keeps per ply and per move: the
// triangular principal-variation table, three killers per ply, the history.
//
// Every table indexed by ply has PLY_CAPACITY entries. The functions here
// read and write them only for plies 0..PLY_CAPACITY - 1 (record_pv up to
// PLY_CAPACITY - 2, since it reads the child's row): outside that range
// score_moves gives no killer or variation bonus, note_killer and record_pv
// do nothing. The search must still keep cur_ply below PLY_CAPACITY itself.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int PLY_CAPACITY = 1000;

constexpr int32_t KILLER_EMPTY = -1000000;  // killer score of an empty slot

// Ordering value of each piece code; kings and empty cells count 0.
constexpr int32_t order_value[PIECE_CODE_COUNT] = {0,   100, 100, 310, 310, 0,   0,
                                                   500, 500, 955, 955, 325, 325, 0};

struct SearchTables {
  // Row p: the best line found by the node at ply p, columns p..pv_length[p]-1.
  // Row 1 is the principal variation; row 0 is unused. Nulled at each search.
  Move pv_table[PLY_CAPACITY][PLY_CAPACITY];
  // One past the last valid column of each row; a node sets its own to its ply.
  int32_t pv_length[PLY_CAPACITY];
  // [from][to] sum of the depths at which the move raised a node's best score.
  int32_t history_table[BOARD_CELLS][BOARD_CELLS];
  // Killers of each ply, best first; kept across iterations of one search.
  Move killer1[PLY_CAPACITY];
  Move killer2[PLY_CAPACITY];
  Move killer3[PLY_CAPACITY];
  // Scores the first two killers earned; KILLER_EMPTY after every iteration.
  int32_t killer1_score[PLY_CAPACITY];
  int32_t killer2_score[PLY_CAPACITY];
};

// Process-wide; changed by the searches, cleared by the move choice.
extern SearchTables tables;

// The comparison used for the hash move, the variation move and killers.
inline bool moves_match(const Move& a, const Move& b) {
  return a.from == b.from && a.to == b.to && a.promoted == b.promoted;
}

// Fills scores[0..count-1] for moves[0..count-1]: variation move, hash move,
// captures by victim and attacker, killers of cur_ply, history shifted by
// iteration. Reads and may clear or set search.on_pv_path. All scores >= 0.
void score_moves(const Move* moves, int32_t* scores, int count, const Move& hash_move);

// Sets index to the highest score not yet taken (the first of equal ones),
// marks it taken and returns true; false when every move has been taken.
bool pick_best(int& index, int32_t* scores, int count);

// The line at ply p becomes m followed by the line the child at p + 1 left.
void record_pv(int p, const Move& m);

// Offers a move that raised alpha at the root or cut off, with its score, as
// a killer of ply pos.cur_ply; ranked by score, not by age.
void note_killer(const Move& move, int score);

// Adds depth to the history entry of the move; saturates instead of overflowing.
void add_history(const Move& move, int depth);

// At the start of every search: null variations, zero history, empty killers.
// pv_length is left alone.
void clear_search_tables();

// After every iteration: both killer score arrays back to KILLER_EMPTY, the
// killer moves stay.
void reset_killer_scores();
