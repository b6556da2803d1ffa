// Static exchange evaluation: the material a capture wins or loses once
// both sides have recaptured on its cell with their cheapest pieces for as
// long as it pays.
#pragma once

#include <cstdint>

#include "board/attacks.h"
#include "board/cellsets.h"
#include "board/position.h"
#include "board/types.h"

namespace strong {

// Exchange values by piece code; a king is worth more than any exchange.
constexpr int32_t see_value[14] = {0,   100, 100, 310, 310, 20000, 20000,
                                   500, 500, 900, 900, 325, 325,   0};

// Gain in centipawns of a generated capture or promotion of the side to move,
// from the mover's view. Pins are not seen. Changes nothing.
int see(const Move& move);

// True when see(move) >= threshold, answered without the full exchange when
// the victim alone is worth enough.
bool see_at_least(const Move& move, int threshold);

// Whether a generated move of the side to move would give check, found
// without making it: a check by the moved piece, or one uncovered along a
// line by its leaving. Castling and en passant are taken to check, so that
// no pruning passes them over.
bool may_give_check(const Move& move);

// What the moves of the side to move need to give check, worked out once
// for all of them: the cells from which each piece would attack the enemy
// king, and the mover's pieces whose leaving uncovers one of its sliders on
// that king.
struct CheckCells {
  CellSet direct[PIECE_CODE_COUNT];  // by the code of the piece that lands
  CellSet uncovering;
  int king;  // the enemy king's cell, 0 when the board has none
};
void find_check_cells(CheckCells& out);

// may_give_check(move), answered from the check cells of the position.
inline bool may_give_check(const Move& move, const CheckCells& checks) {
  // A promotion checks along lines that its own pawn still blocks.
  if (move.castle_kind != 0 || move.ep_capture != 0 || move.promoted != 0 || checks.king == 0)
    return may_give_check(move);
  if ((checks.direct[pos.cells[move.from]] & cell_bit(move.to)) != 0) return true;
  if ((checks.uncovering & cell_bit(move.from)) == 0) return false;
  return line_direction(checks.king, move.to) != line_direction(checks.king, move.from);
}

}  // namespace strong
