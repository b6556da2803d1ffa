// Move ordering: the ordering scores, the order pick_best takes moves in, the
// killers, the history and the principal-variation table.
#include "search/ordering.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "board/position.h"
#include "search/search.h"

namespace {

// Fields not given here start at zero, so a test that needs one, such as ep_capture, sets it on
// the result.
constexpr Move mv(int from, int to, int captured = EMPTY, int promoted = 0) {
  return Move{0,
              static_cast<uint8_t>(from),
              static_cast<uint8_t>(to),
              static_cast<uint8_t>(captured),
              static_cast<uint8_t>(promoted),
              0,
              0};
}

// Cells are named by file and rank counted from zero, so cell_of(4, 1) is e2.
constexpr int E2 = cell_of(4, 1), E4 = cell_of(4, 3), D5 = cell_of(3, 4), E5 = cell_of(4, 4);
constexpr int D4 = cell_of(3, 3), G1 = cell_of(6, 0), F3 = cell_of(5, 2), B1 = cell_of(1, 0);
constexpr int C3 = cell_of(2, 2), A7 = cell_of(0, 6), A8 = cell_of(0, 7), B8 = cell_of(1, 7);
constexpr int D6 = cell_of(3, 5);

// An empty board with a few pieces, fresh tables, and the search at ply 3 of
// iteration 1 with the variation flag clear.
class OrderingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The off-board cells are marked too, since this loop rewrites the whole array and not just
    // the playing cells.
    for (int c = 0; c < BOARD_CELLS; ++c) pos.cells[c] = is_playing_cell(c) ? EMPTY : OFFBOARD;
    pos.cells[E4] = W_PAWN;
    pos.cells[D4] = W_QUEEN;
    pos.cells[E5] = W_KING;
    pos.cells[G1] = W_KNIGHT;
    pos.cells[B1] = W_KNIGHT;
    pos.cells[A7] = W_PAWN;
    pos.cells[E2] = W_PAWN;
    pos.cells[D5] = B_QUEEN;
    pos.cells[D6] = B_ROOK;
    pos.cells[B8] = B_BISHOP;
    clear_search_tables();
    // Done apart from clear_search_tables, which leaves the lengths as they are; without it an
    // earlier test's lengths would carry over.
    std::memset(tables.pv_length, 0, sizeof tables.pv_length);
    // The current ply picks both the killer slot and the column of the variation table that
    // score_moves reads, hence the index 3 throughout these tests.
    pos.cur_ply = 3;
    search.iteration = 1;
    search.on_pv_path = false;
  }
  // pos and search are globals shared with the other tests of the process, so the ply and the flag
  // are put back.
  void TearDown() override {
    pos.cur_ply = 0;
    search.on_pv_path = false;
  }
  static std::vector<int32_t> scores_of(const std::vector<Move>& moves,
                                        const Move& hash = NULL_MOVE) {
    // The filler -7 is a score that none of these tests expects, so an entry score_moves failed to
    // write would show.
    std::vector<int32_t> scores(moves.size(), -7);
    score_moves(moves.data(), scores.data(), static_cast<int>(moves.size()), hash);
    return scores;
  }
  // Indices in the order pick_best hands them out.
  static std::vector<int> pick_order(std::vector<int32_t> scores) {
    // The scores came in by value, so pick_best works on a copy and the caller's list stays as it
    // was for other checks.
    std::vector<int> order;
    // 99 lies outside every list used here, so the first call has to set the index itself; the
    // last call, which finds nothing, must leave -1.
    int index = 99;
    while (pick_best(index, scores.data(), static_cast<int>(scores.size()))) order.push_back(index);
    EXPECT_EQ(index, -1);
    return order;
  }
};

