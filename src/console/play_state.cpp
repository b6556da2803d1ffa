#include "board/makemove.h"
#include "console/play.h"

PlayState play;
GameStart game_start;

void mark_game_start() {
  game_start.position = pos;
  game_start.record_start = play.played_count;
  game_start.known = true;
}

bool take_back(int plies) {
  const int32_t end = play.played_count;
  if (!game_start.known || plies < 1 || end - game_start.record_start < plies) return false;
  // Only a complete record can be replayed: once the record is full, moves
  // go unrecorded and the key history says more moves were made.
  if (end > GAME_RECORD_CAPACITY ||
      pos.key_history_len != game_start.position.key_history_len + (end - game_start.record_start))
    return false;
  pos = game_start.position;
  for (int32_t i = game_start.record_start; i < end - plies; ++i) {
    play_move(&play.played_moves[i], 0);
    rebuild_occupants();
  }
  play.played_count = end - plies;
  play.too_long_noted = false;
  return true;
}
