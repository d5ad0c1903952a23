// The whole program in a process of its own, on the simulated lab, for the
// end-to-end tests that end a process from outside (a kill, a logout) and
// start it again. It runs the real application object with the real main
// frame, answers every question Yes, and reports through files in the folder
// named by ORV_PROBE_DIR:
//   ready    start-up completed: the record as it stands then (after an
//            import of a running backup, what was imported)
//   status   the record, rewritten every 100 ms while the program runs
//   final    the record when the program has ended
//   boxes    the texts of every message box shown, one a line
// Each report is "<key> <value>" lines: mode, modified, pressures,
// startTick, lastPressure, zones0, lastZone0, markers, rows (the data
// sheet's rows), commentedRows (those of them with a comment), boxes, done (the commands
// carried out), updateChecks (the update checks ended), updateOffers (the
// update library's offers, each answered Yes), restarts (the restarts the
// program asked for, left to the test, which starts the probe again), and
// (status only) modal (1 while a modal window is open), backupPressures,
// backupZones0 and backupRows (the records the running backup's files
// hold), backupCalculationBytes (the size of its data-sheet rows' file), found (1 once
// the instruments were found), camera<n>Width and camera<n>Height (camera
// window n, 0 when hidden), video<n>Width (the video pane of camera n, 0
// when hidden), frameWidth and frameHeight (the main window), startupDone
// (1 once the start-up's delayed steps have laid the panes out) and
// resizedDuringSearch (1 when a "resize" ran before the instruments were
// found). It takes commands from the file "command" (read and removed), one
// at a time, from the start (only "resize" before ready): "resize <width>
// <height>" (the window resized as by its edge), "docks <width> <width>..."
// (the camera windows given those widths, as by the separators between
// them), "start" (zones in every camera, then a collection), "video" (the
// cameras record their video), "stop" (the collection), "marker" (an F1
// marker), "dialog" (the About box, left open), "capture" (zones in every
// camera, without a collection), "pressurerow" (seconds 1 to 3 of the mean
// pressure exported to the data sheet from a new trace view), "comment <n>
// <text>" and "deleterow <n>" (row n, from 0, of the data sheet's mean table
// given the comment, or deleted, as its cells and its menu do),
// "customwindow <n>" (a new trace window
// given the n-th custom trace of its menu, from 0), "row" (the mean of 0.5 to
// 1.5 s of every trace window to the data sheet), "sheet" (the data sheet
// shown, and the report file "sheet" written: a line "<caption>\t<value>"
// for each trace of its mean table), "deletescript <name>" and "newscript
// <name> <code>" (in the custom-trace dialog), "saveas <path>" and "open <path>" (the file
// dialog answered with the path; an open does not save the experiment shown
// first), "savesettings <path>" and "loadsettings <path>" (the settings
// archive written or imported, the file dialog answered with the path),
// "killat <step> <n>" (the program is killed at the n-th operation, from 0,
// of a step of its next save: copy, write, rename or removeold; in a copy
// half-way), "update" (the program's automatic update check, as its start
// runs it), "exit" (the main menu's Quit, with its questions), "quit"
// (closes the main window without questions).
#include <QApplication>
#include <QDockWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "core/base/configuration.h"
#include "core/base/trace_kinds.h"
#include "core/experiment/backup_files.h"
#include "core/experiment/experiment_file.h"
#include "core/experiment/session.h"
#include "platform/com/control_loader.h"
#include "platform/os/registry_store.h"
#include "platform/ui/app_services.h"
#include "platform/ui/message_box.h"
#include "shell/app/end_request.h"
#include "shell/app/pelmora_app.h"
#include "shell/collection_control.h"
#include "shell/frame/app_frame_adapter.h"
#include "shell/frame/frame_collection.h"
#include "shell/frame/main_frame_commands.h"
#include "shell/program/program.h"
#include "shell/program/simulated_lab_choice.h"
#include "shell/program_controls.h"
#include "tests/e2e/program_steps.h"
#include "tests/support/cut_save_files.h"
#include "tests/support/simulated_lab.h"
#include "views/trace_view.h"

