// Quiescence: captures only below the horizon, so that a leaf is never scored
// in the middle of an exchange. The side to move may always stand pat.
#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/eval.h"
#include "search/ordering.h"
#include "search/search.h"

int quiescence(int alpha, int beta, int qdepth) {
  // A board full of pieces makes trees of captures too large to wait for.
  if (search_watch_stops()) {
    search.out_of_time = true;
    return 0;
  }
  if (pos.cur_ply > search.sel_ply) search.sel_ply = pos.cur_ply;
  if (qdepth == 0) return evaluate();

  const int ply = pos.cur_ply;
  tables.pv_length[ply] = ply;

  // Fail-soft at the stand-pat cutoff: the evaluation itself is returned.
  const int stand = evaluate();
  if (stand >= beta) return stand;
  int best = stand >= alpha ? stand : alpha;

  Move moves[MOVE_LIST_CAPACITY];
  int32_t scores[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count, true);
  score_moves(moves, scores, count, NULL_MOVE);

  bool searched = false;
  int index = 0;
  while (pick_best(index, scores, count)) {
    const Undo undo = make_move(moves, index);
    if (!leaves_king_safe(moves, index)) {
      unmake_move(moves, index, undo);
      continue;
    }
    count_node(search.nodes_searched);
    count_node(search.qnodes_searched);
    searched = true;
    const int score = -quiescence(-beta, -best, qdepth - 1);
    unmake_move(moves, index, undo);
    if (search.out_of_time) return 0;

    if (score > best) {
      if (score >= beta) {
        note_killer(moves[index], score);
        return beta;
      }
      record_pv(ply, moves[index]);
      best = score;
    }
  }
  // Nothing legal to capture: the evaluation stands, even below alpha.
  return searched ? best : stand;
}
