// Reading a position from FEN.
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

#include <cstdint>

// The outcome of read_fen: error is nullptr on success, else a short
// description of what was refused (a string literal, never freed).
struct FenResult {
  const char* error;
  bool ok() const { return error == nullptr; }
};

// Sets up pos from the text, which the caller has drawn the key tables for.
// Prints nothing; on an error the position is left exactly as it was. With
// chess960 the position is a Chess960 game's: its castling field is read as
// Shredder-FEN or X-FEN (see fen.cpp) and sets the game's castlings.
FenResult read_fen(const char* fen, bool chess960 = false);

// Writes the FEN of the current position into text (at least FEN_CAPACITY
// characters). A Chess960 game's castling field is X-FEN: K, Q, k or q for a
// right of the outermost rook on its side, the rook's file letter otherwise.
// The full-move number counts from 1 at the game's first position.
constexpr int FEN_CAPACITY = 96;
void write_fen(char* text);

// The FEN of start position number n (0..959) of Chess960's standard
// numbering, where 518 is the standard game's; false for another number.
bool chess960_start_fen(int n, char* text);

// The FEN letter of a piece code, '\0' for anything that is not a piece.
char fen_letter(int32_t piece);
