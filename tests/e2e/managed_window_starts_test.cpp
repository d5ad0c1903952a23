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
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// The program's processes on an X server of the test's own with a window
// manager, on the lab with two cameras; a fault file of the test's (none
// unless it writes one). Skips when neither can be started.
class ManagedWindowStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Running()) GTEST_SKIP() << "no Xvfb could be started for the display";
    manager_ = std::make_unique<ORV::Test::PrivateWindowManager>(server_.Display(), dir / "wm-ready");
    if (!manager_->Running()) GTEST_SKIP() << "no window manager (openbox) could be started on the test display";
    std::ofstream(dir / "faults") << "";
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"DISPLAY", server_.Display()},
                                      {"QT_QPA_PLATFORM", "xcb"},
                                      {"ORV_SIMLAB", "1"},
                                      {"ORV_SIMLAB_CAMERAS", "2"},
                                      {"ORV_SIMLAB_FAULTS", dir / "faults"}})
      environment_.push_back(std::make_unique<EnvironmentSetting>(name, value));
  }
  // The pressure interfaces do not answer, so that a start's search waits
  // out their time-outs as a search for real devices does.
  void SilenceTheMultiInterface() { std::ofstream(dir / "faults") << "multi silent\n"; }

  ORV::Test::AppSandbox sandbox;
  ORV::Test::TempDir dir;

 private:
  ORV::Test::PrivateXServer server_{"1600x1000x24"};
  std::unique_ptr<ORV::Test::PrivateWindowManager> manager_;
  std::vector<std::unique_ptr<EnvironmentSetting>> environment_;
};

// Waits until the window has the size it was given (the window manager
// answers a resize in its own time).
Report SizedAs(Probe& probe, std::uint64_t width, std::uint64_t height) {
  return probe.WaitForStatus([&](const Report& r) {
    return r.contains("frameWidth") && r.at("frameWidth") == width && r.at("frameHeight") == height;
  });
}

// A start that records a collection with video from every camera and
// saves it as `stem`.tvx.
void StartAndRecordWithVideo(Probe& probe, const std::string& stem) {
  ASSERT_TRUE(probe.WaitFor("ready"));
  ASSERT_TRUE(StartedUp(probe.WaitForStatus(StartedUp)));
  ASSERT_TRUE(probe.Run("video"));
  ASSERT_TRUE(probe.Run("start"));
  ASSERT_GT(probe.WaitForStatus([](const Report& r) { return r.at("zones0") > 30; }).at("zones0"), 30u);
  ASSERT_TRUE(probe.Run("stop"));
  ASSERT_TRUE(probe.Run("saveas " + stem));
  ASSERT_TRUE(std::filesystem::exists(stem + ".tvx"));
}

void ExpectWidths(const CameraWidths& shown, const CameraWidths& expected, const std::string& what) {
  EXPECT_NEAR(static_cast<double>(shown.first), static_cast<double>(expected.first), 4) << what << ": camera window 1";
  EXPECT_NEAR(static_cast<double>(shown.second), static_cast<double>(expected.second), 4)
      << what << ": camera window 2";
}

