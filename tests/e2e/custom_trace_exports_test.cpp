// Custom traces where the user reads them outside their windows, on the
// whole program: File > Data Export writes each custom trace at the times
// of the records that drive its script, with the values those records and
// the other instruments' readings of that time give (also for an
// experiment of cameras alone); and the data sheet's rows of custom traces
// go on naming the traces they were computed from, in the sheet, its
// workbook and its CSV file, after the user's scripts changed.
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/relative_time.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "platform/os/folders.h"
#include "platform/ui/message_box.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/test_support.h"
#include "tests/xlsx/writer/xlsx_test_util.h"
#include "views/data_sheet/ui/data_view.h"
#include "views/ui/advanced_export_dialog.h"

namespace ORV::E2E {
namespace {

namespace fs = std::filesystem;
using namespace FrameCommand;

// One row of an exported column: seconds from the experiment's start, value.
struct Exported {
  double time;
  double value;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, ';')) fields.push_back(field);
  return fields;
}

double Number(std::string text) {
  std::replace(text.begin(), text.end(), ',', '.');
  return std::stod(text);
}

// The advanced export's file: each trace's label and its rows.
std::map<std::string, std::vector<Exported>> ReadExport(const std::string& path) {
  std::map<std::string, std::vector<Exported>> columns;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return columns;
  std::vector<std::string> labels;
  const std::vector<std::string> header = Fields(line);
  for (std::size_t i = 0; i + 1 < header.size(); i += 2) {
    const std::string label = header[i].substr(0, header[i].rfind(" (Time)"));
    labels.push_back(label);
    columns[label];
  }
  while (std::getline(in, line)) {
    const std::vector<std::string> fields = Fields(line);
    for (std::size_t i = 0; i < labels.size() && 2 * i + 1 < fields.size(); ++i)
      if (!fields[2 * i].empty()) columns[labels[i]].push_back({Number(fields[2 * i]), Number(fields[2 * i + 1])});
  }
  return columns;
}

// A trace chosen in the export dialog: its name in the list of traces, and
// the camera chosen in the camera box for it (0 the first).
struct Chosen {
  Chosen(const char* n, int c = 0) : name(n), camera(c) {}  // NOLINT: a name alone chooses camera 1
  std::string name;
  int camera = 0;
};

// The label of the column of a custom trace computed for zone 1 of a camera
// (0 the first): the camera's name as the export dialog lists it, the zone
// and the trace's name.
std::string ZoneOneColumn(ExperimentData& experiment, int camera, const std::string& trace) {
  const bool file = experiment.mode.load() == kModeFile;
  const std::string cameraName = experiment.Read([&](const ExperimentContents& c) {
    const std::vector<std::string>& names = file ? c.fileCameraNames : c.cameraNames;
    return static_cast<std::size_t>(camera) < names.size() ? names[static_cast<std::size_t>(camera)] : std::string();
  });
  return cameraName + ":Zone 1:" + trace;
}

// File > Data Export of the traces chosen, in that order, to `path`, chosen
// in the dialog as the user chooses them.
void ExportTraces(ProgramRig& rig, const std::vector<Chosen>& chosen, const std::string& path) {
  rig.dialogs.Answer(path);
  ModalAnswer<Views::CAdvancedExportDialog> answer([&](Views::CAdvancedExportDialog& dialog) {
    QListWidget& traces = *dialog.TraceList();
    for (const Chosen& c : chosen) {
      const auto found = traces.findItems(QString::fromStdString(c.name), Qt::MatchExactly);
      if (found.size() != 1 || c.camera >= dialog.CameraBox()->count()) {
        ADD_FAILURE() << c.name << " is offered " << found.size() << " times, camera " << c.camera + 1 << " of "
                      << dialog.CameraBox()->count();
        dialog.reject();
        return;
      }
      dialog.CameraBox()->setCurrentIndex(c.camera);
      traces.setCurrentItem(found.front());
      dialog.AddButton()->click();
    }
    dialog.ExportButton()->click();
  });
  ASSERT_TRUE(rig.Router().Execute(kAdvancedExport));
  ASSERT_TRUE(WaitFor([&] { return answer.Answered() && QApplication::activeModalWidget() == nullptr; }));
  ASSERT_TRUE(fs::exists(path));
}

// A record list's records by time.
template <class T>
std::vector<T> Records(ExperimentData& e, const std::function<const RecordList<T>&(const ExperimentContents&)>& list) {
  return e.Read([&](const ExperimentContents& c) { return std::vector<T>(list(c).begin(), list(c).end()); });
}

