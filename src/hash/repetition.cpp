// Repetition detection over the key history.
//
// Two windows, both stepping by two so that only positions with the same side
// to move are compared, and both ending at the last capture or pawn move
// (key_history_len - quiet_plies), since nothing older can repeat:
//  - the search line, from the root position on: one earlier occurrence is
//    a draw (the side that repeats could repeat again);
//  - the game before the root: the position must have occurred twice there.
//
// The bounds come from cur_ply and quiet_plies, which a restored game may
// carry in any state, so they are worked out in 64 bits and every index is
// kept within 0..key_history_len - 1 of a history no longer than its array.
#include "hash/repetition.h"

#include <algorithm>
#include <cstdint>

#include "board/position.h"

bool repeated_position() {
  const int64_t n = pos.key_history_len;
  const int64_t q = pos.quiet_plies;
  const int64_t p = pos.cur_ply;
  if (n < 0 || n > HISTORY_CAPACITY) return false;
  const HashKey key = pos.pos_key;
  const int64_t oldest_relevant = std::max<int64_t>(n - q, 0);

  if (q > 3) {
    const int64_t low = std::max(n - p + 1, oldest_relevant);
    for (int64_t i = n - 2; i >= low; i -= 2) {
      if (pos.key_history[i] == key) return true;
    }
  }

  if (q > 5) {
    // The newest entry before the root with the current side to move.
    const int64_t start = std::min(n - p - (p & 1), n - 2);
    int matches = 0;
    for (int64_t i = start; i >= oldest_relevant; i -= 2) {
      if (pos.key_history[i] == key && ++matches == 2) return true;
    }
  }
  return false;
}
