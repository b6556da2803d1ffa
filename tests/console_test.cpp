// End to end: the real program driven through its standard input.
#include "console/console.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console_text.h"
#include "process.h"

namespace {

const std::string HELP =
    "diagram/d: toggle diagram display (default off)\n"
    "exit/quit: terminate Grelm\n"
    "go:        make Grelm play the side to move (turns off two player mode)\n"
    "force:     toggle two player (no computer) mode (default off)\n"
    "new:       start a new game\n"
    "book:      toggle opening book status (default on)\n"
    "pgnout:    list game moves to screen and PGN to file\n"
    "pgnin:     read PGN file (not implemented)\n"
    "save:      save current game\n"
    "restore:   restore a saved game\n"
    "fenin:     load a board position from FEN file (unimplemented)\n"
    "fenout:    save a board position to FEN file (unimplemented)\n"
    "read:      read commmands/moves from a file\n"
    "level <x>: xboard style command to set time (see manual)\n"
    "nodes:     outputs the number of nodes searched\n"
    "nps:       outputs Grelm's NPS in search\n"
    "perft <x>: compute raw nodes to depth x\n"
    "post:      toggles thinking output (default off)\n"
    "xboard:    put Grelm into xboard mode\n";

const std::string FORCE_ON = "Two player mode.\n";
const std::string FORCE_OFF = "Single player mode.  Your move.\n";

// Ranks 8 down to 1, files a to h; upper case White, lower case Black, '.' empty.
using Board = std::vector<std::string>;

const Board INITIAL = {"rnbqkbnr", "pppppppp", "........", "........",
                       "........", "........", "PPPPPPPP", "RNBQKBNR"};

// The diagram as the console prints it, preceded by its empty line:
// from White's side, or with ranks and files turned round from Black's.
std::string diagram(const Board& board, bool white_side) {
  const std::string rule = "+----+----+----+----+----+----+----+----+";
  std::string out = "\n  " + rule + "\n";
  for (int i = 0; i < 8; ++i) {
    int rank = white_side ? 8 - i : i + 1;
    const std::string& row = board[8 - rank];
    out += std::to_string(rank) + " |";
    for (int j = 0; j < 8; ++j) {
      char c = row[white_side ? j : 7 - j];
      std::string text = "  ";
      if (c != '.') text = std::string(1, std::isupper(c) ? ' ' : '*') + char(std::toupper(c));
      out += " " + text + " |";
    }
    out += "\n  " + rule + "\n";
  }
  out += white_side ? "\n     a    b    c    d    e    f    g    h\n\n"
                    : "\n     h    g    f    e    d    c    b    a\n\n";
  return out;
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Runs grelm in a fresh directory holding the given files.
ProcessResult run_grelm(const std::string& input,
                        const std::vector<std::pair<std::string, std::string>>& files = {},
                        const std::vector<std::string>& args = {}) {
  const std::string dir = make_temp_dir();
  for (const auto& [name, contents] : files) write_file(dir + "/" + name, contents);
  ProcessResult result = run_process(GRELM_BINARY, args, input, dir, 60);
  std::filesystem::remove_all(dir);
  return result;
}

struct ScriptCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // command files in the directory
  std::string input;                                       // standard input
  std::string out;                                         // standard output after the banner
  std::string err;                                         // standard error
  std::vector<std::string> args = {};                      // command line
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

class ConsoleScript : public testing::TestWithParam<ScriptCase> {};

TEST_P(ConsoleScript, PrintsExactly) {
  const ScriptCase& c = GetParam();
  ProcessResult r = run_grelm(c.input, c.files, c.args);
  EXPECT_EQ(r.out, BANNER + c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, 0);
}

const std::string P = PROMPT;
const std::string LONG_X = std::string(255, 'x');

// After 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Bxc6 dxc6 5. O-O.
const Board RUY_EXCHANGE = {"r.bqkbnr", ".pp..ppp", "p.p.....", "....p...",
                            "....P...", ".....N..", "PPPP.PPP", "RNBQ.RK."};
const Board AFTER_E4 = {"rnbqkbnr", "pppppppp", "........", "........",
                        "....P...", "........", "PPPP.PPP", "RNBQKBNR"};
const Board AFTER_E4_E5_NF3 = {"rnbqkbnr", "pppp.ppp", "........", "....p...",
                               "....P...", ".....N..", "PPPP.PPP", "RNBQKB.R"};

INSTANTIATE_TEST_SUITE_P(
    StartAndQuit, ConsoleScript,
    testing::Values(
        ScriptCase{"Quit", {}, "quit\n", P, ""}, ScriptCase{"Exit", {}, "exit\n", P, ""},
        ScriptCase{"QuitInCapitalsWithBlanks", {}, " \tQuIt  \t\n", P, ""},
        ScriptCase{"QuitWithoutLineEnd", {}, "quit", P, ""},
        ScriptCase{"EndOfInputEndsTheProgram", {}, "", P, ""},
        ScriptCase{"EndOfInputAfterALastLineWithoutLineEnd", {}, "new", P + "New game.\n" + P, ""},
        ScriptCase{"QuitWithAWordAfterItIsNoCommand",
                   {},
                   "quit now\n",
                   P + "Illegal move: quit now\n" + P,
                   ""},
        ScriptCase{"EmptyAndBlankLinesPromptAgain", {}, "\n \t \nquit\n", P + P + P, ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Commands, ConsoleScript,
    testing::Values(ScriptCase{"Help", {}, "help\n", P + HELP + P, ""},
                    ScriptCase{"QuestionMark", {}, "?\n", P + HELP + P, ""},
                    ScriptCase{"HelpInCapitals", {}, "HeLp\n", P + HELP + P, ""},
                    ScriptCase{"HelpWithAWordAfterItIsNoCommand",
                               {},
                               "help me\n",
                               P + "Illegal move: help me\n" + P,
                               ""},
                    ScriptCase{
                        "NewGame", {}, "new\nNEW\n", P + "New game.\n" + P + "New game.\n" + P, ""},
                    ScriptCase{"Unimplemented",
                               {},
                               "pgnin\nload\nLoad my.pgn\n",
                               P + "Unimplemented command.\n" + P + "Unimplemented command.\n" + P +
                                   "Unimplemented command.\n" + P,
                               ""},
                    ScriptCase{"UnknownLinesAreLowerCased",
                               {},
                               "FooBar Baz\n",
                               P + "Illegal move: foobar baz\n" + P,
                               ""},
                    ScriptCase{"HelpWordsThatAreNoCommands",
                               {},
                               "fenin\nfenout\ndd\n",
                               P + "Illegal move: fenin\n" + P + "Illegal move: fenout\n" + P +
                                   "Illegal move: dd\n" + P,
                               ""},
                    ScriptCase{"CommentLinesAreSilent", {}, "# a comment\n#E2E4\n", P + P + P, ""},
                    ScriptCase{"LongLineIsCutTo255",
                               {},
                               std::string(255, 'X') + "quit\nnew\n",
                               P + "Illegal move: " + LONG_X + "\n" + P + "New game.\n" + P,
                               ""},
                    ScriptCase{"LongLineTrimmedAfterTheCut",
                               {},
                               "  " + std::string(253, 'x') + std::string(40, ' ') + "abc\nquit\n",
                               P + "Illegal move: " + std::string(253, 'x') + "\n" + P,
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    MoveEntry, ConsoleScript,
    testing::Values(
        // Coordinate syntax that names no legal move is refused as typed,
        // not lower-cased, and the position stays as it was.
        ScriptCase{"CoordinateTextNamingNoMove",
                   {},
                   "force\ne2e5\ne7e5\nE2E4\ne2e4q\ne1g1\nd\n",
                   P + FORCE_ON + P + "Illegal move: e2e5\n" + P + "Illegal move: e7e5\n" + P +
                       "Illegal move: E2E4\n" + P + "Illegal move: e2e4q\n" + P +
                       "Illegal move: e1g1\n" + P + diagram(INITIAL, true) + P,
                   ""},
        // f7f6 would leave the king to the queen on h5.
        ScriptCase{"CoordinateMoveIntoCheck",
                   {},
                   "force\ne2e4\ne7e5\nd1h5\nf7f6\n",
                   P + FORCE_ON + repeat(P, 4) + "Illegal move: f7f6\n" + P,
                   ""},
        // Text after a move in algebraic notation is not looked at.
        ScriptCase{"TrailingTextAfterAMove",
                   {},
                   "force\ne2e4 is my move\nd\n",
                   P + FORCE_ON + P + P + diagram(AFTER_E4, true) + P,
                   ""},
        // A move with the diagram on shows it twice: after the move and
        // before the next prompt.
        ScriptCase{"CoordinateMoveWithDiagram",
                   {},
                   "force\nd\ne2e4\n",
                   P + FORCE_ON + P + diagram(INITIAL, true) + P + diagram(AFTER_E4, true) +
                       diagram(AFTER_E4, true) + P,
                   ""},
        ScriptCase{"BothNotations",
                   {},
                   "force\ne2e4\ne7e5\nNf3\nb8c6\nBb5\na6\nb5c6\ndxc6\nO-O\nd\n",
                   P + FORCE_ON + repeat(P, 10) + diagram(RUY_EXCHANGE, true) + P,
                   ""},
        // Leaving force mode gives the engine the side not to move (White
        // here), so the diagram is seen from Black's side.
        ScriptCase{"DiagramFromBlacksSide",
                   {},
                   "force\ne2e4\nforce\nd\n",
                   P + FORCE_ON + P + P + FORCE_OFF + P + diagram(AFTER_E4, false) + P,
                   ""},
        ScriptCase{"DiagramToggles",
                   {},
                   "diagram\nd\nD\n",
                   P + diagram(INITIAL, true) + P + P + diagram(INITIAL, true) + P,
                   ""},
        // After help the diagram is not repeated; after "?" it is.
        ScriptCase{"NoDiagramAfterHelp",
                   {},
                   "d\nHELP\n?\n",
                   P + diagram(INITIAL, true) + P + HELP + P + HELP + diagram(INITIAL, true) + P,
                   ""},
        ScriptCase{"NewGameKeepsTheDiagramRule",
                   {},
                   "force\ne2e4\nd\nnew\n",
                   P + FORCE_ON + P + P + diagram(AFTER_E4, true) + P + "New game.\n" +
                       diagram(INITIAL, true) + P,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

const std::string ASK = "Enter file to read from: ";

INSTANTIATE_TEST_SUITE_P(
    CommandFiles, ConsoleScript,
    testing::Values(
        // Moves from a file are echoed and no prompt is printed while it is
        // open. Its last line has no line end and still runs, but the file is
        // closed by the read that returns it, so that move is not echoed.
        ScriptCase{"EchoAndNoPrompt",
                   {{"moves.txt", "e2e4\n# White's first move is in\ne7e5\n\nNf3"}},
                   "force\nread\nmoves.txt\nd\n",
                   P + FORCE_ON + P + ASK + "e2e4\ne7e5\n" + P + diagram(AFTER_E4_E5_NF3, true) + P,
                   ""},
        ScriptCase{"DiagramButNoPromptInAFile",
                   {{"moves.txt", "d\ne2e4\n"}},
                   "force\nread moves\nmoves.txt\n",
                   P + FORCE_ON + P + ASK + diagram(INITIAL, true) + "e2e4\n" +
                       repeat(diagram(AFTER_E4, true), 3) + P,
                   ""},
        // A file that reads another takes the name from its own next line.
        ScriptCase{"NestedFileNamedOnTheNextLine",
                   {{"outer.txt", "e2e4\nread\ninner.txt\nNf3\n"}, {"inner.txt", "e7e5\n"}},
                   "force\nread\nouter.txt\nd\n",
                   P + FORCE_ON + P + ASK + "e2e4\n" + ASK + "e7e5\nNf3\n" + P +
                       diagram(AFTER_E4_E5_NF3, true) + P,
                   ""},
        // Eight files open: the ninth read still takes its name (the next
        // line is not run as a line of its own) and is refused.
        ScriptCase{"EightDeep",
                   {{"self.txt", "read\nself.txt\nnew\n"}},
                   "read\nself.txt\n",
                   P + repeat(ASK, 9) + repeat("New game.\n", 8) + P,
                   "Too many input files are already open.\n"},
        // A name on a last line without a line end closes its file before
        // the next opens; such files count as nested all the same, so a file
        // that ends by reading itself, or two that end by reading each
        // other, stop at eight too.
        ScriptCase{"EightInTurnFromLastLines",
                   {{"self.txt", "new\nread\nself.txt"}},
                   "read\nself.txt\n",
                   P + ASK + repeat("New game.\n" + ASK, 8) + P,
                   "Too many input files are already open.\n"},
        ScriptCase{"EightInTurnFromTwoFiles",
                   {{"a.txt", "new\nread\nb.txt"}, {"b.txt", "new\nread\na.txt"}},
                   "read\na.txt\n",
                   P + ASK + repeat("New game.\n" + ASK, 8) + P,
                   "Too many input files are already open.\n"},
        ScriptCase{"MissingFile",
                   {},
                   "read\nnowhere.txt\nnew\n",
                   P + ASK + P + "New game.\n" + P,
                   "Could not open command input file nowhere.txt.\n"},
        ScriptCase{"DirectoryIsRefused",
                   {},
                   "read\n.\nnew\n",
                   P + ASK + P + "New game.\n" + P,
                   "Could not open command input file ..\n"},
        ScriptCase{"MissingNestedFileGoesOnWithTheFile",
                   {{"outer.txt", "read\nnowhere.txt\nnew\n"}},
                   "read\nouter.txt\n",
                   P + ASK + ASK + "New game.\n" + P,
                   "Could not open command input file nowhere.txt.\n"},
        // The command file named on the command line is read before
        // standard input; force in a file says nothing.
        ScriptCase{"FileFromTheCommandLine",
                   {{"start.txt", "force\ne2e4\n"}},
                   "d\n",
                   "e2e4\n" + P + diagram(AFTER_E4, true) + P,
                   "",
                   {"-read", "start.txt"}},
        ScriptCase{"DirectoryFromTheCommandLine",
                   {},
                   "new\n",
                   P + "New game.\n" + P,
                   "Could not open command input file /.\n",
                   {"-read", "/"}},
        ScriptCase{"MissingFileFromTheCommandLine",
                   {},
                   "new\n",
                   P + "New game.\n" + P,
                   "Could not open command input file nowhere.txt.\n",
                   {"-read", "nowhere.txt"}},
        // Commands in a file are lower-cased and refused as at the console.
        ScriptCase{"IllegalLinesInAFile",
                   {{"cmds.txt", "Hello\ne2e5\nQUIT\n"}},
                   "read\ncmds.txt\nnew\n",
                   P + ASK + "Illegal move: hello\nIllegal move: e2e5\n",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Under a front end there is no prompt and no diagram, and lines that are
// neither a move nor a command are ignored; coordinate text that names no
// legal move is still answered.
INSTANTIATE_TEST_SUITE_P(Xboard, ConsoleScript,
                         testing::Values(ScriptCase{"QuietExceptForIllegalMoves",
                                                    {},
                                                    "xboard\nfoo\nd\nnew\ne2e5\nfenin\nquit\n",
                                                    P + "\n" + "Illegal move: e2e5\n",
                                                    ""}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Perft, ConsoleScript,
    testing::Values(
        ScriptCase{"DepthsOneAndTwoThenTheLastDepth",
                   {},
                   "perft 1\nperft 2\nperft\n",
                   P + "Raw nodes for depth 1: 20\n" + P + "Raw nodes for depth 2: 420\n" + P +
                       "Raw nodes for depth 2: 420\n" + P,
                   ""},
        ScriptCase{"NoNumberAtStartUsesFour",
                   {},
                   "PERFT\n",
                   P + "Raw nodes for depth 4: 206603\n" + P,
                   ""},
        // The number is read from the seventh character on.
        ScriptCase{"NumberPosition",
                   {},
                   "perft3\nperft x\nperftx 1\nperft   2\n",
                   P + "Raw nodes for depth 4: 206603\n" + P + "Raw nodes for depth 4: 206603\n" +
                       P + "Raw nodes for depth 1: 20\n" + P + "Raw nodes for depth 2: 420\n" + P,
                   ""},
        ScriptCase{"ZeroAndNegativeDepths",
                   {},
                   "perft 0\nperft -3\n",
                   P + "Raw nodes for depth 0: 0\n" + P + "Raw nodes for depth -3: 0\n" + P,
                   ""},
        // Perft leaves the game as it was: the moves after it are counted and
        // played from the same position.
        ScriptCase{"GameGoesOnAfterPerft",
                   {},
                   "force\ne2e4\nperft 2\ne7e5\nNf3\nperft 1\nd\n",
                   P + FORCE_ON + P + P + "Raw nodes for depth 2: 620\n" + P + P + P +
                       "Raw nodes for depth 1: 29\n" + P + diagram(AFTER_E4_E5_NF3, true) + P,
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Knights out and home again: four moves that leave the position as it was.
const std::string KNIGHT_ROUND = "Nf3\nNf6\nNg1\nNg8\n";

const std::string RECORD_FULL =
    "The game record is full (500 moves): further moves are played but not recorded.\n";

// The record is not cleared by new: games of 252 moves fill it in the second
// game, which is said once, and moves are still played afterwards.
TEST(ConsoleGameRecord, FullRecordIsReportedOnceAndPlayGoesOn) {
  const std::string game = "force\n" + repeat(KNIGHT_ROUND, 63) + "new\n";
  ProcessResult r = run_grelm(game + game + game + "force\ne2e4\nd\n");
  const std::string game_out = P + FORCE_ON + repeat(P, 4 * 63) + P + "New game.\n";
  EXPECT_EQ(r.out, BANNER + game_out + game_out + game_out + P + FORCE_ON + P + P +
                       diagram(AFTER_E4, true) + P);
  EXPECT_EQ(r.err, RECORD_FULL);
  EXPECT_EQ(r.status, 0);
}

// A game holds at most 872 moves, the room the key history keeps for the
// look-ahead above them; the next move is refused and the program goes on.
TEST(ConsoleGameRecord, MoveBeyondTheKeyHistoryIsRefused) {
  const Board four_pawns = {"rnbqkbnr", "ppp..ppp", "........", "...pp...",
                            "...PP...", "........", "PPP..PPP", "RNBQKBNR"};
  const std::string input = "force\n" + repeat(KNIGHT_ROUND, 217) +
                            "e2e4\ne7e5\nd2d4\nd7d5\nc2c4\nd\nnew\nforce\ne2e4\nd\n";
  ProcessResult r = run_grelm(input);
  EXPECT_EQ(r.out, BANNER + P + FORCE_ON + repeat(P, 4 * 217 + 4) + P + P +
                       diagram(four_pawns, true) + P + "New game.\n" + diagram(INITIAL, true) + P +
                       FORCE_ON + diagram(INITIAL, true) + P + diagram(AFTER_E4, true) +
                       diagram(AFTER_E4, true) + P + P);
  EXPECT_EQ(r.err, RECORD_FULL +
                       "Move c2c4 refused: a game holds at most 872 moves. Start a new game "
                       "to go on.\n");
  EXPECT_EQ(r.status, 0);
}

// read_line on a stream the caller passes: each line trimmed, cut to the
// capacity, a carriage return kept, and the stream never closed by it.
struct ReadLineCase {
  const char* name;
  std::string contents;
  int capacity;
  std::vector<std::string> lines;  // the reads until the end of the stream
};

void PrintTo(const ReadLineCase& c, std::ostream* os) { *os << c.name; }

class LineReader : public testing::TestWithParam<ReadLineCase> {};

TEST_P(LineReader, ReadsLines) {
  const ReadLineCase& c = GetParam();
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fputs(c.contents.c_str(), stream);
  std::rewind(stream);
  for (const std::string& expected : c.lines) {
    char buffer[LINE_CAPACITY];
    std::memset(buffer, '#', sizeof buffer);
    read_line(buffer, c.capacity, stream);
    EXPECT_EQ(std::string(buffer), expected);
  }
  EXPECT_TRUE(std::feof(stream));
  EXPECT_EQ(console.command_depth, 0);
  EXPECT_EQ(std::fclose(stream), 0);  // still open
}

INSTANTIATE_TEST_SUITE_P(
    Streams, LineReader,
    testing::Values(ReadLineCase{"BlanksAndTabsTrimmed",
                                 " \t move  e2e4 \t\n\t \nnext",
                                 LINE_CAPACITY,
                                 {"move  e2e4", "", "next"}},
                    ReadLineCase{"CarriageReturnKept", "quit\r\n", LINE_CAPACITY, {"quit\r", ""}},
                    ReadLineCase{"LongLineCutAndRestDropped",
                                 std::string(300, 'x') + "\nshort\n",
                                 LINE_CAPACITY,
                                 {std::string(255, 'x'), "short", ""}},
                    ReadLineCase{"SmallCapacity", "abcdef\ngh\n", 4, {"abc", "gh", ""}},
                    ReadLineCase{"EmptyStream", "", LINE_CAPACITY, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, ReportsWhetherTheWholeLineFitted) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  std::fputs(("abc\nabcd\n" + std::string(300, 'y') + "\n" + std::string(255, 'z')).c_str(),
             stream);
  std::rewind(stream);
  char buffer[LINE_CAPACITY];
  EXPECT_TRUE(read_line(buffer, 4, stream));  // exactly capacity - 1 characters
  EXPECT_FALSE(read_line(buffer, 4, stream));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_FALSE(read_line(buffer, LINE_CAPACITY, stream));
  EXPECT_EQ(std::string(buffer), std::string(255, 'y'));
  EXPECT_TRUE(read_line(buffer, LINE_CAPACITY, stream));  // the last line, without a line end
  EXPECT_EQ(std::string(buffer), std::string(255, 'z'));
  std::fclose(stream);
}

// A file name too long to hold is refused at every prompt rather than cut:
// the file named by its first 255 characters is neither read nor written.
TEST(FileNamePrompts, OverlongNamesAreRefused) {
  const std::string cut(255, 'f');
  const std::string name = cut + std::string(45, 'g');
  struct Case {
    const char* command;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"save", "Save file name too long (at most 255 characters).\n"},
      {"restore", "Save file name too long (at most 255 characters).\n"},
      {"read", "Command file name too long (at most 255 characters).\n"},
      {"pgnout", "Move listing file name too long (at most 255 characters).\n"},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    // For the readers, a file under the cut name that would change the game.
    const bool reads =
        std::strcmp(c.command, "restore") == 0 || std::strcmp(c.command, "read") == 0;
    if (reads) write_file(dir + "/" + cut, "e2e4\n");
    const std::string input = std::string(c.command) + "\n" + name + "\nperft 1\nquit\n";
    ProcessResult r = run_process(GRELM_BINARY, {}, input, dir, 60);
    EXPECT_EQ(r.status, 0) << c.command;
    EXPECT_EQ(r.err, c.err) << c.command;
    EXPECT_NE(r.out.find("Raw nodes for depth 1: 20\n"), std::string::npos) << c.command << r.out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, reads ? std::vector<std::string>{cut} : std::vector<std::string>{})
        << c.command;
    std::filesystem::remove_all(dir);
  }
}

TEST(LineReader, TrimBlanksLeavesAMissingTextAlone) {
  trim_blanks(nullptr);
  char text[] = "\t\t  ";
  trim_blanks(text);
  EXPECT_STREQ(text, "");
}

}  // namespace
