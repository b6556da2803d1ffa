// The strong style: fixed-depth signatures, the end of the game at its root,
// the exchange evaluation, the time manager, and the style setting from the
// command line and the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board_util.h"
#include "console/options.h"
#include "console_text.h"
#include "fen.h"
#include "hash/tt.h"
#include "process.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/strong/searcher.h"
#include "search/strong/see.h"
#include "search/strong/strong.h"
#include "search/strong/time.h"
#include "search_limits.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The position, the default table size and a strong style that has learnt nothing.
void fresh_strong(const char* fen) {
  ASSERT_TRUE(set_position_from_fen(fen)) << fen;
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  strong_reset();
}

// ---------------------------------------------------------------------------
// Signatures: a fixed depth gives a fixed move, score and node count. Any
// change of the strong search, its ordering or the evaluation moves them;
// when such a change is intended, update the row.

struct Signature {
  const char* name;
  const char* fen;
  int depth;
  const char* best;
  int score;
  int nodes;
  int result;
};

void PrintTo(const Signature& s, std::ostream* out) { *out << s.name << " (" << s.fen << ")"; }

class StrongSignatureTest : public ::testing::TestWithParam<Signature> {};

TEST_P(StrongSignatureTest, FixedDepthGivesFixedResult) {
  const Signature& s = GetParam();
  fresh_strong(s.fen);
  const Position before = pos;
  const Move best = strong_search_fixed_depth(s.depth);
  EXPECT_EQ(move_text(best), s.best);
  EXPECT_EQ(strong_result().score, s.score);
  EXPECT_EQ(strong_result().nodes, s.nodes);
  EXPECT_EQ(pos.game_result, s.result);
  // The search takes back every move it makes.
  EXPECT_EQ(std::memcmp(pos.cells, before.cells, sizeof pos.cells), 0);
  EXPECT_EQ(pos.pos_key, before.pos_key);
  EXPECT_EQ(pos.key_history_len, before.key_history_len);
  EXPECT_EQ(pos.ep_target, before.ep_target);
  EXPECT_EQ(pos.to_move, before.to_move);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, StrongSignatureTest,
    ::testing::Values(
        Signature{"Opening", START, 10, "e2e3", 13, 41674, 0},
        Signature{"Middlegame",
                  "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 8, "e2a6",
                  -27, 15662, 0},
        Signature{"QueensGambit",
                  "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 10, "f1d3",
                  -239, 19540, 0},
        Signature{"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 12, "b4f4", 75, 31011,
                  0},
        // A mate in one at the root announces the result with the move; a
        // mate in two comes back as a mate score with the result still open.
        Signature{"BackRankMateInOne", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 4, "d1d8", 999998,
                  87, 3},
        Signature{"QueenMateInTwo", "3k4/8/3K4/8/8/8/8/2Q5 w - - 0 1", 6, "c1c7", 999996, 207, 0},
        // No legal move, or a draw already on the board: no move, no node.
        Signature{"WhiteMated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 3,
                  "xxxx", -999999, 0, 2},
        Signature{"BlackStalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, "xxxx", 0, 0, 1},
        Signature{"FiftyMoves", "4k3/8/8/8/8/8/R7/4K3 w - - 101 80", 3, "xxxx", 0, 0, 4}),
    [](const ::testing::TestParamInfo<Signature>& info) { return std::string(info.param.name); });

// The search depends only on what it was given: the same search twice from a
// reset gives the same nodes, and a second search without the reset reuses
// the table and finds the same move with fewer nodes.
TEST(StrongSearchTest, ResetMakesSearchesRepeatable) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  fresh_strong(fen);
  const Move first = strong_search_fixed_depth(9);
  const int64_t nodes = strong_result().nodes;
  fresh_strong(fen);
  EXPECT_EQ(move_text(strong_search_fixed_depth(9)), move_text(first));
  EXPECT_EQ(strong_result().nodes, nodes);
  strong_search_fixed_depth(9);
  EXPECT_LT(strong_result().nodes, nodes);
}

