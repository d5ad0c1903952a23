/*
 * Wraps a CPelmoraView in a Qt widget. The constructor builds the view with this window as its
 * host and message target, sends arrival, timer, graph-layout and frame messages to it, then adds
 * a band holding a settings button and four zone buttons above a host widget for the graph
 * control. The view calls back through SetBusy, Invalidate, StartRedrawTimer and RedrawGraph.
 * Invalidate refreshes the buttons and plot hint from the view, then re-runs Layout. Layout reads
 * plot_, which the graph's layout message fills, so the hint moves into the plot once the graph
 * has reported where the plot lies. Wheel, key and context-menu input become view calls, and
 * commands go through OnCommand.
 */
#include "views/ui/trace_view_window.h"

#include <QContextMenuEvent>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QSvgRenderer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>

#include "core/base/configuration.h"
#include "core/base/event_log.h"
#include "core/experiment/experiment_data.h"
#include "graph_control/graph_interface.h"
#include "platform/ui/app_services.h"
#include "platform/ui/dpi.h"
#include "platform/ui/icons.h"
#include "platform/ui/message_box.h"
#include "platform/ui/string_table.h"
#include "views/ui/trace_settings_dialog.h"

namespace ORV::Views {

namespace {

// The band above the graph, and the buttons in it, at 96 dpi.
constexpr int kBandHeight = 28;
constexpr int kButtonSize = 24;
constexpr int kFirstZoneButtonX = 36;
constexpr int kZoneButtonStep = 26;
// The timer of the live view's redraw (CPelmoraView::OnRedrawTimer).
constexpr std::uintptr_t kRedrawTimerId = 1;

// Converts a length given at 96 dpi into the screen's pixels; the band, button and offset
// constants all pass through it before use.
int Scaled(int value) { return ScaleByDpi(value, QueryDpi()); }

// A Qt color as the graph takes it (0x00BBGGRR).
std::int32_t ColorRef(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// Renders the SVG resource onto a transparent square pixmap of the given size; an unreadable
// resource yields an empty icon.
QIcon SvgIcon(int id, int size) {
  QSvgRenderer renderer(UI::LoadIconResource(id));
  if (!renderer.isValid()) return {};
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  renderer.render(&painter);
  return QIcon(pixmap);
}

}  // namespace

TraceViewWindow::TraceViewWindow(Params p, QWidget* parent) : QWidget(parent) {
  CPelmoraView::Params vp;
  vp.experiment = p.experiment;
  vp.registry = p.registry;
  // Without a configuration, the settings version and trace time span keep the defaults of
  // CPelmoraView::Params.
  if (p.configuration) {
    vp.settingsVersion = p.configuration->SettingsVersion;
    vp.traceTimeSpan = p.configuration->TraceTimeSpan;
  }
  vp.texts = [](std::uint32_t id) { return UI::LoadString(id); };
  vp.devices = p.devices;
  // The view's own target is this window's message target, so what it posts arrives at the
  // handlers registered below.
  vp.self = Target();
  vp.host = this;
  vp.live = p.live;
  view_ = std::make_unique<CPelmoraView>(std::move(vp));
  view_->Document().SetTitleListener(
      [this](const std::string& title) { setWindowTitle(QString::fromStdString(title)); });

  view_->SetInterfaceType(p.interfaceType);
  // One handler body serves all four arrival messages; the captured m tells the view which one
  // came, and the message parameters are not read.
  for (std::uint32_t m : {WM_IMAGE_ANALYSIS_ARRIVED, WM_PRESSURE_ARRIVED, WM_MICROSCOPE_ARRIVED, WM_FLOW_ARRIVED})
    SetHandler(m, [this, m](UI::WPARAM, UI::LPARAM) {
      view_->HandleMessage(m);
      return 0;
    });
  SetHandler(UI::WM_TIMER, [this](UI::WPARAM id, UI::LPARAM) {
    if (id == kRedrawTimerId) {
      // The timer is killed before the redraw runs, so each StartRedrawTimer call yields at most
      // one OnRedrawTimer.
      KillTimer(kRedrawTimerId);
      view_->OnRedrawTimer();
    }
    return 0;
  });
  SetHandler(Graph::WM_GRAPH_PLOT_LAID_OUT, [this](UI::WPARAM w, UI::LPARAM l) {
    const auto edges = static_cast<std::uintptr_t>(l);
    // wparam holds the plot's first corner and lparam the corner just past it, hence the minus one
    // for QRect's inclusive corners; corners (10,20) and (510,320) give a 500 by 300 rect at
    // (10,20).
    plot_ = QRect(QPoint(Graph::FirstPlotEdge(w), Graph::SecondPlotEdge(w)),
                  QPoint(Graph::FirstPlotEdge(edges) - 1, Graph::SecondPlotEdge(edges) - 1));
    Layout();
    return 0;
  });
  for (std::uint32_t m : {WM_TRACE_NAVIGATE, WM_TRACE_MOVE_MARKER})
    SetHandler(m, [this, m](UI::WPARAM w, UI::LPARAM l) {
      view_->HandleFrameMessage(m, w, l);
      return 0;
    });
  // Strong focus lets the window receive the Ctrl+arrow, Home and End keys that keyPressEvent
  // turns into navigation.
  setFocusPolicy(Qt::StrongFocus);

  setAutoFillBackground(true);
  band_ = new QWidget(this);
  settings_ = new QToolButton(band_);
  settings_->setAutoRaise(true);
  settings_->setIcon(SvgIcon(UI::kIconSettings, Scaled(kButtonSize)));
  settings_->setIconSize(QSize(Scaled(20), Scaled(20)));
  settings_->setToolTip(QStringLiteral("Trace settings"));
  connect(settings_, &QToolButton::clicked, this, [this] { OnCommand(kCmdTraceSettings); });
  // Buttons labelled 1 to 4 send commands kCmdFirstZoneButton to kCmdFirstZoneButton + 3; NoFocus
  // keeps keyboard focus on the window after a click.
  for (int i = 0; i < 4; ++i) {
    auto* button = new QPushButton(QString::number(i + 1), band_);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, i] { OnCommand(kCmdFirstZoneButton + i); });
    zoneButtons_[static_cast<std::size_t>(i)] = button;
  }
  graphHost_ = new QWidget(this);
  CreateGraph(p.factory, p.noSaveData);
  // Over the plot, above the middle where the graph writes its own notes;
  // the mouse goes through it to the graph (its right-click menu).
  hint_ = new QLabel(graphHost_);
  hint_->setObjectName(QStringLiteral("PlotHint"));
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont hintFont = font();
  hintFont.setPointSizeF(hintFont.pointSizeF() * 1.25);
  hint_->setFont(hintFont);
  QPalette hintPalette = hint_->palette();
  // The hint takes the disabled text colour so it reads as a muted note rather than as plot
  // content.
  hintPalette.setColor(QPalette::WindowText, palette().color(QPalette::Disabled, QPalette::WindowText));
  hint_->setPalette(hintPalette);
  // Called once here so button visibility, hint text and geometry match the view's first state
  // before the window is shown.
  Invalidate();
}

