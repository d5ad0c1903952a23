#pragma once
// What an experiment file holds, read back into a record of its own (its
// own stores and clock in a private folder), as plain values two files can
// be compared by: everything a user sees of a saved experiment, every record
// by its values (a message names the first field that differs). Videos are
// compared by their contents, since every save names its own copies.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "analysis_control/analysis_data.h"
#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/relative_time.h"
#include "platform/os/folders.h"
#include "tests/support/fake_window_host.h"

namespace ORV::Test {

// One field of a record in words, for the message that names where two
// records differ.
struct RecordField {
  std::string name;
  std::string value;
};

class RecordFields {
 public:
  template <class T>
  RecordFields& Add(const std::string& name, const T& value) {
    std::ostringstream text;
    if constexpr (std::is_floating_point_v<T>) {
      text.precision(std::numeric_limits<T>::max_digits10);
      text << value;
    } else if constexpr (sizeof(T) == 1) {
      text << static_cast<int>(value);
    } else {
      text << value;
    }
    fields_.push_back({name, text.str()});
    return *this;
  }
  template <class T, std::size_t N>
  RecordFields& Add(const std::string& name, const std::array<T, N>& values) {
    for (std::size_t i = 0; i < N; ++i) Add(name + "[" + std::to_string(i) + "]", values[i]);
    return *this;
  }
  operator std::vector<RecordField>() const { return fields_; }

 private:
  std::vector<RecordField> fields_;
};

inline std::vector<RecordField> FieldsOf(const ZoneData& r) {
  return RecordFields()
      .Add("time", r.time)
      .Add("factor", r.factor)
      .Add("zoneCount", r.zoneCount)
      .Add("outerLeft", r.outerLeft)
      .Add("outerRight", r.outerRight)
      .Add("innerLeft", r.innerLeft)
      .Add("innerRight", r.innerRight);
}
inline std::vector<RecordField> FieldsOf(const PMK4xData3& r) {
  return RecordFields()
      .Add("time", r.time)
      .Add("index", r.index)
      .Add("p1", r.p1)
      .Add("p2", r.p2)
      .Add("targetP1", r.targetP1)
      .Add("targetP2", r.targetP2)
      .Add("flowValid", r.flowValid)
      .Add("flow", r.flow)
      .Add("temperature", r.temperature)
      .Add("temperatureTarget", r.temperatureTarget)
      .Add("force", r.force)
      .Add("pulseRate", r.pulseRate)
      .Add("pH", r.pH)
      .Add("gradient", r.gradient)
      .Add("switch1", r.switch1)
      .Add("switch4", r.switch4)
      .Add("digital8", r.digital8)
      .Add("digital6", r.digital6)
      .Add("digital5", r.digital5)
      .Add("digital3", r.digital3)
      .Add("dutyRate", r.dutyRate)
      .Add("extended", r.extended)
      .Add("reserved108", r.reserved108)
      .Add("reserved112", r.reserved112)
      .Add("reserved116", r.reserved116)
      .Add("reserved120", r.reserved120)
      .Add("reserved122", r.reserved122)
      .Add("reserved123", r.reserved123);
}
inline std::vector<RecordField> FieldsOf(const FMASL1600Data& r) {
  return RecordFields().Add("time", r.time).Add("flow", r.flow).Add("index", r.index);
}
inline std::vector<RecordField> FieldsOf(const MicroscopeData2& r) {
  return RecordFields().Add("time", r.time).Add("temperature", r.temperature).Add("ir", r.ir).Add("index", r.index);
}
inline std::vector<RecordField> FieldsOf(const AnalysisData& r) {
  RecordFields fields;
  fields.Add("frameTime", r.frameTime)
      .Add("startTime", r.startTime)
      .Add("scaleFactor", r.scaleFactor)
      .Add("zoneCount", r.zoneCount)
      .Add("ignoreLumen", r.ignoreLumen)
      .Add("reserved1", r.reserved1)
      .Add("reserved2", r.reserved2)
      .Add("reserved3", r.reserved3);
  for (std::size_t z = 0; z < r.zones.size(); ++z) {
    const AnalysisZoneBlock& b = r.zones[z];
    const std::string zone = "zones[" + std::to_string(z) + "].";
    fields.Add(zone + "valid", b.valid)
        .Add(zone + "angle", b.angle)
        .Add(zone + "left", b.left)
        .Add(zone + "top", b.top)
        .Add(zone + "right", b.right)
        .Add(zone + "bottom", b.bottom)
        .Add(zone + "outerLeft", b.outerLeft)
        .Add(zone + "outerRight", b.outerRight)
        .Add(zone + "lumenLeft", b.lumenLeft)
        .Add(zone + "lumenRight", b.lumenRight);
  }
  return fields;
}
inline std::vector<RecordField> FieldsOf(const ImageIndexRecord& r) {
  // The picture's bytes in one word: their count and a checksum (FNV-1a).
  std::uint64_t sum = 14695981039346656037ull;
  for (std::uint8_t byte : r.image) sum = (sum ^ byte) * 1099511628211ull;
  std::ostringstream image;
  image << r.image.size() << " bytes, sum " << std::hex << sum;
  return RecordFields().Add("time", r.time).Add("width", r.width).Add("height", r.height).Add("image", image.str());
}

// Whether two records are the same: the records with a stored form are
// compared by it, bit for bit (a float that is NaN in both is the same).
template <class Record>
bool SameRecord(const Record& a, const Record& b) {
  if constexpr (std::is_same_v<Record, ImageIndexRecord>) {
    return a == b;
  } else {
    constexpr std::size_t kStored = std::is_same_v<Record, ZoneData> ? ZoneData::kStoredSize : Record::kSize;
    std::array<std::uint8_t, kStored> x{}, y{};
    a.Serialize(std::span<std::uint8_t, kStored>(x));
    b.Serialize(std::span<std::uint8_t, kStored>(y));
    return x == y;
  }
}

// Where two lists of records first differ, in words ("12 / 11 records",
// "record 4 of 12: p1 60 / 61"); empty when they are the same.
template <class Record>
std::string FirstDifference(const std::vector<Record>& a, const std::vector<Record>& b) {
  if (a.size() != b.size()) return std::to_string(a.size()) + " / " + std::to_string(b.size()) + " records";
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (SameRecord(a[i], b[i])) continue;
    const std::string where = "record " + std::to_string(i) + " of " + std::to_string(a.size()) + ": ";
    const std::vector<RecordField> x = FieldsOf(a[i]), y = FieldsOf(b[i]);
    for (std::size_t f = 0; f < x.size() && f < y.size(); ++f)
      if (x[f].value != y[f].value) return where + x[f].name + " " + x[f].value + " / " + y[f].value;
    return where + "stored forms differ";
  }
  return {};
}