// The strong search keeps its counts, score and variation in its own
// searcher: the classic search's record of its last search is untouched.
TEST(StrongSearchTest, WritesNothingOfTheClassicSearch) {
  fresh_strong(START);
  search.iteration = 7;
  search.nodes_searched = 1234;
  search.qnodes_searched = 56;
  search.root_score = -78;
  search.phase_at_root = 9;
  search.report = nullptr;
  tables.pv_length[1] = 3;
  tables.pv_table[1][1] = NULL_MOVE;
  strong_search_fixed_depth(6);
  EXPECT_EQ(search.iteration, 7);
  EXPECT_EQ(search.nodes_searched, 1234);
  EXPECT_EQ(search.qnodes_searched, 56);
  EXPECT_EQ(search.root_score, -78);
  EXPECT_EQ(search.phase_at_root, 9);
  EXPECT_EQ(search.report, nullptr);
  EXPECT_EQ(tables.pv_length[1], 3);
  EXPECT_FALSE(move_is_set(tables.pv_table[1][1]));
  EXPECT_GT(strong_result().nodes, 0);
  EXPECT_EQ(strong_result().depth, 6);
}

// The default table: released, it comes back at the next search; resized,
// it keeps the new size; a size that cannot be had changes nothing. The
// search finds the same move at every size.
TEST(StrongSearchTest, DefaultTableResizedAndReleased) {
  const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
  fresh_strong(fen);
  const std::string best = move_text(strong_search_fixed_depth(7));
  const strong::Table& table = *strong::default_searcher().table;
  EXPECT_EQ(table.bucket_count(), 131072u);
  strong_release();
  EXPECT_FALSE(table.allocated());
  EXPECT_EQ(move_text(strong_search_fixed_depth(7)), best);
  EXPECT_EQ(table.bucket_count(), 131072u);
  ASSERT_TRUE(strong_resize(1));
  EXPECT_EQ(table.bucket_count(), 16384u);
  EXPECT_FALSE(strong_resize(-1));
  // The -hash setting no longer sizes it once it was resized.
  tt.tt_megabytes = 4;
  strong_reset();
  EXPECT_EQ(move_text(strong_search_fixed_depth(7)), best);
  EXPECT_EQ(table.bucket_count(), 16384u);
  strong_release();
  EXPECT_EQ(move_text(strong_search_fixed_depth(7)), best);
  EXPECT_EQ(table.bucket_count(), 16384u);
  // Back to the default size for the tests that follow.
  ASSERT_TRUE(strong_resize(0));
  tt.tt_megabytes = 0;
}

// ---------------------------------------------------------------------------
// Limits: depth, the stop test, the clock and a fixed time for the move.

// Remembers the last thinking line and how often the search asked to stop;
// stops it at the stop_at-th question (0: never).
class RecordingReport : public SearchReport {
 public:
  explicit RecordingReport(int stop_at = 0) : stop_at_(stop_at) {}
  void thinking(const ThinkingLine& line) override {
    depth = line.depth;
    nodes = line.nodes;
    pv.clear();
    for (int i = 0; i < line.pv_count; ++i) pv += move_text(line.pv[i]) + " ";
  }
  bool stop_requested() override { return ++asked == stop_at_; }
  int asked = 0;
  int depth = 0;
  int64_t nodes = 0;
  std::string pv;

 private:
  int stop_at_;
};

constexpr const char* BARE_KINGS = "8/8/8/4k3/8/8/8/4K3 w - - 0 1";
// Every iteration of it is long: even the first takes many thousand nodes.
constexpr const char* QUEENS = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1";

// A depth is a limit at any value the search can reach, and the deepest
// iteration beyond that; without a limit only the stop test ends it. (The
// report stops a search gone far beyond its limit.)
TEST(StrongLimitsTest, DepthLimitHoldsAtAnyDepth) {
  struct Case {
    int depth;
    int reached;
  } cases[] = {
      {1, 1}, {29, 29}, {30, 30}, {31, 31}, {45, 45}, {64, 64}, {65, 64}, {NO_DEPTH_LIMIT, 64},
  };
  for (const Case& c : cases) {
    fresh_strong(BARE_KINGS);
    RecordingReport report(100000);
    strong_choose_move(report, depth_limits(c.depth));
    EXPECT_EQ(strong_result().depth, c.reached) << c.depth;
    EXPECT_EQ(report.depth, c.reached) << c.depth;
    EXPECT_LT(report.asked, 100000) << c.depth;
  }
}

