// Move generation: the fixed order, captures-only mode, pawns, castling, the
// piece list's slots, and the list's capacity.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

using Texts = std::vector<std::string>;

// Texts of the generated moves that leave from the given square.
Texts moves_from(const char* square, bool captures_only = false) {
  Texts out;
  for (const std::string& t : generated_texts(captures_only))
    if (t.compare(0, 2, square) == 0) out.push_back(t);
  return out;
}

class MoveGen : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    setup_new_game();
  }
};

TEST_F(MoveGen, InitialPositionOrder) {
  const Texts expected = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a4", "a2a3", "b2b4",
                          "b2b3", "c2c4", "c2c3", "d2d4", "d2d3", "e2e4", "e2e3",
                          "f2f4", "f2f3", "g2g4", "g2g3", "h2h4", "h2h3"};
  EXPECT_EQ(generated_texts(), expected);
  MoveList list;
  generate_moves(list.moves, list.count);
  const Move& e2e4 = list.moves[12];
  EXPECT_EQ(e2e4.from, 42);
  EXPECT_EQ(e2e4.to, 66);
  EXPECT_EQ(e2e4.captured, EMPTY);
  EXPECT_EQ(e2e4.promoted, 0);
  EXPECT_EQ(e2e4.castle_kind, 0);
  EXPECT_EQ(e2e4.ep_capture, 0);
}

TEST_F(MoveGen, BlackOrderAfterE2E4) {
  ASSERT_TRUE(play_game_move("e2e4"));
  const Texts expected = {"a7a5", "a7a6", "b7b5", "b7b6", "c7c5", "c7c6", "d7d5",
                          "d7d6", "e7e5", "e7e6", "f7f5", "f7f6", "g7g5", "g7g6",
                          "h7h5", "h7h6", "b8c6", "b8a6", "g8h6", "g8f6"};
  EXPECT_EQ(generated_texts(), expected);
}

TEST_F(MoveGen, CapturesOnlyInInitialPositionGivesNothing) {
  EXPECT_TRUE(generated_texts(true).empty());
}

// A list that already holds moves is appended to, not overwritten.
TEST_F(MoveGen, AppendsAfterTheGivenCount) {
  MoveList list;
  generate_moves(list.moves, list.count);
  ASSERT_EQ(list.count, 20);
  generate_moves(list.moves, list.count);
  ASSERT_EQ(list.count, 40);
  // captured_slot is left unset by the generator, so compare the other six bytes.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(std::memcmp(&list.moves[i], &list.moves[i + 20], 6), 0) << i;
}

struct OrderCase {
  const char* fen;
  const char* from;  // only the moves from this square are compared
  bool captures_only;
  Texts expected;
};

