// Search speed: the move choice's iterative deepening to a fixed number of
// iterations on fixed positions, from a freshly zeroed table each time, so
// that every run searches exactly the same nodes.
#include <benchmark/benchmark.h>

#include "board/position.h"
#include "fen.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/strong/strong.h"

namespace {

constexpr const char* OPENING = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* QUEENS_GAMBIT =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";
constexpr const char* ENDGAME = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";

// The classic search to range(0) iterations, or the strong style to range(0)
// plies, from a zeroed table (and for the strong style its reset tables).
void run_search(benchmark::State& state, const char* fen, SearchStyle style) {
  if (!set_position_from_fen(fen)) {
    state.SkipWithError("bad FEN");
    return;
  }
  const bool strong = style == SearchStyle::STRONG;
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  if (!strong) tt_allocate();
  const Position start = pos;
  const int depth = static_cast<int>(state.range(0));
  int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pos = start;
    // The same search every run.
    if (strong)
      strong_reset();
    else
      tt_allocate();
    state.ResumeTiming();
    if (strong) {
      strong_search_fixed_depth(depth);
      nodes = strong_result().nodes;
    } else {
      search_fixed_iterations(depth);
      nodes = search.nodes_searched;
    }
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_SearchOpening(benchmark::State& state) { run_search(state, OPENING, SearchStyle::CLASSIC); }
BENCHMARK(BM_SearchOpening)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_SearchMiddlegame(benchmark::State& state) {
  run_search(state, MIDDLEGAME, SearchStyle::CLASSIC);
}
BENCHMARK(BM_SearchMiddlegame)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_SearchQueensGambit(benchmark::State& state) {
  run_search(state, QUEENS_GAMBIT, SearchStyle::CLASSIC);
}
BENCHMARK(BM_SearchQueensGambit)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_SearchEndgame(benchmark::State& state) { run_search(state, ENDGAME, SearchStyle::CLASSIC); }
BENCHMARK(BM_SearchEndgame)->Arg(10)->Unit(benchmark::kMillisecond);

// The strong style on the same positions; its nodes per second are compared
// with the classic search's above.
void BM_StrongSearchOpening(benchmark::State& state) {
  run_search(state, OPENING, SearchStyle::STRONG);
}
BENCHMARK(BM_StrongSearchOpening)->Arg(14)->Unit(benchmark::kMillisecond);

void BM_StrongSearchMiddlegame(benchmark::State& state) {
  run_search(state, MIDDLEGAME, SearchStyle::STRONG);
}
BENCHMARK(BM_StrongSearchMiddlegame)->Arg(13)->Unit(benchmark::kMillisecond);

void BM_StrongSearchQueensGambit(benchmark::State& state) {
  run_search(state, QUEENS_GAMBIT, SearchStyle::STRONG);
}
BENCHMARK(BM_StrongSearchQueensGambit)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_StrongSearchEndgame(benchmark::State& state) {
  run_search(state, ENDGAME, SearchStyle::STRONG);
}
BENCHMARK(BM_StrongSearchEndgame)->Arg(24)->Unit(benchmark::kMillisecond);

}  // namespace
