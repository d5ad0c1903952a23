/*
 * Moves an update from the host side to the installer side through a per-product working folder.
 * PrepareAndInstall creates the folder and its two XML state files. InstallStep then downloads the
 * listed package files in order, advancing the status file's download counter after each one so
 * that an interrupted run resumes where it stopped, checks every package still to be installed,
 * and starts the installer copied into the folder. HandleInstaller runs in that installer process:
 * it checks the packages again into the verified subfolder and installs them update by update,
 * advancing the install counter. CleanInstallationDirectory records what that counter covers
 * before removing the folder.
 */
#include "updater/installation.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/base/event_log.h"
#include "platform/os/child_process.h"
#include "platform/os/folders.h"
#include "updater/update_files.h"
#include "updater/update_query.h"

namespace ORV::Freshet {

namespace fs = std::filesystem;

namespace {

// Each file gets five tries, with a 100 ms pause after every failed one, the last included.
constexpr int kDownloadAttempts = 5;
constexpr auto kRetryPause = std::chrono::milliseconds(100);
// How often the wait for the installer looks at the cancel event.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

// Guards g_informationHandler. ShowInformation copies the handler under this lock and calls it
// after releasing it, so a handler that itself calls SetInformationHandler does not block on this
// non-recursive mutex.
std::mutex g_informationMutex;
InformationHandler g_informationHandler;

// A package's file name: a bare name (one from the service or from
// UpdateList.xml may name anything) that is none of the files the hand-off
// itself keeps in the working folder.
bool IsPackageFileName(const std::string& name) {
  // Reserved names are compared exactly, so a list entry naming the status or list file is
  // rejected and downloading it cannot overwrite the counters the next step reads.
  return OS::IsBareFileName(name) && name != kUpdateListFile && name != kStatusFile && name != kLibraryFile &&
         name != kInstallerProgram && name != kVerifiedFolder;
}

// No normalisation is done: a name holding "/" or ".." would lead outside the folder, which is why
// names taken from the list pass IsPackageFileName before they reach here.
std::string Join(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// One file into the folder, replacing (never writing through) what is there.
bool CopyInto(const std::string& source, const std::string& target) {
  // Removing first means a target that is a symbolic or hard link is replaced by a new file
  // instead of having the copy written into what it points at. The removal error is ignored
  // because a missing target is the usual case.
  std::error_code ec;
  fs::remove(target, ec);
  if (fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec)) return true;
  std::fprintf(stderr, "cannot copy %s to %s: %s\n", source.c_str(), target.c_str(), ec.message().c_str());
  return false;
}

// Up to five attempts; a failed attempt leaves no target behind.
bool DownloadWithRetries(const FreshetSettings& settings, const FreshetUpdateFile& file, const std::string& target) {
  for (int attempt = 1; attempt <= kDownloadAttempts; ++attempt) {
    int rc = kDownloadFailed;
    // O_TRUNC discards a partial file from an earlier interrupted run, O_NOFOLLOW refuses to write
    // through a link at the target name, and mode 0600 keeps the download to this user.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::fprintf(stderr, "cannot create %s: %s\n", target.c_str(), std::strerror(errno));
    } else {
      rc = DownloadPackageFile(settings, file.url, fd);
      // Close can report a deferred write error, so it turns a reported success into a failure;
      // when the download already failed, its own code is kept.
      if (::close(fd) != 0 && rc == kDownloadOk) {
        std::fprintf(stderr, "cannot write %s: %s\n", target.c_str(), std::strerror(errno));
        rc = kDownloadFailed;
      }
    }
    // Any failure, a failed open included, removes whatever partial file exists before the pause
    // and the next try, so the verifier never meets a half-written package.
    if (rc == kDownloadOk) return true;
    ::unlink(target.c_str());
    std::this_thread::sleep_for(kRetryPause);
  }
  std::fprintf(stderr, "downloading %s failed %d times\n", file.url.c_str(), kDownloadAttempts);
  return false;
}

// Copies the library and the installer into the folder, starts the installer
// there and waits for it or for `cancel`. The installer's exit code, or
// nothing when it did not start, was not waited for, or still runs.
std::optional<int> RunInstaller(const std::string& folder, const HandOffFiles& files,
                                const Utils::Sync::Event* cancel) {
  // The library and the installer are copied into the folder so the installer process runs from
  // there. If either copy fails, nothing starts and the result is empty, which InstallStep treats
  // as still pending.
  const std::string program = Join(folder, kInstallerProgram);
  if (!CopyInto(files.library, Join(folder, kLibraryFile)) || !CopyInto(files.installer, program)) return {};
  OS::ChildProcess child;
  std::string error;
  if (!child.Start(program, {}, folder, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return {};
  }
  // Without a cancel event there is nothing to wait against, so the started installer runs on
  // unobserved and the result is empty.
  if (!cancel) return {};
  // Polls every 20 ms, so a set cancel event is noticed within about that time; WaitFor returning
  // true ends the loop and the exit status is read.
  while (!child.WaitFor(kCancelPoll)) {
    if (cancel->IsSet()) return {};  // the installer is left running
  }
  return child.ExitStatus();
}

// A package of the updates to install that did not verify.
struct Refusal {
  // Points into the vector given to CheckPackages, so a Refusal must not outlive that vector.
  const FreshetUpdate* update;
  std::string file;
  std::string reason;
};

// Checks the packages of `updates` from `first` on; with `extractDir`, each
// one's contents are written there. One refusal per update that does not
// verify (its first package that does not).
std::vector<Refusal> CheckPackages(const PackageVerifier& verifier, const std::string& folder,
                                   const std::vector<FreshetUpdate>& updates, std::size_t first,
                                   const std::string& extractDir) {
  std::vector<Refusal> refused;
  // Starting at `first` skips the updates the install counter already covers; with three updates
  // and a count of 1, only the updates at indices 1 and 2 are checked.
  for (std::size_t i = first; i < updates.size(); ++i) {
    for (const FreshetUpdateFile& f : updates[i].files) {
      std::string reason;
      // An empty extract path makes the verifier only check, writing no contents.
      const std::string extractTo = extractDir.empty() ? std::string() : Join(extractDir, f.localName);
      if (!verifier.Verify(Join(folder, f.localName), updates[i], f, extractTo, &reason)) {
        refused.push_back({&updates[i], f.localName, std::move(reason)});
        // Only the first bad package of an update is reported, but the following updates are still
        // checked, so all refused updates are reported in one pass.
        break;
      }
    }
  }
  return refused;
}

// Records the updates that the folder's status counts as installed.
void RecordInstalledUpdates(const std::string& folder, OS::InstalledProducts& installed) {
  pugi::xml_document status;
  pugi::xml_document list;
  int count = 0;
  // A status that is missing, unreadable or counts zero installed updates records nothing, and the
  // list is then not read.
  if (!LoadXmlFile(Join(folder, kStatusFile), status) || !ReadCounter(status, kInstallFileAttribute, count) ||
      count == 0 || !LoadXmlFile(Join(folder, kUpdateListFile), list))
    return;
  std::vector<FreshetUpdate> updates;
  ParseUpdates(list.document_element(), updates);
  // The counter counts updates from the start of the list, so the first `count` entries are the
  // installed ones; a count of 2 over four updates records the first two, and a count above the
  // list's length records all of them.
  if (updates.size() > static_cast<std::size_t>(count)) updates.resize(static_cast<std::size_t>(count));
  for (const FreshetUpdate& update : updates) RecordInstalledUpdate(installed, update);
}

// Writes each refusal to the event log and standard error.
void LogRefusals(const std::vector<Refusal>& refused) {
  // Each message joins the user-facing text with the package name and the verifier's reason, and
  // goes to both outputs.
  EnsureLibraryEventLog();
  for (const Refusal& r : refused) {
    const std::string text =
        UnverifiedUpdateText(*r.update) + " The package \"" + r.file + "\" was refused: " + r.reason + ".";
    std::fprintf(stderr, "Freshet: %s\n", text.c_str());
    LogError(text);
  }
}

}  // namespace

std::string UnverifiedUpdateText(const FreshetUpdate& u) {
  return "The update \"" + u.productName + "\" " + std::to_string(u.major) + "." + std::to_string(u.minor) + "." +
         std::to_string(u.revision) + "." + std::to_string(u.build) + " could not be verified and was not installed.";
}

HandOffFiles DefaultHandOffFiles() {
  Dl_info info{};
  std::string folder;
  // dladdr on a function of this library gives the path of the shared object that holds it, so the
  // hand-off files are looked for beside the loaded library; canonical resolves links to the real
  // folder.
  if (::dladdr(reinterpret_cast<void*>(&DefaultHandOffFiles), &info) != 0 && info.dli_fname) {
    std::error_code ec;
    const fs::path module = fs::canonical(info.dli_fname, ec);
    if (!ec) folder = module.parent_path().string();
  }
  // Falls back to the program's folder when dladdr gives no path or the path cannot be resolved.
  if (folder.empty()) folder = OS::ProgramDir();
  return {Join(folder, kLibraryFile), Join(folder, kInstallerProgram)};
}

void SetInformationHandler(InformationHandler handler) {
  std::lock_guard lock(g_informationMutex);
  g_informationHandler = std::move(handler);
}

void ShowInformation(const std::string& text) {
  InformationHandler handler;
  {
    std::lock_guard lock(g_informationMutex);
    handler = g_informationHandler;
  }
  // An empty handler, whether the default or one set to restore it, sends the text to standard
  // output; fflush makes it appear at once even when output is a pipe.
  if (handler) {
    handler(text);
  } else {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
  }
}

bool PrepareAndInstall(const FreshetSettings& settings, std::shared_ptr<OS::InstalledProducts> installed,
                       const Utils::Sync::Event* cancel, const HandOffFiles& files, Notices* notices) {
  // An empty product id cannot name a working folder, so nothing is done.
  if (settings.productId.empty()) return false;
  const std::string folder = InstallationFolder(settings);
  if (folder.empty()) {
    std::fprintf(stderr, "the product id \"%s\" cannot name a folder\n", settings.productId.c_str());
    return false;
  }
  // A non-empty folder holds an earlier install that is still pending; it is not overwritten, and
  // false is returned.
  if (IsNonEmptyFolder(folder)) return false;  // an install is pending there
  if (!OS::EnsurePrivateDir(folder)) {
    std::fprintf(stderr, "cannot make the private folder %s\n", folder.c_str());
    return false;
  }
  // The list and the initial status must be on disk before InstallStep, which reads them back. If
  // either write fails, the half-made folder is removed so it is not later taken for a pending
  // install.
  if (!WriteUpdateList(Join(folder, kUpdateListFile), settings.updates) ||
      !WriteInitialStatus(Join(folder, kStatusFile))) {
    std::fprintf(stderr, "cannot write the update state into %s\n", folder.c_str());
    OS::RemoveTree(folder);
    return false;
  }
  // InstallStep's 0 (refused or could not proceed) becomes false; its 1, which includes an update
  // still pending, becomes true.
  return InstallStep(settings, std::move(installed), cancel, files, notices) != 0;
}

int InstallStep(const FreshetSettings& settings, std::shared_ptr<OS::InstalledProducts> products,
                const Utils::Sync::Event* cancel, const HandOffFiles& handOff, Notices* notices) {
  const std::string folder = InstallationFolder(settings);
  // No pending folder is not an error, so 1 lets the caller carry on.
  if (!IsNonEmptyFolder(folder)) return 1;
  // Nothing in a folder that is not private to this user is read or run, and it is not removed.
  if (!IsPrivateFolder(folder)) {
    std::fprintf(stderr, "%s is not a private folder of this user; it is left alone\n", folder.c_str());
    return 0;
  }
  const std::string statusPath = Join(folder, kStatusFile);
  pugi::xml_document status;
  pugi::xml_document list;
  if (!LoadXmlFile(statusPath, status) || !LoadXmlFile(Join(folder, kUpdateListFile), list)) return 1;

  std::vector<FreshetUpdate> updates;
  ParseUpdates(list.document_element(), updates);
  std::vector<FreshetUpdateFile> files;
  // Files of all updates are flattened in list order, and the download counter indexes this flat
  // list; updates with two and one files give indices 0 and 1 for the first update and 2 for the
  // second.
  for (const FreshetUpdate& u : updates) files.insert(files.end(), u.files.begin(), u.files.end());
  int downloaded = 0;
  // A list with no files, or a status without a download counter, is left pending.
  if (files.empty() || !ReadCounter(status, kDownloadFileAttribute, downloaded)) return 1;
  for (const FreshetUpdateFile& f : files) {
    if (!IsPackageFileName(f.localName)) {
      // The list is never going to be installed: it goes, so that the next
      // check for updates starts clean instead of finding it pending.
      std::fprintf(stderr,
                   "the update names the file \"%s\", which is not a plain file name; the update list is removed\n",
                   f.localName.c_str());
      CleanInstallationDirectory(settings, *products);
      return 0;
    }
  }

  const int count = static_cast<int>(files.size());
  // The counter is saved after each file, so an interrupted run restarts at the first file not yet
  // complete; a failed save is only reported, and the next run downloads that file again.
  for (int i = downloaded; i < count; ++i) {
    if (!DownloadWithRetries(settings, files[i], Join(folder, files[i].localName))) return 0;
    downloaded = i + 1;
    status.document_element().attribute(kDownloadFileAttribute).set_value(downloaded);
    if (!SaveXmlFile(status, statusPath)) std::fprintf(stderr, "cannot save %s\n", statusPath.c_str());
  }
  // Reached when the saved counter is above the file count; the loop then did nothing and the
  // folder stays.
  if (downloaded != count) return 1;

  int installed = 0;
  if (!ReadCounter(status, kInstallFileAttribute, installed)) return 1;
  // The install counter counts whole updates, not files; with three updates and a count of 3,
  // checking and the installer are skipped and only cleanup remains.
  bool done = installed >= static_cast<int>(updates.size());
  if (!done) {
    // The host only checks here (no extract folder); the installer checks again and extracts.
    const std::vector<Refusal> refused = CheckPackages(InstalledPackageVerifier(settings.updateKey, products), folder,
                                                       updates, static_cast<std::size_t>(installed), {});
    if (!refused.empty()) {
      LogRefusals(refused);
      // The folder, and with it every download, goes before the user is told, so the next check
      // downloads afresh.
      CleanInstallationDirectory(settings, *products);
      // With a notices list the caller shows the messages; without one each is shown at once.
      for (const Refusal& r : refused) {
        if (notices) {
          notices->push_back(UnverifiedUpdateText(*r.update));
        } else {
          ShowInformation(UnverifiedUpdateText(*r.update));
        }
      }
      return 0;
    }
    const std::optional<int> exitCode = RunInstaller(folder, handOff, cancel);
    // Only an exit code of exactly 0 completes. An empty result (not started, no cancel event, or
    // cancelled) or any other code leaves the folder for a later step.
    done = exitCode == 0;
    if (exitCode && *exitCode != 0)
      std::fprintf(stderr, "the installer ended with exit code %d; the update stays pending\n", *exitCode);
  }
  if (done) {
    CleanInstallationDirectory(settings, *products);
    // The completion message is shown only at UI level 1.
    if (settings.uiLevel == 1) ShowInformation(kUpdateCompletedText);
  }
  return 1;
}

bool CleanInstallationDirectory(const FreshetSettings& settings, OS::InstalledProducts& installed) {
  if (settings.productId.empty()) return false;
  const std::string folder = InstallationFolder(settings);
  if (folder.empty()) {
    std::fprintf(stderr, "the product id \"%s\" cannot name a folder\n", settings.productId.c_str());
    return false;
  }
  struct stat st {};
  // Checked with lstat before IsNonEmptyFolder, so a link standing in place of the folder is never
  // followed into the tree removal.
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    ::unlink(folder.c_str());  // the link goes; what it points to stays
  } else if (IsNonEmptyFolder(folder)) {
    // The status file is the only record of what the installer got through, so its counts are
    // taken before the folder goes; a folder that is not private is removed without them.
    if (IsPrivateFolder(folder)) RecordInstalledUpdates(folder, installed);
    OS::RemoveTree(folder);
  }
  return true;
}

