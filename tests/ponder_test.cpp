// Pondering: UCI's go ponder, ponderhit and stop, the ponder move of
// bestmove, xboard's hard mode with the expected reply, another reply and
// the commands that end a ponder search, and the Move Overhead kept back
// from the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "board_util.h"
#include "engine_process.h"
#include "global_state_guard.h"
#include "search/clock.h"
#include "search/strong/time.h"

namespace {

// A middle game far from the book: both sides have many sensible moves.
const std::string MIDDLE = "r2q1rk1/pp2bppp/2n1bn2/3p4/3P4/2NBBN2/PP3PPP/R2QK2R w KQ - 4 10";
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string AFTER_E4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1";
const std::regex THINKING("-?[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ .*");
// Generous bounds: a loaded machine may be slow, never this slow.
constexpr int SILENCE_MS = 500;
constexpr int ANSWER_MS = 20000;

// The legal moves, in coordinates, after the moves from fen; empty when one
// of them is not legal.
std::vector<std::string> legal_after(const std::string& fen,
                                     const std::vector<std::string>& moves) {
  GlobalStateGuard guard;
  if (!set_position_from_fen(fen.c_str())) return {};
  for (const std::string& m : moves) {
    const std::vector<std::string> legal = legal_texts();
    if (std::find(legal.begin(), legal.end(), m) == legal.end()) return {};
    play_game_move(m.c_str());
  }
  return legal_texts();
}

bool legal(const std::string& fen, const std::vector<std::string>& before,
           const std::string& move) {
  const std::vector<std::string> moves = legal_after(fen, before);
  return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// "bestmove X [ponder Y]": X legal in fen, and Y (when given) legal after X.
void expect_sound_best_move(const std::string& line, const std::string& fen) {
  const std::vector<std::string> w = words_of(line);
  ASSERT_TRUE(w.size() == 2 || (w.size() == 4 && w[2] == "ponder")) << line;
  EXPECT_EQ(w[0], "bestmove");
  EXPECT_TRUE(legal(fen, {}, w[1])) << line;
  if (w.size() == 4) {
    EXPECT_TRUE(legal(fen, {w[1]}, w[3])) << line;
  }
}

int depth_of(const std::string& info) {
  const std::vector<std::string> w = words_of(info);
  return w.size() > 2 && w[1] == "depth" ? std::stoi(w[2]) : -1;
}

// The time field of an info line, in milliseconds; -1 without one.
int64_t time_of(const std::string& info) {
  const std::vector<std::string> w = words_of(info);
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == "time") return std::stoll(w[i + 1]);
  return -1;
}

void start_uci(Engine& engine, const std::string& style) {
  ASSERT_TRUE(engine.started());
  engine.send("uci\nsetoption name OwnBook value false\nsetoption name Style value " + style +
              "\nisready\n");
  std::string line;
  ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "readyok"; }, line));
}

TEST(UciPonder, PonderhitGoesOnAndStopAnswers) {
  for (const char* style : {"classic", "strong"}) {
    for (const char* end : {"ponderhit", "stop"}) {
      SCOPED_TRACE(std::string(style) + " " + end);
      Engine engine;
      start_uci(engine, style);
      engine.send("position fen " + MIDDLE + "\ngo ponder wtime 3000 btime 3000 winc 100\n");
      // Thinking without an answer, until the front end says.
      int deepest = 0;
      int64_t latest = 0;  // the time of the last line, from go on
      std::string line;
      const bool answered = engine.read_until(
          [&](const std::string& l) {
            deepest = std::max(deepest, depth_of(l));
            latest = std::max(latest, time_of(l));
            return l.rfind("bestmove", 0) == 0;
          },
          line, SILENCE_MS);
      ASSERT_FALSE(answered) << line;
      engine.send(std::string(end) + "\n");
      // The search goes on from where it was: no iteration is searched again,
      // and its lines' time still counts from go.
      ASSERT_TRUE(engine.read_until(
          [&](const std::string& l) {
            if (depth_of(l) >= 0) {
              EXPECT_GE(depth_of(l), deepest) << l;
            }
            if (time_of(l) >= 0) {
              EXPECT_GE(time_of(l), latest) << l;
            }
            return l.rfind("bestmove", 0) == 0;
          },
          line, ANSWER_MS));
      expect_sound_best_move(line, MIDDLE);
      // One answer, and the engine is free for the next command.
      engine.send("isready\n");
      ASSERT_TRUE(engine.read_line(line, ANSWER_MS));
      EXPECT_EQ(line, "readyok");
      EXPECT_EQ(engine.quit(), 0);
    }
  }
}

