// Polyglot books: keys against polyglot's published examples and its own
// books, the decoding of its moves, the weighted pick, and recognition of a
// polyglot book beside Grelm's own.
#include "book/polyglot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "board/position.h"
#include "board_util.h"
#include "book/book.h"
#include "console/play.h"
#include "fen.h"
#include "process.h"

namespace {

std::string fixture(const std::string& name) {
  return std::string(GRELM_FIXTURES) + "/book/" + name;
}

// The examples of the format's description: a FEN, the moves that reach it
// from the initial position, and its key.
struct KeyCase {
  const char* fen;
  std::vector<const char*> moves;
  uint64_t key;
};

const KeyCase KEY_CASES[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {}, 0x463b96181691fc9cull},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
     {"e2e4"},
     0x823c9b50fd114196ull},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2",
     {"e2e4", "d7d5"},
     0x0756b94461c50fb0ull},
    {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2",
     {"e2e4", "d7d5", "e4e5"},
     0x662fafb965db29d4ull},
    // A pawn beside the double step: the en-passant file counts.
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
     {"e2e4", "d7d5", "e4e5", "f7f5"},
     0x22a48b5a8e47ff78ull},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
     {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"},
     0x652a607ca3f242c1ull},
    {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
     {"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"},
     0x00fdd303c946bdd9ull},
    {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
     {"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"},
     0x3c8123ea7b067637ull},
    // The rook that left a1 takes White's long castling with it.
    {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     {"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"},
     0x5c3f9b829b279560ull},
};

TEST(PolyglotKey, PublishedExamplesFromFenAndFromPlayedMoves) {
  ensure_keys_drawn();
  for (const KeyCase& c : KEY_CASES) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    EXPECT_EQ(polyglot_key(), c.key) << "from FEN " << c.fen;
    setup_new_game();
    for (const char* m : c.moves) ASSERT_TRUE(play_game_move(m)) << m;
    EXPECT_EQ(polyglot_key(), c.key) << "played to " << c.fen;
  }
  setup_new_game();
  play.played_count = 0;
}

TEST(PolyglotKey, CastlingRightsAndEnPassantAsPolyglotCountsThem) {
  ensure_keys_drawn();
  // Pairs of positions that differ only where polyglot's key must not, or must.
  struct Case {
    const char* what;
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"a double step with no pawn beside it leaves no en-passant file",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
       "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", true},
      {"a pawn of the side to move beside it counts", "4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1",
       "4k3/8/8/8/3pP3/8/8/4K3 b - - 0 1", false},
      {"each castling right has its number", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
       "r3k2r/8/8/8/8/8/8/R3K2R w KQk - 0 1", false},
      {"the side to move counts", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 b - - 0 1",
       false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.a)) << c.a;
    const uint64_t a = polyglot_key();
    ASSERT_TRUE(set_position_from_fen(c.b)) << c.b;
    EXPECT_EQ(a == polyglot_key(), c.same) << c.what;
  }
  setup_new_game();
}

TEST(PolyglotMove, DecodesSquaresPromotionsAndCastling) {
  ensure_keys_drawn();
  auto code = [](const char* text, int promotion = 0) {
    const int from = (text[1] - '1') * 8 + (text[0] - 'a');
    const int to = (text[3] - '1') * 8 + (text[2] - 'a');
    return static_cast<uint16_t>(promotion << 12 | from << 6 | to);
  };
  struct Case {
    const char* fen;
    uint16_t move;
    const char* text;  // nullptr: no move of any position
  } cases[] = {
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", code("e1h1"), "e1g1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", code("e1a1"), "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", code("e8h8"), "e8g8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", code("e8a8"), "e8c8"},
      // A rook on e1 going to h1 is no castling.
      {"k7/8/8/8/8/8/8/K3R3 w - - 0 1", code("e1h1"), "e1h1"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", code("a7a8", 4), "a7a8q"},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", code("a7a8", 1), "a7a8n"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, nullptr},
      {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", code("a7a8", 5), nullptr},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(set_position_from_fen(c.fen)) << c.fen;
    char text[6];
    const bool decoded = polyglot_move_text(c.move, text);
    EXPECT_EQ(decoded, c.text != nullptr) << c.fen << " " << c.move;
    if (decoded && c.text) {
      EXPECT_STREQ(text, c.text) << c.fen;
    }
  }
  setup_new_game();
}

// ---- Books ----

std::string big_endian(uint64_t value, int bytes) {
  std::string text;
  for (int i = bytes - 1; i >= 0; --i) text += static_cast<char>(value >> (8 * i));
  return text;
}

struct Entry {
  uint64_t key;
  const char* move;  // coordinate text, castling as king takes rook
  uint16_t weight;
};

uint16_t move_code(const char* text) {
  const int from = (text[1] - '1') * 8 + (text[0] - 'a');
  const int to = (text[3] - '1') * 8 + (text[2] - 'a');
  int promotion = 0;
  if (text[4]) promotion = static_cast<int>(std::string(" nbrq").find(text[4]));
  return static_cast<uint16_t>(promotion << 12 | from << 6 | to);
}

// A polyglot book of the entries, sorted by key as polyglot writes them.
std::string polyglot_bytes(std::vector<Entry> entries) {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.key < b.key; });
  std::string bytes;
  for (const Entry& e : entries)
    bytes += big_endian(e.key, 8) + big_endian(move_code(e.move), 2) + big_endian(e.weight, 2) +
             big_endian(0, 4);
  return bytes;
}

