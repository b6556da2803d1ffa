// The opening book: its lookup during play and its builder.
#pragma once

#include <cstdint>

#include "board/types.h"

// Home slot mask: key.low AND book_mask orders the file and the builder's table.
extern uint32_t book_mask;

// A book move for the current position, or NULL_MOVE.
Move book_pick();

// Builds "grelm.obk" from a PGN file and ends the process.
[[noreturn]] void build_book(const char* pgn_path, int max_ply);
