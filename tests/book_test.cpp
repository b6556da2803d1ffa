// The opening book: lookups against hand-made book files, the builder's table,
// and the builder run end to end on small PGN files.
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/position.h"
#include "console/book_use.h"
#include "console/console.h"
#include "console/play.h"
#include "fen.h"
#include "hash/zobrist.h"
#include "process.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"
#include "support/board_util.h"

namespace {

namespace fs = std::filesystem;

std::string book_fixture(const std::string& name) {
  return std::string(GRELM_FIXTURES) + "/book/" + name;
}

// A key with the given home; tag fills the bits above the mask, so that only
// the masked part makes the home.
HashKey key_at(uint32_t home, uint32_t high, uint32_t tag = 0) {
  return HashKey{home | (tag << 21), high};
}

std::string record_bytes(const std::vector<BookRecord>& records) {
  std::string bytes;
  for (const BookRecord& r : records) {
    unsigned char b[BOOK_RECORD_BYTES];
    encode_book_record(r, b);
    bytes.append(reinterpret_cast<const char*>(b), sizeof b);
  }
  return bytes;
}

std::string u32_bytes(uint32_t v) {
  std::string bytes;
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>(v >> (8 * i));
  return bytes;
}

// A well-formed book file: the records, then their number.
std::string book_bytes(const std::vector<BookRecord>& records) {
  return record_bytes(records) + u32_bytes(static_cast<uint32_t>(records.size()));
}

uint32_t home_of(const HashKey& key) { return key.low & (BOOK_SLOTS - 1); }

// Records in the order the builder writes them: by home, first met first.
std::vector<BookRecord> in_home_order(std::vector<BookRecord> records) {
  std::stable_sort(records.begin(), records.end(), [](const BookRecord& a, const BookRecord& b) {
    return home_of(a.key) < home_of(b.key);
  });
  return records;
}

// Key of the position after the legal move text of the current position.
HashKey child_key(const char* text) {
  Move move[1];
  EXPECT_TRUE(find_coord_move(text, move[0])) << text;
  const Undo undo = make_move(move, 0);
  const HashKey child = pos.pos_key;
  unmake_move(move, 0, undo);
  return child;
}

class BookLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    setup_new_game();
    book_mask = BOOK_SLOTS - 1;
    play.book_enabled = true;
    dir_ = make_temp_dir();
    path_ = dir_ + "/test.obk";
    use_book(path_);
  }
  void TearDown() override {
    use_book("grelm.obk");
    play.book_enabled = true;
    setup_new_game();
    fs::remove_all(dir_);
  }

  void use_book(const std::string& path) {
    ASSERT_LT(path.size(), static_cast<size_t>(PATH_CAPACITY));
    strcpy(console.book_path, path.c_str());
  }

  // Probes key in a file of the given bytes.
  uint32_t probe(const std::string& bytes, const HashKey& key) {
    write_file(path_, bytes);
    FILE* file = fopen(path_.c_str(), "rb");
    EXPECT_NE(file, nullptr);
    if (!file) return 0;
    const HashKey saved = pos.pos_key;
    pos.pos_key = key;
    const uint32_t count = book_probe(file);
    pos.pos_key = saved;
    fclose(file);
    return count;
  }

  // Writes a book of the children of the current position reached by the
  // given moves, with their counts.
  void write_children(const std::vector<std::pair<const char*, uint32_t>>& weights) {
    std::vector<BookRecord> records;
    for (const auto& [text, count] : weights) records.push_back({child_key(text), count});
    write_file(path_, book_bytes(in_home_order(records)));
  }

  std::string dir_, path_;
};

