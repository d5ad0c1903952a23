// The trace view's commands, axis operations, wheel and keys, marker moves,
// video frames, graph events and context menu; the trace settings editor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "custom_traces/custom_trace_context.h"
#include "tests/views/view_fixture.h"
#include "views/trace_settings.h"

namespace ORV::Views::Test {
namespace {

// Adds a fake main window to the shared view fixture, so a test can inspect what the view posts to
// its frame, which video frames and readouts it asks for and which marker times it requests.
class TraceViewCommandsTest : public ViewFixture {
 protected:
  // Builds a view with the fixture's MakeView and points it at frame_. frame_ is a fixture member,
  // so it outlives the view, which is a local destroyed at the end of each test body.
  std::unique_ptr<CPelmoraView> MakeFramedView() {
    auto view = MakeView();
    view->SetFrame(&frame_);
    return view;
  }
  FakeFrame frame_;
};

// Zooming Y scales the maximum by a single-precision factor and keeps the result only when the
// graph accepts the new range.
TEST_F(TraceViewCommandsTest, ZoomYInSinglePrecisionAndOnlyWhenTheGraphTakesIt) {
  auto view = MakeFramedView();
  view->ShowTrace(11);  // 0..100
  view->ZoomY(1);
  // 1.1 stored as a float is 1.100000023841858. The product is rounded to float again, so the test
  // compares exactly instead of with a tolerance.
  const double out = static_cast<float>(100.0 * 1.100000023841858);
  EXPECT_EQ(view->YMax(), out);
  view->ZoomY(-1);
  // Zooming out multiplies by 0.9, and that product is rounded to float as well.
  EXPECT_EQ(view->YMax(), static_cast<double>(static_cast<float>(out * 0.9)));
  // A minimum above the new maximum keeps the maximum.
  view->SetYRange(95.0, 100.0);
  view->ZoomY(-1);
  // The recorded string is graph call 44 (SetRange), with both X limits as -1 and the Y range 95
  // to 100 left as it was.
  EXPECT_EQ(graph_.calls.back(), "44 R8 -1 R8 -1 R8 95 R8 100 I4 0");
  EXPECT_EQ(view->YMax(), 100.0);
  // A range the graph refuses is not taken.
  graph_.setRangeResult = false;
  // setRangeResult makes the recording graph report failure, and the view then keeps its old
  // maximum of 100.
  view->ZoomY(1);
  EXPECT_EQ(view->YMax(), 100.0);
}

// With automatic range on, the zoom first reads the graph's current Y range back (call 78). The
// recording graph reports 2 to 8, so the new maximum is 8 times the float factor, and automatic
// range is switched off.
TEST_F(TraceViewCommandsTest, ZoomYReadsAnAutomaticRangeBackFirst) {
  auto view = MakeFramedView();
  view->ShowTrace(11);
  view->SetAutoRangeNow(true);
  graph_.calls.clear();
  view->ZoomY(1);
  EXPECT_EQ(graph_.calls.front(), "78 BYREF BYREF");
  EXPECT_FALSE(view->AutoRangeNow());
  EXPECT_DOUBLE_EQ(view->YMin(), 2.0);
  EXPECT_EQ(view->YMax(), static_cast<double>(static_cast<float>(8.0 * 1.100000023841858)));
}

// A shift moves both limits by a tenth of the span. For -995 to -945 the span is 50 and the step
// is 5, so one step down gives -1000 to -950. The next step would give -1005, which is below the
// floor, so it is dropped whole.
TEST_F(TraceViewCommandsTest, ShiftYStopsAtTheFloorAndSeparatesEqualLimits) {
  auto view = MakeFramedView();
  view->ShowTrace(11);
  view->SetYRange(-995.0, -945.0);  // a step of 5
  view->ShiftY(-1);
  EXPECT_DOUBLE_EQ(view->YMin(), -1000.0);
  view->ShiftY(-1);  // would pass -1000: nothing moves
  EXPECT_DOUBLE_EQ(view->YMin(), -1000.0);
  EXPECT_DOUBLE_EQ(view->YMax(), -950.0);
  view->ShiftY(1);
  EXPECT_DOUBLE_EQ(view->YMin(), -995.0);
  view->SetYRange(3.0, 3.0);
  view->ShiftY(1);
  // With equal limits (3 to 3) there is no span to take a tenth of. The graph receives 3 to 3.5,
  // so the limits no longer coincide.
  EXPECT_EQ(graph_.calls.back(), "44 R8 -1 R8 -1 R8 3 R8 3.5 I4 0");
}

// The frame learns each new window length in thousandths of the axis unit. Zooming from 20..80 out
// gives a maximum of 100 and a length of 80000; zooming back in gives 80 and 60000.
TEST_F(TraceViewCommandsTest, ZoomXTellsTheMainWindowTheNewLength) {
  auto view = MakeFramedView();
  view->ShowTrace(11);
  view->SetXRange(20.0, 80.0);
  view->ZoomX(true);
  EXPECT_DOUBLE_EQ(view->XMax(), 100.0);
  ASSERT_EQ(frame_.posts.size(), 1u);
  EXPECT_EQ(frame_.posts[0], (FakeFrame::Post{WM_TRACE_WINDOW_LENGTH, 0, 80000}));
  view->ZoomX(false);
  EXPECT_DOUBLE_EQ(view->XMax(), 80.0);
  EXPECT_EQ(frame_.posts[1].lParam, 60000);
}

// The frame's visible range becomes SetRange (44) with the view's Y range 0 to 100 kept. The
// selection becomes call 61.
TEST_F(TraceViewCommandsTest, TheFrameSetsTheVisibleAndTheSelectedRange) {
  auto view = MakeFramedView();
  view->ShowTrace(11);
  graph_.calls.clear();
  view->SetVisibleRange(30.0, 90.0);
  view->SelectRange(40.0, 50.0);
  EXPECT_EQ(graph_.calls, (std::vector<std::string>{"44 R8 30 R8 90 R8 0 R8 100 I4 0", "61 R8 40 R8 50"}));
  EXPECT_DOUBLE_EQ(view->State().visibleStart, 30.0);
  EXPECT_DOUBLE_EQ(view->State().visibleEnd, 90.0);

  // A range no graph can show (a damaged file's) leaves the view's.
  graph_.calls.clear();
  // Covers an empty range, a reversed range, a NaN start and an infinite end. The test checks that
  // each one makes no graph call and that the stored visible range stays 30 to 90.
  for (const auto& [start, end] : std::vector<std::pair<double, double>>{
           {5.0, 5.0}, {9.0, 2.0}, {std::nan(""), 10.0}, {0.0, std::numeric_limits<double>::infinity()}})
    view->SetVisibleRange(start, end);
  EXPECT_TRUE(graph_.calls.empty());
  EXPECT_DOUBLE_EQ(view->State().visibleStart, 30.0);
  EXPECT_DOUBLE_EQ(view->State().visibleEnd, 90.0);
}

TEST_F(TraceViewCommandsTest, KeysAndWheel) {
  auto view = MakeFramedView();
  view->ShowTrace(11);
  // Empties the posted-message queue that ShowTrace filled, so later posts are not mixed with it.
  posts_->Take();
  // Ctrl + a key posts a navigation code to the view itself.
  struct KeyCase {
    NavigationKey key;
    OS::WPARAM code;
    OS::LPARAM n;
  };
  // Each key maps to a navigation code; Left and Right share code 0 and differ only in the sign of
  // n.
  const KeyCase keys[] = {{NavigationKey::End, 2, 0}, {NavigationKey::Home, 1, 0},  {NavigationKey::Left, 0, -1},
                          {NavigationKey::Up, 3, 0},  {NavigationKey::Right, 0, 1}, {NavigationKey::Down, 4, 0}};
  // Records the messages the view posts to itself, because OnNavigationKey posts rather than
  // acting directly.
  struct Target final : OS::MessageTarget {
    std::vector<FakeFrame::Post> posts;
    bool PostMessage(std::uint32_t m, OS::WPARAM w, OS::LPARAM l) override {
      posts.push_back({m, w, l});
      return true;
    }
  };
  auto target = std::make_shared<Target>();
  // A second view whose self target is the recorder. Its params come from ViewParams, and only the
  // self target is changed.
  CPelmoraView::Params p = ViewParams();
  p.self = target;
  CPelmoraView keyed(p);
  for (const KeyCase& k : keys) keyed.OnNavigationKey(k.key);
  ASSERT_EQ(target->posts.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_EQ(target->posts[i], (FakeFrame::Post{WM_TRACE_NAVIGATE, keys[i].code, keys[i].n}));

  // Scrolling goes on to the main window in window lengths.
  view->OnNavigate(0, -1);
  // The view multiplies the step by the window length, so n = -1 reaches the frame as -60 with the
  // default 60-wide window, while code 2 passes 0 through unchanged.
  view->OnNavigate(2, 0);
  EXPECT_EQ(frame_.posts, (std::vector<FakeFrame::Post>{{WM_TRACE_NAVIGATE, 0, -60}, {WM_TRACE_NAVIGATE, 2, 0}}));
  frame_.posts.clear();

  // With only the first flag set, one notch of +120 scrolls forward one window length (60) and
  // -120 scrolls back.
  view->OnMouseWheel({true, false, false}, 120);
  view->OnMouseWheel({true, false, false}, -120);
  EXPECT_EQ(frame_.posts, (std::vector<FakeFrame::Post>{{WM_TRACE_NAVIGATE, 0, 60}, {WM_TRACE_NAVIGATE, 0, -60}}));
  view->SetYRange(0.0, 100.0);
  view->OnMouseWheel({false, true, false}, 120);  // Ctrl: zoom Y
  // Ctrl zooms Y by the factor 1.1, so 0..100 becomes 0..110.
  EXPECT_NEAR(view->YMax(), 110.0, 1e-4);
  view->OnMouseWheel({false, false, false}, -120);  // plain: shift Y
  // A plain wheel notch of -120 shifts Y down by a tenth of the 110 span, so the minimum becomes
  // -11.
  EXPECT_NEAR(view->YMin(), -11.0, 1e-4);
  view->OnMouseWheel({false, false, true}, 120);  // Alt: zoom X out
  // Alt zooms X out, which takes the maximum to 75.
  EXPECT_DOUBLE_EQ(view->XMax(), 75.0);
}

// A marker added for camera -1 is stored as two entries, one per camera, and this view shows only
// camera 0's entry. A move must therefore also carry along the entry the view does not show.
TEST_F(TraceViewCommandsTest, MovingAMarkerMovesTheMarkerOfTheDraggedAnnotation) {
  data().AddCamera("cam1");
  Record();
  // One marker per camera at the same time (two keys), and another one.
  data().AddMarker("both", 1000, -1);
  data().AddMarker("later", 3000, 0);
  auto view = MakeFramedView();
  view->ShowTrace(11);
  ASSERT_EQ(view->Annotations().size(), 2u);  // camera 0's two markers
  const std::vector<std::uint32_t> before = data().MarkerIds();
  ASSERT_EQ(before.size(), 3u);

  // Annotation 1 is the marker at 3000; the graph posts its new time.
  EXPECT_TRUE(view->OnMoveMarker(1, 5000));
  const std::vector<std::uint32_t> after = data().MarkerIds();
  EXPECT_EQ(after.size(), 3u);
  EXPECT_EQ(std::count(after.begin(), after.end(), 3000u), 0);
  EXPECT_EQ(std::count(after.begin(), after.end(), 5000u), 1);
  EXPECT_TRUE(data().modified);
  EXPECT_EQ(frame_.actionSheetOpened, 1);
  ASSERT_EQ(view->Annotations().size(), 2u);
  EXPECT_EQ(view->Annotations().count(5000u), 1u);

  // An annotation the view does not show changes nothing.
  data().modified = false;
  // There is no annotation at index 7, so the call returns false and neither the data nor the
  // modified flag changes.
  EXPECT_FALSE(view->OnMoveMarker(7, 9000));
  EXPECT_EQ(data().MarkerIds().size(), 3u);
  EXPECT_FALSE(data().modified);
  // Through the graph's message. Annotation 0 is camera 0's copy of the
  // marker at 1000: camera 1's copy, which this view does not show, moves
  // with it.
  EXPECT_TRUE(view->HandleFrameMessage(WM_TRACE_MOVE_MARKER, 0, 1500));
  // The markers are indexed by id, so the checks do not depend on the order in which the data
  // stores them.
  std::map<std::uint32_t, MarkerData2> stored;
  for (std::size_t i = 0; i < data().MarkerCount(); ++i) stored[data().GetMarker(i).id] = data().GetMarker(i);
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored.count(1000) + stored.count(1001), 0u);
  EXPECT_EQ(stored.at(1500).camera, 0u);
  EXPECT_EQ(stored.at(1500).text, "both");
  EXPECT_EQ(stored.at(1501).camera, 1u);
  EXPECT_EQ(stored.at(1501).text, "both");
  EXPECT_EQ(stored.count(5000), 1u);
}

// The frame is the video pane's to pick (one rule for every command and
// camera): the view hands it the clicked time and its camera.
TEST_F(TraceViewCommandsTest, VideoFrameAtTheClickedTime) {
  data().AddCamera("cam1");
  auto view = MakeFramedView();
  view->ShowTrace(4);
  // timeAtPos is the time the recording graph reports for the clicked position. The frame receives
  // that time together with the current camera.
  graph_.timeAtPos = 2.5;
  view->OnCommand(kCmdShowVideoFrame);
  view->OnSelectCamera(1);
  graph_.timeAtPos = 40.04;
  view->OnCommand(kCmdShowVideoFrame);
  EXPECT_EQ(frame_.shownAt, (std::vector<std::pair<int, double>>{{0, 2.5}, {1, 40.04}}));
}

// OnZoneCreated gives camera 0 two zones and camera 1 three.
TEST_F(TraceViewCommandsTest, ChoosingCameraZoneAndKind) {
  data().AddCamera("cam1");
  auto view = MakeFramedView();
  view->OnZoneCreated(2, 0);
  view->OnZoneCreated(3, 1);
  view->OnCommand(kCmdFirstTraceKind + 4);
  EXPECT_EQ(view->TraceCode(), 4);
  // Zone buttons count from 0 while SelectedZone counts from 1, so button 1 selects zone 2.
  view->OnCommand(kCmdFirstZoneButton + 1);
  EXPECT_EQ(view->SelectedZone(0), 2);
  // Switching camera keeps the trace kind, selects zone 1 of the new camera, retitles the document
  // and shows that camera's three zone buttons.
  view->OnCommand(kCmdFirstCamera + 1);
  EXPECT_EQ(view->CurrentCamera(), 1);
  EXPECT_EQ(view->TraceCode(), 4);
  EXPECT_EQ(view->SelectedZone(1), 1);
  EXPECT_EQ(view->Document().Title(), "Camera 2:Zone 1:Outer Diameter");
  EXPECT_EQ(view->ZoneButtonState().shown, 3);
  // A command the view does not know returns false.
  EXPECT_FALSE(view->OnCommand(12345));
}

// The command writes autoRange into the document's stored settings for the kind, not only into the
// view.
TEST_F(TraceViewCommandsTest, AutoRangeNowTurnsTheKindsAutomaticRangeOn) {
  auto view = MakeFramedView();
  view->ShowTrace(12);
  EXPECT_FALSE(view->UseAutoRange());
  view->OnCommand(kCmdAutoRangeNow);
  EXPECT_TRUE(view->UseAutoRange());
  std::string unit;
  EXPECT_TRUE(view->Document().ReadTraceSettings(12, unit).autoRange);
}

TEST_F(TraceViewCommandsTest, GraphEvents) {
  auto view = MakeFramedView();
  const Com::Variant position[] = {Com::Variant(3724.4), Com::Variant(12.34)};
  // Before a trace is shown, the cursor readout stays empty.
  view->OnGraphEvent(Graph::EventId::CursorPosition, position);
  EXPECT_EQ(frame_.readout, "");  // no trace shown
  view->ShowTrace(11);
  view->OnGraphEvent(Graph::EventId::CursorPosition, position);
  // 3724.4 seconds is 1 h 2 min 4 s, and the value is printed to one decimal, so 12.34 shows as
  // 12.3.
  EXPECT_EQ(frame_.readout, "(1:02:04 , 12.3)");
  const Com::Variant range[] = {Com::Variant(5.0), Com::Variant(9.0)};
  view->OnGraphEvent(Graph::EventId::OnSelectTrace, range);
  EXPECT_EQ(frame_.selected, (std::pair<double, double>{5.0, 9.0}));
  const Com::Variant click[] = {Com::Variant(7.5)};
  // A double click asks the frame for a marker at the clicked time.
  view->OnGraphEvent(Graph::EventId::LButtonDBLClick, click);
  EXPECT_EQ(frame_.markerTimes, (std::vector<double>{7.5}));
}

// "Add" while collecting takes the clock's time, not the graph's right edge
// (which lies at the end of the window while the data are shorter).
TEST_F(TraceViewCommandsTest, AddAsksForAMarkerAtTheClocksTimeOnlyWhileTheRecordCollects) {
  // Asking for a marker at the clock's time requires both a shown trace and a record that is
  // collecting.
  auto view = MakeFramedView();
  Record();
  view->OnExperimentStarted(clock_.Now());
  tick_.Advance(2345);
  EXPECT_FALSE(view->AskMarkerAtClockTime()) << "no trace shown";
  view->ShowTrace(11);
  EXPECT_TRUE(view->AskMarkerAtClockTime());
  ASSERT_EQ(frame_.markerTimes.size(), 1u);
  EXPECT_DOUBLE_EQ(frame_.markerTimes[0], 2.3455);
  // Switching the data to file mode ends the collection, so the request is refused and no time is
  // added.
  data().mode = kModeFile;
  EXPECT_FALSE(view->AskMarkerAtClockTime()) << "no collection";
  EXPECT_EQ(frame_.markerTimes.size(), 1u);
}

TEST_F(TraceViewCommandsTest, ContextMenu) {
  data().AddCamera("cam1");
  // Without a flow meter, the menu entry for kind 14 is disabled.
  devices_.flowMeter = false;
  auto view = MakeFramedView();
  view->OnZoneCreated(2, 0);
  view->ShowTrace(4);
  // 65.25 seconds is printed as 01:05.25 in the video-frame entry.
  const std::vector<MenuItem> menu = view->ContextMenu(65.25);
  // An absent command comes back as an item with command -1, so the checks need no separate search
  // for presence.
  const auto find = [&](int command) {
    for (const MenuItem& m : menu)
      if (m.command == command) return m;
    return MenuItem{"", -1};
  };
  EXPECT_EQ(menu.front().text, "Enable auto range");
  EXPECT_EQ(find(kCmdShowVideoFrame).text, "Show frame at time 01:05.25");
  EXPECT_TRUE(find(kCmdFirstCamera).checked);
  EXPECT_EQ(find(kCmdFirstCamera + 1).text, "Camera 2");
  EXPECT_TRUE(find(kCmdFirstZone).checked);
  EXPECT_EQ(find(kCmdFirstZone + 1).text, "Zone 2");
  // Camera 0 has two zones, so no third zone entry exists.
  EXPECT_EQ(find(kCmdFirstZone + 2).command, -1);
  EXPECT_TRUE(find(kCmdFirstTraceKind + 4).checked);
  EXPECT_FALSE(find(kCmdFirstTraceKind + 14).enabled);  // no flow meter
  EXPECT_TRUE(find(kCmdFirstTraceKind + 11).enabled);
  EXPECT_TRUE(find(kCmdFirstTraceKind + 0).enabled);
}

// The kind menu lists the experiment's custom traces in their order, those
// an opened file defines among them, and each one's command shows it.
TEST_F(TraceViewCommandsTest, TheKindMenuListsTheExperimentsCustomTracesAndEachCommandShowsItsTrace) {
  // Registers a definition as one of the experiment's own custom traces and returns the trace code
  // it was given.
  const auto add = [&](const char* name) {
    auto definition = std::make_shared<Traces::CustomTraces>();
    definition->Name = name;
    definition->Code = "return P1";
    return data().AddOwnCustomTrace(definition);
  };
  const std::int32_t first = add("From the file");
  const std::int32_t second = add("Also from the file");
  auto view = MakeFramedView();
  // Keeps only the entries whose commands fall in the custom-trace command range, in menu order.
  const auto customItems = [&] {
    std::vector<MenuItem> items;
    for (const MenuItem& m : view->ContextMenu(1.0))
      if (m.command >= kCmdFirstCustomTrace && m.command <= kCmdLastCustomTrace) items.push_back(m);
    return items;
  };
  std::vector<MenuItem> items = customItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].text, "From the file");
  EXPECT_EQ(items[1].text, "Also from the file");
  // A custom trace's command shows that trace and sets the document's trace name. The menu built
  // afterwards checks the entry for that trace.
  ASSERT_TRUE(view->OnCommand(items[1].command));
  EXPECT_EQ(view->TraceCode(), second);
  EXPECT_EQ(view->Document().TraceName(), "Also from the file");
  items = customItems();
  EXPECT_FALSE(items[0].checked);
  EXPECT_TRUE(items[1].checked);
  ASSERT_TRUE(view->OnCommand(items[0].command));
  EXPECT_EQ(view->TraceCode(), first);
}