// Capture both cameras, collect with video, Save As, open the saved
// experiment, quit with the experiment shown, start again and, while the
// instruments are looked for, make the window shorter: the window keeps the
// size the user gave it, and the camera windows come up at the widths live
// work had (the layout the quit kept is the live one, and the start applies
// it once, to the panes of the instruments found). The pressure interfaces
// do not answer, in both starts, so that the search waits out their
// time-outs as a search for real devices does.
TEST_F(ManagedWindowStarts, AStartAfterAQuitDuringAReviewShowsTheCameraWindowsAtTheirLiveWidths) {
  SilenceTheMultiInterface();
  const std::string review = dir / "review.tvx";

  CameraWidths live;
  Report liveStatus;
  {
    Probe first(dir / "first");
    ASSERT_NO_FATAL_FAILURE(StartAndRecordWithVideo(first, dir / "review"));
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
  ExpectWidths(WidthsIn(status), live, "the start after the quit");
  second.Command("quit");
  EXPECT_TRUE(second.Child().WaitFor(60s));
}

// The user had the program at 1200 x 800 and quit; at the next start they
// make the window smaller while the instruments are looked for: the camera
// windows share the smaller row as they share it when the window is made
// smaller once the search is over, and keep those widths through a quit and
// the next start.
TEST_F(ManagedWindowStarts, AWindowResizedDuringTheSearchSharesTheCameraRowAsAResizeAfterItDoes) {
  SilenceTheMultiInterface();
  CameraWidths kept;
  CameraWidths smaller;  // the row once the window is made smaller after the search
  {
    Probe first(dir / "first");
    ASSERT_TRUE(first.WaitFor("ready"));
    ASSERT_TRUE(StartedUp(first.WaitForStatus(StartedUp)));
    ASSERT_TRUE(first.Run("resize 1200 800"));
    kept = WidthsIn(SizedAs(first, 1200, 800));
    ASSERT_GT(kept.first, 100u) << "camera window 1 shows";
    ASSERT_NEAR(static_cast<double>(kept.first), static_cast<double>(kept.second), 4) << "a first start's even row";
    ASSERT_TRUE(first.Run("resize 1000 700"));
    smaller = WidthsIn(SizedAs(first, 1000, 700));
    ASSERT_LT(smaller.first + smaller.second, kept.first + kept.second) << "a narrower row";
    ASSERT_TRUE(first.Run("resize 1200 800"));
    ExpectWidths(WidthsIn(SizedAs(first, 1200, 800)), kept, "the window made larger again");
    first.Command("quit");
    ASSERT_TRUE(first.Child().WaitFor(60s)) << "the close ends the program";
  }
  {
    Probe second(dir / "second");
    ASSERT_TRUE(second.Run("resize 1000 700"));
    ASSERT_TRUE(second.WaitFor("ready"));
    ASSERT_TRUE(StartedUp(second.WaitForStatus(StartedUp)));
    ASSERT_TRUE(second.Run("capture"));
    const Report status = second.Read("status");
    if (status.at("resizedDuringSearch") != 1) GTEST_SKIP() << "the search ended before the window was resized";
    EXPECT_EQ(status.at("frameWidth"), 1000u) << "the size the user gave the window";
    EXPECT_EQ(status.at("frameHeight"), 700u) << "the size the user gave the window";
    ExpectWidths(WidthsIn(status), smaller, "the window resized during the search");
    second.Command("quit");
    ASSERT_TRUE(second.Child().WaitFor(60s)) << "the close ends the program";
  }
  Probe third(dir / "third");
  ASSERT_TRUE(third.WaitFor("ready"));
  ASSERT_TRUE(StartedUp(third.WaitForStatus(StartedUp)));
  ExpectWidths(WidthsIn(third.Read("status")), smaller, "the start after the quit");
  third.Command("quit");
  EXPECT_TRUE(third.Child().WaitFor(60s));
}

// A start that imports `archive` and ends for the restart the import asks
// for, then the start after it: the camera windows it shows.
CameraWidths StartAfterImporting(const std::string& archive, const std::string& dir) {
  {
    Probe importing(dir + "/import");
    EXPECT_TRUE(importing.WaitFor("ready"));
    EXPECT_TRUE(StartedUp(importing.WaitForStatus(StartedUp)));
    EXPECT_TRUE(importing.Run("loadsettings " + archive));
    EXPECT_EQ(importing.Read("status").at("restarts"), 1u) << "the import asks for a restart";
    importing.Command("quit");
    EXPECT_TRUE(importing.Child().WaitFor(60s)) << "the close ends the program";
  }
  Probe after(dir + "/after");
  EXPECT_TRUE(after.WaitFor("ready"));
  EXPECT_TRUE(StartedUp(after.WaitForStatus(StartedUp)));
  const CameraWidths shown = WidthsIn(after.Read("status"));
  after.Command("quit");
  EXPECT_TRUE(after.Child().WaitFor(60s)) << "the close ends the program";
  return shown;
}

// The user gives the camera windows 2:1 of their row, records with video,
// saves and writes the settings archive; then reviews the experiment and
// writes the archive again. The second archive keeps the live layout, as
// the first does (each imported and the program started again shows the
// camera windows at the widths the user gave them), and its export leaves
// the review's window as it is.
TEST_F(ManagedWindowStarts, ASettingsExportDuringAReviewKeepsTheLiveLayoutAndLeavesTheWindowAsItIs) {
  const std::string review = dir / "review.tvx";
  const std::string liveArchive = dir / "live.orvsettings";
  const std::string reviewArchive = dir / "review.orvsettings";
  CameraWidths given;
  {
    Probe first(dir / "first");
    ASSERT_NO_FATAL_FAILURE(StartAndRecordWithVideo(first, dir / "review"));
    const CameraWidths even = WidthsIn(first.Read("status"));
    const std::uint64_t row = even.first + even.second;
    ASSERT_TRUE(first.Run("docks " + std::to_string(row * 2 / 3) + " " + std::to_string(row / 3)));
    given = WidthsIn(first.Read("status"));
    ASSERT_GT(given.first, given.second + 100) << "camera window 1 the wider";
    ASSERT_TRUE(first.Run("savesettings " + liveArchive));
    ASSERT_TRUE(std::filesystem::exists(liveArchive));

    ASSERT_TRUE(first.Run("open " + review));
    const Report reviewing = first.WaitForStatus([](const Report& r) { return r.at("mode") == 1; });
    ASSERT_EQ(reviewing.at("mode"), 1u);
    ASSERT_GT(reviewing.at("video1Width"), 0u) << "the review shows the recorded video";
    ASSERT_TRUE(first.Run("savesettings " + reviewArchive));
    ASSERT_TRUE(std::filesystem::exists(reviewArchive));
    const Report exported = first.Read("status");
    EXPECT_EQ(exported.at("mode"), 1u) << "still the review";
    for (const char* shown : {"camera1Width", "camera2Width", "video1Width", "video2Width"})
      EXPECT_EQ(exported.at(shown), reviewing.at(shown)) << shown << ": the export leaves the window as it is";
    first.Command("quit");
    ASSERT_TRUE(first.Child().WaitFor(60s)) << "the close ends the program";
  }
  const CameraWidths afterLive = StartAfterImporting(liveArchive, dir / "starts-live");
  ExpectWidths(afterLive, given, "the archive written in live work");
  const CameraWidths afterReview = StartAfterImporting(reviewArchive, dir / "starts-review");
  ExpectWidths(afterReview, afterLive, "the archive written during the review");
}

}  // namespace
}  // namespace ORV::E2E
