#include "board/makemove.h"

#include "board/movegen.h"
#include "board/position.h"
#include "hash/zobrist.h"

namespace {

inline void toggle(int32_t code, int cell) { key_xor(pos.pos_key, zobrist.zkey_piece[code][cell]); }

// Moves a piece's bit between two cells, in its set and the occupied one.
inline void shift_bit(int32_t code, int from, int to) {
  const CellSet both = cell_bit(from) | cell_bit(to);
  pos.piece_sets[code] ^= both;
  pos.occupied ^= both;
}

// The rook's half of castling; the rook keeps its slot.
inline void move_rook(int32_t rook, int r1, int r2) {
  toggle(rook, r1);
  toggle(rook, r2);
  shift_bit(rook, r1, r2);
  pos.touches[r1]++;
  pos.touches[r2]++;
  pos.cells[r1] = EMPTY;
  pos.cells[r2] = rook;
  int s = pos.slot_of[r1];
  pos.occupants[s] = r2;
  pos.slot_of[r2] = s;
  pos.slot_of[r1] = 0;
}

inline void unmove_rook(int32_t rook, int home, int beside) {
  shift_bit(rook, beside, home);
  pos.touches[home]--;
  pos.touches[beside]--;
  pos.cells[home] = rook;
  pos.cells[beside] = EMPTY;
  int s = pos.slot_of[beside];
  pos.occupants[s] = home;
  pos.slot_of[home] = s;
  pos.slot_of[beside] = 0;
}

// A king's first move from its home cell takes each right whose rook cell is
// still untouched from index 1 to index 0; a rook's move changes no right.
inline void first_king_move(int side) {
  const int first = king_side_castle(side);
  const HashKey* kside = castle_right_keys(first);
  const HashKey* qside = castle_right_keys(first + 1);
  key_xor(pos.pos_key, kside[pos.touches[CASTLINGS[first].rook_from] == 0 ? 1 : 0]);
  key_xor(pos.pos_key, qside[pos.touches[CASTLINGS[first + 1].rook_from] == 0 ? 1 : 0]);
  key_xor(pos.pos_key, kside[0]);
  key_xor(pos.pos_key, qside[0]);
}

// The rook's half of a castling, and the castled flag.
template <int KIND>
inline void castle_rook(int32_t& castled) {
  constexpr Castling c = CASTLINGS[KIND];
  move_rook(c.rook, c.rook_from, c.rook_to);
  castled = KIND;
}

template <int KIND>
inline void uncastle_rook(int32_t& castled) {
  constexpr Castling c = CASTLINGS[KIND];
  unmove_rook(c.rook, c.rook_from, c.rook_to);
  castled = NO_CASTLE;
}

}  // namespace

void play_move(Move* list, int index) {
  Move& m = list[index];
  const int f = m.from;
  const int t = m.to;
  const int32_t p = pos.cells[f];
  const int32_t x = pos.cells[t];

  pos.key_history[pos.key_history_len++] = pos.pos_key;

  // The sets: the mover's bit goes to t (a promoted pawn's to the new
  // piece's set), a piece taken on t loses its own.
  const CellSet from_bit = cell_bit(f);
  const CellSet to_bit = cell_bit(t);
  pos.piece_sets[p] ^= from_bit | (m.promoted != 0 ? 0 : to_bit);
  if (m.promoted != 0) pos.piece_sets[m.promoted] ^= to_bit;
  if (x != EMPTY) pos.piece_sets[x] ^= to_bit;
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

  m.captured_slot = static_cast<uint8_t>(pos.slot_of[t]);
  pos.occupants[pos.slot_of[t]] = 0;
  pos.slot_of[t] = pos.slot_of[f];
  pos.occupants[pos.slot_of[t]] = t;
  pos.slot_of[f] = 0;

  if (x != W_PAWN && x != B_PAWN && x != EMPTY) pos.phase_pieces--;

  switch (p) {
    case W_PAWN:
    case B_PAWN: {
      const int up = p == W_PAWN ? 12 : -12;
      if (m.promoted != 0) {
        toggle(p, t);
        toggle(m.promoted, t);
        pos.cells[t] = m.promoted;
      } else if (m.ep_capture == 1) {
        const int c = t - up;
        const int32_t taken = p == W_PAWN ? B_PAWN : W_PAWN;
        toggle(taken, c);
        pos.piece_sets[taken] ^= cell_bit(c);
        pos.occupied ^= cell_bit(c);
        pos.cells[t] = p;
        pos.cells[c] = EMPTY;
        pos.touches[c]++;
        m.captured_slot = static_cast<uint8_t>(pos.slot_of[c]);
        pos.occupants[pos.slot_of[c]] = 0;
        pos.slot_of[c] = 0;
      } else if (t == f + 2 * up) {
        pos.ep_target = f + up;
        key_xor(pos.pos_key, zobrist.zkey_ep[f + up]);
        pos.cells[t] = p;
      } else {
        pos.cells[t] = p;
      }
      break;
    }
    case W_KING:
      if (pos.touches[E1] == 0) first_king_move(WHITE);
      pos.cells[t] = p;
      pos.white_king = t;
      if (m.castle_kind == 1)
        castle_rook<1>(pos.castled_white);
      else if (m.castle_kind == 2)
        castle_rook<2>(pos.castled_white);
      break;
    case B_KING:
      if (pos.touches[E8] == 0) first_king_move(BLACK);
      pos.cells[t] = p;
      pos.black_king = t;
      if (m.castle_kind == 3)
        castle_rook<3>(pos.castled_black);
      else if (m.castle_kind == 4)
        castle_rook<4>(pos.castled_black);
      break;
    default:
      pos.cells[t] = p;
      break;
  }

  pos.touches[t]++;
  pos.touches[f]++;
  pos.cells[f] = EMPTY;
  pos.to_move ^= 1;
}

void undo_move(Move* list, int index) {
  const Move& m = list[index];
  const int f = m.from;
  const int t = m.to;
  const int32_t x = m.captured;
  const int s = m.captured_slot;
  const int32_t q = pos.cells[t];

  pos.key_history_len--;
  pos.quiet_plies = pos.quiet_plies_at[pos.cur_ply];

  // The sets, back as play_move found them; the pawn taken en passant is
  // put back below.
  const CellSet from_bit = cell_bit(f);
  const CellSet to_bit = cell_bit(t);
  const bool taken_on_to = x != EMPTY && m.ep_capture != 1;
  const int32_t mover = m.promoted != 0 ? ((q & 1) ? W_PAWN : B_PAWN) : q;
  pos.piece_sets[q] ^= to_bit;
  pos.piece_sets[mover] ^= from_bit;
  if (taken_on_to) pos.piece_sets[x] ^= to_bit;
  pos.occupied = (pos.occupied & ~(taken_on_to ? 0 : to_bit)) | from_bit;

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
      switch (m.castle_kind) {
        case 1:
          uncastle_rook<1>(pos.castled_white);
          break;
        case 2:
          uncastle_rook<2>(pos.castled_white);
          break;
        case 3:
          uncastle_rook<3>(pos.castled_black);
          break;
        case 4:
          uncastle_rook<4>(pos.castled_black);
          break;
        default:
          break;
      }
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
}

int32_t count_legal_moves() {
  Move moves[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(moves, count);
  int32_t legal = 0;
  for (int i = 0; i < count; ++i)
    if (try_move(moves, i)) ++legal;
  return legal;
}