// ---- the trace settings editor ----

class TraceSettingsEditorTest : public ViewFixture {
 protected:
  CPelmoraDoc doc_{registry_, 5, ProgramText};
};

TEST_F(TraceSettingsEditorTest, LimitsAreCheckedAndStored) {
  doc_.SetTraceKind(11);
  TraceSettingsEditor editor(doc_, {}, 0, ProgramText);
  // The editor lists 21 kinds and preselects the document's current kind, 11.
  EXPECT_EQ(editor.Rows().size(), 21u);
  EXPECT_EQ(editor.Rows()[static_cast<std::size_t>(editor.Selected())].code, 11);
  EXPECT_EQ(editor.Current().unit, "mmHg");
  TraceSettingsEditor::Fields f = editor.Current();
  // A range the view cannot draw: the minimum above the maximum, or both
  // the same.
  std::string unit;
  using Outcome = TraceSettingsEditor::Outcome;
  // A minimum above the maximum, or a minimum equal to it, is refused as not drawable, and the
  // stored maximum stays 100.
  for (const auto& [minimum, maximum] : {std::pair{"11", "10"}, std::pair{"60", "60"}, std::pair{"100", "0"}}) {
    f.minimum = minimum;
    f.maximum = maximum;
    EXPECT_EQ(editor.Accept(f), Outcome::RangeNotDrawable) << minimum << " to " << maximum;
    EXPECT_EQ(doc_.ReadTraceSettings(11, unit).maximum, 100) << "nothing stored";
  }
  f.minimum = "10";
  // "11,0" is taken as 11, as the stored settings show. The vertical label count stays 5 because
  // that field is unchanged.
  f.maximum = "11,0";
  f.horizontalLabels = "8";
  f.autoRange = true;
  EXPECT_EQ(editor.Accept(f), Outcome::Stored);
  EXPECT_EQ(doc_.ReadTraceSettings(11, unit), (TraceSettings{10, 11, 8, 5, true, true}));
}

