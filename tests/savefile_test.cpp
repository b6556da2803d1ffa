// Saved games: the byte layout of the file, the round trip through it, the
// files a restore must refuse without changing anything, failed saves, and
// the save and restore commands of the real program.
#include "console/savefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "console/console.h"
#include "console/play.h"
#include "console_text.h"
#include "fen.h"
#include "global_state_guard.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "process.h"
#include "search/clock.h"
#include "search/search.h"
#include "support/board_util.h"

namespace {

using Bytes = std::string;

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Field offsets in the file.
constexpr int AT_CELLS = 11;
constexpr int AT_TO_MOVE = 1167;
constexpr int AT_WHITE_KING = 1171;
constexpr int AT_CUR_PLY = 1191;
constexpr int AT_OCCUPANTS = 1195;
constexpr int AT_SLOT_OF = 1327;
constexpr int AT_TOUCHES = 587;
constexpr int AT_OCCUPANT_COUNT = 1903;
constexpr int AT_QUIET_PLIES = 1911;
constexpr int AT_KEY_HISTORY_LEN = 5915;
constexpr int AT_PERFT_NODES = 5923;
constexpr int AT_PHASE_PIECES = 5931;
constexpr int AT_TC_MOVES = 5935;
constexpr int AT_ENGINE_CLOCK = 5947;
constexpr int AT_TIME_RESERVE = 5955;
constexpr int AT_XBOARD_ON = 5975;
constexpr int AT_SHOW_THINKING = 5978;
constexpr int AT_BOOK_ENABLED = 5983;
constexpr int AT_SEARCH_START = 5984;
constexpr int AT_ZKEY_PIECE = 5996;
constexpr int AT_POS_KEY = 23356;
constexpr int AT_KEY_HISTORY = 23364;
constexpr int AT_TT_MASK = 31364;
constexpr int AT_TT_MEGABYTES = 31368;
constexpr int AT_PLAYED_MOVES = 31372;
constexpr int AT_PLAYED_COUNT = 34872;
constexpr int AT_ENGINE_SIDE = 34880;
constexpr int AT_MANUAL_MODE = 34884;
constexpr int AT_DIAGRAM_ON = 34885;
constexpr int AT_LAST_NPS = 34886;
constexpr int AT_CPU_END = 34906;

constexpr int E4 = 66;
constexpr int A7 = 98;
constexpr int D1 = 29;

Bytes le32(uint32_t v) {
  Bytes b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
  return b;
}

void put32(Bytes& file, int offset, int32_t v) { file.replace(offset, 4, le32(v)); }

uint32_t get32(const Bytes& file, int offset) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(file[offset + i])) << (8 * i);
  return v;
}

// Plays the moves as the game does, recording each one.
void play_moves(const std::vector<const char*>& moves) {
  for (const char* text : moves) {
    Move m;
    ASSERT_TRUE(generated_move(text, m)) << text;
    ASSERT_TRUE(play_game_move(m)) << text;
  }
}

class SaveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(set_position_from_fen(START_FEN));
    play = PlayState{};
    clocks = ClockState{};
    search = SearchState{};
    console.diagram_on = false;
    perft_depth = 4;
    perft_nodes = 0;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The current state as a save writes it.
  Bytes saved_bytes(const std::string& name = "snapshot.sav") {
    EXPECT_TRUE(write_save_file(path(name).c_str()));
    return read_file(path(name));
  }

  // A game with settings and statistics away from their defaults.
  void set_up_game_a() {
    ASSERT_TRUE(set_position_from_fen(START_FEN));
    play_moves({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
    clocks.tc_moves = 40;
    clocks.tc_minutes = 5;
    clocks.tc_increment = 300;
    clocks.engine_clock = 29000;
    clocks.opponent_clock = 28000;
    clocks.time_reserve = -35;
    clocks.move_budget = 700;
    clocks.search_start = TimeRecord{1766400000, 987, 0, 0};
    clocks.may_extend = true;
    clocks.show_thinking = true;
    search.iteration = 7;
    search.nodes_searched = 123456;
    search.qnodes_searched = 23456;
    search.root_score = -45;
    search.phase_at_root = 14;
    search.prev_iteration_score = -30;
    search.on_pv_path = true;
    play.manual_mode = true;
    play.engine_side = WHITE;
    play.book_enabled = false;
    play.cpu_start = 1000;
    play.cpu_end = 250000;
    play.last_elapsed = 0.249;
    play.last_nps = 495807.2;
    console.diagram_on = true;
    perft_depth = 3;
    perft_nodes = (int64_t{1} << 32) + 0x80000005LL;  // only the low 32 bits are kept
  }

  // A different game, to show that a refused restore changes nothing.
  void set_up_game_b() {
    ASSERT_TRUE(set_position_from_fen(START_FEN));
    play = PlayState{};
    clocks = ClockState{};
    search = SearchState{};
    play_moves({"d2d4", "d7d5"});
    clocks.engine_clock = 6000;
    console.diagram_on = false;
    perft_depth = 5;
  }

  GlobalStateGuard guard_;
  std::string dir_;
};

TEST_F(SaveFileTest, FieldsStandAtTheirOffsetsLittleEndian) {
  set_up_game_a();
  const Bytes file = saved_bytes();
  ASSERT_EQ(file.size(), static_cast<size_t>(SAVE_FILE_SIZE));

  struct Case {
    const char* field;
    int offset;
    Bytes bytes;
  };
  const Move first = play.played_moves[0];
  ASSERT_EQ(first.from, 42);
  const std::vector<Case> cases = {
      {"magic", 0, "grelmsave 1"},
      {"cells[a1] is a white rook", AT_CELLS + 4 * 26, le32(W_ROOK)},
      {"cells[e4] is a white pawn", AT_CELLS + 4 * E4, le32(W_PAWN)},
      {"cells[0] is the frame", AT_CELLS, le32(OFFBOARD)},
      {"to_move is Black after five plies", AT_TO_MOVE, le32(BLACK)},
      {"white_king", AT_WHITE_KING, le32(30)},
      {"occupant_count", AT_OCCUPANT_COUNT, le32(32)},
      {"key_history_len", AT_KEY_HISTORY_LEN, le32(5)},
      {"perft_nodes keeps its low 32 bits", AT_PERFT_NODES, le32(0x80000005u)},
      {"tc_moves", AT_TC_MOVES, le32(40)},
      {"engine_clock", AT_ENGINE_CLOCK, le32(29000)},
      {"xboard_on, captures_only, on_pv_path, show_thinking", AT_XBOARD_ON, Bytes("\0\0\1\1", 4)},
      {"book_enabled", AT_BOOK_ENABLED, Bytes(1, '\0')},
      {"search_start: seconds, millis, zone, daylight, padding", AT_SEARCH_START,
       le32(1766400000) + Bytes("\xdb\x03\0\0\0\0\0\0", 8)},
      {"pos_key low half first", AT_POS_KEY, le32(pos.pos_key.low) + le32(pos.pos_key.high)},
      {"key_history[0] is the initial key", AT_KEY_HISTORY,
       le32(pos.key_history[0].low) + le32(pos.key_history[0].high)},
      {"zkey_piece[W_PAWN][0]", AT_ZKEY_PIECE + 8 * (W_PAWN * BOARD_CELLS),
       le32(zobrist.zkey_piece[W_PAWN][0].low) + le32(zobrist.zkey_piece[W_PAWN][0].high)},
      {"tt_mask", AT_TT_MASK, le32(tt.tt_mask)},
      {"played_moves[0] is e2e4, seven bytes", AT_PLAYED_MOVES, Bytes("\0\x2a\x42\x0d\0\0", 6)},
      {"played_count", AT_PLAYED_COUNT, le32(5)},
      {"engine_side", AT_ENGINE_SIDE, le32(WHITE)},
      {"manual_mode, diagram_on", AT_MANUAL_MODE, Bytes("\1\1", 2)},
      {"cpu_end is the last field", AT_CPU_END, le32(250000)},
  };
  for (const Case& c : cases) EXPECT_EQ(file.substr(c.offset, c.bytes.size()), c.bytes) << c.field;

  double nps;
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i)
    bits |= static_cast<uint64_t>(static_cast<uint8_t>(file[AT_LAST_NPS + i])) << (8 * i);
  std::memcpy(&nps, &bits, 8);
  EXPECT_EQ(nps, 495807.2);
}

// Every table is written whole: entries past the part in use still reach the
// file, so the same state always gives the same bytes.
TEST_F(SaveFileTest, StaleEntriesAreWrittenAndSavesRepeatExactly) {
  set_up_game_a();
  const HashKey stale = pos.key_history[3];
  setup_new_game();  // key_history_len back to 0; the old entries stay
  const Bytes first = saved_bytes("first.sav");
  EXPECT_EQ(first.substr(AT_KEY_HISTORY + 8 * 3, 8), le32(stale.low) + le32(stale.high));
  EXPECT_EQ(get32(first, AT_PLAYED_COUNT), 5u);  // a new game keeps the record
  EXPECT_EQ(saved_bytes("second.sav"), first);
}

