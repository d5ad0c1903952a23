/*
 * Writes and reads the open-views file. Writing asks the host for each sheet's state and each
 * trace window, recording the camera, that camera's zone, the trace code and, for a custom trace,
 * a copy of its definition. Reading reopens the flagged sheets, then for each Trace element checks
 * the code, maps a custom code to the record's identity for the stored definition, opens a window
 * and sets its trace, camera, zone and graph in that order. The file is deleted afterwards, so its
 * windows reopen once.
 */
#include "core/settings/open_views.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string_view>

#include "core/base/event_log.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "custom_traces/custom_trace_definition.h"
#include "platform/os/folders.h"
#include "platform/os/number_text.h"
#include "platform/os/text.h"

namespace ORV {

namespace {

// A text read as an integer the way the file's readers always did (leading
// number, 0 when there is none); nothing when it does not fit 32 bits.
std::optional<std::int32_t> ReadInt(std::string_view text) {
  // Example: a camera text of 5000000000 gives nothing rather than a wrapped value, so it is
  // treated like a refused one.
  const long long v = OS::LeadingInt(text);
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(v);
}

void ReopenSheet(TraceWindowHost& host, const pugi::xml_document& doc, const char* path, SheetKind sheet) {
  const pugi::xml_node flag = doc.first_element_by_path(path);
  // Compared without case, so Yes and YES both open the sheet; a missing element or any other text
  // leaves it closed.
  if (flag && OS::EqualsNoCase(flag.text().get(), "yes")) host.OpenSheet(sheet);
}

// The element that carries a custom trace's definition.
constexpr const char* kDefinitionElement = "CustomTrace";
// A definition's texts are kept as its file keeps them, a text of spaces
// alone too.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

// Collects what pugixml prints.
struct TextWriter final : pugi::xml_writer {
  std::string text;
  void write(const void* data, std::size_t size) override { text.append(static_cast<const char*>(data), size); }
};

// The identity under which `record` holds the custom trace of the
// element's definition (its script, or the definition itself when it holds
// none); kTraceNone when the element has no definition that reads and names
// a trace, or there is no record to look in.
std::int32_t CustomTraceOf(pugi::xml_node element, ExperimentData* record) {
  const pugi::xml_node definition = element.child(kDefinitionElement).child("Trace");
  if (!definition) {
    LogWarning("CCustomSettings::ReadOpenViewsXml() - the window of custom trace " + std::string(element.text().get()) +
               " does not say which trace it showed; it opens without one");
    return kTraceNone;
  }
  TextWriter xml;
  // Printed raw, with no indentation added, so the parser gets the definition's texts unchanged.
  definition.print(xml, "", pugi::format_raw);
  auto trace = std::make_shared<Traces::CustomTraces>();
  std::string error;
  const bool read = Traces::ParseCustomTraceXml(xml.text, *trace, error);
  if (read && trace->Name.empty()) error = "it names no trace";
  if (!read || trace->Name.empty()) {
    LogWarning("CCustomSettings::ReadOpenViewsXml() - the definition of a window's custom trace was refused (" + error +
               "); the window opens without a trace");
    return kTraceNone;
  }
  if (!record) return kTraceNone;
  const std::int32_t identity = record->IdentityOf(kTraceNone, trace);
  // A negative identity from the record also counts as no trace.
  return identity >= 0 ? identity : kTraceNone;
}

void ReopenTrace(TraceWindowHost& host, pugi::xml_node element, ExperimentData* record) {
  auto code = ReadInt(element.text().get());
  if (!code || !(IsBuiltInTraceKind(*code) || IsCustomTraceId(*code))) {
    LogWarning(std::string("CCustomSettings::ReadOpenViewsXml() - refused the trace code '") + element.text().get() +
               "'");
    return;
  }
  // The stored number is dropped: the window shows the record's identity for the definition, or
  // kTraceNone, and still opens.
  if (IsCustomTraceId(*code)) code = CustomTraceOf(element, record);
  const int window = host.OpenTraceWindow();
  if (window < 0) return;
  host.ShowTrace(window, *code);
  const auto camera = ReadInt(element.attribute("camera").value());
  const auto zone = ReadInt(element.attribute("zone").value());
  // Example: camera="1" zone="3" sets camera 1 and zone 3; zone="0", zone="7" or no zone attribute
  // sets kNoZone for camera 1; camera="4" or "-1" sets neither.
  if (camera && *camera >= 0 && *camera < kMaxCameraCount) {
    host.SetCamera(window, *camera);
    host.SetZone(window, *camera, ShownZoneOf(zone.value_or(kNoZone)));
  }
  // Runs whether or not the camera was set, with the code the window shows, kTraceNone included.
  host.ConfigureGraphForTrace(window, *code);
}

}  // namespace

std::string OpenViewsFilePath() { return OS::ProductDataDir() + "/Tarvix.xml"; }

int WriteOpenViewsXml(const TraceWindowHost& host, const std::string& path) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("OpenViews");
  pugi::xml_node views = root.append_child("Views");
  views.append_child("Action").text().set(host.IsSheetOpen(SheetKind::Action) ? "Yes" : "No");
  views.append_child("Data").text().set(host.IsSheetOpen(SheetKind::Data) ? "Yes" : "No");
  pugi::xml_node traces = root.append_child("Traces");
  for (const auto& w : host.TraceWindows()) {
    pugi::xml_node trace = traces.append_child("Trace");
    trace.append_attribute("camera").set_value(w.camera);
    // Example: camera 2 with zones {1, 4, 3} writes zone 3; camera 5, or a negative camera, writes
    // -1.
    const bool hasZone = w.camera >= 0 && static_cast<std::size_t>(w.camera) < w.zones.size();
    trace.append_attribute("zone").set_value(hasZone ? w.zones[static_cast<std::size_t>(w.camera)] : -1);
    trace.text().set(w.traceCode);
    // A custom window without a definition, or whose formatted text does not reparse, is written
    // with its code alone and opens with no trace when read.
    if (IsCustomTraceId(w.traceCode) && w.customTrace) {
      pugi::xml_document definition;
      const std::string text = Traces::FormatCustomTraceXml(*w.customTrace);
      // Uses the reader's parse options, so texts of spaces alone survive the round trip.
      if (definition.load_buffer(text.data(), text.size(), kParseOptions)) {
        trace.append_child(kDefinitionElement).append_copy(definition.document_element());
      }
    }
  }
  return doc.save_file(path.c_str(), "\t") ? 0 : -1;
}

