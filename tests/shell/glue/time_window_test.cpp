// The main frame's time window against fake views and a fake frame: zoom,
// the span and time-position edits, the slider and the two messages.
#include "shell/glue/time_window.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/base/time_text.h"
#include "core/experiment/experiment_data.h"
#include "tests/core/experiment/experiment_fixture.h"
#include "tests/shell/glue/glue_fakes.h"

namespace ORV::Shell::Test {
namespace {

// Members are built in declaration order, so glueHost_ exists before glue_ takes it, and host_ and
// span_ exist before window_. The window writes the span back into span_, which the tests read
// after each command.
class TimeWindowTest : public ORV::Test::ExperimentFixture {
 protected:
  void SetUp() override {
    // main_ is registered first; the tests read it as the main view whose start drives the slider
    // and the edits.
    glue_.RegisterView(main_);
    glue_.RegisterView(other_);
  }
  // The main view shows start..end.
  void ShowWindow(double start, double end) {
    main_.xStart = start;
    main_.xEnd = end;
  }
  FakeGlueHost glueHost_;
  TraceGlue glue_{data(), glueHost_, Text};
  FakeView main_, other_;
  FakeTimeHost host_;
  std::int32_t span_ = 20;
  TraceTimeWindow window_{glue_, host_, span_};
};

// Zoom in keeps six eighths of the window, so it is enabled only when that is at least one second:
// 0..2 keeps 1.5 and 5..6.5 keeps 1.125, while 0..1 keeps 0.75 and 5..5.5 keeps 0.375.
TEST_F(TimeWindowTest, ZoomInNeedsAWindowThatStaysAtLeastOneSecond) {
  struct Case {
    double start, end;
    bool enabled;
  } cases[] = {{0, 1, false}, {0, 2, true}, {5, 5.5, false}, {5, 6.5, true}, {10, 10, false}};
  for (const Case& c : cases) {
    ShowWindow(c.start, c.end);
    EXPECT_EQ(window_.CanZoomIn(), c.enabled) << c.start << ".." << c.end;
    // Called in every case: when disabled it must leave the history empty, and the loop below
    // unwinds it so each case starts with none.
    window_.OnZoomIn();
    EXPECT_EQ(window_.History().size(), c.enabled ? 1u : 0u);
    while (window_.CanZoomOut()) window_.OnZoomOut();
  }
  // With no views registered there is no window to zoom, so zoom in is off.
  glue_.UnregisterView(main_);
  glue_.UnregisterView(other_);
  EXPECT_FALSE(window_.CanZoomIn());
}

TEST_F(TimeWindowTest, ThreeZoomInsAndThreeZoomOutsRestoreTheFirstWindow) {
  ShowWindow(100.0, 119.4);
  other_.selectAll = true;
  window_.OnZoomIn();
  // The middle six eighths of 100..120, from the whole second of its start.
  EXPECT_EQ(main_.xStart, 102.0);
  EXPECT_EQ(main_.xEnd, 117.0);
  EXPECT_EQ(span_, 15);
  // The span edit shows 15 seconds and the position edit shows the new start, 102 seconds, as
  // 1:42.
  EXPECT_EQ(host_.edits[ID_SCALETIME_EDIT_TIME], "15");
  EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], "1:42");
  EXPECT_EQ(host_.navSpan, 15);
  // other_ has selectAll set; its third dispatch call is SelectTrace with -1, -1.
  EXPECT_EQ(other_.graph.calls.at(2), (Call{Graph::Dispid::SelectTrace, {-1.0, -1.0}})) << "the selection is cleared";
  window_.OnZoomIn();
  window_.OnZoomIn();
  // Each zoom in pushes one history entry; after three the window is 8 seconds wide.
  EXPECT_EQ(main_.xEnd - main_.xStart, 8.0);
  EXPECT_EQ(window_.History().size(), 3u);

  for (int i = 0; i < 3; ++i) window_.OnZoomOut();
  // Zoom out pops the history, so the views return to 100..120 rather than the 119.4 first shown,
  // and other_ moves with main_.
  EXPECT_EQ(main_.xStart, 100.0);
  EXPECT_EQ(main_.xEnd, 120.0);
  EXPECT_EQ(other_.xEnd, 120.0);
  EXPECT_EQ(span_, 20);
  EXPECT_EQ(host_.edits[ID_SCALETIME_EDIT_TIME], "20");
  EXPECT_FALSE(window_.CanZoomOut());
  window_.OnZoomOut();  // nothing left: nothing happens
  EXPECT_EQ(main_.xStart, 100.0);
}

