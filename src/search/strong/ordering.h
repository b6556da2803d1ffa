// Move ordering of the strong style: the table's move, then captures and
// promotions that do not lose material (most valuable victim first), the
// killers and the counter-move, quiet moves by history, and last the
// captures that lose material.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/strong/searcher.h"

namespace strong {

constexpr int32_t ORDER_TABLE_MOVE = 300000000;
constexpr int32_t ORDER_GOOD_CAPTURE = 200000000;
constexpr int32_t ORDER_KILLER1 = 190000000;
constexpr int32_t ORDER_KILLER2 = 180000000;
constexpr int32_t ORDER_COUNTER = 170000000;
constexpr int32_t ORDER_BAD_CAPTURE = -200000000;  // and below: losing captures

inline bool is_quiet(const Move& m) { return m.captured == EMPTY && m.promoted == 0; }

// An ordering key: the move's score above, its index in the move list below,
// so that of equal scores the earlier move comes first.
using OrderKey = int64_t;
inline int key_index(OrderKey key) { return 65535 - static_cast<int>(key & 65535); }
inline OrderKey order_key(int32_t score, int index) {
  return static_cast<OrderKey>(score) * 65536 + (65535 - index);
}
inline int32_t key_score(OrderKey key) { return static_cast<int32_t>(key >> 16); }

// Fills keys for moves[0..count-1] at the node at ply; see_out[i] gets a
// lower bound of the exchange value of each capture or promotion, exact
// where it is negative (0 for quiet moves).
void order_moves(Searcher& s, const Move* moves, OrderKey* keys, int32_t* see_out, int count,
                 const Move& table_move, int ply);

// Keys of captures for quiescence: most valuable victim, then least valuable attacker.
void order_captures(const Move* moves, OrderKey* keys, int count);

// Brings the greatest key of keys[n..count-1] to n and returns its move's
// index. Most nodes cut off within the first few moves, so those are
// selected one at a time; a node that goes on has the rest sorted at once.
constexpr int SELECTED_FIRST = 3;
inline int select_next(OrderKey* keys, int n, int count) {
  if (n == SELECTED_FIRST) {
    // Insertion sort: the lists are short, and it moves keys without a call.
    for (int i = n + 1; i < count; ++i) {
      const OrderKey k = keys[i];
      int j = i;
      for (; j > n && keys[j - 1] < k; --j) keys[j] = keys[j - 1];
      keys[j] = k;
    }
  }
  if (n >= SELECTED_FIRST) return key_index(keys[n]);
  // The greatest key kept at hand, so that the loop has no branch to guess.
  int best = n;
  OrderKey k = keys[n];
  for (int i = n + 1; i < count; ++i) {
    const bool greater = keys[i] > k;
    k = greater ? keys[i] : k;
    best = greater ? i : best;
  }
  keys[best] = keys[n];
  keys[n] = k;
  return key_index(k);
}

// After a quiet move cut off at ply: killers, counter-move and history,
// with a penalty for the quiet moves tried before it.
void reward_quiet(Searcher& s, const Move& best, const Move* tried, int tried_count, int ply,
                  int depth);

}  // namespace strong
