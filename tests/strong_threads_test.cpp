// The strong style on several threads: the shared table's entries stay whole
// under concurrent stores, a search with helpers plays a legal move and
// leaves the board as it was, the deterministic searches stay on one thread,
// and the front ends' Threads, cores and -threads set the count, refuse bad
// values and keep answering while the threads search.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "board_util.h"
#include "engine_process.h"
#include "fen.h"
#include "global_state_guard.h"
#include "hash/tt.h"
#include "process.h"
#include "search/clock.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/strong/searcher.h"
#include "search/strong/strong.h"
#include "search/strong/table.h"
#include "search_limits.h"

namespace {

constexpr const char* START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
// Every iteration of it is long: even the first takes many thousand nodes.
constexpr const char* QUEENS = "qqqqkqqq/qqqqqqqq/8/8/8/8/QQQQQQQQ/QQQQKQQQ w - - 0 1";

// ---------------------------------------------------------------------------
// The table shared by the threads.

// What a key's entry holds in the test below: everything follows from the
// key, so that an entry put together from two stores shows.
struct Expected {
  int score;
  int depth;
  Move move;
};
Expected expected_for(uint32_t n) {
  const auto cell = [](uint32_t v) { return static_cast<uint8_t>(26 + v % 92); };
  return Expected{static_cast<int>(n % 20000) - 10000, static_cast<int>(n % 50),
                  Move{0, cell(n), cell(n >> 7), 0, 0, 0, static_cast<uint8_t>(n % 32)}};
}
// Keys that crowd into few buckets of a small table.
HashKey key_for(uint32_t n) { return HashKey{n % 64, 0x51ed270bu * (n + 1)}; }

TEST(StrongThreadsTest, TableEntriesStayWholeUnderConcurrentStores) {
  strong::Table table;
  ASSERT_TRUE(table.resize(1));
  table.new_search();
  constexpr int THREADS = 4;
  constexpr uint32_t KEYS = 512;
  constexpr int ROUNDS = 100000;
  std::atomic<int> torn{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      uint32_t n = static_cast<uint32_t>(t) * 7919u;
      for (int i = 0; i < ROUNDS; ++i) {
        n = n * 1103515245u + 12345u;
        const uint32_t k = (n >> 8) % KEYS;
        const Expected e = expected_for(k);
        if (i % 2 == 0) {
          table.store(key_for(k), 1, e.depth, e.score, strong::BOUND_EXACT, e.move);
          continue;
        }
        const strong::TableHit hit = table.probe(key_for(k), 1);
        if (!hit.found) continue;
        found.fetch_add(1, std::memory_order_relaxed);
        if (hit.score != e.score || hit.depth != e.depth || !moves_match(hit.move, e.move) ||
            hit.move.captured_slot != e.move.captured_slot)
          torn.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_GT(found.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

// ---------------------------------------------------------------------------
// Searches with helpers.

class CountingReport : public SearchReport {
 public:
  explicit CountingReport(int stop_at = 0) : stop_at_(stop_at) {}
  void thinking(const ThinkingLine& line) override {
    depth = line.depth;
    nodes = line.nodes;
  }
  bool stop_requested() override { return ++asked == stop_at_; }
  int asked = 0;
  int depth = 0;
  int64_t nodes = 0;

 private:
  int stop_at_;
};

// Each search, to a depth or stopped by its report, gives a legal move (or
// none, with the result, where the game is over), counts the helpers' nodes
// with its own, and leaves the board as it found it; the helpers are used
// again by the next search.
TEST(StrongThreadsTest, SearchWithHelpersPlaysALegalMove) {
  struct Case {
    const char* fen;
    int depth;    // the limit
    int stop_at;  // the report's stop, 0 for none
    int result;   // game_result afterwards
  };
  const Case cases[] = {
      {START, 9, 0, RESULT_NONE},
      {MIDDLEGAME, 8, 0, RESULT_NONE},
      {QUEENS, 64, 3, RESULT_NONE},
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 6, 0, RESULT_WHITE_MATES},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 6, 0, RESULT_STALEMATE},
  };
  GlobalStateGuard guard;
  ensure_keys_drawn();
  clocks.show_thinking = false;
  for (int threads : {2, 4}) {
    strong::Table table;
    auto s = std::make_unique<strong::Searcher>();
    s->clear();
    s->table = &table;
    s->threads = threads;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + c.fen);
      ASSERT_TRUE(set_position_from_fen(c.fen));
      const Position before = pos;
      CountingReport report(c.stop_at);
      const Move best = strong::choose_move(*s, report, depth_limits(c.depth));
      EXPECT_EQ(pos.game_result, c.result);
      pos.game_result = before.game_result;
      EXPECT_EQ(std::memcmp(pos.cells, before.cells, sizeof pos.cells), 0);
      EXPECT_EQ(pos.pos_key, before.pos_key);
      EXPECT_EQ(pos.key_history_len, before.key_history_len);
      if (c.result == RESULT_STALEMATE) {
        EXPECT_FALSE(move_is_set(best));
        continue;
      }
      EXPECT_TRUE(is_legal(best)) << move_text(best);
      if (c.stop_at == 0) {
        EXPECT_EQ(s->completed_depth, c.depth);
        // The last line was reported while the helpers still searched.
        EXPECT_GE(s->nodes, report.nodes);
        EXPECT_EQ(static_cast<int>(s->helpers.size()), threads - 1);
      }
    }
  }
}

// The benchmark's and the tests' fixed-depth search gives its signature
// whatever the number of threads.
TEST(StrongThreadsTest, FixedDepthSearchStaysOnOneThread) {
  GlobalStateGuard guard;
  ensure_keys_drawn();
  ASSERT_TRUE(set_position_from_fen(START));
  tt.tt_megabytes = 0;
  strong_set_threads(4);
  strong_reset();
  const Move best = strong_search_fixed_depth(10);
  strong_set_threads(1);
  EXPECT_EQ(move_text(best), "e2e3");
  EXPECT_EQ(strong_result().nodes, 41674);
}

// ---------------------------------------------------------------------------
// The front ends.

const std::regex COORD_MOVE("[a-h][1-8][a-h][1-8][qrbn]?");
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The legal moves of a FEN, as coordinates.
std::vector<std::string> legal_moves_of(const char* fen) {
  GlobalStateGuard guard;
  ensure_keys_drawn();
  if (!set_position_from_fen(fen)) return {};
  return legal_texts();
}

bool legal_in(const std::vector<std::string>& legal, const std::string& move) {
  for (const std::string& m : legal)
    if (m == move) return true;
  return false;
}

// Under UCI and xboard, with several threads: a search of fixed time plays
// a legal move in time, and an endless one answers isready (UCI) or ping
// (xboard) at once and moves at once on stop or ?.
TEST(StrongThreadsTest, FrontEndsAnswerWhileThreadsSearch) {
  struct Case {
    const char* what;
    bool uci;
    std::string setup;  // after the protocol's start, before the position
  };
  const Case cases[] = {
      {"UCI, 1 thread", true, "setoption name Threads value 1\n"},
      {"UCI, 2 threads", true, "setoption name Threads value 2\n"},
      {"UCI, 4 threads", true, "setoption name Threads value 4\n"},
      {"xboard, cores 2", false, "cores 2\n"},
      {"xboard, cores 4", false, "cores 4\n"},
  };
  for (const char* fen : {MIDDLEGAME, QUEENS}) {
    const std::vector<std::string> legal = legal_moves_of(fen);
    ASSERT_FALSE(legal.empty());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + fen);
      Engine engine;
      ASSERT_TRUE(engine.started());
      std::string line;
      const std::string move_prefix = c.uci ? "bestmove " : "move ";
      if (c.uci) {
        engine.send("uci\nsetoption name OwnBook value false\nsetoption name Style value strong\n" +
                    c.setup + "position fen " + fen + "\n");
      } else {
        engine.send("xboard\nprotover 2\nnew\nforce\noption Style=strong\n" + c.setup +
                    "setboard " + fen + "\nst 0.2\n");
      }
      // A search of fixed time.
      Clock::time_point start = Clock::now();
      engine.send(c.uci ? "go movetime 200\n" : "go\n");
      ASSERT_TRUE(engine.read_until_prefix(move_prefix, line, 3000)) << "no move";
      EXPECT_LT(seconds_since(start), 1.5);
      // The move, without the reply a UCI bestmove may name after it.
      std::string move = line.substr(move_prefix.size());
      move = move.substr(0, move.find(' '));
      EXPECT_TRUE(legal_in(legal, move)) << line;

      // An endless search, asked a question and then stopped.
      if (c.uci) {
        engine.send("go infinite\n");
      } else {
        engine.send("force\nsetboard " + std::string(fen) + "\nanalyze\n");
      }
      usleep(200000);
      start = Clock::now();
      engine.send(c.uci ? "isready\n" : "ping 7\n");
      const std::string answer = c.uci ? "readyok" : "pong 7";
      ASSERT_TRUE(engine.read_until([&](const std::string& l) { return l == answer; }, line, 1000))
          << "no answer during the search";
      EXPECT_LT(seconds_since(start), 0.5);
      if (c.uci) {
        start = Clock::now();
        engine.send("stop\n");
        ASSERT_TRUE(engine.read_until_prefix("bestmove ", line, 1000)) << "stop unheard";
        EXPECT_LT(seconds_since(start), 0.5);
        EXPECT_TRUE(legal_in(legal, line.substr(9, line.find(' ', 9) - 9))) << line;
      } else {
        engine.send("exit\nsetboard " + std::string(fen) + "\nst 10\ngo\n");
        usleep(200000);
        start = Clock::now();
        engine.send("?\n");
        ASSERT_TRUE(engine.read_until_prefix("move ", line, 1000)) << "move now unheard";
        EXPECT_LT(seconds_since(start), 0.5);
        EXPECT_TRUE(legal_in(legal, line.substr(5))) << line;
      }
      EXPECT_EQ(engine.quit(), 0);
    }
  }
}