namespace {

using namespace ORV;

std::string g_dir;
int g_done = 0;          // the commands carried out
int g_updateChecks = 0;  // the update checks that have ended
int g_updateOffers = 0;  // the update library's offers answered Yes
int g_restarts = 0;      // the restarts the program asked for (left to the test)

void WriteReport(const std::string& name, const std::string& text) {
  const std::string tmp = g_dir + "/." + name + ".tmp";
  std::ofstream(tmp) << text;
  std::filesystem::rename(tmp, g_dir + "/" + name);
}

std::string Report(ExperimentData& e, const UI::ScriptedMessageBoxes& boxes) {
  std::ostringstream out;
  const std::vector<std::uint32_t> pressures = E2E::PressureTimes(e);
  const std::vector<std::uint32_t> zones = E2E::ZoneTimes(e, 0);
  out << "mode " << e.mode.load() << "\n";
  out << "modified " << (e.modified.load() ? 1 : 0) << "\n";
  out << "pressures " << pressures.size() << "\n";
  out << "startTick " << e.startTick.load() << "\n";
  out << "lastPressure " << (pressures.empty() ? 0 : pressures.back()) << "\n";
  out << "zones0 " << zones.size() << "\n";
  out << "lastZone0 " << (zones.empty() ? 0 : zones.back()) << "\n";
  out << "markers " << e.MarkerCount() << "\n";
  out << "rows " << e.Read([](const ExperimentContents& c) { return c.calculations.size(); }) << "\n";
  out << "commentedRows " << e.Read([](const ExperimentContents& c) {
    return std::count_if(c.calculations.begin(), c.calculations.end(),
                         [](const CalculationData& r) { return !r.comment.empty(); });
  }) << "\n";
  out << "boxes " << boxes.Shown().size() << "\n";
  out << "done " << g_done << "\n";
  out << "updateChecks " << g_updateChecks << "\n";
  out << "updateOffers " << g_updateOffers << "\n";
  out << "restarts " << g_restarts << "\n";
  return out.str();
}

void WriteBoxes(const UI::ScriptedMessageBoxes& boxes) {
  std::ostringstream out;
  for (const UI::MessageBoxRecord& box : boxes.Shown()) out << box.text.toStdString() << "\n";
  WriteReport("boxes", out.str());
}

// The records of a stream of the running backup, by its file's size.
std::uint64_t BackupRecords(ExperimentData& e, const char* prefix, int n, std::uint64_t recordSize) {
  std::error_code error;
  const std::uint64_t bytes = std::filesystem::file_size(BackupStreamPath(e.BackupFolder(), prefix, n), error);
  return error ? 0 : bytes / recordSize;
}

// The data sheet's rows the running backup's file holds.
std::uint64_t BackupRows(ExperimentData& e) {
  std::ifstream in(BackupStreamPath(e.BackupFolder(), kCalculationStreamPrefix, 0), std::ios::binary);
  std::uint64_t rows = 0;
  CalculationData row;
  while (in && ReadCalculationData(in, row)) ++rows;
  return rows;
}

// Seconds 1 to 3 of the mean pressure go to the data sheet as a row, from a
// trace view opened for it.
void ExportRow(CMainFrame& frame, ExperimentData& e) {
  const std::vector<Views::TraceViewWindow*> views = E2E::OpenTraceViews(frame, {kTraceMeanPressure});
  if (views.empty()) return;
  Views::TraceViewWindow& view = *views.front();
  const auto rows = [&] { return e.Read([](const ExperimentContents& c) { return c.calculations.size(); }); };
  const std::size_t before = rows();
  view.View().SelectRange(1.0, 3.0);
  view.View().OnGraphSelectTrace(1.0, 3.0);
  frame.Router().UpdateIdle();
  frame.Router().Execute(FrameCommand::kDataExport);
  E2E::WaitFor([&] { return rows() > before; });
}

CMainFrame* g_frame = nullptr;
int g_resizedDuringSearch = 0;  // 1: a "resize" ran before the instruments were found

std::string Status(ExperimentData& e, const UI::ScriptedMessageBoxes& boxes) {
  std::ostringstream out;
  out << Report(e, boxes);
  if (g_frame) {
    for (std::size_t i = 0; i < g_frame->CameraWindows().size(); ++i) {
      UI::DockingPane& pane = g_frame->CameraWindows()[i]->Pane();
      out << "camera" << i + 1 << "Width " << (pane.isVisible() ? pane.width() : 0) << "\n";
      out << "camera" << i + 1 << "Height " << (pane.isVisible() ? pane.height() : 0) << "\n";
    }
    for (int i = 0; i < 4; ++i) {
      if (UI::DockingPane* video = g_frame->PaneOf(PaneKind::Video, i))
        out << "video" << i + 1 << "Width " << (video->isVisible() ? video->width() : 0) << "\n";
    }
    out << "frameWidth " << g_frame->width() << "\nframeHeight " << g_frame->height() << "\n";
    out << "startupDone " << (g_frame->StartupChainDone() ? 1 : 0) << "\n";
    out << "found " << (g_frame->InstrumentsFound() ? 1 : 0) << "\n";
    out << "resizedDuringSearch " << g_resizedDuringSearch << "\n";
  }
  out << "modal " << (QApplication::activeModalWidget() != nullptr ? 1 : 0) << "\n";
  out << "backupPressures " << BackupRecords(e, kPressureStreamPrefix, 0, PMK4xData3::kSize) << "\n";
  out << "backupZones0 " << BackupRecords(e, kZoneStreamPrefix, 0, ZoneData::kStoredSize) << "\n";
  out << "backupRows " << BackupRows(e) << "\n";
  out << "backupCalculationBytes " << BackupRecords(e, kCalculationStreamPrefix, 0, 1) << "\n";
  return out.str();
}

// The seam through which the save after "killat" kills the program.
std::unique_ptr<Test::CutSaveFiles> g_killingFiles;

void RunCommand(const std::string& line, Configuration& config, ExperimentData& experiment, Shell::CPelmoraApp& app,
                CMainFrame& frame, UI::ScriptedMessageBoxes& boxes, UI::ScriptedFileDialogs& dialogs) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  std::string argument;
  std::getline(words >> std::ws, argument);
  if (command == "video") {
    if (!frame.AtWork()->RecordVideo()) frame.Router().Execute(FrameCommand::kRecordVideo);
  } else if (command == "stop") {
    boxes.Answer(UI::IDYES);
    frame.Router().Execute(ID_START_STOP_BUTTON);
  } else if (command == "saveas") {
    dialogs.Answer(argument);
    frame.Router().Execute(FrameCommand::kFileSaveAs);
  } else if (command == "open") {
    boxes.Answer(UI::IDNO);  // the experiment shown is not saved first
    dialogs.Answer(argument);
    frame.Router().Execute(FrameCommand::kFileOpen);
  } else if (command == "savesettings") {
    dialogs.Answer(argument);
    frame.Router().Execute(FrameCommand::kSaveSettings);
  } else if (command == "loadsettings") {
    dialogs.Answer(argument);
    boxes.Answer(UI::IDOK);  // the restart it asks for
    frame.Router().Execute(FrameCommand::kLoadSettings);
  } else if (command == "docks") {
    std::istringstream widths(argument);
    QList<QDockWidget*> docks;
    QList<int> sizes;
    for (CameraWindow* window : frame.CameraWindows()) {
      int width = 0;
      if (!(widths >> width)) break;
      docks.push_back(&window->Pane());
      sizes.push_back(width);
    }
    frame.resizeDocks(docks, sizes, Qt::Horizontal);
  } else if (command == "killat") {
    std::istringstream at(argument);
    std::string step;
    int n = 0;
    at >> step >> n;
    const Test::SaveStep steps[] = {Test::SaveStep::Copy, Test::SaveStep::Write, Test::SaveStep::Rename,
                                    Test::SaveStep::RemoveOld};
    const char* names[] = {"copy", "write", "rename", "removeold"};
    for (std::size_t i = 0; i < 4; ++i)
      if (step == names[i]) g_killingFiles = std::make_unique<Test::CutSaveFiles>(steps[i], n, Test::SaveCut::Kill);
    SetExperimentFileSystemForTesting(g_killingFiles.get());
  } else if (command == "start") {
    E2E::CaptureAndDrawZones(frame);
    if (!frame.AtWork()->RecordVideo()) boxes.Answer(UI::IDNO);
    frame.Router().Execute(ID_START_STOP_BUTTON);
  } else if (command == "marker") {
    config.HotKeys[0] = "Probe marker";
    frame.SendMessage(WM_HOTKEY, IDHOT_F1, 0);
  } else if (command == "dialog") {
    // Left open: the About box's own modal loop runs until someone ends it.
    QTimer::singleShot(0, &frame, [&app] { app.OnAppAbout(); });
  } else if (command == "update") {
    // Outside the reports' timer, which goes on while the check's dialogs run.
    QTimer::singleShot(0, &frame, [&app] {
      app.CheckForUpdates(false);
      ++g_updateChecks;
    });
  } else if (command == "resize") {
    // As the user drags the window's edge (its size without the frame).
    std::istringstream size(argument);
    int width = 0;
    int height = 0;
    size >> width >> height;
    if (!frame.InstrumentsFound()) g_resizedDuringSearch = 1;
    frame.resize(width, height);
  } else if (command == "pressurerow") {
    ExportRow(frame, experiment);
  } else if (command == "comment" || command == "deleterow") {
    std::istringstream words(argument);
    int row = -1;
    std::string text;
    words >> row;
    std::getline(words >> std::ws, text);
    if (E2E::DataSheet(frame) == nullptr) frame.Router().Execute(FrameCommand::kShowDataSheet);
    if (Views::CDataView* sheet = E2E::DataSheet(frame)) {
      if (command == "comment")
        sheet->Model().SetComment(CalculationData::kMean, row, text);
      else
        sheet->Model().DeleteRows(CalculationData::kMean, {row});
    }
  } else if (command == "capture") {
    E2E::CaptureAndDrawZones(frame);
  } else if (command == "customwindow") {
    const std::vector<Views::TraceViewWindow*> added = E2E::OpenTraceViews(frame, {kTraceInlet});
    if (!added.empty()) added.front()->View().OnCommand(Views::kCmdFirstCustomTrace + std::atoi(argument.c_str()));
  } else if (command == "row") {
    for (Views::TraceViewWindow* window : E2E::TraceWindows(frame)) {
      window->View().SelectRange(0.5, 1.5);
      window->View().OnGraphSelectTrace(0.5, 1.5);
    }
    frame.Router().UpdateIdle();
    frame.Router().Execute(FrameCommand::kDataExport);
    E2E::WaitFor([&] { return E2E::DataSheet(frame) != nullptr && E2E::DataSheet(frame)->Model().HasTables(); });
  } else if (command == "sheet") {
    if (E2E::DataSheet(frame) == nullptr) frame.Router().Execute(FrameCommand::kShowDataSheet);
    std::ostringstream out;
    if (Views::CDataView* sheet = E2E::DataSheet(frame))
      for (const auto& [caption, value] : E2E::MeanRows(*sheet)) out << caption << "\t" << value << "\n";
    WriteReport("sheet", out.str());
  } else if (command == "deletescript") {
    E2E::DeleteCustomScript(frame, boxes, argument);
  } else if (command == "newscript") {
    std::istringstream script(argument);
    std::string name;
    std::string code;
    script >> name;
    std::getline(script >> std::ws, code);
    E2E::NewCustomScript(frame, name, code);
  } else if (command == "exit") {
    frame.Router().Execute(ID_APP_EXIT);
  } else if (command == "quit") {
    // Without questions: nothing is saved, a running backup stays.
    frame.OnClose(false);
    frame.close();
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir = std::getenv("ORV_PROBE_DIR");
  if (dir == nullptr) return 2;
  g_dir = dir;
  QApplication qt(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tarvix 5"));
  UI::InitApplicationServices();
  const auto lab = Shell::StartSimulatedLabWhenAsked();
  RegisterProgramControls(Com::ControlFactory(OS::RegistryStore::User(), {ORV_CONTROL_DIR}));
  UI::ScriptedMessageBoxes boxes;
  UI::ScriptedFileDialogs dialogs;
  E2E::DialogAnswers answers;

  Shell::AppOptions options;
  options.args.assign(argv + 1, argv + argc);
  // A restart (after a settings import) is counted: the test starts the
  // next program itself, as the user would have it started.
  options.restart = [] {
    ++g_restarts;
    return true;
  };
  // The settings the tests on the lab run with, over those stored.
  Program* started = nullptr;
  options.loadConfiguration = [&started] {
    started->Settings().Load(OS::RegistryStore::User());
    ORV::Test::SetUpForTheLab(started->Settings());
  };
  Program program(std::move(options), OS::RegistryStore::User(), lab.get());
  started = &program;
  Shell::CPelmoraApp& app = program.App();
  ExperimentData& experiment = program.Experiment();

  // The update library shows its offer in a dialog of its own (its own copy
  // of the dialog classes): it is found by its caption and answered Yes.
  QTimer updateAnswers;
  QObject::connect(&updateAnswers, &QTimer::timeout, [] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal->windowTitle() != QStringLiteral("Program Update")) return;
    for (QPushButton* button : modal->findChildren<QPushButton*>()) {
      if (button->text() == QStringLiteral("&Yes") && button->isVisible()) {
        ++g_updateOffers;
        button->click();
        return;
      }
    }
  });
  updateAnswers.start(20);