TEST_F(MoveGen, PieceOrders) {
  const OrderCase cases[] = {
      // Promotion by capture before the step, four pieces each, queen first.
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       "b7",
       false,
       {"b7a8q", "b7a8r", "b7a8n", "b7a8b", "b7b8q", "b7b8r", "b7b8n", "b7b8b"}},
      {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
       "b7",
       true,
       {"b7a8q", "b7a8r", "b7a8n", "b7a8b", "b7b8q", "b7b8r", "b7b8n", "b7b8b"}},
      // Black promotes downwards: capture at -13, at -11, then the step.
      {"4k3/8/8/8/8/8/1p6/R1N1K3 b - - 0 1",
       "b2",
       false,
       {"b2a1q", "b2a1r", "b2a1n", "b2a1b", "b2c1q", "b2c1r", "b2c1n", "b2c1b", "b2b1q", "b2b1r",
        "b2b1n", "b2b1b"}},
      // White pawn: double step, capture towards h, towards a, en passant, single step.
      {"4k3/8/8/8/8/p1p5/1P6/4K3 w - - 0 1", "b2", false, {"b2b4", "b2c3", "b2a3", "b2b3"}},
      {"4k3/8/8/8/8/p1p5/1P6/4K3 w - - 0 1", "b2", true, {"b2c3", "b2a3"}},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", "d5", false, {"d5e6", "d5d6"}},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", "f5", false, {"f5e6", "f5f6"}},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", "d5", true, {"d5e6"}},
      {"4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1", "f5", true, {"f5e6"}},
      {"4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1", "d4", false, {"d4e3", "d4d3"}},
      {"4k3/8/8/8/3pPp2/8/8/4K3 b - e3 0 1", "f4", false, {"f4e3", "f4f3"}},
      // A blocked pawn has no steps; a pawn blocked two cells ahead has no double step.
      {"4k3/8/8/8/8/1n6/1P6/4K3 w - - 0 1", "b2", false, {}},
      {"4k3/8/8/8/1n6/8/1P6/4K3 w - - 0 1", "b2", false, {"b2b3"}},
      // Knight offsets +10, -10, +14, -14, +23, -23, +25, -25.
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1",
       "d4",
       false,
       {"d4b5", "d4f3", "d4f5", "d4b3", "d4c6", "d4e2", "d4e6", "d4c2"}},
      // King steps +13, -13, +11, -11, +12, -12, +1, -1, own pieces skipped.
      {"4k3/8/8/8/3K4/2P5/8/8 w - - 0 1",
       "d4",
       false,
       {"d4e5", "d4c5", "d4e3", "d4d5", "d4d3", "d4e4", "d4c4"}},
      // Bishop rays +13, -13, +11, -11, nearest first, stopping at captures.
      {"4k3/8/8/8/8/2p5/1B6/4K3 w - - 0 1", "b2", false, {"b2c3", "b2a1", "b2a3", "b2c1"}},
      // Rook rays +12, -12, +1, -1; in captures-only mode the ray runs on to the capture.
      {"4k3/8/8/8/8/8/8/R3K1r1 w - - 0 1",
       "a1",
       false,
       {"a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1"}},
      {"3k4/8/8/8/8/8/8/R3K1r1 w - - 0 1", "e1", true, {}},
      {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1", true, {"a1a8"}},
      // Queen: the four diagonals, then the four lines.
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1",
       "a1",
       false,
       {"a1b2", "a1c3", "a1d4", "a1e5", "a1f6", "a1g7", "a1h8", "a1a2", "a1a3", "a1a4", "a1a5",
        "a1a6", "a1a7", "a1a8", "a1b1", "a1c1", "a1d1"}},
  };
  for (const OrderCase& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    EXPECT_EQ(moves_from(k.from, k.captures_only), k.expected) << k.fen << " from " << k.from;
  }
}

