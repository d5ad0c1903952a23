// The time window on the program's ribbon: the edits and the slider are the
// ribbon's elements, the commands run through the router under their update
// rules, and a refused span is told in a message box.
#include "shell/glue/ui/ribbon_time_window.h"

#include <gtest/gtest.h>

#include "core/experiment/experiment_data.h"
#include "platform/ui/command_router.h"
#include "platform/ui/message_box.h"
#include "platform/ui/ribbon_model.h"
#include "tests/shell/glue/glue_fakes.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"

namespace ORV::Shell::Test {
namespace {

// Fixture for the ribbon's time-window commands. Members are built in declaration order, so span_
// must stay above window_, which is bound to it, and glue_ and host_ must stay above window_ too.
class RibbonTimeWindowTest : public testing::Test {
 protected:
  // The ribbon is loaded first so FindByID finds its elements, and the view is registered before
  // the commands so their update rules see a view.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(ribbon_.LoadProgramRibbon(&error)) << error;
    experiment_.mode = kModeFile;
    experiment_.startTick = 5000;
    // Ticks count milliseconds: 1,800,000 ticks past the start are 1800 s. That is the slider's
    // range maximum and the cap on the span in the first test.
    experiment_.stopTick = 5000 + 1800 * 1000;  // 30 minutes recorded
    glue_.RegisterView(view_);
    RegisterTimeWindowCommands(router_, ribbon_, window_, glue_, experiment_);
  }
  void Type(std::uint32_t id, const std::string& text) { ribbon_.FindByID<UI::RibbonEdit>(id)->SetEditText(text); }
  std::string Shown(std::uint32_t id) { return ribbon_.FindByID<UI::RibbonEdit>(id)->GetEditText(); }

  ORV::Test::SandboxedHome home_;
  ORV::Test::MemoryEventLog log_;
  UI::RibbonModel ribbon_;
  UI::CommandRouter router_;
  ExperimentData experiment_{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  FakeGlueHost glueHost_;
  TraceGlue glue_{experiment_, glueHost_, Text};
  FakeView view_;
  std::vector<double> videoAt_;
  // The first frame part records each position the video is sent to, so a test can check whether
  // the video followed a command or stayed.
  RibbonTimeWindowHost host_{ribbon_, experiment_, nullptr,
                             TimeWindowFrameParts{[this](double s) { videoAt_.push_back(s); }, {}, {}, {}, {}}};
  // Starts at 20 and is written by window_ whenever a span is taken.
  std::int32_t span_ = 20;
  TraceTimeWindow window_{glue_, host_, span_};
};

TEST_F(RibbonTimeWindowTest, SpanEditIsCutToTheRecordingAndRefusesNoSpan) {
  window_.ResetSlider();
  EXPECT_EQ(ribbon_.FindByID<UI::RibbonSlider>(ID_TIMESPAN_SLIDER)->GetRangeMax(), 1800);
  // "1:00:00" is 3600 s, above the recording's 1800 s. The span taken is therefore 1800, and the
  // edit shows it again as "30:00" in m:ss.
  Type(ID_SCALETIME_EDIT_TIME, "1:00:00");
  ASSERT_TRUE(router_.Execute(ID_SCALETIME_EDIT_TIME));
  EXPECT_EQ(span_, 1800);
  EXPECT_EQ(Shown(ID_SCALETIME_EDIT_TIME), "30:00");
  EXPECT_EQ(ribbon_.FindByID<UI::RibbonSlider>(ID_TIMESPAN_SLIDER)->GetPageSize(), 1800);

  // The boxes are scripted only after the accepted entry, so they count just the two refusals.
  UI::ScriptedMessageBoxes boxes;
  Type(ID_SCALETIME_EDIT_TIME, "0");
  router_.Execute(ID_SCALETIME_EDIT_TIME);
  Type(ID_SCALETIME_EDIT_TIME, "12,5");
  router_.Execute(ID_SCALETIME_EDIT_TIME);
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text,
            "The time span takes a time of 1 s or more, in whole seconds (s, m:ss or h:mm:ss), not \"0\".");
  EXPECT_EQ(boxes.Shown()[1].text,
            "The time span takes a time of 1 s or more, in whole seconds (s, m:ss or h:mm:ss), not \"12,5\".");
  EXPECT_EQ(boxes.Shown()[1].caption, "Entered value not taken");
  // Both refusals leave the span at the earlier 1800.
  EXPECT_EQ(span_, 1800);
  // The ribbon's edits are number boxes: the bar watches what is typed.
  EXPECT_TRUE(ribbon_.FindByID<UI::RibbonEdit>(ID_SCALETIME_EDIT_TIME)->GetNumberBox().has_value());
  EXPECT_TRUE(ribbon_.FindByID<UI::RibbonEdit>(ID_TIMESPAN_EDIT)->GetNumberBox().has_value());
}

TEST_F(RibbonTimeWindowTest, APositionThatIsNoTimeIsRefusedAndTheViewsStay) {
  window_.ResetSlider();
  glue_.SetLiveTrace(false);
  Type(ID_TIMESPAN_EDIT, "10:00");
  ASSERT_TRUE(router_.Execute(ID_TIMESPAN_EDIT));
  // "10:00" is 600 s, and the view's start moves to 600.
  ASSERT_EQ(view_.xStart, 600.0);
  UI::ScriptedMessageBoxes boxes;
  for (const char* text : {"abc", "1,5"}) {
    Type(ID_TIMESPAN_EDIT, text);
    // Execute still returns true for refused text; the refusal shows only as a message box.
    ASSERT_TRUE(router_.Execute(ID_TIMESPAN_EDIT));
    EXPECT_EQ(view_.xStart, 600.0) << text << ": the views stay";
  }
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[0].text, "The position takes a time in whole seconds (s, m:ss or h:mm:ss), not \"abc\".");
  EXPECT_EQ(boxes.Shown()[1].text, "The position takes a time in whole seconds (s, m:ss or h:mm:ss), not \"1,5\".");
  // The one entry is from the accepted "10:00"; the refused texts sent no position.
  EXPECT_EQ(videoAt_, std::vector<double>{600.0}) << "the video stays too";
}

