// The book builder: replays the games of a PGN file with the program's own
// algebraic reader, counts the positions after the first plies of each game
// in a table kept in home order, and writes those seen at least twice.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "console/console.h"
#include "hash/zobrist.h"
#include "util/safe_file.h"

static_assert(sizeof(BookRecord) == BOOK_RECORD_BYTES, "the table holds records of 12 bytes");

BookBuilder book_builder;

namespace {

constexpr int TOKEN_CAPACITY = 256;  // a token keeps at most 255 characters

// Reads a PGN file token by token, the way the "%s" and "%*[^\n]" scanf
// conversions do, through a buffer of its own.
class PgnReader {
 public:
  explicit PgnReader(FILE* file) : file_(file) {}

  bool at_end() const { return ended_ || failed_; }
  bool failed() const { return failed_; }

  // Skips white space and reads the next run of other characters into token,
  // keeping the first 255 of them; overlong tells whether there were more.
  // The white space after the token stays unread. False at the end of the file.
  bool next_token(char* token, bool& overlong) {
    int c;
    do {
      c = next();
    } while (c != EOF && is_space(c));
    if (c == EOF) return false;
    int length = 0;
    overlong = false;
    while (c != EOF && !is_space(c)) {
      if (length < TOKEN_CAPACITY - 1)
        token[length++] = static_cast<char>(c);
      else
        overlong = true;
      c = next();
    }
    if (c != EOF) --pos_;  // leave the white space for the next read
    token[length] = '\0';
    return true;
  }

  // Skips to the line feed that ends the current line, leaving it unread.
  void skip_line() {
    int c;
    do {
      c = next();
    } while (c != EOF && c != '\n');
    if (c != EOF) --pos_;
  }

 private:
  static bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  int next() {
    if (pos_ == len_) {
      if (ended_ || failed_) return EOF;
      len_ = fread(buffer_, 1, sizeof buffer_, file_);
      pos_ = 0;
      if (len_ == 0) {
        if (ferror(file_))
          failed_ = true;
        else
          ended_ = true;
        return EOF;
      }
    }
    return buffer_[pos_++];
  }

  FILE* file_;
  unsigned char buffer_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  bool ended_ = false, failed_ = false;
};

enum class Section { start, tags, moves };

void add_capped(uint32_t& counter) {
  if (counter != BOOK_COUNT_MAX) ++counter;
}

uint32_t home_of(const HashKey& key) { return key.low & book_mask; }

}  // namespace

bool pgn_number(const char* token) {
  // Move numbers and results take the short way: digits ending the token, or
  // followed by dots only, or by '-' or '/', which cannot continue a decimal
  // number, so sscanf could only read the digits (and a dot) and succeed.
  const char* c = token;
  while (*c >= '0' && *c <= '9') ++c;
  if (c != token) {
    if (*c == '\0' || *c == '-' || *c == '/') return true;
    if (*c == '.') {
      while (*c == '.') ++c;
      if (*c == '\0') return true;
    }
  }
  float number;
  return sscanf(token, "%e", &number) == 1;
}

bool book_alloc() {
  book_mask = BOOK_SLOTS - 1;
  // calloc hands out zeroed memory, which the table needs as its start state.
  book_builder.book_table = static_cast<BookRecord*>(calloc(BOOK_SLOTS, sizeof(BookRecord)));
  if (!book_builder.book_table) {
    fprintf(stderr, "Couldn't allocate memory for book hash tables!\n");
    return false;
  }
  const unsigned long bytes = static_cast<unsigned long>(BOOK_SLOTS) * sizeof(BookRecord);
  printf("\nBook Creation Memory Allocation:\n");
  printf("%lu book hash entries * %lu bytes/entry = %lu kb of RAM\n",
         static_cast<unsigned long>(BOOK_SLOTS), static_cast<unsigned long>(sizeof(BookRecord)),
         bytes / 1024);
  return true;
}

void book_add() {
  BookRecord* table = book_builder.book_table;
  const HashKey key = pos.pos_key;
  const uint32_t home = home_of(key);
  // The table does not wrap: a run blocked by another home, or by the last
  // slot, drops the position and counts the occurrence as a collision.
  for (uint32_t i = home;; ++i) {
    BookRecord& slot = table[i];
    if (slot.count == 0) {
      slot.key = key;
      slot.count = 1;
      return;
    }
    if (slot.key == key) {
      add_capped(slot.count);
      return;
    }
    if (home_of(slot.key) != home || i == BOOK_SLOTS - 1) {
      add_capped(book_builder.book_collisions);
      return;
    }
  }
}

void book_progress(uint32_t games) {
  if (games == 0) return;
  if (games % 100 == 0) printf(".");
  if (games % 5000 == 0) printf(" (%lu)\n", static_cast<unsigned long>(games));
  if (games % 100 == 0) fflush(stdout);
}

