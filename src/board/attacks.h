// Attack tests and the legality test of a move just made.
#pragma once

#include "board/types.h"

// True when a piece of the colour (lowest bit: odd White) attacks the cell.
bool attacked_by(int cell, int colour);

// True when the king of the side to move is attacked.
bool mover_in_check();

// Called after play_move(list, index): true when that move was legal.
bool leaves_king_safe(const Move* list, int index);

// The step (one of +-1, +-11, +-12, +-13) that leads from one playing cell to
// the other along a rank, file or diagonal; 0 when they share none.
int line_direction(int from, int to);

// The same answer as play_move, leaves_king_safe and undo_move would give for
// a generated move of the current position, found without making it. king is
// the cell of the mover's king and in_check whether it is attacked now.
// Changes nothing (it moves pieces on the cells for a moment and back).
bool legal_before_move(const Move& move, int king, bool in_check);
