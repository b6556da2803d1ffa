// Position set-up from FEN, for tests, benchmarks and the developer tool.
//
// Every playing cell whose content differs from the initial position gets
// touches 1, all others 0; each castling right the FEN names, with king and
// rook on their home cells, clears both cells' touches; each right it does
// not name marks that rook's home cell touched.
#pragma once

// Sets up the position; returns false (position unspecified) on a bad FEN.
bool set_position_from_fen(const char* fen);
