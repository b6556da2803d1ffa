#include "search/ordering.h"

#include <cstring>

#include "board/position.h"
#include "search/search.h"

SearchTables tables;

namespace {

constexpr int32_t HASH_BONUS = 1001000;
constexpr int32_t HASH_BONUS_ON_PV = 990000;
constexpr int32_t PV_BONUS = 1000000;
constexpr int32_t CAPTURE_BASE = 1000;
// Bonuses of the three killers of a ply, best first.
constexpr int32_t KILLER1_BONUS = 1000;
constexpr int32_t KILLER2_BONUS = 500;
constexpr int32_t KILLER3_BONUS = 250;
// History counts are shifted right by the iteration, at most this far.
constexpr int MAX_HISTORY_SHIFT = 31;

// History counts stop here, well below the point where a shifted count plus
// the other bonuses could overflow a score.
constexpr int32_t HISTORY_CAP = int32_t{1} << 30;

// The fields two moves must share to match, packed for one comparison.
inline uint32_t match_key(const Move& m) {
  return uint32_t{m.from} | uint32_t{m.to} << 8 | uint32_t{m.promoted} << 16;
}

// Matches no generated move: a null Move has no from cell.
constexpr uint32_t NO_MATCH = 0xFFFFFFFFu;

inline uint32_t key_or_none(const Move& m) { return move_is_set(m) ? match_key(m) : NO_MATCH; }

}  // namespace

void score_moves(const Move* moves, int32_t* scores, int count, const Move& hash_move) {
  const bool follow_pv = search.on_pv_path;
  search.on_pv_path = false;
  const int ply = pos.cur_ply;
  const bool ply_ok = ply >= 0 && ply < PLY_CAPACITY;
  // Out of range, there are no killers and no variation move to match.
  const uint32_t pv_key = follow_pv && ply_ok ? key_or_none(tables.pv_table[1][ply]) : NO_MATCH;
  const uint32_t k1 = ply_ok ? key_or_none(tables.killer1[ply]) : NO_MATCH;
  const uint32_t k2 = ply_ok ? key_or_none(tables.killer2[ply]) : NO_MATCH;
  const uint32_t k3 = ply_ok ? key_or_none(tables.killer3[ply]) : NO_MATCH;
  const uint32_t hash_key = key_or_none(hash_move);
  int shift = search.iteration;
  if (shift < 0) shift = 0;
  if (shift > MAX_HISTORY_SHIFT) shift = MAX_HISTORY_SHIFT;
  const int32_t hash_bonus = follow_pv ? HASH_BONUS_ON_PV : HASH_BONUS;

  for (int i = 0; i < count; ++i) {
    const Move& m = moves[i];
    const uint32_t key = match_key(m);
    int32_t score = 0;
    if (m.captured != EMPTY)
      score = order_value[m.captured] - order_value[pos.cells[m.from]] + CAPTURE_BASE;
    if (key == hash_key) score += hash_bonus;
    if (key == pv_key) {
      search.on_pv_path = true;
      scores[i] = score + PV_BONUS;
      continue;
    }
    score += tables.history_table[m.from][m.to] >> shift;
    if (key == k1)
      score += KILLER1_BONUS;
    else if (key == k2)
      score += KILLER2_BONUS;
    else if (key == k3)
      score += KILLER3_BONUS;
    scores[i] = score;
  }
}

bool pick_best(int& index, int32_t* scores, int count) {
  // The highest score first (a plain maximum, which the compiler vectorises),
  // then the first move that holds it, so equal scores go in list order.
  int32_t best = -1;
  for (int i = 0; i < count; ++i) best = scores[i] > best ? scores[i] : best;
  if (best < 0) {
    index = -1;
    return false;
  }
  int i = 0;
  while (scores[i] != best) ++i;
  index = i;
  scores[i] = -1;
  return true;
}

void record_pv(int p, const Move& m) {
  if (p < 0 || p >= PLY_CAPACITY - 1) return;
  Move* row = tables.pv_table[p];
  const Move* child = tables.pv_table[p + 1];
  int32_t end = tables.pv_length[p + 1];
  if (end > PLY_CAPACITY) end = PLY_CAPACITY;
  row[p] = m;
  for (int k = p + 1; k < end; ++k) row[k] = child[k];
  tables.pv_length[p] = end;
}

void note_killer(const Move& move, int score) {
  const int p = pos.cur_ply;
  if (p < 0 || p >= PLY_CAPACITY) return;
  if (tables.killer1_score[p] < score) {
    tables.killer2_score[p] = tables.killer1_score[p];
    tables.killer1_score[p] = score;
    tables.killer3[p] = tables.killer2[p];
    tables.killer2[p] = tables.killer1[p];
    tables.killer1[p] = move;
  } else if (score > tables.killer2_score[p]) {
    tables.killer2_score[p] = score;
    tables.killer3[p] = tables.killer2[p];
    tables.killer2[p] = move;
  }
}

void add_history(const Move& move, int depth) {
  int32_t& count = tables.history_table[move.from % BOARD_CELLS][move.to % BOARD_CELLS];
  if (depth <= 0) return;
  count = depth >= HISTORY_CAP - count ? HISTORY_CAP : count + depth;
}

void clear_search_tables() {
  std::memset(tables.pv_table, 0, sizeof tables.pv_table);
  std::memset(tables.history_table, 0, sizeof tables.history_table);
  std::memset(tables.killer1, 0, sizeof tables.killer1);
  std::memset(tables.killer2, 0, sizeof tables.killer2);
  std::memset(tables.killer3, 0, sizeof tables.killer3);
  reset_killer_scores();
}

void reset_killer_scores() {
  for (int p = 0; p < PLY_CAPACITY; ++p) {
    tables.killer1_score[p] = KILLER_EMPTY;
    tables.killer2_score[p] = KILLER_EMPTY;
  }
}