TraceViewWindow::~TraceViewWindow() {
  // Later posts fail and queued channel messages are dropped; the view then
  // leaves the experiment's receivers before the graph goes.
  CloseMessageWindow();
  events_.Reset();
  // The view drops its control pointer before the control is destroyed, so it never calls into a
  // destroyed graph.
  view_->DetachGraph();
  graph_.Destroy();
  view_.reset();
}

void TraceViewWindow::CreateGraph(const Com::ControlFactory* factory, bool noSaveData) {
  // A missing factory is treated like an unregistered control class and takes the same error path.
  const Com::HRESULT hr = factory ? graph_.Create(graphHost_, Graph::kGraphProgId, kGraphControlId, Target(), *factory)
                                  : Com::REGDB_E_CLASSNOTREG;
  if (Com::Failed(hr) || !graph_) {
    LogError("CPelmoraView::OnInitialUpdate() - Unable to locate ORVGraph Control - Bad installation");
    UI::MessageBox(this, QStringLiteral("Unable to locate ORVGraph Control"), QStringLiteral("Error"),
                   UI::MB_OK | UI::MB_ICONERROR);
    // The view is still told, with a null control, so it runs without a graph; no event sink is
    // connected in this case.
    view_->AttachGraph(nullptr, 0, noSaveData);
    return;
  }
  // The window background goes to the graph as 0x00BBGGRR: red 255, green 128, blue 0 becomes
  // 0x000080FF.
  view_->AttachGraph(graph_.control(), ColorRef(palette().color(QPalette::Window)), noSaveData);
  // The sink needs the view before the connection exists, because events may arrive as soon as it
  // does.
  sink_.view = view_.get();
  events_ = Com::SinkConnection(*graph_.control(), &sink_);
}