TEST_F(BookLookup, ProbeFindsExactlyTheStoredKeys) {
  // Record 0 has home 10; a run of nine records of home 20 spans the record
  // the binary search lands on first (index 5 of 11); then home 30.
  std::vector<BookRecord> records = {{key_at(10, 1), 101}};
  for (uint32_t i = 1; i <= 9; ++i) records.push_back({key_at(20, i, i), 100 + i});
  records.push_back({key_at(30, 1), 111});
  const std::string book = book_bytes(records);

  struct Case {
    const char* what;
    HashKey key;
    uint32_t count;
  } cases[] = {
      {"record 0", key_at(10, 1), 101},
      {"first of the run, reached by the backward scan", key_at(20, 1, 1), 101},
      {"just before the landing point", key_at(20, 4, 4), 104},
      {"the landing point", key_at(20, 5, 5), 105},
      {"just after the landing point", key_at(20, 6, 6), 106},
      {"last of the run, reached by the forward scan", key_at(20, 9, 9), 109},
      {"last record", key_at(30, 1), 111},
      {"home of the run, key not in it", key_at(20, 99, 99), 0},
      {"stored low half, other high half", key_at(20, 7, 3), 0},
      {"stored high half, other bits above the home", key_at(20, 7, 8), 0},
      {"home below record 0", key_at(5, 1), 0},
      {"home between two records", key_at(15, 1), 0},
      {"home above the last record", key_at(40, 1), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(book, c.key), c.count) << c.what;
}

TEST_F(BookLookup, ProbeInSmallAndUniformBooks) {
  const std::string single = book_bytes({{key_at(100, 7), 42}});
  EXPECT_EQ(probe(single, key_at(100, 7)), 42u);
  EXPECT_EQ(probe(single, key_at(50, 7)), 0u);
  EXPECT_EQ(probe(single, key_at(200, 7)), 0u);

  // One run fills the whole file: both scans must stop at its ends.
  std::vector<BookRecord> run;
  for (uint32_t i = 0; i < 6; ++i) run.push_back({key_at(20, i, i), 10 + i});
  const std::string uniform = book_bytes(run);
  EXPECT_EQ(probe(uniform, key_at(20, 0, 0)), 10u);
  EXPECT_EQ(probe(uniform, key_at(20, 5, 5)), 15u);
  EXPECT_EQ(probe(uniform, key_at(20, 6, 6)), 0u);

  // The last home there is.
  const std::string top = book_bytes({{key_at(7, 1), 3}, {key_at(BOOK_SLOTS - 1, 2), 4}});
  EXPECT_EQ(probe(top, key_at(BOOK_SLOTS - 1, 2)), 4u);
  EXPECT_EQ(probe(top, key_at(BOOK_SLOTS - 1, 3)), 0u);
}

TEST_F(BookLookup, DamagedFilesOnlyLosePositions) {
  const std::vector<BookRecord> three = {
      {key_at(10, 1), 5}, {key_at(20, 2), 6}, {key_at(30, 3), 7}};
  const std::string records = record_bytes(three);
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t counts[3];  // expected probe of each of the three keys
  } cases[] = {
      {"trailer promises five, three are there", records + u32_bytes(5), {5, 6, 7}},
      {"trailer promises every record there could be", records + u32_bytes(0xFFFFFFFFu), {5, 6, 7}},
      {"last record cut short", records.substr(0, 30) + u32_bytes(3), {5, 6, 0}},
      {"only part of record 0 left", records.substr(0, 8) + u32_bytes(3), {0, 0, 0}},
  };
  for (const Case& c : cases)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(probe(c.bytes, three[i].key), c.counts[i]) << c.what;
}

// The moves a pick can return for each target t, and how often rand() runs.
struct Draw {
  unsigned seed;
  int first;   // the value the lookup draws
  int second;  // the value drawn after it
};

Draw draw_for(unsigned seed) {
  srand(seed);
  const int first = rand();
  const int second = rand();
  return {seed, first, second};
}

// A seed whose first draw gives target t out of total.
Draw seed_for_target(uint32_t total, uint32_t t) {
  for (unsigned seed = 1;; ++seed) {
    const Draw d = draw_for(seed);
    if ((static_cast<uint64_t>(total) * static_cast<uint32_t>(d.first)) >> 31 == t) return d;
  }
}

TEST_F(BookLookup, BookWithoutEntriesIsNoBook) {
  // Said once, the book turned off, no draw; the engine searches instead.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"trailer 0", u32_bytes(0)},
      {"a record, then trailer 0", record_bytes({{key_at(1, 1), 2}}) + u32_bytes(0)},
      {"shorter than a trailer", std::string("\x01\x00", 2)},
      {"no bytes at all", ""},
      {"the trailer promises a record that is not there", u32_bytes(1)},
  };
  for (const Case& c : cases) {
    write_file(path_, c.bytes);
    play.book_enabled = true;
    const Draw d = draw_for(777);
    srand(d.seed);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(move_is_set(book_pick())) << c.what;
    EXPECT_FALSE(move_is_set(book_pick())) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Book file " + path_ + " holds no book entries; proceeding without book.\n")
        << c.what;
    EXPECT_FALSE(play.book_enabled) << c.what;
    EXPECT_EQ(rand(), d.first) << c.what;
  }
  // A directory is no book.
  use_book(dir_);
  play.book_enabled = true;
  EXPECT_EQ(book_lookup(dir_.c_str()).status, BookStatus::empty);
}

TEST_F(BookLookup, PickIsWeightedByTheCounts) {
  write_children({{"g1f3", 2}, {"e2e4", 5}, {"d2d4", 3}});
  const char* expected[10] = {"e2e4", "e2e4", "e2e4", "e2e4", "e2e4",
                              "e2e4", "d2d4", "d2d4", "d2d4", "g1f3"};
  const Position before = pos;
  for (uint32_t t = 0; t < 10; ++t) {
    const Draw d = seed_for_target(10, t);
    srand(d.seed);
    const Move m = book_pick();
    EXPECT_EQ(move_text(m), expected[t]) << "t = " << t;
    EXPECT_EQ(rand(), d.second) << "one draw per lookup, t = " << t;
    EXPECT_TRUE(same_position(pos, before));
    EXPECT_TRUE(play.book_enabled);
  }
}

