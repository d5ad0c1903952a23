// The number boxes through the whole program on the simulated lab, typed
// into as a user types, in the C and a German locale: the single pressure
// interface's target P1 (a decimal typed there was 125 mmHg sent), the
// camera's calibration (a comma dropped from the measured length made every
// diameter ten times too large), and the ribbon's time span (refused when
// entered, and never again at the quit).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "instruments/ui/myograph_pane.h"
#include "instruments/ui/set_value_dialog.h"
#include "platform/ui/focus_edit.h"
#include "platform/ui/ribbon_bar.h"
#include "shell/glue/time_window.h"
#include "tests/e2e/program_rig.h"
#include "tests/support/ui/locales.h"
#include "video/ui/calibrate_camera_dlg.h"
#include "video/ui/camera_pane.h"

namespace ORV::E2E {
namespace {

std::vector<std::string> Texts(const ProgramRig& rig, std::size_t from) { return rig.BoxTexts(from); }

// The lab's multi interface unplugged while it lives: the program shows the
// single interface's pane.
class WithoutTheMultiInterface {
 public:
  WithoutTheMultiInterface() { EXPECT_TRUE(ORV::Test::ProcessLab().SetFault("multi", Sim::LabFault::kUnplugged)); }
  ~WithoutTheMultiInterface() { ORV::Test::ProcessLab().SetFault("multi", Sim::LabFault::kNone); }
};

// P1 of the single interface's pane, typed and entered, on the lab without
// a multi interface: the unit gets the whole mmHg typed, or nothing and a
// word naming what P1 takes.
TEST(NumberBoxes, TheSinglePanesTargetP1TakesTheWholeMmHgTypedOrSaysWhatItTakes) {
  WithoutTheMultiInterface noMulti;
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  auto* pane = dynamic_cast<CMyographWnd*>(rig.Frame().PaneOf(PaneKind::Single));
  ASSERT_NE(pane, nullptr) << "the lab's single interface has its pane";
  Sim::SingleInterfaceSim& unit = rig.Lab().SingleInterface();
  const struct {
    const char* keys;
    int target;        // the unit's target P1 afterwards
    const char* told;  // null: sent without a word
  } cases[] = {
      {"12,5", 60, "P1 takes a whole number from 0 to 250 mmHg, not \"12,5\"."},
      {"12.5", 60, "P1 takes a whole number from 0 to 250 mmHg, not \"12.5\"."},
      {"a", 60, "P1 takes a whole number from 0 to 250 mmHg, not \"a\"."},
      {"45", 45, nullptr},
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.keys);
      // The unit holds 60 / 20 mmHg (the preparation it drives is set so).
      rig.Lab().GetPreparation()->SetPressureTargets(60, 20, rig.Lab().GetPreparation()->Controls().gradient);
      CFocusEdit* p1 = pane->Entry(MyographPaneLogic::kTargetP1);
      p1->setReadOnly(true);
      // The pane shows the unit's targets again before the user types.
      ASSERT_TRUE(WaitFor([&] {
        return p1->text() == QStringLiteral("60") &&
               pane->Entry(MyographPaneLogic::kTargetP2)->text() == QStringLiteral("20");
      }));
      const std::size_t shown = rig.boxes.Shown().size();
      UI::BalloonTipRecorder balloons;
      p1->setReadOnly(false);
      p1->setFocus();
      p1->selectAll();
      QTest::keyClicks(p1, QString::fromLatin1(c.keys));
      EXPECT_EQ(p1->text(), QString::fromLatin1(c.keys)) << "every key stays";
      EXPECT_EQ(balloons.Tips().empty(), c.told == nullptr) << "told at once";
      QTest::keyClick(p1, Qt::Key_Return);
      ASSERT_TRUE(WaitFor([&] { return !pane->Busy(); }));
      ASSERT_TRUE(RunUntilIdle());
      // The unit answers the next poll with what it holds.
      ASSERT_TRUE(WaitFor([&] { return unit.GetState().targetP1 == c.target; }));
      EXPECT_EQ(unit.GetState().targetP1, c.target);
      EXPECT_EQ(Texts(rig, shown), c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
    }
  });
  // Nothing refused reached the unit: its last target is the one taken.
  EXPECT_EQ(unit.GetState().targetP1, 45);
}

// The camera calibrated from its pane with the measured length typed into
// the pop-up: "12,5" calibrates as "12.5" does, a tenth of "125", and a
// length that is no number calibrates nothing and says what it takes.
TEST(NumberBoxes, TheMeasuredLengthTypedIsTheOneTheCameraIsCalibratedOn) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  CMainFrame& frame = rig.Frame();
  auto* cameraPane = dynamic_cast<Video::CCameraPane*>(frame.PaneOf(PaneKind::CameraPane));
  ASSERT_NE(cameraPane, nullptr);
  ASSERT_TRUE(frame.AtWork()->AttachCameraPane(0));
  rig.CaptureAndDrawZones();
  // Calibrates camera 1 at magnification 10 with `keys` typed as the length;
  // the micrometres per pixel it keeps after.
  const auto calibrate = [&](const char* keys) {
    bool typed = false;
    ModalAnswer<Video::CCalibrateCameraDlg> calibration([&](Video::CCalibrateCameraDlg& dialog) {
      dialog.DrawnRectangle({200, 150}, {400, 300});
      QLineEdit* magnification = dialog.Magnification()->lineEdit();
      magnification->setFocus();
      magnification->clear();
      QTest::keyClicks(magnification, QStringLiteral("10"));
      QTimer::singleShot(0, [&] {
        auto* ask = dynamic_cast<CSetValueDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->Label()->text(), QStringLiteral("Enter measured microns"));
        QTest::keyClicks(ask->Edit(), QString::fromLatin1(keys));
        EXPECT_EQ(ask->Edit()->text(), QString::fromLatin1(keys));
        QTest::keyClick(ask->Edit(), Qt::Key_Return);
        typed = true;
      });
      dialog.OnCalibrate();
      for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Close")) button->click();
    });
    cameraPane->CalibrateButton()->click();
    EXPECT_TRUE(calibration.Answered());
    EXPECT_TRUE(typed);
    return rig.Settings().Calibration[0];
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    SCOPED_TRACE(locale);
    const std::size_t shown = rig.boxes.Shown().size();
    const float tenfold = calibrate("125");
    const float comma = calibrate("12,5");
    const float point = calibrate("12.5");
    EXPECT_FLOAT_EQ(comma, point);
    EXPECT_FLOAT_EQ(comma * 10.0f, tenfold) << "12,5 is not 125";
    EXPECT_FLOAT_EQ(rig.Settings().Magnification, 10.0f);
    EXPECT_TRUE(Texts(rig, shown).empty());
    const float refused = calibrate("12a");
    EXPECT_FLOAT_EQ(refused, point) << "nothing calibrated";
    EXPECT_EQ(Texts(rig, shown),
              std::vector<std::string>{"The measured length takes a number above 0 and up to 10000 \u00B5m, with \",\" "
                                       "or \".\" before the decimals, not \"12a\"."});
  });
}

