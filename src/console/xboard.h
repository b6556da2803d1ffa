// xboard: protocol 2 (after "protover 2"), edit mode in every xboard mode,
// takebacks, analysis, and the stop test that reads ahead during a search.
#pragma once

#include "search/report.h"
#include "search/search.h"

// The report of the engine's turn under protocol 2: thinking lines with
// xboard's mate scores, and a stop test that reads waiting lines, stops at
// "?" and other commands and keeps them all for after the move.
SearchReport& xboard_report();

// Under protocol 2, limits the root of a search to the moves not excluded
// ("exclude", "include") in the current position.
void xboard_root_limits(SearchLimits& limits);

// Handles a line in xboard mode before the move entry: edit mode's lines,
// and from protocol 2 on the protocol's own commands. False when the line is
// left to the move entry and the console's commands.
bool xboard_first(const char* line);

// Handles a lower-cased line in xboard mode that no console command took
// (edit, undo and remove in every protocol, protover). False when it stays ignored.
bool xboard_fallback(const char* line);

// After the engine's move under protocol 2 with "hard": plays the reply its
// search expects and ponders on it until the opponent moves. True when the
// reply came and the engine has moved again; false when there was nothing
// to ponder or the ponder search was ended (the reply taken back, the line
// that ended it left for the loop).
bool xboard_ponder_pass();

// Runs the analysis search when analysis is on and the position is new to
// it; the loop calls this in place of the engine's turn.
bool xboard_analysis_pass();
