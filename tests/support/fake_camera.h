#pragma once
// A camera back-end whose frames the test hands in, for the tests of the
// capture engine and of the back-ends' frame store.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "video/cameras/camera_interface.h"

namespace ORV::Test {

// A camera back-end whose frames the test delivers, on the calling thread,
// the way a camera library calls back: under the frame lock.
class FakeCamera : public CameraInterface {
 public:
  struct Setup {
    std::vector<std::string> uniqueNames{"DMx 41AU02 0001"};
    int width = 320;
    int height = 240;
    int frameRate = 15;
    bool opens = true;
    bool starts = true;
    // The devices' names; "Camera <n>" when empty.
    std::vector<std::string> deviceNames{};
  };
  explicit FakeCamera(Setup setup) : setup_(std::move(setup)) {
    for (std::size_t i = 0; i < setup_.uniqueNames.size(); ++i)
      devices_.push_back(i < setup_.deviceNames.size() ? setup_.deviceNames[i] : "Camera " + std::to_string(i + 1));
  }

  bool IsAvailable() override { return true; }
  int GetDeviceCount() override { return static_cast<int>(devices_.size()); }
  const char* GetDeviceName(int i) override { return InRange(i) ? devices_[i].c_str() : nullptr; }
  const char* GetUniqueName(int i) override { return InRange(i) ? setup_.uniqueNames[i].c_str() : nullptr; }
  bool Open(std::string model) override {
    opened = model;
    return setup_.opens;
  }
  bool Start() override {
    ++starts;
    return setup_.starts;
  }
  void Stop() override { ++stops; }
  int GetWidth() override { return setup_.width; }
  int GetHeight() override { return setup_.height; }
  int GetFrameRate() override { return setup_.frameRate; }
  bool CopyFrame(std::uint8_t* destination) override {
    return frames_.CopyTo(destination, setup_.width, setup_.height);
  }
  bool GetGain(int* lo, int* hi, int* v) override { return Range(lo, hi, v, 7); }
  bool SetGain(int) override { return true; }
  bool GetExposure(int* lo, int* hi, int* v) override { return Range(lo, hi, v, 8); }
  bool SetExposure(int) override { return true; }
  bool GetGamma(int* lo, int* hi, int* v) override { return Range(lo, hi, v, 9); }
  bool SetGamma(int) override { return true; }

  // A frame that came torn: counted, and neither stored nor told.
  void DeliverTorn() { CountTornFrame(); }

  // Stores a frame and tells the receiver, as a library thread would.
  void Deliver(const std::vector<std::uint8_t>& pixels) {
    std::lock_guard guard(frames_.lock());
    Store(pixels);
    if (GetNotifyWindow() != nullptr) {
      if (ORVCameraCallback* callback = GetFrameCallback()) callback->OnFrameReady();
    }
  }
  // Only stores a frame, of the camera's size unless told another.
  void Store(const std::vector<std::uint8_t>& pixels, int width = 0, int height = 0) {
    frames_.Store(pixels.data(), static_cast<std::uint32_t>(width > 0 ? width : setup_.width),
                  static_cast<std::uint32_t>(height > 0 ? height : setup_.height));
  }

  std::string opened;
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};

 private:
  bool InRange(int i) const { return i >= 0 && i < static_cast<int>(devices_.size()); }
  static bool Range(int* lo, int* hi, int* v, int value) {
    *lo = 0;
    *hi = 100;
    *v = value;
    return true;
  }
  Setup setup_;
  std::vector<std::string> devices_;
};

}  // namespace ORV::Test
