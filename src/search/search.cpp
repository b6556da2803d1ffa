// The move choice: iterative deepening, keeping the best
// move of the last iteration that produced one.
#include "search/search.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "hash/repetition.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/strong/strong.h"

SearchState search;
SearchStyle search_style = SearchStyle::CLASSIC;

namespace {

SearchReport no_report;

// Stands between a strong search and the front end's report: the front
// ends read the running search's node count from search, which the strong
// searcher does not write, so it is brought up to date before each stop test.
class StrongProgress : public SearchReport {
 public:
  StrongProgress(SearchReport& outer, StrongResult (*result)()) : outer_(outer), result_(result) {}
  void thinking(const ThinkingLine& line) override { outer_.thinking(line); }
  void window_fail(const ThinkingLine& line) override { outer_.window_fail(line); }
  void root_move(const Move& move, int number, int depth) override {
    outer_.root_move(move, number, depth);
  }
  bool stop_requested() override {
    search.nodes_searched = static_cast<int32_t>(result_().nodes);
    return outer_.stop_requested();
  }

 private:
  SearchReport& outer_;
  StrongResult (*result_)();  // the searcher's counts
};

constexpr int CLOCK_FREE_ITERATIONS =
    3;  // completed whatever the budget, unless the watch stops them
constexpr int32_t WATCH_NODES = 1 << 10;  // nodes between two runs of the watch
// Time without a regular look after which the watch looks itself: far more
// than the first iterations or a gap between regular looks take in any
// ordinary position, and still a fraction of a second for the front end.
constexpr int32_t WATCH_GAP_CENTIS = 25;
// Nodes the first iterations may search past an exhausted budget: an
// ordinary position's end well within them, so that its move does not hang
// on the speed of the machine.
constexpr int32_t FREE_ITERATION_NODES = 2048;

bool pv_worth_refilling() {
  const int result = pos.game_result;
  return tables.pv_length[1] <= 2 && search.iteration > 1 &&
         search.root_score >= -MATE_SCORE_LIMIT && search.root_score <= MATE_SCORE_LIMIT &&
         result != RESULT_STALEMATE && result != RESULT_FIFTY_MOVES && result != RESULT_REPETITION;
}

// How many moves of the line from the current position make a line of play:
// the row of a node whose child was a repetition keeps moves of an earlier
// line past it, and those need not even be legal here. The line stops after
// the move that repeats a position, at the first move that is not legal, and
// where the key history is full.
int playable_moves(const Move* line, int count) {
  if (count <= 0 || pos.key_history_len >= HISTORY_CAPACITY) return 0;
  char text[8];
  coord_text(line[0], text);
  Move move;
  if (!find_coord_move(text, move)) return 0;
  Move played[1] = {move};
  const Undo undo = make_move(played, 0);
  int n = 0;
  if (leaves_king_safe(played, 0))
    n = repeated_position() ? 1 : 1 + playable_moves(line + 1, count - 1);
  unmake_move(played, 0, undo);
  return n;
}

}  // namespace

SearchReport& silent_report() { return no_report; }

Move first_legal_move() {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  for (int i = 0; i < count; ++i)
    if (try_move(moves, i)) return moves[i];
  return NULL_MOVE;
}

Move first_allowed_move(const Move* list, int count) {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t n = 0;
  generate_moves(moves, n);
  for (int i = 0; i < n; ++i)
    if (root_move_allowed(list, count, moves[i]) && try_move(moves, i)) return moves[i];
  return NULL_MOVE;
}

int count_allowed_moves(const Move* list, int count) {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t n = 0;
  generate_moves(moves, n);
  int allowed = 0;
  for (int i = 0; i < n; ++i)
    if (root_move_allowed(list, count, moves[i]) && try_move(moves, i)) ++allowed;
  return allowed;
}

bool search_must_stop() {
  if (search.clock_in_play && clock_check()) return true;
  // A stop once asked for holds for the rest of the search: the later
  // iterations end at their first look, as they do while input waits.
  if (search.stop_asked) return true;
  if (search.report == nullptr || !search.report->stop_requested()) return false;
  search.stop_asked = true;
  return true;
}

bool search_watch_look() {
  search.watch_countdown = WATCH_NODES;
  if (!search.watch_on) return false;
  const int now = centis_between(rtime(), search.watch_start);
  // The clock is read at every run: between two regular looks a board full
  // of pieces can take far longer than a short move's whole time. The first
  // iterations still have a few nodes of their own, whatever the budget.
  if (search.clock_in_play &&
      (search.iteration > CLOCK_FREE_ITERATIONS || search.nodes_searched >= FREE_ITERATION_NODES) &&
      clock_check())
    return true;
  if (search.regular_look) {
    search.regular_look = false;
    search.last_look_centis = now;
    return false;
  }
  // Until a regular look runs again, the watch looks at every run.
  if (now - search.last_look_centis < WATCH_GAP_CENTIS) return false;
  return search_must_stop();
}

void report_thinking(int score, bool iteration_done) {
  if (search.report == nullptr) return;
  int count = tables.pv_length[1] - 1;
  if (count > PLY_CAPACITY - 1) count = PLY_CAPACITY - 1;
  if (count < 0) count = 0;
  count = playable_moves(&tables.pv_table[1][1], count);
  const ThinkingLine line{search.iteration,
                          score,
                          centis_between(rtime(), search.shown_from),
                          search.nodes_searched,
                          &tables.pv_table[1][1],
                          count,
                          iteration_done,
                          search.sel_ply > 1 ? search.sel_ply - 1 : 1};
  search.report->thinking(line);
}

