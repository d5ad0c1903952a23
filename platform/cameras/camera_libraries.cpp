/*
 * Binds the Lumenera, XIMEA and The Imaging Source libraries in that order, one outcome each.
 */
#include "platform/cameras/camera_libraries.h"

#include <mutex>

#include "platform/cameras/lumenera/lucam_library.h"
#include "platform/cameras/tis/tis_library.h"
#include "platform/cameras/ximea/xi_library.h"

namespace ORV::Cameras {

std::vector<BindOutcome> BindCameraLibraries() { return {BindLucamLibrary(), BindXiLibrary(), BindTisLibrary()}; }

void BindInstalledCameraLibraries() {
  static std::once_flag once;
  // The outcomes are discarded; concurrent first callers wait until binding finishes.
  std::call_once(once, [] { BindCameraLibraries(); });
}

}  // namespace ORV::Cameras
