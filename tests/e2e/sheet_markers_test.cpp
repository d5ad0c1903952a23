// The sheets and the markers of the whole program on the lab with two
// cameras, where a marker key marks each camera with a copy of its own: a
// description edited and a marker deleted in the action sheet reach every
// copy (the trace windows of both cameras, the data sheet's comment, the
// saved file, the file opened again); and F2, a marker key, edits a cell of
// the action sheet or the data sheet that has the keyboard instead of
// marking, and marks everywhere else.
#include <QApplication>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <tuple>

#include "core/base/trace_kinds.h"
#include "graph_control/graph_interface.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"
#include "views/ui/action_view.h"

namespace ORV::E2E {
namespace {

using namespace FrameCommand;
using Marker = std::tuple<std::uint32_t, std::string, std::uint32_t>;  // time, text, camera

Views::CActionView* ActionSheet(CMainFrame& frame) {
  for (UI::CChildFrame* child : Documents(frame, UI::CChildFrame::kActionSheet))
    if (auto* view = FindWidget<Views::CActionView>(*child)) return view;
  return nullptr;
}

// Brings the document of `kind` to the front of the main window, as a click
// on its tab does, the main window being the one the user types into; false
// when none is open.
bool ShowDocument(CMainFrame& frame, unsigned kind) {
  const std::vector<UI::CChildFrame*> documents = Documents(frame, kind);
  if (documents.empty()) return false;
  frame.activateWindow();
  QApplication::setActiveWindow(&frame);
  frame.Documents()->setActiveSubWindow(documents.front());
  return RunUntilIdle() && documents.front()->isVisible();
}

// The action sheet, opened (the first marker opens it) and in front.
Views::CActionView* ShownActionSheet(ProgramRig& rig) {
  if (ActionSheet(rig.Frame()) == nullptr) rig.Router().Execute(kShowActionSheet);
  return ShowDocument(rig.Frame(), UI::CChildFrame::kActionSheet) ? ActionSheet(rig.Frame()) : nullptr;
}

// The action sheet's row with `text`; -1 when there is none.
int RowOf(Views::CActionView& sheet, const std::string& text) {
  for (std::size_t row = 0; row < sheet.RowCount(); ++row)
    if (sheet.RowText(row) == text) return static_cast<int>(row);
  return -1;
}

std::vector<Marker> MarkersWith(const std::vector<Marker>& markers, const std::string& text) {
  std::vector<Marker> found;
  std::copy_if(markers.begin(), markers.end(), std::back_inserter(found),
               [&](const Marker& m) { return std::get<1>(m) == text; });
  return found;
}
std::vector<Marker> RecordMarkers(ExperimentData& experiment) {
  std::vector<Marker> markers;
  for (const MarkerData2& m : Markers(experiment)) markers.emplace_back(m.time, m.text, m.camera);
  std::sort(markers.begin(), markers.end());
  return markers;
}
// Both cameras' copies of a marker of `text` at `time`.
std::vector<Marker> OnBothCameras(std::uint32_t time, const std::string& text) {
  return {{time, text, 0}, {time, text, 1}};
}

// The captions of the markers a trace window draws, in order.
std::vector<std::string> Captions(Views::TraceViewWindow& window) {
  Com::Dispatcher& graph = window.View().Graph();
  std::vector<std::string> captions;
  const auto count = graph.Get<std::int16_t>(Graph::Dispid::AnnoCount);
  for (std::int16_t i = 0; i < count; ++i) {
    graph.Put(Graph::Dispid::Annotation, i);
    captions.push_back(graph.Get<std::string>(Graph::Dispid::AnnoLabelCaption));
  }
  std::sort(captions.begin(), captions.end());
  return captions;
}

// The cell's editor that has the keyboard in `sheet`; null when none.
QLineEdit* OpenEditor(QAbstractItemView& sheet) {
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return editor != nullptr && sheet.isAncestorOf(editor) ? editor : nullptr;
}

// Types `text` over the open editor of a cell of `sheet` and ends the edit
// with Enter; false when no cell's editor has the keyboard.
bool TypeOverOpenCell(QAbstractItemView& sheet, const QString& text) {
  QLineEdit* editor = OpenEditor(sheet);
  if (editor == nullptr) return false;
  editor->selectAll();
  QTest::keyClicks(editor, text);
  QTest::keyClick(editor, Qt::Key_Return);
  return RunUntilIdle();
}

// Presses the marker key F(key + 1) as the frame's hot key takes it, and
// waits for its copies on both cameras.
void PressMarkerKey(CMainFrame& frame, ExperimentData& experiment, int key) {
  const std::size_t before = experiment.MarkerCount();
  frame.SendMessage(WM_HOTKEY, static_cast<OS::WPARAM>(IDHOT_F1 + key), 0);
  ASSERT_TRUE(WaitFor([&] { return experiment.MarkerCount() == before + 2; }));
}

// Lets the collection go on until the pressures and both cameras'
// measurements reach `ms` after the newest marker: the time that passes is
// the record's, however long the machine takes for it.
bool RecordPastLastMarker(ExperimentData& experiment, std::uint32_t ms) {
  const std::uint32_t until = Markers(experiment).back().time + ms;
  const auto reached = [&](const std::vector<std::uint32_t>& times) {
    return !times.empty() && static_cast<std::int32_t>(times.back() - until) >= 0;
  };
  return WaitFor([&] {
    return reached(PressureTimes(experiment)) && reached(ZoneTimes(experiment, 0)) && reached(ZoneTimes(experiment, 1));
  });
}

// The seconds from the experiment's start of `time`.
double Seconds(ExperimentData& experiment, std::uint32_t time) {
  return static_cast<std::int32_t>(time - experiment.startTick.load()) / 1000.0;
}

// One range of the trace window goes to the data sheet.
void ExportRange(ProgramRig& rig, Views::TraceViewWindow& window, double from, double to) {
  ExperimentData& experiment = rig.Experiment();
  const auto rows = [&] { return experiment.Read([](const ExperimentContents& c) { return c.calculations.size(); }); };
  const std::size_t before = rows();
  window.View().SelectRange(from, to);
  window.View().OnGraphSelectTrace(from, to);
  rig.Router().UpdateIdle();
  ASSERT_TRUE(rig.Router().Execute(kDataExport));
  ASSERT_TRUE(WaitFor([&] { return rows() > before; }))
      << "the range reaches the data sheet: " << ::testing::PrintToString(rig.BoxTexts());
}

std::vector<CalculationData> SavedCalculations(const ORV::Test::SavedExperiment& saved) {
  std::vector<CalculationData> rows;
  for (const auto& bytes : saved.calculations) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    CalculationData row;
    if (ReadCalculationData(in, row)) rows.push_back(row);
  }
  return rows;
}

// The program on the lab with two cameras measuring the plain picture
// (which the default cut-offs measure: a data-sheet row needs measured
// frames), a zone in each, and two marker keys: F1 "Drug A", F2 "Wash".
class SheetMarkers : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ORV_SIMLAB_VESSEL", "live", 1);
    rig_ = std::make_unique<ProgramRig>();
    ASSERT_TRUE(rig_->Up());
    rig_->Settings().HotKeys[0] = "Drug A";
    rig_->Settings().HotKeys[1] = "Wash";
    rig_->Frame().AtWork()->UpdateMarkerButtons();
    rig_->CaptureAndDrawZones();
  }

  // A collection in which the marker keys F(key + 1) are pressed in turn,
  // each with three seconds of the record after it.
  void CollectPressing(std::initializer_list<int> keys) {
    ExperimentData& experiment = rig_->Experiment();
    rig_->StartCollection();
    ASSERT_TRUE(WaitFor([&] { return ZoneRecords(experiment, 0) >= 20 && ZoneRecords(experiment, 1) >= 20; }));
    for (const int key : keys) {
      PressMarkerKey(rig_->Frame(), experiment, key);
      ASSERT_TRUE(RecordPastLastMarker(experiment, 3000));
    }
    rig_->StopCollection();
  }

  // A vessel-diameter window of each camera, camera 1's first.
  std::vector<Views::TraceViewWindow*> DiameterWindowOfEachCamera() {
    std::vector<Views::TraceViewWindow*> windows =
        OpenTraceViews(rig_->Frame(), {kTraceVesselDiameter, kTraceVesselDiameter});
    EXPECT_EQ(windows.size(), 2u);
    if (windows.size() == 2) windows[1]->View().OnSelectCamera(1);
    return windows;
  }

  ProgramRig& rig() { return *rig_; }

 private:
  std::unique_ptr<ProgramRig> rig_;
};