struct SavedExperiment {
  int result = 0;  // what the reader gave (1 read, 2 read from an older version ...)
  std::uint32_t startTick = 0;
  std::uint32_t lastSampleTime = 0;
  std::string title;
  std::string description;
  std::vector<std::tuple<std::uint32_t, std::string, std::uint32_t>> markers;  // time, text, camera
  std::vector<std::pair<std::uint32_t, std::string>> actions;
  std::vector<std::vector<std::uint8_t>> calculations;  // stored forms
  std::vector<PMK4xData3> pressure;
  std::vector<FMASL1600Data> flow;
  std::vector<std::string> cameraNames;
  std::vector<std::uint32_t> zoneCounts;                    // per camera
  std::vector<std::vector<ZoneData>> zones;                 // per camera
  std::vector<std::vector<MicroscopeData2>> microscope;     // per camera
  std::vector<std::vector<AnalysisData>> analysis;          // per camera: the records of its video
  std::vector<std::vector<char>> videos;                    // per camera: the video's bytes ("" without one)
  std::vector<std::string> videoPaths;                      // per camera, as the file names them
  std::vector<std::array<std::uint32_t, 5>> clockSegments;  // start, pause, startTime, frozen, pausedTotal
  std::vector<ImageIndexRecord> indexImages;
  std::array<float, 5> calibration{};  // the experiment values the file sets
  // The trace windows the file reopens: kind and camera, and the time range
  // (seconds) each shows. (The ranges are the view's, not the experiment's:
  // the comparison leaves them out.)
  std::vector<std::pair<std::int32_t, std::int32_t>> traceWindows;
  std::vector<std::pair<double, double>> traceRanges;

  // What differs from `other`, one line each, naming the first difference
  // of each part; empty when the two files hold the same experiment.
  std::vector<std::string> DifferencesFrom(const SavedExperiment& other) const {
    std::vector<std::string> out;
    const auto check = [&out](bool same, const std::string& what) {
      if (!same) out.push_back(what);
    };
    const auto records = [&out](const std::string& what, const auto& mine, const auto& theirs) {
      const std::string difference = FirstDifference(mine, theirs);
      if (!difference.empty()) out.push_back(what + ": " + difference);
    };
    // A part kept per camera: the cameras' counts, then each camera's list.
    const auto perCamera = [&](const std::string& what, const auto& mine, const auto& theirs) {
      if (mine.size() != theirs.size()) {
        out.push_back(what + ": " + std::to_string(mine.size()) + " / " + std::to_string(theirs.size()) + " cameras");
        return;
      }
      for (std::size_t camera = 0; camera < mine.size(); ++camera)
        records(what + " of camera " + std::to_string(camera + 1), mine[camera], theirs[camera]);
    };
    check(result == other.result, "reader result " + std::to_string(result) + " / " + std::to_string(other.result));
    check(startTick == other.startTick, "start tick");
    check(lastSampleTime == other.lastSampleTime,
          "last sample time " + std::to_string(lastSampleTime) + " / " + std::to_string(other.lastSampleTime));
    check(title == other.title && description == other.description, "title or description");
    check(markers == other.markers,
          "markers (" + std::to_string(markers.size()) + " / " + std::to_string(other.markers.size()) + ")");
    check(actions == other.actions,
          "actions (" + std::to_string(actions.size()) + " / " + std::to_string(other.actions.size()) + ")");
    check(calculations == other.calculations, "data-sheet rows (" + std::to_string(calculations.size()) + " / " +
                                                  std::to_string(other.calculations.size()) + ")");
    records("pressure samples", pressure, other.pressure);
    records("flow samples", flow, other.flow);
    const auto namesText = [](const SavedExperiment& e) {
      std::string text;
      for (const std::string& name : e.cameraNames) text += " \"" + name + "\"";
      return text;
    };
    check(cameraNames == other.cameraNames, "camera names" + namesText(*this) + " /" + namesText(other));
    check(zoneCounts == other.zoneCounts, "zone counts");
    perCamera("zone records", zones, other.zones);
    perCamera("microscope readings", microscope, other.microscope);
    perCamera("video analysis records", analysis, other.analysis);
    check(videos == other.videos, "video contents");
    check(clockSegments == other.clockSegments, "clock segments");
    records("index images", indexImages, other.indexImages);
    check(calibration == other.calibration, "calibration");
    const auto windowsText = [](const SavedExperiment& e) {
      std::string text;
      for (const auto& [kind, camera] : e.traceWindows)
        text += " (" + std::to_string(kind) + ", camera " + std::to_string(camera) + ")";
      return text;
    };
    check(traceWindows == other.traceWindows, "trace windows" + windowsText(*this) + " /" + windowsText(other));
    return out;
  }
};

