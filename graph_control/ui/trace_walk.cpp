#include "graph_control/ui/trace_walk.h"

#include <algorithm>
#include <cmath>

namespace ORV::Graph {

PixelMapper::PixelMapper(int left, int bottom, double xMin, double yMin, double xPixelsPerUnit, double yPixelsPerUnit,
                         const QRect& clip, double xMax, double yMax)
    : left_(left),
      bottom_(bottom),
      xMin_(xMin),
      yMin_(yMin),
      xPerUnit_(xPixelsPerUnit),
      yPerUnit_(yPixelsPerUnit),
      xMax_(xMax),
      yMax_(yMax),
      // The clamp limits are whole numbers, so truncation inside them stays
      // inside the clip rectangle.
      txLo_(clip.left() - left),
      txHi_(clip.right() - left),
      tyLo_(bottom - clip.bottom()),
      tyHi_(bottom - clip.top()),
      clip_(clip) {}

int PixelMapper::Row(double y) const {
  QPoint p;
  return Map({xMin_, y}, p) ? p.y() : clip_.bottom();
}

namespace {

// Turns the pixel points of a trace, in order, into its shapes.
//
// A run of points between two gaps (or a gap and the trace's end) that all
// fall on one pixel draws no segment; it is handed on as a lone point when
// any of its points lies within the plotted ranges (`inRange`), so that a
// measurement between two failed ones is not lost from the picture, while a
// far point clamped onto an edge stays undrawn, as a segment along the edge
// does.
//
// With `mergeColumns` (for the solid and step types, whose pictures are then
// unchanged), the vertical segments between consecutive points of one pixel
// column, which the reduction leaves three of in every crowded column, are
// joined into one line over the rows they cover: a zoomed-out trace then
// draws each column's pixels once instead of about twice.
class LineEmitter {
 public:
  LineEmitter(const QRect& clip, int lineType, int baseline, TraceShapes& out, bool mergeColumns = false)
      : clip_(clip),
        type_(lineType),
        baseline_(baseline),
        out_(out),
        merge_(mergeColumns && lineType != 5 && lineType != 8) {}

  void Gap() {
    EndRun();
    have_ = false;
  }

  // Draws what is still held back; call once after the last point.
  void Finish() { EndRun(); }

  // The next point's pixel; `stem`: it gets a stem (type 9); `inRange`: it
  // lies within the plotted ranges.
  void Point(QPoint p, bool stem, bool inRange) {
    if (have_ && p == q_) {  // same pixel as the previous point
      runInRange_ = runInRange_ || inRange;
      return;
    }
    if (!have_) {
      have_ = true;
      q_ = p;
      lone_ = true;
      runInRange_ = inRange;
      return;
    }
    lone_ = false;
    const bool edge =
        (q_.x() == clip_.left() && p.x() == clip_.left()) || (q_.x() == clip_.right() && p.x() == clip_.right()) ||
        (q_.y() == clip_.top() && p.y() == clip_.top()) || (q_.y() == clip_.bottom() && p.y() == clip_.bottom());
    if (merge_) {
      if (p.x() == q_.x()) {
        // Joined to the column's run, which always ends at q_; a segment
        // along the left or right edge is not drawn.
        if (!edge) {
          if (!column_) {
            column_ = true;
            top_ = bottom_ = q_.y();
          }
          top_ = std::min(top_, p.y());
          bottom_ = std::max(bottom_, p.y());
        }
        q_ = p;
        return;
      }
      FlushColumn();
    }
    switch (type_) {
      case 5:
        break;
      case 6:
        if (!edge) Polyline({q_, QPoint(p.x(), q_.y()), p});
        break;
      case 7:
        if (!edge) Polyline({q_, QPoint(q_.x(), p.y()), p});
        break;
      case 8:
        Bar(q_, p);
        break;
      case 9:
        if (!edge) Line(q_, p);
        if (stem) Line(p, QPoint(p.x(), baseline_));
        break;
      default:
        if (!edge) Line(q_, p);
        break;
    }
    q_ = p;
  }

 private:
  void Line(QPoint a, QPoint b) {
    if (a != b) out_.lines.emplace_back(a, b);
  }
  void Polyline(std::initializer_list<QPoint> pts) {
    const QPoint* prev = nullptr;
    for (const QPoint& p : pts) {
      if (prev) Line(*prev, p);
      prev = &p;
    }
  }
  // The rectangle from Q to (P.x, baseline); the far column and row are not
  // filled, and an empty one draws nothing.
  void Bar(QPoint q, QPoint p) {
    const int x0 = std::min(q.x(), p.x()), x1 = std::max(q.x(), p.x());
    const int y0 = std::min(q.y(), baseline_), y1 = std::max(q.y(), baseline_);
    if (x1 > x0 && y1 > y0) out_.bars.emplace_back(x0, y0, x1 - x0, y1 - y0);
  }

  void FlushColumn() {
    if (!column_) return;
    column_ = false;
    Line(QPoint(q_.x(), top_), QPoint(q_.x(), bottom_));
  }

  // The run since the last gap ends: what it holds back is drawn, and a run
  // that stayed on one pixel is a lone point.
  void EndRun() {
    FlushColumn();
    if (have_ && lone_ && runInRange_) out_.lone.push_back(q_);
    lone_ = false;
  }

