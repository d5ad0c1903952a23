// Drawing the graph: the two-pass layout, pixel probes of the band, cursors,
// line types and edges (antialiasing off), far and non-finite points,
// measurements with a gap on each side (on screen and on a printer's page),
// the reduced drawing against drawing every point, and renders for review.
#include "graph_control/ui/graph_painter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QWidget>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "graph_control/ui/trace_walk.h"
#include "platform/ui/painting.h"
#include "tests/graph_control/ui/lone_points.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::Graph {
namespace {

constexpr ColorRef kRed = 0x0000FF;
constexpr ColorRef kGreen = 0x00FF00;
const QRgb kBand = qRgb(0xB4, 0xB4, 0xB4);

// Paints the graph `paints` times into a fresh image (the layout of a paint
// uses whether the previous one showed labels).
QImage Render(GraphPainter& painter, QSize size, int paints = 2, int dpi = 96) {
  QImage image(size, QImage::Format_RGB32);
  const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
  image.setDotsPerMeterX(dpm);
  image.setDotsPerMeterY(dpm);
  for (int i = 0; i < paints; ++i) {
    image.fill(Qt::magenta);
    QPainter p(&image);
    painter.DrawGraph(p, image.rect());
  }
  return image;
}

// A graph ready for pixel probes: no hint text, X 0..10, Y 0..1.
struct Probe {
  GraphModel g;
  GraphPainter painter{g};
  Probe() {
    g.SetDrawNoSaveData(false);
    g.SetRange(0, 10, 0, 1, false);
    g.SetElementLineColor(kRed);
  }
  QImage Draw(QSize size = {400, 200}) { return Render(painter, size); }
  // Where the painter puts a trace's point: the mapping it draws points with,
  // on the plot laid out by the last paint (so no font metric is assumed).
  PixelMapper Points() const {
    const PixelRect& p = g.Plot();
    return PixelMapper(p.left, p.bottom, g.XMin(), g.YMin(), 1.0 / g.XScale(), 1.0 / g.YScale(),
                       QRect(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1)), g.XMax(), g.YMax());
  }
  int Col(double x) const { return Points().Column(x); }
  int Row(double y) const { return Points().Row(y); }
  // Where it puts a line at X or Y (cursors, the selection's edges).
  int LineCol(double x) const { return static_cast<int>(g.LineColumnOfX(x)); }
  int LineRow(double y) const { return static_cast<int>(g.LineRowOfY(y)); }
};

