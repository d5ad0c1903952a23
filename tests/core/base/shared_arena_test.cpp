#include "core/base/shared_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ORV {
namespace {

using Bytes = std::vector<std::uint8_t, ArenaAllocator<std::uint8_t>>;

// Ten thousand buffers of 2000 bytes take a few blocks, not one allocation
// each: 32, 65, 131, 262 and 524 of them in the blocks of 64 KiB to 1 MiB,
// then 1048 in each block of 2 MiB, nine of those for the other 8986. Each
// keeps its own bytes.
TEST(SharedArena, ManyBuffersShareAFewBlocksAndKeepTheirBytes) {
  auto arena = std::make_shared<SharedArena>();
  const ArenaAllocator<std::uint8_t> memory(arena);
  std::vector<Bytes> buffers;
  for (int i = 0; i < 10000; ++i) buffers.emplace_back(2000, static_cast<std::uint8_t>(i), memory);
  EXPECT_EQ(arena->BlockBytes(), 65536u + 131072u + 262144u + 524288u + 1048576u + 9u * 2097152u);
  for (int i = 0; i < 10000; ++i) {
    ASSERT_EQ(buffers[i].size(), 2000u);
    ASSERT_EQ(buffers[i].front(), static_cast<std::uint8_t>(i)) << i;
    ASSERT_EQ(buffers[i].back(), static_cast<std::uint8_t>(i)) << i;
  }

  // A piece larger than the next block gets a block of its own.
  const std::size_t before = arena->BlockBytes();
  Bytes large(3u << 20, 9, memory);
  EXPECT_EQ(arena->BlockBytes(), before + (3u << 20));
  EXPECT_EQ(large[(3u << 20) - 1], 9);
}

// The arena lives as long as a container on it: one moved keeps it, a copy
// takes heap memory of its own and outlives it.
TEST(SharedArena, ContainersKeepTheirArenaAliveAndCopiesLeaveIt) {
  Bytes copy;
  Bytes moved;
  {
    Bytes first({1, 2, 3}, ArenaAllocator<std::uint8_t>(std::make_shared<SharedArena>()));
    copy = first;
    moved = std::move(first);
  }
  EXPECT_EQ(moved, (Bytes{1, 2, 3}));
  EXPECT_EQ(copy, (Bytes{1, 2, 3}));
  EXPECT_TRUE(copy.get_allocator() == ArenaAllocator<std::uint8_t>());
  EXPECT_FALSE(moved.get_allocator() == ArenaAllocator<std::uint8_t>());
  moved.assign(5000, 4);  // grows in its arena
  moved = Bytes();
  EXPECT_EQ(copy, (Bytes{1, 2, 3}));
}

}  // namespace
}  // namespace ORV
