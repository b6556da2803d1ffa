#include "board/perft.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

int32_t perft_depth = 4;
int64_t perft_nodes = 0;

namespace {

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
  const int king = pos.to_move == WHITE ? pos.white_king : pos.black_king;
  const bool in_check = attacked_by(king, pos.to_move ^ 1);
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
