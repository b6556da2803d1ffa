// Placeholder until the book lands.
#include "book/book.h"

#include "console/console.h"

uint32_t book_mask = (1u << 21) - 1;

Move book_pick() { return NULL_MOVE; }
void build_book(const char*, int) { exit_program(0); }
