// The engine's use of the opening book: when the book is asked, and what the
// user is told when it cannot be used.
#include "console/book_use.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "board/notation.h"
#include "board/position.h"
#include "book/book.h"
#include "console/console.h"
#include "console/play.h"

namespace {

// A front end that speaks UCI or xboard's protocol 2 shows the user what the
// engine says on its output, not on standard error.
void tell_user(const std::string& text) {
  if (play.uci_on)
    std::printf("info string %s\n", text.c_str());
  else if (play.xboard_on && play.protocol >= 2)
    std::printf("telluser %s\n", text.c_str());
}

}  // namespace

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
      tell_user(std::string("Couldn't open book file ") + console.book_path +
                "; proceeding without book");
      break;
    case BookStatus::empty:
      std::fprintf(stderr, "Book file %s holds no book entries; proceeding without book.\n",
                   console.book_path);
      tell_user(std::string("Book file ") + console.book_path +
                " holds no book entries; proceeding without book");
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

namespace {

struct Choice {
  Move move;
  uint32_t weight;
};

// The moves book_pick would choose among, heaviest first (equal weights in
// the book's order); none when the book is off or the game past its opening.
int current_choices(Choice* out) {
  if (pos.key_history_len > BOOK_MAX_PLY || !play.book_enabled) return 0;
  BookChoices choices;
  book_choices(console.book_path, choices);
  for (int c = 0; c < choices.count; ++c) out[c] = {choices.moves[c], choices.weights[c]};
  std::stable_sort(out, out + choices.count,
                   [](const Choice& a, const Choice& b) { return a.weight > b.weight; });
  return choices.count;
}

}  // namespace

Move book_hint() {
  Choice choices[MOVE_LIST_CAPACITY];
  return current_choices(choices) > 0 ? choices[0].move : NULL_MOVE;
}

void print_book_moves() {
  Choice choices[MOVE_LIST_CAPACITY];
  const int count = current_choices(choices);
  uint64_t total = 0;
  for (int c = 0; c < count; ++c) total += choices[c].weight;
  if (!play.book_enabled) std::printf(" The book is off.\n");
  if (play.book_enabled && count == 0) std::printf(" No book moves.\n");
  for (int c = 0; c < count; ++c) {
    char text[8];
    coord_text(choices[c].move, text);
    std::printf(" %-5s %5.1f%%\n", text, 100.0 * choices[c].weight / static_cast<double>(total));
  }
  std::printf("\n");
}