TEST_F(BookLookup, EqualWeightsKeepTheExchangeSortOrder) {
  // In list order a, b and c; c is heaviest. The exchange sort swaps c with a,
  // which leaves b ahead of a: c for t = 0..3, b for 4..5, a for 6.
  std::vector<std::string> order;
  for (const std::string& text : legal_texts())
    if (text == "a2a3" || text == "b2b3" || text == "h2h3") order.push_back(text);
  ASSERT_EQ(order.size(), 3u);
  write_children({{order[0].c_str(), 2}, {order[1].c_str(), 2}, {order[2].c_str(), 3}});
  const std::string expected[7] = {order[2], order[2], order[2], order[2],
                                   order[1], order[1], order[0]};
  for (uint32_t t = 0; t < 7; ++t) {
    srand(seed_for_target(7, t).seed);
    EXPECT_EQ(move_text(book_pick()), expected[t]) << "t = " << t;
  }
}

TEST_F(BookLookup, OneDrawExactlyWhenTheFileIsOpened) {
  write_children({{"e2e4", 4}});
  const std::string missing = dir_ + "/missing.obk";
  struct Case {
    const char* what;
    int32_t history;   // key_history_len seen by the lookup
    bool enabled;      // book_enabled before the lookup
    bool book_exists;  // book_path names a file
    bool no_child;     // the book holds no child of the position
    bool move_found;
    int draws;
    const char* err;
    bool enabled_after;
  } cases[] = {
      {"in the book", 0, true, true, false, true, 1, "", true},
      {"ply 40 still looks", 40, true, true, false, true, 1, "", true},
      {"ply 41 is past the book", 41, true, true, false, false, 0, "", true},
      {"past the book, missing file untouched", 41, true, false, false, false, 0, "", true},
      {"book off", 0, false, true, false, false, 0, "", false},
      {"no child in the book", 0, true, true, true, false, 1, "", true},
      {"missing file", 0, true, false, false, false, 0,
       "Couldn't open book file grelm.obk!\nProceeding without book.\n", false},
  };
  for (const Case& c : cases) {
    if (c.no_child)
      write_file(path_, book_bytes({{key_at(77, 1), 9}}));
    else
      write_children({{"e2e4", 4}});
    use_book(c.book_exists ? path_ : missing);
    play.book_enabled = c.enabled;
    pos.key_history_len = c.history;
    const Draw d = draw_for(12345);
    srand(d.seed);
    testing::internal::CaptureStderr();
    const Move m = book_pick();
    const std::string err = testing::internal::GetCapturedStderr();
    pos.key_history_len = 0;
    EXPECT_EQ(move_is_set(m), c.move_found) << c.what;
    if (c.move_found) {
      EXPECT_EQ(move_text(m), "e2e4") << c.what;
    }
    EXPECT_EQ(rand(), c.draws == 1 ? d.second : d.first) << c.what;
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_EQ(play.book_enabled, c.enabled_after) << c.what;
  }
}

TEST_F(BookLookup, MissingFileIsReportedOnce) {
  use_book(dir_ + "/missing.obk");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(move_is_set(book_pick()));
  EXPECT_FALSE(move_is_set(book_pick()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't open book file grelm.obk!\nProceeding without book.\n");
  EXPECT_FALSE(play.book_enabled);
}

TEST_F(BookLookup, ShippedBookIsOrderedAndMatchesTheKeys) {
  const std::string bytes = read_file(std::string(GRELM_SOURCE_DIR) + "/grelm.obk");
  ASSERT_GE(bytes.size(), 4u);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const uint32_t n = decode_u32(data + bytes.size() - 4);
  ASSERT_GT(n, 0u);
  ASSERT_EQ(bytes.size(), 12ull * n + 4);
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> seen;
  uint32_t last_home = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const BookRecord r = decode_book_record(data + 12ull * i);
    ASSERT_GE(home_of(r.key), last_home) << "record " << i;
    ASSERT_GE(r.count, 2u) << "record " << i;
    ASSERT_TRUE(seen.emplace(std::make_pair(r.key.low, r.key.high), r.count).second)
        << "record " << i << " repeats a key";
    last_home = home_of(r.key);
  }
  // Built with this program's keys: the main first moves of master games are
  // there, and a lookup from the initial position plays a book move.
  for (const char* text : {"e2e4", "d2d4", "g1f3", "c2c4"}) {
    const HashKey k = child_key(text);
    EXPECT_GT(seen[std::make_pair(k.low, k.high)], 1000u) << text;
  }
  use_book(std::string(GRELM_SOURCE_DIR) + "/grelm.obk");
  for (unsigned seed = 1; seed <= 5; ++seed) {
    srand(seed);
    const Move m = book_pick();
    ASSERT_TRUE(move_is_set(m)) << "seed " << seed;
    const HashKey k = child_key(move_text(m).c_str());
    EXPECT_GE(seen[std::make_pair(k.low, k.high)], 2u) << move_text(m);
  }
}

TEST_F(BookLookup, TheEngineAnswersFromTheBook) {
  // After 1. e4 the book knows only 1... c5; with a book of no records the
  // engine says so once and searches.
  ASSERT_TRUE(play_game_move("e2e4"));
  const HashKey sicilian = child_key("c7c5");
  setup_new_game();
  struct Case {
    std::string book;
    std::string out_has, err;
    int status;
  } cases[] = {
      {book_bytes({{sicilian, 7}}), "\nc7c5\n", "", 0},
      {u32_bytes(0), "", "Book file grelm.obk holds no book entries; proceeding without book.\n",
       0},
  };
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/grelm.obk", c.book);
    const ProcessResult r = run_process(GRELM_BINARY, {}, "level 100 1 0\ne2e4\nquit\n", dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << r.out;
  }
}

TEST(BookFiles, FilesThatAreNoBookAreRefusedWithoutWaiting) {
  // Opening a named pipe waits for a writer: the engine must not wait there,
  // nor read a directory or a device as a book. Each says so once and the
  // engine searches.
  const std::string dir = make_temp_dir();
  ASSERT_EQ(mkfifo((dir + "/pipe.obk").c_str(), 0644), 0);
  fs::create_symlink("pipe.obk", dir + "/link.obk");
  fs::create_directory(dir + "/dir.obk");
  const std::string console = "level 100 1 0\ne2e4\nquit\n";
  const std::string unopened = "Couldn't open book file grelm.obk!\nProceeding without book.\n";
  auto no_entries = [](const std::string& name) {
    return "Book file " + name + " holds no book entries; proceeding without book.\n";
  };
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input, err, out_has;
  } cases[] = {
      {"a pipe named by -book", {"-book", "pipe.obk"}, console, unopened, "\n"},
      {"a link to a pipe", {"-book", "link.obk"}, console, unopened, "\n"},
      {"a pipe as UCI's BookFile",
       {},
       "uci\nsetoption name BookFile value pipe.obk\nposition startpos\ngo movetime 100\nquit\n",
       unopened,
       "\nbestmove "},
      {"a directory", {"-book", "dir.obk"}, console, no_entries("dir.obk"), "\n"},
      {"a device", {"-book", "/dev/null"}, console, no_entries("/dev/null"), "\n"},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(GRELM_BINARY, c.args, c.input, dir, 10);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_NE(r.out.find(c.out_has), std::string::npos) << c.what;
  }
  // The working directory's grelm.obk is a pipe.
  fs::rename(dir + "/pipe.obk", dir + "/grelm.obk");
  const ProcessResult r = run_process(GRELM_BINARY, {}, console, dir, 10);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, unopened);
  fs::remove_all(dir);
}

