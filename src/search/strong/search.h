// The strong style's tree search, below the iterative deepening of root.cpp.
#pragma once

namespace strong {

// Principal variation search at ply pos.cur_ply (the root is ply 1) with
// depth plies left; fail-soft. Unwinds at once, returning 0, once the search
// is stopped.
int pvs(int alpha, int beta, int depth, bool null_ok);

// Captures and promotions that do not lose material, every evasion when in check.
int qsearch(int alpha, int beta);

}  // namespace strong
