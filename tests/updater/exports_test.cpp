// The exported C interface: the names the real library exports, the setters
// and the flow through the exports, and SettingsOverride.xml.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "platform/os/installer_backend.h"
#include "platform/os/registry_store.h"
#include "tests/support/user_store.h"
#include "updater/exports/freshet.h"
#include "updater/installation.h"
#include "updater/settings_override.h"
#include "updater/update_flow.h"
#include "updater/update_query.h"
#include "updater_fixture.h"

namespace ORV::Test {
namespace {

using Freshet::FreshetUpdate;
using Freshet::ProcessSettings;

// Lists the names that nm reports as defined text symbols (type letter T). Trailing newlines and
// spaces are stripped, and the letter is the character just before the last space, as in
// "0000000000012340 T Freshets_Clear". Lines shaped otherwise yield no letter and are skipped.
// When nm cannot be started the set is empty, so the comparison in the test fails.
std::set<std::string> ExportedNames(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::size_t space = text.rfind(' ');
    const std::string type = space == std::string::npos || space < 1 ? "" : text.substr(space - 1, 1);
    if (type == "T") names.insert(text.substr(space + 1));
  }
  ::pclose(pipe);
  return names;
}

// Set equality fails on any missing name and on any extra exported function. A function without C
// linkage would show up under a mangled name and fail too.
TEST(FreshetExports, TheLibraryExportsExactlyTheTwentyTwoFunctionsWithCLinkage) {
  const std::set<std::string> expected = {
      "FreshetsFilterDllMsg",
      "FreshetsProcessDllIdle",
      "Freshets_SetProduct",
      "Freshets_SetVersion",
      "Freshets_SetExtra",
      "Freshets_SetUpdateType",
      "Freshets_SetServerUrl",
      "Freshets_OverrideSettingsIfAvailable",
      "Freshets_GetFreshetVersion",
      "Freshets_CheckServerForUpdates",
      "Freshets_ShowNoUpdatesAvailableMessage",
      "Freshets_ShowUpdatesAvailableDialog",
      "Freshets_DownloadUpdates",
      "Freshets_InstallUpdates",
      "Freshets_InstallCheckOnStart",
      "Freshets_SetUiLevel",
      "Freshets_DoUpdateCheck",
      "Freshets_DoUpdateCheckAndInstallationWithDialog",
      "Freshets_DoUpdateCheckAndInstallationWithDialogAfterUpdateCheck",
      "Freshets_CleanInstallationDirectory",
      "Freshets_HandleInstaller",
      "Freshets_Clear",
  };
  EXPECT_EQ(ExportedNames(ORV_TEST_FRESHET_LIBRARY), expected);
}

// The exports on the process-wide settings, with a sandboxed home and the
// loopback service; every test starts and ends cleared.
class ExportsTest : public UpdaterTest {
 protected:
  // Clear leaves the server URL set, so the URL is reset on its own. Information texts go into
  // `shown` instead of to the user; the destructor drops the handler, which captured this fixture.
  ExportsTest() {
    Freshets_Clear();
    Freshets_SetServerUrl("");
    Freshet::SetInformationHandler([this](const std::string& text) { shown.push_back(text); });
  }
  ~ExportsTest() override {
    Freshets_Clear();
    Freshets_SetServerUrl("");
    Freshet::SetInformationHandler({});
  }
  std::string OverrideFile(const std::string& text) {
    const std::string path = home.root() + "/override.xml";
    WriteText(path, text);
    return path;
  }
  // Declared before userStore, so the store exists when the override takes it. Members are
  // destroyed in reverse order, so the store goes only after the override has let go of it.
  OS::RegistryStore registry{home.root() + "/registry.dat"};
  // Set before the constructor's body clears the exports' state, given back
  // after the destructor's.
  ORV::Test::UserStoreOverride userStore{registry};
  std::vector<std::string> shown;
};

TEST_F(ExportsTest, SettersFillTheSettingsAndClearKeepsUrlUiLevelAndOwnProduct) {
  Freshets_SetProduct(kProductId);
  Freshets_SetExtra("x");
  Freshets_SetUpdateType("M");
  Freshets_SetServerUrl("http://127.0.0.1:1/a");
  Freshets_SetUiLevel(1);
  // No export fills the update list, so it is filled directly for Clear to empty.
  ProcessSettings().updates.push_back(MakeUpdate("P", 1, 0, 0, 0));
  EXPECT_EQ(ProcessSettings().productId, kProductId);
  EXPECT_EQ(Freshet::ServiceUrl(ProcessSettings()), "http://127.0.0.1:1/a");

  // Clear empties the product, extra, update type and list, and keeps the URL and UI level, as the
  // checks below show.
  Freshets_Clear();
  EXPECT_TRUE(ProcessSettings().productId.empty());
  EXPECT_TRUE(ProcessSettings().extra.empty());
  EXPECT_TRUE(ProcessSettings().updateType.empty());
  EXPECT_TRUE(ProcessSettings().updates.empty());
  EXPECT_EQ(ProcessSettings().serverUrl, "http://127.0.0.1:1/a");
  EXPECT_EQ(ProcessSettings().uiLevel, 1);

  // An empty URL and a null one both make ServiceUrl fall back to the built-in URL.
  Freshets_SetServerUrl("");
  EXPECT_EQ(Freshet::ServiceUrl(ProcessSettings()), Freshet::kBuiltInServiceUrl);
  Freshets_SetServerUrl(nullptr);
  EXPECT_EQ(Freshet::ServiceUrl(ProcessSettings()), Freshet::kBuiltInServiceUrl);
  // Clear keeps the UI level, so it is put back by hand for the next test.
  Freshets_SetUiLevel(0);
}

TEST_F(ExportsTest, VersionIsWrittenOnlyToThePointersGiven) {
  // Each output starts at -1 to show that it was written; a null pointer is skipped rather than
  // written through.
  int b = -1;
  Freshets_GetFreshetVersion(nullptr, &b, nullptr);
  EXPECT_EQ(b, 0);
  int a = -1, c = -1;
  Freshets_GetFreshetVersion(&a, &b, &c);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(c, 2);
}

// With no product set, neither export finds anything to do, and the override file is not applied
// even though it names a server.
TEST_F(ExportsTest, WithoutProductIdNothingIsPendingNothingIsDeletedAndNoOverrideIsRead) {
  const std::string file = OverrideFile("<Freshet><Server><Url>http://elsewhere/</Url></Server></Freshet>");
  EXPECT_EQ(Freshets_InstallCheckOnStart(), 0);
  EXPECT_EQ(Freshets_CleanInstallationDirectory(), 0);
  Freshets_OverrideSettingsIfAvailable(file.c_str());
  EXPECT_TRUE(ProcessSettings().serverUrl.empty());
}

TEST_F(ExportsTest, CheckThroughTheExportsAsksTheConfiguredService) {
  ASSERT_TRUE(OS::RegisterInstalledProduct(OS::RegistryStore::User(), "{1}", "Tarvix 5", "5.5.7"));
  server.SetDefault({200, SoapReply(UpdateElement(MakeUpdate("Tarvix 5", 5, 6, 0, 0)))});
  Freshets_SetProduct(kProductId);
  Freshets_SetServerUrl(server.Url("/svc").c_str());
  EXPECT_EQ(Freshets_CheckServerForUpdates(), 1);
  EXPECT_EQ(Freshets_CheckServerForUpdates(), 1);
  EXPECT_EQ(ProcessSettings().updates.size(), 1u) << "a second check replaces the list";
  EXPECT_EQ(server.Requests().size(), 2u);
}

TEST_F(ExportsTest, ManualCheckThatCannotReachTheServiceSaysSoAndNotUpToDate) {
  ASSERT_TRUE(OS::RegisterInstalledProduct(OS::RegistryStore::User(), "{1}", "Tarvix 5", "5.5.7"));
  RefusingPort refusing;
  Freshets_SetProduct(kProductId);
  Freshets_SetServerUrl(refusing.Url("/svc").c_str());
  // A level of 1 asks for a manual check. Against a port that refuses, each of the two entries
  // shows the check-failed text once, and neither shows the up-to-date text.
  Freshets_DoUpdateCheckAndInstallationWithDialogAfterUpdateCheck(nullptr, 1);
  Freshets_DoUpdateCheckAndInstallationWithDialog(nullptr, 1);
  EXPECT_EQ(shown, (std::vector<std::string>{Freshet::kCheckFailedText, Freshet::kCheckFailedText}));

  shown.clear();
  // A level of 0 is the automatic check, which shows nothing on failure.
  Freshets_DoUpdateCheckAndInstallationWithDialog(nullptr, 0);
  EXPECT_TRUE(shown.empty()) << "an automatic check stays silent";

  // A reply that holds no updates makes a manual check say the product is up to date.
  server.SetDefault({200, SoapReply("")});
  Freshets_SetServerUrl(server.Url("/svc").c_str());
  Freshets_DoUpdateCheckAndInstallationWithDialog(nullptr, 1);
  EXPECT_EQ(shown, std::vector<std::string>{Freshet::kUpToDateText});
}

// Called by a host without the dialogs, the download tells of an update that
// could not be verified itself.
TEST_F(ExportsTest, DownloadThroughTheExportTellsOfAnUpdateItRefused) {
  Freshets_SetProduct(kProductId);
  Freshets_SetServerUrl(server.Url("/svc").c_str());
  const FreshetUpdate offered = MakeUpdate("Drivers", 2, 1, 0, 0, {{"u/drv", "drv.pkg"}});
  ProcessSettings().updates = {offered};
  // The package is signed with a key pair made just here, so verification refuses it. The export
  // then gives 0, shows the unverified text and leaves nothing pending.
  server.Queue({200, Signed(offered, "drv.pkg", "#!/bin/sh\n", Freshet::GenerateSigningKeyPair().privateKeyPem),
                "application/octet-stream"});
  EXPECT_EQ(Freshets_DownloadUpdates(0, nullptr), 0);
  EXPECT_EQ(shown, std::vector<std::string>{Freshet::UnverifiedUpdateText(offered)});
  EXPECT_EQ(Freshets_InstallCheckOnStart(), 0);
}

// One override file and the settings expected after reading it. updateKey defaults to empty, which
// is the expectation in every case but the key's.
struct OverrideCase {
  const char* name;
  std::string xml;
  const char* productId;
  const char* serverUrl;
  const char* extra;
  std::string updateKey = {};
};

TEST_F(ExportsTest, SettingsOverrideFile) {
  const std::string matching = std::string("<Product id=\"") + kProductId + "\">";
  const OverrideCase cases[] = {
      {"matching product replaces id, url and extra",
       ("<Freshet><Server><Url>http://server/</Url></Server>" + matching +
        "<Override><Id>{NEW}</Id><Url>http://product/</Url><Extra>E2</Extra></Override></Product></Freshet>"),
       "{NEW}", "http://product/", "E2"},
      {"other product changes only the server url",
       "<Freshet><Server><Url>http://server/</Url></Server><Product id=\"{OTHER}\"><Override><Id>{NEW}</Id>"
       "<Url>http://product/</Url><Extra>E2</Extra></Override></Product></Freshet>",
       kProductId, "http://server/", "extra"},
      {"empty texts change nothing",
       ("<Freshet><Server><Url/></Server>" + matching + "<Override><Id/><Url/><Extra/></Override></Product></Freshet>"),
       kProductId, "http://start/", "extra"},
      {"malformed file is ignored", "<Freshet><Server><Url>http://server/</Url></Server>", kProductId, "http://start/",
       "extra"},
      {"other document element is ignored", "<Settings><Server><Url>http://server/</Url></Server></Settings>",
       kProductId, "http://start/", "extra"},
      {"a test service's key",
       "<Freshet><Server><Url>http://server/</Url><PublicKey>" + TestKeys().publicKeyPem +
           "</PublicKey></Server></Freshet>",
       kProductId, "http://server/", "extra", TestKeys().publicKeyPem},
      {"id with path characters is refused",
       (std::string("<Freshet>") + matching +
        "<Override><Id>../../victim</Id><Url>http://product/</Url></Override></Product></Freshet>"),
       kProductId, "http://product/", "extra"},
  };
  for (const OverrideCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the same settings, so a field the file leaves alone shows its start
    // value.
    Freshet::FreshetSettings s;
    s.productId = kProductId;
    s.extra = "extra";
    s.serverUrl = "http://start/";
    Freshet::ReadSettingsOverride(s, OverrideFile(c.xml));
    EXPECT_EQ(s.productId, c.productId);
    EXPECT_EQ(s.serverUrl, c.serverUrl);
    EXPECT_EQ(s.extra, c.extra);
    EXPECT_EQ(s.updateKey, c.updateKey);
    // The key is read whether or not the file names this product.
    EXPECT_EQ(Freshet::ReadOverridePublicKey(OverrideFile(c.xml)), c.updateKey) << "whatever the product";
  }
}

TEST_F(ExportsTest, SettingsOverrideIsReadFromTheDefaultPlaceThroughTheExport) {
  // The prefix check (rfind at position 0) shows that the default place lies under the sandboxed
  // home, so the test writes nothing outside it.
  const std::string path = Freshet::DefaultSettingsOverridePath();
  ASSERT_EQ(path.rfind(home.root(), 0), 0u) << path;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteText(path, "<Freshet><Server><Url>http://server/</Url></Server></Freshet>");
  Freshets_SetProduct(kProductId);
  // A null path makes the export read the default place.
  Freshets_OverrideSettingsIfAvailable(nullptr);
  EXPECT_EQ(ProcessSettings().serverUrl, "http://server/");
}

}  // namespace
}  // namespace ORV::Test