TEST_F(MoveGen, EnPassantAndPromotionFields) {
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/3PpP2/8/8/8/4K3 w - e6 0 1"));
  MoveList list;
  generate_moves(list.moves, list.count);
  int ep_moves = 0;
  for (int i = 0; i < list.count; ++i) {
    const Move& m = list.moves[i];
    if (m.to != cell_of(4, 5)) continue;
    ++ep_moves;
    EXPECT_EQ(m.ep_capture, 1);
    EXPECT_EQ(m.captured, B_PAWN);
    EXPECT_EQ(m.promoted, 0);
  }
  EXPECT_EQ(ep_moves, 2);

  ASSERT_TRUE(set_position_from_fen("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
  list.count = 0;
  generate_moves(list.moves, list.count);
  const int32_t promoted[4] = {W_QUEEN, W_ROOK, W_KNIGHT, W_BISHOP};
  int n = 0;
  for (int i = 0; i < list.count; ++i) {
    const Move& m = list.moves[i];
    if (m.from != cell_of(1, 6)) continue;
    EXPECT_EQ(m.promoted, promoted[n % 4]);
    EXPECT_EQ(m.captured, n < 4 ? B_ROOK : EMPTY);
    EXPECT_EQ(m.ep_capture, 0);
    ++n;
  }
  EXPECT_EQ(n, 8);
}

TEST_F(MoveGen, Castling) {
  struct Case {
    const char* fen;
    const char* moves_before;  // game moves played first, blank-separated
    bool king_side, queen_side;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", true, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", true, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", "", false, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1", "", true, false},
      // Generated even in check: legality is settled later.
      {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQ - 0 1", "", true, true},
      // Any piece between blocks; b1 counts for the queen side.
      {"r3k2r/8/8/8/8/8/8/RN2K2R w KQkq - 0 1", "", true, false},
      {"r3k2r/8/8/8/8/8/8/R3KB1R w KQkq - 0 1", "", false, true},
      // A rook that left and came back forbids it.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h2 a8b8 h2h1 b8a8", false, true},
      // So does a king that left and came back.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1d1 a8b8 d1e1 b8a8", false, false},
      // A rook captured on its home cell: the cell holds another piece.
      {"r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1", "g2h1", false, true},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    std::string moves = k.moves_before;
    for (size_t at = 0; at < moves.size();) {
      size_t end = moves.find(' ', at);
      if (end == std::string::npos) end = moves.size();
      const std::string one = moves.substr(at, end - at);
      ASSERT_TRUE(play_game_move(one.c_str())) << k.fen << " " << one;
      at = end + 1;
    }
    const bool white = pos.to_move == WHITE;
    const char* king_side = white ? "e1g1" : "e8g8";
    const char* queen_side = white ? "e1c1" : "e8c8";
    MoveList list;
    generate_moves(list.moves, list.count);
    bool ks = false, qs = false;
    for (int i = 0; i < list.count; ++i) {
      const Move& m = list.moves[i];
      const std::string text = move_text(m);
      if (text == king_side) {
        ks = true;
        EXPECT_EQ(m.castle_kind, white ? 1 : 3);
        EXPECT_EQ(m.captured, EMPTY);
      }
      if (text == queen_side) {
        qs = true;
        EXPECT_EQ(m.castle_kind, white ? 2 : 4);
      }
    }
    EXPECT_EQ(ks, k.king_side) << k.fen << " / " << k.moves_before;
    EXPECT_EQ(qs, k.queen_side) << k.fen << " / " << k.moves_before;
    for (const std::string& t : generated_texts(true)) {
      EXPECT_NE(t, king_side);
      EXPECT_NE(t, queen_side);
    }
  }
}

// Inside a search the slots stay put: the moved piece keeps its slot, so the
// generation order follows the slots, not the cells.
TEST_F(MoveGen, VisitsPiecesInSlotOrder) {
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/R3K3 w - - 0 1"));
  Move line[2];
  ASSERT_TRUE(generated_move("a1a7", line[0]));
  play_move(line, 0);
  ASSERT_TRUE(generated_move("e8d8", line[1]));
  play_move(line, 1);
  Texts before_rebuild = generated_texts();
  ASSERT_FALSE(before_rebuild.empty());
  EXPECT_EQ(before_rebuild.front().substr(0, 2), "a7");  // the rook's slot 1 comes first
  rebuild_occupants();
  EXPECT_EQ(generated_texts().front().substr(0, 2), "e1");  // now the king's cell sorts first
}

TEST_F(MoveGen, CapturedSlotGivesNothingAndPromotedSlotMovesAsItsPiece) {
  ASSERT_TRUE(set_position_from_fen("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1"));
  Move line[1];
  ASSERT_TRUE(generated_move("a7b8q", line[0]));
  play_move(line, 0);  // the knight's slot now holds 0, the pawn's the new queen
  EXPECT_EQ(pos.occupants[line[0].captured_slot], 0);
  pos.to_move = WHITE;  // look at White's pieces again
  const Texts from_slots = generated_texts();
  rebuild_occupants();
  EXPECT_EQ(from_slots, generated_texts());
  EXPECT_FALSE(moves_from("b8").empty());
  EXPECT_EQ(moves_from("b8").front(), "b8a7");  // a queen's first open ray
}

// The generator on the sets gives the mailbox generator's moves, field for
// field, in both modes: random games through castling, en passant,
// promotions with and without capture, and checks.
TEST_F(MoveGen, SetsGiveTheSameMoves) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
      "4k3/8/8/2pP4/8/8/8/4K3 w - c6 0 1",
  };
  using Fields = std::array<uint8_t, 6>;  // captured_slot is written only by play_move
  auto fields_of = [](const Move* moves, int count) {
    std::vector<Fields> out;
    for (int i = 0; i < count; ++i) {
      const Move& m = moves[i];
      out.push_back({m.ep_capture, m.from, m.to, m.captured, m.promoted, m.castle_kind});
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  std::mt19937 random(77);
  int positions = 0;
  for (const char* fen : fens) {
    for (int game = 0; game < 30; ++game) {
      ASSERT_TRUE(set_position_from_fen(fen)) << fen;
      for (int ply = 0; ply < 120; ++ply) {
        for (bool captures_only : {false, true}) {
          MoveList mailbox, on_sets;
          generate_moves(mailbox.moves, mailbox.count, captures_only);
          generate_moves_on_sets(on_sets.moves, on_sets.count, captures_only);
          ASSERT_EQ(fields_of(on_sets.moves, on_sets.count),
                    fields_of(mailbox.moves, mailbox.count))
              << fen << " game " << game << " ply " << ply << " captures only " << captures_only;
        }
        ++positions;
        if (!play_random_legal(random)) break;
      }
    }
  }
  EXPECT_GT(positions, 5000);
}

// The list's capacity holds for the most crowded positions a side can have:
// nine queens and more. Guard entries past the capacity must stay untouched.
TEST_F(MoveGen, CrowdedPositionsStayWithinTheList) {
  struct Case {
    const char* fen;
    int legal;  // legal moves, when known
  };
  const Case cases[] = {
      {"6qk/6qq/qqqqqq2/8/8/QQQQQQQQ/8/Q3K3 w - - 0 1", -1},
      {"6qk/6qq/qqqqqq2/8/8/QQQQQQQQ/8/Q3K3 b - - 0 1", -1},
      {"1k6/8/Q1Q1Q1Q1/8/Q1Q1Q1Q1/8/Q1Q1Q1Q1/Q1Q1K2R w K - 0 1", -1},
      {"R6R/3Q4/1Q4Q1/4Q3/2Q4Q/Q4Q2/pp1Q4/kBNN1KB1 w - - 0 1", 218},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    for (bool only : {false, true}) {
      constexpr int GUARD = 64;
      static Move buffer[MOVE_LIST_CAPACITY + GUARD];
      for (bool on_sets : {false, true}) {
        std::memset(buffer, 0xA5, sizeof buffer);
        int32_t count = 0;
        if (on_sets)
          generate_moves_on_sets(buffer, count, only);
        else
          generate_moves(buffer, count, only);
        ASSERT_LE(count, MOVE_LIST_CAPACITY) << k.fen;
        const auto* bytes = reinterpret_cast<const unsigned char*>(buffer + count);
        for (size_t b = 0; b < sizeof(Move) * (MOVE_LIST_CAPACITY + GUARD - count); ++b)
          ASSERT_EQ(bytes[b], 0xA5) << k.fen << " byte " << b << " on sets " << on_sets;
      }
      if (!only && k.legal >= 0) {
        EXPECT_EQ(legal_texts().size(), size_t(k.legal)) << k.fen;
      }
    }
  }
}

// Boards no game can reach (a damaged saved game): more pieces than the
// piece list or the move list was sized for. Nothing is written past either.
TEST_F(MoveGen, OverfullBoardsStayWithinTheLists) {
  struct Case {
    int white_queens, black_queens;
    bool moves;  // whether the slotted pieces have any moves
  };
  const Case cases[] = {{30, 0, true}, {31, 1, true}, {40, 20, false}};
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    int placed_white = 0, placed_black = 0;
    for (int c = 26; c <= 117; ++c) {
      if (!is_playing_cell(c) || pos.cells[c] != EMPTY) continue;
      if (placed_white < k.white_queens) {
        pos.cells[c] = W_QUEEN;
        ++placed_white;
      } else if (placed_black < k.black_queens) {
        pos.cells[c] = B_QUEEN;
        ++placed_black;
      }
    }
    const int32_t to_move = pos.to_move;
    rebuild_occupants();
    EXPECT_LE(pos.occupant_count, 32);
    EXPECT_EQ(pos.to_move, to_move);
    constexpr int GUARD = 64;
    static Move buffer[MOVE_LIST_CAPACITY + GUARD];
    for (bool on_sets : {false, true}) {
      std::memset(buffer, 0xA5, sizeof buffer);
      int32_t count = 0;
      if (on_sets)
        generate_moves_on_sets(buffer, count);
      else
        generate_moves(buffer, count);
      // The sets hold the slotted pieces alone, so their rays pass the others.
      if (!on_sets) {
        EXPECT_EQ(count > 0, k.moves);
      }
      ASSERT_LE(count, MOVE_LIST_CAPACITY);
      const auto* bytes = reinterpret_cast<const unsigned char*>(buffer + count);
      for (size_t b = 0; b < sizeof(Move) * (MOVE_LIST_CAPACITY + GUARD - count); ++b)
        ASSERT_EQ(bytes[b], 0xA5) << "byte " << b << " on sets " << on_sets;
    }
  }
}

}  // namespace
