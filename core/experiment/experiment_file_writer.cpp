// Saving the experiment to an experiment file.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/backup_files.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/experiment_file.h"
#include "core/experiment/save_journal.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_trace_context.h"
#include "custom_traces/custom_trace_definition.h"
#include "platform/os/text.h"

namespace ORV {
namespace {

// The bytes of a save go straight into the output file; the sink counts them
// and remembers the first failed write.
class FileSink final : public SerializationStream {
 public:
  explicit FileSink(OutputFile& file) : file_(file) {}
  void Write(const void* data, std::size_t size) override {
    if (failed_) return;
    if (!file_.Write(data, size)) {
      failed_ = true;
      return;
    }
    size_ += size;
  }
  const std::uint8_t* Data() const override { return nullptr; }
  std::size_t Size() const override { return size_; }
  bool Failed() const { return failed_; }

 private:
  OutputFile& file_;
  std::size_t size_ = 0;
  bool failed_ = false;
};

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void Report(const std::string& target, const char* what) {
  LogError("Unable to save experiment to file '" + target + "' (" + what + ")");
}

class Progress {
 public:
  explicit Progress(ProgressHook* hook) : hook_(hook) {}
  void BeginStage(const std::string& text, int steps) {
    if (hook_) hook_->BeginStage(text, steps);
  }
  void SetPosition(int position) {
    if (hook_) hook_->SetPosition(position);
  }
  void EndStage() {
    if (hook_) hook_->EndStage();
  }
  void Step() {
    if (hook_) hook_->Step();
  }

 private:
  ProgressHook* hook_;
};

class Writer {
 public:
  // `videos`: the video the file names for each camera ("" none).
  Writer(ExperimentData& data, SerializationStream& out, bool withVideo, const ExperimentFileContext& context,
         const std::array<std::string, kMaxCameras>& videos)
      : data_(data), out_(out), withVideo_(withVideo), context_(context), mode_(data.mode.load()), videos_(videos) {}

  std::uint32_t Offset() const { return static_cast<std::uint32_t>(out_.Size()); }

  void Header(std::size_t cameras, const std::vector<std::string>& names) {
    WriteU16(out_, kExperimentFileVersion);
    WriteU32(out_, context_.productType);
    for (std::size_t i = 0; i < kBlockTableEntries; ++i) WriteU32(out_, 0);
    WriteU32(out_, data_.startTick.load());
    WriteU32(out_, data_.lastSampleTime.load());
    WriteU32(out_, static_cast<std::uint32_t>(cameras));
    data_.Read([&](const ExperimentContents& c) {
      for (std::size_t i = 0; i < cameras; ++i) WriteU32(out_, c.RecordedZoneCount(mode_, i));
      // Title and description are kept within what a reader accepts.
      WriteLengthPrefixedString(out_, c.title);
      WriteLengthPrefixedString(out_, c.description);
      return 0;
    });
    for (std::size_t i = 0; i < cameras; ++i) WriteLengthPrefixedString(out_, i < names.size() ? names[i] : "");
  }

  void Actions() {
    data_.WithStores([&](MarkerStore&, ActionStore& actions) {
      const std::size_t count = actions.Count();
      WriteU32(out_, static_cast<std::uint32_t>(count * 16));
      WriteU32(out_, 16);
      for (std::size_t i = 0; i < count; ++i) {
        const ActionData action = actions.Get(i);
        WriteU32(out_, action.time);
        WriteLengthPrefixedString(out_, action.text);
      }
      return 0;
    });
  }

  void Calculations() {
    data_.Read([&](const ExperimentContents& c) {
      WriteU32(out_, static_cast<std::uint32_t>(c.calculations.size()));
      WriteU32(out_, 80);
      for (const CalculationData& record : c.calculations) WriteCalculationData(out_, record);
      return 0;
    });
  }

  void Markers() {
    data_.WithStores([&](MarkerStore& markers, ActionStore&) {
      const std::size_t count = markers.Count();
      WriteU32(out_, static_cast<std::uint32_t>(count * 16));
      WriteU32(out_, 16);
      for (std::size_t i = 0; i < count; ++i) {
        const MarkerData2 marker = markers.Get(i);
        WriteU32(out_, marker.time);
        WriteLengthPrefixedString(out_, marker.text);
        WriteU32(out_, marker.camera);
      }
      return 0;
    });
  }

