// The magic lookups of slider reach against the ray walk of cellsets.h.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <sstream>
#include <string>

#include "board/cellsets.h"
#include "board/sliders.h"

namespace {

// The set of the squares named in text, such as "a1 d4 h8".
CellSet cells(const std::string& text) {
  std::istringstream in(text);
  CellSet set = 0;
  for (std::string name; in >> name;) set |= CellSet{1} << ((name[0] - 'a') + 8 * (name[1] - '1'));
  return set;
}

int square(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

TEST(Sliders, WorkedExamples) {
  struct Case {
    const char* square;
    const char* occupied;
    const char* rook;
    const char* bishop;
  };
  const Case cases[] = {
      {"a1", "", "a2 a3 a4 a5 a6 a7 a8 b1 c1 d1 e1 f1 g1 h1", "b2 c3 d4 e5 f6 g7 h8"},
      // Pieces on the last cell of a ray, and on the slider's own square, block nothing.
      {"a1", "a1 a8 h1 h8", "a2 a3 a4 a5 a6 a7 a8 b1 c1 d1 e1 f1 g1 h1", "b2 c3 d4 e5 f6 g7 h8"},
      // The first occupied cell of each ray ends it and is reached.
      {"d4", "d4 d6 f4 b2 f6 c3 d2 a4", "d5 d6 e4 f4 d3 d2 c4 b4 a4", "e5 f6 c5 b6 a7 c3 e3 f2 g1"},
      {"h8", "a1 b2 g7 h7 g8", "h7 g8", "g7"},
      {"e1", "e2 d1 f2 d2", "e2 d1 f1 g1 h1", "d2 f2"},
  };
  for (const Case& k : cases) {
    const int sq = square(k.square);
    const CellSet occupied = cells(k.occupied);
    EXPECT_EQ(rook_reach(sq, occupied), cells(k.rook)) << k.square << " over " << k.occupied;
    EXPECT_EQ(bishop_reach(sq, occupied), cells(k.bishop)) << k.square << " over " << k.occupied;
    EXPECT_EQ(queen_reach(sq, occupied), cells(k.rook) | cells(k.bishop)) << k.square;
    EXPECT_EQ(slider_reach(sq, LINE_RAYS, occupied), cells(k.rook)) << k.square;
    EXPECT_EQ(slider_reach(sq, DIAGONAL_RAYS, occupied), cells(k.bishop)) << k.square;
  }
}

// The reach of a square depends only on the occupied cells among those it
// reaches on an empty board. Every subset of them is tried, each with random
// occupied cells elsewhere (the square itself among them half the time),
// and the empty and the full board besides.
TEST(Sliders, EveryBlockerPlacementAgreesWithTheRayWalk) {
  std::mt19937_64 random(20240611);
  for (int sq = 0; sq < 64; ++sq) {
    for (const bool rook : {true, false}) {
      const int* rays = rook ? LINE_RAYS : DIAGONAL_RAYS;
      auto magic = [&](CellSet occupied) {
        return rook ? rook_reach(sq, occupied) : bishop_reach(sq, occupied);
      };
      const CellSet open = slider_reach(sq, rays, 0);
      ASSERT_EQ(magic(0), open) << sq << (rook ? " rook" : " bishop");
      ASSERT_EQ(magic(~CellSet{0}), slider_reach(sq, rays, ~CellSet{0})) << sq;
      int placements = 0;
      CellSet blockers = 0;
      do {
        const CellSet elsewhere = random() & ~open;
        const CellSet occupied = blockers | elsewhere;
        ASSERT_EQ(magic(occupied), slider_reach(sq, rays, occupied))
            << sq << (rook ? " rook" : " bishop") << " over " << std::hex << occupied;
        ++placements;
        blockers = (blockers - open) & open;
      } while (blockers != 0);
      ASSERT_EQ(placements, 1 << std::popcount(open)) << sq;
    }
  }
}

// Random boards as play makes them: sparse and dense, every square.
TEST(Sliders, RandomBoardsAgreeWithTheRayWalk) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 3000; ++round) {
    CellSet occupied = random();
    if (round % 3 == 1) occupied &= random();             // about a quarter of the cells
    if (round % 3 == 2) occupied &= random() & random();  // about an eighth
    for (int sq = 0; sq < 64; ++sq) {
      ASSERT_EQ(rook_reach(sq, occupied), slider_reach(sq, LINE_RAYS, occupied))
          << sq << " over " << std::hex << occupied;
      ASSERT_EQ(bishop_reach(sq, occupied), slider_reach(sq, DIAGONAL_RAYS, occupied))
          << sq << " over " << std::hex << occupied;
    }
  }
}

}  // namespace
