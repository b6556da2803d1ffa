// The transposition table: its sizing, the depth-preferred replacement, the
// mate-score adjustment and every probe answer.
#include "hash/tt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "board/position.h"
#include "console/console.h"
#include "process.h"
#include "search/clock.h"

namespace {

// No test here plays these moves; they only have to differ, so that same_move can tell which store
// an entry came from.
constexpr Move MOVE_A{0, 42, 66, EMPTY, 0, 0, 0};  // e2e4
constexpr Move MOVE_B{0, 27, 50, EMPTY, 0, 0, 0};  // b1c3

// Allocates a small table for each test and frees it afterwards.
class TtTest : public ::testing::Test {
 protected:
  // Stores and probes take their key and ply from pos, not from arguments, so both are set here.
  // One megabyte gives 32768 entries and a mask of 0x7FFF, which puts this key in slot 0x1234.
  void SetUp() override {
    clocks.show_thinking = false;
    tt.tt_megabytes = 1;
    tt_allocate();
    pos.cur_ply = 0;
    pos.pos_key = HashKey{0x1234u, 0xABCDu};
  }
  void TearDown() override {
    tt_release();
    tt.tt_megabytes = 0;
    pos.cur_ply = 0;
  }
  // A key in the same slot as pos_key but of another position.
  static HashKey slot_mate(const HashKey& key) {
    // Adding the mask plus one changes only bits above the mask: 0x1234 becomes 0x9234, and both
    // give slot 0x1234 under 0x7FFF. The table must be allocated first, since the mask is read
    // here.
    return HashKey{key.low + tt.tt_mask + 1, key.high ^ 0x5555u};
  }
};

TEST(TtSizing, EntryCountIsSmallestPowerOfTwoAboveHalfTheSetting) {
  struct Case {
    int64_t megabytes;
    uint64_t entries;
  };
  // The limit is strict, which shows at 3: 2^16 entries of 24 bytes are exactly one and a half
  // megabytes, not above it, so the count goes to 2^17. For the same reason 196608 would need 2^33
  // entries and gets 0, the answer for a refused setting.
  const Case cases[] = {
      {0, uint64_t{1} << 18},  // the default of 8
      {1, uint64_t{1} << 15},
      {2, uint64_t{1} << 16},
      {3, uint64_t{1} << 17},
      {4, uint64_t{1} << 17},
      {8, uint64_t{1} << 18},
      {16, uint64_t{1} << 19},
      {32, uint64_t{1} << 20},
      {5, uint64_t{1} << 17},
      {6, uint64_t{1} << 18},
      {1024, uint64_t{1} << 25},
      {196607, uint64_t{1} << 32},  // the largest table a 32-bit slot can reach
      {196608, 0},
      {INT32_MAX, 0},
      {INT64_MAX, 0},
      {-1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    const uint64_t entries = tt_entries_for(c.megabytes);
    EXPECT_EQ(entries, c.entries);
    if (entries != 0) {
      const uint64_t megabytes = c.megabytes == 0 ? 8 : static_cast<uint64_t>(c.megabytes);
      // The next smaller power of two fills at most half the setting, so doubling it stays within
      // the whole.
      EXPECT_GT(entries * 24, megabytes * 524288);
      EXPECT_LE(entries * 24, megabytes * 1048576);
    }
  }
}

TEST(TtSizing, AllocationSetsTheMaskAndTheDefaultSetting) {
  struct Case {
    int32_t setting;
    int32_t setting_after;
    uint32_t mask;
  };
  const Case cases[] = {{0, 8, (1u << 18) - 1}, {3, 3, (1u << 17) - 1}, {1, 1, (1u << 15) - 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    // A setting of 0 is rewritten to the default of 8 by the allocation, while other accepted
    // settings stay as they are.
    tt.tt_megabytes = c.setting;
    tt_allocate();
    EXPECT_EQ(tt.tt_megabytes, c.setting_after);
    EXPECT_EQ(tt.tt_mask, c.mask);
    // The whole array is zeroed and writable up to its last entry.
    EXPECT_EQ(tt.tt_table[tt.tt_mask].depth, 0);
    EXPECT_EQ(tt.tt_table[tt.tt_mask].key.low, 0u);
    tt.tt_table[tt.tt_mask].depth = 1;
    tt_release();
  }
  tt.tt_megabytes = 0;
}

// The table prints nothing itself; the console reports its size when
// thinking is shown.
TEST(TtSizing, ReportWhenThinkingIsShown) {
  clocks.show_thinking = true;
  tt.tt_megabytes = 1;
  // Two separate captures tell the output of the allocation, which must be empty, from that of the
  // report.
  testing::internal::CaptureStdout();
  ASSERT_TRUE(tt_allocate());
  const std::string quiet = testing::internal::GetCapturedStdout();
  testing::internal::CaptureStdout();
  print_tt_report();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet, "");
  clocks.show_thinking = false;
  tt_release();
  tt.tt_megabytes = 0;
  // 32768 * 24 is 786432 bytes, or 768 * 1024.
  EXPECT_EQ(out, "\nMemory Allocation:\n32768 hash entries * 24 bytes/entry = 768 kb of RAM\n");
}

// A size that cannot be had is refused as a value: the table is the
// one-entry stand-in, which probes and stores may still touch.
TEST(TtSizing, SettingsTooLargeAreRefused) {
  // 196608 is the first setting past the largest table, and a negative one is refused in the same
  // way.
  for (int32_t setting : {1000000, 196608, INT32_MAX, -5}) {
    SCOPED_TRACE(setting);
    tt.tt_megabytes = setting;
    EXPECT_FALSE(tt_allocate());
    EXPECT_EQ(tt.tt_mask, 0u);
    // With a mask of 0 every key falls in slot 0, so this store stays inside the single entry.
    tt_store(3, 7, BOUND_EXACT, NULL_MOVE);
  }
  tt_release();
  tt.tt_megabytes = 0;
}

TEST(TtSizing, ProgramRefusesAHugeHashSetting) {
  const std::string dir = make_temp_dir();
  // The last setting does not fit in 32 bits, yet must end with the same message and status as the
  // others.
  for (const char* setting : {"1000000", "2147483647", "99999999999"}) {
    SCOPED_TRACE(setting);
    const ProcessResult r = run_process(GRELM_BINARY, {"-hash", setting}, "quit\n", dir, 30);
    EXPECT_EQ(r.err, "Couldn't allocate memory for hash tables!\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST_F(TtTest, DeeperEntriesSurviveShallowerStores) {
  struct Case {
    int old_depth;
    int new_depth;
    bool replaced;
  };
  // A store replaces the entry when its depth is equal or greater. The pair 255 and 30 also guards
  // the width of the depth field: read as a signed byte, 255 would be -1 and the shallower store
  // would win.
  const Case cases[] = {{6, 5, false}, {6, 6, true}, {6, 7, true}, {0, 0, true}, {255, 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.old_depth << " then " << c.new_depth);
    const HashKey first = pos.pos_key;
    tt_store(c.old_depth, 100, BOUND_EXACT, MOVE_A);
    pos.pos_key = slot_mate(first);
    tt_store(c.new_depth, 200, BOUND_LOWER, MOVE_B);
    // Both keys share this slot, so the entry holds whichever store won.
    const TtEntry& e = tt.tt_table[first.low & tt.tt_mask];
    if (c.replaced) {
      EXPECT_EQ(e.key, pos.pos_key);
      EXPECT_EQ(e.depth, c.new_depth);
      EXPECT_EQ(e.score, 200);
      EXPECT_TRUE(same_move(e.best_move, MOVE_B));
      EXPECT_EQ(e.bound, BOUND_LOWER);
    } else {
      EXPECT_EQ(e.key, first);
      EXPECT_EQ(e.depth, c.old_depth);
      EXPECT_EQ(e.score, 100);
      EXPECT_TRUE(same_move(e.best_move, MOVE_A));
    }
    pos.pos_key = first;
    // Clearing sets the depth back to 0 so that the next case can store at all. Without it the
    // depth 7 left by the third case would turn away the depth 0 store of the fourth.
    tt_clear();
  }
}

TEST_F(TtTest, MateScoresAreKeptRelativeToTheNode) {
  struct Case {
    int score;
    int store_ply;
    int probe_ply;
    int stored;  // as written in the entry
    int read;    // as read back
  };
  // Scores beyond 999900 either way move away from zero by the ply when stored and back by the ply
  // when read, so a mate distance holds wherever the position recurs. 999990 stored at ply 3
  // becomes 999993 and reads as 999988 at ply 5. Exactly 999900 is still an ordinary score and
  // stays unchanged.
  const Case cases[] = {
      {999990, 3, 5, 999993, 999988},    {999990, 3, 3, 999993, 999990},
      {-999990, 3, 5, -999993, -999988}, {-999990, 3, 3, -999993, -999990},
      {999901, 1, 1, 999902, 999901},    {999900, 3, 5, 999900, 999900},
      {-999900, 3, 5, -999900, -999900}, {250, 7, 2, 250, 250},
      {999998, 0, 4, 999998, 999994},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.score << " at ply " << c.store_ply);
    pos.cur_ply = c.store_ply;
    tt_store(4, c.score, BOUND_EXACT, MOVE_A);
    EXPECT_EQ(tt.tt_table[pos.pos_key.low & tt.tt_mask].score, c.stored);
    pos.cur_ply = c.probe_ply;
    int answer = -1;
    Move move = NULL_MOVE;
    // The window is wider than any score and the depth equals the stored one, so only the ply
    // adjustment can alter the result.
    EXPECT_EQ(tt_probe(-1000000, 1000000, 4, answer, move), c.read);
    EXPECT_EQ(answer, BOUND_EXACT);
    tt_clear();
  }
}

TEST_F(TtTest, ProbeAnswers) {
  struct Case {
    const char* name;
    int bound;
    int stored_depth;
    int score;
    int alpha, beta, depth;
    int answer;
    int result;
  };
  // Bounds that cut off return the window's edge, so an upper bound of -50 reads as alpha, -20,
  // while exact scores come back unclipped. An upper bound below beta that gives no cutoff still
  // answers PROBE_AVOID_NULL if it is at most two plies too shallow: depth 4 serves a probe at 6,
  // depth 3 does not.
  const Case cases[] = {
      {"upper below alpha", BOUND_UPPER, 6, -50, -20, 20, 6, BOUND_UPPER, -20},
      {"upper at alpha", BOUND_UPPER, 6, -20, -20, 20, 6, BOUND_UPPER, -20},
      {"upper inside window", BOUND_UPPER, 6, 0, -20, 20, 6, PROBE_AVOID_NULL, 0},
      {"upper at beta", BOUND_UPPER, 6, 20, -20, 20, 6, PROBE_NONE, 0},
      {"upper too shallow", BOUND_UPPER, 4, -50, -20, 20, 6, PROBE_AVOID_NULL, 0},
      {"upper far too shallow", BOUND_UPPER, 3, -50, -20, 20, 6, PROBE_NONE, 0},
      {"upper deeper below alpha", BOUND_UPPER, 9, -50, -20, 20, 6, BOUND_UPPER, -20},
      {"lower above beta", BOUND_LOWER, 6, 50, -20, 20, 6, BOUND_LOWER, 20},
      {"lower at beta", BOUND_LOWER, 6, 20, -20, 20, 6, BOUND_LOWER, 20},
      {"lower below beta", BOUND_LOWER, 6, 10, -20, 20, 6, PROBE_NONE, 0},
      {"lower too shallow", BOUND_LOWER, 5, 50, -20, 20, 6, PROBE_NONE, 0},
      {"exact outside window", BOUND_EXACT, 6, 500, -20, 20, 6, BOUND_EXACT, 500},
      {"exact below window", BOUND_EXACT, 6, -500, -20, 20, 3, BOUND_EXACT, -500},
      {"exact too shallow", BOUND_EXACT, 5, 5, -20, 20, 6, PROBE_NONE, 0},
      {"no bound kind", 0, 6, 5, -20, 20, 6, PROBE_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tt_store(c.stored_depth, c.score, c.bound, MOVE_A);
    int answer = -1;
    Move move = NULL_MOVE;
    EXPECT_EQ(tt_probe(c.alpha, c.beta, c.depth, answer, move), c.result);
    EXPECT_EQ(answer, c.answer);
    // The stored move comes back whatever the answer, even when the depth or bound is of no use.
    EXPECT_TRUE(same_move(move, MOVE_A));
    tt_clear();
  }
}

TEST_F(TtTest, AnotherPositionInTheSlotAnswersNothing) {
  tt_store(6, 300, BOUND_EXACT, MOVE_A);
  const HashKey stored = pos.pos_key;
  const HashKey others[] = {
      {stored.low, stored.high ^ 1u},              // high half differs
      {stored.low + tt.tt_mask + 1, stored.high},  // low half differs, same slot
  };
  for (const HashKey& other : others) {
    pos.pos_key = other;
    int answer = -1;
    // Starting from a real move shows that a failed match resets it, rather than leaving the
    // caller's old value.
    Move move = MOVE_B;
    EXPECT_EQ(tt_probe(-1000000, 1000000, 1, answer, move), 0);
    EXPECT_EQ(answer, PROBE_NONE);
    EXPECT_FALSE(move_is_set(move));
  }
}

TEST_F(TtTest, ClearForgetsDepthsButKeepsMoves) {
  tt_store(8, 300, BOUND_EXACT, MOVE_B);
  tt_clear();
  // The reference stays good to the end of the test, because clearing and storing write the entry
  // in place and slot_mate keeps to the same slot.
  const TtEntry& e = tt.tt_table[pos.pos_key.low & tt.tt_mask];
  EXPECT_EQ(e.depth, 0);
  EXPECT_EQ(e.key, pos.pos_key);
  int answer = -1;
  Move move = NULL_MOVE;
  // The entry now has depth 0, too shallow for a probe at 1, but its key still matches and so its
  // move is returned.
  EXPECT_EQ(tt_probe(-1000000, 1000000, 1, answer, move), 0);
  EXPECT_EQ(answer, PROBE_NONE);
  EXPECT_TRUE(same_move(move, MOVE_B));
  // A probe at depth 0 is still answered, and any store now replaces it.
  EXPECT_EQ(tt_probe(-1000000, 1000000, 0, answer, move), 300);
  EXPECT_EQ(answer, BOUND_EXACT);
  pos.pos_key = slot_mate(pos.pos_key);
  tt_store(0, -7, BOUND_UPPER, NULL_MOVE);
  EXPECT_EQ(e.key, pos.pos_key);
  EXPECT_EQ(e.score, -7);
}

TEST_F(TtTest, ReleasedTableIsStillSafeToUse) {
  tt_release();
  tt_release();
  EXPECT_EQ(tt.tt_mask, 0u);
  // All low bits are set, so only a mask of 0 brings this key to the one entry left after a
  // release.
  pos.pos_key = HashKey{0xFFFFFFFFu, 7u};
  tt_store(3, 40, BOUND_EXACT, MOVE_A);
  int answer = -1;
  Move move = NULL_MOVE;
  EXPECT_EQ(tt_probe(-100, 100, 3, answer, move), 40);
  EXPECT_EQ(answer, BOUND_EXACT);
  tt_clear();
  // Releasing wipes the single entry as well. After tt_clear alone the key would still match and a
  // probe at depth 0 would return 40.
  tt_release();
  EXPECT_EQ(tt_probe(-100, 100, 0, answer, move), 0);
  EXPECT_EQ(answer, PROBE_NONE);
}

}  // namespace