int CountColour(const QImage& image, QRgb colour, QRect area = {}) {
  if (area.isNull()) area = image.rect();
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

QRgb Rgb(ColorRef c) { return UI::FromColorRef(c).rgb(); }

TEST(GraphPainter, LabelsNeedRoomAndTheSecondPaintMakesSpaceForThem) {
  GraphModel g;
  GraphPainter painter(g);
  // Too narrow: no labels, the plot fills the control.
  Render(painter, {150, 300});
  EXPECT_FALSE(g.LabelsShown());
  EXPECT_EQ(g.Plot().left, 0);
  EXPECT_EQ(g.Plot().right, 150);
  EXPECT_EQ(g.Plot().bottom, 300);

  GraphModel wide;
  GraphPainter wp(wide);
  wide.SetRange(0, 50, 0, 10, false);
  Render(wp, {400, 200}, 1);
  EXPECT_TRUE(wide.LabelsShown());
  EXPECT_EQ(wide.Plot().left, 0);  // laid out before labels were known to fit
  EXPECT_EQ(wide.Plot().bottom, 200);

  QImage image = Render(wp, {400, 200}, 1);
  const QFontMetrics tick(QFont("Arial", 8), &image);
  const QFontMetrics title(QFont("Times New Roman", 12, 700), &image);
  int w = 0;
  for (const char* t : {"0", "2", "4", "6", "8", "10"}) w = std::max(w, tick.horizontalAdvance(t));
  EXPECT_EQ(wide.Plot().left, title.height() + w + 20);
  EXPECT_EQ(wide.Plot().right, 400 - tick.horizontalAdvance("50") / 2 - 5);
  EXPECT_EQ(wide.Plot().top, 10);
  EXPECT_EQ(wide.Plot().bottom, 200 - tick.height() - title.height() - 10);
  EXPECT_DOUBLE_EQ(wide.XScale(), 50.0 / wide.Plot().Width());
}

TEST(GraphPainter, SelectionBandFillsTheComputedColumns) {
  Probe t;
  t.g.SelectTrace(2, 5);
  QImage image = t.Draw();
  const int mid = (t.g.Plot().top + t.g.Plot().bottom) / 2;
  const int x0 = t.LineCol(2), x1 = t.LineCol(5);
  EXPECT_EQ(image.pixel(x0, mid), kBand);
  EXPECT_EQ(image.pixel(x1 - 1, mid), kBand);
  EXPECT_NE(image.pixel(x0 - 1, mid), kBand);
  EXPECT_NE(image.pixel(x1, mid), kBand);
  EXPECT_EQ(image.pixel(x0, t.g.Plot().top + 2), kBand);
  EXPECT_NE(image.pixel(x0, t.g.Plot().top + 1), kBand);
  EXPECT_EQ(image.pixel(x0, t.g.Plot().bottom - 3), kBand);
  EXPECT_NE(image.pixel(x0, t.g.Plot().bottom - 2), kBand);

  // A band that starts right of the plot, or ends left of it, is not drawn.
  for (auto [a, b] : {std::pair{20.0, 30.0}, std::pair{-30.0, -20.0}}) {
    t.g.SelectTrace(a, b);
    const QImage none = t.Draw();
    const PixelRect& p = t.g.Plot();
    EXPECT_EQ(CountColour(none, kBand, QRect(p.left, p.top, p.Width(), p.Height())), 0) << a;
  }
  // One that spans the plot stops at its edges.
  t.g.SelectTrace(-1e300, 1e300);
  image = t.Draw();
  EXPECT_EQ(image.pixel(t.g.Plot().left, mid), kBand);
  EXPECT_EQ(image.pixel(t.g.Plot().right - 1, mid), kBand);
  EXPECT_NE(image.pixel(t.g.Plot().right, mid), kBand);
}

TEST(GraphPainter, CursorStylesDrawTheirLines) {
  struct Case {
    int style;
    bool horizontal, vertical;
  };
  for (const Case& c : {Case{0, true, true}, Case{1, true, false}, Case{2, false, true}, Case{3, false, false}}) {
    SCOPED_TRACE(c.style);
    Probe t;
    t.g.AddCursor();
    t.g.SetCursorX(5);
    t.g.SetCursorY(0.5);
    t.g.SetCursorColor(kGreen);
    t.g.SetCursorStyle(static_cast<std::int16_t>(c.style));
    const QImage image = t.Draw();
    const int x = t.LineCol(5), y = t.LineRow(0.5);
    EXPECT_EQ(image.pixel(t.LineCol(2), y) == Rgb(kGreen), c.horizontal);
    EXPECT_EQ(image.pixel(x, t.LineRow(0.8)) == Rgb(kGreen), c.vertical);
    // A cursor right of the plot draws no vertical line at the edge.
    t.g.SetCursorX(50);
    EXPECT_EQ(CountColour(t.Draw(), Rgb(kGreen), QRect(t.g.Plot().right - 1, t.LineRow(0.8), 2, 1)), 0);
  }
}

TEST(GraphPainter, LineTypesAndEdges) {
  // Line type 6 steps across first, 7 steps up first, 0 goes straight.
  for (int type : {0, 6, 7}) {
    SCOPED_TRACE(type);
    Probe t;
    t.g.SetElementLineType(type);
    t.g.PlotXY(2, 0.25, 0);
    t.g.PlotXY(6, 0.75, 0);
    const QImage image = t.Draw();
    const QRgb red = Rgb(kRed);
    EXPECT_EQ(image.pixel(t.Col(4), t.Row(0.25)) == red, type == 6);
    EXPECT_EQ(image.pixel(t.Col(6), t.Row(0.4)) == red, type == 6);
    EXPECT_EQ(image.pixel(t.Col(2), t.Row(0.6)) == red, type == 7);
    EXPECT_EQ(image.pixel(t.Col(4), t.Row(0.75)) == red, type == 7);
    EXPECT_EQ(CountColour(image, red, QRect(t.Col(4) - 1, t.Row(0.5) - 1, 3, 3)) > 0, type == 0);
  }

  // Points above the range collapse onto the top edge: the segment between
  // them is not drawn, the one coming down from the edge is.
  Probe t;
  t.g.PlotXY(1, 5, 0);
  t.g.PlotXY(3, 5, 0);
  QImage image = t.Draw();
  EXPECT_EQ(CountColour(image, Rgb(kRed)), 0);
  t.g.PlotXY(5, 0.5, 0);
  image = t.Draw();
  EXPECT_EQ(CountColour(image, Rgb(kRed), QRect(t.Col(1), 0, t.Col(3) - t.Col(1), image.height())), 0);
  EXPECT_GT(CountColour(image, Rgb(kRed), QRect(t.Col(3.5), 0, t.Col(4.5) - t.Col(3.5), image.height())), 0);

  // Line type 5 draws no line; bars fill down to the element's lowest value.
  Probe bars;
  bars.g.SetElementLineType(8);
  bars.g.PlotXY(2, 0.5, 0);
  bars.g.PlotXY(4, 0.5, 0);
  image = bars.Draw();
  EXPECT_EQ(image.pixel(bars.Col(3), bars.Row(0.25)), Rgb(kRed));
  EXPECT_NE(image.pixel(bars.Col(3), bars.Row(0.75)), Rgb(kRed));
  bars.g.SetElementLineType(5);
  EXPECT_EQ(CountColour(bars.Draw(), Rgb(kRed)), 0);
}

TEST(GraphPainter, FarAndNonFinitePointsDrawCleanly) {
  Probe t;
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [x, y] : {std::pair{1.0, 0.2},
                      {2.0, std::nan("")},
                      {3.0, 0.8},
                      {4.0, inf},
                      {4.5, -inf},
                      {5.0, 0.2},
                      {1e12, 0.5},
                      {inf, 0.5}})
    t.g.PlotXY(x, y, 0);
  QImage image = t.Draw();
  const QRgb red = Rgb(kRed);
  // The gaps break the line: nothing between 1 and 3 or between 3 and 5.
  EXPECT_EQ(CountColour(image, red, QRect(t.Col(1.5), 0, t.Col(2.5) - t.Col(1.5), image.height())), 0);
  EXPECT_EQ(CountColour(image, red, QRect(t.Col(3.5), 0, t.Col(4.5) - t.Col(3.5), image.height())), 0);
  // The far point pulls the line to the right edge, never to the left one.
  EXPECT_GT(CountColour(image, red, QRect(t.Col(9.5), 0, t.g.Plot().right - t.Col(9.5), image.height())), 0);
  EXPECT_EQ(CountColour(image, red, QRect(t.g.Plot().left, 0, t.Col(0.9) - t.g.Plot().left, image.height())), 0);

  // A window of no width or a reversed one draws no trace.
  for (auto [a, b] : {std::pair{5.0, 5.0}, {7.0, 3.0}}) {
    t.g.SetRange(a, b, -2, -2, false);
    EXPECT_EQ(CountColour(t.Draw(), red), 0) << a << " " << b;
  }
  // Nor does a control too small for a plot.
  t.g.SetRange(0, 10, -2, -2, false);
  EXPECT_EQ(CountColour(Render(t.painter, {3, 2}), red), 0);
}

