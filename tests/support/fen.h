// Position set-up from FEN for the tests, the benchmarks and the developer
// tool: the engine's reader, with the key tables drawn first.
#pragma once

#include <string>

#include "board/fen.h"

// Draws the Zobrist tables unless this process has drawn them already.
void ensure_keys_drawn();

// Sets up the position (a Chess960 game's with chess960); returns false and
// leaves the position as it was on a bad FEN.
bool set_position_from_fen(const char* fen, bool chess960 = false);

// The same position with the colours exchanged: ranks mirrored, cases
// swapped, the other side to move, no castling or en-passant field.
std::string mirror_fen(const std::string& fen);
