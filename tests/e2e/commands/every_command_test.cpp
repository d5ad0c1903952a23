// Every command of the ribbon, its File menu and the status bar, run on the
// whole program (the application object and its real main frame) on the
// simulated lab with two cameras, offscreen. The table holds one row per
// command: what it must do, proved by its effect (a window of the named
// class opens, a state changes, a file is written); a row whose command does
// nothing fails. The rows run in table order, so the program goes through a
// live session, a collection, the saves and exports, and the review of the
// saved experiment; the last check is that every command the ribbon, the
// File menu and the status bar show has its row.
//
// Along the way: a custom trace written in the custom-trace dialog is
// plotted, saved with the experiment and shown again when it is opened; the
// advanced export writes its file; the custom-trace and advanced export
// dialogs are rendered at 96 and 144 DPI.
//
// Every modal window is answered by the script below, every message box and
// file dialog by the application's scripted ones. Nothing here measures
// time: every wait is bounded by a state, with generous limits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <typeinfo>

#include "analysis_control/analysis_interface.h"
#include "core/base/configuration.h"
#include "core/base/time_text.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/experiment_data.h"
#include "core/experiment/session.h"
#include "custom_traces/custom_scripts_index.h"
#include "custom_traces/ui/custom_script_editor.h"
#include "custom_traces/ui/custom_trace_dialog.h"
#include "platform/com/control_loader.h"
#include "platform/os/event_log_backend.h"
#include "platform/os/registry_store.h"
#include "platform/ui/app_services.h"
#include "platform/ui/docking_pane.h"
#include "platform/ui/document_area.h"
#include "platform/ui/message_box.h"
#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/ribbon_status_bar.h"
#include "platform/ui/string_table.h"
#include "shell/app/about_dialog.h"
#include "shell/app/pelmora_app.h"
#include "shell/app/small_dialogs.h"
#include "shell/frame/app_frame_adapter.h"
#include "shell/frame/frame_application.h"
#include "shell/frame/frame_cameras.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/frame_markers.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/main_frame_commands.h"
#include "shell/frame/status_elements.h"
#include "shell/glue/time_window.h"
#include "shell/program_controls.h"
#include "tests/e2e/program_on_lab.h"
#include "tests/support/test_support.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/video/recorded_video.h"
#include "tests/video/ui/simlab_camera_window.h"
#include "video/ui/camera_pane.h"
#include "video/ui/video_pane.h"
#include "views/data_sheet/ui/data_view.h"
#include "views/ui/action_view.h"
#include "views/ui/advanced_export_dialog.h"
#include "views/ui/trace_view_window.h"

namespace ORV {
namespace {

using namespace FrameCommand;
namespace fs = std::filesystem;
namespace D = AnalysisView::Dispid;

using E2E::FindWidget;
using E2E::PressureSamples;
using E2E::RecordMorePressures;
using E2E::RunUntilIdle;
using E2E::WaitFor;
using E2E::ZoneRecords;

// Answers the modal windows the commands open. Each expected window is
// answered once, in order, by a script for its class. A window of another
// class (a progress or wait dialog, or one the program's standing answers
// take: the experiment's details, the workspace name, a marker's text, the
// CSV export's table choice) is left to end; one that stays is closed and
// counted.
class ModalScript {
 public:
  // The 20 ms timer calls Tick. Qt timers also fire inside the nested event loop of a modal
  // window's exec, so a window opened by a command is answered while the command's Run call is
  // still blocked in it.
  ModalScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    // 20 ms per tick; Tick's limit of 1500 ticks of this period is the 30 seconds after which a
    // window nobody expected is closed.
    timer_.start(20);
  }
  // Queues an answer for the next modal window of class T. Answers run strictly first in, first
  // out: Tick tries only the front of the queue, so a window expected later is never answered
  // before an earlier one. Register it before the Run that opens the window, because Run does not
  // return until that window is gone.
  template <class T>
  void Expect(std::function<void(T&)> answer) {
    // The type name is stored so that Answered and WasAnswered can report what was answered. The
    // closure returns false when the active modal is not a T, and the entry then stays at the
    // front of the queue.
    pending_.push_back(Pending{typeid(T).name(), [answer](QWidget* widget) {
                                 // dynamic_cast also accepts a subclass of T, so a window derived
                                 // from the expected class is answered too.
                                 auto* window = dynamic_cast<T*>(widget);
                                 if (window == nullptr) return false;
                                 answer(*window);
                                 return true;
                               }});
  }
  // The classes answered so far, oldest first.
  const std::vector<std::string>& Answered() const { return answered_; }
  // Compares by typeid name against every answer so far, oldest first, until Forget clears the
  // record.
  template <class T>
  bool WasAnswered() const {
    return std::find(answered_.begin(), answered_.end(), typeid(T).name()) != answered_.end();
  }
  // True once every queued answer has run. Rows and the main loop use it to prove that each window
  // they expected did open.
  bool AllAnswered() const { return pending_.empty(); }
  // Drops both queued answers and the history. The main loop calls this after every row, so an
  // expectation whose window never opened is reported once and does not carry over to the next
  // row's windows.
  void Forget() {
    pending_.clear();
    answered_.clear();
  }
  // Counts windows that Tick had to reject after the time limit; the main test requires zero at
  // the end.
  int closedUnexpected = 0;

 private:
  // One expected window: its class name, and the script that answers it if the active modal is of
  // that class.
  struct Pending {
    std::string type;
    std::function<bool(QWidget*)> answer;
  };
  // Runs every tick. It answers the front expectation if it matches the active modal window, or
  // counts how long an unmatched modal window has stayed open.
  void Tick() {
    // The answer may click a button that opens another modal loop, in which this timer keeps
    // firing. Without this guard Tick would re-enter while the outer call still holds the front
    // entry. A window opened from inside an answer is therefore neither answered nor counted.
    if (busy_) return;  // an answer runs a modal loop of its own
    // No modal window open: the stay count restarts, so it measures only one unbroken stretch with
    // some modal window up.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      stayed_ = 0;
      return;
    }
    busy_ = true;
    // The answer runs first; only when it returns true is its entry recorded and removed. A modal
    // window of another class, such as a progress window, falls through to the stay count and is
    // left to end by itself.
    if (!pending_.empty() && pending_.front().answer(modal)) {
      answered_.push_back(pending_.front().type);
      pending_.erase(pending_.begin());
      stayed_ = 0;
    } else if (++stayed_ > 1500) {  // 30 s: nothing will end it
      ++closedUnexpected;
      ADD_FAILURE() << "an unexpected window stayed open: " << typeid(*modal).name();
      // Only a QDialog can be rejected. Any other modal widget stays open, and after another 1500
      // ticks it is reported again.
      if (auto* dialog = dynamic_cast<QDialog*>(modal)) dialog->reject();
      stayed_ = 0;
    }
    busy_ = false;
  }
  QTimer timer_;
  std::vector<Pending> pending_;
  std::vector<std::string> answered_;
  bool busy_ = false;
  int stayed_ = 0;
};

// Returns the file's first line, or an empty string when the file cannot be opened or is empty,
// because getline then leaves the line empty. The export rows use it to read a CSV header.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// A recording of 120 frames at 10 a second: frame i is grey level 2i, so
// the frame shown tells its index.
constexpr int kVideoFrames = 120;
// Frames per second of the recording. The Go To row relies on it: 0:05 at 10 frames a second is
// frame 50.
constexpr int kVideoRate = 10;
// ShownFrame also uses the width and height to find the middle pixel and the row stride of the
// grabbed picture.
constexpr int kVideoWidth = 160;
constexpr int kVideoHeight = 120;
// Writes 120 MJPG frames, each a flat grey of level 2i, so frame 119 is grey 238 and never
// saturates at 255. Returns false if the writer cannot open, if any frame fails to encode or add,
// or if the close fails.
bool WriteCountingRecording(const std::string& path) {
  avi_writer* writer = avi_open(path.c_str(), kVideoWidth, kVideoHeight, "MJPG", kVideoRate);
  if (writer == nullptr) return false;
  bool ok = true;
  // The loop stops at the first frame that fails, through the ok test in its condition.
  for (int i = 0; i < kVideoFrames && ok; ++i) {
    // All three channels get the same level, so any channel of the decoded pixel gives the frame's
    // grey.
    const cv::Mat picture(kVideoHeight, kVideoWidth, CV_8UC3, cv::Scalar(2 * i, 2 * i, 2 * i));
    std::vector<unsigned char> jpeg;
    // JPEG quality 100 keeps the compression error on a flat image small, so ShownFrame's halving
    // and rounding gets back the frame index.
    ok = cv::imencode(".jpg", picture, jpeg, {cv::IMWRITE_JPEG_QUALITY, 100}) &&
         avi_add_frame(writer, jpeg.data(), jpeg.size()) == 0;
  }
  // The writer is closed even after a failed frame, and a failed close also makes the result
  // false.
  return avi_close(writer) == 0 && ok;
}

