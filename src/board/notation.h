// Coordinate and algebraic move notation.
#pragma once

#include "board/types.h"

// Writes "e2e4", "e7e8q" and the like; "xxxx" for a move off the board.
// text has room for at least six characters.
void coord_text(const Move& move, char* text);

// "O-O" or "O-O-O" for a castling move (xboard's form of Chess960's),
// nullptr for any other move.
const char* castle_san(const Move& move);

// True when the first four characters are letter, digit, letter, digit.
bool looks_like_coord(const char* text);

// Finds the legal move of the current position whose coordinate text is
// exactly text; copies it into move and returns true, else leaves move alone.
bool find_coord_move(const char* text, Move& move);

// Algebraic reader: the single legal move that text describes, or NULL_MOVE.
Move read_san(const char* text);

// True when the whole text has the shape of an algebraic move.
bool san_syntax_ok(const char* text);

// True when the first character that is not white space is '['.
bool looks_like_tag(const char* text);

bool is_file_letter(int c);
bool is_rank_digit(int c);
bool is_capture_mark(int c);
bool is_check_mark(int c);
bool is_castle_letter(int c);

// The piece kind (types.h) of a piece letter, NO_KIND for any other; a small
// b is the b file, not a bishop.
int piece_of_letter(int c);
