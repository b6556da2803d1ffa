// Wall clock, time control and the per-move budget.
#pragma once

#include <cstdint>

constexpr int32_t CENTIS_PER_SECOND = 100;
constexpr int32_t CENTIS_PER_MINUTE = 6000;

// Wall-clock time, kept in the 12-byte form the save file stores.
struct TimeRecord {
  int32_t seconds;     // since the epoch
  uint16_t millis;     // 0..999
  int16_t tz_minutes;  // always 0
  int16_t dst_flag;    // always 0
};

struct ClockState {
  int32_t tc_moves = 60;       // moves per period; 0 means the whole game
  int32_t tc_minutes = 10;     // base minutes of a period
  int32_t tc_increment = 0;    // centiseconds per move
  int32_t engine_clock = 0;    // centiseconds left on the engine's clock
  int32_t opponent_clock = 0;  // centiseconds left on the opponent's clock
  int32_t time_reserve = 0;    // centiseconds carried from move to move
  int32_t move_budget = 0;     // centiseconds for the current move
  TimeRecord search_start{};   // taken when the engine begins thinking
  // The key history's length when the time control was set: the moves of a
  // period count from there, since a level given in mid-game gives the moves
  // still to play. A shorter history (a new game, a new position) counts
  // from its start.
  int32_t period_start_len = 0;
  bool may_extend = false;       // the one doubling of the budget is still possible
  bool root_score_drop = false;  // the root score fell by more than 40
  bool show_thinking = false;    // front ends print thinking lines (post, nopost)
  int32_t tc_base_centis = 0;    // base of a period given in seconds (level 40 0:30); 0: tc_minutes
  bool clock_known = false;  // engine_clock came from a front end (time, wtime): budgets are capped
  // Centiseconds of engine_clock kept back for the front end's own delays
  // (Move Overhead under UCI and protocol 2); set by choose_move from its limits.
  int32_t overhead = 0;
};

extern ClockState clocks;

// The wall clock now.
TimeRecord rtime();

// Centiseconds from earlier to later: whole seconds and milliseconds are
// differenced apart (9.999 s to 10.005 s is 1). Clamped to the int range.
int centis_between(const TimeRecord& later, const TimeRecord& earlier);

// The engine's clock less the overhead kept back from it.
int32_t clock_left();

// The base time of a period in centiseconds.
int period_centis();

// The budget of the next move from the time control and both clocks; with a
// fixed number of moves per period it spends two thirds of time_reserve.
// xboard_clocks: both clocks come from xboard, so the leads steer the divisor.
int budget_time(bool xboard_clocks);

// The budget of a move given a fixed time in centiseconds: the time less
// margin, kept for the move's own overhead, or half the time when it is too
// short to keep the margin twice.
int fixed_time_budget(int centis, int margin);

// The largest budget a move may have when the engine's clock is known: a
// share of what is left, less a margin for the move's own overhead.
int clock_share();

// The budget actually given to a move: unchanged while the clock is not
// known, else at most clock_share(); with a known clock a fixed number of
// moves whose budget came out at 0 or less gets clock_share() / tc_moves.
int cap_budget(int budget);

// True when the search must stop: the budget is spent (it is doubled once
// instead while the root score is falling and five budgets fit the clock).
bool clock_check();

// With a fixed number of moves per period, carries the time left over (or
// overspent) and the increment into time_reserve.
void update_reserve();

// Keeps time_reserve within what one period of the time control holds (its
// minutes and, with a fixed number of moves, their increments), so that a
// reserve carried in from a damaged save file or an earlier control can
// cost at most one period. Called after a restore and when level sets a
// new control.
void clamp_reserve_to_period();
