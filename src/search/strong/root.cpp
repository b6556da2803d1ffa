// Iterative deepening of the strong style: aspiration windows around the last
// score, the end of the game noticed at the root as the classic root notices
// it, the thinking line after each iteration, and the time manager's
// decisions between iterations.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "hash/repetition.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/strong/ordering.h"
#include "search/strong/search.h"
#include "search/strong/state.h"
#include "search/strong/strong.h"
#include "search/strong/table.h"
#include "search/strong/time.h"

namespace strong {

namespace {

constexpr int ASPIRATION_DEPTH = 5;  // shallower iterations search the full window
constexpr int ASPIRATION_WINDOW = 25;
// Share of the target, in per cent, after which no new iteration starts,
// when the best move is steady, when it just changed, and when the score fell.
constexpr int START_SHARE_STEADY = 45;
constexpr int START_SHARE_CHANGED = 90;
constexpr int START_SHARE_FALLING = 110;
constexpr int SCORE_FALL = 30;

// A finished iteration goes to the report as the classic search's do: the
// strong variation is copied into the classic's row 1.
void report_iteration(int depth, int score) {
  search.iteration = depth;
  search.root_score = score;
  int end = tables_s.pv_length[1];
  if (end > MAX_PLY) end = MAX_PLY;
  for (int k = 1; k < end; ++k) tables.pv_table[1][k] = tables_s.pv[1][k];
  tables.pv_length[1] = end;
  report_thinking(score, true);
}

// Ages what the last search learnt about quiet moves, and forgets its killers.
void new_search_tables() {
  for (auto& side : tables_s.history)
    for (auto& row : side)
      for (int32_t& h : row) h /= 2;
  std::memset(tables_s.killers, 0, sizeof tables_s.killers);
  tables_s.played[0] = NULL_MOVE;
  tables_s.played_piece[0] = 0;
  tables_s.static_eval[0] = NO_EVAL;
  tables_s.static_eval[1] = NO_EVAL;
}

// The search proper; search_s.timed and search_s.limits are set.
Move iterate_reporting(int max_depth) {
  const bool timed = search_s.timed;
  search_s.stop = false;
  search_s.check_countdown = 1;
  std::fill(std::begin(tables_s.eval_cache), std::end(tables_s.eval_cache), EMPTY_EVAL_SLOT);
  table_new_search();
  new_search_tables();

  pos.cur_ply = 1;
  start_net_line();
  search.phase_at_root = pos.phase_pieces;
  eval_root_phase = pos.phase_pieces;
  if (repeated_position()) {
    pos.game_result = RESULT_REPETITION;
    search.root_score = 0;
    tables.pv_length[1] = 0;
    return NULL_MOVE;
  }
  // A restored game whose key history is full has no room for a root move.
  if (pos.key_history_len >= HISTORY_CAPACITY - 2) return NULL_MOVE;
  const int legal = count_legal_moves();
  if (legal == 0) {
    const bool mated = mover_in_check();
    if (mated)
      pos.game_result = pos.to_move == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    else
      pos.game_result = RESULT_STALEMATE;
    // Mated at the root itself, or a draw.
    search.root_score = mated ? pos.cur_ply - SCORE_INF : 0;
    return NULL_MOVE;
  }
  if (pos.quiet_plies > FIFTY_MOVE_PLIES) {
    pos.game_result = RESULT_FIFTY_MOVES;
    search.root_score = 0;
    tables.pv_length[1] = 0;
    return NULL_MOVE;
  }

  const bool root_in_check = mover_in_check();
  Move best = NULL_MOVE;
  int score = 0;
  for (int depth = 1; depth <= max_depth; ++depth) {
    search_s.depth = depth;
    search.iteration = depth;
    search_s.iteration_best = NULL_MOVE;
    int delta = ASPIRATION_WINDOW;
    int alpha = -SCORE_INF;
    int beta = SCORE_INF;
    if (depth >= ASPIRATION_DEPTH && score > -MATE_BOUND && score < MATE_BOUND) {
      alpha = score - delta;
      beta = score + delta;
    }
    int s = 0;
    for (;;) {
      s = pvs(alpha, beta, depth, false, root_in_check);
      if (search_s.stop) break;
      if (s <= alpha) {
        beta = (alpha + beta) / 2;
        alpha = std::max(s - delta, -SCORE_INF);
      } else if (s >= beta) {
        beta = std::min(s + delta, SCORE_INF);
      } else {
        break;
      }
      delta += delta;
    }
    if (search_s.stop) {
      // A root move that beat the window before the stop was searched in full.
      if (move_is_set(search_s.iteration_best)) {
        best = search_s.iteration_best;
        score = search_s.iteration_score;
      }
      break;
    }

    const Move previous = best;
    const int previous_score = score;
    best = tables_s.pv[1][1];
    score = s;
    report_iteration(depth, s);

    if (!timed) continue;
    if (legal == 1) break;
    // A mate found is not bettered by searching deeper.
    if ((score >= MATE_BOUND || score <= -MATE_BOUND) && depth > 2 * (SCORE_INF - std::abs(score)))
      break;
    int share = START_SHARE_STEADY;
    if (depth > 1 && previous_score - score > SCORE_FALL)
      share = START_SHARE_FALLING;
    else if (depth > 1 && !moves_match(previous, best))
      share = START_SHARE_CHANGED;
    const int elapsed = centis_between(rtime(), clocks.search_start);
    if (int64_t{elapsed} * 100 >= int64_t{search_s.limits.target} * share) break;
  }

  search.root_score = score;
  if (score == MATE_IN_ONE)
    pos.game_result = pos.to_move == WHITE ? RESULT_WHITE_MATES : RESULT_BLACK_MATES;
  return best;
}

Move iterate(int max_depth, SearchReport& report) {
  SearchReport* const outer = search.report;
  search.report = &report;
  const Move best = iterate_reporting(max_depth);
  search.report = outer;
  return best;
}

}  // namespace

}  // namespace strong

Move strong_choose_move(SearchReport& report, const SearchLimits& limits) {
  using namespace strong;
  // The classic depth limit by default means none for the strong style.
  int depth = limits.depth >= MAX_ITERATION ? MAX_DEPTH : limits.depth;
  if (depth < 1) depth = 1;
  if (depth > MAX_DEPTH) depth = MAX_DEPTH;
  search_s.timed = limits.use_clock;
  if (limits.budget >= 0)
    search_s.limits = TimeLimits{limits.budget, limits.budget};
  else
    search_s.limits = current_time_limits(limits.xboard_clocks);
  return iterate(depth, report);
}

Move strong_search_fixed_depth(int depth, SearchReport& report) {
  if (depth < 1) depth = 1;
  if (depth > strong::MAX_DEPTH) depth = strong::MAX_DEPTH;
  search.nodes_searched = 0;
  search.qnodes_searched = 0;
  pos.cur_ply = 0;
  strong::search_s.timed = false;
  return strong::iterate(depth, report);
}

void strong_reset() {
  strong::table_clear();
  std::memset(&strong::tables_s, 0, sizeof strong::tables_s);
}
