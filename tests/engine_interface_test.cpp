// The engine interface the front ends share: a new game or a cleared table
// leaves the strong style as a fresh process has it, and the hash size is
// one budget held by the table of the style in use.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "console/engine_options.h"
#include "engine_process.h"
#include "process.h"

namespace {

// The lines of one search up to its best move, time and rate left out, so
// that two searches of the same tree compare equal.
std::vector<std::string> search_lines(Engine& engine, const std::string& done_prefix) {
  static const std::regex timing(R"( time \d+| nps \d+)");
  static const std::regex xboard_time(R"(^(\d+ -?\d+) \d+ )");
  std::vector<std::string> lines;
  std::string line;
  while (engine.read_line(line, 20000)) {
    if (line.rfind(done_prefix, 0) == 0) {
      lines.push_back(line);
      return lines;
    }
    const bool thinking =
        line.rfind("info depth", 0) == 0 || (!line.empty() && std::isdigit(line[0]));
    if (!thinking) continue;
    line = std::regex_replace(line, timing, "");
    lines.push_back(std::regex_replace(line, xboard_time, "$1 "));
  }
  lines.push_back("no end of the search");
  return lines;
}

TEST(EngineInterface, NewGameAndClearedTableSearchAsAFreshProcess) {
  const std::string head =
      "uci\nsetoption name OwnBook value false\nsetoption name Style value strong\n";
  const std::string search = "position startpos\ngo depth 9\n";
  Engine fresh;
  ASSERT_TRUE(fresh.started());
  fresh.send(head + search);
  const std::vector<std::string> expected = search_lines(fresh, "bestmove ");
  ASSERT_GT(expected.size(), 5u);
  // An earlier search of another position fills the tables first.
  for (const std::string reset : {"ucinewgame\n", "setoption name Clear Hash\n"}) {
    SCOPED_TRACE(reset);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.send(head + "position startpos moves e2e4 c7c5\ngo depth 9\n");
    search_lines(engine, "bestmove ");
    engine.send(reset + search);
    EXPECT_EQ(search_lines(engine, "bestmove "), expected);
  }
  // xboard's new does the same.
  const std::string xhead = "xboard\nprotover 2\noption Style=strong\nnew\nforce\npost\nsd 9\n";
  Engine xfresh;
  ASSERT_TRUE(xfresh.started());
  xfresh.send(xhead + "go\n");
  const std::vector<std::string> xexpected = search_lines(xfresh, "move ");
  Engine xengine;
  ASSERT_TRUE(xengine.started());
  xengine.send(xhead + "e2e4\nc7c5\ngo\n");
  search_lines(xengine, "move ");
  xengine.send("new\nforce\npost\nsd 9\ngo\n");
  EXPECT_EQ(search_lines(xengine, "move "), xexpected);
}

// The process's mapped memory in kilobytes (VmSize).
long mapped_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  long value = -1;
  while (status >> key)
    if (key == "VmSize:" && status >> value) return value;
  return -1;
}

// The mapped memory after a strong search with the given table size.
long strong_mapped_kb(int megabytes) {
  Engine engine;
  if (!engine.started()) return -1;
  engine.send("uci\nsetoption name OwnBook value false\nsetoption name Hash value " +
              std::to_string(megabytes) +
              "\nsetoption name Style value strong\nposition startpos\ngo depth 6\n");
  std::string line;
  if (!engine.read_until_prefix("bestmove ", line)) return -1;
  return mapped_kb(engine.pid());
}

TEST(EngineInterface, TheHashSizeIsOneBudget) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer keeps freed blocks mapped for a while and maps its own.
  GTEST_SKIP() << "mapped memory is the sanitizer's to say";
#endif
  // Between a 1 MB and a 64 MB table only the strong style's table grows:
  // the classic one is freed while the strong style plays.
  const long small = strong_mapped_kb(1);
  const long large = strong_mapped_kb(64);
  ASSERT_GT(small, 0);
  ASSERT_GT(large, 0);
  EXPECT_LT(large - small, (64 + 16) * 1024L) << small << " kB and " << large << " kB";
}

// ---------------------------------------------------------------------------
// The options, declared once.

TEST(EngineOptions, TheManualListsEveryOption) {
  const std::string manual = read_file(std::string(GRELM_SOURCE_DIR) + "/doc/grelm.6.in");
  ASSERT_FALSE(manual.empty());
  for (const EngineOption& option : ENGINE_OPTIONS)
    EXPECT_NE(manual.find(option.name), std::string::npos) << option.name;
}

TEST(EngineOptions, XboardRefusesBadValuesAndUnknownNames) {
  const std::string dir = make_temp_dir();
  const ProcessResult r =
      run_process(GRELM_BINARY, {},
                  "xboard\nprotover 2\noption Style=turbo\noption Foo=1\noption Hash=3\n"
                  "option Style=strong\nprotover 2\nquit\n",
                  dir);
  const std::string out = r.out.substr(r.out.find("feature done=1\n") + 15);
  // Hash is xboard's memory command, not an option of its own. The name
  // follows the style at once and in the features after.
  std::string features = r.out.substr(r.out.find("feature ping=1"),
                                      r.out.find("feature option") - r.out.find("feature ping=1"));
  features.replace(features.find("myname=\"Grelm 1.5\""), 18, "myname=\"Grelm 1.5 strong\"");
  EXPECT_EQ(out,
            "Error (Style must be classic or strong): Style=turbo\n"
            "Error (unknown option): Foo=1\n"
            "Error (unknown option): Hash=3\n"
            "feature myname=\"Grelm 1.5 strong\"\n" +
                features +
                "feature option=\"Style -combo classic /// *strong\"\n"
                "feature option=\"EvalFile -file embedded\"\n"
                "feature option=\"UCI_LimitStrength -check 0\"\n"
                "feature option=\"UCI_Elo -spin 1500 1000 2300\"\n"
                "feature option=\"Move Overhead -spin 10 0 5000\"\nfeature done=1\n");
}

}  // namespace
