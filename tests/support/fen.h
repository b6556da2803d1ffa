// Position set-up from FEN, for tests, benchmarks and the developer tool.
//
// Every playing cell whose content differs from the initial position gets
// touches 1, all others 0; each castling right the FEN names, with king and
// rook on their home cells, clears both cells' touches; each right it does
// not name marks that rook's home cell touched.
//
// Refused: a malformed field, not exactly one king a side, more than sixteen
// pieces a side, a pawn on rank 1 or 8, an en-passant cell without the pawn
// that passed over it, and the side that just moved standing in check. The
// half-move and full-move fields may be left out.
#pragma once

// Draws the Zobrist tables unless this process has drawn them already.
void ensure_keys_drawn();

// Sets up the position; returns false and leaves the position as it was on a
// bad FEN.
bool set_position_from_fen(const char* fen);
