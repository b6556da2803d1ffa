// The clock: time differences, the per-move budget, the reserve, the stop
// test, the input poll and the thinking line.
#include "search/clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/position.h"
#include "console/input.h"
#include "console/play.h"
#include "fen.h"
#include "search/ordering.h"
#include "search/report.h"
#include "search/search.h"

namespace {

TimeRecord at(int32_t seconds, int millis) {
  TimeRecord t{};
  t.seconds = seconds;
  t.millis = static_cast<uint16_t>(millis);
  return t;
}

// A record the given number of centiseconds before now.
TimeRecord centis_ago(int centis) {
  TimeRecord t = rtime();
  int64_t total = int64_t{t.seconds} * 1000 + t.millis - int64_t{centis} * 10;
  return at(static_cast<int32_t>(total / 1000), static_cast<int>(total % 1000));
}

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = clocks; }
  void TearDown() override { clocks = saved_; }
  ClockState saved_;
};

TEST(Clock, CentisBetweenDifferencesSecondsAndMillisApart) {
  struct Case {
    TimeRecord later, earlier;
    int centis;
  };
  const Case cases[] = {
      {at(10, 5), at(9, 999), 1},  // 100 + (-994 / 10 truncated to -99)
      {at(9, 999), at(10, 5), -1},
      {at(10, 9), at(10, 0), 0},
      {at(10, 0), at(10, 9), 0},
      {at(15, 500), at(10, 0), 550},
      {at(1000, 0), at(0, 999), 99901},
      {at(INT32_MAX, 999), at(INT32_MIN, 0), INT_MAX},  // clamped, not overflowed
      {at(INT32_MIN, 0), at(INT32_MAX, 999), INT_MIN},
  };
  for (const Case& c : cases)
    EXPECT_EQ(centis_between(c.later, c.earlier), c.centis)
        << c.later.seconds << "." << c.later.millis;
}

TEST(Clock, RtimeReadsTheWallClockInTheSaveFileForm) {
  static_assert(sizeof(TimeRecord) == 12);
  const TimeRecord t = rtime();
  EXPECT_LT(t.millis, 1000);
  EXPECT_EQ(t.tz_minutes, 0);
  EXPECT_EQ(t.dst_flag, 0);
  EXPECT_LE(std::abs(t.seconds - static_cast<int32_t>(time(nullptr))), 1);
  const int elapsed = centis_between(rtime(), t);
  EXPECT_GE(elapsed, 0);
  EXPECT_LT(elapsed, 100);
}

