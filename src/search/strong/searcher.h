// The strong style's searcher: everything one search needs, in one object
// that the search functions get by reference. The table it points to is a
// separate object, so that several searchers may share one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "board/position.h"
#include "board/types.h"
#include "eval/nnue/network.h"
#include "eval/pawns.h"
#include "search/clock.h"
#include "search/report.h"
#include "search/search.h"
#include "search/strong/table.h"
#include "search/strong/time.h"

namespace strong {

// Deepest ply a line may reach; the root is ply 1. With the game's move limit
// the key history keeps room for a whole line.
constexpr int MAX_PLY = 100;
constexpr int MAX_DEPTH = 64;  // iterative deepening stops here
// Mated at ply p scores p - SCORE_INF: every mate of a line is beyond the
// bound both styles read mates by, and no evaluation comes near it.
static_assert(SCORE_INF - MAX_PLY - 2 > MATE_FOUND_SCORE, "strong mates must read as mates");

// The evaluations of one search, by position: iterative deepening evaluates
// the same leaves again at every depth. A slot holds the key's bits that its
// index does not give, so that the whole key is checked, in eight bytes; the
// cache is emptied at the start of every search, since the evaluation
// depends on the root.
constexpr int EVAL_CACHE_BITS = 16;
constexpr int EVAL_CACHE_SLOTS = 1 << EVAL_CACHE_BITS;
constexpr int16_t EVAL_SLOT_EMPTY = INT16_MIN;  // no evaluation is kept that low
struct EvalSlot {
  uint32_t key_high;  // key.high of the position evaluated
  uint16_t key_rest;  // key.low above the index bits
  int16_t value;      // its evaluation, side to move's view; EVAL_SLOT_EMPTY for none
};
constexpr EvalSlot EMPTY_EVAL_SLOT{0, 0, EVAL_SLOT_EMPTY};
static_assert(sizeof(EvalSlot) == 8 && EVAL_CACHE_BITS == 16, "a slot keeps key.low's upper half");

// Pawn placements change seldom along a line: the pawns' part of the
// classic evaluation is kept by placement.
constexpr int PAWN_CACHE_BITS = 10;

constexpr int32_t HISTORY_MAX = 16384;
// Nodes between two looks at the clock and the report's stop test: a
// first iteration of an ordinary position ends before the first look.
constexpr int32_t CLOCK_INTERVAL = 1024;
constexpr int32_t NO_EVAL = -2000000;
// Most root lines a search ranks at once (MultiPV, the limited strength's choice).
constexpr int MULTI_PV_MAX = 64;

// One root line of an iteration: its first move, its variation from the
// root (move first) and its score.
struct RootLine {
  Move move;
  int32_t score = 0;
  Move pv[MAX_PLY];
  int32_t length = 0;
  int32_t seldepth = 0;
};

struct Searcher {
  Table* table = nullptr;  // the transposition table, maybe shared; never null in a search

  // What the search learns, kept from one search to the next (history
  // halved at each start) until clear().
  // [colour][from][to] by square (square_of): how often a quiet move cut
  // off, decayed; within +-HISTORY_MAX. Squares keep the table small.
  int32_t history[2][64][64];
  // [piece code][cell] of the move just made: the quiet move that refuted it.
  Move counter_moves[14][BOARD_CELLS];
  // [piece code][square] of the move one or two plies before, then of a
  // quiet move: how often that quiet move cut off after that move, decayed
  // as history is; within +-HISTORY_MAX.
  int16_t continuation[14][64][14][64];
  // By a hash of the pawn placement; zeros are empty entries.
  PawnEntry pawn_cache[1 << PAWN_CACHE_BITS];

  // By ply, for the search under way.
  // Row p: the best line from ply p, columns p..pv_length[p]-1.
  Move pv[MAX_PLY + 2][MAX_PLY + 2];
  int32_t pv_length[MAX_PLY + 2];
  // Two quiet moves per ply that last refuted a sibling, newest first.
  Move killers[MAX_PLY + 2][2];
  // The move that led to each ply (NULL_MOVE after a null move) and the piece it moved.
  Move played[MAX_PLY + 2];
  int32_t played_piece[MAX_PLY + 2];
  // Static evaluation of each ply of the line; NO_EVAL when in check.
  int32_t static_eval[MAX_PLY + 2];
  // Evaluations cached by the low bits of the key.
  EvalSlot eval_cache[EVAL_CACHE_SLOTS];
  // The net's accumulators along the line; used while a net is chosen.
  nnue::LineAccumulators net_line{MAX_PLY + 2};

