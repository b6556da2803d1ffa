// Speed of evaluate over fixed middlegame and endgame positions;
// BM_BoardGenerate (perft_bench.cpp) gives move generation for reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "board/position.h"
#include "eval/eval.h"
#include "fen.h"
#include "search/search.h"

namespace {

// The name becomes the label of the benchmark's result line, and the FEN is read anew by set_up in
// each run.
struct BenchPosition {
  const char* name;
  const char* fen;
};

// Each set has positions inside its phase's piece range.
const BenchPosition middlegame_positions[] = {
    {"queens gambit, pieces off", "r2q1rk1/pp2bppp/4p3/3p4/3P4/3BP3/PP3PPP/R2Q1RK1 w - - 0 13"},
    {"opposite castling", "2kr3r/ppp2ppp/2n1bn2/4p3/4P3/2N1BN2/PPP2PPP/3RK2R w K - 0 12"},
    {"isolated queen pawn", "r1bq1rk1/pp3ppp/2n2n2/3p4/3P4/2N2N2/PP3PPP/R2Q1RK1 w - - 0 12"},
    {"rooks and minors", "2r2rk1/pp3ppp/2n1b3/3p4/3P4/2N1B3/PP3PPP/2R2RK1 b - - 4 18"},
    {"passed pawn, queens on", "r4rk1/pp3ppp/4p3/3P4/1P6/P4Q2/5PPP/2q2RK1 w - - 0 30"},
};

// The count of phase pieces must stay within 0 to 4 here; a position with 5 belongs in the set
// above and would end the program.
const BenchPosition endgame_positions[] = {
    {"king and pawns", "8/5k2/3p2p1/2pP3p/2P2P1P/6P1/5K2/8 w - - 0 40"},
    {"rook endgame", "8/5pk1/6p1/R6p/7P/6P1/r4PK1/8 w - - 0 45"},
    {"minor piece endgame", "8/4kp2/3bp1p1/p2p4/P2P1B2/4P1P1/5PK1/8 b - - 0 36"},
    {"passed pawn race", "8/1p6/8/P1k5/8/8/5Kp1/8 w - - 0 50"},
    {"queen against rook", "8/8/3k4/8/8/2r5/8/1Q2K3 w - - 0 60"},
};

// A FEN that cannot be read ends the whole program, since evaluate would otherwise time whatever
// position was left from before.
void set_up(const BenchPosition& p) {
  if (!set_position_from_fen(p.fen)) {
    std::fprintf(stderr, "eval_bench: bad FEN: %s\n", p.fen);
    std::exit(1);
  }
  // No search runs before evaluate here, so the root phase is taken by hand from the position just
  // read. It must follow the FEN reader, or it would keep the previous position's count.
  eval_root_phase = pos.phase_pieces;
}

// Aborts when a position has left the phase its set stands for.
void check_phase(int low, int high) {
  // Both bounds belong to the range: with 5 and 11, counts of 5 and 11 pass while 4 and 12 stop
  // the run.
  if (pos.phase_pieces < low || pos.phase_pieces > high) {
    std::fprintf(stderr, "eval_bench: position out of its phase (%d pieces)\n", pos.phase_pieces);
    std::exit(1);
  }
}

template <size_t N>
void evaluate_set(benchmark::State& state, const BenchPosition (&set)[N], int low, int high) {
  // The index is not checked against N; it stays in range because the registrations below run from
  // 0 to SET_SIZE - 1.
  const BenchPosition& p = set[state.range(0)];
  set_up(p);
  check_phase(low, high);
  state.SetLabel(p.name);
  for (auto _ : state) benchmark::DoNotOptimize(evaluate());
  // One item is one call of evaluate, so the reported items per second are evaluations per second.
  state.SetItemsProcessed(state.iterations());
}

void BM_EvaluateMiddlegame(benchmark::State& state) {
  evaluate_set(state, middlegame_positions, 5, 11);
}
void BM_EvaluateEndgame(benchmark::State& state) { evaluate_set(state, endgame_positions, 0, 4); }

constexpr int SET_SIZE = 5;
// Both sets share one registered range, so adding a position to one set means adding one to the
// other and raising SET_SIZE.
static_assert(sizeof middlegame_positions / sizeof middlegame_positions[0] == SET_SIZE);
static_assert(sizeof endgame_positions / sizeof endgame_positions[0] == SET_SIZE);

}  // namespace

// DenseRange includes both ends: 0 to 4 gives five runs, one for each position.
BENCHMARK(BM_EvaluateMiddlegame)->DenseRange(0, SET_SIZE - 1);
BENCHMARK(BM_EvaluateEndgame)->DenseRange(0, SET_SIZE - 1);
