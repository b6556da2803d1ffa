// The strong style of play: a principal variation search with aspiration
// windows, late-move reductions, pruning near the leaves, exchange-aware
// ordering and a time manager that spends the real clock. It plays on the
// same board and evaluation as the classic search and shares its node
// counters and thinking line, but keeps its own tables and table entries.
#pragma once

#include "board/types.h"
#include "search/report.h"
#include "search/search.h"

// The strong style's move for the current position (no book): iterative
// deepening under the time manager, or to the limits' depth or fixed time.
// Thinking lines go to report, which may also stop the search. NULL_MOVE
// when the game is over, with game_result set as the classic root sets it.
Move strong_choose_move(SearchReport& report, const SearchLimits& limits);

// The same search for exactly depths 1..depth with the clock out of play, from
// cur_ply 0 and zero node counters: the deterministic search of the tests,
// the benchmark and the developer tool. Call strong_reset first for a search
// that does not depend on earlier ones.
Move strong_search_fixed_depth(int depth, SearchReport& report = silent_report());

// Forgets everything the strong style learnt: its table, history, killers
// and counter-moves.
void strong_reset();
