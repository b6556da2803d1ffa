// End-to-end tests of the limited strength (UCI_LimitStrength, UCI_Elo) and
// of what the front ends say about the style, the table size and the book.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine_process.h"
#include "process.h"

namespace {

ProcessResult run_session(const std::string& input, const std::vector<std::string>& args = {},
                          const std::string& dir = make_temp_dir()) {
  return run_process(GRELM_BINARY, args, input, dir);
}

// Sends input to the engine and returns its lines up to and with the first
// that begins with end ("" when it never comes).
std::string talk(Engine& engine, const std::string& input, const std::string& end) {
  engine.send(input);
  std::string text;
  std::string line;
  const bool ended = engine.read_until(
      [&](const std::string& l) {
        text += l + "\n";
        return l.rfind(end, 0) == 0;
      },
      line);
  return ended ? text : "";
}

// The deepest iteration of UCI's "info depth N" lines, or of xboard's
// "N SCORE TIME NODES PV" ones.
int deepest(const std::string& out, bool uci) {
  int depth = 0;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int d = 0;
    int score = 0;
    if (uci ? std::sscanf(line.c_str(), "info depth %d", &d) == 1
            : std::sscanf(line.c_str(), "%d %d %*d %*d", &d, &score) == 2)
      depth = std::max(depth, d);
  }
  return depth;
}

// A middlegame with many reasonable moves for White.
const std::string MIDDLEGAME = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 9";
// White mates with Ra8 and has other moves that win nothing like it.
const std::string MATE_IN_ONE = "6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";

const std::string UCI_HEAD = "uci\nsetoption name OwnBook value false\n";
const std::string WEAKEST =
    "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 1000\n";

// ---------------------------------------------------------------------------
// The limit.