TEST(GraphPainter, PropertyChangesReachTheCachedPensAndBrushes) {
  Probe t;
  const QPoint inside(t.Draw().width() / 2, 60);
  t.g.SetPlotAreaColor(0x00FFFF);
  EXPECT_EQ(t.Draw().pixel(inside), Rgb(0x00FFFF));
  t.g.PlotXY(0, 0.5, 0);
  t.g.PlotXY(10, 0.5, 0);
  EXPECT_EQ(t.Draw().pixel(t.Col(5), t.Row(0.5)), Rgb(kRed));
  t.g.SetElementLineColor(kGreen);
  EXPECT_EQ(t.Draw().pixel(t.Col(5), t.Row(0.5)), Rgb(kGreen));
}

// A random trace: X rising with repeats, Y wandering beyond the range, with
// gaps (a share of the points: many of them leave measurements between two
// gaps) and spikes.
void RandomTrace(GraphModel& g, std::mt19937& rng, std::int16_t element, bool sorted, double gapShare) {
  std::uniform_real_distribution<double> unit(0, 1);
  const int n = 500 + static_cast<int>(rng() % 20000);
  double x = -20 + unit(rng) * 10, y = unit(rng);
  for (int i = 0; i < n; ++i) {
    x += unit(rng) < 0.1 ? 0 : unit(rng) * 140.0 / n * 2;
    y += (unit(rng) - 0.5) * 0.2;
    double v = y;
    const double r = unit(rng);
    if (r < gapShare)
      v = std::nan("");
    else if (r < gapShare + 0.002)
      v = 1e6;
    else if (r < gapShare + 0.004)
      v = -1e6;
    g.PlotXY(sorted ? x : x + (unit(rng) - 0.5) * 5, v, element);
  }
}

