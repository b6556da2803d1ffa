#include "board/perft.h"

#include <optional>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

int32_t perft_depth = 4;
int64_t perft_nodes = 0;

namespace {

// Legal moves along the rays of a slider; a pinned one keeps to its line,
// which a ray does whole when its first cell does.
inline int64_t slider_count(int c, const int* rays, int n, int side, int king, int pin) {
  const int32_t* cells = pos.cells;
  int64_t legal = 0;
  for (int i = 0; i < n; i++) {
    const int d = rays[i];
    if (!keeps_pin(king, c + d, pin)) continue;
    int to = c + d;
    while (cells[to] == EMPTY) {
      legal++;
      to += d;
    }
    legal += is_enemy(cells[to], side);
  }
  return legal;
}

// One side's pieces sorted by kind. They are gathered without a branch per
// slot: the colours of the slots alternate too irregularly for branches to be
// guessed well, and the order of a count does not matter. Cell 0 holds OFFBOARD, kind 0.
struct Army {
  int by_kind[8][32];
  int found[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  explicit Army(int side) {
    const int32_t* cells = pos.cells;
    for (int s = 1; s <= pos.occupant_count; s++) {
      const int c = pos.occupants[s];
      const int32_t code = cells[c];
      const int kind = kind_of(code);
      by_kind[kind][found[kind]] = c;
      found[kind] += c != 0 && (code & 1) == side;
    }
  }
};

// Legal moves of the side to move, which is not in check, counted by the
// generator's rules without writing a list; legality is the board's own
// (the pins, keeps_pin and legal_before_move of attacks.h). army holds its
// pieces; the one on cell taken, if any, has just been captured.
int64_t count_legal_not_in_check(int king, int side, const Pins& pins, const Army& army,
                                 int taken) {
  const int32_t* cells = pos.cells;
  // Whether a target cell can be entered: empty or the enemy's.
  auto open = [side](int32_t code) {
    return code == EMPTY || (is_piece(code) && (code & 1) != side);
  };
  int64_t legal = 0;

  const int up = side == WHITE ? 12 : -12;
  const int captures[2] = {side == WHITE ? 13 : -13, side == WHITE ? 11 : -11};
  const int32_t enemy_pawn = side == WHITE ? B_PAWN : W_PAWN;
  for (int k = 0; k < army.found[PAWN]; k++) {
    const int c = army.by_kind[PAWN][k];
    if (c == taken) continue;
    const int pin = pins.of(c);
    auto on_line = [&](int to) { return keeps_pin(king, to, pin); };
    const bool home = on_rank(c, pawn_home_rank(side));
    const int per_move = on_rank(c, pawn_last_step_rank(side)) ? 4 : 1;
    if (cells[c + up] == EMPTY) {
      if (on_line(c + up)) legal += per_move;
      if (home && cells[c + 2 * up] == EMPTY && on_line(c + 2 * up)) legal++;
    }
    for (int d : captures) {
      const int32_t target = cells[c + d];
      if (is_piece(target) && (target & 1) != side && on_line(c + d)) legal += per_move;
      if (c + d == pos.ep_target) {
        const Move m{1,
                     static_cast<uint8_t>(c),
                     static_cast<uint8_t>(c + d),
                     static_cast<uint8_t>(enemy_pawn),
                     0,
                     0,
                     0};
        legal += legal_before_move(m, king, false);
      }
    }
  }
  for (int k = 0; k < army.found[KNIGHT]; k++) {
    const int c = army.by_kind[KNIGHT][k];
    if (c == taken || pins.of(c) != 0) continue;  // a pinned knight always leaves its line
    for (int d : KNIGHT_STEPS) legal += open(cells[c + d]);
  }
  struct Slider {
    int kind;
    const int* rays;
    int rays_count;
  };
  static constexpr Slider SLIDERS[3] = {
      {BISHOP, DIAGONAL_STEPS, 4}, {ROOK, LINE_STEPS, 4}, {QUEEN, QUEEN_STEPS, 8}};
  for (const Slider& sl : SLIDERS) {
    for (int k = 0; k < army.found[sl.kind]; k++) {
      const int c = army.by_kind[sl.kind][k];
      if (c != taken) legal += slider_count(c, sl.rays, sl.rays_count, side, king, pins.of(c));
    }
  }

  for (int k = 0; k < army.found[KING]; k++) {
    const int c = army.by_kind[KING][k];
    for (int d : QUEEN_STEPS) {
      const int32_t target = cells[c + d];
      if (!open(target)) continue;
      const Move m{0,
                   static_cast<uint8_t>(c),
                   static_cast<uint8_t>(c + d),
                   static_cast<uint8_t>(target),
                   0,
                   0,
                   0};
      legal += legal_before_move(m, king, false);
    }
    // Castling, as the generator gives it, tested as the move itself.
    if (c == pos.castlings[king_side_castle(side)].king_from && pos.touches[c] == 0) {
      Move castles[2];
      int32_t n = 0;
      generate_castlings(castles, n, side);
      for (int i = 0; i < n; i++) legal += legal_before_move(castles[i], king, false);
    }
  }
  return legal;
}

// What making and taking back every generated move would leave in slot 0 of
// occupants: the to cell of the last quiet move of the list, 0 when the last
// such move is en passant, the old value when every move captures. Returns
// false when the side to move has no moves at all.
bool settle_slot_zero() {
  bool any = false;
  for (int s = pos.occupant_count; s >= 1; s--) {
    const int c = pos.occupants[s];
    if (c == 0) continue;
    Move moves[32];
    int32_t n = 0;
    generate_piece_moves(c, moves, n);
    any = any || n > 0;
    for (int i = n - 1; i >= 0; i--) {
      if (moves[i].ep_capture == 1) {
        pos.occupants[0] = 0;
        return true;
      }
      if (moves[i].captured == EMPTY) {
        pos.occupants[0] = moves[i].to;
        return true;
      }
    }
  }
  return any;
}

// The last level, counted without making the moves. It leaves behind the
// same values that making and taking back every move would: the key and the
// fifty-move count in the entries of this ply, and slot 0 of occupants. The
// caller may pass the pieces of the side to move, gathered before the move
// that led here (which took the piece on cell taken, 0 for none), and may
// waive slot 0 when taking that move back writes slot 0 anyway.
int64_t count_last_level(const Army* army, int taken, bool settle) {
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  if (!in_check) {
    int64_t legal;
    if (army != nullptr) {
      legal = count_legal_not_in_check(king, side, Pins(king, side), *army, taken);
    } else {
      legal = count_legal_not_in_check(king, side, Pins(king, side), Army(side), 0);
    }
    // A side with no moves at all makes none, so it writes nothing.
    if ((settle || legal == 0) && !settle_slot_zero()) return 0;
    pos.key_history[pos.key_history_len] = pos.pos_key;
    pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
    return legal;
  }
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  if (count == 0) return 0;
  pos.key_history[pos.key_history_len] = pos.pos_key;
  pos.quiet_plies_at[pos.cur_ply] = pos.quiet_plies;
  int64_t legal = 0;
  for (int i = 0; i < count; i++) legal += legal_before_move(list[i], king, in_check);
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

bool history_full() {
  return pos.key_history_len >= HISTORY_CAPACITY || pos.cur_ply >= HISTORY_CAPACITY;
}

}  // namespace

void perft(int depth) {
  if (depth <= 0) return;
  // Each level appends to key_history and uses the quiet_plies_at entry of
  // its ply; a level that would pass either table's end counts nothing.
  if (history_full()) return;
  if (depth == 1) {
    perft_nodes += count_last_level(nullptr, 0, true);
    return;
  }
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  const int side = pos.to_move;
  const int king = side == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, side ^ 1);
  // One level above the last, the replying side's pieces are gathered once:
  // a move changes them only by the piece it takes.
  std::optional<Army> replies;
  if (depth == 2) replies.emplace(side ^ 1);
  for (int i = 0; i < count; i++) {
    const Move& m = list[i];
    const bool legal = legal_before_move(m, king, in_check);
    const Undo undo = make_move(list, i);
    if (legal) {
      perft_nodes++;
      if (!replies) {
        perft(depth - 1);
      } else if (!history_full()) {
        const int taken = m.ep_capture == 1     ? (side == WHITE ? m.to - 12 : m.to + 12)
                          : m.captured != EMPTY ? m.to
                                                : 0;
        // Taking back a quiet move puts its to cell in slot 0 in any case.
        perft_nodes += count_last_level(&*replies, taken, m.captured != EMPTY);
      }
    }
    unmake_move(list, i, undo);
  }
}
