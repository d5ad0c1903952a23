// Frames whose walls were not found are gaps in every statistic: a record
// with such frames is shown in a trace view (the real graph control), a
// range of it goes to the data sheet and from there to a text file and a
// workbook, and the whole trace to the advanced export. Each holds the mean,
// SD, SE, maximum, minimum and count of the measured frames only, for the
// vessel kinds and for a custom trace that reads the walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/shear_stress.h"
#include "core/base/trace_kinds.h"
#include "custom_traces/custom_trace_definition.h"
#include "platform/com/control_loader.h"
#include "platform/os/number_text.h"
#include "shell/glue/trace_view_link.h"
#include "tests/shell/glue/glue_fakes.h"
#include "tests/views/view_fixture.h"
#include "tests/xlsx/writer/xlsx_test_util.h"
#include "views/advanced_export.h"
#include "views/data_sheet/data_sheet_export.h"
#include "views/ui/trace_view_window.h"

namespace ORV::Views::Test {
namespace {

// Every fourth frame found nothing and every fourth found the outer walls
// only; the others found the lumen too.
enum class Found { Everything, Nothing, OuterOnly };

struct Frame {
  std::uint32_t time;
  Found found;
  float outerLeft, outerRight, innerLeft, innerRight;
};

std::vector<Frame> Frames() {
  std::vector<Frame> frames;
  for (std::uint32_t i = 0; i < 40; ++i) {
    const std::uint32_t time = 1000 + 250 * i;
    switch (i % 4) {
      case 0:
        frames.push_back({time, Found::Everything, 100.0f, 400.0f, 150.0f, 350.0f});
        break;
      case 1:
        frames.push_back({time, Found::Everything, 100.0f, 404.0f, 152.0f, 353.0f});
        break;
      case 2:
        frames.push_back({time, Found::Nothing, 0.0f, 0.0f, 0.0f, 0.0f});
        break;
      default:
        frames.push_back({time, Found::OuterOnly, 100.0f, 402.0f, 0.0f, 0.0f});
        break;
    }
  }
  return frames;
}

constexpr std::int16_t kFlow = 60;

// The custom trace the record holds (the first identity of a trace it
// holds of its own): twice the outer diameter, driven by the camera's frames.
constexpr int kTwiceTheDiameter = kFirstExperimentTraceIdentity;

// The value a frame gives a trace kind, worked out here from the walls (at
// single precision, as the traces keep their points); nothing where the
// walls it needs were not found.
std::optional<double> Expected(int kind, const Frame& f) {
  const bool outer = f.found != Found::Nothing;
  const bool lumen = f.found == Found::Everything;
  const auto point = [](double v) { return std::optional<double>(static_cast<float>(v)); };
  switch (kind) {
    case kTraceVesselDiameter:
      if (outer) return point(f.outerRight - f.outerLeft);
      break;
    case kTraceLumenDiameter:
      if (lumen) return point(f.innerRight - f.innerLeft);
      break;
    case kTraceAverageWallThickness:
      if (lumen) return point(((f.innerLeft - f.outerLeft) + (f.outerRight - f.innerRight)) / 2.0);
      break;
    case kTraceShearStress:
      if (lumen) return point(ShearStress(f.innerLeft, f.innerRight, kFlow));
      break;
    case kTwiceTheDiameter:
      if (outer) return point(2.0 * (f.outerRight - f.outerLeft));
      break;
    default:
      break;
  }
  return std::nullopt;
}

// The statistics of the measured frames' values of a kind, worked out here.
struct Statistics {
  std::vector<double> measured;
  int n = 0;
  double mean = 0.0, sd = 0.0, se = 0.0, maximum = 0.0, minimum = 0.0;
};

Statistics StatisticsOf(int kind) {
  Statistics s;
  for (const Frame& f : Frames())
    if (const std::optional<double> v = Expected(kind, f)) s.measured.push_back(*v);
  s.n = static_cast<int>(s.measured.size());
  if (s.n == 0) return s;
  for (double v : s.measured) s.mean += v;
  s.mean /= s.n;
  double squares = 0.0;
  for (double v : s.measured) squares += (v - s.mean) * (v - s.mean);
  s.sd = std::sqrt(squares / (s.n - 1));  // the sample's SD
  s.se = s.sd / std::sqrt(double(s.n));
  s.maximum = *std::max_element(s.measured.begin(), s.measured.end());
  s.minimum = *std::min_element(s.measured.begin(), s.measured.end());
  return s;
}

// The data sheet's methods in the order the test exports them: the fixed
// columns before the traces' (comment, start, end, duration, n, and for the
// mean SD and SE) and the statistic each shows.
struct Method {
  std::int32_t method;
  const char* name;
  std::size_t fixedColumns;
  double (*value)(const Statistics&);
};
const Method kMethods[] = {
    {CalculationData::kMean, "mean", 7, [](const Statistics& s) { return s.mean; }},
    {CalculationData::kMaximum, "maximum", 5, [](const Statistics& s) { return s.maximum; }},
    {CalculationData::kMinimum, "minimum", 5, [](const Statistics& s) { return s.minimum; }},
};

std::string Fixed3(double value) { return OS::FormatFixed(value, 3); }

// The semicolon-separated fields of a line.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at = line.find(';'); at != std::string::npos; at = line.find(';', from = at + 1))
    fields.push_back(line.substr(from, at - from));
  return fields;
}

// The workbook's cells as the test reader prints them ("E4 12 n - -"):
// each cell's value (Python's repr) by its reference.
std::map<std::string, std::string> WorkbookCells(const std::string& printed) {
  std::map<std::string, std::string> cells;
  std::istringstream lines(printed);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(0, space, "sheet") == 0 || line.compare(0, space, "col") == 0)
      continue;
    // The value is followed by its type, look and alignment.
    std::size_t end = line.size();
    for (int field = 0; field < 3 && end != std::string::npos; ++field) end = line.rfind(' ', end - 1);
    if (end == std::string::npos || end <= space) continue;
    cells[line.substr(0, space)] = line.substr(space + 1, end - space - 1);
  }
  return cells;
}