  // A fixed-size record block: u32 total, u32 size, the records.
  template <class Record, std::size_t Size, class List, class Serialize>
  void RecordBlock(const List& list, Serialize&& serialize) {
    WriteU32(out_, static_cast<std::uint32_t>(list.size() * Size));
    WriteU32(out_, static_cast<std::uint32_t>(Size));
    Records<Record, Size>(list, serialize);
  }

  // The records alone, written in chunks.
  template <class Record, std::size_t Size, class List, class Serialize>
  void Records(const List& list, Serialize&& serialize) {
    std::vector<std::uint8_t> chunk;
    chunk.reserve(std::min<std::size_t>(list.size(), 4096) * Size);
    std::array<std::uint8_t, Size> raw{};
    for (const Record& record : list) {
      serialize(record, std::span<std::uint8_t, Size>(raw));
      chunk.insert(chunk.end(), raw.begin(), raw.end());
      if (chunk.size() >= 4096 * Size) {
        out_.Write(chunk.data(), chunk.size());
        chunk.clear();
      }
    }
    if (!chunk.empty()) out_.Write(chunk.data(), chunk.size());
  }

  void Flow() {
    data_.Read([&](const ExperimentContents& c) {
      RecordBlock<FMASL1600Data, FMASL1600Data::kSize>(c.flowSamples,
                                                       [](const FMASL1600Data& r, auto out) { r.Serialize(out); });
      return 0;
    });
  }

  void Pressure() {
    data_.Read([&](const ExperimentContents& c) {
      RecordBlock<PMK4xData3, PMK4xData3::kSize>(c.pressureSamples,
                                                 [](const PMK4xData3& r, auto out) { r.Serialize(out); });
      return 0;
    });
  }

  void Zones(std::size_t cameras) {
    data_.Read([&](const ExperimentContents& c) {
      for (std::size_t i = 0; i < cameras; ++i)
        RecordBlock<ZoneData, ZoneData::kStoredSize>(c.zoneData[i],
                                                     [](const ZoneData& r, auto out) { r.Serialize(out); });
      return 0;
    });
  }

  void Microscope(std::size_t cameras) {
    data_.Read([&](const ExperimentContents& c) {
      for (std::size_t i = 0; i < cameras; ++i)
        RecordBlock<MicroscopeData2, MicroscopeData2::kSize>(
            c.microscopeData[i], [](const MicroscopeData2& r, auto out) { r.Serialize(out); });
      return 0;
    });
  }

  // One entry per window; a custom trace's definition follows its entry:
  // that of the trace the window shows, under the identity the experiment
  // holds it by (the one its calculations name it by), else that of the
  // trace the experiment holds under the window's identity. A window of a
  // custom trace that neither holds is stored as a window of no trace.
  // False, with what could not be written in `failure`, when a definition
  // holds a text longer than the file can.
  bool OpenTraces(const std::vector<TraceWindowState>& windows, std::string& failure) {
    VectorSerializationStream block;
    WriteU32(block, static_cast<std::uint32_t>(windows.size()));
    for (const TraceWindowState& w : windows) {
      std::int32_t code = w.traceCode;
      std::shared_ptr<const Traces::CustomTraces> definition;
      if (code >= kFirstCustomTraceIdentity) {
        definition = w.customTrace;
        if (definition) {
          if (const std::int32_t held = data_.IdentityOf(code, definition); held >= 0) code = held;
        } else if (const auto held = data_.FindCustomTrace(code)) {
          definition = held->GetTrace();
        }
        if (!definition) {
          LogWarning("A trace window shows custom trace " + std::to_string(code) +
                     ", which neither it nor the experiment holds; it is saved as a window without a trace");
          code = kTraceNone;
        }
      }
      WriteU32(block, static_cast<std::uint32_t>(code));
      // A window without a camera of its own is stored as camera 0 (the
      // reader refuses cameras outside 0..3). The zone is the one it shows,
      // 1-4, or -1 (as a u32) when it follows none.
      const std::int32_t camera = IsCameraIndex(w.camera) ? w.camera : 0;
      const bool hasZone = static_cast<std::size_t>(camera) < w.zones.size();
      const std::int32_t zone = ShownZoneOf(hasZone ? w.zones[static_cast<std::size_t>(camera)] : kNoZone);
      WriteU32(block, static_cast<std::uint32_t>(camera));
      WriteU32(block, static_cast<std::uint32_t>(zone));
      WriteLE<double>(block, w.visibleStart);
      WriteLE<double>(block, w.visibleEnd);
      if (definition && !WriteCustomTraceDefinition(block, *definition)) {
        failure = "the custom trace \"" + OS::CutToUtf16Units(definition->Name, 64) +
                  "\" of a trace window has a script or another text longer than the " +
                  std::to_string(Traces::kMaxStoredDefinitionTextBytes) + " bytes an experiment file holds";
        return false;
      }
    }
    out_.Write(block.Data(), block.Size());
    return true;
  }