PgnOutcome book_read_pgn(FILE* pgn, int max_ply, uint32_t& games) {
  const auto reader_storage = std::make_unique<PgnReader>(pgn);  // large buffer: off the stack
  PgnReader& reader = *reader_storage;

  char token[TOKEN_CAPACITY];
  bool recording = true;
  Section section = Section::start;
  for (;;) {
    if (reader.at_end()) break;
    if (games == BOOK_COUNT_MAX) return PgnOutcome::game_limit;
    bool overlong = false;
    if (!reader.next_token(token, overlong)) continue;

    if (looks_like_tag(token)) {
      reader.skip_line();
      if (section != Section::tags) {
        ++games;
        book_progress(games);
        if (section == Section::moves) {
          setup_new_game();
          recording = true;
        }
      }
      section = Section::tags;
      continue;
    }

    section = Section::moves;
    // Only a whole token can be a move: the cut end of a longer one never is.
    if (!overlong && san_syntax_ok(token)) {
      if (!recording) continue;
      Move move[1] = {read_san(token)};
      if (!move_is_set(move[0])) {
        recording = false;
        continue;
      }
      play_move(move, 0);
      rebuild_occupants();
      if (pos.key_history_len > max_ply)
        recording = false;
      else
        book_add();
      continue;
    }
    if (pgn_number(token)) continue;
    if (!overlong &&
        (strcmp(token, "ep") == 0 || strcmp(token, "e.p.") == 0 || strcmp(token, "*") == 0))
      continue;
    printf("Unexpected input: %s%s\n", token, overlong ? "..." : "");
  }
  return reader.failed() ? PgnOutcome::read_error : PgnOutcome::finished;
}

void book_report() {
  uint32_t found = 0, over_100 = 0, over_50 = 0, over_10 = 0, over_1 = 0, once = 0;
  const BookRecord* table = book_builder.book_table;
  for (uint32_t i = 0; i < BOOK_SLOTS; ++i) {
    const uint32_t c = table[i].count;
    if (c == 0) continue;
    add_capped(found);
    if (c > 100)
      add_capped(over_100);
    else if (c > 50)
      add_capped(over_50);
    else if (c > 10)
      add_capped(over_10);
    else if (c > 1)
      add_capped(over_1);
    else
      add_capped(once);
  }
  auto lu = [](uint32_t v) { return static_cast<unsigned long>(v); };
  printf("\nBook Hash Table Report\n");
  printf("(Counter max is %lu)\n\n", lu(BOOK_COUNT_MAX));
  printf("Positions found: %lu\n", lu(found));
  printf("Number of Hash Collisions: %lu\n", lu(book_builder.book_collisions));
  printf("Positions occuring > 100 times: %lu\n", lu(over_100));
  printf("50 < Positions occuring <= 100 times: %lu\n", lu(over_50));
  printf("10 < Positions occuring <= 50 times: %lu\n", lu(over_10));
  printf("1 < Positions occuring <= 10 times: %lu\n", lu(over_1));
  printf("Positions occuring 1 time: %lu\n", lu(once));
}

bool book_write(const char* path) {
  // The whole book is made in memory and replaces the old one only once every
  // byte is safely written (see replace_file).
  const BookRecord* table = book_builder.book_table;
  uint32_t records = 0;
  for (uint32_t i = 0; i < BOOK_SLOTS; ++i) records += table[i].count > 1 ? 1 : 0;
  const size_t size = size_t{records} * BOOK_RECORD_BYTES + 4;
  std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[size]);
  WriteOutcome written{WriteStatus::NOT_WRITTEN, ENOMEM};
  if (image) {
    unsigned char* at = image.get();
    for (uint32_t i = 0; i < BOOK_SLOTS; ++i) {
      if (table[i].count <= 1) continue;
      encode_book_record(table[i], at);
      at += BOOK_RECORD_BYTES;
    }
    for (int shift = 0; shift < 32; shift += 8)
      *at++ = static_cast<unsigned char>(records >> shift);
    written = replace_file(path, image.get(), size);
  }
  if (written.status == WriteStatus::NOT_OPENED) {
    fprintf(stderr, "Couldn't open file %s for writing!\n", path);
    return false;
  }
  if (written.status != WriteStatus::WRITTEN) {
    fprintf(stderr, "Couldn't write book file %s: %s; any earlier book is left as it was.\n", path,
            strerror(written.error));
    return false;
  }

  printf("\nBook File Creation:\n");
  printf("%lu book entries * %u bytes/entry ~= %lu kb book size\n",
         static_cast<unsigned long>(records), static_cast<unsigned>(BOOK_RECORD_BYTES),
         static_cast<unsigned long>(records) * BOOK_RECORD_BYTES / 1024);
  return true;
}

void book_release() {
  free(book_builder.book_table);
  book_builder.book_table = nullptr;
}

void book_exit(int status) {
  book_release();
  exit_program(status);
}

void build_book(const char* pgn_path, int max_ply) {
  FILE* pgn = fopen(pgn_path, "r");
  if (!pgn) {
    fprintf(stderr, "Couldn't open file %s!\n", pgn_path);
    exit_program(1);
  }
  seed_zobrist();
  if (!book_alloc()) {
    fclose(pgn);
    book_exit(1);
  }
  setup_new_game();

  printf("\nMaking a new book from input file %s.\n", pgn_path);
  printf("(Max book ply of %d)\n", max_ply);
  printf("(Each \".\" represents 100 games processed)\n\n");

  uint32_t games = 0;
  const PgnOutcome outcome = book_read_pgn(pgn, max_ply, games);
  fclose(pgn);
  if (outcome == PgnOutcome::game_limit) {
    fprintf(stderr, "Game count has reached %lu, exiting..\n",
            static_cast<unsigned long>(BOOK_COUNT_MAX));
    book_exit(1);
  }
  if (outcome == PgnOutcome::read_error) {
    fprintf(stderr, "Error reading file %s; no book written.\n", pgn_path);
    book_exit(1);
  }
  printf("\n\nTotal games found: %lu\n", static_cast<unsigned long>(games));
  book_report();
  if (!book_write("grelm.obk")) book_exit(1);
  book_exit(0);
}
