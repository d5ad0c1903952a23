#pragma once
// Steps the end-to-end tests of the faults and their probe program take with
// the whole program on the simulated lab (the waits and dialog answers are
// the whole-program tests' own, program_on_lab.h): zones drawn in every
// camera, the record read.
// Nothing here measures time: every wait is bounded by a state, with a
// generous limit for a loaded machine.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPoint>
#include <QPointF>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/relative_time.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/custom_trace_definition.h"
#include "custom_traces/ui/custom_script_editor.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "graph_control/graph_interface.h"
#include "platform/com/control.h"
#include "platform/os/folders.h"
#include "platform/ui/focus_edit.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_box.h"
#include "shell/app/small_dialogs.h"
#include "shell/frame/frame_cameras.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/main_frame_commands.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_on_lab.h"
#include "tests/support/custom_scripts.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/video/ui/simlab_camera_window.h"
#include "video/ui/camera_pane.h"

namespace ORV::E2E {

// The times of the record's samples of one kind.
inline std::vector<std::uint32_t> PressureTimes(ExperimentData& e) {
  return e.Read([](const ExperimentContents& c) {
    std::vector<std::uint32_t> t;
    for (std::size_t i = 0; i < c.pressureSamples.size(); ++i) t.push_back(c.pressureSamples[i].time);
    return t;
  });
}
inline std::vector<std::uint32_t> FlowTimes(ExperimentData& e) {
  return e.Read([](const ExperimentContents& c) {
    std::vector<std::uint32_t> t;
    for (std::size_t i = 0; i < c.flowSamples.size(); ++i) t.push_back(c.flowSamples[i].time);
    return t;
  });
}
inline std::vector<std::uint32_t> ZoneTimes(ExperimentData& e, int camera) {
  return e.Read([camera](const ExperimentContents& c) {
    std::vector<std::uint32_t> t;
    for (std::size_t i = 0; i < c.zoneData[camera].size(); ++i) t.push_back(c.zoneData[camera][i].time);
    return t;
  });
}
inline std::vector<std::uint32_t> MicroscopeTimes(ExperimentData& e, int camera) {
  return e.Read([camera](const ExperimentContents& c) {
    std::vector<std::uint32_t> t;
    for (std::size_t i = 0; i < c.microscopeData[camera].size(); ++i) t.push_back(c.microscopeData[camera][i].time);
    return t;
  });
}
// The record's actions, in their order.
inline std::vector<ActionData> Actions(ExperimentData& e) {
  return e.WithStores([](MarkerStore&, ActionStore& actions) {
    std::vector<ActionData> out;
    for (std::size_t i = 0; i < actions.Count(); ++i) out.push_back(actions.Get(i));
    return out;
  });
}
// The newest action whose text begins with `head`; nothing when there is
// none.
inline std::optional<ActionData> ActionStarting(ExperimentData& e, const std::string& head) {
  std::optional<ActionData> newest;
  for (const ActionData& a : Actions(e))
    if (a.text.rfind(head, 0) == 0) newest = a;
  return newest;
}

// Lets the program go on handling the lab's input until every camera that
// captures has taken `frames` more pictures (the lab's cameras take 15 a
// second; the program's own timers and samples go on meanwhile) and the GUI
// thread has handled what they brought: the wait before a check that
// something does not happen. It counts what the program handled, so a loaded
// machine makes it longer, not shorter; false when no camera captures or the
// pictures stopped.
inline bool RunOnForFrames(CMainFrame& frame, std::uint64_t frames = 15) {
  std::vector<std::pair<CameraWindow*, std::uint64_t>> taken;
  for (CameraWindow* window : frame.CameraWindows())
    if (window->IsCapturing()) taken.emplace_back(window, window->FrameCount());
  if (taken.empty()) return false;
  return WaitFor([&] {
           for (const auto& [window, before] : taken)
             if (window->FrameCount() < before + frames) return false;
           return true;
         }) &&
         RunUntilIdle();
}

// Every camera captures and has one zone across the vessel, dragged from
// `from` to `to` (fractions of the picture's width and height); false when
// a step did not happen in time.
inline bool CaptureAndDrawZones(CMainFrame& frame, QPointF from = {0.06, 0.4}, QPointF to = {0.94, 0.55}) {
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(frame.PaneOf(PaneKind::CameraPane));
  if (cameraPane == nullptr) return false;
  for (int camera = static_cast<int>(frame.CameraWindows().size()) - 1; camera >= 0; --camera) {
    if (!frame.AtWork()->AttachCameraPane(camera)) return false;
    if (!frame.CameraWindows()[camera]->IsCapturing()) cameraPane->CaptureButton()->click();
    if (!frame.CameraWindows()[camera]->IsCapturing()) return false;
  }
  for (CameraWindow* window : frame.CameraWindows()) {
    auto* wnd = dynamic_cast<FrameCameraWnd*>(window);
    if (wnd == nullptr) return false;
    if (!WaitFor([&] { return wnd->Model().VideoWidth() > 0 && wnd->ControlWidget()->width() > 100; })) return false;
    ORV::Test::DragOnControlAt(wnd->ControlWidget(), from, to);
    if (!WaitFor([&] { return wnd->Model().ZoneCount() > 0; })) return false;
  }
  return true;
}

// Writes the experiment file `path` by hand, as another program or an older
// version of this one may have written it: a record of an opened file,
// started at `startTick` and last sampled at `lastSampleTime`, that `fill`
// fills, saved without trace windows (with its videos when `withVideo`).
inline void WriteExperimentByHand(const std::string& path, Configuration& configuration, std::uint32_t startTick,
                                  std::uint32_t lastSampleTime, bool withVideo,
                                  const std::function<void(ExperimentContents&)>& fill) {
  const std::string folder = OS::MakePrivateWorkingDir("tarvix5-by-hand-");
  ASSERT_FALSE(folder.empty());
  {
    RelativeTime::RelativeTime clock;
    clock.OpenStore(folder + "/clock");
    ExperimentData record(configuration, clock);
    ASSERT_TRUE(record.OpenStores(folder));
    record.mode = kModeFile;
    record.startTick = startTick;
    record.lastSampleTime = lastSampleTime;
    record.Update([&](ExperimentContents& c) { return fill(c), 0; });
    ExperimentFileContext context(clock);
    context.productType = static_cast<std::uint32_t>(configuration.ProductType);
    const std::string name = std::filesystem::path(path).filename();
    EXPECT_TRUE(SaveExperiment(record, path, name, withVideo, {}, context));
    record.CloseStores();
    clock.CloseStore();
  }
  OS::RemoveTree(folder);
}

// A custom trace: its name, its script and what drives it (0 the pressure
// samples, 1 the flow meter's, 2 the camera's zone measurements, 3 the
// microscope's readings).
struct ScriptedTrace {
  std::string name;
  std::string code;
  std::int32_t scriptType = 0;
};

// Custom traces kept as the custom-trace dialog keeps them (each definition
// in the user's scripts folder, the folder's index listing them in this
// order and no other), and the record's custom traces read again, as the
// dialog has them read; their identities in the record in the same order
// (-1 for one that is not there), empty when they could not be kept.
inline std::vector<std::int32_t> KeepCustomTraces(ExperimentData& experiment,
                                                  const std::vector<ScriptedTrace>& traces) {
  std::vector<ORV::Test::UserScript> scripts;
  for (const ScriptedTrace& trace : traces)
    scripts.push_back({trace.name, trace.code, trace.scriptType, Traces::NewCustomTraceId()});
  if (!ORV::Test::WriteCustomScripts(Traces::CustomScriptsFolder(), scripts)) return {};
  experiment.InitCustomTraces();
  std::vector<std::int32_t> identities(traces.size(), -1);
  for (const auto& [identity, traceName] : experiment.GetCustomTraces())
    for (std::size_t i = 0; i < traces.size(); ++i)
      if (traceName == traces[i].name) identities[i] = identity;
  return identities;
}

// New trace views, one of each kind (camera 1's for a camera's kind), in
// that order; empty when they did not open.
inline std::vector<Views::TraceViewWindow*> OpenTraceViews(CMainFrame& frame, const std::vector<int>& kinds) {
  const std::size_t before = TraceWindows(frame).size();
  for (std::size_t i = 0; i < kinds.size(); ++i) frame.Router().Execute(Shell::ID_FILE_NEW);
  if (!WaitFor([&] { return TraceWindows(frame).size() == before + kinds.size(); })) return {};
  const std::vector<Views::TraceViewWindow*> windows = TraceWindows(frame);
  for (std::size_t i = 0; i < kinds.size(); ++i) windows[before + i]->View().OnShowTraceKind(kinds[i]);
  return {windows.begin() + static_cast<std::ptrdiff_t>(before), windows.end()};
}

// Answers the next modal window of class T the program shows with
// `answer`, as the user would, while the program runs on.
template <class T>
class ModalAnswer {
 public:
  explicit ModalAnswer(std::function<void(T&)> answer) : answer_(std::move(answer)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* modal = dynamic_cast<T*>(QApplication::activeModalWidget());
      if (modal == nullptr || answered_) return;
      answered_ = true;
      timer_.stop();
      answer_(*modal);
    });
    timer_.start(20);
  }
  bool Answered() const { return answered_; }

 private:
  std::function<void(T&)> answer_;
  QTimer timer_;
  bool answered_ = false;
};

