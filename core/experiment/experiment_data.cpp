#include "core/experiment/experiment_data.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/base/paths.h"
#include "core/base/trace_kinds.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_trace_context.h"
#include "platform/os/tick_source.h"

namespace ORV {

namespace {

constexpr const char* kVideoEntry = "Video";

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void RemoveAll(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

template <class Record, std::size_t Size, class Write>
void AppendRecords(RecordFileStream& stream, std::span<const Record> records, Write write) {
  if (records.empty() || !stream.IsOpen()) return;
  std::vector<std::uint8_t> bytes(records.size() * Size);
  for (std::size_t i = 0; i < records.size(); ++i)
    write(records[i], std::span<std::uint8_t, Size>(bytes.data() + i * Size, Size));
  stream.Append(bytes);
}

// Whether experiment time `a` comes after `b`: the clock counts u32
// milliseconds and wraps, so the later of two times close together is the
// one a positive difference leads to.
bool IsLater(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

}  // namespace

std::size_t ExperimentContents::CameraCount(std::uint32_t mode) const {
  const std::size_t n = mode == kModeFile ? fileCameraNames.size() : cameraNames.size();
  return std::min<std::size_t>(n, kMaxCameras);
}

std::uint32_t ExperimentContents::RecordedZoneCount(std::uint32_t mode, std::size_t camera) const {
  if (camera >= static_cast<std::size_t>(kMaxCameras)) return 0;
  const RecordList<ZoneData>& records = zoneData[camera];
  if (mode == kModeFile || records.empty()) return zoneCount[camera];
  int most = 0;
  for (const ZoneData& record : records) most = std::max(most, record.ZonesHeld());
  return static_cast<std::uint32_t>(most);
}

ExperimentData::ExperimentData(Configuration& configuration, RelativeTime::Interface& clock)
    : configuration(&configuration), clock_(&clock), dataPad_([this](std::int32_t method) {
        if (hooks_ != nullptr) hooks_->ExportToDataSheet(method);
      }) {
  const std::uint32_t now = OS::GetTickCount();
  startTick = now;
  lastSampleTime = now;
  lastIndexImageTime = now;
  Clear();
  InitCustomTraces();
}

ExperimentData::~ExperimentData() = default;

RelativeTime::Interface& ExperimentData::Clock() const { return *clock_; }

template <class Consumer, class Call>
void ExperimentData::Notify(const std::vector<Consumer*>& list, Call&& call) {
  std::shared_lock lock(consumerLock_);
  for (Consumer* consumer : list) call(*consumer);
}

// ---- stores ----

bool ExperimentData::OpenStores(const std::string& folder) {
  std::lock_guard lock(storeLock_);
  markers_.Close();
  actions_.Close();
  markers_.SetPath(JoinPath(folder, kMarkerStoreName));
  actions_.SetPath(JoinPath(folder, kActionStoreName));
  const bool markersOpen = markers_.Open();
  const bool actionsOpen = actions_.Open();
  // Without its file (a full disk) a store keeps the experiment's records
  // in memory: none is lost.
  if (!markersOpen) markers_.OpenInMemory();
  if (!actionsOpen) actions_.OpenInMemory();
  return markersOpen && actionsOpen;
}

void ExperimentData::CloseStores() {
  std::lock_guard lock(storeLock_);
  markers_.Close();
  actions_.Close();
}

std::size_t ExperimentData::MarkerCount() const {
  std::lock_guard lock(storeLock_);
  return markers_.Count();
}

MarkerData2 ExperimentData::GetMarker(std::size_t position) const {
  std::lock_guard lock(storeLock_);
  MarkerData2 marker = markers_.Get(position);
  if (position < markers_.Count()) marker.id = markers_.Keys()[position];
  return marker;
}

std::vector<std::uint32_t> ExperimentData::MarkerIds() const {
  std::lock_guard lock(storeLock_);
  return markers_.Keys();
}

int ExperimentData::BackupError(std::string* path) const {
  if (const int error = streams_.Error(path); error != 0) return error;
  std::lock_guard lock(storeLock_);
  const std::array<const LmdbStoreCore*, 2> stores{&markers_, &actions_};
  for (const LmdbStoreCore* store : stores) {
    if (store->DiskError() == 0) continue;
    if (path) *path = store->Path();
    return store->DiskError();
  }
  return 0;
}

// ---- receivers ----

template <class Consumer>
void ExperimentData::ChangeList(std::vector<Consumer*>& list, Consumer* consumer, bool add) {
  std::unique_lock lock(consumerLock_);
  if (add)
    AddOnce(list, consumer);
  else
    RemoveAll(list, consumer);
}

void ExperimentData::AddImageAnalysisConsumer(ImageAnalysisConsumer* c) {
  ChangeList(imageAnalysisConsumers_, c, true);
}
void ExperimentData::RemoveImageAnalysisConsumer(ImageAnalysisConsumer* c) {
  ChangeList(imageAnalysisConsumers_, c, false);
}
void ExperimentData::AddPressureConsumer(PressureDataConsumer* c) { ChangeList(pressureConsumers_, c, true); }
void ExperimentData::RemovePressureConsumer(PressureDataConsumer* c) { ChangeList(pressureConsumers_, c, false); }
void ExperimentData::AddFlowConsumer(FlowDataConsumer* c) { ChangeList(flowConsumers_, c, true); }
void ExperimentData::RemoveFlowConsumer(FlowDataConsumer* c) { ChangeList(flowConsumers_, c, false); }
void ExperimentData::AddMicroscopeConsumer(MicroscopeDataConsumer* c) { ChangeList(microscopeConsumers_, c, true); }
void ExperimentData::RemoveMicroscopeConsumer(MicroscopeDataConsumer* c) { ChangeList(microscopeConsumers_, c, false); }

template <class Consumer>
ScopedRegistration ExperimentData::Register(std::vector<Consumer*>& list, Consumer* consumer) {
  ChangeList(list, consumer, true);
  return ScopedRegistration([this, &list, consumer] { ChangeList(list, consumer, false); });
}

ScopedRegistration ExperimentData::RegisterImageAnalysisConsumer(ImageAnalysisConsumer* c) {
  return Register(imageAnalysisConsumers_, c);
}
ScopedRegistration ExperimentData::RegisterPressureConsumer(PressureDataConsumer* c) {
  return Register(pressureConsumers_, c);
}
ScopedRegistration ExperimentData::RegisterFlowConsumer(FlowDataConsumer* c) { return Register(flowConsumers_, c); }
ScopedRegistration ExperimentData::RegisterPressureReadingConsumer(PressureDataConsumer* c) {
  return Register(pressureReadingConsumers_, c);
}
ScopedRegistration ExperimentData::RegisterFlowReadingConsumer(FlowDataConsumer* c) {
  return Register(flowReadingConsumers_, c);
}
ScopedRegistration ExperimentData::RegisterMicroscopeConsumer(MicroscopeDataConsumer* c) {
  return Register(microscopeConsumers_, c);
}

void ExperimentData::ForEachImageAnalysisConsumer(const std::function<void(ImageAnalysisConsumer&)>& f) {
  Notify(imageAnalysisConsumers_, f);
}

// ---- data ----

void ExperimentData::Clear() {
  Update([this](ExperimentContents& c) {
    for (int camera = 0; camera < kMaxCameras; ++camera) {
      c.zoneData[camera].clear();
      c.microscopeData[camera].clear();
      c.analysisData[camera].clear();
      c.videoFiles[camera].clear();
    }
    c.fileCameraNames.clear();
    c.sourceVideoFiles.clear();
    c.analysisFiles.clear();
    c.flowSamples.clear();
    c.pressureSamples.clear();
    c.calculations.clear();
    c.indexImages.clear();
    c.title.clear();
    c.name.clear();
    c.filePath.clear();
    c.description.clear();
    sampleStored_ = false;
    // A video file's camera whose playback ended goes with the data it
    // recorded.
    if (videoEntryEnded_) DropVideoEntries(c);
    return 0;
  });
  {
    std::lock_guard lock(storeLock_);
    actions_.Reset();
    markers_.Reset();
  }
  dataPad_.Clear();
  // The experiment's calibration goes with it, and the backup takes no more
  // of its rows.
  configuration->ExperimentValues.fill(-1.0f);
  streams_.CloseRowStreams();
  videoEnabled = false;
  modified = false;
  // No sample yet: the last sample time is the start.
  lastSampleTime = startTick.load();
  RemoveRetiredBackup();
}

void ExperimentData::SetVideoEnabled(bool on) {
  videoEnabled = on;
  // The data a video file's camera recorded are that camera's until the
  // record is cleared, whatever the playback does meanwhile; a camera that
  // recorded nothing (a collection of the instruments alone) goes.
  const bool keep = !on && mode != kModeFile;
  Update([&](ExperimentContents& c) {
    const bool recorded = keep && (!c.zoneData[0].empty() || !c.microscopeData[0].empty());
    videoEntryEnded_ = !on;
    if (on) {
      if (c.cameraNames.empty()) {
        c.cameraNames.emplace_back(kVideoEntry);
        c.cameraLabels.emplace_back(kVideoEntry);
      }
    } else if (!recorded) {
      DropVideoEntries(c);
    }
    return 0;
  });
}

void ExperimentData::DropVideoEntries(ExperimentContents& c) {
  std::erase(c.cameraNames, kVideoEntry);
  std::erase(c.cameraLabels, kVideoEntry);
  videoEntryEnded_ = false;
}

bool ExperimentData::OnRecordTime(std::uint32_t m) const { return m != kModeFile && Clock().IsRunning(); }

void ExperimentData::AddZoneDataBatch(ZoneDataBatch batch, int camera) {
  batch.FreeItems();
  const std::uint32_t m = mode;
  const std::span<const ZoneData> entries = batch.Entries();
  if (!OnRecordTime(m) || entries.empty() || !IsCameraIndex(camera)) return;
  for (ZoneData& e : batch.entries) e.zoneCount = e.ZonesHeld();

  if (m == kModeLive) {
    Update([&](ExperimentContents& c) {
      c.zoneData[camera].insert(c.zoneData[camera].end(), entries.begin(), entries.end());
      c.zoneCount[camera] = static_cast<std::uint32_t>(entries.back().zoneCount);
      for (const ZoneData& e : entries) NoteSampleTime(e.time);
      return 0;
    });
    AppendRecords<ZoneData, ZoneData::kStoredSize>(streams_.zone[camera], entries,
                                                   [](const ZoneData& z, auto out) { z.Serialize(out); });
    modified = true;
  }
  Notify(imageAnalysisConsumers_, [&](ImageAnalysisConsumer& consumer) {
    for (const ZoneData& e : entries) {
      for (int zone = 0; zone < e.zoneCount; ++zone) {
        consumer.OnZoneValue(e.time, zone, e.outerLeft[zone], e.outerRight[zone], e.innerLeft[zone], e.innerRight[zone],
                             camera);
      }
    }
  });
}

// A reading is the live program's and the record's: the reading receivers
// (the instrument panes, the status bar's instrument time through them) and
// the record's newest pressure (the sequencer's waits, the task dialog) take
// every one, in every mode and whatever the clock does for the record. The
// record and the receivers that show it (the trace views) take it only where
// it has a place on the record's time: while the clock runs and no file is
// shown; it is stored while a collection records.
void ExperimentData::AddPressureSample(PMK4xData3& sample) {
  const std::uint32_t m = mode;
  const bool recorded = OnRecordTime(m);
  const bool store = m == kModeLive && recorded && InCollection(sample.time);
  Update([&](ExperimentContents& c) {
    if (m != kModeFile && !c.zoneData[0].empty()) sample.index = static_cast<std::int32_t>(c.zoneData[0].size() - 1);
    c.lastPressure = sample;
    if (store) {
      c.pressureSamples.push_back(sample);
      NoteSampleTime(sample.time);
    }
    return 0;
  });
  if (store) {
    AppendRecords<PMK4xData3, PMK4xData3::kSize>(streams_.pressure, std::span(&sample, 1),
                                                 [](const PMK4xData3& s, auto out) { s.Serialize(out); });
    modified = true;
  }
  Notify(pressureReadingConsumers_, [&](PressureDataConsumer& consumer) { consumer.OnPressureData(sample); });
  if (recorded) Notify(pressureConsumers_, [&](PressureDataConsumer& consumer) { consumer.OnPressureData(sample); });
}

void ExperimentData::AddFlowSample(FMASL1600Data& sample) {
  const std::uint32_t m = mode;
  const bool recorded = OnRecordTime(m);
  const bool store = m == kModeLive && recorded && InCollection(sample.time);
  Update([&](ExperimentContents& c) {
    if (m != kModeFile && !c.zoneData[0].empty()) sample.index = static_cast<std::int32_t>(c.zoneData[0].size() - 1);
    if (store) {
      c.flowSamples.push_back(sample);
      NoteSampleTime(sample.time);
    }
    return 0;
  });
  if (store) {
    AppendRecords<FMASL1600Data, FMASL1600Data::kSize>(streams_.flow, std::span(&sample, 1),
                                                       [](const FMASL1600Data& s, auto out) { s.Serialize(out); });
    modified = true;
  }
  Notify(flowReadingConsumers_, [&](FlowDataConsumer& consumer) { consumer.OnFlowData(sample); });
  if (recorded) Notify(flowConsumers_, [&](FlowDataConsumer& consumer) { consumer.OnFlowData(sample); });
}

void ExperimentData::AddMicroscopeSample(MicroscopeData2& record, int camera) {
  const std::uint32_t m = mode;
  if (!OnRecordTime(m) || !IsCameraIndex(camera)) return;
  if (m == kModeLive && InCollection(record.time)) {
    Update([&](ExperimentContents& c) {
      c.microscopeData[camera].push_back(record);
      NoteSampleTime(record.time);
      return 0;
    });
    AppendRecords<MicroscopeData2, MicroscopeData2::kShortSize>(
        streams_.microscope[camera], std::span(&record, 1),
        [](const MicroscopeData2& r, auto out) { r.SerializeShort(out); });
    modified = true;
  }
  const MicroscopeSample sample = record.ToSample();
  Notify(microscopeConsumers_, [&](MicroscopeDataConsumer& consumer) { consumer.OnMicroscopeData(sample); });
}

// ---- markers ----

std::vector<std::uint32_t> ExperimentData::MarkerCameras(int camera) const {
  if (camera >= kMaxCameras) return {};
  if (camera >= 0) return {static_cast<std::uint32_t>(camera)};
  const std::uint32_t m = mode;
  const std::size_t n = Read([m](const ExperimentContents& c) { return c.CameraCount(m); });
  std::vector<std::uint32_t> cameras(n);
  for (std::size_t i = 0; i < n; ++i) cameras[i] = static_cast<std::uint32_t>(i);
  return cameras;
}

void ExperimentData::AddMarker(std::string_view text, std::uint32_t time, int camera) {
  if (camera >= kMaxCameras) {
    LogError("ExperimentData::AddMarker() - no camera " + std::to_string(camera) + ", marker not added");
    return;
  }
  AddMarkerCopies(text, MarkerTimeInside(time), MarkerCameras(camera));
}

std::vector<MarkerData2> ExperimentData::AddMarkerCopies(std::string_view text, std::uint32_t time,
                                                         const std::vector<std::uint32_t>& cameras) {
  std::vector<MarkerData2> added;
  int failure = 0;
  {
    std::lock_guard lock(storeLock_);
    for (std::uint32_t c : cameras) {
      MarkerData2 marker{std::string(text), time, c, time};
      const std::size_t position = markers_.Count();
      const int rc = markers_.Put(position, marker, false);
      if (rc == 0)
        marker.id = markers_.Keys()[position];
      else
        failure = rc;
      added.push_back(std::move(marker));
    }
  }
  if (failure != 0) {
    LogError("ExperimentData::AddMarker() - unable to store marker '" + std::string(text) + "' (error " +
             std::to_string(failure) + ")");
  }
  if (mode == kModeLive) {
    // Under the stores' lock, as a rewrite of the streams takes them.
    std::lock_guard lock(storeLock_);
    bool streamed = false;
    for (const MarkerData2& marker : added) {
      if (marker.camera >= streams_.marker.size() || !streams_.marker[marker.camera].IsOpen()) continue;
      RecordFileStream& stream = streams_.marker[marker.camera];
      VectorSerializationStream bytes;
      WriteMarkerStreamRecord(bytes, marker);
      stream.Append(bytes.Bytes());
      streamed = true;
    }
    // A marker is a moment the user cares about: everything up to it goes
    // to disk now.
    if (streamed) streams_.FlushAll();
  }
  if (!added.empty()) modified = true;
  Notify(imageAnalysisConsumers_, [&](ImageAnalysisConsumer& consumer) {
    for (const MarkerData2& marker : added) consumer.OnMarkerAdded(marker);
  });
  if (hooks_ != nullptr) hooks_->AddAction(time, std::string(text));
  return added;
}

void ExperimentData::AddMarkerNow(std::string_view text, int camera) {
  // An experiment shown from a file (or an imported backup) ended when it
  // was recorded; the clock's time now lies outside it, and differs from one
  // run of the program to the next. What is marked on it goes to its end.
  const std::uint32_t time = mode == kModeFile ? lastSampleTime.load() : Clock().Now();
  AddMarker(text, time, camera);
}

std::uint32_t ExperimentData::MarkerTimeInside(std::uint32_t time) const {
  if (mode != kModeFile) return time;
  // Times of the experiment clock, which may wrap: compared by their
  // distance from the start.
  const std::uint32_t start = startTick, last = lastSampleTime;
  const std::uint32_t end = static_cast<std::int32_t>(last - start) > 0 ? last : start;
  if (static_cast<std::int32_t>(time - start) < 0) return start;
  if (static_cast<std::int32_t>(time - end) > 0) return end;
  return time;
}

std::vector<std::size_t> ExperimentData::CopiesOf(std::uint32_t time, std::string_view text) const {
  std::vector<std::size_t> found;
  for (std::size_t at = 0; at < markers_.Count(); ++at) {
    const MarkerData2 marker = markers_.Get(at);
    if (marker.time == time && marker.text == text) found.push_back(at);
  }
  return found;
}

std::optional<std::size_t> ExperimentData::ActionOf(std::uint32_t time, std::string_view text) const {
  for (std::size_t at = 0; at < actions_.Count(); ++at) {
    const ActionData action = actions_.Get(at);
    if (action.time == time && action.text == text) return at;
  }
  return std::nullopt;
}

std::vector<std::uint32_t> ExperimentData::RenameMarker(std::uint32_t time, const std::string& text,
                                                        const std::string& newText) {
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard lock(storeLock_);
    if (const std::optional<std::size_t> at = ActionOf(time, text)) {
      ActionData action = actions_.Get(*at);
      action.text = newText;
      actions_.Put(*at, action, true);
    }
    for (const std::size_t at : CopiesOf(time, text)) {
      MarkerData2 marker = markers_.Get(at);
      marker.text = newText;
      markers_.Put(at, marker, true);
      ids.push_back(markers_.Keys()[at]);
    }
  }
  RewriteMarkerStreams();
  modified = true;
  return ids;
}

std::vector<std::uint32_t> ExperimentData::DeleteMarker(std::uint32_t time, const std::string& text) {
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard lock(storeLock_);
    for (const std::size_t at : CopiesOf(time, text)) ids.push_back(markers_.Keys()[at]);
    for (const std::uint32_t id : ids) markers_.Delete(id);
    if (const std::optional<std::size_t> at = ActionOf(time, text)) actions_.Delete(actions_.Keys()[*at]);
  }
  RewriteMarkerStreams();
  Notify(imageAnalysisConsumers_, [&](ImageAnalysisConsumer& consumer) {
    for (const std::uint32_t id : ids) consumer.OnMarkerRemoved(id);
  });
  modified = true;
  return ids;
}

bool ExperimentData::MoveMarker(std::uint32_t markerId, std::uint32_t time) {
  MarkerData2 marker;
  std::vector<std::uint32_t> cameras;
  {
    std::lock_guard lock(storeLock_);
    if (!markers_.IsOpen()) return false;
    const std::vector<std::uint32_t>& keys = markers_.Keys();
    const auto it = std::find(keys.begin(), keys.end(), markerId);
    if (it == keys.end()) return false;
    marker = markers_.Get(static_cast<std::size_t>(it - keys.begin()));
    for (const std::size_t at : CopiesOf(marker.time, marker.text)) cameras.push_back(markers_.Get(at).camera);
  }
  time = MarkerTimeInside(time);
  if (time == marker.time) return true;
  // At its new time first, so that a failure in between keeps the marker
  // at one of the two; then its copies and its action at the old time go.
  AddMarkerCopies(marker.text, time, cameras);
  std::vector<std::uint32_t> old;
  {
    std::lock_guard lock(storeLock_);
    for (const std::size_t at : CopiesOf(marker.time, marker.text)) old.push_back(markers_.Keys()[at]);
    for (const std::uint32_t id : old) markers_.Delete(id);
    if (const std::optional<std::size_t> at = ActionOf(marker.time, marker.text)) actions_.Delete(actions_.Keys()[*at]);
  }
  RewriteMarkerStreams();
  Notify(imageAnalysisConsumers_, [&](ImageAnalysisConsumer& consumer) {
    for (const std::uint32_t id : old) consumer.OnMarkerRemoved(id);
  });
  if (ActionViewRows* rows = hooks_ != nullptr ? hooks_->ActionView() : nullptr) {
    for (std::size_t row = 0; row < rows->RowCount(); ++row) {
      if (rows->RowTime(row) == marker.time && rows->RowText(row) == marker.text) {
        rows->DeleteRow(row);
        break;
      }
    }
  }
  modified = true;
  return true;
}

void ExperimentData::DeleteEveryMarkerAndAction() {
  std::vector<std::uint32_t> ids;
  {
    std::lock_guard lock(storeLock_);
    ids = markers_.Keys();
    for (const std::uint32_t id : ids) markers_.Delete(id);
    actions_.Reset();
  }
  RewriteMarkerStreams();
  Notify(imageAnalysisConsumers_, [&](ImageAnalysisConsumer& consumer) {
    for (const std::uint32_t id : ids) consumer.OnMarkerRemoved(id);
  });
  modified = true;
}

std::string ExperimentData::FindMarkerText(double seconds, std::uint32_t camera) const {
  const std::uint32_t start = startTick;
  std::lock_guard lock(storeLock_);
  std::string text;
  for (std::size_t position = 0; position < markers_.Count(); ++position) {
    MarkerData2 marker = markers_.Get(position);
    const double markerSeconds = static_cast<std::uint32_t>(marker.time - start) / 1000.0;
    if (marker.camera == camera && seconds > markerSeconds + 0.5) text = std::move(marker.text);
  }
  return text;
}

// ---- calculations ----

void ExperimentData::AddCalculationData(const CalculationData& record) {
  if (!HoldsExperiment()) return;
  // The row reaches the backup and the record under one lock, so that a
  // rewrite of the backup meanwhile holds it.
  std::lock_guard lock(calculationBackupLock_);
  if (streams_.calculation.IsOpen()) BackUpCalculation(record);
  Update([&](ExperimentContents& c) {
    c.calculations.push_back(record);
    return 0;
  });
  modified = true;
}

bool ExperimentData::CalculationBackupBytes(const CalculationData& record, std::uint64_t place,
                                            VectorSerializationStream& rows, VectorSerializationStream& definitions) {
  // A row's number of a custom trace names another trace once the user's
  // scripts have changed: the trace's definition goes with the row.
  bool defined = false;
  if (IsCustomTraceId(record.traceKind)) {
    if (const auto trace = FindCustomTrace(record.traceKind)) {
      VectorSerializationStream bytes;
      WriteU32(bytes, static_cast<std::uint32_t>(place));
      auto traceLock = trace->Lock();
      if (const auto definition = trace->GetTrace(); definition && WriteCustomTraceDefinition(bytes, *definition)) {
        definitions.Write(bytes.Data(), bytes.Size());
        defined = true;
      }
    }
  }
  WriteCalculationData(rows, record);
  return defined;
}

void ExperimentData::BackUpCalculation(const CalculationData& record) {
  VectorSerializationStream row, definition;
  // The definition goes before the row, and both go to the disk at once, so
  // a crash never leaves the row without it.
  const bool defined = CalculationBackupBytes(record, streams_.calculation.Appended(), row, definition) &&
                       streams_.calculationTrace.Append(definition.Bytes());
  streams_.calculation.Append(row.Bytes());
  // A row is the user's work: it goes to the system at once (after a
  // collection's stop no flusher runs).
  if (defined) streams_.calculationTrace.Flush();
  streams_.calculation.Flush();
}

namespace {

// Where the n-th (from 0) row of method `kind` lies in `list`: the record that
// heads it (for method 4, a video measurement: the n-th record of the
// method) and the end of those right after it that continue it; nothing when
// the list holds no such row.
std::optional<std::pair<std::size_t, std::size_t>> RowOf(const std::vector<CalculationData>& list, std::int32_t kind,
                                                         int n) {
  if (n < 0) return std::nullopt;
  const bool video = kind == CalculationData::kVideoMeasurement;
  int seen = 0;
  for (std::size_t at = 0; at < list.size(); ++at) {
    if (list[at].kind != kind || !(video || list[at].IsGroupHead()) || seen++ != n) continue;
    std::size_t end = at + 1;
    while (end < list.size() && list[end].ContinuesRowOf(kind)) ++end;
    return std::pair{at, end};
  }
  return std::nullopt;
}

}  // namespace

void ExperimentData::SetCalculationComment(std::int32_t kind, int n, std::string_view text) {
  const std::string comment = CutCalculationComment(text);
  const bool changed = Update([&](ExperimentContents& c) {
    const auto row = RowOf(c.calculations, kind, n);
    if (!row) return false;
    for (std::size_t i = row->first; i < row->second; ++i) c.calculations[i].comment = comment;
    return true;
  });
  if (changed) RewriteCalculationBackup();
}

void ExperimentData::DeleteCalculationRows(std::int32_t kind, std::vector<int> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const bool deleted = Update([&](ExperimentContents& c) {
    std::vector<CalculationData>& list = c.calculations;
    bool any = false;
    // The last first, so that each one's number still counts the rows
    // before it.
    for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
      const auto row = RowOf(list, kind, *r);
      if (!row) continue;
      list.erase(list.begin() + std::ptrdiff_t(row->first), list.begin() + std::ptrdiff_t(row->second));
      // The rows after the deleted one move up by one.
      for (std::size_t i = row->first; i < list.size(); ++i)
        if (list[i].ContinuesRowOf(kind) && list[i].group > *r) --list[i].group;
      any = true;
    }
    return any;
  });
  if (deleted) RewriteCalculationBackup();
}

