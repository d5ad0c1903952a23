// The trace view's window with the real graph control, fed by the simulated
// preparation: a stored stretch replotted at the set-up, then live samples
// through the channel messages; renders of a pressure view and a diameter
// view. Also the window whose graph control cannot be created.
#include "views/ui/trace_view_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/base/trace_kinds.h"
#include "custom_traces/custom_trace_definition.h"
#include "platform/com/control_loader.h"
#include "platform/sim/preparation.h"
#include "platform/ui/message_box.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/views/view_fixture.h"
#include "views/ui/trace_settings_dialog.h"

namespace ORV::Views::Test {
namespace {

class TraceViewWindowTest : public ViewFixture {
 protected:
  TraceViewWindowTest() {
    Record();
    prep_.SetPressureTargets(20.0, 20.0, 10.0);
  }

  std::unique_ptr<TraceViewWindow> MakeWindow() {
    TraceViewWindow::Params p;
    p.experiment = &data();
    p.registry = &registry_;
    p.devices = devices_;
    p.live = true;
    p.factory = &factory_;
    auto w = std::make_unique<TraceViewWindow>(p);
    w->resize(640, 360);
    w->show();
    return w;
  }

  // The preparation's readings from now to `until` seconds: the camera at
  // 15 frames a second, the pressure interface and the flow meter at 10
  // samples a second, all stored by the experiment and handed to its views.
  void Run(double until) {
    for (; t_ < until; t_ += 1.0 / 30.0) {
      ++tick_;
      now_ = t_;
      const auto ms = static_cast<std::uint32_t>(t_ * 1000.0);
      if (t_ >= 100 && !stepped_[0]) prep_.SetPressureTargets(50.0, 50.0, 10.0), stepped_[0] = true;
      if (t_ >= 170 && !stepped_[1]) prep_.SetPressureTargets(80.0, 80.0, 10.0), stepped_[1] = true;
      const Sim::PreparationReading r = prep_.Read();
      if (tick_ % 2 == 0) {
        ZoneData z;
        z.time = ms;
        z.zoneCount = 1;
        const double c = 320.0;
        z.outerLeft[0] = static_cast<float>(c - r.vessel.outerDiameter / 2);
        z.outerRight[0] = static_cast<float>(c + r.vessel.outerDiameter / 2);
        z.innerLeft[0] = static_cast<float>(c - r.vessel.lumenDiameter / 2);
        z.innerRight[0] = static_cast<float>(c + r.vessel.lumenDiameter / 2);
        z.valid = 1;
        data().AddZoneDataBatch(ORV::Test::MakeBatch({z}), 0);
      }
      if (tick_ % 3 == 0) {
        PMK4xData3 s;
        s.time = ms;
        s.p1 = static_cast<float>(r.p1);
        s.p2 = static_cast<float>(r.p2);
        s.temperature = static_cast<float>(r.temperature);
        data().AddPressureSample(s);
        FMASL1600Data f;
        f.time = ms;
        f.flow = static_cast<std::int16_t>(r.flow);
        data().AddFlowSample(f);
      }
    }
  }

  void Settle(TraceViewWindow& w) {
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w.View().QueuedRecords() == 0; }));
  }

  double now_ = 0.0;
  double t_ = 0.0;
  std::uint64_t tick_ = 0;
  bool stepped_[2] = {false, false};
  Sim::Preparation prep_{[this] { return now_; }};
  Com::ControlFactory factory_{store_, {ORV_GRAPH_CONTROL_DIR}};
};

QRgb FromColorRef(std::int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Counts the paints of a widget.
struct PaintCount final : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint;
    return false;
  }
};

// Has the graph paint at the window's size and lets the window handle what
// that paint told it (where the plot lies).
void PaintGraph(TraceViewWindow& w) {
  PaintCount count;
  QWidget* graph = w.GraphWidget();
  graph->installEventFilter(&count);
  graph->update();
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return count.paints > 0; }));
  graph->removeEventFilter(&count);
  EXPECT_TRUE(ORV::Test::RunUntilIdle());
}

