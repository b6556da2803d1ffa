// Coordinate and algebraic notation: writing moves, the syntax tests, and
// the two readers that turn a text into a legal move.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "board/notation.h"
#include "board/position.h"
#include "fen.h"
#include "support/board_util.h"

namespace {

// Drives the notation functions through tables of texts and expected results, one table per
// function. The checks on single characters, on syntax and on writing a move need no board, so
// they run on their arguments alone. The two readers, find_coord_move and read_san, work on the
// global pos. Their tests therefore load a position first, and the table loops also copy pos and
// compare it after the call. The readers are tied together at the end: a move found by read_san is
// written as coordinates, looked up again by find_coord_move, and both records must agree.
TEST(CoordText, WritesSquaresAndPromotionLetters) {
  struct Case {
    Move move;
    const char* text;
  };
  // Each Move is written in field order: ep_capture, from, to, captured, promoted, castle_kind,
  // captured_slot. A cell is 26 + 12 * rank + file, both counted from 0, so e2 is 26 + 12 + 4 = 42
  // and e4 is 26 + 36 + 4 = 66. The playing cells run from 26 (a1) to 117 (h8) with gaps between
  // the ranks: h1 is 33, so 34 is already off the board, though it lies inside that range.
  const Case cases[] = {
      {NULL_MOVE, "xxxx"},
      {{0, 42, 66, EMPTY, 0, 0, 0}, "e2e4"},
      {{0, 30, 32, EMPTY, 0, 1, 0}, "e1g1"},
      {{1, 78, 91, B_PAWN, 0, 0, 0}, "e5f6"},
      {{0, 102, 114, EMPTY, W_QUEEN, 0, 0}, "e7e8q"},
      {{0, 102, 114, EMPTY, W_ROOK, 0, 0}, "e7e8r"},
      {{0, 102, 114, EMPTY, W_BISHOP, 0, 0}, "e7e8b"},
      {{0, 102, 114, EMPTY, W_KNIGHT, 0, 0}, "e7e8n"},
      {{0, 39, 26, W_ROOK, B_KNIGHT, 0, 0}, "b2a1n"},
      {{0, 39, 26, W_ROOK, B_BISHOP, 0, 0}, "b2a1b"},
      {{0, 39, 26, W_ROOK, B_ROOK, 0, 0}, "b2a1r"},
      {{0, 39, 26, W_ROOK, B_QUEEN, 0, 0}, "b2a1q"},
      {{0, 39, 26, W_ROOK, 200, 0, 0}, "b2a1q"},  // any other promotion code
      {{0, 26, 117, EMPTY, 0, 0, 0}, "a1h8"},
      // Frame cells and cells past the board.
      {{0, 25, 42, EMPTY, 0, 0, 0}, "xxxx"},
      {{0, 42, 34, EMPTY, 0, 0, 0}, "xxxx"},
      {{0, 42, 118, EMPTY, 0, 0, 0}, "xxxx"},
      {{0, 255, 42, EMPTY, 0, 0, 0}, "xxxx"},
      {{0, 42, 0, EMPTY, 0, 0, 0}, "xxxx"},
  };
  for (const Case& k : cases) {
    char text[8];
    // The filler makes stray writes visible. The longest text, such as "e7e8q", takes five
    // characters and a terminator, indices 0 to 5, so index 6 must still hold the filler
    // afterwards.
    std::memset(text, '#', sizeof text);
    coord_text(k.move, text);
    EXPECT_STREQ(text, k.text);
    EXPECT_EQ(text[6], '#') << "wrote past six characters";
  }
}

TEST(CoordText, NullMoveIsNotSet) {
  EXPECT_FALSE(move_is_set(NULL_MOVE));
  // A from cell of 0 means no move, even with every other field filled in. The next line is the
  // reverse: a from cell alone is enough, although the to cell is 0.
  EXPECT_FALSE(move_is_set(Move{1, 0, 66, 3, 9, 1, 4}));
  EXPECT_TRUE(move_is_set(Move{0, 42, 0, 0, 0, 0, 0}));
}

TEST(CoordSyntax, LooksAtFourCharacters) {
  struct Case {
    const char* text;
    bool coord;
  };
  // The pattern is letter, digit, letter, digit, with no check that the squares exist, so "a9z0"
  // passes. Upper case passes too, and whatever follows the fourth character is ignored. "e2-e4"
  // fails because its third character is a dash, and texts that end early fail as well.
  const Case cases[] = {
      {"e2e4", true},  {"a9z0", true},   {"e2e4 extra", true}, {"E2E4", true},
      {"e7e8q", true}, {"e2-e4", false}, {"Nf3", false},       {"O-O", false},
      {"e2", false},   {"", false},      {"e2e", false},       {"22e4", false},
  };
  for (const Case& k : cases) EXPECT_EQ(looks_like_coord(k.text), k.coord) << k.text;
}

// For rows that are found, text serves twice: as the input and as the expected spelling of the
// move returned.
struct LookupCase {
  const char* fen;
  const char* text;
  bool found;
};

TEST(FindCoordMove, FindsOnlyLegalMovesByExactText) {
  // The whole text must equal a legal move's own text. "e2e4q" therefore fails although e2e4 is
  // legal, and "e7e8" fails because each of the four promotions carries a fifth letter. Case and
  // leading blanks count as differences, unlike in looks_like_coord, which accepts "E2E4".
  const LookupCase cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3", true},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e5", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e7e5", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4q", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "E2E4", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", " e2e4", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "xxxx", false},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "", false},
      {"4k3/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", false},  // e8 is taken by the king
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8r", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8b", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", true},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", false},
      {"2k5/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8Q", false},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", true},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1c1", true},
      {"r3k2r/8/8/8/8/7b/8/R3K2R w KQkq - 0 1", "e1g1", false},  // f1 attacked
      {"r3k2r/8/8/8/8/8/8/R3K1bR w KQkq - 0 1", "e1g1", false},
      {"r3k2r/8/8/8/4r3/8/8/R3K2R w KQkq - 0 1", "e1g1", false},  // in check
      {"r3k2r/8/8/8/7q/8/8/R3K2R w KQkq - 0 1", "e1g1", false},   // in check
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "e2d3", false},       // pinned bishop
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},
  };
  for (const LookupCase& k : cases) {
    // A failed load ends the test here, since the remaining checks would judge the text against
    // the wrong board.
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    const Position before = pos;
    // The nines form a record that no lookup would produce, so the failure branch can tell that
    // the output argument was left alone.
    Move move = {9, 9, 9, 9, 9, 9, 9};
    const bool found = find_coord_move(k.text, move);
    EXPECT_EQ(found, k.found) << k.fen << " " << k.text;
    // The branch follows the actual result, not the expected one, so the record is still checked
    // sensibly when the line above has already reported a mismatch.
    if (found) {
      EXPECT_EQ(move_text(move), k.text);
    } else {
      EXPECT_TRUE(same_move(move, Move{9, 9, 9, 9, 9, 9, 9})) << "move changed on failure";
    }
    // The position is as it was; cur_ply is not raised around the trial.
    EXPECT_TRUE(same_position(pos, before, 0)) << k.fen << " " << k.text;
  }
}

