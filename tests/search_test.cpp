// The search: fixed-iteration signatures, and the edge cases of quiescence,
// alpha-beta, the root and the move choice.
#include "search/search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/notation.h"
#include "board/position.h"
#include "board_util.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/play.h"
#include "eval/eval.h"
#include "fen.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "process.h"
#include "search/clock.h"
#include "search/ordering.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* KIWIPETE =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// A fresh table of the default size and a quiet, clock-free search state.
void fresh_search(const char* fen) {
  // ASSERT_TRUE returns from this helper only, so after a bad FEN the calling test still runs on,
  // with the failure already recorded.
  ASSERT_TRUE(set_position_from_fen(fen)) << fen;
  clocks.show_thinking = false;
  // Entries left by an earlier test could answer probes and change node counts, so the old table
  // goes first, then the size is set, then a new table is made.
  tt_release();
  tt.tt_megabytes = 0;
  tt_allocate();
  clear_search_tables();
  search.iteration = 1;
  search.nodes_searched = 0;
  search.qnodes_searched = 0;
  search.out_of_time = false;
  search.aborted_first_move = false;
  search.on_pv_path = false;
  search.prev_iteration_score = 0;
  search.root_score = 0;
  // Has to follow the FEN setup, because it copies the phase count of the position just loaded.
  eval_root_phase = pos.phase_pieces;
}

// Whether the table holds an entry for key.
bool table_has(const HashKey& key) { return tt.tt_table[key.low & tt.tt_mask].key == key; }

// ---------------------------------------------------------------------------
// Signatures: a fixed number of iterations gives a fixed move, score and node
// count. Any change of behaviour in the search, the ordering, the table or
// the evaluation moves them; when such a change is intended, update the row.

struct Signature {
  const char* name;
  const char* fen;
  int iterations;
  const char* best;
  // Mate scores fall by one for each ply down to the mate. With the root at ply 1, a mate in one
  // ends at ply 2 and scores 999998; a mate in two ends at ply 4 and scores 999996.
  int score;
  int nodes;
  // 0 leaves the game open, 1 is stalemate, 2 is White mated and 3 is Black mated. The root tests
  // below also meet 4, the fifty-move draw, and 5, the draw by repetition.
  int result;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the parameter in
// failure messages instead of a dump of its bytes.
void PrintTo(const Signature& s, std::ostream* out) { *out << s.name << " (" << s.fen << ")"; }

class SignatureTest : public ::testing::TestWithParam<Signature> {};

TEST_P(SignatureTest, FixedIterationsGiveFixedResult) {
  const Signature& s = GetParam();
  fresh_search(s.fen);
  const Move best = search_fixed_iterations(s.iterations);
  // A row without a legal move expects "xxxx", the text move_text gives for a move that is not
  // set.
  EXPECT_EQ(move_text(best), s.best);
  EXPECT_EQ(search.root_score, s.score);
  EXPECT_EQ(search.nodes_searched, s.nodes);
  EXPECT_EQ(pos.game_result, s.result);
  // The counter ends one past the last iteration asked for, so 5 iterations leave 6. This holds in
  // the mate and stalemate rows too.
  EXPECT_EQ(search.iteration, s.iterations + 1);
  // The root is ply 1; another value here would mean that some move was made and not taken back.
  EXPECT_EQ(pos.cur_ply, 1);
}

// The lambda at the end turns the row name into the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Positions, SignatureTest,
    ::testing::Values(
        // Opening, middlegame and endgame.
        Signature{"Opening", START, 5, "d2d4", 10, 23125, 0},
        Signature{"Middlegame", KIWIPETE, 4, "d5e6", -6, 144398, 0},
        Signature{"QueensGambit",
                  "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 5, "f1d3",
                  -225, 54762, 0},
        Signature{"RookEndgame", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 7, "b4f4", -10,
                  123042, 0},
        // Mates: in one at the root sets the result with the move; in two
        // comes back as a mate score with the result still open.
        Signature{"BackRankMateInOne", "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, "d1d8", 999998,
                  494, 3},
        Signature{"QueenMateInTwo", "3k4/8/3K4/8/8/8/8/2Q5 w - - 0 1", 6, "c1c7", 999996, 87090, 0},
        // Queens checking each other: check extensions all along the lines.
        Signature{"QueensChecking", "6k1/5q2/8/8/8/8/5Q2/6K1 w - - 0 1", 6, "f2c5", 0, 96349, 0},
        // No legal move: no move, no node, the result only.
        Signature{"WhiteMated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 3,
                  "xxxx", 0, 0, 2},
        Signature{"BlackStalemated", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, "xxxx", 0, 0, 1}),
    [](const ::testing::TestParamInfo<Signature>& info) { return std::string(info.param.name); });