void TraceViewWindow::SetBusy(bool busy) {
  // Repeated busy calls keep the one existing wait cursor; a single non-busy call drops it.
  if (busy && !wait_)
    wait_ = std::make_unique<UI::CWaitCursor>();
  else if (!busy)
    wait_.reset();
}

void TraceViewWindow::StartRedrawTimer(int ms) { SetTimer(kRedrawTimerId, static_cast<unsigned>(ms)); }

void TraceViewWindow::RedrawGraph() {
  if (QWidget* g = graph_.widget()) g->update();
}

void TraceViewWindow::Invalidate() {
  // shown says how many buttons appear and bold which one is marked; shown 2 with bold 1 shows
  // buttons 1 and 2, with 2 in bold.
  const CPelmoraView::ZoneButtons state = view_->ZoneButtonState();
  QFont normal = font();
  QFont bold = normal;
  bold.setBold(true);
  for (int i = 0; i < 4; ++i) {
    QPushButton* button = zoneButtons_[static_cast<std::size_t>(i)];
    button->setVisible(i < state.shown);
    button->setFont(i == state.bold ? bold : normal);
  }
  if (hint_) {
    const QString hint = QString::fromStdString(view_->PlotHint());
    hint_->setText(hint);
    hint_->setVisible(!hint.isEmpty());
  }
  Layout();
  if (QWidget* g = graph_.widget()) g->update();
  update();
}

void TraceViewWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Layout();
}

void TraceViewWindow::Layout() {
  const int dpi = QueryDpi();
  // Layout rules are expressed at 96 dpi; at 144 dpi a 600 by 450 window is judged as 400 by 300.
  const QSize size96(width() * 96 / dpi, height() * 96 / dpi);
  const bool band = view_->HasGraph() && view_->ControlBandFits(size96.width(), size96.height());
  // With the band hidden its height is 0, so the graph host fills the whole window.
  const int bandHeight = band ? Scaled(kBandHeight) : 0;
  band_->setVisible(band);
  band_->setGeometry(0, 0, width(), bandHeight);
  // Centres the buttons vertically within the band.
  const int top = (Scaled(kBandHeight) - Scaled(kButtonSize)) / 2;
  settings_->setGeometry(Scaled(4), top, Scaled(kButtonSize), Scaled(kButtonSize));
  // At 96 dpi the zone buttons start at x 36, 62, 88 and 114, right of the settings button at x 4.
  for (int i = 0; i < 4; ++i)
    zoneButtons_[static_cast<std::size_t>(i)]->setGeometry(Scaled(kFirstZoneButtonX + i * kZoneButtonStep), top,
                                                           Scaled(kButtonSize), Scaled(kButtonSize));
  graphHost_->setGeometry(0, bandHeight, width(), height() - bandHeight);
  if (hint_) {
    // Inside the plot, clear of the axes' labels (the whole graph until it
    // has said where its plot lies), a quarter of the way down: two lines'
    // room, or as many as a longer word (a script's failure) takes at this
    // width.
    const QRect graph(QPoint(0, 0), graphHost_->size());
    // plot_ is empty until the graph's first layout message, and clipping keeps the hint inside
    // the host if the plot reaches past it.
    const QRect plot = plot_.intersected(graph);
    const QRect room = plot.isEmpty() ? graph : plot;
    const int margin = Scaled(8);
    const int hintWidth = std::max(0, room.width() - 2 * margin);
    // Height is two text lines, or more when word wrapping needs it, but never more than the room;
    // this is the height of the whole label, not a count of lines.
    const int lines =
        std::min(std::max(2 * hint_->fontMetrics().height(), hint_->heightForWidth(hintWidth)), room.height());
    // With a 400 pixel room and a 40 pixel label, the top sits 100 - 20 = 80 pixels below the
    // room's top; a label taller than half the room starts at the top.
    hint_->setGeometry(room.left() + margin, room.top() + std::max(0, room.height() / 4 - lines / 2), hintWidth, lines);
    // Raised each time so the label stays above the graph control inside the host.
    hint_->raise();
  }
}

