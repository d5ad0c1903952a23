// The graph control as its hosts meet it: created by ProgID in a host
// window, every member of its dispatch interface with its declared types,
// the quirks the interface keeps, mouse sessions on its window giving the
// events and the parent messages, the clipboard copy, registration, and
// renders of the control in its host at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "graph_control/graph_interface.h"
#include "platform/com/control_loader.h"
#include "platform/os/registry_store.h"
#include "platform/ui/control_host.h"
#include "platform/ui/message_window.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::Graph {
namespace {

using Com::DISPID;
using Com::HRESULT;
using Com::Variant;
using Com::VARTYPE;

// The directory every search-listed ControlFactory here looks in for the control library; the
// registration check also builds a factory with an empty list, so that factory finds only what is
// in its store.
const std::string kDir = ORV_GRAPH_CONTROL_DIR;

// One call the control made on the sink: its dispatch id and a copy of its arguments.
struct Event {
  DISPID id;
  std::vector<Variant> args;
};

// The event sink connected to the control: each Invoke is appended to events in arrival order and
// answered with S_OK, whatever the flags and result pointer.
struct Sink final : Com::IDispatch {
  std::vector<Event> events;
  // The arguments arrive as a non-owning span, so they are copied into the record to keep them
  // after the call returns.
  HRESULT Invoke(DISPID id, unsigned, std::span<const Variant> args, Variant*) override {
    events.push_back({id, {args.begin(), args.end()}});
    return Com::S_OK;
  }
  // Copies of the recorded events with this id, in arrival order, so a count of one event kind is
  // not disturbed by the others.
  std::vector<Event> Of(DISPID id) const {
    std::vector<Event> out;
    for (const Event& e : events)
      if (e.id == id) out.push_back(e);
    return out;
  }
};

// One parent message the host handled; the defaulted == lets a whole vector of them be compared in
// one expectation.
struct Post {
  std::uint32_t message;
  UI::WPARAM wParam;
  UI::LPARAM lParam;
  bool operator==(const Post&) const = default;
};

// The widget the control is sited in, which is also the window that receives the control's parent
// messages.
class Host final : public QWidget, public UI::MessageWindow {
 public:
  Host() {
    // Wheel and annotation-moved messages are only recorded, with the message id captured per
    // handler, and answered with 0.
    for (std::uint32_t m : {WM_GRAPH_AXIS_WHEEL, WM_GRAPH_ANNOTATION_MOVED})
      SetHandler(m, [this, m](UI::WPARAM w, UI::LPARAM l) {
        posts.push_back({m, w, l});
        return 0;
      });
    // wParam packs the plot's top-left x and y and lParam the right and bottom just past it;
    // subtracting 1 gives the inclusive corner QRect takes, as the expected rectangles in the
    // layout check do too.
    SetHandler(WM_GRAPH_PLOT_LAID_OUT, [this](UI::WPARAM w, UI::LPARAM l) {
      const auto edges = static_cast<std::uintptr_t>(l);
      plots.push_back(QRect(QPoint(FirstPlotEdge(w), SecondPlotEdge(w)),
                            QPoint(FirstPlotEdge(edges) - 1, SecondPlotEdge(edges) - 1)));
      return 0;
    });
  }
  // The destructor body runs before any member or base is destroyed, so the control is torn down
  // while the host window and the closer still exist.
  ~Host() override { site.Destroy(); }
  std::vector<Post> posts;
  std::vector<QRect> plots;  // where the control said its plot lies, in order
  UI::ControlSite site;
  // Declared last, so it is the first member destroyed, before the site and the recorded vectors.
  UI::MessageWindowCloser closer{*this};
};

// Counts the paints of a widget.
struct PaintCounter : QObject {
  int paints = 0;
  // Returns false so the paint still reaches the widget; the filter only counts.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

class GraphControlTest : public ::testing::Test {
 protected:
  // Each case starts with the control created by ProgID in a shown 600 by 300 host, its events
  // going to sink_, and at least one paint done at the host's full size.
  void SetUp() override {
    host_.resize(600, 300);
    host_.show();
    ASSERT_EQ(host_.site.Create(&host_, kGraphProgId, 34768, host_.Target(), factory_), Com::S_OK);
    // Kept in a member so the sink stays connected until TearDown resets it.
    connection_ = Com::SinkConnection(*host_.site.control(), &sink_);
    w_ = host_.site.widget();
    ASSERT_NE(w_, nullptr);
    // Installed before the wait below, so the first paint is counted and the wait can end.
    w_->installEventFilter(&paints_);
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w_->size() == host_.size() && paints_.paints > 0; }));
  }
  // Disconnects the sink while sink_ and the control both still exist, so no event can reach a
  // destroyed sink.
  void TearDown() override { connection_.Reset(); }

  Com::Dispatcher d() const { return host_.site.dispatch(); }
  // Gives the HRESULT back, so cases can check the failure codes of rejected calls.
  HRESULT Try(DISPID id, unsigned kind, std::vector<Variant> args, Variant* result = nullptr) const {
    return d().Try(id, kind, args, result);
  }
  // Lets the window paint, so the plot's layout is current.
  void Settle() {
    // Only a paint newer than this count ends the wait, so the layout from any earlier put has
    // been drawn.
    const int before = paints_.paints;
    w_->update();
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return paints_.paints > before; }));
  }
  // The data X under column x, as the control reports it on a move.
  double XAt(int x) {
    // Cleared first so the single CursorPosition event checked below comes from this move alone.
    sink_.events.clear();
    ORV::Test::MouseMove(*w_, QPoint(x, w_->height() / 2));
    const auto moves = sink_.Of(EventId::CursorPosition);
    EXPECT_EQ(moves.size(), 1u);
    // Returns 0.0 when no move was reported, so a failed expectation does not index an empty
    // vector.
    return moves.empty() ? 0.0 : moves.back().args[0].Get<double>();
  }
  void Wheel(QPoint at, int delta) {
    // A vertical angle delta of 120 is one notch in Qt's eighth-of-a-degree units; the posts
    // checked later read +120 and -120 as 1 and -1.
    QWheelEvent e(at, w_->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(w_, &e);
  }

  // Declared before factory_, which takes it in its initializer; members are built in declaration
  // order.
  OS::RegistryStore store_;
  Com::ControlFactory factory_{store_, {kDir}};
  Host host_;
  Sink sink_;
  Com::SinkConnection connection_;
  PaintCounter paints_;
  QWidget* w_ = nullptr;
};

