// Evaluation terms of the strong style, added to the classic evaluation,
// which stays as it is for the classic search: piece mobility, the attack on
// each king, the bishop pair, passed pawns by how far they have come and how
// near the kings are, rooks on open files and pieces that pawns attack, each
// weighed between the middlegame and the endgame by the pieces left.
//
// Every term is a count from White's view (White's less Black's) times a
// weight; the counts are open to the weight tuner of the developer tool.
#pragma once

#include <cstdint>

enum StrongTerm : int {
  TERM_KNIGHT_MOBILITY,  // cells reached beyond a typical count, per piece
  TERM_BISHOP_MOBILITY,
  TERM_ROOK_MOBILITY,
  TERM_QUEEN_MOBILITY,
  TERM_KING_ATTACK_SQUARE,  // attack units on the enemy king, squared, / 16
  TERM_KING_ATTACK,         // attack units on the enemy king
  TERM_BISHOP_PAIR,
  TERM_PASSED_1,  // passed pawns one rank from home; TERM_PASSED_1 + 5 six ranks
  TERM_PASSED_2,
  TERM_PASSED_3,
  TERM_PASSED_4,
  TERM_PASSED_5,
  TERM_PASSED_6,
  TERM_PASSED_KINGS,    // the kings' distances to the cells in front of passed pawns
  TERM_ROOK_OPEN,       // rooks on files without pawns
  TERM_ROOK_HALF_OPEN,  // rooks on files without pawns of their own
  TERM_PAWN_THREAT,     // knights, bishops, rooks and queens an enemy pawn attacks
  STRONG_TERM_COUNT,
};

struct StrongWeight {
  int32_t mg;  // middlegame, all pieces on
  int32_t eg;  // endgame, no piece but kings and pawns
};

// The weights the evaluation uses, and each term's name.
extern const StrongWeight strong_weights[STRONG_TERM_COUNT];
extern const char* const strong_term_names[STRONG_TERM_COUNT];

// Full phase: knights, bishops, rooks and queens at the start. The terms
// blend mg * phase + eg * (STRONG_FULL_PHASE - phase).
constexpr int STRONG_FULL_PHASE = 14;

// The phase of the current position: phase_pieces bounded to 0..STRONG_FULL_PHASE.
int strong_phase();

// The counts of the current position, from White's view.
struct StrongCounts {
  int32_t count[STRONG_TERM_COUNT];
};
void strong_counts(StrongCounts& out);

// The strong terms alone, from White's view and from the side to move's.
int32_t strong_terms_white();
int32_t strong_terms_to_move();