class PolyglotBook : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    setup_new_game();
    dir_ = make_temp_dir();
  }
  void TearDown() override {
    setup_new_game();
    std::filesystem::remove_all(dir_);
  }

  std::string write_book(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    write_file(path, bytes);
    return path;
  }

  std::string dir_;
};

// A seed whose first draw gives target t out of total.
unsigned seed_for_target(uint32_t total, uint32_t t) {
  for (unsigned seed = 1;; ++seed) {
    srand(seed);
    if ((static_cast<uint64_t>(total) * static_cast<uint32_t>(rand())) >> 31 == t) return seed;
  }
}

TEST_F(PolyglotBook, PickFollowsTheWeights) {
  const uint64_t start = KEY_CASES[0].key;
  // Weights 5, 3 and 2 of ten: each move for exactly its share of targets.
  // A zero weight, a move the position lacks and another key's entry never play.
  const std::string path = write_book("book.bin", polyglot_bytes({{start, "e2e4", 5},
                                                                  {start, "d2d4", 3},
                                                                  {start, "g1f3", 2},
                                                                  {start, "c2c4", 0},
                                                                  {start, "e2e5", 7},
                                                                  {start + 1, "b2b3", 9},
                                                                  {start - 1, "b2b4", 9}}));
  const char* expected[10] = {"e2e4", "e2e4", "e2e4", "e2e4", "e2e4",
                              "d2d4", "d2d4", "d2d4", "g1f3", "g1f3"};
  const Position before = pos;
  for (uint32_t t = 0; t < 10; ++t) {
    srand(seed_for_target(10, t));
    const BookAnswer a = book_lookup(path.c_str());
    ASSERT_EQ(a.status, BookStatus::found) << t;
    EXPECT_EQ(move_text(a.move), expected[t]) << "t = " << t;
    EXPECT_TRUE(same_position(pos, before));
  }
}

TEST_F(PolyglotBook, RecognisedByNameOrContent) {
  const uint64_t start = KEY_CASES[0].key;
  const std::string book = polyglot_bytes({{start, "e2e4", 1}, {start + 5, "a2a3", 1}});
  struct Case {
    const char* what;
    std::string name;
    std::string bytes;
    BookStatus status;
  } cases[] = {
      {"a .bin name", "book.bin", book, BookStatus::found},
      {"a .BIN name", "BOOK.BIN", book, BookStatus::found},
      {"by content under another name", "book.obk", book, BookStatus::found},
      {"an empty .bin is no book", "empty.bin", "", BookStatus::empty},
      {"less than one entry is no book", "short.bin", book.substr(0, 15), BookStatus::empty},
      {"a position the book lacks", "other.bin", polyglot_bytes({{start + 5, "a2a3", 1}}),
       BookStatus::nothing},
  };
  for (const Case& c : cases) {
    const std::string path = write_book(c.name, c.bytes);
    const BookAnswer a = book_lookup(path.c_str());
    EXPECT_EQ(a.status, c.status) << c.what;
    if (c.status == BookStatus::found) {
      EXPECT_EQ(move_text(a.move), "e2e4") << c.what;
    }
  }
}

