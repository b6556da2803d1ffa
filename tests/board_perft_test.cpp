// Perft: cumulative counts against the standard leaf counts, the position
// left as it was, and the ends of the history tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "board/perft.h"
#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

#ifdef GRELM_SLOW_BUILD
constexpr int64_t NODE_BUDGET = 500000;  // leaves of the deepest level tried
#else
constexpr int64_t NODE_BUDGET = 6000000;
#endif

struct PerftCase {
  const char* fen;
  std::vector<int64_t> leaves;  // standard leaf counts for depths 1, 2, ...
};

const PerftCase CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281, 4865609}},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
     {48, 2039, 97862, 4085603}},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
    {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
    {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
     {6, 264, 9467, 422333}},  // the same, mirrored
    {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
     {46, 2079, 89890, 3894594}},
    // En passant that would bare the king or answers a check, promotions, castling
    // across attacked cells; figures from a reference engine.
    {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", {6, 136, 863, 20471, 117741, 2822114}},
    {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", {15, 126, 1928, 13931, 206379, 1440467}},
    {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", {18, 92, 1670, 10138, 185429, 1134888}},
    {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", {6, 27, 273, 1329, 18135, 92683}},
    {"K1k5/8/P7/8/8/8/8/8 w - - 0 1", {2, 6, 13, 63, 382, 2217}},
    {"8/k1P5/8/1K6/8/8/8/8 w - - 0 1", {10, 25, 268, 926, 10857, 43261}},
    {"4k3/1P6/8/8/8/8/K7/8 w - - 0 1", {9, 40, 472, 2661, 38983, 217342}},
    {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", {11, 133, 1442, 19174, 266199, 3821001}},
    {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", {26, 1141, 27826, 1274206}},
};

TEST(Perft, CumulativeCountsAgreeWithLeafCounts) {
  for (const PerftCase& k : CASES) {
    int64_t cumulative = 0;
    for (size_t depth = 1; depth <= k.leaves.size(); ++depth) {
      if (k.leaves[depth - 1] > NODE_BUDGET) break;
      cumulative += k.leaves[depth - 1];
      ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
      const Position before = pos;
      perft_nodes = 0;
      perft(static_cast<int>(depth));
      EXPECT_EQ(perft_nodes, cumulative) << k.fen << " depth " << depth;
      EXPECT_TRUE(same_position(pos, before, 0)) << k.fen << " depth " << depth;
    }
  }
}

TEST(Perft, NothingToCount) {
  struct Case {
    const char* fen;
    int depth;
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -1},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", -1000000},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 1},  // mated
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 4},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3},  // stalemate
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    perft_nodes = 0;
    perft(k.depth);
    EXPECT_EQ(perft_nodes, 0) << k.fen << " depth " << k.depth;
  }
}

TEST(Perft, AddsToTheCountAndKeepsTheGameState) {
  ASSERT_TRUE(set_position_from_fen(
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 37 1"));
  // A game move first, so that the history is in use.
  ASSERT_TRUE(play_game_move("e1g1"));
  pos.cur_ply = 0;
  const Position before = pos;
  perft_nodes = 1000;
  perft(2);
  EXPECT_GT(perft_nodes, 1000);
  EXPECT_TRUE(same_position(pos, before, 0));
  EXPECT_EQ(pos.quiet_plies, 38);
  EXPECT_EQ(pos.key_history_len, 1);
}

// Each level appends to key_history and uses the quiet_plies_at entry of its
// ply. Levels beyond either table's end count nothing and write nothing.
TEST(Perft, StopsAtTheEndsOfTheHistoryTables) {
  const char* fen = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
  const int64_t cumulative[] = {0, 14, 14 + 191, 14 + 191 + 2812};
  struct Case {
    int key_history_len, cur_ply, levels;
  };
  const Case cases[] = {
      {HISTORY_CAPACITY - 2, 0, 2},
      {HISTORY_CAPACITY - 1, 0, 1},
      {HISTORY_CAPACITY, 0, 0},
      {0, HISTORY_CAPACITY - 3, 3},
      {0, HISTORY_CAPACITY - 1, 1},
      {0, HISTORY_CAPACITY, 0},
      {HISTORY_CAPACITY - 2, HISTORY_CAPACITY - 1, 1},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(fen));
    pos.key_history_len = k.key_history_len;
    pos.cur_ply = k.cur_ply;
    const Position before = pos;
    perft_nodes = 0;
    perft(6);
    EXPECT_EQ(perft_nodes, cumulative[k.levels]) << k.key_history_len << " " << k.cur_ply;
    EXPECT_TRUE(same_position(pos, before, k.cur_ply));
    EXPECT_EQ(pos.key_history_len, k.key_history_len);
    EXPECT_EQ(pos.pos_key, before.pos_key);
    EXPECT_EQ(pos.game_result, before.game_result);
  }
}

}  // namespace

namespace {

// Perft exactly as written out move by move: every move made, tested and
// taken back, at every level.
void reference_perft(int depth, int64_t& nodes) {
  if (depth <= 0) return;
  if (pos.key_history_len >= HISTORY_CAPACITY || pos.cur_ply >= HISTORY_CAPACITY) return;
  MoveList list;
  generate_moves(list.moves, list.count);
  for (int i = 0; i < list.count; i++) {
    const Undo undo = make_move(list.moves, i);
    if (leaves_king_safe(list.moves, i)) {
      nodes++;
      reference_perft(depth - 1, nodes);
    }
    unmake_move(list.moves, i, undo);
  }
}

// Save files hold key_history, quiet_plies_at and occupants whole, stale
// entries included, so perft must leave behind exactly what making every move
// would: the whole position, byte for byte.
TEST(Perft, LeavesTheSameBytesAsMakingEveryMove) {
  struct Case {
    const char* fen;
    const char* game_move;  // played first, so that the history is in use; "" for none
  };
  const Case cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "a2a4"},
      {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "e2e4"},
      {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", ""},
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", ""},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", ""},
      {"k7/6pR/8/8/8/8/8/K7 w - - 0 1", ""},        // the list ends with a capture
      {"4k3/8/4p3/3pP3/8/8/8/4K3 w - d6 0 1", ""},  // and here with en passant
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", ""},       // stalemate: moves made, none legal
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", ""},     // the list ends with castling
  };
  static Position start, expected;
  for (const Case& k : cases) {
    for (int depth = 1; depth <= 3; ++depth) {
      ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
      if (*k.game_move) {
        ASSERT_TRUE(play_game_move(k.game_move)) << k.game_move;
      }
      pos.cur_ply = 3;
      pos.occupants[0] = 99;
      start = pos;
      int64_t nodes = 0;
      reference_perft(depth, nodes);
      expected = pos;
      pos = start;
      perft_nodes = 0;
      perft(depth);
      EXPECT_EQ(perft_nodes, nodes) << k.fen << " depth " << depth;
      EXPECT_EQ(std::memcmp(&pos, &expected, sizeof pos), 0) << k.fen << " depth " << depth;
    }
  }
}

// The same along random games: positions with pins, checks, promotions and
// en passant that no fixed table lists.
TEST(Perft, AgreesWithMakingEveryMoveAlongRandomGames) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
  };
#ifdef GRELM_SLOW_BUILD
  constexpr int DEPTH = 2;
#else
  constexpr int DEPTH = 3;
#endif
  std::mt19937 random(77);
  static Position start, expected;
  for (const char* fen : starts) {
    ASSERT_TRUE(set_position_from_fen(fen)) << fen;
    std::string line;
    for (int ply = 0; ply < 60; ++ply) {
      if (ply % 6 == 0) {
        start = pos;
        int64_t nodes = 0;
        reference_perft(DEPTH, nodes);
        expected = pos;
        pos = start;
        perft_nodes = 0;
        perft(DEPTH);
        ASSERT_EQ(perft_nodes, nodes) << fen << " after " << line;
        ASSERT_EQ(std::memcmp(&pos, &expected, sizeof pos), 0) << fen << " after " << line;
      }
      const std::vector<std::string> legal = legal_texts();
      if (legal.empty()) break;
      const std::string pick = legal[random() % legal.size()];
      line += pick + " ";
      ASSERT_TRUE(play_game_move(pick.c_str()));
    }
  }
}

}  // namespace