// A capture scores the victim's value less the attacker's, plus 1000, with a king counted as 0.
// The attacker is read from the board, but the victim from the move: the knight "takes" a bishop
// on f3, which is empty. A promotion adds nothing of its own.
TEST_F(OrderingTest, CapturesRankByVictimAndAttacker) {
  struct Case {
    const char* name;
    Move move;
    int32_t score;
  };
  // The move names a pawn as its victim although d5 holds a queen on this board, so the score is
  // 100 - 100 + 1000.
  Move en_passant = mv(E4, D5, B_PAWN);
  en_passant.ep_capture = 1;
  const Case cases[] = {
      {"pawn takes queen", mv(E4, D5, B_QUEEN), 955 - 100 + 1000},
      {"queen takes pawn", mv(D4, D5, B_PAWN), 100 - 955 + 1000},
      {"quiet move", mv(G1, F3), 0},
      {"king takes rook", mv(E5, D6, B_ROOK), 500 - 0 + 1000},
      {"knight takes bishop", mv(G1, F3, B_BISHOP), 325 - 310 + 1000},
      {"en passant", en_passant, 1000},
      {"promotion without capture", mv(A7, A8, EMPTY, W_QUEEN), 0},
      {"promotion with capture", mv(A7, B8, B_BISHOP, W_QUEEN), 325 - 100 + 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scores_of({c.move})[0], c.score);
  }
}

TEST_F(OrderingTest, HashMoveComesFirstOffTheVariation) {
  const std::vector<Move> moves = {mv(E4, D5, B_QUEEN), mv(G1, F3), mv(B1, C3)};
  // The hash move differs in fields the comparison ignores.
  Move hash = mv(B1, C3, B_PAWN);
  hash.castle_kind = 2;
  hash.captured_slot = 9;
  const std::vector<int32_t> scores = scores_of(moves, hash);
  // The pawn's capture of the queen gives 955 - 100 + 1000 = 1855, far below the 1001000 of the
  // hash move, which is therefore picked first though it stands last in the list.
  EXPECT_EQ(scores, (std::vector<int32_t>{1855, 0, 1001000}));
  EXPECT_EQ(pick_order(scores), (std::vector<int>{2, 0, 1}));
  EXPECT_FALSE(search.on_pv_path);
  // A different promotion piece is another move.
  EXPECT_EQ(scores_of({mv(A7, A8, EMPTY, W_QUEEN)}, mv(A7, A8, EMPTY, W_KNIGHT))[0], 0);
}

