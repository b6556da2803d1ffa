#include "board/attacks.h"

#include "board/position.h"

namespace {

constexpr uint32_t bit(int32_t code) { return 1u << code; }

// Scans outward from the cell: four lines, four diagonals, the knight cells.
// The frame ends every line, so no bounds are tested. Each test of a cell's
// piece is one look-up in a set of piece codes.
template <int32_t KING, int32_t QUEEN, int32_t ROOK, int32_t BISHOP, int32_t KNIGHT, int32_t PAWN,
          int PAWN_A, int PAWN_B>
bool attacked(int cell) {
  const int32_t* cells = pos.cells;
  constexpr uint32_t NEAR_LINE = bit(KING) | bit(ROOK) | bit(QUEEN);
  constexpr uint32_t FAR_LINE = bit(ROOK) | bit(QUEEN);
  constexpr uint32_t NEAR_DIAGONAL = bit(KING) | bit(QUEEN) | bit(BISHOP);
  constexpr uint32_t FAR_DIAGONAL = bit(QUEEN) | bit(BISHOP);
  static constexpr int LINES[4] = {12, -12, 1, -1};
  for (int d : LINES) {
    int c = cell + d;
    int32_t p = cells[c];
    if ((NEAR_LINE >> p) & 1) return true;
    while (p == EMPTY) {
      c += d;
      p = cells[c];
    }
    if ((FAR_LINE >> p) & 1) return true;
  }
  // The pawn attacks from the two diagonals it captures along.
  static constexpr int DIAGONALS[4] = {PAWN_A, PAWN_B, -PAWN_A, -PAWN_B};
  for (int i = 0; i < 4; i++) {
    const int d = DIAGONALS[i];
    int c = cell + d;
    int32_t p = cells[c];
    if (((i < 2 ? NEAR_DIAGONAL | bit(PAWN) : NEAR_DIAGONAL) >> p) & 1) return true;
    while (p == EMPTY) {
      c += d;
      p = cells[c];
    }
    if ((FAR_DIAGONAL >> p) & 1) return true;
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

namespace {

// Direction of the queen line from one playing cell to another, by their
// difference (+143), 0 when the two cells share no line.
struct LineTable {
  int8_t dir[287] = {};
  constexpr LineTable() {
    constexpr int DIRS[8] = {13, -13, 11, -11, 12, -12, 1, -1};
    for (int from = 26; from <= 117; ++from) {
      if (!is_playing_cell(from)) continue;
      for (int d : DIRS)
        for (int c = from + d; is_playing_cell(c); c += d)
          dir[c - from + 143] = static_cast<int8_t>(d);
    }
  }
};
constexpr LineTable LINES;

// Rook cells of each castle kind: home, then beside the king.
constexpr int CASTLE_ROOK[5][2] = {{0, 0}, {33, 31}, {26, 29}, {117, 115}, {110, 113}};

// Makes the move on the cells alone, asks the same questions as
// leaves_king_safe, and puts the cells back.
bool legal_on_cells(const Move& m, int king) {
  int32_t* cells = pos.cells;
  const int f = m.from, t = m.to;
  const int enemy = pos.to_move ^ 1;
  const int32_t mover = cells[f], target = cells[t];
  cells[t] = m.promoted != 0 ? m.promoted : mover;
  cells[f] = EMPTY;
  int taken = 0;
  int32_t taken_code = EMPTY;
  if (m.ep_capture == 1) {
    taken = (mover & 1) ? t - 12 : t + 12;
    taken_code = cells[taken];
    cells[taken] = EMPTY;
  }
  bool legal;
  if (m.castle_kind == 0) {
    legal = !attacked_by(f == king ? t : king, enemy);
  } else if (m.castle_kind <= 4) {
    const int home = CASTLE_ROOK[m.castle_kind][0], beside = CASTLE_ROOK[m.castle_kind][1];
    const int32_t rook = cells[home];
    cells[home] = EMPTY;
    cells[beside] = rook;
    // The king's home cell, the cell it crosses and the one it lands on.
    const int step = t > f ? 1 : -1;
    legal = !attacked_by(f, enemy) && !attacked_by(f + step, enemy) && !attacked_by(t, enemy);
    cells[beside] = EMPTY;
    cells[home] = rook;
  } else {
    legal = false;
  }
  if (taken != 0) cells[taken] = taken_code;
  cells[f] = mover;
  cells[t] = target;
  return legal;
}

}  // namespace

int line_direction(int from, int to) { return LINES.dir[to - from + 143]; }

bool legal_before_move(const Move& m, int king, bool in_check) {
  if (in_check || m.ep_capture != 0 || m.castle_kind != 0) return legal_on_cells(m, king);
  const int f = m.from, t = m.to;
  const int enemy = pos.to_move ^ 1;
  // Not in check, a king step is legal when its target is not attacked: a
  // line through the king's cell to its target would have attacked it.
  if (f == king) return !attacked_by(t, enemy);
  // Any other piece can only uncover a line through its own cell.
  const int d = LINES.dir[f - king + 143];
  if (d == 0) return true;
  const int32_t* cells = pos.cells;
  int c = king + d;
  for (;; c += d) {
    if (c == t) return true;
    if (c != f && cells[c] != EMPTY) break;
  }
  const int32_t p = cells[c];
  if (!is_piece(p) || (p & 1) != enemy) return true;
  const int32_t kind = (p - 1) >> 1;  // the same for both colours of a piece
  if (kind == (W_QUEEN - 1) >> 1) return false;
  const bool line = d == 12 || d == -12 || d == 1 || d == -1;
  return kind != (line ? (W_ROOK - 1) >> 1 : (W_BISHOP - 1) >> 1);
}

bool leaves_king_safe(const Move* list, int index) {
  switch (list[index].castle_kind) {
    case 0:
      if (pos.to_move & 1) return !attacked_by(pos.black_king, WHITE);
      return !attacked_by(pos.white_king, BLACK);
    case 1:
      return !attacked_by(30, BLACK) && !attacked_by(31, BLACK) && !attacked_by(32, BLACK);
    case 2:
      return !attacked_by(30, BLACK) && !attacked_by(29, BLACK) && !attacked_by(28, BLACK);
    case 3:
      return !attacked_by(114, WHITE) && !attacked_by(115, WHITE) && !attacked_by(116, WHITE);
    case 4:
      return !attacked_by(114, WHITE) && !attacked_by(113, WHITE) && !attacked_by(112, WHITE);
    default:
      return false;
  }
}
