/*
 * Implements the pane template shared by the single and the multi interface, and instantiates it
 * at the end for both logics. The constructor ties the pane's two message numbers to handlers: the
 * sample message drains the queue through the pane's ShowQueuedSamples, and the active message
 * passes its WPARAM to the logic's SetActive. Controls are kept in a map by id, and OnCommand, the
 * timer and ShowState all set their enabled states from the logic's Enabled. SetLogic has to come
 * before any message, click or timer tick, since each of them dereferences logic_.
 */
#include "instruments/ui/myograph_pane_base.h"

#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "instruments/ui/multi_myograph_pane_logic.h"
#include "instruments/ui/myograph_pane_logic.h"
#include "platform/ui/focus_edit.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/painting.h"

namespace ORV::UI {

namespace {
// The timer fires five times a second.
constexpr int kUpdateMs = 200;  // how often the controls' enabled states are brought up to date
}  // namespace

template <class PaneLogic>
MyographPaneBase<PaneLogic>::MyographPaneBase(const InstrumentPaneContext& context, const char* objectName,
                                              const QString& title, QWidget* parent, std::uint32_t sampleMessage,
                                              std::uint32_t activeMessage)
    : DockingPane(context.configuration, QString::fromLatin1(objectName), title, parent),
      experiment_(context.experiment),
      activeMessage_(activeMessage),
      runner_(std::make_unique<WorkerCommandRunner>(this)) {
  SetHandler(sampleMessage, [this](WPARAM, LPARAM) {
    ShowQueuedSamples();
    return LRESULT{0};
  });
  // SetActive may be called on the sampler's thread. Posting brings the call here, so the logic
  // only changes state through this handler.
  SetHandler(activeMessage, [this](WPARAM on, LPARAM) {
    logic_->SetActive(on != 0);
    return LRESULT{0};
  });
  RepaintOwnerWhenMoved(*this);
}

// Makes the entry before its edit exists; AddEntryEdit later fills the edit in by the same id.
template <class PaneLogic>
TargetEntry* MyographPaneBase<PaneLogic>::AddEntry(int id) {
  auto& entry = entries_[id];
  entry = std::make_unique<FocusEditEntry>();
  return entry.get();
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::SetLogic(std::unique_ptr<PaneLogic> logic) {
  logic_ = std::move(logic);
  // Every change the logic reports shows the values and the enabled states anew.
  logic_->onChanged = [this] { ShowState(); };
}

template <class PaneLogic>
QWidget* MyographPaneBase<PaneLogic>::Control(int id) const {
  const auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

template <class PaneLogic>
CFocusEdit* MyographPaneBase<PaneLogic>::Entry(int id) const {
  const auto it = entries_.find(id);
  // Also null for an entry whose edit has not been made yet.
  return it == entries_.end() ? nullptr : it->second->edit;
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::AddButton(int id, const QString& text, const QRect& rect, bool icon) {
  CIconButton* button = MakeIconButton(*this, text, rect, id, icon);
  // A click goes through OnCommand, so the enabled states are brought up to date right after the
  // command.
  QObject::connect(button, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
  controls_[id] = button;
}

template <class PaneLogic>
CFocusEdit* MyographPaneBase<PaneLogic>::AddEntryEdit(int id, const NumberBox& box) {
  auto* focus = new CFocusEdit(Client());
  focus->enterHandler = this;
  WatchNumberTyping(*focus, box);
  // at() throws for an id that was never added with AddEntry, so AddEntry must come first.
  entries_.at(id)->edit = focus;
  return focus;
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::AddValueEdit(int id, const QRect& rect, QLineEdit* edit) {
  controls_[id] = MakeValueEdit(*this, rect, id, edit);
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::OnCommand(int id) {
  // These four ids run the same way for both logics; every other id goes to the pane's RunCommand.
  switch (id) {
    case PaneLogic::kHeaterOff:
      logic_->HeaterOff();
      break;
    case PaneLogic::kPressureOn:
      logic_->PressureOn();
      break;
    case PaneLogic::kPressureOff:
      logic_->PressureOff();
      break;
    case PaneLogic::kZeroForce:
      logic_->ZeroForce();
      break;
    default:
      RunCommand(id);
      break;
  }
  UpdateControls();
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::LinkTabOrder(const std::vector<CFocusEdit*>& ring) {
  // The modular indices close the ring. With three edits, edit 0 goes forward to 1 and back to 2,
  // and edit 2 goes forward to 0. An empty ring links nothing, and a ring of one links to itself.
  for (std::size_t i = 0; i < ring.size(); ++i) {
    ring[i]->nextWindow = ring[(i + 1) % ring.size()];
    ring[i]->previousWindow = ring[(i + ring.size() - 1) % ring.size()];
  }
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::StartUpdates() {
  // The timer is parented to the pane, so it is deleted with the pane.
  auto* timer = new QTimer(this);
  QObject::connect(timer, &QTimer::timeout, this, [this] { UpdateControls(); });
  timer->start(kUpdateMs);
  UpdateControls();
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::UpdateControls() {
  for (const auto& [id, control] : controls_) control->setEnabled(logic_->Enabled(id));
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::SetActive(bool on) {
  // Sends the flag as WPARAM 1 or 0; the handler treats any nonzero value as on.
  PostMessage(activeMessage_, on ? 1 : 0);
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::ShowState() {
  // Only the read-only values are refreshed here. An id the layout lacks has no control, gives
  // null, and is skipped.
  for (int id : {PaneLogic::kCurrentTemperature, PaneLogic::kCurrentP1, PaneLogic::kCurrentP2, PaneLogic::kForce,
                 PaneLogic::kPH})
    if (auto* edit = static_cast<QLineEdit*>(Control(id))) edit->setText(logic_->ValueText(id));
  UpdateControls();
  OnStateShown();
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::PaintHeads(QPainter& painter, int top) {
  // The two columns match the x ranges of the value fields: 26 to 66 for current values and 71 to
  // 121 for targets.
  DrawLabel(painter, Rect96(26, top, 66, top + 18), QStringLiteral("Current"), Qt::AlignCenter);
  DrawLabel(painter, Rect96(71, top, 121, top + 18), QStringLiteral("Target"), Qt::AlignCenter);
}

template <class PaneLogic>
void MyographPaneBase<PaneLogic>::PaintProbe(QPainter& painter, const QString& title, int top) {
  // A 20-high heading, then a 34-high frame with "Current" over the value column inside it.
  DrawLabel(painter, Rect96(5, top, 195, top + 20), title, Qt::AlignCenter);
  DrawEtchedFrame(painter, Rect96(5, top + 20, 196, top + 54));
  DrawLabel(painter, Rect96(26, top + 30, 66, top + 48), QStringLiteral("Current"), Qt::AlignCenter);
}

// The explicit instantiations let the template's members stay in this file.
template class MyographPaneBase<MyographPaneLogic>;
template class MyographPaneBase<MultiMyographPaneLogic>;

}  // namespace ORV::UI