// The ribbon's time span: a decimal is told as it is typed and refused when
// entered, the span stays; a quit afterwards asks nothing about it and
// closes the program.
TEST(NumberBoxes, TheTimeSpanRefusesADecimalWhenItIsTypedAndTheQuitGoesOn) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  CMainFrame& frame = rig.Frame();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  if (TraceWindows(frame).empty()) {
    ASSERT_EQ(OpenTraceViews(frame, {kTraceInlet}).size(), 1u);
  }
  ASSERT_TRUE(RunUntilIdle());
  auto* span = qobject_cast<QLineEdit*>(frame.Ribbon()->ElementWidget(Shell::ID_SCALETIME_EDIT_TIME));
  ASSERT_NE(span, nullptr);
  const std::int32_t before = rig.Settings().TraceTimeSpan;
  for (const char* keys : {"12.5", "12,5"}) {
    SCOPED_TRACE(keys);
    const std::size_t shown = rig.boxes.Shown().size();
    UI::BalloonTipRecorder balloons;
    span->setFocus();
    span->selectAll();
    QTest::keyClicks(span, QString::fromLatin1(keys));
    EXPECT_EQ(span->text(), QString::fromLatin1(keys));
    ASSERT_FALSE(balloons.Tips().empty()) << "told as it is typed";
    EXPECT_EQ(balloons.Tips()[0].text.toStdString(),
              "This box takes a time of 1 s or more, in whole seconds (s, m:ss or h:mm:ss), not \"12" +
                  std::string(1, keys[2]) + "\".");
    QTest::keyClick(span, Qt::Key_Return);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Texts(rig, shown),
              std::vector<std::string>{"The time span takes a time of 1 s or more, in whole seconds (s, m:ss or "
                                       "h:mm:ss), not \"" +
                                       std::string(keys) + "\"."});
    EXPECT_EQ(rig.Settings().TraceTimeSpan, before) << "the span stays";
  }
  // The other time boxes of the ribbon are number boxes too.
  EXPECT_TRUE(frame.Ribbon()->FindByID<UI::RibbonEdit>(Shell::ID_TIMESPAN_EDIT)->GetNumberBox().has_value());
  EXPECT_TRUE(frame.Ribbon()->FindByID<UI::RibbonEdit>(FrameCommand::kVideoGoto)->GetNumberBox().has_value());

  // View > Position, the traces held: a text that is no time is refused
  // with a word and the views stay where they are (they jumped to 0).
  ASSERT_TRUE(rig.Router().Execute(FrameCommand::kLiveTrace));
  ASSERT_TRUE(RunUntilIdle());
  auto* position = qobject_cast<QLineEdit*>(frame.Ribbon()->ElementWidget(Shell::ID_TIMESPAN_EDIT));
  ASSERT_NE(position, nullptr);
  Views::TraceViewWindow* view = TraceWindows(frame).front();
  ASSERT_TRUE(rig.Router().QueryState(Shell::ID_TIMESPAN_EDIT).enabled);
  position->setFocus();
  position->selectAll();
  QTest::keyClicks(position, QStringLiteral("3"));
  QTest::keyClick(position, Qt::Key_Return);
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_DOUBLE_EQ(view->View().XMin(), 3.0);
  for (const char* keys : {"abc", "1,5"}) {
    SCOPED_TRACE(keys);
    const std::size_t shown = rig.boxes.Shown().size();
    position->setFocus();
    position->selectAll();
    QTest::keyClicks(position, QString::fromLatin1(keys));
    QTest::keyClick(position, Qt::Key_Return);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Texts(rig, shown), std::vector<std::string>{"The position takes a time in whole seconds (s, m:ss or "
                                                          "h:mm:ss), not \"" +
                                                          std::string(keys) + "\"."});
    EXPECT_DOUBLE_EQ(view->View().XMin(), 3.0) << "the views stay";
  }

  // Typed again and left without Enter: the quit asks nothing about it.
  span->setFocus();
  span->selectAll();
  QTest::keyClicks(span, QStringLiteral("7.5"));
  const std::size_t shown = rig.boxes.Shown().size();
  QTest::keyClick(span, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return frame.IsClosed(); })) << ::testing::PrintToString(Texts(rig, shown));
  EXPECT_TRUE(Texts(rig, shown).empty());
  EXPECT_EQ(rig.Settings().TraceTimeSpan, before);
}

}  // namespace
}  // namespace ORV::E2E
