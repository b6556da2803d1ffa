#include "search/clock.h"

#include <sys/select.h>
#include <time.h>

#include <climits>
#include <cstdint>

#include "board/notation.h"
#include "console/play.h"
#include "search/ordering.h"
#include "search/search.h"

ClockState clocks;

namespace {

int clamp_to_int(int64_t value) {
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// Truncates toward zero, saturating where the value leaves the int range.
int truncate_centis(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return static_cast<int>(value);
}

// The same for a value first rounded to single precision.
int truncate_single(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT_MAX;
  if (value <= -2147483648.0) return INT_MIN;
  return truncate_centis(static_cast<double>(static_cast<float>(value)));
}

}  // namespace

TimeRecord rtime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  TimeRecord record{};
  record.seconds = static_cast<int32_t>(now.tv_sec);
  record.millis = static_cast<uint16_t>(now.tv_nsec / 1000000);
  record.tz_minutes = 0;
  record.dst_flag = 0;
  return record;
}

int centis_between(const TimeRecord& later, const TimeRecord& earlier) {
  const int64_t seconds = int64_t{later.seconds} - int64_t{earlier.seconds};
  const int64_t millis = int64_t{later.millis} - int64_t{earlier.millis};
  return clamp_to_int(seconds * 100 + millis / 10);
}

int budget_time() {
  const double moves = clocks.tc_moves;
  const double minutes = clocks.tc_minutes;
  const double increment = clocks.tc_increment;
  const double engine = clocks.engine_clock;
  const double opponent = clocks.opponent_clock;
  const bool xboard = play.xboard_on;

  if (clocks.tc_moves != 0) {
    // The period's time spread evenly over its moves, less one second.
    const double base = minutes * 6000.0 / moves - 100.0;
    const int reserve = clocks.time_reserve;
    if (reserve == 0) return truncate_centis(base);
    // Two thirds of the reserve are spent now, one third is kept.
    const int budget = truncate_single(base + 2.0 * reserve / 3.0);
    clocks.time_reserve = truncate_centis(reserve + 2.0 * reserve / -3.0);
    return budget;
  }

  double divisor = 30;
  if (xboard && ((minutes <= 5 && increment == 0) || minutes * 6000.0 * 4.0 / 5.0 > engine)) {
    // Behind on the clock: spend less per move.
    const double lead = opponent - engine;
    if (lead > opponent / 5)
      divisor = 50;
    else if (lead > opponent / 10)
      divisor = 40;
    else if (lead > opponent / 20)
      divisor = 35;
  }
  if (xboard) {
    // Ahead on the clock: spend more.
    const double lead = engine - opponent;
    if (lead > engine / 5)
      divisor -= 15;
    else if (lead > engine / 10)
      divisor -= 10;
    else if (lead > engine / 20)
      divisor -= 5;
  }
  if (engine <= 6000 && increment < 300) divisor += 30;
  const double base = engine / divisor;
  if (increment == 0) return truncate_centis(base);
  if (engine - base - increment > 500) return truncate_centis(base + increment);
  if (engine - base - 2.0 * increment / 3.0 > 100)
    return truncate_single(base + 2.0 * increment / 3.0);
  return truncate_centis(base);
}

bool clock_check() {
  const int elapsed = centis_between(rtime(), clocks.search_start);
  if (elapsed >= clocks.move_budget) {
    if (!(clocks.may_extend && clocks.root_score_drop)) return true;
    clocks.may_extend = false;
    if (int64_t{clocks.move_budget} * 5 >= int64_t{clocks.engine_clock}) return true;
    clocks.move_budget = clamp_to_int(int64_t{clocks.move_budget} * 2);
  }
  return play.xboard_on && input_pending(stdin);
}

void update_reserve() {
  if (clocks.tc_moves == 0) return;
  const int elapsed = centis_between(rtime(), clocks.search_start);
  clocks.time_reserve = clamp_to_int(int64_t{clocks.time_reserve} + clocks.move_budget - elapsed +
                                     clocks.tc_increment);
}

bool input_pending(FILE* stream) {
  if (stream == nullptr) return false;
  const int fd = fileno(stream);
  // FD_SET on a descriptor beyond the set's size would write past its end.
  if (fd < 0 || fd >= FD_SETSIZE) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval no_wait{0, 0};
  if (select(fd + 1, &readable, nullptr, nullptr, &no_wait) <= 0) return false;
  return FD_ISSET(fd, &readable);
}

void write_thinking(FILE* out, int score) {
  if (play.xboard_on) {
    std::fprintf(out, "%d %ld %ld %ld ", search.iteration, static_cast<long>(score),
                 static_cast<long>(centis_between(rtime(), clocks.search_start)),
                 static_cast<long>(search.nodes_searched));
  } else if (score >= 0) {
    std::fprintf(out, "%d  %1.2f  ", search.iteration, score / 100.0);
  } else {
    std::fprintf(out, "%d %1.2f  ", search.iteration, score / 100.0);
  }
  int end = tables.pv_length[1];
  if (end > PLY_CAPACITY) end = PLY_CAPACITY;
  char text[16];
  for (int column = 1; column < end; ++column) {
    coord_text(tables.pv_table[1][column], text);
    std::fprintf(out, "%s ", text);
  }
  std::fputc('\n', out);
}

void print_thinking(int score) { write_thinking(stdout, score); }
