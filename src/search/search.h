// The engine's thinking: the move choice by iterative deepening,
// the root search, alpha-beta and quiescence.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"
#include "search/clock.h"
#include "search/report.h"

// Scores are centipawns from the side to move's point of view. A side mated
// at ply p scores p - SCORE_INF, so a mate in one found at the root is 999998.
constexpr int SCORE_INF = 1000000;
constexpr int MATE_IN_ONE = SCORE_INF - 2;
// A null move answered by a score below minus this means passing loses to mate.
constexpr int MATE_THREAT_SCORE = 999700;
// Mate scores are kept out of the refill of the principal variation.
constexpr int MATE_SCORE_LIMIT = 999899;

constexpr int MAX_ITERATION = 30;        // iterative deepening stops after this depth
constexpr int QUIESCENCE_DEPTH = 30;     // captures searched at most this deep
constexpr int CHECK_EXTENSION_PLY = 30;  // checks are extended only up to this ply
constexpr int ROOT_SCORE_DROP = 40;      // a fall this large may earn more time
constexpr int FIFTY_MOVE_PLIES = 100;    // more quiet plies than this is a draw
constexpr int MAX_SEARCH_THREADS = 256;  // the strong style's most; the classic one uses one

// A line of forcing moves may extend itself without end (a mate threat after
// a null move adds a ply each time), so alpha_beta stops at this ply and
// returns the static evaluation. Below it quiescence adds at most
// QUIESCENCE_DEPTH plies, so cur_ply stays far below the 1000 entries of the
// per-ply tables and quiet_plies_at, and the stack holds at most about 160
// frames of one move list each.
constexpr int MAX_SEARCH_PLY = 128;
// Every ply of a line appends one key to key_history; a node goes on only
// while the deepest quiescence line below it, and its own move, still fit.
constexpr int SEARCH_HISTORY_ROOM = QUIESCENCE_DEPTH + 2;

struct SearchState {
  int32_t iteration = 0;        // current depth of iterative deepening; one past the last after it
  int32_t nodes_searched = 0;   // nodes of the current or last search (counts on modulo 2^32)
  int32_t qnodes_searched = 0;  // of them, quiescence nodes
  int32_t root_score = 0;       // score of the current best root move
  int32_t phase_at_root = 0;    // phase_pieces at the start of the iteration
  int32_t prev_iteration_score = 0;  // root_score of the last kept iteration
  bool on_pv_path = false;           // ordering still follows the previous variation
  bool out_of_time = false;          // the search has been stopped
  bool aborted_first_move = false;   // stopped during the first legal root move
  int32_t last_iteration =
      MAX_ITERATION;               // deepest iteration; lowered only by fixed-depth searches
  bool clock_in_play = true;       // the clock may stop the search; off for fixed-depth searches
  SearchReport* report = nullptr;  // who started the running search; null: nobody listens
  bool stop_asked = false;         // the report has stopped the running search
  int32_t fixed_budget = -1;  // centiseconds for the running search (st, movetime); -1: the clock's
  bool xboard_clocks = false;  // the running search's clocks come from xboard (SearchLimits)
  bool stop_at_once = false;   // a stop ends the running search at once (SearchLimits)
  // The watch: between the regular looks at the stop test (iteration 4 on,
  // every few thousand nodes) it makes sure that a slow tree or a slow
  // first iteration still hears the clock and the input.
  bool watch_on = false;        // iterative deepening is running: the watch may look
  TimeRecord watch_start{};     // when it began
  int32_t watch_countdown = 0;  // nodes until the watch runs again
  // clocks.search_start as the search began, which a ponderhit moves on:
  // the time thinking lines count from.
  TimeRecord shown_from{};
  bool regular_look = false;     // the regular look has run since the watch last ran
  int32_t last_look_centis = 0;  // time from watch_start to the watch's last sight of one
  int32_t sel_ply = 0;           // deepest ply the iteration under way has reached
  // The root moves the running search may play (SearchLimits); none: all.
  const Move* root_moves = nullptr;
  int32_t root_move_count = 0;
};

extern SearchState search;

// The search styles a front end may choose between.
enum class SearchStyle : int32_t { CLASSIC = 0, STRONG = 1 };

// The style of the engine's searches; classic unless a front end or an
// option picks strong. A saved game does not carry it.
extern SearchStyle search_style;

// Reads "classic" or "strong" (any case) into style; false, leaving it, for
// anything else.
bool style_from_name(const char* name, SearchStyle& style);
// "classic" or "strong".
const char* style_name(SearchStyle style);

// SearchLimits::depth when no depth limits the search: each style then
// stops at its own deepest iteration. Any smaller depth is a limit, which a
// style that cannot search that deep takes as its deepest iteration.
constexpr int NO_DEPTH_LIMIT = INT32_MAX;

