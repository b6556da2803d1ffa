// Play state, the engine's turn, the move entry and the play commands.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/fen.h"
#include "board/position.h"
#include "board/types.h"
#include "search/report.h"
#include "search/search.h"

constexpr int GAME_RECORD_CAPACITY = 500;

// A game holds at most GAME_MOVE_LIMIT moves, so that the key history keeps
// room above them for look-ahead: the notation readers, perft and the search
// append their trial moves there.
constexpr int LOOKAHEAD_RESERVE = 128;
constexpr int GAME_MOVE_LIMIT = HISTORY_CAPACITY - LOOKAHEAD_RESERVE;

struct PlayState {
  bool xboard_on = false;                        // xboard mode
  bool uci_on = false;                           // UCI mode
  bool manual_mode = false;                      // force mode: both sides are entered
  int32_t engine_side = BLACK;                   // colour the engine plays
  bool book_enabled = true;                      // consult the opening book
  int32_t cpu_start = 0;                         // clock() when the last move choice began
  int32_t cpu_end = 0;                           // clock() when it ended
  double last_elapsed = 0;                       // processor seconds of the last search (nps)
  double last_nps = 0;                           // nodes per second (nps)
  Move played_moves[GAME_RECORD_CAPACITY] = {};  // the game record, as generated
  int32_t played_count = 0;                      // entries of played_moves in use
  bool record_full_noted = false;                // the full game record has been reported on stderr
  int32_t protocol = 1;              // xboard protocol version; 2 and above after "protover"
  int32_t depth_limit = 0;           // iterations at most for the engine's moves (sd); 0: no limit
  int32_t move_time = -1;            // centiseconds for every engine move (st); -1: the clocks
  bool too_long_noted = false;       // the end of a game at the move limit has been announced
  bool chess960_book_noted = false;  // that the book is not used in Chess960 has been said
  // UCI and protocol 2: a game has no move limit, since the key history
  // keeps only the plies since the last capture or pawn move once it fills.
  bool games_unlimited = false;
  // UCI and protocol 2: the last position given was refused, so the engine
  // holds none; searches and moves are refused until a position is set.
  bool no_position = false;
  // MultiPV: root lines a UCI search shows (the strong style; the classic
  // one shows one). Set through the options table.
  int32_t multi_pv = 1;
};

extern PlayState play;

// Where the current game began, so that a takeback can replay it: the
// position at "new", "setboard" or the end of "edit", and the length of the
// game record then. Moves played since are played_moves[record_start..].
struct GameStart {
  Position position;         // the game's first position
  int32_t record_start = 0;  // played_count when the game began
  bool known = false;        // false after a restored game: no takeback before it
};

extern GameStart game_start;

// Sets up a position from a FEN a front end gave, as stockfish takes one:
// fields left out take their defaults, castling letters are read leniently,
// an en-passant cell that cannot be one is dropped and move counters out of
// range are brought into it. The board itself (kings, pieces, pawns, the
// side not to move in check) is checked in full; on a refusal the position
// is left as it was.
FenResult read_playable_fen(const char* fen, bool chess960 = false);

// Notes the current position as the start of the game.
void mark_game_start();

// Takes back the last `plies` moves of the game by replaying it from its
// start. False, with nothing changed, when the game holds fewer moves, its
// start is unknown or its record is incomplete.
bool take_back(int plies);

// How a thinking line is printed: the console's, xboard's (scores as they
// are) and xboard's from protocol 2 on (mates as 100000 + N, -100000 - N).
enum class ThinkingForm { CONSOLE, XBOARD, XBOARD_MATES };

// Writes a move as the front end reads it: under xboard a Chess960 game's
// castling as O-O or O-O-O, every other move in coordinates (a Chess960
// castling as the king taking its own rook). text has room for 8 characters.
void front_end_move_text(const Move& move, char* text);

// Writes one thinking line in the given form.
void write_thinking(FILE* out, const ThinkingLine& line, ThinkingForm form);

// The report of the engine's turn at the console and under xboard: thinking
// lines from iteration 3 on while show_thinking is set, the book-move line,
// and the stop test (under xboard protocol 1: any waiting input line).
class PlayReport : public SearchReport {
 public:
  void thinking(const ThinkingLine& line) override;
  void book_move(const Move& move) override;
  bool stop_requested() override;
};

// Zeroes the node counts and the ply and starts the clock of the search
// that follows: the engine's turn, UCI's go and each analysis search.
void begin_move_choice();

// The limits of the engine's move from the play state (sd, st, xboard).
SearchLimits play_limits();

// True, with the game's end announced once, when the game can take no more
// moves: the key history holds GAME_MOVE_LIMIT moves.
bool game_too_long();

// Plays a move of the game (either side's): records it, makes it and
// rebuilds the piece list. Returns false, with a message and nothing changed,
// when the game already holds GAME_MOVE_LIMIT moves and games are limited. A full game record only
// stops the recording (reported once on stderr); the move is still played.
bool play_game_move(const Move& move);

// Drops the keys of the key history that no repetition can reach, those
// before the last capture or pawn move (and beyond the newest half of a
// game's moves in a very long quiet stretch), so that a game plays on.
void forget_irreversible_past();

// The engine's turn: choose a move, announce a result or play it.
void engine_turn();

// The move entry: returns true when the line was taken as a move (played, or
// refused with "Illegal move").
bool enter_move(const char* line);

// A new game of the console: the starting position, noted as the game's
// start, with the engine playing black, thinking output off and the time
// control of 60 moves in 10 minutes, with no reserve.
void start_new_game();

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
// "style" shows the search style, "style classic" and "style strong" set it.
void cmd_style(const char* args);