TEST(BookChoice, EnginesStartedTogetherChooseApart) {
  // Sixteen engines started at once, each asked for its first move from the
  // shipped book: seeded by whole seconds, all of them played the same.
  const std::string book = std::string(GRELM_SOURCE_DIR) + "/grelm.obk";
  const std::string dir = make_temp_dir();
  const std::string session =
      "uci\nsetoption name BookFile value " + book + "\nposition startpos\ngo movetime 100\nquit\n";
  constexpr int ENGINES = 16;
  std::vector<ProcessResult> results(ENGINES);
  std::vector<std::thread> engines;
  for (int e = 0; e < ENGINES; ++e)
    engines.emplace_back([&, e] { results[e] = run_process(GRELM_BINARY, {}, session, dir, 30); });
  for (std::thread& t : engines) t.join();
  std::set<std::string> moves;
  for (const ProcessResult& r : results) {
    const size_t at = r.out.find("info string book move ");
    ASSERT_NE(at, std::string::npos) << r.out;
    moves.insert(r.out.substr(at, r.out.find('\n', at) - at));
  }
  EXPECT_GT(moves.size(), 1u);
  fs::remove_all(dir);
}

TEST(BookChoice, EachSeedingDrawsAnotherSequence) {
  std::set<int> first_draws;
  for (int i = 0; i < 4; ++i) {
    seed_book_choice();
    first_draws.insert(rand());
  }
  EXPECT_EQ(first_draws.size(), 4u);
}

