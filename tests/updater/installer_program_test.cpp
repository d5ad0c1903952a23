// The hand-off to the installer program: the real library and installer are
// copied into the working folder and run there; the packages are small shell
// scripts that note what they were asked to do.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/threading/event.h"
#include "platform/os/child_process.h"
#include "platform/os/folders.h"
#include "platform/os/installer_backend.h"
#include "platform/os/registry_store.h"
#include "tests/support/test_support.h"
#include "updater/installation.h"
#include "updater/update_files.h"
#include "updater/update_query.h"
#include "updater_fixture.h"

namespace ORV::Test {
namespace {

namespace fs = std::filesystem;
using Freshet::FreshetUpdate;

// The installer and library built alongside the tests. Each test that runs packages through the
// real hand-off passes these, so the real programs are copied into the working folder.
const Freshet::HandOffFiles kRealInstaller{ORV_TEST_FRESHET_LIBRARY, ORV_TEST_INSTALLER};

// Polls the condition every 10 ms and returns false once 30 s have passed. The condition is tested
// before the deadline on each round, so one that turns true during the last sleep still returns
// true.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Each test gets its own marks folder, where the packages write their log and flag files, and one
// cancel event that tests hand to install steps.
class InstallerProgramTest : public UpdaterTest {
 protected:
  // A package that appends "<its folder>|<its path> <its arguments>" to the log and
  // ends with `exitCode`.
  std::string LoggingPackage(int exitCode) const {
    // $(pwd) records the folder the installer ran the package in, $0 the path it used and $* its
    // arguments, e.g. "<real>|./core.pkg STARTAUTO=1". Appending with >> keeps one line per run in
    // call order, so a package run twice is logged twice.
    return "#!/bin/sh\nprintf '%s|%s %s\\n' \"$(pwd)\" \"$0\" \"$*\" >> '" + marks / "log" + "'\nexit " +
           std::to_string(exitCode) + "\n";
  }
  // A package that says it started, then waits (at most 30 s) for "release".
  std::string BlockingPackage() const {
    // 600 rounds of 0.05 s bound the wait near 30 s, so a test that never writes "release" cannot
    // hang. "done" is touched either way.
    return "#!/bin/sh\ntouch '" + marks / "started" + "'\ni=0\nwhile [ ! -e '" + marks / "release" +
           "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\ntouch '" + marks / "done" + "'\n";
  }
  // A working folder whose packages are all downloaded, signed.
  void MakeDownloadedFolder(const std::vector<FreshetUpdate>& updates, const std::vector<std::string>& packages) {
    // Each listed file, counted across all updates, takes the next entry of packages, signed for
    // its update. packages.at throws if there are fewer packages than files.
    ASSERT_TRUE(OS::EnsurePrivateDir(Folder()));
    ASSERT_TRUE(Freshet::WriteUpdateList(Folder() + "/" + Freshet::kUpdateListFile, updates));
    std::size_t files = 0;
    for (const auto& u : updates) {
      for (const auto& f : u.files)
        WriteText(Folder() + "/" + f.localName, Signed(u, f.localName, packages.at(files++)));
    }
    // DownloadFile equals the number of files written and InstallFile is 0, so the installer
    // starts at the first package.
    WriteText(Folder() + "/" + Freshet::kStatusFile,
              "<Status DownloadFile=\"" + std::to_string(files) + "\" InstallFile=\"0\"/>");
  }
  // Where the installer runs the packages: the folder of their verified contents.
  std::string RealFolder() const {
    // canonical resolves links in the parent path, so the string matches what the packages' $(pwd)
    // prints. The expected folder is the product's verified folder beside the working folder, not
    // the working folder itself.
    return fs::canonical(fs::path(Folder()).parent_path()).string() + "/" + kProductId + "/" + Freshet::kVerifiedFolder;
  }