// The program on the lab, and what the rows share.
class Program {
 public:
  // Members are built in declaration order: work, modals, lab, the references, then started. So
  // Start runs on a fully built lab, and frame and app are read from the lab only after Start has
  // run.
  Program() : started(lab.Start()), frame(lab.frame), app(lab.app) {}
  // A null frame means there is no program to end. A frame that is still open (the Quit row leaves
  // it open) is closed without asking, and then the application exits. This body runs before the
  // lab member is destroyed.
  ~Program() {
    if (frame == nullptr) return;
    if (!frame->IsClosed()) frame->OnClose(false);
    app->ExitInstance(0);
  }

  // The router is the path the ribbon's buttons take, so commands run here go through the same
  // enable checks and handlers.
  UI::CommandRouter& Router() { return frame->Router(); }
  UI::RibbonBar& Ribbon() { return *frame->Ribbon(); }
  // Looks up the ribbon element of type T with this id. A missing element is reported as a test
  // failure that names the id.
  template <class T>
  T& Element(UI::CommandId id) {
    T* element = Ribbon().FindByID<T>(id);
    EXPECT_NE(element, nullptr) << id;
    return *element;
  }

  // Runs a command as its button does; false (and a failure) when it is
  // not enabled now.
  bool Run(UI::CommandId id) {
    // The idle update refreshes command states first, so enabled reflects the program's state at
    // this moment and not its state after the previous row.
    Router().UpdateIdle();
    // A disabled command records a failure and returns false. Rows wrap Run in ASSERT_TRUE, so the
    // row stops there.
    const bool enabled = Router().QueryState(id).enabled;
    EXPECT_TRUE(enabled) << "command " << id << " is disabled";
    if (!enabled) return false;
    // Execute returning false means nothing handled the id. That is a failure, but Run still
    // returns true.
    EXPECT_TRUE(Router().Execute(id)) << "command " << id << " has no handler";
    // A second idle update after the command, so the check states, button texts and images read
    // right after Run already show its effect.
    Router().UpdateIdle();
    return true;
  }

  // Child frames of the given kind that are still open. Closed frames can still be in the frame
  // list, and are skipped.
  std::vector<UI::CChildFrame*> Documents(unsigned kind) {
    std::vector<UI::CChildFrame*> found;
    for (UI::CChildFrame* child : frame->Documents()->Frames())
      if (child->frameKind == kind && !child->IsClosed()) found.push_back(child);
    return found;
  }
  // Trace windows in document order. A trace-view child without a TraceViewWindow widget is
  // skipped.
  std::vector<Views::TraceViewWindow*> TraceWindows() {
    std::vector<Views::TraceViewWindow*> windows;
    for (UI::CChildFrame* child : Documents(UI::CChildFrame::kTraceView))
      if (auto* window = FindWidget<Views::TraceViewWindow>(*child)) windows.push_back(window);
    return windows;
  }
  // The first trace window's view. Callers rely on at least one trace window being open.
  Views::CPelmoraView& MainView() { return TraceWindows().front()->View(); }
  // The first data-sheet child that holds a CDataView, or null. The Show Data Sheet row requires
  // null before its command runs.
  Views::CDataView* DataSheet() {
    for (UI::CChildFrame* child : Documents(UI::CChildFrame::kDataSheet))
      if (auto* view = FindWidget<Views::CDataView>(*child)) return view;
    return nullptr;
  }
  // Camera window i of the frame, used as a FrameCameraWnd; at() throws for an index past the
  // frame's camera windows.
  FrameCameraWnd& Camera(int i) { return *dynamic_cast<FrameCameraWnd*>(frame->CameraWindows().at(i)); }
  Video::CVideoPane& VideoPane(int i) { return *dynamic_cast<Video::CVideoPane*>(frame->PaneOf(PaneKind::Video, i)); }

  // The grey level of the middle of camera 0's shown frame: twice the
  // index of the recording's frame.
  int ShownFrame() {
    // Grabs camera 0's current picture through its control. A size of 44 bytes or less means no
    // picture and gives -1, as does a grab that returns another byte count. Past the first 44
    // bytes the pixels are 3 bytes each, in rows padded to a multiple of 4.
    Com::Dispatcher control = Camera(0).Control();
    const std::int32_t size = control.Invoke<std::int32_t>(D::GetFrameDataSize);
    if (size <= 44) return -1;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (control.Invoke<std::int32_t>(D::GrabFrameData, bytes.data(), size) != size) return -1;
    // 160 pixels × 3 bytes = 480 bytes, which (480 + 3) / 4 * 4 leaves at 480. A width of 161
    // would give 483, rounded up to 484.
    const std::size_t stride = (kVideoWidth * 3 + 3) / 4 * 4;
    // Reads the first byte of the pixel at row 60, column 80. A grey of 100 gives 100 / 2.0 = 50,
    // so frame 50 is shown.
    return static_cast<int>(std::lround(bytes[44 + stride * (kVideoHeight / 2) + 3 * (kVideoWidth / 2)] / 2.0));
  }
  // The control returns a 16-bit flag; any nonzero value means paused.
  bool VideoPaused() { return Camera(0).Control().Invoke<std::int16_t>(D::IsVideoPause) != 0; }

  // The custom trace the dialog saved, by name: its identity, or -1.
  int CustomTrace(const std::string& name) {
    // Returns the identity of the first custom trace with this name, or -1 when none has it. The
    // custom-trace row waits on this becoming non-negative.
    for (const auto& [identity, traceName] : experiment.GetCustomTraces())
      if (traceName == name) return identity;
    return -1;
  }

  // Declared first, so it is destroyed last, after the program has ended and stopped using the
  // files saved in it.
  ORV::Test::TempDir work;
  // Built before the lab, so its timer is running before the program starts, and it is destroyed
  // after the program ends.
  ModalScript modals;
  // Its message boxes, file dialogs and standing answers outlive the
  // program, which asks them to the end.
  E2E::ProgramOnLab lab{2, "Bench"};
  // The lab's scripted message boxes and file dialogs. Rows queue answers here before running a
  // command that asks.
  UI::ScriptedMessageBoxes& boxes = lab.boxes;
  UI::ScriptedFileDialogs& dialogs = lab.dialogs;
  // Whether the lab's Start succeeded; the main test asserts this before any row.
  bool started;
  // Null when there is no frame; the destructor checks for this.
  CMainFrame* frame;
  Shell::CPelmoraApp* app;
  // Taken from the lab after Start, like the experiment below. Rows read and change the live
  // configuration through this.
  Configuration& config = lab.configuration();
  ExperimentData& experiment = lab.experiment();

  // Shared by the rows.
  std::string saved;  // the experiment saved and opened again
  // Written by the Play Video row into work, and played by the video rows that follow it.
  std::string video;  // the recording played
  // One RGB value per zone edge, indexed as in ZoneColor: 0 border, 1 outer edge, 2 inner edge.
  // The values differ from each other, so a colour landing on the wrong edge fails.
  std::uint32_t colors[3] = {0x123456, 0x00A0B0, 0x4080C0};
  // The lab's restart counter. The load-settings row requires that it stays at zero after Cancel
  // and becomes one after OK.
  int& restarts = lab.restarts;
};

// One command under test. The effect text names the row in the failure trace. The check runs
// against the shared Program, whose state carries from row to row.
struct Row {
  UI::CommandId id;
  std::string effect;  // what the command must do
  std::function<void(Program&)> check;
};

// The commands the user is shown: every element of the ribbon's tabs and
// its File menu that the modes show, the colour buttons' picker and default
// entries, the recent files listed, and the status bar's buttons and
// navigation bar.
std::set<UI::CommandId> ShownCommands(Program& p) {
  // Collects every command a user can reach at the end of the run, so the modes and the
  // recent-file list are those left by the last row.
  std::set<UI::CommandId> ids;
  UI::RibbonModel& model = p.Ribbon().Model();
  for (UI::RibbonElement* element : model.AllElements()) {
    // An id of 0 has no command, and an element the current mode hides is not shown to the user.
    if (element->Id() == 0 || !model.IsShown(*element)) continue;
    ids.insert(element->Id());
    // A colour button brings two more commands, its picker and its default entry, and each has its
    // own row.
    if (auto* color = dynamic_cast<UI::RibbonColorButton*>(element)) {
      ids.insert(color->PickerId());
      ids.insert(color->DefaultId());
    }
  }
  const auto& app = model.Application();
  // Recent file i is command recentFirst + i. With one file listed, only recentFirst is added,
  // which the recent-file row covers.
  for (std::size_t i = 0; i < model.RecentFiles().size(); ++i)
    ids.insert(app.recentFirst + static_cast<UI::CommandId>(i));
  // The status bar is walked through both its normal and its extended elements. Only buttons, and
  // the navigation bar by its id, count as commands.
  UI::RibbonStatusBar& bar = *p.frame->StatusBar();
  const auto take = [&](UI::StatusBarElement* element) {
    if (element == nullptr || element->Id() == 0) return;
    if (element->GetKind() == UI::StatusBarElement::Kind::Button || element->Id() == CNavigationControllerBar::kId)
      ids.insert(element->Id());
  };
  for (int i = 0; i < bar.GetCount(); ++i) take(bar.GetElement(i));
  for (int i = 0; i < bar.GetExCount(); ++i) take(bar.GetExElement(i));
  return ids;
}