// How many of the screen's pixels under the hint show anything of the graph
// but the inside of its plot (its background and grid lines): an axis'
// labels, the plot's edge, the frame around it. None when the hint keeps
// within the plot.
int PixelsOffThePlotUnderTheHint(TraceViewWindow& w) {
  QWidget* graph = w.GraphWidget();
  QLabel* hint = w.PlotHint();
  auto& control = w.View().Graph();
  const QRgb inside[] = {FromColorRef(control.Get<std::int32_t>(Graph::Dispid::PlotAreaColor)),
                         FromColorRef(control.Get<std::int32_t>(Graph::Dispid::GridColor))};
  // The graph alone (the hint is not its child), in the screen's pixels.
  const QImage shot = graph->grab().toImage();
  const double ratio = shot.devicePixelRatio();
  const QRect under(graph->mapFrom(hint->parentWidget(), hint->geometry().topLeft()), hint->size());
  int off = 0;
  for (int y = static_cast<int>(std::ceil(under.top() * ratio)); y < std::floor((under.bottom() + 1) * ratio); ++y)
    for (int x = static_cast<int>(std::ceil(under.left() * ratio)); x < std::floor((under.right() + 1) * ratio); ++x)
      if (!shot.rect().contains(x, y) ||
          std::find(std::begin(inside), std::end(inside), shot.pixel(x, y) | 0xFF000000) == std::end(inside))
        ++off;
  return off;
}

TEST_F(TraceViewWindowTest, PressureAndDiameterViewsFedByTheSimulatedLab) {
  Run(150.0);
  auto pressure = MakeWindow();
  auto diameter = MakeWindow();
  ASSERT_NE(pressure->GraphWidget(), nullptr);
  pressure->View().ShowTrace(11);
  diameter->View().ShowTrace(4);
  diameter->View().ApplyTraceSettings();
  EXPECT_EQ(diameter->View().SelectedZone(0), 1);
  EXPECT_EQ(pressure->windowTitle(), QStringLiteral("Inlet Pressure (P1) "));
  EXPECT_EQ(diameter->windowTitle(), QStringLiteral("Zone 1:Outer Diameter"));

  Run(200.0);
  Settle(*pressure);
  Settle(*diameter);
  EXPECT_NEAR(pressure->View().XMax(), 200.0, 0.2);
  EXPECT_NEAR(pressure->View().XMin(), 140.0, 0.2);
  // The whole stored stretch and the live one: 10 pressure samples a second.
  auto& graph = pressure->View().Graph();
  EXPECT_EQ(graph.Get<std::int32_t>(Graph::Dispid::ElementCount), 1);
  const auto last = graph.Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1000.0, std::int16_t{0});
  EXPECT_NEAR(last, 200 * 10 - 1, 2);

  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    pressure->resize(640 * dpi / 96, 360 * dpi / 96);
    diameter->resize(640 * dpi / 96, 360 * dpi / 96);
    const std::string suffix = "_" + std::to_string(dpi);
    ORV::Test::SaveUiArtifact(*pressure, "trace_view_pressure" + suffix);
    ORV::Test::SaveUiArtifact(*diameter, "trace_view_diameter" + suffix);
  }
}

// The texts of the graph's picture as its Copy puts it on the clipboard
// (the vector picture's text elements): the labels the window shows, in the
// order they were drawn.
std::vector<std::string> CopiedTexts(TraceViewWindow& w) {
  w.View().Graph().Invoke(Graph::Dispid::CopyToClipboard);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  if (copied == nullptr || !copied->hasFormat(QStringLiteral("image/svg+xml"))) return {};
  const QString svg = QString::fromUtf8(copied->data(QStringLiteral("image/svg+xml")));
  std::vector<std::string> texts;
  static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
  for (auto match = text.globalMatch(svg); match.hasNext();) texts.push_back(match.next().captured(1).toStdString());
  return texts;
}

