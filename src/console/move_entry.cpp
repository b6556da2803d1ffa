// The game's moves: the one way a move of either side enters the game, and
// the entry of the user's moves typed as lines.
#include <cstdio>
#include <cstring>

#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "console/console.h"
#include "console/play.h"

namespace {

void refuse_at_limit(const char* text) {
  std::fprintf(stderr,
               "Move %s refused: a game holds at most %d moves. Start a new game to go on.\n", text,
               GAME_MOVE_LIMIT);
}

// The only refusal of a move is the end of the game at the move limit: a
// front end (or the console, unless in force mode) gets the game's result
// for it, once.
void end_too_long_game() {
  if ((play.xboard_on || !play.manual_mode) && !play.too_long_noted) {
    play.too_long_noted = true;
    std::printf("1/2-1/2 {Game too long}\n");
  }
}

}  // namespace

void forget_irreversible_past() {
  const int32_t length = pos.key_history_len;
  if (length <= 0 || length > HISTORY_CAPACITY) return;
  int32_t keep = pos.quiet_plies < 0 ? 0 : pos.quiet_plies;
  if (keep > GAME_MOVE_LIMIT / 2) keep = GAME_MOVE_LIMIT / 2;
  if (keep >= length) return;
  std::memmove(pos.key_history, pos.key_history + (length - keep), sizeof(HashKey) * keep);
  pos.key_history_len = keep;
  pos.key_history[keep] = pos.pos_key;
}

bool play_game_move(const Move& move) {
  if (play.games_unlimited && pos.key_history_len >= GAME_MOVE_LIMIT) forget_irreversible_past();
  if (pos.key_history_len < 0 || pos.key_history_len >= GAME_MOVE_LIMIT) {
    char text[8];
    coord_text(move, text);
    refuse_at_limit(text);
    return false;
  }
  // The move is played on its own record entry, so the record keeps it as
  // played, captured_slot included; once the record is full, on a copy.
  Move unrecorded = move;
  Move* entry = &unrecorded;
  if (play.played_count >= 0 && play.played_count < GAME_RECORD_CAPACITY) {
    entry = &play.played_moves[play.played_count++];
    *entry = move;
    play.record_full_noted = false;
  } else if (!play.record_full_noted) {
    std::fprintf(stderr,
                 "The game record is full (%d moves): further moves are played but not "
                 "recorded.\n",
                 GAME_RECORD_CAPACITY);
    play.record_full_noted = true;
  }
  play_move(entry, 0);
  rebuild_occupants();
  return true;
}

bool enter_move(const char* line) {
  // With the key history full not even a trial of a move fits, so every
  // move would read as illegal: a line shaped as a move meets the limit.
  if (pos.key_history_len >= HISTORY_CAPACITY && (looks_like_coord(line) || san_syntax_ok(line))) {
    refuse_at_limit(line);
    end_too_long_game();
    return true;
  }
  Move move = read_san(line);
  if (!move_is_set(move)) {
    if (!looks_like_coord(line)) return false;
    if (!find_coord_move(line, move)) {
      std::printf("Illegal move: %s\n", line);
      return true;
    }
  }
  if (!play_game_move(move)) {
    end_too_long_game();
    return true;
  }
  if (console.command_depth > 0) std::printf("%s\n", line);
  if (console.diagram_on) {
    std::printf("\n");
    print_diagram(stdout, 1 - play.engine_side);
  }
  return true;
}
