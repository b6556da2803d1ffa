// Evaluation terms of the strong style, added to the classic evaluation,
// which stays as it is for the classic search: piece mobility, the attack on
// each king, the bishop pair and passed pawns by how far they have come, each
// weighed between the middlegame and the endgame by the pieces left.
#pragma once

#include <cstdint>

// The classic evaluation plus the strong terms, from the side to move's view.
int evaluate_strong();

// The strong terms alone, from White's view and from the side to move's.
int32_t strong_terms_white();
int32_t strong_terms_to_move();
