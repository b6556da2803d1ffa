// The strong style's move picker: every move of the position once, the
// table's move first and the rest by stage and score; a table move that is
// no move here is not handed out; once the quiet moves are skipped only
// captures, promotions and checks are left.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/position.h"
#include "board_util.h"
#include "fen.h"
#include "search/strong/picker.h"
#include "search/strong/searcher.h"
#include "search/strong/see.h"

namespace {

constexpr int PLY = 2;

struct Picked {
  std::string move;
  int32_t order;
  strong::Stage stage;
};

// Every move the picker hands out, with its score and stage.
std::vector<Picked> pick_all(strong::Searcher& s, const Move& table_move) {
  strong::MovePicker picker(s, table_move, PLY);
  std::vector<Picked> out;
  for (int i; (i = picker.next()) >= 0;)
    out.push_back(Picked{move_text(picker.moves()[i]), picker.order(), picker.stage()});
  return out;
}

Move generated(const char* text) {
  Move m = NULL_MOVE;
  EXPECT_TRUE(generated_move(text, m)) << text;
  return m;
}

TEST(StrongPickerTest, EveryMoveOnceInStageOrder) {
  struct Case {
    const char* fen;
    const char* table;   // the table's move, "" for none
    const char* killer;  // a quiet move that refuted a sibling
    const char* good;    // a quiet move with a high history
  } cases[] = {
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "e2a6", "a1b1",
       "e1g1"},
      {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", "a2a3", "d2c1",
       "d2e3"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", "g1f3", "e2e4"},
      // Captures that win, that lose and that promote.
      {"1r2k3/P1q5/8/3p4/4P3/2n5/1B6/R3K2R w KQ - 0 1", "e4d5", "e1g1", "h1h7"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    pos.cur_ply = PLY;
    auto s = std::make_unique<strong::Searcher>();
    s->clear();
    s->killers[PLY][0] = generated(c.killer);
    strong::history_of(*s, pos.to_move, generated(c.good)) = 5000;
    const Move table = *c.table ? generated(c.table) : NULL_MOVE;
    const std::vector<Picked> picked = pick_all(*s, table);

    std::map<std::string, int> times;
    for (const Picked& p : picked) ++times[p.move];
    const std::vector<std::string> all = generated_texts();
    EXPECT_EQ(picked.size(), all.size()) << c.fen;
    for (const std::string& m : all) EXPECT_EQ(times[m], 1) << c.fen << " " << m;

    if (*c.table) {
      EXPECT_EQ(picked[0].move, c.table) << c.fen;
      EXPECT_EQ(picked[0].stage, strong::Stage::TABLE_MOVE) << c.fen;
    }
    for (size_t k = 1; k < picked.size(); ++k) {
      EXPECT_GE(picked[k - 1].order, picked[k].order) << c.fen << " " << picked[k].move;
      EXPECT_LE(picked[k - 1].stage, picked[k].stage) << c.fen << " " << picked[k].move;
    }
    // The killer leads the quiet moves, the good history comes first of the rest.
    for (const Picked& p : picked) {
      if (p.move == c.killer) {
        EXPECT_EQ(p.stage, strong::Stage::KILLER) << c.fen;
      }
    }
    for (size_t k = 0; k < picked.size(); ++k)
      if (picked[k].stage == strong::Stage::QUIET) {
        EXPECT_EQ(picked[k].move, c.good) << c.fen;
        break;
      }
  }
}

// A table move of a colliding key is no move of this position: the picker
// hands out the position's moves alone.
TEST(StrongPickerTest, ForeignTableMoveIsNotHandedOut) {
  ASSERT_TRUE(set_position_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  pos.cur_ply = PLY;
  auto s = std::make_unique<strong::Searcher>();
  s->clear();
  const Move from_empty{0, 55, 67, 0, 0, 0, 0};  // e4e5: no piece on e4
  const Move blocked = generated("e2e4");
  Move through = blocked;
  through.to = static_cast<uint8_t>(blocked.to + 12);  // e2e5: no such pawn move
  for (const Move& foreign : {from_empty, through}) {
    const std::vector<Picked> picked = pick_all(*s, foreign);
    EXPECT_EQ(picked.size(), generated_texts().size());
    for (const Picked& p : picked) EXPECT_NE(p.stage, strong::Stage::TABLE_MOVE) << p.move;
  }
}

// Once the quiet moves are ruled out, the captures, the promotions and the
// quiet moves that may give check are still handed out, in their order.
TEST(StrongPickerTest, SkippedQuietMovesLeaveChecksAndCaptures) {
  ASSERT_TRUE(set_position_from_fen(
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1"));
  pos.cur_ply = PLY;
  auto s = std::make_unique<strong::Searcher>();
  s->clear();
  const std::vector<Picked> all = pick_all(*s, NULL_MOVE);
  strong::CheckCells checks;
  strong::find_check_cells(checks);
  strong::MovePicker picker(*s, NULL_MOVE, PLY);
  std::vector<std::string> before, after;
  for (int k = 0; k < 2; ++k) before.push_back(move_text(picker.moves()[picker.next()]));
  picker.skip_quiets(checks);
  EXPECT_TRUE(picker.skipping_quiets());
  for (int i; (i = picker.next()) >= 0;) {
    const Move& m = picker.moves()[i];
    EXPECT_TRUE(!strong::is_quiet(m) || strong::may_give_check(m, checks)) << move_text(m);
    after.push_back(move_text(m));
  }
  // The same sequence as without the skip, less the quiet moves that cannot check.
  std::vector<std::string> expected;
  for (size_t k = 2; k < all.size(); ++k) {
    Move m;
    ASSERT_TRUE(generated_move(all[k].move.c_str(), m));
    if (!strong::is_quiet(m) || strong::may_give_check(m, checks)) expected.push_back(all[k].move);
  }
  EXPECT_EQ(after, expected);
  EXPECT_FALSE(after.empty());
  EXPECT_LT(after.size(), all.size() - 2);
}

}  // namespace
