/*
 * Offers the experiment's traces for export, keeps the user's chosen entries, then fills them and
 * writes them as one semicolon-separated file. AdvancedExportChooser builds its rows, camera names
 * and zone counts once, in the constructor, from the experiment's mode and contents. Add turns a
 * row plus a camera and zone into an entry with a label. RunAdvancedExport runs
 * CollectAdvancedExport to fill each entry's samples through TraceSeries, then
 * FormatAdvancedExport to lay the entries out as column pairs, then an atomic file write. It
 * checks the shared cancel flag between these steps.
 */
#include "views/advanced_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>

#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/trace_series.h"
#include "platform/os/file_io.h"
#include "platform/os/file_replace.h"
#include "platform/os/number_text.h"
#include "views/csv_field.h"
#include "views/trace_settings.h"

namespace ORV::Views {

namespace {
constexpr std::uint32_t kZoneTextBase = 142;  // "Zone 1" .. "Zone 4"
}

AdvancedExportChooser::AdvancedExportChooser(ExperimentData& experiment, std::uint32_t interfaceType, TraceTexts texts)
    : experiment_(experiment), texts_(std::move(texts)) {
  // The mode is loaded once, so the kinds left out and the camera names below both follow the same
  // value.
  const std::uint32_t mode = experiment_.mode.load();
  const bool fromFile = mode == kModeFile;
  // In file mode nothing is left out. Otherwise an interface without force drops the force kind,
  // and one without outlet, flow and force drops all three.
  const auto leftOut = [&](int kind) {
    if (fromFile) return false;
    if (interfaceType == kInterfaceWithoutForce) return kind == kTraceForce;
    if (interfaceType == kInterfaceWithoutOutletFlowForce)
      return kind == kTraceForce || kind == kTraceOutlet || kind == kTraceFlow;
    return false;
  };
  // Every kind with values (not None, not the never plotted Puller).
  for (int kind = kTraceNone + 1; kind < kTraceKindCount; ++kind)
    if (kind != kTracePuller && !leftOut(kind)) rows_.push_back({kind, TraceKindDisplayName(texts_, kind)});
  for (const auto& [identity, name] : experiment_.OfferedCustomTraces()) rows_.push_back({identity, name});
  // cameras_ and zoneCounts_ each get one element per camera, so an index valid for one is valid
  // for the other. A camera past the stored names gets an empty name.
  const std::size_t count = experiment_.CameraCount();
  experiment_.Read([&](const ExperimentContents& c) {
    const auto& names = fromFile ? c.fileCameraNames : c.cameraNames;
    for (std::size_t i = 0; i < count; ++i) {
      cameras_.push_back(i < names.size() ? names[i] : std::string());
      zoneCounts_.push_back(static_cast<int>(std::min<std::uint32_t>(c.RecordedZoneCount(mode, i), kMaxZones)));
    }
    return 0;
  });
}

std::vector<std::string> AdvancedExportChooser::Zones(int camera) const {
  std::vector<std::string> zones;
  // An out-of-range camera gets no zones, which makes Add refuse vessel kinds for it and makes
  // ZoneBoxEnabled false.
  if (camera < 0 || camera >= static_cast<int>(zoneCounts_.size())) return zones;
  for (int z = 0; z < zoneCounts_[static_cast<std::size_t>(camera)]; ++z)
    zones.push_back(texts_(kZoneTextBase + static_cast<std::uint32_t>(z)));
  return zones;
}

bool AdvancedExportChooser::Add(int row, int camera, int zone) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  const Row& r = rows_[static_cast<std::size_t>(row)];
  AdvancedExportEntry e;
  e.kind = r.kind;
  const std::vector<std::string> zones = Zones(camera);
  const bool zoneChosen = zone >= 0 && zone < static_cast<int>(zones.size());
  if (IsVesselTraceKind(r.kind)) {
    // Zones is empty for an invalid camera, so a chosen zone also proves that the camera index can
    // be used on cameras_ for the label.
    if (!zoneChosen) return false;
    e.camera = camera;
    e.zone = zone;
    e.label = cameras_[static_cast<std::size_t>(camera)] + ":" + zones[static_cast<std::size_t>(zone)] + ":" + r.name;
  } else if (IsCustomTraceId(r.kind) && camera >= 0 && camera < static_cast<int>(cameras_.size())) {
    // A script may read the walls and microscope of the camera and zone it
    // runs for: the camera and zone chosen, and the label says which (a
    // camera without zones gives its script walls not found).
    e.camera = camera;
    e.zone = zoneChosen ? zone : -1;
    e.label = cameras_[static_cast<std::size_t>(camera)] + ":" +
              (zoneChosen ? zones[static_cast<std::size_t>(zone)] + ":" : std::string()) + r.name;
  } else {
    // Other built-in kinds keep camera and zone at -1. A custom trace whose camera is out of range
    // also lands here and is labelled with its name alone.
    e.label = r.name;
  }
  entries_.push_back(std::move(e));
  return true;
}

