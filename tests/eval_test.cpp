// Static evaluation: the worked examples, each term on a small position, the
// phase choice, the exchange adjustment, and colour symmetry over positions
// reached by random legal play.
//
// Most fixtures keep both kings untouched on e1 and e8, where their terms
// cancel, and put the pieces under test away from them. A lone black king on
// e8 counts only its three missing shelter files: 24 in the opening, 36 in
// the middlegame, 0 in the endgame.
#include "eval/eval.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board_util.h"
#include "eval/pawns.h"
#include "fen.h"
#include "process.h"
#include "search/search.h"

namespace {

// Sets up the position with the exchange adjustment out of play.
void setup(const char* fen, int castled_white = 0, int castled_black = 0) {
  ASSERT_TRUE(set_position_from_fen(fen)) << fen;
  pos.castled_white = castled_white;
  pos.castled_black = castled_black;
  eval_root_phase = pos.phase_pieces;
}

// Scores of the three evaluators, from the side to move's view.
struct PhaseScores {
  const char* name;
  const char* fen;
  int castled_white;
  int castled_black;
  int opening;
  int middlegame;
  int endgame;
};

void expect_scores(const PhaseScores* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const PhaseScores& c = cases[i];
    SCOPED_TRACE(c.name);
    setup(c.fen, c.castled_white, c.castled_black);
    EXPECT_EQ(eval_opening(), c.opening);
    EXPECT_EQ(eval_middlegame(), c.middlegame);
    EXPECT_EQ(eval_endgame(), c.endgame);
  }
}

template <size_t N>
void expect_scores(const PhaseScores (&cases)[N]) {
  expect_scores(cases, N);
}

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Evaluation, WorkedExamples) {
  struct Case {
    const char* name;
    const char* fen;
    int (*evaluator)();
    int expected;  // from the side to move's view
  };
  const Case cases[] = {
      {"start, opening", START, eval_opening, 0},
      {"start, middlegame", START, eval_middlegame, 0},
      {"start, endgame", START, eval_endgame, 0},
      {"start, Black to move", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1",
       eval_opening, 0},
      // White's view 3: the e-pawn gains 13, the e-file shield now stands 3 away.
      {"1. e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", eval_opening, -3},
      // White's view -4: the queen left d1 with the minor pieces at home.
      {"1. e4 e5 2. Qh5", "rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - 1 2",
       eval_opening, 4},
      // White's view 10: the bishop gains 17, the d2 pawn blocked by it costs 7.
      {"1. e4 e5 2. Bd3", "rnbqkbnr/pppp1ppp/8/4p3/4P3/3B4/PPPP1PPP/RNBQK1NR b KQkq - 1 2",
       eval_opening, -10},
      {"1. e4 e5 2. Bd3 Bd6", "rnbqk1nr/pppp1ppp/3b4/4p3/4P3/3B4/PPPP1PPP/RNBQK1NR w KQkq - 2 3",
       eval_opening, 0},
      // e6: 100 + 16 + 2 x 16 + 15 = 163; d5, backward on a file without black
      // pawns, passed: 100 + 12 - 5 - 4 + 2 x 12 + 15 = 142; king g1 moved
      // without castling: 10 - 7 - 8 - 36; king a8 likewise: 2 - 15 - 36.
      {"passed pawn e6, middlegame", "k7/8/4P3/3P4/8/8/8/6K1 w - - 0 1", eval_middlegame, 313},
      {"K g1, P d5 e6 against K a8", "k7/8/4P3/3P4/8/8/8/6K1 w - - 0 1", eval_endgame, 339},
      {"the same, Black to move", "k7/8/4P3/3P4/8/8/8/6K1 b - - 0 1", eval_endgame, -339},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setup(c.fen);
    EXPECT_EQ(c.evaluator(), c.expected);
  }
}