// The flag as it stood on entry decides the scale: when set, the variation move gets 1000000 and
// the hash move 990000, and one move that is both gets the sum; when clear, the variation is
// ignored and the hash move gets 1001000. The flag stays set only if the variation move is in the
// list, because otherwise the search has left that line.
TEST_F(OrderingTest, VariationMoveComesBeforeTheHashMove) {
  struct Case {
    const char* name;
    bool flag_on_entry;
    Move pv_move;
    std::vector<int32_t> scores;
    bool flag_after;
  };
  const std::vector<Move> moves = {mv(E4, D5, B_QUEEN), mv(G1, F3), mv(B1, C3)};
  const Move hash = mv(B1, C3);
  const Case cases[] = {
      {"variation move present", true, mv(G1, F3), {1855, 1000000, 990000}, true},
      {"variation move is the hash move", true, mv(B1, C3), {1855, 0, 1990000}, true},
      {"variation move absent", true, mv(E2, E4), {1855, 0, 990000}, false},
      {"no variation at this ply", true, NULL_MOVE, {1855, 0, 990000}, false},
      {"flag clear", false, mv(G1, F3), {1855, 0, 1001000}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Row 1 holds the line found from ply 1, so its column 3 is that line's move at the current
    // ply.
    tables.pv_table[1][3] = c.pv_move;
    search.on_pv_path = c.flag_on_entry;
    EXPECT_EQ(scores_of(moves, hash), c.scores);
    EXPECT_EQ(search.on_pv_path, c.flag_after);
  }
}

// The first move would otherwise earn 400 >> 1 = 200 for history and 1000 as first killer, yet it
// stays at exactly 1000000. The second shows that the two bonuses do add up elsewhere: 40 >> 1 =
// 20, plus 500.
TEST_F(OrderingTest, VariationMoveGetsNoHistoryOrKillerBonus) {
  tables.pv_table[1][3] = mv(G1, F3);
  tables.killer1[3] = mv(G1, F3);
  tables.history_table[G1][F3] = 400;
  tables.killer2[3] = mv(B1, C3);
  tables.history_table[B1][C3] = 40;
  search.on_pv_path = true;
  EXPECT_EQ(scores_of({mv(G1, F3), mv(B1, C3)}), (std::vector<int32_t>{1000000, 20 + 500}));
}

TEST_F(OrderingTest, HistoryIsShiftedByTheIteration) {
  struct Case {
    int32_t count;
    int iteration;
    int32_t bonus;
  };
  // The bonus is the count shifted right by the iteration: 40 >> 4 = 2, 40 >> 6 = 0, and iteration
  // 0 leaves 7 whole.
  const Case cases[] = {{40, 1, 20}, {40, 4, 2}, {40, 6, 0}, {40, 30, 0}, {7, 0, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " in iteration " << c.iteration);
    tables.history_table[G1][F3] = c.count;
    search.iteration = c.iteration;
    EXPECT_EQ(scores_of({mv(G1, F3), mv(B1, C3)}), (std::vector<int32_t>{c.bonus, 0}));
  }
}

TEST_F(OrderingTest, OneKillerBonusPerMove) {
  tables.killer1[3] = mv(G1, F3);
  tables.killer2[3] = mv(B1, C3);
  tables.killer3[3] = mv(E2, E4);
  tables.killer1[4] = mv(A7, A8, EMPTY, W_QUEEN);  // another ply's killer
  const std::vector<Move> moves = {mv(E2, E4), mv(B1, C3), mv(G1, F3), mv(A7, A8, EMPTY, W_QUEEN),
                                   mv(E4, D5, B_QUEEN)};
  // The three slots are worth 1000, 500 and 250 in turn; the promotion gets 0 because its slot
  // belongs to ply 4, not 3.
  EXPECT_EQ(scores_of(moves), (std::vector<int32_t>{250, 500, 1000, 0, 1855}));
  // The same move held twice still earns only the better bonus.
  tables.killer2[3] = mv(G1, F3);
  tables.killer3[3] = mv(G1, F3);
  EXPECT_EQ(scores_of({mv(G1, F3)})[0], 1000);
}

// A score of 0 can still be picked, while -1 marks a move as taken, so a list holding only -1 ends
// at once. Among equals the lowest index goes first: the three nines come out as 1, 2, 4.
TEST_F(OrderingTest, PickBestTakesEqualScoresInListOrder) {
  struct Case {
    std::vector<int32_t> scores;
    std::vector<int> order;
  };
  const Case cases[] = {
      {{5, 9, 9, 0, 9}, {1, 2, 4, 0, 3}},
      {{0, 0, 0}, {0, 1, 2}},
      {{3, -1, 2}, {0, 2}},  // an already taken move is never chosen again
      {{}, {}},
      {{-1, -1}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pick_order(c.scores), c.order);
}

// A score must beat a slot's score strictly to enter it, and the moves below then shift down one.
// So 60 changes nothing, 70 takes the second slot and pushes old2 to the third, 80 only ties the
// first and also lands second, and 90 takes the first. The third slot has no score and is filled
// only by what the second gives up.
TEST_F(OrderingTest, KillersRankByTheScoreTheyEarned) {
  const Move old1 = mv(G1, F3), old2 = mv(B1, C3), old3 = mv(E2, E4), offered = mv(D4, D5);
  struct Case {
    int score;
    Move k1, k2, k3;
    int32_t s1, s2;
  };
  const Case cases[] = {
      {50, old1, old2, old3, 80, 60},    {60, old1, old2, old3, 80, 60},
      {70, old1, offered, old2, 80, 70}, {80, old1, offered, old2, 80, 80},
      {90, offered, old1, old2, 90, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    // Set again for each case, since note_killer changes the slots and their scores.
    tables.killer1[3] = old1;
    tables.killer2[3] = old2;
    tables.killer3[3] = old3;
    tables.killer1_score[3] = 80;
    tables.killer2_score[3] = 60;
    note_killer(offered, c.score);
    EXPECT_TRUE(same_move(tables.killer1[3], c.k1));
    EXPECT_TRUE(same_move(tables.killer2[3], c.k2));
    EXPECT_TRUE(same_move(tables.killer3[3], c.k3));
    EXPECT_EQ(tables.killer1_score[3], c.s1);
    EXPECT_EQ(tables.killer2_score[3], c.s2);
    // The plies on either side must stay untouched.
    EXPECT_FALSE(move_is_set(tables.killer1[2]));
    EXPECT_FALSE(move_is_set(tables.killer1[4]));
  }
}

TEST_F(OrderingTest, KillerSlotsFillFromEmptyAndMayRepeatAMove) {
  note_killer(mv(G1, F3), -999990);  // any score beats an empty slot
  EXPECT_TRUE(same_move(tables.killer1[3], mv(G1, F3)));
  // The repeated move is not recognised as such: it enters the first slot with 10 and pushes its
  // own earlier entry, with -999990, into the second.
  note_killer(mv(G1, F3), 10);
  EXPECT_TRUE(same_move(tables.killer1[3], mv(G1, F3)));
  EXPECT_TRUE(same_move(tables.killer2[3], mv(G1, F3)));
  EXPECT_FALSE(move_is_set(tables.killer3[3]));
  EXPECT_EQ(tables.killer1_score[3], 10);
  EXPECT_EQ(tables.killer2_score[3], -999990);
  // After an iteration the moves stay but the next cutoff displaces them.
  reset_killer_scores();
  EXPECT_TRUE(same_move(tables.killer1[3], mv(G1, F3)));
  // -5 is lower than the 10 held before, so it gets in only because the reset emptied the scores.
  note_killer(mv(B1, C3), -5);
  EXPECT_TRUE(same_move(tables.killer1[3], mv(B1, C3)));
  EXPECT_EQ(tables.killer1_score[3], -5);
}

TEST_F(OrderingTest, RecordPvCopiesTheChildsLine) {
  // The child at ply 4 left the line d4d5 e5d6 g1f3 in columns 4..6.
  tables.pv_table[4][4] = mv(D4, D5);
  tables.pv_table[4][5] = mv(E5, D6);
  tables.pv_table[4][6] = mv(G1, F3);
  tables.pv_table[4][7] = mv(B1, C3);  // beyond its length: not copied
  // A length is the column one past the line's last move, not a count of moves: 7 here means
  // columns 4 to 6.
  tables.pv_length[4] = 7;
  // A marker in the parent's own row, which must survive because the copy stops before column 7.
  tables.pv_table[3][7] = mv(A7, A8, EMPTY, W_QUEEN);
  record_pv(3, mv(E2, E4));
  EXPECT_EQ(tables.pv_length[3], 7);
  EXPECT_TRUE(same_move(tables.pv_table[3][3], mv(E2, E4)));
  EXPECT_TRUE(same_move(tables.pv_table[3][4], mv(D4, D5)));
  EXPECT_TRUE(same_move(tables.pv_table[3][5], mv(E5, D6)));
  EXPECT_TRUE(same_move(tables.pv_table[3][6], mv(G1, F3)));
  EXPECT_TRUE(same_move(tables.pv_table[3][7], mv(A7, A8, EMPTY, W_QUEEN)));
  // A child that ended its line at once leaves just the move.
  tables.pv_length[2] = 2;
  // Row 3 ends at its own first column, so nothing is copied and row 2 ends at 3, one past its
  // single move.
  tables.pv_length[3] = 3;
  record_pv(2, mv(B1, C3));
  EXPECT_EQ(tables.pv_length[2], 3);
  EXPECT_TRUE(same_move(tables.pv_table[2][2], mv(B1, C3)));
}

TEST_F(OrderingTest, TablesAreSafeAtAnyPly) {
  tables.pv_length[PLY_CAPACITY - 1] = PLY_CAPACITY + 500;  // a length past the row
  record_pv(PLY_CAPACITY - 2, mv(G1, F3));
  // The copied length is cut to the width of a row.
  EXPECT_EQ(tables.pv_length[PLY_CAPACITY - 2], PLY_CAPACITY);
  EXPECT_TRUE(same_move(tables.pv_table[PLY_CAPACITY - 2][PLY_CAPACITY - 2], mv(G1, F3)));
  record_pv(PLY_CAPACITY - 1, mv(B1, C3));  // has no child row
  // Without a child row to copy from, the call leaves even the length alone.
  EXPECT_EQ(tables.pv_length[PLY_CAPACITY - 1], PLY_CAPACITY + 500);
  for (int ply : {PLY_CAPACITY, PLY_CAPACITY + 40, -1, INT_MAX}) {
    SCOPED_TRACE(ply);
    record_pv(ply, mv(B1, C3));
    pos.cur_ply = ply;
    note_killer(mv(B1, C3), 100);
    search.on_pv_path = true;
    // At a ply outside the tables the killer just offered was dropped and no variation move can be
    // found, so only the capture scores and the flag is cleared.
    EXPECT_EQ(scores_of({mv(B1, C3), mv(E4, D5, B_QUEEN)}), (std::vector<int32_t>{0, 1855}));
    EXPECT_FALSE(search.on_pv_path);
  }
  // The last ply still has a killer slot, though record_pv does nothing there.
  pos.cur_ply = PLY_CAPACITY - 1;
  note_killer(mv(B1, C3), 100);
  EXPECT_TRUE(same_move(tables.killer1[PLY_CAPACITY - 1], mv(B1, C3)));
}

TEST_F(OrderingTest, HistoryGrowsByDepthAndSaturates) {
  add_history(mv(G1, F3), 4);
  add_history(mv(G1, F3), 3);
  EXPECT_EQ(tables.history_table[G1][F3], 7);
  tables.history_table[B1][C3] = (1 << 30) - 2;
  // The sum would be 28 above 1 << 30, so the count is held at that limit.
  add_history(mv(B1, C3), 30);
  EXPECT_EQ(tables.history_table[B1][C3], 1 << 30);
  // Iteration 0 shifts nothing away, so the full 1073741824 enters the score; about a million more
  // for the hash move and the killer still fits below 2147483647.
  search.iteration = 0;
  tables.killer1[3] = mv(B1, C3);
  tables.pv_table[1][3] = mv(E4, D5);
  Move hash = mv(B1, C3);
  EXPECT_GT(scores_of({mv(B1, C3)}, hash)[0], 0);  // no overflow into a negative score
}

TEST_F(OrderingTest, ClearEmptiesEverythingButTheLengths) {
  // The entries are set at the first, last and middle places of the tables, so a clear that
  // covered only part of them would show.
  tables.pv_table[1][1] = mv(E2, E4);
  tables.pv_table[PLY_CAPACITY - 1][PLY_CAPACITY - 1] = mv(E2, E4);
  tables.pv_length[1] = 4;
  tables.history_table[E2][E4] = 12;
  tables.killer1[PLY_CAPACITY - 1] = mv(E2, E4);
  tables.killer2[0] = mv(E2, E4);
  tables.killer3[500] = mv(E2, E4);
  tables.killer1_score[PLY_CAPACITY - 1] = 3;
  tables.killer2_score[0] = 3;
  clear_search_tables();
  EXPECT_FALSE(move_is_set(tables.pv_table[1][1]));
  EXPECT_FALSE(move_is_set(tables.pv_table[PLY_CAPACITY - 1][PLY_CAPACITY - 1]));
  EXPECT_EQ(tables.pv_length[1], 4);
  EXPECT_EQ(tables.history_table[E2][E4], 0);
  EXPECT_FALSE(move_is_set(tables.killer1[PLY_CAPACITY - 1]));
  EXPECT_FALSE(move_is_set(tables.killer2[0]));
  EXPECT_FALSE(move_is_set(tables.killer3[500]));
  // The scores go back to KILLER_EMPTY and not to 0, since a 0 would keep out a cutoff with a
  // negative score.
  EXPECT_EQ(tables.killer1_score[PLY_CAPACITY - 1], KILLER_EMPTY);
  EXPECT_EQ(tables.killer2_score[0], KILLER_EMPTY);
}

}  // namespace
