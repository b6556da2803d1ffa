// PGN: the reader's items keep their bounds and each takes at least one
// byte, so a file of N bytes gives at most N items; the book builder
// replays the same bytes and counts consistently.
#include "book/book.h"
#include "book/pgn_reader.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  static bool table = false;
  if (!table) {
    FUZZ_CHECK(book_alloc(), "no memory for the book table");
    table = true;
  }
  const char* path = fuzz_file(data, size, ".pgn");
  FILE* file = std::fopen(path, "rb");
  FUZZ_CHECK(file != nullptr, "cannot open %s", path);
  PgnReader reader(file);
  size_t items = 0;
  for (PgnItem item; (item = reader.next()) != PgnItem::end;) {
    ++items;
    FUZZ_CHECK(items <= size, "more items than bytes: the reader repeats itself");
    if (item == PgnItem::word) {
      const size_t length = std::strlen(reader.word());
      // A word may begin with a NUL byte of a damaged file, so it may look empty.
      FUZZ_CHECK(length < PGN_WORD_CAPACITY, "a word of %zu characters", length);
      for (const char* c = reader.word(); *c; ++c)
        FUZZ_CHECK(*c != ' ' && *c != '\n' && *c != '\t' && *c != '\r', "white space in a word");
    } else {
      FUZZ_CHECK(std::strlen(reader.tag_name()) < PGN_TAG_CAPACITY &&
                     std::strlen(reader.tag_value()) < PGN_TAG_CAPACITY,
                 "a tag beyond its capacity");
    }
  }
  FUZZ_CHECK(!reader.failed(), "reading a plain file failed");

  std::rewind(file);
  PgnTally tally;
  static Position before;
  before = pos;
  const PgnOutcome outcome = book_read_pgn(file, BOOK_MAX_PLY, tally);
  std::fclose(file);
  FUZZ_CHECK(outcome == PgnOutcome::finished, "a plain file did not read to its end");
  FUZZ_CHECK(tally.set_up <= tally.games && tally.cut_short <= tally.games &&
                 tally.set_up + tally.cut_short <= tally.games,
             "%u games, %u set up, %u cut short", tally.games, tally.set_up, tally.cut_short);
  return 0;
}
