// Attack tests and the legality of moves just made.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

int square(const char* name) { return cell_of(name[0] - 'a', name[1] - '1'); }

TEST(Attacks, InitialPosition) {
  ensure_keys_drawn();
  setup_new_game();
  for (int file = 0; file < 8; ++file) {
    EXPECT_FALSE(attacked_by(cell_of(file, 2), BLACK)) << file;
    EXPECT_TRUE(attacked_by(cell_of(file, 2), WHITE)) << file;  // every rank-3 cell
    EXPECT_FALSE(attacked_by(cell_of(file, 3), WHITE)) << file;
    EXPECT_FALSE(attacked_by(cell_of(file, 3), BLACK)) << file;
    EXPECT_TRUE(attacked_by(cell_of(file, 5), BLACK)) << file;
  }
  EXPECT_FALSE(mover_in_check());
  // Only the lowest bit of the colour counts.
  EXPECT_TRUE(attacked_by(square("e3"), 3));
  EXPECT_FALSE(attacked_by(square("e3"), 2));
}

TEST(Attacks, ByPiece) {
  struct Case {
    const char* fen;
    const char* cell;
    int colour;
    bool attacked;
  };
  const Case cases[] = {
      // Pawns attack forwards diagonally only.
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "c5", WHITE, true},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "e5", WHITE, true},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d5", WHITE, false},
      {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "c3", WHITE, false},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "c4", BLACK, true},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "e4", BLACK, true},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "e6", BLACK, false},
      {"4k3/8/8/3p4/8/8/8/4K3 w - - 0 1", "d4", BLACK, false},
      // Sliders, blocked by any piece, the attacked cell's content ignored.
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a8", WHITE, true},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "d1", WHITE, true},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "f1", WHITE, true},   // by the king only
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "g1", WHITE, false},  // the king blocks the rook
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "b2", WHITE, false},
      {"4k3/8/8/8/8/p7/8/R3K3 w - - 0 1", "a4", WHITE, false},
      {"4k3/8/8/8/8/p7/8/R3K3 w - - 0 1", "a3", WHITE, true},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "h8", WHITE, true},
      {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", "a2", WHITE, false},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "h8", WHITE, true},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "a7", WHITE, true},
      {"4k3/8/8/8/8/8/8/Q3K3 w - - 0 1", "b3", WHITE, false},
      {"4k3/8/8/8/8/8/8/Q3K3 b - - 0 1", "h8", BLACK, false},
      // Knights: all eight jumps, and none beyond them.
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "b5", WHITE, true},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "e2", WHITE, true},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "c6", WHITE, true},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "f3", WHITE, true},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "d6", WHITE, false},
      {"4k3/8/8/8/3N4/8/8/4K3 w - - 0 1", "e5", WHITE, false},
      // A knight at the edge: the jumps onto the frame find nothing.
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "b3", WHITE, true},
      {"4k3/8/8/8/8/8/8/N3K3 w - - 0 1", "c2", WHITE, true},
      // The king counts as an attacker of the cells next to it.
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "d8", BLACK, true},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "c8", BLACK, false},
      // A rook does not attack along a diagonal, nor a bishop along a line.
      {"4k3/8/8/8/8/8/1r6/4K3 w - - 0 1", "a1", BLACK, false},
      {"4k3/8/8/8/8/8/1b6/4K3 w - - 0 1", "b1", BLACK, false},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    EXPECT_EQ(attacked_by(square(k.cell), k.colour), k.attacked) << k.fen << " " << k.cell;
  }
}

