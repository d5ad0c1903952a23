// The calibration dialog: a drawn rectangle, a calibration stored on Close
// and left out on Cancel, and the messages of a refused calibration.
#include "video/ui/calibrate_camera_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "core/base/configuration.h"
#include "instruments/ui/set_value_dialog.h"
#include "platform/ui/message_box.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/video/calibration/fake_still_control.h"

namespace ORV::Video {
namespace {

// Tests CCalibrateCameraDlg by running it modally with RunModal and playing the user's part from
// the callback. The callback calls the dialog's drawing and calibrate hooks directly, posts mouse
// and key events, and answers the length question either through askLength or by typing into the
// real pop-up. A fresh Fixture per test or table row supplies a 1280×960 still, calibrations of
// 0.5 and a magnification of 4. After the modal run returns, the test reads the Configuration to
// see what Close stored and what Cancel left alone. ScriptedMessageBoxes captures every message
// box so its text and icon can be checked.
struct Fixture {
  Configuration config;
  FakeStillControl control;
  int asked = 0;
  Fixture() {
    control.still = FakeStillControl::MakeStill(1280, 960);
    config.Calibration = {0.5f, 0.5f, 0.5f, 0.5f};
    config.Magnification = 4.0f;
  }
  // Replaces the length pop-up with a fixed answer and counts the questions, so a test can tell
  // whether OnCalibrate got as far as asking. The lambda keeps `length` by pointer, so it must be
  // a string literal or outlive the dialog.
  void Prepare(CCalibrateCameraDlg& dlg, const char* length = "100") {
    dlg.askLength = [this, length]() -> std::optional<QString> {
      ++asked;
      return QString(length);
    };
  }
};

TEST(CalibrateCameraDlgTest, DrawCalibrateAndClose) {
  ORV::Test::ScopedDpi dpi(96);
  Fixture f;
  CCalibrateCameraDlg dlg(&f.control, f.config);
  f.Prepare(dlg);
  const int result = ORV::Test::RunModal(dlg, [&] {
    EXPECT_FALSE(dlg.CalibrateButton()->isEnabled());
    EXPECT_FALSE(dlg.Slider()->isEnabled());
    EXPECT_EQ(dlg.ScaleField()->text(), "0.500000");
    // The rectangle is only 15 pixels wide, so it is refused and Calibrate stays disabled.
    dlg.DrawnRectangle({100, 100}, {115, 300});  // too narrow: nothing
    EXPECT_FALSE(dlg.CalibrateButton()->isEnabled());
    dlg.DrawnRectangle({200, 150}, {400, 300});
    EXPECT_TRUE(dlg.CalibrateButton()->isEnabled());
    EXPECT_TRUE(dlg.Slider()->isEnabled());
    EXPECT_EQ(dlg.Slider()->value(), 10);
    dlg.Magnification()->setEditText("10");
    dlg.OnCalibrate();
    EXPECT_EQ(f.asked, 1);
    // The scale grows with the length entered: 100 µm gives 0.234375 here, 12.5 µm gives 0.029297
    // (an eighth) and 2000 µm gives 4.6875 (twenty times) in the later table.
    EXPECT_EQ(dlg.ScaleField()->text(), "0.234375");
    // The "10" typed into the box is listed as "10.0" at the top of the combo box.
    EXPECT_EQ(dlg.Magnification()->findText("10.0"), 0);
    EXPECT_EQ(dlg.MeasurementField()->text(), "100.00");
    ORV::Test::SaveUiArtifact(dlg, "calibrate_camera_rectangle");
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
      if (b->text() == "Close") b->click();
  });
  // Close ends the dialog with IDOK, and only then is the new scale and magnification written into
  // the configuration.
  EXPECT_EQ(result, UI::IDOK);
  EXPECT_FLOAT_EQ(f.config.Calibration[0], 0.234375f);
  EXPECT_FLOAT_EQ(f.config.Magnification, 10.0f);
  EXPECT_TRUE(f.config.CameraCalibrated);
  EXPECT_EQ(dlg.MarkerText(), " Calibrated");
}

TEST(CalibrateCameraDlgTest, TrackerMovesTheFigureAndKeysNudgeIt) {
  Fixture f;
  CCalibrateCameraDlg dlg(&f.control, f.config);
  f.Prepare(dlg);
  auto post = [&dlg](QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QCoreApplication::postEvent(&dlg, new QMouseEvent(type, at, dlg.mapToGlobal(at), Qt::LeftButton, held, {}));
  };
  ORV::Test::RunModal(dlg, [&] {
    dlg.DrawnRectangle({200, 150}, {400, 300});
    post(QEvent::MouseButtonPress, {300, 225});
    post(QEvent::MouseMove, {320, 235});
    post(QEvent::MouseMove, {330, 245});
    post(QEvent::MouseButtonRelease, {330, 245});
    // The press at (300,225) falls inside the rectangle and the release at (330,245) moves it by
    // (30,20): X goes from 200 to 230 and Y from 150 to 170, while the size stays 200×150.
    EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return dlg.Model().X() == 230; }));
    EXPECT_EQ(dlg.Model().Y(), 170);
    EXPECT_EQ(dlg.Figure().IntegerBounds(), (RectI{230, 170, 430, 320}));
    ORV::Test::SaveUiArtifact(dlg, "calibrate_camera_moved");
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
    QCoreApplication::sendEvent(dlg.focusWidget() ? dlg.focusWidget() : static_cast<QWidget*>(&dlg), &down);
    // Shift+Down grows the height by one pixel, from 150 to 151, instead of moving the figure.
    EXPECT_EQ(dlg.Model().H(), 151);
    dlg.reject();
  });
}