// The records of `list` within one record of time t: the last stamped at
// or before it, the one before that and the one after.
template <class T>
std::vector<T> Around(const std::vector<T>& list, std::uint32_t t) {
  const auto after =
      std::upper_bound(list.begin(), list.end(), t, [](std::uint32_t x, const T& r) { return x < r.time; });
  const auto at = static_cast<std::ptrdiff_t>(after - list.begin());
  std::vector<T> near;
  for (std::ptrdiff_t i = at - 2; i <= at; ++i)
    if (i >= 0 && i < static_cast<std::ptrdiff_t>(list.size())) near.push_back(list[static_cast<std::size_t>(i)]);
  return near;
}

double InnerDiameter(const ZoneData& z) { return double(z.innerRight[0]) - double(z.innerLeft[0]); }
double OuterDiameter(const ZoneData& z) { return double(z.outerRight[0]) - double(z.outerLeft[0]); }
bool LumenFound(const ZoneData& z) { return z.innerLeft[0] > 0 && z.innerRight[0] > z.innerLeft[0]; }
bool WallsFound(const ZoneData& z) { return z.outerLeft[0] > 0 && z.outerRight[0] > z.outerLeft[0]; }

// The file holds three decimals.
constexpr double kPrinted = 0.0015;

// Checks a camera-driven column: one row per zone record of camera 1 whose
// lumen was found, at that record's time, with `value` of the record and
// the pressure samples around its time.
void ExpectCameraDriven(
    const std::vector<Exported>& rows, const std::vector<ZoneData>& zones, const std::vector<PMK4xData3>& pressures,
    std::uint32_t start,
    const std::function<std::vector<double>(const ZoneData&, const std::vector<PMK4xData3>&)>& values) {
  std::vector<ZoneData> measured;
  for (const ZoneData& z : zones)
    if (LumenFound(z) && z.time >= start) measured.push_back(z);
  ASSERT_GT(measured.size(), 20u);
  ASSERT_EQ(rows.size(), measured.size()) << "one row for each zone measurement";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << " at " << rows[i].time << " s");
    const auto t = static_cast<std::uint32_t>(std::llround(rows[i].time * 1000.0)) + start;
    ASSERT_EQ(t, measured[i].time) << "the zone measurement's time";
    const std::vector<double> candidates = values(measured[i], Around(pressures, t));
    ASSERT_FALSE(candidates.empty());
    double nearest = candidates.front();
    for (const double c : candidates)
      if (std::fabs(c - rows[i].value) < std::fabs(nearest - rows[i].value)) nearest = c;
    EXPECT_NEAR(rows[i].value, nearest, kPrinted + std::fabs(nearest) * 1e-6);
  }
}

