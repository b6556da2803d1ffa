// The opening book: its lookup during play and its builder.
//
// The book file is N records of 12 bytes followed by N as a 4-byte trailer,
// every number an unsigned 32-bit little-endian value. Records are ordered by
// their home, key.low AND book_mask; records sharing a home stand together in
// the order the builder first met them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/types.h"

constexpr uint32_t BOOK_SLOTS = 1u << 21;  // slots of the builder's table
constexpr int BOOK_RECORD_BYTES = 12;
constexpr int BOOK_MAX_PLY = 40;  // the lookup and the builder's limit
constexpr uint32_t BOOK_COUNT_MAX = 4294967295u;

// Home slot mask: key.low AND book_mask orders the file and the builder's table.
// Set at start-up and by the builder; a file is only searchable with the value
// it was built with.
extern uint32_t book_mask;

// One position of the book: its key and how often the builder saw it.
struct BookRecord {
  HashKey key;
  uint32_t count;
};

// The 12 bytes of a record as the file holds them.
inline void encode_book_record(const BookRecord& record, unsigned char* bytes) {
  const uint32_t fields[3] = {record.key.low, record.key.high, record.count};
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 4; ++b) bytes[4 * f + b] = static_cast<unsigned char>(fields[f] >> (8 * b));
}

inline uint32_t decode_u32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline BookRecord decode_book_record(const unsigned char* bytes) {
  return BookRecord{{decode_u32(bytes), decode_u32(bytes + 4)}, decode_u32(bytes + 8)};
}

// ---- Lookup ----

// A book move for the current position, or NULL_MOVE when the book is off,
// missing, the game is past its opening or no child position is in the book.
// Opens and closes book_path; draws exactly one rand() whenever it opened the
// file. Leaves the position as it found it.
Move book_pick();

// Count of the record whose key is pos_key in the open book file, 0 when
// there is none. Ends the process when the file has no records.
uint32_t book_probe(FILE* file);

// ---- Builder ----

// The builder's counting table; allocated by book_alloc for one book run.
// Slot i holds a position whose home is i or whose run of equal homes reaches
// i, so homes never decrease along the slots.
struct BookBuilder {
  BookRecord* book_table = nullptr;  // BOOK_SLOTS slots; count 0 marks a free slot
  uint32_t book_collisions = 0;      // occurrences that found no slot; stops at BOOK_COUNT_MAX
};

extern BookBuilder book_builder;

// How a pass over a PGN file ended.
enum class PgnOutcome { finished, game_limit, read_error };

// Builds "grelm.obk" in the working directory from a PGN file and ends the
// process: status 0 when the book is written, 1 on any failure.
[[noreturn]] void build_book(const char* pgn_path, int max_ply);

// The steps of build_book, usable by tests and benchmarks without ending the
// process. book_alloc returns false when there is no memory (message printed);
// book_read_pgn replays the games of an open PGN file from the current
// position, counting positions up to max_ply, with games as the running game
// count; book_write writes the table to path via a temporary file and returns
// false, with a message on stderr and any earlier file untouched, on failure.
// Whether the token reads as a number for sscanf's "%e", as the C library
// decides (so "1-0", "23...", "nan" and "Nanjing" do, and "0x" does not).
bool pgn_number(const char* token);
bool book_alloc();
void book_add();
void book_progress(uint32_t games);
PgnOutcome book_read_pgn(FILE* pgn, int max_ply, uint32_t& games);
void book_report();
bool book_write(const char* path);
void book_release();
[[noreturn]] void book_exit(int status);
