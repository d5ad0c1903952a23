// The program's version is kept in one place, the project's VERSION in the
// top CMakeLists.txt: the about box shows it, the update check records and
// tells it, and the Debian package the build makes is versioned with it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "core/base/configuration.h"
#include "platform/os/installer_backend.h"
#include "platform/os/registry_store.h"
#include "shell/app/about_dialog.h"
#include "shell/app/update_check.h"
#include "tests/shell/app/stub/freshet_recording_stub.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::Shell {
namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between `opening` and the first of `enders` after it, where
// `opening` begins a line of `text`; nothing when no line begins so.
std::optional<std::string> TextAfter(const std::string& text, const std::string& opening, const std::string& enders) {
  const std::size_t at = text.find("\n" + opening);
  if (at == std::string::npos) return std::nullopt;
  const std::size_t begin = at + 1 + opening.size();
  const std::size_t end = text.find_first_of(enders, begin);
  if (end == std::string::npos) return std::nullopt;
  return text.substr(begin, end - begin);
}

// The version the top CMakeLists.txt gives the project; empty when it gives
// none.
std::string ProjectVersion() {
  const char* root = std::getenv("ORV_TEST_SOURCE_DIR");
  if (root == nullptr) return {};
  const auto version = TextAfter(ReadText(std::string(root) + "/CMakeLists.txt"), "project(Tarvix5 VERSION ", " )\n");
  if (!version || version->empty() || version->find_first_not_of("0123456789.") != std::string::npos) return {};
  return *version;
}

// What the build's package configuration (made from cmake/OrvInstall.cmake)
// sets `variable` to; nothing when it does not set it.
std::optional<std::string> PackageSetting(const std::string& variable) {
  const std::string text = ReadText(std::string(ORV_TEST_BUILD_DIR) + "/CPackConfig.cmake");
  return TextAfter(text, "set(" + variable + " \"", "\"");
}

TEST(ProgramVersion, TheAboutBoxTheUpdateCheckAndThePackageShowTheProjectsOneVersion) {
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty()) << "the top CMakeLists.txt gives the project no version";
  EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version << ": major.minor.revision.build";

  // The about box.
  EXPECT_EQ(ProgramVersionInfo().productVersion, version);
  Configuration config;
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    CAboutDlg about(
        ProgramVersionInfo(), [] {}, config.FreshetCheckEnabled);
    ORV::Test::RunModal(about, [&] {
      EXPECT_TRUE(about.VersionLabel()->text().contains(QString::fromStdString("Version:" + version + " ")))
          << about.VersionLabel()->text().toStdString();
      ORV::Test::SaveUiArtifact(about, "about_box_version_" + std::to_string(dpi));
      about.CloseButton()->click();
    });
  }

  // The update check: the installed product it records, and the version it
  // tells the update library.
  OS::RegistryStore store;
  ORV::Test::FreshetCalls().clear();
  CheckForUpdates(store, false);
  const auto products = OS::RegistryInstalledProducts(store).Enumerate();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(products[0].versionString, version);
  std::string numbers = version;
  std::replace(numbers.begin(), numbers.end(), '.', ',');
  const auto& calls = ORV::Test::FreshetCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetVersion(" + numbers + ")"), calls.end());

  // The Debian package: its version is the package version (no Debian
  // version of its own), and so is its file's name.
  EXPECT_EQ(PackageSetting("CPACK_PACKAGE_VERSION"), version);
  EXPECT_EQ(PackageSetting("CPACK_DEBIAN_PACKAGE_VERSION"), std::nullopt);
  EXPECT_EQ(PackageSetting("CPACK_DEBIAN_FILE_NAME"), "DEB-DEFAULT");
}

}  // namespace
}  // namespace ORV::Shell
