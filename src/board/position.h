// The one position of the program and the game state kept with it.
//
// The board is a 12x12 mailbox: cell = 12 x row + column, the playing area
// rows and columns 2..9, so a1 = 26, h1 = 33, a8 = 110, h8 = 117 (types.h
// names them A1 ... H8). The frame of two cells on every side holds OFFBOARD
// for ever, so a knight's jump or a slide always stops on the frame and no
// move or attack code tests bounds.
//
// The piece list `occupants` lets move generation and evaluation visit the
// pieces without scanning the board. Between game moves it is compact and in
// ascending cell order; within a search slots never move: a captured piece
// leaves a 0 in its slot, and a promoted pawn's slot holds the new piece.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/cellsets.h"
#include "board/types.h"

constexpr int HISTORY_CAPACITY = 1000;  // key_history and quiet_plies_at

// Values of game_result.
constexpr int RESULT_NONE = 0;
constexpr int RESULT_STALEMATE = 1;
constexpr int RESULT_BLACK_MATES = 2;  // White is checkmated
constexpr int RESULT_WHITE_MATES = 3;  // Black is checkmated
constexpr int RESULT_FIFTY_MOVES = 4;
constexpr int RESULT_REPETITION = 5;

struct Position {
  int32_t cells[BOARD_CELLS];    // piece code of every cell
  int32_t touches[BOARD_CELLS];  // moves of the current line that left or entered each cell
  int32_t occupants[33];         // piece list: slot -> cell (0 for a captured piece); slot 0 unused
  int32_t slot_of[BOARD_CELLS];  // cell -> slot, 0 for empty and frame cells
  int32_t occupant_count;        // slots in use; only rebuild_occupants (and restore) change it
  int32_t to_move;               // WHITE or BLACK
  int32_t ep_target;             // cell passed over by the last double step, else 0
  int32_t white_king;            // cell of the white king
  int32_t black_king;            // cell of the black king
  int32_t castled_white;         // castle kind White made: 0, 1 or 2
  int32_t castled_black;         // castle kind Black made: 0, 3 or 4
  int32_t quiet_plies;           // half-moves since the last capture or pawn move
  int32_t quiet_plies_at[HISTORY_CAPACITY];  // quiet_plies saved by play_move, by cur_ply
  int32_t phase_pieces;  // knights, bishops, rooks and queens of both sides (14 at start)
  int32_t cur_ply;       // ply of the node being searched; 0 outside the search
  HashKey key_history[HISTORY_CAPACITY];  // key of the position before each move of the line
  int32_t key_history_len;                // entries of key_history in use
  HashKey pos_key;                        // key of the current position, kept incrementally
  int32_t game_result;  // 0 goes on, 1 stalemate, 2/3 White/Black mated, 4 fifty, 5 repetition
  // By piece code, the cells of the pieces that have a slot, as sets of the
  // 64 cells (rows OFFBOARD and EMPTY stay empty); kept with the piece list.
  CellSet piece_sets[PIECE_CODE_COUNT];
  CellSet occupied;  // the cells of all of them
  // The game's castlings by castle kind: CASTLINGS, or a Chess960 start's
  // (set with the position by read_fen). chess960 marks the second kind of
  // game, whose castling moves name the rook's cell.
  Castling castlings[5];
  int32_t chess960;
};

// The position and game state; changed by setup_new_game, rebuild_occupants,
// play_move, undo_move, the search's null move and a restored game. Each
// thread has its own: the game's is the main thread's, and a helper thread
// of the strong search copies it and searches on its copy.
extern thread_local constinit Position pos;

// The cells of the pieces of colour side (odd White), from the sets.
inline CellSet side_cells(int side) {
  CellSet cells = 0;
  for (int code = (side & 1) ? W_PAWN : B_PAWN; code < EMPTY; code += 2)
    cells |= pos.piece_sets[code];
  return cells;
}

extern const int32_t initial_board[BOARD_CELLS];

// Puts the position into the initial position of a new game; the front
// ends put back their own settings.
void setup_new_game();

// The standard game's castlings in pos.castlings, chess960 cleared.
void set_standard_castlings();

// Whether the right of castling c is still kept: a rook of the game's table
// and neither home cell touched.
inline bool castle_right_kept(const Castling& c) {
  return c.rook_from != 0 && pos.touches[c.king_from] == 0 && pos.touches[c.rook_from] == 0;
}

// The rest of setting up a game from a placement whose cells, touches,
// to_move, ep_target, king cells, quiet_plies and phase_pieces are set: no
// castling made yet, the game going on, the piece list rebuilt and the key
// history begun with the position's key.
void begin_game_state();

// Rebuilds occupants, slot_of and occupant_count from cells, and the sets
// from them. Pieces beyond the 32nd (only a damaged board has them) get no
// slot.
void rebuild_occupants();

// Rebuilds piece_sets and occupied from the piece list, for a position
// whose list was set without rebuild_occupants (a restored game).
void rebuild_piece_sets();

// Whether the two representations of the board agree: every piece on the
// cells is in its set and has a slot of the piece list that points back at
// it (slot_of), no other cell has a slot or a bit, the frame holds
// OFFBOARD, each king cell holds its king, and, with with_key, the key is
// the one computed from scratch. Only a damaged board with more than 32
// pieces has pieces without a slot; their key is then not checked.
bool position_ok(bool with_key = true);

// Debug and sanitizer builds define GRELM_CHECKS: the board is checked
// after every move made and taken back, so that a fault in either
// representation shows at the move that made it.
#ifdef GRELM_CHECKS
constexpr bool POSITION_CHECKS = true;
#else
constexpr bool POSITION_CHECKS = false;
#endif

// Writes what failed and aborts: a check build's assertion.
[[noreturn]] void position_check_failed(const char* after);

inline void check_position(const char* after, bool with_key = true) {
  if constexpr (POSITION_CHECKS) {
    if (!position_ok(with_key)) position_check_failed(after);
  }
}

// Prints the board, from White's side when side is odd, else from Black's.
void print_diagram(FILE* stream, int side);
