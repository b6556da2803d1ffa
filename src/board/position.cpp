#include "board/position.h"

#include "board/movegen.h"
#include "hash/zobrist.h"

Position pos;

namespace {

// A position set up by hand, cell by cell, plays the standard castlings.
struct StandardCastlingsAtStart {
  StandardCastlingsAtStart() { set_standard_castlings(); }
} standard_castlings_at_start;

}  // namespace

// clang-format off
const int32_t initial_board[BOARD_CELLS] = {
  0, 0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
  0, 0,  7,  3, 11,  9,  5, 11,  3,  7, 0, 0,
  0, 0,  1,  1,  1,  1,  1,  1,  1,  1, 0, 0,
  0, 0, 13, 13, 13, 13, 13, 13, 13, 13, 0, 0,
  0, 0, 13, 13, 13, 13, 13, 13, 13, 13, 0, 0,
  0, 0, 13, 13, 13, 13, 13, 13, 13, 13, 0, 0,
  0, 0, 13, 13, 13, 13, 13, 13, 13, 13, 0, 0,
  0, 0,  2,  2,  2,  2,  2,  2,  2,  2, 0, 0,
  0, 0,  8,  4, 12, 10,  6, 12,  4,  8, 0, 0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
  0, 0,  0,  0,  0,  0,  0,  0,  0,  0, 0, 0,
};
// clang-format on

void setup_new_game() {
  for (int c = 0; c < BOARD_CELLS; c++) {
    pos.cells[c] = initial_board[c];
    pos.touches[c] = 0;
  }
  pos.to_move = WHITE;
  pos.ep_target = 0;
  pos.white_king = E1;
  pos.black_king = E8;
  pos.quiet_plies = 0;
  pos.phase_pieces = 14;
  set_standard_castlings();
  begin_game_state();
}

void set_standard_castlings() {
  for (int kind = 0; kind < 5; ++kind) pos.castlings[kind] = CASTLINGS[kind];
  pos.chess960 = 0;
}

void begin_game_state() {
  pos.castled_white = 0;
  pos.castled_black = 0;
  pos.key_history_len = 0;
  pos.game_result = 0;
  rebuild_occupants();
  pos.pos_key = full_key();
  pos.key_history[0] = pos.pos_key;
}

void rebuild_occupants() {
  pos.occupants[0] = 0;
  int n = 0;
  for (int c = A1; c <= H8; c++) {
    int32_t code = pos.cells[c];
    // No real position holds more than 32 pieces; the test keeps a damaged
    // board from writing past the list.
    if (code != OFFBOARD && code != EMPTY && n < 32) {
      n++;
      pos.occupants[n] = c;
      pos.slot_of[c] = n;
    } else {
      pos.slot_of[c] = 0;
    }
  }
  pos.occupant_count = n;
  rebuild_piece_sets();
}

void rebuild_piece_sets() {
  for (CellSet& s : pos.piece_sets) s = 0;
  pos.occupied = 0;
  const int slots = pos.occupant_count < 0 ? 0 : pos.occupant_count > 32 ? 32 : pos.occupant_count;
  for (int slot = 1; slot <= slots; ++slot) {
    const int32_t cell = pos.occupants[slot];
    if (cell <= 0 || cell >= BOARD_CELLS || !is_piece(pos.cells[cell])) continue;
    pos.piece_sets[pos.cells[cell]] |= cell_bit(cell);
    pos.occupied |= cell_bit(cell);
  }
}

namespace {

const char* piece_text(int32_t code) {
  static const char* const texts[PIECE_CODE_COUNT] = {"  ", " P", "*P", " N", "*N", " K", "*K",
                                                      " R", "*R", " Q", "*Q", " B", "*B", "  "};
  return (code >= 0 && code <= 13) ? texts[code] : "??";
}

}  // namespace

void print_diagram(FILE* stream, int side) {
  const char* rule = "+----+----+----+----+----+----+----+----+";
  const bool from_white = side & 1;
  fprintf(stream, "  %s\n", rule);
  for (int i = 0; i < 8; i++) {
    int rank = from_white ? 7 - i : i;
    fprintf(stream, "%d |", rank + 1);
    for (int j = 0; j < 8; j++) {
      int file = from_white ? j : 7 - j;
      fprintf(stream, " %s |", piece_text(pos.cells[cell_of(file, rank)]));
    }
    fprintf(stream, "\n  %s\n", rule);
  }
  if (from_white)
    fprintf(stream, "\n     a    b    c    d    e    f    g    h\n\n");
  else
    fprintf(stream, "\n     h    g    f    e    d    c    b    a\n\n");
}
