// The strong style's time manager: turns the clocks and the time control into
// a target time for the move and a hard limit that the search never passes,
// and decides between iterations whether another one is worth starting.
#pragma once

#include <cstdint>

namespace strong {

struct TimeLimits {
  int32_t target;  // centiseconds: what the move should spend when nothing stands out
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
  int32_t overhead = 0;   // centiseconds per move the front end asks to keep for its own delays
};

// What the iterations so far tell about the move.
struct IterationState {
  int32_t stable_iterations;  // iterations in a row that ended on the same best move (0: it just
                              // changed)
  int32_t score_drop;         // centipawns the score fell in the last iteration (0 when it rose)
  int32_t best_share;         // per cent of the last iteration's nodes spent under its best move
};

// The limits for one move; the hard limit is never more than the clock
// minus its safety margin, and the target never more than the hard limit.
TimeLimits time_limits(const TimeInputs& in);

// Centiseconds after which no new iteration starts, since it would seldom
// finish before the hard limit: a share of the target, more when the best
// move just changed or the score fell, less when one move has stood out for
// several iterations or took most of the nodes. Never above the hard limit.
int32_t start_limit(const TimeLimits& limits, const IterationState& state);

// Whether a new iteration may start once elapsed centiseconds are gone.
bool may_start_iteration(int32_t elapsed, const TimeLimits& limits, const IterationState& state);

// The same as time_limits from the process-wide clocks and the position;
// xboard_clocks tells that the clocks come from xboard, whose moves per
// period stay set.
TimeLimits current_time_limits(bool xboard_clocks);

// The same for a game whose key history holds history_len keys.
TimeLimits time_limits_at(bool xboard_clocks, int32_t history_len);

}  // namespace strong
