// The book lookup. In Grelm's own books it tries every legal move, probes the
// position it leads to in the book file and picks one at random, weighted by
// the counts; polyglot books are handed to their own reader.
//
// The file is never loaded: every probe seeks and reads single records. What
// the file claims is checked against its size, so a short or truncated file
// can only make positions absent, never feed garbage into the choice.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "book/polyglot.h"

uint32_t book_mask = BOOK_SLOTS - 1;

long book_file_size(FILE* file) {
  if (fseek(file, 0, SEEK_END) != 0) return -1;
  return ftell(file);
}

bool read_book_bytes(FILE* file, uint64_t offset, unsigned char* bytes, size_t size) {
  if (offset > static_cast<uint64_t>(LONG_MAX)) return false;
  if (fseek(file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return fread(bytes, 1, size, file) == size;
}

namespace {

// Reads record index into record; false when it cannot be read in full.
bool read_record(FILE* file, uint64_t index, BookRecord& record) {
  unsigned char bytes[BOOK_RECORD_BYTES];
  if (!read_book_bytes(file, index * BOOK_RECORD_BYTES, bytes, sizeof bytes)) return false;
  record = decode_book_record(bytes);
  return true;
}

// Number of records the lookup may use: the trailer's count, but never more
// than the complete records the file holds before its trailer. Returns false
// when the trailer cannot be read or is 0.
bool usable_records(FILE* file, uint64_t& records) {
  const long size = book_file_size(file);
  if (size < 4) return false;
  unsigned char bytes[4];
  if (!read_book_bytes(file, static_cast<uint64_t>(size - 4), bytes, sizeof bytes)) return false;
  const uint32_t trailer = decode_u32(bytes);
  if (trailer == 0) return false;
  const uint64_t fitting = static_cast<uint64_t>(size - 4) / BOOK_RECORD_BYTES;
  records = trailer < fitting ? trailer : fitting;
  return true;
}

}  // namespace

uint32_t book_probe(FILE* file) {
  uint64_t records = 0;
  if (!usable_records(file, records) || records == 0) return 0;

  const uint32_t home = book_home(pos.pos_key);
  BookRecord record{};
  uint64_t lo = 0, hi = records - 1, mid = 0;
  bool landed = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    if (!read_record(file, mid, record)) return 0;
    const uint32_t m = book_home(record.key);
    if (m == home) {
      landed = true;
      break;
    }
    if (home < m) {
      if (mid == 0) break;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  if (!landed) return 0;
  if (record.key == pos.pos_key) return record.count;

  // The run of equal homes may extend on both sides of the landing point.
  for (uint64_t i = mid; i-- > 0;) {
    if (!read_record(file, i, record)) break;
    if (record.key == pos.pos_key) return record.count;
    if (book_home(record.key) != home) break;
  }
  for (uint64_t i = mid + 1; i < records && i <= book_mask; ++i) {
    if (!read_record(file, i, record)) return 0;
    if (record.key == pos.pos_key) return record.count;
    if (book_home(record.key) != home) return 0;
  }
  return 0;
}

namespace {

// The moves of the position in one of Grelm's own books, whose records
// usable_records has found: every legal move whose position the book holds,
// heaviest first.
void obk_choices(FILE* file, BookChoices& choices) {
  MoveList list;
  generate_moves(list.moves, list.count);

  // Weights of the legal moves; illegal ones keep 0.
  uint32_t weight[MOVE_LIST_CAPACITY] = {};
  for (int i = 0; i < list.count; ++i) {
    const Undo undo = make_move(list.moves, i);
    if (leaves_king_safe(list.moves, i)) weight[i] = book_probe(file);
    unmake_move(list.moves, i, undo);
  }

  int candidate[MOVE_LIST_CAPACITY];
  int candidates = 0;
  for (int i = 0; i < list.count; ++i)
    if (weight[i] != 0) candidate[candidates++] = i;

  // Heaviest first, by plain exchanges: the order this leaves among equal
  // weights decides which of them a given draw picks.
  for (int p = 0; p < candidates; ++p)
    for (int q = p; q < candidates; ++q)
      if (weight[candidate[q]] > weight[candidate[p]]) {
        const int swap = candidate[p];
        candidate[p] = candidate[q];
        candidate[q] = swap;
      }

  choices.count = candidates;
  for (int c = 0; c < candidates; ++c) {
    choices.moves[c] = list.moves[candidate[c]];
    choices.weights[c] = weight[candidate[c]];
  }
}

// The pick in one of Grelm's own books, whose records usable_records has found.
Move pick_from_obk(FILE* file) {
  BookChoices choices;
  obk_choices(file, choices);
  uint32_t total = 0;
  for (int c = 0; c < choices.count; ++c) total += choices.weights[c];

  // One draw per lookup, with or without candidates.
  const uint32_t r = static_cast<uint32_t>(rand());
  Move chosen = NULL_MOVE;
  if (choices.count > 0) {
    const uint32_t target = static_cast<uint32_t>((static_cast<uint64_t>(total) * r) >> 31);
    uint32_t running = 0;
    for (int c = 0; c < choices.count; ++c) {
      running += choices.weights[c];
      if (running >= target) {
        chosen = choices.moves[c];
        break;
      }
    }
  }

  // The chosen move must still be a legal move of the position.
  char text[8];
  coord_text(chosen, text);
  Move legal;
  if (!find_coord_move(text, legal)) return NULL_MOVE;
  return chosen;
}

// Whether the file at path, open as file, reads as a polyglot book rather
// than one of Grelm's own. A file that is a complete book of Grelm's kind
// stays one whatever its name.
bool is_polyglot(const char* path, FILE* file) {
  const long size = book_file_size(file);
  if (size < 0) return false;
  if (size >= 4) {
    unsigned char bytes[4];
    if (read_book_bytes(file, static_cast<uint64_t>(size - 4), bytes, sizeof bytes) &&
        (size - 4) % BOOK_RECORD_BYTES == 0 &&
        decode_u32(bytes) == static_cast<uint64_t>(size - 4) / BOOK_RECORD_BYTES)
      return false;
  }
  const size_t length = strlen(path);
  if (length >= 4 && strcasecmp(path + length - 4, ".bin") == 0) return true;
  return size >= POLYGLOT_ENTRY_BYTES && size % POLYGLOT_ENTRY_BYTES == 0 &&
         polyglot_looks_right(file);
}

}  // namespace

namespace {

// Opens the book file for reading, or says why it cannot be one. The open
// never waits: a named pipe without a writer, or a device, would hold the
// engine there for good. What the open reached is then asked, not the path
// again, so the file cannot be swapped in between. A pipe is refused as a
// file that cannot be opened; a directory or a device as one that holds no
// entries, as reading them always came to.
FILE* open_book_file(const char* path, BookStatus& refused) {
  refused = BookStatus::missing;
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat status;
  const bool known = fstat(fd, &status) == 0;
  if (!known || !S_ISREG(status.st_mode)) {
    if (known && !S_ISFIFO(status.st_mode) && !S_ISSOCK(status.st_mode))
      refused = BookStatus::empty;
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, "rb");
  if (!file) close(fd);
  return file;
}

}  // namespace

BookStatus book_choices(const char* path, BookChoices& choices) {
  choices.count = 0;
  BookStatus status;
  FILE* file = open_book_file(path, status);
  if (!file) return status;
  uint64_t records = 0;
  status = BookStatus::empty;
  if (is_polyglot(path, file)) {
    if (polyglot_choices(file, choices)) status = BookStatus::nothing;
  } else if (usable_records(file, records) && records > 0) {
    obk_choices(file, choices);
    status = BookStatus::nothing;
  }
  fclose(file);
  if (status == BookStatus::nothing && choices.count > 0) status = BookStatus::found;
  return status;
}

BookAnswer book_lookup(const char* path) {
  BookStatus refused;
  FILE* file = open_book_file(path, refused);
  if (!file) return {refused, NULL_MOVE};

  BookAnswer answer{BookStatus::empty, NULL_MOVE};
  uint64_t records = 0;
  if (is_polyglot(path, file)) {
    answer = polyglot_pick(file);
  } else if (usable_records(file, records) && records > 0) {
    const Move move = pick_from_obk(file);
    answer = {move_is_set(move) ? BookStatus::found : BookStatus::nothing, move};
  }
  fclose(file);
  return answer;
}
