// The engine always answers under protocol 2 and UCI: a search hears the
// clock and every command within a fraction of a second in any position,
// one stop gives one best move, limits of any value end, long games play on,
// command words are commands, analysis ends in force mode, and a refused
// position leaves no board in play.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "board_util.h"
#include "console/play.h"
#include "engine_process.h"
#include "global_state_guard.h"
#include "hash/repetition.h"
#include "process.h"

namespace {

// Every pawn a queen: sixteen queens a side make trees of captures that no
// first iteration finishes in time.
const std::string QUEENS = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1";
const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A rook mate in one for White: Ra8#.
const std::string MATE_IN_ONE_FEN = "6k1/8/6K1/8/8/8/8/R7 w - - 0 1";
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

// The move of a "bestmove M [ponder P]" or "move M" line.
std::string move_of(const std::string& line) {
  const size_t start = line.find(' ') + 1;
  return line.substr(start, line.find(' ', start) - start);
}

ProcessResult run_session(const std::string& input) {
  return run_in_own_dir(GRELM_BINARY, {}, input);
}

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

TEST(CrowdedBoard, ShortLimitsAreKeptInEveryFrontEnd) {
  // The move comes within the limit and a margin: the watch reads the clock
  // however long the first iterations run on this board.
#ifdef GRELM_SLOW_BUILD
  const double margin = 1.0;
#else
  const double margin = 0.2;
#endif
  struct Case {
    const char* what;
    std::string setup;   // before the search, answered by the synced line
    const char* synced;  // an answer to the set-up: the engine has started and read it
    std::string go;
    double limit;      // seconds
    const char* move;  // the prefix of the move's line
  };
  const std::string uci = "uci\nsetoption name OwnBook value false\nposition fen " + QUEENS;
  const std::string xboard2 = "xboard\nprotover 2\nnew\nforce\nsetboard " + QUEENS;
  const Case cases[] = {
      {"UCI movetime 1", uci + "\nisready\n", "readyok", "go movetime 1\n", 0.001, "bestmove "},
      {"UCI movetime 50", uci + "\nisready\n", "readyok", "go movetime 50\n", 0.05, "bestmove "},
      {"UCI clocks of 30 ms", uci + "\nisready\n", "readyok", "go wtime 30 btime 30\n", 0.03,
       "bestmove "},
      {"UCI clocks of 100 ms with moves to go", uci + "\nisready\n", "readyok",
       "go wtime 100 btime 100 movestogo 1\n", 0.1, "bestmove "},
      {"protocol 2, 30 ms left", xboard2 + "\nlevel 40 5 0\ntime 3\notim 3\nping 1\n", "pong 1",
       "go\n", 0.03, "move "},
      {"protocol 2, st 0.01", xboard2 + "\nst 0.01\nping 1\n", "pong 1", "go\n", 0.01, "move "},
      {"protocol 1, 30 ms left",
       "xboard\nnew\nforce\nsetboard " + QUEENS + "\nlevel 40 5 0\ntime 3\notim 3\n",
       "Two player mode.", "go\n", 0.03, "move "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    ASSERT_TRUE(engine.started());
    engine.send(c.setup);
    std::string line;
    const std::string synced = c.synced;
    ASSERT_TRUE(engine.read_until([&](const std::string& l) { return l == synced; }, line, 5000));
    const Clock::time_point start = Clock::now();
    engine.send(c.go);
    ASSERT_TRUE(engine.read_until_prefix(c.move, line, 5000)) << "no move";
    EXPECT_LT(seconds_since(start), c.limit + margin);
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
  }
}

// ---------------------------------------------------------------------------
// UCI's go: one stop, one best move; limits of any value end; an infinite
// search answers only at stop.

// Sends the lines and waits for the best move, which must come within
// timeout_ms; the one line is left in line.
bool best_move_within(Engine& engine, const std::string& lines, int timeout_ms, std::string& line) {
  engine.send(lines);
  return engine.read_until_prefix("bestmove ", line, timeout_ms);
}

// After a best move: nothing more until isready's answer.
void expect_no_second_best_move(Engine& engine) {
  engine.send("isready\n");
  std::string line;
  EXPECT_TRUE(engine.read_until(
      [](const std::string& l) {
        EXPECT_NE(l.rfind("bestmove", 0), 0u) << "a second best move";
        return l == "readyok";
      },
      line, 5000));
}

TEST(UciGo, OneStopGivesOneBestMove) {
  struct Case {
    const char* what;
    std::string position;
    int stop_after_ms;
  };
  const Case cases[] = {
      // Past the fifty-move mark the first search gives no move, and the
      // one that follows must still hear the stop.
      {"fifty moves gone, stop after a second", "fen 8/8/3P2k1/8/8/1Q3K2/7b/6B1 b - - 101 69",
       1000},
      {"fifty moves gone, stop at once",
       "fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 101 1", 0},
      {"an ordinary search", "startpos moves e2e4", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    start_uci(engine);
    engine.send("position " + c.position + "\ngo infinite\n");
    usleep(static_cast<useconds_t>(c.stop_after_ms) * 1000);
    std::string line;
    ASSERT_TRUE(best_move_within(engine, "stop\n", 3000, line)) << "stop unheard";
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
    expect_no_second_best_move(engine);
  }
}

TEST(UciGo, LimitsBelowZeroMoveAtOnce) {
  struct Case {
    std::string position;
    std::string go;
  };
  const Case cases[] = {
      {"startpos", "go movetime -1"},
      {"startpos", "go depth -1"},
      {"startpos", "go nodes -1"},
      {"startpos", "go mate -1"},
      {"startpos", "go wtime -1 btime -1"},
      // Black to move with its own clock overdrawn: White's full clock
      // does not stand in for it.
      {"startpos moves e2e4", "go wtime 60000 btime -100"},
      {"startpos moves e2e4", "go btime -5000 winc -100 binc -100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position + " / " + c.go);
    Engine engine;
    start_uci(engine);
    const Clock::time_point start = Clock::now();
    std::string line;
    ASSERT_TRUE(best_move_within(engine, "position " + c.position + "\n" + c.go + "\n", 3000, line))
        << "no move at once";
    EXPECT_LT(seconds_since(start), 1.0);
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
    if (c.position != "startpos") {
      EXPECT_TRUE(line[10] == '7' || line[10] == '8' || line[9] == 'b' || line[9] == 'g')
          << "not a black move: " << line;
    }
    expect_no_second_best_move(engine);
  }
}

TEST(UciGo, ZeroAndHugeLimitsSearchUntilStop) {
  // Zero depth, nodes or mate is no limit, as for stockfish; a mate in more
  // moves than a number holds twice is only a long search.
  for (const std::string go : {"go depth 0", "go nodes 0", "go mate 0",
                               "go mate 4611686018427387904", "go depth 9223372036854775807"}) {
    SCOPED_TRACE(go);
    Engine engine;
    start_uci(engine);
    std::string line;
    EXPECT_FALSE(best_move_within(engine, "position startpos\n" + go + "\n", 300, line))
        << "moved before stop: " << line;
    engine.send("stop\n");
    ASSERT_TRUE(engine.read_until_prefix("bestmove ", line, 3000)) << "stop unheard";
    EXPECT_TRUE(std::regex_match(move_of(line), COORD_MOVE)) << line;
    expect_no_second_best_move(engine);
  }
}

TEST(UciGo, InfiniteSearchAnswersOnlyAtStop) {
  struct Case {
    const char* what;
    std::string fen;
    std::string go;
    std::string end;   // the line that ends the wait
    std::string said;  // a line shown before the best move; empty: none asked for
    std::string best;  // the best move line
  };
  const Case cases[] = {
      {"a mate found", "6k1/8/6K1/8/8/8/8/R7 w - - 0 1", "go infinite", "stop", "",
       "bestmove a1a8"},
      {"stalemated root", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "stop",
       "info depth 0 score cp 0", "bestmove 0000"},
      {"mated root", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go infinite", "stop",
       "info depth 0 score mate 0", "bestmove 0000"},
      {"mated root under ponder", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "go ponder", "ponderhit",
       "info depth 0 score mate 0", "bestmove 0000"},
      {"no position after a refused one", "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "go infinite", "stop",
       "info string Illegal position: side not to move is in check", "bestmove 0000"},
      // A node limit ends the search, not the wait: commands are still read.
      {"a node limit reached", START, "go infinite nodes 5000", "stop", "", "bestmove "},
      {"a node limit reached under ponder", START, "go ponder nodes 5000 wtime 9000 btime 9000",
       "ponderhit", "", "bestmove "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine engine;
    start_uci(engine);
    engine.send("position fen " + c.fen + "\n" + c.go + "\n");
    std::string line;
    if (!c.said.empty()) {
      ASSERT_TRUE(engine.read_line(line, 3000));
      EXPECT_EQ(line, c.said);
    }
    engine.send("isready\n");
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) {
          EXPECT_NE(l.rfind("bestmove", 0), 0u) << "answered before " << l;
          return l == "readyok";
        },
        line, 3000));
    EXPECT_FALSE(engine.read_until_prefix("bestmove ", line, 300)) << "answered before the end";
    ASSERT_TRUE(best_move_within(engine, c.end + "\n", 3000, line));
    // A best that ends in a space is the start of the line: its move is the search's.
    if (c.best.back() == ' ') {
      EXPECT_EQ(line.rfind(c.best, 0), 0u) << line;
    } else {
      EXPECT_EQ(line, c.best);
    }
    expect_no_second_best_move(engine);
  }
}

// ---------------------------------------------------------------------------
// Games longer than the key history: under UCI and protocol 2 they play on,
// keeping the plies that repetition and the fifty-move rule need.

std::string knight_rounds(int n, const std::string& sep) {
  std::string all;
  for (int i = 0; i < n; ++i) all += "g1f3" + sep + "g8f6" + sep + "f3g1" + sep + "f6g8" + sep;
  return all;
}

TEST(LongGames, KeepWhatRepetitionNeeds) {
  GlobalStateGuard guard;
  ensure_keys_drawn();
  setup_new_game();
  play.games_unlimited = true;
  play.played_count = 0;
  // 1000 quiet plies: the start position comes back every fourth, and
  // the history never fills.
  const char* const round[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  for (int ply = 0; ply < 1000; ++ply) {
    Move m;
    ASSERT_TRUE(generated_move(round[ply % 4], m));
    ASSERT_TRUE(play_game_move(m)) << ply;
    ASSERT_LE(pos.key_history_len, GAME_MOVE_LIMIT);
  }
  EXPECT_TRUE(repeated_position());
  EXPECT_EQ(pos.quiet_plies, 1000);
  // A pawn move: nothing before it is kept once the history fills again.
  Move m;
  ASSERT_TRUE(generated_move("e2e4", m));
  ASSERT_TRUE(play_game_move(m));
  const char* const after[] = {"g8f6", "g1f3", "f6g8", "f3g1"};
  for (int ply = 0; ply < GAME_MOVE_LIMIT; ++ply) {
    ASSERT_TRUE(generated_move(after[ply % 4], m)) << ply;
    ASSERT_TRUE(play_game_move(m));
  }
  EXPECT_LE(pos.key_history_len, pos.quiet_plies);
  EXPECT_TRUE(repeated_position()) << "the position after e2e4 recurs";
}

TEST(LongGames, UciAndProtocol2PlayOnAsTheFrontEndSaysTheGameIs) {
  // 876 quiet plies and e2e4: Black is to move in a position seen once.
  const std::string uci = "uci\nsetoption name OwnBook value false\nposition startpos moves " +
                          knight_rounds(219, " ") + "e2e4\ngo depth 3\nquit\n";
  const std::string xboard = "xboard\nprotover 2\nnew\nforce\n" + knight_rounds(219, "\n") +
                             "e2e4\nsd 3\ngo\nping 1\nquit\n";
  for (const auto& [input, answer] :
       {std::pair{uci, std::string("bestmove ")}, std::pair{xboard, std::string("move ")}}) {
    SCOPED_TRACE(answer);
    const ProcessResult r = run_session(input);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Game too long"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Illegal"), std::string::npos);
    const std::vector<std::string> answers = lines_starting(r.out, answer);
    ASSERT_EQ(answers.size(), 1u) << r.out;
    const std::string move = move_of(answers[0]);
    // A black move: from rank 7 or 8.
    EXPECT_TRUE(move[1] == '7' || move[1] == '8') << move;
  }
}

// ---------------------------------------------------------------------------
// Protocol 2: a command word is a command before it is a move.

TEST(XboardCommands, CommandWordsAreNotMoves) {
  struct Case {
    const char* what;
    std::string lines;     // after e2e4 d7d5 in force mode
    std::string expected;  // the output after the features
  };
  const Case cases[] = {
      // "edit" read as exd5 would leave e4d5 illegal.
      {"edit", "edit\n.\ne4d5\nping 1\n", "pong 1\n"},
      {"edit with its lines", "edit\nc\nxd5\n.\ne4e5\nping 2\n", "pong 2\n"},
      {"undo", "undo\nd7d6\nping 3\n", "pong 3\n"},
      // Refused as moves, so that xboard takes them back, not as commands.
      {"algebraic moves not legal here", "O-O\nNf6\nNf3\nping 4\n",
       "Illegal move: O-O\nIllegal move: Nf6\npong 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r =
        run_session("xboard\nprotover 2\nnew\nforce\ne2e4\nd7d5\n" + c.lines + "quit\n");
    EXPECT_EQ(r.status, 0);
    const std::string out = r.out.substr(r.out.find("feature done=1\n") + 15);
    EXPECT_EQ(out, c.expected);
  }
}

TEST(XboardCommands, BadClockValuesAreReportedAndChangeNothing) {
  // The depth limit of 1 and the level stay as they were.
  const ProcessResult r = run_session(
      "xboard\nprotover 2\nnew\nforce\nsd 1\nlevel 0 1 0\nlevel abc\nlevel 40 5\n"
      "level 40 0:x 0\nst -5\nst abc\nsd 0\nsd 3x\npost\ngo\nping 1\nquit\n");
  const std::string out = r.out.substr(r.out.find("feature done=1\n") + 15);
  // No thinking line before the move: sd 1 still holds.
  EXPECT_EQ(out.substr(0, out.find("move ")),
            "Error (level needs MPS BASE INC): level abc\n"
            "Error (level needs MPS BASE INC): level 40 5\n"
            "Error (level needs MPS BASE INC): level 40 0:x 0\n"
            "Error (st needs seconds above 0): st -5\n"
            "Error (st needs seconds above 0): st abc\n"
            "Error (sd needs a depth of 1 or more): sd 0\n"
            "Error (sd needs a depth of 1 or more): sd 3x\n"
            "telluser Couldn't open book file grelm.obk; proceeding without book\n");
  EXPECT_EQ(lines_starting(out, "move ").size(), 1u) << out;
}

// After result the front end may still take moves back and play on: the
// engine keeps the game and waits in force mode for new.
TEST(XboardCommands, AResultLeavesTheGameToTakeBackAndPlayOn) {
  const ProcessResult r = run_session(
      "xboard\nprotover 2\nnew\nforce\nsd 2\nf2f3\ne7e5\ng2g4\nd8h4\n"
      "result 0-1 {Black mates}\nforce\nundo\nundo\ng2g3\nping 1\ngo\nping 2\nquit\n");
  const std::string out = r.out.substr(r.out.find("feature done=1\n") + 15);
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const std::vector<std::string> moves = lines_starting(out, "move ");
  ASSERT_EQ(moves.size(), 1u) << out;
  std::vector<std::string> legal;
  {
    GlobalStateGuard guard;
    ensure_keys_drawn();
    ASSERT_TRUE(set_position_from_fen(START.c_str()));
    for (const char* m : {"f2f3", "e7e5", "g2g3"}) ASSERT_TRUE(play_game_move(m));
    legal = legal_texts();
  }
  EXPECT_NE(std::find(legal.begin(), legal.end(), moves[0].substr(5)), legal.end()) << out;
}

// Lines that leave the position as it was stop the analysis only while they
// are read: the analysis goes on after them.
TEST(XboardCommands, AnalysisGoesOnAfterLinesThatLeaveThePosition) {
  const std::regex thinking("[0-9]+ -?[0-9]+ [0-9]+ [0-9]+ .*");
  for (const std::string lines : {"hard\n", "post\n", "bk\n", "exclude e9e4\n", "Nf6\n"}) {
    SCOPED_TRACE(lines);
    Engine engine;
    start_xboard(engine);
    engine.send("post\nanalyze\n");
    std::string line;
    ASSERT_TRUE(engine.read_until(
        [&](const std::string& l) { return std::regex_match(l, thinking); }, line, 10000));
    engine.send(lines + "ping 1\n");
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "pong 1"; }, line, 10000));
    EXPECT_TRUE(engine.read_until(
        [&](const std::string& l) { return std::regex_match(l, thinking); }, line, 5000))
        << "no analysis after " << lines;
    engine.send("exit\n");
    EXPECT_EQ(engine.quit(), 0);
  }
}

