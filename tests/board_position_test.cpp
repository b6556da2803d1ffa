// The position of a new game, the piece list, and the diagram.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

// Captures what print_diagram writes by handing it an in-memory stream, so that the test can
// compare the whole text with one string.
std::string diagram(int side) {
  char* text = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&text, &size);
  print_diagram(stream, side);
  // The stream must be closed before text and size are read: open_memstream sets them only on a
  // flush or close. The buffer then belongs to the caller, hence the copy into out and the free.
  std::fclose(stream);
  std::string out(text, size);
  std::free(text);
  return out;
}

// Pins the cell numbering that the other tables rely on. Ranks are 12 cells apart and a1 is 26, so
// a cell is 26 + 12 * rank + file, both counted from 0: e8 is 26 + 84 + 4 = 114.
TEST(Position, NewGame) {
  ensure_keys_drawn();
  setup_new_game();
  EXPECT_EQ(pos.occupant_count, 32);
  EXPECT_EQ(pos.occupants[1], 26);  // a1
  EXPECT_EQ(pos.occupants[8], 33);  // h1
  // Slots follow the cells upwards: 1 to 8 for rank 1, then 9, 17 and 25 as the first slots of
  // ranks 2, 7 and 8. So e1 has slot 5 and e8 has slot 25 + 4 = 29.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(pos.occupants[9 + i], 38 + i);    // the white pawns a2..h2
    EXPECT_EQ(pos.occupants[17 + i], 98 + i);   // the black pawns a7..h7
    EXPECT_EQ(pos.occupants[25 + i], 110 + i);  // a8..h8
  }
  EXPECT_EQ(pos.slot_of[30], 5);
  EXPECT_EQ(pos.slot_of[114], 29);
  // Slot 0 means "no piece here", for the frame as well as for empty cells, which is why the list
  // starts at slot 1. On an occupied cell slot_of and occupants must be inverses.
  for (int c = 0; c < BOARD_CELLS; ++c) {
    EXPECT_EQ(pos.touches[c], 0);
    if (!is_playing_cell(c)) {
      EXPECT_EQ(pos.cells[c], OFFBOARD) << c;
      EXPECT_EQ(pos.slot_of[c], 0) << c;
    } else if (pos.cells[c] == EMPTY) {
      EXPECT_EQ(pos.slot_of[c], 0) << c;
    } else {
      EXPECT_EQ(pos.occupants[pos.slot_of[c]], c) << c;
    }
  }
  EXPECT_EQ(pos.to_move, WHITE);
  EXPECT_EQ(pos.ep_target, 0);
  EXPECT_EQ(pos.white_king, 30);
  EXPECT_EQ(pos.black_king, 114);
  EXPECT_EQ(pos.phase_pieces, 14);
  EXPECT_EQ(pos.key_history_len, 0);
  // The current key already stands in entry 0 although the length is 0.
  EXPECT_EQ(pos.key_history[0], pos.pos_key);
  EXPECT_EQ(pos.pos_key, full_key());
}

// setup_new_game leaves cur_ply and quiet_plies_at alone.
TEST(Position, NewGameKeepsThePlyTables) {
  // Values other than zero, so that a reset by setup_new_game would show.
  pos.cur_ply = 4;
  pos.quiet_plies_at[3] = 17;
  setup_new_game();
  EXPECT_EQ(pos.cur_ply, 4);
  EXPECT_EQ(pos.quiet_plies_at[3], 17);
  // pos is shared by the tests and setup_new_game does not reset cur_ply, so it is put back by
  // hand.
  pos.cur_ply = 0;
}

TEST(Position, RebuildMakesTheListCompactAfterACapture) {
  ensure_keys_drawn();
  setup_new_game();
  for (const char* m : {"e2e4", "d7d5", "e4d5"}) ASSERT_TRUE(play_game_move(m));
  EXPECT_EQ(pos.occupant_count, 31);
  int previous = 0;
  // Starting from 0, the strict comparison also rejects a zero entry and a cell listed twice.
  for (int s = 1; s <= pos.occupant_count; ++s) {
    const int c = pos.occupants[s];
    EXPECT_GT(c, previous) << "slot " << s;  // ascending, no hole
    EXPECT_EQ(pos.slot_of[c], s);
    previous = c;
  }
  // The capturing pawn held slot 13 on e2 in the new game, so 16 shows that slots are renumbered
  // by cell.
  EXPECT_EQ(pos.slot_of[cell_of(3, 4)], 16);  // d5, after rank 1 and the seven pawns left on rank 2
}