// The stop test is asked from the first iteration on, and a search stopped
// before any root move was searched plays a legal move all the same; one
// stopped later plays the best root move so far.
TEST(StrongLimitsTest, StopsInTheFirstIteration) {
  struct Case {
    const char* fen;
    int stop_at;
  } cases[] = {{QUEENS, 1}, {QUEENS, 3}, {START, 40}};
  for (const Case& c : cases) {
    fresh_strong(c.fen);
    RecordingReport report(c.stop_at);
    const Move best = strong_choose_move(report, depth_limits(NO_DEPTH_LIMIT));
    EXPECT_EQ(report.asked, c.stop_at) << c.fen;
    EXPECT_TRUE(is_legal(best)) << c.fen << " " << move_text(best);
    if (c.fen == QUEENS) {
      EXPECT_EQ(strong_result().depth, 0) << c.fen;
    }
  }
}

// With a second on the clock the search ends inside it, even where a
// first iteration takes many times that.
TEST(StrongLimitsTest, FinishesInsideTheClock) {
  fresh_strong(QUEENS);
  clocks.engine_clock = 100;
  clocks.opponent_clock = 100;
  clocks.clock_known = true;
  clocks.tc_moves = 0;
  clocks.tc_increment = 0;
  clocks.search_start = rtime();
  SearchLimits limits;
  limits.use_book = false;
  RecordingReport report;
  const Move best = strong_choose_move(report, limits);
  EXPECT_LT(centis_between(rtime(), clocks.search_start), 100);
  EXPECT_TRUE(is_legal(best)) << move_text(best);
  EXPECT_GT(report.asked, 0);
}

// A fixed time for the move is spent whole, less the unwinding, unless a
// mate is proven at the root.
TEST(StrongLimitsTest, FixedTimeIsSpentWhole) {
  struct Case {
    const char* fen;
    int budget;
    bool whole;
  } cases[] = {
      {START, 40, true}, {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 300, false},  // mate in one
  };
  for (const Case& c : cases) {
    fresh_strong(c.fen);
    clocks.search_start = rtime();
    SearchLimits limits;
    limits.use_book = false;
    limits.budget = c.budget;
    RecordingReport report;
    strong_choose_move(report, limits);
    const int spent = centis_between(rtime(), clocks.search_start);
    if (c.whole) {
      EXPECT_GE(spent, c.budget - 2) << c.fen;
      EXPECT_LT(spent, c.budget + 50) << c.fen;
    } else {
      EXPECT_LT(spent, c.budget / 2) << c.fen;
    }
  }
}

