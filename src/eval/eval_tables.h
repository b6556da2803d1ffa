// Material values and piece-square tables shared by the three evaluators.
//
// The tables are indexed directly by cell over the 12x12 board, so a piece's
// entry is read at its own cell with no conversion; every frame cell holds 0.
// Knight, bishop and endgame king tables are symmetric under the rank mirror,
// so one table serves both colours and a black piece's entry is subtracted.
#pragma once

#include <array>
#include <cstdint>

#include "board/types.h"

constexpr int PAWN_VALUE = 100;
constexpr int KNIGHT_VALUE = 310;
constexpr int BISHOP_VALUE = 325;
constexpr int ROOK_VALUE = 500;
constexpr int QUEEN_VALUE = 900;

using CellTable = std::array<int32_t, BOARD_CELLS>;

extern const CellTable white_pawn_table;
extern const CellTable black_pawn_table;
extern const CellTable knight_table;
extern const CellTable bishop_table;
extern const CellTable white_king_table;
extern const CellTable black_king_table;
extern const CellTable endgame_king_table;

// A black pawn's rank number (1..8) seen from Black's side, 9 - n; entry 0 is
// never read. Puts black pawns on White's scale in the opposite-wings term.
extern const std::array<int32_t, 9> black_advance;
