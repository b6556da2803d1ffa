// The learnt evaluation's speed: a refresh, a move's update and the output
// on each kernel, and the strong search with the embedded net against the
// hand-written evaluation, at fixed depths on fixed positions.
#include <benchmark/benchmark.h>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/position.h"
#include "eval/nnue/choice.h"
#include "eval/nnue/network.h"
#include "fen.h"
#include "hash/tt.h"
#include "search/clock.h"
#include "search/search.h"
#include "search/strong/strong.h"

namespace {

constexpr const char* MIDDLEGAME =
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
constexpr const char* QUEENS_GAMBIT =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8";

// range(0): the kernel (0 portable, 1 AVX2).
bool set_up(benchmark::State& state) {
  const auto kernel = static_cast<nnue::Kernel>(state.range(0));
  // The tests stop at the first failure, so the net is loaded only after the kernel was accepted
  // and the position read only after both. Callers must return on false, before they use
  // active_net.
  if (!nnue::use_kernel(kernel) || nnue::use_embedded_net() != nnue::NetStatus::OK ||
      !set_position_from_fen(MIDDLEGAME)) {
    state.SkipWithError("no such kernel or no embedded net");
    return false;
  }
  return true;
}

void BM_NetRefresh(benchmark::State& state) {
  if (!set_up(state)) return;
  nnue::Accumulator acc;
  for (auto _ : state) {
    nnue::refresh(*nnue::active_net, acc);
    // Reading one value of the accumulator keeps the compiler from dropping the refresh as unused
    // work.
    benchmark::DoNotOptimize(acc.values[0][0]);
  }
}
BENCHMARK(BM_NetRefresh)->Arg(0)->Arg(1);

void BM_NetUpdateAndEvaluate(benchmark::State& state) {
  if (!set_up(state)) return;
  // The parent is filled once and stays the source of each update, while the child is overwritten.
  // Updates therefore do not build on one another, and no move is made on the board.
  nnue::Accumulator parent, child;
  nnue::refresh(*nnue::active_net, parent);
  MoveList list;
  generate_moves(list.moves, list.count);
  int i = 0;
  for (auto _ : state) {
    nnue::update_for_move(*nnue::active_net, parent, child, list.moves[i]);
    // White is to move in MIDDLEGAME, so after any of the listed moves it is Black's turn.
    benchmark::DoNotOptimize(nnue::evaluate(*nnue::active_net, child, BLACK));
    // Steps through the moves in a circle without a division: with 3 moves, i runs 0, 1, 2, 0. The
    // time is thus an average over the kinds of move in the list.
    i = i + 1 == list.count ? 0 : i + 1;
  }
}
BENCHMARK(BM_NetUpdateAndEvaluate)->Arg(0)->Arg(1);

// range(0): 1 with the embedded net, 0 with the hand-written evaluation.
void strong_search(benchmark::State& state, const char* fen, int depth) {
  // The comma expression turns the net off and then yields false, so the hand-written evaluation
  // never takes the skip branch.
  if (state.range(0) == 1 ? nnue::use_embedded_net() != nnue::NetStatus::OK
                          : (nnue::use_no_net(), false)) {
    state.SkipWithError("no embedded net");
    return;
  }
  set_position_from_fen(fen);
  clocks.show_thinking = false;
  tt.tt_megabytes = 0;
  // Each run starts from this copy of the root, restored with the clock paused together with the
  // reset of the strong search, so neither is counted in the time.
  const Position start = pos;
  int64_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    pos = start;
    strong_reset();
    state.ResumeTiming();
    strong_search_fixed_depth(depth);
    // Only the last run's count is kept; it can stand for every run because all start from the
    // same position and reset state.
    nodes = strong_result().nodes;
  }
  // The choice of net outlives this function, so it is put back to none for whatever runs next.
  nnue::use_no_net();
  state.counters["nodes"] = static_cast<double>(nodes);
  // The rate multiplies the nodes of one run by the iterations: 1,000,000 nodes in 10 runs taking
  // 5 seconds give 2,000,000 nodes/s.
  state.counters["nodes/s"] =
      benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}

// The two evaluations can search different trees at the same depth, so compare nodes/s as well as
// the time.
void BM_StrongNetMiddlegame(benchmark::State& state) { strong_search(state, MIDDLEGAME, 11); }
BENCHMARK(BM_StrongNetMiddlegame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_StrongNetQueensGambit(benchmark::State& state) { strong_search(state, QUEENS_GAMBIT, 13); }
BENCHMARK(BM_StrongNetQueensGambit)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
