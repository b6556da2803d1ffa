// Perft speed: move generation, the legality test and make/undo together.
#include <benchmark/benchmark.h>

#include "board/perft.h"
#include "fen.h"

namespace {

void run_perft(benchmark::State& state, const char* fen) {
  if (!set_position_from_fen(fen)) {
    state.SkipWithError("bad FEN");
    return;
  }
  const int depth = static_cast<int>(state.range(0));
  int64_t nodes = 0;
  for (auto _ : state) {
    perft_nodes = 0;
    perft(depth);
    nodes = perft_nodes;
    benchmark::DoNotOptimize(nodes);
  }
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_PerftInitial(benchmark::State& state) {
  run_perft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
}
BENCHMARK(BM_PerftInitial)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

void BM_PerftMiddlegame(benchmark::State& state) {
  run_perft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
}
BENCHMARK(BM_PerftMiddlegame)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
