// The move choice: the book first, then iterative deepening, keeping the best
// move of the last iteration that produced one.
#include "search/search.h"

#include <cstdio>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/ordering.h"

SearchState search;

namespace {

constexpr int CLOCK_FREE_ITERATIONS = 3;  // always completed, whatever the budget

bool pv_worth_refilling() {
  const int result = pos.game_result;
  return tables.pv_length[1] <= 2 && search.iteration > 1 &&
         search.root_score >= -MATE_SCORE_LIMIT && search.root_score <= MATE_SCORE_LIMIT &&
         result != RESULT_STALEMATE && result != RESULT_FIFTY_MOVES && result != RESULT_REPETITION;
}

}  // namespace

Move iterative_deepening() {
  search.nodes_searched = 0;
  search.qnodes_searched = 0;
  clocks.may_extend = true;
  clocks.move_budget = budget_time();
  clear_search_tables();

  Move best = NULL_MOVE;
  for (search.iteration = 1; search.iteration <= search.last_iteration; ++search.iteration) {
    if (search.clock_in_play && search.iteration > CLOCK_FREE_ITERATIONS) {
      const int elapsed = centis_between(rtime(), clocks.search_start);
      if (static_cast<double>(elapsed) > static_cast<double>(clocks.move_budget) * 2.0 / 3.0) break;
    }

    const int32_t saved_ep = pos.ep_target;
    const Move r = root_search(-SCORE_INF, SCORE_INF, search.iteration);
    pos.ep_target = saved_ep;

    // An iteration stopped during its first root move has nothing to offer.
    if (!search.aborted_first_move) {
      best = r;
      search.prev_iteration_score = search.root_score;
      if (pv_worth_refilling()) tt_walk_pv(search.iteration);
      if (clocks.show_thinking && search.iteration > 2) print_thinking(search.root_score);
    }
    reset_killer_scores();
  }
  return best;
}

Move choose_move() {
  const Move book_move = book_pick();
  if (move_is_set(book_move)) {
    if (clocks.show_thinking) std::printf("0 0 0 0 (Book move)\n");
    return book_move;
  }
  const Move best = iterative_deepening();
  update_reserve();
  return best;
}

Move search_fixed_iterations(int last_iteration) {
  if (last_iteration < 1) last_iteration = 1;
  if (last_iteration > MAX_ITERATION) last_iteration = MAX_ITERATION;
  search.last_iteration = last_iteration;
  search.clock_in_play = false;
  search.prev_iteration_score = 0;
  pos.cur_ply = 0;
  const Move best = iterative_deepening();
  search.last_iteration = MAX_ITERATION;
  search.clock_in_play = true;
  return best;
}

void tt_walk_pv(int n) {
  if (n <= 0) return;
  // Each step plays one move; a full key history (a restored game) ends the walk.
  if (pos.key_history_len >= HISTORY_CAPACITY) return;
  const TtEntry& entry = tt.tt_table[pos.pos_key.low & tt.tt_mask];
  if (entry.key != pos.pos_key) return;

  char text[8];
  coord_text(entry.best_move, text);
  Move move;
  if (!find_coord_move(text, move)) return;

  // The generated move with the entry's text is played, not the entry itself,
  // so that a key collision can never make the board take a stray move.
  const int column = search.iteration - n + 1;
  Move played[1] = {move};
  tables.pv_table[1][column] = move;
  tables.pv_length[1] = column + 1;

  const Undo undo = make_move(played, 0);
  if (leaves_king_safe(played, 0)) tt_walk_pv(n - 1);
  unmake_move(played, 0, undo);
}