// Each box is read whole as typed ("0,5" was 5, "12,5" 125, "a" 0): a text
// that is no value the box takes stores nothing and names the box.
TEST_F(TraceSettingsEditorTest, ABoxThatHoldsNoValueItTakesStoresNothing) {
  doc_.SetTraceKind(11);
  TraceSettingsEditor editor(doc_, {}, 0, ProgramText);
  using Box = TraceSettingsEditor::Box;
  const struct {
    // A pointer to a Fields member, so that one loop can put bad text into any box.
    std::string TraceSettingsEditor::Fields::*field;
    const char* text;
    Box refused;
  } cases[] = {
      {&TraceSettingsEditor::Fields::minimum, "0,5", Box::Minimum},
      {&TraceSettingsEditor::Fields::maximum, "12,5", Box::Maximum},
      {&TraceSettingsEditor::Fields::maximum, "11x", Box::Maximum},
      {&TraceSettingsEditor::Fields::maximum, "99999999999", Box::Maximum},
      {&TraceSettingsEditor::Fields::horizontalLabels, "3,5", Box::HorizontalLabels},
      {&TraceSettingsEditor::Fields::horizontalLabels, "", Box::HorizontalLabels},
      {&TraceSettingsEditor::Fields::verticalLabels, "a", Box::VerticalLabels},
      {&TraceSettingsEditor::Fields::verticalLabels, "0", Box::VerticalLabels},
      {&TraceSettingsEditor::Fields::verticalLabels, "101", Box::VerticalLabels},
  };
  std::string unit;
  const TraceSettings before = doc_.ReadTraceSettings(11, unit);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TraceSettingsEditor::Fields f = editor.Current();
    // Each case starts from the editor's current fields and changes only one box.
    f.*c.field = c.text;
    EXPECT_EQ(editor.Accept(f), TraceSettingsEditor::Outcome::NotTaken);
    // The editor reports the refused box and keeps the exact text that was typed.
    EXPECT_EQ(editor.Refused().box, c.refused);
    EXPECT_EQ(editor.Refused().text, c.text);
    EXPECT_EQ(doc_.ReadTraceSettings(11, unit), before) << "nothing stored";
  }
  // Name gives the wording used for a box in the message shown to the user.
  EXPECT_EQ(TraceSettingsEditor::Name(Box::Minimum), "The minimum");
}

