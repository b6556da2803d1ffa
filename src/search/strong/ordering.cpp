/*
 * Turns each move of a node into a sortable key, and feeds quiet cut-offs back into the scores.
 * order_moves reads the killers, counter-moves and histories that reward_quiet writes to the
 * Searcher, so a cut-off in one node steers the ordering of later ones. Both look at played[ply -
 * 1], so ply must be at least 1 and the parent must have recorded its move.
 */
#include "search/strong/ordering.h"

#include "board/position.h"
#include "search/ordering.h"
#include "search/strong/searcher.h"
#include "search/strong/see.h"

namespace strong {

namespace {

// A victim's rank for most-valuable-victim ordering.
inline int32_t victim_order(const Move& m) {
  int32_t v = see_value[m.captured == EMPTY ? 0 : m.captured] * 16;
  if (m.promoted != 0) v += see_value[m.promoted] * 16;
  return v;
}

// Moves the history toward bonus (positive or negative), bounded by HISTORY_MAX.
inline void history_update(int32_t& h, int32_t bonus) {
  const int32_t magnitude = bonus < 0 ? -bonus : bonus;
  // The second term pulls h back in proportion to its size: at h = HISTORY_MAX a bonus of 256 adds
  // nothing, while one of -256 takes off 512. The bound holds as long as the bonus itself is no
  // larger than HISTORY_MAX.
  h += bonus - h * magnitude / HISTORY_MAX;
}

// Moves a continuation entry as history_update does.
inline void continuation_update(int16_t* row, int index, int32_t bonus) {
  if (row == nullptr) return;
  int32_t h = row[index];
  history_update(h, bonus);
  row[index] = static_cast<int16_t>(h);
}

inline bool underpromotion(const Move& m) {
  return m.promoted != 0 && m.promoted != W_QUEEN && m.promoted != B_QUEEN;
}

}  // namespace

void order_moves(Searcher& s, const Move* moves, OrderKey* keys, int32_t* see_out, int count,
                 const Move& table_move, int ply) {
  const Move& k1 = s.killers[ply][0];
  const Move& k2 = s.killers[ply][1];
  const Move& previous = s.played[ply - 1];
  // After a null move, or at the root, there is no move to answer, so no counter-move is looked
  // up.
  const Move counter =
      move_is_set(previous) ? s.counter_moves[s.played_piece[ply - 1]][previous.to] : NULL_MOVE;
  for (int i = 0; i < count; ++i) {
    const Move& m = moves[i];
    int32_t score;
    see_out[i] = 0;
    if (!is_quiet(m)) {
      const int32_t mover = see_value[pos.cells[m.from]];
      const int32_t victim = see_value[m.captured == EMPTY ? 0 : m.captured];
      // Taking a piece worth at least the taker never loses: the exchange
      // is worked out only for the others.
      const int gain = m.promoted == 0 && victim >= mover ? victim - mover : see(m);
      see_out[i] = gain;
      const int32_t mvv_lva = victim_order(m) - mover / 16;
      // Ranked below the losing captures whatever its exchange value, so stage_of counts it as
      // BAD_NOISY.
      if (underpromotion(m) && m.captured == EMPTY)
        score = ORDER_BAD_CAPTURE - 1000000;
      else if (gain >= 0)
        score = ORDER_GOOD_CAPTURE + mvv_lva;
      else
        score = ORDER_BAD_CAPTURE + mvv_lva;
      // Comes after see_out is filled, so the table's move keeps its exchange value. MovePicker
      // relies on this top score when it drops the first key as already handed out.
      if (moves_match(m, table_move)) score = ORDER_TABLE_MOVE;
    } else if (moves_match(m, table_move)) {
      score = ORDER_TABLE_MOVE;
    } else if (moves_match(m, k1)) {
      score = ORDER_KILLER1;
    } else if (moves_match(m, k2)) {
      score = ORDER_KILLER2;
    } else if (moves_match(m, counter)) {
      score = ORDER_COUNTER;
    } else {
      // Must stay above ORDER_BAD_CAPTURE / 2 and below ORDER_COUNTER, or stage_of puts the move
      // in the wrong band.
      score = quiet_score(s, m, ply);
    }
    keys[i] = order_key(score, i);
  }
}

void order_captures(const Move* moves, OrderKey* keys, int count) {
  for (int i = 0; i < count; ++i) {
    const Move& m = moves[i];
    keys[i] = order_key(victim_order(m) - see_value[pos.cells[m.from]] / 16, i);
  }
}

void reward_quiet(Searcher& s, const Move& best, const Move* tried, int tried_count, int ply,
                  int depth) {
  Move* killers = s.killers[ply];
  // Shifting only for a new move keeps the two slots from holding the same one.
  if (!moves_match(killers[0], best)) {
    killers[1] = killers[0];
    killers[0] = best;
  }
  const Move& previous = s.played[ply - 1];
  if (move_is_set(previous)) s.counter_moves[s.played_piece[ply - 1]][previous.to] = best;

  const int side = pos.to_move;
  // Deeper cut-offs count more; the cap keeps one result from swamping the table.
  const int32_t bonus = depth > 19 ? 6000 : (16 * depth * depth > 6000 ? 6000 : 16 * depth * depth);
  int16_t* after1 = continuation_after(s, ply - 1);
  int16_t* after2 = continuation_after(s, ply - 2);
  history_update(history_of(s, side, best), bonus);
  continuation_update(after1, continuation_index(best), bonus);
  continuation_update(after2, continuation_index(best), bonus);
  for (int i = 0; i < tried_count; ++i) {
    const Move& m = tried[i];
    if (moves_match(m, best)) continue;
    // The penalty mirrors the reward: at depth 4 best gains from +256 and each other tried move
    // gets -256.
    history_update(history_of(s, side, m), -bonus);
    continuation_update(after1, continuation_index(m), -bonus);
    continuation_update(after2, continuation_index(m), -bonus);
  }
}

}  // namespace strong