TEST(FindCoordMove, CopiesTheGeneratedRecord) {
  // There is no fixture here, so the test prepares the new game itself, in the same order as the
  // MoveGen fixture.
  ensure_keys_drawn();
  setup_new_game();
  Move move = NULL_MOVE;
  ASSERT_TRUE(find_coord_move("e2e4", move));
  EXPECT_EQ(move.from, 42);
  EXPECT_EQ(move.to, 66);
  EXPECT_EQ(move.captured, EMPTY);
  EXPECT_EQ(move.promoted, 0);
  EXPECT_EQ(move.castle_kind, 0);
  EXPECT_EQ(move.ep_capture, 0);
  ASSERT_TRUE(set_position_from_fen("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"));
  // The same variable is reused on purpose: it still holds e2e4 with castle_kind 0, so the lookup
  // has to overwrite it. Kinds 1 and 2 are White's king and queen side, 3 and 4 are Black's.
  ASSERT_TRUE(find_coord_move("e8c8", move));
  EXPECT_EQ(move.castle_kind, 4);
  char null_text[8];
  coord_text(NULL_MOVE, null_text);
  // The null move's text "xxxx" must not lead back to a move, so writing and reading a null move
  // cannot yield a playable one.
  EXPECT_FALSE(find_coord_move(null_text, move));
}

// The reader has no separate failure flag. Ambiguous, illegal and unreadable texts all give the
// null move and so share the same expected value.
struct SanCase {
  const char* fen;
  const char* text;
  const char* move;  // coordinate text of the move read, "" for the null move
};

