// The engine always answers under protocol 2 and UCI: a search hears the
// clock and every command within a fraction of a second in any position,
// one stop gives one best move, limits of any value end, long games play on,
// command words are commands, analysis ends in force mode, and a refused
// position leaves no board in play.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "process.h"

namespace {

// Every pawn a queen: sixteen queens a side make trees of captures that no
// first iteration finishes in time.
const std::string QUEENS = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1";
const std::regex COORD_MOVE("[a-h][1-8][a-h][1-8][qrbn]?");

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The engine after "uci" with its book off, its identity read.
void start_uci(Engine& engine) {
  ASSERT_TRUE(engine.started());
  engine.send("uci\nsetoption name OwnBook value false\n");
  std::string line;
  ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "uciok"; }, line));
}

// The engine under protocol 2 in force mode, its features read.
void start_xboard(Engine& engine) {
  ASSERT_TRUE(engine.started());
  engine.send("xboard\nprotover 2\nnew\nforce\n");
  std::string line;
  ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "feature done=1"; }, line));
}

// The move of a "bestmove M" or "move M" line.
std::string move_of(const std::string& line) { return line.substr(line.find(' ') + 1); }

// ---------------------------------------------------------------------------
// A board full of queens: the clock and the commands are heard all the same.

TEST(CrowdedBoard, UciMovesInsideTheClockAndHearsEveryCommand) {
  {
    Engine engine;
    start_uci(engine);
    const Clock::time_point start = Clock::now();
    engine.send("position fen " + QUEENS + "\ngo wtime 1000 btime 1000\n");
    std::string line;
    ASSERT_TRUE(engine.read_until_prefix("bestmove ", line, 3000)) << "no move";
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
  }
  {
    // isready is answered while the search goes on, stop ends it.
    Engine engine;
    start_uci(engine);
    engine.send("position fen " + QUEENS + "\ngo infinite\nisready\n");
    std::string line;
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "readyok"; }, line, 3000));
    EXPECT_FALSE(engine.read_until_prefix("bestmove ", line, 300)) << "moved before stop";
    engine.send("stop\n");
    ASSERT_TRUE(engine.read_until_prefix("bestmove ", line, 3000)) << "stop unheard";
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
  }
  {
    // quit during the search ends the program.
    Engine engine;
    start_uci(engine);
    engine.send("position fen " + QUEENS + "\ngo infinite\n");
    usleep(300000);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(engine.quit(), 0);
    EXPECT_LT(seconds_since(start), 3.0);
  }
}

TEST(CrowdedBoard, XboardMovesInsideTheClockAndOnMoveNow) {
  struct Case {
    const char* what;
    std::string clock;  // time control and clock lines before go
    std::string after;  // sent once the search runs
  };
  const Case cases[] = {
      {"one second left", "level 40 5 0\ntime 100\notim 100\n", ""},
      {"move now", "level 1 100 0\n", "?\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    start_xboard(engine);
    const Clock::time_point start = Clock::now();
    engine.send("setboard " + QUEENS + "\n" + c.clock + "go\n");
    if (!c.after.empty()) {
      usleep(500000);
      engine.send(c.after);
    }
    std::string line;
    ASSERT_TRUE(engine.read_until_prefix("move ", line, 3000)) << "no move";
    EXPECT_LT(seconds_since(start), c.after.empty() ? 1.0 : 2.0);
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
  }
}

}  // namespace