// Settings a front end gives one search; the defaults are the engine's turn
// of the console and protocol-1 xboard.
struct SearchLimits {
  int depth = NO_DEPTH_LIMIT;  // deepest iteration
  int budget = -1;             // centiseconds for the move; -1: from the time control
  bool use_clock = true;       // false: only the depth and the stop test end the search
  bool use_book = true;        // the book may answer (when the play state allows it)
  Move (*book)() = nullptr;    // the front end's book: its move for the position, or NULL_MOVE
  bool xboard_clocks = false;  // both clocks come from xboard, so the leads steer the budget
  // A stop ends the search at once instead of letting the later iterations
  // each run to their first look (protocol 2 and UCI; the console and
  // protocol 1 keep their thinking lines).
  bool stop_at_once = false;
  // The root moves the search may choose among (UCI's searchmoves, xboard's
  // exclude and include); a count of 0, or a list with no legal move of
  // the position, allows every move. The book is not asked then.
  const Move* root_moves = nullptr;
  int root_move_count = 0;
  // Root lines searched and shown, best first (the strong style; the
  // classic one shows one).
  int multi_pv = 1;
  int overhead = 0;  // centiseconds kept back from the engine's clock (ClockState::overhead)
};

// Whether the root move m is among the count moves of list (all moves are
// when count is 0).
inline bool root_move_allowed(const Move* list, int count, const Move& m) {
  if (count == 0) return true;
  for (int i = 0; i < count; ++i)
    if (list[i].from == m.from && list[i].to == m.to && list[i].promoted == m.promoted) return true;
  return false;
}

// The engine's move for the current position: a book move, or the best move
// of the last kept iteration, or NULL_MOVE when the game is over (game_result
// says why). Thinking lines, the book move and the best move go to report,
// which may also stop the search.
Move choose_move(SearchReport& report, const SearchLimits& limits = SearchLimits{});

// Turns the running search, begun without the clock as a ponder search,
// into the search of the move under limits: its clock starts now, and the
// tree searched so far is kept. Called from the report's stop test.
void ponderhit(const SearchLimits& limits);

// Iterative deepening without the book and without the final update of the
// time reserve: budget, clear the tables, iterations 1..last_iteration.
Move iterative_deepening(SearchReport& report);

// Iterative deepening for exactly iterations 1..last_iteration with the clock
// out of play, from prev_iteration_score 0, cur_ply 0 and zero node counters;
// the deterministic search of the developer tool, the tests and the benchmark.
Move search_fixed_iterations(int last_iteration, SearchReport& report = silent_report());

// The first legal move in generation order, or NULL_MOVE: the answer of a
// search stopped before it could rank any move.
Move first_legal_move();

// The first legal move in generation order of the count moves of list (of
// any legal move when count is 0), or NULL_MOVE.
Move first_allowed_move(const Move* list, int count);

// Legal moves of the position among the count moves of list (all legal
// moves when count is 0).
int count_allowed_moves(const Move* list, int count);

// True when the running search must stop now: the clock (when in play), or
// the stop test of whoever started it.
bool search_must_stop();

// Counts down to the watch, which looks at the stop test only when no
// regular look has run for a while; true when the search must stop now.
bool search_watch_look();
inline bool search_watch_stops() { return --search.watch_countdown <= 0 && search_watch_look(); }

// Hands the current best variation (row 1) to the running search's report.
void report_thinking(int score, bool iteration_done);

// Lengthens row 1 of the principal variation by up to n moves of the table.
void tt_walk_pv(int n);

// One iteration: every legal root move to the given depth.
Move root_search(int alpha, int beta, int depth);

// Fail-hard negamax below the root; depth is the remaining depth in plies.
int alpha_beta(int alpha, int beta, int depth, bool null_ok);

// Captures only, with stand pat, qdepth plies at most.
int quiescence(int alpha, int beta, int qdepth);

// True when a node at the current ply must not search further: the ply limit,
// or no room left in key_history for the deepest line below it.
inline bool search_line_full() {
  return pos.cur_ply >= MAX_SEARCH_PLY ||
         pos.key_history_len > HISTORY_CAPACITY - SEARCH_HISTORY_ROOM;
}

// Scores at least this far from zero can only be mates found in the tree.
constexpr int MATE_FOUND_SCORE = SCORE_INF - MAX_SEARCH_PLY - QUIESCENCE_DEPTH - 2;

// Full moves to the mate a root score announces: positive when the side to
// move mates, negative when it is mated, 0 for a score that is no mate. The
// side mated at ply p scored p - SCORE_INF, p - 1 plies after the root.
inline int mate_in_moves(int score) {
  if (score >= MATE_FOUND_SCORE) return (SCORE_INF - score - 1 + 1) / 2;
  if (score <= -MATE_FOUND_SCORE) return -((SCORE_INF + score - 1) / 2);
  return 0;
}

// Counts one node; the counter wraps instead of overflowing in a long search.
inline void count_node(int32_t& counter) {
  counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
}