// The developer tool runs exactly this search and prints its thinking lines.
TEST(SearchToolTest, PrintsThinkingAndSignature) {
  const std::string dir = make_temp_dir();
  // The tool searches in its own process. The same search then runs in this one, and the two
  // outputs must agree to the byte, which also compares the node and quiescence counts.
  const ProcessResult r = run_process(GRELM_TOOL, {"search", START, "3"}, "", dir);
  ASSERT_EQ(r.status, 0) << r.err;
  fresh_search(START);
  // Must come after fresh_search, which switches the thinking lines off.
  clocks.show_thinking = true;
  testing::internal::CaptureStdout();
  PlayReport report;
  const Move best = search_fixed_iterations(3, report);
  std::string expected = testing::internal::GetCapturedStdout();
  clocks.show_thinking = false;
  expected += "bestmove " + move_text(best) + " score " + std::to_string(search.root_score) +
              " nodes " + std::to_string(search.nodes_searched) + " qnodes " +
              std::to_string(search.qnodes_searched) + "\nresult 0\n";
  EXPECT_EQ(r.out, expected);
  // The comparison above would also pass if both sides printed no thinking lines, so the line of
  // iteration 3 is looked for separately.
  EXPECT_NE(r.out.find("3  "), std::string::npos) << "console-form thinking line expected";
}

struct ToolRefusal {
  std::vector<std::string> args;
  std::string err;
};

