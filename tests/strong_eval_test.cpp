// The strong style's evaluation terms: colour symmetry, passed pawns by rank,
// mobility and the bishop pair, and the classic evaluation beneath them.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "board/position.h"
#include "eval/eval.h"
#include "eval/strong_terms.h"
#include "fen.h"

namespace {

// The same position with the colours exchanged: ranks mirrored, cases
// swapped, the other side to move, castling rights exchanged.
std::string mirror_fen(const std::string& fen) {
  const size_t space = fen.find(' ');
  std::string board = fen.substr(0, space);
  std::string rest = fen.substr(space + 1);
  std::string ranks[8];
  int r = 0;
  for (char c : board) {
    if (c == '/')
      ++r;
    else
      ranks[r] += std::isupper(static_cast<unsigned char>(c))
                      ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                      : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  std::string out;
  for (int i = 7; i >= 0; --i) out += ranks[i] + (i > 0 ? "/" : "");
  const char side = rest[0] == 'w' ? 'b' : 'w';
  return out + " " + side + " - - 0 1";
}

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

TEST(StrongEvalTest, PassedPawnsByRank) {
  struct Case {
    const char* fen;
    int terms;
  } cases[] = {
      // Kings and pawns only, so the endgame weights count alone.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 5},
      {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", 25},
      {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", 75},
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", 120},
      // A black pawn ahead on the file beside stops it, and is stopped by
      // it; one behind does not, and then both are passed.
      {"4k3/3p4/4P3/8/8/8/8/4K3 w - - 0 1", 0},
      {"4k3/8/4P3/3p4/8/8/8/4K3 w - - 0 1", 75 - 25},
  };
  for (const Case& c : cases) EXPECT_EQ(white_terms(c.fen), c.terms) << c.fen;
}

TEST(StrongEvalTest, MobilityAndTheBishopPair) {
  // A knight in the corner reaches two cells, one in the centre eight; the
  // endgame weight is 4 a cell either way.
  EXPECT_EQ(white_terms("4k3/8/8/8/8/8/8/N3K3 w - - 0 1"), 4 * (2 - 4));
  EXPECT_EQ(white_terms("4k3/8/8/8/3N4/8/8/4K3 w - - 0 1"), 4 * (8 - 4));
  // Two bishops on open diagonals: their reach and the pair, the pair's
  // weight two fourteenths of the way to the middlegame's.
  const int one = white_terms("4k3/8/8/8/3B4/8/8/4K3 w - - 0 1");
  const int two = white_terms("4k3/8/8/8/3BB3/8/8/4K3 w - - 0 1");
  EXPECT_EQ(one, 5 * (13 - 6));
  EXPECT_EQ(two, ((70 + 25) * 2 + (70 + 45) * 12) / 14);
}

TEST(StrongEvalTest, ClassicEvaluationBeneath) {
  ASSERT_TRUE(set_position_from_fen("4k3/8/4P3/8/8/8/8/4K3 b - - 0 1"));
  EXPECT_EQ(evaluate_strong(), evaluate() - strong_terms_white());
}

}  // namespace
