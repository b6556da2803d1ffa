#include "board/perft.h"

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"

int32_t perft_depth = 4;
int64_t perft_nodes = 0;

void perft(int depth) {
  if (depth <= 0) return;
  // Each level appends to key_history and uses the quiet_plies_at entry of
  // its ply; a level that would pass either table's end counts nothing.
  if (pos.key_history_len >= HISTORY_CAPACITY || pos.cur_ply >= HISTORY_CAPACITY) return;
  const int32_t saved_ep = pos.ep_target;
  const HashKey saved_key = pos.pos_key;
  Move list[MOVE_LIST_CAPACITY];
  int32_t count = 0;
  generate_moves(list, count);
  for (int i = 0; i < count; i++) {
    play_move(list, i);
    pos.cur_ply++;
    if (leaves_king_safe(list, i)) {
      perft_nodes++;
      perft(depth - 1);
    }
    pos.cur_ply--;
    undo_move(list, i);
    pos.ep_target = saved_ep;
    pos.pos_key = saved_key;
  }
}