constexpr unsigned kGet = Com::DISPATCH_PROPERTYGET;
constexpr unsigned kPut = Com::DISPATCH_PROPERTYPUT;
constexpr unsigned kMethod = Com::DISPATCH_METHOD;

// An annotation, a cursor and two points are added first, so the members below have something to
// act on.
TEST_F(GraphControlTest, EveryMemberAnswersWithItsDeclaredTypes) {
  d().Invoke(Dispid::AddAnnotation);
  d().Invoke(Dispid::AddCursor);
  d().Invoke(Dispid::PlotXY, 1.0, 2.0, std::int16_t{0});
  d().Invoke(Dispid::PlotXY, 2.0, 3.0, std::int16_t{0});

  // Properties: get gives the declared type; putting the value back is taken.
  const std::vector<std::pair<DISPID, VARTYPE>> properties = {
      {1, Com::VT_I4},    {2, Com::VT_I4},    {3, Com::VT_I4},    {4, Com::VT_I4},      {5, Com::VT_I2},
      {6, Com::VT_I2},    {7, Com::VT_BOOL},  {8, Com::VT_BSTR},  {9, Com::VT_BSTR},    {10, Com::VT_I4},
      {11, Com::VT_I4},   {12, Com::VT_I4},   {13, Com::VT_I4},   {14, Com::VT_I4},     {15, Com::VT_BOOL},
      {16, Com::VT_BOOL}, {17, Com::VT_BSTR}, {18, Com::VT_BOOL}, {19, Com::VT_I4},     {20, Com::VT_I4},
      {21, Com::VT_BSTR}, {22, Com::VT_R8},   {23, Com::VT_R8},   {24, Com::VT_I4},     {25, Com::VT_BOOL},
      {26, Com::VT_I2},   {27, Com::VT_BOOL}, {28, Com::VT_I2},   {29, Com::VT_I4},     {30, Com::VT_I2},
      {31, Com::VT_R8},   {32, Com::VT_R8},   {33, Com::VT_I2},   {34, Com::VT_BOOL},   {35, Com::VT_I2},
      {36, Com::VT_BSTR}, {37, Com::VT_BSTR}, {38, Com::VT_BOOL}, {39, Com::VT_BOOL},   {40, Com::VT_I4},
      {67, Com::VT_BOOL}, {71, Com::VT_BOOL}, {-520, Com::VT_I2}, {-518, Com::VT_BSTR}, {-514, Com::VT_BOOL},
  };
  // Each property must give its declared type on get and take that same value back on put.
  for (auto [id, vt] : properties) {
    SCOPED_TRACE(id);
    Variant value;
    ASSERT_EQ(Try(id, kGet, {}, &value), Com::S_OK);
    EXPECT_EQ(value.vt(), vt);
    EXPECT_EQ(Try(id, kPut, {value}), Com::S_OK);
  }
  // These three are read-only: get works, put is refused with CTL_E_SETNOTSUPPORTED.
  for (DISPID id : {41, 42, 43}) {
    SCOPED_TRACE(id);
    Variant value;
    ASSERT_EQ(Try(id, kGet, {}, &value), Com::S_OK);
    EXPECT_EQ(value.vt(), Com::VT_I2);
    EXPECT_EQ(Try(id, kPut, {value}), Com::CTL_E_SETNOTSUPPORTED);
  }

  // Methods with arguments of the declared types; the result's type.
  double start = 0, stop = 0, lo = 0, hi = 0;
  // Element index 0, passed as the I2 the methods declare.
  const std::int16_t e0 = 0;
  struct Call {
    DISPID id;
    unsigned kind;
    std::vector<Variant> args;
    VARTYPE result;
  };
  // Ids 57 and 58 take two indexes on get and the value as a third argument on put; 64 and 78
  // receive pointers their results are written through.
  const std::vector<Call> calls = {
      {44, kMethod, {0.0, 10.0, 0.0, 5.0, false}, Com::VT_BOOL},
      {44, kMethod, {-1.0, -1.0, 0.0, 5.0, std::int32_t{1}}, Com::VT_BOOL},  // hosts pass an I4 flag
      {45, kMethod, {}, Com::VT_EMPTY},
      {47, kMethod, {}, Com::VT_EMPTY},
      {48, kMethod, {}, Com::VT_EMPTY},
      {49, kMethod, {std::int16_t{1}}, Com::VT_EMPTY},
      {51, kMethod, {3.0, 4.0, e0}, Com::VT_EMPTY},
      {52, kMethod, {5.0, e0}, Com::VT_EMPTY},
      {53, kMethod, {}, Com::VT_EMPTY},
      {54, kMethod, {std::int16_t{1}}, Com::VT_EMPTY},
      {55, kMethod, {}, Com::VT_EMPTY},
      {56, kMethod, {std::int16_t{1}}, Com::VT_EMPTY},
      {57, kGet, {std::int32_t{0}, e0}, Com::VT_R8},
      {57, kPut, {std::int32_t{0}, e0, 1.5}, Com::VT_EMPTY},
      {58, kGet, {std::int32_t{0}, e0}, Com::VT_R8},
      {58, kPut, {std::int32_t{0}, e0, 2.5}, Com::VT_EMPTY},
      {59, kMethod, {std::int32_t{4}}, Com::VT_EMPTY},
      {60, kMethod, {std::int32_t{4}}, Com::VT_EMPTY},
      {61, kMethod, {1.0, 2.0}, Com::VT_EMPTY},
      {62, kMethod, {}, Com::VT_EMPTY},
      {63, kMethod, {std::int16_t{0}}, Com::VT_R8},
      {64, kMethod, {&start, &stop}, Com::VT_EMPTY},
      {65, kMethod, {1.2, e0}, Com::VT_I4},
      {68, kMethod, {"Annotation-0"}, Com::VT_EMPTY},
      {69, kMethod, {1.0}, Com::VT_EMPTY},
      {70, kMethod, {}, Com::VT_I2},
      {72, kMethod, {}, Com::VT_I8},
      {73, kMethod, {}, Com::VT_R8},
      {74, kMethod, {}, Com::VT_R8},
      {75, kMethod, {}, Com::VT_R8},
      {76, kMethod, {}, Com::VT_R8},
      {77, kMethod, {}, Com::VT_EMPTY},
      {78, kMethod, {&lo, &hi}, Com::VT_EMPTY},
      {79, kMethod, {std::int32_t{0}}, Com::VT_R8},
      {46, kMethod, {}, Com::VT_EMPTY},
      {50, kMethod, {}, Com::VT_EMPTY},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.id);
    Variant result;
    ASSERT_EQ(Try(c.id, c.kind, c.args, &result), Com::S_OK);
    EXPECT_EQ(result.vt(), c.result);
  }
  // The by-reference results were written through the pointers.
  EXPECT_EQ(std::make_pair(start, stop), std::make_pair(1.0, 2.0));
  // Only the order of the range is checked, since its values follow from the points and layout.
  EXPECT_LT(lo, hi);

  // Method and get flags together still find nothing for ids the interface does not declare.
  for (DISPID unknown : {0, 66, 80, -600})
    EXPECT_EQ(Try(unknown, kMethod | kGet, {}), Com::DISP_E_MEMBERNOTFOUND) << unknown;
  // SetRange needs its fifth, flag argument; four arguments are refused by count.
  EXPECT_EQ(Try(Dispid::SetRange, kMethod, {0.0, 1.0, 0.0, 1.0}), Com::DISP_E_BADPARAMCOUNT);
}