TEST(CalibrateCameraDlgTest, RenderAt144Dpi) {
  ORV::Test::ScopedDpi dpi(144);
  Fixture f;
  CCalibrateCameraDlg dlg(&f.control, f.config);
  ORV::Test::RunModal(dlg, [&] {
    // Both corners are 1.5 times the 96-dpi rectangle's corners (200×1.5 = 300, 150×1.5 = 225),
    // which matches 144/96.
    dlg.DrawnRectangle({300, 225}, {600, 450});
    ORV::Test::SaveUiArtifact(dlg, "calibrate_camera_rectangle_144dpi");
    dlg.reject();
  });
}

TEST(CalibrateCameraDlgTest, CancelKeepsTheStoredCalibration) {
  Fixture f;
  CCalibrateCameraDlg dlg(&f.control, f.config);
  // Index 2 shows that a cancelled calibration leaves that camera's entry alone and still updates
  // its calibration table.
  dlg.cameraIndex = 2;
  f.Prepare(dlg);
  const int result = ORV::Test::RunModal(dlg, [&] {
    dlg.DrawnRectangle({200, 150}, {400, 300});
    dlg.Magnification()->setEditText("10");
    dlg.OnCalibrate();
    dlg.reject();
  });
  EXPECT_EQ(result, UI::IDCANCEL);
  EXPECT_FLOAT_EQ(f.config.Calibration[2], 0.5f);
  EXPECT_FLOAT_EQ(f.config.Magnification, 4.0f);
  EXPECT_FALSE(f.config.CameraCalibrated);
  EXPECT_EQ(f.config.CalibrationLists.at(2).count("10.0"), 1u);  // the table keeps what was calibrated
}

TEST(CalibrateCameraDlgTest, RefusedCalibrationsShowWhy) {
  const struct {
    const char* magnification;
    bool picture;
    const char* message;
  } table[] = {
      {"101", true, "Magnification range must be between 1.0 and 100.0"},
      {"0.5", true, "Magnification range must be between 1.0 and 100.0"},
      {"10", false, "There is no picture from the camera to calibrate on. Take a picture first."},
  };
  for (const auto& row : table) {
    Fixture f;
    // A reported size of 0 means there is no picture, so calibrating is refused even with a good
    // magnification.
    if (!row.picture) f.control.reportedSize = 0;
    CCalibrateCameraDlg dlg(&f.control, f.config);
    f.Prepare(dlg);
    // The scripted answer IDOK closes the one message box expected for each row.
    UI::ScriptedMessageBoxes boxes({UI::IDOK});
    ORV::Test::RunModal(dlg, [&] {
      dlg.DrawnRectangle({200, 150}, {400, 300});
      dlg.Magnification()->setEditText(row.magnification);
      dlg.OnCalibrate();
      dlg.reject();
    });
    ASSERT_EQ(boxes.Shown().size(), 1u) << row.magnification;
    EXPECT_EQ(boxes.Shown()[0].text.toStdString(), row.message);
    // The mask keeps only the icon bits of the box's type, and each refusal must show the stop
    // icon.
    EXPECT_EQ(boxes.Shown()[0].type & 0xF0, UI::MB_ICONSTOP);
    // A refused calibration is stopped before the length is asked for, so the counter stays 0, no
    // table is written and the old scale of 0.500000 stays.
    EXPECT_EQ(f.asked, 0);
    EXPECT_TRUE(f.config.CalibrationLists.empty());
    EXPECT_EQ(dlg.ScaleField()->text(), "0.500000");
  }
}

// Answers the next pop-up that asks for the known length: `keys` typed into
// its edit, then Enter.
void TypeIntoTheNextLengthPopUp(const QString& keys, bool& answered) {
  // The zero-delay timer runs once OnCalibrate has opened the length pop-up and entered its event
  // loop. That makes the pop-up the active modal widget when the keys are typed.
  QTimer::singleShot(0, [keys, &answered] {
    auto* ask = dynamic_cast<CSetValueDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->Label()->text(), QStringLiteral("Enter measured microns"));
    QTest::keyClicks(ask->Edit(), keys);
    EXPECT_EQ(ask->Edit()->text(), keys) << "every key stays";
    QTest::keyClick(ask->Edit(), Qt::Key_Return);
    answered = true;
  });
}