// Accepted spans above the recording length are cut to it, 3600 to 1800 shown as 30:00; with
// length 0 nothing is cut. Refused text keeps span_ and main_.span at 20, stays in the edit as
// typed, and is reported once as The time span with least value 1.
TEST_F(TimeWindowTest, SpanCommandCutsToTheRecordingAndRefusesWhatIsNoSpan) {
  struct Case {
    const char* text;
    std::uint32_t length;
    bool refused;
    int span;
    const char* shown;
  } cases[] = {
      {"1:00:00", 1800, false, 1800, "30:00"},  // cut to the recording, and shown
      {"1:00:00", 0, false, 3600, "1:00:00"},   // no recording: nothing is cut
      {"45", 1800, false, 45, "45"},
      {"1:2x", 1800, true, 20, "1:2x"},
      {"0", 1800, true, 20, "0"},
      {"-5", 1800, true, 20, "-5"},
      {"", 1800, true, 20, ""},
      {"12.5", 1800, true, 20, "12.5"},  // whole seconds only: never 125 or 12
      {"12,5", 1800, true, 20, "12,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    span_ = 20;
    main_.span = 20;
    host_.refusals.clear();
    // Set to -1 so a refused case can show the navigation span was never written.
    host_.navSpan = -1;
    host_.length = c.length;
    host_.edits[ID_SCALETIME_EDIT_TIME] = c.text;
    window_.OnSpan();
    using Refusal = FakeTimeHost::Refusal;
    const std::vector<Refusal> refused = {{"The time span", 1.0, c.text}};
    EXPECT_EQ(host_.refusals, c.refused ? refused : std::vector<Refusal>{});
    EXPECT_EQ(span_, c.span);
    EXPECT_EQ(main_.span, c.span);
    EXPECT_EQ(host_.edits[ID_SCALETIME_EDIT_TIME], c.shown);
    if (!c.refused) {
      EXPECT_EQ(host_.navSpan, c.span);
      EXPECT_EQ(host_.slider.page, c.span);
    } else {
      EXPECT_EQ(host_.navSpan, -1);
    }
  }
}

// A position above the recording length is cut to it, 2400 to 1800; the views then show
// position..position+span_, and the video is moved only while an opened experiment is shown.
TEST_F(TimeWindowTest, TimePositionIsCutToTheRecordingAndMovesViewsSliderAndVideo) {
  struct Case {
    const char* text;
    std::uint32_t length;
    bool opened;
    double position;
    const char* shown;
    int slider;
  } cases[] = {
      {"40:00", 1800, true, 1800, "30:00", 1800},  // cut to the recording
      {"10:00", 1800, false, 600, "10:00", 600},   // live: the video panes stay
      {"0", 1800, true, 0, "0", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    host_.length = c.length;
    // Resetting the slider with this case's length lets the position be cut to it; opened is set
    // only afterwards.
    window_.ResetSlider();
    host_.opened = c.opened;
    host_.videoAt.clear();
    host_.edits[ID_TIMESPAN_EDIT] = c.text;
    window_.OnTimePosition();
    EXPECT_TRUE(host_.refusals.empty());
    EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], c.shown);
    EXPECT_EQ(host_.slider.position, c.slider);
    EXPECT_EQ(main_.xStart, c.position);
    EXPECT_EQ(other_.xEnd, c.position + span_);
    EXPECT_EQ(host_.videoAt, c.opened ? std::vector<double>{c.position} : std::vector<double>{});
    if (c.opened) {
      EXPECT_EQ(host_.navPosition, static_cast<int>(c.position));
    }
  }
  // With no recording a position is never cut.
  host_.length = 0;
  // With length 0, 7200 seconds is taken as typed.
  host_.edits[ID_TIMESPAN_EDIT] = "2:00:00";
  window_.OnTimePosition();
  EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], "2:00:00");
  EXPECT_EQ(main_.xStart, 7200.0);
}