// With the strength limited the ponder search runs on a searcher of its own,
// which ponderhit must reach: at the full limited strength (no node budget)
// it would otherwise search until stop.
TEST(UciPonder, PonderhitReachesTheLimitedSearch) {
  Engine engine;
  start_uci(engine, "classic");
  engine.send(
      "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 2300\n"
      "position fen " +
      AFTER_E4 + "\ngo ponder wtime 2000 btime 2000\n");
  std::string line;
  ASSERT_FALSE(engine.read_until_prefix("bestmove", line, SILENCE_MS)) << line;
  engine.send("ponderhit\n");
  ASSERT_TRUE(engine.read_until_prefix("bestmove", line, ANSWER_MS));
  expect_sound_best_move(line, AFTER_E4);
  EXPECT_EQ(engine.quit(), 0);
}

TEST(UciPonder, BestMoveNamesALegalReply) {
  struct Case {
    const char* what;
    std::string fen;
    std::string go;
    bool reply;  // a ponder move is expected
  };
  const std::vector<Case> cases = {
      {"the start", START, "go depth 5", true},
      {"the middle game", MIDDLE, "go depth 5", true},
      {"a promotion", "8/4P1k1/8/8/8/8/6K1/8 w - - 0 1", "go depth 6", true},
      // The side mated has no reply.
      {"mate in one", "6k1/8/6K1/8/8/8/8/R7 w - - 0 1", "go depth 3", false},
  };
  for (const char* style : {"classic", "strong"}) {
    Engine engine;
    start_uci(engine, style);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(style) + " " + c.what);
      engine.send("position fen " + c.fen + "\n" + c.go + "\n");
      std::string line;
      ASSERT_TRUE(engine.read_until_prefix("bestmove", line, ANSWER_MS));
      expect_sound_best_move(line, c.fen);
      EXPECT_EQ(line.find(" ponder ") != std::string::npos, c.reply) << line;
    }
    EXPECT_EQ(engine.quit(), 0);
  }
}

TEST(UciPonder, OptionsRefuseBadValues) {
  const struct {
    const char* line;
    const char* answer;
  } cases[] = {
      {"setoption name Ponder value maybe", "info string Ponder must be true or false"},
      {"setoption name Move Overhead value 5001", "info string Move Overhead must be 0 to 5000"},
      {"setoption name move overhead value -1", "info string Move Overhead must be 0 to 5000"},
      {"setoption name Move Overhead value ten", "info string Move Overhead must be 0 to 5000"},
      {"setoption name Move Overhead value 5000", "readyok"},
      {"setoption name Ponder value true", "readyok"},
  };
  Engine engine;
  start_uci(engine, "classic");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    engine.send(std::string(c.line) + "\nisready\n");
    std::string line;
    ASSERT_TRUE(engine.read_line(line, ANSWER_MS));
    EXPECT_EQ(line, c.answer);
    if (line != "readyok") {
      ASSERT_TRUE(engine.read_line(line, ANSWER_MS));
    }
  }
  EXPECT_EQ(engine.quit(), 0);
}

// The overhead comes off the clock before either time manager spreads it.
TEST(MoveOverhead, BothTimeManagersSpendTheClockLessTheOverhead) {
  GlobalStateGuard guard;
  ASSERT_TRUE(set_position_from_fen(MIDDLE.c_str()));
  clocks.tc_moves = 0;
  clocks.tc_increment = 10;
  clocks.clock_known = true;
  clocks.opponent_clock = 3000;
  const auto measure = [](int32_t clock, int32_t overhead) {
    clocks.engine_clock = clock;
    clocks.overhead = overhead;
    const strong::TimeLimits strong_limits = strong::current_time_limits(true);
    return std::vector<int>{budget_time(true), clock_share(), strong_limits.target,
                            strong_limits.hard};
  };
  EXPECT_EQ(measure(3000, 500), measure(2500, 0));
  EXPECT_EQ(measure(200, 300), measure(-100, 0));
  EXPECT_NE(measure(3000, 500), measure(3000, 0));
  clocks.overhead = 0;
}

// xboard under protocol 2 with pondering on, the engine White in MIDDLE:
// its move and the reply it ponders on.
struct PonderStart {
  std::string move;   // the engine's move
  std::string reply;  // the reply it expects
};

void start_pondering(Engine& engine, PonderStart& start) {
  ASSERT_TRUE(engine.started());
  engine.send("xboard\nprotover 2\n");
  std::string line;
  ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "feature done=1"; }, line));
  engine.send("hard\npost\nsetboard " + MIDDLE + "\nlevel 0 1 0\ntime 1500\notim 1500\ngo\n");
  ASSERT_TRUE(engine.read_until_prefix("move ", line, ANSWER_MS));
  start.move = line.substr(5);
  ASSERT_TRUE(legal(MIDDLE, {}, start.move)) << line;
  // Only thinking lines until the ponder search names its reply.
  ASSERT_TRUE(engine.read_until(
      [](const std::string& l) {
        if (l.rfind("Hint: ", 0) == 0) return true;
        EXPECT_TRUE(std::regex_match(l, THINKING)) << l;
        return false;
      },
      line, ANSWER_MS));
  start.reply = line.substr(6);
  ASSERT_TRUE(legal(MIDDLE, {start.move}, start.reply)) << line;
}

