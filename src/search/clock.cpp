#include "search/clock.h"

#include <time.h>

#include <climits>
#include <cstdint>

ClockState clocks;

namespace {

constexpr double PERIOD_MOVE_MARGIN = 100;   // each move of a period keeps one second back
constexpr double BASE_DIVISOR = 30;          // a whole-game clock spread over 30 moves
constexpr double BLITZ_MINUTES = 5;          // a base this short without increment counts as blitz
constexpr double BEHIND_FAR_DIVISOR = 50;    // the opponent leads by more than a fifth
constexpr double BEHIND_DIVISOR = 40;        // by more than a tenth
constexpr double BEHIND_NEAR_DIVISOR = 35;   // by more than a twentieth
constexpr double AHEAD_FAR_CUT = 15;         // the engine leads by more than a fifth
constexpr double AHEAD_CUT = 10;             // by more than a tenth
constexpr double AHEAD_NEAR_CUT = 5;         // by more than a twentieth
constexpr double SHORT_CLOCK = 6000;         // a clock of one minute or less is short...
constexpr double SMALL_INCREMENT = 300;      // ...unless the increment reaches three seconds
constexpr double SHORT_CLOCK_EXTRA = 30;     // added to the divisor on a short clock
constexpr double FULL_INCREMENT_ROOM = 500;  // the whole increment is spent with this much left
constexpr double PART_INCREMENT_ROOM = 100;  // two thirds of it with this much left
constexpr int CLOCK_SHARE_DIVISOR = 2;       // a move spends at most half the known clock...
constexpr int CLOCK_MARGIN = 30;             // ...less this, for the move's own overhead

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

int32_t clock_left() {
  if (clocks.overhead <= 0) return clocks.engine_clock;
  return clamp_to_int(int64_t{clocks.engine_clock} - clocks.overhead);
}

int period_centis() {
  if (clocks.tc_base_centis > 0) return clocks.tc_base_centis;
  return clamp_to_int(int64_t{clocks.tc_minutes} * CENTIS_PER_MINUTE);
}

int budget_time(bool xboard_clocks) {
  const double moves = clocks.tc_moves;
  const double minutes = clocks.tc_minutes;
  const double period =
      clocks.tc_base_centis > 0 ? clocks.tc_base_centis : minutes * CENTIS_PER_MINUTE;
  const double increment = clocks.tc_increment;
  const double engine = clock_left();
  const double opponent = clocks.opponent_clock;
  const bool xboard = xboard_clocks;

  if (clocks.tc_moves != 0) {
    // The period's time spread evenly over its moves, less one second.
    const double base = period / moves - PERIOD_MOVE_MARGIN;
    const int reserve = clocks.time_reserve;
    if (reserve == 0) return truncate_centis(base);
    // Two thirds of the reserve are spent now, one third is kept.
    const int budget = truncate_single(base + 2.0 * reserve / 3.0);
    clocks.time_reserve = truncate_centis(reserve + 2.0 * reserve / -3.0);
    return budget;
  }

  const double blitz_base = clocks.tc_base_centis > 0 ? period / CENTIS_PER_MINUTE : minutes;
  double divisor = BASE_DIVISOR;
  if (xboard && ((blitz_base <= BLITZ_MINUTES && increment == 0) || period * 4.0 / 5.0 > engine)) {
    // Behind on the clock: spend less per move.
    const double lead = opponent - engine;
    if (lead > opponent / 5)
      divisor = BEHIND_FAR_DIVISOR;
    else if (lead > opponent / 10)
      divisor = BEHIND_DIVISOR;
    else if (lead > opponent / 20)
      divisor = BEHIND_NEAR_DIVISOR;
  }
  if (xboard) {
    // Ahead on the clock: spend more.
    const double lead = engine - opponent;
    if (lead > engine / 5)
      divisor -= AHEAD_FAR_CUT;
    else if (lead > engine / 10)
      divisor -= AHEAD_CUT;
    else if (lead > engine / 20)
      divisor -= AHEAD_NEAR_CUT;
  }
  if (engine <= SHORT_CLOCK && increment < SMALL_INCREMENT) divisor += SHORT_CLOCK_EXTRA;
  const double base = engine / divisor;
  if (increment == 0) return truncate_centis(base);
  if (engine - base - increment > FULL_INCREMENT_ROOM) return truncate_centis(base + increment);
  if (engine - base - 2.0 * increment / 3.0 > PART_INCREMENT_ROOM)
    return truncate_single(base + 2.0 * increment / 3.0);
  return truncate_centis(base);
}

int fixed_time_budget(int centis, int margin) {
  return centis > 2 * margin ? centis - margin : centis / 2;
}

int clock_share() {
  const int64_t left = int64_t{clock_left()} - CLOCK_MARGIN;
  if (left <= 0) return 0;
  return clamp_to_int(left / CLOCK_SHARE_DIVISOR);
}

int cap_budget(int budget) {
  if (!clocks.clock_known) return budget;
  const int share = clock_share();
  // A period too short for its second a move (40 moves in 30 seconds) leaves
  // the text no budget at all; the known clock is spread over the period.
  if (budget <= 0 && clocks.tc_moves > 0) return share / clocks.tc_moves;
  return budget < share ? budget : share;
}

bool clock_check() {
  const int elapsed = centis_between(rtime(), clocks.search_start);
  if (elapsed >= clocks.move_budget) {
    if (!(clocks.may_extend && clocks.root_score_drop)) return true;
    clocks.may_extend = false;
    if (int64_t{clocks.move_budget} * 5 >= int64_t{clock_left()}) return true;
    clocks.move_budget = clamp_to_int(int64_t{clocks.move_budget} * 2);
  }
  return false;
}

void update_reserve() {
  if (clocks.tc_moves == 0) return;
  const int elapsed = centis_between(rtime(), clocks.search_start);
  clocks.time_reserve = clamp_to_int(int64_t{clocks.time_reserve} + clocks.move_budget - elapsed +
                                     clocks.tc_increment);
}

void clamp_reserve_to_period() {
  int64_t period = period_centis();
  if (clocks.tc_moves > 0 && clocks.tc_increment > 0)
    period += int64_t{clocks.tc_moves} * clocks.tc_increment;
  if (period < 0) period = 0;
  if (clocks.time_reserve > period) clocks.time_reserve = clamp_to_int(period);
  if (clocks.time_reserve < -period) clocks.time_reserve = clamp_to_int(-period);
}
