#include "eval/strong_terms.h"

#include <bit>

#include "board/cellsets.h"
#include "board/position.h"
#include "board/sliders.h"
#include "eval/eval.h"

// Fitted by grelm-tool tune to the results of the 81,506 master games the
// shipped book is made from (1.21 million quiet positions), on top of the
// classic evaluation, whose own passed-pawn bonus the negative middlegame
// weights of passed pawns partly take back.
constexpr StrongWeight strong_weights[STRONG_TERM_COUNT] = {
    {3, 16},    // knight mobility
    {3, 10},    // bishop mobility
    {3, 7},     // rook mobility
    {2, 7},     // queen mobility
    {3, 2},     // king attack squared
    {3, -1},    // king attack
    {13, 111},  // bishop pair
    {-45, 34},  // passed rank 1
    {-61, 24},  // passed rank 2
    {-49, 16},  // passed rank 3
    {-23, 16},  // passed rank 4
    {5, 58},    // passed rank 5
    {54, 18},   // passed rank 6
    {0, 2},     // passed pawns and kings
    {10, 3},    // rook open file
    {4, 4},     // rook half-open file
    {20, 39},   // pawn threats
};

const char* const strong_term_names[STRONG_TERM_COUNT] = {
    "knight mobility",     "bishop mobility",        "rook mobility",
    "queen mobility",      "king attack squared",    "king attack",
    "bishop pair",         "passed rank 1",          "passed rank 2",
    "passed rank 3",       "passed rank 4",          "passed rank 5",
    "passed rank 6",       "passed pawns and kings", "rook open file",
    "rook half-open file", "pawn threats",
};

namespace {

// Cells a piece of each kind reaches in an ordinary position: mobility
// counts the cells beyond.
constexpr int KNIGHT_TYPICAL = 4;
constexpr int BISHOP_TYPICAL = 6;
constexpr int ROOK_TYPICAL = 7;
constexpr int QUEEN_TYPICAL = 13;

// A passed pawn's count for the kings: per cell of distance (at most
// PASSED_DISTANCE_MAX) from the cell in front of it, the enemy king's and
// the own king's, weighed by the pawn's rank.
constexpr int PASSED_KING_RANK[8] = {0, 0, 0, 1, 3, 5, 7, 0};
constexpr int PASSED_ENEMY_KING = 5;
constexpr int PASSED_OWN_KING = 2;
constexpr int PASSED_DISTANCE_MAX = 5;

// The attack on a king: each piece that reaches a cell next to the king (or
// the king's own) adds its weight once per such cell; the sum, up to
// ATTACK_UNITS_MAX and only when two pieces or more take part, is counted
// plain and squared.
constexpr int ATTACK_WEIGHT_KNIGHT = 2;
constexpr int ATTACK_WEIGHT_BISHOP = 2;
constexpr int ATTACK_WEIGHT_ROOK = 3;
constexpr int ATTACK_WEIGHT_QUEEN = 5;
constexpr int ATTACK_UNITS_MAX = 40;

// The terms count cells, so they work on the position's sets of cells:
// what a piece reaches is a few table lookups instead of a walk along every
// ray. A king's zone is its cell and the cells next to it.
inline CellSet king_zone(int square) { return cell_tables.king[square] | CellSet{1} << square; }

// What the pieces of one side add up to.
struct SideTally {
  int attack_units = 0;  // on the enemy king
  int attackers = 0;     // pieces that take part in the attack
  int bishops = 0;
};

// Adds a piece's mobility and its share of the attack on the enemy king.
inline void count_reach(CellSet reach, CellSet own, CellSet enemy_zone, int term, int typical,
                        int weight, int sign, StrongCounts& out, SideTally& tally) {
  out.count[term] += sign * (std::popcount(reach & ~own) - typical);
  const int zone = std::popcount(reach & enemy_zone);
  if (zone > 0) {
    tally.attack_units += weight * zone;
    ++tally.attackers;
  }
}

// A set with every cell below (above) one of its cells added.
inline CellSet fill_south(CellSet s) {
  s |= s >> 8;
  s |= s >> 16;
  return s | s >> 32;
}
inline CellSet fill_north(CellSet s) {
  s |= s << 8;
  s |= s << 16;
  return s | s << 32;
}

// A set with the cells beside each of its cells added.
inline CellSet widen(CellSet s) { return s | (s & ~FILE_A_CELLS) >> 1 | (s & ~FILE_H_CELLS) << 1; }

// Cells the pawns of a side attack.
inline CellSet pawn_attacks(CellSet pawns, int side) {
  if (side == WHITE) return ((pawns & ~FILE_A_CELLS) << 7) | ((pawns & ~FILE_H_CELLS) << 9);
  return ((pawns & ~FILE_A_CELLS) >> 9) | ((pawns & ~FILE_H_CELLS) >> 7);
}

// Kings' distance in moves between two squares, at most PASSED_DISTANCE_MAX.
inline int king_distance(int a, int b) {
  const int files = a % 8 > b % 8 ? a % 8 - b % 8 : b % 8 - a % 8;
  const int ranks = a / 8 > b / 8 ? a / 8 - b / 8 : b / 8 - a / 8;
  const int d = files > ranks ? files : ranks;
  return d < PASSED_DISTANCE_MAX ? d : PASSED_DISTANCE_MAX;
}

// The square of a king's cell, -1 for a damaged board's.
inline int square_of_king(int king) {
  return king > 0 && king < BOARD_CELLS ? square_of(king) : -1;
}

inline CellSet zone_of(int king) {
  const int sq = square_of_king(king);
  return sq < 0 ? 0 : king_zone(sq);
}

}  // namespace