namespace {

// Boards that the walk on the sets cannot count as the mailbox does go to
// the mailbox: a piece on the cells that neither the piece list nor the sets
// hold (as in a damaged saved game) still blocks slides and castling there.
TEST(Perft, BoardsWhoseSetsDisagreeWithTheCellsAreCountedOnTheCells) {
  // The check builds stop at the first move on such a board, as they should.
  if (POSITION_CHECKS) GTEST_SKIP() << "position_ok refuses the board";
  struct Case {
    const char* fen;
    int cell;
    int32_t code;
  };
  const Case cases[] = {
      {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", D1, W_KNIGHT},
      {"r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1", F8, B_BISHOP},
  };
  static Position start, expected;
  for (const Case& k : cases) {
    for (int depth = 1; depth <= 3; ++depth) {
      ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
      pos.cells[k.cell] = k.code;
      start = pos;
      int64_t nodes = 0;
      reference_perft(depth, nodes);
      expected = pos;
      pos = start;
      perft_nodes = 0;
      perft(depth);
      EXPECT_EQ(perft_nodes, nodes) << k.fen << " depth " << depth;
      EXPECT_EQ(std::memcmp(&pos, &expected, sizeof pos), 0) << k.fen << " depth " << depth;
    }
  }
}

}  // namespace
