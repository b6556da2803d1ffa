// The strong style's transposition table. A bucket is two entries side by
// side: the first keeps the deeper result (of this generation), the second
// takes whatever the first refused. Lower layers never end the program, so
// a table sized by the -hash setting that cannot be had at its full size is
// retried at half the size, down to the one bucket kept in the object; a
// size asked for by resize is had whole or not at all.
#include "search/strong/table.h"

#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "hash/tt.h"
#include "search/search.h"

namespace strong {

namespace {

constexpr uint8_t BOUND_MASK = 3;
constexpr uint8_t GENERATION_STEP = 4;  // the generation lives above the bound's two bits
constexpr int64_t DEFAULT_MEGABYTES = 8;
constexpr uint64_t MAX_BUCKETS = uint64_t{1} << 31;  // the index is the key's low 32 bits
constexpr size_t HUGE_PAGE = size_t{2} << 20;
constexpr uint64_t HASHFULL_SAMPLE = 1000;  // entries looked at for the fill

inline uint8_t generation_of(const TableEntry& e) { return e.bound & ~BOUND_MASK; }

}  // namespace

uint64_t table_buckets_for(int64_t megabytes) {
  if (megabytes < 0) return 0;
  if (megabytes == 0) megabytes = DEFAULT_MEGABYTES;
  // More than the largest table is the largest table.
  const uint64_t bytes =
      megabytes >= (int64_t{1} << 40) ? uint64_t{1} << 60 : static_cast<uint64_t>(megabytes) << 20;
  uint64_t buckets = 1;
  while (buckets * 2 * sizeof(Bucket) <= bytes && buckets < MAX_BUCKETS) buckets *= 2;
  return buckets;
}

Table::~Table() { free_memory(); }

// Zeroed memory for buckets, on huge pages where the system gives them: the
// table is probed at random, and with small pages nearly every probe would
// also miss the processor's cache of page addresses. On success the old
// memory is freed and the table is empty; on failure nothing changed.
bool Table::allocate(uint64_t buckets) {
  const size_t bytes = buckets * sizeof(Bucket);
  // Overcommitted memory would end the process at the first clear instead.
  const uint64_t physical = physical_memory_bytes();
  if (physical != 0 && bytes > physical) return false;
  void* base = nullptr;
  size_t size = 0;
  bool mapped = false;
  Bucket* aligned = nullptr;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes >= HUGE_PAGE) {
    // Where an anonymous mapping this large fails, so would calloc.
    size = bytes + HUGE_PAGE;
    base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return false;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(base) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    aligned = reinterpret_cast<Bucket*>(start);
    madvise(aligned, bytes, MADV_HUGEPAGE);  // a hint: without it the table works the same
    mapped = true;
  }
#endif
  if (!mapped) {
    // calloc's pages come zeroed when first touched: a large table costs
    // nothing until it is used.
    size = bytes + 64;
    base = std::calloc(size, 1);
    if (base == nullptr) return false;
    aligned = reinterpret_cast<Bucket*>((reinterpret_cast<uintptr_t>(base) + 63) & ~uintptr_t{63});
  }
  free_memory();
  base_ = base;
  size_ = size;
  mapped_ = mapped;
  buckets_ = aligned;
  mask_ = static_cast<uint32_t>(buckets - 1);
  generation_ = 0;
  return true;
}

void Table::free_memory() {
  if (base_ != nullptr) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (mapped_)
      munmap(base_, size_);
    else
      std::free(base_);
#else
    std::free(base_);
#endif
  }
  base_ = nullptr;
  size_ = 0;
  mapped_ = false;
  buckets_ = nullptr;
  fallback_ = false;
  mask_ = 0;
  generation_ = 0;
}

bool Table::resize(int64_t megabytes) {
  const uint64_t buckets = table_buckets_for(megabytes);
  if (buckets == 0 || !allocate(buckets)) return false;
  megabytes_ = megabytes;
  return true;
}

void Table::release() { free_memory(); }

void Table::new_search() {
  if (buckets_ == nullptr) {
    for (uint64_t buckets = table_buckets_for(megabytes_); buckets > 1; buckets /= 2)
      if (allocate(buckets)) break;
    if (buckets_ == nullptr) {
      one_bucket_ = Bucket{};
      buckets_ = &one_bucket_;
      fallback_ = true;
      mask_ = 0;
      generation_ = 0;
    }
  }
  generation_ = static_cast<uint8_t>(generation_ + GENERATION_STEP);
}

void Table::clear() {
  generation_ = 0;
  if (buckets_ == nullptr) return;  // allocated empty at the next search
  const uint64_t count = uint64_t{mask_} + 1;
  for (uint64_t i = 0; i < count; ++i) buckets_[i] = Bucket{};
}

TableHit Table::probe(const HashKey& key, int ply) const {
  const TableEntry* b = bucket_of(key);
  for (int i = 0; i < BUCKET_ENTRIES; ++i) {
    const TableEntry& e = b[i];
    if (e.key != key || (e.bound & BOUND_MASK) == BOUND_NONE) continue;
    int score = e.score;
    if (score > MATE_FOUND_SCORE)
      score -= ply;
    else if (score < -MATE_FOUND_SCORE)
      score += ply;
    return TableHit{true, score, e.depth, e.bound & BOUND_MASK, e.move};
  }
  return TableHit{false, 0, 0, 0, NULL_MOVE};
}

void Table::store(const HashKey& key, int ply, int depth, int score, int bound, const Move& move) {
  TableEntry* b = bucket_of(key);
  TableEntry* slot = nullptr;
  for (int i = 0; i < BUCKET_ENTRIES; ++i)
    if (b[i].key == key) slot = &b[i];
  if (slot == nullptr) {
    // The first entry is replaced only by a deeper result or once it is old.
    const bool first_stale = generation_of(b[0]) != generation_;
    slot = (first_stale || depth >= b[0].depth) ? &b[0] : &b[1];
    if (slot == &b[0]) b[1] = b[0];
  } else if (slot->depth > depth + 2 && bound != BOUND_EXACT &&
             generation_of(*slot) == generation_) {
    return;  // a much deeper result of this search stays
  }
  Move kept = move;
  if (!move_is_set(move) && slot->key == key) kept = slot->move;
  // Mate scores are kept as distances from this node, not from the root.
  if (score > MATE_FOUND_SCORE)
    score += ply;
  else if (score < -MATE_FOUND_SCORE)
    score -= ply;
  slot->key = key;
  slot->score = score;
  slot->depth = static_cast<uint8_t>(depth < 0 ? 0 : depth);
  slot->bound = static_cast<uint8_t>(generation_ | (bound & BOUND_MASK));
  slot->move = kept;
}

int Table::hashfull() const {
  if (buckets_ == nullptr) return 0;
  const uint64_t sampled = bucket_count() < HASHFULL_SAMPLE / BUCKET_ENTRIES
                               ? bucket_count()
                               : HASHFULL_SAMPLE / BUCKET_ENTRIES;
  int used = 0;
  for (uint64_t b = 0; b < sampled; ++b)
    for (const TableEntry& e : buckets_[b].entry)
      if ((e.bound & BOUND_MASK) != BOUND_NONE && generation_of(e) == generation_) ++used;
  return static_cast<int>(used * 1000 / (sampled * BUCKET_ENTRIES));
}

}  // namespace strong
