// The evaluation tables, written as diagrams seen from White's side (rank 8
// in the first row) and laid out over the 12x12 board at compile time.
#include "eval/eval_tables.h"

namespace {

using Grid = std::array<int32_t, 64>;

// Row 0 of the grid is rank 8; column 0 is the a-file.
constexpr CellTable lay_out(const Grid& grid) {
  // The empty braces zero the whole table and the loops write only the 64 board squares, which is
  // what leaves the frame at 0.
  CellTable table{};
  for (int row = 0; row < 8; ++row) {
    // Row 6, column 3 of a diagram goes to file 3, rank index 1, so the pawn grid's -5 there lands
    // on d2.
    for (int file = 0; file < 8; ++file) table[cell_of(file, 7 - row)] = grid[row * 8 + file];
  }
  return table;
}

// The same diagram with the ranks reversed: White's table becomes Black's.
constexpr Grid rank_mirror(const Grid& grid) {
  Grid mirrored{};
  for (int row = 0; row < 8; ++row) {
    // Only ranks swap; files stay put, so an entry for the c-file still applies to the c-file for
    // Black.
    for (int file = 0; file < 8; ++file) mirrored[row * 8 + file] = grid[(7 - row) * 8 + file];
  }
  return mirrored;
}

// A passed pawn counts its entry again passed_table times in pawn_terms: with the endgame's weight
// of 3, one on d7 draws 20 + 60 = 80 from here, so small edits grow.
constexpr Grid white_pawn_grid = {
    0, 0,  0,  0,  0,  0,  0,  0,  //
    5, 10, 15, 20, 20, 15, 10, 5,  //
    4, 8,  12, 16, 16, 12, 8,  4,  //
    3, 6,  9,  12, 12, 9,  6,  3,  //
    2, 4,  6,  8,  8,  6,  4,  2,  //
    1, 2,  3,  4,  4,  3,  2,  1,  //
    0, 0,  0,  -5, -5, 0,  0,  0,  //
    0, 0,  0,  0,  0,  0,  0,  0,  //
};

constexpr Grid knight_grid = {
    -10, -5, -5, -5, -5, -5, -5, -10,  //
    -5,  0,  0,  3,  3,  0,  0,  -5,   //
    -5,  0,  5,  5,  5,  5,  0,  -5,   //
    -5,  0,  5,  10, 10, 5,  0,  -5,   //
    -5,  0,  5,  10, 10, 5,  0,  -5,   //
    -5,  0,  5,  5,  5,  5,  0,  -5,   //
    -5,  0,  0,  3,  3,  0,  0,  -5,   //
    -10, -5, -5, -5, -5, -5, -5, -10,  //
};

constexpr Grid bishop_grid = {
    -5, -5, -5, -5, -5, -5, -5, -5,  //
    -5, 10, 5,  10, 10, 5,  10, -5,  //
    -5, 5,  3,  12, 12, 3,  5,  -5,  //
    -5, 3,  12, 3,  3,  12, 3,  -5,  //
    -5, 3,  12, 3,  3,  12, 3,  -5,  //
    -5, 5,  3,  12, 12, 3,  5,  -5,  //
    -5, 10, 5,  10, 10, 5,  10, -5,  //
    -5, -5, -5, -5, -5, -5, -5, -5,  //
};

// Read only by evaluators with king_safety set. The home rank differs by wing, 4 on c1 against 7
// on f1.
constexpr Grid white_king_grid = {
    -55, -55, -89, -89, -89, -89, -55, -55,  //
    -34, -34, -55, -55, -55, -55, -34, -34,  //
    -21, -21, -34, -34, -34, -34, -21, -21,  //
    -13, -13, -21, -21, -21, -21, -13, -13,  //
    -8,  -8,  -13, -13, -13, -13, -8,  -8,   //
    -5,  -5,  -8,  -8,  -8,  -8,  -5,  -5,   //
    -3,  -3,  -5,  -5,  -5,  -5,  -3,  -3,   //
    2,   10,  4,   0,   0,   7,   10,  2,    //
};

constexpr Grid endgame_king_grid = {
    -5, -3, -1, 0,  0,  -1, -3, -5,  //
    -3, 5,  5,  5,  5,  5,  5,  -3,  //
    -1, 5,  10, 10, 10, 10, 5,  -1,  //
    0,  5,  10, 15, 15, 10, 5,  0,   //
    0,  5,  10, 15, 15, 10, 5,  0,   //
    -1, 5,  10, 10, 10, 10, 5,  -1,  //
    -3, 5,  5,  5,  5,  5,  5,  -3,  //
    -5, -3, -1, 0,  0,  -1, -3, -5,  //
};

constexpr bool mirror_symmetric(const Grid& grid) { return rank_mirror(grid) == grid; }
// Black's entry is subtracted from the same table, so an edit to one row needs the same edit in
// its mirror row, or the build stops here.
static_assert(mirror_symmetric(knight_grid) && mirror_symmetric(bishop_grid) &&
                  mirror_symmetric(endgame_king_grid),
              "tables shared by both colours must read the same from either side");

}  // namespace

constinit const CellTable white_pawn_table = lay_out(white_pawn_grid);
// A black pawn on d2, one step from promotion, reads 20, and one at home on d7 reads -5.
constinit const CellTable black_pawn_table = lay_out(rank_mirror(white_pawn_grid));
constinit const CellTable knight_table = lay_out(knight_grid);
constinit const CellTable bishop_table = lay_out(bishop_grid);
constinit const CellTable white_king_table = lay_out(white_king_grid);
constinit const CellTable black_king_table = lay_out(rank_mirror(white_king_grid));
constinit const CellTable endgame_king_table = lay_out(endgame_king_grid);

// A black pawn on rank 3 maps to 6, the same as White's on rank 6, so opposite_wings_terms can
// subtract one sum from the other.
constinit const std::array<int32_t, 9> black_advance = {0, 8, 7, 6, 5, 4, 3, 2, 1};