// A position that is no time is refused with a word, and nothing moves: the
// views, the slider and the video stay where they were (never at 0).
TEST_F(TimeWindowTest, APositionThatIsNoTimeIsRefusedAndMovesNothing) {
  // A first valid position of 300 seconds makes any move to 0 after a refusal visible.
  host_.length = 1800;
  window_.ResetSlider();
  host_.opened = true;
  host_.edits[ID_TIMESPAN_EDIT] = "5:00";
  window_.OnTimePosition();
  ASSERT_EQ(main_.xStart, 300.0);
  for (const char* text : {"abc", "1,5", "1.5", "-30", "", "1:2:3:4", "5:00x"}) {
    SCOPED_TRACE(text);
    host_.refusals.clear();
    host_.videoAt.clear();
    host_.navPosition = -1;
    host_.edits[ID_TIMESPAN_EDIT] = text;
    window_.OnTimePosition();
    using Refusal = FakeTimeHost::Refusal;
    // The position box reports least value 0, against 1 for the span box.
    EXPECT_EQ(host_.refusals, (std::vector<Refusal>{{"The position", 0.0, text}}));
    EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], text) << "the text stays as typed";
    EXPECT_EQ(main_.xStart, 300.0);
    EXPECT_EQ(other_.xStart, 300.0);
    EXPECT_EQ(host_.slider.position, 300);
    EXPECT_TRUE(host_.videoAt.empty());
    EXPECT_EQ(host_.navPosition, -1);
  }
}

// The cases show origin 1 counts from the start, 0 from the current position and 2 from the
// recording's end, all cut to 0..100: from 100, origin 2 with -5 gives 95, and 1000 from the
// current position stops at 100. An origin of 7 ends at 0, and the LPARAM extremes land on 0 and
// 100.
TEST_F(TimeWindowTest, PositionMessageMovesFromTheOriginItNames) {
  host_.length = 100;
  window_.ResetSlider();
  host_.opened = true;
  struct Case {
    OS::WPARAM origin;
    OS::LPARAM delta;
    int position;
  } cases[] = {{1, 50, 50},
               {0, 10, 60},
               {0, -15, 45},
               {2, -5, 95},
               {1, -5, 0},
               {0, 1000, 100},
               {7, 30, 0},
               {2, 0, 100},
               {0, std::numeric_limits<OS::LPARAM>::min(), 0},
               {2, std::numeric_limits<OS::LPARAM>::max(), 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.origin) + " " + std::to_string(c.delta));
    EXPECT_TRUE(window_.HandleMessage(WM_TIME_POSITION, c.origin, c.delta));
    EXPECT_EQ(window_.Slider().position, c.position);
    EXPECT_EQ(host_.slider.position, c.position);
    EXPECT_EQ(main_.xStart, c.position);
    // The views keep the 20-second span held in span_.
    EXPECT_EQ(main_.xEnd, c.position + 20);
    EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], FormatTimeSeconds(static_cast<std::uint32_t>(c.position)));
    EXPECT_EQ(host_.navPosition, c.position);
    EXPECT_EQ(host_.videoAt.back(), c.position);
  }
  // Any other message id is not handled and returns false.
  EXPECT_FALSE(window_.HandleMessage(0x7FD, 0, 0));
}