// A fixed time for the move never runs past the clock that xboard gives.
TEST(XboardCommands, AFixedTimeKeepsToTheClock) {
  for (const char* style : {"classic", "strong"}) {
    SCOPED_TRACE(style);
    Engine engine;
    start_xboard(engine);
    engine.send(std::string("option Style=") + style + "\nst 5\ntime 250\notim 250\ngo\n");
    const Clock::time_point start = Clock::now();
    std::string line;
    ASSERT_TRUE(engine.read_until_prefix("move ", line, 10000));
    EXPECT_LT(seconds_since(start), 2.2) << "on a clock of 2.5 s";
    EXPECT_EQ(engine.quit(), 0);
  }
}

// The moves of a level given in mid-game are the moves still to play: 20
// moves in 20 s after 19 moves played is a second or so a move, not the
// last moves of a period.
TEST(XboardCommands, ALevelInMidGameCountsItsMovesFromThere) {
  const std::string moves =
      "d2d4 d7d5 c1f4 c8f5 e2e3 g8f6 f1d3 f5d3 c2d3 e7e6 d1b3 b7b6 g1f3 f8d6 f4d6 c7d6 b1c3 e8g8 "
      "a1c1 b8d7 b3b4 d8c7 e1g1 a8c8 c3e2 c7b8 b4a3 c8c1 f1c1 b6b5 b2b4 b8b7 e2f4 d7b6 f4e2 f8c8 "
      "e2c3 b6d7";
  for (const char* style : {"classic", "strong"}) {
    SCOPED_TRACE(style);
    Engine engine;
    start_xboard(engine);
    std::string lines = std::string("option Style=") + style + "\n";
    for (const std::string& m : words_of(moves)) lines += m + "\n";
    engine.send(lines + "level 20 0:20 0\ntime 2000\notim 2000\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return l == "pong 1"; }, line, 10000));
    engine.send("go\n");
    const Clock::time_point start = Clock::now();
    ASSERT_TRUE(engine.read_until_prefix("move ", line, 30000));
    EXPECT_LT(seconds_since(start), 6.0) << "a hard limit of five seconds' targets";
    EXPECT_EQ(engine.quit(), 0);
  }
}

TEST(XboardCommands, LeavingAnalysisLeavesForceMode) {
  // "new" inside analysis stays in analysis; after exit nobody asked for a move.
  for (const std::string inside : {"new\ne2e4\n", "e2e4\n", "new\n"}) {
    SCOPED_TRACE(inside);
    Engine engine;
    start_xboard(engine);
    engine.send("post\nanalyze\n" + inside + "exit\nping 1\n");
    std::string line;
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) {
          EXPECT_NE(l.rfind("move ", 0), 0u) << l;
          return l == "pong 1";
        },
        line, 10000));
    engine.send("ping 2\n");
    ASSERT_TRUE(engine.read_until(
        [](const std::string& l) {
          EXPECT_NE(l.rfind("move ", 0), 0u) << l;
          return l == "pong 2";
        },
        line, 10000));
  }
}

