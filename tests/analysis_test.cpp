// Analysis as front ends use it: UCI's searchmoves and MultiPV, the fields
// of the info lines, the answer of a root without moves in every form of go,
// and xboard's exclude and include, with no thinking line shown twice.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "process.h"

namespace {

// White mates with Ra8, wins the queen with Nxh5, and has nothing else
// near either.
const char* const MATE_OR_QUEEN = "6k1/5ppp/8/7q/8/6N1/5PPP/R5K1 w - - 0 1";
const char* const MIDDLE_GAME =
    "r1bq1rk1/ppp2ppp/2np1n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQ1RK1 w - - 0 7";
const char* const MATED = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";      // no move, in check
const char* const STALEMATE = "7k/5Q2/5K2/8/8/8/8/8 b - - 0 1";  // no move, not in check

ProcessResult run_session(const std::string& input) {
  return run_in_own_dir(GRELM_BINARY, {}, input);
}

// The word after key in an info line, "" when there is none.
std::string field(const std::string& line, const std::string& key) {
  const std::vector<std::string> w = words_of(line);
  for (size_t i = 0; i + 1 < w.size(); ++i)
    if (w[i] == key) return w[i + 1];
  return "";
}

// The first move of an info line's variation.
std::string first_pv_move(const std::string& line) {
  const size_t at = line.find(" pv ");
  return at == std::string::npos ? "" : words_of(line.substr(at + 4)).at(0);
}

const std::regex INFO_LINE(
    R"(info depth \d+ seldepth \d+ multipv \d+ score (cp -?\d+|mate -?\d+) nodes \d+ )"
    R"(nps \d+ hashfull \d+ tbhits 0 time \d+ pv( [a-h][1-8][a-h][1-8][qrbn]?)+)");

std::string uci_session(const std::string& style, const std::string& lines) {
  return "uci\nsetoption name OwnBook value false\nsetoption name Style value " + style + "\n" +
         lines + "quit\n";
}

// The output of a UCI session up to its bestmove line, with nothing sent
// after the lines, so that no input ends the search early.
ProcessResult uci_search(const std::string& style, const std::string& lines) {
  Engine engine;
  ProcessResult r;
  engine.send("uci\nsetoption name OwnBook value false\nsetoption name Style value " + style +
              "\n" + lines);
  std::string line;
  engine.read_until(
      [&](const std::string& l) {
        r.out += l + "\n";
        return l.rfind("bestmove", 0) == 0;
      },
      line);
  r.status = engine.quit();
  return r;
}

TEST(UciAnalysis, SearchmovesLimitTheRootInBothStyles) {
  struct Case {
    const char* what;
    const char* go;
    std::vector<std::string> said;  // the info strings expected
    const char* moves;              // the moves the search may give and show first, "" for any
  };
  const Case cases[] = {
      {"one legal move", "go depth 5 searchmoves a2a3", {}, " a2a3 "},
      {"two moves", "go depth 5 searchmoves h2h3 a2a3", {}, " h2h3 a2a3 "},
      {"a bad move is said and left out",
       "go depth 4 searchmoves e2e5 g1f3 x",
       {"info string searchmoves: not legal here, left out: e2e5 x"},
       " g1f3 "},
      {"a limit after the moves", "go searchmoves b1a3 depth 3", {}, " b1a3 "},
      {"no move left: all are searched",
       "go depth 3 searchmoves e1e2",
       {"info string searchmoves: not legal here, left out: e1e2",
        "info string searchmoves: no legal move named, all moves are searched"},
       ""},
  };
  for (const char* style : {"classic", "strong"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(style) + ": " + c.what);
      const std::string moves = c.moves;
      const auto allowed = [&](const std::string& move) {
        return moves.empty() || moves.find(" " + move + " ") != std::string::npos;
      };
      const ProcessResult r = uci_search(style, "position startpos\n" + std::string(c.go) + "\n");
      const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
      ASSERT_EQ(best.size(), 1u) << r.out;
      EXPECT_TRUE(allowed(best[0].substr(9, best[0].find(' ', 9) - 9))) << best[0];
      EXPECT_EQ(lines_starting(r.out, "info string"), c.said);
      const std::vector<std::string> infos = lines_starting(r.out, "info depth");
      ASSERT_FALSE(infos.empty());
      for (const std::string& line : infos) {
        EXPECT_TRUE(std::regex_match(line, INFO_LINE)) << line;
        EXPECT_TRUE(allowed(first_pv_move(line))) << line;
      }
    }
  }
}

