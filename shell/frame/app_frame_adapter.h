#pragma once
// The main frame as the application object makes it (shell/app/app_frame.h):
// the program's owner sets, as the application's frame factory, a call of
// MakeMainAppFrame on the objects it owns, and MakeProgramGlueHost as its
// trace glue's host.
#include <memory>

#include "shell/app/app_frame.h"
#include "shell/frame/program_frame.h"
#include "shell/glue/trace_glue.h"

namespace ORV {
namespace Shell {
class DocumentTemplates;
}

// The frame on `world`, for `app`, which outlives it.
std::unique_ptr<Shell::AppFrame> MakeMainAppFrame(const MainFrameWorld& world, Shell::AppCommands& app);
std::unique_ptr<Shell::TraceGlueHost> MakeProgramGlueHost(Shell::DocumentTemplates& templates, Shell::AppFrame& frame);

}  // namespace ORV
