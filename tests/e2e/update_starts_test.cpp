// The program's update check over four starts, each in a process of its own
// (the probe program, with the real update library and installer program),
// against a service that offers the same signed update at every start. The
// first start installs it (answered Yes); the next start records it in the
// settings file and no start offers it again, while every close writes the
// program's own settings to that file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/base/configuration.h"
#include "platform/os/folders.h"
#include "platform/os/installer_backend.h"
#include "platform/os/registry_store.h"
#include "shell/app/update_check.h"
#include "tests/e2e/probe/probe_process.h"
#include "tests/shell/app/app_test_fixture.h"
#include "tests/support/test_support.h"
#include "tests/updater/loopback_server.h"
#include "tests/updater/updater_fixture.h"
#include "updater/freshet_settings.h"
#include "updater/settings_override.h"

namespace ORV::E2E {
namespace {

using namespace std::chrono_literals;

// Waits for `condition`; the limit only guards against a hang.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 120s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// The version the settings file records for the program, as the next start
// reads it; "none" when it records none.
std::string RecordedVersion(const std::string& storeFile) {
  OS::RegistryStore store(storeFile);
  for (const OS::InstalledProductEntry& e : OS::RegistryInstalledProducts(store).Enumerate()) {
    if (e.productCode == "{" + std::string(Shell::kUpdateProductId) + "}") return e.versionString.value_or("none");
  }
  return "none";
}

TEST(UpdateStarts, AnInstalledUpdateIsRecordedAndNeverOfferedAgain) {
  setenv("ORV_SIMLAB", "1", 1);
  setenv("ORV_SIMLAB_CAMERAS", "1", 1);
  ORV::Test::AppSandbox sandbox;
  ORV::Test::TempDir dir;
  const std::string storeFile = OS::MakerConfigDir() + "/registry.dat";
  {
    // The automatic check of a start runs at a time of its own choosing;
    // the test runs that same check through the probe and waits for its end.
    OS::RegistryStore store(storeFile);
    Configuration settings(store);
    settings.Load();
    settings.FreshetCheckEnabled = false;
    settings.Save();
  }
  Freshet::FreshetUpdate own = ORV::Test::MakeUpdate(Shell::kUpdateProductName, 5, 6, 0, 1, {{"u/core", "core.pkg"}});
  own.productId = Shell::kUpdateProductId;
  const std::string installs = dir / "installs";
  const ORV::Test::HttpReply package =
      ORV::Test::SignedReply(own, "core.pkg", "#!/bin/sh\necho installed >> '" + installs + "'\n");
  const std::string workingFolder = OS::ProductStateDir() + "/Updates/" + Shell::kUpdateProductId;

  std::vector<std::uint64_t> offers;
  std::vector<std::string> recorded;
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    // Every start asks the service, which offers the update and hands out
    // its signed package.
    ORV::Test::LoopbackServer service;
    service.Queue({200, ORV::Test::SoapReply(ORV::Test::UpdateElement(own))});
    service.SetDefault(package);
    const std::string override = Freshet::DefaultSettingsOverridePath();
    ASSERT_TRUE(OS::EnsureDir(override.substr(0, override.rfind('/'))));
    ORV::Test::WriteText(override, "<Freshet><Server><Url>" + service.Url("/svc") + "</Url><PublicKey>" +
                                       ORV::Test::TestKeys().publicKeyPem + "</PublicKey></Server></Freshet>");

    Probe probe(dir / ("start" + std::to_string(start)));
    ASSERT_TRUE(probe.WaitFor("ready"));
    probe.Command("update");
    const Report checked =
        probe.WaitForStatus([](const Report& r) { return r.contains("updateChecks") && r.at("updateChecks") > 0; });
    ASSERT_EQ(checked.at("updateChecks"), 1u);
    offers.push_back(checked.at("updateOffers"));
    if (checked.at("updateOffers") > 0) {
      // The installer program goes on by itself; the user closes the program
      // once it has installed the update.
      EXPECT_TRUE(WaitUntil([&] { return ORV::Test::StatusCounter(workingFolder, "InstallFile") == 1; }));
    }
    probe.Command("quit");
    ASSERT_TRUE(probe.Child().WaitFor(120s));
    EXPECT_EQ(probe.Child().ExitStatus(), 0);
    recorded.push_back(RecordedVersion(storeFile));
  }
  EXPECT_EQ(offers, (std::vector<std::uint64_t>{1, 0, 0, 0}));
  // The installer program records nothing; the check of the next start
  // records what it installed, and the closes keep that.
  EXPECT_EQ(recorded, (std::vector<std::string>{"5.5.7.0", "5.6.0.1", "5.6.0.1", "5.6.0.1"}));
  EXPECT_EQ(ORV::Test::ReadText(installs), "installed\n") << "the update is installed once";
  EXPECT_FALSE(OS::PathExists(workingFolder));
}

}  // namespace
}  // namespace ORV::E2E