// Reads up to the line wanted; every line before it must be a thinking line.
bool read_past_thinking(Engine& engine, const std::string& prefix, std::string& line) {
  return engine.read_until(
      [&](const std::string& l) {
        if (l.rfind(prefix, 0) == 0) return true;
        EXPECT_TRUE(std::regex_match(l, THINKING)) << l;
        return false;
      },
      line, ANSWER_MS);
}

TEST(XboardPonder, TheExpectedReplyContinuesTheSearch) {
  Engine engine;
  PonderStart start;
  start_pondering(engine, start);
  // Answered at once, the ponder search going on.
  engine.send("ping 7\n.\n?\nhint\n");
  std::string line;
  ASSERT_TRUE(read_past_thinking(engine, "pong ", line));
  EXPECT_EQ(line, "pong 7");
  ASSERT_TRUE(read_past_thinking(engine, "Hint: ", line));
  EXPECT_EQ(line, "Hint: " + start.reply);
  engine.send("time 1400\notim 1400\n" + start.reply + "\n");
  ASSERT_TRUE(read_past_thinking(engine, "move ", line));
  EXPECT_TRUE(legal(MIDDLE, {start.move, start.reply}, line.substr(5))) << line;
  EXPECT_EQ(engine.quit(), 0);
}

// A legal reply other than the one pondered; empty when there is none.
std::string another_reply(const PonderStart& start) {
  for (const std::string& m : legal_after(MIDDLE, {start.move}))
    if (m != start.reply) return m;
  return "";
}

TEST(XboardPonder, AnotherReplyIsAnsweredInItsPosition) {
  Engine engine;
  PonderStart start;
  start_pondering(engine, start);
  const std::string other = another_reply(start);
  ASSERT_FALSE(other.empty());
  engine.send("time 1400\notim 1400\n" + other + "\n");
  std::string line;
  ASSERT_TRUE(read_past_thinking(engine, "move ", line));
  EXPECT_TRUE(legal(MIDDLE, {start.move, other}, line.substr(5))) << line;
  EXPECT_EQ(engine.quit(), 0);
}

// A "?" that comes in the same write as another reply than the one pondered
// is heard by the search of that reply: the move comes at once, not after
// the turn's time (about nine seconds of a clock of five minutes).
TEST(XboardPonder, AMoveNowWithAnotherReplyIsHeard) {
  Engine engine;
  PonderStart start;
  start_pondering(engine, start);
  const std::string other = another_reply(start);
  ASSERT_FALSE(other.empty());
  const auto sent = std::chrono::steady_clock::now();
  engine.send("time 30000\notim 30000\n" + other + "\n?\n");
  std::string line;
  ASSERT_TRUE(read_past_thinking(engine, "move ", line));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 3.0);
  EXPECT_TRUE(legal(MIDDLE, {start.move, other}, line.substr(5))) << line;
  EXPECT_EQ(engine.quit(), 0);
}

// Commands that change the game end the ponder search silently and find
// the position as it was before the reply was tried.
TEST(XboardPonder, CommandsThatChangeTheGameEndIt) {
  const struct {
    const char* what;
    const char* command;
    bool moved_on;  // the engine's move stays on the board; else a new game
  } cases[] = {
      {"force", "force", true},
      {"new", "new\nforce", false},
      {"undo", "force\nundo", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    PonderStart start;
    start_pondering(engine, start);
    engine.send(std::string(c.command) + "\nping 9\n");
    std::string line;
    ASSERT_TRUE(read_past_thinking(engine, "pong ", line));
    EXPECT_EQ(line, "pong 9");
    // The reply the ponder search tried is not on the board: the engine
    // plays Black's move itself here.
    std::vector<std::string> before = {};
    std::string fen = std::string(c.what) == "new" ? START : MIDDLE;
    if (c.moved_on) before.push_back(start.move);
    engine.send("nopost\ntime 300\notim 300\ngo\nping 10\n");
    ASSERT_TRUE(read_past_thinking(engine, "move ", line));
    EXPECT_TRUE(legal(fen, before, line.substr(5))) << c.what << ": " << line;
    ASSERT_TRUE(engine.read_line(line, ANSWER_MS));
    EXPECT_EQ(line, "pong 10");
    EXPECT_EQ(engine.quit(), 0);
  }
}

}  // namespace
