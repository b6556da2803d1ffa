#include "hash/tt.h"

#include <unistd.h>

#include <cstdlib>

#include "board/position.h"

namespace {

// Stands in for the table before it is allocated and after it is released,
// so that a probe or store at those times touches valid memory.
TtEntry tt_stand_in[1];

}  // namespace

// A table larger than this could only be had by overcommitting, and would
// then end the process at some later write instead of now with a clear
// message.
uint64_t physical_memory_bytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long page_size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

TranspositionTable tt{tt_stand_in, 0, 0};

uint64_t tt_entries_for(int64_t megabytes) {
  if (megabytes == 0) megabytes = 8;
  if (megabytes < 0) return 0;
  // Entries above the limit are never reachable, so settings beyond it are
  // refused before the byte limit itself could outgrow 64 bits.
  const uint64_t limit_cap = TT_MAX_ENTRIES * TT_ENTRY_BYTES;
  if (static_cast<uint64_t>(megabytes) >= limit_cap / 524288) return 0;
  const uint64_t limit = static_cast<uint64_t>(megabytes) * 524288;
  uint64_t entries = 1;
  while (entries * TT_ENTRY_BYTES <= limit) entries <<= 1;
  return entries > TT_MAX_ENTRIES ? 0 : entries;
}

bool tt_allocate() {
  if (tt.tt_megabytes == 0) tt.tt_megabytes = 8;
  tt_release();
  const uint64_t entries = tt_entries_for(tt.tt_megabytes);
  const uint64_t bytes = entries * TT_ENTRY_BYTES;
  const uint64_t physical = physical_memory_bytes();
  void* memory = nullptr;
  // calloc zeroes the whole array; large blocks come zeroed from the system
  // without being touched here.
  if (entries != 0 && bytes <= SIZE_MAX && (physical == 0 || bytes <= physical))
    memory = std::calloc(static_cast<size_t>(entries), sizeof(TtEntry));
  if (memory == nullptr) return false;
  tt.tt_table = static_cast<TtEntry*>(memory);
  tt.tt_mask = static_cast<uint32_t>(entries - 1);
  return true;
}

void tt_clear() {
  TtEntry* table = tt.tt_table;
  const uint64_t entries = uint64_t{tt.tt_mask} + 1;
  for (uint64_t i = 0; i < entries; ++i) table[i].depth = 0;
}

int tt_hashfull() {
  const uint64_t entries = uint64_t{tt.tt_mask} + 1;
  const uint64_t sampled = entries < 1000 ? entries : 1000;
  int used = 0;
  for (uint64_t i = 0; i < sampled; ++i)
    if (tt.tt_table[i].depth > 0 && tt.tt_table[i].bound != 0) ++used;
  return static_cast<int>(used * 1000 / sampled);
}

void tt_release() {
  if (tt.tt_table != tt_stand_in) std::free(tt.tt_table);
  tt.tt_table = tt_stand_in;
  tt.tt_mask = 0;
  tt_stand_in[0] = TtEntry{};
}

int tt_probe(int alpha, int beta, int depth, int& answer, Move& move) {
  answer = PROBE_NONE;
  move = NULL_MOVE;
  const TtEntry& entry = tt.tt_table[pos.pos_key.low & tt.tt_mask];
  if (entry.key.low != pos.pos_key.low || entry.key.high != pos.pos_key.high) return 0;
  move = entry.best_move;
  int score = entry.score;
  const int stored_depth = entry.depth;
  if (score > TT_MATE_THRESHOLD)
    score -= pos.cur_ply;
  else if (score < -TT_MATE_THRESHOLD)
    score += pos.cur_ply;
  if (stored_depth >= depth - 2 && score < beta && entry.bound == BOUND_UPPER)
    answer = PROBE_AVOID_NULL;
  if (stored_depth < depth) return 0;
  switch (entry.bound) {
    case BOUND_UPPER:
      if (score <= alpha) {
        answer = BOUND_UPPER;
        return alpha;
      }
      return 0;
    case BOUND_LOWER:
      if (score >= beta) {
        answer = BOUND_LOWER;
        return beta;
      }
      return 0;
    case BOUND_EXACT:
      answer = BOUND_EXACT;
      return score;
    default:
      return 0;
  }
}

void tt_store(int depth, int score, int bound, const Move& move) {
  TtEntry& entry = tt.tt_table[pos.pos_key.low & tt.tt_mask];
  if (entry.depth > depth) return;
  if (score > TT_MATE_THRESHOLD)
    score += pos.cur_ply;
  else if (score < -TT_MATE_THRESHOLD)
    score -= pos.cur_ply;
  entry.key = pos.pos_key;
  entry.depth = static_cast<uint8_t>(depth);
  entry.score = score;
  entry.best_move = move;
  entry.bound = static_cast<uint8_t>(bound);
}