// The known length typed into the value pop-up, in the C and a German
// locale: "12,5" and "12.5" are 12.5 µm (the comma was dropped: 125 µm, and
// every diameter after ten times too large), or nothing is calibrated and
// the user is told what the length takes.
TEST(CalibrateCameraDlgTest, TheMeasuredLengthTypedIsTheLengthCalibratedOn) {
  const struct {
    const char* keys;
    const char* scale;  // µm/pixels shown and stored after Close; the old one when refused
    const char* told;   // null: calibrated
  } cases[] = {
      {"12,5", "0.029297", nullptr},
      {"12.5", "0.029297", nullptr},
      {"100", "0.234375", nullptr},
      {"12a", "0.500000",
       "The measured length takes a number above 0 and up to 10000 \u00B5m, with \",\" or \".\" before the "
       "decimals, not \"12a\"."},
      {"1,2,5", "0.500000",
       "The measured length takes a number above 0 and up to 10000 \u00B5m, with \",\" or \".\" before the "
       "decimals, not \"1,2,5\"."},
      {"2000", "4.687500", nullptr},  // a low magnification's micrometer slide
      {"20000", "0.500000",
       "The measured length takes a number above 0 and up to 10000 \u00B5m, with \",\" or \".\" before the "
       "decimals, not \"20000\"."},
  };
  // Each case runs in both locales, so "12,5" and "12.5" must both give 12.5 µm whatever the
  // decimal separator of the locale.
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.keys);
      Fixture f;
      // Prepare is not called here, so the dialog opens its own CSetValueDialog and the typed keys
      // reach it through TypeIntoTheNextLengthPopUp.
      CCalibrateCameraDlg dlg(&f.control, f.config);
      UI::ScriptedMessageBoxes boxes;
      bool answered = false;
      ORV::Test::RunModal(dlg, [&] {
        dlg.DrawnRectangle({200, 150}, {400, 300});
        dlg.Magnification()->setEditText("10");
        TypeIntoTheNextLengthPopUp(QString::fromLatin1(c.keys), answered);
        dlg.OnCalibrate();
        EXPECT_EQ(dlg.ScaleField()->text().toStdString(), c.scale);
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
          if (b->text() == "Close") b->click();
      });
      EXPECT_TRUE(answered);
      std::vector<std::string> shown;
      for (const auto& box : boxes.Shown()) shown.push_back(box.text.toStdString());
      EXPECT_EQ(shown, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
      // Formatting the stored calibration for camera 0 must give the text shown: the new scale
      // after Close, or 0.500000 when the length was refused.
      EXPECT_EQ(CalibrationModel::FormatScale(f.config.Calibration[0]), c.scale);
    }
  });
}

// The magnification typed into its box, in the C and a German locale: the
// dialog's key filter never reached the box, and strtod read "1,5" as 1.0;
// now the box keeps what is typed, "1,5" is 1.5, and a text that is no
// magnification is refused with what the box takes.
TEST(CalibrateCameraDlgTest, TheMagnificationTypedIsTheOneStored) {
  const struct {
    const char* keys;
    float stored;      // the magnification stored on Close
    const char* told;  // null: calibrated
    // True when the box itself flags the text with a balloon tip while it is typed. A number that
    // reads correctly but is out of range, such as "0,5", gives only the message box.
    bool typing;       // told while typed
  } cases[] = {
      {"1,5", 1.5f, nullptr, false},
      {"2.5", 2.5f, nullptr, false},
      {"12,5", 12.5f, nullptr, false},
      {"2,55", 4.0f,
       "The magnification takes a number from 1 to 100, with one decimal at most after \",\" or \".\", not "
       "\"2,55\".",
       true},
      {"1x", 4.0f,
       "The magnification takes a number from 1 to 100, with one decimal at most after \",\" or \".\", not "
       "\"1x\".",
       true},
      {"0,5", 4.0f, "Magnification range must be between 1.0 and 100.0", false},
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(locale) + " " + c.keys);
      Fixture f;
      CCalibrateCameraDlg dlg(&f.control, f.config);
      f.Prepare(dlg);
      UI::ScriptedMessageBoxes boxes;
      UI::BalloonTipRecorder balloons;
      ORV::Test::RunModal(dlg, [&] {
        dlg.DrawnRectangle({200, 150}, {400, 300});
        QLineEdit* box = dlg.Magnification()->lineEdit();
        box->setFocus();
        box->clear();
        // Typing key by key goes through the box's own filter, unlike setEditText, so a filter
        // that eats commas or letters would fail the check below.
        QTest::keyClicks(box, QString::fromLatin1(c.keys));
        EXPECT_EQ(box->text(), QString::fromLatin1(c.keys)) << "every key stays";
        dlg.OnCalibrate();
        for (QPushButton* b : dlg.findChildren<QPushButton*>())
          if (b->text() == "Close") b->click();
      });
      std::vector<std::string> shown;
      for (const auto& box : boxes.Shown()) shown.push_back(box.text.toStdString());
      EXPECT_EQ(shown, c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
      EXPECT_FLOAT_EQ(f.config.Magnification, c.stored);
      // The length is only asked for after the magnification is accepted, so each refused text
      // leaves the count at 0 and the stored value at 4.0.
      EXPECT_EQ(f.asked, c.told ? 0 : 1);
      EXPECT_EQ(!balloons.Tips().empty(), c.typing);
    }
  });
}

}  // namespace
}  // namespace ORV::Video
