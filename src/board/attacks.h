// Attack tests and the legality test of a move just made.
#pragma once

#include "board/types.h"

// True when a piece of the colour (lowest bit: odd White) attacks the cell.
bool attacked_by(int cell, int colour);

// True when the king of the side to move is attacked.
bool mover_in_check();

// Called after play_move(list, index): true when that move was legal.
bool leaves_king_safe(const Move* list, int index);