TEST_F(BookLookup, XboardListsTheBookMovesAndHints) {
  write_children({{"g1f3", 1}, {"e2e4", 3}, {"d2d4", 4}});
  const std::string listing = " d2d4   50.0%\n e2e4   37.5%\n g1f3   12.5%\n\n";
  const std::string hint = "Hint: d2d4\n";
  const std::string books_answers = "bk\nhint\n";
  // Past the book: its listing says so, and the hint comes from a search;
  // a mated side gets no hint.
  const std::string beyond =
      "force\ne2e4\nbk\nhint\nsetboard 7k/5QQ1/8/8/8/8/8/K7 b - - 0 1\nhint\n";
  struct Case {
    const char* what;
    std::string input;
    std::string after_features;  // "" for a protocol-1 session: nothing at all
    bool regex = false;
  } cases[] = {
      {"protocol 2", "xboard\nprotover 2\n" + books_answers + beyond + "quit\n",
       std::regex_replace(listing + hint, std::regex("[.%]"), "\\$&") +
           " No book moves\\.\n\nHint: [a-h][1-8][a-h][1-8]\n",
       true},
      {"protocol 2, the book turned off", "xboard\nprotover 2\nbook\n" + books_answers + "quit\n",
       "Book usage is now OFF\\.\n The book is off\\.\n\nHint: [a-h][1-8][a-h][1-8]\n", true},
      {"protocol 1 takes both without an answer", "xboard\n" + books_answers + beyond + "quit\n",
       ""},
  };
  for (const Case& c : cases) {
    const ProcessResult r = run_process(GRELM_BINARY, {"-book", path_}, c.input, dir_, 30);
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    const std::string done = "feature done=1\n";
    const size_t at = r.out.find(done);
    if (c.after_features.empty()) {
      EXPECT_EQ(at, std::string::npos) << c.what;
      EXPECT_EQ(r.out.find("Hint"), std::string::npos) << c.what;
      EXPECT_EQ(r.out.find('%'), std::string::npos) << c.what;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << c.what;
    const std::string answers = r.out.substr(at + done.size());
    if (c.regex)
      EXPECT_TRUE(std::regex_match(answers, std::regex(c.after_features))) << c.what << "\n"
                                                                           << answers;
    else
      EXPECT_EQ(answers, c.after_features) << c.what;
  }

  // Neither draws from the book's generator nor turns the book off.
  const Draw d = draw_for(4242);
  srand(d.seed);
  testing::internal::CaptureStdout();
  print_book_moves();
  const Move m = book_hint();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), listing);
  EXPECT_EQ(move_text(m), "d2d4");
  EXPECT_EQ(rand(), d.first);
  use_book(dir_ + "/missing.obk");
  testing::internal::CaptureStdout();
  print_book_moves();
  EXPECT_FALSE(move_is_set(book_hint()));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " No book moves.\n\n");
  EXPECT_TRUE(play.book_enabled);
}

TEST_F(BookLookup, EngineTurnPlaysABookMoveWithoutSearching) {
  use_book(std::string(GRELM_SOURCE_DIR) + "/grelm.obk");
  play.engine_side = WHITE;
  clocks.show_thinking = true;
  search.iteration = 17;
  clocks.move_budget = 4321;
  tables.history_table[30][40] = 9;
  testing::internal::CaptureStdout();
  engine_turn();
  const std::string out = testing::internal::GetCapturedStdout();
  clocks.show_thinking = false;
  play.engine_side = BLACK;
  play.played_count = 0;
  EXPECT_TRUE(
      std::regex_match(out, std::regex("0 0 0 0 \\(Book move\\)\n\n[a-h][1-8][a-h][1-8]\n")))
      << out;
  EXPECT_EQ(pos.to_move, BLACK);
  EXPECT_EQ(search.iteration, 17);
  EXPECT_EQ(clocks.move_budget, 4321);
  EXPECT_EQ(tables.history_table[30][40], 9);
}

// ---- The builder's table ----

class BookTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_keys_drawn();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(book_alloc());
    testing::internal::GetCapturedStdout();
    book_builder.book_collisions = 0;
  }
  void TearDown() override {
    book_release();
    book_builder.book_collisions = 0;
    setup_new_game();
  }

  void add(const HashKey& key) {
    pos.pos_key = key;
    book_add();
  }
  const BookRecord& slot(uint32_t i) { return book_builder.book_table[i]; }
};

TEST_F(BookTable, RunsOfEqualHomesAndBlockedRuns) {
  struct Step {
    const char* what;
    HashKey key;
    uint32_t slot;  // where the key ends up (unused when it collides)
    uint32_t count;
    uint32_t collisions;  // book_collisions after the step
  } steps[] = {
      {"home slot free", key_at(5, 1), 5, 1, 0},
      {"seen again", key_at(5, 1), 5, 2, 0},
      {"same home: next slot", key_at(5, 2), 6, 1, 0},
      {"home 6 is held by a home-5 position", key_at(6, 3), 0, 0, 1},
      {"blocked again: counted again", key_at(6, 3), 0, 0, 2},
      {"home 7 free", key_at(7, 4), 7, 1, 2},
      {"run of home 5 ends at a home-7 slot", key_at(5, 5), 0, 0, 3},
      {"the run's members still count", key_at(5, 2), 6, 2, 3},
      {"last slot", key_at(BOOK_SLOTS - 1, 1), BOOK_SLOTS - 1, 1, 3},
      {"no wrap around after the last slot", key_at(BOOK_SLOTS - 1, 2), 0, 0, 4},
  };
  for (const Step& s : steps) {
    add(s.key);
    EXPECT_EQ(book_builder.book_collisions, s.collisions) << s.what;
    if (s.count == 0) continue;
    EXPECT_TRUE(slot(s.slot).key == s.key) << s.what;
    EXPECT_EQ(slot(s.slot).count, s.count) << s.what;
  }
  EXPECT_EQ(slot(0).count, 0u);
  EXPECT_EQ(slot(8).count, 0u);
}

TEST_F(BookTable, CountersStopAtTheirMaximum) {
  add(key_at(9, 1));
  book_builder.book_table[9].count = BOOK_COUNT_MAX;
  add(key_at(9, 1));
  EXPECT_EQ(slot(9).count, BOOK_COUNT_MAX);
  add(key_at(10, 1));
  book_builder.book_collisions = BOOK_COUNT_MAX;
  add(key_at(10, 2, 1));  // slot 10 is taken: placed in slot 11
  add(key_at(11, 3));     // slot 11 holds a home-10 position: blocked
  EXPECT_EQ(book_builder.book_collisions, BOOK_COUNT_MAX);
}