TEST_F(GraphControlTest, TheQuirksOfTheInterfaceHold) {
  d().Invoke(Dispid::AddAnnotation);
  d().Invoke(Dispid::AddAnnotation);
  d().Put(Dispid::Annotation, std::int16_t{0});
  // With two annotations and index 0 selected, the current annotation id still reads 1.
  EXPECT_EQ(d().Invoke<std::int16_t>(Dispid::GetCurrentAnnotationID), 1);

  d().Put(Dispid::AnnoLabelX, 1.0);
  d().Invoke(Dispid::PrintGraph);
  d().Invoke(Dispid::AppendGraph);
  d().Invoke(Dispid::RemoveAnnotation, 1.0);
  // Setting the label's X, printing, appending and RemoveAnnotation with 1.0 all leave both
  // annotations in place.
  EXPECT_EQ(d().Get<std::int16_t>(Dispid::AnnoCount), 2);

  for (double x : {0.0, 0.4, 0.6, 2.0}) d().Invoke(Dispid::PlotXY, x, x * x, std::int16_t{0});
  // Element 3 does not exist; for X values before, between and past the points it answers as
  // element 0 does.
  for (double x : {-1.0, 0.5, 0.55, 9.0})
    EXPECT_EQ(d().Invoke<std::int32_t>(Dispid::NearestIndexFromValue, x, std::int16_t{3}),
              d().Invoke<std::int32_t>(Dispid::NearestIndexFromValue, x, std::int16_t{0}))
        << x;
  // An index past the points reads 0.0 rather than failing.
  EXPECT_EQ(d().Get<double>(Dispid::ElementYValue, std::int32_t{99}, std::int16_t{0}), 0.0);

  ORV::Test::MousePress(*w_, Qt::RightButton, Qt::NoModifier, QPoint(200, 100));
  // After a right press, the time at position 0 and at position 500 read alike.
  EXPECT_EQ(d().Invoke<double>(Dispid::GetTimeAtPos, std::int32_t{0}),
            d().Invoke<double>(Dispid::GetTimeAtPos, std::int32_t{500}));

  // Puts that only store: no repaint follows.
  Settle();
  const int before = paints_.paints;
  d().Put(Dispid::UseAutoRange, false);
  d().Put(Dispid::DrawNoSaveData, false);
  QApplication::processEvents();
  EXPECT_EQ(paints_.paints, before);
  // Unlike the two puts above, the grid's put repaints.
  d().Put(Dispid::ShowGrid, true);
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return paints_.paints > before; }));

  // TrackMode fires its event; snapping a cursor needs points.
  d().Put(Dispid::TrackMode, std::int32_t{73});
  ASSERT_EQ(sink_.Of(EventId::TrackModeChanged).size(), 1u);
  // The event carries the new mode as its only argument, an I4.
  EXPECT_EQ(sink_.Of(EventId::TrackModeChanged)[0].args, std::vector<Variant>{Variant(std::int32_t{73})});
  d().Invoke(Dispid::AddCursor);
  d().Put(Dispid::CursorX, 0.45);
  d().Put(Dispid::CursorY, 0.0);
  d().Put(Dispid::CursorMode, std::int16_t{2});
  // Mode 2 snaps the cursor to the nearest point's X: 0.45 lies 0.05 from 0.4 and 0.15 from 0.6,
  // so it reads 0.4.
  EXPECT_EQ(d().Get<double>(Dispid::CursorX), 0.4);
  d().Invoke(Dispid::ClearGraph);
  // After ClearGraph there are no points, so snapping mode is refused with E_INVALIDARG, and the
  // annotations are gone as well.
  EXPECT_EQ(Try(Dispid::CursorMode, kPut, {std::int16_t{2}}), Com::E_INVALIDARG);
  EXPECT_EQ(d().Get<std::int16_t>(Dispid::AnnoCount), 0);
}

