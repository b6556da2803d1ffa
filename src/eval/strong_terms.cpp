#include "eval/strong_terms.h"

#include <bit>

#include "board/position.h"
#include "eval/eval.h"

namespace {

constexpr int FULL_PHASE = 14;  // knights, bishops, rooks and queens at the start

// Centipawns per reachable cell beyond a typical count, middlegame and
// endgame. A queen reaches enough cells wherever it stands: it counts only
// for the attack on the king.
struct Mobility {
  int typical;  // cells a piece of the kind reaches in an ordinary position
  int mg;       // per cell, middlegame
  int eg;       // per cell, endgame
};
constexpr Mobility KNIGHT_MOBILITY{4, 4, 4};
constexpr Mobility BISHOP_MOBILITY{6, 5, 5};
constexpr Mobility ROOK_MOBILITY{7, 2, 4};
constexpr Mobility QUEEN_MOBILITY{0, 0, 0};

constexpr int BISHOP_PAIR_MG = 25;
constexpr int BISHOP_PAIR_EG = 45;

// Passed pawns by the ranks they have advanced (0 on their home rank).
constexpr int PASSED_MG[8] = {0, 0, 5, 10, 20, 35, 55, 0};
constexpr int PASSED_EG[8] = {0, 5, 10, 25, 45, 75, 120, 0};

// The attack on a king: each piece that reaches a cell next to the king (or
// the king's own) adds its weight once per such cell; the sum, counted only
// when two pieces or more take part, buys the penalty of the table.
constexpr int ATTACK_WEIGHT_KNIGHT = 2;
constexpr int ATTACK_WEIGHT_BISHOP = 2;
constexpr int ATTACK_WEIGHT_ROOK = 3;
constexpr int ATTACK_WEIGHT_QUEEN = 5;
constexpr int ATTACK_UNITS_MAX = 40;
constexpr int attack_penalty(int units) { return units * units / 4 + units * 3; }

// The terms count cells, so they work on sets of the 64 playing cells, one
// bit each (a1 = bit 0, h8 = bit 63): what a piece reaches is a few table
// lookups instead of a walk along every ray.
using CellSet = uint64_t;

// Ray directions as steps of a square index; the first four raise it, so the
// nearest cell of a set along them is its lowest bit, the others its highest.
constexpr int RAY_COUNT = 8;
constexpr int RAY_FILE_STEP[RAY_COUNT] = {0, 1, 1, -1, 0, -1, -1, 1};
constexpr int RAY_RANK_STEP[RAY_COUNT] = {1, 0, 1, 1, -1, 0, -1, -1};
constexpr bool rising(int ray) { return ray < 4; }
constexpr int LINE_RAYS[4] = {0, 1, 4, 5};
constexpr int DIAGONAL_RAYS[4] = {2, 3, 6, 7};

struct CellTables {
  CellSet ray[64][RAY_COUNT];  // cells from a square to the edge, the square excluded
  CellSet knight[64];          // cells a knight reaches
  CellSet king_zone[64];       // the square and the cells next to it
  CellSet passed_span[2][64];  // by colour: cells ahead on the file and the two beside
  CellTables() : ray{}, knight{}, king_zone{}, passed_span{} {
    auto on_board = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    auto bit = [](int f, int r) { return CellSet{1} << (f + 8 * r); };
    constexpr int jumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                 {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    for (int sq = 0; sq < 64; ++sq) {
      const int f = sq % 8;
      const int r = sq / 8;
      for (int d = 0; d < RAY_COUNT; ++d)
        for (int ff = f + RAY_FILE_STEP[d], rr = r + RAY_RANK_STEP[d]; on_board(ff, rr);
             ff += RAY_FILE_STEP[d], rr += RAY_RANK_STEP[d])
          ray[sq][d] |= bit(ff, rr);
      for (const auto& j : jumps)
        if (on_board(f + j[0], r + j[1])) knight[sq] |= bit(f + j[0], r + j[1]);
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if (on_board(f + df, r + dr)) king_zone[sq] |= bit(f + df, r + dr);
      for (int ff = f - 1; ff <= f + 1; ++ff)
        for (int rr = 0; rr < 8; ++rr) {
          if (!on_board(ff, rr)) continue;
          if (rr > r) passed_span[WHITE][sq] |= bit(ff, rr);
          if (rr < r) passed_span[BLACK][sq] |= bit(ff, rr);
        }
    }
  }
};
const CellTables cell_tables;

// Cells a slider on sq reaches along the four rays, up to and including the
// first occupied cell of each.
inline CellSet slider_reach(int sq, const int* rays, CellSet occupied) {
  CellSet reach = 0;
  for (int k = 0; k < 4; ++k) {
    const int d = rays[k];
    CellSet ray = cell_tables.ray[sq][d];
    const CellSet blockers = ray & occupied;
    if (blockers != 0) {
      const int first = rising(d) ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
      ray ^= cell_tables.ray[first][d];
    }
    reach |= ray;
  }
  return reach;
}

// Adds a piece's mobility and its share of the attack on the enemy king.
struct SideTally {
  int attack_units = 0;
  int attackers = 0;
  int bishops = 0;
};

inline void count_reach(CellSet reach, CellSet own, CellSet enemy_zone, const Mobility& m,
                        int weight, int sign, int& mg, int& eg, SideTally& tally) {
  if (m.mg != 0 || m.eg != 0) {
    const int cells = std::popcount(reach & ~own);
    mg += sign * m.mg * (cells - m.typical);
    eg += sign * m.eg * (cells - m.typical);
  }
  const int zone = std::popcount(reach & enemy_zone);
  if (zone > 0) {
    tally.attack_units += weight * zone;
    ++tally.attackers;
  }
}

inline CellSet zone_of(int king) {
  if (king <= 0 || king >= BOARD_CELLS || square_of(king) < 0) return 0;
  return cell_tables.king_zone[square_of(king)];
}

}  // namespace

// The sets are counted with popcount: on x86-64 a second copy of this
// function uses the processor's instruction where it has one.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("popcnt", "default")))
#endif
int32_t
strong_terms_white() {
  const int32_t* cells = pos.cells;
  int slots = pos.occupant_count;
  if (slots > 32) slots = 32;

  // First the sets: every piece, each side's, each side's pawns.
  CellSet occupied = 0;
  CellSet by_side[2] = {0, 0};
  CellSet pawns[2] = {0, 0};
  int squares[32];
  int32_t codes[32];
  int pieces = 0;
  for (int s = 1; s <= slots; ++s) {
    const int c = pos.occupants[s];
    if (c <= 0 || c >= BOARD_CELLS) continue;
    const int sq = square_of(c);
    const int32_t code = cells[c];
    if (sq < 0 || !is_piece(code)) continue;
    const CellSet b = CellSet{1} << sq;
    occupied |= b;
    by_side[code & 1] |= b;
    if (code == W_PAWN || code == B_PAWN)
      pawns[code & 1] |= b;
    else if (code != W_KING && code != B_KING) {
      squares[pieces] = sq;
      codes[pieces++] = code;
    }
  }
  // By colour: the zone of that side's enemy king.
  const CellSet enemy_zones[2] = {zone_of(pos.white_king), zone_of(pos.black_king)};

  int mg = 0;
  int eg = 0;
  SideTally tally[2];
  for (int k = 0; k < pieces; ++k) {
    const int sq = squares[k];
    const int32_t code = codes[k];
    const int side = code & 1;
    const int sign = side == WHITE ? 1 : -1;
    const CellSet enemy_zone = enemy_zones[side];
    const CellSet own = by_side[side];
    SideTally& t = tally[side];
    switch (code) {
      case W_KNIGHT:
      case B_KNIGHT:
        count_reach(cell_tables.knight[sq], own, enemy_zone, KNIGHT_MOBILITY, ATTACK_WEIGHT_KNIGHT,
                    sign, mg, eg, t);
        break;
      case W_BISHOP:
      case B_BISHOP:
        ++t.bishops;
        count_reach(slider_reach(sq, DIAGONAL_RAYS, occupied), own, enemy_zone, BISHOP_MOBILITY,
                    ATTACK_WEIGHT_BISHOP, sign, mg, eg, t);
        break;
      case W_ROOK:
      case B_ROOK:
        count_reach(slider_reach(sq, LINE_RAYS, occupied), own, enemy_zone, ROOK_MOBILITY,
                    ATTACK_WEIGHT_ROOK, sign, mg, eg, t);
        break;
      default:  // a queen
        count_reach(
            slider_reach(sq, DIAGONAL_RAYS, occupied) | slider_reach(sq, LINE_RAYS, occupied), own,
            enemy_zone, QUEEN_MOBILITY, ATTACK_WEIGHT_QUEEN, sign, mg, eg, t);
        break;
    }
  }

  for (int side = 0; side < 2; ++side) {
    if (tally[side].attackers < 2) continue;
    int units = tally[side].attack_units;
    if (units > ATTACK_UNITS_MAX) units = ATTACK_UNITS_MAX;
    mg += (side == WHITE ? 1 : -1) * attack_penalty(units);
  }
  if (tally[WHITE].bishops >= 2) {
    mg += BISHOP_PAIR_MG;
    eg += BISHOP_PAIR_EG;
  }
  if (tally[BLACK].bishops >= 2) {
    mg -= BISHOP_PAIR_MG;
    eg -= BISHOP_PAIR_EG;
  }

  // A pawn is passed when no enemy pawn stands ahead of it on its own file
  // or the two beside it.
  for (CellSet p = pawns[WHITE]; p != 0; p &= p - 1) {
    const int sq = std::countr_zero(p);
    if ((cell_tables.passed_span[WHITE][sq] & pawns[BLACK]) != 0) continue;
    mg += PASSED_MG[sq / 8];
    eg += PASSED_EG[sq / 8];
  }
  for (CellSet p = pawns[BLACK]; p != 0; p &= p - 1) {
    const int sq = std::countr_zero(p);
    if ((cell_tables.passed_span[BLACK][sq] & pawns[WHITE]) != 0) continue;
    mg -= PASSED_MG[7 - sq / 8];
    eg -= PASSED_EG[7 - sq / 8];
  }

  int phase = pos.phase_pieces;
  if (phase > FULL_PHASE) phase = FULL_PHASE;
  if (phase < 0) phase = 0;
  return (mg * phase + eg * (FULL_PHASE - phase)) / FULL_PHASE;
}

int32_t strong_terms_to_move() {
  const int32_t s = strong_terms_white();
  return pos.to_move == WHITE ? s : -s;
}

int evaluate_strong() { return evaluate() + strong_terms_to_move(); }