TEST_F(BookTable, GameCounterStopsBeforeItWraps) {
  const std::string pgn = "[Event \"a\"]\n1. e4 *\n[Event \"b\"]\n1. d4 *\n";
  struct Case {
    uint32_t start;
    PgnOutcome outcome;
    uint32_t games;
  } cases[] = {
      {0, PgnOutcome::finished, 2},
      {4294967292u, PgnOutcome::finished, 4294967294u},
      // The count reaches its maximum at the second game, which is not read on.
      {4294967293u, PgnOutcome::game_limit, 4294967295u},
      {4294967294u, PgnOutcome::game_limit, 4294967295u},
  };
  for (const Case& c : cases) {
    setup_new_game();
    FILE* file = fmemopen(const_cast<char*>(pgn.data()), pgn.size(), "r");
    ASSERT_NE(file, nullptr);
    PgnTally tally;
    tally.games = c.start;
    testing::internal::CaptureStdout();
    const PgnOutcome outcome = book_read_pgn(file, 20, tally);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(outcome, c.outcome) << c.start;
    EXPECT_EQ(tally.games, c.games) << c.start;
    fclose(file);
  }
}

TEST(BookBuilder, NumbersAreWhatSscanfReads) {
  // The builder's quick test for move numbers and results must agree with
  // the C library on every kind of token.
  const char* tokens[] = {"1.",  "12.",   "23...", "1-0", "0-1",  "1/2-1/2", "0",    "7",
                          "1e",  "1.e",   "12.5",  "0x",  "0x1p", "0.",      "00",   "1..2",
                          ".5",  ".",     "-5",    "+",   "-",    "nan",     "NaN",  "Nanjing",
                          "inf", "INFO",  "e4",    "Nf3", "*",    "$1",      "{1.}", "1-",
                          "1/",  "3.Nf3", "3.e4",  "12.", "9..."};
  for (const char* t : tokens) {
    float f;
    EXPECT_EQ(pgn_number(t), sscanf(t, "%e", &f) == 1) << t;
  }
}

// ---- The builder end to end ----

std::string build_header(const std::string& pgn, int max_ply) {
  return "\nBook Creation Memory Allocation:\n"
         "2097152 book hash entries * 12 bytes/entry = 24576 kb of RAM\n"
         "\nMaking a new book from input file " +
         pgn + ".\n(Max book ply of " + std::to_string(max_ply) +
         ")\n(Each \".\" represents 100 games processed)\n\n";
}

// The end of a run that read its games: game count, table report, and the
// file report when there were records to write.
std::string build_footer(uint32_t games, uint32_t found, uint32_t collisions,
                         const std::vector<uint32_t>& tallies, uint32_t records) {
  auto n = [](uint32_t v) { return std::to_string(v); };
  return "\n\nTotal games found: " + n(games) +
         "\n"
         "\nBook Hash Table Report\n(Counter max is 4294967295)\n\n"
         "Positions found: " +
         n(found) + "\nNumber of Hash Collisions: " + n(collisions) +
         "\nPositions occuring > 100 times: " + n(tallies[0]) +
         "\n50 < Positions occuring <= 100 times: " + n(tallies[1]) +
         "\n10 < Positions occuring <= 50 times: " + n(tallies[2]) +
         "\n1 < Positions occuring <= 10 times: " + n(tallies[3]) +
         "\nPositions occuring 1 time: " + n(tallies[4]) + "\n" +
         (records == 0 ? std::string()
                       : "\nBook File Creation:\n" + n(records) +
                             " book entries * 12 bytes/entry ~= " + n(records * 12 / 1024) +
                             " kb book size\n");
}

// Runs the builder in a fresh directory on a copy of a PGN text named games.pgn.
ProcessResult run_builder(const std::string& dir, const std::string& pgn_text,
                          const std::vector<std::string>& ply_args) {
  write_file(dir + "/games.pgn", pgn_text);
  std::vector<std::string> args = {"-mbook", "games.pgn"};
  args.insert(args.end(), ply_args.begin(), ply_args.end());
  return run_process(GRELM_BINARY, args, "", dir);
}

// The first 20 plies of the fixture game, in coordinate notation.
const char* const GAME_PLIES[20] = {"d2d4", "g8f6", "c2c4", "e7e6", "b1c3", "f8b4", "e2e3",
                                    "d7d5", "a2a3", "b4c3", "b2c3", "c7c5", "c4d5", "e6d5",
                                    "f1d3", "e8g8", "g1e2", "b7b6", "e1g1", "c8a6"};

