// Cells a bishop or a rook reaches over a set of occupied cells, by magic
// multiplication: the occupied cells that can block a slider on a square
// (its rays without the square and without the edge cell at each ray's end)
// are multiplied by a number chosen for that square, and the top bits of the
// product index the square's table of reaches, made for every placement of
// those blockers. The answers are those of slider_reach in cellsets.h, with
// one multiplication and two loads in place of four ray walks.
#pragma once

#include <cstdint>

#include "board/cellsets.h"

// The blockers, multiplier and table of reaches of one square.
struct SliderMagic {
  CellSet mask;          // the cells that can block, edges and the square excluded
  CellSet magic;         // the multiplier
  const CellSet* reach;  // by the top bits of (occupied & mask) * magic
  uint32_t shift;        // 64 less the number of cells in mask
};

struct SliderMagics {
  SliderMagic rook[64];
  SliderMagic bishop[64];
};

// Made when the program is compiled (sliders.cpp), so they are complete
// before any code runs.
extern const SliderMagics slider_magics;

inline CellSet magic_reach(const SliderMagic& m, CellSet occupied) {
  return m.reach[((occupied & m.mask) * m.magic) >> m.shift];
}

// Cells a rook on square (0..63) reaches over occupied: those along the four
// lines up to and including the first occupied cell of each. Whether square
// itself is occupied does not matter. Equal to slider_reach(square, LINE_RAYS,
// occupied).
inline CellSet rook_reach(int square, CellSet occupied) {
  return magic_reach(slider_magics.rook[square], occupied);
}

// The same for a bishop along the four diagonals: slider_reach(square,
// DIAGONAL_RAYS, occupied).
inline CellSet bishop_reach(int square, CellSet occupied) {
  return magic_reach(slider_magics.bishop[square], occupied);
}

// The union of the two, for a queen.
inline CellSet queen_reach(int square, CellSet occupied) {
  return rook_reach(square, occupied) | bishop_reach(square, occupied);
}
