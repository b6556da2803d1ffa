// Static evaluation, from the side to move's point of view, in centipawns.
//
// evaluate picks one of three evaluators by phase_pieces, the knights,
// bishops, rooks and queens left on the board. Each evaluator reads the
// position and changes nothing; it keeps no state between calls.
#pragma once

#include <cstdint>

constexpr int OPENING_MIN_PIECES = 12;    // 12 or more: the opening evaluator
constexpr int MIDDLEGAME_MIN_PIECES = 5;  // 5 to 11: the middlegame evaluator; below, the endgame

// phase_pieces at the root of the running search: the search sets it before
// it evaluates, and exchange_adjust compares the position's phase with it.
// Each search thread has its own, as it has its own board.
extern thread_local constinit int32_t eval_root_phase;

int evaluate();
int eval_opening();
int eval_middlegame();
int eval_endgame();

// The same evaluation, with the pawns' part from pawns: an entry of the
// caller's cache for the position's pawns, brought up to date as needed.
struct PawnEntry;
int evaluate(PawnEntry& pawns);
int eval_opening(PawnEntry& pawns);
int eval_middlegame(PawnEntry& pawns);
int eval_endgame(PawnEntry& pawns);

// The White-view score s adjusted once a piece (not a pawn) has been captured
// since the root of the search: above 90 it gains 10, below 90 it loses 10.
int32_t exchange_adjust(int32_t score);
