// The engine's use of the opening book during a game.
#pragma once

#include "board/types.h"

// The book move for the current position, or NULL_MOVE when the book is off,
// the game is past its opening, or the book has nothing. A book that cannot
// be opened or holds no entries is reported on standard error and turned
// off, so the user hears of it once, until the book is turned on again.
Move book_pick();

// Seeds the generator behind the book's random choice. Engines started in
// the same second must not all play the same book line, so the seed mixes
// the system's random source, the nanosecond clock and the process id.
void seed_book_choice();

// The book's heaviest move for the current position, for a hint; NULL_MOVE
// when book_pick could not answer. Draws nothing and, unlike book_pick,
// leaves the book on whatever the file holds.
Move book_hint();

// Writes the book moves of the current position with their shares, for
// xboard's "bk": each line begins with a blank and an empty line ends the
// text. Draws nothing and changes nothing.
void print_book_moves();