  TempDir marks;
  Utils::Sync::Event cancel;
};

TEST_F(InstallerProgramTest, CheckDownloadAndInstallEndToEnd) {
  FakeInstalledProducts installed;
  installed.Add("Tarvix 5", "5.5.7");
  FreshetUpdate own = MakeUpdate("Tarvix 5", 5, 6, 0, 0, {{"u/core", "core.pkg"}, {"u/extra", "extra.pkg"}});
  own.productId = kProductId;
  const FreshetUpdate drivers = MakeUpdate("Drivers", 1, 0, 0, 0, {{"u/drv", "drv.pkg"}});
  // Replies are served in queue order: the query first, then one download per file in list order.
  // The request check at the end confirms this order.
  server.Queue({200, SoapReply(UpdateElement(own) + UpdateElement(drivers))});
  // The first package asks for a restart, which ends its update: the second
  // file of that update is not run.
  server.Queue(SignedReply(own, "core.pkg", LoggingPackage(3010)));
  // extra.pkg is still downloaded, as its request below shows, though it never runs.
  server.Queue(SignedReply(own, "extra.pkg", LoggingPackage(0)));
  server.Queue(SignedReply(drivers, "drv.pkg", LoggingPackage(0)));

  ASSERT_EQ(Freshet::CheckForUpdates(settings, installed), 1);
  ASSERT_TRUE(Freshet::PrepareAndInstall(settings, std::make_shared<FakeInstalledProducts>(installed), &cancel,
                                         kRealInstaller));

  const std::string real = RealFolder();
  // drv.pkg runs after core.pkg's restart code, so the restart stops only the rest of its own
  // update.
  EXPECT_EQ(ReadText(marks / "log"), real + "|./core.pkg STARTAUTO=1\n" + real + "|./drv.pkg STARTAUTO=1\n");
  EXPECT_FALSE(OS::PathExists(Folder())) << "exit code 0 removes the working folder";
  std::vector<std::string> bodies;
  // Only each body's first line is compared: the XML declaration for the query, the form field for
  // each download.
  for (const auto& r : server.Requests()) bodies.push_back(r.requestLine + " " + r.body.substr(0, r.body.find('\n')));
  EXPECT_EQ(bodies, (std::vector<std::string>{"POST /svc HTTP/1.1 <?xml version=\"1.0\" encoding=\"utf-8\"?>",
                                              "POST /svc/Download HTTP/1.1 filename=u%2Fcore",
                                              "POST /svc/Download HTTP/1.1 filename=u%2Fextra",
                                              "POST /svc/Download HTTP/1.1 filename=u%2Fdrv"}));
}

// Offers whose package is not the maker's are refused with nothing run; the
// user is told which update, the event log says why, the downloads go, and a
// good offer after them installs.
TEST_F(InstallerProgramTest, PackagesThatAreNotTheMakersAreRefusedAndAGoodOneInstallsAfterThem) {
  // Captures what the updater writes to the event log, so the reason and the file name can be
  // checked.
  MemoryEventLog log;
  FakeInstalledProducts installed;
  installed.Add("Tarvix 5", "5.5.7");
  FreshetUpdate own = MakeUpdate("Tarvix 5", 5, 6, 0, 0, {{"u/core", "core.pkg"}});
  own.productId = kProductId;
  const std::string marker = marks / "installed";
  const std::string package = "#!/bin/sh\ntouch '" + marker + "'\n";
  const std::string good = Signed(own, "core.pkg", package);
  const Freshet::SigningKeyPair other = Freshet::GenerateSigningKeyPair();
  FreshetUpdate escaping = own;
  // "../core.pkg" would resolve outside the working folder. This case queues no download and
  // expects no notice, so the list is refused before anything is fetched.
  escaping.files = {{"u/core", "../core.pkg"}};
  struct Case {
    const char* what;
    FreshetUpdate offered;
    std::string body;  // empty: nothing is downloaded
    // Whether the user must get the could-not-be-verified notice.
    bool unverified;
  };
  const Case cases[] = {
      {"a list naming a file outside the folder", escaping, "", false},
      {"not signed", own, package, true},
      {"signed with another key", own, Signed(own, "core.pkg", package, other.privateKeyPem), true},
      {"cut short", own, good.substr(0, good.size() - 1), true},
      {"one byte altered", own, good.substr(0, good.size() - 3) + "X" + good.substr(good.size() - 2), true},
      {"an older package replayed", own, Signed(MakeUpdate("Tarvix 5", 5, 0, 0, 0), "core.pkg", package), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the log each round, so the checks below see only this case's messages.
    log.backend().Clear();
    server.Queue({200, SoapReply(UpdateElement(c.offered))});
    if (!c.body.empty()) server.Queue({200, c.body, "application/octet-stream"});
    ASSERT_EQ(Freshet::CheckForUpdates(settings, installed), 1);
    Freshet::Notices notices;
    EXPECT_FALSE(Freshet::PrepareAndInstall(settings, std::make_shared<FakeInstalledProducts>(installed), &cancel,
                                            kRealInstaller, &notices));
    EXPECT_FALSE(OS::PathExists(marker)) << "the package ran";
    EXPECT_FALSE(OS::PathExists(Folder())) << "the downloads are removed";
    // Each round must leave nothing pending, so the next case starts from a clean state.
    EXPECT_FALSE(Freshet::IsInstallPending(settings));
    if (c.unverified) {
      EXPECT_EQ(notices, std::vector<std::string>{
                             "The update \"Tarvix 5\" 5.6.0.0 could not be verified and was not installed."});
      EXPECT_NE(log.Dump().find("could not be verified"), std::string::npos) << log.Dump();
      EXPECT_NE(log.Dump().find("core.pkg"), std::string::npos) << log.Dump();
    } else {
      EXPECT_TRUE(notices.empty());
    }
  }

  // After all the refusals, the same offer with the good signed body installs. The refusals leave
  // nothing behind that blocks a later update.
  server.Queue({200, SoapReply(UpdateElement(own))});
  server.Queue({200, good, "application/octet-stream"});
  ASSERT_EQ(Freshet::CheckForUpdates(settings, installed), 1);
  Freshet::Notices notices;
  EXPECT_TRUE(Freshet::PrepareAndInstall(settings, std::make_shared<FakeInstalledProducts>(installed), &cancel,
                                         kRealInstaller, &notices));
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(OS::PathExists(marker)) << "the good package installed";
  EXPECT_FALSE(OS::PathExists(Folder()));
}

// Started on its own, the installer checks every package left to install
// before it runs any: a package altered after the download stops the run
// with nothing installed, also of the updates before it, and is deleted.
TEST_F(InstallerProgramTest, TheInstallerChecksEveryPackageItselfBeforeItRunsAny) {
  const std::vector<FreshetUpdate> updates = {MakeUpdate("A", 1, 0, 0, 0, {{"u/a", "a.pkg"}}),
                                              MakeUpdate("B", 1, 0, 0, 0, {{"u/b", "b.pkg"}})};
  // Starts the copied installer with no arguments in the working folder, as the host leaves it. It
  // returns the exit status, or -1 when there is none.
  const auto run = [this] {
    OS::ChildProcess installer;
    EXPECT_TRUE(installer.Start(Folder() + "/" + Freshet::kInstallerProgram, {}, Folder()));
    EXPECT_TRUE(installer.WaitFor(std::chrono::seconds(30)));
    return installer.ExitStatus().value_or(-1);
  };
  MakeDownloadedFolder(updates, {LoggingPackage(0), LoggingPackage(0)});
  fs::copy_file(kRealInstaller.installer, Folder() + "/" + Freshet::kInstallerProgram);
  fs::copy_file(kRealInstaller.library, Folder() + "/" + Freshet::kLibraryFile);
  const std::string b = ReadText(Folder() + "/b.pkg");
  // The last two bytes "0\n" become "1\n", so b.pkg differs from what was signed.
  WriteText(Folder() + "/b.pkg", b.substr(0, b.size() - 2) + "1\n");  // "exit 1" in place of "exit 0"

  // The log stays empty, so a.pkg, earlier in the list and intact, did not run either.
  EXPECT_EQ(run(), -Freshet::kInstallerUnverified);
  EXPECT_EQ(ReadText(marks / "log"), "") << "nothing ran";
  EXPECT_FALSE(OS::PathExists(Folder() + "/b.pkg")) << "the refused package is deleted";
  EXPECT_TRUE(OS::PathExists(Folder() + "/a.pkg"));
  // InstallFile stays 0, so the next run starts again from a.pkg.
  EXPECT_EQ(StatusCounter(Folder(), "InstallFile"), 0);

  // Putting back the original signed b.pkg lets the same folder install both packages in order.
  WriteText(Folder() + "/b.pkg", b);
  EXPECT_EQ(run(), 0);
  const std::string real = RealFolder();
  EXPECT_EQ(ReadText(marks / "log"), real + "|./a.pkg STARTAUTO=1\n" + real + "|./b.pkg STARTAUTO=1\n");
}

TEST_F(InstallerProgramTest, AFailedInstallKeepsTheFolderAndTheNextStepResumes) {
  const std::vector<FreshetUpdate> updates = {MakeUpdate("A", 1, 0, 0, 0, {{"u/a", "a.pkg"}}),
                                              MakeUpdate("B", 1, 0, 0, 0, {{"u/b", "b.pkg"}})};
  // b.pkg exits 1, which fails the second update.
  MakeDownloadedFolder(updates, {LoggingPackage(0), LoggingPackage(1)});

  // InstallStep still returns 1. The failure shows only in the pending state and in the counter
  // stopping at 1, after a.pkg.
  EXPECT_EQ(Freshet::InstallStep(settings, installed, &cancel, kRealInstaller), 1);
  EXPECT_TRUE(Freshet::IsInstallPending(settings));
  EXPECT_EQ(StatusCounter(Folder(), "InstallFile"), 1);
  // The library and installer stay in the folder, so a later step can run them again.
  EXPECT_TRUE(OS::PathExists(Folder() + "/" + Freshet::kLibraryFile));
  EXPECT_TRUE(OS::PathExists(Folder() + "/" + Freshet::kInstallerProgram));

  // A newly signed b.pkg that exits 0. The next step resumes at b.pkg, so the log holds a.pkg once
  // and b.pkg twice.
  WriteText(Folder() + "/b.pkg", Signed(updates[1], "b.pkg", LoggingPackage(0)));
  EXPECT_EQ(Freshet::InstallStep(settings, installed, &cancel, kRealInstaller), 1);
  EXPECT_FALSE(OS::PathExists(Folder()));
  const std::string real = RealFolder();
  EXPECT_EQ(ReadText(marks / "log"),
            real + "|./a.pkg STARTAUTO=1\n" + real + "|./b.pkg STARTAUTO=1\n" + real + "|./b.pkg STARTAUTO=1\n");
  // No request reaches the server: both steps work from the folder alone.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(InstallerProgramTest, ACancelOrNoWaitLeavesTheInstallerRunning) {
  for (const bool withCancel : {true, false}) {
    SCOPED_TRACE(withCancel ? "signalled cancel" : "no cancel event");
    // Removes the previous round's flags so they cannot satisfy this round's waits. unlink on a
    // missing file just fails, which is ignored.
    for (const char* mark : {"started", "release", "done"}) ::unlink((marks / mark).c_str());
    // Reset, so the event set in the first round does not cancel the second at once.
    cancel.Reset();
    // Each round installs a later version: the first is recorded as installed.
    MakeDownloadedFolder({MakeUpdate("A", withCancel ? 1 : 2, 0, 0, 0, {{"u/a", "a.pkg"}})}, {BlockingPackage()});

    std::thread canceller;
    if (withCancel) {
      canceller = std::thread([this] {
        // Cancel is set only after the package has started, so it arrives while the installer is
        // running a package.
        WaitUntil([this] { return OS::PathExists(marks / "started"); });
        cancel.Set();
      });
    }
    // In both rounds the step returns 1 without waiting for the blocked package, whether the event
    // is set or null.
    EXPECT_EQ(Freshet::InstallStep(settings, installed, withCancel ? &cancel : nullptr, kRealInstaller), 1);
    if (canceller.joinable()) canceller.join();
    EXPECT_FALSE(OS::PathExists(marks / "done")) << "the step returned while the installer still ran";
    EXPECT_TRUE(Freshet::IsInstallPending(settings));

    // The installer goes on by itself and records its progress.
    ASSERT_TRUE(WaitUntil([this] { return OS::PathExists(marks / "started"); }));
    WriteText(marks / "release", "");
    // InstallFile reaching 1 shows that the installer, left running, recorded its progress after
    // the package finished.
    EXPECT_TRUE(WaitUntil([this] { return StatusCounter(Folder(), "InstallFile") == 1; }));
    EXPECT_TRUE(OS::PathExists(marks / "done"));
    EXPECT_TRUE(Freshet::IsInstallPending(settings)) << "only the host deletes the folder";
    // Removes the folder, so the next round writes a fresh one.
    Freshet::CleanInstallationDirectory(settings, *installed);
  }
}

// The program's update check at each start, as it runs it: on the settings
// store written at the last close and read again, it records itself at its
// own version, cleans the working folder, then asks the service. The
// dialog's update task starts the installer without waiting for it.
TEST_F(InstallerProgramTest, AnInstalledUpdateIsRecordedAndNotOfferedAtTheNextStart) {
  FreshetUpdate own = MakeUpdate("Tarvix 5", 5, 6, 0, 1, {{"u/core", "core.pkg"}});
  own.productId = kProductId;
  const FreshetUpdate drivers = MakeUpdate("Drivers", 2, 0, 0, 0, {{"u/drv", "drv.pkg"}});
  // The store file lives under the home root and is reopened at each start, so records persist
  // between starts.
  const std::string storeFile = home.root() + "/registry.dat";
  // One program start; offered says whether the check must find something to install.
  const auto start = [&](bool offered) {
    OS::RegistryStore store(storeFile);
    auto products = std::make_shared<OS::RegistryInstalledProducts>(store);
    EXPECT_TRUE(OS::RegisterInstalledProductUnlessLater(store, kProductId, "Tarvix 5", "5.5.7.0"));
    EXPECT_TRUE(Freshet::CleanInstallationDirectory(settings, *products));
    EXPECT_FALSE(OS::PathExists(Folder()));
    server.Queue({200, SoapReply(UpdateElement(own) + UpdateElement(drivers))});
    EXPECT_EQ(Freshet::CheckForUpdates(settings, *products), offered ? 1 : 0);
    if (!offered) return;
    server.Queue(SignedReply(own, "core.pkg", LoggingPackage(0)));
    server.Queue(SignedReply(drivers, "drv.pkg", LoggingPackage(0)));
    // Passes no cancel event. The wait below on InstallFile reaching 2 stands in for the installer
    // finishing.
    ASSERT_TRUE(Freshet::PrepareAndInstall(settings, products, nullptr, kRealInstaller));
    // The program is closed once the installer has done its work.
    ASSERT_TRUE(WaitUntil([this] { return StatusCounter(Folder(), "InstallFile") == 2; }));
  };

  start(true);
  const std::string real = RealFolder();
  EXPECT_EQ(ReadText(marks / "log"), real + "|./core.pkg STARTAUTO=1\n" + real + "|./drv.pkg STARTAUTO=1\n");
  // Two more starts, each reopening the store, show that the record holds across repeated
  // restarts.
  for (int next = 2; next <= 3; ++next) {
    SCOPED_TRACE(next);
    start(false);
    OS::RegistryStore store(storeFile);
    std::vector<std::tuple<std::string, std::string, std::string>> recorded;
    // A missing version shows as "?", so it fails the comparison visibly.
    for (const OS::InstalledProductEntry& e : OS::RegistryInstalledProducts(store).Enumerate())
      recorded.emplace_back(e.productCode, e.productName, e.versionString.value_or("?"));
    EXPECT_EQ(recorded, (std::vector<std::tuple<std::string, std::string, std::string>>{
                            {"{6F1B2A40-3C5D-4E7F-8A9B-0C1D2E3F4A5B}", "Tarvix 5", "5.6.0.1"},
                            {"{Drivers}", "Drivers", "2.0.0.0"}}));
  }
  EXPECT_EQ(ReadText(marks / "log"), real + "|./core.pkg STARTAUTO=1\n" + real + "|./drv.pkg STARTAUTO=1\n")
      << "nothing is installed twice";
}

// Each case runs the real installer alone in a fresh folder and checks only its exit code.
TEST_F(InstallerProgramTest, InstallerExitCodes) {
  struct Case {
    const char* what;
    bool copyLibrary;
    const char* status;
    const char* list;
    int exitCode;
  };
  // A minimal list naming one file of update A, with no version fields.
  const auto listOf = [](const char* file) {
    return std::string("<ArrayOfUpdates><Updates><productName>A</productName><url><File><localName>") + file +
           "</localName></File></url></Updates></ArrayOfUpdates>";
  };
  const std::string list = listOf("a.pkg");
  const std::string failing = listOf("bad.pkg");
  const std::string unsigned_ = listOf("plain.pkg");
  const Case cases[] = {
      {"installed", true, "<Status InstallFile=\"0\"/>", list.c_str(), 0},
      {"status file not XML", true, "<Status", list.c_str(), 1},
      {"update list not XML", true, "<Status InstallFile=\"0\"/>", "<ArrayOfUpdates>", 2},
      {"no InstallFile", true, "<Status/>", list.c_str(), 4},
      {"package failed", true, "<Status InstallFile=\"0\"/>", failing.c_str(), 5},
      {"package not signed", true, "<Status InstallFile=\"0\"/>", unsigned_.c_str(), 7},
      {"library missing", false, "<Status InstallFile=\"0\"/>", list.c_str(), 100},
  };
  // a signs both a.pkg and bad.pkg. plain.pkg is written without a signature.
  const FreshetUpdate a = MakeUpdate("A", 0, 0, 0, 0);
  for (const Case& c : cases) {
    TempDir dir;
    fs::copy_file(kRealInstaller.installer, dir / Freshet::kInstallerProgram);
    if (c.copyLibrary) fs::copy_file(kRealInstaller.library, dir / Freshet::kLibraryFile);
    WriteText(dir / Freshet::kStatusFile, c.status);
    WriteText(dir / Freshet::kUpdateListFile, c.list);
    // Every folder holds all three packages, and the list picks which one is run.
    WriteText(dir / "a.pkg", Signed(a, "a.pkg", LoggingPackage(0)));
    WriteText(dir / "bad.pkg", Signed(a, "bad.pkg", LoggingPackage(2)));
    WriteText(dir / "plain.pkg", LoggingPackage(0));
    OS::ChildProcess installer;
    ASSERT_TRUE(installer.Start(dir / Freshet::kInstallerProgram, {}, dir.path()));
    ASSERT_TRUE(installer.WaitFor(std::chrono::seconds(30))) << c.what;
    EXPECT_EQ(installer.ExitStatus(), c.exitCode) << c.what;
  }
  // The log gathers lines from all cases, since every package appends to the same marks log.
  const std::string log = ReadText(marks / "log");
  EXPECT_NE(log.find("./a.pkg"), std::string::npos) << log;
  EXPECT_EQ(log.find("plain.pkg"), std::string::npos) << "the unsigned package never ran: " << log;
}

}  // namespace
}  // namespace ORV::Test