// The sets are counted with popcount: on x86-64 a second copy of this
// function uses the processor's instruction where it has one.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
void strong_counts(StrongCounts& out) {
  for (int32_t& c : out.count) c = 0;
  const CellSet* sets = pos.piece_sets;
  const CellSet occupied = pos.occupied;
  const CellSet pawns[2] = {sets[B_PAWN], sets[W_PAWN]};  // by colour
  const CellSet by_side[2] = {side_cells(BLACK), side_cells(WHITE)};
  // By colour: the zone of that side's enemy king.
  const CellSet enemy_zones[2] = {zone_of(pos.white_king), zone_of(pos.black_king)};

  SideTally tally[2];
  const CellSet all_pawns = pawns[WHITE] | pawns[BLACK];
  for (int side = 0; side < 2; ++side) {
    const bool white = side == WHITE;
    const int sign = white ? 1 : -1;
    const CellSet enemy_zone = enemy_zones[side];
    const CellSet own = by_side[side];
    SideTally& t = tally[side];
    for (CellSet set = sets[white ? W_KNIGHT : B_KNIGHT]; set != 0; set &= set - 1)
      count_reach(cell_tables.knight[std::countr_zero(set)], own, enemy_zone, TERM_KNIGHT_MOBILITY,
                  KNIGHT_TYPICAL, ATTACK_WEIGHT_KNIGHT, sign, out, t);
    for (CellSet set = sets[white ? W_BISHOP : B_BISHOP]; set != 0; set &= set - 1) {
      ++t.bishops;
      count_reach(bishop_reach(std::countr_zero(set), occupied), own, enemy_zone,
                  TERM_BISHOP_MOBILITY, BISHOP_TYPICAL, ATTACK_WEIGHT_BISHOP, sign, out, t);
    }
    for (CellSet set = sets[white ? W_ROOK : B_ROOK]; set != 0; set &= set - 1) {
      const int sq = std::countr_zero(set);
      count_reach(rook_reach(sq, occupied), own, enemy_zone, TERM_ROOK_MOBILITY, ROOK_TYPICAL,
                  ATTACK_WEIGHT_ROOK, sign, out, t);
      const CellSet file = FILE_A_CELLS << (sq % 8);
      if ((file & all_pawns) == 0)
        out.count[TERM_ROOK_OPEN] += sign;
      else if ((file & pawns[side]) == 0)
        out.count[TERM_ROOK_HALF_OPEN] += sign;
    }
    for (CellSet set = sets[white ? W_QUEEN : B_QUEEN]; set != 0; set &= set - 1) {
      const int sq = std::countr_zero(set);
      count_reach(queen_reach(sq, occupied), own, enemy_zone, TERM_QUEEN_MOBILITY, QUEEN_TYPICAL,
                  ATTACK_WEIGHT_QUEEN, sign, out, t);
    }
  }

  for (int side = 0; side < 2; ++side) {
    if (tally[side].attackers < 2) continue;
    int units = tally[side].attack_units;
    if (units > ATTACK_UNITS_MAX) units = ATTACK_UNITS_MAX;
    const int sign = side == WHITE ? 1 : -1;
    out.count[TERM_KING_ATTACK_SQUARE] += sign * (units * units / 16);
    out.count[TERM_KING_ATTACK] += sign * units;
  }
  out.count[TERM_BISHOP_PAIR] = (tally[WHITE].bishops >= 2) - (tally[BLACK].bishops >= 2);

  // Pieces that pawns attack.
  const CellSet pieces_of_white = by_side[WHITE] & ~pawns[WHITE];
  const CellSet pieces_of_black = by_side[BLACK] & ~pawns[BLACK];
  out.count[TERM_PAWN_THREAT] = std::popcount(pawn_attacks(pawns[WHITE], WHITE) & pieces_of_black) -
                                std::popcount(pawn_attacks(pawns[BLACK], BLACK) & pieces_of_white);

  // A pawn is passed when no enemy pawn stands ahead of it on its own file
  // or the two beside it: when it stands outside the cells behind the enemy
  // pawns, widened by a file each way.
  const CellSet behind_black = widen(fill_south(pawns[BLACK] >> 8));
  const CellSet behind_white = widen(fill_north(pawns[WHITE] << 8));
  const CellSet passed[2] = {pawns[BLACK] & ~behind_white, pawns[WHITE] & ~behind_black};
  const int king_squares[2] = {square_of_king(pos.black_king),
                               square_of_king(pos.white_king)};  // by colour
  const bool kings = king_squares[WHITE] >= 0 && king_squares[BLACK] >= 0;
  for (int side = 0; side < 2; ++side) {
    const int sign = side == WHITE ? 1 : -1;
    const int ahead = side == WHITE ? 8 : -8;  // the square in front
    for (CellSet p = passed[side]; p != 0; p &= p - 1) {
      const int sq = std::countr_zero(p);
      const int r = side == WHITE ? sq / 8 : 7 - sq / 8;
      if (r >= 1 && r <= 6) out.count[TERM_PASSED_1 + r - 1] += sign;
      if (PASSED_KING_RANK[r] != 0 && kings)
        out.count[TERM_PASSED_KINGS] +=
            sign * PASSED_KING_RANK[r] *
            (PASSED_ENEMY_KING * king_distance(king_squares[side ^ 1], sq + ahead) -
             PASSED_OWN_KING * king_distance(king_squares[side], sq + ahead));
    }
  }
}

