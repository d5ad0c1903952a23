// Custom traces where the user reads them outside their windows, on the
// whole program: File > Data Export writes each custom trace at the times
// of the records that drive its script, with the values those records and
// the other instruments' readings of that time give (also for an
// experiment of cameras alone); and the data sheet's rows of custom traces
// go on naming the traces they were computed from, in the sheet, its
// workbook and its CSV file, after the user's scripts changed.
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

// File > Data Export of the traces named, in that order, to `path`, chosen
// in the dialog as the user chooses them.
void ExportTraces(ProgramRig& rig, const std::vector<std::string>& names, const std::string& path) {
  rig.dialogs.Answer(path);
  ModalAnswer<Views::CAdvancedExportDialog> answer([&](Views::CAdvancedExportDialog& dialog) {
    QListWidget& traces = *dialog.TraceList();
    for (const std::string& name : names) {
      const auto found = traces.findItems(QString::fromStdString(name), Qt::MatchExactly);
      ASSERT_EQ(found.size(), 1) << name;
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
        columns.at("K2"), zones, pressures, start,
        [](const ZoneData& z, const std::vector<PMK4xData3>&) { return std::vector<double>{2.0 * InnerDiameter(z)}; });
  }
  {
    SCOPED_TRACE("KP");
    ExpectCameraDriven(columns.at("KP"), zones, pressures, start,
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
    const std::vector<Exported>& rows = columns.at("AfterOD");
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

// An experiment file of one camera's measurements and nothing else, with
// a lumen that widens from 100 to 199 um, one measurement every 50 ms.
void WriteCamerasOnlyExperiment(const std::string& path, Configuration& configuration) {
  WriteExperimentByHand(path, configuration, 1000, 1000 + 50 * 99, false, [](ExperimentContents& c) {
    c.title = "Cameras alone";
    c.fileCameraNames = {"Camera 1"};
    c.zoneCount[0] = 1;
    for (std::uint32_t i = 0; i < 100; ++i) {
      ZoneData z;
      z.time = 1000 + 50 * i;
      z.zoneCount = 1;
      z.outerLeft[0] = 10.0f;
      z.outerRight[0] = 400.0f;
      z.innerLeft[0] = 50.0f;
      z.innerRight[0] = 150.0f + static_cast<float>(i);
      c.zoneData[0].push_back(z);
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
  ASSERT_NO_FATAL_FAILURE(WriteCamerasOnlyExperiment(file, rig.Settings()));
  rig.dialogs.Answer(file);
  ASSERT_TRUE(rig.Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  ASSERT_EQ(PressureSamples(experiment), 0u);

  const std::string csv = work / "cameras.csv";
  ASSERT_NO_FATAL_FAILURE(ExportTraces(rig, {"K2"}, csv));
  const std::vector<Exported> rows = ReadExport(csv).at("K2");
  ASSERT_EQ(rows.size(), 100u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NEAR(rows[i].time, 0.05 * static_cast<double>(i), 1e-9) << i;
    EXPECT_NEAR(rows[i].value, 2.0 * (100.0 + static_cast<double>(i)), kPrinted) << i;
  }
}

// The mean table of the data sheet: each trace column's caption and the
// value of the row that fills it.
std::map<std::string, std::string> MeanRows(Views::CDataView& sheet) {
  std::map<std::string, std::string> values;
  const Views::DataSheetTable* table = sheet.Model().Table(CalculationData::kMean);
  if (table == nullptr) return values;
  for (const std::vector<std::string>& row : table->rows)
    for (std::size_t c = static_cast<std::size_t>(table->FixedColumnCount()); c < row.size(); ++c)
      if (!row[c].empty()) values[table->captions[c]] = row[c];
  return values;
}

// The user's custom scripts and what the custom-trace dialog does with them.
void DeleteCustomScript(ProgramRig& rig, const std::string& name) {
  ModalAnswer<Traces::CustomTraceDialog> answer([&](Traces::CustomTraceDialog& dialog) {
    const auto found = dialog.List()->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    dialog.List()->setCurrentItem(found.front());
    rig.boxes.Answer(UI::IDYES);
    dialog.DeleteButton()->click();
    dialog.reject();
  });
  ASSERT_TRUE(rig.Router().Execute(kCustomScripts));
  ASSERT_TRUE(WaitFor([&] { return answer.Answered(); }));
  ASSERT_TRUE(RunUntilIdle());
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
    ASSERT_NO_FATAL_FAILURE(DeleteCustomScript(rig, "K2"));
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
