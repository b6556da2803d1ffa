// Making and taking back moves in place, with the incremental key.
//
// play_move and undo_move are the game's own pair: undo_move restores neither
// pos_key nor ep_target. A line of play (the search, perft, a trial) uses
// make_move and unmake_move, which keep an undo record and the ply count, or
// try_move for a legality question alone.
#pragma once

#include "board/attacks.h"
#include "board/position.h"
#include "board/types.h"
#include "hash/zobrist.h"

// Makes list[index]; writes its captured_slot.
void play_move(Move* list, int index);

// Takes back list[index], the move last made, with cur_ply as it was then.
void undo_move(Move* list, int index);

// What undo_move cannot recover from the move itself (quiet_plies it takes
// back from quiet_plies_at).
struct Undo {
  HashKey key;        // pos_key before the move
  int32_t ep_target;  // ep_target before the move
};

// Makes list[index] one ply deeper: plays it and raises cur_ply. Legal or not,
// the move must be taken back with unmake_move and the record returned here;
// leaves_king_safe(list, index) tells whether it was legal.
inline Undo make_move(Move* list, int index) {
  const Undo undo{pos.pos_key, pos.ep_target};
  play_move(list, index);
  ++pos.cur_ply;
  return undo;
}

// Takes back the move make_move made; the position is again as it was, but
// for the stale entries that making the move wrote (key_history and
// quiet_plies_at beyond their use, slot 0 of occupants).
inline void unmake_move(Move* list, int index, const Undo& undo) {
  --pos.cur_ply;
  undo_move(list, index);
  pos.pos_key = undo.key;
  pos.ep_target = undo.ep_target;
  check_position("unmake_move");
}

// Whether list[index], a generated move of the current position, is legal;
// the move is made and taken back. With the key history full (a restored
// game at its end) no move can be made, so none is legal.
inline bool try_move(Move* list, int index) {
  if (pos.key_history_len >= HISTORY_CAPACITY) return false;
  const Undo undo = make_move(list, index);
  const bool legal = leaves_king_safe(list, index);
  unmake_move(list, index, undo);
  return legal;
}

// Passes the move: the other side moves from the same placement. The key
// history and the quiet count grow as for a real move, so that repetitions
// through the null move are seen the same way. Returns the en-passant cell
// that unmake_null_move puts back.
inline int32_t make_null_move() {
  const int32_t saved_ep = pos.ep_target;
  pos.key_history[pos.key_history_len++] = pos.pos_key;
  ++pos.quiet_plies;
  key_xor(pos.pos_key, zobrist.zkey_side[0]);
  key_xor(pos.pos_key, zobrist.zkey_side[1]);
  key_xor(pos.pos_key, zobrist.zkey_ep[saved_ep]);
  pos.to_move = 1 - pos.to_move;
  ++pos.cur_ply;
  pos.ep_target = 0;
  check_position("make_null_move");
  return saved_ep;
}

inline void unmake_null_move(int32_t saved_ep) {
  --pos.cur_ply;
  pos.to_move = 1 - pos.to_move;
  --pos.key_history_len;
  --pos.quiet_plies;
  pos.ep_target = saved_ep;
  key_xor(pos.pos_key, zobrist.zkey_side[0]);
  key_xor(pos.pos_key, zobrist.zkey_side[1]);
  key_xor(pos.pos_key, zobrist.zkey_ep[saved_ep]);
  check_position("unmake_null_move");
}

// The legal moves of the current position, each tried in turn.
int32_t count_legal_moves();