// A nearly flat trace: auto range on an outer diameter that stays at
// 168.75 um in a 640 x 360 window. The range is 0.4 um high in five steps
// of 0.08 um, so the vertical labels have two decimals, each its own:
// "168.55" to "168.95". (With one decimal whatever the step they read
// 168.6, 168.6, 168.7, 168.8, 168.9, 168.9.)
TEST_F(TraceViewWindowTest, ANearlyFlatTracesLabelsDifferWithTheDecimalsItsStepNeeds) {
  CPelmoraDoc settings{registry_, 5, ProgramText};
  settings.WriteTraceSettings(kTraceVesselDiameter, TraceSettings{0, 100, 10, 5, true, true});
  for (std::uint32_t ms = 0; ms <= 20000; ms += 100) {
    ZoneData z;
    z.time = ms;
    z.zoneCount = 1;
    z.outerLeft[0] = 320.0f - 84.375f;
    z.outerRight[0] = 320.0f + 84.375f;
    z.innerLeft[0] = 320.0f - 60.0f;
    z.innerRight[0] = 320.0f + 60.0f;
    z.valid = 1;
    data().AddZoneDataBatch(ORV::Test::MakeBatch({z}), 0);
  }
  auto w = MakeWindow();
  w->View().ShowTrace(kTraceVesselDiameter);
  w->View().ApplyTraceSettings();
  ASSERT_TRUE(w->View().UseAutoRange());
  Settle(*w);
  const std::vector<std::string> expected = {"168.55", "168.63", "168.71", "168.79", "168.87", "168.95"};
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(testing::Message() << dpi << " dpi");
    ORV::Test::ScopedDpi scoped(dpi);
    w->resize(640 * dpi / 96, 360 * dpi / 96);
    PaintGraph(*w);
    ORV::Test::SaveUiArtifact(*w, "trace_view_flat_diameter_" + std::to_string(dpi));
    const std::vector<std::string> texts = CopiedTexts(*w);
    std::vector<std::string> vertical;
    for (const std::string& text : texts)
      if (text.rfind("168", 0) == 0) vertical.push_back(text);
    EXPECT_EQ(vertical, expected) << ::testing::PrintToString(texts);
    EXPECT_EQ(std::set<std::string>(vertical.begin(), vertical.end()).size(), vertical.size()) << "each its own";
  }
}

// Settings kept by an older program may hold a vertical range the view
// cannot draw (P1 from 60 to 60, auto range off): the live view still
// follows its newest samples along the time axis. The graph's time window
// shows the pressures of its time: from 50 mmHg (the step at 100 s) to
// 80 mmHg (the step at 170 s), none of the 20 mmHg before.
TEST_F(TraceViewWindowTest, ALiveViewFollowsItsSamplesWhateverItsStoredVerticalRange) {
  CPelmoraDoc older{registry_, 5, ProgramText};
  older.WriteTraceSettings(kTraceInlet, TraceSettings{60, 60, 10, 5, true, false});
  Run(90.0);
  auto w = MakeWindow();
  w->View().ShowTrace(kTraceInlet);
  ASSERT_FALSE(w->View().UseAutoRange());
  Run(200.0);
  Settle(*w);
  EXPECT_NEAR(w->View().XMax(), 200.0, 0.2);
  // The lowest and highest pressure in the graph's time window.
  double lo = 0.0, hi = 0.0;
  w->View().Graph().Invoke(Graph::Dispid::GetRangesMinAndMax, &lo, &hi);
  EXPECT_GT(lo, 40.0) << "the graph's time axis stayed behind the samples (its window holds " << lo << " to " << hi
                      << " mmHg)";
  EXPECT_GT(hi, 70.0) << "the graph's time axis stayed behind the samples";
}

