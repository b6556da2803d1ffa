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

constexpr bool is_piece(int32_t code) { return code >= W_PAWN && code <= B_BISHOP; }
constexpr bool is_white_piece(int32_t code) { return is_piece(code) && (code & 1); }
constexpr bool is_black_piece(int32_t code) { return is_piece(code) && !(code & 1); }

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
