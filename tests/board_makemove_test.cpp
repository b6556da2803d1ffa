// Making and taking back moves: every variable kept, the incremental key and
// its castling-right rule.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/position.h"
#include "fen.h"
#include "hash/zobrist.h"
#include "support/board_util.h"

namespace {

const HashKey& piece_key(int32_t code, int cell) { return zobrist.zkey_piece[code][cell]; }

HashKey xor_of(std::initializer_list<HashKey> keys) {
  HashKey k{0, 0};
  for (const HashKey& one : keys) key_xor(k, one);
  return k;
}

// The four castling rights: key pair, king home cell, rook home cell, king code.
struct Right {
  const HashKey* keys;
  int king_cell, rook_cell;
  int32_t king;
};
Right rights(int i) {
  switch (i) {
    case 0:
      return {zobrist.zkey_wk, 30, 33, W_KING};
    case 1:
      return {zobrist.zkey_wq, 30, 26, W_KING};
    case 2:
      return {zobrist.zkey_bk, 114, 117, B_KING};
    default:
      return {zobrist.zkey_bq, 114, 110, B_KING};
  }
}
int full_index(int i) {
  const Right r = rights(i);
  return pos.touches[r.king_cell] == 0 && pos.touches[r.rook_cell] == 0;
}

// The castling part of pos_key follows its own rule: a right leaves index 1
// only by its king's first move. This model tracks those indices.
struct KeyModel {
  int index[4];
  void from_position() {
    for (int i = 0; i < 4; ++i) index[i] = full_index(i);
  }
  // Call before making the move. A right whose rook cell was touched first
  // keeps the index it had.
  void before_move(const Move& m) {
    for (int i = 0; i < 4; ++i) {
      const Right r = rights(i);
      if (m.from == r.king_cell && pos.cells[m.from] == r.king && pos.touches[r.king_cell] == 0 &&
          pos.touches[r.rook_cell] == 0)
        index[i] = 0;
    }
  }
  // pos_key as it must be: the key from scratch with the model's rights.
  HashKey expected_key() const {
    HashKey k = full_key();
    for (int i = 0; i < 4; ++i) {
      const Right r = rights(i);
      key_xor(k, r.keys[full_index(i)]);
      key_xor(k, r.keys[index[i]]);
    }
    return k;
  }
};

class MakeMove : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    setup_new_game();
  }
  Move line[64];
  int made = 0;
  // Makes a generated move as the search does (no rebuild), keeping it in line.
  void make(const char* text) {
    ASSERT_TRUE(play_generated(text, line[made])) << text;
    ++made;
  }
};

TEST_F(MakeMove, DoubleStepThenKnightMove) {
  const HashKey initial = pos.pos_key;
  make("e2e4");
  EXPECT_EQ(pos.ep_target, 54);
  EXPECT_EQ(pos.pos_key, xor_of({initial, piece_key(W_PAWN, 42), piece_key(W_PAWN, 66),
                                 zobrist.zkey_ep[54], zobrist.zkey_side[0], zobrist.zkey_side[1]}));
  EXPECT_EQ(pos.key_history[0], initial);
  EXPECT_EQ(pos.key_history_len, 1);
  EXPECT_EQ(pos.quiet_plies, 0);
  EXPECT_EQ(pos.touches[42], 1);
  EXPECT_EQ(pos.touches[66], 1);
  EXPECT_EQ(pos.slot_of[66], 13);
  EXPECT_EQ(pos.slot_of[42], 0);
  EXPECT_EQ(pos.occupants[13], 66);
  EXPECT_EQ(line[0].captured_slot, 0);
  EXPECT_EQ(pos.to_move, BLACK);
  EXPECT_EQ(pos.pos_key, full_key());

  const HashKey after_e4 = pos.pos_key;
  make("g8f6");
  EXPECT_EQ(pos.ep_target, 0);
  EXPECT_EQ(pos.quiet_plies, 1);
  EXPECT_EQ(pos.pos_key, xor_of({after_e4, piece_key(B_KNIGHT, 116), piece_key(B_KNIGHT, 91),
                                 zobrist.zkey_ep[54], zobrist.zkey_side[0], zobrist.zkey_side[1]}));
  EXPECT_EQ(pos.key_history[1], after_e4);
  EXPECT_EQ(pos.key_history_len, 2);
  EXPECT_EQ(pos.pos_key, full_key());
}

