/*
 * Plays a move on the shared position pos and takes it back, changing the cells, piece sets,
 * occupied, slot tables, touches and key together. Castlings branch off at once to a pair of
 * routines that work from the game's castling table. A move can be taken back only from the
 * position it led to, with cur_ply as it was when played and with the same Move entry, because
 * captured_slot is stored there. The legal-move count runs each generated move through such a
 * trial.
 */
#include "board/makemove.h"

#include "board/movegen.h"
#include "board/position.h"
#include "hash/zobrist.h"

namespace {

// XOR is its own inverse, so the same call puts a piece's key in or takes it out.
inline void toggle(int32_t code, int cell) { key_xor(pos.pos_key, zobrist.zkey_piece[code][cell]); }

// A king's first move from its untouched home cell takes each right of its
// side whose rook cell is still untouched from index 1 to index 0; a rook's
// move changes no right.
inline void first_king_move(int side) {
  const int first = king_side_castle(side);
  for (int kind = first; kind <= first + 1; ++kind) {
    const Castling& c = pos.castlings[kind];
    // Needs the touches as they stood before the move, so callers run this before raising them. A
    // rook_from of 0 marks a castling that has no rook.
    if (c.rook_from == 0 || pos.touches[c.rook_from] != 0) continue;
    const HashKey* keys = castle_right_keys(kind);
    key_xor(pos.pos_key, keys[1]);
    key_xor(pos.pos_key, keys[0]);
    key_xor(pos.pos_key, castle_file_key(kind, c.rook_from));
  }
}

// Castling, by the game's table: both pieces leave their cells before either
// lands, since in Chess960 a target may be the other piece's start. Each keeps
// its slot. Slot 0 and the touches end as for any quiet king move and the
// rook's move beside it.
void play_castling(Move& m) {
  const Castling& c = pos.castlings[m.castle_kind];
  const int side = pos.to_move;
  pos.key_history[pos.key_history_len++] = pos.pos_key;
  if (pos.touches[c.king_from] == 0) first_king_move(side);
  // When a piece's start is also its target, its two toggles cancel, and so do its two bits in the
  // sets below: a piece that stays put changes nothing.
  toggle(c.king, c.king_from);
  toggle(c.king, c.king_to);
  toggle(c.rook, c.rook_from);
  toggle(c.rook, c.rook_to);
  key_xor(pos.pos_key, zobrist.zkey_ep[pos.ep_target]);
  // XORing both side keys swaps the one that is in the key for the other, whichever side moves.
  key_xor(pos.pos_key, zobrist.zkey_side[0]);
  key_xor(pos.pos_key, zobrist.zkey_side[1]);
  pos.ep_target = 0;
  // cur_ply is still this move's own ply, since make_move raises it afterwards; undo_castling
  // reads the same entry.
  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
  pos.quiet_plies++;

  pos.piece_sets[c.king] ^= cell_bit(c.king_from) ^ cell_bit(c.king_to);
  pos.piece_sets[c.rook] ^= cell_bit(c.rook_from) ^ cell_bit(c.rook_to);
  // Both starts are cleared before either target is set. With the king on f1 and the rook on h1,
  // landing on g1 and f1, clearing last would drop the rook's bit on f1.
  pos.occupied = (pos.occupied & ~(cell_bit(c.king_from) | cell_bit(c.rook_from))) |
                 cell_bit(c.king_to) | cell_bit(c.rook_to);

  m.captured_slot = 0;
  pos.occupants[0] = 0;
  // Both slots are read before any entry is cleared or written, since one piece's target can be
  // the other's start and its slot number would be lost.
  const int king_slot = pos.slot_of[c.king_from];
  const int rook_slot = pos.slot_of[c.rook_from];
  pos.slot_of[c.king_from] = 0;
  pos.slot_of[c.rook_from] = 0;
  pos.slot_of[c.king_to] = king_slot;
  pos.slot_of[c.rook_to] = rook_slot;
  pos.occupants[king_slot] = c.king_to;
  pos.occupants[rook_slot] = c.rook_to;

  pos.cells[c.king_from] = EMPTY;
  pos.cells[c.rook_from] = EMPTY;
  pos.cells[c.king_to] = c.king;
  pos.cells[c.rook_to] = c.rook;
  // These are counts, not flags: a king that stays on its cell raises it twice, and undo_castling
  // lowers it twice.
  pos.touches[c.king_from]++;
  pos.touches[c.king_to]++;
  pos.touches[c.rook_from]++;
  pos.touches[c.rook_to]++;
  if (side == WHITE) {
    pos.white_king = c.king_to;
    pos.castled_white = m.castle_kind;
  } else {
    pos.black_king = c.king_to;
    pos.castled_black = m.castle_kind;
  }
  pos.to_move ^= 1;
}

void undo_castling(const Move& m) {
  const Castling& c = pos.castlings[m.castle_kind];
  // Flipped first, so that to_move below names the side that castled.
  pos.to_move ^= 1;
  pos.key_history_len--;
  pos.quiet_plies = pos.quiet_plies_at[pos.cur_ply];

  pos.piece_sets[c.king] ^= cell_bit(c.king_from) ^ cell_bit(c.king_to);
  pos.piece_sets[c.rook] ^= cell_bit(c.rook_from) ^ cell_bit(c.rook_to);
  pos.occupied = (pos.occupied & ~(cell_bit(c.king_to) | cell_bit(c.rook_to))) |
                 cell_bit(c.king_from) | cell_bit(c.rook_from);

  const int king_slot = pos.slot_of[c.king_to];
  const int rook_slot = pos.slot_of[c.rook_to];
  pos.slot_of[c.king_to] = 0;
  pos.slot_of[c.rook_to] = 0;
  pos.slot_of[c.king_from] = king_slot;
  pos.slot_of[c.rook_from] = rook_slot;
  pos.occupants[king_slot] = c.king_from;
  pos.occupants[rook_slot] = c.rook_from;
  // Leaves in slot 0 what undo_move leaves there after a quiet move, the move's target cell.
  pos.occupants[0] = m.to;

  pos.cells[c.king_to] = EMPTY;
  pos.cells[c.rook_to] = EMPTY;
  pos.cells[c.king_from] = c.king;
  pos.cells[c.rook_from] = c.rook;
  pos.touches[c.king_from]--;
  pos.touches[c.king_to]--;
  pos.touches[c.rook_from]--;
  pos.touches[c.rook_to]--;
  if (pos.to_move == WHITE) {
    pos.white_king = c.king_from;
    pos.castled_white = NO_CASTLE;
  } else {
    pos.black_king = c.king_from;
    pos.castled_black = NO_CASTLE;
  }
}

}  // namespace