TEST_F(SaveFileTest, RestoreBringsBackEverySavedVariable) {
  set_up_game_a();
  const Position saved_pos = pos;
  const Bytes file = saved_bytes("a.sav");

  set_up_game_b();
  testing::internal::CaptureStderr();
  EXPECT_TRUE(read_save_file(path("a.sav").c_str()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  EXPECT_EQ(std::memcmp(&pos, &saved_pos, sizeof pos), 0);
  EXPECT_EQ(play.played_count, 5);
  EXPECT_EQ(move_text(play.played_moves[4]), "f1b5");
  EXPECT_EQ(clocks.engine_clock, 29000);
  EXPECT_EQ(clocks.time_reserve, -35);
  EXPECT_EQ(clocks.search_start.seconds, 1766400000);
  EXPECT_EQ(clocks.search_start.millis, 987);
  EXPECT_TRUE(clocks.show_thinking);
  EXPECT_EQ(search.iteration, 7);
  EXPECT_TRUE(play.manual_mode);
  EXPECT_EQ(play.engine_side, WHITE);
  EXPECT_FALSE(play.book_enabled);
  EXPECT_EQ(play.last_nps, 495807.2);
  EXPECT_TRUE(console.diagram_on);
  EXPECT_EQ(perft_depth, 3);
  EXPECT_EQ(perft_nodes, -2147483643);  // 0x80000005 read back as a signed value
  // Saving again gives the same bytes: nothing was lost on the way.
  EXPECT_EQ(saved_bytes("b.sav"), file);
}

// A reserve beyond one period of the saved control (here one flipped bit)
// is restored as one period, so the next move cannot think for hours.
TEST_F(SaveFileTest, RestoredReserveIsClampedToOnePeriod) {
  set_up_game_a();  // 40 moves in 5 minutes, 3 seconds a move
  Bytes file = saved_bytes("a.sav");
  put32(file, AT_TIME_RESERVE, 1 << 20);
  write_file(path("flipped.sav"), file);
  set_up_game_b();
  EXPECT_TRUE(read_save_file(path("flipped.sav").c_str()));
  EXPECT_EQ(clocks.time_reserve, 30000 + 40 * 300);
  EXPECT_EQ(clocks.tc_minutes, 5);
}

TEST_F(SaveFileTest, RestoreKeepsTheRunningTableAndItsMask) {
  set_up_game_a();
  Bytes file = saved_bytes("a.sav");
  put32(file, AT_TT_MASK, 0x7FFFFFFF);
  put32(file, AT_TT_MEGABYTES, 4096);
  write_file(path("big.sav"), file);
  const TranspositionTable before = tt;
  set_up_game_b();
  EXPECT_TRUE(read_save_file(path("big.sav").c_str()));
  EXPECT_EQ(tt.tt_table, before.tt_table);
  EXPECT_EQ(tt.tt_mask, before.tt_mask);
  EXPECT_EQ(tt.tt_megabytes, before.tt_megabytes);
  EXPECT_EQ(pos.key_history_len, 5);
}

TEST_F(SaveFileTest, EnPassantTargetOfTheLastDoubleStepIsKept) {
  set_up_game_b();  // ends with d7d5, which passed over d6
  ASSERT_EQ(pos.ep_target, 89);
  const Bytes file = saved_bytes("b.sav");
  set_up_game_a();
  EXPECT_TRUE(read_save_file(path("b.sav").c_str()));
  EXPECT_EQ(pos.ep_target, 89);
  EXPECT_EQ(saved_bytes("again.sav"), file);
}

TEST_F(SaveFileTest, BytesAfterTheImageAreAccepted) {
  set_up_game_a();
  const Bytes file = saved_bytes("a.sav");
  write_file(path("longer.sav"), file + "trailing bytes");
  set_up_game_b();
  EXPECT_TRUE(read_save_file(path("longer.sav").c_str()));
  EXPECT_EQ(saved_bytes("again.sav"), file);
}

// Each damaged file is refused with its message, and the running game (a
// different one) stays exactly as it was.
TEST_F(SaveFileTest, DamagedFilesAreRefusedAndChangeNothing) {
  set_up_game_a();
  const Bytes good = saved_bytes("a.sav");
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string message;  // after "Save file <path> is damaged (" unless it starts with '!'
  };
  const std::vector<Case> cases = {
      {"another version", [](Bytes& f) { f[10] = '2'; },
       "!grelmsave 2 not a GRELM save file, or incorrect save version.\n"},
      {"another file", [](Bytes& f) { f = "hello"; },
       "!hello not a GRELM save file, or incorrect save version.\n"},
      {"an empty file", [](Bytes& f) { f.clear(); },
       "! not a GRELM save file, or incorrect save version.\n"},
      {"cut short", [](Bytes& f) { f.resize(20000); }, "*cut short"},
      {"cut by one byte", [](Bytes& f) { f.resize(SAVE_FILE_SIZE - 1); }, "*cut short"},
      {"piece code 99", [](Bytes& f) { put32(f, AT_CELLS + 4 * E4, 99); },
       "cell 66 holds piece code 99"},
      {"negative piece code", [](Bytes& f) { put32(f, AT_CELLS + 4 * E4, -1); },
       "cell 66 holds piece code -1"},
      {"a piece on the frame", [](Bytes& f) { put32(f, AT_CELLS + 4 * 25, W_QUEEN); },
       "frame cell 25 holds piece code 9"},
      {"OFFBOARD inside the board", [](Bytes& f) { put32(f, AT_CELLS + 4 * 54, OFFBOARD); },
       "cell 54 holds piece code 0"},
      {"slot out of range", [](Bytes& f) { put32(f, AT_SLOT_OF + 4 * E4, 40); },
       "the piece on cell 66 has slot 40 out of range"},
      {"slot naming another cell", [](Bytes& f) { put32(f, AT_SLOT_OF + 4 * E4, 1); },
       "slot 1 of the piece on cell 66 holds cell 26"},
      {"slot list naming an empty cell", [](Bytes& f) { put32(f, AT_OCCUPANTS + 4 * 1, 54); },
       "slot 1 of the piece on cell 26 holds cell 54"},
      {"occupant_count 33", [](Bytes& f) { put32(f, AT_OCCUPANT_COUNT, 33); },
       "occupant_count 33 is out of range"},
      {"seventeen white pieces", [](Bytes& f) { put32(f, AT_CELLS + 4 * A7, W_PAWN); },
       "17 white and 15 black pieces"},
      {"two white kings", [](Bytes& f) { put32(f, AT_CELLS + 4 * D1, W_KING); },
       "2 white and 1 black kings"},
      {"king cell without the king", [](Bytes& f) { put32(f, AT_WHITE_KING, D1); },
       "white_king 29 is not the white king's cell"},
      {"king cell off the board", [](Bytes& f) { put32(f, AT_WHITE_KING, 100000); },
       "white_king 100000 is not the white king's cell"},
      {"to_move 2", [](Bytes& f) { put32(f, AT_TO_MOVE, 2); }, "to_move 2 is no colour"},
      {"ep_target on the frame", [](Bytes& f) { put32(f, 1163, 143); },
       "ep_target 143 is not a cell a pawn has passed over"},
      {"ep_target beyond the board", [](Bytes& f) { put32(f, 1163, -5000); },
       "ep_target -5000 is not a cell a pawn has passed over"},
      {"ep_target with no pawn beyond", [](Bytes& f) { put32(f, 1163, 52); },
       "ep_target 52 is not a cell a pawn has passed over"},
      {"ep_target on a piece", [](Bytes& f) { put32(f, 1163, 88); },
       "ep_target 88 is not a cell a pawn has passed over"},
      {"castled_black 1", [](Bytes& f) { put32(f, 1183, 1); }, "castled_black 1 is out of range"},
      {"game_result 6", [](Bytes& f) { put32(f, 1187, 6); }, "game_result 6 is out of range"},
      {"a cell touched INT32_MAX times", [](Bytes& f) { put32(f, AT_TOUCHES + 4 * E4, INT32_MAX); },
       "cell 66 has been touched 2147483647 times"},
      {"a cell touched 1001 times", [](Bytes& f) { put32(f, AT_TOUCHES + 4 * D1, 1001); },
       "cell 29 has been touched 1001 times"},
      {"a cell touched -1 times", [](Bytes& f) { put32(f, AT_TOUCHES + 4 * D1, -1); },
       "cell 29 has been touched -1 times"},
      {"quiet_plies INT32_MAX", [](Bytes& f) { put32(f, AT_QUIET_PLIES, INT32_MAX); },
       "quiet_plies 2147483647 is out of range"},
      {"quiet_plies negative", [](Bytes& f) { put32(f, AT_QUIET_PLIES, -1); },
       "quiet_plies -1 is out of range"},
      {"phase_pieces 15", [](Bytes& f) { put32(f, AT_PHASE_PIECES, 15); },
       "phase_pieces 15 is out of range"},
      {"phase_pieces INT32_MIN", [](Bytes& f) { put32(f, AT_PHASE_PIECES, INT32_MIN); },
       "phase_pieces -2147483648 is out of range"},
      {"cur_ply negative", [](Bytes& f) { put32(f, AT_CUR_PLY, -1); },
       "cur_ply -1 is out of range"},
      {"key_history_len 1001", [](Bytes& f) { put32(f, AT_KEY_HISTORY_LEN, 1001); },
       "key_history_len 1001 is out of range 0..1000"},
      {"key_history_len negative", [](Bytes& f) { put32(f, AT_KEY_HISTORY_LEN, -1); },
       "key_history_len -1 is out of range 0..1000"},
      {"played_count 9999", [](Bytes& f) { put32(f, AT_PLAYED_COUNT, 9999); },
       "played_count 9999 is out of range 0..500"},
      {"played_count negative", [](Bytes& f) { put32(f, AT_PLAYED_COUNT, -3); },
       "played_count -3 is out of range 0..500"},
      {"recorded move off the board", [](Bytes& f) { f[AT_PLAYED_MOVES + 7 * 2 + 1] = 0; },
       "recorded move 3 is no move"},
      {"engine_side 7", [](Bytes& f) { put32(f, AT_ENGINE_SIDE, 7); },
       "engine_side 7 is no colour"},
      {"flag byte 2", [](Bytes& f) { f[AT_MANUAL_MODE] = 2; }, "the flag at offset 34884 holds 2"},
  };
  set_up_game_b();
  const Bytes before = saved_bytes("before.sav");
  for (const Case& c : cases) {
    Bytes file = good;
    c.damage(file);
    const std::string bad = path("bad.sav");
    write_file(bad, file);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_save_file(bad.c_str())) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message[0] == '!') {
      EXPECT_EQ(err, c.message.substr(1)) << c.name;
    } else if (c.message[0] == '*') {
      EXPECT_EQ(err, "Save file " + bad + " is cut short (" + std::to_string(file.size()) +
                         " of 34910 bytes); nothing restored.\n")
          << c.name;
    } else {
      EXPECT_EQ(err, "Save file " + bad + " is damaged (" + c.message + "); nothing restored.\n")
          << c.name;
    }
    EXPECT_EQ(saved_bytes("after.sav"), before) << c.name;
  }
}

