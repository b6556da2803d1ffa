// Alpha-beta below the root: fail-hard negamax with the transposition table,
// a null move, the check and mate-threat extensions, and quiescence at the
// horizon. The regular looks at the clock and the input are made here; the
// watch (search.cpp) covers the first iterations and long quiescence trees.
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "hash/repetition.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"

namespace {

constexpr int32_t CLOCK_CHECK_MASK = (1 << 12) - 1;  // look at the clock every 2^12 nodes
constexpr int FIRST_TIMED_ITERATION = 4;
constexpr int NULL_MOVE_MIN_PIECES = 5;  // pieces other than kings and pawns
constexpr int NULL_MOVE_MIN_DEPTH = 3;
constexpr int NULL_MOVE_REDUCTION = 3;  // the ply passed plus two

int null_move_search(int beta, int depth) {
  const int32_t saved_ep = make_null_move();
  const int score = alpha_beta(-beta, -beta + 1, depth - NULL_MOVE_REDUCTION, false);
  unmake_null_move(saved_ep);
  return score;
}

}  // namespace

int alpha_beta(int alpha, int beta, int depth, bool null_ok) {
  if (search.iteration >= FIRST_TIMED_ITERATION &&
      (search.nodes_searched & CLOCK_CHECK_MASK) == 0) {
    search.regular_look = true;
    if (search_must_stop()) {
      search.out_of_time = true;
      return 0;
    }
  }
  if (search_watch_stops()) {
    search.out_of_time = true;
    return 0;
  }
  if (repeated_position()) return 0;

  const int ply = pos.cur_ply;
  if (ply > search.sel_ply) search.sel_ply = ply;
  tables.pv_length[ply] = ply;
  if (search_line_full()) return evaluate();

  int answer = PROBE_NONE;
  Move hash_move;
  const int probed = tt_probe(alpha, beta, depth, answer, hash_move);
  if (answer == BOUND_EXACT || answer == BOUND_UPPER || answer == BOUND_LOWER) return probed;
  if (answer == PROBE_AVOID_NULL) null_ok = false;

  int d = depth;

  const bool in_check = mover_in_check();
  if (in_check) {
    if (ply <= CHECK_EXTENSION_PLY) d = depth + 1;
  } else if (null_ok && pos.phase_pieces >= NULL_MOVE_MIN_PIECES && depth >= NULL_MOVE_MIN_DEPTH) {
    const int s = null_move_search(beta, depth);
    if (search.out_of_time) return 0;
    if (-s >= beta) return beta;
    if (-s < -MATE_THREAT_SCORE) d = depth + 1;
  }

  if (d <= 0) return quiescence(alpha, beta, QUIESCENCE_DEPTH);

  Move moves[MOVE_LIST_CAPACITY];
  int32_t scores[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  score_moves(moves, scores, count, hash_move);

  int best = alpha;
  bool any_legal = false;
  int index = 0;
  while (pick_best(index, scores, count)) {
    const Undo undo = make_move(moves, index);
    // The child probes the table first: its slot loads while the legality
    // test runs.
    __builtin_prefetch(&tt.tt_table[pos.pos_key.low & tt.tt_mask]);
    const bool legal = leaves_king_safe(moves, index);
    int s = 0;
    if (legal) {
      count_node(search.nodes_searched);
      s = -alpha_beta(-beta, -best, d - 1, true);
      any_legal = true;
    }
    unmake_move(moves, index, undo);
    if (search.out_of_time) return 0;

    if (legal && s > best) {
      // The table and the history see the unextended depth.
      add_history(moves[index], depth);
      if (s >= beta) {
        note_killer(moves[index], s);
        tt_store(depth, s, BOUND_LOWER, moves[index]);
        return beta;
      }
      record_pv(ply, moves[index]);
      best = s;
    }
  }

  if (!any_legal) {
    best = in_check ? ply - SCORE_INF : 0;
  } else if (pos.quiet_plies > FIFTY_MOVE_PLIES) {
    return 0;
  }

  if (best > alpha)
    tt_store(depth, best, BOUND_EXACT, tables.pv_table[ply][ply]);
  else
    tt_store(depth, best, BOUND_UPPER, NULL_MOVE);
  return best;
}