namespace {

// The depth, clock and budget of limits, as the classic search reads them.
void take_classic_limits(const SearchLimits& limits) {
  search.last_iteration = std::clamp<int32_t>(limits.depth, 1, MAX_ITERATION);
  search.clock_in_play = limits.use_clock;
  search.fixed_budget = limits.budget;
  search.xboard_clocks = limits.xboard_clocks;
}

}  // namespace

Move iterative_deepening(SearchReport& report) {
  SearchReport* const outer = search.report;
  search.report = &report;
  search.stop_asked = false;
  search.out_of_time = false;
  search.watch_on = true;
  search.shown_from = clocks.search_start;
  search.watch_start = rtime();
  search.watch_countdown = WATCH_NODES;
  search.regular_look = false;
  search.last_look_centis = 0;
  search.nodes_searched = 0;
  search.qnodes_searched = 0;
  clocks.may_extend = true;
  const int planned =
      search.fixed_budget >= 0 ? search.fixed_budget : budget_time(search.xboard_clocks);
  clocks.move_budget = cap_budget(planned);
  // A fixed time a move is never doubled.
  if (search.fixed_budget >= 0) clocks.may_extend = false;
  clear_search_tables();

  Move best = NULL_MOVE;
  for (search.iteration = 1; search.iteration <= search.last_iteration; ++search.iteration) {
    if (search.clock_in_play && search.iteration > CLOCK_FREE_ITERATIONS) {
      const int elapsed = centis_between(rtime(), clocks.search_start);
      if (static_cast<double>(elapsed) > static_cast<double>(clocks.move_budget) * 2.0 / 3.0) break;
    }

    search.sel_ply = 0;
    const int32_t saved_ep = pos.ep_target;
    const Move r = root_search(-SCORE_INF, SCORE_INF, search.iteration);
    pos.ep_target = saved_ep;

    // An iteration stopped during its first root move has nothing to offer.
    if (!search.aborted_first_move) {
      best = r;
      search.prev_iteration_score = search.root_score;
      if (pv_worth_refilling()) tt_walk_pv(search.iteration);
      report_thinking(search.root_score, true);
    }
    reset_killer_scores();
    // Stopped before the timed iterations: only the watch does that, so the
    // position is one where no later iteration would be quicker. The engine
    // still answers, with the first legal move when nothing was ranked.
    if (search.out_of_time && search.iteration <= CLOCK_FREE_ITERATIONS) {
      if (!move_is_set(best) && search.iteration == 1)
        best = first_allowed_move(search.root_moves, search.root_move_count);
      break;
    }
    if (search.stop_asked && search.stop_at_once) break;
  }
  search.watch_on = false;
  search.report = outer;
  return best;
}

Move choose_move(SearchReport& report, const SearchLimits& given) {
  SearchLimits limits = given;
  // A list that leaves no legal move allows them all; any other keeps the
  // book out, since its move may not be on the list.
  if (limits.root_move_count > 0) {
    if (count_allowed_moves(limits.root_moves, limits.root_move_count) == 0) {
      limits.root_moves = nullptr;
      limits.root_move_count = 0;
    } else {
      limits.use_book = false;
    }
  }
  if (limits.use_book && limits.book) {
    const Move book_move = limits.book();
    if (move_is_set(book_move)) {
      report.book_move(book_move);
      return book_move;
    }
  }
  clocks.overhead = limits.overhead;
  // The strong style keeps its own time and tables; its counts and score are
  // copied where the front ends read those of the last search.
  // The limited strength is the strong style's, whichever style is chosen.
  if (search_style == SearchStyle::STRONG || strength_limit.on) {
    const bool limited = strength_limit.on;
    StrongProgress progress(report, limited ? strong_limited_result : strong_result);
    const Move best = limited ? strong_limited_choose_move(progress, limits)
                              : strong_choose_move(progress, limits);
    const StrongResult result = limited ? strong_limited_result() : strong_result();
    search.nodes_searched = static_cast<int32_t>(result.nodes);
    search.qnodes_searched = static_cast<int32_t>(result.qnodes);
    search.root_score = result.score;
    report.best_move(best, result.score);
    return best;
  }
  take_classic_limits(limits);
  search.stop_at_once = limits.stop_at_once;
  search.root_moves = limits.root_moves;
  search.root_move_count = limits.root_move_count;
  const Move best = iterative_deepening(report);
  // A ponder search that became timed spent the clock as well.
  const bool timed = search.clock_in_play;
  search.root_moves = nullptr;
  search.root_move_count = 0;
  search.stop_at_once = false;
  search.last_iteration = MAX_ITERATION;
  search.clock_in_play = true;
  search.fixed_budget = -1;
  if (timed) update_reserve();
  report.best_move(best, search.root_score);
  return best;
}

void ponderhit(const SearchLimits& limits) {
  clocks.search_start = rtime();
  clocks.overhead = limits.overhead;
  // The search under way is the strong style's also when the strength is
  // limited, with a searcher of its own.
  if (strength_limit.on) {
    strong_limited_ponderhit(limits);
    return;
  }
  if (search_style == SearchStyle::STRONG) {
    strong_ponderhit(limits);
    return;
  }
  take_classic_limits(limits);
  // The budget as iterative_deepening plans it, counted from now.
  clocks.may_extend = limits.budget < 0;
  clocks.move_budget =
      cap_budget(limits.budget >= 0 ? limits.budget : budget_time(limits.xboard_clocks));
}

Move search_fixed_iterations(int last_iteration, SearchReport& report) {
  if (last_iteration < 1) last_iteration = 1;
  if (last_iteration > MAX_ITERATION) last_iteration = MAX_ITERATION;
  search.last_iteration = last_iteration;
  search.clock_in_play = false;
  search.prev_iteration_score = 0;
  pos.cur_ply = 0;
  const Move best = iterative_deepening(report);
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
