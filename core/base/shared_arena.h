#pragma once
// Memory shared out to many small buffers that are made together and go
// together, such as the index images read from one experiment file. Ten
// thousand buffers of a few kilobytes, each an allocation of its own, cost
// as many trips through the allocator and a page fault for every one or two
// of them on memory the process has not touched before; an arena hands out
// pieces of a few blocks instead (blocks that double in size up to
// OS::kLargeBlockBytes, which are backed by huge pages), and frees the blocks
// when the last buffer that holds a piece of them goes.
//
// ArenaAllocator<T> is the allocator of a standard container that may hold
// its elements in an arena: made without one it is the heap's; made on an
// arena it takes the container's memory there and keeps the arena alive
// while the container lives. A copy of such a container takes its memory
// from the heap; a container moved keeps the arena. Memory a container gives
// back to the arena stays the arena's until the arena goes. The arena hands
// memory out under a lock of its own, so containers on one arena may grow on
// different threads.
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <vector>

namespace ORV {

class SharedArena {
 public:
  SharedArena() = default;
  ~SharedArena();
  SharedArena(const SharedArena&) = delete;
  SharedArena& operator=(const SharedArena&) = delete;

  // `bytes` of memory aligned to `alignment` (a power of two up to
  // alignof(std::max_align_t)), valid until the arena goes. Throws
  // std::bad_alloc when no memory is left.
  void* Take(std::size_t bytes, std::size_t alignment);
  // The memory of the arena's blocks, used or not.
  std::size_t BlockBytes() const;

 private:
  struct Block {
    void* memory = nullptr;
    std::size_t size = 0;
    bool large = false;  // from OS::AllocateLargeBlock
  };
  static constexpr std::size_t kFirstBlockBytes = std::size_t{64} << 10;

  mutable std::mutex mutex_;
  std::vector<Block> blocks_;
  std::size_t used_ = 0;  // of the last block
};

template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  ArenaAllocator() noexcept = default;
  explicit ArenaAllocator(std::shared_ptr<SharedArena> arena) noexcept : arena_(std::move(arena)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) noexcept : arena_(other.arena_) {}

  T* allocate(std::size_t n) {
    if (!arena_) return std::allocator<T>().allocate(n);
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->Take(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (!arena_) std::allocator<T>().deallocate(p, n);
  }
  // A copy of a container takes its memory from the heap.
  ArenaAllocator select_on_container_copy_construction() const noexcept { return {}; }

  template <class U>
  friend bool operator==(const ArenaAllocator& a, const ArenaAllocator<U>& b) noexcept {
    return a.arena_ == b.arena_;
  }

 private:
  template <class U>
  friend class ArenaAllocator;
  std::shared_ptr<SharedArena> arena_;
};

}  // namespace ORV
