#include "subprocess/veltrax/frame_block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(FrameBlockPoolTest, GivenBackBlockIsReusedForItsOwnSizeOnly) {
  FrameBlockPool pool(2, 1 << 20);
  unsigned char* small = pool.Take(100);
  pool.Give(small, 100);
  // The pool still holds `small`, so no fresh block can share its address.
  unsigned char* large = pool.Take(200);
  EXPECT_NE(large, small);
  EXPECT_EQ(pool.Take(100), small);
  EXPECT_EQ(pool.free_blocks(), 0u);
  pool.Give(small, 100);
  pool.Give(large, 200);
  pool.Give(nullptr, 0);
  EXPECT_EQ(pool.free_blocks(), 2u);
  EXPECT_EQ(pool.free_bytes(), 300u);
}

TEST(FrameBlockPoolTest, KeepsAFewBlocksPerSizeAndTheNewestWithinItsBytes) {
  FrameBlockPool pool(2, 1000);
  unsigned char* small[] = {pool.Take(100), pool.Take(100), pool.Take(100)};
  for (unsigned char* block : small) pool.Give(block, 100);
  EXPECT_EQ(pool.free_blocks(), 2u);  // two per size
  EXPECT_EQ(pool.free_bytes(), 200u);

  unsigned char* older = pool.Take(400);
  unsigned char* newer = pool.Take(400);
  pool.Give(older, 400);
  pool.Give(newer, 400);
  EXPECT_EQ(pool.free_bytes(), 1000u);
  // Room for 300 more bytes: both small blocks and the older large one go.
  pool.Give(pool.Take(300), 300);
  EXPECT_EQ(pool.free_blocks(), 2u);
  EXPECT_EQ(pool.free_bytes(), 700u);
  EXPECT_EQ(pool.Take(400), newer);
  pool.Give(newer, 400);

  // A block larger than the whole allowance is never kept.
  pool.Give(pool.Take(2000), 2000);
  EXPECT_EQ(pool.free_bytes(), 700u);
}

// Blocks are taken on the library's threads and given back on the
// renderer's: a block is never handed to two takers at once.
TEST(FrameBlockPoolTest, BlocksTakenAndGivenOnManyThreadsAreNeverShared) {
  constexpr size_t kSize = 4096;
  FrameBlockPool pool(4, 1 << 20);
  std::atomic<int> shared{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&pool, &shared, t] {
      const auto mark = static_cast<unsigned char>(t + 1);
      for (int i = 0; i < 2000; ++i) {
        unsigned char* block = pool.Take(kSize);
        std::fill(block, block + kSize, mark);
        std::this_thread::yield();
        if (std::any_of(block, block + kSize, [mark](unsigned char b) { return b != mark; }))
          ++shared;
        pool.Give(block, kSize);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(shared.load(), 0);
  EXPECT_LE(pool.free_blocks(), 4u);
}

}  // namespace
