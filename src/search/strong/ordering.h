// Move ordering of the strong style: the table's move, then captures and
// promotions that do not lose material (most valuable victim first), the
// killers and the counter-move, quiet moves by history, and last the
// captures that lose material.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace strong {

constexpr int32_t ORDER_TABLE_MOVE = 300000000;
constexpr int32_t ORDER_GOOD_CAPTURE = 200000000;
constexpr int32_t ORDER_KILLER1 = 190000000;
constexpr int32_t ORDER_KILLER2 = 180000000;
constexpr int32_t ORDER_COUNTER = 170000000;
constexpr int32_t ORDER_BAD_CAPTURE = -200000000;  // and below: losing captures

inline bool is_quiet(const Move& m) { return m.captured == EMPTY && m.promoted == 0; }

inline bool moves_equal(const Move& a, const Move& b) {
  return a.from == b.from && a.to == b.to && a.promoted == b.promoted;
}

// Scores moves[0..count-1] for the node at ply; see_out[i] gets the exchange
// value of each capture or promotion (0 for quiet moves).
void order_moves(const Move* moves, int32_t* scores, int32_t* see_out, int count,
                 const Move& table_move, int ply);

// Scores captures for quiescence: most valuable victim, then least valuable attacker.
void order_captures(const Move* moves, int32_t* scores, int count);

// Brings the best-scored move of index..count-1 to index.
void select_next(Move* moves, int32_t* scores, int32_t* see_values, int index, int count);

// After a quiet move cut off at ply: killers, counter-move and history,
// with a penalty for the quiet moves tried before it.
void reward_quiet(const Move& best, const Move* tried, int tried_count, int ply, int depth);

}  // namespace strong