// ---------------------------------------------------------------------------
// A refused position leaves the engine without one; an unusual but playable
// one is taken with its odd fields put right.

// The side not to move stands in check.
const std::string REFUSED = "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1";

TEST(RefusedPosition, XboardHoldsNoPositionUntilTheNextOne) {
  const ProcessResult r = run_session("xboard\nprotover 2\nnew\nforce\ne2e4\nsetboard " + REFUSED +
                                      "\ngo\ne7e5\nanalyze\nundo\nping 1\nsetboard " +
                                      MATE_IN_ONE_FEN + "\nsd 2\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::string out = r.out.substr(r.out.find("feature done=1\n") + 15);
  EXPECT_EQ(out,
            "tellusererror Illegal position\n"
            "Error (no position): go\n"
            "Error (no position): e7e5\n"
            "Error (no position): analyze\n"
            "Error (no position): undo\n"
            "pong 1\n"
            "telluser Couldn't open book file grelm.obk; proceeding without book\n"
            "move a1a8\n"
            "1-0 {White Mates}\n");
  // The engine to move when the refusal comes: no search of the old board.
  const ProcessResult playing =
      run_session("xboard\nprotover 2\nnew\nsetboard " + REFUSED + "\nwhite\nping 2\nquit\n");
  EXPECT_EQ(playing.out.substr(playing.out.find("feature done=1\n") + 15),
            "tellusererror Illegal position\nError (no position): white\npong 2\n");
}

TEST(RefusedPosition, UciHoldsNoPositionUntilTheNextOne) {
  const ProcessResult r = run_session(
      "uci\nsetoption name OwnBook value false\nposition startpos moves e2e4\nposition fen " +
      REFUSED + "\ngo depth 2\nposition fen " + MATE_IN_ONE_FEN + "\ngo depth 2\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> said = lines_starting(r.out, "info string ");
  ASSERT_EQ(said.size(), 2u) << r.out;
  EXPECT_EQ(said[0], "info string Illegal position: side not to move is in check");
  EXPECT_EQ(said[1], "info string No position to search: the last one was refused");
  EXPECT_EQ(lines_starting(r.out, "bestmove "),
            (std::vector<std::string>{"bestmove 0000", "bestmove a1a8"}));
}

TEST(RefusedPosition, PlayableOddFieldsAreCorrected) {
  struct Case {
    const char* what;
    std::string fen;
    std::string best;  // the move at depth 2 (a mate in one where one is)
  };
  const Case cases[] = {
      {"castling without the pieces for it", "6k1/8/6K1/8/8/8/8/R7 w KQkq - 0 1", "a1a8"},
      {"castling letters doubled and unknown", "6k1/8/6K1/8/8/8/8/R7 w KKxq - 0 1", "a1a8"},
      {"an en-passant cell without a pawn", "6k1/8/6K1/8/8/8/8/R7 w - e6 0 1", "a1a8"},
      {"an en-passant cell off the board", "6k1/8/6K1/8/8/8/8/R7 w - z9 0 1", "a1a8"},
      {"counters out of range", "6k1/8/6K1/8/8/8/8/R7 w - - -4 0", "a1a8"},
      {"a huge move number", "6k1/8/6K1/8/8/8/8/R7 w - - 12 123456789012", "a1a8"},
      {"fields left out", "6k1/8/6K1/8/8/8/8/R7 w", "a1a8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult uci = run_session("uci\nsetoption name OwnBook value false\nposition fen " +
                                          c.fen + "\ngo depth 2\nquit\n");
    EXPECT_EQ(lines_starting(uci.out, "info string"), std::vector<std::string>{}) << uci.out;
    EXPECT_EQ(lines_starting(uci.out, "bestmove "), std::vector<std::string>{"bestmove " + c.best});
    const ProcessResult xboard =
        run_session("xboard\nprotover 2\nnew\nforce\nsetboard " + c.fen + "\nsd 2\ngo\nquit\n");
    EXPECT_EQ(xboard.out.find("Illegal position"), std::string::npos) << xboard.out;
    EXPECT_EQ(lines_starting(xboard.out, "move "), std::vector<std::string>{"move " + c.best});
  }
}

}  // namespace
