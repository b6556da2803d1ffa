// Cost of the per-node ordering work and of the per-search table clearing;
// BM_BoardGenerate (perft_bench.cpp) gives move generation for reference.
#include <benchmark/benchmark.h>

#include "board/movegen.h"
#include "board/position.h"
#include "fen.h"
#include "hash/tt.h"
#include "hash/zobrist.h"
#include "search/ordering.h"
#include "search/search.h"

namespace {

const char* const MIDDLEGAME =
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1B1PPP/R2QKB1R w KQ - 0 8";

void set_up(benchmark::State& state) {
  // The keys are drawn before the FEN is read, because reading it sets the position's key from
  // them.
  seed_zobrist();
  if (!set_position_from_fen(MIDDLEGAME)) state.SkipWithError("bad FEN");
  // Clearing has to come before the killers and history are filled in below, or it would wipe
  // them.
  clear_search_tables();
  // The ply matches the index 3 of the killer slots filled below, so that scoring at this ply can
  // meet them.
  pos.cur_ply = 3;
  search.iteration = 5;
  MoveList list;
  generate_moves(list.moves, list.count);
  // Some killers and history, as in a running search.
  tables.killer1[3] = list.moves[list.count / 2];
  // The two killers come from different places in the list: with 30 moves, indexes 15 and 10.
  tables.killer2[3] = list.moves[list.count / 3];
  // Every third move gets history, with amounts that grow along the list: 40, 43, 46 and so on.
  for (int i = 0; i < list.count; i += 3) add_history(list.moves[i], 40 + i);
}

// Scores the whole list but takes a single move, the cost at a node that is cut off by its first
// move.
void BM_ScoreAndTakeFirst(benchmark::State& state) {
  set_up(state);
  MoveList list;
  generate_moves(list.moves, list.count);
  int32_t scores[MOVE_LIST_CAPACITY];
  for (auto _ : state) {
    score_moves(list.moves, scores, list.count, list.moves[5]);
    int index = 0;
    benchmark::DoNotOptimize(pick_best(index, scores, list.count));
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_ScoreAndTakeFirst);

void BM_ScoreAndTakeAll(benchmark::State& state) {
  set_up(state);
  MoveList list;
  generate_moves(list.moves, list.count);
  int32_t scores[MOVE_LIST_CAPACITY];
  for (auto _ : state) {
    // Scores and index are set afresh in each pass, so every pass empties the same full list.
    score_moves(list.moves, scores, list.count, list.moves[5]);
    int index = 0;
    while (pick_best(index, scores, list.count)) benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_ScoreAndTakeAll);

void BM_TableProbeAndStore(benchmark::State& state) {
  set_up(state);
  tt.tt_megabytes = 0;
  tt_allocate();
  uint32_t n = 0;
  for (auto _ : state) {
    // The product wraps at 32 bits, and as the factor is odd, different n give different low
    // halves: 1 gives 2654435761 and 2 gives 1013904226. The key no longer belongs to the board,
    // which does not matter to a probe and a store.
    pos.pos_key.low = n * 2654435761u;
    pos.pos_key.high = n;
    int answer = 0;
    Move move;
    // The probe comes before the store under the same key, so it looks for a key this run has not
    // stored yet, until n wraps.
    benchmark::DoNotOptimize(tt_probe(-100, 100, 4, answer, move));
    tt_store(4, 10, BOUND_EXACT, move);
    ++n;
  }
  tt_release();
}
BENCHMARK(BM_TableProbeAndStore);

// Needs no set_up, since no position is read. ClobberMemory makes the compiler treat the cleared
// tables as read, so the writes are kept.
void BM_ClearSearchTables(benchmark::State& state) {
  for (auto _ : state) {
    clear_search_tables();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ClearSearchTables)->Unit(benchmark::kMicrosecond);

}  // namespace