bool ExperimentData::ClearCalculations() {
  const bool had = Update([](ExperimentContents& c) {
    const bool any = !c.calculations.empty();
    c.calculations.clear();
    return any;
  });
  if (had) RewriteCalculationBackup();
  return had;
}

// ---- index images ----

bool ExperimentData::AddExtraData(std::uint32_t time, std::uint32_t width, std::uint32_t height, std::uint32_t size,
                                  const std::uint8_t* image) {
  if (size > ImageIndexRecord::kMaxImageBytes) {
    LogError("ExperimentData::AddExtraData() - index image of " + std::to_string(size) +
             " bytes refused (at most 10000)");
    return false;
  }
  if ((size > 0 && image == nullptr) || mode != kModeLive) return false;
  ImageIndexRecord record;
  record.image.assign(image, image + size);
  record.width = width;
  record.height = height;
  record.time = time;
  if (streams_.indexImage.IsOpen()) {
    VectorSerializationStream bytes;
    WriteImageIndexRecord(bytes, record);
    streams_.indexImage.Append(bytes.Bytes());
  }
  Update([&](ExperimentContents& c) {
    c.indexImages.push_back(std::move(record));
    return 0;
  });
  modified = true;
  return true;
}

// ---- queries ----

// An instrument's reading is stamped on its sampling thread and may reach
// the record just after a collection started; one stamped before the start
// belongs to no collection and is shown but not stored.
bool ExperimentData::InCollection(std::uint32_t time) const { return !IsLater(startTick.load(), time); }