  QRect clip_;
  int type_;
  int baseline_;
  TraceShapes& out_;
  bool merge_;
  bool have_ = false;
  QPoint q_;
  bool lone_ = false;        // every point since the last gap fell on q_
  bool runInRange_ = false;  // and one of them lies within the ranges
  bool column_ = false;      // a run of vertical segments in q_'s column is held back
  int top_ = 0, bottom_ = 0;
};

// The points of one pixel column, reduced to the first, the lowest, the
// highest and the last; whether any of the column's points lies within the
// ranges goes with them, as the points left out would have told it.
class ColumnReducer {
 public:
  explicit ColumnReducer(LineEmitter& emitter) : emitter_(emitter) {}

  void Add(std::size_t i, QPoint p, bool inRange) {
    if (open_ && p.x() == first_.p.x()) {
      if (p.y() < top_.p.y()) top_ = {i, p};
      if (p.y() > bottom_.p.y()) bottom_ = {i, p};
      last_ = {i, p};
      inRange_ = inRange_ || inRange;
      return;
    }
    Flush();
    open_ = true;
    first_ = top_ = bottom_ = last_ = {i, p};
    inRange_ = inRange;
  }

  void Flush() {
    if (!open_) return;
    open_ = false;
    emitter_.Point(first_.p, false, inRange_);
    const Indexed& a = top_.i < bottom_.i ? top_ : bottom_;
    const Indexed& b = top_.i < bottom_.i ? bottom_ : top_;
    emitter_.Point(a.p, false, inRange_);
    emitter_.Point(b.p, false, inRange_);
    emitter_.Point(last_.p, false, inRange_);
  }

 private:
  struct Indexed {
    std::size_t i = 0;
    QPoint p;
  };
  LineEmitter& emitter_;
  bool open_ = false;
  bool inRange_ = false;
  Indexed first_, top_, bottom_, last_;
};

}  // namespace

bool LineTypeReducible(int lineType) { return !(lineType >= 1 && lineType <= 4) && lineType != 9; }

void WalkLines(std::span<const ElementPoint> points, std::size_t begin, std::size_t end, const PixelMapper& map,
               int lineType, int baseline, double xLo, double xHi, bool reduce, TraceShapes& out) {
  LineEmitter emitter(map.Clip(), lineType, baseline, out, reduce);
  QPoint p;
  if (!reduce) {
    for (std::size_t i = begin; i < end; ++i) {
      if (map.Map(points[i], p))
        emitter.Point(p, points[i].X >= xLo && points[i].X <= xHi, map.InRange(points[i]));
      else
        emitter.Gap();
    }
    emitter.Finish();
    return;
  }
  ColumnReducer column(emitter);
  for (std::size_t i = begin; i < end; ++i) {
    if (map.Map(points[i], p)) {
      column.Add(i, p, map.InRange(points[i]));
    } else {
      column.Flush();
      emitter.Gap();
    }
  }
  column.Flush();
  emitter.Finish();
}

void WalkLinesSorted(const GraphElement& e, std::size_t begin, std::size_t visibleBegin, std::size_t visibleEnd,
                     std::size_t end, const PixelMapper& map, int lineType, int baseline, TraceShapes& out) {
  // A column with few points is cheaper to walk than to search.
  constexpr std::size_t kShortRun = 16;
  const auto& pts = e.Points();
  LineEmitter emitter(map.Clip(), lineType, baseline, out, true);
  ColumnReducer column(emitter);
  QPoint p;
  auto walk = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      if (map.Map(pts[i], p)) {
        column.Add(i, p, map.InRange(pts[i]));
      } else {
        column.Flush();
        emitter.Gap();
      }
    }
  };
  walk(begin, visibleBegin);
  for (std::size_t i = visibleBegin; i < visibleEnd;) {
    const int x = map.Column(pts[i].X);
    const auto next = std::partition_point(pts.begin() + static_cast<std::ptrdiff_t>(i),
                                           pts.begin() + static_cast<std::ptrdiff_t>(visibleEnd),
                                           [&](const ElementPoint& q) { return map.Column(q.X) <= x; });
    const auto j = static_cast<std::size_t>(next - pts.begin());
    double lo = 0, hi = 0;
    if (j - i <= kShortRun || !e.YExtent(i, j, lo, hi)) {
      walk(i, j);  // few points, or a gap among them
    } else {
      // The first, the highest, the lowest and the last point of the column.
      // Whether one of its points lies within the Y range matters only when
      // all of them fall on one pixel: then, on a plot more than a row high,
      // the lowest or the highest does when any does.
      QPoint top, bottom, last;
      const ElementPoint highest{pts[i].X, hi}, lowest{pts[i].X, lo};
      map.Map(pts[i], p);
      map.Map(highest, top);
      map.Map(lowest, bottom);
      map.Map(pts[j - 1], last);
      column.Add(i, p, map.InRange(pts[i]));
      column.Add(i + 1, top, map.InRange(highest));
      column.Add(i + 2, bottom, map.InRange(lowest));
      column.Add(j - 1, last, map.InRange(pts[j - 1]));
    }
    i = j;
  }
  walk(visibleEnd, end);
  column.Flush();
  emitter.Finish();
}

}  // namespace ORV::Graph
