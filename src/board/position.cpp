/*
 * Sets up the current position and derives everything else about it from the mailbox cells: first
 * the piece list, then the cell sets, then the key. setup_new_game fills the cells and castlings
 * before begin_game_state, because the derived data is computed from them. The checking half goes
 * the other way, recomputing the sets and key and comparing them with the stored ones. All of it
 * works on the calling thread's pos.
 */
#include "board/position.h"

#include <cstdlib>

#include "board/movegen.h"
#include "hash/zobrist.h"

// Starts zeroed, so every cell reads as OFFBOARD until a position is set up.
constinit thread_local Position pos{};

namespace {

// A position set up by hand, cell by cell, plays the standard castlings.
struct StandardCastlingsAtStart {
  // Runs during start-up and fills only the pos of the thread that runs it, since pos is
  // thread_local.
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
    // castle_right_kept takes a count of 0 as an undisturbed home cell, so counts left from an
    // earlier game would cancel castling rights.
    pos.touches[c] = 0;
  }
  pos.to_move = WHITE;
  pos.ep_target = 0;
  pos.white_king = E1;
  pos.black_king = E8;
  pos.quiet_plies = 0;
  // Two knights, two bishops, two rooks and a queen make 7 a side.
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
  // The length stays 0, so this entry is stored but not yet counted as in use.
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
      // Counting up first leaves slot 0 free to mean "no slot". In a new game a1 (26) gets slot 1,
      // a2 (38) slot 9 and h8 (117) slot 32.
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
  // A list that was not built by rebuild_occupants may carry any count, so it is clamped to the
  // slots that exist, 1 to 32.
  const int slots = pos.occupant_count < 0 ? 0 : pos.occupant_count > 32 ? 32 : pos.occupant_count;
  for (int slot = 1; slot <= slots; ++slot) {
    const int32_t cell = pos.occupants[slot];
    // Skips the 0 left by a captured piece, and keeps a bad cell number or code from indexing
    // outside the arrays.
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

namespace {

// Whether the key is the one computed from scratch. A rook's first move
// changes no castling key, and a king's first move changes only the keys
// of rights whose rook had not moved yet, so each castling's share of the
// key is either that of a kept right or that of a lost one, whatever
// touches says: the pieces, the en-passant cell and the side must match
// exactly, each castling one of its two shares.
bool key_ok() {
  // Takes each castling's current share out again, since a second XOR cancels the first. What
  // remains in rest must match exactly.
  HashKey rest = full_key();
  HashKey kept[5];
  HashKey lost[5];
  for (int kind = 1; kind <= 4; ++kind) {
    const Castling& c = pos.castlings[kind];
    const HashKey* keys = castle_right_keys(kind);
    lost[kind] = keys[0];
    kept[kind] = keys[1];
    if (c.rook_from != 0) key_xor(kept[kind], castle_file_key(kind, c.rook_from));
    key_xor(rest, castle_right_kept(c) ? kept[kind] : lost[kind]);
  }
  // Bit kind - 1 of mask chooses the kept share: mask 5 (binary 0101) tries kinds 1 and 3 as kept,
  // 2 and 4 as lost.
  for (int mask = 0; mask < 16; ++mask) {
    HashKey k = rest;
    for (int kind = 1; kind <= 4; ++kind) {
      const bool can_be_kept = pos.castlings[kind].rook_from != 0;
      const bool is_kept = (mask >> (kind - 1)) & 1;
      // A castling without a rook has no right to keep. Leaving the loop here drops the whole
      // mask, as the comparison is reached only at kind 4.
      if (is_kept && !can_be_kept) break;
      key_xor(k, is_kept ? kept[kind] : lost[kind]);
      if (kind == 4 && k == pos.pos_key) return true;
    }
  }
  return false;
}

}  // namespace

bool position_ok(bool with_key) {
  CellSet sets[PIECE_CODE_COUNT] = {};
  CellSet occupied = 0;
  bool slotless = false;
  int white_kings = 0;
  int black_kings = 0;
  for (int c = 0; c < BOARD_CELLS; ++c) {
    const int row = c / 12;
    const int column = c % 12;
    const int32_t code = pos.cells[c];
    const int slot = pos.slot_of[c];
    if (row < 2 || row > 9 || column < 2 || column > 9) {
      if (code != OFFBOARD || slot != 0) return false;
      continue;
    }
    if (code == EMPTY) {
      if (slot != 0) return false;
      continue;
    }
    if (code <= OFFBOARD || code >= EMPTY) return false;
    if (code == W_KING) ++white_kings;
    if (code == B_KING) ++black_kings;
    if (slot == 0) {
      slotless = true;
      continue;
    }
    // Requiring the slot to point back also rules out two cells sharing one slot.
    if (slot < 1 || slot > pos.occupant_count || pos.occupants[slot] != c) return false;
    sets[code] |= cell_bit(c);
    occupied |= cell_bit(c);
  }
  // A piece may lack a slot only when the list is full.
  if (slotless && pos.occupant_count < 32) return false;
  // The reverse direction finds stale slots, whose cell no longer points to them; 0 marks a
  // captured piece and passes.
  for (int slot = 1; slot <= pos.occupant_count; ++slot) {
    const int c = pos.occupants[slot];
    if (c != 0 && (c < 0 || c >= BOARD_CELLS || pos.slot_of[c] != slot)) return false;
  }
  for (int code = 0; code < PIECE_CODE_COUNT; ++code)
    if (sets[code] != pos.piece_sets[code]) return false;
  if (occupied != pos.occupied) return false;
  const auto king_at = [](int cell, int32_t king) {
    return cell >= 0 && cell < BOARD_CELLS && pos.cells[cell] == king;
  };
  // The king cell is checked only if that king is on the board, so a position without one can
  // pass.
  if (white_kings > 0 && !king_at(pos.white_king, W_KING)) return false;
  if (black_kings > 0 && !king_at(pos.black_king, B_KING)) return false;
  return !with_key || slotless || key_ok();
}

void position_check_failed(const char* after) {
  std::fprintf(stderr, "position_ok failed after %s\n", after);
  print_diagram(stderr, WHITE);
  std::abort();
}
