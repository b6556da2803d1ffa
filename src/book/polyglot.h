// Polyglot opening books: the format many published books come in.
//
// A polyglot book is a run of 16-byte entries, every number stored highest
// byte first: a 64-bit position key, a 16-bit move, a 16-bit weight and a
// 32-bit learning field. The entries are sorted by key; the moves of one
// position stand together. Keys come from polyglot's own table of 781 random
// numbers, not from this program's keys.
#pragma once

#include <cstdint>
#include <cstdio>

#include "book/book.h"

constexpr int POLYGLOT_ENTRY_BYTES = 16;

// The polyglot key of the current position.
uint64_t polyglot_key();

// The coordinate text of a polyglot move in the current position ("e1g1" for
// the castling polyglot writes as e1h1); false for a move no position has.
// text has room for six characters.
bool polyglot_move_text(uint16_t move, char* text);

// Whether the first entries of an open file look like a polyglot book's:
// sorted by key, with moves between two squares and some weight.
bool polyglot_looks_right(FILE* file);

// The moves of the current position in an open polyglot book, with their
// weights, in the book's order; false when the file cannot be read as one.
bool polyglot_choices(FILE* file, BookChoices& choices);

// The moves of the current position in an open polyglot book, picked at
// random with probability weight / total weight. Draws exactly one rand()
// when the file holds an entry.
BookAnswer polyglot_pick(FILE* file);
