// The transposition table: one directly mapped array, one entry per slot.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int BOUND_EXACT = 2;
constexpr int BOUND_UPPER = 3;
constexpr int BOUND_LOWER = 4;

constexpr int PROBE_NONE = 0;
constexpr int PROBE_AVOID_NULL = 1;

struct TtEntry {
  HashKey key;
  uint8_t depth;
  int32_t score;
  Move best_move;
  uint8_t bound;
};

struct TranspositionTable {
  TtEntry* tt_table = nullptr;  // tt_mask + 1 entries, allocated at start-up
  uint32_t tt_mask = 0;         // entry count - 1; always describes the allocated array
  int32_t tt_megabytes = 0;     // size setting from -hash; 0 means the default
};

extern TranspositionTable tt;

void tt_allocate();
void tt_clear();
void tt_release();
int tt_probe(int alpha, int beta, int depth, int& answer, Move& move);
void tt_store(int depth, int score, int bound, const Move& move);