// The mean table of the data sheet: each trace column's caption and the
// value of the row that fills it.
inline std::map<std::string, std::string> MeanRows(Views::CDataView& sheet) {
  std::map<std::string, std::string> values;
  const Views::DataSheetTable* table = sheet.Model().Table(CalculationData::kMean);
  if (table == nullptr) return values;
  for (const std::vector<std::string>& row : table->rows)
    for (std::size_t c = static_cast<std::size_t>(table->FixedColumnCount()); c < row.size(); ++c)
      if (!row[c].empty()) values[table->captions[c]] = row[c];
  return values;
}

// The custom-trace dialog (Home > Custom Scripts) as the user works in it:
// `step` does what the user does there, then the dialog is closed and the
// program has taken up what it told the frame. False when the dialog did
// not open or `step` failed.
inline bool InCustomTraceDialog(CMainFrame& frame, const std::function<bool(Traces::CustomTraceDialog&)>& step) {
  bool done = false;
  ModalAnswer<Traces::CustomTraceDialog> answer([&](Traces::CustomTraceDialog& dialog) {
    done = step(dialog);
    dialog.reject();
  });
  if (!frame.Router().Execute(FrameCommand::kCustomScripts)) return false;
  return WaitFor([&] { return answer.Answered(); }) && RunUntilIdle() && done;
}

