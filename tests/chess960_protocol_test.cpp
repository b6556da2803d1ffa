// Chess960 through the front ends: UCI with UCI_Chess960 (castling as the
// king taking its own rook), xboard's fischerandom variant (castling as O-O
// and O-O-O both ways), the console's chess960 command, the book left unused
// and the save file refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console_text.h"
#include "engine_process.h"
#include "process.h"

namespace {

// White mates at once by castling king side: the king stays on g1 and the
// rook lands on f1. The same position in X-FEN and in Shredder-FEN.
const char* const CASTLE_MATE = "4rkr1/4p1p1/8/8/8/8/8/6KR w K - 0 1";
const char* const CASTLE_MATE_SHREDDER = "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1";

struct Session {
  ProcessResult result;
  bool file_left = false;  // whether the file named by Session's caller was left behind
};

// Runs the program on the input in a directory of its own, removed after;
// tells whether a file of the given name was there at the end.
Session run_session(const std::string& input, const std::string& file = "") {
  const std::string dir = make_temp_dir();
  Session s;
  s.result = run_process(GRELM_BINARY, {}, input, dir);
  if (!file.empty()) s.file_left = std::filesystem::exists(std::filesystem::path(dir) / file);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return s;
}

TEST(Chess960Uci, CastlingAsKingTakesRook) {
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> expected;  // the bestmove and info string lines, in order
  } cases[] = {
      {"both styles find the castling mate, in either castling field",
       std::string("setoption name UCI_Chess960 value true\nposition fen ") + CASTLE_MATE +
           "\ngo depth 3\nsetoption name Style value strong\nposition fen " + CASTLE_MATE_SHREDDER +
           "\ngo depth 3\n",
       {"bestmove g1h1", "bestmove g1h1"}},
      {"a castling read as king takes rook leaves Black mated",
       std::string("setoption name UCI_Chess960 value true\nposition fen ") + CASTLE_MATE_SHREDDER +
           " moves g1h1\ngo depth 2\n",
       {"bestmove 0000"}},
      {"the standard start castles king takes rook, and the king's two steps are refused",
       "setoption name UCI_Chess960 value true\nposition startpos moves e2e4 e7e5 g1f3 b8c6 "
       "f1c4 g8f6 e1h1\nisready\nposition startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 g8f6 e1g1\n",
       {"info string Illegal move in position: e1g1"}},
      {"without the option a file letter is no castling field",
       std::string("setoption name UCI_Chess960 value maybe\nposition fen ") +
           CASTLE_MATE_SHREDDER + "\n",
       {"info string UCI_Chess960 must be true or false",
        "info string Illegal position: bad castling field"}},
  };
  for (const auto& c : cases) {
    const Session s = run_session("uci\n" + c.input + "quit\n");
    EXPECT_EQ(s.result.status, 0) << c.what;
    std::vector<std::string> got = lines_starting(s.result.out, "bestmove");
    for (const std::string& line : lines_starting(s.result.out, "info string")) got.push_back(line);
    EXPECT_EQ(got, c.expected) << c.what << "\n" << s.result.out;
  }
}

// A session that sets the option and no position searches the start as a
// Chess960 game: the castling at the end of the classic style's depth-7
// variation from the start is written king takes rook.
TEST(Chess960Uci, StartBeforeAnyPositionFollowsTheOption) {
  for (const bool chess960 : {true, false}) {
    SCOPED_TRACE(chess960);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.send(
        std::string("uci\nsetoption name OwnBook value false\nsetoption name UCI_Chess960 value ") +
        (chess960 ? "true" : "false") + "\ngo depth 7\n");
    std::string line, deepest;
    while (engine.read_line(line) && line.rfind("bestmove", 0) != 0)
      if (line.rfind("info depth 7 ", 0) == 0) deepest = line;
    ASSERT_FALSE(deepest.empty());
    const std::string castling = chess960 ? " e1h1" : " e1g1";
    EXPECT_EQ(deepest.substr(deepest.size() - castling.size()), castling) << deepest;
    EXPECT_EQ(engine.quit(), 0);
  }
}