TEST(BookBuilder, FixtureGames) {
  const std::string one = read_file(book_fixture("one_game.pgn"));
  const std::string two = read_file(book_fixture("two_copies.pgn"));
  struct Case {
    const char* what;
    std::string pgn;
    std::vector<std::string> ply;
    int max_ply;
    std::string unexpected;  // "Unexpected input" lines between header and footer
    uint32_t games, found;
    std::vector<uint32_t> tallies;
    uint32_t records;  // 0: no book is written, and the run fails
    std::string err = "";
  } cases[] = {
      {"one game: nothing seen twice", one, {"20"}, 20, "", 1, 20, {0, 0, 0, 0, 20}, 0},
      {"two copies: twenty positions twice", two, {"20"}, 20, "", 2, 20, {0, 0, 0, 20, 0}, 20},
      {"max ply 0 counts nothing", two, {"0"}, 0, "", 2, 0, {0, 0, 0, 0, 0}, 0},
      {"max ply 7", two, {"7"}, 7, "", 2, 7, {0, 0, 0, 7, 0}, 7},
      {"moves without tags: each game ends at its result",
       read_file(book_fixture("no_tags.pgn")),
       {"20"},
       20,
       "",
       2,
       4,
       {0, 0, 0, 4, 0},
       4},
      {"numbers, marks and a comment with a variation in it ignored; the results "
       "in the first game end it, each after the first a game without moves, and "
       "its 1e Nc6 a game of its own",
       read_file(book_fixture("tokens.pgn")),
       {"20"},
       20,
       "",
       6,
       4,
       {0, 0, 0, 3, 1},
       3,
       "Game 5: move 1. Nc6 cannot be played; the rest of the game is passed over.\n"
       "Games passed over: 0 set up from another position, 1 read only up to an illegal or "
       "unreadable move.\n"},
      {"an illegal move ends the counting of its game only",
       read_file(book_fixture("illegal.pgn")),
       {"20"},
       20,
       "",
       2,
       4,
       {0, 0, 0, 2, 2},
       2,
       "Game 1: move 2. Ke3 cannot be played; the rest of the game is passed over.\n"
       "Games passed over: 0 set up from another position, 1 read only up to an illegal or "
       "unreadable move.\n"},
  };
  const std::string none = "No position occurs twice in games.pgn; no book written.\n";
  for (const Case& c : cases) {
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_builder(dir, c.pgn, c.ply);
    EXPECT_EQ(r.status, c.records == 0 ? 1 : 0) << c.what;
    EXPECT_EQ(r.err, c.err + (c.records == 0 ? none : "")) << c.what;
    EXPECT_EQ(r.out, build_header("games.pgn", c.max_ply) + c.unexpected +
                         build_footer(c.games, c.found, 0, c.tallies, c.records))
        << c.what;
    if (c.records == 0) {
      EXPECT_FALSE(fs::exists(dir + "/grelm.obk")) << c.what;
      continue;
    }
    const std::string book = read_file(dir + "/grelm.obk");
    ASSERT_EQ(book.size(), 12u * c.records + 4) << c.what;
    EXPECT_EQ(book.substr(book.size() - 4), u32_bytes(c.records)) << c.what;
  }
}