// The row of the workbook whose first cell is `text`; 0 when none is.
int RowHolding(const std::map<std::string, std::string>& cells, const std::string& text) {
  for (const auto& [reference, value] : cells)
    if (reference[0] == 'A' && value == "'" + text + "'") return std::stoi(reference.substr(1));
  return 0;
}

// A number of the text file or the workbook; NaN when there is none.
double Number(const std::string& text) {
  try {
    return std::stod(text);
  } catch (const std::exception&) {
    return std::nan("");
  }
}

class GapStatistics : public ViewFixture {
 protected:
  GapStatistics() {
    data().mode = kModeFile;
    data().Update([](ExperimentContents& c) {
      c.fileCameraNames = {"Camera 1"};
      for (const Frame& f : Frames()) {
        ZoneData z;
        z.time = f.time;
        z.zoneCount = 1;
        z.outerLeft[0] = f.outerLeft;
        z.outerRight[0] = f.outerRight;
        z.innerLeft[0] = f.innerLeft;
        z.innerRight[0] = f.innerRight;
        z.valid = 1;
        c.zoneData[0].push_back(z);
        FMASL1600Data flow;
        flow.time = f.time;
        flow.flow = kFlow;
        c.flowSamples.push_back(flow);
      }
      c.zoneCount[0] = 1;
      return 0;
    });
    auto twice = std::make_shared<Traces::CustomTraces>();
    twice->Name = "Twice the diameter";
    twice->ScriptType = 2;  // driven by the camera's frames
    twice->Code = "return OuterDiameter * 2";
    custom_ = data().AddCustomTrace(twice);
  }

  std::unique_ptr<TraceViewWindow> MakeWindow() {
    TraceViewWindow::Params p;
    p.experiment = &data();
    p.registry = &registry_;
    p.devices = devices_;
    p.factory = &factory_;
    auto w = std::make_unique<TraceViewWindow>(p);
    w->resize(640, 360);
    w->show();
    return w;
  }

  Com::ControlFactory factory_{store_, {ORV_GRAPH_CONTROL_DIR}};
  std::int32_t custom_ = -1;
};