// A toggle of the configuration: the command flips it and its check follows.
Row Toggle(UI::CommandId id, std::string what, bool Configuration::*setting,
           std::function<bool(Program&)> follows = {}) {
  // Runs the command twice. Each round checks that the setting flipped and that the command's
  // check shows the new value, so after two rounds the setting is back where it started. The
  // optional follows check runs after each flip.
  return {id, what + " switches on and off, and the check shows it", [id, setting, follows](Program& p) {
            for (int round = 0; round < 2; ++round) {
              const bool before = p.config.*setting;
              ASSERT_TRUE(p.Run(id));
              EXPECT_EQ(p.config.*setting, !before);
              EXPECT_EQ(p.Router().QueryState(id).checked, !before);
              if (follows) {
                EXPECT_TRUE(follows(p)) << "the cameras follow the switch";
              }
            }
          }};
}

// Edge 0 gives the border colour and 1 the outer edge; any other value gives the inner edge. It
// returns a reference into the configuration.
std::uint32_t& ZoneColor(Configuration& config, int edge) {
  return edge == 0 ? config.ZoneBorderColor : edge == 1 ? config.ZoneOuterEdgeColor : config.ZoneInnerEdgeColor;
}

// The rows run in the order they are added here. Later rows depend on what earlier ones leave
// behind: the custom trace, the running and then stopped collection, the saved file, the playing
// video.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  // ---------------- live, before any collection ----------------
  rows.push_back({Shell::ID_FILE_NEW, "a new trace window opens", [](Program& p) {
                    // Two runs, each of which must add exactly one trace window to those already
                    // open.
                    for (int n = 0; n < 2; ++n) {
                      const std::size_t before = p.TraceWindows().size();
                      ASSERT_TRUE(p.Run(Shell::ID_FILE_NEW));
                      EXPECT_EQ(p.TraceWindows().size(), before + 1);
                    }
                  }});
  rows.push_back({kCustomScripts,
                  "the custom-trace dialog opens; a trace saved there is in every trace view's list of kinds",
                  [](Program& p) {
                    // Saves a new trace named Double P1 with the code return P1 * 2, then rejects
                    // the dialog. The row then expects the trace to be kept, since the Save button
                    // stored it before the dialog was rejected.
                    p.modals.Expect<Traces::CustomTraceDialog>([](Traces::CustomTraceDialog& dialog) {
                      ORV::Test::SaveUiArtifact(dialog, "program_custom_trace_dialog_96");
                      dialog.NewButton()->click();
                      dialog.NameEdit()->setText(QStringLiteral("Double P1"));
                      dialog.Editor()->setText(QStringLiteral("return P1 * 2"));
                      dialog.SaveButton()->click();
                      ORV::Test::SaveUiArtifact(dialog, "program_custom_trace_dialog_saved_96");
                      dialog.reject();
                    });
                    ASSERT_TRUE(p.Run(kCustomScripts));
                    // The frame takes up the saved trace only after the dialog's loop ends, so
                    // this waits for both the answer and the trace identity.
                    ASSERT_TRUE(WaitFor([&] { return p.modals.AllAnswered() && p.CustomTrace("Double P1") >= 0; }))
                        << "the frame took up the saved trace";
                    const auto index = Traces::LoadCustomScriptsIndex(Traces::CustomScriptsFolder());
                    // Exactly one entry, so the scripts folder must hold no other trace when the
                    // run begins.
                    ASSERT_EQ(index.size(), 1u) << "Scripts.xml lists the trace";
                    const int identity = p.CustomTrace("Double P1");
                    for (Views::TraceViewWindow* window : p.TraceWindows()) {
                      // Each trace view's kinds menu, built at time 0.0, must offer the new trace
                      // by name.
                      const auto menu = window->View().ContextMenu(0.0);
                      EXPECT_TRUE(std::any_of(menu.begin(), menu.end(), [](const Views::MenuItem& item) {
                        return item.text == "Double P1";
                      })) << "a trace view's kinds lack the new trace";
                    }
                    EXPECT_GE(identity, kFirstCustomTraceIdentity);
                    // The same dialog at 144 DPI, with the saved trace, for a look.
                    {
                      // Within this block, windows render at 144 DPI. The dialog is opened again,
                      // must list the one saved trace, is saved as an image and is rejected.
                      ORV::Test::ScopedDpi dpi(144);
                      p.modals.Expect<Traces::CustomTraceDialog>([](Traces::CustomTraceDialog& dialog) {
                        EXPECT_EQ(dialog.List()->count(), 1);
                        ORV::Test::SaveUiArtifact(dialog, "program_custom_trace_dialog_144");
                        dialog.reject();
                      });
                      ASSERT_TRUE(p.Run(kCustomScripts));
                      ASSERT_TRUE(WaitFor([&] { return p.modals.AllAnswered(); }));
                    }
                  }});
  // After each flip, both cameras' threshold setting must equal the configuration's.
  rows.push_back(Toggle(kAutoThreshold, "Auto Threshold", &Configuration::AutoThreshold, [](Program& p) {
    return p.Camera(0).Model().AutoThreshold() == p.config.AutoThreshold &&
           p.Camera(1).Model().AutoThreshold() == p.config.AutoThreshold;
  }));
  rows.push_back(Toggle(kInvertImage, "Invert image", &Configuration::InvertImage));
  rows.push_back(Toggle(kIgnoreLumen, "Ignore Inner Diameter", &Configuration::IgnoreLumen));
  rows.push_back(Toggle(kSyncData, "Synchronise data", &Configuration::SynchroniseDataCollection));
  // The three arrays are indexed by edge in the same order as ZoneColor and colors, so edge 1 is
  // always the outer edge.
  const UI::CommandId buttons[] = {kZoneBorderColor, kZoneOuterColor, kZoneInnerColor};
  const UI::CommandId wheels[] = {kZoneBorderWheel, kZoneOuterWheel, kZoneInnerWheel};
  const UI::CommandId defaults[] = {kZoneBorderDefault, kZoneOuterDefault, kZoneInnerDefault};
  for (int edge = 0; edge < 3; ++edge) {
    rows.push_back(
        {buttons[edge], "the colour picked on the ribbon becomes the zone colour", [edge, buttons](Program& p) {
           // The colour is set on the button and the command is run, as when the user picks it on
           // the ribbon. The configuration and camera 0's zone colour for that edge must both take
           // the value.
           p.Element<UI::RibbonColorButton>(buttons[edge]).SetColor(p.colors[edge]);
           ASSERT_TRUE(p.Run(buttons[edge]));
           EXPECT_EQ(ZoneColor(p.config, edge), p.colors[edge]);
           EXPECT_EQ(p.Camera(0).Model().ZoneColors()[static_cast<std::size_t>(edge)], p.colors[edge]);
         }});
    rows.push_back({wheels[edge], "the colour dialog opens; its colour becomes the zone colour and the button's",
                    [edge, buttons, wheels](Program& p) {
                      // Picks the colour (10, 20, 30) in the colour dialog and accepts it.
                      p.modals.Expect<QColorDialog>([](QColorDialog& dialog) {
                        dialog.setCurrentColor(QColor(10, 20, 30));
                        dialog.accept();
                      });
                      ASSERT_TRUE(p.Run(wheels[edge]));
                      ASSERT_TRUE(p.modals.WasAnswered<QColorDialog>());
                      p.modals.Forget();
                      // Red sits in the lowest byte: 10 | (20 << 8) | (30 << 16) = 0x1E140A.
                      const std::uint32_t chosen = 10 | (20 << 8) | (30 << 16);
                      EXPECT_EQ(ZoneColor(p.config, edge), chosen);
                      EXPECT_EQ(p.Element<UI::RibbonColorButton>(buttons[edge]).GetColor(), chosen);
                    }});
    rows.push_back({defaults[edge], "the zone colour goes back to its default", [edge, buttons, defaults](Program& p) {
                      ASSERT_TRUE(p.Run(defaults[edge]));
                      // Default restores the configuration's default for this edge, and the ribbon
                      // button shows it again.
                      const std::uint32_t def = p.config.DefaultZoneColors[static_cast<std::size_t>(edge)];
                      EXPECT_EQ(ZoneColor(p.config, edge), def);
                      EXPECT_EQ(p.Element<UI::RibbonColorButton>(buttons[edge]).GetColor(), def);
                    }});
  }
  // Items are chosen in the order 0, 2, 1, so the row ends on item 1.
  rows.push_back({kRecordQuality, "the quality chosen sets the recording's scale factor", [](Program& p) {
                    auto& combo = p.Element<UI::RibbonComboBox>(kRecordQuality);
                    for (int item : {0, 2, 1}) {
                      combo.SelectItem(item);
                      ASSERT_TRUE(p.Run(kRecordQuality));
                      // The factors are listed in the order low, high, medium. Item 0 selects the
                      // low factor, item 2 the high one, and item 1 the medium one.
                      const std::uint16_t factors[] = {p.config.VideoRecordLowFactor, p.config.VideoRecordHighFactor,
                                                       p.config.VideoRecordMediumFactor};
                      EXPECT_EQ(p.config.VideoRecordFactor, factors[item == 0 ? 0 : item == 2 ? 1 : 2]) << item;
                    }
                  }});
  // Camera 1 is chosen, then camera 0, so later rows start with camera 0 current. The camera pane
  // must drive each camera chosen.
  rows.push_back({kCameraCombo, "the camera chosen is the one the camera pane drives", [](Program& p) {
                    auto& combo = p.Element<UI::RibbonComboBox>(kCameraCombo);
                    auto* pane = dynamic_cast<Video::CCameraPane*>(p.frame->PaneOf(PaneKind::CameraPane));
                    ASSERT_NE(pane, nullptr);
                    for (int camera : {1, 0}) {
                      combo.SelectItem(camera);
                      ASSERT_TRUE(p.Run(kCameraCombo));
                      EXPECT_EQ(p.frame->AtWork()->CurrentCamera(), camera);
                      EXPECT_EQ(pane->Model().CameraIndex(), camera);
                    }
                  }});
  rows.push_back({ID_VIEW_CAMERA_BUTTON, "a closed camera window is shown again", [](Program& p) {
                    // Camera 1's window is hidden first, so the command has something to show
                    // again.
                    UI::DockingPane& pane = p.Camera(1).Pane();
                    p.frame->AtWork()->Panes().ShowPane(pane, false, false);
                    ASSERT_FALSE(p.frame->AtWork()->Panes().IsPaneVisible(pane));
                    ASSERT_TRUE(p.Run(ID_VIEW_CAMERA_BUTTON));
                    EXPECT_TRUE(p.frame->AtWork()->Panes().IsPaneVisible(pane));
                  }});
  rows.push_back({ID_RESET_BUTTON, "a moved pane goes back to its home side", [](Program& p) {
                    // The camera pane is docked to the right first. Reset must bring it back to
                    // the left.
                    UI::DockingPane& pane = *p.frame->PaneOf(PaneKind::CameraPane);
                    p.frame->AtWork()->Panes().DockToFrameWindow(pane, UI::CBRS_ALIGN_RIGHT);
                    ASSERT_EQ(p.frame->AtWork()->Panes().DockedSide(pane), UI::CBRS_ALIGN_RIGHT);
                    ASSERT_TRUE(p.Run(ID_RESET_BUTTON));
                    EXPECT_EQ(p.frame->AtWork()->Panes().DockedSide(pane), UI::CBRS_ALIGN_LEFT);
                  }});
  rows.push_back(
      {ID_MARKER_SETTINGS_BUTTON, "the marker texts dialog opens; its text goes to the key's button", [](Program& p) {
         // The text field and the OK button are found by object names that are their ids as
         // numbers. The text typed must reach the first key's setting and its ribbon button.
         p.modals.Expect<CMarkerDlg>([](CMarkerDlg& dialog) {
           auto* text = dialog.findChild<QLineEdit*>(QString::number(CMarkerDlg::kIdText));
           ASSERT_NE(text, nullptr);
           text->setText(QStringLiteral("Drug A"));
           dialog.findChild<QPushButton*>(QString::number(UI::IDOK))->click();
         });
         ASSERT_TRUE(p.Run(ID_MARKER_SETTINGS_BUTTON));
         ASSERT_TRUE(p.modals.AllAnswered());
         EXPECT_EQ(p.config.HotKeys[0], "Drug A");
         EXPECT_EQ(p.Ribbon().FindByID(kFunctionKeyButtons[0])->Text(), "Drug A");
       }});
  rows.push_back({ID_SCALETIME_EDIT_TIME, "the span typed is the trace views' time window", [](Program& p) {
                    // 0:12 is 12 seconds. The configured span and every trace view's window length
                    // must become 12.
                    p.Element<UI::RibbonEdit>(ID_SCALETIME_EDIT_TIME).SetEditText("0:12");
                    ASSERT_TRUE(p.Run(ID_SCALETIME_EDIT_TIME));
                    EXPECT_EQ(p.config.TraceTimeSpan, 12);
                    for (Views::TraceViewWindow* window : p.TraceWindows()) {
                      EXPECT_EQ(window->View().WindowLength(), 12);
                    }
                  }});
  rows.push_back({kLiveTrace, "the trace views stop following the live data and follow it again", [](Program& p) {
                    // The first run must switch following off and the second on again, so
                    // following is on when the row starts and when it ends.
                    for (const bool expected : {false, true}) {
                      ASSERT_TRUE(p.Run(kLiveTrace));
                      EXPECT_EQ(p.config.LiveTrace, expected);
                      for (Views::TraceViewWindow* window : p.TraceWindows()) {
                        EXPECT_EQ(window->View().Live(), expected);
                      }
                    }
                  }});
  rows.push_back(Toggle(kSelectAllTraces, "Select all traces", &Configuration::SelectAllTraces));
  rows.push_back({kShowActionSheet, "the action sheet opens", [](Program& p) {
                    // Open action sheets are closed first, and the row waits until they are gone,
                    // so the command has to open a new one: exactly one.
                    for (UI::CChildFrame* sheet : p.Documents(UI::CChildFrame::kActionSheet)) sheet->close();
                    ASSERT_TRUE(WaitFor([&] { return p.Documents(UI::CChildFrame::kActionSheet).empty(); }));
                    ASSERT_TRUE(p.Run(kShowActionSheet));
                    const auto sheets = p.Documents(UI::CChildFrame::kActionSheet);
                    ASSERT_EQ(sheets.size(), 1u);
                    EXPECT_NE(FindWidget<Views::CActionView>(*sheets.front()), nullptr);
                  }});
  rows.push_back({kShowDataSheet, "the data sheet opens", [](Program& p) {
                    // No data sheet may be open before the command, so the one found afterwards is
                    // its own.
                    ASSERT_EQ(p.DataSheet(), nullptr);
                    ASSERT_TRUE(p.Run(kShowDataSheet));
                    EXPECT_NE(p.DataSheet(), nullptr);
                  }});
  rows.push_back({kRecordVideo, "video recording switches off and on, and the check shows it", [](Program& p) {
                    for (int round = 0; round < 2; ++round) {
                      const bool before = p.config.VideoRecordingEnabled;
                      ASSERT_TRUE(p.Run(kRecordVideo));
                      EXPECT_EQ(p.config.VideoRecordingEnabled, !before);
                      EXPECT_EQ(p.Router().QueryState(kRecordVideo).checked, !before);
                    }
                    // The collection records its video.
                    if (!p.config.VideoRecordingEnabled) {
                      // Recording was off before the two rounds, so one more run turns it on for
                      // the collection.
                      ASSERT_TRUE(p.Run(kRecordVideo));
                    }
                  }});

  // ---------------- a collection ----------------
  rows.push_back({ID_START_STOP_BUTTON, "a data collection starts", [](Program& p) {
                    // Both cameras capture and measure a zone across the vessel.
                    for (int camera : {1, 0}) p.frame->ConnectCamera(camera, {});
                    // The row waits until each camera has a picture and its control is more than
                    // 100 px wide, so the drag lands on the image.
                    for (int camera : {0, 1}) {
                      FrameCameraWnd& window = p.Camera(camera);
                      ASSERT_TRUE(window.IsCapturing()) << camera;
                      ASSERT_TRUE(WaitFor(
                          [&] { return window.Model().VideoWidth() > 0 && window.ControlWidget()->width() > 100; }));
                      QWidget* video = window.ControlWidget();
                      const double w = video->width(), h = video->height();
                      // The drag goes from 6% to 94% of the width, at 40% to 55% of the height:
                      // across the vessel, which gives the camera a zone.
                      ORV::Test::DragOnControl(video, {w * 0.06, h * 0.4}, {w * 0.94, h * 0.55});
                      ASSERT_TRUE(WaitFor([&] { return window.Model().ZoneCount() > 0; }));
                    }
                    // Start must put the experiment in live mode and turn the button's text to
                    // Stop.
                    ASSERT_TRUE(p.Run(ID_START_STOP_BUTTON));
                    EXPECT_EQ(p.experiment.mode.load(), kModeLive);
                    EXPECT_EQ(p.Ribbon().FindByID(ID_START_STOP_BUTTON)->Text(), UI::LoadString(UI::kStopString));
                    // The row waits for 20 pressure samples and 20 zone records on each camera, so
                    // the rows after it have data to plot and export.
                    ASSERT_TRUE(WaitFor([&] {
                      return PressureSamples(p.experiment) >= 20 && ZoneRecords(p.experiment, 0) >= 20 &&
                             ZoneRecords(p.experiment, 1) >= 20;
                    }));
                  }});
  rows.push_back({kAutoRange,
                  "the range of the first view that shows a trace follows its data, then is held; the button's text "
                  "and image say which",
                  [](Program& p) {
                    // The first window shows no trace (as the one a camera's
                    // first zone opens), the second the outer diameter of
                    // camera 1's zone, far above the kind's first range of
                    // 0-100.
                    const std::vector<Views::TraceViewWindow*> windows = p.TraceWindows();
                    // The second window is switched to the vessel diameter. The row waits until
                    // that window plots values above 100, out of the default 0–100 range.
                    ASSERT_GE(windows.size(), 2u);
                    ASSERT_EQ(windows[0]->View().TraceCode(), 0);
                    Views::CPelmoraView& view = windows[1]->View();
                    view.OnShowTraceKind(kTraceVesselDiameter);
                    ASSERT_TRUE(WaitFor([&] { return view.LastPlottedValue() > 100.0; }));
                    const UI::RibbonElement& button = *p.Ribbon().FindByID(kAutoRange);
                    // Checks all three signs of the state: the command's check, the Enabled or
                    // Disabled text, and the image named after the state.
                    const auto shows = [&](bool on) {
                      EXPECT_EQ(p.Router().QueryState(kAutoRange).checked, on);
                      EXPECT_EQ(button.Text(), UI::LoadString(on ? UI::kEnabledString : UI::kDisabledString));
                      EXPECT_EQ(p.Ribbon().Model().ImageIcon(button.ImageIndex()),
                                on ? "auto-range-on" : "auto-range-off");
                    };
                    // The kind was changed directly and not through Run, so the idle update is
                    // needed before the button state is read.
                    p.Router().UpdateIdle();
                    shows(false);
                    EXPECT_DOUBLE_EQ(view.YMax(), 100.0);

                    // The first run turns auto range on. The range must then move above 100 and
                    // contain the latest value.
                    ASSERT_TRUE(p.Run(kAutoRange));
                    EXPECT_TRUE(view.UseAutoRange() && view.AutoRangeNow());
                    shows(true);
                    ASSERT_TRUE(WaitFor([&] {
                      const double value = view.LastPlottedValue();
                      return view.YMin() > 100.0 && view.YMin() <= value && value <= view.YMax();
                    })) << "the range "
                        << view.YMin() << "-" << view.YMax() << " follows the value " << view.LastPlottedValue();
                    // The window without a trace must not be switched to auto range.
                    EXPECT_FALSE(windows[0]->View().AutoRangeNow()) << "the window without a trace is left alone";

                    // The second run turns it off again. The range must stay where auto range left
                    // it, still above 100.
                    ASSERT_TRUE(p.Run(kAutoRange));
                    EXPECT_FALSE(view.AutoRangeNow());
                    shows(false);
                    EXPECT_GT(view.YMin(), 100.0) << "the range is held where it was";
                  }});
  for (int k = 0; k < kFunctionKeys; ++k) {
    // One row per function key. The key's text is set to Key k+1, and the command must add two
    // markers, one on each camera, the first with that text.
    rows.push_back({kFunctionKeyButtons[k], "a marker with the key's text on each camera", [k](Program& p) {
                      p.config.HotKeys[k] = "Key " + std::to_string(k + 1);
                      const std::size_t before = p.experiment.MarkerCount();
                      ASSERT_TRUE(p.Run(kFunctionKeyButtons[k]));
                      ASSERT_EQ(p.experiment.MarkerCount(), before + 2);
                      EXPECT_EQ(p.experiment.GetMarker(before).text, p.config.HotKeys[k]);
                    }});
  }
  rows.push_back({IDC_ADD_MARKER_BUTTON, "the comment dialog opens; its text is a marker", [](Program& p) {
                    // The program's standing answers type "Added".
                    const int asked = p.lab.answers.markerTexts;
                    const std::size_t before = p.experiment.MarkerCount();
                    ASSERT_TRUE(p.Run(IDC_ADD_MARKER_BUTTON));
                    ASSERT_TRUE(WaitFor([&] { return p.lab.answers.markerTexts == asked + 1; }));
                    ASSERT_GT(p.experiment.MarkerCount(), before);
                    EXPECT_EQ(p.experiment.GetMarker(p.experiment.MarkerCount() - 1).text, "Added");
                  }});
  rows.push_back({ID_PAUSE_BUTTON, "the collection pauses and resumes", [](Program& p) {
                    // The first run must stop the experiment clock, the second start it again, and
                    // the mode stays live.
                    ASSERT_TRUE(p.Run(ID_PAUSE_BUTTON));
                    EXPECT_TRUE(WaitFor([&] { return !p.experiment.ExperimentClock().IsRunning(); }));
                    ASSERT_TRUE(p.Run(ID_PAUSE_BUTTON));
                    EXPECT_TRUE(p.experiment.ExperimentClock().IsRunning());
                    EXPECT_EQ(p.experiment.mode.load(), kModeLive);
                  }});
  rows.push_back({kTraceExportCombo, "the summary chosen is remembered for the next start", [](Program& p) {
                    // Item 1, then item 0, must each be stored as the last export type; the row
                    // leaves it at 0.
                    auto& combo = p.Element<UI::RibbonComboBox>(kTraceExportCombo);
                    combo.SelectItem(1);
                    ASSERT_TRUE(p.Run(kTraceExportCombo));
                    EXPECT_EQ(p.config.LastUsedAnalysisExportType, 1);
                    combo.SelectItem(0);
                    ASSERT_TRUE(p.Run(kTraceExportCombo));
                    EXPECT_EQ(p.config.LastUsedAnalysisExportType, 0);
                  }});
  rows.push_back({kDataExport, "the selected range's values go to the data sheet", [](Program& p) {
                    // The last trace window is switched to the inlet. The event queue is run until
                    // idle so the change takes effect before 0.5–1.5 s is selected, and the data
                    // sheet must then hold tables.
                    Views::CPelmoraView& view = p.TraceWindows().back()->View();
                    view.OnShowTraceKind(kTraceInlet);
                    ASSERT_TRUE(RunUntilIdle());
                    view.SelectRange(0.5, 1.5);
                    view.OnGraphSelectTrace(0.5, 1.5);
                    ASSERT_TRUE(p.Run(kDataExport));
                    ASSERT_TRUE(
                        WaitFor([&] { return p.DataSheet() != nullptr && p.DataSheet()->Model().HasTables(); }));
                  }});
  rows.push_back({kCopyClipboard, "the active trace view's graph is on the clipboard", [](Program& p) {
                    // The clipboard is cleared first, so an image left from before cannot pass.
                    // The first trace view is made active, and a PNG more than 100 px wide must be
                    // copied.
                    QApplication::clipboard()->clear();
                    p.frame->Documents()->setActiveSubWindow(p.Documents(UI::CChildFrame::kTraceView).front());
                    ASSERT_TRUE(p.Run(kCopyClipboard));
                    const QMimeData* copied = QApplication::clipboard()->mimeData();
                    ASSERT_NE(copied, nullptr);
                    QImage picture;
                    ASSERT_TRUE(picture.loadFromData(copied->data("image/png"), "PNG"));
                    EXPECT_GT(picture.width(), 100);
                  }});
  rows.push_back(
      {ID_STATUS_START_BUTTON, "the status bar's Stop ends the collection", [](Program& p) {
         // The custom trace is plotted from the live data: twice
         // the inlet pressure.
         Views::CPelmoraView& view = p.TraceWindows().front()->View();
         // The custom trace's menu command is its offset from the first custom identity. The first
         // custom trace maps to kCmdFirstCustomTrace itself.
         const int identity = p.CustomTrace("Double P1");
         ASSERT_TRUE(view.OnCommand(Views::kCmdFirstCustomTrace + identity - kFirstCustomTraceIdentity));
         EXPECT_EQ(view.TraceCode(), identity);
         // The row waits until live values above 60 are plotted, so the comparison below works on
         // real data.
         ASSERT_TRUE(WaitFor([&] { return view.LastPlottedValue() > 60.0; })) << "plotted " << view.LastPlottedValue();
         const double p1 = p.experiment.Read([](const ExperimentContents& c) { return c.lastPressure.p1; });
         // Allows 10 units either way, since the plotted value and the last pressure are read at
         // different moments.
         EXPECT_NEAR(view.LastPlottedValue(), 2.0 * p1, 10.0);
         ASSERT_TRUE(RecordMorePressures(p.experiment, 5));

         // Yes is queued for the stop question. Stop must then leave no mode and put Start back on
         // the status bar button.
         p.boxes.Answer(UI::IDYES);
         ASSERT_TRUE(p.Run(ID_STATUS_START_BUTTON));
         EXPECT_EQ(p.experiment.mode.load(), kModeNone);
         EXPECT_EQ(p.frame->StatusBar()->FindElement(ID_STATUS_START_BUTTON)->Text(), UI::LoadString(UI::kStartString));
       }});

  // ---------------- the recorded experiment, live ----------------
  rows.push_back({Views::CDataView::kExportCsvCommand, "the table choice opens; the chosen table is written as CSV",
                  [](Program& p) {
                    // The CSV path is queued for the file dialog, and the standing answer picks
                    // the first table. The answer count must rise by one, and the file must have a
                    // first line.
                    const std::string csv = p.work / "sheet.csv";
                    p.dialogs.Answer(csv);
                    // The program's standing answers choose the first table
                    // offered.
                    const int asked = p.lab.answers.csvExports;
                    ASSERT_TRUE(p.Run(Views::CDataView::kExportCsvCommand));
                    EXPECT_EQ(p.lab.answers.csvExports, asked + 1);
                    ASSERT_TRUE(fs::exists(csv));
                    EXPECT_FALSE(FirstLine(csv).empty());
                  }});
  rows.push_back({Views::CDataView::kExportExcelCommand, "the data sheet is written as a workbook", [](Program& p) {
                    const std::string workbook = p.work / "sheet.xlsx";
                    // Both hooks are replaced: the path is given without a dialog, and the written
                    // workbook is not opened. More than 1000 bytes must be written.
                    p.DataSheet()->chooseWorkbookPath = [workbook] { return std::optional<std::string>(workbook); };
                    p.DataSheet()->openWorkbook = [](const std::string&) {};
                    ASSERT_TRUE(p.Run(Views::CDataView::kExportExcelCommand));
                    ASSERT_TRUE(fs::exists(workbook));
                    EXPECT_GT(fs::file_size(workbook), 1000u);
                  }});
  rows.push_back({Views::CDataView::kClearCommand, "after Yes the data sheet is empty", [](Program& p) {
                    // Yes is queued for the confirmation. The sheet filled by the data export row
                    // must have no tables afterwards.
                    p.boxes.Answer(UI::IDYES);
                    ASSERT_TRUE(p.Run(Views::CDataView::kClearCommand));
                    EXPECT_FALSE(p.DataSheet()->Model().HasTables());
                  }});
  rows.push_back({kFileSaveAs, "the details are asked and the experiment is written to the file named", [](Program& p) {
                    p.saved = p.work / "vessel.tvx";
                    // The name is given without an extension, and the file must then exist as
                    // vessel.tvx. The details must be asked once, and the experiment must no
                    // longer count as changed.
                    p.dialogs.Answer(p.work / "vessel");
                    const int details = p.lab.answers.experimentDetails;
                    ASSERT_TRUE(p.Run(kFileSaveAs));
                    EXPECT_EQ(p.lab.answers.experimentDetails, details + 1);
                    ASSERT_TRUE(fs::exists(p.saved));
                    EXPECT_FALSE(p.experiment.modified.load());
                  }});
  rows.push_back({kAdvancedExport,
                  "the advanced export opens and writes the chosen traces, the custom trace among them",
                  [](Program& p) {
                    const std::string csv = p.work / "advanced.csv";
                    p.dialogs.Answer(csv);
                    // Adds Double P1 and the inlet trace, whose name comes from the string table,
                    // then clicks Export. Each name must match exactly one list item.
                    p.modals.Expect<Views::CAdvancedExportDialog>([](Views::CAdvancedExportDialog& dialog) {
                      ORV::Test::SaveUiArtifact(dialog, "program_advanced_export_dialog_96");
                      QListWidget& traces = *dialog.TraceList();
                      for (const QString& name : {QStringLiteral("Double P1"), UI::LoadQString(16 + kTraceInlet)}) {
                        const auto found = traces.findItems(name, Qt::MatchExactly);
                        ASSERT_EQ(found.size(), 1) << name.toStdString();
                        traces.setCurrentItem(found.front());
                        dialog.AddButton()->click();
                      }
                      ORV::Test::SaveUiArtifact(dialog, "program_advanced_export_dialog_chosen_96");
                      dialog.ExportButton()->click();
                    });
                    ASSERT_TRUE(p.Run(kAdvancedExport));
                    ASSERT_TRUE(WaitFor([&] { return p.modals.AllAnswered(); }));
                    ASSERT_TRUE(fs::exists(csv));
                    const std::string header = FirstLine(csv);
                    // The custom trace's column names the camera and zone it was
                    // computed for: the dialog's first camera, its first zone.
                    const bool file = p.experiment.mode.load() == kModeFile;
                    const std::string camera = p.experiment.Read([&](const ExperimentContents& c) {
                      const std::vector<std::string>& names = file ? c.fileCameraNames : c.cameraNames;
                      return names.empty() ? std::string() : names.front();
                    });
                    const std::string label = camera + ":Zone 1:Double P1";
                    // rfind at position 0 tests that the header starts with the custom trace's
                    // time and value columns.
                    EXPECT_EQ(header.rfind(label + " (Time);" + label + " (Value);", 0), 0u) << header;
                    std::ifstream in(csv);
                    std::string line;
                    int lines = 0;
                    while (std::getline(in, line)) ++lines;
                    EXPECT_GT(lines, 10) << "the samples follow the header";
                    {
                      // The dialog is opened once more at 144 DPI, saved as an image and rejected.
                      ORV::Test::ScopedDpi dpi(144);
                      p.modals.Expect<Views::CAdvancedExportDialog>([](Views::CAdvancedExportDialog& dialog) {
                        ORV::Test::SaveUiArtifact(dialog, "program_advanced_export_dialog_144");
                        dialog.reject();
                      });
                      ASSERT_TRUE(p.Run(kAdvancedExport));
                      ASSERT_TRUE(WaitFor([&] { return p.modals.AllAnswered(); }));
                    }
                  }});
  rows.push_back({kSaveSettings, "the workspace name is asked and the settings archive is written", [](Program& p) {
                    // The standing answer gives the workspace name. The configuration must end
                    // with Bench, the name the lab was built with.
                    const std::string archive = p.work / "bench.orvsettings";
                    const int asked = p.lab.answers.workspaceNames;
                    p.dialogs.Answer(archive);
                    ASSERT_TRUE(p.Run(kSaveSettings));
                    EXPECT_EQ(p.lab.answers.workspaceNames, asked + 1);
                    EXPECT_TRUE(fs::exists(archive));
                    EXPECT_EQ(p.config.CustomUserWorkSpaceName, "Bench");
                  }});

  // ---------------- a video file ----------------
  rows.push_back({kPlayVideo, "camera window 0 plays the file, shown, with the analysis prepared", [](Program& p) {
                    // The counting recording is written into work first. Camera 0's window is
                    // hidden, so the command must show it again.
                    p.video = p.work / "counting.avi";
                    ASSERT_TRUE(WriteCountingRecording(p.video));
                    UI::DockingPane& pane = p.Camera(0).Pane();
                    p.frame->AtWork()->Panes().ShowPane(pane, false, false);
                    // Camera 1 is out of step with the switch: the
                    // preparation gives it the switch again.
                    p.Camera(1).Model().EnableAutoThreshold(!p.config.AutoThreshold);
                    p.dialogs.Answer(p.video);
                    ASSERT_TRUE(p.Run(kPlayVideo));
                    EXPECT_TRUE(p.Camera(0).IsVideoPlaying());
                    EXPECT_TRUE(p.experiment.videoEnabled.load());
                    EXPECT_TRUE(p.frame->AtWork()->Panes().IsPaneVisible(pane)) << "the playing window is shown";
                    EXPECT_EQ(p.Camera(1).Model().AutoThreshold(), p.config.AutoThreshold);
                    EXPECT_FALSE(p.config.VideoRecordingEnabled) << "recording goes off while a file plays";
                  }});
  rows.push_back({kVideoPause, "the video holds its frame", [](Program& p) {
                    // The row waits until playback has passed frame 0 before pausing.
                    ASSERT_TRUE(WaitFor([&] { return p.ShownFrame() >= 1; }));
                    ASSERT_TRUE(p.Run(kVideoPause));
                    EXPECT_TRUE(p.VideoPaused());
                  }});
  rows.push_back({kVideoStep, "the paused video moves on by one frame", [](Program& p) {
                    // While paused, one step must show exactly the next frame.
                    const int before = p.ShownFrame();
                    ASSERT_TRUE(p.Run(kVideoStep));
                    EXPECT_TRUE(WaitFor([&] { return p.ShownFrame() == before + 1; }))
                        << before << " then " << p.ShownFrame();
                  }});
  rows.push_back({kVideoGoto, "the video shows the time typed", [](Program& p) {
                    p.Element<UI::RibbonEdit>(kVideoGoto).SetEditText("0:05");
                    // 0:05 at 10 frames a second is frame 50; one frame of error is allowed. The
                    // edit box must be empty after the command.
                    ASSERT_TRUE(p.Run(kVideoGoto));
                    EXPECT_TRUE(WaitFor([&] { return std::abs(p.ShownFrame() - 5 * kVideoRate) <= 1; }))
                        << p.ShownFrame();
                    EXPECT_TRUE(p.Element<UI::RibbonEdit>(kVideoGoto).GetEditText().empty());
                  }});
  rows.push_back({kVideoForward, "the video moves forward", [](Program& p) {
                    const int before = p.ShownFrame();
                    ASSERT_TRUE(p.Run(kVideoForward));
                    EXPECT_TRUE(WaitFor([&] { return p.ShownFrame() > before; })) << before;
                  }});
  rows.push_back({kVideoBackward, "the video moves back", [](Program& p) {
                    const int before = p.ShownFrame();
                    ASSERT_TRUE(p.Run(kVideoBackward));
                    EXPECT_TRUE(WaitFor([&] { return p.ShownFrame() < before; })) << before;
                  }});
  rows.push_back({kVideoResume, "the paused video plays on", [](Program& p) {
                    ASSERT_TRUE(p.Run(kVideoResume));
                    EXPECT_FALSE(p.VideoPaused());
                  }});

  // ---------------- the saved experiment, opened ----------------
  rows.push_back({kFileOpen, "the experiment file chosen is shown, with its custom trace", [](Program& p) {
                    // The open file must hold as many samples as the live session recorded,
                    // because the save came after the collection stopped.
                    const std::size_t pressures = PressureSamples(p.experiment);
                    p.dialogs.Answer(p.saved);
                    ASSERT_TRUE(p.Run(kFileOpen));
                    ASSERT_EQ(p.experiment.mode.load(), kModeFile);
                    EXPECT_EQ(PressureSamples(p.experiment), pressures);
                    EXPECT_FALSE(p.Camera(0).IsVideoPlaying()) << "the open ends the video file's playback";
                    // The trace windows saved with it come back, one of them
                    // on the custom trace, which came with the file.
                    const auto windows = p.TraceWindows();
                    // A custom trace's code is at least the first custom identity, so this finds
                    // the window restored with Double P1. Its name and code must come back from
                    // the file.
                    const auto custom = std::find_if(windows.begin(), windows.end(), [&](Views::TraceViewWindow* w) {
                      return w->View().TraceCode() >= kFirstCustomTraceIdentity;
                    });
                    ASSERT_NE(custom, windows.end()) << "no trace window shows the custom trace";
                    ASSERT_NE((*custom)->View().CustomTrace(), nullptr);
                    EXPECT_EQ((*custom)->View().CustomTrace()->GetTrace()->Name, "Double P1");
                    EXPECT_EQ((*custom)->View().CustomTrace()->GetTrace()->Code, "return P1 * 2");
                    for (int camera = 0; camera < 2; ++camera)
                      EXPECT_TRUE(p.VideoPane(camera).Images().Model().VideoLoaded()) << camera;
                  }});
  rows.push_back({kFileSave, "the changed experiment is written to its own file", [](Program& p) {
                    // A marker 500 ticks after the start makes the experiment changed. Save must
                    // rewrite the same file without asking for a name and clear the changed flag.
                    p.experiment.AddMarker("Checked", p.experiment.startTick.load() + 500, 0);
                    ASSERT_TRUE(p.experiment.modified.load());
                    const auto before = fs::last_write_time(p.saved);
                    const std::size_t asked = p.dialogs.Asked().size();
                    ASSERT_TRUE(p.Run(kFileSave));
                    EXPECT_GT(fs::last_write_time(p.saved), before);
                    EXPECT_EQ(p.dialogs.Asked().size(), asked) << "no file dialog";
                    EXPECT_FALSE(p.experiment.modified.load());
                  }});
  rows.push_back(
      {kRecentFileFirst, "the File menu lists the opened experiment, and choosing it opens it", [](Program& p) {
         // The saved file must head the recent list and appear as an enabled entry in the
         // application menu. After Close, choosing the first recent file must open that same path.
         ASSERT_FALSE(p.frame->RecentFiles().empty());
         EXPECT_EQ(p.frame->RecentFiles().front(), p.saved);
         QMenu& menu = *p.Ribbon().ApplicationMenu();
         const auto actions = menu.actions();
         EXPECT_TRUE(std::any_of(actions.begin(), actions.end(), [](QAction* a) {
           return a->text().contains(QStringLiteral("vessel.tvx")) && a->isEnabled();
         })) << "the menu does not list it";
         ASSERT_TRUE(p.Run(kFileClose));
         ASSERT_EQ(p.experiment.mode.load(), kModeNone);
         ASSERT_TRUE(p.Run(kRecentFileFirst));
         EXPECT_EQ(p.experiment.mode.load(), kModeFile);
         EXPECT_EQ(p.experiment.Read([](const ExperimentContents& c) { return c.filePath; }), p.saved);
       }});
  rows.push_back({Shell::ID_TIMESPAN_EDIT, "the views and the slider move to the position typed", [](Program& p) {
                    // 0:02 must move the slider to 2 and the main view's start to 2 s.
                    p.Element<UI::RibbonEdit>(Shell::ID_TIMESPAN_EDIT).SetEditText("0:02");
                    ASSERT_TRUE(p.Run(Shell::ID_TIMESPAN_EDIT));
                    EXPECT_EQ(p.Element<UI::RibbonSlider>(Shell::ID_TIMESPAN_SLIDER).GetPos(), 2);
                    EXPECT_DOUBLE_EQ(p.MainView().XMin(), 2.0);
                  }});
  rows.push_back({Shell::ID_TIMESPAN_SLIDER, "the views and the position follow the slider", [](Program& p) {
                    // Slider position 1 must move the view to 1 s and write 1 s into the position
                    // edit box.
                    p.Element<UI::RibbonSlider>(Shell::ID_TIMESPAN_SLIDER).SetPos(1);
                    ASSERT_TRUE(p.Run(Shell::ID_TIMESPAN_SLIDER));
                    EXPECT_DOUBLE_EQ(p.MainView().XMin(), 1.0);
                    EXPECT_EQ(p.Element<UI::RibbonEdit>(Shell::ID_TIMESPAN_EDIT).GetEditText(), FormatTimeSeconds(1));
                  }});
  rows.push_back({CNavigationControllerBar::kId, "a double click on the navigation bar moves the time window there",
                  [](Program& p) {
                    CNavigationControllerBar& bar = *p.frame->NavigationBar();
                    ASSERT_TRUE(bar.IsVisible());
                    // The views are moved back to the start first, so the double click has to move
                    // them forward.
                    p.Element<UI::RibbonSlider>(Shell::ID_TIMESPAN_SLIDER).SetPos(0);
                    ASSERT_TRUE(p.Run(Shell::ID_TIMESPAN_SLIDER));
                    // A point three quarters into the record (past its end
                    // the bar shows one more time window, where a click
                    // means nothing).
                    const QRect r = bar.Rect();
                    const NavigationRange range = bar.Range();
                    // Three quarters into the recorded range. With a range of 0–40 s and a scale
                    // of 10 px a second, that is 30 s, at x = left + 2 + 300.
                    const double lateSecond = range.start + (range.end - range.start) * 0.75;
                    const QPoint late(
                        r.left() + 2 + static_cast<int>(std::lround((lateSecond - range.start) * bar.Geometry().scale)),
                        r.center().y());
                    // The point must map to a position before it is clicked; the failure prints
                    // the range and geometry.
                    ASSERT_TRUE(bar.PositionAt(late).has_value())
                        << "range " << range.start << "-" << range.end << " window " << range.windowLength << " rect "
                        << r.left() << "," << r.width();
                    // The double click goes through the status bar, as the user's would. Slider
                    // and view must then leave 0.
                    p.frame->StatusBar()->OnLButtonDblClk(late);
                    EXPECT_GT(p.Element<UI::RibbonSlider>(Shell::ID_TIMESPAN_SLIDER).GetPos(), 0);
                    EXPECT_GT(p.MainView().XMin(), 0.0);
                  }});
  rows.push_back({Shell::ID_EXPAND_VIEW_BUTTON, "the selected range fills the views", [](Program& p) {
                    // Selecting 1–4 s and expanding must give a 3 s span that starts at 1 s.
                    Views::CPelmoraView& view = p.MainView();
                    view.SelectRange(1.0, 4.0);
                    view.OnGraphSelectTrace(1.0, 4.0);
                    ASSERT_TRUE(p.Run(Shell::ID_EXPAND_VIEW_BUTTON));
                    EXPECT_EQ(p.config.TraceTimeSpan, 3);
                    EXPECT_DOUBLE_EQ(p.MainView().XMin(), 1.0);
                  }});
  rows.push_back({Shell::ID_SCALETIME_BTN_x2, "the views zoom in on the middle of their window", [](Program& p) {
                    // x2 must shrink both the configured span and the view's visible width below
                    // the old span.
                    const int span = p.config.TraceTimeSpan;
                    ASSERT_TRUE(p.Run(Shell::ID_SCALETIME_BTN_x2));
                    EXPECT_LT(p.config.TraceTimeSpan, span);
                    EXPECT_LT(p.MainView().XMax() - p.MainView().XMin(), span);
                  }});
  rows.push_back({Shell::ID_SCALETIME_BTN_DIVIDE2, "the views go back to the window before the zoom", [](Program& p) {
                    // Divide by 2 must restore the 3 s window that starts at 1 s.
                    ASSERT_TRUE(p.Run(Shell::ID_SCALETIME_BTN_DIVIDE2));
                    EXPECT_EQ(p.config.TraceTimeSpan, 3);
                    EXPECT_DOUBLE_EQ(p.MainView().XMin(), 1.0);
                  }});
  rows.push_back({kFileClose, "the experiment closes and the video panes let go of its video", [](Program& p) {
                    // Video pane 0 must be visible before the close. Afterwards all four video
                    // panes must be hidden, with no camera (-1) and no video loaded.
                    ASSERT_TRUE(p.frame->AtWork()->Panes().IsPaneVisible(p.VideoPane(0)));
                    ASSERT_TRUE(p.Run(kFileClose));
                    EXPECT_EQ(p.experiment.mode.load(), kModeNone);
                    for (int k = 0; k < 4; ++k) {
                      Video::CVideoPane& pane = p.VideoPane(k);
                      EXPECT_FALSE(p.frame->AtWork()->Panes().IsPaneVisible(pane)) << k;
                      EXPECT_EQ(pane.Images().Model().Camera(), -1) << k;
                      EXPECT_FALSE(pane.Images().Model().VideoLoaded()) << k;
                    }
                  }});

  // ---------------- the program itself ----------------
  rows.push_back(
      {Shell::ID_APP_ABOUT, "the about box opens; its start-up switch is the program's setting", [](Program& p) {
         // The box must show a version and a start-up check that matches the setting. One click
         // flips it, and Close must store the flipped value. The old value is put back afterwards
         // so the saved settings keep it.
         const bool before = p.config.FreshetCheckEnabled;
         p.modals.Expect<Shell::CAboutDlg>([&](Shell::CAboutDlg& dialog) {
           EXPECT_FALSE(dialog.VersionLabel()->text().isEmpty());
           EXPECT_EQ(dialog.StartupCheckBox()->isChecked(), before);
           dialog.StartupCheckBox()->click();
           dialog.CloseButton()->click();
         });
         ASSERT_TRUE(p.Run(Shell::ID_APP_ABOUT));
         EXPECT_TRUE(p.modals.WasAnswered<Shell::CAboutDlg>());
         EXPECT_EQ(p.config.FreshetCheckEnabled, !before);
         p.config.FreshetCheckEnabled = before;
       }});
  rows.push_back({kLoadSettings, "the restart is announced; Cancel keeps the settings, OK imports them and restarts",
                  [](Program& p) {
                    // The name is changed and saved first, so an import shows up as the name
                    // changing back. Cancel must show one box that mentions the restart and import
                    // nothing; OK must restart once and bring back Bench.
                    const std::string archive = p.work / "bench.orvsettings";
                    p.config.CustomUserWorkSpaceName = "Changed since";
                    p.config.Save();
                    // The restart is the test's: it plays the new program by
                    // reading the settings again.
                    const std::size_t shown = p.boxes.Shown().size();
                    p.dialogs.Answer(archive);
                    p.boxes.Answer(UI::IDCANCEL);
                    ASSERT_TRUE(p.Run(kLoadSettings));
                    ASSERT_EQ(p.boxes.Shown().size(), shown + 1);
                    EXPECT_TRUE(p.boxes.Shown().back().text.contains(QStringLiteral("restarts")))
                        << p.boxes.Shown().back().text.toStdString();
                    EXPECT_EQ(p.restarts, 0);
                    p.config.Load();
                    EXPECT_EQ(p.config.CustomUserWorkSpaceName, "Changed since") << "nothing imported";

                    p.dialogs.Answer(archive);
                    p.boxes.Answer(UI::IDOK);
                    ASSERT_TRUE(p.Run(kLoadSettings));
                    EXPECT_EQ(p.restarts, 1);
                    p.config.Load();
                    EXPECT_EQ(p.config.CustomUserWorkSpaceName, "Bench") << "the archive's settings";
                  }});
  // Quit ends the program through the close question; its Yes and No are
  // the main window test's, here Cancel keeps everything.
  rows.push_back({ID_APP_EXIT, "Quit asks about the changed experiment, and Cancel keeps the program", [](Program& p) {
                    // The experiment is marked changed so Quit asks. Cancel must leave the frame
                    // open and visible, and the flag is put back afterwards. The low four bits of
                    // the box type hold its button set: Yes, No and Cancel.
                    ExperimentData& experiment = p.lab.experiment();
                    const bool modified = experiment.modified.load();
                    experiment.modified = true;
                    const std::size_t shown = p.boxes.Shown().size();
                    p.boxes.Answer(UI::IDCANCEL);
                    ASSERT_TRUE(p.Run(ID_APP_EXIT));
                    ASSERT_EQ(p.boxes.Shown().size(), shown + 1);
                    EXPECT_EQ(p.boxes.Shown().back().type & 0xF, UI::MB_YESNOCANCEL);
                    EXPECT_FALSE(p.frame->IsClosed());
                    EXPECT_TRUE(p.frame->isVisible());
                    EXPECT_TRUE(experiment.modified.load());
                    experiment.modified = modified;
                  }});
  return rows;
}