void play_move(Move* list, int index) {
  Move& m = list[index];
  if (m.castle_kind != NO_CASTLE) {
    play_castling(m);
    check_position("play_move");
    return;
  }
  const int f = m.from;
  const int t = m.to;
  const int32_t p = pos.cells[f];
  const int32_t x = pos.cells[t];

  // Stores the key from before the move, so it must come ahead of the first toggle. The array
  // needs a free entry, which try_move checks before playing.
  pos.key_history[pos.key_history_len++] = pos.pos_key;

  // The sets: the mover's bit goes to t (a promoted pawn's to the new
  // piece's set), a piece taken on t loses its own.
  const CellSet from_bit = cell_bit(f);
  const CellSet to_bit = cell_bit(t);
  pos.piece_sets[p] ^= from_bit | (m.promoted != 0 ? 0 : to_bit);
  if (m.promoted != 0) pos.piece_sets[m.promoted] ^= to_bit;
  if (x != EMPTY) pos.piece_sets[x] ^= to_bit;
  // On a capture to_bit is already set and stays set, now standing for the mover.
  pos.occupied = (pos.occupied & ~from_bit) | to_bit;

  toggle(p, f);
  toggle(x, t);
  toggle(p, t);
  key_xor(pos.pos_key, zobrist.zkey_ep[pos.ep_target]);
  key_xor(pos.pos_key, zobrist.zkey_side[0]);
  key_xor(pos.pos_key, zobrist.zkey_side[1]);
  pos.ep_target = 0;

  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
  if (p == W_PAWN || p == B_PAWN || x != EMPTY)
    pos.quiet_plies = 0;
  else
    pos.quiet_plies++;

  // An empty target has slot 0, so a quiet move records 0 and clears only occupants[0]. In a
  // capture the mover keeps its slot and the taken piece's falls free: slot 5 taking slot 20
  // leaves occupants[20] at 0 and occupants[5] at t.
  m.captured_slot = static_cast<uint8_t>(pos.slot_of[t]);
  pos.occupants[pos.slot_of[t]] = 0;
  pos.slot_of[t] = pos.slot_of[f];
  pos.occupants[pos.slot_of[t]] = t;
  pos.slot_of[f] = 0;

  // Pawns are not counted, and an en-passant capture shows x as EMPTY here, so neither changes the
  // number.
  if (x != W_PAWN && x != B_PAWN && x != EMPTY) pos.phase_pieces--;

  switch (p) {
    case W_PAWN:
    case B_PAWN: {
      const int up = p == W_PAWN ? 12 : -12;
      if (m.promoted != 0) {
        // The pawn's key was put in on t above, so it comes out again before the new piece's goes
        // in.
        toggle(p, t);
        toggle(m.promoted, t);
        pos.cells[t] = m.promoted;
      } else if (m.ep_capture == 1) {
        // The taken pawn stands one row behind the target: a white pawn going from f to f + 13
        // takes the one on f + 1.
        const int c = t - up;
        const int32_t taken = p == W_PAWN ? B_PAWN : W_PAWN;
        toggle(taken, c);
        pos.piece_sets[taken] ^= cell_bit(c);
        pos.occupied ^= cell_bit(c);
        pos.cells[t] = p;
        pos.cells[c] = EMPTY;
        pos.touches[c]++;
        // Replaces the 0 recorded from the empty target; undo_move needs the slot of the pawn
        // actually taken.
        m.captured_slot = static_cast<uint8_t>(pos.slot_of[c]);
        pos.occupants[pos.slot_of[c]] = 0;
        pos.slot_of[c] = 0;
      } else if (t == f + 2 * up) {
        // Set after every double step, whether or not an enemy pawn stands ready to take there.
        pos.ep_target = f + up;
        key_xor(pos.pos_key, zobrist.zkey_ep[f + up]);
        pos.cells[t] = p;
      } else {
        pos.cells[t] = p;
      }
      break;
    }
    case W_KING:
      // Must be tested before touches[f] goes up below, or a first move would look like a later
      // one.
      if (pos.touches[f] == 0) first_king_move(WHITE);
      pos.cells[t] = p;
      pos.white_king = t;
      break;
    case B_KING:
      if (pos.touches[f] == 0) first_king_move(BLACK);
      pos.cells[t] = p;
      pos.black_king = t;
      break;
    default:
      pos.cells[t] = p;
      break;
  }

  pos.touches[t]++;
  pos.touches[f]++;
  pos.cells[f] = EMPTY;
  pos.to_move ^= 1;
  check_position("play_move");
}