TEST_F(PolyglotBook, CastlingFromTheBookIsPlayedAsCastling) {
  ASSERT_TRUE(set_position_from_fen("r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1"));
  const std::string path = write_book("castle.bin", polyglot_bytes({{polyglot_key(), "e1h1", 4}}));
  const BookAnswer a = book_lookup(path.c_str());
  ASSERT_EQ(a.status, BookStatus::found);
  EXPECT_EQ(move_text(a.move), "e1g1");
  EXPECT_NE(a.move.castle_kind, 0);
}

// The fixture book was made by polyglot itself from the clean fixture games
// (tools/make_pgn_fixtures.py): every position of those games' first plies
// that polyglot wrote must be found under this program's keys, with moves of
// the games.
TEST_F(PolyglotBook, BooksMadeByPolyglotAreRead) {
  const std::string path = fixture("styles/polyglot.bin");
  const std::string bytes = read_file(path);
  ASSERT_GE(bytes.size(), 16u);
  ASSERT_EQ(bytes.size() % 16, 0u);
  // polyglot's own listing of the first moves (dump-book, White): 1. d4 and
  // 1. e4 and the weights it gave them.
  std::map<std::string, int> weights;
  for (size_t at = 0; at < bytes.size(); at += 16) {
    uint64_t key = 0;
    for (int i = 0; i < 8; ++i) key = key << 8 | static_cast<unsigned char>(bytes[at + i]);
    if (key != KEY_CASES[0].key) continue;
    const uint16_t move = static_cast<uint16_t>(static_cast<unsigned char>(bytes[at + 8]) << 8 |
                                                static_cast<unsigned char>(bytes[at + 9]));
    char text[6];
    ASSERT_TRUE(polyglot_move_text(move, text));
    weights[text] = static_cast<unsigned char>(bytes[at + 10]) << 8 |
                    static_cast<unsigned char>(bytes[at + 11]);
  }
  EXPECT_FALSE(weights.empty()) << "the initial position is in the book";
  for (unsigned seed = 1; seed <= 20; ++seed) {
    srand(seed);
    const BookAnswer a = book_lookup(path.c_str());
    ASSERT_EQ(a.status, BookStatus::found) << seed;
    EXPECT_GT(weights[move_text(a.move)], 0) << move_text(a.move);
  }
  // Deeper in: after 1. d4 Nf6 2. c4 the book still answers.
  for (const char* m : {"d2d4", "g8f6", "c2c4"}) ASSERT_TRUE(play_game_move(m));
  EXPECT_EQ(book_lookup(path.c_str()).status, BookStatus::found);
  play.played_count = 0;
}

TEST(PolyglotBookGame, TheEnginePlaysFromAPolyglotBook) {
  // polyglot's book of the fixture games holds 1. d4, 1. e4 and 1. c4, and
  // after 1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 only 5. O-O.
  const std::string dir = make_temp_dir();
  const std::string bytes = read_file(fixture("styles/polyglot.bin"));
  write_file(dir + "/book.bin", bytes);
  write_file(dir + "/openings.dat", bytes);
  struct Case {
    const char* book;
    const char* input;
    std::vector<std::string> moves;  // the engine plays one of these
  } cases[] = {
      {"book.bin", "go\n", {"d2d4", "e2e4", "c2c4"}},
      {"book.bin", "force\ne4\ne5\nNf3\nNc6\nBb5\na6\nBa4\nNf6\ngo\n", {"e1g1"}},
      {"openings.dat", "force\ne4\ne5\nNf3\nNc6\nBb5\na6\nBa4\nNf6\ngo\n", {"e1g1"}},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(GRELM_BINARY, {"-book", c.book},
                                        std::string("level 100 1 0\n") + c.input + "quit\n", dir);
    EXPECT_EQ(r.status, 0) << c.book << " " << c.input;
    EXPECT_EQ(r.err, "") << c.book << " " << c.input;
    const size_t end = r.out.rfind("\nGrelm> ");
    const size_t start = end == std::string::npos ? end : r.out.rfind('\n', end - 1);
    const std::string played =
        start == std::string::npos ? "" : r.out.substr(start + 1, end - start - 1);
    EXPECT_NE(std::find(c.moves.begin(), c.moves.end(), played), c.moves.end())
        << c.input << " played " << played;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
