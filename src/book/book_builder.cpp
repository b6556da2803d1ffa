// The book builder: replays the games of a PGN file with the program's own
// algebraic reader, counts the positions after the first plies of each game
// in a table kept in home order, and writes those seen at least twice.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "board/makemove.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "book/pgn_reader.h"
#include "hash/zobrist.h"
#include "util/safe_file.h"

static_assert(sizeof(BookRecord) == BOOK_RECORD_BYTES, "the table holds records of 12 bytes");

BookBuilder book_builder;

namespace {

// Where the reader stands: between games (at the start, or after a result),
// in a game's tags, or in its movetext.
enum class Section { between, tags, moves };

void add_capped(uint32_t& counter) {
  if (counter != BOOK_COUNT_MAX) ++counter;
}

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
  if (!book_builder.book_table) return false;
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
  const uint32_t home = book_home(key);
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
    if (book_home(slot.key) != home || i == BOOK_SLOTS - 1) {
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

namespace {

// What a movetext word is, once move numbers and annotations are seen through.
enum class WordKind { move, number, result, ignored, unexpected };

// A game's termination marker.
bool is_result(const char* word) {
  return strcmp(word, "1-0") == 0 || strcmp(word, "0-1") == 0 || strcmp(word, "1/2-1/2") == 0 ||
         strcmp(word, "*") == 0;
}

// Length of a move number at the start of word ("12." or "3..."), 0 if none.
size_t move_number_length(const char* word) {
  const char* c = word;
  while (*c >= '0' && *c <= '9') ++c;
  if (c == word || *c != '.') return 0;
  while (*c == '.') ++c;
  return static_cast<size_t>(c - word);
}

// A suffix annotation standing alone: "!", "?", "!!", "??", "!?" or "?!".
bool is_annotation(const char* word) {
  auto mark = [](char c) { return c == '!' || c == '?'; };
  return mark(word[0]) && (word[1] == '\0' || (mark(word[1]) && word[2] == '\0'));
}

// A numeric annotation glyph: "$" and digits.
bool is_nag(const char* word) {
  if (word[0] != '$' || word[1] == '\0') return false;
  for (const char* c = word + 1; *c; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// The long algebraic forms of coordinate-notation exports, for words the
// algebraic reader cannot play: an optional piece letter, the from and to
// cells with "-", "x" or ":" between them, a promotion letter with or
// without "=", then check marks and an en-passant mark in either order:
// "g1f3", "Ng1-f3", "Nf3xe5", "e1g1", "e7e8q", "a4b3ep+". Writes the
// coordinate text of the move ("e7e8q") into coord, which has room for six
// characters, and the piece letter's kind (NO_KIND when there is none).
bool parse_long_move(const char* s, char* coord, int& kind) {
  kind = NO_KIND;
  if (s[0] >= 'A' && s[0] <= 'Z') {
    kind = piece_of_letter(s[0]);
    if (kind == NO_KIND) return false;
    ++s;
  }
  if (!is_file_letter(s[0]) || !is_rank_digit(s[1])) return false;
  const char* to = is_capture_mark(s[2]) ? s + 3 : s + 2;
  if (!is_file_letter(to[0]) || !is_rank_digit(to[1])) return false;
  const char* p = to + 2;
  if (*p == '=') ++p;
  char promotion = '\0';
  const int promoted = piece_of_letter(*p);
  if (promoted != NO_KIND && promoted != KING) {
    promotion = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
    ++p;
  } else if (*p == 'b') {
    promotion = 'b';  // a small b is a bishop only here
    ++p;
  } else if (p[-1] == '=') {
    return false;
  }
  bool passant = false;
  for (;;) {
    if (is_check_mark(*p)) {
      ++p;
    } else if (!passant && strncmp(p, "e.p.", 4) == 0) {
      p += 4;
      passant = true;
    } else if (!passant && strncmp(p, "ep", 2) == 0) {
      p += 2;
      passant = true;
    } else {
      break;
    }
  }
  if (*p != '\0') return false;
  coord[0] = s[0];
  coord[1] = s[1];
  coord[2] = to[0];
  coord[3] = to[1];
  coord[4] = promotion;
  coord[5] = '\0';
  return true;
}

bool long_syntax_ok(const char* text) {
  char coord[6];
  int kind;
  return parse_long_move(text, coord, kind);
}

// The legal move a long algebraic text names, NULL_MOVE if none: its piece
// letter, when given, must be the piece on the from cell.
Move read_long_move(const char* text) {
  char coord[6];
  int kind;
  Move move = NULL_MOVE;
  if (!parse_long_move(text, coord, kind) || !find_coord_move(coord, move)) return NULL_MOVE;
  if (kind != NO_KIND && kind_of(pos.cells[move.from]) != kind) return NULL_MOVE;
  return move;
}

// The move inside a word that is not one as it stands: "1.e4", "12...Nf6",
// "e4!", "Nf3?!". Copies it into buffer and returns true when there is one.
// Kept out of line: clean files never get here.
[[gnu::cold, gnu::noinline]] bool move_inside(const char* word, char* buffer) {
  const char* rest = word + move_number_length(word);
  size_t length = strlen(rest);
  for (int marks = 0;
       marks < 2 && length > 1 && (rest[length - 1] == '!' || rest[length - 1] == '?'); ++marks)
    --length;
  if (rest == word && rest[length] == '\0') return false;
  memcpy(buffer, rest, length);
  buffer[length] = '\0';
  return san_syntax_ok(buffer) || long_syntax_ok(buffer);
}

// Classifies word; for a move, move_text is set to the text to read as one:
// the word itself, or the move inside it copied into buffer.
WordKind classify_word(const char* word, bool overlong, char* buffer, const char*& move_text) {
  // Only a whole word can be a move: the cut end of a longer one never is.
  if (!overlong) {
    if (san_syntax_ok(word)) {
      move_text = word;
      return WordKind::move;
    }
    // A bare move number, the commonest word after moves, takes the short way.
    const size_t number = move_number_length(word);
    if (number != 0 && word[number] == '\0') return WordKind::number;
    if (is_result(word)) return WordKind::result;
    if (long_syntax_ok(word)) {
      move_text = word;
      return WordKind::move;
    }
    if (move_inside(word, buffer)) {
      move_text = buffer;
      return WordKind::move;
    }
    if (is_annotation(word) || is_nag(word)) return WordKind::ignored;
  }
  if (pgn_number(word)) return WordKind::ignored;
  if (!overlong && (strcmp(word, "ep") == 0 || strcmp(word, "e.p.") == 0)) return WordKind::ignored;
  return WordKind::unexpected;
}

// The tags whose values say where a game starts.
bool start_tag(const char* name) { return strcmp(name, "SetUp") == 0 || strcmp(name, "FEN") == 0; }

// A game whose tags put another position on the board than the initial one.
bool sets_up_position(const char* name, const char* value) {
  if (strcmp(name, "SetUp") == 0) return strcmp(value, "1") == 0;
  if (strcmp(name, "FEN") == 0) {
    static const char initial[] = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
    return strncmp(value, initial, sizeof initial - 1) != 0;
  }
  return false;
}

}  // namespace

PgnOutcome book_read_pgn(FILE* pgn, int max_ply, PgnTally& tally) {
  const auto reader_storage =
      std::make_unique<PgnReader>(pgn, start_tag);  // large buffer: off the stack
  PgnReader& reader = *reader_storage;

  char buffer[PGN_WORD_CAPACITY];
  const char* move_text = nullptr;
  bool recording = true;  // the moves of this game are still replayed
  bool set_up = false;    // this game's tags set up another position
  Section section = Section::between;
  // A game begins at its first tag, or without tags at its first move, move
  // number or result, and ends at its result or at the next game's tags.
  auto begin_game = [&tally]() {
    ++tally.games;
    book_progress(tally.games);
  };
  for (;;) {
    if (tally.games == BOOK_COUNT_MAX) return PgnOutcome::game_limit;
    const PgnItem item = reader.next();
    if (item == PgnItem::end) break;

    if (item == PgnItem::tag) {
      if (section != Section::tags) {
        begin_game();
        if (section == Section::moves) {
          setup_new_game();
          recording = true;
        }
        set_up = false;
      }
      section = Section::tags;
      if (!set_up && sets_up_position(reader.tag_name(), reader.tag_value())) {
        set_up = true;
        recording = false;
        add_capped(tally.set_up);
      }
      continue;
    }

    const char* word = reader.word();
    const WordKind kind = classify_word(word, reader.word_overlong(), buffer, move_text);
    if (kind == WordKind::move || kind == WordKind::number || kind == WordKind::result) {
      if (section == Section::between) begin_game();
      section = Section::moves;
    } else if (section == Section::tags) {
      section = Section::moves;
    }
    switch (kind) {
      case WordKind::move: {
        if (!recording) break;
        // Algebraic first: a word that reads as an algebraic move is one.
        Move move[1] = {read_san(move_text)};
        if (!move_is_set(move[0])) move[0] = read_long_move(move_text);
        if (!move_is_set(move[0])) {
          // The rest of the game is passed over, so this counts it once.
          recording = false;
          add_capped(tally.cut_short);
          const int32_t ply = pos.key_history_len;
          fprintf(stderr,
                  "Game %lu: move %d%s %s cannot be played; the rest of the game is passed over.\n",
                  static_cast<unsigned long>(tally.games), ply / 2 + 1, ply % 2 ? "..." : ".",
                  move_text);
          break;
        }
        // The piece list is left with the holes of captured pieces, as in a
        // line of the search: the keys do not depend on its order, and move
        // generation passes over the holes more cheaply than a rebuild.
        play_move(move, 0);
        if (pos.key_history_len > max_ply)
          recording = false;
        else
          book_add();
        break;
      }
      case WordKind::result:
        // The next game starts from the initial position, tags or none.
        setup_new_game();
        recording = true;
        set_up = false;
        section = Section::between;
        break;
      case WordKind::number:
      case WordKind::ignored:
        break;
      case WordKind::unexpected:
        printf("Unexpected input: %s%s\n", word, reader.word_overlong() ? "..." : "");
        break;
    }
  }
  return reader.failed() ? PgnOutcome::read_error : PgnOutcome::finished;
}

uint32_t book_report() {
  uint32_t found = 0, over_100 = 0, over_50 = 0, over_10 = 0, over_1 = 0, once = 0;
  uint32_t repeated = 0;  // uncapped by the tallies' maximum: at most BOOK_SLOTS
  const BookRecord* table = book_builder.book_table;
  for (uint32_t i = 0; i < BOOK_SLOTS; ++i) {
    const uint32_t c = table[i].count;
    if (c == 0) continue;
    add_capped(found);
    if (c > 1) ++repeated;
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
  return repeated;
}

BookError book_write(const char* path, int& error_number) {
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
    encode_u32(records, at);
    written = replace_file(path, image.get(), size);
  }
  if (written.status == WriteStatus::NOT_OPENED) return BookError::book_unopened;
  if (written.status != WriteStatus::WRITTEN) {
    error_number = written.error;
    return BookError::book_unwritten;
  }

  printf("\nBook File Creation:\n");
  printf("%lu book entries * %u bytes/entry ~= %lu kb book size\n",
         static_cast<unsigned long>(records), static_cast<unsigned>(BOOK_RECORD_BYTES),
         static_cast<unsigned long>(records) * BOOK_RECORD_BYTES / 1024);
  return BookError::none;
}

void book_release() {
  free(book_builder.book_table);
  book_builder.book_table = nullptr;
}

BookRun build_book(const char* pgn_path, int max_ply, const char* book_path) {
  BookRun run;
  FILE* pgn = fopen(pgn_path, "r");
  if (!pgn) {
    run.error = BookError::pgn_unopened;
    return run;
  }
  seed_zobrist();
  if (!book_alloc()) {
    fclose(pgn);
    run.error = BookError::no_memory;
    return run;
  }
  setup_new_game();

  printf("\nMaking a new book from input file %s.\n", pgn_path);
  printf("(Max book ply of %d)\n", max_ply);
  printf("(Each \".\" represents 100 games processed)\n\n");

  const PgnOutcome outcome = book_read_pgn(pgn, max_ply, run.tally);
  fclose(pgn);
  if (outcome == PgnOutcome::game_limit) {
    run.error = BookError::game_limit;
  } else if (outcome == PgnOutcome::read_error) {
    run.error = BookError::pgn_unread;
  } else {
    run.pgn_read = true;
    printf("\n\nTotal games found: %lu\n", static_cast<unsigned long>(run.tally.games));
    if (book_report() == 0)
      run.error = BookError::nothing_repeated;
    else
      run.error = book_write(book_path, run.error_number);
  }
  book_release();
  return run;
}