TEST_F(TraceSettingsEditorTest, AnInterfaceWithoutSomeChannelsLeavesTheirKindsOut) {
  // These settings are written before the editor opens, so selecting the mean pressure row must
  // load them.
  doc_.WriteTraceSettings(13, TraceSettings{5, 45, 7, 3, false, false});
  // Kind 0 is None, whose fields are empty and cannot be edited.
  doc_.SetTraceKind(0);
  TraceSettingsEditor editor(doc_, {}, kInterfaceWithoutOutletFlowForce, ProgramText);
  std::vector<std::int32_t> codes;
  for (const auto& r : editor.Rows()) codes.push_back(r.code);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 12), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 14), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 17), 0);
  // Leaving out kinds 12, 14 and 17 drops the list from 21 rows to 18.
  EXPECT_EQ(codes.size(), 18u);
  // "None": emptied and locked.
  EXPECT_FALSE(editor.Current().editable);
  EXPECT_EQ(editor.Current().minimum, "");
  EXPECT_EQ(editor.Current().unit, "");
  int mean = -1;
  for (std::size_t i = 0; i < editor.Rows().size(); ++i)
    if (editor.Rows()[i].name == "Mean Pressure") mean = static_cast<int>(i);
  const auto& f = editor.Select(mean);
  EXPECT_TRUE(f.editable);
  EXPECT_EQ(f.minimum, "5");
  EXPECT_EQ(f.maximum, "45");
  EXPECT_EQ(f.horizontalLabels, "7");
  EXPECT_FALSE(f.showUnit);

  // An interface that only lacks force leaves out a single row, giving 20.
  TraceSettingsEditor forceless(doc_, {}, kInterfaceWithoutForce, ProgramText);
  EXPECT_EQ(forceless.Rows().size(), 20u);
}

