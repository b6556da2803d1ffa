// The transposition table: one directly mapped array, one entry per slot, no
// buckets and no ageing. A slot is the low half of pos_key AND tt_mask.
#pragma once

#include <cstdint>

#include "board/types.h"

constexpr int BOUND_EXACT = 2;
constexpr int BOUND_UPPER = 3;
constexpr int BOUND_LOWER = 4;

// Probe answers besides the three bound kinds, which mean "return the score".
constexpr int PROBE_NONE = 0;
constexpr int PROBE_AVOID_NULL = 1;

// Scores beyond this are mate scores; the table keeps them relative to the
// node so that a mate found at one distance from the root reads back right
// at another.
constexpr int TT_MATE_THRESHOLD = 999900;

// Bytes per entry counted by the sizing and the allocation report.
constexpr uint64_t TT_ENTRY_BYTES = 24;

// The slot index is taken from a 32-bit key half, so more entries than this
// could never be reached; settings that would need more are refused.
constexpr uint64_t TT_MAX_ENTRIES = uint64_t{1} << 32;

struct TtEntry {
  HashKey key;     // key of the stored position
  uint8_t depth;   // unextended depth of the search that stored it
  int32_t score;   // side to move's view; mate scores relative to the node
  Move best_move;  // move to try first, NULL_MOVE when none
  uint8_t bound;   // BOUND_EXACT, BOUND_UPPER or BOUND_LOWER
};
static_assert(sizeof(TtEntry) == TT_ENTRY_BYTES, "TtEntry must be 24 bytes");

struct TranspositionTable {
  TtEntry* tt_table;         // tt_mask + 1 entries; a one-entry stand-in until allocated
  uint32_t tt_mask = 0;      // entry count - 1; always describes the array tt_table points at
  int32_t tt_megabytes = 0;  // size setting from -hash; 0 means the default of 8
};

extern TranspositionTable tt;

// Bytes of physical memory, or 0 when the system does not say: no table
// is allocated larger.
uint64_t physical_memory_bytes();

// Entry count for a setting in megabytes (0 meaning 8): the smallest power of
// two whose 24-byte entries exceed half the setting. 0 for a negative setting
// or one whose table would exceed TT_MAX_ENTRIES.
uint64_t tt_entries_for(int64_t megabytes);

// Sizes, allocates and zeroes the table from tt_megabytes (setting it to 8
// when 0); frees any table allocated before. False when the memory cannot be
// had: the table is then the one-entry stand-in, and the caller decides what
// to say and whether to go on.
bool tt_allocate();

// Forgets the depth of every entry; keys, scores, moves and bounds stay.
void tt_clear();

// Permille of the table's entries in use (a depth kept), from a sample of
// its first thousand.
int tt_hashfull();

// Frees the table and puts back the one-entry stand-in; safe to call twice.
void tt_release();

// Looks up pos_key. answer is PROBE_NONE, PROBE_AVOID_NULL or a bound kind;
// in the last case the returned score is to be returned at once, otherwise
// the result is 0. move is the entry's best move on a key match, else NULL_MOVE.
// Reads pos.pos_key and pos.cur_ply.
int tt_probe(int alpha, int beta, int depth, int& answer, Move& move);

// Offers a result for pos_key; kept unless the slot holds a deeper entry.
void tt_store(int depth, int score, int bound, const Move& move);