TEST(GraphPainter, ReducedDrawingEqualsDrawingEveryPoint) {
  std::mt19937 rng(42);
  int differing = 0;
  for (int round = 0; round < 60; ++round) {
    GraphModel g;
    g.SetDrawNoSaveData(false);
    g.SetPlotAreaColor(0xFFFFFF);
    const int elements = 1 + round % 2;
    for (int e = 0; e < elements; ++e) {
      if (e) g.AddElement();
      g.SetElementLineColor(e ? kGreen : kRed);
      g.SetElementPointColor(0xFF0000);
      g.SetElementLineType(static_cast<std::int32_t>(rng() % 10));
      g.SetElementWidth(static_cast<std::int32_t>(rng() % 4));
      g.SetElementPointSymbol(round % 5 == 0 ? static_cast<std::int32_t>(rng() % 9) : 0);
      g.SetElementSolidPoint(rng() % 2 == 0);
      RandomTrace(g, rng, static_cast<std::int16_t>(e), round % 7 != 3, round % 4 == 1 ? 0.4 : 0.002);
    }
    g.SetRange(round % 3 == 0 ? -30 : 5, round % 3 == 0 ? 130 : 95, -0.5 - round % 2, 1.5, false);
    GraphPainter reduced(g), full(g);
    full.SetFullWalk(true);
    const QSize size(200 + static_cast<int>(rng() % 400), 100 + static_cast<int>(rng() % 200));
    const QImage a = Render(reduced, size);
    const QImage b = Render(full, size);
    if (a != b) {
      ++differing;
      const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
      QDir().mkpath(dir);
      a.save(dir + QStringLiteral("/graph_reduced_%1.png").arg(round));
      b.save(dir + QStringLiteral("/graph_full_%1.png").arg(round));
      ADD_FAILURE() << "round " << round << ": line types " << g.Elements()[0]->LineType << ", width "
                    << g.Elements()[0]->Width;
    }
  }
  EXPECT_EQ(differing, 0);
}

// The graph as a window would show it, for the renders.
class GraphWidget : public QWidget {
 public:
  explicit GraphWidget(GraphModel& g) : painter_(g) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    painter_.DrawGraph(p, rect());
  }

 private:
  GraphPainter painter_;
};