TEST(Evaluation, PawnTerms) {
  const PhaseScores cases[] = {
      // a3 is backward (b5 stands higher, the border file counts as 7) but
      // not isolated; both are passed, a3 on a file without black pawns.
      {"backward, not isolated", "4k3/8/8/1P6/8/P7/8/4K3 w - - 0 1", 0, 0, 228, 242, 253},
      // Backward and isolated on a file without black pawns: 2 + 3 + 5 (the
      // opening spares the home rank its 3), and no passed bonus.
      {"isolated on the home rank", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", 0, 0, 90, 80, 79},
      {"isolated on rank 3", "4k3/8/8/8/8/P7/8/4K3 w - - 0 1", 0, 0, 89, 83, 83},
      {"rank 7 without neighbours is neither", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 120, 130,
       138},
      {"doubled, each charged once", "4k3/8/8/8/P7/P7/8/4K3 w - - 0 1", 0, 0, 176, 165, 164},
      // An enemy pawn on the own file, even behind, stops a pawn being passed.
      {"enemy pawn behind on the file", "4k3/8/8/1P6/8/1p6/8/4K3 w - - 0 1", 0, 0, -2, -2, -2},
      // A black pawn level on the neighbouring file does not stop it; both passed.
      {"enemy pawn level on the next file", "4k3/8/8/Pp6/8/8/8/4K3 w - - 0 1", 0, 0, -2, -3, -4},
      {"enemy pawn ahead on the next file", "4k3/8/1p6/P7/8/8/8/4K3 w - - 0 1", 0, 0, 1, 1, 1},
      // Black a7: backward, isolated, file without white pawns, passed with
      // table entry 0; the opening spares Black's home rank its 3.
      {"black pawn on its home rank", "4k3/p7/8/8/8/8/8/4K3 w - - 0 1", 0, 0, -90, -80, -79},
  };
  expect_scores(cases);
}

TEST(Evaluation, PieceTerms) {
  const PhaseScores cases[] = {
      {"rook on an open file", "4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0, 0, 508, 508, 508},
      {"rook on the seventh, open file", "4k3/R7/8/8/8/8/8/4K3 w - - 0 1", 0, 0, 516, 516, 520},
      {"black rook on the second", "4k3/8/8/8/8/8/r7/4K3 w - - 0 1", 0, 0, -516, -516, -520},
      // Rook a1 gains 5 on a file with only an enemy pawn; pawn a7 as above.
      {"rook facing an enemy pawn", "4k3/p7/8/8/8/8/8/R3K3 w - - 0 1", 0, 0, 505 - 90, 505 - 80,
       505 - 79},
      {"rook behind its own pawn", "4k3/8/8/8/8/P7/8/R3K3 w - - 0 1", 0, 0, 500 + 89, 500 + 83,
       500 + 83},
      {"knight and bishop tables", "n3k3/8/8/8/2B5/8/8/4K3 w - - 0 1", 0, 0, 337 - 300, 337 - 300,
       37},
      // Knight b1 untouched (305): the queen off d1 costs 4 in the opening only.
      {"early queen", "4k3/8/8/8/8/8/8/1N2K2Q w - - 0 1", 0, 0, 1201, 1205, 1205},
      {"queen at home", "4k3/8/8/8/8/8/8/1N1QK3 w - - 0 1", 0, 0, 1205, 1205, 1205},
      {"queen out, minor squares all touched", "4k3/8/8/8/8/8/8/4K2Q w - - 0 1", 0, 0, 900, 900,
       900},
      {"black early queen", "1n2k2q/8/8/8/8/8/8/4K3 w - - 0 1", 0, 0, -1201, -1205, -1205},
  };
  expect_scores(cases);
}

TEST(Evaluation, KingTerms) {
  const PhaseScores cases[] = {
      // Castled on g1 behind f2 g2 h2: table 10, +12 / +20, full shelter.
      {"castled, full shelter", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1", 1, 0, 376, 411, 351},
      // g3 is two steps from the king's rank on its own file: 5 / 8.
      {"shield pawn advanced on the king's file", "4k3/8/8/8/8/6P1/5P1P/6K1 w - - 0 1", 1, 0, 369,
       391, 337},
      // h3 on a neighbouring file: 4 / 7.
      {"shield pawn advanced beside the king", "4k3/8/8/8/8/7P/5PP1/6K1 w - - 0 1", 1, 0, 374, 407,
       355},
      // King h1 moved without castling, no pawn on its file: 4 + 6 / 7 + 8,
      // no shield on h nor on the border file; Black's h8 king likewise.
      {"king on the h-file", "7k/8/8/8/8/8/6P1/7K w - - 0 1", 0, 0, 98, 92, 79},
      // Moved to d1 with a pawn on its file: 4 / 7 only.
      {"king moved, own pawn on its file", "4k3/8/8/8/8/8/3P4/3K4 w - - 0 1", 0, 0, 84, 70, 59},
      // The rearmost pawn g2 stands behind the king on g3: no shield pawn.
      {"shield counts the rearmost pawn only", "4k3/8/8/8/6P1/6K1/6P1/8 w - - 0 1", 0, 0, 172, 156,
       173},
      // Castled kings without pawns: table entry + 12 / + 20. The king table
      // favours b1 and g1, then f1 over c1.
      {"castled king on a1", "4k3/8/8/8/8/8/8/K7 w - - 0 1", 1, 0, 14, 22, -5},
      {"castled king on b1", "4k3/8/8/8/8/8/8/1K6 w - - 0 1", 2, 0, 22, 30, -3},
      {"castled king on c1", "4k3/8/8/8/8/8/8/2K5 w - - 0 1", 2, 0, 16, 24, -1},
      {"castled king on f1", "4k3/8/8/8/8/8/8/5K2 w - - 0 1", 1, 0, 19, 27, -1},
      {"castled king on h1", "4k3/8/8/8/8/8/8/7K w - - 0 1", 1, 0, 14, 22, -5},
      {"castled black king on f8", "5k2/8/8/8/8/8/8/4K3 w - - 0 1", 0, 3, -19, -27, 1},
      // King d4 against a king in the corner a1: 15 + 5 in the endgame.
      {"endgame king table, centre and corner", "8/8/8/8/3K4/8/8/k7 w - - 0 1", 0, 0, 42, 42, 20},
  };
  expect_scores(cases);
}

TEST(Evaluation, WholeBoardTerms) {
  const PhaseScores cases[] = {
      // An untouched d2 pawn with a black knight in front: 7 / 5.
      {"blocked by an enemy piece", "4k3/8/8/8/8/3n4/3P4/4K3 w - - 0 1", 0, 0, -234, -243, -256},
      // Kings g1 and b8, five files apart: White's a4 pawn makes the sum at
      // Black's king 18 against 21 (weight 1 / 3), and opens one file less.
      {"kings on opposite wings", "1k6/8/8/8/P7/8/8/6K1 w - - 0 1", 1, 4, 84, 71, 87},
      {"kings three files apart", "3k4/8/8/8/2P5/8/8/6K1 w - - 0 1", 1, 0, 124, 128, 100},
      {"kings two files apart", "4k3/8/8/8/P7/8/8/6K1 w - - 0 1", 1, 0, 113, 116, 84},
      // Home pawns and castled kings on g1 and b8: the storm sums cancel.
      {"storm sums cancel", "1k6/pppppppp/8/8/8/8/PPPPPPPP/6K1 w - - 0 1", 1, 4, 0, 0, 0},
  };
  expect_scores(cases);
}

TEST(Evaluation, PhaseChoice) {
  // Opening 278, middlegame 313, endgame 339 for this position; only the
  // piece count decides which one evaluate returns.
  struct Case {
    int phase_pieces;
    int expected;
  };
  const Case cases[] = {{14, 278}, {12, 278}, {11, 313}, {5, 313}, {4, 339}, {0, 339}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase_pieces);
    setup("k7/8/4P3/3P4/8/8/8/6K1 w - - 0 1");
    pos.phase_pieces = c.phase_pieces;
    eval_root_phase = c.phase_pieces;
    EXPECT_EQ(evaluate(), c.expected);
  }
}

TEST(Evaluation, ExchangeAdjust) {
  struct Case {
    int phase_pieces;
    int phase_at_root;
    int score;
    int expected;
  };
  const Case cases[] = {
      {5, 6, 91, 101}, {5, 6, 90, 90}, {5, 6, 0, -10}, {5, 6, -200, -210},
      {6, 6, 91, 91},  {6, 6, 0, 0},   {7, 6, 0, 0},   {0, 14, 1000, 1010},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.phase_pieces << " " << c.phase_at_root << " " << c.score);
    pos.phase_pieces = c.phase_pieces;
    eval_root_phase = c.phase_at_root;
    EXPECT_EQ(exchange_adjust(c.score), c.expected);
  }
}

TEST(Evaluation, ExchangeAdjustInTheEvaluators) {
  // A piece has come off since the root. The middlegame and endgame adjust
  // White's score before the sign step; the opening does not adjust at all.
  struct Case {
    const char* fen;
    int (*evaluator)();
    int expected;
  };
  const Case cases[] = {
      {"k7/8/4P3/3P4/8/8/8/6K1 w - - 0 1", eval_endgame, 349},
      {"k7/8/4P3/3P4/8/8/8/6K1 b - - 0 1", eval_endgame, -349},
      {"k7/8/4P3/3P4/8/8/8/6K1 w - - 0 1", eval_middlegame, 323},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", eval_opening, -3},
      {START, eval_middlegame, -10},
      {START, eval_endgame, -10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    setup(c.fen);
    eval_root_phase = pos.phase_pieces + 1;
    EXPECT_EQ(c.evaluator(), c.expected);
  }
}

// Slots of the piece list that no longer name a piece of the board: a
// captured piece's 0, a slot left on a cell now empty, and, after a damaged
// restore, cells off the board and a count beyond the list.
TEST(Evaluation, StaleAndDamagedSlotsAreSkipped) {
  setup("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
  const int bare[] = {eval_opening(), eval_middlegame(), eval_endgame()};
  setup("4k3/8/8/3n4/8/8/P7/4K3 w - - 0 1");
  // Take the knight and the pawn off as a search would: the knight's slot
  // holds 0, the pawn's slot still names its cell, now empty.
  const int knight = cell_of(3, 4);
  const int pawn = cell_of(0, 1);
  pos.occupants[pos.slot_of[knight]] = 0;
  pos.cells[knight] = EMPTY;
  pos.cells[pawn] = EMPTY;
  EXPECT_EQ(eval_opening(), bare[0]);
  EXPECT_EQ(eval_middlegame(), bare[1]);
  EXPECT_EQ(eval_endgame(), bare[2]);

  // Garbage beyond repair must still be read within the arrays.
  const int32_t junk[] = {-1, 144, 1 << 30, 0, 34, 35, 118, -(1 << 30), 25, 200};
  for (int slot = pos.occupant_count + 1; slot <= 32; ++slot) pos.occupants[slot] = junk[slot % 10];
  pos.occupant_count = 1 << 20;
  pos.white_king = -50;
  EXPECT_EQ(eval_opening(), bare[0]);
  EXPECT_EQ(eval_middlegame(), bare[1]);
  EXPECT_EQ(eval_endgame(), bare[2]);
  pos.occupant_count = -3;
  EXPECT_EQ(eval_opening(), 0);
  EXPECT_EQ(eval_middlegame(), 0);
  EXPECT_EQ(eval_endgame(), 0);
}

// ---- Colour symmetry over random legal play ----

int swap_colour(int32_t code) {
  if (!is_piece(code)) return code;
  return (code & 1) ? code + 1 : code - 1;
}

int mirror_cell(int cell) { return cell_of(file_of(cell), 7 - rank_of(cell)); }

// Replaces the position by its mirror: ranks reversed, colours swapped, with
// touches and castle kinds carried over; the side to move is swapped when asked.
void mirror_position(bool swap_side) {
  const Position original = pos;
  for (int c = 0; c < BOARD_CELLS; ++c) {
    if (!is_playing_cell(c)) continue;
    pos.cells[mirror_cell(c)] = swap_colour(original.cells[c]);
    pos.touches[mirror_cell(c)] = original.touches[c];
  }
  pos.white_king = mirror_cell(original.black_king);
  pos.black_king = mirror_cell(original.white_king);
  pos.castled_white = original.castled_black == 0 ? 0 : original.castled_black - 2;
  pos.castled_black = original.castled_white == 0 ? 0 : original.castled_white + 2;
  if (swap_side) pos.to_move ^= 1;
  rebuild_occupants();
}

// Plays a random legal move, preferring promotions and then, mostly,
// captures, so that games reach every phase; false when there is none.
bool play_random_move(std::mt19937& rng) {
  MoveList list;
  generate_moves(list.moves, list.count);
  int legal[MOVE_LIST_CAPACITY];
  int legal_count = 0, captures = 0, promotions = 0;
  for (int i = 0; i < list.count; ++i) {
    if (!try_move(list.moves, i)) continue;
    legal[legal_count++] = i;
    captures += list.moves[i].captured != 0;
    promotions += list.moves[i].promoted != 0;
  }
  if (legal_count == 0) return false;
  auto pick = [&](auto wanted, int how_many) {
    int k = std::uniform_int_distribution<int>(0, how_many - 1)(rng);
    for (int j = 0; j < legal_count; ++j) {
      if (wanted(list.moves[legal[j]]) && k-- == 0) return legal[j];
    }
    return legal[0];
  };
  int chosen;
  if (promotions > 0) {
    chosen = pick([](const Move& m) { return m.promoted != 0; }, promotions);
  } else if (captures > 0 && rng() % 4 != 0) {
    chosen = pick([](const Move& m) { return m.captured != 0; }, captures);
  } else {
    chosen = legal[std::uniform_int_distribution<int>(0, legal_count - 1)(rng)];
  }
  play_move(list.moves, chosen);
  return true;
}

bool has_promoted_piece() {
  int pieces[13] = {};
  for (int c = 0; c < BOARD_CELLS; ++c) {
    if (is_piece(pos.cells[c])) ++pieces[pos.cells[c]];
  }
  return pieces[W_QUEEN] > 1 || pieces[B_QUEEN] > 1 || pieces[W_ROOK] > 2 || pieces[B_ROOK] > 2 ||
         pieces[W_KNIGHT] > 2 || pieces[B_KNIGHT] > 2 || pieces[W_BISHOP] > 2 ||
         pieces[B_BISHOP] > 2;
}

TEST(Evaluation, ColourSymmetryOverRandomPlay) {
  int (*const evaluators[])() = {evaluate, eval_opening, eval_middlegame, eval_endgame};
  std::mt19937 rng(20261222);
  int by_evaluator[3] = {}, promoted = 0, castled = 0;
  for (int game = 0; game < 40; ++game) {
    setup_new_game();
    pos.cur_ply = 0;
    for (int ply = 0; ply < 160 && play_random_move(rng); ++ply) {
      // Half the games rebuild the piece list as the console does after a
      // game move; the other half keep the search's stale slots.
      if (game % 2 == 0) rebuild_occupants();
      eval_root_phase = pos.phase_pieces;  // keeps exchange_adjust out of play
      int scores[4];
      for (int e = 0; e < 4; ++e) scores[e] = evaluators[e]();
      ++by_evaluator[pos.phase_pieces >= 12 ? 0 : pos.phase_pieces >= 5 ? 1 : 2];
      promoted += has_promoted_piece();
      castled += pos.castled_white != 0 || pos.castled_black != 0;

      const Position saved = pos;
      mirror_position(true);
      for (int e = 0; e < 4; ++e) {
        ASSERT_EQ(evaluators[e](), scores[e])
            << "evaluator " << e << ", game " << game << ", ply " << ply;
      }
      pos = saved;
      mirror_position(false);
      for (int e = 0; e < 4; ++e) {
        ASSERT_EQ(evaluators[e](), -scores[e])
            << "evaluator " << e << ", game " << game << ", ply " << ply << ", side kept";
      }
      pos = saved;
    }
  }
  // The games must have reached what the property is meant to cover.
  EXPECT_GT(by_evaluator[0], 100);
  EXPECT_GT(by_evaluator[1], 100);
  EXPECT_GT(by_evaluator[2], 100);
  EXPECT_GT(promoted, 20);
  EXPECT_GT(castled, 20);
}

// The evaluators with the pawns' part from a cache entry give the same
// scores as without, whether the entry is new, made for other pawns or made
// for these pawns by another evaluator.
TEST(Evaluation, PawnEntryGivesTheSameScores) {
  int (*const plain[])() = {evaluate, eval_opening, eval_middlegame, eval_endgame};
  int (*const cached[])(PawnEntry&) = {evaluate, eval_opening, eval_middlegame, eval_endgame};
  std::mt19937 rng(20261224);
  PawnEntry entries[3] = {};
  int compared = 0;
  for (int game = 0; game < 40; ++game) {
    setup_new_game();
    pos.cur_ply = 0;
    for (int ply = 0; ply < 160 && play_random_move(rng); ++ply) {
      if (game % 2 == 0) rebuild_occupants();
      eval_root_phase = ply % 3 == 0 ? 14 : pos.phase_pieces;  // with and without the adjustment
      for (int e = 0; e < 4; ++e) {
        PawnEntry& entry = entries[(ply + e) % 3];
        ASSERT_EQ(cached[e](entry), plain[e]())
            << "evaluator " << e << ", game " << game << ", ply " << ply;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10000);
}

// ---- The developer tool ----

TEST(EvaluationTool, PrintsEveryEvaluator) {
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  const std::string pawns = "k7/8/4P3/3P4/8/8/8/6K1 b - - 0 1";
  const Case cases[] = {
      {{"eval", START}, "evaluate 0\nopening 0\nmiddlegame 0\nendgame 0\n"},
      {{"eval", pawns}, "evaluate -339\nopening -278\nmiddlegame -313\nendgame -339\n"},
      // A piece fewer than at the root: the opening alone is not adjusted.
      {{"eval", pawns, "1"}, "evaluate -349\nopening -278\nmiddlegame -323\nendgame -349\n"},
      {{"eval", pawns, "0"}, "evaluate -339\nopening -278\nmiddlegame -313\nendgame -339\n"},
      // Up to 30: a set-up position may hold more pieces than a game starts with.
      {{"eval", "3qk3/8/8/8/8/8/8/QQQQK3 w - - 0 1", "30"},
       "evaluate 2710\nopening 2700\nmiddlegame 2710\nendgame 2710\n"},
      {{"eval", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", "14"},
       "evaluate -3\nopening -3\nmiddlegame 3\nendgame -13\n"},
  };
  const std::string dir = make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProcessResult r = run_process(GRELM_TOOL, c.args, "", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
}

TEST(EvaluationTool, RefusesBadInput) {
  const std::vector<std::vector<std::string>> cases = {
      {"eval"},
      {"eval", "not a position"},
      {"eval", "8/8/8/8/8/8/8/8 w - - 0 1"},
      {"eval", START, "31"},
      {"eval", START, "-1"},
      {"eval", START, "1x"},
      {"eval", START, ""},
      {"eval", START, "99999999999999999999"},
      {"eval", START, "3", "4"},
  };
  const std::string dir = make_temp_dir();
  for (const std::vector<std::string>& args : cases) {
    SCOPED_TRACE(args.size() > 1 ? args.back() : args[0]);
    const ProcessResult r = run_process(GRELM_TOOL, args, "", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err, "");
  }
}

}  // namespace