// strong_reset forgets everything: a search after it is, node for node and
// move for move, the search of a new searcher with a new table, whatever
// the searches before it learnt.
TEST(StrongLimitsTest, ResetGivesTheSearchOfAFreshProcess) {
  const char* fen = "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
  fresh_strong(fen);
  strong::Table table;
  auto fresh = std::make_unique<strong::Searcher>();
  fresh->table = &table;
  RecordingReport first;
  const Move expected = strong::choose_move(*fresh, first, depth_limits(9));

  for (const char* earlier : {START, fen, "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}) {
    ASSERT_TRUE(set_position_from_fen(earlier));
    RecordingReport report;
    strong_choose_move(report, depth_limits(8));
  }
  strong_reset();
  ASSERT_TRUE(set_position_from_fen(fen));
  RecordingReport again;
  const Move best = strong_choose_move(again, depth_limits(9));
  EXPECT_EQ(move_text(best), move_text(expected));
  EXPECT_EQ(strong_result().nodes, fresh->nodes);
  EXPECT_EQ(strong_result().qnodes, fresh->qnodes);
  EXPECT_EQ(strong_result().score, fresh->root_score);
  EXPECT_EQ(again.pv, first.pv);
  EXPECT_EQ(again.nodes, first.nodes);
}

// A root search that fails at its aspiration window is reported, when the
// searcher is asked to from the start, as a bound: a fail high with the
// move that beat the window at the head of its variation, a fail low with
// the line it refutes; each is followed by the line of the same depth
// searched again, and the fixed-depth search is the same as without them.
class WindowFailReport : public SearchReport {
 public:
  struct Fail {
    int depth;
    ThinkingLine::Bound bound;
    int score;
    Move first;
    bool legal;
  };
  void thinking(const ThinkingLine& line) override {
    if (line.iteration_done) finished.push_back(line.depth);
  }
  void window_fail(const ThinkingLine& line) override {
    fails.push_back({line.depth, line.bound, line.score, line.pv[0],
                     line.pv_count > 0 && !line.iteration_done && is_legal(line.pv[0])});
  }
  std::vector<Fail> fails;
  std::vector<int> finished;
};

TEST(StrongSearchTest, WindowFailsAreReportedAsBounds) {
  const char* fens[] = {
      "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
      "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1",
      "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
  };
  int lower = 0, upper = 0;
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    for (int shown_after : {300, 0}) {
      ASSERT_TRUE(set_position_from_fen(fen));
      strong::Table table;
      auto s = std::make_unique<strong::Searcher>();
      s->table = &table;
      s->window_fails_after_centis = shown_after;
      clocks.search_start = rtime();
      WindowFailReport report;
      strong::choose_move(*s, report, depth_limits(11));
      if (shown_after > 0) {
        EXPECT_TRUE(report.fails.empty());
        continue;
      }
      for (const auto& fail : report.fails) {
        EXPECT_TRUE(fail.legal) << fail.depth;
        EXPECT_NE(fail.bound, ThinkingLine::Bound::EXACT);
        lower += fail.bound == ThinkingLine::Bound::LOWER;
        upper += fail.bound == ThinkingLine::Bound::UPPER;
        // The depth that failed is finished after it.
        EXPECT_NE(std::find(report.finished.begin(), report.finished.end(), fail.depth),
                  report.finished.end());
      }
    }
  }
  EXPECT_GT(lower, 0);
  EXPECT_GT(upper, 0);
}

// Inside the tree, more than a hundred quiet plies are a draw: a quiet mate
// that would be the hundred-and-first is none, and a pawn move, which
// starts the count again, keeps the extra rook.
TEST(StrongSearchTest, FiftyMoveRuleHoldsInTheTree) {
  struct Case {
    const char* fen;
    bool mates;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 99 80", true},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 100 80", false},
  };
  for (const Case& c : cases) {
    fresh_strong(c.fen);
    const Move best = strong_search_fixed_depth(4);
    EXPECT_EQ(move_text(best) == "d1d8", c.mates) << c.fen << " " << move_text(best);
    EXPECT_EQ(strong_result().score >= MATE_FOUND_SCORE, c.mates) << c.fen;
    if (!c.mates) {
      EXPECT_GT(strong_result().score, 300) << c.fen;
    }
  }
}

// ---------------------------------------------------------------------------
// Static exchange evaluation.

TEST(StrongSeeTest, ExchangesOnOneCell) {
  struct Case {
    const char* fen;
    const char* move;
    int gain;
  } cases[] = {
      // An undefended pawn, and one taken en passant.
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 100},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
      // A rook for a pawn defended by a pawn.
      {"4k3/8/2p5/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", -400},
      // The rook behind the knight comes in too late: a knight for two pawns.
      {"4k3/8/4p3/3p4/8/4N3/8/3RK3 w - - 0 1", "e3d5", -110},
      // Doubled rooks: the one behind recaptures through the first.
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 100},
      // A king may recapture only what nothing defends.
      {"4k3/4p3/8/8/8/8/8/4QK2 w - - 0 1", "e1e7", -800},
      {"4k3/4p3/8/8/8/8/4R3/4Q1K1 w - - 0 1", "e2e7", 100},
      // A promotion gains the new piece less the pawn; the king takes the queen back.
      {"8/4P3/8/8/8/8/k7/4K3 w - - 0 1", "e7e8q", 800},
      {"3rk3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7d8q", 400},
      // Of two pieces of a kind the scan's order of the rays picks one, and
      // with it what the exchange uncovers: of the rooks the one east of the
      // cell (the c2 rook, freeing the d2 rook) before the one north...
      {"5k2/R7/8/8/Q1N5/7K/q1Rr4/1q6 w - - 0 1", "a4a2", 400},
      // ... of the bishops the one north-west (c6, freeing b7) before the one north-east ...
      {"2N3B1/1b6/k1B2K2/3q4/8/8/3r4/7Q w - - 0 1", "h1d5", 175},
      // ... and of the queens the last it meets, on the lines after the diagonals (f6, freeing f5).
      {"5r2/4N1Q1/Q4q1q/5R2/8/8/8/1K5k w - - 0 1", "g7f8", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    Move m;
    ASSERT_TRUE(generated_move(c.move, m)) << c.move;
    const Position before = pos;
    EXPECT_EQ(strong::see(m), c.gain) << c.fen << " " << c.move;
    EXPECT_EQ(strong::see_at_least(m, c.gain), true) << c.fen;
    EXPECT_EQ(strong::see_at_least(m, c.gain + 1), false) << c.fen;
    EXPECT_EQ(std::memcmp(pos.cells, before.cells, sizeof pos.cells), 0) << c.fen;
  }
}

