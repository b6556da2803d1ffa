// The key tables must come out bit for bit the same in every build, since book
// and save files store keys. These tests redraw them with a generator of their
// own and compare.
#include "hash/zobrist.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

// The generator written out independently: the state advances modulo 2^32 and
// is read as a signed value divided by 65536 with truncation toward zero.
struct ReferenceLcg {
  int64_t state = 1;
  int step() {
    uint32_t s = static_cast<uint32_t>(state) * 1103515245u + 12345u;
    state = s >= 0x80000000u ? static_cast<int64_t>(s) - 0x100000000LL : s;
    const int64_t q = state / 65536;  // int64 division also truncates toward zero
    return static_cast<int>(q & 0x7FFF);
  }
  int byte() {
    for (;;) {
      const int r = step() % 257;
      if (r != 256) return r;
    }
  }
  uint32_t word() {
    uint32_t w = 0;
    for (int i = 0; i < 4; ++i) w |= static_cast<uint32_t>(byte()) << (8 * i);
    return w;
  }
  HashKey key() {
    HashKey k;
    k.low = word();
    k.high = word();
    return k;
  }
};

struct ReferenceTables {
  HashKey piece[PIECE_CODE_COUNT][BOARD_CELLS]{};
  HashKey ep[BOARD_CELLS]{};
  HashKey wk[2], wq[2], bk[2], bq[2], side[2];
  ReferenceTables() {
    ReferenceLcg g;
    for (int code = 1; code <= 12; ++code)
      for (int c = 0; c < BOARD_CELLS; ++c) piece[code][c] = g.key();
    for (int c = 1; c < BOARD_CELLS; ++c) ep[c] = g.key();
    for (int i = 0; i < 2; ++i) {
      wk[i] = g.key();
      wq[i] = g.key();
      bk[i] = g.key();
      bq[i] = g.key();
    }
    side[0] = g.key();
    side[1] = g.key();
  }
};

const ReferenceTables& reference() {
  static const ReferenceTables tables;
  return tables;
}

// Runs lcg_step from a chosen state without disturbing the process's generator.
struct LcgFrom {
  int32_t saved;
  explicit LcgFrom(int32_t start) : saved(lcg_state) { lcg_state = start; }
  ~LcgFrom() { lcg_state = saved; }
};

TEST(Lcg, SecondStepDividesANegativeStateTowardZero) {
  LcgFrom from(1);
  const int first = lcg_step();
  EXPECT_GT(lcg_state, 0);
  EXPECT_EQ(first, (1103527590 >> 16) & 0x7FFF);
  const int second = lcg_step();
  const int32_t state = lcg_state;
  ASSERT_LT(state, 0);
  ASSERT_NE(state & 0xFFFF, 0);
  // A shift would give bits 16..30; the division gives one more.
  const int shifted = (static_cast<uint32_t>(state) >> 16) & 0x7FFF;
  EXPECT_EQ(second, (shifted + 1) & 0x7FFF);
}

TEST(Lcg, MatchesTheReferenceOverManySteps) {
  LcgFrom from(1);
  ReferenceLcg ref;
  for (int i = 0; i < 100000; ++i) {
    const int expected = ref.step();
    const int got = lcg_step();
    ASSERT_EQ(got, expected) << "step " << i;
    ASSERT_GE(got, 0);
    ASSERT_LE(got, 32767);
  }
}

TEST(Lcg, BytesSkip256AndWordsPutTheFirstByteLowest) {
  // Find a start whose first step gives 256 modulo 257, to see it rejected.
  int32_t start = 1;
  {
    ReferenceLcg probe;
    for (int i = 0; i < 2000000; ++i) {
      const int64_t before = probe.state;
      if (probe.step() % 257 == 256) {
        start = static_cast<int32_t>(before);
        break;
      }
    }
  }
  {
    LcgFrom from(start);
    ReferenceLcg ref;
    ref.state = start;
    ASSERT_EQ(ref.step() % 257, 256) << "no start found";
    ref.state = start;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(draw_byte(), ref.byte());
  }
  {
    LcgFrom from(start);
    ReferenceLcg ref;
    ref.state = start;
    const int b0 = ref.byte(), b1 = ref.byte(), b2 = ref.byte(), b3 = ref.byte();
    EXPECT_EQ(draw_word(), static_cast<uint32_t>(b0 | b1 << 8 | b2 << 16) | uint32_t(b3) << 24);
  }
}

