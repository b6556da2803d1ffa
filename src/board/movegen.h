// Pseudo-legal move generation, in the fixed order the search and the book rely on.
#pragma once

#include <cstdint>

#include "board/types.h"

// Fills one generated move; captured_slot is 0 until play_move writes it,
// so that moves never played are fully defined.
inline void set_generated(Move& m, int from, int to, int captured, int promoted, int ep,
                          int castle) {
  m.ep_capture = static_cast<uint8_t>(ep);
  m.from = static_cast<uint8_t>(from);
  m.to = static_cast<uint8_t>(to);
  m.captured = static_cast<uint8_t>(captured);
  m.promoted = static_cast<uint8_t>(promoted);
  m.castle_kind = static_cast<uint8_t>(castle);
  m.captured_slot = 0;
}

// Appends the pseudo-legal moves of the side to move at list[count...],
// raising count; with captures_only, only its captures and promotions (the
// moves of the quiescence search). Each move's captured_slot is 0 until
// play_move writes it. The list has MOVE_LIST_CAPACITY entries; a board with
// more pieces than a game can have stops short of its end instead of passing
// it.
void generate_moves(Move* list, int32_t& count, bool captures_only = false);

// The moves generate_moves gives (with captures_only, its captures and
// promotions), found on the position's sets, which must be current: the same
// moves in an order of their own (pawns first, then knights, bishops, rooks,
// queens and the king; cells nearer the enemy's side of the board first).
void generate_moves_on_sets(Move* list, int32_t& count, bool captures_only = false);

// Appends the castlings of side whose right is kept (king and rook unmoved on
// their home cells) and whose cells between king and rook are empty, as
// generate_moves gives them; whether the king passes attacked cells is left
// to the legality test.
void generate_castlings(Move* list, int32_t& count, int side);

// Appends the moves that generate_moves gives the piece on cell, when it is
// one of the side to move's; at most 27 plus two castlings.
void generate_piece_moves(int cell, Move* list, int32_t& count);
