// The per-file pawn summary and the pawn and king-shelter tests built on it.
//
// Files run from -1 to 8: the eight files of the board and one border file
// on each side that never holds a pawn, so the neighbours of the a- and
// h-files are read without a test. A file without pawns of a colour keeps the
// start values (count 0, White's rear 7, Black's rear 2), and the tests rely
// on them: an empty neighbouring file counts as a pawn on the far rank.
#pragma once

#include <cstdint>

#include "board/cellsets.h"
#include "board/types.h"

constexpr int PAWN_FILES = 10;  // files -1..8, stored at index file + 1

struct PawnFiles {
  int32_t white_count[PAWN_FILES];  // white pawns on the file
  int32_t black_count[PAWN_FILES];  // black pawns on the file
  int32_t white_rear[PAWN_FILES];   // lowest rank number of a white pawn, else 7
  int32_t black_rear[PAWN_FILES];   // highest rank number of a black pawn, else 2

  int32_t wcount(int file) const { return white_count[file + 1]; }
  int32_t bcount(int file) const { return black_count[file + 1]; }
  int32_t wrear(int file) const { return white_rear[file + 1]; }
  int32_t brear(int file) const { return black_rear[file + 1]; }
};

// File index 0..7 (a..h) and rank number 1..8 of each cell, -1 on the frame;
// looked up rather than divided out, since every piece of every evaluation
// needs both.
struct CellCoordinates {
  int8_t file[BOARD_CELLS];
  int8_t rank[BOARD_CELLS];
};

constexpr CellCoordinates make_cell_coordinates() {
  CellCoordinates t{};
  for (int c = 0; c < BOARD_CELLS; ++c) {
    t.file[c] = is_playing_cell(c) ? static_cast<int8_t>(file_of(c)) : -1;
    t.rank[c] = is_playing_cell(c) ? static_cast<int8_t>(rank_of(c) + 1) : -1;
  }
  return t;
}

inline constexpr CellCoordinates cell_coordinates = make_cell_coordinates();

inline int file_index(int cell) { return cell_coordinates.file[cell]; }
inline int rank_number(int cell) { return cell_coordinates.rank[cell]; }

// True for a cell of the playing area. A piece-list slot or king cell outside
// it (a captured piece's 0, or a damaged restored game) is never evaluated,
// so no table or file index can be read out of range.
inline bool evaluable_cell(int32_t cell) {
  return static_cast<uint32_t>(cell) < BOARD_CELLS && cell_coordinates.file[cell] >= 0;
}

// Number of piece-list slots to walk: occupant_count, kept within the list.
int piece_slots();

// The pieces of the piece list that an evaluation visits: those on cells of
// the playing area, pawns of each colour apart and the other pieces with
// their codes, each list in slot order.
struct PlacedPieces {
  int32_t white_pawns[32];  // cells
  int32_t black_pawns[32];
  int32_t other_cells[32];
  int32_t other_codes[32];
  int white_pawn_count;
  int black_pawn_count;
  int other_count;
};

// Fills the pawn summary from the pawns of the piece list and sorts the
// pieces, in one walk of the piece list.
void gather_pieces(PawnFiles& files, PlacedPieces& placed);

// Pawn tests for a pawn of the colour on file f, rank number n.
struct PawnShape {
  bool backward;    // every own pawn on both neighbouring files stands further up
  bool isolated;    // backward, with no own pawn on either neighbouring file
  bool open_file;   // no enemy pawn on its file
  int32_t doubled;  // other own pawns on its file
  bool passed;      // no enemy pawn on its file or ahead of it on a neighbouring file
};

inline PawnShape white_pawn_shape(const PawnFiles& pf, int f, int n) {
  PawnShape p;
  p.backward = n < pf.wrear(f - 1) && n < pf.wrear(f + 1);
  p.isolated = p.backward && pf.wcount(f - 1) == 0 && pf.wcount(f + 1) == 0;
  p.open_file = pf.bcount(f) == 0;
  p.doubled = pf.wcount(f) - 1;
  p.passed = p.open_file && n >= pf.brear(f - 1) && n >= pf.brear(f + 1);
  return p;
}

inline PawnShape black_pawn_shape(const PawnFiles& pf, int f, int n) {
  PawnShape p;
  p.backward = n > pf.brear(f - 1) && n > pf.brear(f + 1);
  p.isolated = p.backward && pf.bcount(f - 1) == 0 && pf.bcount(f + 1) == 0;
  p.open_file = pf.wcount(f) == 0;
  p.doubled = pf.bcount(f) - 1;
  p.passed = p.open_file && n <= pf.wrear(f - 1) && n <= pf.wrear(f + 1);
  return p;
}

// Distance from a king on rank number n to its shield pawn on file g, or 0
// when the file has none: only the side's rearmost pawn on the file counts,
// and only when it stands in front of the king's rank.
inline int white_shield_distance(const PawnFiles& pf, int g, int n) {
  return pf.wcount(g) > 0 && pf.wrear(g) > n ? pf.wrear(g) - n : 0;
}

inline int black_shield_distance(const PawnFiles& pf, int g, int n) {
  return pf.bcount(g) > 0 && pf.brear(g) < n ? n - pf.brear(g) : 0;
}

// The pawns' summary and their share of each evaluator's score, kept for one
// placement of the pawns by a caller that evaluates many positions with the
// same pawns (the strong search). An entry of zeros is empty.
struct PawnEntry {
  CellSet white_pawns;  // the placement the entry was made for
  CellSet black_pawns;
  PawnFiles files;
  int32_t score[3];  // by evaluator: opening, middlegame, endgame
  uint8_t filled;    // 1 once the entry describes a placement
  uint8_t scored;    // bit e: score[e] is worked out
};

// Makes entry describe the placement white_pawns, black_pawns, with no score
// worked out yet.
void fill_pawn_entry(PawnEntry& entry, CellSet white_pawns, CellSet black_pawns);

// The cells of a set, in square order; returns how many.
int cells_of_set(CellSet set, int32_t* cells);
