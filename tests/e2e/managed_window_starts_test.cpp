// The whole program started again in a process of its own on an X server
// with a window manager, as a user starts it on a desktop: the window
// manager places the main window, and the user resizes it, while the
// program looks for its instruments and then lays out its panes, which the
// offscreen platform of the other tests never shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/probe/probe_process.h"
#include "tests/shell/app/app_test_fixture.h"
#include "tests/support/private_x_server.h"
#include "tests/support/test_support.h"

namespace ORV::E2E {
namespace {

using namespace std::chrono_literals;

// An environment variable set for the object's life (the probe's process
// takes the test's environment).
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    had_ = std::getenv(name) != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~EnvironmentSetting() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

struct CameraWidths {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

CameraWidths WidthsIn(const Report& status) {
  return {status.contains("camera1Width") ? status.at("camera1Width") : 0,
          status.contains("camera2Width") ? status.at("camera2Width") : 0};
}

bool StartedUp(const Report& r) { return r.contains("startupDone") && r.at("startupDone") == 1; }

// Capture both cameras, collect with video, Save As, open the saved
// experiment, quit with the experiment shown, start again and, while the
// instruments are looked for, make the window shorter: the window keeps the
// size the user gave it, and the camera windows come up at the widths live
// work had (the layout the quit kept is the live one, and the start applies
// it once, to the panes of the instruments found). The pressure interfaces
// do not answer, in both starts, so that the search waits out their
// time-outs as a search for real devices does.
TEST(ManagedWindowStarts, AStartAfterAQuitDuringAReviewShowsTheCameraWindowsAtTheirLiveWidths) {
  ORV::Test::AppSandbox sandbox;
  ORV::Test::TempDir dir;
  ORV::Test::PrivateXServer server("1600x1000x24");
  if (!server.Running()) GTEST_SKIP() << "no Xvfb could be started for the display";
  ORV::Test::PrivateWindowManager manager(server.Display(), dir / "wm-ready");
  if (!manager.Running()) GTEST_SKIP() << "no window manager (openbox) could be started on the test display";
  std::ofstream(dir / "faults") << "multi silent\n";
  const EnvironmentSetting display("DISPLAY", server.Display());
  const EnvironmentSetting platform("QT_QPA_PLATFORM", "xcb");
  const EnvironmentSetting lab("ORV_SIMLAB", "1");
  const EnvironmentSetting cameras("ORV_SIMLAB_CAMERAS", "2");
  const EnvironmentSetting faults("ORV_SIMLAB_FAULTS", dir / "faults");
  const std::string review = dir / "review.tvx";

  CameraWidths live;
  Report liveStatus;
  {
    Probe first(dir / "first");
    ASSERT_TRUE(first.WaitFor("ready"));
    ASSERT_TRUE(StartedUp(first.WaitForStatus(StartedUp)));
    ASSERT_TRUE(first.Run("video"));
    ASSERT_TRUE(first.Run("start"));
    ASSERT_GT(first.WaitForStatus([](const Report& r) { return r.at("zones0") > 30; }).at("zones0"), 30u);
    ASSERT_TRUE(first.Run("stop"));
    ASSERT_TRUE(first.Run("saveas " + (dir / "review")));
    ASSERT_TRUE(std::filesystem::exists(review));
    liveStatus = first.Read("status");
    live = WidthsIn(liveStatus);
    ASSERT_GT(live.first, 100u) << "camera window 1 shows in live work";
    ASSERT_GT(live.second, 100u) << "camera window 2 shows in live work";
    ASSERT_TRUE(first.Run("open " + review));
    ASSERT_EQ(first.WaitForStatus([](const Report& r) { return r.at("mode") == 1; }).at("mode"), 1u);
    first.Command("exit");
    ASSERT_TRUE(first.Child().WaitFor(60s)) << "Quit ends the program";
  }
  Probe second(dir / "second");
  const std::uint64_t width = liveStatus.at("frameWidth");
  const std::uint64_t height = liveStatus.at("frameHeight") - 100;
  ASSERT_TRUE(second.Run("resize " + std::to_string(width) + " " + std::to_string(height)));
  ASSERT_TRUE(second.WaitFor("ready"));
  ASSERT_TRUE(StartedUp(second.WaitForStatus(StartedUp)));
  ASSERT_TRUE(second.Run("capture"));
  const Report status = second.Read("status");
  if (status.at("resizedDuringSearch") != 1) GTEST_SKIP() << "the search ended before the window was resized";
  EXPECT_EQ(status.at("frameWidth"), width) << "the size the user gave the window";
  EXPECT_EQ(status.at("frameHeight"), height) << "the size the user gave the window";
  const CameraWidths again = WidthsIn(status);
  EXPECT_NEAR(static_cast<double>(again.first), static_cast<double>(live.first), 4) << "camera window 1";
  EXPECT_NEAR(static_cast<double>(again.second), static_cast<double>(live.second), 4) << "camera window 2";
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));
}

}  // namespace
}  // namespace ORV::E2E