// Chooses the user's script `name` in the dialog's list; false when the
// list does not hold it once.
inline bool ChooseCustomScript(Traces::CustomTraceDialog& dialog, const std::string& name) {
  const auto found = dialog.List()->findItems(QString::fromStdString(name), Qt::MatchExactly);
  if (found.size() != 1) return false;
  dialog.List()->setCurrentItem(found.front());
  return true;
}

// The user's script `name` edited to `code`: chosen, Edit, the new script,
// Save.
inline bool EditCustomScript(CMainFrame& frame, const std::string& name, const std::string& code) {
  return InCustomTraceDialog(frame, [&](Traces::CustomTraceDialog& dialog) {
    if (!ChooseCustomScript(dialog, name)) return false;
    dialog.EditButton()->click();
    dialog.Editor()->setText(QString::fromStdString(code));
    dialog.SaveButton()->click();
    return true;
  });
}

// The user's script `name` deleted: chosen, Delete, the question answered
// Yes.
inline bool DeleteCustomScript(CMainFrame& frame, UI::ScriptedMessageBoxes& boxes, const std::string& name) {
  return InCustomTraceDialog(frame, [&](Traces::CustomTraceDialog& dialog) {
    if (!ChooseCustomScript(dialog, name)) return false;
    boxes.Answer(UI::IDYES);
    dialog.DeleteButton()->click();
    return true;
  });
}

// A new script of the user's: New, its name and script, Save (driven by the
// pressure samples, as a new trace is).
inline bool NewCustomScript(CMainFrame& frame, const std::string& name, const std::string& code) {
  return InCustomTraceDialog(frame, [&](Traces::CustomTraceDialog& dialog) {
    dialog.NewButton()->click();
    dialog.NameEdit()->setText(QString::fromStdString(name));
    dialog.Editor()->setText(QString::fromStdString(code));
    dialog.SaveButton()->click();
    return true;
  });
}

