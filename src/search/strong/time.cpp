// The strong style's time manager. The time left is the engine's clock as
// the front end last set it (time under xboard, wtime/btime under UCI), or
// at the console the clock the level set, or the period's base time. A safety
// margin (and any overhead the front end asks for) is kept off it for the
// front end's and the system's delays; the rest is spread over the moves
// still to play in the period (a guess that shrinks as a whole-game control
// goes on), and nearly all of each increment is spent as it comes.
//
// The target is what a move spends on average. Iterations take about twice
// as long as everything before them, so no new one starts once a share of
// the target is gone; that share grows when the best move changes or the
// score falls and shrinks when one move stands out.
#include "search/strong/time.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "board/position.h"
#include "search/clock.h"

namespace strong {

namespace {

constexpr int64_t MARGIN_FIXED = 30;             // centiseconds always kept back
constexpr int64_t MARGIN_SHARE = 40;             // and one fortieth of the clock
constexpr int64_t WHOLE_GAME_MOVES = 35;         // moves assumed left in a whole-game control...
constexpr int64_t WHOLE_GAME_MOVES_DIVISOR = 2;  // ... less one for every two played
constexpr int64_t MIN_WHOLE_GAME_MOVES = 25;
constexpr int64_t INCREMENT_PERCENT = 90;        // of each increment spent on the move
constexpr int64_t HARD_FACTOR = 5;               // the hard limit is this many targets...
constexpr int64_t HARD_SHARE_PERCENT = 35;       // ... but never more of the usable time
constexpr int64_t LAST_MOVE_SHARE_PERCENT = 70;  // before a new period starts
// Centiseconds above the margin that no move spends: a short clock with an
// increment would otherwise settle where a move's spend and the front end's
// delay just match the increment, a few tenths of a second from the flag.
constexpr int64_t FLOOR = 60;

// Per cent of the target after which no iteration starts, before the
// factors below, which are 100 for a typical search: a best move steady for
// a few iterations with most of the nodes under it.
constexpr int64_t START_SHARE = 70;
// Factor in per cent by the iterations the best move has stayed the same:
// just changed, then steady for one, two, ... iterations.
constexpr int64_t STABILITY_PERCENT[] = {200, 150, 120, 110, 100};
constexpr int64_t MAX_DROP = 100;                   // centipawns; a larger fall counts as this
constexpr int64_t DROP_PERCENT_PER_CENTIPAWN = 75;  // per cent per hundred centipawns
// A best move that took this share of the nodes, in per cent, leaves the
// factor at 100; every point more takes two off, every point less adds two.
constexpr int64_t EVEN_SHARE = 85;
constexpr int64_t MIN_SHARE_PERCENT = 70;
constexpr int64_t MAX_SHARE_PERCENT = 150;

}  // namespace

TimeLimits time_limits(const TimeInputs& in) {
  // A clock that no front end set may never have been set at all; one that
  // a front end set and that reads 0 or less is empty.
  int64_t left = in.engine_clock;
  if (!in.clock_known && left <= 0) left = in.period_centis;
  if (left < 0) left = 0;
  const int64_t increment = std::max<int64_t>(in.increment, 0);
  const int64_t margin = MARGIN_FIXED + std::max<int64_t>(in.overhead, 0) + left / MARGIN_SHARE;
  const int64_t usable = std::max<int64_t>(left - margin, 0);

  int64_t moves_to_go;
  if (in.tc_moves > 0 && in.moves_to_go) {
    moves_to_go = in.tc_moves;
  } else if (in.tc_moves > 0) {
    moves_to_go = in.tc_moves - std::max(in.moves_played, 0) % in.tc_moves;
  } else {
    // Games grow shorter as they go on, but never assume they end soon.
    moves_to_go = std::max(MIN_WHOLE_GAME_MOVES, WHOLE_GAME_MOVES - std::max(in.moves_played, 0) /
                                                                        WHOLE_GAME_MOVES_DIVISOR);
  }

  int64_t target = usable / moves_to_go + increment * INCREMENT_PERCENT / 100;
  const int64_t share = moves_to_go == 1 ? LAST_MOVE_SHARE_PERCENT : HARD_SHARE_PERCENT;
  const int64_t cap = std::min(usable * share / 100, std::max<int64_t>(usable - FLOOR, 0));
  const int64_t hard = std::min(target * HARD_FACTOR, cap);
  target = std::min(target, hard);
  return TimeLimits{static_cast<int32_t>(std::min<int64_t>(target, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(hard, INT32_MAX))};
}

int32_t start_limit(const TimeLimits& limits, const IterationState& state) {
  constexpr int64_t steady_rows = std::size(STABILITY_PERCENT);
  const int64_t row = std::clamp<int64_t>(state.stable_iterations, 0, steady_rows - 1);
  const int64_t stability = STABILITY_PERCENT[row];
  const int64_t drop =
      100 + std::clamp<int64_t>(state.score_drop, 0, MAX_DROP) * DROP_PERCENT_PER_CENTIPAWN / 100;
  const int64_t share = std::clamp<int64_t>(100 + (EVEN_SHARE - state.best_share) * 2,
                                            MIN_SHARE_PERCENT, MAX_SHARE_PERCENT);
  const int64_t limit =
      std::max<int64_t>(limits.target, 0) * START_SHARE * stability * drop * share / 100'000'000;
  return static_cast<int32_t>(std::min<int64_t>(limit, std::max(limits.hard, 0)));
}

bool may_start_iteration(int32_t elapsed, const TimeLimits& limits, const IterationState& state) {
  return elapsed < start_limit(limits, state);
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
  const int32_t since = history_len >= clocks.period_start_len ? clocks.period_start_len : 0;
  in.moves_played = (history_len - since) / 2;
  // Move Overhead is already off the clock (clock_left); the margin covers the rest.
  in.overhead = 0;
  return time_limits(in);
}

}  // namespace strong
