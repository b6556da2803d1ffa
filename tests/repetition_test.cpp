// Repetition detection: both windows over hand-made key histories, the
// knight-out-and-back lines played on the board, and histories whose bounds
// would reach outside the stored entries.
#include "hash/repetition.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board_util.h"
#include "fen.h"

namespace {

constexpr HashKey KEY = {0x9e3779b9u, 0x7f4a7c15u};

// A history of n distinct keys, none equal to KEY, with KEY at the given
// entries; the current position's key is KEY.
void make_history(int n, int quiet, int ply, std::initializer_list<int> matches) {
  for (int i = 0; i < HISTORY_CAPACITY; ++i) {
    pos.key_history[i] = HashKey{static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 5000)};
  }
  for (int i : matches) pos.key_history[i] = KEY;
  pos.key_history_len = n;
  pos.quiet_plies = quiet;
  pos.cur_ply = ply;
  pos.pos_key = KEY;
}

TEST(Repetition, Windows) {
  struct Case {
    const char* name;
    int n, quiet, ply;
    std::initializer_list<int> matches;
    bool expected;
  };
  const Case cases[] = {
      // Search line: one earlier occurrence from the root on is enough.
      {"back at the root after four plies", 4, 4, 5, {0}, true},
      {"three quiet plies never repeat", 4, 3, 5, {0}, false},
      {"three quiet plies, a match inside the line", 10, 3, 5, {8}, false},
      {"other side to move is not compared", 4, 4, 5, {1, 3}, false},
      {"four quiet plies: search line only", 10, 4, 9, {6}, true},
      {"the search line stops at the last pawn move", 10, 4, 9, {4}, false},
      {"five quiet plies: no game window", 10, 5, 1, {8, 6}, false},
      {"five quiet plies: one match from the root on", 10, 5, 5, {6}, true},
      // Game before the root: two earlier occurrences are needed.
      {"once before in the game", 8, 8, 1, {4}, false},
      {"twice before in the game", 8, 8, 1, {4, 0}, true},
      {"twice before, book move (ply 0)", 8, 8, 0, {6, 4}, true},
      {"game window stops at the last pawn move", 10, 6, 1, {6, 2}, false},
      {"game window reaches the last pawn move", 10, 6, 1, {6, 4}, true},
      // Odd ply: the root is entry 6 (search line), the game window starts at 4.
      {"one match before the root", 10, 10, 5, {4}, false},
      {"two matches before the root", 10, 10, 5, {4, 2}, true},
      {"root itself", 10, 10, 5, {6}, true},
      // Even ply: the root (entry 7) has the other side to move; the newest
      // same-side entry before it is 6, which belongs to the game window.
      {"even ply, one match before the root", 10, 10, 4, {6}, false},
      {"even ply, two matches before the root", 10, 10, 4, {6, 4}, true},
      {"even ply, inside the line", 10, 10, 4, {8}, true},
      {"empty history", 0, 50, 1, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_history(c.n, c.quiet, c.ply, c.matches);
    EXPECT_EQ(repeated_position(), c.expected);
  }
}

TEST(Repetition, BothHalvesOfTheKeyMustMatch) {
  struct Case {
    HashKey stored;
    bool expected;
  };
  const Case cases[] = {
      {KEY, true},
      {HashKey{KEY.low, KEY.high ^ 1}, false},
      {HashKey{KEY.low ^ 1u << 31, KEY.high}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.stored.low << " " << c.stored.high);
    make_history(4, 4, 5, {});
    pos.key_history[0] = c.stored;
    EXPECT_EQ(repeated_position(), c.expected);
    make_history(8, 8, 1, {4});
    pos.key_history[0] = c.stored;
    EXPECT_EQ(repeated_position(), c.expected);
  }
}

// After a restored game cur_ply and quiet_plies may hold anything: the
// windows must stay within entries 0..key_history_len - 1. Stale entries at
// and above the length, and the words stored just before the history, hold
// the current key, so reading any of them would report a repetition.
TEST(Repetition, BoundsStayInsideTheHistory) {
  static_assert(offsetof(Position, key_history) ==
                    offsetof(Position, quiet_plies_at) + sizeof pos.quiet_plies_at + 8,
                "quiet_plies_at, phase_pieces and cur_ply come just before key_history");
  struct Case {
    int n, quiet, ply;
  };
  const Case cases[] = {
      {4, 500, 1},           {4, 500, 0},   {1, 40, 1},       {0, INT_MAX, INT_MIN},
      {6, INT_MAX, -4},      {6, 40, -3},   {6, 40, INT_MAX}, {6, INT_MAX, INT_MIN + 1},
      {2, 1000, 999},        {3, 7, -1000}, {0, 6, 0},        {HISTORY_CAPACITY - 2, 2000, -7},
      {6, INT_MIN, INT_MIN}, {6, 40, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " " << c.quiet << " " << c.ply);
    make_history(c.n, c.quiet, c.ply, {});
    for (int i = c.n; i < HISTORY_CAPACITY; ++i) pos.key_history[i] = KEY;
    // Entry -2 would be the last two words of quiet_plies_at (see the
    // layout check below): make them read as the key too.
    pos.quiet_plies_at[HISTORY_CAPACITY - 2] = static_cast<int32_t>(KEY.low);
    pos.quiet_plies_at[HISTORY_CAPACITY - 1] = static_cast<int32_t>(KEY.high);
    EXPECT_FALSE(repeated_position());
  }
  // A length beyond the array is never trusted.
  for (int n : {HISTORY_CAPACITY + 1, INT_MAX, -1, INT_MIN}) {
    SCOPED_TRACE(n);
    make_history(0, 100, 1, {});
    pos.key_history_len = n;
    EXPECT_FALSE(repeated_position());
  }
}

// ---- Knight out and back, played on the board ----

// A new game with the Zobrist keys drawn (the FEN set-up draws them once).
void new_game() {
  ASSERT_TRUE(set_position_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  setup_new_game();
}

TEST(Repetition, KnightsOutAndBackInTheSearch) {
  new_game();
  ASSERT_TRUE(play_game_move("b1c3"));  // the game so far; the root follows
  ASSERT_TRUE(play_game_move("b8c6"));
  pos.cur_ply = 1;
  const char* line[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
  const bool expected[] = {false, false, false, true};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(line[i]);
    ASSERT_TRUE(play_in_line(line[i]));
    EXPECT_EQ(repeated_position(), expected[i]);
  }
  // Out and back once more stays a repetition of the root.
  for (const char* text : {"g1h3", "g8h6", "h3g1", "h6g8"}) ASSERT_TRUE(play_in_line(text));
  EXPECT_TRUE(repeated_position());
}

TEST(Repetition, KnightsOutAndBackInTheGame) {
  for (int ply_after_move : {0, 1}) {  // the engine's move from the book, or from a search
    SCOPED_TRACE(ply_after_move);
    new_game();
    pos.cur_ply = ply_after_move;
    const char* round[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int time = 1; time <= 2; ++time) {
      for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(play_game_move(round[i]));
        // Only completing the second round makes the third occurrence.
        EXPECT_EQ(repeated_position(), time == 2 && i == 3) << round[i] << " round " << time;
      }
    }
  }
}

}  // namespace
