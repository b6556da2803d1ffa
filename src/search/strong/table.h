// The strong style's transposition table: buckets of two entries, one kept
// for depth and one always replaced, with a generation so that entries of
// earlier moves give way. Sized from the -hash setting on first use.
#pragma once

#include <cstdint>

#include "board/types.h"

namespace strong {

constexpr int BOUND_NONE = 0;
constexpr int BOUND_UPPER_S = 1;  // the score is at most this
constexpr int BOUND_LOWER_S = 2;  // the score is at least this
constexpr int BOUND_EXACT_S = 3;

struct TableEntry {
  HashKey key;        // the whole key of the position
  int32_t score;      // search score, mate scores relative to the node
  uint8_t depth;      // remaining depth of the search that stored it
  uint8_t bound;      // low two bits the bound kind, above them the generation
  Move move;          // best or refuting move, NULL_MOVE when none
  uint8_t unused[3];  // pads the entry to 24 bytes
};
static_assert(sizeof(TableEntry) == 24, "TableEntry must be 24 bytes");

struct TableHit {
  bool found;     // an entry for this position was there
  int32_t score;  // its score seen from the current ply
  int depth;      // its depth
  int bound;      // its bound kind
  Move move;      // its move
};

// Makes sure the table matches the -hash setting (allocating it the first
// time or after a change) and starts a new generation for the next search.
void table_new_search();

// Empties the table.
void table_clear();

// Looks up pos_key; ply is the node's ply, for mate scores.
TableHit table_probe(int ply);

// Stores a result for pos_key.
void table_store(int ply, int depth, int score, int bound, const Move& move);

// Loads the bucket of key into the cache ahead of its probe.
void table_prefetch(const HashKey& key);

}  // namespace strong
