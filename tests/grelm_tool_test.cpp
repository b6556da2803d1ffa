// The developer tool end to end: perft, moves and key of a FEN, the weight
// tuner, and their refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "process.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

const std::string& tool_dir() {
  static const std::string dir = make_temp_dir();
  return dir;
}

ProcessResult tool(const std::vector<std::string>& args) {
  return run_process(GRELM_TOOL, args, "", tool_dir(), 60);
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(tool_dir() + "/" + name, std::ios::binary) << text;
}

// Two short games as pgn-extract writes them for the tuner, and a line
// that is no game: no result, an illegal move.
constexpr const char* TUNE_GAMES =
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 b5a4 g8f6 e1g1 f8e7 f1e1 b7b5 a4b3 d7d6 c2c3 e8g8 "
    "h2h3 c6b8 d2d4 b8d7 1-0\n"
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4 e2e3 e8g8 f1d3 d7d5 g1f3 c7c5 e1g1 b8c6 a2a3 b4c3 "
    "b2c3 d5c4 d3c4 d8c7 1/2-1/2\n"
    "e2e4 e7e5 g1f3\n"
    "e2e5 1-0\n";

TEST(GrelmTool, Answers) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"perft", START, "0"}, "0\n"},
      {{"perft", START, "1"}, "20\n"},
      {{"perft", START, "3"}, "9322\n"},
      {{"perft", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "2"},
       "2087\n"},
      {{"key", START}, "49c7f40f 862bf78c\n"},
      {{"moves", START},
       "b1a3 1\nb1c3 1\ng1f3 1\ng1h3 1\na2a4 1\na2a3 1\nb2b4 1\nb2b3 1\nc2c4 1\nc2c3 1\n"
       "d2d4 1\nd2d3 1\ne2e4 1\ne2e3 1\nf2f4 1\nf2f3 1\ng2g4 1\ng2g3 1\nh2h4 1\nh2h3 1\n"},
      // Pseudo-legal moves are listed with 0: the pinned rook and the king's steps into check.
      // The king's slot comes first here.
      {{"moves", "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1"},
       "e1f2 1\ne1d2 1\ne1f1 1\ne1d1 1\ne2e3 1\ne2e4 1\ne2e5 1\ne2e6 1\ne2e7 1\ne2f2 0\n"
       "e2g2 0\ne2h2 0\ne2d2 0\ne2c2 0\ne2b2 0\ne2a2 0\n"},
      // A Chess960 game's position: castlings as the king taking its rook, this
      // one not legal (the rook would uncover the queen on a1).
      {{"perft", "--chess960", "4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "3"}, "3060\n"},
      {{"moves", "--chess960", "4k3/8/8/8/8/8/8/qRK5 w B - 0 1"},
       "b1b2 0\nb1b3 0\nb1b4 0\nb1b5 0\nb1b6 0\nb1b7 0\nb1b8 0\nb1a1 1\nc1d2 1\nc1b2 0\n"
       "c1c2 1\nc1d1 1\nc1b1 0\n"},
      // Mated: the moves are listed, none legal.
      {{"moves", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1"}, "h8g7 0\nh8h7 0\nh8g8 0\n"},
  };
  for (const Case& k : cases) {
    const ProcessResult r = tool(k.args);
    EXPECT_EQ(r.status, 0) << k.args[0] << " " << r.err;
    EXPECT_EQ(r.out, k.out) << k.args[0] << " " << k.args[1];
    EXPECT_EQ(r.err, "") << k.args[0];
  }
}

// The weight tuner reads the games, keeps every third position from the
// sixteenth ply on that is quiet (one here: the second game's ply 18 has a
// recapture to make), and prints the error and the weights it found.
TEST(GrelmTool, TunesWeightsOnGames) {
  write_file("games.txt", TUNE_GAMES);
  const ProcessResult r = tool({"tune", "games.txt", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("positions: 1\nK ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("iteration 1, error "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("pawn threats "), std::string::npos) << r.out;
}

TEST(GrelmTool, RefusesBadArguments) {
  write_file("no_result.txt", "e2e4 e7e5\ne2e4 e7e5 g1f3 *\n");
  const std::vector<std::string> cases[] = {
      {},
      {"frobnicate"},
      {"perft"},
      {"perft", START},
      {"perft", START, "x"},
      {"perft", START, "-1"},
      {"perft", START, "3x"},
      {"perft", START, ""},
      {"perft", START, "100"},
      {"perft", START, "99999999999999999999"},
      {"perft", START, "1", "extra"},
      {"perft", "not a fen", "1"},
      {"perft", "4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "1"},  // no Chess960 field without --chess960
      {"perft", "--chess960", "4k3/8/8/8/8/8/8/R5KR w HG - 0 1", "1"},
      {"moves"},
      {"moves", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN w KQkq - 0 1"},
      {"moves", START, "extra"},
      {"key", ""},
      {"key", "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"key", std::string(3000, '8')},
      {"tune"},
      {"tune", "missing.txt"},
      {"tune", "no_result.txt"},
      {"tune", "no_result.txt", "0"},
      {"tune", "no_result.txt", "1x"},
  };
  for (const auto& args : cases) {
    const ProcessResult r = tool(args);
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