TEST(UciAnalysis, MultiPvRanksTheBestLinesAtEveryDepth) {
  const ProcessResult r = uci_search("strong", "setoption name MultiPV value 3\nposition fen " +
                                                   std::string(MATE_OR_QUEEN) + "\ngo depth 8\n");
  // Three lines a depth, in rank order, up to the last depth searched.
  const std::vector<std::string> infos = lines_starting(r.out, "info depth");
  ASSERT_GE(infos.size(), 9u) << r.out;
  ASSERT_EQ(infos.size() % 3, 0u) << r.out;
  for (size_t i = 0; i < infos.size(); ++i) {
    SCOPED_TRACE(infos[i]);
    EXPECT_TRUE(std::regex_match(infos[i], INFO_LINE));
    EXPECT_EQ(field(infos[i], "depth"), std::to_string(i / 3 + 1));
    EXPECT_EQ(field(infos[i], "multipv"), std::to_string(i % 3 + 1));
  }
  const std::string* last = &infos[infos.size() - 3];
  EXPECT_EQ(first_pv_move(last[0]), "a1a8");
  EXPECT_EQ(field(last[0], "mate"), "1");
  EXPECT_EQ(first_pv_move(last[1]), "g3h5");
  const int second = std::stoi(field(last[1], "cp"));
  const int third = std::stoi(field(last[2], "cp"));
  EXPECT_GT(second, 300);
  EXPECT_LT(third, second);
  EXPECT_NE(first_pv_move(last[2]), "a1a8");
  EXPECT_NE(first_pv_move(last[2]), "g3h5");
  EXPECT_EQ(lines_starting(r.out, "bestmove "), std::vector<std::string>{"bestmove a1a8"});

  // Two lines of searchmoves' three; the classic style says it shows one.
  const ProcessResult some = uci_search("strong", "setoption name MultiPV value 2\nposition fen " +
                                                      std::string(MATE_OR_QUEEN) +
                                                      "\ngo depth 4 searchmoves g3h5 a1a7 h2h3\n");
  const std::vector<std::string> lines = lines_starting(some.out, "info depth 4 ");
  ASSERT_EQ(lines.size(), 2u) << some.out;
  EXPECT_EQ(first_pv_move(lines[0]), "g3h5");
  EXPECT_NE(first_pv_move(lines[1]), "g3h5");
  const ProcessResult classic = run_session(uci_session(
      "classic",
      "setoption name MultiPV value 3\nposition fen " + std::string(MATE_OR_QUEEN) +
          "\ngo depth 3\nsetoption name MultiPV value 0\nsetoption name MultiPV value 65\n"));
  EXPECT_EQ(lines_starting(classic.out, "info string"),
            (std::vector<std::string>{"info string MultiPV: the classic style shows one line",
                                      "info string MultiPV must be 1 to 64",
                                      "info string MultiPV must be 1 to 64"}));
  for (const std::string& line : lines_starting(classic.out, "info depth"))
    EXPECT_EQ(field(line, "multipv"), "1") << line;
}

TEST(UciAnalysis, ARootWithoutMovesAnswersInEveryFormOfGo) {
  const char* const forms[] = {
      "go depth 3",        "go movetime 100",      "go nodes 100",        "go wtime 100 btime 100",
      "go infinite\nstop", "go ponder\nponderhit", "go searchmoves e2e4", "go depth -1"};
  for (const char* style : {"classic", "strong"}) {
    for (const auto& [fen, said] : {std::pair{MATED, "info depth 0 score mate 0"},
                                    std::pair{STALEMATE, "info depth 0 score cp 0"}}) {
      for (const char* go : forms) {
        SCOPED_TRACE(std::string(style) + " " + fen + " " + go);
        const ProcessResult r =
            run_session(uci_session(style, "position fen " + std::string(fen) + "\n" + go + "\n"));
        const size_t end = r.out.find("uciok\n");
        ASSERT_NE(end, std::string::npos);
        // What searchmoves says of e2e4 apart, only the end is told.
        std::string told;
        std::istringstream in(r.out.substr(end + 6));
        for (std::string line; std::getline(in, line);)
          if (line.rfind("info string", 0) != 0) told += line + "\n";
        EXPECT_EQ(told, std::string(said) + "\nbestmove 0000\n");
      }
    }
  }
}

TEST(UciAnalysis, CurrmoveComesAfterASecond) {
  const ProcessResult r = uci_search("strong", "position startpos\ngo movetime 1600\n");
  const std::vector<std::string> current = lines_starting(r.out, "info depth");
  int shown = 0;
  for (const std::string& line : current) {
    if (line.find(" currmove ") == std::string::npos) continue;
    ++shown;
    EXPECT_TRUE(std::regex_match(
        line, std::regex(R"(info depth \d+ currmove [a-h][1-8][a-h][1-8] currmovenumber \d+)")))
        << line;
  }
  // At most four a second, from the first second on (a loaded machine may
  // show none).
  EXPECT_LE(shown, 4) << r.out;
}

