// Chess960 on the board: the start positions, the castling fields of FEN
// read and written, castling by the rule (perft against a reference engine's
// counts) and castling made and taken back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/perft.h"
#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"
#include "support/global_state_guard.h"

namespace {

#ifdef GRELM_SLOW_BUILD
constexpr int64_t NODE_BUDGET = 300000;  // leaves of the deepest level tried
#else
constexpr int64_t NODE_BUDGET = 3000000;
#endif

std::string written_fen() {
  char text[FEN_CAPACITY];
  write_fen(text);
  return text;
}

TEST(Chess960, StartPositionsByNumber) {
  const struct {
    int n;
    const char* fen;
  } cases[] = {
      {0, "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
      {518, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"},
      {959, "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1"},
      {1, "bqnbnrkr/pppppppp/8/8/8/8/PPPPPPPP/BQNBNRKR w KQkq - 0 1"},
  };
  char text[FEN_CAPACITY];
  for (const auto& c : cases) {
    ASSERT_TRUE(chess960_start_fen(c.n, text)) << c.n;
    EXPECT_STREQ(text, c.fen) << c.n;
  }
  for (int n : {-1, 960, 100000}) EXPECT_FALSE(chess960_start_fen(n, text)) << n;
}

// Every number gives its own legal start: bishops on both colours, the king
// between the rooks, and every one read back as it was written.
TEST(Chess960, EveryStartPositionIsDistinctAndSound) {
  GlobalStateGuard guard;
  std::set<std::string> seen;
  char text[FEN_CAPACITY];
  for (int n = 0; n < 960; ++n) {
    ASSERT_TRUE(chess960_start_fen(n, text));
    const std::string fen = text;
    const std::string rank = fen.substr(fen.rfind('/') + 1, 8);
    EXPECT_NE(rank.find('B') % 2, rank.rfind('B') % 2) << n << " " << rank;
    const size_t king = rank.find('K');
    EXPECT_LT(rank.find('R'), king) << n;
    EXPECT_GT(rank.rfind('R'), king) << n;
    EXPECT_TRUE(seen.insert(rank).second) << n << " repeats " << rank;
    ASSERT_TRUE(set_position_from_fen(text, true)) << text;
    EXPECT_EQ(written_fen(), text);
  }
}

// The castling field as read (Shredder-FEN, X-FEN, refused) and as written
// back in X-FEN.
TEST(Chess960, CastlingFieldsReadAndWritten) {
  GlobalStateGuard guard;
  const struct {
    const char* fen;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
       "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1"},
      {"rkr5/8/8/8/8/8/8/RKR5 b Cc - 3 20", "rkr5/8/8/8/8/8/8/RKR5 b Kk - 3 1"},
      // Two rooks on one side of the king: the inner one needs its file.
      {"1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w Gg - 0 1",
       "1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w Gg - 0 1"},
      {"1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w KQkq - 0 1",
       "1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w KQkq - 0 1"},
      {"4k3/8/8/8/8/8/8/RRK5 w B - 0 1", "4k3/8/8/8/8/8/8/RRK5 w B - 0 1"},
      {"4k3/8/8/8/8/8/8/RRK5 w A - 0 1", "4k3/8/8/8/8/8/8/RRK5 w Q - 0 1"},
      {"4k3/8/8/8/8/8/8/RK5R w - - 0 1", "4k3/8/8/8/8/8/8/RK5R w - - 0 1"},
      {"4k3/8/8/8/8/8/8/RK5R w HH - 0 1", nullptr},   // one right twice
      {"4k3/8/8/8/8/8/8/RK5R w AHQ - 0 1", nullptr},  // Q is A again
      {"4k3/8/8/8/8/8/8/RK5R w G - 0 1", nullptr},    // no rook on g1
      {"4k3/8/8/8/8/8/8/RK5R w B - 0 1", nullptr},    // the king's own file
      {"4k3/8/8/8/8/8/K7/R6R w H - 0 1", nullptr},    // king off its rank
      {"4k3/8/8/8/8/8/8/RK5R w h - 0 1", nullptr},    // no black rook there
      {"4k3/8/8/8/8/8/8/RK5R w X - 0 1", nullptr},
  };
  for (const auto& c : cases) {
    setup_new_game();
    const bool read = set_position_from_fen(c.fen, true);
    if (c.written == nullptr) {
      EXPECT_FALSE(read) << c.fen;
      EXPECT_EQ(pos.chess960, 0) << c.fen;  // left as it was
      continue;
    }
    ASSERT_TRUE(read) << c.fen;
    EXPECT_EQ(written_fen(), c.written) << c.fen;
  }
}

// The standard game's reader is as it was: file letters are no castling
// field there, and its writer gives the standard letters.
TEST(Chess960, StandardGameKeepsItsCastlingField) {
  GlobalStateGuard guard;
  EXPECT_FALSE(set_position_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"));
  ASSERT_TRUE(set_position_from_fen("r3k2r/8/8/8/8/8/8/R3K2R b Kq - 4 30"));
  EXPECT_EQ(pos.chess960, 0);
  EXPECT_EQ(written_fen(), "r3k2r/8/8/8/8/8/8/R3K2R b Kq - 4 1");
  const std::vector<std::string> legal = legal_texts();
  EXPECT_NE(std::find(legal.begin(), legal.end(), "e8c8"), legal.end());
  EXPECT_EQ(std::find(legal.begin(), legal.end(), "e8g8"), legal.end());
}

// One position in both forms of the field: the same key and the same moves.
// The same placement with another castling rook is another position.
TEST(Chess960, KeysFollowTheRightsAndTheirRookFiles) {
  GlobalStateGuard guard;
  ASSERT_TRUE(set_position_from_fen("rk5r/8/8/8/8/8/8/RK5R w KQkq - 0 1", true));
  const HashKey xfen = pos.pos_key;
  const std::vector<std::string> moves = legal_texts();
  ASSERT_TRUE(set_position_from_fen("rk5r/8/8/8/8/8/8/RK5R w HAha - 0 1", true));
  EXPECT_EQ(pos.pos_key, xfen);
  EXPECT_EQ(legal_texts(), moves);

  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/RRK5 w A - 0 1", true));
  const HashKey outer = pos.pos_key;
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/RRK5 w B - 0 1", true));
  EXPECT_NE(pos.pos_key, outer);
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/RRK5 w - - 0 1", true));
  EXPECT_NE(pos.pos_key, outer);
}

// Castling moves as the board names them (king takes its own rook), which
// are legal, and what each leaves on the board.
TEST(Chess960, CastlingByTheRule) {
  GlobalStateGuard guard;
  const struct {
    const char* fen;
    const char* move;
    bool legal;
    const char* after;  // the placement and rights after it, when legal
  } cases[] = {
      // King already on its target: only the rook moves.
      {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1h1", true, "4k3/8/8/8/8/8/8/R4RK1 b - -"},
      {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", "g1a1", true, "4k3/8/8/8/8/8/8/2KR3R b - -"},
      // King and rook swap cells.
      {"3k4/8/8/8/8/8/8/4RKR1 w GE - 0 1", "f1g1", true, "3k4/8/8/8/8/8/8/4RRK1 b - -"},
      {"2rkr3/2p1p3/8/8/8/8/2P1P3/2RKR3 w ECec - 0 1", "d1c1", true,
       "2rkr3/2p1p3/8/8/8/8/2P1P3/2KRR3 b kq -"},
      {"2rkr3/2p1p3/8/8/8/8/2P1P3/2RKR3 b ECec - 0 1", "d8e8", true,
       "2r2rk1/2p1p3/8/8/8/8/2P1P3/2RKR3 w KQ -"},
      // The king may not cross an attacked cell, nor stand or land on one.
      {"4r1k1/8/8/8/8/8/8/RK5R w HA - 0 1", "b1h1", false, nullptr},
      {"4r1k1/8/8/8/8/8/8/RK5R w HA - 0 1", "b1a1", true, "4r1k1/8/8/8/8/8/8/2KR3R b - -"},
      {"6k1/8/8/8/8/8/8/RK2r3 w A - 0 2", "b1a1", false, nullptr},    // the rook would cover
      {"4k3/8/8/8/8/8/8/qRK5 w B - 0 1", "c1b1", false, nullptr},     // uncovers the queen
      {"4k3/8/8/8/8/8/6r1/RK5R w HA - 0 1", "b1h1", false, nullptr},  // lands attacked
      // Cells either piece passes must be empty but for the two pieces.
      {"4k3/8/8/8/8/8/8/RRK5 w B - 0 1", "c1b1", true, "4k3/8/8/8/8/8/8/R1KR4 b - -"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen, true)) << c.fen;
    const std::vector<std::string> legal = legal_texts();
    const bool found = std::find(legal.begin(), legal.end(), c.move) != legal.end();
    EXPECT_EQ(found, c.legal) << c.fen << " " << c.move;
    if (!found || c.after == nullptr) continue;
    ASSERT_TRUE(play_game_move(c.move));
    const std::string fen = written_fen();
    EXPECT_EQ(fen.substr(0, std::strlen(c.after)), c.after) << c.fen << " " << c.move;
  }
  // Blocked: a piece on a cell the rook passes.
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/RRK5 w A - 0 1", true));
  for (const std::string& m : generated_texts()) EXPECT_NE(m, "c1a1");
}

// Every castling of these positions, made and taken back, leaves the
// position exactly as it was; made, its key is the key from scratch.
TEST(Chess960, CastlingMadeAndTakenBack) {
  GlobalStateGuard guard;
  const char* const fens[] = {
      "4k3/8/8/8/8/8/8/R5KR w HA - 0 1",      "3k4/8/8/8/8/8/8/4RKR1 w GE - 0 1",
      "2rkr3/8/8/8/8/8/8/2RKR3 b ECec - 0 1", "rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1",
      "4k3/8/8/8/8/8/8/RRK5 w B - 0 1",       "5rkr/8/8/8/8/8/8/5RKR b HFhf - 0 1",
  };
  for (const char* fen : fens) {
    ASSERT_TRUE(set_position_from_fen(fen, true)) << fen;
    MoveList list;
    generate_moves(list.moves, list.count);
    int castlings = 0;
    for (int i = 0; i < list.count; ++i) {
      if (list.moves[i].castle_kind == NO_CASTLE) continue;
      ++castlings;
      const Position before = pos;
      const Undo undo = make_move(list.moves, i);
      EXPECT_TRUE(sets_match_cells(pos)) << fen;
      EXPECT_EQ(pos.pos_key, full_key()) << fen << " " << move_text(list.moves[i]);
      unmake_move(list.moves, i, undo);
      EXPECT_TRUE(same_position(pos, before)) << fen << " " << move_text(list.moves[i]);
    }
    EXPECT_GT(castlings, 0) << fen;
  }
}

struct PerftCase {
  const char* fen;
  std::vector<int64_t> leaves;  // a reference engine's leaf counts for depths 1, 2, ...
};

// Counts of stockfish's "go perft" with UCI_Chess960 set.
const PerftCase PERFT_CASES[] = {
    // Start positions.
    {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1", {20, 400, 9006, 201143}},
    {"nrqbkrbn/pppppppp/8/8/8/8/PPPPPPPP/NRQBKRBN w KQkq - 0 1", {18, 324, 6656, 136027}},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
    {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
     {21, 528, 12189, 326672, 8146062}},
    // Castling across attacked cells, and a rook that would cover or uncover.
    {"4r1k1/8/8/8/8/8/8/RK5R w HA - 0 1", {24, 333, 7791, 114483, 2819419}},
    {"4k3/8/8/8/8/8/8/qRK5 w B - 0 1", {4, 65, 876, 19079, 256258}},
    // The king already on its target; king and rook on adjacent or swapped cells.
    {"4k3/8/8/8/8/8/8/R5KR w HA - 0 1", {25, 106, 2929, 16219, 471082}},
    {"3k4/8/8/8/8/8/8/4RKR1 w GE - 0 1", {24, 76, 1933, 9963, 276898}},
    {"2rkr3/8/8/8/8/8/8/2RKR3 w ECec - 0 1", {20, 330, 6753, 135047, 2912477}},
    {"rkr5/8/8/8/8/8/8/RKR5 b CAca - 0 1", {20, 328, 6855, 138584, 3021508}},
    {"5rkr/8/8/8/8/8/8/5RKR w HFhf - 0 1", {20, 329, 6961, 142655, 3126967}},
    {"rk5r/8/8/8/8/8/8/RK5R w AHah - 0 1", {24, 479, 11099, 242723, 5689344}},
    // Inner rooks named by their files, in both fields.
    {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", {25, 525, 12297, 272627, 6457234}},
    {"1r2k1rr/pppppppp/8/8/8/8/PPPPPPPP/1R2K1RR w Gg - 0 1", {23, 529, 12035, 273762, 6207629}},
    {"r1k1r2q/p1ppp1pp/8/8/8/8/P1PPP1PP/R1K1R2Q b KQkq - 0 1", {23, 522, 12333, 285754, 7096972}},
    {"4k3/8/8/8/8/8/8/RRK5 w B - 0 1", {19, 83, 2154, 12199}},
};

TEST(Chess960, PerftAgreesWithTheReference) {
  GlobalStateGuard guard;
  for (const PerftCase& c : PERFT_CASES) {
    int64_t cumulative = 0;
    for (size_t d = 0; d < c.leaves.size() && c.leaves[d] <= NODE_BUDGET; ++d) {
      cumulative += c.leaves[d];
      ASSERT_TRUE(set_position_from_fen(c.fen, true)) << c.fen;
      const Position before = pos;
      perft_nodes = 0;
      perft(static_cast<int>(d + 1));
      EXPECT_EQ(perft_nodes, cumulative) << c.fen << " depth " << d + 1;
      EXPECT_TRUE(same_position(pos, before)) << c.fen;
    }
  }
}

}  // namespace