// 0 and 31 lie just outside the accepted range, and "3x" shows that trailing characters are not
// ignored. A refusal exits with status 2 and writes to the error stream alone.
TEST(SearchToolTest, RefusesBadArguments) {
  const std::string dir = make_temp_dir();
  const ToolRefusal cases[] = {
      {{"search", START, "0"}, "grelm-tool: bad iterations: 0 (1 to 30)\n"},
      {{"search", START, "31"}, "grelm-tool: bad iterations: 31 (1 to 30)\n"},
      {{"search", START, "3x"}, "grelm-tool: bad iterations: 3x (1 to 30)\n"},
      {{"search", "8/8/8/8/8/8/8/8 w - - 0 1", "3"},
       "grelm-tool: bad FEN: 8/8/8/8/8/8/8/8 w - - 0 1\n"},
      {{"search", START}, "usage: grelm-tool search FEN ITERATIONS\n"},
  };
  for (const ToolRefusal& c : cases) {
    const ProcessResult r = run_process(GRELM_TOOL, c.args, "", dir);
    EXPECT_EQ(r.status, 2) << c.args.back();
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// ---------------------------------------------------------------------------
// Quiescence.

// Runs quiescence as alpha_beta does, at ply 2.
int run_quiescence(int alpha, int beta, int qdepth) {
  pos.cur_ply = 2;
  return quiescence(alpha, beta, qdepth);
}

// The expected score is worked out by hand: the better of standing pat and the best negated
// evaluation after one legal capture.
TEST(QuiescenceTest, DepthOneAnswersEachCaptureWithTheEvaluation) {
  fresh_search(KIWIPETE);
  pos.cur_ply = 3;
  const int stand = evaluate();
  int expected = stand;
  MoveList list;
  generate_moves(list.moves, list.count, true);
  int legal_captures = 0;
  for (int i = 0; i < list.count; ++i) {
    const Undo undo = make_move(list.moves, i);
    // Generated moves may leave the own king in check. That can be judged only once the move is on
    // the board, so the move is made first and unmade in either case.
    if (leaves_king_safe(list.moves, i)) {
      ++legal_captures;
      // evaluate() scores for the side to move, which is the opponent after the capture, hence the
      // minus sign.
      expected = std::max(expected, -evaluate());
    }
    unmake_move(list.moves, i, undo);
  }
  // With few captures the comparison would prove little, so the position must offer at least four.
  ASSERT_GT(legal_captures, 3);
  const Position before = pos;
  pos.cur_ply = 2;
  // The full window rules out cutoffs, so each legal capture is visited once. It adds one to both
  // counters, while standing pat adds nothing.
  EXPECT_EQ(run_quiescence(-SCORE_INF, SCORE_INF, 1), expected);
  EXPECT_EQ(search.qnodes_searched, legal_captures);
  EXPECT_EQ(search.nodes_searched, legal_captures);
  // The copy was taken at ply 3 but run_quiescence sets ply 2, so the ply is put back before the
  // two positions are compared.
  pos.cur_ply = 3;
  EXPECT_TRUE(same_position(pos, before, 2));
}

struct StandPatCase {
  const char* what;
  const char* fen;
  // An offset of plus or minus SCORE_INF is not added but stands for the open end of the window.
  // Offsets 100 and 200 with an evaluation of 40 give the window 140 to 240.
  int alpha_offset;  // window relative to the static evaluation
  int beta_offset;
};

// Each of these returns the static evaluation itself, whatever the window.
TEST(QuiescenceTest, ReturnsTheEvaluationWhenNothingCanBeTaken) {
  const StandPatCase cases[] = {
      {"no capture, wide window", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -SCORE_INF, SCORE_INF},
      {"no capture, window above", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 100, 200},
      {"no capture, window below", "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", -200, -100},
      {"only capture is illegal", "4k3/8/8/4r3/3p4/8/4N3/4K3 w - - 0 1", 100, 200},
      {"stand pat above beta (fail soft)", "4k3/8/8/4r3/3p4/8/4N3/4K3 w - - 0 1", -300, -100},
      {"in check, may stand pat", "4k3/8/8/8/8/8/r7/QQQ1K3 w - - 0 1", -300, -1},
  };
  for (const StandPatCase& c : cases) {
    fresh_search(c.fen);
    pos.cur_ply = 2;
    const int stand = evaluate();
    const int a = c.alpha_offset == -SCORE_INF ? -SCORE_INF : stand + c.alpha_offset;
    const int b = c.beta_offset == SCORE_INF ? SCORE_INF : stand + c.beta_offset;
    EXPECT_EQ(run_quiescence(a, b, QUIESCENCE_DEPTH), stand) << c.what;
  }
}

TEST(QuiescenceTest, CaptureReachingBetaRecordsKillerAndReturnsBeta) {
  // The rook takes a queen that nothing defends.
  fresh_search("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
  pos.cur_ply = 2;
  const int stand = evaluate();
  // The window is only 10 wide and the queen is worth far more, so the capture passes beta. The
  // result is cut to beta exactly, unlike a stand pat above beta, which returns the evaluation.
  EXPECT_EQ(run_quiescence(stand, stand + 10, QUIESCENCE_DEPTH), stand + 10);
  EXPECT_EQ(move_text(tables.killer1[2]), "d1d5");
  // The killer slot keeps the real score of the capture, not the one cut to beta.
  EXPECT_EQ(tables.killer1_score[2] > stand + 10, true);
}

// ---------------------------------------------------------------------------
// Alpha-beta.

TEST(AlphaBetaTest, RepetitionIsTestedBeforeTheTable) {
  // Both knights out and back inside the line: the root position again.
  struct Case {
    // The count limits how far back a repetition is looked for. With 4 the search reaches the root
    // position and scores 0; with 3 it falls one ply short, and the table's 555 comes back.
    int quiet_plies;
    int expected;
  } cases[] = {{4, 0}, {3, 555}};
  for (const Case& c : cases) {
    fresh_search(START);
    pos.cur_ply = 1;
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) ASSERT_TRUE(play_in_line(m)) << m;
    pos.quiet_plies = c.quiet_plies;
    // tt_store takes no key and files the entry under the position on the board, so it has to
    // follow the four moves.
    tt_store(10, 555, BOUND_EXACT, NULL_MOVE);
    EXPECT_EQ(alpha_beta(-SCORE_INF, SCORE_INF, 2, true), c.expected) << c.quiet_plies;
  }
}

TEST(AlphaBetaTest, TableAnswersAreReturnedAtOnce) {
  struct Case {
    int bound;
    int stored;
    int expected;
  } cases[] = {
      {BOUND_EXACT, 700, 700},  // an exact score, even outside the window
      {BOUND_EXACT, -700, -700},
      {BOUND_LOWER, 700, 100},    // fail hard: beta itself
      {BOUND_UPPER, -700, -100},  // fail hard: alpha itself
  };
  for (const Case& c : cases) {
    fresh_search(KIWIPETE);
    pos.cur_ply = 2;
    // Depth 4 is deep enough to answer the depth-3 search below. The node count of 0 then proves
    // that no move was tried.
    tt_store(4, c.stored, c.bound, NULL_MOVE);
    EXPECT_EQ(alpha_beta(-100, 100, 3, true), c.expected) << c.bound << " " << c.stored;
    EXPECT_EQ(search.nodes_searched, 0);
  }
}

// Nodes of a depth-4 search from a fresh table, at ply 2.
int nodes_at_depth_four(const char* fen, bool null_ok, bool avoid_null_entry) {
  fresh_search(fen);
  pos.cur_ply = 2;
  // An upper bound of -50 lies below beta, which speaks against a null move reaching beta. Depth 2
  // is too shallow to answer the depth-4 search itself, so the entry serves as advice only.
  if (avoid_null_entry) tt_store(2, -50, BOUND_UPPER, NULL_MOVE);
  const Position before = pos;
  alpha_beta(-SCORE_INF, SCORE_INF, 4, null_ok);
  // EXPECT is needed here: the ASSERT macros return without a value and do not compile in a
  // function returning int.
  EXPECT_TRUE(same_position(pos, before, 2)) << fen;
  return search.nodes_searched;
}

TEST(AlphaBetaTest, NullMoveOnlyWhereAllowed) {
  // Where the rules forbid the null move, allowing it changes nothing.
  struct Case {
    const char* what;
    const char* fen;
    bool avoid_null_entry;
    // Kings are not counted as pieces: queen, rook, bishop and two knights make five, and without
    // Black's knight four remain. The check row has six, so only the check can forbid the null
    // move there.
    bool null_tried;
  } cases[] = {
      {"five pieces", "1n2k3/8/8/8/8/8/8/RNBQK3 w - - 0 1", false, true},
      {"four pieces", "4k3/8/8/8/8/8/8/RNBQK3 w - - 0 1", false, false},
      {"in check", "1n2k3/8/8/8/8/8/8/RNBQK2r w - - 0 1", false, false},
      {"table advises against", "1n2k3/8/8/8/8/8/8/RNBQK3 w - - 0 1", true, false},
  };
  for (const Case& c : cases) {
    const int allowed = nodes_at_depth_four(c.fen, true, c.avoid_null_entry);
    // The same search runs twice from a fresh table, differing only in null_ok. A different node
    // count is the sign that the null move was tried.
    const int forbidden = nodes_at_depth_four(c.fen, false, c.avoid_null_entry);
    EXPECT_EQ(allowed != forbidden, c.null_tried) << c.what;
  }
}

TEST(AlphaBetaTest, ChecksAreExtendedUpToPlyThirty) {
  // In check at depth 1: extended at ply 30, so every reply to each of the
  // three king moves is searched; at ply 31 the king moves go straight to
  // quiescence, which sees only the rook's capture on h1.
  const int plies[] = {30, 31};
  int nodes[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    fresh_search("4k3/8/8/8/8/8/8/r3K2R w - - 0 1");
    pos.cur_ply = plies[i];
    alpha_beta(-SCORE_INF, SCORE_INF, 1, true);
    nodes[i] = search.nodes_searched;
  }
  // The king goes to d2, e2 or f2, and none of these squares touches h1, so no recapture adds a
  // node after the rook's capture.
  EXPECT_EQ(nodes[1], 3 + 3);
  EXPECT_GT(nodes[0], 2 * nodes[1]);
}

// The mated side gets its ply minus SCORE_INF, so a mate at ply 4 is worse for it than one at ply
// 7, and the winner prefers the shorter one. The narrow windows show that neither mate nor
// stalemate scores are raised to alpha.
TEST(AlphaBetaTest, MateAndStalemateScores) {
  struct Case {
    const char* fen;
    int ply;
    int alpha;
    int beta;
    int expected;
  } cases[] = {
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 4, -SCORE_INF, SCORE_INF,
       4 - SCORE_INF},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 4, 0, 100, 4 - SCORE_INF},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 7, 0, 100, 7 - SCORE_INF},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4, 50, 100, 0},
  };
  for (const Case& c : cases) {
    fresh_search(c.fen);
    pos.cur_ply = c.ply;
    EXPECT_EQ(alpha_beta(c.alpha, c.beta, 2, true), c.expected) << c.fen << " ply " << c.ply;
  }
}

