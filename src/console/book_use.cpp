// The engine's use of the opening book: when the book is asked, and what the
// user is told when it cannot be used.
#include "console/book_use.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "board/position.h"
#include "book/book.h"
#include "console/console.h"
#include "console/play.h"

Move book_pick() {
  if (pos.key_history_len > BOOK_MAX_PLY || !play.book_enabled) return NULL_MOVE;
  // The book holds standard games only.
  if (pos.chess960) {
    if (!play.chess960_book_noted)
      std::fprintf(stderr, "The opening book is not used in Chess960 games.\n");
    play.chess960_book_noted = true;
    return NULL_MOVE;
  }
  const BookAnswer answer = book_lookup(console.book_path);
  switch (answer.status) {
    case BookStatus::found:
      return answer.move;
    case BookStatus::nothing:
      return NULL_MOVE;
    case BookStatus::missing:
      // The message names grelm.obk whatever the path: front ends know it so.
      std::fprintf(stderr, "Couldn't open book file grelm.obk!\n");
      std::fprintf(stderr, "Proceeding without book.\n");
      break;
    case BookStatus::empty:
      std::fprintf(stderr, "Book file %s holds no book entries; proceeding without book.\n",
                   console.book_path);
      break;
  }
  play.book_enabled = false;
  return NULL_MOVE;
}

void seed_book_choice() {
  uint64_t mix = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch() /
                                       std::chrono::nanoseconds(1));
  mix ^= static_cast<uint64_t>(getpid()) << 40;
  try {
    std::random_device device;
    mix ^= static_cast<uint64_t>(device()) << 32 | device();
  } catch (...) {
    // Without a random source the clock and the process id still differ.
  }
  // splitmix64's finaliser spreads every bit over the 32 that srand takes.
  mix = (mix ^ (mix >> 30)) * 0xBF58476D1CE4E5B9ull;
  mix = (mix ^ (mix >> 27)) * 0x94D049BB133111EBull;
  mix ^= mix >> 31;
  std::srand(static_cast<unsigned>(mix));
}