TEST(Chess960Uci, BookLeftAloneOnceSaid) {
  const Session s = run_session(
      "uci\nsetoption name UCI_Chess960 value true\nposition startpos\ngo movetime 50\n"
      "position startpos moves e2e4\ngo movetime 50\nquit\n");
  EXPECT_EQ(s.result.err, "The opening book is not used in Chess960 games.\n");
  EXPECT_EQ(lines_starting(s.result.out, "bestmove").size(), 2u);
  EXPECT_TRUE(lines_starting(s.result.out, "info string book").empty());
}

TEST(Chess960Xboard, CastlingAsOO) {
  const struct {
    const char* what;
    std::string input;
    std::vector<std::string> expected;  // the move, result and error lines, in order
  } cases[] = {
      {"the engine castles as O-O",
       std::string("variant fischerandom\nforce\nsetboard ") + CASTLE_MATE_SHREDDER +
           "\nsd 3\ngo\n",
       {"move O-O", "1-0 {White Mates}"}},
      {"the hint names a castling as O-O too",
       std::string("variant fischerandom\nforce\nsetboard ") + CASTLE_MATE_SHREDDER + "\nhint\n",
       {"Hint: O-O"}},
      {"the user's O-O-O and O-O are read, and refused once the right is gone",
       "variant fischerandom\nforce\nsetboard rk5r/pppppppp/8/8/8/8/PPPPPPPP/RK5R b HAha - 0 1\n"
       "O-O-O\nO-O\nO-O\nb8a8\n",
       {"Illegal move: O-O", "Illegal move: b8a8"}},
      {"after new the game is standard again: no Shredder-FEN field",
       "variant fischerandom\nnew\nforce\nsetboard 4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1\n",
       {"tellusererror Illegal position"}},
      {"edit gives the king the outermost rooks of its rank",
       "variant fischerandom\nforce\nedit\n#\nKb1\nRa1\nRh1\nPh2\nc\nKg8\n.\nsd 1\nO-O-O\n"
       "b8a8\n",
       {"Illegal move: b8a8"}},
  };
  for (const auto& c : cases) {
    const Session s = run_session("xboard\nprotover 2\n" + c.input + "quit\n");
    EXPECT_EQ(s.result.status, 0) << c.what;
    std::vector<std::string> got;
    for (const char* start : {"move", "1-0", "Error", "Illegal", "tellusererror", "Hint"})
      for (const std::string& line : lines_starting(s.result.out, start)) got.push_back(line);
    EXPECT_EQ(got, c.expected) << c.what << "\n" << s.result.out;
  }
}

TEST(Chess960Console, StartPositionsPlayAndSaveRefused) {
  const Session s = run_session(
      "chess960 960\nchess960\nchess960 12x\nchess960 0\nforce\ne2e4\nsave\ngame.sav\n"
      "chess960 959\nd\nquit\n",
      "game.sav");
  EXPECT_EQ(s.result.status, 0);
  EXPECT_FALSE(s.file_left);
  EXPECT_EQ(s.result.err, "A Chess960 game cannot be saved; game.sav not written.\n");
  const std::string usage = "Usage: chess960 N, where N is a start position from 0 to 959.\n";
  EXPECT_EQ(s.result.out.substr(0, BANNER.size() + 3 * (PROMPT.size() + usage.size())),
            BANNER + PROMPT + usage + PROMPT + usage + PROMPT + usage);
  EXPECT_NE(s.result.out.find("New Chess960 game from start position 0.\n"), std::string::npos);
  EXPECT_NE(s.result.out.find("New Chess960 game from start position 959.\n"), std::string::npos);
  // Start position 959: rkrnnqbb.
  EXPECT_NE(s.result.out.find("1 |  R |  K |  R |  N |  N |  Q |  B |  B |"), std::string::npos)
      << s.result.out;
}

}  // namespace