// The xboard thinking lines: "depth score time nodes pv...".
struct Thinking {
  std::string depth, score, pv;
};
bool is_thinking(const std::string& line) {
  return !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
}
Thinking thinking_of(const std::string& line) {
  const std::vector<std::string> w = words_of(line);
  Thinking t{w.at(0), w.at(1), ""};
  for (size_t i = 4; i < w.size(); ++i) t.pv += w[i] + " ";
  return t;
}

// Reads the thinking lines up to the "pong N" that follows the command
// given, then those of the search it starts, until one of depth 4 (in the
// line) or the next pong; returns that last line.
// The depth-4 line of the analysis a command starts: lines of the search
// before it may still come (a ping sent after the command may even be
// answered after the new search's first lines), so the new search is known
// by its depth-1 line.
std::string analysis_after(Engine& engine, const std::string& command) {
  engine.send(command + "\n");
  const auto at_depth = [](const char* depth) {
    return [depth](const std::string& l) { return l.rfind(depth, 0) == 0; };
  };
  std::string line;
  EXPECT_TRUE(engine.read_until(at_depth("1 "), line)) << command;
  EXPECT_TRUE(engine.read_until(at_depth("4 "), line)) << command;
  return line;
}

TEST(XboardAnalysis, ExcludeAndIncludeChangeTheBestLine) {
  for (const char* style : {"classic", "strong"}) {
    SCOPED_TRACE(style);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.send(std::string("xboard\nprotover 2\noption Style=") + style + "\nnew\nforce\n" +
                "setboard " + MATE_OR_QUEEN + "\npost\n");
    // Nothing searches before analyze: its first line of depth 4 is its own.
    engine.send("analyze\n");
    std::string line;
    ASSERT_TRUE(
        engine.read_until([](const std::string& l) { return l.rfind("4 ", 0) == 0; }, line));
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "a1a8 ") << line;
    line = analysis_after(engine, "exclude a1a8");
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "g3h5 ") << line;
    line = analysis_after(engine, "exclude g3h5");
    EXPECT_NE(thinking_of(line).pv.substr(0, 5), "g3h5 ") << line;
    EXPECT_NE(thinking_of(line).pv.substr(0, 5), "a1a8 ") << line;
    line = analysis_after(engine, "include a1a8");
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "a1a8 ") << line;

    // An illegal move, and every move excluded: nothing is analysed.
    engine.send("exclude e2e4\nexclude all\nping 5\nping 6\n");
    ASSERT_TRUE(engine.read_until_prefix("Error", line));
    EXPECT_EQ(line, "Error (illegal move): exclude e2e4");
    ASSERT_TRUE(engine.read_until_prefix("pong 5", line));
    ASSERT_TRUE(engine.read_line(line));
    EXPECT_EQ(line, "pong 6");
    line = analysis_after(engine, "include all");
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "a1a8 ") << line;

    // A new position forgets the moves excluded.
    line = analysis_after(engine, "exclude a1a8");
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "g3h5 ") << line;
    line = analysis_after(engine, std::string("setboard ") + MATE_OR_QUEEN);
    EXPECT_EQ(thinking_of(line).pv.substr(0, 5), "a1a8 ") << line;
    engine.send("exit\n");
    EXPECT_EQ(engine.quit(), 0);
  }
}

TEST(XboardAnalysis, AGameSearchKeepsOutExcludedMovesAndShowsNoLineTwice) {
  for (const char* style : {"classic", "strong"}) {
    SCOPED_TRACE(style);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.send(std::string("xboard\nprotover 2\noption Style=") + style +
                "\nnew\nforce\nsetboard " + MATE_OR_QUEEN + "\nexclude a1a8\npost\nsd 7\ngo\n");
    std::vector<std::string> shown;
    std::string line;
    ASSERT_TRUE(engine.read_until(
        [&](const std::string& l) {
          if (is_thinking(l)) shown.push_back(l);
          return l.rfind("move ", 0) == 0;
        },
        line));
    EXPECT_EQ(line, "move g3h5");
    // In a middle game too, where a new best move often stays best to the
    // end of its iteration.
    engine.send(std::string("force\nsetboard ") + MIDDLE_GAME + "\npost\nsd 7\ngo\n");
    ASSERT_TRUE(engine.read_until(
        [&](const std::string& l) {
          if (is_thinking(l)) shown.push_back(l);
          return l.rfind("move ", 0) == 0;
        },
        line));
    ASSERT_GT(shown.size(), 6u);
    for (size_t i = 1; i < shown.size(); ++i) {
      const Thinking a = thinking_of(shown[i - 1]);
      const Thinking b = thinking_of(shown[i]);
      EXPECT_FALSE(a.depth == b.depth && a.score == b.score && a.pv == b.pv) << shown[i - 1] << "\n"
                                                                             << shown[i];
    }
    EXPECT_EQ(engine.quit(), 0);
  }
}

}  // namespace
