#include "core/base/shared_arena.h"

#include <algorithm>

#include "platform/os/large_block.h"

namespace ORV {

SharedArena::~SharedArena() {
  for (const Block& block : blocks_) {
    if (block.large) {
      OS::FreeLargeBlock(block.memory);
    } else {
      ::operator delete(block.memory);
    }
  }
}

void* SharedArena::Take(std::size_t bytes, std::size_t alignment) {
  std::lock_guard lock(mutex_);
  if (!blocks_.empty()) {
    const Block& last = blocks_.back();
    const std::size_t at = (used_ + alignment - 1) & ~(alignment - 1);
    if (at <= last.size && bytes <= last.size - at) {
      used_ = at + bytes;
      return static_cast<std::byte*>(last.memory) + at;
    }
  }
  // A new block, twice the last one up to a large block, or as large as the
  // request when that is more. Blocks start aligned for any object.
  const std::size_t next = blocks_.empty() ? kFirstBlockBytes : std::min(2 * blocks_.back().size, OS::kLargeBlockBytes);
  Block block;
  block.size = std::max(next, bytes);
  block.large = block.size == OS::kLargeBlockBytes;
  block.memory = block.large ? OS::AllocateLargeBlock() : ::operator new(block.size);
  try {
    blocks_.push_back(block);
  } catch (...) {
    if (block.large) {
      OS::FreeLargeBlock(block.memory);
    } else {
      ::operator delete(block.memory);
    }
    throw;
  }
  used_ = bytes;
  return block.memory;
}

std::size_t SharedArena::BlockBytes() const {
  std::lock_guard lock(mutex_);
  std::size_t bytes = 0;
  for (const Block& block : blocks_) bytes += block.size;
  return bytes;
}

}  // namespace ORV