TEST(EveryCommand, DoesWhatItSaysOnTheWholeProgram) {
  Program p;
  // The rows need the program up with two cameras, and they wait for its start-up chain before the
  // first command.
  ASSERT_TRUE(p.started);
  ASSERT_EQ(p.frame->AtWork()->CameraCount(), 2);
  ASSERT_TRUE(WaitFor([&] { return p.frame->StartupChainDone(); }));

  std::set<UI::CommandId> covered;
  for (const Row& row : Rows()) {
    SCOPED_TRACE("command " + std::to_string(row.id) + ": " + row.effect);
    // Unscripted message boxes are counted before each row. If the count rises, every box shown
    // during that row is reported by its text.
    const int unscripted = p.boxes.Unscripted();
    const std::size_t shown = p.boxes.Shown().size();
    row.check(p);
    if (p.boxes.Unscripted() != unscripted) {
      for (std::size_t i = shown; i < p.boxes.Shown().size(); ++i)
        ADD_FAILURE() << "a message box nobody expected: " << p.boxes.Shown()[i].text.toStdString();
    }
    // Every window a row expected must have opened and been answered. Forget then clears the
    // script for the next row.
    EXPECT_TRUE(p.modals.AllAnswered()) << "an expected window did not open";
    p.modals.Forget();
    covered.insert(row.id);
    // HasFatalFailure stays true for the rest of the test once any assertion has failed, and later
    // rows need the state earlier rows leave, so the remaining rows are skipped.
    if (::testing::Test::HasFatalFailure()) break;
  }
  // The frame is saved as an image at the end, even when the rows stopped early.
  ORV::Test::SaveUiArtifact(*p.frame, "every_command_end");

  // Every command shown has its row.
  for (const UI::CommandId id : ShownCommands(p))
    EXPECT_TRUE(covered.count(id)) << "command " << id << " is shown but has no row in the table";
  // No window may have needed closing after the 30 second limit.
  EXPECT_EQ(p.modals.closedUnexpected, 0);
}

}  // namespace
}  // namespace ORV