// F1 marks both cameras ("Drug A"), then F2 ("Wash"); the collection stops.
// In the action sheet "Drug A" becomes "Drug B" and "Wash" is deleted: both
// cameras' copies follow, in the record, in camera 2's trace window, in the
// saved file and in the file opened again, where camera 2's range after the
// marker goes to the data sheet with the marker's new text.
TEST_F(SheetMarkers, AnEditAndADeleteInTheActionSheetReachEveryCamerasCopyAndTheSavedFile) {
  CMainFrame& frame = rig().Frame();
  ExperimentData& experiment = rig().Experiment();
  const std::vector<Views::TraceViewWindow*> windows = DiameterWindowOfEachCamera();
  ASSERT_EQ(windows.size(), 2u);
  ASSERT_EQ(windows[1]->View().CurrentCamera(), 1);
  CollectPressing({0, 1});
  const std::vector<Marker> drug = MarkersWith(RecordMarkers(experiment), "Drug A");
  const std::vector<Marker> wash = MarkersWith(RecordMarkers(experiment), "Wash");
  const std::vector<Marker> stop = MarkersWith(RecordMarkers(experiment), "Data collection stopped");
  ASSERT_EQ(drug.size(), 2u);
  ASSERT_EQ(wash.size(), 2u);
  ASSERT_EQ(stop.size(), 2u);
  const std::uint32_t drugTime = std::get<0>(drug[0]);
  const std::uint32_t washTime = std::get<0>(wash[0]);
  ASSERT_EQ(drug, OnBothCameras(drugTime, "Drug A"));
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> c = Captions(*windows[1]);
    return std::count(c.begin(), c.end(), "Wash") == 1 && std::count(c.begin(), c.end(), "Drug A") == 1;
  })) << "camera 2's window draws its copies";

  // The action sheet: "Drug A" typed over in its cell, "Wash" deleted with
  // the Delete key (Yes to the question).
  Views::CActionView* sheet = ShownActionSheet(rig());
  ASSERT_NE(sheet, nullptr);
  QTableWidget* list = sheet->List();
  const int drugRow = RowOf(*sheet, "Drug A");
  ASSERT_GE(drugRow, 0);
  list->editItem(list->item(drugRow, 0));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(TypeOverOpenCell(*list, QStringLiteral("Drug B")));
  EXPECT_EQ(RowOf(*sheet, "Drug B"), drugRow);
  const int washRow = RowOf(*sheet, "Wash");
  ASSERT_GE(washRow, 0);
  list->setFocus();
  list->selectRow(washRow);
  rig().boxes.Answer(UI::IDYES);
  QTest::keyClick(list, Qt::Key_Delete);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(RowOf(*sheet, "Wash"), -1);

  // Every copy followed.
  std::vector<Marker> expected = OnBothCameras(drugTime, "Drug B");
  expected.insert(expected.end(), stop.begin(), stop.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(RecordMarkers(experiment), expected);
  for (int camera : {0, 1}) {
    const std::vector<std::string> captions = Captions(*windows[camera]);
    EXPECT_EQ(captions, (std::vector<std::string>{"Data collection stopped", "Drug B"})) << "camera " << camera + 1;
  }

  // Saved, the file read back.
  ORV::Test::TempDir work;
  const std::string path = work / "markers.tvx";
  rig().dialogs.Answer(work / "markers");
  ASSERT_TRUE(rig().Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(path, rig().Settings());
  ASSERT_EQ(saved.result, 1);
  std::vector<Marker> savedMarkers = saved.markers;
  std::sort(savedMarkers.begin(), savedMarkers.end());
  EXPECT_EQ(savedMarkers, expected);
  const auto actionsWith = [&](const std::string& text) {
    return std::count_if(saved.actions.begin(), saved.actions.end(), [&](const auto& a) { return a.second == text; });
  };
  EXPECT_EQ(actionsWith("Drug B"), 1);
  EXPECT_EQ(actionsWith("Drug A"), 0);
  EXPECT_EQ(actionsWith("Wash"), 0);

  // Opened again: camera 2's window draws the marker's new text and no
  // deleted one; its range after the marker takes that text as its comment.
  rig().dialogs.Answer(path);
  ASSERT_TRUE(rig().Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  EXPECT_EQ(RecordMarkers(experiment), expected);
  Views::TraceViewWindow* review = nullptr;
  for (Views::TraceViewWindow* window : TraceWindows(frame))
    if (window->View().CurrentCamera() == 1 && window->View().TraceCode() == kTraceVesselDiameter) review = window;
  ASSERT_NE(review, nullptr) << "the file reopens camera 2's window";
  ASSERT_TRUE(WaitFor([&] {
    const std::vector<std::string> c = Captions(*review);
    return std::count(c.begin(), c.end(), "Drug B") == 1;
  }));
  EXPECT_EQ(Captions(*review), (std::vector<std::string>{"Data collection stopped", "Drug B"}));
  const double from = Seconds(experiment, drugTime) + 0.6;
  const double to = std::min(from + 1.0, Seconds(experiment, washTime));
  ASSERT_LT(from, to);
  ExportRange(rig(), *review, from, to);
  const std::vector<CalculationData> rows = experiment.Read([](const ExperimentContents& c) { return c.calculations; });
  ASSERT_EQ(rows.size(), 1u);
  const std::string camera2 = experiment.Read([](const ExperimentContents& c) { return c.fileCameraNames.at(1); });
  EXPECT_EQ(rows[0].comment, camera2 + ": Drug B");
}

// The action sheet's Clear (Yes to its question) empties the experiment's
// record of its actions, and with them of their markers, as a delete of
// every row would: no marker stays without its action. Both cameras'
// windows drop every marker; the saved file, and the file opened again,
// hold none.
TEST_F(SheetMarkers, ClearingTheActionSheetTakesEveryMarkerWithItsAction) {
  ExperimentData& experiment = rig().Experiment();
  const std::vector<Views::TraceViewWindow*> windows = DiameterWindowOfEachCamera();
  ASSERT_EQ(windows.size(), 2u);
  CollectPressing({0, 1});
  ASSERT_EQ(RecordMarkers(experiment).size(), 6u) << "Drug A, Wash and the stop, on both cameras";
  ASSERT_TRUE(WaitFor([&] { return Captions(*windows[1]).size() == 3; }));

  Views::CActionView* sheet = ShownActionSheet(rig());
  ASSERT_NE(sheet, nullptr);
  ASSERT_GT(sheet->RowCount(), 0u);
  const std::size_t shown = rig().boxes.Shown().size();
  rig().boxes.Answer(UI::IDYES);
  ASSERT_TRUE(sheet->OnCommand(Views::CActionView::kClearCommand));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(rig().BoxesWith("All collected actions will be deleted", shown), 1);
  EXPECT_EQ(sheet->RowCount(), 0u);
  EXPECT_TRUE(Actions(experiment).empty());
  EXPECT_EQ(RecordMarkers(experiment), std::vector<Marker>{}) << "no marker stays without its action";
  for (int camera : {0, 1})
    EXPECT_EQ(Captions(*windows[std::size_t(camera)]), std::vector<std::string>{}) << "camera " << camera + 1;
  EXPECT_TRUE(experiment.modified.load());

  ORV::Test::TempDir work;
  const std::string path = work / "cleared.tvx";
  rig().dialogs.Answer(work / "cleared");
  ASSERT_TRUE(rig().Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(path, rig().Settings());
  ASSERT_EQ(saved.result, 1);
  EXPECT_TRUE(saved.markers.empty()) << saved.markers.size() << " markers saved";
  EXPECT_TRUE(saved.actions.empty()) << saved.actions.size() << " actions saved";
  rig().dialogs.Answer(path);
  ASSERT_TRUE(rig().Router().Execute(kFileOpen));
  ASSERT_EQ(experiment.mode.load(), kModeFile);
  EXPECT_EQ(experiment.MarkerCount(), 0u);
  EXPECT_TRUE(Actions(experiment).empty());
}

// F2 is a marker key (here "Wash"). With the keyboard in a cell of the
// action sheet or of the data sheet it edits the cell, and adds no marker
// nor changes the experiment by itself; in the sheet's title box, as
// anywhere else, it marks both cameras. The saved file holds what was typed
// and that one marker.
TEST_F(SheetMarkers, F2EditsTheSheetsCellThatHasTheKeyboardAndMarksEverywhereElse) {
  CMainFrame& frame = rig().Frame();
  ExperimentData& experiment = rig().Experiment();
  const std::vector<Views::TraceViewWindow*> windows = OpenTraceViews(frame, {kTraceVesselDiameter});
  ASSERT_EQ(windows.size(), 1u);
  CollectPressing({0});
  const std::uint32_t drugTime = std::get<0>(MarkersWith(RecordMarkers(experiment), "Drug A").at(0));
  const double from = Seconds(experiment, drugTime) + 0.6;
  ExportRange(rig(), *windows[0], from, from + 1.0);
  ORV::Test::TempDir work;
  rig().dialogs.Answer(work / "first");
  ASSERT_TRUE(rig().Router().Execute(kFileSaveAs));
  ASSERT_FALSE(experiment.modified.load());
  const std::vector<Marker> before = RecordMarkers(experiment);

  // The action sheet's row of the marker: F2 on its time (a cell that is
  // not edited) opens its description.
  Views::CActionView* sheet = ShownActionSheet(rig());
  ASSERT_NE(sheet, nullptr);
  QTableWidget* list = sheet->List();
  const int drugRow = RowOf(*sheet, "Drug A");
  ASSERT_GE(drugRow, 0);
  list->setFocus();
  list->setCurrentCell(drugRow, 1);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(list->hasFocus());
  QTest::keyClick(list, Qt::Key_F2);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(RecordMarkers(experiment), before) << "F2 in the action sheet added a marker";
  EXPECT_FALSE(experiment.modified.load()) << "F2 alone changed the experiment";
  ASSERT_TRUE(TypeOverOpenCell(*list, QStringLiteral("Drug B"))) << "F2 opens the description";
  EXPECT_EQ(RowOf(*sheet, "Drug B"), drugRow);

  // The data sheet's row: F2 opens its comment.
  Views::CDataView* data = DataSheet(frame);
  ASSERT_NE(data, nullptr);
  ASSERT_TRUE(data->Model().HasTables());
  QTableWidget* table = data->TableWidget(data->Model().MethodOrder().front());
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(ShowDocument(frame, UI::CChildFrame::kDataSheet));
  table->setFocus();
  table->setCurrentCell(0, 0);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_TRUE(table->hasFocus());
  const std::size_t markersBefore = experiment.MarkerCount();
  QTest::keyClick(table, Qt::Key_F2);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(experiment.MarkerCount(), markersBefore) << "F2 in the data sheet added a marker";
  ASSERT_TRUE(TypeOverOpenCell(*table, QStringLiteral("Good run"))) << "F2 opens the comment";
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.calculations.at(0).comment; }), "Good run");

  // The title box is no cell: F2 marks both cameras there.
  ASSERT_TRUE(ShowDocument(frame, UI::CChildFrame::kActionSheet));
  sheet->TitleBox()->setFocus();
  ASSERT_TRUE(RunUntilIdle());
  QTest::keyClick(sheet->TitleBox(), Qt::Key_F2);
  ASSERT_TRUE(WaitFor([&] { return MarkersWith(RecordMarkers(experiment), "Wash").size() == 2; }));
  const std::vector<Marker> washed = MarkersWith(RecordMarkers(experiment), "Wash");
  ASSERT_EQ(washed, OnBothCameras(std::get<0>(washed[0]), "Wash"));

  rig().dialogs.Answer(work / "second");
  ASSERT_TRUE(rig().Router().Execute(kFileSaveAs));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(work / "second.tvx", rig().Settings());
  ASSERT_EQ(saved.result, 1);
  std::vector<Marker> savedMarkers = saved.markers;
  std::sort(savedMarkers.begin(), savedMarkers.end());
  EXPECT_EQ(savedMarkers, RecordMarkers(experiment));
  EXPECT_EQ(MarkersWith(savedMarkers, "Drug B"), OnBothCameras(drugTime, "Drug B"));
  EXPECT_EQ(MarkersWith(savedMarkers, "Wash"), washed);
  EXPECT_EQ(savedMarkers.size(), before.size() + 2) << "one marker key's copies more, and no other";
  const std::vector<CalculationData> rows = SavedCalculations(saved);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].comment, "Good run");
}

}  // namespace
}  // namespace ORV::E2E