TEST_F(TraceSettingsEditorTest, ACustomTraceKeepsItsSettingsInItsDefinition) {
  auto trace = std::make_shared<Traces::CustomTracesWithLuaContext>();
  auto definition = std::make_shared<Traces::CustomTraces>();
  definition->Name = "Tone";
  definition->MaximumLimit = 100;
  definition->HorizontalLabels = 10;
  definition->VerticalLabels = 5;
  definition->UnitType = 2;
  trace->SetTrace(definition);
  // The document shows kind 4 until the custom trace's row is accepted.
  doc_.SetTraceKind(4);
  // The row carries the label the trace is offered under, its name without one.
  EXPECT_EQ(TraceSettingsEditor(doc_, {{221, trace, "Tone (2)"}}, 0, ProgramText).Rows().back().name, "Tone (2)");
  TraceSettingsEditor editor(doc_, {{220, trace, {}}}, 0, ProgramText);
  ASSERT_EQ(editor.Rows().back().name, "Tone");
  const auto& loaded = editor.Select(static_cast<int>(editor.Rows().size()) - 1);
  // UnitType 2 is shown as mmHg.
  EXPECT_EQ(loaded.unit, "mmHg");
  TraceSettingsEditor::Fields f = loaded;
  f.minimum = "-5";
  f.maximum = "20";
  // Accepting writes the limits into the trace's definition and makes the document show that trace
  // under its code, its source and its name.
  ASSERT_EQ(editor.Accept(f), TraceSettingsEditor::Outcome::Stored);
  EXPECT_EQ(definition->MinimumLimit, -5);
  EXPECT_EQ(definition->MaximumLimit, 20);
  EXPECT_EQ(doc_.TraceCode(), 220);
  EXPECT_EQ(doc_.TraceSource(), trace);
  EXPECT_EQ(doc_.Title(), "Tone");
}

}  // namespace
}  // namespace ORV::Views::Test