TEST_F(RibbonTimeWindowTest, PositionCommandsFollowLiveTraceAndMoveTheViewsAndVideo) {
  window_.ResetSlider();
  glue_.SetLiveTrace(true);
  Type(ID_TIMESPAN_EDIT, "5:00");
  // With the live trace on, the position edit and the slider are disabled, and the edit shows
  // empty text.
  EXPECT_FALSE(router_.QueryState(ID_TIMESPAN_EDIT).enabled);
  EXPECT_EQ(Shown(ID_TIMESPAN_EDIT), "") << "a disabled position shows nothing";
  EXPECT_FALSE(router_.QueryState(ID_TIMESPAN_SLIDER).enabled);

  glue_.SetLiveTrace(false);
  ASSERT_TRUE(router_.QueryState(ID_TIMESPAN_EDIT).enabled);
  Type(ID_TIMESPAN_EDIT, "10:00");
  ASSERT_TRUE(router_.Execute(ID_TIMESPAN_EDIT));
  EXPECT_EQ(view_.xStart, 600.0);
  EXPECT_EQ(videoAt_, std::vector<double>{600.0});

  // The slider position is in seconds: 50 moves the view's start to 50, and the edit shows "50"
  // without a minutes part.
  ribbon_.FindByID<UI::RibbonSlider>(ID_TIMESPAN_SLIDER)->SetPos(50);
  ASSERT_TRUE(router_.Execute(ID_TIMESPAN_SLIDER));
  EXPECT_EQ(view_.xStart, 50.0);
  EXPECT_EQ(Shown(ID_TIMESPAN_EDIT), "50");
}

TEST_F(RibbonTimeWindowTest, ZoomButtonsAreEnabledByTheirRules) {
  // With a visible span of 1 (0 to 1) the x2 button is disabled, and widening the span to 2
  // enables it.
  view_.xStart = 0.0, view_.xEnd = 1.0;
  EXPECT_FALSE(router_.QueryState(ID_SCALETIME_BTN_x2).enabled);
  view_.xEnd = 2.0;
  EXPECT_TRUE(router_.QueryState(ID_SCALETIME_BTN_x2).enabled);
  EXPECT_FALSE(router_.QueryState(ID_SCALETIME_BTN_DIVIDE2).enabled);
  EXPECT_FALSE(router_.QueryState(ID_EXPAND_VIEW_BUTTON).enabled);
  ASSERT_TRUE(router_.Execute(ID_SCALETIME_BTN_x2));
  // DIVIDE2 was disabled before the one x2 above and is enabled after it.
  EXPECT_TRUE(router_.QueryState(ID_SCALETIME_BTN_DIVIDE2).enabled);
  // Selecting the range 3 to 9 enables the expand-view button.
  glue_.SelectTraceRange(nullptr, 3.0, 9.0);
  EXPECT_TRUE(router_.QueryState(ID_EXPAND_VIEW_BUTTON).enabled);
  // Without a registered view, the span edit is disabled.
  glue_.UnregisterView(view_);
  EXPECT_FALSE(router_.QueryState(ID_SCALETIME_EDIT_TIME).enabled);
}

}  // namespace
}  // namespace ORV::Shell::Test
