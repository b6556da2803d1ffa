// The PGN listing of the game record and the relay of "gameend.txt".
#include "console/listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/play.h"
#include "fen.h"
#include "global_state_guard.h"
#include "process.h"
#include "support/board_util.h"

namespace {

const char* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::vector<const char*> GAME = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};

const std::string TAG_DATE = "[Date \"";

// The four tag lines with the date given.
std::string tags(const std::string& date) {
  return "[Event \"Grelm\"]\n" + TAG_DATE + date + "\"]\n[White \" \"]\n[Black \" \"]\n";
}

std::string local_date(time_t t) {
  char text[30];
  std::strftime(text, sizeof text, "%m-%d-%Y %T", std::localtime(&t));
  return text;
}

// Replaces every date of the listing by "DATE", checking that each one is the
// local time of a moment between from and to.
std::string without_dates(std::string text, time_t from, time_t to) {
  size_t at = 0;
  while ((at = text.find(TAG_DATE, at)) != std::string::npos) {
    at += TAG_DATE.size();
    const size_t end = text.find('"', at);
    const std::string date = text.substr(at, end - at);
    bool known = false;
    for (time_t t = from; t <= to; ++t) known = known || date == local_date(t);
    EXPECT_TRUE(known) << date;
    text.replace(at, end - at, "DATE");
  }
  return text;
}

class ListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    ASSERT_TRUE(set_position_from_fen(START_FEN));
    play = PlayState{};
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  void record(int moves) {
    for (int i = 0; i < moves; ++i) {
      Move m;
      ASSERT_TRUE(generated_move(GAME[i], m));
      ASSERT_TRUE(play_game_move(m));
    }
  }

  GlobalStateGuard guard_;
  std::string dir_;
};

TEST_F(ListingTest, ListingAppendsTagsAndNumberedMoves) {
  struct Case {
    int moves;
    std::string shown;  // the moves, as on standard output and in the file
  };
  const std::vector<Case> cases = {
      {0, ""},
      {1, "1.\te2e4"},
      {3, "1.\te2e4\te7e5\n2.\tg1f3"},
      {4, "1.\te2e4\te7e5\n2.\tg1f3\tb8c6\n"},
      {6, "1.\te2e4\te7e5\n2.\tg1f3\tb8c6\n3.\tf1b5\ta7a6\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(START_FEN));
    play = PlayState{};
    record(c.moves);
    const std::string file = dir_ + "/game" + std::to_string(c.moves) + ".pgn";
    const time_t from = std::time(nullptr);
    for (int run = 0; run < 2; ++run) {
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      EXPECT_TRUE(append_listing(file.c_str())) << c.moves;
      EXPECT_EQ(testing::internal::GetCapturedStdout(), c.shown) << c.moves;
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.moves;
    }
    // time() may read a coarse clock a tick behind the one the listing reads.
    const time_t to = std::time(nullptr) + 1;
    // Twice to the same file: two whole listings, the second beginning on the
    // line where an odd number of moves left the first.
    EXPECT_EQ(without_dates(read_file(file), from, to),
              tags("DATE") + c.shown + tags("DATE") + c.shown)
        << c.moves;
  }
}

TEST_F(ListingTest, ListingThatCannotBeWrittenIsReported) {
  record(2);
  // A write-protected listing is left alone, by the superuser too.
  const std::string kept = dir_ + "/kept.pgn";
  write_file(kept, "[Event \"kept\"]\n");
  ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
  const std::vector<std::string> targets = {dir_ + "/no/such/dir/game.pgn", "/dev/full", kept};
  for (const std::string& target : targets) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(append_listing(target.c_str())) << target;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Can't open or write move list to " + target + ".\n");
  }
  EXPECT_EQ(read_file(kept), "[Event \"kept\"]\n");
}