void AdvancedExportChooser::Remove(std::size_t entry) {
  if (entry < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(entry));
}

namespace {
// A null flag means the export cannot be cancelled. The relaxed load only needs to see the flag
// eventually.
bool Cancelled(const ExportCancel* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Like printf("%.3f") with the locale's decimal point (no grouping).
void AppendNumber(std::string& out, double v, char point) {
  std::string text = OS::FormatFixed(v, 3);
  // Only the first '.' is swapped: 4.250 with ',' gives "4,250;". Every number, the last of a line
  // too, ends in a separator.
  if (point != '.')
    if (const auto dot = text.find('.'); dot != std::string::npos) text[dot] = point;
  out += text;
  out += ';';
}
}  // namespace

std::size_t CollectAdvancedExport(ExperimentData& experiment, std::vector<AdvancedExportEntry>& entries,
                                  const ExportProgress& progress, const ExportCancel* cancel) {
  std::size_t longest = 0;
  for (std::size_t i = 0; i < entries.size() && !Cancelled(cancel); ++i) {
    AdvancedExportEntry& e = entries[i];
    // Samples are cleared first, so running again over the same entries does not append to the
    // earlier points.
    e.samples.clear();
    TraceSeries series(experiment, e.kind, e.camera, e.zone);
    if (series.Exists() && series.Count() > 0) {
      const int count = series.Count();
      e.samples.reserve(static_cast<std::size_t>(count));
      TracePoint p;
      for (int n = 0; n < count && series.Next(p); ++n) {
        // The flag is checked at the first point and then once every 65536 points, so a long
        // series stops soon after a cancel without a load per point. A stopped entry keeps the
        // points read so far.
        if ((n & 0xFFFF) == 0 && Cancelled(cancel)) break;
        // A point with no value (walls not found, no flow) is left out.
        if (std::isfinite(p.value)) e.samples.push_back(p);
      }
      // This is the series' own count, including points left out as non-finite or never reached,
      // so it can exceed every samples size.
      longest = std::max(longest, static_cast<std::size_t>(count));
    }
    // Progress is reported for every entry, including one whose series is missing or empty, so
    // done reaches total unless the export is cancelled.
    if (progress) progress(i + 1, entries.size());
  }
  return longest;
}

std::string FormatAdvancedExport(const std::vector<AdvancedExportEntry>& entries, std::uint32_t startTime,
                                 const std::locale& numbers) {
  const char point = std::use_facet<std::numpunct<char>>(numbers).decimal_point();
  std::string out;
  for (const AdvancedExportEntry& e : entries)
    out += CsvField(e.label + " (Time)") + ";" + CsvField(e.label + " (Value)") + ";";
  out += '\n';
  std::size_t rows = 0;
  // Lines run to the longest samples vector, and shorter entries are padded. For example, entries
  // with 3 and 1 samples give three data lines, the last two ending in ";;" for the second entry.
  for (const AdvancedExportEntry& e : entries) rows = std::max(rows, e.samples.size());
  for (std::size_t r = 0; r < rows; ++r) {
    for (const AdvancedExportEntry& e : entries) {
      if (r >= e.samples.size()) {
        out += ";;";
        continue;
      }
      const TracePoint& p = e.samples[r];
      // In double: a float has lost milliseconds after 4.66 hours.
      AppendNumber(out, static_cast<double>(p.time - startTime) / 1000.0, point);
      AppendNumber(out, p.value, point);
    }
    out += '\n';
  }
  return out;
}

std::locale UserLocale() {
  try {
    // std::locale("") throws runtime_error when the locale the environment names cannot be built.
    return std::locale("");
  } catch (const std::runtime_error&) {
    // LANG or LC_* names a locale that was never generated here.
    return std::locale::classic();
  }
}

bool RunAdvancedExport(ExperimentData& experiment, std::vector<AdvancedExportEntry>& entries, const std::string& path,
                       std::string& error, const ExportProgress& progress, const std::locale& numbers,
                       const ExportCancel* cancel) {
  error.clear();
  // The collected samples stay in entries even when the export is then cancelled or the write
  // fails.
  CollectAdvancedExport(experiment, entries, progress, cancel);
  // Cancel is checked after collecting and again after formatting. Returning here leaves error
  // empty, which tells the caller it was a cancel.
  if (Cancelled(cancel)) return false;
  std::string text = FormatAdvancedExport(entries, experiment.startTick, numbers);
  if (Cancelled(cancel)) return false;
  if (!OS::AtomicWriteFile(path, text)) {
    // errno is read straight after the failed write, before any other call can change it.
    error = "The file " + path + " could not be written: " + OS::WriteErrorText(errno) + ".";
    return false;
  }
  return true;
}

}  // namespace ORV::Views