// The search asks whether a move may give check before it makes it, and
// tests for check only when it may: a check it missed would go unextended
// and, in quiescence, unanswered; a check it saw where there is none would
// keep a move from being pruned. Random games through positions full of
// checks, direct, discovered, by castling, en passant and promotion.
TEST(StrongSeeTest, MayGiveCheckMissesNoCheck) {
  const char* fens[] = {
      START,
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "5k2/1P5P/8/2pP4/3B4/8/4R3/R3K2R w KQ c6 0 1",
  };
  std::mt19937 random(2026);
  int checks = 0;
  for (const char* fen : fens) {
    for (int game = 0; game < 40; ++game) {
      ASSERT_TRUE(set_position_from_fen(fen)) << fen;
      for (int ply = 0; ply < 80; ++ply) {
        MoveList list;
        generate_moves(list.moves, list.count);
        std::vector<int> legal;
        strong::CheckCells cells;
        strong::find_check_cells(cells);
        for (int i = 0; i < list.count; ++i) {
          const bool may = strong::may_give_check(list.moves[i]);
          // The answer from the position's check cells is the same, check or not.
          EXPECT_EQ(strong::may_give_check(list.moves[i], cells), may)
              << fen << " game " << game << " ply " << ply << " move " << move_text(list.moves[i]);
          const Undo undo = make_move(list.moves, i);
          if (leaves_king_safe(list.moves, i)) {
            legal.push_back(i);
            if (mover_in_check()) {
              ++checks;
              EXPECT_TRUE(may) << fen << " game " << game << " ply " << ply << " move "
                               << move_text(list.moves[i]);
            }
          }
          unmake_move(list.moves, i, undo);
        }
        if (legal.empty() || pos.quiet_plies > 100) break;
        play_move(list.moves, legal[random() % legal.size()]);
        rebuild_occupants();
        pos.cur_ply = 0;
      }
    }
  }
  EXPECT_GT(checks, 1000);  // the games did reach checks of every kind
}

// ---------------------------------------------------------------------------
// The time manager.