void undo_move(Move* list, int index) {
  const Move& m = list[index];
  // The key and the en-passant cell are the caller's to put back.
  if (m.castle_kind != NO_CASTLE) {
    undo_castling(m);
    check_position("undo_move", false);
    return;
  }
  const int f = m.from;
  const int t = m.to;
  const int32_t x = m.captured;
  const int s = m.captured_slot;
  // The piece now on t picks the case below. After a promotion it is the new piece, so that move
  // is undone in the default case, not the pawn case.
  const int32_t q = pos.cells[t];

  pos.key_history_len--;
  pos.quiet_plies = pos.quiet_plies_at[pos.cur_ply];

  // The sets, back as play_move found them; the pawn taken en passant is
  // put back below.
  const CellSet from_bit = cell_bit(f);
  const CellSet to_bit = cell_bit(t);
  // An en-passant move names the pawn in captured although t was empty; without the second test
  // that pawn would enter its set on t.
  const bool taken_on_to = x != EMPTY && m.ep_capture != 1;
  // White's codes are odd, so the low bit of the promoted piece tells which colour of pawn to put
  // back.
  const int32_t mover = m.promoted != 0 ? ((q & 1) ? W_PAWN : B_PAWN) : q;
  pos.piece_sets[q] ^= to_bit;
  pos.piece_sets[mover] ^= from_bit;
  if (taken_on_to) pos.piece_sets[x] ^= to_bit;
  pos.occupied = (pos.occupied & ~(taken_on_to ? 0 : to_bit)) | from_bit;

  // The mover's slot goes back to f before t receives s. For en passant this places the taken pawn
  // on t for the moment, and the pawn case below moves it to its own cell.
  pos.slot_of[f] = pos.slot_of[t];
  pos.occupants[s] = t;
  pos.slot_of[t] = s;
  pos.occupants[pos.slot_of[f]] = f;

  if (x != W_PAWN && x != B_PAWN && x != EMPTY) pos.phase_pieces++;

  switch (q) {
    case W_PAWN:
    case B_PAWN:
      if (m.ep_capture == 1) {
        const int c = q == W_PAWN ? t - 12 : t + 12;
        pos.piece_sets[x] ^= cell_bit(c);
        pos.occupied |= cell_bit(c);
        pos.cells[t] = EMPTY;
        pos.cells[f] = q;
        pos.cells[c] = q == W_PAWN ? B_PAWN : W_PAWN;
        pos.touches[c]--;
        pos.slot_of[c] = s;
        pos.slot_of[t] = 0;
        pos.occupants[s] = c;
      } else {
        pos.cells[t] = x;
        pos.cells[f] = q;
      }
      break;
    case W_KING:
    case B_KING:
      pos.cells[t] = x;
      pos.cells[f] = q;
      if (q == W_KING)
        pos.white_king = f;
      else
        pos.black_king = f;
      break;
    default:
      if (m.promoted != 0) {
        pos.cells[t] = x;
        pos.cells[f] = (q & 1) ? W_PAWN : B_PAWN;
      } else {
        pos.cells[f] = q;
        pos.cells[t] = x;
      }
      break;
  }

  pos.touches[t]--;
  pos.touches[f]--;
  pos.to_move ^= 1;
  // pos_key is not yet restored here; unmake_move checks again once it is.
  check_position("undo_move", false);
}

int32_t count_legal_moves() {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  int32_t legal = 0;
  // One list serves the whole loop: try_move puts the position back after each trial and changes
  // nothing in the entry but captured_slot.
  for (int i = 0; i < count; ++i)
    if (try_move(moves, i)) ++legal;
  return legal;
}