TEST_F(GraphControlTest, MouseSessionsGiveTheEventsAndTheParentMessages) {
  // A fixed X range of 0 to 100 so the columns map to known, increasing data X.
  d().Invoke<bool>(Dispid::SetRange, 0.0, 100.0, 0.0, 10.0, false);
  Settle();
  const int y = w_->height() / 2;
  const double t200 = XAt(200), t300 = XAt(300);
  ASSERT_LT(t200, t300);

  sink_.events.clear();
  ORV::Test::MousePress(*w_, Qt::LeftButton, Qt::NoModifier, QPoint(200, y));
  // Built directly so the move carries the held left button in its buttons field.
  QMouseEvent move(QEvent::MouseMove, QPointF(300, y), w_->mapToGlobal(QPointF(300, y)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(w_, &move);
  ORV::Test::MouseRelease(*w_, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
  const auto selections = sink_.Of(EventId::OnSelectTrace);
  ASSERT_EQ(selections.size(), 1u);
  // A left drag from column 200 to 300 reports one selection with the data X of both ends, plus
  // one Click.
  EXPECT_EQ(selections[0].args, (std::vector<Variant>{t200, t300}));
  EXPECT_EQ(sink_.Of(EventId::Click).size(), 1u);
  double a = 0, b = 0;
  d().Invoke(Dispid::GetActiveSelection, &a, &b);
  EXPECT_EQ(std::make_pair(a, b), std::make_pair(t200, t300));

  // The right click clears the selection and reports (0, 0).
  ORV::Test::MousePress(*w_, Qt::RightButton, Qt::NoModifier, QPoint(250, y));
  ASSERT_EQ(sink_.Of(EventId::OnSelectTrace).size(), 2u);
  EXPECT_EQ(sink_.Of(EventId::OnSelectTrace)[1].args, (std::vector<Variant>{0.0, 0.0}));

  // A double click asks for a marker at the X under the pointer.
  ORV::Test::MouseDClick(*w_, Qt::LeftButton, Qt::NoModifier, QPoint(300, y));
  ASSERT_EQ(sink_.Of(EventId::LButtonDBLClick).size(), 1u);
  EXPECT_EQ(sink_.Of(EventId::LButtonDBLClick)[0].args, std::vector<Variant>{Variant(t300)});

  // The wheel: the left axis zone, the bottom zone, then the plot (not posted).
  Wheel(QPoint(3, y), 120);
  Wheel(QPoint(250, w_->height() - 3), -120);
  Wheel(QPoint(250, y), 120);
  // An annotation at t200, picked by a Ctrl-press two pixels left of it and
  // released with Ctrl at column 300.
  d().Invoke(Dispid::AddAnnotation);
  d().Put(Dispid::AnnoLabelX, t200);
  ORV::Test::MousePress(*w_, Qt::LeftButton, Qt::ControlModifier, QPoint(198, y));
  ORV::Test::MouseRelease(*w_, Qt::LeftButton, Qt::ControlModifier, QPoint(300, y));
  // The annotation-moved post carries the new X in milliseconds, truncated toward zero: 12.3456 s
  // gives 12345.
  const auto ms = static_cast<UI::LPARAM>(std::trunc(t300 * 1000));
  // The posts reach the host through its message window, so the wait lasts until all three are
  // handled.
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return host_.posts.size() >= 3; }));
  EXPECT_EQ(host_.posts, (std::vector<Post>{{WM_GRAPH_AXIS_WHEEL, kWheelLeftAxis, 1},
                                            {WM_GRAPH_AXIS_WHEEL, kWheelBottomAxis, -1},
                                            {WM_GRAPH_ANNOTATION_MOVED, 0, ms}}));
  // The Ctrl drag moved the annotation and made no new selection.
  EXPECT_EQ(sink_.Of(EventId::OnSelectTrace).size(), 2u);

  // A disabled control takes no mouse input.
  d().Put(Dispid::Enabled, false);
  sink_.events.clear();
  ORV::Test::MousePress(*w_, Qt::RightButton, Qt::NoModifier, QPoint(250, y));
  // While disabled, a right press produces no event at all.
  EXPECT_TRUE(sink_.events.empty());
  d().Put(Dispid::Enabled, true);
  ORV::Test::MousePress(*w_, Qt::RightButton, Qt::NoModifier, QPoint(250, y));
  // The events were last cleared before the disabled press, so this single selection comes from
  // the press after re-enabling.
  EXPECT_EQ(sink_.Of(EventId::OnSelectTrace).size(), 1u);
}