// One point of a trace view's graph (seconds from the experiment's start).
struct Plotted {
  double x;
  double y;
};

inline std::vector<Plotted> GraphPoints(Views::TraceViewWindow& window) {
  Com::Dispatcher& graph = window.View().Graph();
  const auto last = graph.Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1e12, std::int16_t{0});
  std::vector<Plotted> points;
  for (std::int32_t i = 0; i <= last; ++i) {
    points.push_back({graph.Get<double>(Graph::Dispid::ElementXValue, i, std::int16_t{0}),
                      graph.Get<double>(Graph::Dispid::ElementYValue, i, std::int16_t{0})});
  }
  return points;
}

// Brings the trace window's document to the front of the main window, as a
// click on its tab does (a window behind another has no size to be used
// with the mouse); false when it is not one of the frame's documents.
inline bool ShowTraceWindow(CMainFrame& frame, Views::TraceViewWindow& window) {
  for (UI::CChildFrame* child : Documents(frame, UI::CChildFrame::kTraceView)) {
    if (!child->isAncestorOf(&window)) continue;
    frame.Documents()->setActiveSubWindow(child);
    return RunUntilIdle() && window.isVisible() && window.GraphWidget()->width() > 100;
  }
  return false;
}

// A marker a trace view's graph draws: its caption and its time (seconds
// from the experiment's start).
struct DrawnMarker {
  std::string caption;
  double x = 0.0;
};

// The markers the view's graph draws, in the graph's order.
inline std::vector<DrawnMarker> MarkersDrawn(Views::TraceViewWindow& window) {
  Com::Dispatcher& graph = window.View().Graph();
  std::vector<DrawnMarker> drawn;
  const auto count = graph.Get<std::int16_t>(Graph::Dispid::AnnoCount);
  for (std::int16_t i = 0; i < count; ++i) {
    graph.Put(Graph::Dispid::Annotation, i);
    drawn.push_back(
        {graph.Get<std::string>(Graph::Dispid::AnnoLabelCaption), graph.Get<double>(Graph::Dispid::AnnoLabelX)});
  }
  return drawn;
}

// Where a trace view's graph draws a point. The graph tells the time and the
// value under the mouse in its plot; they follow the pixels linearly, so
// two places of the plot give the column of any time and the row of any
// value, as the graph's own mapping puts them.
class GraphPlaces {
 public:
  explicit GraphPlaces(Views::TraceViewWindow& window) {
    // The view's graph control: its dispatch target is the control itself.
    auto* control = static_cast<Com::Control*>(window.View().Graph().target());
    Reports reports;
    const Com::SinkConnection connection(*control, &reports);
    QWidget& graph = *window.GraphWidget();
    a_ = QPoint(graph.width() / 2, graph.height() / 2);
    b_ = QPoint(graph.width() * 3 / 4, graph.height() / 4);
    for (const QPoint& at : {a_, b_}) ORV::Test::MouseMove(graph, at);
    valid_ = reports.seen.size() == 2;
    if (valid_) std::tie(da_, db_) = std::pair{reports.seen[0], reports.seen[1]};
  }
  bool Valid() const { return valid_; }
  QPoint Of(double x, double y) const {
    const double column = a_.x() + (x - da_.x) * (b_.x() - a_.x()) / (db_.x - da_.x);
    const double row = a_.y() + (y - da_.y) * (b_.y() - a_.y()) / (db_.y - da_.y);
    return QPoint(static_cast<int>(std::lround(column)), static_cast<int>(std::lround(row)));
  }

 private:
  // The graph's reports of the mouse's place.
  struct Reports final : Com::IDispatch {
    std::vector<Plotted> seen;
    Com::HRESULT Invoke(Com::DISPID id, unsigned, std::span<const Com::Variant> args, Com::Variant*) override {
      if (id == Graph::EventId::CursorPosition && args.size() == 2)
        seen.push_back({args[0].Get<double>(), args[1].Get<double>()});
      return Com::S_OK;
    }
  };
  QPoint a_, b_;
  Plotted da_{}, db_{};
  bool valid_ = false;
};

}  // namespace ORV::E2E
