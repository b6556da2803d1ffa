// The strong style's transposition table. A bucket is two entries side by
// side: the first keeps the deeper result (of this generation), the second
// takes whatever the first refused. Lower layers never end the program, so a
// table that cannot be had at its full size is retried at half the size,
// down to the one bucket kept in static storage.
#include "search/strong/table.h"

#include <cstddef>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "board/position.h"
#include "hash/tt.h"
#include "search/strong/state.h"

namespace strong {

namespace {

constexpr int BUCKET = 2;
constexpr uint8_t BOUND_MASK = 3;

// A bucket fills one cache line, so that a probe costs one load from memory.
struct alignas(64) Bucket {
  TableEntry entry[BUCKET];
};
static_assert(sizeof(Bucket) == 64, "a bucket must fill one cache line");

// Zeroed memory for the table, on huge pages where the system gives them:
// the table is probed at random, and with small pages nearly every probe
// would also miss the processor's cache of page addresses.
struct Block {
  void* base = nullptr;  // as allocated
  size_t size = 0;
  bool mapped = false;  // from mmap rather than calloc
};

constexpr size_t HUGE_PAGE = size_t{2} << 20;

// Room for bytes at a 64-byte boundary (at a huge page's where mapped);
// the block's base is null when there is none.
Block block_alloc(size_t bytes, void*& aligned) {
  Block b;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= HUGE_PAGE) {
    const size_t size = bytes + HUGE_PAGE;
    void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base != MAP_FAILED) {
      const uintptr_t start =
          (reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
      aligned = reinterpret_cast<void*>(start);
      madvise(aligned, bytes, MADV_HUGEPAGE);  // a hint: without it the table works the same
      b.base = base;
      b.size = size;
      b.mapped = true;
      return b;
    }
  }
#endif
  // calloc's pages come zeroed when first touched: a large table costs
  // nothing until it is used.
  b.base = std::calloc(bytes + 64, 1);
  if (b.base != nullptr)
    aligned = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(b.base) + 63) & ~uintptr_t{63});
  return b;
}

void block_free(Block& b) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (b.mapped) {
    munmap(b.base, b.size);
    b = Block{};
    return;
  }
#endif
  std::free(b.base);
  b = Block{};
}

struct TableState {
  Bucket* buckets = nullptr;  // bucket_mask + 1 of them
  Block memory;               // where they are
  uint32_t bucket_mask = 0;   // bucket count - 1
  int32_t megabytes = -1;     // the -hash setting the table was sized for
  uint8_t generation = 0;     // of the search under way, in the upper six bits
};

Bucket fallback;   // the table while no larger one could be had
TableState table;  // changed by table_new_search and table_clear

void allocate(int32_t megabytes) {
  block_free(table.memory);
  table.buckets = &fallback;
  table.bucket_mask = 0;
  table.megabytes = megabytes;
  const uint64_t bytes = uint64_t{megabytes == 0 ? 8u : static_cast<uint32_t>(megabytes)} << 20;
  uint64_t buckets = 1;
  while (buckets * 2 * sizeof(Bucket) <= bytes && buckets < (uint64_t{1} << 31)) buckets *= 2;
  for (; buckets > 1; buckets /= 2) {
    void* aligned = nullptr;
    table.memory = block_alloc(buckets * sizeof(Bucket), aligned);
    if (table.memory.base != nullptr) {
      table.buckets = static_cast<Bucket*>(aligned);
      table.bucket_mask = static_cast<uint32_t>(buckets - 1);
      return;
    }
  }
  fallback = Bucket{};
}

inline TableEntry* bucket_of(const HashKey& key) {
  return table.buckets[key.low & table.bucket_mask].entry;
}

inline uint8_t generation_of(const TableEntry& e) { return e.bound & ~BOUND_MASK; }

}  // namespace

void table_new_search() {
  if (table.buckets == nullptr || table.megabytes != tt.tt_megabytes) allocate(tt.tt_megabytes);
  table.generation = static_cast<uint8_t>(table.generation + 4);
}

void table_clear() {
  if (table.buckets == nullptr) allocate(tt.tt_megabytes);
  const uint64_t count = uint64_t{table.bucket_mask} + 1;
  for (uint64_t i = 0; i < count; ++i) table.buckets[i] = Bucket{};
  table.generation = 0;
}

void table_prefetch(const HashKey& key) { __builtin_prefetch(bucket_of(key)); }

TableHit table_probe(int ply) {
  TableHit hit{false, 0, 0, 0, NULL_MOVE};
  TableEntry* b = bucket_of(pos.pos_key);
  for (int i = 0; i < BUCKET; ++i) {
    const TableEntry& e = b[i];
    if (e.key != pos.pos_key || (e.bound & BOUND_MASK) == BOUND_NONE) continue;
    int score = e.score;
    if (score > MATE_BOUND)
      score -= ply;
    else if (score < -MATE_BOUND)
      score += ply;
    hit = TableHit{true, score, e.depth, e.bound & BOUND_MASK, e.move};
    return hit;
  }
  return hit;
}

void table_store(int ply, int depth, int score, int bound, const Move& move) {
  TableEntry* b = bucket_of(pos.pos_key);
  TableEntry* slot = nullptr;
  for (int i = 0; i < BUCKET; ++i)
    if (b[i].key == pos.pos_key) slot = &b[i];
  if (slot == nullptr) {
    // The first entry is replaced only by a deeper result or once it is old.
    const bool first_stale = generation_of(b[0]) != table.generation;
    slot = (first_stale || depth >= b[0].depth) ? &b[0] : &b[1];
    if (slot == &b[0]) b[1] = b[0];
  } else if (slot->depth > depth + 2 && bound != BOUND_EXACT_S &&
             generation_of(*slot) == table.generation) {
    return;  // a much deeper result of this search stays
  }
  Move kept = move;
  if (!move_is_set(move) && slot->key == pos.pos_key) kept = slot->move;
  if (score > MATE_BOUND)
    score += ply;
  else if (score < -MATE_BOUND)
    score -= ply;
  slot->key = pos.pos_key;
  slot->score = score;
  slot->depth = static_cast<uint8_t>(depth < 0 ? 0 : depth);
  slot->bound = static_cast<uint8_t>(table.generation | (bound & BOUND_MASK));
  slot->move = kept;
}

}  // namespace strong