TEST(StrongTimeTest, LimitsForEveryKindOfControl) {
  struct Case {
    const char* name;
    strong::TimeInputs in;
    int target;
    int hard;
  } cases[] = {
      // One minute for the game: a 35th of the clock less its margin,
      // and at most five targets.
      {"whole game", {0, false, 6000, 0, 6000, true, 0}, 166, 830},
      {"whole game, overhead", {0, false, 6000, 0, 6000, true, 0, 100}, 163, 815},
      // Short of time with an increment: most of the increment, never more
      // than about a third of what is left above the margin, and never the
      // last 0.6 s above it.
      {"increment, short", {0, false, 6000, 50, 150, true, 40}, 40, 40},
      {"increment, shorter", {0, false, 6000, 50, 100, true, 40}, 8, 8},
      {"increment, at the floor", {0, false, 1000, 10, 90, true, 40}, 0, 0},
      {"increment", {0, false, 6000, 50, 3000, true, 40}, 160, 800},
      // Late in a long game the moves assumed left stop shrinking.
      {"increment, late", {0, false, 6000, 50, 1000, true, 100}, 82, 330},
      // A fixed number of moves: the moves left in the period share the clock.
      {"40 moves, first", {40, false, 6000, 0, 6000, true, 0}, 145, 725},
      {"40 moves, 30 played", {40, false, 6000, 0, 2000, true, 30}, 192, 672},
      // The last move of a period may spend most of the clock.
      {"40 moves, last", {40, false, 6000, 0, 500, true, 39}, 320, 320},
      // Moves to go as UCI gives them, whatever was played before.
      {"moves to go", {5, true, 2000, 0, 2000, true, 30}, 384, 672},
      {"moves to go 1", {1, true, 6000, 0, 1000, true, 50}, 661, 661},
      // No clock from a front end: the clock the level set, else the period.
      {"console, level", {0, false, 6000, 0, 6000, false, 0}, 166, 830},
      {"console, no clock", {60, false, 60000, 0, 0, false, 0}, 974, 4870},
      // A clock within its margin, empty or overdrawn leaves nothing but
      // the first iteration, whatever the increment.
      {"clock in the margin", {0, false, 6000, 50, 25, true, 20}, 0, 0},
      {"clock empty", {0, false, 6000, 50, 0, true, 20}, 0, 0},
      {"clock gone", {0, false, 6000, 0, -50, true, 20}, 0, 0},
  };
  for (const Case& c : cases) {
    const strong::TimeLimits l = strong::time_limits(c.in);
    EXPECT_EQ(l.target, c.target) << c.name;
    EXPECT_EQ(l.hard, c.hard) << c.name;
  }
}

