/*
 * Builds the "Marker strings" dialog, picks the trace view that "Add" marks, and registers both
 * commands on the frame's router. The dialog edits a MarkerStrings built from the configuration's
 * HotKeys texts. The combo box chooses the key, the edit shows that key's text, and moving between
 * keys hands the typed text to Select. Only OK's Accept writes the texts back to the
 * configuration. The registered handlers keep references to the configuration, the owner and the
 * glue, so these must outlive the router's handlers.
 */
#include "shell/frame/frame_markers.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/experiment/session_records.h"
#include "graph_control/graph_interface.h"
#include "platform/com/caller.h"
#include "platform/ui/string_table.h"
#include "platform/ui/text_limit.h"
#include "shell/glue/trace_glue.h"

namespace ORV {
namespace {

// The dialog's size is given in dialog units (220 by 74), so it scales with the dialog font as the
// MapDialogRect positions below do.
UI::DialogFrame MarkerFrame() {
  UI::DialogFrame frame;
  frame.caption = QStringLiteral("Marker strings");
  frame.widthDlu = 220;
  frame.heightDlu = 74;
  return frame;
}

// The control id is kept as the object name so the button can be told apart by its id.
// Auto-default is off so that only the button given setDefault reacts to Enter.
QPushButton* Button(UI::Dialog& dialog, const char* text, int id, QRect where) {
  auto* button = new QPushButton(QString::fromUtf8(text), &dialog);
  button->setObjectName(QString::number(id));
  button->setGeometry(where);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The edits live in strings_ and reach the configuration only when OnOK assigns Accept's result,
// so Cancel leaves HotKeys as they were.
CMarkerDlg::CMarkerDlg(Configuration& configuration, QWidget* owner)
    : Dialog(MarkerFrame(), owner),
      configuration_(configuration),
      strings_(configuration.HotKeys),
      key_(new QComboBox(this)),
      text_(new QLineEdit(this)),
      ok_(Button(*this, "OK", UI::IDOK, MapDialogRect(108, 53, 50, 14))),
      cancel_(Button(*this, "Cancel", UI::IDCANCEL, MapDialogRect(163, 53, 50, 14))) {
  (new QLabel(QStringLiteral("Hotkey"), this))->setGeometry(MapDialogRect(7, 9, 50, 10));
  (new QLabel(QStringLiteral("Marker text"), this))->setGeometry(MapDialogRect(7, 29, 50, 10));
  key_->setObjectName(QString::number(kIdKey));
  key_->setGeometry(MapDialogRect(60, 7, 100, 14));
  text_->setObjectName(QString::number(kIdText));
  text_->setGeometry(MapDialogRect(60, 27, 153, 14));
  // A marker's text is kept whole by the experiment file up to this length.
  UI::LimitTextUnits(*text_, static_cast<int>(kMaxPrefixedStringUnits));
  // Enter does not store the texts unasked: Cancel is the default.
  cancel_->setDefault(true);
  // The activated signal is raised only by the user's choice, so OnInitDialog's setCurrentIndex(0)
  // does not run Select.
  QObject::connect(key_, &QComboBox::activated, this, [this](int index) { OnSelChangeKey(index); });
  QObject::connect(ok_, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(cancel_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

bool CMarkerDlg::OnInitDialog() {
  // The combo is cleared before it is filled, so running the same dialog again does not duplicate
  // the keys. Key 0 is then shown with its text.
  key_->clear();
  for (const std::string& item : MarkerStrings::KeyItems(UI::LoadString(UI::kHotkeyString)))
    key_->addItem(QString::fromStdString(item));
  key_->setCurrentIndex(0);
  text_->setText(QString::fromStdString(strings_.Text(0)));
  return true;
}

// Select receives the text typed for the key being left. When it returns no text, the edit keeps
// what it shows.
void CMarkerDlg::OnSelChangeKey(int index) {
  if (const std::optional<std::string> text = strings_.Select(index, text_->text().toStdString()))
    text_->setText(QString::fromStdString(*text));
}

// The edit's current text goes to Accept because no key change has stored it yet.
void CMarkerDlg::OnOK() {
  configuration_.HotKeys = strings_.Accept(text_->text().toStdString());
  Dialog::OnOK();
}

// The active view counts only when it is one of the glue's views; a pointer outside the list falls
// through to the first view that shows a trace.
Shell::GlueTraceView* MarkerView(const std::vector<Shell::GlueTraceView*>& views, Shell::GlueTraceView* active) {
  const auto shows = [](Shell::GlueTraceView* view) {
    return view != nullptr && view->TraceKind() != kTraceNone && view->GraphControl() != nullptr;
  };
  if (shows(active) && std::find(views.begin(), views.end(), active) != views.end()) return active;
  const auto first = std::find_if(views.begin(), views.end(), shows);
  return first != views.end() ? *first : nullptr;
}

bool AddMarkerOnView(const std::vector<Shell::GlueTraceView*>& views, Shell::GlueTraceView* active) {
  Shell::GlueTraceView* view = MarkerView(views, active);
  if (view == nullptr) return false;
  // While collecting the current time is the experiment clock's, as for the
  // function keys; otherwise the time the graph shows at its right edge,
  // which the record keeps inside an experiment read from a file.
  if (view->AskMarkerAtClockTime()) return true;
  // Otherwise the graph control itself adds the marker through its dispatch interface.
  Com::Dispatcher(view->GraphControl()).Invoke(Graph::Dispid::AddMarkerAtCurrentTime);
  return true;
}

void AddMarkerCommands(UI::CommandRouter& router, QWidget* owner, Configuration& configuration, Shell::TraceGlue* glue,
                       std::function<void()> updateButtons, std::function<Shell::GlueTraceView*()> activeView) {
  // updateButtons runs only after OK, and only when one was given.
  router.OnCommand(ID_MARKER_SETTINGS_BUTTON, [owner, &configuration, updateButtons = std::move(updateButtons)] {
    CMarkerDlg dialog(configuration, owner);
    if (dialog.DoModal() == UI::IDOK && updateButtons) updateButtons();
  });
  router.OnUpdate(ID_MARKER_SETTINGS_BUTTON, [](UI::CmdUI& cmd) { cmd.Enable(true); });
  // With no activeView callback the active view is null, so MarkerView takes the first view that
  // shows a trace.
  const auto active = [activeView = std::move(activeView)] { return activeView ? activeView() : nullptr; };
  router.OnCommand(IDC_ADD_MARKER_BUTTON, [glue, active] {
    if (glue) AddMarkerOnView(glue->Views(), active());
  });
  // The update passes a null active view, so "Add" is enabled whenever any view shows a trace,
  // whichever document is active.
  router.OnUpdate(IDC_ADD_MARKER_BUTTON,
                  [glue](UI::CmdUI& cmd) { cmd.Enable(glue && MarkerView(glue->Views(), nullptr) != nullptr); });
}

}  // namespace ORV