int HandleInstaller(OS::PackageInstaller& installer, const PackageVerifier& verifier, const std::string& folder) {
  const std::string statusPath = Join(folder, kStatusFile);
  pugi::xml_document status;
  pugi::xml_document list;
  // Each unreadable piece has its own negative result, so the host can tell from the exit code
  // where the hand-off stopped.
  if (!LoadXmlFile(statusPath, status)) return kInstallerStatusUnreadable;
  if (!LoadXmlFile(Join(folder, kUpdateListFile), list)) return kInstallerListUnreadable;
  std::vector<FreshetUpdate> updates;
  ParseUpdates(list.document_element(), updates);
  int installed = 0;
  if (!ReadCounter(status, kInstallFileAttribute, installed)) return kInstallerNoInstallCounter;

  const auto first = static_cast<std::size_t>(installed);
  const std::string verified = Join(folder, kVerifiedFolder);
  // With the counter at or past the list's end, checking and installing are both skipped and only
  // the completion message is shown.
  if (first < updates.size()) {
    for (std::size_t i = first; i < updates.size(); ++i) {
      for (const FreshetUpdateFile& f : updates[i].files) {
        // The installer checks the names again because it may be started on its own, against a
        // list InstallStep never looked at.
        if (!IsPackageFileName(f.localName)) {
          std::fprintf(stderr, "the update \"%s\" names the file \"%s\", which is not a plain file name\n",
                       updates[i].productName.c_str(), f.localName.c_str());
          return kInstallerPackageFailed;
        }
      }
    }
    // What runs is the verified copy in a folder only this user may enter,
    // so nothing can change it between the check and the run.
    if (!IsPrivateFolder(folder) || !OS::EnsurePrivateDir(verified)) {
      std::fprintf(stderr, "%s is not a private folder of this user; nothing is installed from it\n", folder.c_str());
      return kInstallerUnverified;
    }
    // Each package's verified contents are written into the verified folder, and only those copies
    // are installed below.
    const std::vector<Refusal> refused = CheckPackages(verifier, folder, updates, first, verified);
    if (!refused.empty()) {
      LogRefusals(refused);
      // Only refused packages are deleted from the folder, but the whole verified folder goes, so
      // no partly checked set is left to install.
      for (const Refusal& r : refused) ::unlink(Join(folder, r.file).c_str());
      OS::RemoveTree(verified);
      return kInstallerUnverified;
    }
  }

  // Installs update by update; within an update, the first package that does not return success
  // stops it.
  for (std::size_t i = first; i < updates.size(); ++i) {
    int last = OS::kInstallSuccess;
    std::string package;
    for (const FreshetUpdateFile& f : updates[i].files) {
      package = f.localName;
      last = installer.InstallPackage(Join(verified, f.localName), kInstallProperties);
      if (last != OS::kInstallSuccess) break;
    }
    // A restart-needed result counts as done for the update. Any other code stops with the counter
    // at the last completed update, so a later run resumes from there.
    if (last != OS::kInstallSuccess && last != OS::kInstallRestartNeeded) {
      std::fprintf(stderr, "installing the update \"%s\" stopped at the package \"%s\" with code %d\n",
                   updates[i].productName.c_str(), package.c_str(), last);
      return kInstallerPackageFailed;
    }
    // The counter holds how many updates are installed; after the update at index 1 it becomes 2.
    // A failed save stops here, so no further update runs without a record.
    status.document_element().attribute(kInstallFileAttribute).set_value(static_cast<int>(i + 1));
    if (!SaveXmlFile(status, statusPath)) return kInstallerStatusNotSaved;
  }
  ShowInformation(kUpdateCompletedText);
  return kInstallerOk;
}

}  // namespace ORV::Freshet
