// Option values as the front ends pass them on: lines of "level", "time",
// "otim", "st", "sd", "option" and "style" with any value. After each the
// budget of the next move is worked out (the sanitizers watch the
// arithmetic); a move never gets more than a clock the front end gave, and a
// value that is not a number changes no clock.
#include <cctype>

#include "console/console.h"
#include "console/play.h"
#include "console/xboard.h"
#include "fuzz_common.h"
#include "search/clock.h"

namespace {

bool starts_with_number(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  if (*text == '-' || *text == '+') ++text;
  return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

bool same_clocks(const ClockState& a, const ClockState& b) {
  return a.tc_moves == b.tc_moves && a.tc_minutes == b.tc_minutes &&
         a.tc_increment == b.tc_increment && a.engine_clock == b.engine_clock &&
         a.opponent_clock == b.opponent_clock && a.tc_base_centis == b.tc_base_centis &&
         a.clock_known == b.clock_known;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  static const ClockState fresh_clocks = clocks;
  static const PlayState fresh_play = play;
  clocks = fresh_clocks;
  play = fresh_play;
  play.xboard_on = true;
  play.protocol = 2;
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int lines = 0; start <= input.size() && lines < 32; ++lines) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    start = end + 1;
    line = line.substr(0, line.find('\0'));
    const size_t space = line.find(' ');
    const std::string word = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    const ClockState before = clocks;
    if (word == "level") {
      cmd_level(value.c_str());
    } else if (word == "time") {
      cmd_time(value.c_str());
    } else if (word == "otim") {
      cmd_otim(value.c_str());
    } else if (word == "style") {
      cmd_style(value.c_str());
    } else if (word == "st" || word == "sd" || word == "option") {
      xboard_first(line.c_str());
    } else {
      continue;
    }
    if (word != "st" && word != "sd" && word != "option" && word != "style" &&
        !starts_with_number(value.c_str()))
      FUZZ_CHECK(same_clocks(before, clocks), "\"%s\" changed the clocks", line.c_str());
    const int budget = cap_budget(budget_time(true));
    if (clocks.clock_known && clocks.engine_clock > 0)
      FUZZ_CHECK(budget <= clocks.engine_clock, "a budget of %d with %d on the clock", budget,
                 clocks.engine_clock);
    if (play.move_time > 0)
      FUZZ_CHECK(play.move_time <= int64_t{1000000} * CENTIS_PER_SECOND, "st gave %d",
                 static_cast<int>(play.move_time));
    (void)clock_share();
    (void)period_centis();
  }
  return 0;
}