TEST_F(GraphControlTest, RendersInItsHostAndCopiesThePictureToTheClipboard) {
  d().Put(Dispid::DrawNoSaveData, false);
  d().Put(Dispid::YLabel, "um");
  d().Put(Dispid::ShowGrid, true);
  d().Put(Dispid::ControlFrameColor, std::int32_t{0xF0F0F0});
  d().Put(Dispid::PlotAreaColor, std::int32_t{0xFFFFFF});
  d().Put(Dispid::ElementLineColor, std::int32_t{0xC04000});
  d().Invoke(Dispid::AddElement);
  d().Put(Dispid::ElementLineColor, std::int32_t{0x0000C0});
  // 601 points per element, every 0.1 s from 0 to 60, a sine trace on element 0 and a cosine one
  // on element 1.
  for (int i = 0; i <= 600; ++i) {
    const double t = i * 0.1;
    d().Invoke(Dispid::PlotXY, t, 150 + 20 * std::sin(t / 5), std::int16_t{0});
    d().Invoke(Dispid::PlotXY, t, 110 + 15 * std::cos(t / 7), std::int16_t{1});
  }
  d().Invoke<bool>(Dispid::SetRange, 0.0, 60.0, 80.0, 180.0, false);
  d().Invoke(Dispid::SelectTrace, 20.0, 32.5);
  d().Invoke(Dispid::AddAnnotation);
  d().Put(Dispid::AnnoLabelCaption, "Drug added");
  d().Put(Dispid::AnnoLabelColor, std::int32_t{0});
  d().Put(Dispid::AnnoLabelX, 15.0);
  d().Put(Dispid::AnnoLabelY, 170.0);
  Settle();
  const QImage shown = ORV::Test::SaveUiArtifact(host_, "graph_control_in_host");
  // The saved picture is the whole host, 600 by 300.
  EXPECT_EQ(shown.size(), QSize(600, 300));

  d().Invoke(Dispid::CopyToClipboard);
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(clip->hasFormat("image/png"));
  EXPECT_TRUE(clip->hasFormat("image/svg+xml"));
  QImage copied;
  ASSERT_TRUE(copied.loadFromData(clip->data("image/png"), "PNG"));
  // The PNG on the clipboard is the control's own widget size, not the host's.
  EXPECT_EQ(copied.size(), w_->size());
  copied.save(QStringLiteral(ORV_UI_ARTIFACT_DIR) + "/graph_control_clipboard.png");
  EXPECT_TRUE(clip->data("image/svg+xml").contains("<title>ImageName</title>"));
}