TEST_F(MakeMove, CastlingMovesBothPieces) {
  struct Case {
    const char* fen;
    const char* move;
    int king_from, king_to, rook_from, rook_to;
    int32_t king, rook;
    int castled;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", "e1g1", 30, 32, 33, 31, W_KING, W_ROOK, 1},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 5 1", "e1c1", 30, 28, 26, 29, W_KING, W_ROOK, 2},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", "e8g8", 114, 116, 117, 115, B_KING, B_ROOK, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 5 1", "e8c8", 114, 112, 110, 113, B_KING, B_ROOK, 4},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    const Position before = pos;
    Move m[1];
    ASSERT_TRUE(generated_move(k.move, m[0])) << k.move;
    play_move(m, 0);
    EXPECT_EQ(pos.cells[k.king_from], EMPTY) << k.move;
    EXPECT_EQ(pos.cells[k.rook_from], EMPTY) << k.move;
    EXPECT_EQ(pos.cells[k.king_to], k.king) << k.move;
    EXPECT_EQ(pos.cells[k.rook_to], k.rook) << k.move;
    for (int c : {k.king_from, k.king_to, k.rook_from, k.rook_to})
      EXPECT_EQ(pos.touches[c], before.touches[c] + 1) << k.move << " " << c;
    EXPECT_EQ(k.king == W_KING ? pos.white_king : pos.black_king, k.king_to) << k.move;
    EXPECT_EQ(k.king == W_KING ? pos.castled_white : pos.castled_black, k.castled) << k.move;
    EXPECT_EQ(pos.quiet_plies, 6) << k.move;
    // The rook keeps its slot.
    EXPECT_EQ(pos.slot_of[k.rook_to], before.slot_of[k.rook_from]) << k.move;
    EXPECT_EQ(pos.occupants[pos.slot_of[k.rook_to]], k.rook_to) << k.move;
    EXPECT_EQ(pos.slot_of[k.rook_from], 0) << k.move;
    // Neither rook had moved, so the key is the key from scratch.
    EXPECT_EQ(pos.pos_key, full_key()) << k.move;
    undo_move(m, 0);
    pos.pos_key = before.pos_key;
    pos.ep_target = before.ep_target;
    EXPECT_TRUE(same_position(pos, before, pos.cur_ply)) << k.move;
  }
}

