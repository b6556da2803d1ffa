// Static exchange evaluation: the material a capture wins or loses once
// both sides have recaptured on its cell with their cheapest pieces for as
// long as it pays.
#pragma once

#include <cstdint>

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

}  // namespace strong
