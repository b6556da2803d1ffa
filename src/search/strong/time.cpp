// The strong style's time manager. The time left is the engine's clock as
// the front end last set it (time under xboard, wtime/btime under UCI), or
// at the console the clock the level set, or the period's base time. A safety margin is
// kept off it for the front end's and the system's delays; the rest is spread
// over the moves still to play in the period (a fixed guess for a whole-game
// control), and most of each increment is spent as it comes.
#include "search/strong/time.h"

#include <algorithm>
#include <cstdint>

#include "board/position.h"
#include "search/clock.h"

namespace strong {

namespace {

constexpr int64_t MARGIN_FIXED = 30;      // centiseconds always kept back
constexpr int64_t MARGIN_SHARE = 40;      // and one fortieth of the clock
constexpr int64_t WHOLE_GAME_MOVES = 30;  // moves assumed left in a whole-game control
constexpr int64_t MIN_WHOLE_GAME_MOVES = 18;
constexpr int64_t HARD_FACTOR = 4;               // the hard limit is this many targets...
constexpr int64_t HARD_SHARE_PERCENT = 35;       // ... but never more of the usable time
constexpr int64_t LAST_MOVE_SHARE_PERCENT = 70;  // before a new period starts
// Share of the target, in per cent, after which no new iteration starts,
// when the best move is steady, when it just changed, and when the score fell.
constexpr int64_t START_SHARE_STEADY = 45;
constexpr int64_t START_SHARE_CHANGED = 90;
constexpr int64_t START_SHARE_FALLING = 110;

}  // namespace

bool may_start_iteration(int32_t elapsed, int32_t target, bool best_changed, bool score_fell) {
  const int64_t share = score_fell     ? START_SHARE_FALLING
                        : best_changed ? START_SHARE_CHANGED
                                       : START_SHARE_STEADY;
  return int64_t{elapsed} * 100 < int64_t{target} * share;
}

TimeLimits time_limits(const TimeInputs& in) {
  // A clock that no front end set may never have been set at all; one that
  // a front end set and that reads 0 or less is empty.
  int64_t left = in.engine_clock;
  if (!in.clock_known && left <= 0) left = in.period_centis;
  if (left < 0) left = 0;
  const int64_t increment = std::max<int64_t>(in.increment, 0);
  const int64_t margin = MARGIN_FIXED + left / MARGIN_SHARE;
  const int64_t usable = std::max<int64_t>(left - margin, 0);

  int64_t moves_to_go;
  if (in.tc_moves > 0 && in.moves_to_go) {
    moves_to_go = in.tc_moves;
  } else if (in.tc_moves > 0) {
    moves_to_go = in.tc_moves - std::max(in.moves_played, 0) % in.tc_moves;
  } else {
    // Games grow shorter as they go on, but never assume they end soon.
    moves_to_go = std::max(MIN_WHOLE_GAME_MOVES, WHOLE_GAME_MOVES - in.moves_played / 4);
  }

  int64_t target = usable / moves_to_go + increment * 3 / 4;
  const int64_t share = moves_to_go == 1 ? LAST_MOVE_SHARE_PERCENT : HARD_SHARE_PERCENT;
  const int64_t cap = usable * share / 100;
  int64_t hard = std::min(target * HARD_FACTOR, cap);
  target = std::min(target, hard);
  return TimeLimits{static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(hard, INT32_MAX))};
}

TimeLimits current_time_limits(bool xboard_clocks) {
  return time_limits_at(xboard_clocks, pos.key_history_len);
}

TimeLimits time_limits_at(bool xboard_clocks, int32_t history_len) {
  // A clock given by a front end other than xboard comes with the moves to
  // go (UCI); every game move left one key in the history, half of them ours.
  TimeInputs in{};
  in.tc_moves = clocks.tc_moves;
  in.moves_to_go = clocks.clock_known && !xboard_clocks;
  in.period_centis = period_centis();
  in.increment = clocks.tc_increment;
  in.engine_clock = clock_left();
  in.clock_known = clocks.clock_known;
  in.moves_played = history_len / 2;
  return time_limits(in);
}

}  // namespace strong