TEST_F(MakeMove, OnlyCastlingSetsTheCastledFlags) {
  ASSERT_TRUE(set_position_from_fen("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  make("e1g1");
  make("e8d8");  // an ordinary first king move
  EXPECT_EQ(pos.castled_white, 1);
  EXPECT_EQ(pos.castled_black, 0);
  make("g1h2");  // an ordinary king move after castling
  EXPECT_EQ(pos.castled_white, 1);
  undo_move(line, --made);
  EXPECT_EQ(pos.castled_white, 1);
  undo_move(line, --made);
  undo_move(line, --made);
  EXPECT_EQ(pos.castled_white, 0);
}

// A rook that moves (or is taken) on its home cell before its king moves
// changes no castling key; full_key counts the right as lost.
TEST_F(MakeMove, RookFirstKeepsTheKeptRightKey) {
  ASSERT_TRUE(set_position_from_fen("r3k2r/7p/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  const std::vector<const char*> rook_first = {"h1h2", "h7h6", "h2h1", "h6h5"};
  for (const char* m : rook_first) make(m);
  const HashKey rook_back = pos.pos_key;
  EXPECT_EQ(xor_of({pos.pos_key, full_key()}), xor_of({zobrist.zkey_wk[0], zobrist.zkey_wk[1]}));
  // The same placement with the right still kept shares the key.
  ASSERT_TRUE(set_position_from_fen("r3k2r/8/8/7p/8/8/8/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(pos.pos_key, rook_back);

  ASSERT_TRUE(set_position_from_fen("r3k2r/7p/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  made = 0;
  for (const char* m : rook_first) make(m);
  make("e1e2");  // the king's first move: only the queen side goes to index 0
  const HashKey king_last = pos.pos_key;
  EXPECT_EQ(xor_of({pos.pos_key, full_key()}), xor_of({zobrist.zkey_wk[0], zobrist.zkey_wk[1]}));

  ASSERT_TRUE(set_position_from_fen("r3k2r/7p/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  made = 0;
  for (const char* m : {"e1e2", "h7h6", "h1h2", "h6h5", "h2h1"}) make(m);
  EXPECT_EQ(pos.pos_key, full_key());
  EXPECT_NE(pos.pos_key, king_last);  // same placement, reached the other way

  // A king that leaves home and comes back has lost both rights.
  ASSERT_TRUE(set_position_from_fen("rn2k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  const HashKey start = pos.pos_key;
  made = 0;
  for (const char* m : {"e1e2", "b8c6", "e2e1", "c6b8"}) make(m);
  EXPECT_NE(pos.pos_key, start);
  EXPECT_EQ(pos.pos_key, xor_of({start, zobrist.zkey_wk[0], zobrist.zkey_wk[1], zobrist.zkey_wq[0],
                                 zobrist.zkey_wq[1]}));

  // A capture on a rook's home cell before the king moves.
  ASSERT_TRUE(set_position_from_fen("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1"));
  made = 0;
  make("g2h1");
  EXPECT_EQ(xor_of({pos.pos_key, full_key()}), xor_of({zobrist.zkey_wk[0], zobrist.zkey_wk[1]}));
}

TEST_F(MakeMove, EnPassantCaptureUsesThePawnsSlot) {
  ASSERT_TRUE(set_position_from_fen("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
  const Position before = pos;
  const int taken = cell_of(3, 4);  // d5
  const int slot = pos.slot_of[taken];
  ASSERT_NE(slot, 0);
  make("e5d6");
  EXPECT_EQ(line[0].ep_capture, 1);
  EXPECT_EQ(line[0].captured_slot, slot);
  EXPECT_EQ(pos.cells[taken], EMPTY);
  EXPECT_EQ(pos.cells[cell_of(3, 5)], W_PAWN);
  EXPECT_EQ(pos.touches[taken], before.touches[taken] + 1);
  EXPECT_EQ(pos.occupants[slot], 0);
  EXPECT_EQ(pos.slot_of[taken], 0);
  EXPECT_EQ(pos.quiet_plies, 0);
  EXPECT_EQ(pos.phase_pieces, 0);
  EXPECT_EQ(pos.pos_key, full_key());
  undo_move(line, 0);
  pos.pos_key = before.pos_key;
  pos.ep_target = before.ep_target;
  EXPECT_EQ(pos.occupants[slot], taken);
  EXPECT_EQ(pos.slot_of[taken], slot);
  EXPECT_TRUE(same_position(pos, before, 0));
}

TEST_F(MakeMove, PromotionCountsPhasePieces) {
  ASSERT_TRUE(set_position_from_fen("1r2k3/P7/8/8/8/8/8/4K3 w - - 9 1"));
  const Position before = pos;
  ASSERT_EQ(pos.phase_pieces, 1);
  make("a7b8q");
  EXPECT_EQ(pos.phase_pieces, 0);  // the rook is gone; the queen does not count
  EXPECT_EQ(pos.cells[cell_of(1, 7)], W_QUEEN);
  EXPECT_EQ(pos.quiet_plies, 0);
  EXPECT_EQ(pos.pos_key, full_key());
  EXPECT_EQ(pos.occupants[line[0].captured_slot], 0);
  undo_move(line, 0);
  pos.pos_key = before.pos_key;
  pos.ep_target = before.ep_target;
  EXPECT_EQ(pos.cells[cell_of(0, 6)], W_PAWN);
  EXPECT_EQ(pos.cells[cell_of(1, 7)], B_ROOK);
  EXPECT_TRUE(same_position(pos, before, 0));
}

// The exact writes a save file will see: a quiet move made and undone leaves
// its to cell in slot 0, and play_move stores at the ply's quiet_plies_at entry.
TEST_F(MakeMove, WritesOfAQuietMove) {
  pos.occupants[0] = 77;
  pos.cur_ply = 7;
  pos.quiet_plies = 3;
  make("g1f3");
  EXPECT_EQ(pos.quiet_plies_at[7], 3);
  EXPECT_EQ(pos.quiet_plies, 4);
  EXPECT_EQ(pos.occupants[0], 0);
  undo_move(line, 0);
  EXPECT_EQ(pos.occupants[0], cell_of(5, 2));
  EXPECT_EQ(pos.quiet_plies, 3);
  EXPECT_EQ(pos.key_history_len, 0);
  pos.cur_ply = 0;
}

// Plays long random games from several positions. At every node each move is
// made and undone, by hand and by try_move, and must leave every variable as
// it was; the made move's sets must hold the pieces of its cells, and pos_key
// must follow the incremental rule.
TEST_F(MakeMove, RandomGamesKeepEveryVariable) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r3k2r/1P6/8/2pP4/8/8/6p1/R3K2R w KQkq c6 0 1",
  };
  std::mt19937 random(12345);
  for (const char* fen : starts) {
    ASSERT_TRUE(set_position_from_fen(fen)) << fen;
    KeyModel model;
    model.from_position();
    std::string played;
    for (int ply = 0; ply < 160; ++ply) {
      ASSERT_EQ(pos.pos_key, model.expected_key()) << fen << " ply " << ply << " after " << played;
      MoveList list;
      generate_moves(list.moves, list.count);
      std::vector<int> legal;
      for (int i = 0; i < list.count; ++i) {
        const Position before = pos;
        for (int depth_ply : {0, 5}) {
          pos.cur_ply = depth_ply;
          const Position at_ply = pos;
          play_move(list.moves, i);
          ASSERT_TRUE(sets_match_cells(pos))
              << fen << " ply " << ply << " move " << move_text(list.moves[i]);
          const bool ok = leaves_king_safe(list.moves, i);
          if (depth_ply == 0 && ok) legal.push_back(i);
          ASSERT_EQ(pos.key_history[pos.key_history_len - 1], at_ply.pos_key);
          ASSERT_EQ(pos.quiet_plies_at[depth_ply], at_ply.quiet_plies);
          undo_move(list.moves, i);
          pos.pos_key = at_ply.pos_key;
          pos.ep_target = at_ply.ep_target;
          ASSERT_TRUE(same_position(pos, at_ply, depth_ply))
              << fen << " ply " << ply << " move " << move_text(list.moves[i]);
          // try_move answers the same and leaves the same bytes behind as
          // the pair by hand, stale entries included, as save files hold them.
          static Position made_and_unmade;
          made_and_unmade = pos;
          pos = at_ply;
          ASSERT_EQ(try_move(list.moves, i), ok);
          ASSERT_EQ(std::memcmp(&pos, &made_and_unmade, sizeof pos), 0)
              << fen << " ply " << ply << " move " << move_text(list.moves[i]);
        }
        pos = before;
      }
      if (legal.empty()) break;
      const int pick = legal[random() % legal.size()];
      Move game[1] = {list.moves[pick]};
      model.before_move(game[0]);
      played += move_text(game[0]) + " ";
      play_move(game, 0);
      rebuild_occupants();
      if (pos.key_history_len >= 150) break;
    }
  }
}

}  // namespace
