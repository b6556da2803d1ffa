// The strong style of play: a principal variation search with aspiration
// windows, late-move reductions, pruning near the leaves, exchange-aware
// ordering and a time manager that spends the real clock. It plays on the
// same board and evaluation as the classic search but keeps everything else
// in its own searcher and table (searcher.h, table.h).
//
// The functions outside the namespace are the front ends' and use the
// process's default searcher and table.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/report.h"
#include "search/search.h"

namespace strong {

struct Searcher;

// The strong style's move for the current position (no book): iterative
// deepening under the time manager, or to the limits' depth or fixed time,
// on s.threads threads.
// Thinking lines go to report, which may also stop the search. NULL_MOVE
// when the game is over, with game_result set as the classic root sets it.
// The score, node counts and depth reached stay in s.
Move choose_move(Searcher& s, SearchReport& report, const SearchLimits& limits);

// The same search for exactly depths 1..depth with the clock out of play,
// from cur_ply 0, on one thread whatever s.threads: the deterministic search
// of the tests, the benchmark and the developer tool.
Move search_fixed_depth(Searcher& s, int depth, SearchReport& report);

// ponderhit for s: its running search becomes the timed search of the move
// from clocks.search_start on.
void ponderhit(Searcher& s, const SearchLimits& limits);

// choose_move at the limited strength of elo: shallower, under a node
// budget, and choosing among the best root lines by chance.
Move choose_limited_move(Searcher& s, SearchReport& report, const SearchLimits& limits,
                         int32_t elo);

// The searcher of the functions below, for their results.
Searcher& default_searcher();

}  // namespace strong

// strong::choose_move with the default searcher.
Move strong_choose_move(SearchReport& report, const SearchLimits& limits);

// strong::search_fixed_depth with the default searcher. Call strong_reset
// first for a search that does not depend on earlier ones.
Move strong_search_fixed_depth(int depth, SearchReport& report = silent_report());

// What the default searcher's search under way or last search found: its
// nodes so far, quiescence nodes among them, the score of the move chosen
// and the deepest iteration completed.
struct StrongResult {
  int64_t nodes;
  int64_t qnodes;
  int32_t score;
  int32_t depth;
};
StrongResult strong_result();

// ponderhit for the default searcher: its running search becomes the timed
// search of the move from clocks.search_start on.
void strong_ponderhit(const SearchLimits& limits);

// Forgets everything the strong style learnt: afterwards a search gives
// exactly what it gives in a fresh process (the table emptied, its
// generation reset, history, killers, counter-moves and caches cleared).
void strong_reset();

// Gives the default table at most megabytes (0 for 8) now, empty; false,
// with the old table kept, when the size is negative or the memory cannot
// be had. Without a call the table follows the -hash setting.
bool strong_resize(int64_t megabytes);

// Permille of the default table in use by the search under way or the last.
int strong_hashfull();

// The strength people may ask for, in Elo on the scale of the engines it
// was measured against: from LIMITED_ELO_MIN to LIMITED_ELO_MAX, the full
// strength of the strong style.
constexpr int32_t LIMITED_ELO_MIN = 1000;
constexpr int32_t LIMITED_ELO_MAX = 2300;
struct StrengthLimit {
  bool on = false;     // the engine plays at elo, whatever the style
  int32_t elo = 1500;  // within LIMITED_ELO_MIN..LIMITED_ELO_MAX
};
extern StrengthLimit strength_limit;  // set by the engine's options

// strong::choose_limited_move at strength_limit.elo, with a searcher and a
// small table of its own: the limited play needs neither the style's table
// nor the hash budget.
Move strong_limited_choose_move(SearchReport& report, const SearchLimits& limits);
// What the limited search under way or last search found, as strong_result.
StrongResult strong_limited_result();
// strong_reset for the limited searcher.
void strong_limited_reset();
// strong_ponderhit for the limited searcher.
void strong_limited_ponderhit(const SearchLimits& limits);

// Frees the default table's memory; the next search allocates it again at
// the last size.
void strong_release();

// The threads of the default searcher's searches (1 to MAX_SEARCH_THREADS;
// a number beyond the range is taken as the nearest end). One, the
// default, is the search of one thread exactly.
void strong_set_threads(int threads);
int strong_threads();
