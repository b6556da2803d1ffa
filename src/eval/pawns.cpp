// The pawn summary, rebuilt from the piece list at every evaluation.
#include "eval/pawns.h"

#include <bit>

#include "board/position.h"

// Builds the per-file pawn counts and rear ranks by two routes: gather_pieces walks the piece
// list, while fill_pawn_entry reads two cell sets. Both reset the summary to EMPTY_FILES, then
// pass each pawn through the same note helpers, so equal placements give equal summaries. The
// piece_slots bound of 32 also keeps the lists in PlacedPieces from overflowing.
int piece_slots() {
  const int32_t count = pos.occupant_count;
  if (count < 0) return 0;
  return count > 32 ? 32 : count;
}

namespace {

constexpr PawnFiles EMPTY_FILES = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {7, 7, 7, 7, 7, 7, 7, 7, 7, 7},
    {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
};

// A pawn on cell, counted on its file: White's rear is its lowest pawn,
// Black's its highest.
inline void note_white_pawn(PawnFiles& files, int cell) {
  const int i = file_index(cell) + 1;
  const int n = rank_number(cell);
  ++files.white_count[i];
  // Taking the minimum makes slot order irrelevant: pawns on ranks 4 and 2 move the start value 7
  // to 4, then 2.
  if (n < files.white_rear[i]) files.white_rear[i] = n;
}

inline void note_black_pawn(PawnFiles& files, int cell) {
  const int i = file_index(cell) + 1;
  const int n = rank_number(cell);
  ++files.black_count[i];
  if (n > files.black_rear[i]) files.black_rear[i] = n;
}

}  // namespace

void gather_pieces(PawnFiles& files, PlacedPieces& placed) {
  files = EMPTY_FILES;
  int wp = 0, bp = 0, other = 0;
  const int slots = piece_slots();
  for (int slot = 1; slot <= slots; ++slot) {
    const int32_t cell = pos.occupants[slot];
    if (!evaluable_cell(cell)) continue;
    const int32_t piece = pos.cells[cell];
    if (piece == W_PAWN) {
      placed.white_pawns[wp++] = cell;
      note_white_pawn(files, cell);
    } else if (piece == B_PAWN) {
      placed.black_pawns[bp++] = cell;
      note_black_pawn(files, cell);
    } else if (is_piece(piece)) {
      placed.other_cells[other] = cell;
      // The index advances only here, so a piece's cell and code share it.
      placed.other_codes[other++] = piece;
    }
  }
  placed.white_pawn_count = wp;
  placed.black_pawn_count = bp;
  placed.other_count = other;
}

int cells_of_set(CellSet set, int32_t* cells) {
  int n = 0;
  // Clearing the lowest set bit gives one pass per cell; the caller's array must hold them all.
  for (; set != 0; set &= set - 1) cells[n++] = cell_of_square(std::countr_zero(set));
  return n;
}

void fill_pawn_entry(PawnEntry& entry, CellSet white_pawns, CellSet black_pawns) {
  entry.white_pawns = white_pawns;
  entry.black_pawns = black_pawns;
  entry.files = EMPTY_FILES;
  entry.filled = 1;
  // Values left in score from an earlier placement no longer count once their bits are cleared.
  entry.scored = 0;
  for (CellSet set = white_pawns; set != 0; set &= set - 1)
    note_white_pawn(entry.files, cell_of_square(std::countr_zero(set)));
  for (CellSet set = black_pawns; set != 0; set &= set - 1)
    note_black_pawn(entry.files, cell_of_square(std::countr_zero(set)));
}
