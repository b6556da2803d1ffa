// The one door between the front ends and the search styles: a new game, a
// cleared table, the table's size, the style, and the move choice. The
// console, xboard and UCI call only these; what each style keeps (its table,
// its history) stays behind them.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/report.h"
#include "search/search.h"

// A new game: both styles forget what they learnt (the classic table's
// depths, the strong style's table, history, killers and counter-moves).
void engine_new_game();

// The same for a front end's "clear the table": the next search gives what
// a fresh process gives.
void engine_clear();

// Gives the table of the style in use a budget of megabytes; the style not
// in use holds no table. False, with the size setting as it was, when that
// much cannot be had; the caller then sizes the table back.
bool engine_resize(int32_t megabytes);

// Makes style the style of the engine's searches; the table of the style
// not in use is freed (or, for the classic one, allocated when it is not).
void engine_set_style(SearchStyle style);

// Permille of the table of the style in use that holds entries of the
// search under way (or the last), as UCI's hashfull gives it.
int engine_hashfull();

// The threads of the strong style's searches, 1 to the style's most (a
// number beyond the range is taken as the nearest end). The classic style
// searches on one thread whatever the setting.
void engine_set_threads(int threads);
int engine_threads();

// The engine's move under the limits (see choose_move).
Move engine_choose_move(SearchReport& report, const SearchLimits& limits = SearchLimits{});

// From the report's stop test of a ponder search (begun with use_clock off):
// the search goes on as the engine's move under limits, its clock counting
// from now, on the tree searched so far.
void engine_ponderhit(const SearchLimits& limits);
