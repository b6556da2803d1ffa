// Perft speed: move generation, the legality test and make/undo together.
#include <benchmark/benchmark.h>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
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

namespace {

constexpr const char* MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Positions for move generation: a crowded middlegame, a quiet one and an
// endgame; argument 1 generates captures only, as the quiescence search does.
constexpr const char* GENERATE_FENS[3] = {
    MIDDLEGAME,
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8",
    "8/5pk1/6p1/R6p/7P/6P1/r4PK1/8 w - - 0 45",
};

// The search's share of the work at each node: generation alone, and each
// move made, tested and taken back.
void BM_BoardGenerate(benchmark::State& state) {
  if (!set_position_from_fen(GENERATE_FENS[state.range(0)])) return state.SkipWithError("bad FEN");
  const bool captures_only = state.range(1) != 0;
  for (auto _ : state) {
    MoveList list;
    generate_moves(list.moves, list.count, captures_only);
    benchmark::DoNotOptimize(list.count);
    benchmark::DoNotOptimize(list.moves[0]);
  }
}
BENCHMARK(BM_BoardGenerate)->ArgsProduct({{0, 1, 2}, {0, 1}});

void BM_BoardMakeTestUndoEveryMove(benchmark::State& state) {
  if (!set_position_from_fen(MIDDLEGAME)) return state.SkipWithError("bad FEN");
  MoveList list;
  generate_moves(list.moves, list.count);
  for (auto _ : state) {
    int legal = 0;
    for (int i = 0; i < list.count; i++) legal += try_move(list.moves, i);
    benchmark::DoNotOptimize(legal);
  }
  state.SetItemsProcessed(state.iterations() * list.count);
}
BENCHMARK(BM_BoardMakeTestUndoEveryMove);

}  // namespace
