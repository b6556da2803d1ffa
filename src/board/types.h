// Basic value types shared by every subsystem: piece codes, cells, moves, keys.
#pragma once

#include <cstdint>

// Piece codes held in each cell. For codes 1..12 the colour is the code
// modulo 2 (odd is White); EMPTY is odd and OFFBOARD even, so colour tests
// always exclude those two first.
enum PieceCode : int32_t {
  OFFBOARD = 0,
  W_PAWN = 1,
  B_PAWN = 2,
  W_KNIGHT = 3,
  B_KNIGHT = 4,
  W_KING = 5,
  B_KING = 6,
  W_ROOK = 7,
  B_ROOK = 8,
  W_QUEEN = 9,
  B_QUEEN = 10,
  W_BISHOP = 11,
  B_BISHOP = 12,
  EMPTY = 13,
};

constexpr int PIECE_CODE_COUNT = EMPTY + 1;  // rows of tables indexed by piece code

constexpr int32_t WHITE = 1;
constexpr int32_t BLACK = 0;

constexpr int BOARD_CELLS = 144;

// Cell of file f (0..7 for a..h) and rank r (0..7 for ranks 1..8) on the
// 12x12 mailbox.
constexpr int cell_of(int file, int rank) { return 26 + 12 * rank + file; }
constexpr int file_of(int cell) { return (cell - 26) % 12; }
constexpr int rank_of(int cell) { return (cell - 26) / 12; }
constexpr bool is_playing_cell(int cell) {
  return cell >= 26 && cell <= 117 && (cell - 26) % 12 < 8;
}

// Index 0..63 of each playing cell (a1 = 0, b1 = 1, ..., h8 = 63), -1 on the
// frame: for tables that cover the playing area only.
struct CellSquares {
  int8_t of[BOARD_CELLS];
  constexpr CellSquares() : of{} {
    for (int c = 0; c < BOARD_CELLS; ++c)
      of[c] = static_cast<int8_t>(is_playing_cell(c) ? file_of(c) + 8 * rank_of(c) : -1);
  }
};
inline constexpr CellSquares CELL_SQUARES{};
constexpr int square_of(int cell) { return CELL_SQUARES.of[cell]; }