TEST(CustomTraceExports, TheDataExportWritesEachCustomTraceAtItsDrivingRecordsTimesWithTheValuesOfThatTime) {
  // The lab's plain picture, whose walls the default cut-offs find (the lab
  // is started once per process, by the first rig).
  setenv("ORV_SIMLAB_VESSEL", "live", 1);
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  // Two scripts driven by the camera's measurements, one of them reading the
  // pressure as well, and one driven by the pressure samples that reads the
  // vessel as well.
  ASSERT_EQ(KeepCustomTraces(experiment, {{"K2", "return InnerDiameter * 2", 2},
                                          {"KP", "return InnerDiameter + P1", 2},
                                          {"AfterOD", "return OuterDiameter - P1", 0}})
                .size(),
            3u);
  rig.CaptureAndDrawZones();
  rig.StartCollection();
  // Four seconds of the camera's measurements with the vessel's walls found.
  ASSERT_TRUE(WaitFor([&] {
    return experiment.Read([](const ExperimentContents& c) {
      return std::count_if(c.zoneData[0].begin(), c.zoneData[0].end(),
                           [](const ZoneData& z) { return LumenFound(z) && WallsFound(z); }) >= 60;
    });
  }));
  rig.StopCollection();
  ASSERT_TRUE(RunUntilIdle());

  const std::string csv = work / "custom.csv";
  ASSERT_NO_FATAL_FAILURE(ExportTraces(rig, {"K2", "KP", "AfterOD"}, csv));
  const auto columns = ReadExport(csv);
  ASSERT_EQ(columns.size(), 3u);
  const std::uint32_t start = experiment.startTick.load();
  const auto zones = Records<ZoneData>(
      experiment, [](const ExperimentContents& c) -> const RecordList<ZoneData>& { return c.zoneData[0]; });
  const auto pressures = PressureList(experiment);
  ASSERT_GT(pressures.size(), zones.size()) << "more pressure samples than zone measurements";
  {
    SCOPED_TRACE("K2");
    ExpectCameraDriven(
        columns.at(ZoneOneColumn(experiment, 0, "K2")), zones, pressures, start,
        [](const ZoneData& z, const std::vector<PMK4xData3>&) { return std::vector<double>{2.0 * InnerDiameter(z)}; });
  }
  {
    SCOPED_TRACE("KP");
    ExpectCameraDriven(columns.at(ZoneOneColumn(experiment, 0, "KP")), zones, pressures, start,
                       [](const ZoneData& z, const std::vector<PMK4xData3>& near) {
                         std::vector<double> values;
                         for (const PMK4xData3& p : near) values.push_back(InnerDiameter(z) + p.p1);
                         return values;
                       });
  }
  {
    // One row per pressure sample, at its time, where the vessel's walls
    // around that time were found.
    SCOPED_TRACE("AfterOD");
    const std::vector<Exported>& rows = columns.at(ZoneOneColumn(experiment, 0, "AfterOD"));
    ASSERT_GT(rows.size(), pressures.size() * 9 / 10);
    std::size_t next = 0;
    for (const Exported& row : rows) {
      const auto t = static_cast<std::uint32_t>(std::llround(row.time * 1000.0)) + start;
      while (next < pressures.size() && pressures[next].time < t) ++next;
      ASSERT_LT(next, pressures.size()) << row.time << " s is no pressure sample's time";
      ASSERT_EQ(pressures[next].time, t) << row.time << " s is no pressure sample's time";
      double nearest = std::numeric_limits<double>::infinity();
      for (const ZoneData& z : Around(zones, t)) {
        if (!WallsFound(z)) continue;
        const double value = OuterDiameter(z) - pressures[next].p1;
        if (std::fabs(value - row.value) < std::fabs(nearest - row.value)) nearest = value;
      }
      EXPECT_NEAR(row.value, nearest, kPrinted + std::fabs(nearest) * 1e-6) << "at " << row.time << " s";
      ++next;
    }
  }
}

// An experiment file of cameras' measurements and nothing else: a camera
// for each of `lumens`, with one zone where it gives a first lumen, which
// widens by 1 um a measurement, one every 50 ms for 5 s; a camera without
// one measured nothing.
void WriteCamerasExperiment(const std::string& path, Configuration& configuration,
                            const std::vector<std::optional<float>>& lumens) {
  WriteExperimentByHand(path, configuration, 1000, 1000 + 50 * 99, false, [&](ExperimentContents& c) {
    c.title = "Cameras alone";
    for (std::size_t camera = 0; camera < lumens.size(); ++camera) {
      c.fileCameraNames.push_back("Camera " + std::to_string(camera + 1));
      if (!lumens[camera]) continue;
      c.zoneCount[camera] = 1;
      for (std::uint32_t i = 0; i < 100; ++i) {
        ZoneData z;
        z.time = 1000 + 50 * i;
        z.zoneCount = 1;
        z.outerLeft[0] = 10.0f;
        z.outerRight[0] = 900.0f;
        z.innerLeft[0] = 50.0f;
        z.innerRight[0] = 50.0f + *lumens[camera] + static_cast<float>(i);
        c.zoneData[camera].push_back(z);
      }
    }
  });
}

// With no pressure sample at all, the camera-driven trace is written at its
// measurements' times (none before the start, as a time taken from a sample
// that is not there would be), and each value is the lumen of that time.
TEST(CustomTraceExports, AnExperimentOfCamerasAloneIsExportedAtItsMeasurementsTimes) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  ASSERT_EQ(KeepCustomTraces(experiment, {{"K2", "return InnerDiameter * 2", 2}}).size(), 1u);
  const std::string file = work / "cameras.tvx";
  ASSERT_NO_FATAL_FAILURE(WriteCamerasExperiment(file, rig.Settings(), {100.0f}));
  rig.dialogs.Answer(file);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  ASSERT_EQ(PressureSamples(experiment), 0u);

  const std::string csv = work / "cameras.csv";
  ASSERT_NO_FATAL_FAILURE(ExportTraces(rig, {"K2"}, csv));
  const std::vector<Exported> rows = ReadExport(csv).at(ZoneOneColumn(experiment, 0, "K2"));
  ASSERT_EQ(rows.size(), 100u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i].time, 0.05 * static_cast<double>(i), 1e-9) << i;
    EXPECT_NEAR(rows[i].value, 2.0 * (100.0 + static_cast<double>(i)), kPrinted) << i;
  }
}