TEST_F(GapStatistics, FramesWithoutWallsAreLeftOutOfTheDataSheetItsExportsAndTheAdvancedExport) {
  ASSERT_EQ(custom_, kTwiceTheDiameter);
  const int kinds[] = {kTraceVesselDiameter, kTraceLumenDiameter, kTraceAverageWallThickness, kTraceShearStress,
                       kTwiceTheDiameter};
  const std::size_t kindCount = std::size(kinds);
  Shell::Test::FakeGlueHost host;
  Shell::TraceGlue glue(data(), host, Shell::Test::Text);
  std::vector<std::unique_ptr<TraceViewWindow>> windows;
  std::vector<std::unique_ptr<Shell::TraceViewLink>> links;
  for (int kind : kinds) {
    windows.push_back(MakeWindow());
    ASSERT_NE(windows.back()->GraphWidget(), nullptr) << "the graph control is there";
    windows.back()->View().ShowTrace(kind);
    windows.back()->View().SelectRange(0.5, 11.0);
    links.push_back(std::make_unique<Shell::TraceViewLink>(glue, windows.back()->View(), false));
  }

  // Every view's range goes to the data sheet as one row of each method:
  // the mean (with its SD and SE), the maximum and the minimum.
  for (const Method& m : kMethods) glue.ExportToDataSheet(m.method);
  ASSERT_EQ(host.sheet.rows.size(), std::size(kMethods) * kindCount);
  DataSheetModel sheet(data());
  sheet.Refresh();
  std::vector<std::vector<std::string>> csvLines;  // per method: its lines
  for (const Method& m : kMethods) {
    const std::string csv = dir_ / (std::string(m.name) + ".csv");
    std::string error;
    ASSERT_TRUE(ExportToCsv(sheet, csv, m.method, error)) << error;
    std::ifstream in(csv);
    csvLines.emplace_back();
    for (std::string line; std::getline(in, line);) csvLines.back().push_back(line);
    ASSERT_EQ(csvLines.back().size(), 1 + kindCount) << "the captions and a row per trace";
  }
  const std::string workbook = dir_ / "sheet.xlsx";
  std::string error;
  ASSERT_TRUE(ExportToExcel(sheet, workbook, error)) << error;
  int status = 0;
  const std::string printed =
      XlsxTest::RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
                               XlsxTest::ShellQuote(std::string(std::getenv("ORV_TEST_SOURCE_DIR")) +
                                                    "/tests/views/data_sheet/read_sheet.py") +
                               " " + XlsxTest::ShellQuote(workbook) + " 2>&1",
                           status);
  ASSERT_EQ(status, 0) << printed;
  const std::map<std::string, std::string> cells = WorkbookCells(printed);

  // The advanced export of each whole trace: the vessel kinds for the
  // camera's zone, the custom trace as the export's dialog adds it (for no
  // camera and no zone).
  std::vector<AdvancedExportEntry> entries;
  for (int kind : kinds) {
    const bool vessel = IsVesselTraceKind(kind);
    entries.push_back({vessel ? 0 : -1, vessel ? 0 : -1, kind, "trace " + std::to_string(kind), {}});
  }
  CollectAdvancedExport(data(), entries);

  for (std::size_t k = 0; k < kindCount; ++k) {
    const int kind = kinds[k];
    SCOPED_TRACE("trace kind " + std::to_string(kind));
    const Statistics expected = StatisticsOf(kind);
    ASSERT_GT(expected.n, 1);
    ASSERT_LT(expected.n, 40) << "the record has frames without these walls";
    ASSERT_GT(expected.sd, 0.0) << "the measured values differ";
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(expected.mean));

    for (std::size_t m = 0; m < std::size(kMethods); ++m) {
      const Method& method = kMethods[m];
      SCOPED_TRACE(method.name);
      const double value = method.value(expected);

      // The data sheet's row: the statistic over the measured frames only.
      const CalculationData& row = host.sheet.rows[m * kindCount + k];
      EXPECT_EQ(row.kind, method.method);
      EXPECT_EQ(row.traceKind, kind);
      EXPECT_EQ(row.count, expected.n);
      EXPECT_NEAR(row.value, value, tolerance);
      if (method.method == CalculationData::kMean) {
        EXPECT_NEAR(row.sd, expected.sd, 1e-6 * std::max(1.0, expected.sd));
        EXPECT_NEAR(row.standardError, expected.se, 1e-6 * std::max(1.0, expected.se));
      }

      // The text file holds that row as the sheet shows it: its count, the
      // mean's SD and SE (four decimals), and the statistic in the trace's
      // column (three decimals of its single-precision value).
      const std::string& line = csvLines[m][1 + k];
      const std::vector<std::string> fields = Fields(line);
      ASSERT_EQ(fields.size(), method.fixedColumns + kindCount) << line;
      EXPECT_EQ(fields[4], std::to_string(expected.n)) << line;
      if (method.method == CalculationData::kMean) {
        EXPECT_NEAR(Number(fields[5]), expected.sd, 1e-4) << line;
        EXPECT_NEAR(Number(fields[6]), expected.se, 1e-4) << line;
      }
      EXPECT_EQ(fields[method.fixedColumns + k], Fixed3(static_cast<float>(value))) << line;

      // The workbook holds the same row as numbers, under the method's
      // heading and the captions.
      const int heading = RowHolding(cells, DataSheetModel::MethodCaption(method.method));
      ASSERT_GT(heading, 0) << "the workbook has the table " << method.name << "\n" << printed;
      const std::string rowNumber = std::to_string(heading + 2 + static_cast<int>(k));
      const auto cell = [&](std::size_t column) {
        const auto it = cells.find(std::string(1, char('A' + column)) + rowNumber);
        return it == cells.end() ? std::nan("") : Number(it->second);
      };
      EXPECT_EQ(cell(4), expected.n) << "row " << rowNumber << "\n" << printed;
      if (method.method == CalculationData::kMean) {
        EXPECT_NEAR(cell(5), expected.sd, 1e-4) << "row " << rowNumber;
        EXPECT_NEAR(cell(6), expected.se, 1e-4) << "row " << rowNumber;
      }
      EXPECT_NEAR(cell(method.fixedColumns + k), value, 1e-3) << "row " << rowNumber;
    }

    // The advanced export: one line per measured frame, never a 0.
    const std::vector<TracePoint>& samples = entries[k].samples;
    ASSERT_EQ(samples.size(), expected.measured.size());
    for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_NEAR(samples[i].value, expected.measured[i], 1e-3) << i;
  }
  // The file's value columns hold numbers of measured frames only.
  std::istringstream file(FormatAdvancedExport(entries, 0));
  std::string line;
  ASSERT_TRUE(std::getline(file, line));  // the captions
  while (std::getline(file, line)) {
    const std::vector<std::string> fields = Fields(line);
    for (std::size_t i = 1; i < fields.size(); i += 2) {
      EXPECT_NE(fields[i], "0.000") << "a frame without walls written as 0: " << line;
      EXPECT_EQ(fields[i].find("nan"), std::string::npos) << line;
    }
  }
}

}  // namespace
}  // namespace ORV::Views::Test