// The playing cells by name.
// clang-format off
enum NamedCell : int {
  A1 = cell_of(0, 0), B1, C1, D1, E1, F1, G1, H1,
  A2 = cell_of(0, 1), B2, C2, D2, E2, F2, G2, H2,
  A3 = cell_of(0, 2), B3, C3, D3, E3, F3, G3, H3,
  A4 = cell_of(0, 3), B4, C4, D4, E4, F4, G4, H4,
  A5 = cell_of(0, 4), B5, C5, D5, E5, F5, G5, H5,
  A6 = cell_of(0, 5), B6, C6, D6, E6, F6, G6, H6,
  A7 = cell_of(0, 6), B7, C7, D7, E7, F7, G7, H7,
  A8 = cell_of(0, 7), B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// Steps on the mailbox, in the order the generator tries them: the four
// diagonals, then the four lines; and the knight's jumps.
constexpr int DIAGONAL_STEPS[4] = {13, -13, 11, -11};
constexpr int LINE_STEPS[4] = {12, -12, 1, -1};
constexpr int QUEEN_STEPS[8] = {13, -13, 11, -11, 12, -12, 1, -1};
constexpr int KNIGHT_STEPS[8] = {10, -10, 14, -14, 23, -23, 25, -25};

// Whether a playing cell lies on rank r (0..7).
constexpr bool on_rank(int cell, int r) { return cell >= cell_of(0, r) && cell <= cell_of(7, r); }

// The step one rank forward for a side, and the rank a side's pawns start on
// and promote from.
constexpr int forward(int side) { return side == WHITE ? 12 : -12; }
constexpr int pawn_home_rank(int side) { return side == WHITE ? 1 : 6; }
constexpr int pawn_last_step_rank(int side) { return side == WHITE ? 6 : 1; }

constexpr bool is_piece(int32_t code) { return code >= W_PAWN && code <= B_BISHOP; }

// Piece kinds, the same for both colours: kind_of(W_ROOK) == kind_of(B_ROOK)
// == ROOK. OFFBOARD has kind NO_KIND and EMPTY kind NONE_THERE.
enum PieceKind : int {
  NO_KIND = 0,
  PAWN = 1,
  KNIGHT = 2,
  KING = 3,
  ROOK = 4,
  QUEEN = 5,
  BISHOP = 6,
  NONE_THERE = 7,
};
constexpr int kind_of(int32_t code) { return (code + 1) >> 1; }
// The piece of a kind (PAWN..BISHOP) and colour (odd White).
constexpr int32_t piece_of(int kind, int side) { return 2 * kind - ((side & 1) ? 1 : 0); }
constexpr bool is_white_piece(int32_t code) { return is_piece(code) && (code & 1); }
constexpr bool is_black_piece(int32_t code) { return is_piece(code) && !(code & 1); }
// Whether the code is a piece of the side other than side (odd White).
constexpr bool is_enemy(int32_t code, int side) {
  return code != OFFBOARD && code != EMPTY && (code & 1) != side;
}

// The four castlings, by castle kind: 1 and 2 White's king and queen side,
// 3 and 4 Black's; entry 0 is none. A castling needs its right (king and rook
// never moved: their home cells untouched), the rook on its home cell, the
// cells between them empty, and the king's cell, the ones it crosses and the
// one it lands on not attacked. CASTLINGS holds the standard game's; a game's
// own table (Position::castlings) is this one, or a Chess960 start's, where
// king and rook start on any files and still land on the g/f or c/d files.
constexpr int CASTLING_CELLS = 7;  // longest list below with its closing 0
struct Castling {
  char letter;         // the right's letter in FEN
  int32_t king, rook;  // piece codes
  int king_from, king_to;
  int rook_from, rook_to;         // rook_from 0: the game has no such right
  int between[CASTLING_CELLS];    // cells that must be empty; 0 ends the list
  int king_path[CASTLING_CELLS];  // cells that must not be attacked, from the king's home on
  int move_to;  // the cell a castling move's `to` holds: king_to, or rook_from in Chess960
};
constexpr int NO_CASTLE = 0;
constexpr Castling CASTLINGS[5] = {
    {'-', EMPTY, EMPTY, 0, 0, 0, 0, {0}, {0}, 0},
    {'K', W_KING, W_ROOK, E1, G1, H1, F1, {F1, G1, 0}, {E1, F1, G1, 0}, G1},
    {'Q', W_KING, W_ROOK, E1, C1, A1, D1, {B1, C1, D1, 0}, {E1, D1, C1, 0}, C1},
    {'k', B_KING, B_ROOK, E8, G8, H8, F8, {F8, G8, 0}, {E8, F8, G8, 0}, G8},
    {'q', B_KING, B_ROOK, E8, C8, A8, D8, {B8, C8, D8, 0}, {E8, D8, C8, 0}, C8},
};
// The king-side castle kind of a side; its queen-side kind is one more.
constexpr int king_side_castle(int side) { return side == WHITE ? 1 : 3; }
// Whether a castle kind is one of the side's two (1..4 only).
constexpr bool castle_of_side(int kind, int side) {
  return kind == king_side_castle(side) || kind == king_side_castle(side) + 1;
}

// The castling of a kind (1..4) in a Chess960 game whose king starts on
// king_from and that rook on rook_from (the same rank): king and rook land
// on the standard cells, every cell either passes or lands on must be empty
// but for the two pieces themselves, and the king's way must be safe. The
// move names the rook's cell, as king takes rook, which keeps it apart from
// a king step to the same cell.
constexpr Castling chess960_castling(int kind, int king_from, int rook_from) {
  Castling c = CASTLINGS[kind];
  c.king_from = king_from;
  c.rook_from = rook_from;
  c.move_to = rook_from;
  for (int& cell : c.between) cell = 0;
  for (int& cell : c.king_path) cell = 0;
  const int king_step = c.king_to > king_from ? 1 : -1;
  int n = 0;
  for (int cell = king_from;; cell += king_step) {
    c.king_path[n++] = cell;
    if (cell == c.king_to) break;
  }
  const int ends[4] = {king_from, c.king_to, rook_from, c.rook_to};
  int low = king_from, high = king_from;
  for (int x : ends) {
    low = x < low ? x : low;
    high = x > high ? x : high;
  }
  n = 0;
  for (int cell = low; cell <= high; ++cell)
    if (cell != king_from && cell != rook_from) c.between[n++] = cell;
  return c;
}

// One move, seven bytes with no padding; arrays of moves are packed at a
// stride of seven, and the table and save files hold moves in this form.
struct Move {
  uint8_t ep_capture;     // 1 for a pawn's capture en passant
  uint8_t from;           // cell left
  uint8_t to;             // cell entered
  uint8_t captured;       // piece code that stood on `to` (the pawn taken en passant)
  uint8_t promoted;       // piece the pawn becomes, 0 when no promotion
  uint8_t castle_kind;    // 0, or 1..4: WK, WQ, BK, BQ
  uint8_t captured_slot;  // slot of the captured piece; written by play_move
};
static_assert(sizeof(Move) == 7, "Move must be packed in seven bytes");

constexpr Move NULL_MOVE{0, 0, 0, 0, 0, 0, 0};

inline bool move_is_set(const Move& m) { return m.from != 0; }

inline bool same_move(const Move& a, const Move& b) {
  return a.ep_capture == b.ep_capture && a.from == b.from && a.to == b.to &&
         a.captured == b.captured && a.promoted == b.promoted && a.castle_kind == b.castle_kind &&
         a.captured_slot == b.captured_slot;
}

// A 64-bit Zobrist key as two halves; `low` picks the table slot and the
// book's home slot, and is stored first wherever a key is written.
struct HashKey {
  uint32_t low;
  uint32_t high;
};

inline bool operator==(const HashKey& a, const HashKey& b) {
  return a.low == b.low && a.high == b.high;
}
inline bool operator!=(const HashKey& a, const HashKey& b) { return !(a == b); }

inline void key_xor(HashKey& into, const HashKey& k) {
  into.low ^= k.low;
  into.high ^= k.high;
}

// A move list is owned by its caller. No position can hold more than one king
// and fifteen other pieces a side, each with at most 27 targets, plus two
// castlings: 10 + 15 x 27 = 415 pseudo-legal moves, so this capacity is never
// reached by a position that keeps those counts.
constexpr int MOVE_LIST_CAPACITY = 448;

struct MoveList {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t count = 0;
};
