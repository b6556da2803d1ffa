// Iterative deepening of the strong style: aspiration windows around the last
// score, the end of the game noticed at the root as the classic root notices
// it, the thinking line after each iteration, and the time manager's
// decisions between iterations; the helpers of a search on several threads;
// and the entry points of strong.h over the process's default searcher and
// table.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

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
#include "search/strong/ordering.h"
#include "search/strong/search.h"
#include "search/strong/searcher.h"
#include "search/strong/strong.h"
#include "search/strong/table.h"
#include "search/strong/time.h"

namespace strong {

namespace {

constexpr int ASPIRATION_DEPTH = 5;  // shallower iterations search the full window
constexpr int ASPIRATION_WINDOW = 25;
constexpr int EVEN_SHARE = 85;  // per cent of the nodes under the best move when nothing is known

// Nodes of s's helpers that are not yet in s's counts.
int64_t helper_nodes(const Searcher& s) {
  int64_t sum = 0;
  for (const auto& h : s.helpers) sum += h->nodes_seen.load(std::memory_order_relaxed);
  return sum;
}

// A finished line of an iteration goes to the report, rank 1 the best.
void report_line(Searcher& s, int depth, const RootLine& line, int rank) {
  if (s.report == nullptr) return;
  ThinkingLine shown{depth,
                     line.score,
                     centis_between(rtime(), s.shown_from),
                     s.nodes + helper_nodes(s),
                     line.pv,
                     line.length,
                     true};
  shown.seldepth = line.seldepth;
  shown.multipv = rank;
  s.report->thinking(shown);
}

// Keeps the root's variation, with score, in line.
void keep_line_into(const Searcher& s, RootLine& line, int score) {
  int end = s.pv_length[1];
  if (end > MAX_PLY) end = MAX_PLY;
  line.length = end > 1 ? end - 1 : 0;
  line.move = s.pv[1][1];
  line.pv[0] = line.move;
  for (int i = 1; i < line.length; ++i) line.pv[i] = s.pv[1][i + 1];
  line.score = score;
  line.seldepth = s.sel_ply > 1 ? s.sel_ply - 1 : 1;
}

// Keeps the root's variation as line k of the iteration.
void keep_line(Searcher& s, int k, int score) { keep_line_into(s, s.depth_lines[k], score); }

// A root search of the line of rank that failed at its window, once the
// search has run long enough for it to be read: a fail high
// shows the move that beat the window with its variation so far, a fail
// low the line of the last depth that the fail refutes.
void report_window_fail(Searcher& s, int depth, int v, ThinkingLine::Bound bound, int rank) {
  if (s.report == nullptr) return;
  const int centis = centis_between(rtime(), s.shown_from);
  if (centis < s.window_fails_after_centis) return;
  RootLine line{};
  if (bound == ThinkingLine::Bound::LOWER) {
    keep_line_into(s, line, v);
  } else if (rank - 1 < s.line_count) {
    line = s.lines[rank - 1];
    line.score = v;
  }
  if (line.length == 0) return;
  ThinkingLine shown{depth, v, centis, s.nodes + helper_nodes(s), line.pv, line.length, false};
  shown.seldepth = s.sel_ply > 1 ? s.sel_ply - 1 : 1;
  shown.multipv = rank;
  shown.bound = bound;
  s.report->window_fail(shown);
}

// Puts the first count lines in order of score, best first, and shows them.
void rank_lines(Searcher& s, int depth, int count) {
  if (count > 1)
    std::stable_sort(s.depth_lines, s.depth_lines + count,
                     [](const RootLine& a, const RootLine& b) { return a.score > b.score; });
  for (int k = 0; k < count; ++k) report_line(s, depth, s.depth_lines[k], k + 1);
}

// Ages what the last search learnt about quiet moves, and forgets its killers.
void new_search_tables(Searcher& s) {
  for (auto& side : s.history)
    for (auto& row : side)
      for (int32_t& h : row) h /= 2;
  std::memset(s.killers, 0, sizeof s.killers);
  s.played[0] = NULL_MOVE;
  s.played_piece[0] = 0;
  s.static_eval[0] = NO_EVAL;
  s.static_eval[1] = NO_EVAL;
}

// The aspiration window of one root search: around the guess from
// ASPIRATION_DEPTH on, and after each fail widened on the side that failed.
struct Window {
  int alpha = -SCORE_INF;
  int beta = SCORE_INF;
  int delta = ASPIRATION_WINDOW;

