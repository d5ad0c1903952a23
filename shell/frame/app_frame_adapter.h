#pragma once
// The main frame as the application object makes it (shell/app/app_frame.h):
// the program's owner sets, as the application's frame factory, a call of
// MakeMainAppFrame on the objects it owns.
#include <memory>

#include "shell/app/app_frame.h"
#include "shell/frame/program_frame.h"

namespace ORV {

// The frame on `world`, for `app`, complete, its documents made with
// `templates` (both outlive it); null when it could not be made.
std::unique_ptr<Shell::AppFrame> MakeMainAppFrame(const MainFrameWorld& world, Shell::CPelmoraApp& app,
                                                  Shell::DocumentTemplates& templates);

}  // namespace ORV