  // One camera's video entry; false (nothing written) when it cannot be made.
  bool VideoEntry(std::size_t camera) {
    struct Entry {
      bool ok = false;
      bool present = false;
      std::string video;
      std::string analysisFile;
      std::vector<AnalysisData> records;
    };
    Entry e = data_.Read([&](const ExperimentContents& c) {
      Entry entry;
      if (mode_ != kModeFile && c.sourceVideoFiles.size() != c.analysisFiles.size()) return entry;
      if (!withVideo_) return entry.ok = true, entry;
      // An opened experiment's cameras after the last one with a video
      // have none.
      if (camera >= c.sourceVideoFiles.size()) return entry.ok = mode_ == kModeFile, entry;
      entry.ok = entry.present = true;
      if (mode_ == kModeFile)
        entry.records.assign(c.analysisData[camera].begin(), c.analysisData[camera].end());
      else
        entry.analysisFile = c.analysisFiles[camera];
      return entry;
    });
    if (!e.ok) return false;
    if (!e.present || camera >= kMaxCameras || videos_[camera].empty()) {
      WriteU32(out_, 0);
      return true;
    }
    e.video = videos_[camera];
    // A live camera's analysis records are in its analysis file.
    if (!e.analysisFile.empty())
      ForEachRecord<AnalysisData::kSize>(e.analysisFile,
                                         [&](auto raw) { e.records.push_back(AnalysisData::Parse(raw)); });
    WriteU32(out_, 1);
    WriteLengthPrefixedString(out_, e.video);
    WriteU32(out_, static_cast<std::uint32_t>(e.records.size() * AnalysisData::kSize));
    Records<AnalysisData, AnalysisData::kSize>(e.records, [](const AnalysisData& r, auto out) { r.Serialize(out); });
    return true;
  }

  bool IndexImages() {
    return data_.Read([&](const ExperimentContents& c) {
      WriteU32(out_, static_cast<std::uint32_t>(c.indexImages.size()));
      for (const ImageIndexRecord& record : c.indexImages)
        if (!WriteImageIndexRecord(out_, record)) return false;
      return true;
    });
  }

  void ClockSegments() {
    RelativeTime::RelativeTime& clock = *context_.clock;
    auto lock = clock.Lock();
    ClockSegmentStore& store = clock.Store();
    WriteU32(out_, static_cast<std::uint32_t>(store.Count()));
    for (std::size_t i = 0; i < store.Count(); ++i) WriteClockSegment(out_, store.Get(i));
  }

  // The calibration the experiment's records were measured with: the
  // magnification, then the scales of cameras 1 to 4.
  void Calibration() {
    WriteLE<std::uint64_t>(out_, 20);
    for (const float value : data_.configuration->ExperimentCalibrationBlock()) WriteLE<float>(out_, value);
  }

