/*
 * Builds the program's objects in member order, each on those made before it. The main frame's
 * factory captures them all, and the application is built last with that factory in its options.
 */
#include "shell/program/program.h"

#include "shell/frame/app_frame_adapter.h"

namespace ORV {

namespace {

InterfaceManager::Sources WithStandIns(OS::StandInDevices* standIns) {
  InterfaceManager::Sources sources;
  // Only the `standIns` devices are set here; every other source keeps its default.
  sources.standIns = standIns;
  return sources;
}

}  // namespace

Program::Program(Shell::AppOptions options, OS::RegistryStore& settings, OS::StandInDevices* standIns)
    : configuration_(settings),
      controls_(settings, Com::ControlFactory::DefaultLibraryFolders(), standIns),
      session_(configuration_, clock_),
      instruments_(configuration_, WithStandIns(standIns)) {
  // This is built in the constructor body, after every member it names has been constructed.
  const MainFrameWorld frameWorld{configuration_, session_.Experiment(), clock_, instruments_, controls_, standIns};
  options.frameFactory = [frameWorld](Shell::CPelmoraApp& app, Shell::DocumentTemplates& templates) {
    return MakeMainAppFrame(frameWorld, app, templates);
  };
  // The application comes last, so the options moved into it already carry the frame factory.
  app_ = std::make_unique<Shell::CPelmoraApp>(Shell::AppWorld{configuration_, clock_, &session_.Experiment()},
                                              std::move(options));
}

Program::~Program() = default;

}  // namespace ORV
