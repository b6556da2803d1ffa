#include "search/strong/ordering.h"

#include "board/position.h"
#include "search/strong/see.h"
#include "search/strong/state.h"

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
  h += bonus - h * magnitude / HISTORY_MAX;
}

inline bool underpromotion(const Move& m) {
  return m.promoted != 0 && m.promoted != W_QUEEN && m.promoted != B_QUEEN;
}

}  // namespace

void order_moves(const Move* moves, int32_t* scores, int32_t* see_out, int count,
                 const Move& table_move, int ply) {
  const int side = pos.to_move;
  const Move& k1 = tables_s.killers[ply][0];
  const Move& k2 = tables_s.killers[ply][1];
  const Move& previous = tables_s.played[ply - 1];
  const Move counter = move_is_set(previous)
                           ? tables_s.counter_moves[tables_s.played_piece[ply - 1]][previous.to]
                           : NULL_MOVE;
  for (int i = 0; i < count; ++i) {
    const Move& m = moves[i];
    see_out[i] = 0;
    if (moves_equal(m, table_move)) {
      scores[i] = ORDER_TABLE_MOVE;
    } else if (!is_quiet(m)) {
      const int32_t mover = see_value[pos.cells[m.from]];
      const int gain = see(m);
      see_out[i] = gain;
      const int32_t mvv_lva = victim_order(m) - mover / 16;
      if (underpromotion(m) && m.captured == EMPTY)
        scores[i] = ORDER_BAD_CAPTURE - 1000000;
      else if (gain >= 0)
        scores[i] = ORDER_GOOD_CAPTURE + mvv_lva;
      else
        scores[i] = ORDER_BAD_CAPTURE + mvv_lva;
    } else if (moves_equal(m, k1)) {
      scores[i] = ORDER_KILLER1;
    } else if (moves_equal(m, k2)) {
      scores[i] = ORDER_KILLER2;
    } else if (moves_equal(m, counter)) {
      scores[i] = ORDER_COUNTER;
    } else {
      scores[i] = tables_s.history[side][m.from][m.to];
    }
  }
}

void order_captures(const Move* moves, int32_t* scores, int count) {
  for (int i = 0; i < count; ++i) {
    const Move& m = moves[i];
    scores[i] = victim_order(m) - see_value[pos.cells[m.from]] / 16;
  }
}

void select_next(Move* moves, int32_t* scores, int32_t* see_values, int index, int count) {
  int best = index;
  for (int i = index + 1; i < count; ++i)
    if (scores[i] > scores[best]) best = i;
  if (best == index) return;
  const Move m = moves[index];
  moves[index] = moves[best];
  moves[best] = m;
  const int32_t s = scores[index];
  scores[index] = scores[best];
  scores[best] = s;
  if (see_values != nullptr) {
    const int32_t v = see_values[index];
    see_values[index] = see_values[best];
    see_values[best] = v;
  }
}

void reward_quiet(const Move& best, const Move* tried, int tried_count, int ply, int depth) {
  Move* killers = tables_s.killers[ply];
  if (!moves_equal(killers[0], best)) {
    killers[1] = killers[0];
    killers[0] = best;
  }
  const Move& previous = tables_s.played[ply - 1];
  if (move_is_set(previous))
    tables_s.counter_moves[tables_s.played_piece[ply - 1]][previous.to] = best;

  const int side = pos.to_move;
  // Deeper cut-offs count more; the cap keeps one result from swamping the table.
  const int32_t bonus = depth > 19 ? 6000 : (16 * depth * depth > 6000 ? 6000 : 16 * depth * depth);
  history_update(tables_s.history[side][best.from][best.to], bonus);
  for (int i = 0; i < tried_count; ++i) {
    const Move& m = tried[i];
    if (!moves_equal(m, best)) history_update(tables_s.history[side][m.from][m.to], -bonus);
  }
}

}  // namespace strong