// Milliseconds are rounded to the nearest second, 29600 and 30499 to 30 and 1500 to 2; 400 rounds
// to 0 and, like negatives and the LPARAM minimum, is refused with span_ left at 20.
TEST_F(TimeWindowTest, SpanMessageRoundsToWholeSecondsAndRunsTheSpanCommand) {
  struct Case {
    OS::LPARAM ms;
    int span;
    bool refused;
  } cases[] = {{29600, 30, false}, {30499, 30, false}, {1500, 2, false},
               {400, 20, true},    {-3000, 20, true},  {std::numeric_limits<OS::LPARAM>::min(), 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    span_ = 20;
    host_.refusals.clear();
    EXPECT_TRUE(window_.HandleMessage(WM_TIME_SPAN, 0, c.ms));
    EXPECT_EQ(span_, c.span);
    EXPECT_EQ(main_.span, c.refused ? main_.span : c.span);
    EXPECT_EQ(host_.refusals.size(), c.refused ? 1u : 0u);
  }
}

TEST_F(TimeWindowTest, SliderResetCoversTheRecordingAndCutsALongerSpan) {
  span_ = 60;
  host_.length = 45;
  window_.ResetSlider();
  EXPECT_EQ(span_, 45);
  EXPECT_EQ(host_.edits[ID_SCALETIME_EDIT_TIME], "45");
  // Read by the values here and below, the slider's second field is the recording length, the
  // third the span and the last the position.
  EXPECT_EQ(host_.slider, (TimeSlider{0, 45, 45, 0}));
  EXPECT_EQ(main_.xStart, 0.0);
  EXPECT_EQ(main_.xEnd, 45.0);
  EXPECT_EQ(host_.navLength, 45);
  EXPECT_EQ(host_.navSpan, 45);
  EXPECT_EQ(host_.navPosition, 0);
  EXPECT_EQ(host_.statusInvalidated, 1);

  host_.edits.clear();
  span_ = 60;
  // With no recording the span stays 60, no edit is written and the slider's length is 0.
  host_.length = 0;
  window_.ResetSlider();
  EXPECT_EQ(span_, 60);
  EXPECT_TRUE(host_.edits.empty());
  EXPECT_EQ(host_.slider, (TimeSlider{0, 0, 60, 0}));
}

// An opened experiment's windows show the ranges its file holds, each its
// own: the slider, the position edit and the navigation follow the main
// view's start, and no view moves.
TEST_F(TimeWindowTest, AnOpenedExperimentKeepsItsWindowsRanges) {
  // Nothing moves the views: the main view's start 6.109 only sets the slider, the position edit
  // and the navigation to 6 whole seconds, while the span stays 20.
  host_.length = 45;
  ShowWindow(6.109, 14.109);
  other_.xStart = 0.0;
  other_.xEnd = 10.0;
  window_.ShowOpenedExperiment();
  EXPECT_EQ(main_.xStart, 6.109);
  EXPECT_EQ(main_.xEnd, 14.109);
  EXPECT_EQ(other_.xStart, 0.0);
  EXPECT_EQ(other_.xEnd, 10.0);
  EXPECT_EQ(host_.slider, (TimeSlider{0, 45, 20, 6}));
  EXPECT_EQ(host_.edits[ID_TIMESPAN_EDIT], "6");
  EXPECT_EQ(host_.navPosition, 6);
  EXPECT_EQ(host_.navLength, 45);
  EXPECT_EQ(host_.statusInvalidated, 1);

  // A start past the recording puts the slider at its end; without a view
  // the slider is reset and the views would start at 0.
  ShowWindow(60.0, 80.0);
  window_.ShowOpenedExperiment();
  EXPECT_EQ(host_.slider.position, 45);
  EXPECT_EQ(main_.xStart, 60.0);
  glue_.UnregisterView(main_);
  glue_.UnregisterView(other_);
  window_.ShowOpenedExperiment();
  EXPECT_EQ(host_.slider, (TimeSlider{0, 45, 20, 0}));
}

// Expand needs a selection of at least one second: 0.5 seconds, an empty one and -1, -1 leave it
// off. The loop leaves 10.2..15.7 selected for OnExpandView.
TEST_F(TimeWindowTest, ExpandViewShowsTheSelectionAndZoomOutReturns) {
  ShowWindow(0.0, 60.0);
  struct Case {
    double start, stop;
    bool enabled;
  } cases[] = {{10.0, 10.5, false}, {0.0, 0.0, false}, {-1.0, -1.0, false}, {10.2, 15.7, true}};
  for (const Case& c : cases) {
    glue_.SelectTraceRange(&main_, c.start, c.stop);
    EXPECT_EQ(window_.CanExpandView(), c.enabled) << c.start << ".." << c.stop;
  }
  window_.OnExpandView();
  EXPECT_EQ(main_.xStart, 10.0);  // whole seconds from the selection's start
  EXPECT_EQ(main_.xEnd, 16.0);    // and its length raised to whole seconds
  EXPECT_EQ(span_, 6);
  EXPECT_FALSE(glue_.Selection().Exists()) << "the selection is cleared";
  EXPECT_FALSE(window_.CanExpandView());
  // Expanding pushed the previous window, so zoom out returns to 0..60.
  window_.OnZoomOut();
  EXPECT_EQ(main_.xStart, 0.0);
  EXPECT_EQ(main_.xEnd, 60.0);

  glue_.UnregisterView(main_);
  glue_.UnregisterView(other_);
  EXPECT_FALSE(window_.CanExpandView());
}

}  // namespace
}  // namespace ORV::Shell::Test