// A measurement with a gap on each side (the trace's first and last points
// beside a gap, one between two gaps, frames measured in turn with frames
// that were not) is drawn as a mark of the trace's colour, whatever the
// trace's width and dashes: in pictures at 96 and 144 DPI and on a printer's
// page at 600 DPI, and in the window at the screen's 96 and 144 DPI. One
// outside the plotted ranges is not drawn at the plot's edge.
TEST(GraphPainter, AMeasurementWithAGapOnEachSideIsDrawn) {
  const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
  QDir().mkpath(dir);
  struct Case {
    int width, lineType, dpi;
  };
  for (const Case& c :
       {Case{0, 0, 96}, Case{1, 0, 144}, Case{5, 0, 96}, Case{1, 2, 96}, Case{1, 0, 600}, Case{5, 6, 600}}) {
    const std::string name = "graph_lone_points_width" + std::to_string(c.width) + "_type" +
                             std::to_string(c.lineType) + "_" + std::to_string(c.dpi) + "dpi";
    SCOPED_TRACE(name);
    GraphModel g;
    LonePoints::Plot(g, c.width, c.lineType);
    GraphPainter painter(g);
    const QImage image = Render(painter, QSize(400, 200) * c.dpi / 96, 2, c.dpi);
    EXPECT_TRUE(image.save(dir + u'/' + QString::fromStdString(name) + QStringLiteral(".png")));
    LonePoints::ExpectShown(image, g, c.dpi);
  }
  for (int dpi : {96, 144}) {
    for (int width : {0, 5}) {
      const std::string name = "graph_lone_points_window_width" + std::to_string(width) + "_" + std::to_string(dpi);
      SCOPED_TRACE(name);
      ORV::Test::ScopedDpi scoped(dpi);
      GraphModel g;
      LonePoints::Plot(g, width);
      GraphWidget w(g);
      w.resize(QSize(400, 200) * dpi / 96);
      w.grab();  // the first paint finds out that labels fit
      LonePoints::ExpectShown(ORV::Test::SaveUiArtifact(w, name), g, dpi);
    }
  }
}

// Two traces, two cursors, a selection and annotations, as a trace view
// sets the graph up.
void FillShowcase(GraphModel& g) {
  g.SetDrawNoSaveData(false);
  g.SetPlotAreaColor(0x202020);
  g.SetControlFrameColor(0xF0F0F0);
  g.SetGridColor(0x707070);
  g.SetShowGrid(true);
  g.SetXLabel("Time");
  g.SetYLabel("Diameter (um)");
  g.SetElementLineColor(0x00C0FF);
  g.SetElementWidth(1);
  g.AddElement();
  g.SetElementLineColor(0xFFC000);
  g.SetElementLineType(6);
  for (int i = 0; i <= 2400; ++i) {
    const double t = 3540 + i * 0.05;
    g.PlotXY(t, 150 + 40 * std::sin(i * 0.01) + 5 * std::sin(i * 0.37), 0);
    if (i % 40 == 0) g.PlotXY(t, 110 + 20 * std::cos(i * 0.004), 1);
  }
  g.SetRange(3540, 3660, 80, 220, false);
  g.SelectTrace(3580, 3600);
  g.AddCursor();
  g.SetCursorX(3620);
  g.SetCursorY(120);
  g.SetCursorColor(0x00FF00);
  g.AddCursor();
  g.SetCursorX(3560);
  g.SetCursorY(200);
  g.SetCursorColor(0xFF00FF);
  g.SetCursorStyle(2);
  const char* captions[] = {"Start", "Drug added", "Wash"};
  const double times[] = {3550, 3610, 3640};
  for (int i = 0; i < 3; ++i) {
    g.AddAnnotation();
    g.SetAnnoLabelCaption(captions[i]);
    g.SetAnnoLabelX(times[i]);
    g.SetAnnoLabelY(i == 2 ? 500 : 190);
    g.SetAnnoLabelHorizontal(i == 0);
    g.SetAnnoLabelColor(0xFFFFFF);
  }
}

