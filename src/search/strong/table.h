// The strong style's transposition table: buckets of two entries, one kept
// for depth and one always replaced, with a generation so that entries of
// earlier moves give way. A table is an object that owns its memory, and
// several searchers share one while they search at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"

namespace strong {

constexpr int BOUND_NONE = 0;
constexpr int BOUND_UPPER = 1;  // the score is at most this
constexpr int BOUND_LOWER = 2;  // the score is at least this
constexpr int BOUND_EXACT = 3;

// An entry is three 64-bit words that threads searching at once read and
// write each on its own, without a lock: a word is never torn, but an entry
// may be, half one thread's store and half another's. So the first word
// holds the key XOR the other two: an entry read whole gives its key back,
// a torn one (but for a chance of one in 2^64) does not and counts as
// missing. The words are read and written as relaxed atomics, which cost
// what plain loads and stores cost.
struct TableEntry {
  uint64_t check;  // the key (low half first) XOR data XOR more; 0 when empty
  uint64_t data;   // score (32 bits), depth, bound, the move's first two bytes
  uint64_t more;   // the move's other five bytes
};
static_assert(sizeof(TableEntry) == 24, "TableEntry must be 24 bytes");

struct TableHit {
  bool found;     // an entry for this position was there
  int32_t score;  // its score seen from the current ply
  int depth;      // its depth
  int bound;      // its bound kind
  Move move;      // its move
};

// A bucket fills one cache line, so that a probe costs one load from memory.
constexpr int BUCKET_ENTRIES = 2;
struct alignas(64) Bucket {
  TableEntry entry[BUCKET_ENTRIES];
};
static_assert(sizeof(Bucket) == 64, "a bucket must fill one cache line");

class Table {
 public:
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Allocates an empty table of at most megabytes (0 for the default of
  // 8) now, of the largest power of two of buckets that fits. False, with
  // the table as it was, when the size is negative or the memory cannot be
  // had.
  bool resize(int64_t megabytes);
  // Frees the memory; the next new_search allocates it again at the last size.
  void release();
  // Makes megabytes the size of the next allocation, freeing the memory
  // held when the size changes: new_search allocates it.
  void set_megabytes(int64_t megabytes) {
    if (megabytes == megabytes_) return;
    free_memory();
    megabytes_ = megabytes;
  }
  // Whether memory is held, and the size it was last given.
  bool allocated() const { return buckets_ != nullptr; }
  int64_t megabytes() const { return megabytes_; }
  // Number of buckets, 0 when released.
  uint64_t bucket_count() const { return buckets_ == nullptr ? 0 : uint64_t{mask_} + 1; }

  // Makes sure the table has memory (at the last size, halving it while
  // none can be had, down to one bucket) and starts a new generation.
  void new_search();
  // Empties every entry and starts again from the first generation.
  void clear();

  // The entry of key; ply is the node's ply, for mate scores.
  TableHit probe(const HashKey& key, int ply) const;
  // Stores a result for key.
  void store(const HashKey& key, int ply, int depth, int score, int bound, const Move& move);
  // Permille of the table filled in the search under way (or the last),
  // from a sample of its first thousand entries.
  int hashfull() const;
  // Loads the bucket of key into the cache ahead of its probe.
  void prefetch(const HashKey& key) const { __builtin_prefetch(bucket_of(key)); }

 private:
  TableEntry* bucket_of(const HashKey& key) const { return buckets_[key.low & mask_].entry; }
  void empty_bucket(Bucket& bucket);
  bool allocate(uint64_t buckets);
  void free_memory();

  Bucket* buckets_ = nullptr;  // mask_ + 1 of them, at a 64-byte boundary
  void* base_ = nullptr;       // the memory as allocated
  size_t size_ = 0;            // its size in bytes
  bool mapped_ = false;        // from mmap rather than calloc
  bool fallback_ = false;      // buckets_ is the one bucket kept inside the object
  uint32_t mask_ = 0;          // bucket count - 1
  int64_t megabytes_ = 0;      // the size last asked for
  uint8_t generation_ = 0;     // of the search under way, in the upper six bits
  Bucket one_bucket_{};        // the table while no larger one could be had
};

// Buckets of a table of megabytes (0 meaning 8): the largest power of two
// that fits, at most 2^31; 0 for a negative size.
uint64_t table_buckets_for(int64_t megabytes);

}  // namespace strong