TEST_F(TraceViewWindowTest, AnEmptyViewSaysInItsPlotHowToChooseItsTrace) {
  Run(20.0);
  auto w = MakeWindow();
  QLabel* hint = w->PlotHint();
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_TRUE(hint->text().startsWith(QStringLiteral("Right-click the plot"))) << hint->text().toStdString();
  // Over the plot, and the right click goes through it to the graph, whose
  // menu is the one that offers the traces.
  EXPECT_TRUE(w->GraphWidget()->geometry().contains(hint->geometry()));
  EXPECT_TRUE(hint->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_LE(hint->sizeHint().height(), hint->height()) << "the whole text shows";
  const std::vector<MenuItem> menu = w->View().ContextMenu(0.0);
  const auto pressure = std::find_if(menu.begin(), menu.end(), [](const MenuItem& item) {
    return item.text.find("Inlet Pressure") != std::string::npos;
  });
  ASSERT_NE(pressure, menu.end()) << "the menu offers the traces";
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    w->resize(640 * dpi / 96, 360 * dpi / 96);
    PaintGraph(*w);
    EXPECT_EQ(PixelsOffThePlotUnderTheHint(*w), 0) << "the hint keeps off the axes, at " << dpi;
    ORV::Test::SaveUiArtifact(*w, "trace_view_empty_" + std::to_string(dpi));
  }
  // A trace chosen from that menu: the hint goes.
  ASSERT_TRUE(w->OnCommand(pressure->command));
  EXPECT_EQ(w->View().TraceCode(), 11);
  EXPECT_FALSE(hint->isVisible());
}

// Notes the view's newest time at every paint of a graph.
class PaintTimes final : public QObject {
 public:
  explicit PaintTimes(const CPelmoraView& view) : view_(view) { sincePaint_.start(); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      shown.push_back(view_.CurrentTime());
      sincePaint_.restart();
    }
    return QObject::eventFilter(watched, event);
  }
  // How long the graph has gone without a paint.
  std::int64_t QuietMs() const { return sincePaint_.elapsed(); }
  std::vector<double> shown;

 private:
  const CPelmoraView& view_;
  QElapsedTimer sincePaint_;
};

// The graph repaints from SetRange at most once in 250 ms: a sample that
// comes right after a repaint is drawn all the same, without another sample
// coming after it.
TEST_F(TraceViewWindowTest, TheLastSampleOfABurstIsDrawnWithoutWaitingForAnother) {
  auto w = MakeWindow();
  w->View().ShowTrace(11);
  PaintTimes paints(w->View());
  w->GraphWidget()->installEventFilter(&paints);
  // The set-up's paints are over, and the graph's repaint interval has run
  // out since the last of them however late a loaded machine painted it.
  Settle(*w);
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return paints.QuietMs() > 400; }, 60000));
  const auto sample = [&](std::uint32_t ms) {
    PMK4xData3 s;
    s.time = ms;
    s.p1 = 30.0f;
    data().AddPressureSample(s);
    Settle(*w);
  };
  paints.shown.clear();
  sample(1000);
  ASSERT_FALSE(paints.shown.empty()) << "the first sample's SetRange repaints at once";
  EXPECT_DOUBLE_EQ(paints.shown.back(), 1.0);
  sample(1100);  // within the graph's repaint interval: its SetRange does not repaint
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return paints.shown.back() == 1.1; }, 60000))
      << "the last sample was not drawn";
}

