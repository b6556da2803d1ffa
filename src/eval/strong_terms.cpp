#include "eval/strong_terms.h"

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

// The cells around each king, marked by the colour whose king they surround
// (bit 1 for White's, bit 2 for Black's); built and cleared by each call.
uint8_t king_zone[BOARD_CELLS];

struct Reach {
  int cells;  // empty cells and enemy pieces reached
  int zone;   // cells reached next to the enemy king, whatever stands there
};

// What a slider of colour side on cell reaches along the rays; enemy is the
// zone bit of the enemy king.
inline Reach slider_reach(int cell, const int* rays, int n, int side, uint8_t enemy) {
  const int32_t* cells = pos.cells;
  Reach r{0, 0};
  for (int i = 0; i < n; ++i) {
    int c = cell + rays[i];
    while (cells[c] == EMPTY) {
      ++r.cells;
      r.zone += (king_zone[c] & enemy) != 0;
      c += rays[i];
    }
    if (is_piece(cells[c])) {
      r.zone += (king_zone[c] & enemy) != 0;
      if ((cells[c] & 1) != side) ++r.cells;
    }
  }
  return r;
}

inline Reach knight_reach(int cell, int side, uint8_t enemy) {
  const int32_t* cells = pos.cells;
  Reach r{0, 0};
  for (int d : KNIGHT_STEPS) {
    const int32_t p = cells[cell + d];
    if (p == EMPTY || is_enemy(p, side)) ++r.cells;
    if (p != OFFBOARD) r.zone += (king_zone[cell + d] & enemy) != 0;
  }
  return r;
}

void mark_zone(int king, uint8_t bit) {
  if (!is_playing_cell(king)) return;
  king_zone[king] |= bit;
  for (int d : QUEEN_STEPS) king_zone[king + d] |= bit;
}

void clear_zone(int king) {
  if (!is_playing_cell(king)) return;
  king_zone[king] = 0;
  for (int d : QUEEN_STEPS) king_zone[king + d] = 0;
}

}  // namespace

int32_t strong_terms_white() {
  const int32_t* cells = pos.cells;
  int mg = 0;
  int eg = 0;
  int bishops[2] = {0, 0};
  int attack_units[2] = {0, 0};  // by the attacking colour
  int attackers[2] = {0, 0};
  mark_zone(pos.white_king, 1);
  mark_zone(pos.black_king, 2);
  // Per file, the most advanced black pawn's rank (-1 when none) and the
  // least advanced white pawn's rank (8 when none), ranks 0..7; files padded
  // by one on each side.
  int black_front[10];
  int white_front[10];
  for (int f = 0; f < 10; ++f) {
    black_front[f] = -1;
    white_front[f] = 8;
  }
  int white_pawns[16];
  int black_pawns[16];
  int wp = 0;
  int bp = 0;

  int slots = pos.occupant_count;
  if (slots > 32) slots = 32;
  for (int s = 1; s <= slots; ++s) {
    const int c = pos.occupants[s];
    if (c <= 0 || c >= BOARD_CELLS) continue;
    const int32_t code = cells[c];
    const int side = code & 1;
    const int sign = side == WHITE ? 1 : -1;
    const uint8_t enemy = side == WHITE ? 2 : 1;
    const Mobility* m = nullptr;
    Reach r{0, 0};
    int weight = 0;
    switch (code) {
      case W_PAWN:
        if (wp < 16) white_pawns[wp++] = c;
        if (rank_of(c) < white_front[file_of(c) + 1]) white_front[file_of(c) + 1] = rank_of(c);
        continue;
      case B_PAWN:
        if (bp < 16) black_pawns[bp++] = c;
        if (rank_of(c) > black_front[file_of(c) + 1]) black_front[file_of(c) + 1] = rank_of(c);
        continue;
      case W_KNIGHT:
      case B_KNIGHT:
        m = &KNIGHT_MOBILITY;
        r = knight_reach(c, side, enemy);
        weight = ATTACK_WEIGHT_KNIGHT;
        break;
      case W_BISHOP:
      case B_BISHOP:
        m = &BISHOP_MOBILITY;
        r = slider_reach(c, DIAGONAL_STEPS, 4, side, enemy);
        weight = ATTACK_WEIGHT_BISHOP;
        ++bishops[side];
        break;
      case W_ROOK:
      case B_ROOK:
        m = &ROOK_MOBILITY;
        r = slider_reach(c, LINE_STEPS, 4, side, enemy);
        weight = ATTACK_WEIGHT_ROOK;
        break;
      case W_QUEEN:
      case B_QUEEN: {
        m = &QUEEN_MOBILITY;
        const Reach d = slider_reach(c, DIAGONAL_STEPS, 4, side, enemy);
        r = slider_reach(c, LINE_STEPS, 4, side, enemy);
        r.zone += d.zone;
        weight = ATTACK_WEIGHT_QUEEN;
        break;
      }
      default:
        continue;
    }
    if (m->mg != 0 || m->eg != 0) {
      mg += sign * m->mg * (r.cells - m->typical);
      eg += sign * m->eg * (r.cells - m->typical);
    }
    if (r.zone > 0) {
      attack_units[side] += weight * r.zone;
      ++attackers[side];
    }
  }
  clear_zone(pos.white_king);
  clear_zone(pos.black_king);

  for (int side = 0; side < 2; ++side) {
    if (attackers[side] < 2) continue;
    int units = attack_units[side];
    if (units > ATTACK_UNITS_MAX) units = ATTACK_UNITS_MAX;
    mg += (side == WHITE ? 1 : -1) * attack_penalty(units);
  }
  if (bishops[WHITE] >= 2) {
    mg += BISHOP_PAIR_MG;
    eg += BISHOP_PAIR_EG;
  }
  if (bishops[BLACK] >= 2) {
    mg -= BISHOP_PAIR_MG;
    eg -= BISHOP_PAIR_EG;
  }

  // A pawn is passed when no enemy pawn stands ahead of it on its own file
  // or the two beside it.
  for (int k = 0; k < wp; ++k) {
    const int f = file_of(white_pawns[k]) + 1;
    const int r = rank_of(white_pawns[k]);
    if (black_front[f - 1] > r || black_front[f] > r || black_front[f + 1] > r) continue;
    mg += PASSED_MG[r];
    eg += PASSED_EG[r];
  }
  for (int k = 0; k < bp; ++k) {
    const int f = file_of(black_pawns[k]) + 1;
    const int r = rank_of(black_pawns[k]);
    if (white_front[f - 1] < r || white_front[f] < r || white_front[f + 1] < r) continue;
    mg -= PASSED_MG[7 - r];
    eg -= PASSED_EG[7 - r];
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