TEST(Zobrist, TablesEqualAnIndependentDrawFromStateOne) {
  ensure_keys_drawn();
  const ReferenceTables& ref = reference();
  for (int code = 0; code < 14; ++code)
    for (int c = 0; c < BOARD_CELLS; ++c)
      ASSERT_EQ(zobrist.zkey_piece[code][c], ref.piece[code][c]) << code << " " << c;
  for (int c = 0; c < BOARD_CELLS; ++c) ASSERT_EQ(zobrist.zkey_ep[c], ref.ep[c]) << c;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(zobrist.zkey_wk[i], ref.wk[i]);
    EXPECT_EQ(zobrist.zkey_wq[i], ref.wq[i]);
    EXPECT_EQ(zobrist.zkey_bk[i], ref.bk[i]);
    EXPECT_EQ(zobrist.zkey_bq[i], ref.bq[i]);
    EXPECT_EQ(zobrist.zkey_side[i], ref.side[i]);
  }
  // The rows that stand for "nothing here" add nothing to a key.
  const HashKey zero{0, 0};
  for (int c = 0; c < BOARD_CELLS; ++c) {
    EXPECT_EQ(zobrist.zkey_piece[OFFBOARD][c], zero);
    EXPECT_EQ(zobrist.zkey_piece[EMPTY][c], zero);
  }
  EXPECT_EQ(zobrist.zkey_ep[0], zero);
}

TEST(Zobrist, InitialKey) {
  ensure_keys_drawn();
  setup_new_game();
  const ReferenceTables& ref = reference();
  HashKey expected{0, 0};
  for (int c = 0; c < BOARD_CELLS; ++c)
    if (is_piece(initial_board[c])) key_xor(expected, ref.piece[initial_board[c]][c]);
  key_xor(expected, ref.wk[1]);
  key_xor(expected, ref.wq[1]);
  key_xor(expected, ref.bk[1]);
  key_xor(expected, ref.bq[1]);
  key_xor(expected, ref.side[1]);
  EXPECT_EQ(full_key(), expected);
  EXPECT_EQ(pos.pos_key, expected);
  EXPECT_EQ(pos.key_history[0], expected);
  EXPECT_EQ(pos.key_history_len, 0);
  // The figure itself, so that a change of the drawing order shows at once.
  EXPECT_EQ(expected.low, 0x49c7f40fu);
  EXPECT_EQ(expected.high, 0x862bf78cu);
}

// full_key covers placement, en-passant cell, the four rights by the touches
// of their cells, and the side to move; nothing else.
TEST(Zobrist, FullKeyFromScratch) {
  const ReferenceTables& ref = reference();
  struct Case {
    const char* fen;
    bool wk, wq, bk, bq;
  };
  const Case cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true, true, true, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R b Kq - 0 1", true, false, false, true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", false, false, false, false},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", false, false, false, false},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", true, true, true, true},
      {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 57 2", true, true, true, true},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    HashKey expected{0, 0};
    for (int c = 0; c < BOARD_CELLS; ++c)
      if (is_piece(pos.cells[c])) key_xor(expected, ref.piece[pos.cells[c]][c]);
    key_xor(expected, ref.ep[pos.ep_target]);
    key_xor(expected, ref.wk[k.wk]);
    key_xor(expected, ref.wq[k.wq]);
    key_xor(expected, ref.bk[k.bk]);
    key_xor(expected, ref.bq[k.bq]);
    key_xor(expected, ref.side[pos.to_move]);
    EXPECT_EQ(full_key(), expected) << k.fen;
    EXPECT_EQ(pos.pos_key, expected) << k.fen;
  }
}

}  // namespace