// The hint of a control that records nothing yet keeps within the plot on
// a narrow control, at 96 and 144 dpi: of the pixels the hint changes, none
// lies outside the plot; where it fits at a smaller size (the trace view of
// a main window of 1024 x 700), it is drawn whole, clear of the plot's sides.
TEST(GraphPainter, TheNoDataHintKeepsWithinANarrowPlot) {
  for (const auto& [size, dpi, whole] :
       {std::tuple{QSize(300, 200), 96, false}, std::tuple{QSize(540, 240), 96, true},
        std::tuple{QSize(810, 360), 144, true}, std::tuple{QSize(900, 300), 96, true}}) {
    GraphModel g;
    g.OnCreate();
    g.SetRange(0, 2, 0, 1, false);
    GraphPainter painter(g);
    const QImage hinted = Render(painter, size, 2, dpi);
    g.SetDrawNoSaveData(false);
    const QImage plain = Render(painter, size, 2, dpi);
    const PixelRect& plot = g.Plot();
    int inside = 0, outside = 0, left = hinted.width(), right = 0;
    for (int y = 0; y < hinted.height(); ++y)
      for (int x = 0; x < hinted.width(); ++x) {
        if (hinted.pixel(x, y) == plain.pixel(x, y)) continue;
        const bool in = x > plot.left && x < plot.right && y > plot.top && y < plot.bottom;
        (in ? inside : outside)++;
        left = std::min(left, x);
        right = std::max(right, x);
      }
    EXPECT_GT(inside, 0) << size.width() << " at " << dpi << " dpi";
    EXPECT_EQ(outside, 0) << size.width() << " at " << dpi << " dpi";
    if (whole) {
      EXPECT_GT(left, plot.left + 2) << size.width() << " at " << dpi << " dpi";
      EXPECT_LT(right, plot.right - 2) << size.width() << " at " << dpi << " dpi";
    }
  }
}

// An axis' tick labels never run into each other: where the divisions lie closer
// than the labels are wide (or high), only every second, third... label
// shows, evenly spaced, and the first and last always. Time axes of a
// minute and of an hour's turn on narrow and short controls at 96 and 144
// dpi, with ten divisions across as a trace view has them, and twenty.
TEST(GraphPainter, TickLabelsNeverRunIntoEachOther) {
  const struct {
    double xMin, xMax;
    int xDivisions;
    const char *first, *last;
  } axes[] = {
      {0, 60, 10, "0", "01:00.00"},
      {3540, 3660, 10, "59:00.00", "1:01:00.00"},
      {0, 60, 20, "0", "01:00.00"},
  };
  for (const auto& axis : axes)
    for (const QSize size96 : {QSize(210, 100), QSize(360, 360), QSize(640, 180)})
      for (const int dpi : {96, 144}) {
        SCOPED_TRACE(testing::Message() << axis.last << " in " << size96.width() << " x " << size96.height() << " at "
                                        << dpi << " dpi, " << axis.xDivisions << " divisions");
        GraphModel g;
        g.SetDrawNoSaveData(false);
        g.SetRange(axis.xMin, axis.xMax, 0, 1, false);
        g.SetGridXElements(axis.xDivisions);
        GraphPainter painter(g);
        const QImage image = Render(painter, size96 * dpi / 96, 2, dpi);
        ASSERT_TRUE(g.LabelsShown());
        if (axis.xDivisions == 10) {
          const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
          QDir().mkpath(dir);
          image.save(dir + QStringLiteral("/graph_tick_labels_%1_%2x%3_%4dpi.png")
                               .arg(axis.xMin)
                               .arg(size96.width())
                               .arg(size96.height())
                               .arg(dpi));
        }
        const auto& labels = painter.TickLabels();
        std::vector<std::string> bottom, left;
        for (std::size_t i = 0; i < labels.size(); ++i) {
          const std::string text = labels[i].text.toStdString();
          (labels[i].bottomAxis ? bottom : left).push_back(text);
          EXPECT_TRUE(image.rect().contains(labels[i].rect)) << text;
          for (std::size_t j = i + 1; j < labels.size(); ++j)
            if (labels[j].bottomAxis == labels[i].bottomAxis) {
              EXPECT_FALSE(labels[i].rect.intersects(labels[j].rect))
                  << text << " runs into " << labels[j].text.toStdString();
            }
        }
        if (axis.xMax == 60 && axis.xDivisions == 10 && size96.width() == 640) {
          EXPECT_EQ(bottom.size(), 11u) << "every label has room";
        }
        ASSERT_GE(bottom.size(), 2u);
        EXPECT_EQ(bottom.front(), axis.first);
        EXPECT_EQ(bottom.back(), axis.last);
        ASSERT_GE(left.size(), 2u);
        EXPECT_EQ(left.front(), "0.0");
        EXPECT_EQ(left.back(), "1.0");
      }
}