TEST(Legality, WhichMovesPass) {
  struct Case {
    const char* fen;
    std::vector<std::string> legal;    // must be legal
    std::vector<std::string> illegal;  // generated but refused
  };
  const Case cases[] = {
      // A bishop covering f1 stops the king side, one covering b1 does not stop the queen side.
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1", "e1c1"}, {}},
      {"r3k2r/8/8/8/8/7b/8/R3K2R w KQkq - 0 1", {"e1c1"}, {"e1g1", "e1f1"}},
      {"r3k2r/8/8/8/8/8/b7/R3K2R w KQkq - 0 1", {"e1c1", "e1g1"}, {}},
      {"r3k2r/8/8/8/8/8/3b4/R3K2R w KQkq - 0 1", {}, {"e1g1", "e1c1"}},  // check
      {"r3k2r/8/8/8/8/8/5b2/R3K2R w KQkq - 0 1", {}, {"e1g1", "e1c1"}},  // covers g1 and e1
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8", "e8c8"}, {}},
      {"r3k2r/8/1B6/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8"}, {"e8c8"}},  // b6 covers d8
      {"r3k2r/8/8/8/8/8/8/1R2K2R b Kkq - 0 1", {"e8g8", "e8c8"}, {}},  // b8 covered
      // Capture or block the checker; a pinned piece stays on its line.
      {"4k3/8/8/8/8/8/3q4/4K3 w - - 0 1", {"e1d2", "e1f1"}, {"e1d1", "e1e2", "e1f2"}},
      {"4k3/8/8/8/7b/8/3Q4/4K3 w - - 0 1", {"d2f2"}, {"d2e2", "d2d3", "d2g5"}},
      {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", {"e2e7", "e2e5"}, {"e2d2", "e2f2"}},
      // The kings may not stand side by side.
      {"8/8/8/3k4/8/3K4/8/8 w - - 0 1", {"d3c3", "d3e3"}, {"d3d4", "d3c4", "d3e4"}},
      // An en-passant capture that bares the king along the rank.
      {"8/8/8/KPp4r/8/8/8/7k w - c6 0 1", {"b5b6"}, {"b5c6"}},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    MoveList list;
    generate_moves(list.moves, list.count);
    auto check = [&](const std::string& text, bool want) {
      for (int i = 0; i < list.count; ++i) {
        if (move_text(list.moves[i]) != text) continue;
        EXPECT_EQ(try_move(list.moves, i), want) << k.fen << " " << text;
        return;
      }
      ADD_FAILURE() << k.fen << ": " << text << " not generated";
    };
    for (const std::string& t : k.legal) check(t, true);
    for (const std::string& t : k.illegal) check(t, false);
  }
}

TEST(Legality, CastleKindsBeyondFourAreNeverLegal) {
  ensure_keys_drawn();
  setup_new_game();
  Move list[1];
  ASSERT_TRUE(generated_move("g1f3", list[0]));
  const Undo undo = make_move(list, 0);
  EXPECT_TRUE(leaves_king_safe(list, 0));
  for (int kind : {5, 6, 100, 255}) {
    list[0].castle_kind = static_cast<uint8_t>(kind);
    EXPECT_FALSE(leaves_king_safe(list, 0)) << kind;
  }
  list[0].castle_kind = 0;
  unmake_move(list, 0, undo);
}

// The test before the move must agree with making it and asking
// leaves_king_safe, for every move of every position of long random games,
// checks and pins included; and the attack test on the sets must agree with
// the one on the cells for every cell and colour.
TEST(Legality, BeforeTheMoveAgreesWithAfterIt) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
      "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
      "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
      "6qk/6qq/qqqqqq2/8/8/QQQQQQQQ/8/Q3K3 w - - 0 1",
  };
  std::mt19937 random(2024);
  int checked = 0, in_check_nodes = 0;
  for (const char* fen : starts) {
    for (int game = 0; game < 6; ++game) {
      ASSERT_TRUE(set_position_from_fen(fen)) << fen;
      for (int ply = 0; ply < 120; ++ply) {
        const int king = pos.to_move == WHITE ? pos.white_king : pos.black_king;
        const bool in_check = mover_in_check();
        in_check_nodes += in_check;
        ASSERT_EQ(mover_in_check_on_sets(), in_check) << fen << " ply " << ply;
        for (int c = A1; c <= H8; ++c) {
          if (!is_playing_cell(c)) continue;
          for (int colour : {WHITE, BLACK}) {
            ASSERT_EQ(attacked_on_sets(c, colour), attacked_by(c, colour))
                << fen << " ply " << ply << " cell " << c << " colour " << colour;
          }
        }
        MoveList list;
        generate_moves(list.moves, list.count);
        std::vector<int> legal;
        for (int i = 0; i < list.count; ++i) {
          const Position before = pos;
          const bool early = legal_before_move(list.moves[i], king, in_check);
          ASSERT_TRUE(same_position(pos, before, HISTORY_CAPACITY));
          const bool late = try_move(list.moves, i);
          ASSERT_EQ(early, late) << fen << " move " << move_text(list.moves[i]);
          if (late) legal.push_back(i);
          ++checked;
        }
        if (legal.empty() || pos.key_history_len >= 200) break;
        Move m[1] = {list.moves[legal[random() % legal.size()]]};
        play_move(m, 0);
        rebuild_occupants();
      }
    }
  }
  EXPECT_GT(in_check_nodes, 20);
  EXPECT_GT(checked, 10000);
}

}  // namespace
