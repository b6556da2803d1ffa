// The strong style's transposition table. A bucket is two entries side by
// side: the first keeps the deeper result (of this generation), the second
// takes whatever the first refused. Lower layers never end the program, so
// a table sized by the -hash setting that cannot be had at its full size is
// retried at half the size, down to the one bucket kept in the object; a
// size asked for by resize is had whole or not at all.
#include "search/strong/table.h"

#include <atomic>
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

// An entry as its words say, for the one thread that reads it.
struct Entry {
  uint64_t key;   // the key, low half first
  int32_t score;  // search score, mate scores relative to the node
  uint8_t depth;  // remaining depth of the search that stored it
  uint8_t bound;  // low two bits the bound kind, above them the generation
  Move move;      // best or refuting move, NULL_MOVE when none
};

inline uint64_t key_word(const HashKey& key) { return key.low | uint64_t{key.high} << 32; }

inline uint64_t load_word(uint64_t& word) {
  return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed);
}
inline void store_word(uint64_t& word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

Entry load(TableEntry& e) {
  const uint64_t check = load_word(e.check);
  const uint64_t data = load_word(e.data);
  const uint64_t more = load_word(e.more);
  Entry out;
  out.key = check ^ data ^ more;
  out.score = static_cast<int32_t>(static_cast<uint32_t>(data));
  out.depth = static_cast<uint8_t>(data >> 32);
  out.bound = static_cast<uint8_t>(data >> 40);
  out.move.ep_capture = static_cast<uint8_t>(data >> 48);
  out.move.from = static_cast<uint8_t>(data >> 56);
  out.move.to = static_cast<uint8_t>(more);
  out.move.captured = static_cast<uint8_t>(more >> 8);
  out.move.promoted = static_cast<uint8_t>(more >> 16);
  out.move.castle_kind = static_cast<uint8_t>(more >> 24);
  out.move.captured_slot = static_cast<uint8_t>(more >> 32);
  return out;
}

void save(TableEntry& e, const Entry& in) {
  const Move& m = in.move;
  const uint64_t data = uint64_t{static_cast<uint32_t>(in.score)} | uint64_t{in.depth} << 32 |
                        uint64_t{in.bound} << 40 | uint64_t{m.ep_capture} << 48 |
                        uint64_t{m.from} << 56;
  const uint64_t more = uint64_t{m.to} | uint64_t{m.captured} << 8 | uint64_t{m.promoted} << 16 |
                        uint64_t{m.castle_kind} << 24 | uint64_t{m.captured_slot} << 32;
  store_word(e.check, in.key ^ data ^ more);
  store_word(e.data, data);
  store_word(e.more, more);
}

inline uint8_t generation_of(const Entry& e) { return e.bound & ~BOUND_MASK; }

// Whether a move read back names cells and pieces of a board: the key check
// lets a torn entry through once in 2^64, and the search indexes its tables
// with the move before the move picker has found it among the legal ones.
inline bool move_fits_board(const Move& m) {
  return m.from < BOARD_CELLS && m.to < BOARD_CELLS && m.captured < PIECE_CODE_COUNT &&
         m.promoted < PIECE_CODE_COUNT;
}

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
      buckets_ = &one_bucket_;
      empty_bucket(one_bucket_);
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
  for (uint64_t i = 0; i < count; ++i) empty_bucket(buckets_[i]);
}

void Table::empty_bucket(Bucket& bucket) {
  for (TableEntry& e : bucket.entry) {
    store_word(e.check, 0);
    store_word(e.data, 0);
    store_word(e.more, 0);
  }
}

TableHit Table::probe(const HashKey& key, int ply) const {
  TableEntry* b = bucket_of(key);
  const uint64_t k = key_word(key);
  for (int i = 0; i < BUCKET_ENTRIES; ++i) {
    const Entry e = load(b[i]);
    if (e.key != k || (e.bound & BOUND_MASK) == BOUND_NONE) continue;
    int score = e.score;
    if (score > MATE_FOUND_SCORE)
      score -= ply;
    else if (score < -MATE_FOUND_SCORE)
      score += ply;
    return TableHit{true, score, e.depth, e.bound & BOUND_MASK,
                    move_fits_board(e.move) ? e.move : NULL_MOVE};
  }
  return TableHit{false, 0, 0, 0, NULL_MOVE};
}

void Table::store(const HashKey& key, int ply, int depth, int score, int bound, const Move& move) {
  TableEntry* b = bucket_of(key);
  const uint64_t k = key_word(key);
  const Entry first = load(b[0]);
  const Entry second = load(b[1]);
  static_assert(BUCKET_ENTRIES == 2, "a bucket is a deep entry and a fresh one");
  int index = second.key == k ? 1 : first.key == k ? 0 : -1;
  Entry slot;
  if (index < 0) {
    // The first entry is replaced only by a deeper result or once it is old.
    const bool first_stale = generation_of(first) != generation_;
    index = (first_stale || depth >= first.depth) ? 0 : 1;
    if (index == 0) save(b[1], first);
    slot = index == 0 ? first : second;
  } else {
    slot = index == 0 ? first : second;
    if (slot.depth > depth + 2 && bound != BOUND_EXACT && generation_of(slot) == generation_)
      return;  // a much deeper result of this search stays
  }
  Entry out;
  out.move = move;
  if (!move_is_set(move) && slot.key == k) out.move = slot.move;
  // Mate scores are kept as distances from this node, not from the root.
  if (score > MATE_FOUND_SCORE)
    score += ply;
  else if (score < -MATE_FOUND_SCORE)
    score -= ply;
  out.key = k;
  out.score = score;
  out.depth = static_cast<uint8_t>(depth < 0 ? 0 : depth);
  out.bound = static_cast<uint8_t>(generation_ | (bound & BOUND_MASK));
  save(b[index], out);
}

int Table::hashfull() const {
  if (buckets_ == nullptr) return 0;
  const uint64_t sampled = bucket_count() < HASHFULL_SAMPLE / BUCKET_ENTRIES
                               ? bucket_count()
                               : HASHFULL_SAMPLE / BUCKET_ENTRIES;
  int used = 0;
  for (uint64_t b = 0; b < sampled; ++b)
    for (TableEntry& entry : buckets_[b].entry) {
      const Entry e = load(entry);
      if ((e.bound & BOUND_MASK) != BOUND_NONE && generation_of(e) == generation_) ++used;
    }
  return static_cast<int>(used * 1000 / (sampled * BUCKET_ENTRIES));
}

}  // namespace strong