// The window is painted at its host's DPI (the control library's own copy
// of it is never set by anything else): at 144 DPI, in a window half as
// large again, the margins that hold the labels and the traces' lines are
// half as large again too.
TEST_F(GraphControlTest, PaintsAtTheHostsDpi) {
  d().Put(Dispid::DrawNoSaveData, false);
  d().Put(Dispid::ShowGrid, false);
  d().Put(Dispid::YLabel, "um");
  d().Put(Dispid::ControlFrameColor, std::int32_t{0xF0F0F0});
  d().Put(Dispid::PlotAreaColor, std::int32_t{0xFFFFFF});
  d().Put(Dispid::ElementLineColor, std::int32_t{0x0000C0});
  d().Put(Dispid::ElementWidth, std::int32_t{2});
  // A flat trace at 50, the middle of the 0 to 100 Y range set next, drawn two pixels wide.
  for (int t = 0; t <= 60; ++t) d().Invoke(Dispid::PlotXY, double(t), 50.0, std::int16_t{0});
  d().Invoke<bool>(Dispid::SetRange, 0.0, 60.0, 0.0, 100.0, false);
  struct Measures {
    int left = 0, bottom = 0, line = 0;  // left and bottom margins of the plot, the trace's thickness
  };
  // At each DPI the host is scaled by dpi/96 (144 gives 900 by 450), painted twice, saved, and
  // three sizes are read from the picture.
  const auto measure = [&](int dpi) {
    ORV::Test::ScopedDpi scoped(dpi);
    const QSize size = QSize(600, 300) * dpi / 96;
    host_.resize(size);
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w_->size() == size; }));
    Settle();
    Settle();  // the second paint lays out with the labels shown
    const QImage shot = ORV::Test::SaveUiArtifact(host_, "graph_control_in_host_" + std::to_string(dpi) + "dpi");
    // The plot area was set to white, so the first white pixel ends each margin scan.
    const auto white = [&](int x, int y) { return shot.pixel(x, y) == qRgb(255, 255, 255); };
    Measures m;
    // A third of the height keeps the margin scan off the flat trace at mid-height, whose pixels
    // are not white.
    const int midY = shot.height() / 3, midX = shot.width() / 2;
    while (m.left < shot.width() && !white(m.left, midY)) ++m.left;
    while (m.bottom < shot.height() && !white(midX, shot.height() - 1 - m.bottom)) ++m.bottom;
    for (int y = 0; y < shot.height(); ++y) {
      const QColor c = shot.pixelColor(midX, y);
      // The trace is the only reddish ink in the middle column with the grid off; its pixel count
      // is the line's thickness.
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++m.line;
    }
    return m;
  };
  const Measures at96 = measure(96), at144 = measure(144);
  EXPECT_EQ(at96.line, 2);
  EXPECT_EQ(at144.line, 3);
  // Text does not scale exactly (hinting): a few pixels either way.
  EXPECT_NEAR(at144.left, at96.left * 1.5, 4) << at96.left;
  EXPECT_NEAR(at144.bottom, at96.bottom * 1.5, 4) << at96.bottom;
  // Puts the host back to the fixture's size after the 144 DPI run.
  host_.resize(600, 300);
}

