#include "video/cameras/camera_interface.h"

#include <algorithm>
#include <cstring>

#include "core/base/event_log.h"
#include "platform/cameras/camera_libraries.h"
#include "platform/cameras/simlab/simulated_tis.h"
#include "video/cameras/lumenera_interface.h"
#include "video/cameras/tis_camera_interface.h"
#include "video/cameras/ximea_interface.h"

namespace ORV {

// Matches by prefix, so a name such as "Lt220 colour" counts as the model "Lt220".
bool IsKnownCameraModel(std::string_view name) {
  return std::any_of(std::begin(kKnownCameraModels), std::end(kKnownCameraModels),
                     [&](std::string_view model) { return name.starts_with(model); });
}

void CameraInterface::FrameStore::Store(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height) {
  std::lock_guard guard(lock_);
  const std::size_t size = static_cast<std::size_t>(width) * height;
  width_ = width;
  height_ = height;
  filled_ = true;
  // Without lent memory, or for an empty frame, lent_ becomes null. The store then drops its share
  // of the last lent buffer, while whoever took that buffer keeps it alive.
  lent_ = memory_ && size > 0 ? memory_->New(width, height) : nullptr;
  if (lent_) {
    std::memcpy(lent_->Data(), pixels, size);
    // The store's own buffer is not needed while memory is lent.
    std::vector<std::uint8_t>().swap(pixels_);
    return;
  }
  // A frame of the same size reuses the buffer; only a new size reallocates. A 0 x 0 frame leaves
  // pixels_ empty but still marks the store filled.
  if (pixels_.size() != size) pixels_.assign(size, 0);
  if (size > 0) std::memcpy(pixels_.data(), pixels, size);
}

bool CameraInterface::FrameStore::Holds(int width, int height) const {
  // Callers already hold lock_. Because width_ and height_ are unsigned, a negative width or
  // height asked for never matches.
  return filled_ && static_cast<std::int64_t>(width) == width_ && static_cast<std::int64_t>(height) == height_;
}

bool CameraInterface::FrameStore::CopyTo(std::uint8_t* destination, int width, int height) const {
  std::lock_guard guard(lock_);
  if (!Holds(width, height)) return false;
  if (lent_) {
    // Lent buffers are written once and never resized, so width_ x height_ bytes is exactly what
    // New was asked for.
    std::memcpy(destination, lent_->Data(), static_cast<std::size_t>(width_) * height_);
  } else if (!pixels_.empty()) {
    // An empty frame copies nothing yet still reports success.
    std::memcpy(destination, pixels_.data(), pixels_.size());
  }
  return true;
}

std::shared_ptr<FrameMemory::Buffer> CameraInterface::FrameStore::Take(int width, int height) const {
  std::lock_guard guard(lock_);
  // A frame kept in the store's own memory yields null here, even when its size matches.
  return Holds(width, height) ? lent_ : nullptr;
}

void CameraInterface::FrameStore::SetMemory(std::shared_ptr<FrameMemory> memory) {
  std::lock_guard guard(lock_);
  memory_ = std::move(memory);
}

void CameraInterface::SetNotifyWindow(NotifyWindow window) {
  std::lock_guard guard(windowLock_);
  window_ = std::move(window);
}

NotifyWindow CameraInterface::GetNotifyWindow() {
  std::lock_guard guard(windowLock_);
  return window_;
}

void CameraInterface::SetFrameCallback(ORVCameraCallback* callback) {
  // Swapping the receiver atomically means a back-end reading callback_ sees either the old
  // receiver or the new one, never a mix.
  ORVCameraCallback* previous = callback_.exchange(callback);
  // Back-ends call the callback under the frame lock: taking it here waits
  // for a call to the earlier receiver that is still running. Attaching a
  // receiver waits for nothing, so it may be done under the receiver's own
  // locks.
  if (previous != nullptr && previous != callback) {
    // The lock is released at once; holding it only long enough to acquire it is the wait.
    std::lock_guard guard(frames_.lock());
  }
}

std::unique_ptr<CameraInterface> CreateCameraInterface(int cameraType) {
  // The first back-end built (camera detection in the program, the first
  // camera the analysis control loads) looks for the makers' libraries.
  Cameras::BindInstalledCameraLibraries();
  switch (cameraType) {
    case kCameraTypeLumenera:
      return std::make_unique<LumeneraInterface>();
    case kCameraTypeXimea:
      return std::make_unique<XIMEAInterface>();
    default:
      return std::make_unique<TISCameraInterface>();
  }
}

void CameraModelList::AddDefaultModel() { models_.push_back({std::string(kDefaultCameraModel), 1280, 960}); }

CameraMaker CameraBackEnds(OS::StandInDevices* standIns) {
  if (standIns == nullptr) return CreateCameraInterface;
  LogInformation("Camera libraries not loaded: the simulated lab's cameras stand in for them");
  Cameras::TisApi standInTable = Cameras::SimulatedTisApi(Cameras::StandInCameras(*standIns));
  return [standInTable](int cameraType) -> std::unique_ptr<CameraInterface> {
    switch (cameraType) {
      case kCameraTypeLumenera:
        return std::make_unique<LumeneraInterface>(Cameras::LucamApi::Unbound());
      case kCameraTypeXimea:
        return std::make_unique<XIMEAInterface>(Cameras::XiApi::Unbound());
      default:
        return std::make_unique<TISCameraInterface>(standInTable);
    }
  };
}

CameraDetection DetectCameras(std::string_view model) { return DetectCameras(model, CreateCameraInterface); }

CameraDetection DetectCameras(std::string_view model, const CameraMaker& create) {
  CameraDetection found;
  std::unique_ptr<CameraInterface> camera = create(kCameraTypeLumenera);
  if (camera->GetDeviceCount() > 0) {
    found.cameraKind = kCameraTypeLumenera;
  } else {
    camera = create(kCameraTypeXimea);
    // Only the XIMEA back-end is opened before it is asked for a count; Lumenera is counted
    // unopened.
    camera->Open("");
    if (camera->GetDeviceCount() > 0) {
      found.cameraKind = kCameraTypeXimea;
    } else {
      // The Imaging Source is the last resort, chosen without checking its count.
      camera = create(kCameraTypeImagingSource);
      found.cameraKind = kCameraTypeImagingSource;
    }
  }
  // When both models fail to open, the kind is still set but the count stays 0 and no names are
  // listed.
  if (!camera->Open(std::string(model)) && !camera->Open(std::string(kFallbackCameraModel))) return found;
  // A count above kMaxCameras is cut to it, and a negative one is raised to 0.
  found.cameraCount = std::clamp(camera->GetDeviceCount(), 0, kMaxCameras);
  for (int i = 0; i < found.cameraCount; ++i) {
    const char* name = camera->GetDeviceName(i);
    found.deviceNames.emplace_back(name != nullptr ? name : "");
  }
  return found;
}

}  // namespace ORV
