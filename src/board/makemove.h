// Making and taking back moves in place, with the incremental key.
//
// undo_move restores neither pos_key nor ep_target: every caller that takes a
// move back saves both before play_move and puts them back afterwards.
#pragma once

#include "board/types.h"

// Makes list[index]; writes its captured_slot.
void play_move(Move* list, int index);

// Takes back list[index], the move last made, with cur_ply as it was then.
void undo_move(Move* list, int index);
