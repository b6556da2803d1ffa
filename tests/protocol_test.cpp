// The front ends beyond the console: xboard protocol 2 (features, ping,
// setboard, takebacks, edit mode, analysis, st and sd, mate scores), UCI
// (identity, positions, go and its limits, isready and stop during a
// search), the clock share that caps every budget, and the end of a game at
// the move limit.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "board/position.h"
#include "board_util.h"
#include "console/console.h"
#include "console/play.h"
#include "console/xboard.h"
#include "console_text.h"
#include "engine_process.h"
#include "fen.h"
#include "global_state_guard.h"
#include "process.h"
#include "search/clock.h"
#include "search/search.h"

namespace {

const std::string NO_BOOK = "Couldn't open book file grelm.obk!\nProceeding without book.\n";
const std::string FEATURES =
    "feature ping=1 setboard=1 playother=1 san=0 usermove=0 time=1 draw=0 sigint=0 sigterm=1 "
    "reuse=1 analyze=1 colors=0 ics=0 name=0 pause=0 nps=0 debug=0 memory=1 smp=1 exclude=1 "
    "setscore=0 variants=\"normal,fischerandom\" myname=\"Grelm 1.5\"\n"
    "feature option=\"Style -combo *classic /// strong\"\n"
    "feature option=\"EvalFile -file embedded\"\n"
    "feature option=\"UCI_LimitStrength -check 0\"\n"
    "feature option=\"UCI_Elo -spin 1500 1000 2300\"\n"
    "feature option=\"Move Overhead -spin 10 0 5000\"\n"
    "feature done=1\n";
// What the program prints before its first line is read, and after "xboard".
const std::string XBOARD_HEAD = BANNER + PROMPT + "\n";
// A rook mate in one for White: Ra8#.
const char* const MATE_IN_ONE = "6k1/8/6K1/8/8/8/8/R7 w - - 0 1";

// Runs the program on the input in a directory of its own, removed after.
ProcessResult run_session(const std::string& input, const std::vector<std::string>& args = {}) {
  return run_in_own_dir(GRELM_BINARY, args, input);
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The moves the engine played, from its "move X" lines.
std::vector<std::string> engine_moves(const std::string& out) {
  std::vector<std::string> moves;
  for (const std::string& line : lines_of(out))
    if (line.rfind("move ", 0) == 0) moves.push_back(line.substr(5));
  return moves;
}

// ---------------------------------------------------------------------------
// xboard protocol 2.

TEST(XboardProtocol2, FeaturesPingAndQuietCommands) {
  // Everything after protover is answered or quietly taken: no help text for
  // "?", no "Illegal move" for the protocol's own words, pong in order.
  const ProcessResult r = run_session(
      "xboard\nprotover 2\naccepted ping\nrejected san\nping 1\n?\neasy\nhard\nrandom\n"
      "computer\nname Fairy-Max\nrating 2000 1900\nics -\nnopost\ncores 1\n"
      "egtpath syzygy /tmp\nvariant normal\nping 2\nfoo bar\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, XBOARD_HEAD + FEATURES + "pong 1\npong 2\nError (unknown command): foo bar\n");
}

TEST(XboardProtocol2, ProtocolOneKeepsItsAnswers) {
  // Without protover, "?" still prints the help and force still toggles
  // with its messages; protover 1 changes nothing.
  const ProcessResult r = run_session("xboard\nprotover 1\nping 3\nforce\nforce\n?\nquit\n");
  const std::string out = r.out;
  EXPECT_EQ(out.rfind(XBOARD_HEAD + "Two player mode.\nSingle player mode.  Your move.\n", 0), 0u)
      << out;
  EXPECT_NE(out.find("xboard:    put Grelm into xboard mode\n"), std::string::npos);
  EXPECT_EQ(out.find("pong"), std::string::npos);
  EXPECT_EQ(out.find("feature"), std::string::npos);
}

TEST(XboardProtocol2, SetboardThenSearchAndMateScores) {
  // The engine finds the mate from the set-up position, announces it, and
  // shows the mate as 100001 in protocol 2; a bad FEN before it is refused.
  const ProcessResult r =
      run_session("xboard\nprotover 2\nnew\nforce\nsetboard 8/8/8/8 w - - 0 1\nsetboard " +
                  std::string(MATE_IN_ONE) + "\npost\nsd 3\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::string out = r.out;
  EXPECT_NE(out.find("tellusererror Illegal position\n"), std::string::npos) << out;
  EXPECT_EQ(engine_moves(out), std::vector<std::string>{"a1a8"}) << out;
  EXPECT_NE(out.find("move a1a8\n1-0 {White Mates}\n"), std::string::npos) << out;
  const std::vector<std::string> thinking = lines_starting(out, "3 ");
  ASSERT_FALSE(thinking.empty()) << out;
  EXPECT_EQ(thinking.back().rfind("3 100001 ", 0), 0u) << thinking.back();
}

TEST(XboardProtocol2, AResultIsAnnouncedOncePerPosition) {
  // The engine, Black after new, is to move in a finished game: it says the
  // result once, not again at every later line; a position set up anew is a
  // new game with its own announcement, and go asks for it again.
  struct Case {
    const char* fen;
    const char* result;
  };
  const Case cases[] = {
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "1/2-1/2 {Stalemate}"},
      {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "1-0 {White Mates}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    const std::string setboard = std::string("setboard ") + c.fen + "\n";
    const ProcessResult r =
        run_session("xboard\nprotover 2\nnew\n" + setboard + "ping 1\nping 2\nnew\nping 3\n" +
                    setboard + "ping 4\ngo\nping 5\nquit\n");
    std::string told;
    for (const std::string& line : lines_starting(r.out, ""))
      if (line.rfind("pong", 0) == 0 || line == c.result) told += line + "\n";
    const std::string result = std::string(c.result) + "\n";
    EXPECT_EQ(told, result + "pong 1\npong 2\npong 3\n" + result + "pong 4\n" + result + "pong 5\n")
        << r.out;
  }
}

TEST(XboardProtocol2, TakebacksRestoreTheGame) {
  struct Case {
    const char* what;
    std::string moves;      // after new, force and sd 3
    std::string forbidden;  // an engine move that only a bad takeback would allow
  };
  const Case cases[] = {
      // The capture e4d5 would take a pawn that the undo put back on e2.
      {"undo in force mode", "e2e4\ne7e5\nundo\nundo\nd2d4\nd7d5\ngo\n", "e4d5"},
      // remove takes back two plies; e2e4 is legal again afterwards.
      {"remove", "e2e4\ngo\nforce\nremove\nd2d4\ngo\nforce\nremove\ne2e4\ngo\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r =
        run_session("xboard\nprotover 2\nnew\nforce\nsd 3\n" + c.moves + "force\nping 9\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Illegal move"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("pong 9"), std::string::npos) << r.out;
    const std::vector<std::string> moves = engine_moves(r.out);
    ASSERT_FALSE(moves.empty());
    if (!c.forbidden.empty()) {
      EXPECT_NE(moves.back(), c.forbidden);
    }
  }
  // Nothing to take back: an error line, and the game goes on.
  const ProcessResult none = run_session("xboard\nprotover 2\nnew\nforce\nundo\nremove\nquit\n");
  EXPECT_EQ(none.out, XBOARD_HEAD + FEATURES +
                          "Error (cannot take back): undo\nError (cannot take back): remove\n");
}

// Takebacks in the library: the position, its keys and history, castling,
// quiet plies, the result and the game record come back exactly as they were.
TEST(XboardTakeBack, RestoresEveryPartOfTheGame) {
  GlobalStateGuard guard;
  ensure_keys_drawn();
  struct Case {
    const char* what;
    const char* fen;  // null: the initial position
    std::vector<std::string> moves;
    int plies;
  };
  const Case cases[] = {
      {"castling and a capture",
       nullptr,
       {"e2e4", "d7d5", "e4d5", "d8d5", "g1f3", "c8g4", "f1e2", "b8c6", "e1g1"},
       3},
      {"en passant", nullptr, {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6"}, 1},
      {"promotion from a set-up position",
       "8/P6k/8/8/8/8/8/K7 w - - 3 40",
       {"a7a8q", "h7g6", "a8b8"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setup_new_game();
    if (c.fen != nullptr) {
      ASSERT_TRUE(set_position_from_fen(c.fen));
    }
    play.played_count = 3;  // a record already holding an earlier game's moves
    mark_game_start();
    std::vector<Position> before;
    std::vector<int32_t> counts;
    for (const std::string& text : c.moves) {
      before.push_back(pos);
      counts.push_back(play.played_count);
      Move m;
      ASSERT_TRUE(generated_move(text.c_str(), m)) << text;
      ASSERT_TRUE(play_game_move(m));
    }
    pos.game_result = RESULT_REPETITION;  // as a search at the end might leave it
    const size_t back_to = c.moves.size() - static_cast<size_t>(c.plies);
    const std::vector<Move> record(play.played_moves, play.played_moves + play.played_count);
    ASSERT_TRUE(take_back(c.plies));
    EXPECT_TRUE(same_position(pos, before[back_to])) << "position";
    EXPECT_EQ(play.played_count, counts[back_to]);
    for (int32_t i = 0; i < play.played_count; ++i)
      EXPECT_EQ(move_text(play.played_moves[i]), move_text(record[static_cast<size_t>(i)]));
    // More plies than the game holds: refused, nothing changed.
    const Position now = pos;
    EXPECT_FALSE(take_back(static_cast<int>(back_to) + 1));
    EXPECT_TRUE(same_position(pos, now));
  }
  // A restored game has no known start: no takeback behind it.
  game_start.known = false;
  EXPECT_FALSE(take_back(1));
}

TEST(XboardEditMode, SetsUpAPositionInEveryMode) {
  // Protocol 1: the edit lines are not moves (Ke1 would be one); castling
  // rights follow the kings and rooks on their home squares.
  const std::string edit = "edit\n#\nKg6\nRa1\nc\nKg8\n.\n";
  for (const std::string& head : {std::string("xboard\n"), std::string("xboard\nprotover 2\n")}) {
    SCOPED_TRACE(head);
    const ProcessResult r = run_session(head + "new\nlevel 100 1 0\nforce\n" + edit + "go\nquit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(engine_moves(r.out), std::vector<std::string>{"a1a8"}) << r.out;
    EXPECT_NE(r.out.find("move a1a8\n1-0 {White Mates}\n"), std::string::npos) << r.out;
  }
  // A board without a black king is refused and the old position stays.
  const ProcessResult bad =
      run_session("xboard\nnew\nlevel 100 1 0\nforce\nedit\n#\nKe1\n.\ne2e4\nquit\n");
  EXPECT_NE(bad.out.find("tellusererror Illegal position\n"), std::string::npos) << bad.out;
  EXPECT_EQ(bad.out.find("Illegal move"), std::string::npos) << bad.out;
}

TEST(XboardProtocol2, DepthLimitAndNewClearsIt) {
  const ProcessResult r = run_session(
      "xboard\nprotover 2\nnew\nst 1\nsd 4\npost\nforce\ngo\nnew\nst 1\nforce\npost\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::vector<std::string> moves = engine_moves(r.out);
  ASSERT_EQ(moves.size(), 2u) << r.out;
  EXPECT_NE(r.out.find("\n4 "), std::string::npos) << r.out;
  // The first search stops at 4; nothing of depth 5 appears before its move.
  const std::string first = r.out.substr(0, r.out.find("move "));
  EXPECT_EQ(first.find("\n5 "), std::string::npos) << first;
}

TEST(XboardProtocol2, AnalysisShowsLinesAndTakesMoves) {
  Engine engine;
  ASSERT_TRUE(engine.started());
  engine.send("xboard\nprotover 2\nnew\nforce\npost\nanalyze\n");
  std::string line;
  ASSERT_TRUE(engine.read_until_prefix("1 ", line)) << "no thinking line in analysis";
  engine.send(".\n");
  EXPECT_TRUE(engine.read_until_prefix("stat01: ", line));
  // A move, then a takeback, then ping: answered while the analysis goes on.
  engine.send("e2e4\nundo\nping 5\n");
  EXPECT_TRUE(engine.read_until(
      [](const std::string& l) {
        EXPECT_EQ(l.find("Illegal"), std::string::npos) << l;
        EXPECT_EQ(l.rfind("move ", 0), std::string::npos) << l;
        return l == "pong 5";
      },
      line));
  engine.send("exit\nping 6\n");
  EXPECT_TRUE(engine.read_until([](const std::string& l) { return l == "pong 6"; }, line));
  EXPECT_EQ(engine.quit(), 0);
}

TEST(XboardProtocol2, MoveNowAndPingWhileThinking) {
  // One move in 100 minutes: "?" ends the search, the ping sent with it is
  // answered after the move, never before.
  Engine engine;
  ASSERT_TRUE(engine.started());
  engine.send("xboard\nprotover 2\nnew\nlevel 1 100 0\npost\ngo\n");
  std::string line;
  ASSERT_TRUE(engine.read_until_prefix("4 ", line));
  engine.send("?\nping 4\n");
  EXPECT_TRUE(engine.read_until(
      [](const std::string& l) {
        EXPECT_NE(l, "pong 4") << "pong before the move";
        return l.rfind("move ", 0) == 0;
      },
      line));
  ASSERT_TRUE(engine.read_line(line, 60000));
  EXPECT_EQ(line, "pong 4");
  EXPECT_EQ(engine.quit(), 0);
}

// ---------------------------------------------------------------------------
// The clock share: with a known clock no budget exceeds half of it less the
// margin; without one (level 100 1 0 and no time) the arithmetic is as ever.

TEST(ClockShare, BudgetNeverExceedsTheShareOfAKnownClock) {
  GlobalStateGuard guard;
  struct Control {
    int32_t moves, minutes, base_centis, increment;
  };
  const Control controls[] = {
      {60, 10, 0, 0}, {40, 5, 0, 0},    {40, 0, 3000, 0}, {1, 100, 0, 0},   {0, 5, 0, 0},
      {0, 1, 0, 10},  {0, 0, 1000, 10}, {0, 2, 0, 1200},  {0, 60, 0, 3000}, {100, 1, 0, 0},
  };
  const int32_t engine_clocks[] = {0, 1, 29, 31, 100, 500, 1000, 3000, 6000, 30000, 360000};
  for (const Control& c : controls) {
    for (const int32_t engine : engine_clocks) {
      for (const bool xboard : {false, true}) {
        for (const int32_t reserve : {0, 300, -90}) {
          SCOPED_TRACE(testing::Message()
                       << c.moves << " " << c.minutes << " " << c.base_centis << " " << c.increment
                       << " clock " << engine << " reserve " << reserve << " xboard " << xboard);
          clocks.tc_moves = c.moves;
          clocks.tc_minutes = c.minutes;
          clocks.tc_base_centis = c.base_centis;
          clocks.tc_increment = c.increment;
          clocks.engine_clock = engine;
          clocks.opponent_clock = engine * 2 / 3;
          clocks.time_reserve = reserve;
          const int plain = budget_time(xboard);
          clocks.time_reserve = reserve;
          clocks.clock_known = false;
          EXPECT_EQ(cap_budget(plain), plain);
          clocks.clock_known = true;
          const int capped = cap_budget(plain);
          if (plain <= 0 && c.moves > 0) {
            // No second a move left in the period: the clock is spread over it.
            EXPECT_EQ(capped, clock_share() / c.moves);
          } else if (plain <= 0) {
            EXPECT_EQ(capped, plain);
          } else {
            EXPECT_LE(capped, clock_share());
            EXPECT_LE(int64_t{capped} * 2, int64_t{engine});
            EXPECT_EQ(capped, std::min(plain, clock_share()));
          }
        }
      }
    }
  }
}

// Under protocol 2 the protocol's own commands are taken first; the clocks,
// the time control and the game commands stay the console's.
TEST(XboardProtocol2, ClockAndGameLinesReachTheConsole) {
  GlobalStateGuard guard;
  play.xboard_on = true;
  play.protocol = 2;
  for (const char* line : {"time 500", "otim 700", "level 40 0:30 0", "new", "go", "white", "black",
                           "result 1-0 {White mates}", "quit", "e2e4", "usermove e2e4"})
    EXPECT_FALSE(xboard_first(line)) << line;
  for (const char* line :
       {"easy", "hard", "random", "computer", "name x", "rating 1 2", "ics -", "cores 2",
        "accepted ping", "rejected san", "hint", "bk", "draw", "variant normal"})
    EXPECT_TRUE(xboard_first(line)) << line;
}

TEST(ClockShare, ShortClockCapsTheMove) {
  // 40 moves in 5 minutes with 5 s left: the text's budget is 6.5 s; the
  // share is (500 - 30) / 2 centiseconds.
  const ProcessResult r = run_session(
      "xboard\nprotover 2\nnew\nlevel 40 5 0\npost\ntime 500\notim 500\nforce\ngo\nquit\n");
  ASSERT_EQ(engine_moves(r.out).size(), 1u) << r.out;
  const std::regex thinking(R"(^(\d+) (-?\d+) (\d+) (\d+) .*)");
  int longest = 0;
  for (const std::string& line : lines_of(r.out)) {
    std::smatch m;
    if (std::regex_match(line, m, thinking)) longest = std::max(longest, std::stoi(m[3]));
  }
  EXPECT_LE(longest, 235 + 100) << r.out;
}

// The clock given by "time" reaches the budget under protocol 2: with 5 s
// left the move takes at most 2.35 s, where the period alone would give 6.5 s.
TEST(ClockShare, TimeCommandReachesTheBudget) {
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult r =
      run_session("xboard\nprotover 2\nnew\nlevel 40 5 0\ntime 500\notim 500\nforce\ngo\nquit\n");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(engine_moves(r.out).size(), 1u) << r.out;
  EXPECT_LT(seconds, 5.0);
}

// ---------------------------------------------------------------------------
// The end of a game at the move limit.

const std::string KNIGHT_ROUND = "Nf3\nNf6\nNg1\nNg8\n";
std::string repeat(const std::string& text, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += text;
  return all;
}
// 872 moves: the game is full.
const std::string FULL_GAME = repeat(KNIGHT_ROUND, 217) + "e2e4\ne7e5\nd2d4\nd7d5\n";
const std::string TOO_LONG =
    "The game has reached 872 moves, the most a game holds: it ends drawn.\n";
const std::string RECORD_FULL =
    "The game record is full (500 moves): further moves are played but not recorded.\n";

TEST(GameLengthLimit, EndsOnceWithAResultLine) {
  struct Case {
    const char* what;
    std::string head;
    std::string after;  // once the game is full
    std::string err;
  };
  const Case cases[] = {
      {"xboard, the engine to move", "xboard\nnew\nforce\n", "go\n\n\n", RECORD_FULL + TOO_LONG},
      {"console, the engine to move", "force\n", "go\n\n\n", RECORD_FULL + TOO_LONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r = run_session(c.head + FULL_GAME + c.after + "quit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    // Once only, and at the console after the prompt that preceded go.
    const std::string result = "1/2-1/2 {Game too long}\n";
    const size_t first = r.out.find(result);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(result, first + 1), std::string::npos) << r.out;
    EXPECT_TRUE(engine_moves(r.out).empty());
  }
  // A move at the limit under xboard protocol 1: refused with the result
  // line, so that the front end does not wait for an answer.
  const ProcessResult r = run_session("xboard\nnew\nforce\n" + FULL_GAME + "c2c4\nquit\n");
  EXPECT_EQ(r.err, RECORD_FULL +
                       "Move c2c4 refused: a game holds at most 872 moves. Start a new game to "
                       "go on.\n");
  EXPECT_EQ(r.out.substr(r.out.size() - 24), "1/2-1/2 {Game too long}\n") << r.out;
}

// ---------------------------------------------------------------------------
// UCI.

const std::string UCI_IDENTITY =
    "id name Grelm 1.5\n"
    "id author The Grelm developers\n"
    "option name Hash type spin default 8 min 1 max 33554432\n"
    "option name OwnBook type check default true\n"
    "option name BookFile type string default grelm.obk\n"
    "option name Clear Hash type button\n"
    "option name Style type combo default classic var classic var strong\n"
    "option name EvalFile type string default embedded\n"
    "option name UCI_LimitStrength type check default false\n"
    "option name UCI_Elo type spin default 1500 min 1000 max 2300\n"
    "option name MultiPV type spin default 1 min 1 max 64\n"
    "option name Ponder type check default false\n"
    "option name Move Overhead type spin default 10 min 0 max 5000\n"
    "option name Threads type spin default 1 min 1 max 256\n"
    "option name UCI_Chess960 type check default false\n"
    "uciok\n";

TEST(Uci, IdentityOptionsAndBadInput) {
  const ProcessResult r = run_session(
      "uci\nisready\nsetoption name Hash value 1\nsetoption name Hash value 0\n"
      "setoption name Nonsense value 3\nsetoption name OwnBook value maybe\n"
      "setoption name Style value strong\nsetoption name Style value fast\n"
      "position fen 8/8/8/8 w - - 0 1\nposition startpos moves e2e4 e2e4\nposition sideways\n"
      "go depth x\nfoo\nisready\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // The reader's own words say why the FEN was refused.
  const std::vector<std::string> refused = lines_starting(r.out, "info string Illegal position: ");
  ASSERT_EQ(refused.size(), 1u) << r.out;
  EXPECT_GT(refused[0].size(), 30u);
  EXPECT_EQ(r.out, BANNER + PROMPT + "\n" + UCI_IDENTITY +
                       "readyok\n"
                       "info string Hash must be 1 to 33554432\n"
                       "info string Unknown option: Nonsense\n"
                       "info string OwnBook must be true or false\n"
                       "info string Style must be classic or strong\n" +
                       refused[0] +
                       "\n"
                       "info string Illegal move in position: e2e4\n"
                       "info string position needs startpos or fen\n"
                       "info string go: depth needs a number\n"
                       "bestmove 0000\n"
                       "info string Unknown command: foo\n"
                       "readyok\n");
}

TEST(Uci, PositionsAndSearches) {
  struct Case {
    const char* what;
    std::string input;
    std::string best;      // the bestmove line; empty: any legal-looking move
    std::string contains;  // a line the output must hold
  };
  const Case cases[] = {
      {"mate in one", "position fen " + std::string(MATE_IN_ONE) + "\ngo depth 3\n",
       "bestmove a1a8", "score mate 1 "},
      {"no legal move", "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1\ngo depth 3\n",
       "bestmove 0000", ""},
      // A refused position leaves none: no search for the board before it.
      {"refused moves leave no position",
       "position startpos moves e2e4\nposition startpos moves e2e4 e7e5 e1e3\ngo depth 3\n",
       "bestmove 0000", "info string Illegal move in position: e1e3"},
      // The third occurrence of the start position: still a move under UCI.
      {"repetition still gives a move",
       "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8\ngo depth 3\n", "",
       "info depth 3 "},
      {"node limit", "position startpos\ngo nodes 5000\n", "", "info depth 1 "},
      {"move time", "position startpos\ngo movetime 200\n", "", "info depth 3 "},
      {"clocks", "position startpos moves e2e4\ngo wtime 3000 btime 3000 winc 100 binc 100\n", "",
       "info depth 3 "},
      {"moves to go", "position startpos\ngo wtime 2000 btime 2000 movestogo 5\n", "",
       "info depth 3 "},
      // Only the other side's clock: timed all the same, never an endless search.
      {"the other clock only", "position startpos\ngo btime 2000\n", "", "info depth 3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r =
        run_session("uci\nsetoption name OwnBook value false\n" + c.input + "quit\n");
    EXPECT_EQ(r.status, 0);
    const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
    ASSERT_EQ(best.size(), 1u) << r.out;
    if (!c.best.empty()) {
      EXPECT_EQ(best[0], c.best) << r.out;
    } else {
      EXPECT_TRUE(std::regex_match(
          best[0],
          std::regex("bestmove [a-h][1-8][a-h][1-8][qrbn]?( ponder [a-h][1-8][a-h][1-8][qrbn]?)?")))
          << best[0];
    }
    if (!c.contains.empty()) {
      EXPECT_NE(r.out.find(c.contains), std::string::npos) << r.out;
    }
    // A root without moves is said as stockfish says it, with no search.
    for (const std::string& line : lines_starting(r.out, "info depth")) {
      if (line == "info depth 0 score cp 0" || line == "info depth 0 score mate 0") continue;
      EXPECT_TRUE(std::regex_match(
          line, std::regex(R"(info depth \d+ seldepth \d+ multipv 1 score (cp -?\d+|mate -?\d+) )"
                           R"(nodes \d+ nps \d+ hashfull \d+ tbhits 0 time \d+ )"
                           R"(pv( [a-h][1-8][a-h][1-8][qrbn]?)+)")))
          << line;
    }
  }
  // The next position given is played from: Black's reply after e2e4
  // starts on rank 7 or 8.
  const ProcessResult black = run_session(
      "uci\nsetoption name OwnBook value false\nposition startpos moves e2e4 e7e5 e1e3\n"
      "position startpos moves e2e4\ngo depth 3\nquit\n");
  const std::vector<std::string> best = lines_starting(black.out, "bestmove ");
  ASSERT_EQ(best.size(), 1u);
  EXPECT_TRUE(best[0][10] == '7' || best[0][10] == '8') << best[0];
}

TEST(Uci, BookMoveIsSaid) {
  const ProcessResult r =
      run_session("uci\nsetoption name BookFile value " + std::string(GRELM_SOURCE_DIR) +
                  "/grelm.obk\nposition startpos\ngo wtime 60000 btime 60000\nquit\n");
  const std::vector<std::string> said = lines_starting(r.out, "info string book move ");
  ASSERT_EQ(said.size(), 1u) << r.out;
  EXPECT_EQ(lines_starting(r.out, "bestmove ").at(0), "bestmove " + said[0].substr(22));
}

TEST(Uci, ReadyStopAndQuitDuringASearch) {
  Engine engine;
  ASSERT_TRUE(engine.started());
  engine.send("uci\nsetoption name OwnBook value false\nposition startpos\ngo infinite\n");
  std::string line;
  ASSERT_TRUE(engine.read_until_prefix("info depth 4 ", line));
  // isready is answered while the search goes on; the search stops at stop.
  engine.send("isready\n");
  EXPECT_TRUE(engine.read_until(
      [](const std::string& l) {
        EXPECT_EQ(l.rfind("bestmove", 0), std::string::npos) << "the search stopped";
        return l == "readyok";
      },
      line));
  engine.send("stop\n");
  EXPECT_TRUE(engine.read_until_prefix("bestmove ", line));
  // quit during a search ends the program.
  engine.send("go infinite\n");
  EXPECT_TRUE(engine.read_until_prefix("info depth 4 ", line));
  EXPECT_EQ(engine.quit(), 0);
}

}  // namespace
