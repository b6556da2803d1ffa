// The strong style's transposition table as an object: its size, its
// memory given back and taken again, mate scores kept relative to the node,
// and the generation that lets entries of earlier searches give way.
#include <gtest/gtest.h>

#include <cstdint>

#include "board/types.h"
#include "search/search.h"
#include "search/strong/table.h"

namespace {

using strong::Table;

constexpr Move SOME_MOVE{0, 31, 43, 0, 0, 0, 0};

// Keys of one bucket in any table: the same low half.
constexpr HashKey key_in_bucket(uint32_t low, uint32_t n) { return HashKey{low, 0x9000u + n}; }

TEST(StrongTableTest, SizeIsTheLargestPowerOfTwoThatFits) {
  struct Case {
    int64_t megabytes;
    uint64_t buckets;
  } cases[] = {
      {0, 131072},                                    // the default of 8 MB
      {1, 16384},  {3, 32768}, {8, 131072}, {-1, 0},  // refused
  };
  for (const Case& c : cases) {
    EXPECT_EQ(strong::table_buckets_for(c.megabytes), c.buckets) << c.megabytes;
    Table table;
    EXPECT_EQ(table.resize(c.megabytes), c.buckets != 0) << c.megabytes;
    EXPECT_EQ(table.bucket_count(), c.buckets) << c.megabytes;
  }
}

// A size that cannot be had, or makes no sense, leaves the table as it was,
// entries and all.
TEST(StrongTableTest, RefusedResizeKeepsTheTable) {
  Table table;
  ASSERT_TRUE(table.resize(1));
  table.new_search();
  const HashKey key{12345, 678};
  table.store(key, 1, 5, 40, strong::BOUND_EXACT, SOME_MOVE);
  EXPECT_FALSE(table.resize(-3));
  EXPECT_EQ(table.bucket_count(), 16384u);
  EXPECT_EQ(table.megabytes(), 1);
  EXPECT_TRUE(table.probe(key, 1).found);
  // 128 GB: more than the machine has (a system that promises any amount of
  // memory gives it, and then there is nothing to check).
  if (table.resize(int64_t{1} << 17)) GTEST_SKIP() << "the system gave 128 GB";
  EXPECT_EQ(table.bucket_count(), 16384u);
  EXPECT_EQ(table.megabytes(), 1);
  const strong::TableHit hit = table.probe(key, 1);
  EXPECT_TRUE(hit.found);
  EXPECT_EQ(hit.score, 40);
}

// Released memory comes back, empty and of the same size, at the next search.
TEST(StrongTableTest, ReleasedTableIsAllocatedAgain) {
  Table table;
  ASSERT_TRUE(table.resize(2));
  table.new_search();
  const HashKey key{777, 888};
  table.store(key, 1, 3, 10, strong::BOUND_LOWER, SOME_MOVE);
  table.release();
  EXPECT_FALSE(table.allocated());
  EXPECT_EQ(table.bucket_count(), 0u);
  table.new_search();
  EXPECT_EQ(table.bucket_count(), 32768u);
  EXPECT_FALSE(table.probe(key, 1).found);
  // A table never sized takes the default size at its first search.
  Table fresh;
  fresh.new_search();
  EXPECT_EQ(fresh.bucket_count(), 131072u);
}

// A mate is stored as a distance from the node that found it and read back
// as one from the node that probes: the same position nearer the root is
// that much nearer the mate.
TEST(StrongTableTest, MateScoresMoveWithThePly) {
  struct Case {
    int store_ply;
    int score;
    int probe_ply;
    int expected;
  } cases[] = {
      // Mated at ply 9, found at ply 6: from ply 2 it is ply 5.
      {6, SCORE_INF - 9, 2, SCORE_INF - 5},
      {6, 9 - SCORE_INF, 2, 5 - SCORE_INF},
      // Deeper in the tree the mate is further off.
      {3, SCORE_INF - 4, 7, SCORE_INF - 8},
      // Other scores stay as they are.
      {6, 250, 2, 250},
      {6, -MATE_FOUND_SCORE, 2, -MATE_FOUND_SCORE},
  };
  for (const Case& c : cases) {
    Table table;
    ASSERT_TRUE(table.resize(1));
    table.new_search();
    const HashKey key{4242, 99};
    table.store(key, c.store_ply, 4, c.score, strong::BOUND_EXACT, SOME_MOVE);
    const strong::TableHit hit = table.probe(key, c.probe_ply);
    ASSERT_TRUE(hit.found);
    EXPECT_EQ(hit.score, c.expected) << c.score << " stored at " << c.store_ply;
  }
}

// Within a search a much deeper result stays and the first entry of a
// bucket keeps the deeper one; once a new search has begun, both give way.
TEST(StrongTableTest, EarlierSearchesGiveWay) {
  Table table;
  ASSERT_TRUE(table.resize(1));
  table.new_search();
  const HashKey deep = key_in_bucket(5, 0);
  const HashKey other = key_in_bucket(5, 1);
  const HashKey third = key_in_bucket(5, 2);
  table.store(deep, 1, 12, 70, strong::BOUND_LOWER, SOME_MOVE);
  table.store(other, 1, 2, 30, strong::BOUND_LOWER, SOME_MOVE);
  // The same search: a shallow bound does not replace the deep result, and
  // a shallow new key takes the second entry.
  table.store(deep, 1, 3, -20, strong::BOUND_UPPER, NULL_MOVE);
  EXPECT_EQ(table.probe(deep, 1).depth, 12);
  table.store(third, 1, 1, 5, strong::BOUND_LOWER, SOME_MOVE);
  EXPECT_TRUE(table.probe(deep, 1).found);
  EXPECT_FALSE(table.probe(other, 1).found);

  table.new_search();
  // The next search's shallow result replaces the old deep one ...
  table.store(deep, 1, 3, -20, strong::BOUND_UPPER, NULL_MOVE);
  const strong::TableHit hit = table.probe(deep, 1);
  EXPECT_EQ(hit.depth, 3);
  EXPECT_EQ(hit.score, -20);
  EXPECT_EQ(hit.bound, strong::BOUND_UPPER);
  // ... and keeps the move it had, having none of its own.
  EXPECT_EQ(hit.move.from, SOME_MOVE.from);
  EXPECT_EQ(hit.move.to, SOME_MOVE.to);
  // An old first entry gives way to a shallower new key as well.
  Table aged;
  ASSERT_TRUE(aged.resize(1));
  aged.new_search();
  aged.store(other, 1, 12, 1, strong::BOUND_LOWER, SOME_MOVE);
  aged.new_search();
  aged.store(third, 1, 1, 2, strong::BOUND_LOWER, SOME_MOVE);
  aged.store(deep, 1, 1, 3, strong::BOUND_LOWER, SOME_MOVE);
  EXPECT_FALSE(aged.probe(other, 1).found);
  EXPECT_TRUE(aged.probe(third, 1).found);
  EXPECT_TRUE(aged.probe(deep, 1).found);
}

// Emptied, the table finds nothing and starts from the first generation:
// the same stores then behave as in a new table.
TEST(StrongTableTest, ClearForgetsEverything) {
  Table table;
  ASSERT_TRUE(table.resize(1));
  const HashKey key{31, 32};
  for (int search = 0; search < 3; ++search) {
    table.new_search();
    table.store(key, 1, 6, 11, strong::BOUND_EXACT, SOME_MOVE);
  }
  table.clear();
  EXPECT_FALSE(table.probe(key, 1).found);
  EXPECT_EQ(table.bucket_count(), 16384u);
}

}  // namespace