// Relays every complete non-empty line, trimmed; the line read when the end
// of the file is met is never relayed.
TEST_F(ListingTest, GameEndRelaysCompleteNonEmptyLines) {
  struct Case {
    const char* name;
    std::string file;
    std::string relayed;
  };
  const std::vector<Case> cases = {
      {"indented, blank, plain", "   \tThanks for the game\n\nGood luck\n",
       "tellics Thanks for the game\ntellics Good luck\n"},
      {"last line without a line end", "first\nsecond\nlast", "tellics first\ntellics second\n"},
      {"blank and tab lines only", " \n\t\n", ""},
      {"one line without a line end", "only line", ""},
      {"empty file", "", ""},
      {"trailing blanks go, a carriage return stays", "gg  \t\nbye\r\n",
       "tellics gg\ntellics bye\r\n"},
      {"a long line keeps 255 characters", std::string(300, 'x') + "\nnext\n",
       "tellics " + std::string(255, 'x') + "\ntellics next\n"},
  };
  const std::string cwd = std::filesystem::current_path();
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  for (const Case& c : cases) {
    write_file("gameend.txt", c.file);
    const int depth = console.command_depth;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    announce_game_end();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.relayed) << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(console.command_depth, depth) << c.name;
  }
  std::filesystem::remove("gameend.txt");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  announce_game_end();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not open file gameend.txt!\n");
  // A directory opens but cannot be read: the relay ends instead of waiting
  // for an end of file that never comes.
  std::filesystem::create_directory("gameend.txt");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  announce_game_end();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Could not read file gameend.txt!\n");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

// ---- The real program ----

class ListingProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ListingProgramTest, PgnoutTakesItsFileNameFromACommandFile) {
  write_file(dir_ + "/cmds.txt", "pgnout\nlist.pgn\n");
  const time_t from = std::time(nullptr);
  ProcessResult result =
      run_process(GRELM_BINARY, {}, "force\ne2e4\ne7e5\nNf3\nread\ncmds.txt\nquit\n", dir_, 60);
  const time_t to = std::time(nullptr) + 1;
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string listing = "1.\te2e4\te7e5\n2.\tg1f3";
  EXPECT_NE(result.out.find("Enter file to read from: Enter file name for move listing: " +
                            listing + "Grelm> "),
            std::string::npos)
      << result.out;
  EXPECT_EQ(without_dates(read_file(dir_ + "/list.pgn"), from, to), tags("DATE") + listing);
}

// Beyond the file-size limit (with the file-size signal at its default
// action, which would end the program) the listing is reported and the file
// keeps exactly what it held, however much of the listing fitted.
TEST_F(ListingProgramTest, ListingBeyondTheFileSizeLimitLeavesTheFileAsItWas) {
  const std::string earlier = std::string(10200, 'x') + "\n";  // 20 blocks of 512 bytes hold 10240
  write_file(dir_ + "/list.pgn", earlier);
  ProcessResult result =
      run_process("/bin/sh", {"-c", "trap - XFSZ; ulimit -f 20 && exec \"$0\"", GRELM_BINARY},
                  "force\ne2e4\ne7e5\npgnout\nlist.pgn\nd\nquit\n", dir_, 60);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "Can't open or write move list to list.pgn.\n");
  EXPECT_NE(result.out.find("Enter file name for move listing: 1.\te2e4\te7e5\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(read_file(dir_ + "/list.pgn"), earlier);
}

TEST_F(ListingProgramTest, ResultRelaysGameEndAndStartsANewGame) {
  write_file(dir_ + "/gameend.txt", "  Thanks for the game\n\nGood luck\n");
  ProcessResult result =
      run_process(GRELM_BINARY, {}, "force\ne2e4\nresult 1-0\nd\nquit\n", dir_, 60);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("Grelm> tellics Thanks for the game\ntellics Good luck\n"),
            std::string::npos)
      << result.out;
  // The new game: the diagram shows the pawn back on e2.
  EXPECT_NE(result.out.find("2 |  P |  P |  P |  P |  P |  P |  P |  P |"), std::string::npos)
      << result.out;
}

}  // namespace