TEST(ReadSan, Cases) {
  constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  constexpr const char* CASTLE = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  // The black king stands on c8 to leave e8 empty, so the pawn has four moves that differ only in
  // the promoted piece.
  constexpr const char* PROMO = "2k5/4P3/8/8/8/8/8/4K3 w - - 0 1";
  // A text is read only if exactly one legal move fits it. With white pawns on c4 and e4 and a
  // black pawn on d5, "d5" fits two captures and gives nothing, while the e in "exd5" leaves only
  // e4d5. Trailing characters the reader does not need, as in "e4!!", do no harm here, though
  // san_syntax_ok rejects that text.
  const SanCase cases[] = {
      // Castling in all its spellings, both sides.
      {CASTLE, "O-O", "e1g1"},
      {CASTLE, "0-0", "e1g1"},
      {CASTLE, "o-o", "e1g1"},
      {CASTLE, "OO", "e1g1"},
      {CASTLE, "O-O-O+", "e1c1"},
      {CASTLE, "0-0-0", "e1c1"},
      {CASTLE, "OOO", "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O-O", "e8c8"},
      {CASTLE, "O", ""},
      {CASTLE, "O-", ""},
      {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", "O-O", ""},  // may not castle
      {START, "O-O", ""},
      // Promotions: a bare destination fits all four.
      {PROMO, "e8", ""},
      {PROMO, "e8Q", "e7e8q"},
      {PROMO, "e8=Q", "e7e8q"},
      {PROMO, "e8q", "e7e8q"},
      {PROMO, "e8=b", "e7e8b"},
      {PROMO, "e8N", "e7e8n"},
      {PROMO, "e8=R+", "e7e8r"},
      {PROMO, "e8K", ""},
      {PROMO, "e7e8q", "e7e8q"},
      {PROMO, "e7e8", ""},
      // Two knights can reach f3 (the g1 knight and one on d2).
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "Nf3", ""},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "Ngf3", "g1f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "Ndf3", "d2f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "N1f3", "g1f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "N2f3", "d2f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "Ng1f3", "g1f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "Ng1xf3", "g1f3"},
      {"4k3/8/8/8/8/8/3N4/4K1N1 w - - 0 1", "nf3", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "nf3", "g1f3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Nxf3", "g1f3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "N-f3", "g1f3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "N:f3", "g1f3"},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Nf", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "N", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Ng1", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Ng1f", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "N1", ""},
      {"4k3/8/8/8/8/8/8/4K1N1 w - - 0 1", "Nx", ""},
      // Pawns: a bare destination fits every pawn move to it, captures included.
      {START, "e4", "e2e4"},
      {START, "e3", "e2e3"},
      {START, "e5", ""},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "d5", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "d5", ""},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "exd5", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "cxd5", "c4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "ed", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "ed5", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e4d5", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e4xd5", "e4d5"},
      {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "e4-d5", "e4d5"},
      {START, "e2e4", "e2e4"},
      {START, "e2-e4", "e2e4"},
      {START, "g1f3", ""},  // g is a file letter, so a pawn is sought
      {START, "e4!!", "e2e4"},
      {START, "e4 anything", "e2e4"},
      // b is always the b-file; B the bishop.
      {"4k3/8/8/8/2p5/1P6/8/4K3 w - - 0 1", "bc4", "b3c4"},
      {"4k3/8/8/8/8/1P6/B7/4K3 w - - 0 1", "Bb1", "a2b1"},
      {"4k3/8/8/8/8/8/B7/4K3 w - - 0 1", "bb1", ""},
      // En passant.
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6", "e5d6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6ep", "e5d6"},
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "exd6e.p.", "e5d6"},
      // A move that would leave the king in check is not a candidate.
      {"4k3/4r3/8/8/8/8/4B3/4K3 w - - 0 1", "Bd3", ""},
      {"4k3/8/8/8/8/8/4B3/4K3 w - - 0 1", "Bd3", "e2d3"},
      // Commands read as no move.
      {START, "new", ""},
      {START, "book", ""},
      {START, "help", ""},
      {START, "d", ""},
      {START, "quit", ""},
      {START, "", ""},
      {START, "x", ""},
      {START, "h", ""},
      {START, "Kx", ""},
  };
  for (const SanCase& k : cases) {
    ASSERT_TRUE(set_position_from_fen(k.fen)) << k.fen;
    const Position before = pos;
    const Move m = read_san(k.text);
    // The null move is mapped to an empty string because move_text would give "xxxx", which the
    // table does not use.
    EXPECT_EQ(move_is_set(m) ? move_text(m) : std::string(), k.move)
        << k.fen << " \"" << k.text << "\"";
    EXPECT_TRUE(same_position(pos, before, 0)) << k.fen << " " << k.text;
    if (move_is_set(m)) {
      // The record is the generated one, as find_coord_move copies it.
      Move by_coord = NULL_MOVE;
      ASSERT_TRUE(find_coord_move(move_text(m).c_str(), by_coord));
      // Only the first six bytes are compared. The seventh, captured_slot, is not set by the
      // generator, so it may differ between two records of the same move.
      EXPECT_EQ(std::memcmp(&m, &by_coord, 6), 0) << k.text;
    }
  }
}