 private:
  ExperimentData& data_;
  SerializationStream& out_;
  bool withVideo_;
  const ExperimentFileContext& context_;
  std::uint32_t mode_;
  const std::array<std::string, kMaxCameras>& videos_;
};

// A copy of a video saved beside the experiment file: "<name>_<n>.avi", or
// "<name>_<n> (<k>).avi" when that is taken.
std::string SavedVideoName(const std::string& baseName, std::size_t camera, int k) {
  std::string name = baseName + "_" + std::to_string(camera);
  if (k > 1) name += " (" + std::to_string(k) + ")";
  return name + ".avi";
}

// Whether `name` is one a save of the experiment `baseName` gives camera
// `camera`'s video.
bool IsSavedVideoName(const std::string& name, const std::string& baseName, std::size_t camera) {
  const std::string head = baseName + "_" + std::to_string(camera);
  if (name == head + ".avi") return true;
  if (name.size() < head.size() + 8 || name.compare(0, head.size() + 2, head + " (") != 0 ||
      name.compare(name.size() - 5, 5, ").avi") != 0)
    return false;
  const std::string k = name.substr(head.size() + 2, name.size() - head.size() - 7);
  return !k.empty() && k.size() <= 4 && std::all_of(k.begin(), k.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What a save does with the videos.
struct VideoPlan {
  std::array<std::string, kMaxCameras> videos;              // what the file names per camera ("" none)
  std::vector<std::pair<std::string, std::string>> copies;  // (video, copy) to make
  SaveJournal journal;                                      // the copies and the videos they replace
};

// The videos of the new file. A camera whose video lies beside the target
// already (the file in place names it, or it has the camera's first name)
// keeps it; the others' videos are copied under names that neither exist
// nor are named by the file in place. A video of the file in place that
// lies beside it under a name a save gives is replaced (it goes once the new
// file is in place) when its camera gets a copy, or when the experiment
// saved is a collection, not the one opened from a file. A camera
// whose video is not there is saved without one: a live camera whose
// recording never began (refused for want of disk space), and a camera of an
// opened experiment whose video file is gone, which is also listed in
// `leftOut` for the user with the analysis records of its frames, which go
// with the video. Nothing when no free name is found, and then
// `failure` says so in words.
std::optional<VideoPlan> PlanVideos(ExperimentData& data, const std::string& targetPath, const std::string& fileName,
                                    bool withVideo, ExperimentFileSystem& files, std::vector<std::string>* leftOut,
                                    std::string& failure) {
  const std::uint32_t mode = data.mode.load();
  std::string baseName;
  const std::size_t ext = fileName.find(".tvx");
  if (withVideo && ext != std::string::npos && ext > 0) baseName = fileName.substr(0, ext);

  // An opened experiment's videos, one per camera up to the last camera
  // that names one ("" for a camera without).
  const std::vector<std::string> sources = data.Update([&](ExperimentContents& c) {
    if (mode == kModeFile && c.sourceVideoFiles.empty()) {
      std::size_t named = 0;
      for (std::size_t i = 0; i < kMaxCameras; ++i)
        if (c.videoFiles[i].size() > 5) named = i + 1;
      for (std::size_t i = 0; i < named; ++i)
        c.sourceVideoFiles.push_back(c.videoFiles[i].size() > 5 ? c.videoFiles[i] : std::string());
    }
    return c.sourceVideoFiles;
  });
  VideoPlan plan;
  plan.journal.target = targetPath;
  const std::string folder = FolderOf(targetPath);
  const std::vector<std::string> inPlace = NamedVideos(targetPath, files).value_or(std::vector<std::string>{});
  const auto isNamed = [&](const std::string& path) {
    return std::find(inPlace.begin(), inPlace.end(), path) != inPlace.end();
  };
  std::array<bool, kMaxCameras> copied{};
  // Without video the file names none, and no copy is made.
  const std::size_t cameras = withVideo ? std::min<std::size_t>(sources.size(), kMaxCameras) : 0;
  for (std::size_t i = 0; i < cameras; ++i) {
    const std::string& source = sources[i];
    if (source.empty() || !files.Exists(source)) {
      const std::string camera = "Camera " + std::to_string(i + 1);
      if (mode != kModeFile) {
        LogError(camera + ": no video was recorded; the experiment is saved without it");
      } else if (!source.empty()) {
        // The analysis records of the video's frames go with it: the file
        // holds them in the video's entry.
        const std::size_t records = data.Read([i](const ExperimentContents& c) { return c.analysisData[i].size(); });
        LogError(camera + ": the video '" + source + "' is missing; the experiment is saved without it" +
                 (records > 0 ? " and its " + std::to_string(records) + " analysis records" : std::string()));
        if (leftOut) {
          std::string part = "the video of camera " + std::to_string(i + 1) + ", \"" + source + "\"";
          if (records > 0) part += ", and the analysis records of its " + std::to_string(records) + " frames";
          leftOut->push_back(std::move(part));
        }
      }
      continue;
    }
    const std::string first = folder + SavedVideoName(baseName, i, 1);
    if (files.SameFile(source, first)) {
      plan.videos[i] = first;
      continue;
    }
    const auto kept = std::find_if(inPlace.begin(), inPlace.end(),
                                   [&](const std::string& video) { return files.SameFile(source, video); });
    if (kept != inPlace.end()) {
      plan.videos[i] = *kept;
      continue;
    }
    for (int k = 1; k < 10000 && plan.videos[i].empty(); ++k) {
      const std::string name = folder + SavedVideoName(baseName, i, k);
      const bool taken = files.Exists(name) || isNamed(name) ||
                         std::find(plan.videos.begin(), plan.videos.end(), name) != plan.videos.end();
      if (!taken) plan.videos[i] = name;
    }
    if (plan.videos[i].empty()) {
      LogError("Camera " + std::to_string(i + 1) + ": no free name for the video beside '" + targetPath + "'");
      failure = "no free name was found beside it for the copy of camera " + std::to_string(i + 1) + "'s video";
      return std::nullopt;
    }
    plan.copies.emplace_back(source, plan.videos[i]);
    plan.journal.made.push_back(plan.videos[i]);
    copied[i] = true;
  }
  // The videos the file in place names beside it under the names a save of
  // it gives go with it: those of cameras that get copies, and all of them
  // when another experiment than the one opened from a file replaces it (a
  // collection); a video the new file names stays.
  const std::string ownName = ext != std::string::npos && ext > 0 ? fileName.substr(0, ext) : std::string();
  for (std::size_t i = 0; i < inPlace.size() && i < kMaxCameras; ++i) {
    const std::string& old = inPlace[i];
    if (old.empty() || !(copied[i] || mode != kModeFile)) continue;
    if (FolderOf(old) != folder || !IsSavedVideoName(old.substr(folder.size()), ownName, i)) continue;
    const bool named = std::any_of(plan.videos.begin(), plan.videos.end(), [&](const std::string& video) {
      return video == old || files.SameFile(video, old);
    });
    if (!named) plan.journal.replaced.push_back(old);
  }
  return plan;
}

// Makes the plan's copies; false when one failed.
bool CopyVideos(const VideoPlan& plan, ExperimentFileSystem& files, Progress& progress) {
  if (plan.copies.empty()) return true;
  progress.BeginStage("Handling video file(s)...", static_cast<int>(plan.copies.size()));
  for (const auto& [from, to] : plan.copies) {
    progress.BeginStage("Copying video file...", 100);
    const bool copied = files.Copy(from, to, [&](std::uint64_t done, std::uint64_t total) {
      if (total > 0) progress.SetPosition(static_cast<int>(done * 100 / total));
    });
    progress.EndStage();
    if (!copied) {
      progress.EndStage();
      return false;
    }
    progress.Step();
  }
  progress.EndStage();
  return true;
}

// Writes the experiment's blocks after the header, each where the table of
// blocks says, and fills the table. False (with the words for the log in
// `what`) when a block could not be written.
bool WriteBlocks(Writer& writer, FileSink& sink, std::size_t cameras, const std::vector<TraceWindowState>& windows,
                 Progress& progress, std::array<std::uint32_t, kBlocksUsed>& table, const std::string& targetPath,
                 std::string& failure, const char*& what) {
  const auto block = [&](std::size_t slot, auto&& write) {
    table[slot] = writer.Offset();
    write();
    progress.Step();
  };
  block(kActionsSlot, [&] { writer.Actions(); });
  block(kCalculationsSlot, [&] { writer.Calculations(); });
  block(kMarkersSlot, [&] { writer.Markers(); });
  block(kFlowSlot, [&] { writer.Flow(); });
  block(kPressureSlot, [&] { writer.Pressure(); });
  block(kZonesSlot, [&] { writer.Zones(cameras); });
  block(kMicroscopeSlot, [&] { writer.Microscope(cameras); });
  table[kOpenTracesSlot] = writer.Offset();
  if (!writer.OpenTraces(windows, failure)) {
    what = "unable to export open traces data";
    return false;
  }
  progress.Step();
  // Every camera gets an entry: after a failed one the rest are empty.
  block(kVideosSlot, [&] {
    bool videoFailed = false;
    for (std::size_t camera = 0; camera < cameras; ++camera) {
      if (!videoFailed && writer.VideoEntry(camera)) continue;
      if (!videoFailed) Report(targetPath, "unable to export video file data");
      videoFailed = true;
      WriteU32(sink, 0);
    }
  });
  table[kImageIndexSlot] = writer.Offset();
  if (!writer.IndexImages()) {
    what = "save file failed";
    return false;
  }
  progress.Step();
  block(kClockSegmentsSlot, [&] { writer.ClockSegments(); });
  block(kCalibrationSlot, [&] { writer.Calibration(); });
  if (sink.Failed()) {
    what = "save file failed";
    return false;
  }
  return true;
}

}  // namespace

bool SaveExperiment(ExperimentData& data, const std::string& targetPath, const std::string& fileName, bool withVideo,
                    const std::vector<TraceWindowState>& windows, const ExperimentFileContext& context) {
  ExperimentFileSystem& files = FileSystemOf(context);
  if (context.error) *context.error = 0;
  if (context.failure) context.failure->clear();
  // The reason for the failure, for the caller's message: the words of one
  // that is not the file system's, else the file system's.
  std::string failure;
  const auto noteError = [&] {
    if (!failure.empty()) {
      if (context.failure) *context.failure = failure;
    } else if (context.error) {
      *context.error = files.LastError();
    }
  };
  Progress progress(context.progress);
  progress.SetPosition(0);
  progress.BeginStage("Saving experiment...", 16);

  // A save cut short before is finished or undone first.
  if (!context.saveJournal.empty() && !FinishInterruptedSave(context.saveJournal, files)) {
    LogWarning("An earlier save cut short could not be finished; what it left beside its file stays");
  }

  // 1. The videos: which go with the file, under which names, copied
  // beside the target (the copies listed in a journal should the save be
  // cut short).
  if (context.leftOut) context.leftOut->clear();
  const std::optional<VideoPlan> plan =
      PlanVideos(data, targetPath, fileName, withVideo, files, context.leftOut, failure);
  if (!plan) {
    noteError();
    Report(targetPath, "unable to export video file data");
    return false;
  }
  const bool journaled =
      !context.saveJournal.empty() && !(plan->journal.made.empty() && plan->journal.replaced.empty());
  if (journaled && !WriteSaveJournal(context.saveJournal, plan->journal)) {
    LogWarning("The journal of the save to '" + targetPath + "' cannot be written to '" + context.saveJournal +
               "'; should the save be cut short, its copies stay");
  }
  // Ends the save, done or not: of the copies and replaced videos, those the
  // file in place does not name go.
  const auto settle = [&] {
    std::error_code ec;
    if (SettleSave(plan->journal, files) && journaled) std::filesystem::remove(context.saveJournal, ec);
  };
  if (!CopyVideos(*plan, files, progress)) {
    noteError();
    Report(targetPath, "unable to export video file data");
    settle();
    return false;
  }

  // 2. The file, written beside the target: its header, its blocks, then
  // the table of blocks.
  progress.Step();
  std::unique_ptr<OutputFile> file = files.CreateReplacement(targetPath);
  if (!file) {
    noteError();
    Report(targetPath, "save file failed");
    settle();
    return false;
  }
  // Ends a failed save: the temporary file and the copies go, the target
  // stays as it was.
  const auto fail = [&](const char* what) {
    noteError();
    if (what) Report(targetPath, what);
    file.reset();
    settle();
    return false;
  };
  FileSink sink(*file);
  Writer writer(data, sink, withVideo, context, plan->videos);
  const std::uint32_t mode = data.mode.load();
  const auto [cameras, names] = data.Read([mode](const ExperimentContents& c) {
    const std::size_t n = c.CameraCount(mode);
    std::vector<std::string> list = mode == kModeFile ? c.fileCameraNames : c.cameraLabels;
    list.resize(std::min(list.size(), n));
    return std::pair{n, list};
  });
  writer.Header(cameras, names);
  progress.Step();
  std::array<std::uint32_t, kBlocksUsed> table{};
  const char* what = nullptr;
  if (!WriteBlocks(writer, sink, cameras, windows, progress, table, targetPath, failure, what)) return fail(what);
  std::array<std::uint8_t, kBlocksUsed * 4> tableBytes{};
  for (std::size_t k = 0; k < kBlocksUsed; ++k) Bytes::PutLE<std::uint32_t>(tableBytes.data() + k * 4, table[k]);
  if (!file->WriteAt(6, tableBytes.data(), tableBytes.size()) || !file->Commit()) return fail("save file failed");

  // 3. The new file takes the target's place; the videos it replaced go,
  // and the record names the videos as saved.
  if (!file->Replace()) return fail(nullptr);
  file.reset();
  settle();
  data.Update([&](ExperimentContents& c) {
    for (std::size_t i = 0; i < kMaxCameras; ++i)
      if (!plan->videos[i].empty()) c.videoFiles[i] = plan->videos[i];
    return 0;
  });
  progress.Step();
  progress.EndStage();
  data.modified = false;
  return true;
}

}  // namespace ORV