void ReadOpenViewsXml(TraceWindowHost& host, const std::string& path, ExperimentData* record) {
  if (!OS::PathExists(path)) return;
  pugi::xml_document doc;
  if (doc.load_file(path.c_str(), kParseOptions)) {
    ReopenSheet(host, doc, "OpenViews/Views/Action", SheetKind::Action);
    ReopenSheet(host, doc, "OpenViews/Views/Data", SheetKind::Data);
    if (const pugi::xml_node traces = doc.first_element_by_path("OpenViews/Traces")) {
      int count = 0;
      for (pugi::xml_node element = traces.first_child(); element; element = element.next_sibling()) {
        if (element.type() != pugi::node_element) continue;
        // Only element children count; the 65th stops the loop, so the first 64 are reopened.
        if (++count > kMaxReopenedTraceWindows) {
          LogWarning(
              "CCustomSettings::ReadOpenViewsXml() - more trace windows than can be reopened; the rest are skipped");
          break;
        }
        ReopenTrace(host, element, record);
      }
    }
  } else {
    LogWarning("CCustomSettings::ReadOpenViewsXml() - '" + path + "' does not parse");
  }
  std::error_code ec;
  // Removed whether or not it parsed; a failed removal is ignored through `ec`.
  std::filesystem::remove(path, ec);
}

}  // namespace ORV
