// The strong style's tree search, below the iterative deepening of root.cpp.
#pragma once

#include "search/strong/searcher.h"

namespace strong {

// Principal variation search at ply pos.cur_ply (the root is ply 1) with
// depth plies left; fail-soft. in_check tells whether the side to move is in
// check (the parent found it out). Unwinds at once, returning 0, once the
// search is stopped.
int pvs(Searcher& s, int alpha, int beta, int depth, bool null_ok, bool in_check);

// Captures and promotions that do not lose material, every evasion when in
// check; in_check tells, as for pvs, whether the side to move is in check
// (never at the first ply below the horizon: the search extends checks).
int qsearch(Searcher& s, int alpha, int beta, bool in_check);

// The evaluation the search uses, from the side to move's view: the
// classic evaluation with its pawns' part from s's pawn cache, plus the
// strong terms, averaged with the net's score when a net is chosen, kept in
// s's evaluation cache.
int static_evaluation(Searcher& s);

// With a net in use, starts s's line of accumulators from the root's
// position at ply pos.cur_ply.
void start_net_line(Searcher& s);

}  // namespace strong