TEST_F(ClockTest, BudgetForEachTimeControl) {
  struct Case {
    const char* name;
    int32_t moves, minutes, increment, engine, opponent, reserve;
    bool xboard;
    int budget;
    int reserve_after;
  };
  const Case cases[] = {
      {"new game defaults", 60, 10, 0, 60000, 60000, 0, false, 900, 0},
      {"reserve spent by two thirds", 40, 5, 0, 0, 0, 300, false, 850, 100},
      {"negative reserve shortens", 40, 5, 0, 0, 0, -90, false, 590, -30},
      {"reserve not divisible by three", 40, 5, 0, 0, 0, 100, false, 716, 33},
      {"one second a move", 100, 1, 0, 0, 0, 0, false, -40, 0},
      {"whole game, long clock", 0, 10, 0, 60000, 60000, 0, false, 2000, 0},
      {"whole game, short clock", 0, 10, 0, 900, 900, 0, false, 15, 0},
      {"whole game, one minute", 0, 10, 0, 6000, 6000, 0, false, 100, 0},
      {"whole game, just over a minute", 0, 10, 0, 6001, 6001, 0, false, 200, 0},
      {"whole game, empty clock", 0, 10, 0, 0, 0, 0, false, 0, 0},
      {"increment added", 0, 10, 200, 60000, 60000, 0, false, 2200, 0},
      {"two thirds of a large increment", 0, 10, 5500, 6100, 6100, 0, false, 3870, 0},
      {"increment too large to use", 0, 10, 10000, 7000, 7000, 0, false, 233, 0},
      {"short clock, small increment", 0, 10, 299, 6000, 6000, 0, false, 100 + 299, 0},
      {"short clock, larger increment", 0, 10, 300, 6000, 6000, 0, false, 200 + 300, 0},
      {"console ignores the lead", 0, 10, 0, 60000, 40000, 0, false, 2000, 0},
      {"xboard, far ahead", 0, 10, 0, 60000, 40000, 0, true, 4000, 0},
      {"xboard, ahead by a tenth", 0, 10, 0, 60000, 52000, 0, true, 3000, 0},
      {"xboard, ahead by a twentieth", 0, 10, 0, 60000, 56000, 0, true, 2400, 0},
      {"xboard, level", 0, 10, 0, 60000, 60000, 0, true, 2000, 0},
      {"xboard, far behind", 0, 10, 0, 40000, 60000, 0, true, 800, 0},
      {"xboard, behind in a blitz game", 0, 5, 0, 27000, 30000, 0, true, 771, 0},
      {"xboard, behind but base time left", 0, 10, 0, 50000, 60000, 0, true, 1666, 0},
      {"xboard, short and level", 0, 10, 0, 5000, 5000, 0, true, 83, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clocks.tc_moves = c.moves;
    clocks.tc_minutes = c.minutes;
    clocks.tc_increment = c.increment;
    clocks.engine_clock = c.engine;
    clocks.opponent_clock = c.opponent;
    clocks.time_reserve = c.reserve;
    EXPECT_EQ(budget_time(c.xboard), c.budget);
    EXPECT_EQ(clocks.time_reserve, c.reserve_after);
  }
}

TEST_F(ClockTest, BudgetSurvivesAbsurdSettings) {
  struct Case {
    int32_t moves, minutes, increment, engine, opponent, reserve;
    int budget;
  };
  const Case cases[] = {
      {1, INT32_MAX, 0, 0, 0, 0, INT_MAX},
      {1, INT32_MAX, 0, 0, 0, INT32_MAX, INT_MAX},
      {-1, 10, 0, 0, 0, 0, -60100},
      {0, 10, INT32_MAX, INT32_MAX, 0, 0, 1503238528},  // rounded to single precision
      {0, 10, 0, INT32_MIN, INT32_MAX, 0, INT32_MIN / 60},
  };
  for (const Case& c : cases) {
    clocks.tc_moves = c.moves;
    clocks.tc_minutes = c.minutes;
    clocks.tc_increment = c.increment;
    clocks.engine_clock = c.engine;
    clocks.opponent_clock = c.opponent;
    clocks.time_reserve = c.reserve;
    EXPECT_EQ(budget_time(false), c.budget) << c.moves << " " << c.minutes;
  }
}

TEST_F(ClockTest, ReserveCarriesTheTimeLeftOver) {
  struct Case {
    int32_t moves, increment, budget, reserve, spent;
    int reserve_after;
  };
  const Case cases[] = {
      {40, 0, 900, 0, 300, 600},
      {40, 100, 900, 50, 300, 750},
      {40, 0, 900, 0, 1500, -600},
      {0, 100, 900, 50, 300, 50},  // whole game: unchanged
      {40, INT32_MAX, 900, INT32_MAX, 0, INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moves << " moves, " << c.spent << " spent");
    clocks.tc_moves = c.moves;
    clocks.tc_increment = c.increment;
    clocks.move_budget = c.budget;
    clocks.time_reserve = c.reserve;
    clocks.search_start = centis_ago(c.spent);
    update_reserve();
    // The clock moves on while the test runs; allow half a second.
    EXPECT_LE(clocks.time_reserve, c.reserve_after);
    EXPECT_GE(clocks.time_reserve, c.reserve_after == INT_MAX ? INT_MAX : c.reserve_after - 50);
  }
}

// A reserve is kept within one period of the control, both ways; level
// clamps it again to the new control.
TEST_F(ClockTest, ReserveIsClampedToOnePeriod) {
  struct Case {
    int32_t moves, minutes, increment, reserve;
    int32_t clamped;
  };
  const Case cases[] = {
      {40, 5, 0, 1048576, 30000},   {40, 5, 0, -1048576, -30000},
      {40, 5, 0, 29999, 29999},     {40, 5, 0, INT32_MIN, -30000},
      {40, 5, 300, 1048576, 42000},  // and the increments of its 40 moves
      {0, 10, 500, 1048576, 60000},  // the whole game: the base time alone
      {40, 0, 0, 500, 0},            // no time at all (a damaged control)
      {40, -5, 300, -500, 0},       {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.moves << "/" << c.minutes << "+" << c.increment << ", " << c.reserve);
    clocks.tc_moves = c.moves;
    clocks.tc_minutes = c.minutes;
    clocks.tc_increment = c.increment;
    clocks.time_reserve = c.reserve;
    clamp_reserve_to_period();
    EXPECT_EQ(clocks.time_reserve, c.clamped);
  }

  struct LevelCase {
    const char* args;
    int32_t reserve;
  } level_cases[] = {
      {"40 1 0", 6000},
      {"40 60 0", 30000},  // a longer control keeps it
      {"20 0 0", 30000},   // minutes 0 leave the control's time as it was
      {"junk", 30000},
  };
  for (const LevelCase& c : level_cases) {
    clocks.tc_moves = 40;
    clocks.tc_minutes = 5;
    clocks.tc_increment = 0;
    clocks.time_reserve = 30000;
    cmd_level(c.args);
    EXPECT_EQ(clocks.time_reserve, c.reserve) << c.args;
  }
}

TEST_F(ClockTest, ClockCheckStopsWhenTheBudgetIsSpent) {
  struct Case {
    const char* name;
    int budget;
    int spent;
    bool may_extend, score_drop;
    int32_t engine_clock;
    bool stop;
    int budget_after;
    bool may_extend_after;
  };
  const Case cases[] = {
      {"time left", 1000, 100, true, true, 100000, false, 1000, true},
      {"budget spent", 50, 100, true, false, 100000, true, 50, true},
      {"zero budget", 0, 0, false, false, 100000, true, 0, false},
      {"falling score doubles once", 60, 100, true, true, 100000, false, 120, false},
      {"already doubled", 60, 100, false, true, 100000, true, 60, false},
      {"five budgets do not fit", 60, 100, true, true, 300, true, 60, false},
      {"five budgets just fit", 60, 100, true, true, 301, false, 120, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clocks.move_budget = c.budget;
    clocks.search_start = centis_ago(c.spent);
    clocks.may_extend = c.may_extend;
    clocks.root_score_drop = c.score_drop;
    clocks.engine_clock = c.engine_clock;
    EXPECT_EQ(clock_check(), c.stop);
    EXPECT_EQ(clocks.move_budget, c.budget_after);
    EXPECT_EQ(clocks.may_extend, c.may_extend_after);
  }
  // The doubling goes on without looking again; the next check stops.
  clocks.move_budget = 60;
  clocks.search_start = centis_ago(200);
  clocks.may_extend = true;
  clocks.root_score_drop = true;
  clocks.engine_clock = 100000;
  EXPECT_FALSE(clock_check());
  EXPECT_EQ(clocks.move_budget, 120);
  EXPECT_TRUE(clock_check());
  EXPECT_EQ(clocks.move_budget, 120);
}

// A pipe read through a stream, as standard input is under a front end.
struct Pipe {
  int fds[2] = {-1, -1};
  FILE* reader = nullptr;
  Pipe() {
    if (pipe(fds) == 0) reader = fdopen(fds[0], "r");
  }
  ~Pipe() {
    if (reader) fclose(reader);
    if (fds[1] >= 0) close(fds[1]);
  }
};

TEST(Clock, InputPendingSeesAWaitingLineWithoutBlocking) {
  Pipe p;
  ASSERT_NE(p.reader, nullptr);
  EXPECT_FALSE(input_pending(p.reader));
  ASSERT_EQ(write(p.fds[1], "go\n", 3), 3);
  EXPECT_TRUE(input_pending(p.reader));
  EXPECT_TRUE(input_pending(p.reader));  // looking does not consume it
  char line[8] = {};
  ASSERT_NE(fgets(line, sizeof line, p.reader), nullptr);
  EXPECT_STREQ(line, "go\n");
  EXPECT_FALSE(input_pending(p.reader));
  // End of input counts as something to read: the loop then sees the end.
  close(p.fds[1]);
  p.fds[1] = -1;
  EXPECT_TRUE(input_pending(p.reader));
}

TEST(Clock, InputPendingOnDescriptorsItCannotWatch) {
  EXPECT_FALSE(input_pending(nullptr));
  // A stream with no descriptor.
  char buffer[8] = "x";
  FILE* memory = fmemopen(buffer, sizeof buffer, "r");
  ASSERT_NE(memory, nullptr);
  EXPECT_FALSE(input_pending(memory));
  fclose(memory);
  // A descriptor beyond what select can watch, with data waiting.
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlim_t wanted = FD_SETSIZE + 10;
  if (limit.rlim_cur < wanted && limit.rlim_max >= wanted) {
    rlimit raised = limit;
    raised.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &raised);
  }
  Pipe p;
  ASSERT_NE(p.reader, nullptr);
  ASSERT_EQ(write(p.fds[1], "x", 1), 1);
  const int high = dup2(p.fds[0], FD_SETSIZE + 5);
  if (high < 0) GTEST_SKIP() << "cannot open a descriptor above FD_SETSIZE";
  FILE* high_stream = fdopen(high, "r");
  ASSERT_NE(high_stream, nullptr);
  EXPECT_FALSE(input_pending(high_stream));
  fclose(high_stream);
  setrlimit(RLIMIT_NOFILE, &limit);
}

class ThinkingTest : public ClockTest {
 protected:
  void SetUp() override {
    ClockTest::SetUp();
    // The line is played out from the initial position as it is reported.
    ASSERT_TRUE(set_position_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    search.iteration = 5;
    search.nodes_searched = 12345;
    tables.pv_length[1] = 3;
    tables.pv_table[1][1] = Move{0, 42, 66, EMPTY, 0, 0, 0};   // e2e4
    tables.pv_table[1][2] = Move{0, 102, 78, EMPTY, 0, 0, 0};  // e7e5
    tables.pv_table[1][3] = Move{0, 30, 32, EMPTY, 0, 0, 0};   // beyond the line
  }
  // The line the search reports for row 1 of the variation, as printed.
  static std::string line_for(int score, ThinkingForm form = ThinkingForm::CONSOLE) {
    struct Capture : SearchReport {
      ThinkingLine got{};
      void thinking(const ThinkingLine& line) override { got = line; }
    } capture;
    search.report = &capture;
    report_thinking(score, true);
    search.report = nullptr;
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    write_thinking(out, capture.got, form);
    fclose(out);
    std::string line(text, size);
    free(text);
    return line;
  }
};

TEST_F(ThinkingTest, ConsoleLinesKeepTheDigitsInColumn) {
  struct Case {
    int score;
    const char* line;
  };
  const Case cases[] = {
      {-35, "5 -0.35  e2e4 e7e5 \n"},       {120, "5  1.20  e2e4 e7e5 \n"},
      {0, "5  0.00  e2e4 e7e5 \n"},         {-1, "5 -0.01  e2e4 e7e5 \n"},
      {999998, "5  9999.98  e2e4 e7e5 \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_for(c.score), c.line);
}

TEST_F(ThinkingTest, XboardLinesGiveTimeAndNodes) {
  search.shown_from = centis_ago(250);  // as iterative deepening takes it from search_start
  const std::string line = line_for(-35, ThinkingForm::XBOARD);
  int depth = 0, centis = 0;
  long score = 0, nodes = 0;
  char rest[64] = {};
  ASSERT_EQ(sscanf(line.c_str(), "%d %ld %d %ld %63[^\n]", &depth, &score, &centis, &nodes, rest),
            5);
  EXPECT_EQ(depth, 5);
  EXPECT_EQ(score, -35);
  EXPECT_GE(centis, 250);
  EXPECT_LT(centis, 300);
  EXPECT_EQ(nodes, 12345);
  EXPECT_EQ(line.substr(line.size() - 11), "e2e4 e7e5 \n");
}

// Protocol 2 shows mates as 100000 + N (mating) and -100000 - N (mated);
// protocol 1 keeps the score as it is.
TEST_F(ThinkingTest, XboardMateScores) {
  struct Case {
    int score;
    ThinkingForm form;
    const char* start;
  };
  const Case cases[] = {
      {999998, ThinkingForm::XBOARD_MATES, "5 100001 "},    // mates in one
      {999996, ThinkingForm::XBOARD_MATES, "5 100002 "},    // in two
      {-999997, ThinkingForm::XBOARD_MATES, "5 -100001 "},  // mated after one reply
      {-999995, ThinkingForm::XBOARD_MATES, "5 -100002 "},
      {431, ThinkingForm::XBOARD_MATES, "5 431 "},
      {-431, ThinkingForm::XBOARD_MATES, "5 -431 "},
      {999998, ThinkingForm::XBOARD, "5 999998 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(line_for(c.score, c.form).rfind(c.start, 0), 0u)
        << c.score << " " << line_for(c.score, c.form);
}

TEST_F(ThinkingTest, VariationEndsWhereItIsNoLongerPlayable) {
  // A row can keep moves of an earlier line past a repetition, where the
  // search returned before starting its own; they are not shown.
  struct Case {
    const char* pv;
    const char* shown;
  };
  const Case cases[] = {
      {"e2e4 e7e5 g1f3", "e2e4 e7e5 g1f3 "},
      {"g1f3 g8f6 f3g1 f6g8 e7e5 e2e4", "g1f3 g8f6 f3g1 f6g8 "},  // the start again
      {"e2e4 e2e4 e7e5", "e2e4 "},                                // not White's move
      // Castling rights and the double step's en-passant cell are in the
      // keys: the first position to come back is the one after Black's
      // second king step, and the line ends there.
      {"e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 e2e1", "e2e4 e7e5 e1e2 e8e7 e2e1 e7e8 e1e2 e8e7 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pv);
    // The cells of the board with its frame: a1 is 26, a rank is 12 cells.
    int length = 1;
    for (const char* t = c.pv; *t != '\0'; t += t[4] == ' ' ? 5 : 4) {
      const auto cell = [](const char* at) { return 26 + (at[0] - 'a') + 12 * (at[1] - '1'); };
      tables.pv_table[1][length++] =
          Move{0, static_cast<uint8_t>(cell(t)), static_cast<uint8_t>(cell(t + 2)), EMPTY, 0, 0, 0};
    }
    tables.pv_length[1] = length;
    pos.cur_ply = 1;  // as at the root of a search
    EXPECT_EQ(line_for(0), std::string("5  0.00  ") + c.shown + "\n");
  }
}

TEST_F(ThinkingTest, EmptyVariationPrintsNoMoves) {
  for (int length : {0, 1}) {
    tables.pv_length[1] = length;
    EXPECT_EQ(line_for(50), "5  0.50  \n");
  }
}

}  // namespace