TEST(BookBuilder, GamesSeparatedOnlyByTheirResults) {
  // Two copies of 1. e4 e5 1-0 and 1. d4 d5 0-1 without tags: four
  // positions seen twice, and 1. e4 e5 2. d4 is no line of the book.
  ensure_keys_drawn();
  std::vector<BookRecord> records;
  for (const std::vector<const char*>& game :
       {std::vector<const char*>{"e2e4", "e7e5"}, std::vector<const char*>{"d2d4", "d7d5"}}) {
    setup_new_game();
    for (const char* ply : game) {
      ASSERT_TRUE(play_game_move(ply)) << ply;
      records.push_back({full_key(), 2});
    }
  }
  setup_new_game();
  play.played_count = 0;
  const std::string games = "1. e4 e5 1-0\n1. d4 d5 0-1\n";
  const std::string dir = make_temp_dir();
  const ProcessResult r = run_builder(dir, games + "\n" + games, {"20"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, build_header("games.pgn", 20) + build_footer(4, 4, 0, {0, 0, 0, 4, 0}, 4));
  EXPECT_EQ(read_file(dir + "/grelm.obk"), book_bytes(in_home_order(records)));
  fs::remove_all(dir);
}

TEST(BookBuilder, BookBytesAreTheRepeatedPositionsInHomeOrder) {
  // The keys computed from scratch after each ply of the game, each seen twice.
  ensure_keys_drawn();
  setup_new_game();
  std::vector<BookRecord> records;
  for (const char* ply : GAME_PLIES) {
    ASSERT_TRUE(play_game_move(ply)) << ply;
    records.push_back({full_key(), 2});
  }
  setup_new_game();
  const std::string expected = book_bytes(in_home_order(records));
  ASSERT_EQ(expected.size(), 244u);

  const std::string two = read_file(book_fixture("two_copies.pgn"));
  std::string first;
  for (int run = 0; run < 2; ++run) {
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_builder(dir, two, {"20"});
    ASSERT_EQ(r.status, 0);
    const std::string book = read_file(dir + "/grelm.obk");
    EXPECT_EQ(book, expected) << "run " << run;
    // Made like any other new file, not private to its owner.
    EXPECT_EQ(fs::status(dir + "/grelm.obk").permissions(),
              fs::status(dir + "/games.pgn").permissions());
    // Nothing else is left behind in the directory.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 2) << "games.pgn and grelm.obk only";
  }
}

TEST(BookBuilder, ProgressDots) {
  struct Case {
    int games;
    std::string dots;
  } cases[] = {
      {99, ""},
      {100, "."},
      {250, ".."},
      {5000, std::string(50, '.') + " (5000)\n"},
      {5100, std::string(50, '.') + " (5000)\n."},
  };
  for (const Case& c : cases) {
    std::string pgn;
    for (int g = 0; g < c.games; ++g) pgn += "[Event \"g\"]\n[Site \"?\"]\n\n1. e4 e5 1-0\n\n";
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_builder(dir, pgn, {"0"});
    EXPECT_EQ(r.status, 1) << c.games << ": max ply 0 makes no book";
    EXPECT_EQ(r.out, build_header("games.pgn", 0) + c.dots +
                         build_footer(c.games, 0, 0, {0, 0, 0, 0, 0}, 0))
        << c.games;
  }
}

TEST(BookBuilder, OverlongTokenIsNeverAMove) {
  // Were the cut token read as e4, the plain e4 after it would be Black's and
  // fail, leaving one position; read as noise, e4 and e5 are both counted.
  const std::string overlong = "e4" + std::string(298, '+');
  const std::string game =
      "[Event \"x\"]\n\n1. " + overlong + " e4 e5 " + std::string(400, 'a') + " *\n\n";
  const std::string dir = make_temp_dir();
  const ProcessResult r = run_builder(dir, game + game, {"20"});
  EXPECT_EQ(r.status, 0);
  const std::string noise = "Unexpected input: " + overlong.substr(0, 255) +
                            "...\nUnexpected input: " + std::string(255, 'a') + "...\n";
  EXPECT_EQ(r.out, build_header("games.pgn", 20) + noise + noise +
                       build_footer(2, 2, 0, {0, 0, 0, 2, 0}, 2));
}

TEST(BookBuilder, FailuresLeaveTheEarlierBook) {
  const std::string two = read_file(book_fixture("two_copies.pgn"));
  {
    // The file cannot grow: the write fails and the old book stays.
    const std::string dir = make_temp_dir();
    write_file(dir + "/games.pgn", two);
    write_file(dir + "/grelm.obk", "old book");
    const ProcessResult r = run_process(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 0; exec \"$0\" -mbook games.pgn 20", GRELM_BINARY}, "",
        dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Couldn't write book file grelm.obk: File too large; any earlier book is left as it "
              "was.\n");
    EXPECT_EQ(read_file(dir + "/grelm.obk"), "old book");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
      (void)entry;
      ++files;
    }
    EXPECT_EQ(files, 2) << "no temporary file left";
  }
  {
    // A directory stands where the book goes, or a write-protected book (by
    // the superuser too): the book cannot be opened for writing.
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/grelm.obk");
    const ProcessResult r = run_builder(dir, two, {"20"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Couldn't open file grelm.obk for writing!\n");
    EXPECT_TRUE(fs::is_directory(dir + "/grelm.obk"));
    fs::remove(dir + "/grelm.obk");
    write_file(dir + "/grelm.obk", "old book");
    fs::permissions(dir + "/grelm.obk", fs::perms::owner_read | fs::perms::group_read);
    const ProcessResult kept = run_builder(dir, two, {"20"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, "Couldn't open file grelm.obk for writing!\n");
    EXPECT_EQ(read_file(dir + "/grelm.obk"), "old book");
    EXPECT_EQ(fs::status(dir + "/grelm.obk").permissions(),
              fs::perms::owner_read | fs::perms::group_read);
    fs::remove_all(dir);
  }
  {
    // A link to the book: the book it names is replaced, keeping its mode.
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/books");
    write_file(dir + "/books/master.obk", "old book");
    fs::permissions(dir + "/books/master.obk", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("books/master.obk", dir + "/grelm.obk");
    const ProcessResult r = run_builder(dir, two, {"20"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir + "/grelm.obk"));
    EXPECT_EQ(read_file(dir + "/books/master.obk").size(), 244u);
    EXPECT_EQ(fs::status(dir + "/books/master.obk").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    fs::remove_all(dir);
  }
  {
    // The PGN name is a directory: reading fails, and no book is claimed.
    const std::string dir = make_temp_dir();
    fs::create_directory(dir + "/games");
    const ProcessResult r = run_process(GRELM_BINARY, {"-mbook", "games", "20"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Error reading file games; no book written.\n");
    EXPECT_FALSE(fs::exists(dir + "/grelm.obk"));
  }
  {
    // No position seen twice: the earlier book is kept.
    const std::string dir = make_temp_dir();
    write_file(dir + "/grelm.obk", "old book");
    const ProcessResult r = run_builder(dir, read_file(book_fixture("one_game.pgn")), {"20"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No position occurs twice in games.pgn; no book written.\n");
    EXPECT_EQ(read_file(dir + "/grelm.obk"), "old book");
  }
  {
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_process(GRELM_BINARY, {"-mbook", "none.pgn", "20"}, "", dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Couldn't open file none.pgn!\n");
  }
}

}  // namespace