// A position whose side to move could take the other king is refused: each
// legal position is saved, then its side to move turned round in the file.
TEST_F(SaveFileTest, KingLeftInCheckByTheSideNotToMoveIsRefused) {
  struct Case {
    const char* fen;
    const char* why;
  } cases[] = {
      {"4k3/8/8/8/8/8/4r3/4K3 w - - 0 1", "White is in check with Black to move"},
      {"4k3/8/8/8/8/8/8/4K2B w - - 0 1", ""},  // no check: restored
      {"4k3/8/8/8/B7/8/8/4K3 b - - 0 1", "Black is in check with White to move"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    const std::string file = path("check.sav");
    ASSERT_TRUE(write_save_file(file.c_str()));
    Bytes turned = read_file(file);
    put32(turned, AT_TO_MOVE, 1 - pos.to_move);
    write_file(file, turned);
    set_up_game_b();
    const Bytes before = saved_bytes("before.sav");
    testing::internal::CaptureStderr();
    const bool restored = read_save_file(file.c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.why[0] == '\0') {
      EXPECT_TRUE(restored) << c.fen << err;
      continue;
    }
    EXPECT_FALSE(restored) << c.fen;
    EXPECT_EQ(err, "Save file " + file + " is damaged (" + c.why + "); nothing restored.\n");
    EXPECT_EQ(saved_bytes("after.sav"), before) << c.fen;
  }
}

TEST_F(SaveFileTest, FileThatCannotBeReadIsReported) {
  std::filesystem::create_directory(path("adir"));
  for (const std::string& name : {path("missing.sav"), path("adir")}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_save_file(name.c_str())) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open or read from save file " + name + ".\n");
  }
}