// File > Data Export computes a custom trace for the camera and zone chosen
// in the dialog, as it does the vessel's traces, and its column says which:
// with the zone on camera 2 alone, and with zones on both cameras, each
// camera's column holds that camera's lumen doubled.
TEST(CustomTraceExports, TheDataExportComputesACustomTraceForTheCameraChosenAndItsColumnSaysWhich) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  ASSERT_EQ(KeepCustomTraces(experiment, {{"K2", "return InnerDiameter * 2", 2}}).size(), 1u);
  const struct {
    const char* what;
    std::vector<std::optional<float>> lumens;
    std::vector<Chosen> chosen;
  } cases[] = {
      {"the zone on camera 2 alone", {std::nullopt, 100.0f}, {{"K2", 1}}},
      {"zones on both cameras", {300.0f, 100.0f}, {{"K2", 0}, {"K2", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = work / (std::string(c.what) + ".tvx");
    ASSERT_NO_FATAL_FAILURE(WriteCamerasExperiment(file, rig.Settings(), c.lumens));
    rig.dialogs.Answer(file);
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_EQ(experiment.mode.load(), kModeFile);
    ASSERT_EQ(experiment.CameraCount(), 2u);

    const std::string csv = work / (std::string(c.what) + ".csv");
    ASSERT_NO_FATAL_FAILURE(ExportTraces(rig, c.chosen, csv));
    const auto columns = ReadExport(csv);
    std::vector<std::string> labels;
    for (const auto& [label, rows] : columns) labels.push_back(label);
    ASSERT_EQ(columns.size(), c.chosen.size()) << ::testing::PrintToString(labels);
    for (const Chosen& chosen : c.chosen) {
      const std::string label = "Camera " + std::to_string(chosen.camera + 1) + ":Zone 1:K2";
      SCOPED_TRACE(label);
      ASSERT_TRUE(columns.contains(label));
      const std::vector<Exported>& rows = columns.at(label);
      ASSERT_EQ(rows.size(), 100u) << "one row for each of the camera's measurements";
      const float first = *c.lumens[static_cast<std::size_t>(chosen.camera)];
      for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i].time, 0.05 * static_cast<double>(i), 1e-9) << i;
        EXPECT_NEAR(rows[i].value, 2.0 * (first + static_cast<double>(i)), kPrinted) << i;
      }
    }
  }
}

// A file whose K2 differs from the user's script of that name (edited after
// the save): while the file is open, each list a trace is picked from by its
// name offers "K2" once, and it is the file's own, the trace the experiment
// was computed with: File > Data Export (its list and its file's header)
// and a trace window's menu.
TEST(CustomTraceExports, WhileAFileIsOpenItsOwnTraceIsTheOneItsNameStandsForInEveryList) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ORV::Test::TempDir work;
  ASSERT_EQ(KeepCustomTraces(experiment, {{"K2", "return P1 * 2"}}).size(), 1u);
  std::vector<Views::TraceViewWindow*> windows;
  ASSERT_NO_FATAL_FAILURE(CollectInCustomTraceWindows(rig, 1, 200, windows));
  const std::string saved = work / "twice";
  rig.dialogs.Answer(saved);
  ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
  ASSERT_TRUE(EditCustomScript(rig.Frame(), "K2", "return P1 * 3"));
  rig.dialogs.Answer(saved + ".tvx");
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  const std::vector<PMK4xData3> pressures = PressureList(experiment);
  ASSERT_GT(pressures.size(), 20u);
  const double start = experiment.startTick.load();

  {
    SCOPED_TRACE("File > Data Export");
    const std::string csv = work / "twice.csv";
    ASSERT_NO_FATAL_FAILURE(ExportTraces(rig, {"K2"}, csv));
    std::ifstream in(csv);
    std::string header;
    ASSERT_TRUE(std::getline(in, header));
    const std::vector<std::string> fields = Fields(header);
    EXPECT_EQ(std::count_if(fields.begin(), fields.end(),
                            [](const std::string& f) { return f.find("K2 (Value)") != std::string::npos; }),
              1)
        << header;
    const auto columns = ReadExport(csv);
    ASSERT_EQ(columns.size(), 1u);
    const std::string& label = columns.begin()->first;
    EXPECT_EQ(label.substr(label.rfind(':') + 1), "K2") << label;
    const std::vector<Exported>& rows = columns.begin()->second;
    ASSERT_EQ(rows.size(), pressures.size()) << "one row for each pressure sample";
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_NEAR(rows[i].time, (pressures[i].time - start) / 1000.0, kPrinted) << i;
      EXPECT_NEAR(rows[i].value, 2.0 * pressures[i].p1, kPrinted + std::fabs(pressures[i].p1) * 1e-6) << i;
    }
  }
  {
    SCOPED_TRACE("a trace window's menu");
    const std::vector<Views::TraceViewWindow*> added = OpenTraceViews(rig.Frame(), {kTraceInlet});
    ASSERT_EQ(added.size(), 1u);
    Views::CPelmoraView& view = added[0]->View();
    std::vector<Views::MenuItem> offered;
    for (const Views::MenuItem& item : view.ContextMenu(0.0))
      if (item.text == "K2") offered.push_back(item);
    ASSERT_EQ(offered.size(), 1u);
    ASSERT_TRUE(view.OnCommand(offered[0].command));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(view.Document().TraceName(), "K2");
    const std::vector<Plotted> points = GraphPoints(*added[0]);
    ASSERT_EQ(points.size(), pressures.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(points[i].y, 2.0 * pressures[i].p1, 1e-3) << i;
  }
}