// The host learns where the plot lies from the first paint on, laid out
// with room for the labels (the tick labels of 0 to 100 and of 1 minute,
// the title font's strip on the left and at the bottom), and again when a
// paint moves it; a paint that leaves it in place says nothing.
TEST_F(GraphControlTest, TellsItsHostWhereItsPlotLies) {
  // Handles the posts left from SetUp's paint, so the first rectangle is already recorded.
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  ASSERT_FALSE(host_.plots.empty());
  EXPECT_GT(host_.plots.front().left(), 0) << "the first paint left the labels room";
  d().Put(Dispid::DrawNoSaveData, false);
  d().Invoke<bool>(Dispid::SetRange, 0.0, 60.0, 0.0, 100.0, false);
  // Measured on the control's widget, so the metrics are those of the fonts as the control draws
  // them.
  const QFontMetrics tick(QFont("Arial", 8), w_);
  const QFontMetrics title(QFont("Times New Roman", 12, 700), w_);
  const auto expected = [&](QSize size) {
    // Left: the title strip, the widest Y label "100" and 20 pixels; top: 10; right: half the last
    // X label "01:00.00" and 5 short of the width; bottom: a tick line, the title strip and 10
    // above the height, each minus 1 for the inclusive corner.
    return QRect(QPoint(title.height() + tick.horizontalAdvance("100") + 20, 10),
                 QPoint(size.width() - tick.horizontalAdvance("01:00.00") / 2 - 5 - 1,
                        size.height() - tick.height() - title.height() - 10 - 1));
  };
  // Each resize moves the plot, so a new rectangle must be posted; a second paint at the same size
  // must post nothing.
  for (const QSize size : {QSize(600, 300), QSize(400, 200)}) {
    host_.resize(size);
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return w_->size() == size; }));
    Settle();
    ASSERT_TRUE(ORV::Test::RunUntilIdle());  // the paint's post handled
    ASSERT_FALSE(host_.plots.empty()) << size.width();
    EXPECT_EQ(host_.plots.back(), expected(size)) << size.width();
    const std::size_t told = host_.plots.size();
    Settle();
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_EQ(host_.plots.size(), told) << "the plot stayed where it was";
  }
}