TEST(AlphaBetaTest, MoreThanHundredQuietPliesIsADrawAndStoresNothing) {
  struct Case {
    int quiet_plies;
    // A count of exactly 100 is still searched normally; the draw begins at 101.
    bool draw;
  } cases[] = {{100, false}, {101, true}};
  for (const Case& c : cases) {
    // The queen can take the rook, which resets the count below the node.
    fresh_search("4k3/8/8/8/8/8/3r4/3QK3 w - - 0 1");
    pos.cur_ply = 2;
    pos.quiet_plies = c.quiet_plies;
    const int s = alpha_beta(-SCORE_INF, SCORE_INF, 2, true);
    if (c.draw) {
      EXPECT_EQ(s, 0);
    } else {
      EXPECT_GT(s, 500);
    }
    // The draw score comes from the quiet-ply count and not from the board alone, so it must not
    // be kept for later visits to the position.
    EXPECT_EQ(table_has(pos.pos_key), !c.draw) << c.quiet_plies;
    // Moves are searched even in the drawn case, so the draw is not declared on entry to the node.
    EXPECT_GT(search.nodes_searched, 0);
  }
}

TEST(AlphaBetaTest, StopsAtThePlyLimitAndWhenTheKeyHistoryIsFull) {
  struct Case {
    const char* what;
    int ply;
    // A search starts only while SEARCH_HISTORY_ROOM entries are still free in the key history.
    // The row with exactly that much room searches, and the row with one entry less does not.
    int history_len;
    bool searches;
  } cases[] = {
      {"deepest ply searched", MAX_SEARCH_PLY - 1, 0, true},
      {"ply limit", MAX_SEARCH_PLY, 0, false},
      {"last history room", 1, HISTORY_CAPACITY - SEARCH_HISTORY_ROOM, true},
      {"history full", 1, HISTORY_CAPACITY - SEARCH_HISTORY_ROOM + 1, false},
      {"history at capacity", 1, HISTORY_CAPACITY, false},
  };
  for (const Case& c : cases) {
    fresh_search(KIWIPETE);
    pos.cur_ply = c.ply;
    pos.key_history_len = c.history_len;
    const Position before = pos;
    const int s = alpha_beta(-SCORE_INF, SCORE_INF, 3, true);
    if (c.searches) {
      EXPECT_GT(search.nodes_searched, 0) << c.what;
    } else {
      // At either limit the node answers with the static evaluation, counts nothing and leaves no
      // table entry.
      EXPECT_EQ(s, evaluate()) << c.what;
      EXPECT_EQ(search.nodes_searched, 0) << c.what;
      EXPECT_FALSE(table_has(pos.pos_key)) << c.what;
    }
    EXPECT_TRUE(same_position(pos, before, c.ply)) << c.what;
  }
}