bool TraceViewWindow::OnCommand(int command) {
  if (command == kCmdTraceSettings) {
    OnTraceSettings();
    return true;
  }
  // Every command other than trace settings goes to the view, whose result says whether it was
  // handled.
  return view_->OnCommand(command);
}

void TraceViewWindow::OnTraceSettings() {
  ExperimentData& experiment = view_->Experiment();
  CustomTraceList custom;
  for (const auto& [identity, label] : experiment.OfferedCustomTraces())
    custom.push_back({identity, experiment.FindCustomTrace(identity), label});
  CTraceSettingsDialog dialog(view_->Document(), std::move(custom), view_->InterfaceType(), this);
  // The view re-reads the settings only when the dialog closes with OK; a cancel changes nothing.
  if (dialog.DoModal() == UI::IDOK) view_->TraceSettingsAccepted();
}

void TraceViewWindow::wheelEvent(QWheelEvent* event) {
  const Qt::KeyboardModifiers m = event->modifiers();
  CPelmoraView::WheelKeys keys;
  keys.shift = m & Qt::ShiftModifier;
  keys.control = m & Qt::ControlModifier;
  keys.alt = m & Qt::AltModifier;
  // Qt turns the vertical wheel sideways while Alt is held.
  const QPoint angle = event->angleDelta();
  // The vertical delta is used when present and the horizontal one otherwise, so a wheel turned
  // while Alt is held still scrolls.
  view_->OnMouseWheel(keys, angle.y() != 0 ? angle.y() : angle.x());
  event->accept();
}

void TraceViewWindow::keyPressEvent(QKeyEvent* event) {
  // Only Ctrl with one of the six listed keys is taken; any other key goes to QWidget's default
  // handling.
  if (event->modifiers() & Qt::ControlModifier) {
    static constexpr std::pair<int, NavigationKey> kKeys[] = {
        {Qt::Key_End, NavigationKey::End}, {Qt::Key_Home, NavigationKey::Home},   {Qt::Key_Left, NavigationKey::Left},
        {Qt::Key_Up, NavigationKey::Up},   {Qt::Key_Right, NavigationKey::Right}, {Qt::Key_Down, NavigationKey::Down}};
    for (const auto& [key, navigation] : kKeys) {
      if (event->key() == key) {
        view_->OnNavigationKey(navigation);
        event->accept();
        return;
      }
    }
  }
  QWidget::keyPressEvent(event);
}

void TraceViewWindow::contextMenuEvent(QContextMenuEvent* event) {
  const double time =
      view_->HasGraph() ? view_->Graph().Invoke<double>(Graph::Dispid::GetTimeAtPos, std::int32_t{0}) : 0.0;
  ShowContextMenu(event->globalPos(), time);
}

void TraceViewWindow::ShowContextMenu(const QPoint& globalPos, double time) {
  QMenu menu(this);
  for (const MenuItem& item : view_->ContextMenu(time)) {
    // An item with empty text stands for a separator and carries no command.
    if (item.text.empty()) {
      menu.addSeparator();
      continue;
    }
    QAction* action = menu.addAction(QString::fromStdString(item.text));
    // Only checked items are made checkable, so an unchecked item shows no check mark at all.
    action->setCheckable(item.checked);
    action->setChecked(item.checked);
    action->setEnabled(item.enabled);
    // The command is copied into the lambda because item belongs to a temporary list that is gone
    // once the menu is built.
    const int command = item.command;
    connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
  }
  menu.exec(globalPos);
}

}  // namespace ORV::Views
