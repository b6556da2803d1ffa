#include "board/attacks.h"

#include "board/position.h"

namespace {

// Scans outward from the cell: four lines, four diagonals, the knight cells.
// The frame ends every line, so no bounds are tested.
template <int32_t KING, int32_t QUEEN, int32_t ROOK, int32_t BISHOP, int32_t KNIGHT, int32_t PAWN,
          int PAWN_A, int PAWN_B>
bool attacked(int cell) {
  const int32_t* cells = pos.cells;
  static constexpr int LINES[4] = {12, -12, 1, -1};
  for (int d : LINES) {
    int c = cell + d;
    int32_t p = cells[c];
    if (p == KING || p == ROOK || p == QUEEN) return true;
    while (p == EMPTY) {
      c += d;
      p = cells[c];
      if (p == ROOK || p == QUEEN) return true;
    }
  }
  static constexpr int DIAGONALS[4] = {11, -11, 13, -13};
  for (int d : DIAGONALS) {
    int c = cell + d;
    int32_t p = cells[c];
    if (p == KING || p == QUEEN || p == BISHOP) return true;
    if (p == PAWN && (d == PAWN_A || d == PAWN_B)) return true;
    while (p == EMPTY) {
      c += d;
      p = cells[c];
      if (p == QUEEN || p == BISHOP) return true;
    }
  }
  static constexpr int JUMPS[8] = {10, -10, 14, -14, 23, -23, 25, -25};
  for (int d : JUMPS)
    if (cells[cell + d] == KNIGHT) return true;
  return false;
}

}  // namespace

bool attacked_by(int cell, int colour) {
  if (colour & 1)
    return attacked<W_KING, W_QUEEN, W_ROOK, W_BISHOP, W_KNIGHT, W_PAWN, -11, -13>(cell);
  return attacked<B_KING, B_QUEEN, B_ROOK, B_BISHOP, B_KNIGHT, B_PAWN, 11, 13>(cell);
}

bool mover_in_check() {
  if (pos.to_move == WHITE) return attacked_by(pos.white_king, BLACK);
  return attacked_by(pos.black_king, WHITE);
}

bool leaves_king_safe(const Move* list, int index) {
  switch (list[index].castle_kind) {
    case 0:
      if (pos.to_move & 1) return !attacked_by(pos.black_king, WHITE);
      return !attacked_by(pos.white_king, BLACK);
    case 1: return !attacked_by(30, BLACK) && !attacked_by(31, BLACK) && !attacked_by(32, BLACK);
    case 2: return !attacked_by(30, BLACK) && !attacked_by(29, BLACK) && !attacked_by(28, BLACK);
    case 3: return !attacked_by(114, WHITE) && !attacked_by(115, WHITE) && !attacked_by(116, WHITE);
    case 4: return !attacked_by(114, WHITE) && !attacked_by(113, WHITE) && !attacked_by(112, WHITE);
    default: return false;
  }
}
