// Play state, the engine's turn, the move entry and the play commands.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "board/types.h"

constexpr int GAME_RECORD_CAPACITY = 500;

// A game holds at most GAME_MOVE_LIMIT moves, so that the key history keeps
// room above them for look-ahead: the notation readers, perft and the search
// append their trial moves there.
constexpr int LOOKAHEAD_RESERVE = 128;
constexpr int GAME_MOVE_LIMIT = HISTORY_CAPACITY - LOOKAHEAD_RESERVE;

struct PlayState {
  bool xboard_on = false;        // xboard mode
  bool manual_mode = false;      // force mode: both sides are entered
  int32_t engine_side = BLACK;   // colour the engine plays
  bool book_enabled = true;      // consult the opening book
  int32_t cpu_start = 0;         // clock() when the last move choice began
  int32_t cpu_end = 0;           // clock() when it ended
  double last_elapsed = 0;       // processor seconds of the last search (nps)
  double last_nps = 0;           // nodes per second (nps)
  Move played_moves[GAME_RECORD_CAPACITY] = {};  // the game record, as generated
  int32_t played_count = 0;      // entries of played_moves in use
  bool record_full_noted = false;  // the full game record has been reported on stderr
};

extern PlayState play;

// Plays a move of the game (either side's): records it, makes it and
// rebuilds the piece list. Returns false, with a message and nothing changed,
// when the game already holds GAME_MOVE_LIMIT moves. A full game record only
// stops the recording (reported once on stderr); the move is still played.
bool play_game_move(const Move& move);

// The engine's turn: choose a move, announce a result or play it.
void engine_turn();

// The move entry: returns true when the line was taken as a move (played, or
// refused with "Illegal move").
bool enter_move(const char* line);

// Play commands; args points at the command's argument text (the character
// position the command table gives), or is null when the line ends before it.
void cmd_xboard();
void cmd_nodes();
void cmd_nps();
void cmd_post();
void cmd_white();
void cmd_black();
void cmd_book();
void cmd_force();
void cmd_go();
void cmd_time(const char* args);
void cmd_otim(const char* args);
void cmd_level(const char* args);
void cmd_result();