// A time axis' labels read their ticks' own times: after a zoom that puts
// the ticks between whole seconds a label below a minute has its decimal,
// and one of minutes or hours its hundredths as they are, not a hundredth
// short where the sum that placed the tick came out just below them. Ticks
// on whole seconds read as before.
TEST(GraphPainter, TimeLabelsReadTheirTicksOwnTimes) {
  const struct {
    double xMin, xMax;
    std::vector<std::string> labels;
  } axes[] = {
      {0.5, 20.5, {"0.5", "2.5", "4.5", "6.5", "8.5", "10.5", "12.5", "14.5", "16.5", "18.5", "20.5"}},
      {0.25, 10.25, {"0.25", "1.25", "2.25", "3.25", "4.25", "5.25", "6.25", "7.25", "8.25", "9.25", "10.25"}},
      {0, 20, {"0", "2", "4", "6", "8", "10", "12", "14", "16", "18", "20"}},
      {60.1,
       80.1,
       {"01:00.10", "01:02.10", "01:04.10", "01:06.10", "01:08.10", "01:10.10", "01:12.10", "01:14.10", "01:16.10",
        "01:18.10", "01:20.10"}},
      {3600.4,
       4200.4,
       {"1:00:00.40", "1:01:00.40", "1:02:00.40", "1:03:00.40", "1:04:00.40", "1:05:00.40", "1:06:00.40", "1:07:00.40",
        "1:08:00.40", "1:09:00.40", "1:10:00.40"}},
  };
  for (const auto& axis : axes)
    for (const int dpi : {96, 144}) {
      SCOPED_TRACE(testing::Message() << axis.xMin << " to " << axis.xMax << " at " << dpi << " dpi");
      GraphModel g;
      g.SetDrawNoSaveData(false);
      g.SetRange(axis.xMin, axis.xMax, 0, 1, false);
      g.SetGridXElements(10);
      GraphPainter painter(g);
      const QImage image = Render(painter, QSize(1400, 300) * dpi / 96, 2, dpi);
      const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
      QDir().mkpath(dir);
      image.save(dir + QStringLiteral("/graph_time_labels_%1_%2dpi.png").arg(axis.xMin).arg(dpi));
      ASSERT_TRUE(g.LabelsShown());
      std::vector<std::string> bottom;
      for (const auto& label : painter.TickLabels())
        if (label.bottomAxis) bottom.push_back(label.text.toStdString());
      EXPECT_EQ(bottom, axis.labels);
    }
}