TEST(GraphControlLibrary, RegistersTheControlAndItsPropertyPage) {
  OS::RegistryStore store;
  const Com::ControlFactory finder(store, {kDir});
  // finder searches kDir, so it finds the library before anything is registered.
  const std::string library = finder.FindLibrary(kGraphProgId);
  ASSERT_FALSE(library.empty());
  // With no search list, this factory finds the library only through what registration wrote to
  // the store.
  const Com::ControlFactory registered(store, {});
  ASSERT_EQ(registered.RegisterLibrary(library), Com::S_OK);
  EXPECT_EQ(registered.FindLibrary(kGraphProgId), library);
  EXPECT_EQ(registered.FindLibrary(kGraphPropPageProgId), library);
  // The type information goes with the classes.
  EXPECT_EQ(store.GetString(Com::ControlFactory::TypeLibraryKey(kGraphTypeLibraryId) + "\\1.0\\0\\linux", "", ""),
            library);
  ASSERT_EQ(registered.UnregisterLibrary(library), Com::S_OK);
  // Unregistering removes the type library's key and both ProgIDs' lookups.
  EXPECT_FALSE(store.KeyExists(Com::ControlFactory::TypeLibraryKey(kGraphTypeLibraryId)));
  EXPECT_EQ(registered.FindLibrary(kGraphProgId), "");
  EXPECT_EQ(registered.FindLibrary(kGraphPropPageProgId), "");
}

}  // namespace
}  // namespace ORV::Graph
