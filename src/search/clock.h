// Wall clock, time control, the per-move budget and the thinking line.
#pragma once

#include <cstdint>
#include <cstdio>

// Wall-clock time, kept in the 12-byte form the save file stores.
struct TimeRecord {
  int32_t seconds;     // since the epoch
  uint16_t millis;     // 0..999
  int16_t tz_minutes;  // always 0
  int16_t dst_flag;    // always 0
};

struct ClockState {
  int32_t tc_moves = 60;         // moves per period; 0 means the whole game
  int32_t tc_minutes = 10;       // base minutes of a period
  int32_t tc_increment = 0;      // centiseconds per move
  int32_t engine_clock = 0;      // centiseconds left on the engine's clock
  int32_t opponent_clock = 0;    // centiseconds left on the opponent's clock
  int32_t time_reserve = 0;      // centiseconds carried from move to move
  int32_t move_budget = 0;       // centiseconds for the current move
  TimeRecord search_start{};     // taken when the engine begins thinking
  bool may_extend = false;       // the one doubling of the budget is still possible
  bool root_score_drop = false;  // the root score fell by more than 40
  bool show_thinking = false;    // print thinking lines
};

extern ClockState clocks;

// The wall clock now.
TimeRecord rtime();

// Centiseconds from earlier to later: whole seconds and milliseconds are
// differenced apart (9.999 s to 10.005 s is 1). Clamped to the int range.
int centis_between(const TimeRecord& later, const TimeRecord& earlier);

// The budget of the next move from the time control and both clocks; with a
// fixed number of moves per period it spends two thirds of time_reserve.
int budget_time();

// True when the search must stop: the budget is spent (it is doubled once
// instead while the root score is falling and five budgets fit the clock),
// or, under xboard, a line waits on standard input.
bool clock_check();

// With a fixed number of moves per period, carries the time left over (or
// overspent) and the increment into time_reserve.
void update_reserve();

// True when the stream's descriptor has data to read now; never blocks.
// False when the descriptor cannot be polled.
bool input_pending(FILE* stream);

// Thinking line for the current iteration and row 1 of the variation, on
// standard output: "depth score centis nodes pv" under xboard, else
// "depth score/100 pv".
void print_thinking(int score);
// The same line written to out.
void write_thinking(FILE* out, int score);