TEST(Position, DiagramFromBothSides) {
  ensure_keys_drawn();
  setup_new_game();
  const std::string rule = "  +----+----+----+----+----+----+----+----+\n";
  const std::string white = rule + "8 | *R | *N | *B | *Q | *K | *B | *N | *R |\n" + rule +
                            "7 | *P | *P | *P | *P | *P | *P | *P | *P |\n" + rule +
                            "6 |    |    |    |    |    |    |    |    |\n" + rule +
                            "5 |    |    |    |    |    |    |    |    |\n" + rule +
                            "4 |    |    |    |    |    |    |    |    |\n" + rule +
                            "3 |    |    |    |    |    |    |    |    |\n" + rule +
                            "2 |  P |  P |  P |  P |  P |  P |  P |  P |\n" + rule +
                            "1 |  R |  N |  B |  Q |  K |  B |  N |  R |\n" + rule +
                            "\n     a    b    c    d    e    f    g    h\n\n";
  EXPECT_EQ(diagram(WHITE), white);
  // 3 & 1 is 1, which selects White's view.
  EXPECT_EQ(diagram(3), white);  // only the lowest bit counts
  // Black's view turns the board by half a circle: ranks and files both run backwards, so the king
  // stands left of the queen.
  const std::string black = rule + "1 |  R |  N |  B |  K |  Q |  B |  N |  R |\n" + rule +
                            "2 |  P |  P |  P |  P |  P |  P |  P |  P |\n" + rule +
                            "3 |    |    |    |    |    |    |    |    |\n" + rule +
                            "4 |    |    |    |    |    |    |    |    |\n" + rule +
                            "5 |    |    |    |    |    |    |    |    |\n" + rule +
                            "6 |    |    |    |    |    |    |    |    |\n" + rule +
                            "7 | *P | *P | *P | *P | *P | *P | *P | *P |\n" + rule +
                            "8 | *R | *N | *B | *K | *Q | *B | *N | *R |\n" + rule +
                            "\n     h    g    f    e    d    c    b    a\n\n";
  EXPECT_EQ(diagram(BLACK), black);
}

}  // namespace

namespace {

// position_ok holds along random games, made and taken back, and finds each
// kind of disagreement between the representations.
TEST(PositionOk, AgreesAndFindsEachDisagreement) {
  std::mt19937 random(11);
  for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                          "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"}) {
    ASSERT_TRUE(set_position_from_fen(fen));
    // A false return from play_random_legal ends the walk before 80 plies. The fixed seed makes a
    // failing game repeatable.
    for (int ply = 0; ply < 80 && play_random_legal(random); ++ply)
      ASSERT_TRUE(position_ok()) << fen << " ply " << ply;
  }
  // Each damage function changes the global pos in one representation and leaves the others as
  // they were, so position_ok can notice it only by comparing them.
  struct Case {
    const char* what;
    void (*damage)();
  } cases[] = {
      {"a set without its piece", [] { pos.piece_sets[W_KNIGHT] ^= cell_bit(G1); }},
      {"occupied without a piece", [] { pos.occupied ^= cell_bit(E4); }},
      {"a piece on a cell without its slot", [] { pos.slot_of[G1] = 0; }},
      {"a slot pointing elsewhere", [] { pos.occupants[pos.slot_of[G1]] = F3; }},
      {"a piece moved on the cells alone",
       [] {
         // The knight is copied before g1 is emptied. The sets and the piece list still place it
         // on g1.
         pos.cells[F3] = pos.cells[G1];
         pos.cells[G1] = EMPTY;
       }},
      {"the king cell wrong", [] { pos.white_king = D1; }},
      {"the key wrong", [] { pos.pos_key.low ^= 1; }},
      {"the side to move not in the key", [] { pos.to_move ^= 1; }},
      {"the frame written", [] { pos.cells[0] = EMPTY; }},
  };
  for (const Case& c : cases) {
    // Damage stays in pos, so each case starts from a fresh position. It is checked as sound
    // first, so that the refusal below can only come from the damage.
    ASSERT_TRUE(set_position_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
    ASSERT_TRUE(position_ok());
    c.damage();
    EXPECT_FALSE(position_ok()) << c.what;
  }
}

}  // namespace