// Over every kind of clock: the target within the hard limit, the hard
// limit within its share of the clock above the margin and short of its
// last 0.6 s, and more time on the clock never giving less.
TEST(StrongTimeTest, LimitsStayWithinTheClock) {
  const int32_t clocks_left[] = {-100, 0,   1,    29,   31,    60,
                                 100,  300, 1000, 6000, 60000, 2'000'000'000};
  const int32_t increments[] = {0, 10, 50, 300};
  const int32_t overheads[] = {0, 50};
  struct Control {
    int32_t moves;
    bool to_go;
  } controls[] = {{0, false}, {40, false}, {1, true}, {2, true}, {40, true}};
  for (const Control& tc : controls)
    for (int32_t inc : increments)
      for (int32_t overhead : overheads)
        for (int32_t played = 0; played < 130; played += 13) {
          strong::TimeLimits previous{0, 0};
          for (int32_t left : clocks_left) {
            const strong::TimeInputs in{tc.moves, tc.to_go, 6000,   inc,
                                        left,     true,     played, overhead};
            const strong::TimeLimits l = strong::time_limits(in);
            const int64_t clock = std::max(left, 0);
            const int64_t usable = std::max<int64_t>(clock - 30 - overhead - clock / 40, 0);
            const int64_t to_go = tc.to_go       ? tc.moves
                                  : tc.moves > 0 ? tc.moves - played % tc.moves
                                                 : 0;
            const int64_t share = to_go == 1 ? 70 : 35;
            const std::string what =
                "clock " + std::to_string(left) + " inc " + std::to_string(inc) + " moves " +
                std::to_string(tc.moves) + (tc.to_go ? " to go" : "") + " played " +
                std::to_string(played) + " overhead " + std::to_string(overhead);
            EXPECT_GE(l.target, 0) << what;
            EXPECT_LE(l.target, l.hard) << what;
            EXPECT_LE(l.hard, usable * share / 100) << what;
            EXPECT_LE(l.hard, std::max<int64_t>(usable - 60, 0)) << what;
            EXPECT_GE(l.target, previous.target) << what;
            EXPECT_GE(l.hard, previous.hard) << what;
            previous = l;
          }
        }
}

// No iteration starts once a share of the target is gone: 70% of it, times
// factors for the best move's stability (steady for four iterations: 100 %,
// more when it changed lately), for a falling score and for the share of
// the nodes its best move took; never beyond the hard limit.
TEST(StrongTimeTest, NewIterationWhileTheTargetAllows) {
  struct Case {
    const char* name;
    strong::TimeLimits limits;
    strong::IterationState state;
    int limit;
  } cases[] = {
      // The typical search: the best move steady for four iterations and
      // 85% of the nodes under it.
      {"steady for four", {200, 1000}, {4, 0, 85}, 140},
      {"steady for longer", {200, 1000}, {12, 0, 85}, 140},
      {"just changed", {200, 1000}, {0, 0, 85}, 280},
      {"steady for one", {200, 1000}, {1, 0, 85}, 210},
      {"steady for two", {200, 1000}, {2, 0, 85}, 168},
      {"score fell by 40", {200, 1000}, {4, 40, 85}, 182},
      {"score fell by 100", {200, 1000}, {4, 100, 85}, 245},
      {"score fell by 500", {200, 1000}, {4, 500, 85}, 245},
      {"score rose", {200, 1000}, {4, -80, 85}, 140},
      {"one move took most nodes", {200, 1000}, {4, 0, 95}, 112},
      {"one move took all nodes", {200, 1000}, {12, 0, 100}, 98},
      {"the nodes spread", {200, 1000}, {4, 0, 75}, 168},
      {"the nodes spread wide", {200, 1000}, {4, 0, 0}, 210},
      {"everything unsure", {200, 1000}, {0, 100, 0}, 735},
      {"everything unsure, hard limit near", {200, 300}, {0, 100, 0}, 300},
      {"no time at all", {0, 0}, {0, 100, 0}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strong::start_limit(c.limits, c.state), c.limit) << c.name;
    EXPECT_TRUE(c.limit == 0 || strong::may_start_iteration(c.limit - 1, c.limits, c.state))
        << c.name;
    EXPECT_FALSE(strong::may_start_iteration(c.limit, c.limits, c.state)) << c.name;
  }
}

// ---------------------------------------------------------------------------
// Choosing the style.

TEST(StyleTest, NamesReadAndWritten) {
  SearchStyle style = SearchStyle::CLASSIC;
  EXPECT_TRUE(style_from_name("strong", style));
  EXPECT_EQ(style, SearchStyle::STRONG);
  EXPECT_TRUE(style_from_name("Classic", style));
  EXPECT_EQ(style, SearchStyle::CLASSIC);
  for (const char* bad : {"", "strongest", "fast", " strong"}) {
    EXPECT_FALSE(style_from_name(bad, style)) << bad;
    EXPECT_EQ(style, SearchStyle::CLASSIC);
  }
  EXPECT_FALSE(style_from_name(nullptr, style));
  EXPECT_STREQ(style_name(SearchStyle::STRONG), "strong");
  EXPECT_STREQ(style_name(SearchStyle::CLASSIC), "classic");
}

TEST(StyleTest, CommandLineOption) {
  const std::string dir = make_temp_dir();
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } cases[] = {
      {{"-style", "strong"}, BANNER + PROMPT + "Style: strong\n" + PROMPT, "", 0},
      {{"/STYLE", "Classic"}, BANNER + PROMPT + "Style: classic\n" + PROMPT, "", 0},
      {{}, BANNER + PROMPT + "Style: classic\n" + PROMPT, "", 0},
      {{"-style", "best"}, "", "Unknown style best: grelm -style classic|strong\n", 1},
      {{"-style"}, "", "You must specify a style: grelm -style classic|strong\n", 1},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(GRELM_BINARY, c.args, "style\nquit\n", dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST(StyleTest, ConsoleCommand) {
  const std::string dir = make_temp_dir();
  const ProcessResult r = run_process(
      GRELM_BINARY, {}, "style strong\nstyle\nstyle  classic\nstyle fast\nstyle\nquit\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER + PROMPT + "Style is now strong.\n" + PROMPT + "Style: strong\n" +
                       PROMPT + "Style is now classic.\n" + PROMPT + PROMPT + "Style: classic\n" +
                       PROMPT);
  EXPECT_EQ(r.err, "Unknown style fast (classic or strong)\n");
}

// The strong style plays a whole turn under xboard: the mating move with
// its result line.
TEST(StyleTest, StrongStylePlaysUnderXboard) {
  const std::string dir = make_temp_dir();
  const ProcessResult r = run_process(GRELM_BINARY, {"-style", "strong"},
                                      "xboard\nnew\nforce\nf2f3\ne7e5\ng2g4\ngo\nquit\n", dir);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, BANNER + PROMPT + "\nTwo player mode.\nmove d8h4\n0-1 {Black Mates}\n");
}

}  // namespace
