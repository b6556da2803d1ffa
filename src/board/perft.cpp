#include "board/perft.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

int32_t perft_depth = 4;
int64_t perft_nodes = 0;

namespace {

constexpr int QUEEN_LINES[8] = {13, -13, 11, -11, 12, -12, 1, -1};

// Direction of the queen line from one playing cell to another, by their
// difference (+143), 0 when the two cells share no line.
struct LineTable {
  int8_t dir[287] = {};
  constexpr LineTable() {
    for (int from = 26; from <= 117; ++from) {
      if (!is_playing_cell(from)) continue;
      for (int d : QUEEN_LINES)
        for (int c = from + d; is_playing_cell(c); c += d)
          dir[c - from + 143] = static_cast<int8_t>(d);
    }
  }
};
constexpr LineTable LINES;

// The mover's pieces that shield their king from an enemy slider, each with
// the direction from the king towards it. Such a piece may only move along
// that line; every other piece but the king can go anywhere it is generated
// to, unless the king is in check.
struct Pins {
  int count = 0;
  int cell[8];
  int dir[8];
  Pins(int king, int side) {
    const int32_t* cells = pos.cells;
    for (int i = 0; i < 8; i++) {
      const int d = QUEEN_LINES[i];
      int c = king + d;
      while (cells[c] == EMPTY) c += d;
      const int32_t own = cells[c];
      if (!is_piece(own) || (own & 1) != side) continue;
      int e = c + d;
      while (cells[e] == EMPTY) e += d;
      const int32_t p = cells[e];
      if (!is_piece(p) || (p & 1) == side) continue;
      const int kind = (p - 1) >> 1;  // the same for both colours of a piece
      const bool slider =
          kind == (W_QUEEN - 1) >> 1 || kind == (i < 4 ? (W_BISHOP - 1) >> 1 : (W_ROOK - 1) >> 1);
      if (!slider) continue;
      cell[count] = c;
      dir[count] = d;
      count++;
    }
  }
  // Legal, for a piece other than the king, not in check, no en passant.
  bool allows(const Move& m, int king) const {
    for (int i = 0; i < count; i++)
      if (cell[i] == m.from) return LINES.dir[m.to - king + 143] == dir[i];
    return true;
  }
};

// The last level, counted without making the moves. It leaves behind the
// same values that making and taking back every move would: the key and the
// fifty-move count in the entries of this ply, and in slot 0 of occupants
// what the last quiet or en-passant move of the list put there.
int64_t count_last_level() {
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  if (count == 0) return 0;
  pos.key_history[pos.key_history_len] = pos.pos_key;
  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  int64_t legal = 0;
  if (attacked_by(king, side ^ 1)) {
    for (int i = 0; i < count; i++) legal += legal_before_move(list[i], king, true);
  } else {
    const Pins pins(king, side);
    for (int i = 0; i < count; i++) {
      const Move& m = list[i];
      if (m.from == king) {
        legal +=
            m.castle_kind != 0 ? legal_before_move(m, king, false) : !attacked_by(m.to, side ^ 1);
      } else if (m.ep_capture != 0) {
        legal += legal_before_move(m, king, false);
      } else {
        legal += pins.allows(m, king);
      }
    }
  }
  for (int i = count - 1; i >= 0; i--) {
    if (list[i].ep_capture == 1) {
      pos.occupants[0] = 0;
      break;
    }
    if (list[i].captured == EMPTY) {
      pos.occupants[0] = list[i].to;
      break;
    }
  }
  return legal;
}

}  // namespace

void perft(int depth) {
  if (depth <= 0) return;
  // Each level appends to key_history and uses the quiet_plies_at entry of
  // its ply; a level that would pass either table's end counts nothing.
  if (pos.key_history_len >= HISTORY_CAPACITY || pos.cur_ply >= HISTORY_CAPACITY) return;
  if (depth == 1) {
    perft_nodes += count_last_level();
    return;
  }
  const int32_t saved_ep = pos.ep_target;
  const HashKey saved_key = pos.pos_key;
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  const int king = pos.to_move == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, pos.to_move ^ 1);
  for (int i = 0; i < count; i++) {
    const bool legal = legal_before_move(list[i], king, in_check);
    play_move(list, i);
    pos.cur_ply++;
    if (legal) {
      perft_nodes++;
      perft(depth - 1);
    }
    pos.cur_ply--;
    undo_move(list, i);
    pos.ep_target = saved_ep;
    pos.pos_key = saved_key;
  }
}