// The sheet, the workbook and the CSV file name the rows' traces: the mean
// of K2 (twice P1) is twice the mean of P1, that of KP (P1 + 1000) a
// thousand more, over the same range, and each stands under its own name.
void ExpectRowsNamed(ProgramRig& rig, const ORV::Test::TempDir& work, const std::string& what) {
  SCOPED_TRACE(what);
  if (DataSheet(rig.Frame()) == nullptr) {
    ASSERT_TRUE(rig.Router().Execute(kShowDataSheet));
  }
  Views::CDataView* sheet = DataSheet(rig.Frame());
  ASSERT_NE(sheet, nullptr);
  const std::map<std::string, std::string> rows = MeanRows(*sheet);
  ASSERT_EQ(rows.size(), 2u) << ::testing::PrintToString(rows);
  ASSERT_TRUE(rows.contains("K2") && rows.contains("KP")) << ::testing::PrintToString(rows);
  EXPECT_NEAR(Number(rows.at("K2")), 2.0 * (Number(rows.at("KP")) - 1000.0), 0.003);

  const std::string workbook = work / (what + ".xlsx");
  sheet->chooseWorkbookPath = [&workbook] { return std::optional<std::string>(workbook); };
  sheet->openWorkbook = [](const std::string&) {};
  rig.Router().UpdateIdle();
  ASSERT_TRUE(rig.Router().Execute(Views::CDataView::kExportExcelCommand));
  ASSERT_TRUE(fs::exists(workbook));
  const char* sourceDir = std::getenv("ORV_TEST_SOURCE_DIR");
  ASSERT_NE(sourceDir, nullptr) << "ORV_TEST_SOURCE_DIR names the source tree";
  int status = 0;
  const std::string dump =
      XlsxTest::RunCommand("PYTHONIOENCODING=utf-8 /usr/bin/python3 " +
                               XlsxTest::ShellQuote(std::string(sourceDir) + "/tests/views/data_sheet/read_sheet.py") +
                               " " + XlsxTest::ShellQuote(workbook) + " 2>&1",
                           status);
  ASSERT_EQ(status, 0) << dump;
  EXPECT_NE(dump.find("'K2'"), std::string::npos) << dump;
  EXPECT_NE(dump.find("'KP'"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("'AfterOD'"), std::string::npos) << dump;

  const std::string csv = work / (what + ".csv");
  rig.dialogs.Answer(csv);
  const int exports = rig.answers.csvExports;
  ASSERT_TRUE(rig.Router().Execute(Views::CDataView::kExportCsvCommand));
  EXPECT_EQ(rig.answers.csvExports, exports + 1);
  ASSERT_TRUE(fs::exists(csv));
  std::ifstream in(csv);
  std::string header;
  ASSERT_TRUE(std::getline(in, header));
  const std::vector<std::string> captions = Fields(header.substr(0, header.find('\r')));
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "K2"), 1) << header;
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "KP"), 1) << header;
  EXPECT_EQ(std::count(captions.begin(), captions.end(), "AfterOD"), 0) << header;
}