// ---------------------------------------------------------------------------
// The root.

TEST(RootSearchTest, GameEndsFoundAtTheRoot) {
  struct Case {
    const char* what;
    const char* fen;
    int result;
    const char* move;
    // The fifty-move row expects nodes although it yields no move: the root searches before it
    // declares that draw, while mate and stalemate on the board cost no node.
    bool searched;
  } cases[] = {
      {"White mated", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 2, "xxxx",
       false},
      {"Black mated", "R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, "xxxx", false},
      {"stalemate", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 1, "xxxx", false},
      {"fifty moves", "4k3/8/8/8/8/8/8/3QK3 w - - 101 80", 4, "xxxx", true},
      {"White mates in one", "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, "a1a8", true},
      {"Black mates in one", "r5k1/8/8/8/8/8/5PPP/6K1 b - - 0 1", 2, "a8a1", true},
  };
  for (const Case& c : cases) {
    fresh_search(c.fen);
    search.iteration = 2;
    const Move m = root_search(-SCORE_INF, SCORE_INF, 2);
    EXPECT_EQ(move_text(m), c.move) << c.what;
    EXPECT_EQ(pos.game_result, c.result) << c.what;
    EXPECT_EQ(search.nodes_searched > 0, c.searched) << c.what;
    if (c.result == 4) {
      EXPECT_EQ(tables.pv_length[1], 0);
      EXPECT_EQ(search.root_score, 0);
    }
  }
}

TEST(RootSearchTest, RepeatedRootIsADrawWithoutSearching) {
  fresh_search(START);
  // Two rounds of four plies bring the starting position up for the third time. Inside a search
  // line, a single return to it already scored as a draw.
  for (int round = 0; round < 2; ++round)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) ASSERT_TRUE(play_game_move(m));
  // A value other than 0 is planted so that the 0 expected below must have been written by
  // root_search.
  search.root_score = 77;
  const Move m = root_search(-SCORE_INF, SCORE_INF, 3);
  EXPECT_FALSE(move_is_set(m));
  EXPECT_EQ(pos.game_result, 5);
  EXPECT_EQ(search.root_score, 0);
  EXPECT_EQ(tables.pv_length[1], 0);
  EXPECT_EQ(search.nodes_searched, 0);
}

// Iteration 4 looks at the clock whenever the node count reaches a multiple
// of 4096. Without captures every root move costs one node at depth 1, so
// the starting count decides during which root move the search stops.
TEST(RootSearchTest, StopDuringFirstMoveDiscardsTheIteration) {
  struct Case {
    // From 4095 the first root move brings the count to 4096, so the search stops inside it and
    // has no move to offer. From 4094 that happens on the second root move, and the first one is
    // kept.
    int start_count;
    bool aborted;
    bool has_move;
  } cases[] = {{4095, true, false}, {4094, false, true}};
  for (const Case& c : cases) {
    fresh_search("7k/8/8/8/8/8/P7/4K3 w - - 0 1");
    search.iteration = 4;
    // A budget of 0, no extension and a start ten seconds in the past make the first look at the
    // clock report that time is up.
    clocks.move_budget = 0;
    clocks.may_extend = false;
    clocks.search_start = rtime();
    clocks.search_start.seconds -= 10;
    search.nodes_searched = c.start_count;
    const Move m = root_search(-SCORE_INF, SCORE_INF, 1);
    EXPECT_TRUE(search.out_of_time);
    EXPECT_EQ(search.aborted_first_move, c.aborted) << c.start_count;
    EXPECT_EQ(move_is_set(m), c.has_move) << c.start_count;
  }
}

TEST(RootSearchTest, FallingScoreIsFlagged) {
  struct Case {
    // The starting position scores close to 0, so a previous score of 1000 makes a clear fall and
    // -1000 a clear rise.
    int previous;
    bool drop;
  } cases[] = {{1000, true}, {-1000, false}};
  for (const Case& c : cases) {
    fresh_search(START);
    search.prev_iteration_score = c.previous;
    root_search(-SCORE_INF, SCORE_INF, 2);
    EXPECT_EQ(clocks.root_score_drop, c.drop) << c.previous;
  }
}

// ---------------------------------------------------------------------------
// The move choice.

TEST(ChooseMoveTest, NoBudgetStillCompletesThreeIterations) {
  struct Case {
    int tc_moves;
    int tc_minutes;
    int engine_clock;
  } cases[] = {
      {0, 10, 0},      // whole game, empty clock: a budget of 0
      {100, 1, 6000},  // 6000 / 100 - 100: a budget of -40
  };
  for (const Case& c : cases) {
    fresh_search(START);
    // A book move would be returned before any iteration had run.
    play.book_enabled = false;
    clocks.tc_moves = c.tc_moves;
    clocks.tc_minutes = c.tc_minutes;
    clocks.engine_clock = c.engine_clock;
    clocks.opponent_clock = c.engine_clock;
    clocks.time_reserve = 0;
    clocks.search_start = rtime();
    clocks.search_start.seconds -= 1;
    pos.cur_ply = 0;
    const Move m = choose_move(silent_report());
    EXPECT_TRUE(move_is_set(m));
    // As in the signature tests the counter stands one past the last iteration, so 4 means that
    // three were completed.
    EXPECT_EQ(search.iteration, 4) << c.tc_moves;
    EXPECT_GT(search.nodes_searched, 0);
    EXPECT_EQ(pos.game_result, 0);
  }
  // These globals outlive the test, so the book is switched on again and a new game is set up for
  // the tests that follow.
  play.book_enabled = true;
  setup_new_game();
}

TEST(ChooseMoveTest, RepeatedRootGivesNoMove) {
  fresh_search(START);
  play.book_enabled = false;
  for (int round = 0; round < 2; ++round)
    for (const char* m : {"g1f3", "g8f6", "f3g1", "f6g8"}) ASSERT_TRUE(play_game_move(m));
  // Four iterations are asked for, but the repetition found at the root leaves no move to return.
  const Move m = search_fixed_iterations(4);
  EXPECT_FALSE(move_is_set(m));
  EXPECT_EQ(pos.game_result, 5);
  play.book_enabled = true;
}

TEST(ChooseMoveTest, BookMoveTouchesNothingElse) {
  fresh_search(START);
  // The book is addressed through the source directory, so the test does not depend on the
  // directory it is run from.
  std::snprintf(console.book_path, sizeof console.book_path, "%s/grelm.obk", GRELM_SOURCE_DIR);
  play.book_enabled = true;
  clocks.show_thinking = true;
  // Arbitrary marker values go into the counters, the budget and the history table. A book move
  // that reset or started a search would overwrite them.
  search.nodes_searched = 1234;
  search.iteration = 17;
  clocks.move_budget = 4321;
  tables.history_table[30][40] = 9;
  testing::internal::CaptureStdout();
  PlayReport report;
  SearchLimits limits;
  limits.book = book_pick;
  const Move m = choose_move(report, limits);
  const std::string out = testing::internal::GetCapturedStdout();
  clocks.show_thinking = false;
  std::snprintf(console.book_path, sizeof console.book_path, "grelm.obk");
  EXPECT_TRUE(move_is_set(m));
  EXPECT_EQ(out, "0 0 0 0 (Book move)\n");
  EXPECT_EQ(search.nodes_searched, 1234);
  EXPECT_EQ(search.iteration, 17);
  EXPECT_EQ(clocks.move_budget, 4321);
  EXPECT_EQ(tables.history_table[30][40], 9);
}

TEST(TtWalkPvTest, RefillsTheVariationFromTheTable) {
  fresh_search(START);
  pos.cur_ply = 1;
  const Position before = pos;
  Move e4, e5, nf3;
  ASSERT_TRUE(generated_move("e2e4", e4));
  // Each entry is stored while its position is on the board, so storing and playing alternate:
  // e2e4 under the root, e7e5 after it, and the stray move after both.
  tt_store(3, 10, BOUND_EXACT, e4);
  ASSERT_TRUE(play_in_line("e2e4"));
  ASSERT_TRUE(generated_move("e7e5", e5));
  tt_store(2, 10, BOUND_UPPER, e5);  // depth and bound play no part
  ASSERT_TRUE(play_in_line("e7e5"));
  ASSERT_TRUE(generated_move("g1f3", nf3));
  // A move the position does not have ends the walk.
  Move stray = nf3;
  // Only the origin square is changed, which gives a move that cannot be generated in this
  // position.
  stray.from = cell_of(0, 0);
  tt_store(1, 10, BOUND_EXACT, stray);
  // Copying the saved position back undoes both moves at once, so the walk starts from the root.
  pos = before;

  search.iteration = 5;
  // The length is the index after the last move, and moves start at index 1. So 2 means one move,
  // and the walk must extend it to 3 by adding e7e5.
  tables.pv_length[1] = 2;
  tt_walk_pv(5);
  EXPECT_EQ(tables.pv_length[1], 3);
  EXPECT_EQ(move_text(tables.pv_table[1][1]), "e2e4");
  EXPECT_EQ(move_text(tables.pv_table[1][2]), "e7e5");
  EXPECT_TRUE(same_position(pos, before, 1));

  // n limits the length: with n = 1 only the root move is rewritten.
  tables.pv_length[1] = 2;
  // The second slot is emptied so that a walk going past the limit would show up as a move written
  // there.
  tables.pv_table[1][2] = NULL_MOVE;
  search.iteration = 1;
  tt_walk_pv(1);
  EXPECT_EQ(tables.pv_length[1], 2);
  EXPECT_EQ(move_text(tables.pv_table[1][1]), "e2e4");
  EXPECT_FALSE(move_is_set(tables.pv_table[1][2]));
}

}  // namespace
