// Sets of the 64 playing cells, one bit each (a1 = bit 0, b1 = bit 1, ...,
// h8 = bit 63), and the tables that say what a piece reaches as a set: the
// evaluation counts cells and the exchange values look for attackers with a
// few lookups instead of a walk along every ray of the mailbox.
#pragma once

#include <bit>
#include <cstdint>

#include "board/types.h"

using CellSet = uint64_t;

// The bit of each playing cell, 0 for a frame cell.
struct CellBits {
  CellSet of[BOARD_CELLS];
  constexpr CellBits() : of{} {
    for (int c = 0; c < BOARD_CELLS; ++c) of[c] = square_of(c) < 0 ? 0 : CellSet{1} << square_of(c);
  }
};
inline constexpr CellBits CELL_BITS{};
constexpr CellSet cell_bit(int cell) { return CELL_BITS.of[cell]; }

// The mailbox cell of square 0..63.
struct SquareCells {
  uint8_t of[64];
  constexpr SquareCells() : of{} {
    for (int sq = 0; sq < 64; ++sq) of[sq] = static_cast<uint8_t>(cell_of(sq & 7, sq >> 3));
  }
};
inline constexpr SquareCells SQUARE_CELLS{};
constexpr int cell_of_square(int square) { return SQUARE_CELLS.of[square & 63]; }

// The cells of the first rank and of the a- and h-files.
constexpr CellSet RANK_1_CELLS = 0xFFULL;
constexpr CellSet FILE_A_CELLS = 0x0101010101010101ULL;
constexpr CellSet FILE_H_CELLS = FILE_A_CELLS << 7;

// Ray directions: north, east, north-east, north-west raise the square
// index, so the nearest cell of a set along them is its lowest bit; south,
// west, south-west and south-east lower it.
constexpr int RAY_COUNT = 8;
constexpr int RAY_NORTH = 0;
constexpr int RAY_EAST = 1;
constexpr int RAY_NORTH_EAST = 2;
constexpr int RAY_NORTH_WEST = 3;
constexpr int RAY_SOUTH = 4;
constexpr int RAY_WEST = 5;
constexpr int RAY_SOUTH_WEST = 6;
constexpr int RAY_SOUTH_EAST = 7;
constexpr bool ray_rises(int ray) { return ray < 4; }
inline constexpr int LINE_RAYS[4] = {RAY_NORTH, RAY_EAST, RAY_SOUTH, RAY_WEST};
inline constexpr int DIAGONAL_RAYS[4] = {RAY_NORTH_EAST, RAY_NORTH_WEST, RAY_SOUTH_WEST,
                                         RAY_SOUTH_EAST};

struct CellTables {
  CellSet ray[64][RAY_COUNT];  // cells from a square to the edge, the square excluded
  CellSet knight[64];          // cells a knight reaches
  CellSet king[64];            // cells a king reaches
  constexpr CellTables() : ray{}, knight{}, king{} {
    constexpr int file_step[RAY_COUNT] = {0, 1, 1, -1, 0, -1, -1, 1};
    constexpr int rank_step[RAY_COUNT] = {1, 0, 1, 1, -1, 0, -1, -1};
    constexpr int jumps[8][2] = {{1, 2},   {2, 1},   {2, -1}, {1, -2},
                                 {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    auto on_board = [](int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; };
    auto bit = [](int f, int r) { return CellSet{1} << (f + 8 * r); };
    for (int sq = 0; sq < 64; ++sq) {
      const int f = sq % 8;
      const int r = sq / 8;
      for (int d = 0; d < RAY_COUNT; ++d)
        for (int ff = f + file_step[d], rr = r + rank_step[d]; on_board(ff, rr);
             ff += file_step[d], rr += rank_step[d])
          ray[sq][d] |= bit(ff, rr);
      for (const auto& j : jumps)
        if (on_board(f + j[0], r + j[1])) knight[sq] |= bit(f + j[0], r + j[1]);
      for (int df = -1; df <= 1; ++df)
        for (int dr = -1; dr <= 1; ++dr)
          if ((df != 0 || dr != 0) && on_board(f + df, r + dr)) king[sq] |= bit(f + df, r + dr);
    }
  }
};
inline constexpr CellTables cell_tables{};

// The square of the nearest cell of blockers (not empty) along ray.
constexpr int nearest_on_ray(CellSet blockers, int ray) {
  return ray_rises(ray) ? std::countr_zero(blockers) : 63 - std::countl_zero(blockers);
}

// Cells a slider on square reaches along one ray, up to and including the
// first occupied cell.
constexpr CellSet ray_reach(int square, int ray, CellSet occupied) {
  CellSet cells = cell_tables.ray[square][ray];
  const CellSet blockers = cells & occupied;
  if (blockers != 0) cells ^= cell_tables.ray[nearest_on_ray(blockers, ray)][ray];
  return cells;
}

// Cells a slider on square reaches along the four given rays.
constexpr CellSet slider_reach(int square, const int* rays, CellSet occupied) {
  return ray_reach(square, rays[0], occupied) | ray_reach(square, rays[1], occupied) |
         ray_reach(square, rays[2], occupied) | ray_reach(square, rays[3], occupied);
}
