// The bench command end to end: its exact node counts, which are the
// engine's signature (any change of either style's search moves them),
// its format, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace {

// The rates and the time vary from run to run; everything else is fixed.
std::string without_rates(const std::string& out) {
  std::string text = std::regex_replace(out, std::regex(", [0-9]+ nps\n"), ", R nps\n");
  text = std::regex_replace(text, std::regex("Total time \\(ms\\) : [0-9]+\n"),
                            "Total time (ms) : T\n");
  return std::regex_replace(text, std::regex("Nodes/second    : [0-9]+\n"),
                            "Nodes/second    : R\n");
}

TEST(BenchCommand, SearchesTheBenchPositionsToAFixedDepth) {
  const std::string dir = make_temp_dir();
  const ProcessResult r = run_process(GRELM_BINARY, {"bench", "3"}, "", dir, 60);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(without_rates(r.out),
            "classic: 85112 nodes, R nps\n"
            "strong: 3804 nodes, R nps\n"
            "===========================\n"
            "Total time (ms) : T\n"
            "Nodes searched  : 88916\n"
            "Nodes/second    : R\n");
  // Nothing is written where it runs.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(BenchCommand, RefusesBadArguments) {
  const std::string dir = make_temp_dir();
  const std::vector<std::vector<std::string>> cases = {
      {"bench", "0"}, {"bench", "31"}, {"bench", "x"}, {"bench", "2x"}, {"bench", "2", "3"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = run_process(GRELM_BINARY, args, "", dir, 60);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.out, "") << args.back();
    EXPECT_EQ(r.err.rfind(args.size() == 3 ? "Usage: grelm bench" : "Bad bench depth", 0), 0u)
        << r.err;
  }
}

}  // namespace
