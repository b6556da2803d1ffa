// The opening book: its lookup during play and its builder.
//
// The book file is N records of 12 bytes followed by N as a 4-byte trailer,
// every number an unsigned 32-bit little-endian value. Records are ordered by
// their home, key.low AND book_mask; records sharing a home stand together in
// the order the builder first met them.
#pragma once

#include <cstddef>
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

// The home slot of a key.
inline uint32_t book_home(const HashKey& key) { return key.low & book_mask; }

// One position of the book: its key and how often the builder saw it.
struct BookRecord {
  HashKey key;
  uint32_t count;
};

inline void encode_u32(uint32_t value, unsigned char* bytes) {
  for (int b = 0; b < 4; ++b) bytes[b] = static_cast<unsigned char>(value >> (8 * b));
}

// The 12 bytes of a record as the file holds them.
inline void encode_book_record(const BookRecord& record, unsigned char* bytes) {
  encode_u32(record.key.low, bytes);
  encode_u32(record.key.high, bytes + 4);
  encode_u32(record.count, bytes + 8);
}

inline uint32_t decode_u32(const unsigned char* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline BookRecord decode_book_record(const unsigned char* bytes) {
  return BookRecord{{decode_u32(bytes), decode_u32(bytes + 4)}, decode_u32(bytes + 8)};
}

// ---- Lookup ----

// Size of an open file in bytes; -1 when it cannot be told.
long book_file_size(FILE* file);

// Reads size bytes at offset of an open file; false unless all of them came.
bool read_book_bytes(FILE* file, uint64_t offset, unsigned char* bytes, size_t size);

// How a lookup ended.
enum class BookStatus {
  found,    // move is a book move of the position
  nothing,  // the book has no move for the position
  missing,  // the file cannot be opened, or is a named pipe
  empty,    // the file holds no entries, cannot be read as a book, or is
            // a directory or a device
};

struct BookAnswer {
  BookStatus status;
  Move move;  // NULL_MOVE unless found
};

// Looks the current position up in the book file at path: Grelm's own book,
// or a polyglot book (recognised by a ".bin" name or by its content), and
// picks a move at random, weighted by the book's counts or weights. Draws
// exactly one rand() whenever the file opened as a book with entries; nothing
// else of the program's state changes. Opens and closes the file.
BookAnswer book_lookup(const char* path);

// The moves a book offers in the current position, with their weights.
struct BookChoices {
  int count = 0;
  Move moves[MOVE_LIST_CAPACITY];
  uint32_t weights[MOVE_LIST_CAPACITY];
};

// The moves of the current position in the book file at path, as
// book_lookup would choose among them: in Grelm's own books heaviest first,
// in polyglot books in the book's order. Draws nothing and changes nothing;
// the status is book_lookup's (found when there is a move).
BookStatus book_choices(const char* path, BookChoices& choices);

// Count of the record whose key is pos_key in an open book file of Grelm's
// own kind, 0 when there is none or the file holds no records.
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

// What a pass over a PGN file counted.
struct PgnTally {
  uint32_t games = 0;      // games found, stops at BOOK_COUNT_MAX
  uint32_t set_up = 0;     // games passed over: their tags set up another position
  uint32_t cut_short = 0;  // games read only up to an illegal or unreadable move
};

// Why a book run failed, if it did.
enum class BookError {
  none,
  pgn_unopened,      // the PGN file cannot be opened
  no_memory,         // the table cannot be allocated
  game_limit,        // the game count reached BOOK_COUNT_MAX
  pgn_unread,        // reading the PGN file failed
  nothing_repeated,  // no position was seen twice: no book to write
  book_unopened,     // the book file cannot be created
  book_unwritten,    // writing or replacing the book file failed
};

struct BookRun {
  BookError error = BookError::none;
  int error_number = 0;   // errno of a failed book write
  bool pgn_read = false;  // the PGN file was read to its end
  PgnTally tally;
};

// Builds the book file book_path (the console passes "grelm.obk") from a PGN
// file, printing the builder's progress and reports on standard output and
// each move that cannot be played, with its game, on standard error. The
// run's failures are returned, not printed; an existing book file is
// replaced only by a complete new one.
BookRun build_book(const char* pgn_path, int max_ply, const char* book_path);

// Whether the token reads as a number for sscanf's "%e", as the C library
// decides (so "1-0", "23...", "nan" and "Nanjing" do, and "0x" does not).
bool pgn_number(const char* token);

// The steps of build_book, usable by tests and benchmarks. book_alloc
// returns false when there is no memory; book_read_pgn replays the games of
// an open PGN file (the first from the current position, every later one
// from the initial position), reading moves in algebraic notation or, where
// that fails, in long algebraic coordinate notation, counting positions up to
// max_ply, with tally.games as the running game count; book_report prints the
// table report and returns the number of positions seen more than once;
// book_write writes the table to path via a temporary file, leaving any
// earlier file untouched on failure.
bool book_alloc();
void book_add();
void book_progress(uint32_t games);
PgnOutcome book_read_pgn(FILE* pgn, int max_ply, PgnTally& tally);
uint32_t book_report();
BookError book_write(const char* path, int& error_number);
void book_release();