TEST(StrengthLimit, SearchesShallowerAndPlaysLegalMovesInEitherStyle) {
  struct Case {
    const char* name;
    std::string options;
    int depth;  // deepest thinking line of "go depth 6"
  };
  const Case cases[] = {
      {"off", "", 6},
      {"weakest", WEAKEST, 2},
      {"weakest, strong style", "setoption name Style value strong\n" + WEAKEST, 2},
      {"strongest",
       "setoption name UCI_LimitStrength value true\nsetoption name UCI_Elo value 2300\n", 6},
      {"on, then off", WEAKEST + "setoption name UCI_LimitStrength value false\n", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine engine;
    ASSERT_TRUE(engine.started());
    const std::string out =
        talk(engine, UCI_HEAD + c.options + "position fen " + MIDDLEGAME + "\ngo depth 6\n",
             "bestmove ");
    EXPECT_EQ(deepest(out, true), c.depth) << out;
    const std::vector<std::string> best = lines_starting(out, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << out;
    // The move, and the reply named after it, are legal: the position takes them.
    std::string moves = best[0].substr(9);
    const size_t ponder = moves.find(" ponder ");
    if (ponder != std::string::npos) moves.replace(ponder, 8, " ");
    const std::string check =
        talk(engine, "position fen " + MIDDLEGAME + " moves " + moves + "\nisready\n", "readyok");
    EXPECT_EQ(check, "readyok\n") << best[0];
    EXPECT_EQ(engine.quit(), 0);
  }
}

TEST(StrengthLimit, ChoosesAmongGoodMovesButTakesAMate) {
  Engine engine;
  ASSERT_TRUE(engine.started());
  talk(engine, UCI_HEAD + WEAKEST + "isready\n", "readyok");
  // At the weakest level the engine varies its move among the good ones...
  std::set<std::string> openings;
  for (int i = 0; i < 12; ++i) {
    const std::string out = talk(engine, "position startpos\ngo depth 10\n", "bestmove ");
    const std::vector<std::string> best = lines_starting(out, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << out;
    openings.insert(best[0]);
  }
  EXPECT_GT(openings.size(), 1u);
  // ... but a mate in one outweighs everything else.
  for (int i = 0; i < 6; ++i) {
    const std::string out =
        talk(engine, "position fen " + MATE_IN_ONE + "\ngo depth 10\n", "bestmove ");
    EXPECT_EQ(lines_starting(out, "bestmove "), std::vector<std::string>{"bestmove a1a8"});
  }
  EXPECT_EQ(engine.quit(), 0);
}

TEST(StrengthLimit, XboardOptionsAndBadValues) {
  const std::string head =
      "xboard\nprotover 2\nnew\nforce\nsetboard " + MIDDLEGAME + "\npost\nsd 6\n";
  const std::pair<std::string, int> cases[] = {
      // xboard is not shown the first two iterations, all the weakest level searches.
      {"option UCI_LimitStrength=1\noption UCI_Elo=1000\n", 0},
      {"option UCI_LimitStrength=1\noption UCI_LimitStrength=0\n", 6},
  };
  for (const auto& [options, depth] : cases) {
    SCOPED_TRACE(options);
    Engine engine;
    ASSERT_TRUE(engine.started());
    const std::string out = talk(engine, head + options + "go\n", "move ");
    EXPECT_EQ(deepest(out, false), depth) << out;
    EXPECT_EQ(engine.quit(), 0);
  }

  const ProcessResult bad = run_session(
      "xboard\nprotover 2\noption UCI_Elo=999\noption UCI_Elo=abc\noption UCI_LimitStrength=yes\n"
      "protover 2\nquit\n");
  const std::string out = bad.out.substr(bad.out.find("feature done=1\n") + 15);
  EXPECT_EQ(out.substr(0, out.find("feature ")),
            "Error (UCI_Elo must be 1000 to 2300): UCI_Elo=999\n"
            "Error (UCI_Elo must be 1000 to 2300): UCI_Elo=abc\n"
            "Error (UCI_LimitStrength must be true or false): UCI_LimitStrength=yes\n");
  // Nothing changed.
  EXPECT_NE(out.find("feature option=\"UCI_LimitStrength -check 0\"\n"
                     "feature option=\"UCI_Elo -spin 1500 1000 2300\"\n"),
            std::string::npos)
      << out;
}

// ---------------------------------------------------------------------------
// The front ends' messages.

TEST(FrontEnds, XboardNameSaysTheStyle) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> names;  // the myname features, in order
  };
  const Case cases[] = {
      {{}, "protover 2\n", {"myname=\"Grelm 1.5\""}},
      {{"-style", "strong"}, "protover 2\n", {"myname=\"Grelm 1.5 strong\""}},
      // A change of style sends the name again; a setting that changes nothing does not.
      {{},
       "protover 2\noption Style=strong\noption Style=strong\noption Style=classic\n",
       {"myname=\"Grelm 1.5\"", "myname=\"Grelm 1.5 strong\"", "myname=\"Grelm 1.5\""}},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_session("xboard\n" + c.input + "quit\n", c.args);
    std::vector<std::string> names;
    for (const std::string& line : lines_starting(r.out, "feature ")) {
      const size_t at = line.find("myname=");
      if (at != std::string::npos) names.push_back(line.substr(at));
    }
    EXPECT_EQ(names, c.names) << r.out;
  }
  // Protocol 1 sends no features at all.
  EXPECT_EQ(run_session("xboard\nprotover 1\nquit\n", {"-style", "strong"}).out.find("feature"),
            std::string::npos);
}

TEST(FrontEnds, HashRefusesWhatCannotBeHad) {
  for (const char* style : {"classic", "strong"}) {
    SCOPED_TRACE(style);
    Engine engine;
    ASSERT_TRUE(engine.started());
    const std::string out = talk(
        engine,
        UCI_HEAD + "setoption name Style value " + style +
            "\nsetoption name Hash value 0\nsetoption name Hash value 33554432\n"
            "setoption name Hash value 33554433\nsetoption name Hash value abc\n"
            "setoption name Hash value 4\nsetoption name Hash value 33554432\nposition startpos\n"
            "go depth 3\n",
        "bestmove ");
    EXPECT_EQ(lines_starting(out, "info string"),
              (std::vector<std::string>{"info string Hash must be 1 to 33554432",
                                        "info string Not enough memory for 33554432 MB",
                                        "info string Hash must be 1 to 33554432",
                                        "info string Hash must be 1 to 33554432",
                                        "info string Not enough memory for 33554432 MB"}));
    EXPECT_EQ(engine.quit(), 0);
  }
  Engine engine;
  ASSERT_TRUE(engine.started());
  const std::string out = talk(
      engine,
      "xboard\nprotover 2\nmemory 33554432\nnew\nforce\nsd 2\nsetboard " + MIDDLEGAME + "\ngo\n",
      "move ");
  EXPECT_EQ(lines_starting(out, "tellusererror"),
            std::vector<std::string>{"tellusererror Not enough memory for 33554432 MB"});
  EXPECT_EQ(engine.quit(), 0);
}

TEST(FrontEnds, ABookThatCannotBeUsedIsNamed) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/blank.obk", "");
  const std::string old_stderr = "Couldn't open book file grelm.obk!\nProceeding without book.\n";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string told;  // the line on standard output; "" for none
  };
  const Case cases[] = {
      {"UCI",
       {},
       "uci\nsetoption name BookFile value no/such.obk\nposition startpos\ngo wtime 900 btime "
       "900\n",
       "info string Couldn't open book file no/such.obk; proceeding without book"},
      {"UCI, an empty book",
       {},
       "uci\nsetoption name BookFile value blank.obk\nposition startpos\ngo wtime 900 btime 900\n",
       "info string Book file blank.obk holds no book entries; proceeding without book"},
      {"protocol 2",
       {"-book", "no/such.obk"},
       "xboard\nprotover 2\nnew\nst 1\ngo\n",
       "telluser Couldn't open book file no/such.obk; proceeding without book"},
      {"protocol 1", {"-book", "no/such.obk"}, "xboard\nnew\nst 1\ngo\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult r = run_session(c.input + "quit\n", c.args, dir);
    if (c.told.empty()) {
      EXPECT_EQ(lines_starting(r.out, "telluser").size(), 0u) << r.out;
    } else {
      EXPECT_EQ(lines_starting(r.out, c.told).size(), 1u) << r.out;
    }
    // Standard error says what it always said.
    if (c.told.find("no book entries") == std::string::npos) {
      EXPECT_EQ(r.err, old_stderr);
    }
  }
}

}  // namespace
