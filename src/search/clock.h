// Wall clock, time control and the per-move budget.
#pragma once

#include <cstdint>

// Wall-clock time, kept in the 12-byte form the save file stores.
struct TimeRecord {
  int32_t seconds;       // since the epoch
  uint16_t millis;       // 0..999
  int16_t tz_minutes;    // always 0
  int16_t dst_flag;      // always 0
};

struct ClockState {
  int32_t tc_moves = 60;        // moves per period; 0 means the whole game
  int32_t tc_minutes = 10;      // base minutes of a period
  int32_t tc_increment = 0;     // centiseconds per move
  int32_t engine_clock = 0;     // centiseconds left on the engine's clock
  int32_t opponent_clock = 0;   // centiseconds left on the opponent's clock
  int32_t time_reserve = 0;     // centiseconds carried from move to move
  int32_t move_budget = 0;      // centiseconds for the current move
  TimeRecord search_start{};    // taken when the engine begins thinking
  bool may_extend = false;      // the one doubling of the budget is still possible
  bool root_score_drop = false; // the root score fell by more than 40
  bool show_thinking = false;   // print thinking lines
};

extern ClockState clocks;

TimeRecord rtime();
int centis_between(const TimeRecord& later, const TimeRecord& earlier);
