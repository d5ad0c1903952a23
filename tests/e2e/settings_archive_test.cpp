// The settings archive across starts of the whole program: the windows open
// when the settings were saved are open again at the start after their
// import, and at that start only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "platform/os/folders.h"
#include "shell/frame/main_frame_commands.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using FrameCommand::kLoadSettings;
using FrameCommand::kSaveSettings;
using FrameCommand::kShowActionSheet;

// What a start shows of the windows the archive keeps.
struct OpenWindows {
  bool actionSheet = false;
  bool dataSheet = false;
  std::vector<int> traceKinds;
  std::vector<int> cameras;
};

OpenWindows WindowsOf(CMainFrame& frame) {
  OpenWindows open;
  open.actionSheet = !Documents(frame, UI::CChildFrame::kActionSheet).empty();
  open.dataSheet = !Documents(frame, UI::CChildFrame::kDataSheet).empty();
  for (Views::TraceViewWindow* window : TraceWindows(frame)) {
    open.traceKinds.push_back(window->View().TraceCode());
    open.cameras.push_back(window->View().CurrentCamera());
  }
  return open;
}

TEST(SettingsArchive, TheWindowsOpenAtTheSaveAreOpenAgainAtTheStartAfterTheImportAndNotAfter) {
  ORV::Test::TempDir work;
  const std::string settings = work / "settings.dat";
  const std::string data = work / "data";
  const std::string archive = work / "bench.orvsettings";
  fs::create_directories(data);
  const std::string openViews = data + "/Orvanta/Tarvix 5/Tarvix.xml";
  {
    // The user has the action sheet and two trace windows open, one of
    // them on camera 2, saves the settings, then loads them: the program
    // says it restarts.
    SettingsOfOneStart start(settings);
    ProgramRig rig({}, {}, data);
    ASSERT_TRUE(rig.Up());
    ASSERT_TRUE(rig.Router().Execute(kShowActionSheet));
    const std::vector<Views::TraceViewWindow*> windows =
        OpenTraceViews(rig.Frame(), {kTraceInlet, kTraceVesselDiameter});
    ASSERT_EQ(windows.size(), 2u);
    windows[1]->View().SetCurrentCamera(1);
    ASSERT_TRUE(RunUntilIdle());
    rig.dialogs.Answer(archive);
    ASSERT_TRUE(rig.Router().Execute(kSaveSettings));
    ASSERT_TRUE(fs::exists(archive));
    rig.dialogs.Answer(archive);
    rig.boxes.Answer(UI::IDOK);  // the restart
    ASSERT_TRUE(rig.Router().Execute(kLoadSettings));
    EXPECT_EQ(rig.restarts, 1);
    EXPECT_TRUE(fs::exists(openViews)) << "the import leaves the open windows for the next start";
  }
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig({}, {}, data);
    ASSERT_TRUE(rig.Up());
    ASSERT_TRUE(RunUntilIdle());
    const OpenWindows open = WindowsOf(rig.Frame());
    EXPECT_TRUE(open.actionSheet);
    EXPECT_FALSE(open.dataSheet);
    EXPECT_EQ(open.traceKinds, (std::vector<int>{kTraceInlet, kTraceVesselDiameter}));
    EXPECT_EQ(open.cameras, (std::vector<int>{0, 1}));
    EXPECT_FALSE(fs::exists(openViews)) << "read once";
  }
  {
    SettingsOfOneStart start(settings);
    ProgramRig rig({}, {}, data);
    ASSERT_TRUE(rig.Up());
    ASSERT_TRUE(RunUntilIdle());
    const OpenWindows open = WindowsOf(rig.Frame());
    EXPECT_FALSE(open.actionSheet);
    EXPECT_EQ(open.traceKinds, std::vector<int>{}) << "a start after that one opens nothing of the archive's";
  }
}

}  // namespace
}  // namespace ORV::E2E