int strong_phase() {
  int phase = pos.phase_pieces;
  if (phase > STRONG_FULL_PHASE) phase = STRONG_FULL_PHASE;
  if (phase < 0) phase = 0;
  return phase;
}

namespace {

// Each term's two weights in one 64-bit number, the middlegame's below: one
// multiplication a term adds up both sums at once, as long as each fits in
// 32 bits (they stay within a few thousand).
struct PackedWeights {
  uint64_t of[STRONG_TERM_COUNT];
  constexpr PackedWeights() : of{} {
    for (int t = 0; t < STRONG_TERM_COUNT; ++t)
      of[t] = static_cast<uint64_t>(static_cast<int64_t>(strong_weights[t].mg)) +
              (static_cast<uint64_t>(static_cast<int64_t>(strong_weights[t].eg)) << 32);
  }
};
constexpr PackedWeights packed_weights{};

}  // namespace

int32_t strong_terms_white() {
  StrongCounts counts;
  strong_counts(counts);
  uint64_t both = 0;
  for (int t = 0; t < STRONG_TERM_COUNT; ++t)
    both += packed_weights.of[t] * static_cast<uint64_t>(static_cast<int64_t>(counts.count[t]));
  const int32_t mg = static_cast<int32_t>(static_cast<uint32_t>(both));
  const int32_t eg =
      static_cast<int32_t>((both - static_cast<uint64_t>(static_cast<int64_t>(mg))) >> 32);
  const int phase = strong_phase();
  return (mg * phase + eg * (STRONG_FULL_PHASE - phase)) / STRONG_FULL_PHASE;
}

int32_t strong_terms_to_move() {
  const int32_t s = strong_terms_white();
  return pos.to_move == WHITE ? s : -s;
}
