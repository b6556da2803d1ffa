// Perft speed: move generation, the legality test and make/undo together.
#include <benchmark/benchmark.h>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "fen.h"

namespace {

void run_perft(benchmark::State& state, const char* fen, int depth) {
  if (!set_position_from_fen(fen)) {
    state.SkipWithError("bad FEN");
    return;
  }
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
  run_perft(state, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PerftInitial)->Arg(4)->Arg(5)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_PerftMiddlegame(benchmark::State& state) {
  run_perft(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            static_cast<int>(state.range(0)));
}
BENCHMARK(BM_PerftMiddlegame)->Arg(3)->Arg(4)->Arg(5)->Unit(benchmark::kMillisecond);

// The other positions of the usual perft suite: an endgame of pawns and
// rooks, promotions with castling rights, and two middlegames.
void BM_PerftSuite(benchmark::State& state) {
  static constexpr const char* FENS[4] = {
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
  };
  run_perft(state, FENS[state.range(0)], static_cast<int>(state.range(1)));
}
BENCHMARK(BM_PerftSuite)
    ->Args({0, 6})
    ->Args({1, 5})
    ->Args({2, 5})
    ->Args({3, 5})
    ->Unit(benchmark::kMillisecond);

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