// The graph's own labels, as a host that sets no format gets them, follow
// the one rule of the axes' numbers: each label has the decimals its axis'
// step needs, and neighbouring labels differ. A nearly flat trace fitted by
// the auto range (168.75 +- 0.2, five steps of 0.08), a range of large
// numbers in steps of 2 (which "%g" printed as 1.23456e+06 and 1.23457e+06),
// and a time axis of a fiftieth of a second in steps of 4 ms.
TEST(GraphPainter, EachAxisLabelHasTheDecimalsItsStepNeedsAndDiffersFromItsNeighbours) {
  const struct {
    const char* what;
    double xMin, xMax, yMin, yMax;
    std::vector<double> flat;  // a trace fitted by the auto range; else the Y range as given
    std::vector<std::string> left, bottom;
  } axes[] = {
      {"a flat trace",
       0,
       20,
       0,
       1,
       {168.75},
       {"168.55", "168.63", "168.71", "168.79", "168.87", "168.95"},
       {"0", "4", "8", "12", "16", "20"}},
      {"large numbers",
       0,
       20,
       1234560,
       1234570,
       {},
       {"1234560", "1234562", "1234564", "1234566", "1234568", "1234570"},
       {"0", "4", "8", "12", "16", "20"}},
      {"a fiftieth of a second",
       10,
       10.02,
       -0.5,
       0.5,
       {},
       {"-0.5", "-0.3", "-0.1", "0.1", "0.3", "0.5"},
       {"10.000", "10.004", "10.008", "10.012", "10.016", "10.020"}},
  };
  for (const auto& axis : axes)
    for (const int dpi : {96, 144}) {
      SCOPED_TRACE(testing::Message() << axis.what << " at " << dpi << " dpi");
      GraphModel g;
      g.SetDrawNoSaveData(false);
      g.SetGridXElements(5);
      g.SetGridYElements(5);
      for (double y : axis.flat)
        for (double t = axis.xMin; t <= axis.xMax; t += 0.5) g.PlotXY(t, y, 0);
      g.SetRange(axis.xMin, axis.xMax, axis.yMin, axis.yMax, !axis.flat.empty());
      GraphPainter painter(g);
      const QImage image = Render(painter, QSize(640, 360) * dpi / 96, 2, dpi);
      const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
      QDir().mkpath(dir);
      image.save(dir + QStringLiteral("/graph_step_labels_%1_%2dpi.png").arg(&axis - axes).arg(dpi));
      ASSERT_TRUE(g.LabelsShown());
      std::vector<std::string> left, bottom;
      for (const auto& label : painter.TickLabels())
        (label.bottomAxis ? bottom : left).push_back(label.text.toStdString());
      EXPECT_EQ(left, axis.left);
      EXPECT_EQ(bottom, axis.bottom);
    }
}

TEST(GraphPainter, RendersForReview) {
  GraphModel g;
  FillShowcase(g);
  GraphWidget w(g);
  w.resize(640, 320);
  w.grab();  // the first paint finds out that labels fit
  const QImage shot = ORV::Test::SaveUiArtifact(w, "graph_control_96dpi");
  EXPECT_TRUE(g.LabelsShown());
  EXPECT_GT(CountColour(shot, kBand), 0);

  GraphPainter painter(g);
  const QImage hi = Render(painter, {960, 480}, 2, 144);
  const QString dir = QStringLiteral(ORV_UI_ARTIFACT_DIR);
  QDir().mkpath(dir);
  EXPECT_TRUE(hi.save(dir + QStringLiteral("/graph_control_144dpi.png")));

  // An annotation being dragged shows where it would land.
  g.SetDraggedAnnotation(1, 420);
  GraphWidget dragging(g);
  dragging.resize(640, 320);
  dragging.grab();
  ORV::Test::SaveUiArtifact(dragging, "graph_control_drag");
  g.SetDraggedAnnotation(-1, 0);

  // The same graph as a vector picture, as the clipboard and drags take it.
  QBuffer svg;
  svg.open(QIODevice::WriteOnly);
  QSvgGenerator generator;
  generator.setOutputDevice(&svg);
  generator.setSize({640, 320});
  generator.setViewBox(QRect(0, 0, 640, 320));
  {
    QPainter p(&generator);
    painter.DrawGraph(p, QRect(0, 0, 640, 320));
  }
  EXPECT_TRUE(svg.data().contains("Drug added"));

  // A new control as the program first shows it: the hint and time labels.
  GraphModel fresh;
  fresh.OnCreate();
  fresh.SetRange(0, 2, 0, 1, false);
  GraphWidget empty(fresh);
  empty.resize(700, 260);
  empty.grab();
  ORV::Test::SaveUiArtifact(empty, "graph_control_new");
}

}  // namespace
}  // namespace ORV::Graph
