// Reading standard input ahead during a search: a front end's stop test
// takes the lines that are already waiting, answers some of them at once and
// keeps the others, which the line reader then gives back in their order.
#pragma once

#include <cstdio>
#include <string>

// What read_ahead_char returns when no byte was read ahead.
constexpr int INPUT_NOT_AHEAD = -2;

// What a stop test does with one line read ahead.
struct AheadDecision {
  bool keep;  // give the line to the loop after the search
  bool stop;  // stop the search now
};

// Reads what standard input holds now without waiting, and hands every line
// completed by it to decide, in order. True when the input has ended (that
// stops a search too: the loop must see the end).
template <typename Decide>
bool read_ahead(Decide&& decide);

// Hands the lines kept and not yet given back to decide, in order, as if
// they were read ahead now: those it keeps stay kept. True when one of them
// stops the search. For a search that begins while lines that would have
// stopped it wait (a move and "?" in one write, the move starting it).
template <typename Decide>
bool review_kept(Decide&& decide);

// The next byte read ahead (the kept lines, then a line begun but not yet
// ended), or INPUT_NOT_AHEAD.
int read_ahead_char();

// Lines read ahead and kept: true when any waits.
bool input_ahead();

// Waits until standard input has something to read (or has ended), at most
// timeout_ms milliseconds.
void wait_for_input(int timeout_ms = 1000);

// True when the stream's descriptor has data to read now; never blocks.
// False when the descriptor cannot be polled.
bool input_pending(FILE* stream);

namespace input_detail {
// Reads the bytes waiting now into the pending line; the completed lines
// are moved to `done` (without their line ends). True at the end of input.
bool read_waiting(std::string& done_lines);
void keep_line(const std::string& line);
// The kept lines not yet given back, each with its line end; none are kept after.
std::string take_kept();
}  // namespace input_detail

namespace input_detail {
// Hands each line of lines (each ended by a line end) to decide, keeping
// those it keeps; true when one of them stops the search.
template <typename Decide>
bool decide_lines(const std::string& lines, Decide&& decide) {
  size_t start = 0;
  bool stop = false;
  while (start < lines.size()) {
    const size_t end = lines.find('\n', start);
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    const AheadDecision d = decide(line);
    if (d.keep) keep_line(line);
    stop = stop || d.stop;
  }
  return stop;
}
}  // namespace input_detail

template <typename Decide>
bool read_ahead(Decide&& decide) {
  std::string done;
  const bool ended = input_detail::read_waiting(done);
  const bool stop = input_detail::decide_lines(done, decide);
  return ended || stop;
}

template <typename Decide>
bool review_kept(Decide&& decide) {
  return input_detail::decide_lines(input_detail::take_kept(), decide);
}
