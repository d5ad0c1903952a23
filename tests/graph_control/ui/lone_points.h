#pragma once
// A trace with measurements that have a gap on each side, as a camera trace
// has when a zone's walls are found in some frames only, and the check that
// a picture of the graph shows each of them and nothing for the ones outside
// the plotted ranges. Pixel places come from the mapping the painter draws
// points with, on the plot the last paint laid out.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graph_control/graph_model.h"
#include "graph_control/ui/trace_walk.h"
#include "platform/ui/painting.h"

namespace ORV::Graph::LonePoints {

constexpr ColorRef kTraceColor = 0x0000FF;  // red
constexpr ColorRef kPlotColor = 0xFFFFFF;

struct DataPoint {
  double x, y;
};

// The lone measurements that lie within X 0..10, Y 0..1: the trace's first
// point (a gap after it), one between two gaps, four frames measured in turn
// with failed ones, and one after a gap.
inline const std::vector<DataPoint> kShown = {{0.4, 0.3}, {2.0, 0.5}, {5.0, 0.2}, {6.0, 0.4},
                                              {7.0, 0.6}, {8.0, 0.8}, {9.4, 0.7}};
// Lone measurements outside the ranges, with the X span around each in which
// the trace has nothing else: one far above the Y range, and the trace's
// last point, right of the X range.
struct Hidden {
  DataPoint point;
  double from, to;
};
inline const std::vector<Hidden> kHidden = {{{3.5, 5.0}, 2.8, 3.8}, {{10.4, 0.5}, 9.7, 11.0}};

// The model shows X 0..10 and Y 0..1 on a white plot, its one trace red, of
// `width` and `lineType`, every measurement of it lone.
inline void Plot(GraphModel& g, int width, int lineType = 0) {
  g.SetDrawNoSaveData(false);
  g.SetPlotAreaColor(kPlotColor);
  g.SetElementLineColor(kTraceColor);
  g.SetElementWidth(width);
  g.SetElementLineType(lineType);
  const double gap = std::nan("");
  const DataPoint trace[] = {{0.4, 0.3}, {1.0, gap}, {2.0, 0.5}, {2.6, gap}, {3.5, 5.0}, {4.0, gap},
                             {5.0, 0.2}, {5.5, gap}, {6.0, 0.4}, {6.5, gap}, {7.0, 0.6}, {7.5, gap},
                             {8.0, 0.8}, {8.5, gap}, {9.4, 0.7}, {9.7, gap}, {10.4, 0.5}};
  for (const DataPoint& p : trace) g.PlotXY(p.x, p.y, 0);
  g.SetRange(0, 10, 0, 1, false);
}

// Where the painter puts a point, on the plot of the model's last paint.
inline QPoint PixelOf(const GraphModel& g, DataPoint d) {
  const PixelRect& p = g.Plot();
  const PixelMapper map(p.left, p.bottom, g.XMin(), g.YMin(), 1.0 / g.XScale(), 1.0 / g.YScale(),
                        QRect(QPoint(p.left, p.top), QPoint(p.right - 1, p.bottom - 1)), g.XMax(), g.YMax());
  QPoint at;
  map.Map({d.x, d.y}, at);
  return at;
}

// Checks a picture of that model painted at `dpi`: each lone measurement in
// the ranges is marked at its pixel in the trace's colour, wide enough to be
// seen (5 pixels at 96 DPI, as wide at other resolutions), and the ones
// outside the ranges leave their spans of the plot blank. A picture drawn
// with smoothed edges (`smoothed`) may show the colour blended with the
// plot's: a red clearly tinting the white counts.
inline void ExpectShown(const QImage& image, const GraphModel& g, int dpi, bool smoothed = false) {
  const QRgb trace = UI::FromColorRef(kTraceColor).rgb();
  const auto isTrace = [&](int x, int y) {
    if (!image.valid(x, y)) return false;
    const QRgb c = image.pixel(x, y);
    return smoothed ? qRed(c) >= 200 && qGreen(c) <= 191 && qBlue(c) <= 191 : c == trace;
  };
  const int seen = 5 * dpi / 96;
  for (const DataPoint& d : kShown) {
    SCOPED_TRACE("the measurement at X " + std::to_string(d.x));
    const QPoint at = PixelOf(g, d);
    int near = 0;
    for (int y = at.y() - 1; y <= at.y() + 1; ++y)
      for (int x = at.x() - 1; x <= at.x() + 1; ++x) near += isTrace(x, y);
    EXPECT_GT(near, 0) << "nothing drawn at " << at.x() << ", " << at.y();
    // The widest run of the trace's colour across the point's rows.
    int widest = 0;
    for (int y = at.y() - 1; y <= at.y() + 1; ++y) {
      int x0 = at.x(), x1 = at.x();
      while (isTrace(x0 - 1, y)) --x0;
      while (isTrace(x1 + 1, y)) ++x1;
      if (isTrace(at.x(), y)) widest = std::max(widest, x1 - x0 + 1);
    }
    EXPECT_GE(widest, seen) << "a mark too small to be seen";
  }
  const PixelRect& plot = g.Plot();
  for (const Hidden& h : kHidden) {
    SCOPED_TRACE("the measurement at X " + std::to_string(h.point.x));
    const int left = PixelOf(g, {h.from, 0.5}).x();
    const int right = PixelOf(g, {h.to, 0.5}).x();
    int drawn = 0;
    for (int y = plot.top; y < plot.bottom; ++y)
      for (int x = left; x <= right; ++x) drawn += isTrace(x, y);
    EXPECT_EQ(drawn, 0) << "drawn where it is outside the plotted ranges";
  }
}

}  // namespace ORV::Graph::LonePoints
