/*
 * Adapts the session's experiment record to the file commands' ExperimentAccess interface. Names,
 * paths and contents go through the record's Read and Update callbacks, and flags through its
 * atomic fields. Open and Save build an ExperimentFileContext around the session clock and hand
 * the record to the experiment file reader or writer. Any trace window host is wrapped so that
 * every call reaches it on the user-interface thread. CheckOpens trial-reads a file into a
 * throwaway record. The unread parts of the last Open, and the error, failure text and left-out
 * parts of the last Save, stay in members until the next such call.
 */
#include "shell/app/session_experiment.h"

#include <filesystem>
#include <optional>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/relative_time.h"
#include "core/threading/ui_dispatcher.h"
#include "platform/os/folders.h"

namespace ORV::Shell {
namespace {

// The trace windows of the views, each call run on the user-interface
// thread (at once when the caller is that thread).
class UiThreadWindows : public TraceWindowHost {
 public:
  explicit UiThreadWindows(TraceWindowHost& inner) : inner_(inner) {}
  std::vector<TraceWindowState> TraceWindows() const override {
    std::vector<TraceWindowState> out;
    // The lambda writes a local by reference that is returned right after, so CallOnUiThread must
    // have finished the lambda before it returns.
    Threading::CallOnUiThread([&] { out = inner_.TraceWindows(); });
    return out;
  }
  int OpenTraceWindow() override {
    int window = -1;
    Threading::CallOnUiThread([&] { window = inner_.OpenTraceWindow(); });
    return window;
  }
  void ShowTrace(int w, std::int32_t code) override {
    Threading::CallOnUiThread([&] { inner_.ShowTrace(w, code); });
  }
  void SetCamera(int w, std::int32_t camera) override {
    Threading::CallOnUiThread([&] { inner_.SetCamera(w, camera); });
  }
  void SetZone(int w, std::int32_t camera, std::int32_t zone) override {
    Threading::CallOnUiThread([&] { inner_.SetZone(w, camera, zone); });
  }
  void ConfigureGraphForTrace(int w, std::int32_t code) override {
    Threading::CallOnUiThread([&] { inner_.ConfigureGraphForTrace(w, code); });
  }
  void SetVisibleRange(int w, double start, double end) override {
    Threading::CallOnUiThread([&] { inner_.SetVisibleRange(w, start, end); });
  }
  void Redraw(int w) override {
    Threading::CallOnUiThread([&] { inner_.Redraw(w); });
  }
  bool IsSheetOpen(SheetKind sheet) const override {
    bool open = false;
    Threading::CallOnUiThread([&] { open = inner_.IsSheetOpen(sheet); });
    return open;
  }
  void OpenSheet(SheetKind sheet) override {
    Threading::CallOnUiThread([&] { inner_.OpenSheet(sheet); });
  }