TEST_F(TraceViewWindowTest, ACustomTraceWhoseScriptFailsSaysWhyInItsPlot) {
  Run(20.0);
  auto definition = std::make_shared<Traces::CustomTraces>();
  definition->Name = "Wall ratio";
  definition->Code = "local t = nil; return t + 1";
  const std::int32_t code = data().AddCustomTrace(definition);
  auto w = MakeWindow();
  w->View().ShowTrace(code);
  QLabel* hint = w->PlotHint();
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->text().toStdString(),
            "The custom trace \"Wall ratio\" has no value where its script fails: "
            "script:1: attempt to perform arithmetic on a nil value (local 't')");
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    for (const int width : {640, 360}) {
      w->resize(width * dpi / 96, 360 * dpi / 96);
      PaintGraph(*w);
      EXPECT_TRUE(w->GraphWidget()->geometry().contains(hint->geometry())) << width << " at " << dpi;
      EXPECT_LE(hint->heightForWidth(hint->width()), hint->height()) << "the whole text shows, " << width;
      EXPECT_EQ(PixelsOffThePlotUnderTheHint(*w), 0) << "the hint keeps off the axes, " << width << " at " << dpi;
      ORV::Test::SaveUiArtifact(*w, "trace_view_custom_failed_" + std::to_string(width) + "_" + std::to_string(dpi));
    }
  }
  // Its samples are gaps, live as in the replot: nothing plotted is a value.
  Run(25.0);
  Settle(*w);
  auto& graph = w->View().Graph();
  const auto last = graph.Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1e12, std::int16_t{0});
  ASSERT_GT(last, 10);
  for (std::int32_t i = 0; i <= last; ++i)
    EXPECT_TRUE(std::isnan(graph.Get<double>(Graph::Dispid::ElementYValue, i, std::int16_t{0}))) << i;
}

TEST_F(TraceViewWindowTest, WithoutItsGraphControlTheWindowSaysSoAndStaysQuiet) {
  UI::ScriptedMessageBoxes boxes;
  TraceViewWindow::Params p;
  p.experiment = &data();
  p.registry = &registry_;
  p.devices = devices_;
  const Com::ControlFactory nowhere{store_, {}};
  p.factory = &nowhere;
  auto w = std::make_unique<TraceViewWindow>(p);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, QStringLiteral("Unable to locate ORVGraph Control"));
  EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Error"));
  EXPECT_FALSE(w->View().HasGraph());
  EXPECT_TRUE(w->PlotHint()->isHidden()) << "no plot to choose a trace for";
  w->View().ShowTrace(11);
  Run(5.0);
  Settle(*w);
  EXPECT_EQ(w->GraphWidget(), nullptr);
}

