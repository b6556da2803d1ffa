// The choice of the strong style's evaluation through the options: the
// command line's -evalfile, UCI's EvalFile and xboard's option; a net that
// cannot be used is named with its fault and leaves the hand-written
// evaluation in use; the built-in net searches alike on every kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eval/nnue/choice.h"
#include "eval/nnue/network.h"
#include "fen.h"
#include "hash/tt.h"
#include "process.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/strong/strong.h"

namespace {

ProcessResult run_in(const std::string& dir, const std::string& input,
                     const std::vector<std::string>& args = {}) {
  return run_process(GRELM_BINARY, args, input, dir, 60);
}

// The lines of text that begin with prefix.
std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
    at = end + 1;
  }
  return out;
}

const std::string FALLBACK = ": the strong style uses the hand-written evaluation";

// The first iteration of a strong search under UCI after the EvalFile lines
// given, without its time: the first iteration always completes, however
// soon the end of the input stops the search.
std::string uci_first_iteration(const std::string& dir, const std::string& eval_lines) {
  const std::string out = run_in(dir, "uci\nsetoption name Style value strong\n" + eval_lines +
                                          "position startpos moves e2e4 e7e5\ngo depth 5\nquit\n")
                              .out;
  const std::vector<std::string> first = lines_with(out, "info depth 1 seldepth ");
  if (first.size() != 1) return "no first iteration in: " + out;
  const size_t score = first[0].find(" score ");
  const size_t nps = first[0].find(" nps ");
  const size_t pv = first[0].find(" pv ");
  if (score == std::string::npos || nps == std::string::npos || pv == std::string::npos)
    return "no score, nodes or pv in: " + first[0];
  // The score and the nodes; the rest depends on the time and the table.
  return "info depth 1" + first[0].substr(score, nps - score) + first[0].substr(pv);
}

TEST(NetChoice, UciNamesEachFaultAndFallsBack) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/foreign.gnn", "not a net at all, and long enough to hold a header");
  const ProcessResult r = run_in(dir,
                                 "uci\nsetoption name EvalFile value missing.gnn\n"
                                 "setoption name EvalFile value foreign.gnn\n"
                                 "setoption name EvalFile value embedded\n"
                                 "setoption name EvalFile value none\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(lines_with(r.out, "info string The net "),
            (std::vector<std::string>{
                "info string The net missing.gnn cannot be read" + FALLBACK,
                "info string The net foreign.gnn is not a Grelm net file" + FALLBACK}));

  // The built-in net scores otherwise than the hand-written evaluation; a
  // refused net, and none after a net, score as the hand-written evaluation.
  const std::string hand = uci_first_iteration(dir, "setoption name EvalFile value none\n");
  const std::string net = uci_first_iteration(dir, "");  // the built-in net by default
  EXPECT_EQ(uci_first_iteration(dir, "setoption name EvalFile value embedded\n"), net);
  EXPECT_EQ(hand.rfind("info depth 1 score cp ", 0), 0u) << hand;
  EXPECT_EQ(net.rfind("info depth 1 score cp ", 0), 0u) << net;
  EXPECT_NE(net, hand);
  EXPECT_EQ(uci_first_iteration(dir, "setoption name EvalFile value foreign.gnn\n"), hand);
  EXPECT_EQ(
      uci_first_iteration(
          dir, "setoption name EvalFile value embedded\nsetoption name EvalFile value none\n"),
      hand);
}

TEST(NetChoice, XboardAndCommandLineNameTheFault) {
  const std::string dir = make_temp_dir();
  const ProcessResult xboard = run_in(
      dir, "xboard\nprotover 2\noption EvalFile=missing.gnn\noption EvalFile=embedded\nquit\n");
  EXPECT_EQ(lines_with(xboard.out, "telluser "),
            std::vector<std::string>{"telluser The net missing.gnn cannot be read" + FALLBACK});

  const ProcessResult command_line = run_in(dir, "quit\n", {"-evalfile", "missing.gnn"});
  EXPECT_EQ(command_line.status, 0);
  EXPECT_NE(command_line.err.find("The net missing.gnn cannot be read" + FALLBACK + ".\n"),
            std::string::npos)
      << command_line.err;
  const ProcessResult no_value = run_in(dir, "quit\n", {"-evalfile"});
  EXPECT_NE(no_value.err.find("You must specify a net"), std::string::npos) << no_value.err;
}

// A fixed-depth strong search's move, score and nodes.
std::string strong_signature() {
  EXPECT_TRUE(
      set_position_from_fen("r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8"));
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  strong_reset();
  const Move best = strong_search_fixed_depth(8);
  const StrongResult result = strong_result();
  return std::to_string(best.from) + "-" + std::to_string(best.to) + " " +
         std::to_string(result.score) + " " + std::to_string(result.nodes);
}

// The strong search with the built-in net, its accumulators kept by the
// moves, finds the same move, score and nodes on every kernel; with a net
// refused, it searches as with none.
TEST(NetChoice, StrongSearchWithTheNetIsTheSameOnEveryKernel) {
  nnue::use_no_net();
  const std::string hand = strong_signature();
  ASSERT_EQ(nnue::use_embedded_net(), nnue::NetStatus::OK);
  const nnue::Kernel saved = nnue::current_kernel();
  std::vector<std::string> results;
  for (nnue::Kernel k : {nnue::Kernel::PORTABLE, nnue::Kernel::AVX2})
    if (nnue::use_kernel(k)) results.push_back(strong_signature());
  nnue::use_kernel(saved);
  ASSERT_FALSE(results.empty());
  for (const std::string& r : results) EXPECT_EQ(r, results[0]);
  EXPECT_NE(results[0], hand);

  const std::string dir = make_temp_dir();
  write_file(dir + "/cut.gnn",
             read_file(GRELM_SOURCE_DIR "/src/eval/nnue/grelm.gnn").substr(0, 1000));
  EXPECT_EQ(nnue::choose_net((dir + "/cut.gnn").c_str()), nnue::NetStatus::SHORT);
  EXPECT_EQ(nnue::active_net, nullptr);
  EXPECT_EQ(strong_signature(), hand);
}

}  // namespace