 private:
  TraceWindowHost& inner_;
};

}  // namespace

SessionExperiment::SessionExperiment(ExperimentData& data, Configuration& configuration,
                                     RelativeTime::RelativeTime& clock, TraceWindowHost* windows)
    : data_(data), configuration_(configuration), windows_(windows), clock_(clock) {}

std::string SessionExperiment::FileName() const {
  return data_.Read([](const ExperimentContents& c) { return c.name; });
}
std::string SessionExperiment::Title() const {
  return data_.Read([](const ExperimentContents& c) { return c.title; });
}
std::string SessionExperiment::FilePath() const {
  return data_.Read([](const ExperimentContents& c) { return c.filePath; });
}
void SessionExperiment::SetFileName(const std::string& name) {
  // The comma expression assigns the name and then gives 0 as the callback's result.
  data_.Update([&](ExperimentContents& c) { return (c.name = name, 0); });
}
void SessionExperiment::SetFilePath(const std::string& path) {
  data_.Update([&](ExperimentContents& c) { return (c.filePath = path, 0); });
}
bool SessionExperiment::Modified() const { return data_.modified.load(); }
std::uint16_t SessionExperiment::FileVersion() const { return data_.fileVersion.load(); }
std::uint16_t SessionExperiment::CurrentVersion() const { return data_.currentVersion; }
std::uint32_t SessionExperiment::Mode() const { return data_.mode.load(); }
void SessionExperiment::SetMode(std::uint32_t mode) { data_.mode = mode; }

// True as soon as any source video is listed, any video file name is non-empty, or any analysis
// list has entries; for example, videoFiles {"", ""} with nothing else gives false.
bool SessionExperiment::HasVideos() const {
  return data_.Read([](const ExperimentContents& c) {
    if (!c.sourceVideoFiles.empty()) return true;
    for (const std::string& video : c.videoFiles)
      if (!video.empty()) return true;
    for (const auto& list : c.analysisData)
      if (list.size() > 0) return true;
    return false;
  });
}

// An empty path gives false without touching the file system. The error_code overload turns a
// failed check into false instead of an exception.
bool SessionExperiment::FileExists(const std::string& path) const {
  std::error_code ec;
  return !path.empty() && std::filesystem::exists(path, ec);
}

OS::FileCheck SessionExperiment::CheckFile(const std::string& path) const { return OS::CheckUserFile(path); }

int SessionExperiment::Open(const std::string& path, ProgressHook* progress) {
  // The wrapper lives only for this call. With no host, the context gets null windows.
  std::optional<UiThreadWindows> windows;
  if (windows_) windows.emplace(*windows_);
  ExperimentFileContext context(clock_);
  context.windows = windows ? &*windows : nullptr;
  context.progress = progress;
  context.productType = static_cast<std::uint32_t>(configuration_.ProductType);
  // Cleared first so that UnreadParts reflects only this open.
  unread_.clear();
  context.unread = &unread_;
  return OpenExperiment(data_, path, context);
}

int SessionExperiment::CheckOpens(const std::string& path, ProgressHook* progress) {
  // Each trial gets a fresh private folder. If none can be made, the result is kOpenFailed without
  // reading the file.
  const std::string folder = OS::MakePrivateWorkingDir("tarvix5-open-");
  if (folder.empty()) return kOpenFailed;
  int result = kOpenFailed;
  // The trial record (which clears it when made) and the reader set the
  // calibration in the configuration; the experiment shown keeps its own.
  const auto experimentValues = configuration_.ExperimentValues;
  {
    // The scope ends the trial record and its clock, after closing their stores, before the
    // configuration values are restored and the folder is removed.
    RelativeTime::RelativeTime clock;
    ExperimentData trial(configuration_, clock);
    // Stores in the private folder, or in memory only when its disk is full.
    trial.OpenStores(folder);
    ExperimentFileContext context(clock);
    context.progress = progress;
    context.productType = static_cast<std::uint32_t>(configuration_.ProductType);
    result = OpenExperiment(trial, path, context);
    trial.CloseStores();
  }
  configuration_.ExperimentValues = experimentValues;
  OS::RemoveTree(folder);
  return result;
}

bool SessionExperiment::Save(const std::string& path, const std::string& name, bool withVideo, ProgressHook* progress) {
  std::vector<TraceWindowState> windowStates;
  // Window states are gathered once before writing, through a temporary wrapper, so the query runs
  // on the user-interface thread.
  if (windows_) windowStates = UiThreadWindows(*windows_).TraceWindows();
  ExperimentFileContext context(clock_);
  context.progress = progress;
  context.productType = static_cast<std::uint32_t>(configuration_.ProductType);
  // The writer fills these members through pointers; they back LastSaveError, LastSaveFailure and
  // SaveLeftOut.
  context.error = &saveError_;
  context.failure = &saveFailure_;
  context.leftOut = &leftOut_;
  context.saveJournal = ProgramSaveJournal();
  return SaveExperiment(data_, path, name, withVideo, windowStates, context);
}

void SessionExperiment::Clear() { data_.Clear(); }

void SessionExperiment::StartAtClockNow() { data_.startTick = clock_.Now(); }

void SessionExperiment::ResetStores() { data_.ResetStores(); }

void SessionExperiment::DiscardBackupBuffer() {
  // An empty temp working directory leaves the buffer untouched.
  const std::string folder = configuration_.GetTempWorkingDirectory();
  if (!folder.empty()) data_.CleanTempBackupBuffer(folder);
}

void SessionExperiment::RetireBackup() { data_.RetireRunningBackup(); }

std::string SessionExperiment::LastUsedFolder() const { return configuration_.LastUsedExperimentPath; }
void SessionExperiment::SetLastUsedFolder(const std::string& folder) { configuration_.LastUsedExperimentPath = folder; }

}  // namespace ORV::Shell