  Window(int depth, bool guessed, int guess) {
    if (depth >= ASPIRATION_DEPTH && guessed && guess > -MATE_FOUND_SCORE &&
        guess < MATE_FOUND_SCORE) {
      alpha = guess - delta;
      beta = guess + delta;
    }
  }
  // False when v is inside the window: the search stands.
  bool widen(int v) {
    if (v <= alpha) {
      beta = (alpha + beta) / 2;
      alpha = std::max(v - delta, -SCORE_INF);
    } else if (v >= beta) {
      beta = std::min(v + delta, SCORE_INF);
    } else {
      return false;
    }
    delta += delta;
    return true;
  }
};

// The helpers' depths, so that they do not all search the main searcher's
// iteration: helper n skips blocks of skip_size[i] depths, every other
// block, starting at skip_phase[i] (i = (n - 1) mod 20).
constexpr int HELPER_KINDS = 20;
constexpr int skip_size[HELPER_KINDS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                                         3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int skip_phase[HELPER_KINDS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3,
                                          4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

bool helper_skips(int helper_number, int depth) {
  const int i = (helper_number - 1) % HELPER_KINDS;
  return (depth + skip_phase[i]) / skip_size[i] % 2 != 0;
}

// A helper's search of the root on its own thread: the main searcher's
// iterative deepening without the clock, the report or the game's end,
// which the main searcher has seen to. What it finds reaches the main
// searcher through the table alone.
void help(Searcher& h, const Position& root, int max_depth) {
  pos = root;
  h.stop = false;
  h.check_countdown = CLOCK_INTERVAL;
  h.nodes = 0;
  h.qnodes = 0;
  std::fill(std::begin(h.eval_cache), std::end(h.eval_cache), EMPTY_EVAL_SLOT);
  new_search_tables(h);
  start_net_line(h);
  eval_root_phase = pos.phase_pieces;
  const bool root_in_check = mover_in_check();
  int score = 0;
  for (int depth = 1; depth <= max_depth && !h.stop; ++depth) {
    if (helper_skips(h.helper_number, depth)) continue;
    h.depth = depth;
    Window window(depth, true, score);
    for (;;) {
      const int v = pvs(h, window.alpha, window.beta, depth, false, root_in_check);
      if (h.stop) break;
      if (!window.widen(v)) {
        score = v;
        break;
      }
    }
  }
  h.nodes_seen.store(h.nodes, std::memory_order_relaxed);
}

// The helpers of one search, from its root on: started with the position
// as it stands, stopped and their nodes added to the main searcher's when
// the object goes.
class HelperRun {
 public:
  HelperRun(Searcher& s, int threads, int max_depth) : s_(s) {
    int count = std::clamp(threads, 1, MAX_SEARCH_THREADS) - 1;
    if (count == 0) return;
    // What the machine cannot give (memory for a searcher, a thread) leaves
    // the search to the helpers it could start, or to the main thread alone.
    try {
      while (static_cast<int>(s.helpers.size()) < count) {
        s.helpers.push_back(std::make_unique<Searcher>());
        s.helpers.back()->clear();
      }
    } catch (const std::bad_alloc&) {
      count = static_cast<int>(s.helpers.size());
    }
    halt_.store(false, std::memory_order_relaxed);
    // The main thread's board changes as soon as it searches: the helpers
    // copy this snapshot of it.
    root_ = pos;
    const Position& root = root_;
    for (int n = 1; n <= count; ++n) {
      Searcher& h = *s.helpers[n - 1];
      h.table = s.table;
      h.helper_number = n;
      h.halt = &halt_;
      // The moves the root may play, as the main searcher's first line.
      h.root_moves = s.root_moves;
      h.root_move_count = s.root_move_count;
      h.root_filter = s.root_move_count > 0;
      h.line = 0;
      h.nodes_seen.store(0, std::memory_order_relaxed);
      try {
        threads_.emplace_back([&h, &root, max_depth] { help(h, root, max_depth); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~HelperRun() {
    halt_.store(true, std::memory_order_relaxed);
    for (std::thread& t : threads_) t.join();
    for (size_t n = 0; n < threads_.size(); ++n) {
      Searcher& h = *s_.helpers[n];
      s_.nodes += h.nodes;
      s_.qnodes += h.qnodes;
      h.nodes_seen.store(0, std::memory_order_relaxed);
    }
  }
  HelperRun(const HelperRun&) = delete;
  HelperRun& operator=(const HelperRun&) = delete;

 private:
  Searcher& s_;
  Position root_;
  std::atomic<bool> halt_{false};
  std::vector<std::thread> threads_;
};

// The search proper, for depths 1..max_depth and the best lines_wanted
// root lines; s.report, s.timed, s.limits and the root moves are set (the
// clock may come into play during it, at ponderhit). With helpers, on
// s.threads threads.
Move iterate(Searcher& s, int max_depth, int lines_wanted, bool with_helpers) {
  s.stop = false;
  s.check_countdown = CLOCK_INTERVAL;
  s.nodes = 0;
  s.qnodes = 0;
  s.root_score = 0;
  s.completed_depth = 0;
  s.line_count = 0;
  s.start = clocks.search_start;
  s.shown_from = clocks.search_start;
  s.root_history_len = pos.key_history_len;
  std::fill(std::begin(s.eval_cache), std::end(s.eval_cache), EMPTY_EVAL_SLOT);
  s.table->new_search();
  new_search_tables(s);

  pos.cur_ply = 1;
  start_net_line(s);
  eval_root_phase = pos.phase_pieces;
  if (repeated_position()) {
    pos.game_result = RESULT_REPETITION;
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
    s.root_score = mated ? pos.cur_ply - SCORE_INF : 0;
    return NULL_MOVE;
  }
  if (pos.quiet_plies > FIFTY_MOVE_PLIES) {
    pos.game_result = RESULT_FIFTY_MOVES;
    return NULL_MOVE;
  }

  const bool root_in_check = mover_in_check();
  const int allowed =
      s.root_move_count > 0 ? count_allowed_moves(s.root_moves, s.root_move_count) : legal;
  const int wanted = std::clamp(lines_wanted, 1, std::max(allowed, 1));
  // Helpers search on while this searcher decides; they stop when it is done.
  HelperRun helpers(s, with_helpers ? s.threads : 1, max_depth);
  Move best = NULL_MOVE;
  int score = 0;
  int stable_iterations = 0;
  for (int depth = 1; depth <= max_depth; ++depth) {
    s.depth = depth;
    s.sel_ply = 0;
    int done = 0;  // lines of this depth found
    int v = 0;
    // Nodes of the best line's last window search, and of them those under
    // the move it chose.
    int64_t line_nodes = 0;
    int64_t best_nodes = 0;
    for (s.line = 0; s.line < wanted; ++s.line) {
      s.root_filter = s.root_move_count > 0 || s.line > 0;
      s.iteration_best = NULL_MOVE;
      // Each line's window is centred on its score of the last depth.
      const bool guessed = s.line == 0 || s.line < s.line_count;
      const int guess = s.line == 0 ? score : guessed ? s.lines[s.line].score : 0;
      Window window(depth, guessed, guess);
      for (;;) {
        const int64_t nodes_before = s.nodes;
        v = pvs(s, window.alpha, window.beta, depth, false, root_in_check);
        if (s.line == 0) {
          line_nodes = s.nodes - nodes_before;
          best_nodes = s.iteration_best_nodes;
        }
        if (s.stop) break;
        const ThinkingLine::Bound bound =
            v >= window.beta ? ThinkingLine::Bound::LOWER : ThinkingLine::Bound::UPPER;
        if (!window.widen(v)) break;
        report_window_fail(s, depth, v, bound, s.line + 1);
      }
      if (s.stop) break;
      keep_line(s, s.line, v);
      ++done;
    }
    s.line = 0;
    s.root_filter = s.root_move_count > 0;
    if (s.stop && done == 0) {
      // A root move that beat the window before the stop was searched in full.
      if (move_is_set(s.iteration_best)) {
        best = s.iteration_best;
        score = s.iteration_score;
      }
      // Stopped before any root move was searched: any legal move beats none.
      if (!move_is_set(best)) best = first_allowed_move(s.root_moves, s.root_move_count);
      break;
    }

    const Move previous = best;
    const int previous_score = score;
    // Stopped after the best line: the lines found stand for the depth.
    const int found = s.stop ? done : wanted;
    rank_lines(s, depth, found);
    best = s.depth_lines[0].pv[0];
    score = s.depth_lines[0].score;
    s.completed_depth = depth;
    if (s.stop) break;
    std::copy(s.depth_lines, s.depth_lines + found, s.lines);
    s.line_count = found;

    // Read at every iteration: a ponder search becomes timed at ponderhit.
    if (!s.timed) continue;
    if (allowed == 1) break;
    // A mate found is not bettered by searching deeper.
    if ((score >= MATE_FOUND_SCORE || score <= -MATE_FOUND_SCORE) &&
        depth > 2 * (SCORE_INF - std::abs(score)))
      break;
    // A fixed time for the move is spent whole: the clock stops the search.
    if (s.fixed_time) continue;
    IterationState state{};
    stable_iterations = depth > 1 && moves_match(previous, best) ? stable_iterations + 1 : 0;
    state.stable_iterations = stable_iterations;
    state.score_drop = depth > 1 ? std::max(previous_score - score, 0) : 0;
    state.best_share =
        line_nodes > 0 ? static_cast<int32_t>(best_nodes * 100 / line_nodes) : EVEN_SHARE;
    if (!may_start_iteration(centis_between(rtime(), s.start), s.limits, state)) break;
  }

  s.root_score = score;
  if (score == MATE_IN_ONE)
    pos.game_result = pos.to_move == WHITE ? RESULT_WHITE_MATES : RESULT_BLACK_MATES;
  return best;
}

// The process's default table and searcher, which the entry points of
// strong.h use. The table follows the -hash setting until strong_resize
// sizes it.
Table default_table;
Searcher default_searcher_object;
bool table_sized_by_resize = false;

Searcher& ready_default_searcher() {
  if (!table_sized_by_resize) default_table.set_megabytes(tt.tt_megabytes);
  default_searcher_object.table = &default_table;
  return default_searcher_object;
}

}  // namespace

void Searcher::clear() {
  std::memset(history, 0, sizeof history);
  std::memset(counter_moves, 0, sizeof counter_moves);
  std::memset(continuation, 0, sizeof continuation);
  std::memset(static_cast<void*>(pawn_cache), 0, sizeof pawn_cache);
  std::memset(pv, 0, sizeof pv);
  std::memset(pv_length, 0, sizeof pv_length);
  std::memset(killers, 0, sizeof killers);
  std::memset(played, 0, sizeof played);
  std::memset(played_piece, 0, sizeof played_piece);
  std::memset(static_eval, 0, sizeof static_eval);
  std::fill(std::begin(eval_cache), std::end(eval_cache), EMPTY_EVAL_SLOT);
  report = nullptr;
  timed = false;
  fixed_time = false;
  limits = TimeLimits{};
  start = TimeRecord{};
  stop = false;
  depth = 0;
  check_countdown = 0;
  iteration_best = NULL_MOVE;
  iteration_score = 0;
  iteration_best_nodes = 0;
  sel_ply = 0;
  root_moves = nullptr;
  root_move_count = 0;
  line = 0;
  root_filter = false;
  multi_pv = 1;
  line_count = 0;
  nodes = 0;
  qnodes = 0;
  root_score = 0;
  completed_depth = 0;
  root_history_len = 0;
  for (auto& h : helpers) h->clear();
}

namespace {

// A fixed time for the move (st, movetime); under xboard, whose clock the
// move is played on whatever st says, capped as the classic style caps it.
TimeLimits fixed_time_limits(const SearchLimits& limits) {
  int budget = limits.budget;
  if (limits.xboard_clocks && budget > 0) budget = std::min(budget, cap_budget(budget));
  return TimeLimits{budget, budget};
}

}  // namespace

Move choose_move(Searcher& s, SearchReport& report, const SearchLimits& limits) {
  int depth = limits.depth;
  if (depth < 1) depth = 1;
  if (depth > MAX_DEPTH) depth = MAX_DEPTH;
  s.timed = limits.use_clock;
  s.fixed_time = limits.budget >= 0;
  if (limits.budget >= 0)
    s.limits = fixed_time_limits(limits);
  else
    s.limits = current_time_limits(limits.xboard_clocks);
  s.report = &report;
  s.root_moves = limits.root_moves;
  s.root_move_count = limits.root_move_count;
  s.root_filter = s.root_move_count > 0;
  const Move best =
      iterate(s, depth, std::clamp(std::max(limits.multi_pv, s.multi_pv), 1, MULTI_PV_MAX), true);
  s.report = nullptr;
  s.root_moves = nullptr;
  s.root_move_count = 0;
  s.root_filter = false;
  return best;
}

Move search_fixed_depth(Searcher& s, int depth, SearchReport& report) {
  if (depth < 1) depth = 1;
  if (depth > MAX_DEPTH) depth = MAX_DEPTH;
  pos.cur_ply = 0;
  s.timed = false;
  s.fixed_time = false;
  s.report = &report;
  const Move best = iterate(s, depth, 1, false);
  s.report = nullptr;
  return best;
}

Searcher& default_searcher() { return default_searcher_object; }

void ponderhit(Searcher& s, const SearchLimits& limits) {
  s.start = clocks.search_start;
  s.fixed_time = limits.budget >= 0;
  // The stop test runs deep in the tree: the game's length is the root's.
  s.limits = limits.budget >= 0 ? fixed_time_limits(limits)
                                : time_limits_at(limits.xboard_clocks, s.root_history_len);
  s.timed = limits.use_clock;
}

}  // namespace strong

Move strong_choose_move(SearchReport& report, const SearchLimits& limits) {
  return strong::choose_move(strong::ready_default_searcher(), report, limits);
}

Move strong_search_fixed_depth(int depth, SearchReport& report) {
  return strong::search_fixed_depth(strong::ready_default_searcher(), depth, report);
}

StrongResult strong_result() {
  const strong::Searcher& s = strong::default_searcher_object;
  return StrongResult{s.nodes + strong::helper_nodes(s), s.qnodes, s.root_score, s.completed_depth};
}

void strong_ponderhit(const SearchLimits& limits) {
  strong::ponderhit(strong::default_searcher_object, limits);
}

void strong_reset() {
  strong::Searcher& s = strong::ready_default_searcher();
  s.table->clear();
  s.clear();
}

bool strong_resize(int64_t megabytes) {
  if (!strong::default_table.resize(megabytes)) return false;
  strong::table_sized_by_resize = true;
  return true;
}

int strong_hashfull() { return strong::default_table.hashfull(); }

void strong_release() { strong::default_table.release(); }

void strong_set_threads(int threads) {
  strong::default_searcher_object.threads = std::clamp(threads, 1, MAX_SEARCH_THREADS);
}

int strong_threads() { return strong::default_searcher_object.threads; }
