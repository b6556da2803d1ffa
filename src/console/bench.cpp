#include "console/bench.h"

#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "board/position.h"
#include "eval/nnue/choice.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/strong/strong.h"

namespace {

// Openings, middlegames and endgames, with the depth each style searches
// them to by default: the classic style's iterations, the strong style's
// plies.
struct BenchPosition {
  const char* fen;
  int classic_iterations;
  int strong_depth;
};

constexpr BenchPosition POSITIONS[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 6, 12},
    {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 6, 12},
    {"rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5", 6, 12},
    {"r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8", 6, 12},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5, 11},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", 5, 11},
    {"2rq1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/2RQ1RK1 w - - 0 11", 5, 11},
    {"r1b1k2r/ppppnppp/2n2q2/2b5/3NP3/2P1B3/PP3PPP/RN1QKB1R w KQkq - 0 7", 5, 11},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 8, 16},
    {"8/5pk1/6p1/R6p/7P/6P1/r4PK1/8 w - - 0 45", 8, 16},
    {"8/8/1p1k4/p1p5/P1P1K3/1P6/8/8 w - - 0 1", 10, 18},
    {"8/8/8/3k4/8/8/8/2Q1K3 w - - 0 1", 8, 16},
};

constexpr int MAX_BENCH_DEPTH = 30;

struct Tally {
  int64_t nodes = 0;
  int64_t microseconds = 0;
  bool table = true;  // false: the classic style's table could not be had
};

int64_t rate(int64_t nodes, int64_t microseconds) {
  return microseconds > 0 ? nodes * 1000000 / microseconds : 0;
}

// Searches every position in one style, each from empty tables, so that
// the node total depends on nothing but the positions and the depths.
Tally run_style(SearchStyle style, int depth) {
  Tally tally;
  for (const BenchPosition& p : POSITIONS) {
    if (!read_fen(p.fen).ok()) {
      // The table is fixed, so this is a fault of the table itself.
      std::fprintf(stderr, "Bench position refused: %s\n", p.fen);
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    if (style == SearchStyle::STRONG) {
      strong_reset();
      strong_search_fixed_depth(depth > 0 ? depth : p.strong_depth);
    } else {
      if (!tt_allocate()) {
        tally.table = false;
        return tally;
      }
      search_fixed_iterations(depth > 0 ? depth : p.classic_iterations);
    }
    const auto spent = std::chrono::steady_clock::now() - start;
    tally.microseconds += std::chrono::duration_cast<std::chrono::microseconds>(spent).count();
    // The strong style counts its nodes in its own searcher.
    tally.nodes += style == SearchStyle::STRONG ? strong_result().nodes
                                                : static_cast<uint32_t>(search.nodes_searched);
  }
  return tally;
}

}  // namespace

int run_bench(int argc, char** argv) {
  int depth = 0;  // 0: each position's own depths
  if (argc > 1) {
    std::fprintf(stderr, "Usage: grelm bench [DEPTH]\n");
    return 1;
  }
  if (argc == 1) {
    char* end = nullptr;
    const long value = std::strtol(argv[0], &end, 10);
    if (end == argv[0] || *end != '\0' || value < 1 || value > MAX_BENCH_DEPTH) {
      std::fprintf(stderr, "Bad bench depth %s: grelm bench [DEPTH], DEPTH 1 to %d\n", argv[0],
                   MAX_BENCH_DEPTH);
      return 1;
    }
    depth = static_cast<int>(value);
  }
  seed_zobrist();
  // The strong style evaluates as it plays: with the net it uses by default.
  nnue::choose_net(nnue::default_net_name());
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  const Tally classic = run_style(SearchStyle::CLASSIC, depth);
  const Tally strong = run_style(SearchStyle::STRONG, depth);
  tt_release();
  if (!classic.table) {
    std::fprintf(stderr, "Not enough memory for the transposition table.\n");
    return 1;
  }
  std::printf("classic: %" PRId64 " nodes, %" PRId64 " nps\n", classic.nodes,
              rate(classic.nodes, classic.microseconds));
  std::printf("strong: %" PRId64 " nodes, %" PRId64 " nps\n", strong.nodes,
              rate(strong.nodes, strong.microseconds));
  const int64_t nodes = classic.nodes + strong.nodes;
  const int64_t microseconds = classic.microseconds + strong.microseconds;
  std::printf("===========================\n");
  std::printf("Total time (ms) : %" PRId64 "\n", microseconds / 1000);
  std::printf("Nodes searched  : %" PRId64 "\n", nodes);
  std::printf("Nodes/second    : %" PRId64 "\n", rate(nodes, microseconds));
  return 0;
}