TEST_F(SaveFileTest, SaveThatCannotBeWrittenIsReported) {
  std::filesystem::create_directory(path("adir"));
  const std::vector<std::string> targets = {path("no/such/dir/x.sav"), path("adir"), ""};
  for (const std::string& target : targets) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_save_file(target.c_str())) << target;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open or write to save file " + target + ".\n");
  }
  EXPECT_TRUE(std::filesystem::is_directory(path("adir")));
  EXPECT_TRUE(std::filesystem::is_empty(path("adir")));
}

// A write that fails half way (here the file-size limit) is reported and
// leaves the earlier save whole, with no temporary file left behind.
TEST_F(SaveFileTest, FailedSaveKeepsTheEarlierFile) {
  set_up_game_a();
  const Bytes earlier = saved_bytes("game.sav");
  set_up_game_b();

  rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit small = old_limit;
  small.rlim_cur = 20000;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  const bool saved = write_save_file(path("game.sav").c_str());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  const std::string err = testing::internal::GetCapturedStderr();

  EXPECT_FALSE(saved);
  EXPECT_EQ(err, "Unable to open or write to save file " + path("game.sav") + ".\n");
  EXPECT_EQ(read_file(path("game.sav")), earlier);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(SaveFileTest, SaveReplacesThroughLinksAndKeepsPermissions) {
  set_up_game_a();
  write_file(path("real.sav"), "old");
  ASSERT_EQ(chmod(path("real.sav").c_str(), 0640), 0);
  std::filesystem::create_symlink("real.sav", path("link.sav"));
  EXPECT_TRUE(write_save_file(path("link.sav").c_str()));
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.sav")));
  EXPECT_EQ(read_file(path("real.sav")).size(), static_cast<size_t>(SAVE_FILE_SIZE));
  struct stat st;
  ASSERT_EQ(stat(path("real.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A write-protected file is refused as a file that cannot be opened, and
// stays as it was.
TEST_F(SaveFileTest, WriteProtectedSaveIsRefusedAndKept) {
  set_up_game_a();
  const Bytes earlier = saved_bytes("keep.sav");
  ASSERT_EQ(chmod(path("keep.sav").c_str(), 0444), 0);
  std::filesystem::create_symlink("keep.sav", path("link.sav"));
  set_up_game_b();
  for (const char* name : {"keep.sav", "link.sav"}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_save_file(path(name).c_str())) << name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to open or write to save file " + path(name) + ".\n");
  }
  EXPECT_EQ(read_file(path("keep.sav")), earlier);
  struct stat st;
  ASSERT_EQ(stat(path("keep.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
  EXPECT_EQ(files, 2);
}

// ---- The real program ----

class SaveGameProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  ProcessResult run(const std::string& input, const std::vector<std::string>& args = {}) {
    return run_process(GRELM_BINARY, args, input, dir_, 60);
  }
  std::string file(const std::string& name) const { return read_file(dir_ + "/" + name); }
  std::string dir_;
};

const std::string GAME_INPUT =
    "force\n"
    "e2e4\n"
    "e7e5\n"
    "Nf3\n"
    "Nc6\n"
    "level 0 1 0\n"
    "time 300\n"
    "otim 400\n"
    "book\n"
    "save\n"
    "game.sav\n"
    "quit\n";

TEST_F(SaveGameProgramTest, SavedGameCarriesOnInAFreshProcess) {
  ProcessResult saving = run(GAME_INPUT);
  ASSERT_EQ(saving.status, 0) << saving.err;
  EXPECT_EQ(saving.err, "");
  EXPECT_NE(saving.out.find("Enter save file name: "), std::string::npos);
  const Bytes game = file("game.sav");
  ASSERT_EQ(game.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  EXPECT_EQ(get32(game, AT_TO_MOVE), static_cast<uint32_t>(WHITE));
  EXPECT_EQ(get32(game, AT_PLAYED_COUNT), 4u);
  EXPECT_EQ(get32(game, AT_TC_MOVES), 0u);
  EXPECT_EQ(get32(game, AT_TC_MOVES + 4), 1u);  // tc_minutes
  EXPECT_EQ(get32(game, AT_ENGINE_CLOCK), 300u);
  EXPECT_EQ(game[AT_BOOK_ENABLED], 0);
  EXPECT_EQ(game[AT_MANUAL_MODE], 1);
  EXPECT_EQ(game.substr(AT_CELLS + 4 * E4, 4), le32(W_PAWN));

  // A fresh process in the middle of another game takes the saved one whole:
  // saving it again gives the same bytes.
  ProcessResult restoring = run("force\nd2d4\nrestore\ngame.sav\nsave\nagain.sav\nquit\n");
  ASSERT_EQ(restoring.status, 0) << restoring.err;
  EXPECT_EQ(restoring.err, "");
  EXPECT_NE(restoring.out.find("Enter restore file name: "), std::string::npos);
  EXPECT_EQ(file("again.sav"), game);

  // The restored game record lists as played, and the engine takes up the
  // game when asked.
  ProcessResult going = run("restore\ngame.sav\npgnout\nlist.pgn\ngo\nquit\n");
  ASSERT_EQ(going.status, 0) << going.err;
  EXPECT_EQ(going.err, "");
  EXPECT_NE(going.out.find("1.\te2e4\te7e5\n2.\tg1f3\tb8c6\n"), std::string::npos) << going.out;
  EXPECT_TRUE(std::regex_search(
      going.out, std::regex("b8c6\n" + PROMPT + "\n[a-h][1-8][a-h][1-8][qrbn]?\n" + PROMPT + "$")))
      << going.out;
}

// A save over a write-protected file, and one beyond the file-size limit
// (with the file-size signal at its default action, which would end the
// program): both are reported, the program goes on, and the earlier file
// stays whole with no temporary file beside it.
TEST_F(SaveGameProgramTest, FailedSavesLeaveTheEarlierFileAlone) {
  ProcessResult first = run("force\ne2e4\nsave\ngame.sav\nquit\n");
  ASSERT_EQ(first.status, 0) << first.err;
  const Bytes earlier = file("game.sav");
  ASSERT_EQ(earlier.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  const std::string again = "force\nd2d4\nsave\ngame.sav\nd\nquit\n";

  // 20 blocks of 512 bytes: less than a save file.
  ProcessResult limited = run_process(
      "/bin/sh", {"-c", "trap - XFSZ; ulimit -f 20 && exec \"$0\"", GRELM_BINARY}, again, dir_, 60);
  EXPECT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(limited.err, "Unable to open or write to save file game.sav.\n");
  EXPECT_NE(limited.out.find(PROMPT + "\n"), std::string::npos);  // the diagram after it
  EXPECT_EQ(file("game.sav"), earlier);

  ASSERT_EQ(chmod((dir_ + "/game.sav").c_str(), 0444), 0);
  ProcessResult protected_file = run(again);
  EXPECT_EQ(protected_file.status, 0) << protected_file.err;
  EXPECT_EQ(protected_file.err, "Unable to open or write to save file game.sav.\n");
  EXPECT_EQ(file("game.sav"), earlier);
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/game.sav").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);

  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"game.sav"});
}

// A save file kept from an earlier build (1. e4 c5 2. Nf3 d6 3. d4 cxd4, force
// mode, White to move) restores whole: saved again it gives the same bytes.
TEST_F(SaveGameProgramTest, FileFromAnotherBuildRestores) {
  const Bytes kept = read_file(std::string(GRELM_FIXTURES) + "/save/sicilian.sav");
  ASSERT_EQ(kept.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  write_file(dir_ + "/kept.sav", kept);
  ProcessResult result = run("restore\nkept.sav\nsave\nagain.sav\nd\npgnout\nlist.pgn\nquit\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(file("again.sav"), kept);
  const std::vector<std::string> shown = {
      "6 |    |    |    | *P |    |    |    |    |\n",
      "4 |    |    |    | *P |  P |    |    |    |\n",
      "3 |    |    |    |    |    |  N |    |    |\n",
      "1.\te2e4\tc7c5\n2.\tg1f3\td7d6\n3.\td2d4\tc5d4\n",
  };
  for (const std::string& text : shown)
    EXPECT_NE(result.out.find(text), std::string::npos) << text << result.out;
}

// With the engine to move and force mode off, the engine moves before the
// first prompt of the restored process.
TEST_F(SaveGameProgramTest, RestoreFromTheCommandLineLetsTheEngineMove) {
  ProcessResult saving = run(GAME_INPUT);
  ASSERT_EQ(saving.status, 0) << saving.err;
  Bytes game = file("game.sav");
  ASSERT_EQ(game.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  put32(game, AT_ENGINE_SIDE, WHITE);  // White is to move
  game[AT_MANUAL_MODE] = 0;
  write_file(dir_ + "/engine.sav", game);

  ProcessResult restored = run("quit\n", {"-restore", "engine.sav"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_TRUE(std::regex_search(restored.out,
                                std::regex("\n\n[a-h][1-8][a-h][1-8][qrbn]?\n" + PROMPT + "$")))
      << restored.out;
  EXPECT_EQ(restored.out.find(PROMPT), restored.out.size() - PROMPT.size());
}

// The move counters at the ends of their ranges are accepted, and the engine
// searches on from them under the sanitizers without overflowing.
TEST_F(SaveGameProgramTest, CountersAtTheEndsOfTheirRangesPlayOn) {
  ProcessResult saving = run(GAME_INPUT);
  ASSERT_EQ(saving.status, 0) << saving.err;
  Bytes game = file("game.sav");
  ASSERT_EQ(game.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  put32(game, AT_ENGINE_SIDE, WHITE);
  game[AT_MANUAL_MODE] = 0;
  for (int cell : {E4, D1, 30}) put32(game, AT_TOUCHES + 4 * cell, 1000);
  put32(game, AT_QUIET_PLIES, 0);
  put32(game, AT_PHASE_PIECES, -16);
  write_file(dir_ + "/edges.sav", game);

  ProcessResult restored = run("quit\n", {"-restore", "edges.sav"});
  ASSERT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_TRUE(std::regex_search(restored.out, std::regex("\n\n[a-h][1-8][a-h][1-8][qrbn]?\n")))
      << restored.out;
}

// A key history longer than a game of this program may grow (a game saved by
// another program), up to full, is restored; the game takes no more moves,
// whether typed in either notation or chosen by the engine, and nothing is
// written past the history.
TEST_F(SaveGameProgramTest, LongHistoriesRestoreAndTakeNoMoreMoves) {
  ProcessResult saving = run(GAME_INPUT);
  ASSERT_EQ(saving.status, 0) << saving.err;
  const Bytes game = file("game.sav");
  ASSERT_EQ(game.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  for (const int length : {873, 999, 1000}) {
    Bytes longer = game;
    put32(longer, AT_KEY_HISTORY_LEN, length);
    write_file(dir_ + "/long.sav", longer);
    // Legal moves typed in both notations, and the engine to move on a short
    // time control. Trying a move leaves stale entries past the ones in use,
    // which do not count; the game itself stays as restored.
    const std::vector<std::string> inputs = {
        "restore\nlong.sav\nd2d3\nBc4\nNc3\nsave\nagain.sav\nperft 3\nquit\n",
        "restore\nlong.sav\nlevel 40 1 0\ngo\nsave\nagain.sav\nquit\n",
    };
    for (const std::string& input : inputs) {
      std::filesystem::remove(dir_ + "/again.sav");
      ProcessResult result = run(input);
      EXPECT_EQ(result.status, 0) << length << result.err;
      EXPECT_EQ(result.err.find("damaged"), std::string::npos) << length << result.err;
      // A typed move meets the limit, even where the full history leaves no
      // room to try it.
      if (input == inputs[0]) {
        EXPECT_NE(result.err.find("Move d2d3 refused: a game holds at most 872 moves."),
                  std::string::npos)
            << length << result.err;
        EXPECT_EQ(result.out.find("Illegal move"), std::string::npos) << length << result.out;
      }
      const Bytes after = file("again.sav");
      ASSERT_EQ(after.size(), static_cast<size_t>(SAVE_FILE_SIZE)) << length << input;
      const std::vector<std::pair<int, int>> kept = {
          {AT_CELLS, 4 * BOARD_CELLS}, {AT_TO_MOVE, 4},
          {AT_KEY_HISTORY_LEN, 4},     {AT_POS_KEY, 8},
          {AT_PLAYED_COUNT, 4},        {AT_KEY_HISTORY, 8 * length}};
      for (const auto& [offset, size] : kept)
        EXPECT_TRUE(after.substr(offset, size) == longer.substr(offset, size))
            << length << " at " << offset << ": " << input;
    }
  }
}

// The prompts take their answers from a command file when one is open; a
// refused restore leaves the game as it was.
TEST_F(SaveGameProgramTest, PromptsAnsweredFromACommandFile) {
  write_file(dir_ + "/other.sav", "grelmsave 9 and more");
  write_file(dir_ + "/cmds.txt",
             "e2e4\n"
             "restore\n"
             "other.sav\n"
             "restore\n"
             "missing.sav\n"
             "save\n"
             "game.sav\n");
  ProcessResult result = run("force\nread\ncmds.txt\nquit\n");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err,
            "grelmsave 9 not a GRELM save file, or incorrect save version.\n"
            "Unable to open or read from save file missing.sav.\n");
  EXPECT_NE(result.out.find("Enter restore file name: Enter restore file name: Enter save file "
                            "name: "),
            std::string::npos)
      << result.out;
  const Bytes game = file("game.sav");
  ASSERT_EQ(game.size(), static_cast<size_t>(SAVE_FILE_SIZE));
  EXPECT_EQ(get32(game, AT_PLAYED_COUNT), 1u);
  EXPECT_EQ(get32(game, AT_TO_MOVE), static_cast<uint32_t>(BLACK));
}

}  // namespace