// Threads the machine cannot give (here, for want of address space for
// their stacks) leave the search to those it could start: a move, no abort.
// The address sanitizer needs more address space than any such limit.
TEST(StrongThreadsTest, ThreadsTheMachineCannotGiveLeaveTheSearchToOthers) {
#ifdef GRELM_SLOW_BUILD
  GTEST_SKIP() << "the address sanitizer cannot run under an address-space limit";
#endif
  const ProcessResult r = run_in_own_dir(
      "/bin/sh", {"-c", std::string("ulimit -v 600000 && exec ") + GRELM_BINARY},
      "uci\nsetoption name Style value strong\nsetoption name OwnBook value false\n"
      "setoption name Threads value 256\nposition startpos\ngo movetime 300\nisready\nquit\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> best = lines_starting(r.out, "bestmove ");
  ASSERT_EQ(best.size(), 1u) << r.out;
  EXPECT_NE(lines_starting(r.out, "readyok").size(), 0u);
}

// A number of threads out of range, or none, is refused with the front
// end's message and changes nothing.
TEST(StrongThreadsTest, BadThreadCountsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected;  // in the output (or, for a refused command line, its errors)
    int status;
  };
  const Case cases[] = {
      {{},
       "uci\nsetoption name Threads value 0\nquit\n",
       "info string Threads must be 1 to 256\n",
       0},
      {{},
       "uci\nsetoption name Threads value 257\nquit\n",
       "info string Threads must be 1 to 256\n",
       0},
      {{},
       "uci\nsetoption name Threads value two\nquit\n",
       "info string Threads must be 1 to 256\n",
       0},
      {{},
       "xboard\nprotover 2\ncores 0\ncores x\nquit\n",
       "Error (cores needs a number of 1 or more): cores 0\n"
       "Error (cores needs a number of 1 or more): cores x\n",
       0},
      {{"-threads", "0"}, "quit\n", "Threads must be 1 to 256: grelm -threads <n>\n", 1},
      {{"-threads"}, "quit\n", "You must specify a number of threads: grelm -threads <n>\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const std::string dir = make_temp_dir();
    const ProcessResult r = run_process(GRELM_BINARY, c.args, c.input, dir);
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_EQ(r.status, c.status);
    const std::string& where = c.status == 0 ? r.out : r.err;
    EXPECT_NE(where.find(c.expected), std::string::npos) << where;
  }
}

}  // namespace
