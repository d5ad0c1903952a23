// The frame store every camera back-end keeps its newest frame in: in the
// store's own memory, or in memory a receiver lends it, which the receiver
// then takes without a copy.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/fake_camera.h"
#include "video/cameras/camera_interface.h"

namespace ORV {
namespace {

// A back-end of 4 x 3 pixels whose frames the test stores.
ORV::Test::FakeCamera::Setup Small() { return {.width = 4, .height = 3}; }

// Lends plain buffers and counts them; lends none while `refuse` is set.
class CountingMemory : public FrameMemory {
 public:
  struct Plain : Buffer {
    explicit Plain(std::size_t bytes) : bytes(bytes, 0xEE) {}
    std::uint8_t* Data() override { return bytes.data(); }
    std::vector<std::uint8_t> bytes;
  };
  std::shared_ptr<Buffer> New(std::uint32_t width, std::uint32_t height) override {
    if (refuse) return nullptr;
    ++lent;
    return std::make_shared<Plain>(static_cast<std::size_t>(width) * height);
  }
  bool refuse = false;
  int lent = 0;
};

std::vector<std::uint8_t> Frame(std::uint8_t first, std::size_t bytes = 12) {
  std::vector<std::uint8_t> pixels(bytes);
  for (std::size_t i = 0; i < bytes; ++i) pixels[i] = static_cast<std::uint8_t>(first + i);
  return pixels;
}

std::vector<std::uint8_t> Pixels(const std::shared_ptr<FrameMemory::Buffer>& buffer, std::size_t bytes = 12) {
  return {buffer->Data(), buffer->Data() + bytes};
}

TEST(FrameStore, KeepsEachFrameInABufferOfTheLentMemory) {
  ORV::Test::FakeCamera camera(Small());
  auto memory = std::make_shared<CountingMemory>();
  camera.SetFrameMemory(memory);
  EXPECT_EQ(camera.TakeFrame(4, 3), nullptr);  // nothing stored yet
  camera.Store(Frame(10));
  const auto first = camera.TakeFrame(4, 3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Pixels(first), Frame(10));
  EXPECT_EQ(camera.TakeFrame(4, 3), first);  // the same frame until the next
  std::vector<std::uint8_t> copy(12);
  ASSERT_TRUE(camera.CopyFrame(copy.data()));
  EXPECT_EQ(copy, Frame(10));

  // A new frame goes into a new buffer: the one taken is never written again.
  camera.Store(Frame(50));
  const auto second = camera.TakeFrame(4, 3);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(Pixels(second), Frame(50));
  EXPECT_EQ(Pixels(first), Frame(10));
  EXPECT_EQ(memory->lent, 2);
  // Only at the size asked for.
  EXPECT_EQ(camera.TakeFrame(3, 4), nullptr);
}

// Without lent memory, or when it has no buffer to lend, the store keeps
// the frame in its own memory: nothing to take, the copy as ever.
TEST(FrameStore, FallsBackToItsOwnMemory) {
  for (const bool lend : {false, true}) {
    SCOPED_TRACE(lend);
    ORV::Test::FakeCamera camera(Small());
    auto memory = std::make_shared<CountingMemory>();
    if (lend) camera.SetFrameMemory(memory);
    memory->refuse = true;
    camera.Store(Frame(1));
    EXPECT_EQ(camera.TakeFrame(4, 3), nullptr);
    std::vector<std::uint8_t> copy(12);
    ASSERT_TRUE(camera.CopyFrame(copy.data()));
    EXPECT_EQ(copy, Frame(1));

    // Lent memory from then on; a frame of another size is kept but copied
    // nowhere at the old size, and taken only at its own.
    memory->refuse = false;
    camera.SetFrameMemory(memory);
    camera.Store(Frame(2));
    ASSERT_NE(camera.TakeFrame(4, 3), nullptr);
    EXPECT_EQ(Pixels(camera.TakeFrame(4, 3)), Frame(2));
    camera.Store(Frame(3, 6), 3, 2);
    EXPECT_EQ(camera.TakeFrame(4, 3), nullptr);
    EXPECT_FALSE(camera.CopyFrame(copy.data()));
    ASSERT_NE(camera.TakeFrame(3, 2), nullptr);
    EXPECT_EQ(Pixels(camera.TakeFrame(3, 2), 6), Frame(3, 6));

    // Lent no longer: back to the store's own memory, at the frame's size.
    camera.SetFrameMemory(nullptr);
    camera.Store(Frame(4));
    EXPECT_EQ(camera.TakeFrame(4, 3), nullptr);
    ASSERT_TRUE(camera.CopyFrame(copy.data()));
    EXPECT_EQ(copy, Frame(4));
  }
}

}  // namespace
}  // namespace ORV