QPushButton* Button(QWidget& dialog, const QString& text) {
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(TraceViewWindowTest, TraceSettingsDialog) {
  UI::ScriptedMessageBoxes boxes;
  auto w = MakeWindow();
  w->View().ShowTrace(11);
  CTraceSettingsDialog dialog(w->View().Document(), {}, kInterfaceWithoutOutletFlowForce, w.get());
  const int result = ORV::Test::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.KindBox()->currentText(), QStringLiteral("Inlet Pressure (P1) "));
    EXPECT_EQ(dialog.KindBox()->findText(QStringLiteral("Force")), -1);
    EXPECT_EQ(dialog.UnitText()->text(), QStringLiteral("mmHg"));
    for (int dpi : {96, 144}) {
      ORV::Test::ScopedDpi scoped(dpi);
      ORV::Test::SaveUiArtifact(dialog, "trace_settings_dialog_" + std::to_string(dpi));
    }
    // Every key goes in (the box says what it takes); the editing keys work.
    dialog.MinimumBox()->clear();
    dialog.MinimumBox()->setFocus();
    QTest::keyClicks(dialog.MinimumBox(), "-11");
    QTest::keyClick(dialog.MinimumBox(), Qt::Key_Home);
    QTest::keyClicks(dialog.MinimumBox(), "a");
    EXPECT_EQ(dialog.MinimumBox()->text(), QStringLiteral("a-11"));
    QTest::keyClick(dialog.MinimumBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.MinimumBox(), "-2");
    QTest::keyClick(dialog.MinimumBox(), Qt::Key_End);
    QTest::keyClicks(dialog.MinimumBox(), "0");
    EXPECT_EQ(dialog.MinimumBox()->text(), QStringLiteral("-20"));
    // A range the view cannot draw: refused, the dialog stays.
    for (const auto& [minimum, maximum] : {std::pair{"11", "10"}, std::pair{"60", "60"}}) {
      const std::size_t shown = boxes.Shown().size();
      dialog.MinimumBox()->setText(QString::fromLatin1(minimum));
      dialog.MaximumBox()->setText(QString::fromLatin1(maximum));
      Button(dialog, QStringLiteral("OK"))->click();
      ASSERT_EQ(boxes.Shown().size(), shown + 1) << minimum << " to " << maximum;
      EXPECT_EQ(boxes.Shown().back().text, QStringLiteral("Maximum vertical limit must be larger than minimum"));
      EXPECT_TRUE(dialog.isVisible());
    }
    // "None" empties and locks the boxes.
    dialog.KindBox()->setCurrentIndex(0);
    EXPECT_TRUE(dialog.MinimumBox()->isReadOnly());
    EXPECT_EQ(dialog.MinimumBox()->text(), QString());
    dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findText(QStringLiteral("Mean Pressure")));
    EXPECT_FALSE(dialog.MinimumBox()->isReadOnly());
    dialog.MinimumBox()->setText(QStringLiteral("10"));
    dialog.MaximumBox()->setText(QStringLiteral("11"));
    dialog.AutoRangeBox()->setChecked(true);
    Button(dialog, QStringLiteral("OK"))->click();
  });
  EXPECT_EQ(result, UI::IDOK);
  std::string unit;
  EXPECT_EQ(w->View().Document().ReadTraceSettings(13, unit), (TraceSettings{10, 11, 10, 5, true, true}));
  EXPECT_EQ(w->View().Document().TraceCode(), 13);
  w->View().TraceSettingsAccepted();
  EXPECT_EQ(w->View().TraceCode(), 13);
  EXPECT_TRUE(w->View().UseAutoRange());
}

// The settings dialog of a window showing one custom trace, accepted on
// another's row: the window shows that trace, as its title then says, and
// plots its values, not the first trace's under the second's name.
TEST_F(TraceViewWindowTest, SettingsAcceptedForAnotherCustomTraceShowThatTrace) {
  Run(20.0);
  const auto add = [&](const char* name, const char* code) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Name = name;
    definition->Code = code;
    definition->MinimumLimit = 0;
    definition->MaximumLimit = 100;
    definition->HorizontalLabels = 5;
    definition->VerticalLabels = 5;
    return data().AddCustomTrace(definition);
  };
  const std::int32_t one = add("One", "return 1");
  const std::int32_t seven = add("Seven", "return 7");
  auto w = MakeWindow();
  w->View().ShowTrace(one);
  Settle(*w);
  CustomTraceList custom;
  for (const std::int32_t code : {one, seven}) custom.push_back({code, data().FindCustomTrace(code), {}});
  CTraceSettingsDialog dialog(w->View().Document(), std::move(custom), 0, w.get());
  const int result = ORV::Test::RunModal(dialog, [&] {
    dialog.KindBox()->setCurrentIndex(dialog.KindBox()->findText(QStringLiteral("Seven")));
    Button(dialog, QStringLiteral("OK"))->click();
  });
  ASSERT_EQ(result, UI::IDOK);
  w->View().TraceSettingsAccepted();
  Settle(*w);
  EXPECT_EQ(w->View().TraceCode(), seven);
  EXPECT_NE(w->windowTitle().toStdString().find("Seven"), std::string::npos) << w->windowTitle().toStdString();
  auto& graph = w->View().Graph();
  const auto last = graph.Invoke<std::int32_t>(Graph::Dispid::NearestIndexFromValue, 1e12, std::int16_t{0});
  ASSERT_GT(last, 10);
  for (std::int32_t i = 0; i <= last; ++i)
    EXPECT_EQ(graph.Get<double>(Graph::Dispid::ElementYValue, i, std::int16_t{0}), 7.0) << i;
}

