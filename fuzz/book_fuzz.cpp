// Opening books, Grelm's own (built with BOOK_SUFFIX ".obk") and polyglot's
// (".bin"). The first byte of the input plays that many plies of a fixed
// opening, the rest is the book. A lookup gives a legal move or none,
// changes no position and draws exactly one rand() when the file opened as
// a book with entries, none otherwise.
#include "board/notation.h"
#include "book/book.h"
#include "console/play.h"
#include "fuzz_common.h"

#ifndef BOOK_SUFFIX
#define BOOK_SUFFIX ".obk"
#endif

namespace {

const char* const OPENING[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6", "b5a4", "g8f6",
                               "e1g1", "f8e7", "f1e1", "b7b5", "a4b3", "d7d6", "c2c3", "e8g8"};

void play_opening(int plies) {
  for (int p = 0; p < plies; ++p) {
    Move legal[MOVE_LIST_CAPACITY];
    const int n = fuzz_legal_moves(legal);
    for (int i = 0; i < n; ++i) {
      char text[16];
      coord_text(legal[i], text);
      if (std::strcmp(text, OPENING[p]) == 0) {
        play_game_move(legal[i]);
        break;
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  if (size == 0) return 0;
  play_opening(data[0] % 17);
  const char* path = fuzz_file(data + 1, size - 1, BOOK_SUFFIX);

  Move legal[MOVE_LIST_CAPACITY];
  const int n = fuzz_legal_moves(legal);
  static Position before;
  before = pos;
  std::srand(12345);
  const int first = std::rand(), second = std::rand();
  std::srand(12345);
  const BookAnswer answer = book_lookup(path);
  const int next = std::rand();
  FUZZ_CHECK(position_difference(before, pos) == nullptr, "a book lookup changed the position (%s)",
             position_difference(before, pos));
  if (answer.status == BookStatus::found || answer.status == BookStatus::nothing)
    FUZZ_CHECK(next == second, "a lookup in a book with entries did not draw one rand()");
  else
    FUZZ_CHECK(next == first, "a lookup in a book without entries drew rand()");
  if (answer.status == BookStatus::found) {
    bool ok = false;
    for (int i = 0; i < n; ++i)
      ok = ok || (legal[i].from == answer.move.from && legal[i].to == answer.move.to &&
                  legal[i].promoted == answer.move.promoted);
    char text[16];
    coord_text(answer.move, text);
    FUZZ_CHECK(ok, "the book gave the illegal move %s", text);
  } else {
    FUZZ_CHECK(!move_is_set(answer.move), "a lookup without a find gave a move");
  }
  return 0;
}