  QTimer reports;
  int code = 0;
  if (app.InitInstance()) {
    auto* frame = dynamic_cast<CMainFrame*>(app.MainWindow());
    bool running = false;  // a command runs (a save's progress keeps the events going)
    QObject::connect(&reports, &QTimer::timeout, [&] {
      WriteBoxes(boxes);
      WriteReport("status", Status(experiment, boxes));
      const std::string commandFile = g_dir + "/command";
      std::string command;
      if (frame == nullptr || running || !std::getline(std::ifstream(commandFile), command)) return;
      std::filesystem::remove(commandFile);
      running = true;
      RunCommand(command, program.Settings(), experiment, app, *frame, boxes, dialogs);
      running = false;
      ++g_done;
    });
    // The status and the commands from the start, while the instruments
    // are looked for; ready once the frame has found them, as the program's
    // own event loop delivers the search's end.
    g_frame = frame;
    reports.start(100);
    const auto ready = [&] {
      WriteBoxes(boxes);
      WriteReport("ready", Report(experiment, boxes));
    };
    if (frame != nullptr) {
      frame->WhenInstrumentsFound(ready);
    } else {
      ready();
    }
    if (!Shell::EndRequested()) code = QApplication::exec();
  }
  reports.stop();
  WriteBoxes(boxes);
  WriteReport("final", Report(experiment, boxes));
  return app.ExitInstance(code);
}
