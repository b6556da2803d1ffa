// The PGN reader and the builder's reading of movetext: what is a tag, a
// word, or passed over; which words are moves; and the same games written in
// the styles real files come in giving the same book.
#include "book/pgn_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/position.h"
#include "board_util.h"
#include "book/book.h"
#include "console/play.h"
#include "fen.h"
#include "process.h"

namespace {

namespace fs = std::filesystem;

// The path is built from GRELM_FIXTURES, set at compile time, so the tests do not depend on the
// directory they are started from.
std::string fixture(const std::string& name) {
  return std::string(GRELM_FIXTURES) + "/book/" + name;
}

// The items of a PGN text, as "T name=value" and "W word" lines.
std::vector<std::string> items_of(const std::string& text) {
  // The stream reads straight from the string's own bytes, so text must outlive the file. Mode "r"
  // never writes, which is why casting away const is acceptable, and passing size() leaves the
  // terminating zero out of the input.
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  std::vector<std::string> items;
  if (!file) return items;
  PgnReader reader(file);
  // Names, values and words are copied into the list before the next call to next() moves the
  // reader on.
  for (PgnItem item = reader.next(); item != PgnItem::end; item = reader.next()) {
    // A word flagged as overlong gets "..." appended, so a cut word cannot compare equal to a
    // whole one: 300 letters come out as "W ", the first 255 of them and "...".
    if (item == PgnItem::tag)
      items.push_back(std::string("T ") + reader.tag_name() + "=" + reader.tag_value());
    else
      items.push_back(std::string("W ") + reader.word() + (reader.word_overlong() ? "..." : ""));
  }
  fclose(file);
  return items;
}

TEST(PgnReader, ItemsOfEachKindOfText) {
  using Items = std::vector<std::string>;
  // The text is a std::string and not a char pointer because the last row builds its input by
  // concatenation.
  struct Case {
    const char* what;
    std::string text;
    Items items;
  } cases[] = {
      {"tags and words",
       "[Event \"A\"]\n[Site \"B C\"]\n\n1. e4 e5 *\n",
       {"T Event=A", "T Site=B C", "W 1.", "W e4", "W e5", "W *"}},
      {"escaped quote and backslash, a bracket in the value",
       "[Annotator \"a \\\"b\\\" \\\\ ] c\"]\ne4",
       {"T Annotator=a \"b\" \\ ] c", "W e4"}},
      {"two tags on one line", "[A \"1\"] [B \"2\"]\n", {"T A=1", "T B=2"}},
      {"a tag never runs past its line", "[Event \"open\ne4\n", {"T Event=open", "W e4"}},
      {"a comment over lines, with brackets and move words",
       "e4 {Nf3\n[%clk 0:03:00] (d4)} e5",
       {"W e4", "W e5"}},
      {"a comment glued to its moves", "e4{x}e5", {"W e4", "W e5"}},
      {"; to the end of the line", "e4 ; e5 {\nNf3", {"W e4", "W Nf3"}},
      {"variations nest, and a comment in one may hold a parenthesis",
       "e4 (d4 (c4 {)} Nf6) d5) e5",
       {"W e4", "W e5"}},
      {"a variation glued to moves", "e4(d4)e5", {"W e4", "W e5"}},
      {"an unclosed variation ends at a tag line",
       "e4 (d4\n[Event \"next\"]\nd4",
       {"W e4", "T Event=next", "W d4"}},
      {"a stray closing parenthesis is a word", "e4 ) e5", {"W e4", "W )", "W e5"}},
      {"% starts an escape line only in the first column", "%e4 e5\ne4 %e5", {"W e4", "W %e5"}},
      {"CRLF line ends and a byte-order mark",
       "\xEF\xBB\xBF[Event \"A\"]\r\n\r\n1. e4\r\n",
       {"T Event=A", "W 1.", "W e4"}},
      {"move numbers stay glued to their moves",
       "1.e4 1...e5 12.",
       {"W 1.e4", "W 1...e5", "W 12."}},
      {"an unclosed comment runs to the end", "e4 {e5 Nf3", {"W e4"}},
      {"a word keeps 255 characters",
       std::string(300, 'a') + " b",
       {"W " + std::string(255, 'a') + "...", "W b"}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the row's description identifies
  // which one failed.
  for (const Case& c : cases) EXPECT_EQ(items_of(c.text), c.items) << c.what;
}

// ---- Movetext as the builder reads it ----

struct Replay {
  std::string out;  // what the reader printed
  std::string err;  // and what it said on standard error
  PgnTally tally;
  // Slot order follows from the keys and not from the moves, so these records are compared only
  // after counts_of has sorted them.
  std::vector<BookRecord> counted;  // the builder's table, in slot order
};

// Reads a PGN text with the builder's own code inside this process. It starts from a new game and
// a newly allocated table, captures both output streams, copies the used slots out and frees the
// table. What it returns does not point into the builder's state, so the board may be changed
// freely afterwards.
Replay replay(const std::string& text) {
  // key_after does not draw the keys itself. The movetext tests can use it because they call
  // replay first.
  ensure_keys_drawn();
  setup_new_game();
  // Value initialization starts the tally's counters at zero, and gives an empty result if the
  // stream cannot be opened.
  Replay r{};
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!file) return r;
  // Capturing has to begin before book_alloc, because the allocation report goes to standard
  // output and would otherwise land in the test log.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The builder's table must exist for positions to be counted; its
  // allocation report is not the reader's.
  const bool table = book_alloc();
  if (table) book_read_pgn(file, 40, r.tally);
  // Both captures are ended whether or not the table was allocated. Google Test allows one active
  // capture per stream, so one left open would break the next replay.
  r.err = testing::internal::GetCapturedStderr();
  r.out = testing::internal::GetCapturedStdout();
  if (table)
    for (uint32_t i = 0; i < BOOK_SLOTS; ++i)
      if (book_builder.book_table[i].count != 0) r.counted.push_back(book_builder.book_table[i]);
  // The figures follow from the table's shape: 2097152 entries of 12 bytes are 25165824 bytes, or
  // 24576 kb. If the number of slots or the record size changes, this text must change too, or the
  // report stays in r.out and the comparisons of output fail.
  const std::string allocation =
      "\nBook Creation Memory Allocation:\n"
      "2097152 book hash entries * 12 bytes/entry = 24576 kb of RAM\n";
  // Only an exact match at the very start is removed, so a report worded differently stays visible
  // in a failing comparison.
  if (r.out.compare(0, allocation.size(), allocation) == 0) r.out.erase(0, allocation.size());
  fclose(file);
  // The table is released only after its used records have been copied, and the board is then put
  // back to a new game because the replay moved pieces on the shared position.
  book_release();
  setup_new_game();
  return r;
}

// The key after playing the coordinate moves from the initial position.
HashKey key_after(const std::vector<const char*>& moves) {
  // Starting from a new game makes the key depend on the given moves alone, whatever the shared
  // board held before. An illegal move in a test's own list is reported by name and the rest are
  // still tried.
  setup_new_game();
  for (const char* m : moves) EXPECT_TRUE(play_game_move(m)) << m;
  // The key is copied out before the board is reset, since the reset replaces the one in pos.
  const HashKey key = pos.pos_key;
  setup_new_game();
  // The count of played moves is cleared explicitly, so the many short replays made for one
  // expectation do not add up. counts_along on six moves alone plays 1+2+3+4+5+6 = 21.
  play.played_count = 0;
  return key;
}

using Counts = std::vector<std::pair<std::pair<uint32_t, uint32_t>, uint32_t>>;

// The positions a replay counted, with their counts, in key order.
Counts counts_of(const Replay& r) {
  Counts counts;
  for (const BookRecord& rec : r.counted)
    counts.push_back({{rec.key.low, rec.key.high}, rec.count});
  // Pairs sort by the low half of the key, then the high half, then the count. Both overloads sort
  // the same way, so two lists are equal exactly when they hold the same positions with the same
  // counts.
  std::sort(counts.begin(), counts.end());
  return counts;
}

// Positions given as the moves that lead to them, with their counts.
Counts counts_of(const std::vector<std::pair<std::vector<const char*>, uint32_t>>& positions) {
  // Entries are not merged. Two move lists that reach the same position by transposition would
  // give two entries where the builder's table has one, so a row must name each position once with
  // its total count.
  Counts counts;
  for (const auto& [moves, count] : positions) {
    const HashKey k = key_after(moves);
    counts.push_back({{k.low, k.high}, count});
  }
  std::sort(counts.begin(), counts.end());
  return counts;
}

// The positions after each ply of one game, counted once each.
Counts counts_along(const std::vector<const char*>& moves) {
  // Expands a game into its prefixes: e2e4, e7e5 becomes the position after e2e4 and the position
  // after e2e4 e7e5.
  std::vector<std::pair<std::vector<const char*>, uint32_t>> positions;
  // Counting starts at one move because the initial position itself is not expected in the table.
  // An empty move list therefore means that nothing at all was counted.
  for (size_t n = 1; n <= moves.size(); ++n)
    positions.push_back({std::vector<const char*>(moves.begin(), moves.begin() + n), 1});
  return counts_of(positions);
}

// Many spellings of one opening must lead to the same six positions. The rows also fix what
// happens to a word that is no move: it is reported on standard output and reading goes on with
// the next word, so in the row with foo and -- all six moves still count.
TEST(PgnMovetext, WordsThatAreMovesAndWordsThatAreNot) {
  const std::vector<const char*> ruy = {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "a7a6"};
  struct Case {
    const char* what;
    std::string movetext;
    std::vector<const char*> moves;  // the moves that must have been played
    std::string out;
  } cases[] = {
      {"plain", "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 *", ruy, ""},
      {"numbers glued", "1.e4 e5 2.Nf3 2...Nc6 3.Bb5 3...a6 1-0", ruy, ""},
      {"suffix annotations glued and alone, and glyphs",
       "1. e4! e5?! 2. Nf3!! Nc6?? 3. Bb5!? a6? !! $1 $146 1/2-1/2", ruy, ""},
      {"a number, a move and an annotation in one word", "1.e4!? 1...e5 2.Nf3 Nc6 3.Bb5?! a6 *",
       ruy, ""},
      {"comments and variations with moves in them",
       "1. e4 {1... c5 is the Sicilian} e5 (1... c5 2. Nf3 (2. c3) d6) 2. Nf3 Nc6 ; Bc4\n"
       "3. Bb5 a6 0-1",
       ruy, ""},
      {"clock comments of an online server",
       "1. e4 { [%clk 0:03:00] } 1... e5 { [%clk 0:03:00] } 2. Nf3 { [%clk 0:02:59] } 2... Nc6 "
       "{ [%clk 0:02:58] } 3. Bb5 { [%clk 0:02:57] } 3... a6 { [%clk 0:02:55] } 1-0",
       ruy, ""},
      {"words that are no moves are still reported", "1. e4 e5 foo 2. Nf3 Nc6 -- 3. Bb5 a6 *", ruy,
       "Unexpected input: foo\nUnexpected input: --\n"},
      {"coordinates", "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6 *", ruy, ""},
      {"coordinates with hyphens, numbered", "1. e2-e4 e7-e5 2. g1-f3 b8-c6 3. f1-b5 a7-a6 *", ruy,
       ""},
      {"coordinates with piece letters", "1. e2-e4 e7-e5 2. Ng1-f3 Nb8-c6 3. Bf1-b5 a7-a6 *", ruy,
       ""},
      {"coordinates with numbers and annotations glued",
       "1.e2e4 1...e7e5 2.g1f3!? b8c6 3.f1b5?! $1 a7a6 *", ruy, ""},
      {"a mark that is not an annotation is reported",
       "1. e4 e5!!! *",
       {"e2e4"},
       "Unexpected input: e5!!!\n"},
  };
  for (const Case& c : cases) {
    // The rows hold movetext only; a single tag and the blank line after it are put in front here,
    // so each row is one tagged game.
    const Replay r = replay("[Event \"x\"]\n\n" + c.movetext + "\n");
    EXPECT_EQ(counts_of(r), counts_along(c.moves)) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    // Standard error stays empty even in the rows with unknown words. It is used for moves that
    // were recognized but cannot be played, which the test of unplayable moves covers.
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.tally.games, 1u) << c.what;
  }
}

TEST(PgnMovetext, CoordinateExportsOfCastlingPromotionAndEnPassant) {
  // Both sides clear the squares between king and rook before castling, so the last two plies are
  // legal castlings on the king's side.
  const std::vector<const char*> castle = {"e2e4", "e7e5", "g1f3", "g8f6",
                                           "f1c4", "f8c5", "e1g1", "e8g8"};
  const std::vector<const char*> long_castle = {"d2d4", "d7d5", "b1c3", "b8c6", "c1f4",
                                                "c8f5", "d1d2", "d8d7", "e1c1", "e8c8"};
  // The white pawn must already stand on e5 when Black plays d7d5; only then is e5d6 a capture
  // onto an empty cell.
  const std::vector<const char*> passant = {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6"};
  // One pawn captures its way from h4 over g5, f6 and e7 to the queen on d8, while h7h6 and h6h5
  // merely give Black something to play.
  const std::vector<const char*> promotion = {"h2h4", "g7g5", "h4g5", "g8f6", "g5f6",
                                              "h7h6", "f6e7", "h6h5", "e7d8q"};
  // The same line up to the last ply, where the pawn takes the bishop on f8 and becomes a knight,
  // so the piece letter has to be obeyed and not taken to be a queen.
  const std::vector<const char*> under = {"h2h4", "g7g5", "h4g5", "g8f6", "g5f6",
                                          "h7h6", "f6e7", "h6h5", "e7f8n"};
  struct Case {
    const char* what;
    std::string movetext;
    std::vector<const char*> moves;
  } cases[] = {
      {"castling as the king's move", "e2e4 e7e5 g1f3 g8f6 f1c4 f8c5 e1g1 e8g8", castle},
      {"castling hyphenated", "e2-e4 e7-e5 g1-f3 g8-f6 f1-c4 f8-c5 e1-g1 e8-g8", castle},
      {"castling with the king's letter", "e2e4 e7e5 Ng1f3 Ng8f6 Bf1c4 Bf8c5 Ke1g1 Ke8g8", castle},
      {"castling as O-O among coordinates", "e2-e4 e7-e5 Ng1-f3 Ng8-f6 Bf1-c4 Bf8-c5 O-O O-O",
       castle},
      {"castling long", "d2d4 d7d5 b1c3 b8c6 c1f4 c8f5 d1d2 d8d7 e1c1 e8c8", long_castle},
      {"en passant plain", "e2e4 a7a6 e4e5 d7d5 e5d6", passant},
      {"en passant marked", "e2e4 a7a6 e4e5 d7d5 e5d6ep", passant},
      {"en passant marked, then a check mark", "e2e4 a7a6 e4e5 d7d5 e5d6ep+", passant},
      {"en passant as a capture, marked with dots", "e2-e4 a7-a6 e4-e5 d7-d5 e5xd6e.p.", passant},
      {"promotion in small letters", "h2h4 g7g5 h4g5 g8f6 g5f6 h7h6 f6e7 h6h5 e7d8q", promotion},
      {"promotion in capitals with check", "h2h4 g7g5 h4g5 Ng8f6 g5f6 h7h6 f6e7 h6h5 e7d8Q+",
       promotion},
      {"promotion after = and a capture mark",
       "h2-h4 g7-g5 h4xg5 Ng8-f6 g5xf6 h7-h6 f6xe7 h6-h5 e7xd8=Q+", promotion},
      {"under-promotion", "h2h4 g7g5 h4g5 g8f6 g5f6 h7h6 f6e7 h6h5 e7f8n", under},
  };
  for (const Case& c : cases) {
    // The result is appended here because the rows leave it out.
    const Replay r = replay("[Event \"x\"]\n\n" + c.movetext + " *\n");
    EXPECT_EQ(counts_of(r), counts_along(c.moves)) << c.what;
    EXPECT_EQ(r.out, "") << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(r.tally.cut_short, 0u) << c.what;
  }
}

// A move that has the form of a move but is illegal on the board ends the replay of its game. The
// moves before it stay counted and one message names the game, the move number and the word as
// written.
TEST(PgnMovetext, AMoveThatCannotBePlayedIsNamedWithItsGame) {
  struct Case {
    const char* what;
    // Rows give the complete text, since the game number in the message depends on it: in "* * 1.
    // e2-e4" the two lone results are games 1 and 2, so the failing move belongs to game 3.
    std::string pgn;
    std::vector<const char*> moves;  // the moves counted, of the game cut short
    // The move number is expected even when the text has none. In the promotion row eight plies
    // come before e7d8, so it is White's move 8 / 2 + 1 = 5. A black move is shown with three
    // dots, and a number glued to it is split off: 2...Ke6 is named as "2... Ke6".
    std::string err;
  } cases[] = {
      {"no piece moves so",
       "[Event \"a\"]\n\n1. e2e4 e7e5 2. g1g3 *\n",
       {"e2e4", "e7e5"},
       "Game 1: move 2. g1g3 cannot be played; the rest of the game is passed over.\n"},
      {"the cell is taken",
       "* * 1. e2-e4 e7-e5 2. Nb1-d2 *\n",
       {"e2e4", "e7e5"},
       "Game 3: move 2. Nb1-d2 cannot be played; the rest of the game is passed over.\n"},
      {"the letter is not the piece's",
       "1. e2e4 e7e5 2. Bg1-f3 *\n",
       {"e2e4", "e7e5"},
       "Game 1: move 2. Bg1-f3 cannot be played; the rest of the game is passed over.\n"},
      {"a promotion must say its piece",
       "h2h4 g7g5 h4g5 g8f6 g5f6 h7h6 f6e7 h6h5 e7d8 *",
       {"h2h4", "g7g5", "h4g5", "g8f6", "g5f6", "h7h6", "f6e7", "h6h5"},
       "Game 1: move 5. e7d8 cannot be played; the rest of the game is passed over.\n"},
      {"Black's move, glued to its number",
       "[Event \"a\"]\n\n1. e4 e5 2. Nf3 2...Ke6 *\n",
       {"e2e4", "e7e5", "g1f3"},
       "Game 1: move 2... Ke6 cannot be played; the rest of the game is passed over.\n"},
  };
  for (const Case& c : cases) {
    const Replay r = replay(c.pgn);
    EXPECT_EQ(counts_of(r), counts_along(c.moves)) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(r.tally.cut_short, 1u) << c.what;
  }
}

// Checks the three counters together with the positions. A set-up game adds to both games and
// set_up but contributes no positions, while a game cut short keeps those before the bad move. In
// the ambiguous row the knights on c3 and d4 can both go to b5, so 4. Nb5 cannot be settled.
TEST(PgnMovetext, GamesPassedOverAndCutShort) {
  struct Case {
    const char* what;
    std::string pgn;
    std::vector<const char*> moves;  // the moves counted, of the last game
    // cut_short counts games, not words: after 2. Ke3 fails, 3. Kd5 in the same game does not
    // raise it again.
    uint32_t games, set_up, cut_short;
  } cases[] = {
      {"a game set up from a FEN is not replayed",
       "[Event \"a\"]\n[SetUp \"1\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n1. e4 Kd7 *\n",
       {},
       1,
       1,
       0},
      {"a FEN tag alone, of another position",
       "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\ne4 *\n",
       {},
       1,
       1,
       0},
      {"a FEN of the initial position is read from it",
       "[SetUp \"0\"]\n[FEN \"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\"]\n\ne4 "
       "*\n",
       {"e2e4"},
       1,
       0,
       0},
      {"the game after a set-up game is read again",
       "[SetUp \"1\"]\n[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n1. Kb2 *\n\n[Event \"b\"]\n\n1. d4 "
       "*\n",
       {"d2d4"},
       2,
       1,
       0},
      {"an illegal move keeps the moves before it, and counts once",
       "[Event \"a\"]\n\n1. e4 e5 2. Ke3 Nc6 3. Kd5 *\n",
       {"e2e4", "e7e5"},
       1,
       0,
       1},
      {"an ambiguous move is unreadable",
       "[Event \"a\"]\n\n1. Nf3 Nf6 2. Nc3 Nc6 3. Nd4 Nd5 4. Nb5 *\n",
       {"g1f3", "g8f6", "b1c3", "b8c6", "f3d4", "f6d5"},
       1,
       0,
       1},
  };
  for (const Case& c : cases) {
    const Replay r = replay(c.pgn);
    EXPECT_EQ(counts_of(r), counts_along(c.moves)) << c.what;
    EXPECT_EQ(r.tally.games, c.games) << c.what;
    EXPECT_EQ(r.tally.set_up, c.set_up) << c.what;
    EXPECT_EQ(r.tally.cut_short, c.cut_short) << c.what;
  }
}

TEST(PgnMovetext, AResultEndsItsGameWithOrWithoutTags) {
  // White's king stands on a1, so 1. Kb2 is playable in this position but not from the initial
  // one. Were the tag ignored, the game would show up under cut_short instead of set_up.
  const char* fen_tag = "[FEN \"8/8/8/8/8/8/8/K6k w - - 0 1\"]\n\n";
  struct Case {
    const char* what;
    std::string pgn;
    // Each position counted, as the moves leading to it, with its count.
    std::vector<std::pair<std::vector<const char*>, uint32_t>> counted;
    // A result with no moves before it still counts as a game, so "* 1-0 1. e4 *" gives three,
    // whereas a stray word after a result, such as foo, starts none.
    uint32_t games, set_up, cut_short;
    // The default lets rows that expect no message leave the field out.
    std::string out = "";
  } cases[] = {
      {"two games on two lines",
       "1. e4 e5 1-0\n1. d4 d5 0-1\n",
       {{{"e2e4"}, 1}, {{"e2e4", "e7e5"}, 1}, {{"d2d4"}, 1}, {{"d2d4", "d7d5"}, 1}},
       2,
       0,
       0},
      {"two games on one line, every result",
       "e4 1/2-1/2 e4 * e4 0-1 e4 e5 1-0",
       {{{"e2e4"}, 4}, {{"e2e4", "e7e5"}, 1}},
       4,
       0,
       0},
      {"a result alone is a game without moves", "* 1-0 1. e4 *", {{{"e2e4"}, 1}}, 3, 0, 0},
      {"the game after one cut short is read",
       "1. e4 e5 2. Ke3 Nc6 1-0 1. d4 *",
       {{{"e2e4"}, 1}, {{"e2e4", "e7e5"}, 1}, {{"d2d4"}, 1}},
       2,
       0,
       1},
      {"the game after a set-up one is read from the initial position",
       std::string(fen_tag) + "1. Kb2 * 1. d4 *",
       {{{"d2d4"}, 1}},
       2,
       1,
       0},
      {"words between games begin none",
       "1. e4 1-0 foo 1. d4 0-1",
       {{{"e2e4"}, 1}, {{"d2d4"}, 1}},
       2,
       0,
       0,
       "Unexpected input: foo\n"},
      {"tags end a game that has no result",
       "1. e4 e5\n[Event \"b\"]\n\n1. d4 *",
       {{{"e2e4"}, 1}, {{"e2e4", "e7e5"}, 1}, {{"d2d4"}, 1}},
       2,
       0,
       0},
      {"tagged games count once each",
       "[Event \"a\"]\n\n1. e4 *\n\n[Event \"b\"]\n\n1. e4 1-0\n",
       {{{"e2e4"}, 2}},
       2,
       0,
       0},
  };
  for (const Case& c : cases) {
    const Replay r = replay(c.pgn);
    // The two sides use different overloads: the left one reads the builder's table, the right one
    // replays the listed moves on the shared board.
    EXPECT_EQ(counts_of(r), counts_of(c.counted)) << c.what;
    EXPECT_EQ(r.tally.games, c.games) << c.what;
    EXPECT_EQ(r.tally.set_up, c.set_up) << c.what;
    EXPECT_EQ(r.tally.cut_short, c.cut_short) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// ---- The builder end to end on files in every style ----

struct Build {
  // Holds the exit status and both output streams of the builder's run; book holds the raw bytes
  // of the file it wrote.
  ProcessResult run;
  std::string book;
};

// Runs the real program on the text in a temporary directory of its own, so builds cannot pick up
// each other's files. The PGN is passed by its bare name because the program runs inside that
// directory, and the book appears there as well.
Build build_from(const std::string& pgn_text) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/games.pgn", pgn_text);
  Build b{run_process(GRELM_BINARY, {"-mbook", "games.pgn", "20"}, "", dir), ""};
  // The book must be read before the directory is removed.
  b.book = read_file(dir + "/grelm.obk");
  fs::remove_all(dir);
  return b;
}

TEST(PgnStyles, EveryStyleGivesTheCleanBook) {
  // This build is the yardstick for all the others, so its checks are ASSERTs: comparing against a
  // failed run would tell nothing.
  const Build clean = build_from(read_file(fixture("styles/clean.pgn")));
  ASSERT_EQ(clean.run.status, 0);
  ASSERT_EQ(clean.run.err, "");
  // A book file ends in four bytes that belong to no record, so a size of 4 means an empty book.
  // Without this check, styles that all produced nothing would pass as equal.
  ASSERT_GT(clean.book.size(), 4u);
  // The last four are pgn-extract's exports in coordinate notation.
  for (const char* style : {"glued", "comments", "variations", "annotations", "clock", "dos", "uci",
                            "lalg", "elalg", "xlalg"}) {
    const Build b = build_from(read_file(fixture(std::string("styles/") + style + ".pgn")));
    EXPECT_EQ(b.run.status, 0) << style;
    EXPECT_EQ(b.run.err, "") << style;
    // The printed report must match too, so a style that yields the same book but prints an
    // additional "Unexpected input" line fails.
    EXPECT_EQ(b.run.out, clean.run.out) << style;
    // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
    EXPECT_TRUE(b.book == clean.book) << style;
  }
}

TEST(PgnStyles, CommentWordsAreNeverPlayed) {
  // Two copies of 1. e4 {Black may answer c5 too} e5 2. Nf3 Nc6: the book
  // answers 1. e4 with e5 only.
  ensure_keys_drawn();
  // The book comes from another process, while key_after computes its keys in this one. The
  // comparison works only because both draw the same hash keys.
  const Build b = build_from(read_file(fixture("styles/comment_word.pgn")));
  ASSERT_EQ(b.run.status, 0) << b.run.err;
  EXPECT_EQ(b.run.out.find("Unexpected"), std::string::npos);
  std::vector<HashKey> keys;
  // The condition at + 4 < size stops before the four closing bytes. With four records of R bytes
  // the size is 4R + 4, so the offsets 0, R, 2R and 3R are read and 4R is not.
  for (size_t at = 0; at + 4 < b.book.size(); at += BOOK_RECORD_BYTES)
    keys.push_back(
        decode_book_record(reinterpret_cast<const unsigned char*>(b.book.data()) + at).key);
  auto in_book = [&](const HashKey& k) {
    for (const HashKey& key : keys)
      if (key == k) return true;
    return false;
  };
  // Four plies give four positions, and the second copy of the game adds no new ones. A move taken
  // from the comment would change this number or the keys.
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_TRUE(in_book(key_after({"e2e4", "e7e5"})));
  EXPECT_FALSE(in_book(key_after({"e2e4", "c7c5"})));
}

TEST(PgnStyles, SetUpGameIsSkippedAndCounted) {
  // Skipping a set-up game is not an error: the exit status stays 0, the game is included in the
  // total of 3, and a summary on standard error says why it is missing from the book.
  const Build b = build_from(read_file(fixture("styles/setup.pgn")));
  EXPECT_EQ(b.run.status, 0);
  EXPECT_NE(b.run.out.find("\nTotal games found: 3\n"), std::string::npos) << b.run.out;
  EXPECT_EQ(b.run.err,
            "Games passed over: 1 set up from another position, 0 read only up to an illegal or "
            "unreadable move.\n");
  // The two normal games' four positions, each seen twice; read from the
  // initial position, the set-up game's 1. e4 would have made it three times.
  EXPECT_EQ(b.book.size(), 4u * BOOK_RECORD_BYTES + 4);
  // Checks each record's own count, since the file size alone would not show a position counted a
  // third time.
  for (size_t at = 0; at + 4 < b.book.size(); at += BOOK_RECORD_BYTES)
    EXPECT_EQ(decode_book_record(reinterpret_cast<const unsigned char*>(b.book.data()) + at).count,
              2u);
}

}  // namespace
