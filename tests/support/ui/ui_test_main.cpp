// main of the GUI test suites: the application object lives for the whole
// run, on this (the GUI) thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleFactory>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/ui/app_services.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Whether a thread of Qt's global pool is still there.
bool PoolThreadsLeft() {
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "Thread (pooled)") return true;
  }
  return false;
}

// The threads of the process, by id.
std::set<std::string> Threads() {
  std::set<std::string> ids;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error))
    ids.insert(task.path().filename().string());
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  // Tests need no display; CTest sets the platform, test discovery does not.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Text is measured with the tests' own font set, whatever fonts the machine
  // has, unless ORV_TEST_FONTS=system asks for the machine's (the second run
  // of make test, which proves that no test depends on the font).
  const char* fonts = std::getenv("ORV_TEST_FONTS");
  if (fonts == nullptr || std::strcmp(fonts, "system") != 0) setenv("FONTCONFIG_FILE", ORV_TEST_FONTCONFIG, 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    // One widget style everywhere: the desktop's default style differs
    // between machines and changes the widgets' sizes.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // As in the program: numbers never follow the user's locale, sizes
    // follow the screen, and the core's calls for the GUI thread run on
    // this one.
    ORV::UI::InitApplicationServices();
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  // Qt's raster engine fills large areas on threads of its global pool,
  // which the application joins as it goes; each such thread frees Qt's
  // data of it only as it exits, after the join. The leak check at the
  // process's end could come first on a loaded machine (152 bytes of a
  // pool thread's data told as a leak), so the run ends once they are gone.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (PoolThreadsLeft() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The leak check stops every thread to read its stack, and fails outright
  // ("Tracer caught signal 11") when a thread ends meanwhile. Threads end
  // here for a while after the tests (the analysis workers of the last
  // window let go, ...), and at the process's end the libraries' own end
  // their pools (the image library's workers) right as the check runs. So
  // the check runs here, once no thread has come or gone for a moment, and
  // not again at the end.
  std::set<std::string> threads = Threads();
  auto stableSince = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() < deadline &&
         std::chrono::steady_clock::now() - stableSince < std::chrono::milliseconds(200)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::set<std::string> now = Threads();
    if (now != threads) {
      threads = std::move(now);
      stableSince = std::chrono::steady_clock::now();
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  __lsan_do_leak_check();
#endif
  return result;
}
