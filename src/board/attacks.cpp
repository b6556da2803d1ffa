#include "board/attacks.h"

#include "board/position.h"
#include "board/sliders.h"

namespace {

constexpr uint32_t bit(int32_t code) { return 1u << code; }

// Scans outward from the cell: four lines, four diagonals, the knight cells.
// The frame ends every line, so no bounds are tested. Each test of a cell's
// piece is one look-up in a set of piece codes (those of the attacking side).
template <int32_t KING_CODE, int32_t QUEEN_CODE, int32_t ROOK_CODE, int32_t BISHOP_CODE,
          int32_t KNIGHT_CODE, int32_t PAWN_CODE, int PAWN_A, int PAWN_B>
bool attacked(int cell) {
  const int32_t* cells = pos.cells;
  constexpr uint32_t NEAR_LINE = bit(KING_CODE) | bit(ROOK_CODE) | bit(QUEEN_CODE);
  constexpr uint32_t FAR_LINE = bit(ROOK_CODE) | bit(QUEEN_CODE);
  constexpr uint32_t NEAR_DIAGONAL = bit(KING_CODE) | bit(QUEEN_CODE) | bit(BISHOP_CODE);
  constexpr uint32_t FAR_DIAGONAL = bit(QUEEN_CODE) | bit(BISHOP_CODE);
  for (int d : LINE_STEPS) {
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
    if (((i < 2 ? NEAR_DIAGONAL | bit(PAWN_CODE) : NEAR_DIAGONAL) >> p) & 1) return true;
    while (p == EMPTY) {
      c += d;
      p = cells[c];
    }
    if ((FAR_DIAGONAL >> p) & 1) return true;
  }
  for (int d : KNIGHT_STEPS)
    if (cells[cell + d] == KNIGHT_CODE) return true;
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

// Whether the pieces of colour among keep attack cell over the pieces of
// occupied: the position's sets with some pieces moved or taken.
bool attacked_over(int cell, int colour, CellSet occupied, CellSet keep) {
  const CellSet* sets = pos.piece_sets;
  const int sq = square_of(cell);
  if (sq < 0) return false;
  const bool white = colour & 1;
  // A pawn attacks from the two cells diagonally behind, seen from its side.
  const int behind = white ? -12 : 12;
  const CellSet pawn_cells = cell_bit(cell + behind - 1) | cell_bit(cell + behind + 1);
  if ((sets[white ? W_PAWN : B_PAWN] & keep & pawn_cells) != 0) return true;
  if ((sets[white ? W_KNIGHT : B_KNIGHT] & keep & cell_tables.knight[sq]) != 0) return true;
  if ((sets[white ? W_KING : B_KING] & keep & cell_tables.king[sq]) != 0) return true;
  const CellSet queens = sets[white ? W_QUEEN : B_QUEEN];
  const CellSet diagonal = (sets[white ? W_BISHOP : B_BISHOP] | queens) & keep;
  if (diagonal != 0 && (bishop_reach(sq, occupied) & diagonal) != 0) return true;
  const CellSet line = (sets[white ? W_ROOK : B_ROOK] | queens) & keep;
  return line != 0 && (rook_reach(sq, occupied) & line) != 0;
}

}  // namespace

bool attacked_on_sets(int cell, int colour) {
  return attacked_over(cell, colour, pos.occupied, ~CellSet{0});
}

bool mover_in_check_on_sets() {
  if (pos.to_move == WHITE) return attacked_on_sets(pos.white_king, BLACK);
  return attacked_on_sets(pos.black_king, WHITE);
}

namespace {

// Direction of the queen line from one playing cell to another, by their
// difference (+143), 0 when the two cells share no line.
struct LineTable {
  int8_t dir[287] = {};
  constexpr LineTable() {
    for (int from = A1; from <= H8; ++from) {
      if (!is_playing_cell(from)) continue;
      for (int d : QUEEN_STEPS)
        for (int c = from + d; is_playing_cell(c); c += d)
          dir[c - from + 143] = static_cast<int8_t>(d);
    }
  }
};
constexpr LineTable LINES;

// A castling's king may not stand in check, cross an attacked cell or land on
// one. Its home and the cells it crosses are judged as the board stands
// before the move, and its target as the move leaves the board: in Chess960
// the rook may land between the king's home and an attacker, or uncover an
// attack on the target by leaving its cell.
inline bool king_way_safe(const Castling& c) {
  const int enemy = c.king == W_KING ? BLACK : WHITE;
  for (int cell : c.king_path) {
    if (cell == 0) break;
    if ((cell != c.king_to || cell == c.king_from) && attacked_by(cell, enemy)) return false;
  }
  return true;
}

inline bool king_target_safe(const Castling& c) {
  return !attacked_by(c.king_to, c.king == W_KING ? BLACK : WHITE);
}

// The cells with king and rook moved as the castling moves them (both leave
// before either lands, as a target may be the other piece's start), and back.
inline void castle_on_cells(const Castling& c) {
  int32_t* cells = pos.cells;
  cells[c.king_from] = EMPTY;
  cells[c.rook_from] = EMPTY;
  cells[c.king_to] = c.king;
  cells[c.rook_to] = c.rook;
}

inline void uncastle_on_cells(const Castling& c) {
  int32_t* cells = pos.cells;
  cells[c.king_to] = EMPTY;
  cells[c.rook_to] = EMPTY;
  cells[c.king_from] = c.king;
  cells[c.rook_from] = c.rook;
}

// Whether castling m, not yet made, is legal; the pieces are moved on the
// cells for a moment to judge the king's target.
bool castling_legal_on_cells(const Move& m) {
  if (m.castle_kind == NO_CASTLE || m.castle_kind > 4) return false;
  const Castling& c = pos.castlings[m.castle_kind];
  if (!king_way_safe(c)) return false;
  castle_on_cells(c);
  const bool legal = king_target_safe(c);
  uncastle_on_cells(c);
  return legal;
}

}  // namespace

int line_direction(int from, int to) { return LINES.dir[to - from + 143]; }

bool legal_before_move(const Move& m, int king, bool in_check) {
  if (m.castle_kind != 0) return castling_legal_on_cells(m);
  const int f = m.from, t = m.to;
  const int enemy = pos.to_move ^ 1;
  if (in_check || m.ep_capture != 0) {
    // The king's cell after the move, attacked over the sets as the move
    // leaves them: the mover on t, a piece taken there (or en passant) gone.
    CellSet occupied = (pos.occupied & ~cell_bit(f)) | cell_bit(t);
    CellSet taken = cell_bit(t);
    if (m.ep_capture != 0) {
      const CellSet pawn = cell_bit(pos.to_move == WHITE ? t - 12 : t + 12);
      occupied &= ~pawn;
      taken |= pawn;
    }
    return !attacked_over(f == king ? t : king, enemy, occupied, ~taken);
  }
  // Not in check, a king step is legal when its target is not attacked: a
  // line through the king's cell to its target would have attacked it.
  if (f == king) return !attacked_on_sets(t, enemy);
  // Any other piece can only uncover a line through its own cell, and only
  // when it is pinned there.
  const int d = LINES.dir[f - king + 143];
  if (d == 0 || pinned_on_line(king, d, pos.to_move) != f) return true;
  return keeps_pin(king, t, d);
}

bool leaves_king_safe(const Move* list, int index) {
  const int kind = list[index].castle_kind;
  if (kind == NO_CASTLE) {
    if (pos.to_move & 1) return !attacked_by(pos.black_king, WHITE);
    return !attacked_by(pos.white_king, BLACK);
  }
  if (kind > 4) return false;
  // Made: the target as it stands, the rest with the pieces at home again.
  const Castling& c = pos.castlings[kind];
  if (!king_target_safe(c)) return false;
  uncastle_on_cells(c);
  const bool safe = king_way_safe(c);
  castle_on_cells(c);
  return safe;
}
