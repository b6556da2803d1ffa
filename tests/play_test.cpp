// Play: the engine's turn, the result lines and the play commands, at the
// console and in xboard mode; and whole games of two engines over pipes.
//
// "level 100 1 0" gives every move a budget of 6000 / 100 - 100 = -40
// centiseconds, so the engine stops after iteration 3 whatever its speed and
// its moves at the console are fixed.
#include "console/play.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board_util.h"
#include "console/console.h"
#include "console_text.h"
#include "engine_process.h"
#include "fen.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "process.h"
#include "search/clock.h"
#include "search/search.h"

namespace {

const std::string NO_BOOK = "Couldn't open book file grelm.obk!\nProceeding without book.\n";

std::string prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += PROMPT;
  return s;
}

ProcessResult run_grelm(const std::string& input) {
  return run_process(GRELM_BINARY, {}, input, make_temp_dir());
}

// ---------------------------------------------------------------------------
// The console.

struct ConsoleCase {
  const char* what;
  std::string input;
  std::string out;  // after the banner
  std::string err;
};

TEST(PlayConsoleTest, EngineTurnsAndResults) {
  const std::string fools_mate = "level 100 1 0\nforce\nf2f3\ne7e5\ng2g4\n";
  // Sam Loyd's ten-move stalemate, Black to move.
  const std::string stalemate =
      "level 100 1 0\nforce\ne2e3\na7a5\nd1h5\na8a6\nh5a5\nh7h5\nh2h4\na6h6\na5c7\nf7f6\nc7d7\n"
      "e8f7\nd7b7\nd8d3\nb7b8\nd3h7\nb8c8\nf7g6\nc8e6\n";
  const std::string two_player = "Two player mode.\n";
  const ConsoleCase cases[] = {
      {"the engine's move mates: move first, then the result", fools_mate + "go\n\nquit\n",
       prompts(2) + two_player + prompts(4) + "\nd8h4\n0-1 {Black Mates}\n" + prompts(2), NO_BOOK},
      {"mated on its own turn: the result again at every pass", fools_mate + "d8h4\ngo\n\n\nquit\n",
       prompts(2) + two_player + prompts(5) + "0-1 {Black Mates}\n" + PROMPT +
           "0-1 {Black Mates}\n" + PROMPT + "0-1 {Black Mates}\n" + PROMPT,
       NO_BOOK},
      {"White's mating move", "level 100 1 0\nforce\ne2e4\nf7f6\nd2d4\ng7g5\ngo\nquit\n",
       prompts(2) + two_player + prompts(5) + "\nd1h5\n1-0 {White Mates}\n" + PROMPT, NO_BOOK},
      {"stalemated on its own turn", stalemate + "go\n\nquit\n",
       prompts(2) + two_player + prompts(20) + "1/2-1/2 {Stalemate}\n" + PROMPT +
           "1/2-1/2 {Stalemate}\n" + PROMPT,
       NO_BOOK},
      {"in force mode nothing is announced", fools_mate + "d8h4\n\nquit\n",
       prompts(2) + two_player + prompts(6), ""},
  };
  for (const ConsoleCase& c : cases) {
    const ProcessResult r = run_grelm(c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, BANNER + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(PlayConsoleTest, CommandsAtTheConsole) {
  const ConsoleCase cases[] = {
      {"nodes before any search divides 0 by 0", "nodes\nquit\n",
       PROMPT + "Number of nodes: 0 (-nan% qnodes)\n" + PROMPT, ""},
      {"nps before any search", "nps\nquit\n", PROMPT + "NPS: N/A\n" + PROMPT, ""},
      {"book toggles with a message", "book\nbook\nquit\n",
       PROMPT + "Book usage is now OFF.\n" + PROMPT + "Book usage is now ON.\n" + PROMPT, ""},
      {"force toggles with a message", "force\nforce\nquit\n",
       PROMPT + "Two player mode.\n" + PROMPT + "Single player mode.  Your move.\n" + PROMPT, ""},
      {"post and level take no words", "post\nlevel 40 5 0\ntime 100\notim 200\nquit\n", prompts(5),
       ""},
      // Leaving force mode gives the engine the side not to move: it waits.
      {"force off after a move", "force\ne2e4\nforce\nquit\n",
       PROMPT + "Two player mode.\n" + prompts(2) + "Single player mode.  Your move.\n" + PROMPT,
       ""},
  };
  for (const ConsoleCase& c : cases) {
    const ProcessResult r = run_grelm(c.input);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, BANNER + c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
  }
}

TEST(PlayConsoleTest, CommandFileSilencesBookAndForce) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/cmds.txt", "book\nforce\ne2e4\nforce\n");
  const ProcessResult r = run_process(GRELM_BINARY, {}, "read\ncmds.txt\nbook\nquit\n", dir);
  EXPECT_EQ(r.status, 0);
  // Only the move entered from the file is echoed; the book and force
  // messages are left out while it is open, and come back after it.
  EXPECT_EQ(r.out, BANNER + PROMPT + "Enter file to read from: " + "e2e4\n" + PROMPT +
                       "Book usage is now ON.\n" + PROMPT);
  EXPECT_EQ(r.err, "");
}

TEST(PlayConsoleTest, ThinkingLinesInConsoleForm) {
  const ProcessResult r = run_grelm("level 100 1 0\npost\ne2e4\nnodes\nquit\n");
  EXPECT_EQ(r.status, 0);
  // Iteration 3's lines: new best moves during it, then the completed one.
  const std::regex thinking(R"(3 [ -]\d+\.\d\d  ([a-h][1-8][a-h][1-8][qrbn]? )+)");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(r.out.substr(start, end - start));
  int thinking_lines = 0;
  for (const std::string& line : lines) {
    std::string l = line;
    while (l.rfind(PROMPT, 0) == 0) l = l.substr(PROMPT.size());
    if (std::regex_match(l, thinking)) ++thinking_lines;
  }
  EXPECT_GE(thinking_lines, 2) << r.out;
  EXPECT_NE(r.out.find("Number of nodes: "), std::string::npos);
  EXPECT_EQ(r.out.find("-nan"), std::string::npos);
}

// ---------------------------------------------------------------------------
// xboard mode.

TEST(PlayXboardTest, SessionForms) {
  const ProcessResult r = run_grelm(
      "xboard\nnew\nlevel 100 1 0\npost\npost\nforce\nnodes\ne2e5\nhello\nforce\ngo\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, NO_BOOK);
  // xboard prints an empty line; force still has its messages; an illegal
  // coordinate move is refused, an unknown word ignored; no prompt after it.
  const std::string head = BANNER + PROMPT + "\n" + "Two player mode.\n" +
                           "Number of nodes: 0 (-nan% qnodes)\n" + "Illegal move: e2e5\n" +
                           "Single player mode.  Your move.\n";
  ASSERT_EQ(r.out.substr(0, head.size()), head) << r.out;
  // go: the engine plays White, thinking in xboard form (post twice leaves
  // it on), and the move as "move %s".
  const std::string rest = r.out.substr(head.size());
  const std::regex body(
      R"(((3 -?\d+ \d+ \d+ ([a-h][1-8][a-h][1-8][qrbn]? )+)\n)+move [a-h][1-8][a-h][1-8]\n)");
  EXPECT_TRUE(std::regex_match(rest, body)) << rest;
}

TEST(PlayXboardTest, ResultStartsANewGameWithTheEngineAsBlack) {
  const ProcessResult r = run_grelm(
      "xboard\nlevel 100 1 0\ne2e4\nresult 1-0 {White mates}\n"
      "e2e4\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, NO_BOOK + "Could not open file gameend.txt!\n");
  EXPECT_EQ(r.out.find("Illegal"), std::string::npos);
  // e2e4 is legal again and the engine answers it as Black.
  const std::regex reply(R"(move ([a-h][1-8][a-h][1-8]))");
  std::vector<std::string> moves;
  for (std::sregex_iterator it(r.out.begin(), r.out.end(), reply), end; it != end; ++it)
    moves.push_back((*it)[1]);
  EXPECT_EQ(moves.size(), 2u) << r.out;
}

// ---------------------------------------------------------------------------
// The play commands on the library's state.

class PlayCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    setup_new_game();
    saved_clocks = clocks;
    saved_play_side = play.engine_side;
    saved_manual = play.manual_mode;
  }
  void TearDown() override {
    clocks = saved_clocks;
    play.engine_side = saved_play_side;
    play.manual_mode = saved_manual;
    play.xboard_on = false;
    setup_new_game();
  }
  ClockState saved_clocks;
  int32_t saved_play_side = BLACK;
  bool saved_manual = false;
};

TEST_F(PlayCommandTest, LevelTimeAndOtim) {
  struct Case {
    const char* args;  // null: the line ends before the argument
    int32_t moves, minutes, engine, opponent, increment;
  } cases[] = {
      {"40 5 0", 40, 5, 30000, 30000, 0},
      {"0 2 12", 0, 2, 12000, 12000, 1200},
      {"40 0 0", 40, 10, 111, 222, 333},     // minutes 0: only the moves change
      {"-1 3 5", 60, 3, 18000, 18000, 500},  // negative moves leave them
      {"0 2:30 0", 0, 2, 15000, 15000, 0},   // xboard's minutes:seconds
      {"40 0:30 0", 40, 0, 3000, 3000, 0},   // a base below a minute
      {"0 1 0.1", 0, 1, 6000, 6000, 10},     // a fractional increment
      {"0 1 2.345", 0, 1, 6000, 6000, 234},
      {"0 1 -0.5", 0, 1, 6000, 6000, -50},
      {"40 0:x 0", 40, 10, 111, 222, 333},  // no seconds after the colon: nothing more
      {"", 60, 10, 111, 222, 333},
      {nullptr, 60, 10, 111, 222, 333},
      {"junk", 60, 10, 111, 222, 333},
      // Values past what the clocks can hold are clamped, never overflowed.
      {"99999999999 99999999999 99999999999", INT32_MAX, INT32_MAX / 6000, INT32_MAX / 6000 * 6000,
       INT32_MAX / 6000 * 6000, INT32_MAX / 100 * 100},
  };
  for (const Case& c : cases) {
    clocks.tc_moves = 60;
    clocks.tc_minutes = 10;
    clocks.engine_clock = 111;
    clocks.opponent_clock = 222;
    clocks.tc_increment = 333;
    cmd_level(c.args);
    const char* what = c.args ? c.args : "(none)";
    EXPECT_EQ(clocks.tc_moves, c.moves) << what;
    EXPECT_EQ(clocks.tc_minutes, c.minutes) << what;
    EXPECT_EQ(clocks.engine_clock, c.engine) << what;
    EXPECT_EQ(clocks.opponent_clock, c.opponent) << what;
    EXPECT_EQ(clocks.tc_increment, c.increment) << what;
  }

  struct ClockCase {
    const char* args;
    int32_t expected;
  } clock_cases[] = {
      {"1234", 1234}, {"-50", -50}, {"", 7}, {nullptr, 7}, {"x", 7}, {"99999999999", INT32_MAX},
  };
  for (const ClockCase& c : clock_cases) {
    clocks.engine_clock = 7;
    clocks.opponent_clock = 7;
    cmd_time(c.args);
    cmd_otim(c.args);
    EXPECT_EQ(clocks.engine_clock, c.expected) << (c.args ? c.args : "(none)");
    EXPECT_EQ(clocks.opponent_clock, c.expected) << (c.args ? c.args : "(none)");
  }
}

TEST_F(PlayCommandTest, WhiteAndBlackKeepTheKeyInLineWithTheSide) {
  // After 1. e4 Black is to move and e3 is the en-passant target.
  ASSERT_TRUE(play_game_move("e2e4"));
  ASSERT_EQ(pos.ep_target, cell_of(4, 2));
  struct Step {
    void (*command)();
    int32_t to_move;
    int32_t engine_side;
  } steps[] = {
      {cmd_black, BLACK, WHITE},  // no change of side: nothing to do
      {cmd_white, WHITE, BLACK},
      {cmd_white, WHITE, BLACK},
      {cmd_black, BLACK, WHITE},
  };
  for (const Step& s : steps) {
    s.command();
    EXPECT_EQ(pos.to_move, s.to_move);
    EXPECT_EQ(play.engine_side, s.engine_side);
    // The key is the one of the placement with this side to move.
    HashKey expected = full_key();
    EXPECT_EQ(pos.pos_key, expected);
  }
  // The target belonged to Black's move: White's pawns on d2 and f2 must not
  // be offered a capture of an empty e3.
  cmd_white();
  EXPECT_EQ(pos.ep_target, 0);
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.moves[i].ep_capture, 0);
}

// The move is never handed to a side that could take the other king.
TEST_F(PlayCommandTest, WhiteAndBlackRefuseToLeaveAKingCapturable) {
  struct Case {
    const char* fen;
    void (*command)();
    bool taken;
    const char* err;
  } cases[] = {
      // 1. e4 f5 2. Qh5+: Black to move and in check.
      {"rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2", cmd_white, false,
       "Black is in check, so White cannot be to move.\n"},
      {"rnbqkbnr/ppppp1pp/8/5p1Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2", cmd_black, true, ""},
      // White to move and in check from the rook on e8.
      {"4r1k1/8/8/8/8/8/8/4K3 w - - 0 1", cmd_black, false,
       "White is in check, so Black cannot be to move.\n"},
      // No check: either side may take the move.
      {"4r1k1/8/8/8/8/8/8/3K4 w - - 0 1", cmd_black, true, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    const int32_t to_move = pos.to_move;
    const HashKey key = pos.pos_key;
    play.engine_side = to_move;
    const int32_t side = c.command == cmd_white ? WHITE : BLACK;
    testing::internal::CaptureStderr();
    c.command();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.fen;
    EXPECT_EQ(pos.to_move, c.taken ? side : to_move) << c.fen;
    EXPECT_EQ(play.engine_side, c.taken ? 1 - side : to_move) << c.fen;
    if (!c.taken) {
      EXPECT_EQ(pos.pos_key, key) << c.fen;
    }
  }
}

TEST_F(PlayCommandTest, PostForceAndGo) {
  clocks.show_thinking = false;
  play.xboard_on = false;
  cmd_post();
  EXPECT_TRUE(clocks.show_thinking);
  cmd_post();
  EXPECT_FALSE(clocks.show_thinking);
  play.xboard_on = true;
  cmd_post();
  cmd_post();
  EXPECT_TRUE(clocks.show_thinking);

  testing::internal::CaptureStdout();
  play.manual_mode = false;
  cmd_force();
  EXPECT_TRUE(play.manual_mode);
  ASSERT_TRUE(play_game_move("e2e4"));
  cmd_force();  // Black to move: the engine takes White
  EXPECT_FALSE(play.manual_mode);
  EXPECT_EQ(play.engine_side, WHITE);
  cmd_force();
  cmd_go();  // the engine plays the side to move
  EXPECT_FALSE(play.manual_mode);
  EXPECT_EQ(play.engine_side, BLACK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Two player mode.\nSingle player mode.  Your move.\nTwo player mode.\n");
}

TEST_F(PlayCommandTest, NpsFromTheProcessorClock) {
  struct Case {
    int32_t start;
    uint32_t ticks;
    int32_t nodes;
    const char* out;
  } cases[] = {
      {1000, 2000000, 7, "NPS: 3\n"},
      {1000, 0, 7, "NPS: N/A\n"},
      {0, 500000, 1000, "NPS: 2000\n"},
      // The 32-bit clock wrapped between the two readings.
      {INT32_MAX - 999999, 2000000, 7, "NPS: 3\n"},
  };
  const int32_t saved_nodes = search.nodes_searched;
  for (const Case& c : cases) {
    play.cpu_start = c.start;
    play.cpu_end = static_cast<int32_t>(static_cast<uint32_t>(c.start) + c.ticks);
    search.nodes_searched = c.nodes;
    testing::internal::CaptureStdout();
    cmd_nps();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.start << " " << c.ticks;
  }
  search.nodes_searched = saved_nodes;
}

TEST_F(PlayCommandTest, EngineMoveReachingFiftyMovesIsAnnounced) {
  // A quiet move from 100 quiet plies makes 101: the draw follows the move.
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 100 80"));
  tt_allocate();
  play.book_enabled = false;
  play.engine_side = WHITE;
  cmd_level("100 1 0");
  const int32_t count = play.played_count;
  testing::internal::CaptureStdout();
  engine_turn();
  const std::string out = testing::internal::GetCapturedStdout();
  play.book_enabled = true;
  EXPECT_TRUE(std::regex_match(out, std::regex("\n[a-h][1-8][a-h][1-8]\n1/2-1/2 \\{Fifty move "
                                               "rule\\}\n")))
      << out;
  EXPECT_EQ(pos.game_result, 4);
  EXPECT_EQ(pos.to_move, BLACK);
  EXPECT_EQ(play.played_count, count + 1);
}

TEST_F(PlayCommandTest, EngineMoveMakingTheThirdOccurrenceIsAnnounced) {
  // White's only move is Kg1. The position after it is made to have occurred
  // before in the game, since the last capture or pawn move.
  struct Case {
    int earlier;
    const char* out;
    int result;
  } cases[] = {
      {2, "\nh1g1\n1/2-1/2 {3 fold repetition}\n", 5},
      {1, "\nh1g1\n", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen("1k3r2/8/8/8/8/8/r7/7K w - - 10 60"));
    tt_allocate();
    Move only[1];
    ASSERT_TRUE(generated_move("h1g1", only[0]));
    const Position root = pos;
    play_move(only, 0);
    const HashKey after = pos.pos_key;
    pos = root;
    for (uint32_t i = 0; i < 10; ++i) pos.key_history[i] = HashKey{0x1000u + i, 0x2000u + i};
    pos.key_history[9] = after;
    if (c.earlier == 2) pos.key_history[7] = after;
    pos.key_history_len = 10;

    play.book_enabled = false;
    play.engine_side = WHITE;
    cmd_level("100 1 0");
    testing::internal::CaptureStdout();
    engine_turn();
    const std::string out = testing::internal::GetCapturedStdout();
    play.book_enabled = true;
    EXPECT_EQ(out, c.out) << c.earlier;
    EXPECT_EQ(pos.game_result, c.result) << c.earlier;
    EXPECT_EQ(pos.key_history_len, 11);
  }
}

// ---------------------------------------------------------------------------
// Two engines play a whole game over pipes: every move checked legal here,
// the game ending in a result line.

bool is_result_line(const std::string& line) {
  static const std::regex result(R"((1-0|0-1|1/2-1/2) \{[^}]*\})");
  return std::regex_match(line, result);
}

TEST(EngineMatchTest, TwoEnginesPlayAWholeGameInXboardMode) {
  std::signal(SIGPIPE, SIG_IGN);
  Engine white;
  Engine black;
  ASSERT_TRUE(white.started() && black.started());
  // After "xboard" the prompt is followed by xboard's empty line; from then
  // on an interrupt must not end the engines.
  for (Engine* e : {&white, &black}) {
    e->send("xboard\n");
    std::string line;
    do {
      ASSERT_TRUE(e->read_line(line)) << "no answer to xboard";
    } while (line != PROMPT);
    kill(e->pid(), SIGINT);
    e->send("new\nlevel 100 1 0\npost\n");
  }
  white.send("go\n");

  ensure_keys_drawn();
  setup_new_game();
  const std::regex thinking(R"(\d+ -?\d+ \d+ \d+ ([a-h][1-8][a-h][1-8][qrbn]? )*)");
  const std::regex move_line(R"(move ([a-h][1-8][a-h][1-8][qrbn]?))");
  Engine* mover = &white;
  Engine* other = &black;
  std::string result;
  int plies = 0;
  while (result.empty()) {
    ASSERT_LT(plies, GAME_MOVE_LIMIT) << "the game never ended";
    std::string line;
    ASSERT_TRUE(mover->read_line(line)) << "no move after ply " << plies;
    std::smatch m;
    if (line.empty() || std::regex_match(line, thinking)) continue;
    if (is_result_line(line)) {
      result = line;
      break;
    }
    ASSERT_TRUE(std::regex_match(line, m, move_line)) << "unexpected line: " << line;
    const std::string text = m[1];
    Move played;
    ASSERT_TRUE(find_coord_move(text.c_str(), played))
        << "illegal move " << text << " at ply " << plies;
    ASSERT_TRUE(play_game_move(text.c_str()));
    ++plies;
    other->send(text + "\n");
    std::swap(mover, other);
  }
  EXPECT_GT(plies, 10);
  // A mate announced must be a mate on the board here.
  if (result.rfind("1/2-1/2", 0) != 0) {
    EXPECT_EQ(legal_texts().size(), 0u) << result;
    EXPECT_EQ(result, pos.to_move == WHITE ? "0-1 {Black Mates}" : "1-0 {White Mates}");
  }
  RecordProperty("plies", plies);
  RecordProperty("result", result);
  EXPECT_EQ(white.quit(), 0);
  EXPECT_EQ(black.quit(), 0);
  EXPECT_EQ(white.errors(), NO_BOOK);
  EXPECT_EQ(black.errors(), NO_BOOK);
  setup_new_game();
}

TEST(EngineMatchTest, WaitingInputStopsTheSearchInXboardMode) {
  std::signal(SIGPIPE, SIG_IGN);
  Engine engine;
  ASSERT_TRUE(engine.started());
  // One move in 100 minutes: without the poll of standard input the engine
  // would think for over an hour. The line after go waits while it thinks;
  // every iteration from the fourth on stops at its first look at the clock.
  engine.send("xboard\nnew\nlevel 1 100 0\ngo\nforce\n");
  std::string line;
  EXPECT_TRUE(engine.read_until_prefix("move ", line, 120000))
      << "no move: the search was not stopped by the waiting line";
  ASSERT_TRUE(engine.read_line(line, 120000));
  EXPECT_EQ(line, "Two player mode.");
  EXPECT_EQ(engine.quit(), 0);
}

}  // namespace