TEST(CustomTraceExports, DataSheetRowsKeepNamingTheirTracesAfterTheUsersScriptsChange) {
  ORV::Test::TempDir work;
  // The user's data folder (the custom scripts), kept from one start to the
  // next.
  const std::string data = work / "data";
  fs::create_directories(data);
  const std::string saved = work / "rows";
  std::map<std::string, std::string> collected;
  {
    ProgramRig rig({}, {}, data);
    ASSERT_TRUE(rig.Up());
    ExperimentData& experiment = rig.Experiment();
    ASSERT_EQ(KeepCustomTraces(experiment,
                               {{"K2", "return P1 * 2"}, {"KP", "return P1 + 1000"}, {"AfterOD", "return P1 - 1"}})
                  .size(),
              3u);
    std::vector<Views::TraceViewWindow*> windows;
    ASSERT_NO_FATAL_FAILURE(CollectInCustomTraceWindows(rig, 2, 400, windows));
    // The mean of one range of each window goes to the data sheet (a range
    // selected in one window clears the others' ranges).
    for (Views::TraceViewWindow* window : windows) {
      window->View().SelectRange(0.5, 1.5);
      window->View().OnGraphSelectTrace(0.5, 1.5);
      rig.Router().UpdateIdle();
      ASSERT_TRUE(rig.Router().Execute(kDataExport));
      ASSERT_TRUE(
          WaitFor([&] { return DataSheet(rig.Frame()) != nullptr && DataSheet(rig.Frame())->Model().HasTables(); }));
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRowsNamed(rig, work, "collected"));
    collected = MeanRows(*DataSheet(rig.Frame()));

    rig.dialogs.Answer(saved);
    ASSERT_TRUE(rig.Router().Execute(kFileSaveAs));
    ASSERT_TRUE(fs::exists(saved + ".tvx"));

    // K2 deleted: the numbers of the user's scripts move up. The sheet shown
    // again names the rows as before.
    ASSERT_TRUE(DeleteCustomScript(rig.Frame(), rig.boxes, "K2"));
    ASSERT_EQ(Traces::LoadCustomScriptsIndex(Traces::CustomScriptsFolder()).size(), 2u);
    for (UI::CChildFrame* child : Documents(rig.Frame(), UI::CChildFrame::kDataSheet)) child->close();
    ASSERT_TRUE(WaitFor([&] { return DataSheet(rig.Frame()) == nullptr; }));
    EXPECT_NO_FATAL_FAILURE(ExpectRowsNamed(rig, work, "deleted in the session"));
    EXPECT_EQ(MeanRows(*DataSheet(rig.Frame())), collected);
    rig.dialogs.Answer(saved + ".tvx");
    ASSERT_TRUE(rig.Router().Execute(kFileOpen));
    ASSERT_EQ(experiment.mode.load(), kModeFile);
    EXPECT_NO_FATAL_FAILURE(ExpectRowsNamed(rig, work, "opened after the delete"));
    EXPECT_EQ(MeanRows(*DataSheet(rig.Frame())), collected);
  }
  // The next start, with the user's scripts as the delete left them: the
  // file opened names its rows as they were collected.
  ProgramRig rig({}, {}, data);
  ASSERT_TRUE(rig.Up());
  ExperimentData& experiment = rig.Experiment();
  ASSERT_EQ(experiment.GetCustomTraces(),
            (std::vector<std::pair<std::int32_t, std::string>>{{kFirstCustomTraceIdentity, "KP"},
                                                               {kFirstCustomTraceIdentity + 1, "AfterOD"}}));
  rig.dialogs.Answer(saved + ".tvx");
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  EXPECT_NO_FATAL_FAILURE(ExpectRowsNamed(rig, work, "opened at the next start"));
  EXPECT_EQ(MeanRows(*DataSheet(rig.Frame())), collected);

  // A colleague's scripts, the same and more in another order.
  ASSERT_EQ(
      KeepCustomTraces(
          experiment,
          {{"AfterOD", "return P1 - 1"}, {"KP", "return P1 + 1000"}, {"Other", "return 0"}, {"K2", "return P1 * 2"}})
          .size(),
      4u);
  rig.dialogs.Answer(saved + ".tvx");
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  EXPECT_NO_FATAL_FAILURE(ExpectRowsNamed(rig, work, "opened with other scripts"));
  EXPECT_EQ(MeanRows(*DataSheet(rig.Frame())), collected);
}

}  // namespace
}  // namespace ORV::E2E