inline std::vector<char> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reads `path` as the program opens it, into a record of its own.
inline SavedExperiment ReadSavedExperiment(const std::string& path, Configuration& configuration) {
  SavedExperiment saved;
  const std::string folder = OS::MakePrivateWorkingDir("tarvix5-saved-");
  EXPECT_FALSE(folder.empty());
  // The reader sets the file's calibration in the configuration; the
  // experiment of the caller keeps its own.
  const auto experimentValues = configuration.ExperimentValues;
  {
    RelativeTime::RelativeTime clock;
    clock.OpenStore(folder + "/clock");
    ExperimentData record(configuration, clock);
    EXPECT_TRUE(record.OpenStores(folder));
    ExperimentFileContext context(clock);
    context.productType = static_cast<std::uint32_t>(configuration.ProductType);
    FakeWindowHost windows;
    context.windows = &windows;
    saved.result = OpenExperiment(record, path, context);
    saved.calibration = configuration.ExperimentValues;
    for (const TraceWindowState& w : windows.windows) {
      saved.traceWindows.emplace_back(w.traceCode, w.camera);
      saved.traceRanges.emplace_back(w.visibleStart, w.visibleEnd);
    }
    saved.startTick = record.startTick.load();
    saved.lastSampleTime = record.lastSampleTime.load();
    for (std::size_t i = 0; i < record.MarkerCount(); ++i) {
      const MarkerData2 marker = record.GetMarker(i);
      saved.markers.emplace_back(marker.time, marker.text, marker.camera);
    }
    record.WithStores([&](MarkerStore&, ActionStore& actions) {
      for (std::size_t i = 0; i < actions.Count(); ++i) {
        const ActionData action = actions.Get(i);
        saved.actions.emplace_back(action.time, action.text);
      }
      return 0;
    });
    record.Read([&](const ExperimentContents& c) {
      saved.title = c.title;
      saved.description = c.description;
      for (const CalculationData& row : c.calculations) {
        VectorSerializationStream bytes;
        WriteCalculationData(bytes, row);
        saved.calculations.emplace_back(bytes.Data(), bytes.Data() + bytes.Size());
      }
      saved.pressure.assign(c.pressureSamples.begin(), c.pressureSamples.end());
      saved.flow.assign(c.flowSamples.begin(), c.flowSamples.end());
      saved.cameraNames = c.fileCameraNames;
      const std::size_t cameras = c.CameraCount(kModeFile);
      for (std::size_t camera = 0; camera < cameras; ++camera) {
        saved.zoneCounts.push_back(c.zoneCount[camera]);
        saved.zones.emplace_back(c.zoneData[camera].begin(), c.zoneData[camera].end());
        saved.microscope.emplace_back(c.microscopeData[camera].begin(), c.microscopeData[camera].end());
        saved.analysis.emplace_back(c.analysisData[camera].begin(), c.analysisData[camera].end());
        saved.videoPaths.push_back(c.videoFiles[camera]);
      }
      saved.indexImages = c.indexImages;
      return 0;
    });
    {
      auto lock = clock.Lock();
      ClockSegmentStore& store = clock.Store();
      for (std::size_t i = 0; i < store.Count(); ++i) {
        const ClockSegment s = store.Get(i);
        saved.clockSegments.push_back({s.start, s.pause, s.startTime, s.frozen, s.pausedTotal});
      }
    }
    record.CloseStores();
    clock.CloseStore();
  }
  configuration.ExperimentValues = experimentValues;
  OS::RemoveTree(folder);
  for (const std::string& video : saved.videoPaths)
    saved.videos.push_back(video.empty() ? std::vector<char>{} : FileBytes(video));
  return saved;
}

}  // namespace ORV::Test
