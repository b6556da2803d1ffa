// The root of one iteration: every legal move searched to the iteration's
// depth, the best one kept with its variation, and the end of the game noticed.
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

Move root_search(int alpha, int beta, int depth) {
  Move best = NULL_MOVE;
  pos.cur_ply = 1;
  if (repeated_position()) {
    pos.game_result = RESULT_REPETITION;
    search.root_score = 0;
    tables.pv_length[1] = 0;
    return NULL_MOVE;
  }

  search.phase_at_root = pos.phase_pieces;
  eval_root_phase = pos.phase_pieces;
  search.on_pv_path = true;
  tables.pv_length[1] = 1;
  search.out_of_time = false;
  search.aborted_first_move = false;
  clocks.root_score_drop = false;
  // A game can only reach this when the key history is full to its last
  // entry (a restored game); no root move could be made then.
  if (pos.key_history_len >= HISTORY_CAPACITY) return NULL_MOVE;

  // The root uses the table only for its move.
  int answer = PROBE_NONE;
  Move hash_move;
  tt_probe(alpha, beta, depth, answer, hash_move);

  const int in_check = mover_in_check() ? 1 : 0;
  Move moves[MOVE_LIST_CAPACITY];
  int32_t scores[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  score_moves(moves, scores, count, hash_move);

  int last = -SCORE_INF;
  bool first = true;
  int index = 0;
  int number = 0;
  while (pick_best(index, scores, count)) {
    if (search.root_move_count > 0 &&
        !root_move_allowed(search.root_moves, search.root_move_count, moves[index]))
      continue;
    const Undo undo = make_move(moves, index);
    const bool legal = leaves_king_safe(moves, index);
    if (legal) {
      if (search.report != nullptr) search.report->root_move(moves[index], ++number, depth);
      count_node(search.nodes_searched);
      last = -alpha_beta(-beta, -alpha, depth - 1 + in_check, true);
      if (search.out_of_time && first) search.aborted_first_move = true;
      first = false;
    }
    unmake_move(moves, index, undo);
    if (search.out_of_time) return best;

    // No beta test here: alpha rises with every new best move.
    if (legal && last > alpha) {
      const Move& m = moves[index];
      note_killer(m, last);
      add_history(m, depth);
      best = m;
      search.root_score = last;
      if (last + ROOT_SCORE_DROP < search.prev_iteration_score) clocks.root_score_drop = true;
      tt_store(depth, last, BOUND_EXACT, m);
      record_pv(1, m);
      report_thinking(last, false);
      alpha = last;
    }
  }

  if (first) {
    if (in_check)
      pos.game_result = pos.to_move == WHITE ? RESULT_BLACK_MATES : RESULT_WHITE_MATES;
    else
      pos.game_result = RESULT_STALEMATE;
  } else if (pos.quiet_plies > FIFTY_MOVE_PLIES) {
    pos.game_result = RESULT_FIFTY_MOVES;
    search.root_score = 0;
    tables.pv_length[1] = 0;
    return NULL_MOVE;
  }
  // The last move searched mates at once (a later move searched after a mate
  // in one was found fails hard to the same score).
  if (last == MATE_IN_ONE)
    pos.game_result = pos.to_move == WHITE ? RESULT_WHITE_MATES : RESULT_BLACK_MATES;
  return best;
}
