// The strong style's time manager: turns the clocks and the time control into
// a target time for the move and a hard limit that the search never passes.
#pragma once

#include <cstdint>

namespace strong {

struct TimeLimits {
  int32_t target;  // centiseconds: no new iteration is started once most of it is gone
  int32_t hard;    // centiseconds: the search stops here whatever it is doing
};

// Inputs of the time manager, as the clocks and the game give them.
struct TimeInputs {
  int32_t tc_moves;       // moves per period, 0 for the whole game
  bool moves_to_go;       // tc_moves counts the moves still to play (UCI's movestogo)
  int32_t period_centis;  // base time of a period
  int32_t increment;      // centiseconds per move
  int32_t engine_clock;   // centiseconds left
  bool clock_known;       // engine_clock came from the front end (time, wtime)
  int32_t moves_played;   // moves this side has made in the game
};

// Whether a new iteration may start once elapsed centiseconds of the
// target are gone: with a steady best move until a bit under half of it,
// longer when the best move just changed, and beyond it when the score fell.
bool may_start_iteration(int32_t elapsed, int32_t target, bool best_changed, bool score_fell);

// The limits for one move; never more than the clock minus its safety margin.
TimeLimits time_limits(const TimeInputs& in);

// The same from the process-wide clocks and the position; xboard_clocks
// tells that the clocks come from xboard, whose moves per period stay set.
TimeLimits current_time_limits(bool xboard_clocks);

// The same for a game whose key history holds history_len keys.
TimeLimits time_limits_at(bool xboard_clocks, int32_t history_len);

}  // namespace strong
