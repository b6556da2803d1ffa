// The strong style's evaluation terms: colour symmetry, passed pawns by rank,
// mobility and the bishop pair, and the evaluation the strong search uses.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <memory>
#include <random>
#include <string>

#include "board/position.h"
#include "board_util.h"
#include "eval/eval.h"
#include "eval/strong_terms.h"
#include "fen.h"
#include "search/strong/search.h"
#include "search/strong/searcher.h"

namespace {

int white_terms(const std::string& fen) {
  EXPECT_TRUE(set_position_from_fen(fen.c_str())) << fen;
  return strong_terms_white();
}

TEST(StrongEvalTest, ColoursExchangedNegateTheTerms) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w - - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w - - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/1P6/8/8/5p2/8/8/2B1KB2 b - - 0 1",
  };
  for (const char* fen : fens) {
    const int white = white_terms(fen);
    EXPECT_EQ(white_terms(mirror_fen(fen)), -white) << fen;
  }
  EXPECT_EQ(white_terms(fens[0]), 0);
}

// The counts behind the terms, term by term, in positions that hold little
// else; the weights are the tuner's business, the counts are what they weigh.
TEST(StrongEvalTest, CountsOfEachTerm) {
  struct Case {
    const char* fen;
    StrongTerm term;
    int count;
  } cases[] = {
      // Passed pawns by the ranks they have come; a black pawn ahead on the
      // file beside stops one, a pawn behind does not.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", TERM_PASSED_1, 1},
      {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", TERM_PASSED_3, 1},
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", TERM_PASSED_6, 1},
      {"4k3/3p4/4P3/8/8/8/8/4K3 w - - 0 1", TERM_PASSED_5, 0},
      {"4k3/8/4P3/3p4/8/8/8/4K3 w - - 0 1", TERM_PASSED_5, 1},
      {"4k3/8/4P3/3p4/8/8/8/4K3 w - - 0 1", TERM_PASSED_3, -1},
      // The kings and a passed pawn on the fourth rank (weight 1): the cell in
      // front is e5, the black king five cells away at most, the white one two.
      {"k7/8/8/8/4P3/8/8/4K3 w - - 0 1", TERM_PASSED_KINGS, 5 * 4 - 2 * 4},
      {"k7/8/8/8/4P3/4K3/8/8 w - - 0 1", TERM_PASSED_KINGS, 5 * 4 - 2 * 2},
      // Mobility beyond the typical count: a knight in the corner reaches
      // two cells, one in the centre eight (typical 4); a bishop on an open
      // board thirteen (typical 6), one blocked by its own pawns none.
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", TERM_KNIGHT_MOBILITY, 2 - 4},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", TERM_KNIGHT_MOBILITY, 8 - 4},
      {"4k3/8/8/8/3B4/8/8/4K3 w - - 0 1", TERM_BISHOP_MOBILITY, 13 - 6},
      {"4k3/8/8/8/8/8/1P1P4/2B1K3 w - - 0 1", TERM_BISHOP_MOBILITY, 0 - 6},
      // An enemy piece on a cell it reaches counts, an own one does not.
      {"4k3/8/8/8/8/1p6/8/N3K3 w - - 0 1", TERM_KNIGHT_MOBILITY, 2 - 4},
      {"4k3/8/8/8/8/1P6/8/N3K3 w - - 0 1", TERM_KNIGHT_MOBILITY, 1 - 4},
      // The pair, and two bishops of one side against one of the other.
      {"4k3/8/8/8/3BB3/8/8/4K3 w - - 0 1", TERM_BISHOP_PAIR, 1},
      {"2b1k3/8/8/8/3BB3/8/8/4K3 w - - 0 1", TERM_BISHOP_PAIR, 1},
      {"2bbk3/8/8/8/3BB3/8/8/4K3 w - - 0 1", TERM_BISHOP_PAIR, 0},
      // Rooks: no pawn on the file, only an enemy pawn, an own pawn.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", TERM_ROOK_OPEN, 1},
      {"4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", TERM_ROOK_HALF_OPEN, 1},
      {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", TERM_ROOK_OPEN, 0},
      {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", TERM_ROOK_HALF_OPEN, 0},
      // A pawn attacks two pieces; a piece in front of a pawn is not attacked.
      {"4k3/8/8/2n1b3/3P4/8/8/4K3 w - - 0 1", TERM_PAWN_THREAT, 2},
      {"4k3/8/8/3n4/3P4/8/8/4K3 w - - 0 1", TERM_PAWN_THREAT, 0},
      {"4k3/8/8/3p4/2N1B3/8/8/4K3 w - - 0 1", TERM_PAWN_THREAT, -2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    StrongCounts counts;
    strong_counts(counts);
    EXPECT_EQ(counts.count[c.term], c.count) << c.fen << " " << strong_term_names[c.term];
  }
}

// The attack units of a side on the other's king, plain and squared, count
// only when two pieces or more reach the king's zone (the king's cell and the
// cells next to it): here a queen reaching h7 (5 units a cell) and a rook
// reaching h7 and h8 (3 a cell).
TEST(StrongEvalTest, KingAttackNeedsTwoPieces) {
  struct Case {
    const char* fen;
    int units;
  } cases[] = {
      {"6k1/8/8/8/8/3Q4/8/4K3 w - - 0 1", 0},
      {"6k1/8/8/8/8/8/8/4K2R w - - 0 1", 0},
      {"6k1/8/8/8/8/3Q4/8/4K2R w - - 0 1", 5 + 2 * 3},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    StrongCounts counts;
    strong_counts(counts);
    EXPECT_EQ(counts.count[TERM_KING_ATTACK], c.units) << c.fen;
    EXPECT_EQ(counts.count[TERM_KING_ATTACK_SQUARE], c.units * c.units / 16) << c.fen;
  }
}

// The terms blend their middlegame and endgame weights by the pieces left:
// with kings and pawns only, the endgame weight counts alone.
TEST(StrongEvalTest, EndgameWeightsAlone) {
  EXPECT_EQ(white_terms("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1"), strong_weights[TERM_PASSED_1].eg);
}

// Knights, bishops, rooks and queens on the board.
int pieces_on_board() {
  int n = 0;
  for (int code : {W_KNIGHT, B_KNIGHT, W_BISHOP, B_BISHOP, W_ROOK, B_ROOK, W_QUEEN, B_QUEEN})
    n += std::popcount(pos.piece_sets[code]);
  return n;
}

// The evaluation the strong search uses comes through two caches: its
// pawns' part from the pawn cache, by placement, and the whole from the
// evaluation cache, by key. Along random games, with the caches shared by
// every position and asked twice, it stays the classic evaluation plus the
// strong terms from the side to move's view.
TEST(StrongEvalTest, SearchEvaluationIsClassicPlusTerms) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "4k3/8/4P3/8/8/8/8/4K3 b - - 0 1",
  };
  auto searcher = std::make_unique<strong::Searcher>();
  searcher->clear();
  std::mt19937 random(7);
  int positions = 0;
  for (const char* fen : fens) {
    for (int game = 0; game < 20; ++game) {
      ASSERT_TRUE(set_position_from_fen(fen)) << fen;
      eval_root_phase = pos.phase_pieces;
      for (int ply = 0; ply < 60 && play_random_legal(random); ++ply) {
        // A promotion does not count in phase_pieces, but the capture of the
        // new piece does: from then on the evaluation of a placement depends
        // on the way to it, and the cache keeps the first way's.
        if (pos.phase_pieces != pieces_on_board()) break;
        const int plain = evaluate() + strong_terms_to_move();
        EXPECT_EQ(strong::static_evaluation(*searcher), plain) << fen << " game " << game;
        EXPECT_EQ(strong::static_evaluation(*searcher), plain) << fen << " game " << game;
        ++positions;
      }
    }
  }
  EXPECT_GT(positions, 2000);
  // The side to move's view: the same placement for the other side turns
  // the strong terms' sign.
  ASSERT_TRUE(set_position_from_fen("4k3/8/4P3/8/8/8/8/4K3 b - - 0 1"));
  const int black = strong::static_evaluation(*searcher);
  EXPECT_EQ(black, evaluate() - strong_terms_white());
  ASSERT_TRUE(set_position_from_fen("4k3/8/4P3/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(strong::static_evaluation(*searcher), evaluate() + strong_terms_white());
}

}  // namespace