  // The search under way: its inputs...
  SearchReport* report = nullptr;  // who started it; null: nobody listens or stops it
  bool timed = false;              // the clock may stop it
  bool fixed_time = false;         // limits.hard is a fixed time for the move, spent whole
  TimeLimits limits{};             // of the move under way
  TimeRecord start{};              // when it began (or, after ponderhit, became timed)
  TimeRecord shown_from{};         // when it began: the time thinking lines count from
  int32_t root_history_len = 0;    // key_history_len at its root
  // Fails at the aspiration window are reported once the search has run
  // this long: sooner they come and go faster than anyone reads them.
  int32_t window_fails_after_centis = 300;
  // ... and its progress.
  bool stop = false;            // it has been stopped; every node unwinds
  int32_t depth = 0;            // depth of the iteration under way
  int32_t check_countdown = 0;  // nodes until the clock and the report are asked again
  Move iteration_best{};        // best root move of the iteration under way, if any
  int32_t iteration_score = 0;  // its score
  int64_t iteration_best_nodes =
      0;                // nodes searched under it, the time manager's measure of how it stands out
  int32_t sel_ply = 0;  // deepest ply the iteration under way has reached
  // Root lines each iteration ranks (1: the best alone); set by whoever
  // starts the search, within 1..MULTI_PV_MAX. The limits may ask for more.
  int32_t multi_pv = 1;
  // The root moves it may search: those of the limits (none: all), less the
  // moves of the lines already found at this depth.
  const Move* root_moves = nullptr;
  int32_t root_move_count = 0;
  int32_t line = 0;          // the root line under way, 0 for the best
  bool root_filter = false;  // some root moves are left out
  // The lines of the iteration under way.
  RootLine depth_lines[MULTI_PV_MAX];

  // Results, kept until the next search: nodes (quiescence nodes apart as
  // well), the score of the move chosen and the deepest iteration completed.
  int64_t nodes = 0;
  int64_t qnodes = 0;
  int32_t root_score = 0;
  int32_t completed_depth = 0;
  // With multi_pv above 1: the lines of the deepest iteration completed,
  // best first.
  RootLine lines[MULTI_PV_MAX];
  int32_t line_count = 0;

  // Lazy SMP: a search of threads > 1 runs threads - 1 helpers, each a
  // searcher of its own on a thread of its own and a copy of the board,
  // searching the same root into the same table; this searcher alone
  // watches the clock, reports and chooses the move. The helpers are kept
  // with what they learnt from one search to the next.
  int32_t threads = 1;
  std::vector<std::unique_ptr<Searcher>> helpers;
  // A helper's: its number from 1, and the flag by which the main searcher
  // stops it (null for the main searcher).
  int32_t helper_number = 0;
  const std::atomic<bool>* halt = nullptr;
  // A helper's nodes, published at each look at the flag, for the main
  // searcher's reports while they search; 0 once added to its counts.
  std::atomic<int64_t> nodes_seen{0};

  // Forgets everything, the table and the helpers' tables included: the
  // next search is that of a fresh process.
  void clear();
};

// The history of a quiet move of side.
inline int32_t& history_of(Searcher& s, int side, const Move& m) {
  return s.history[side][square_of(m.from)][square_of(m.to)];
}

// A quiet move's index in a continuation row: the piece on its from cell,
// so asked before the move is made (or after it is taken back).
inline int continuation_index(const Move& m) { return pos.cells[m.from] * 64 + square_of(m.to); }

// The continuation history after the move made at ply, indexed by
// continuation_index; null for a null move and above the root.
inline int16_t* continuation_after(Searcher& s, int ply) {
  if (ply < 1 || !move_is_set(s.played[ply])) return nullptr;
  return &s.continuation[s.played_piece[ply]][square_of(s.played[ply].to)][0][0];
}

// What the histories say of the quiet move m of the side to move at the
// node at ply, before it is made: its history and its continuation
// histories after the last two moves.
inline int32_t quiet_score(Searcher& s, const Move& m, int ply) {
  const int16_t* after1 = continuation_after(s, ply - 1);
  const int16_t* after2 = continuation_after(s, ply - 2);
  const int index = continuation_index(m);
  return history_of(s, pos.to_move, m) + (after1 != nullptr ? after1[index] : 0) +
         (after2 != nullptr ? after2[index] : 0);
}

}  // namespace strong
