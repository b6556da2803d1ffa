// Attack tests and the legality of moves just made.
#include <gtest/gtest.h>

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
        EXPECT_EQ(trial_legal(list.moves, i), want) << k.fen << " " << text;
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
  play_move(list, 0);
  EXPECT_TRUE(leaves_king_safe(list, 0));
  for (int kind : {5, 6, 100, 255}) {
    list[0].castle_kind = static_cast<uint8_t>(kind);
    EXPECT_FALSE(leaves_king_safe(list, 0)) << kind;
  }
  list[0].castle_kind = 0;
  undo_move(list, 0);
}

}  // namespace