TEST(SanSyntax, Shapes) {
  struct Case {
    const char* text;
    bool ok;
  };
  // Only the shape counts here, and no position is loaded: "e8K" passes, although read_san finds
  // no move for it. The whole text has to fit, so a trailing blank or "!!" fails. The en passant
  // suffix is accepted after a capture such as "exd6" but not after the plain step "e4".
  const Case cases[] = {
      {"e4", true},      {"exd5", true},   {"ed", true},       {"e8=Q", true},
      {"e8Q+", true},    {"e8K", true},    {"e8=", true},      {"e2e4", true},
      {"e2-e4", true},   {"exd6ep", true}, {"exd6e.p.", true}, {"exd6 e.p.", false},
      {"e4!!", false},   {"e4 ", false},   {"e", false},       {"e9", false},
      {"Nf3", true},     {"Nf3+", true},   {"Nf3#", true},     {"Nf3++", true},
      {"Nxf3", true},    {"N:f3", true},   {"Ngf3", true},     {"Nbxd2", true},
      {"N1f3", true},    {"N1xf3", true},  {"Ng1f3", true},    {"Ng1xf3", true},
      {"Ng1f", false},   {"N", false},     {"Nf", false},      {"N1", false},
      {"Nx", false},     {"nf3", true},    {"bf3", true},      {"Kxe2", true},
      {"O-O", true},     {"0-0-0", true},  {"OO", true},       {"O-O-O+", true},
      {"O", false},      {"O-", false},    {"O-O ", false},    {"new", false},
      {"help", false},   {"d", false},     {"", false},        {"1.", false},
      {"[Event", false}, {"e4ep", false},  {"e4e.p", false},   {"Qh4xe1", true},
  };
  for (const Case& k : cases) EXPECT_EQ(san_syntax_ok(k.text), k.ok) << '"' << k.text << '"';
}

TEST(Tags, FirstCharacterAfterWhiteSpace) {
  struct Case {
    const char* text;
    bool tag;
  };
  // Blank, tab, carriage return, line feed, vertical tab and form feed are all skipped. A bracket
  // after other text, as in "e4 [", does not count, nor does a text of white space alone.
  const Case cases[] = {
      {"[Event \"x\"]", true}, {"  \t[Site", true}, {"\r\n\v\f[Date", true},
      {"1.", false},           {"", false},         {"   ", false},
      {"e4 [", false},
  };
  for (const Case& k : cases) EXPECT_EQ(looks_like_tag(k.text), k.tag) << '"' << k.text << '"';
}

TEST(CharacterClasses, Letters) {
  // Going through all 256 byte values also proves that nothing else is accepted, such as
  // upper-case file letters, the digits 0 and 9, or bytes above 127.
  for (int c = 0; c < 256; ++c) {
    EXPECT_EQ(is_file_letter(c), c >= 'a' && c <= 'h') << c;
    EXPECT_EQ(is_rank_digit(c), c >= '1' && c <= '8') << c;
    EXPECT_EQ(is_capture_mark(c), c == 'x' || c == 'X' || c == '-' || c == ':') << c;
    EXPECT_EQ(is_check_mark(c), c == '+' || c == '#') << c;
    EXPECT_EQ(is_castle_letter(c), c == '0' || c == 'O' || c == 'o') << c;
  }
  struct Case {
    int c, kind;
  };
  // Both cases name a piece except for B: lower-case b is kept for the b-file, so that "bc4" reads
  // as a pawn move. P names no piece in either case, and neither does 0, the character that ends a
  // string.
  const Case cases[] = {{'K', KING},    {'k', KING},    {'Q', QUEEN},   {'q', QUEEN},
                        {'R', ROOK},    {'r', ROOK},    {'N', KNIGHT},  {'n', KNIGHT},
                        {'B', BISHOP},  {'b', NO_KIND}, {'P', NO_KIND}, {'p', NO_KIND},
                        {'x', NO_KIND}, {0, NO_KIND}};
  for (const Case& k : cases) EXPECT_EQ(piece_of_letter(k.c), k.kind) << k.c;
}

}  // namespace