void ExperimentData::NoteSampleTime(std::uint32_t time) {
  if (!sampleStored_ || IsLater(time, lastSampleTime.load())) lastSampleTime = time;
  sampleStored_ = true;
}

std::optional<std::uint32_t> ExperimentData::NewestSampleTime() const {
  return Read([](const ExperimentContents& c) {
    std::optional<std::uint32_t> newest;
    const auto take = [&newest](const auto& list) {
      if (!list.empty() && (!newest || IsLater(list.back().time, *newest))) newest = list.back().time;
    };
    for (int camera = 0; camera < kMaxCameras; ++camera) {
      take(c.zoneData[camera]);
      take(c.microscopeData[camera]);
    }
    take(c.pressureSamples);
    take(c.flowSamples);
    return newest;
  });
}

bool ExperimentData::HasData() const {
  return Read([](const ExperimentContents& c) {
    if (!c.flowSamples.empty() || !c.pressureSamples.empty()) return true;
    for (int camera = 0; camera < kMaxCameras; ++camera) {
      if (!c.microscopeData[camera].empty() || !c.zoneData[camera].empty()) return true;
    }
    return false;
  });
}

bool ExperimentData::HoldsExperiment() const { return mode != kModeNone || HasData(); }

std::uint32_t ExperimentData::GetLastSampleTime(int camera) const {
  const std::uint32_t start = startTick;
  if (camera != -1 && !IsCameraIndex(camera)) return start;
  return Read([&](const ExperimentContents& c) {
    if (camera >= 0) return c.zoneData[camera].empty() ? start : c.zoneData[camera].back().time;
    std::uint32_t latest = start;
    for (const auto& list : c.zoneData) {
      if (!list.empty()) latest = std::max(latest, list.back().time);
    }
    return latest;
  });
}

std::size_t ExperimentData::CameraCount() const {
  const std::uint32_t m = mode;
  return Read([m](const ExperimentContents& c) { return c.CameraCount(m); });
}

}  // namespace ORV