// Keys typed into the four boxes and OK, in the C and a German locale: the
// settings store the values typed ("0,5" was stored as 5, "12,5" as 125,
// "3,5" labels as 3, "a" as 0), or nothing and a message naming the box and
// what it takes; the dialog stays with that box's text selected.
TEST_F(TraceViewWindowTest, TraceSettingsStoreTheNumbersTypedOrSayWhatABoxTakes) {
  auto w = MakeWindow();
  w->View().ShowTrace(11);
  const QString limit = QStringLiteral("%1 takes a whole number from -2147483648 to 2147483647, not \"%2\".");
  const QString count = QStringLiteral("%1 takes a whole number from 1 to 100, not \"%2\".");
  const struct {
    const char* minimum;
    const char* maximum;
    const char* vertical;
    QString message;  // empty: stored
    int refused;      // the box with the focus after: 0 minimum, 1 maximum, 3 vertical
  } cases[] = {
      {"0,5", "12,5", "5", limit.arg(QStringLiteral("The minimum"), QStringLiteral("0,5")), 0},
      {"0", "12,5", "5", limit.arg(QStringLiteral("The maximum"), QStringLiteral("12,5")), 1},
      {"0", "125", "3,5", count.arg(QStringLiteral("The count of vertical labels"), QStringLiteral("3,5")), 3},
      {"0", "125", "a", count.arg(QStringLiteral("The count of vertical labels"), QStringLiteral("a")), 3},
      {"-5", "12,0", "4", {}, -1},
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.minimum + " " + c.maximum + " " + c.vertical);
      std::string unit;
      w->View().Document().WriteTraceSettings(11, TraceSettings{1, 2, 10, 5, true, false});
      UI::ScriptedMessageBoxes boxes;
      UI::BalloonTipRecorder balloons;
      CTraceSettingsDialog dialog(w->View().Document(), {}, 0, w.get());
      QLineEdit* edits[4] = {};
      const int result = ORV::Test::RunModal(dialog, [&] {
        edits[0] = dialog.MinimumBox(), edits[1] = dialog.MaximumBox(), edits[2] = dialog.HorizontalBox();
        edits[3] = dialog.VerticalBox();
        const char* typed[4] = {c.minimum, c.maximum, nullptr, c.vertical};
        for (int i : {0, 1, 3}) {
          edits[i]->setFocus();
          QTest::keyClick(edits[i], Qt::Key_A, Qt::ControlModifier);
          QTest::keyClicks(edits[i], QString::fromLatin1(typed[i]));
          EXPECT_EQ(edits[i]->text(), QString::fromLatin1(typed[i]));
        }
        Button(dialog, QStringLiteral("OK"))->click();
        if (!dialog.isVisible()) return;
        EXPECT_EQ(dialog.focusWidget(), edits[c.refused]);
        EXPECT_EQ(edits[c.refused]->selectedText(), edits[c.refused]->text());
        dialog.reject();
      });
      EXPECT_EQ(result, c.message.isEmpty() ? UI::IDOK : UI::IDCANCEL);
      QStringList shown;
      for (const auto& box : boxes.Shown()) shown << box.text;
      EXPECT_EQ(shown, c.message.isEmpty() ? QStringList() : QStringList{c.message});
      EXPECT_EQ(balloons.Tips().empty(), c.message.isEmpty()) << "told while typed";
      EXPECT_EQ(w->View().Document().ReadTraceSettings(11, unit), c.message.isEmpty()
                                                                      ? (TraceSettings{-5, 12, 10, 4, true, false})
                                                                      : (TraceSettings{1, 2, 10, 5, true, false}));
    }
  });
}

}  // namespace
}  // namespace ORV::Views::Test
