// The heater pane and its logic against the simulated heat controller.
#include "instruments/ui/heater_pane.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "instruments/heat_controller.h"
#include "instruments/ui/set_value_dialog.h"
#include "platform/sim/heat_controller_sim.h"
#include "platform/ui/dialog.h"
#include "platform/ui/icon_button.h"
#include "platform/ui/message_box.h"
#include "tests/instruments/ftdi_device.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/locales.h"
#include "tests/support/ui/ui_test_support.h"

namespace {

using Four = std::array<float, 4>;
using ORV::HeaterPaneLogic;
using Outcome = HeaterPaneLogic::Outcome;

// The sign that follows every temperature the pane shows; Deg builds expected texts, so
// Deg("36.5") is "36.5" followed by this sign.
const QString kDeg = QString(QChar(0x00BA));
QString Deg(const char* number) { return QString::fromLatin1(number) + kDeg; }

// A heat controller loaded on its simulator: targets 36.5, 36.0, 0, 5.2 and
// differences 0.5, 0.5, 0, 0.
class HeaterFixture : public testing::Test {
 protected:
  // Setting the time-out, starting the simulator and giving it its state must all come before the
  // load, because the load reads the targets and differences from the simulator.
  void SetUp() override {
    // The load waits a second for each of the simulator's replies: a loaded
    // machine can keep it from answering within half of one. The tests
    // check what the pane makes of the answers, not the time-out.
    ORV::Test::SharedConfiguration().DeviceHeaterTimeout = 1000;
    ASSERT_TRUE(sim_.Start());
    ORV::Sim::HeatControllerSim::State s;
    s.targets = {36.5f, 36.0f, 0.0f, 5.2f};
    s.differences = {0.5f, 0.5f, 0.0f, 0.0f};
    sim_.SetState(s);
    // The enumerator device_ was built with lists one device, with the heat controller's product
    // id, on the simulator's path; the load below is given an empty path.
    devices_->devices = {ORV::Test::FtdiDevice(ORV::kFtdiHeatControllerProductId, "HC0001", sim_.DevicePath())};
    ASSERT_TRUE(device_.Load(""));
    // Reads end 50 ms after a reply's last byte (the baud rate means nothing
    // on a pseudo-terminal).
    ASSERT_EQ(device_.Port().Configure(9600, 1250), 0);
    // Everything the simulator received up to here belongs to the load; Sent() reports only what
    // comes after this count.
    loaded_ = sim_.Received().size();
  }
  // Restores the value heaterTimeout_ captured when the fixture was constructed, which is before
  // SetUp changed it.
  void TearDown() override { ORV::Test::SharedConfiguration().DeviceHeaterTimeout = heaterTimeout_; }
  // The commands the controller received since the last call (or its
  // load), once a ping (answered only after everything before it) has gone
  // through.
  std::string Sent() {
    // Holding the device lock keeps a pane command from slipping in between the ping and the read
    // of what the simulator received.
    std::lock_guard guard(device_.Lock());
    EXPECT_TRUE(device_.Ping());
    const std::string all = sim_.Received();
    // Drops the load's bytes and the 4 bytes of the ping. With loaded_ 10 and 40 bytes received,
    // this keeps the 26 bytes from offset 10; with nothing new, the length is 0 and the result is
    // empty.
    const std::string since = all.substr(loaded_, all.size() - loaded_ - 4);  // without the ping's "?2s\r"
    loaded_ = all.size();
    return since;
  }

  ORV::Test::SandboxedHome home_;
  // Declared before sim_ and device_, so it is initialised at construction, before SetUp
  // overwrites the shared setting.
  const std::int32_t heaterTimeout_ = ORV::Test::SharedConfiguration().DeviceHeaterTimeout;
  ORV::Sim::HeatControllerSim sim_;
  std::shared_ptr<ORV::OS::FixedUsbSerialEnumerator> devices_ = std::make_shared<ORV::OS::FixedUsbSerialEnumerator>();
  // Must follow devices_ in declaration order, since it is constructed from that pointer.
  ORV::HeatController device_{devices_};
  std::size_t loaded_ = 0;
};

class HeaterLogicTest : public HeaterFixture {
 protected:
  ORV::UI::InlineCommandRunner runner_;
  // Declared after runner_ and, through the base, after device_, so both exist when it is built;
  // 20 and 45 are the inclusive target range SetTarget enforces below.
  HeaterPaneLogic logic_{device_, runner_, 20.0f, 45.0f};
};

// Chamber 0 shows 37.34 - 0.5 = 36.84 as "36.8", chamber 1 shows 20.0 - 0.5 = 19.5, chamber 2 has
// its flag off and so shows nothing and is disabled, and chamber 3 has no difference and shows
// -1.5.
TEST_F(HeaterLogicTest, ShowsEachChambersTemperatureLessItsDifferenceAndEnablesOnlyChambersThatAreOn) {
  logic_.Refresh();
  ASSERT_TRUE(logic_.Connected());
  EXPECT_EQ(logic_.TargetText(0), Deg("36.5"));
  EXPECT_EQ(logic_.TargetText(3), Deg("5.2"));
  ORV::HeatControllerSample sample;
  sample.channelFlags = {1, 1, 0, 1};
  sample.temperatures = {37.34f, 20.0f, 30.0f, -1.5f};
  logic_.TakeSample(sample);
  const struct {
    std::size_t chamber;
    QString current;
    bool enabled;
  } rows[] = {{0, Deg("36.8"), true}, {1, Deg("19.5"), true}, {2, QString(), false}, {3, Deg("-1.5"), true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chamber);
    EXPECT_EQ(logic_.CurrentText(row.chamber), row.current);
    EXPECT_EQ(logic_.ChamberEnabled(row.chamber), row.enabled);
  }
  EXPECT_TRUE(logic_.DifferencesEnabled());
}

// 19.9, 45.1 and 375 fall outside 20 to 45, so nothing is sent and chamber 1 keeps showing 37.0;
// the range includes both of its ends.
TEST_F(HeaterLogicTest, SendsOnlyTargetsInsideTheConfiguredRangeAndShowsWhatTheControllerHolds) {
  logic_.Refresh();
  const struct {
    float value;
    Outcome outcome;
    const char* shown;
  } cases[] = {
      {37.0f, Outcome::Sent, "37.0"},        {19.9f, Outcome::OutOfRange, "37.0"}, {45.1f, Outcome::OutOfRange, "37.0"},
      {375.0f, Outcome::OutOfRange, "37.0"}, {20.0f, Outcome::Sent, "20.0"},       {45.0f, Outcome::Sent, "45.0"},
      {37.5f, Outcome::Sent, "37.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(logic_.SetTarget(1, c.value), c.outcome);
    EXPECT_EQ(logic_.TargetText(1), Deg(c.shown));
  }
  // Only the four accepted targets appear. Each command carries all four targets, with two integer
  // digits and one decimal each, so 0 becomes "00.0" and 5.2 becomes "05.2".
  EXPECT_EQ(Sent(),
            "=22;36.5;37.0;00.0;05.2;\r=22;36.5;20.0;00.0;05.2;\r=22;36.5;45.0;00.0;05.2;\r"
            "=22;36.5;37.5;00.0;05.2;\r");

  EXPECT_EQ(logic_.SetDifferences({1.0f, 0.0f, 0.0f, 2.5f}), Outcome::Sent);
  EXPECT_EQ(logic_.Differences(), (Four{1.0f, 0.0f, 0.0f, 2.5f}));

  // A send that fails leaves the controller's own target in the edit.
  sim_.Unplug();
  // With the simulator unplugged the send is still reported as Sent, yet the text and the stored
  // target fall back to the controller's 36.5.
  EXPECT_EQ(logic_.SetTarget(0, 40.0f), Outcome::Sent);
  EXPECT_EQ(logic_.TargetText(0), Deg("36.5"));
  EXPECT_EQ(logic_.Targets()[0], 36.5f);
  // Its outcome is not checked; what matters is that the failed send keeps the previous
  // differences.
  logic_.SetDifferences({3.0f, 3.0f, 3.0f, 3.0f});
  EXPECT_EQ(logic_.Differences(), (Four{1.0f, 0.0f, 0.0f, 2.5f}));
}

TEST_F(HeaterLogicTest, LosingTheControllerEmptiesAllEditsAndRegainingItReloadsItsSettings) {
  logic_.Refresh();
  ORV::HeatControllerSample sample;
  sample.channelFlags = {1, 1, 1, 1};
  sample.temperatures = {37.0f, 37.0f, 37.0f, 37.0f};
  logic_.TakeSample(sample);
  // The port is closed between two samples; the second sample is where the logic finds the
  // controller gone.
  device_.Close();
  logic_.TakeSample(sample);
  EXPECT_FALSE(logic_.Connected());
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(logic_.CurrentText(i).isEmpty());
    EXPECT_TRUE(logic_.TargetText(i).isEmpty());
    EXPECT_FALSE(logic_.ChamberEnabled(i));
  }
  EXPECT_FALSE(logic_.DifferencesEnabled());
  EXPECT_EQ(logic_.SetTarget(0, 37.0f), Outcome::NotConnected);

  ORV::Sim::HeatControllerSim::State s = sim_.GetState();
  s.targets = {38.0f, 38.0f, 38.0f, 38.0f};
  s.differences = {1.0f, 1.0f, 1.0f, 1.0f};
  sim_.SetState(s);
  // Reloading picks up the new simulator state: 38.0 targets and 1.0 differences, so a 37.0
  // reading shows as 36.0.
  ASSERT_TRUE(device_.Load(""));
  logic_.TakeSample(sample);
  EXPECT_EQ(logic_.TargetText(2), Deg("38.0"));
  EXPECT_EQ(logic_.CurrentText(2), Deg("36.0"));
}

// The pane: readings through its inbox, commands on its worker.
class HeaterPaneTest : public HeaterFixture {
 protected:
  // The range lives in configuration_, which context_ refers to, so it must be set before a test
  // creates its pane.
  void SetUp() override {
    HeaterFixture::SetUp();
    configuration_.MinimumTemperature = 20;
    configuration_.MaximumTemperature = 45;
  }
  void Post(const ORV::HeatControllerSample& sample) {
    ASSERT_TRUE(pane_->Inbox()->PostSample(ORV::kDeviceHeatController, sample));
  }
  // Until every message and command of the pane so far has run.
  void Settle() {
    // Waits until the inbox is empty and no command is running. The extra processEvents lets any
    // updates queued by the last command reach the widgets.
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return pane_->Inbox()->Pending() == 0 && !pane_->Busy(); }));
    QCoreApplication::processEvents();
  }

  ORV::Test::ScopedDpi dpi_{96};
  ORV::ExperimentData experiment_{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  ORV::Configuration configuration_;
  ORV::InstrumentPaneContext context_{experiment_, configuration_};
  // Declared last, so it is destroyed before context_, experiment_ and the device it refers to.
  std::unique_ptr<CHeaterPane> pane_;
};

// Runs `script` inside the next modal dialog the pane opens.
void InNextDialog(const std::function<void(QDialog&)>& script) {
  // A zero-delay timer runs the script only once an event loop turns, which here is the modal
  // dialog's own loop. The script must therefore be queued before the call that opens the dialog,
  // and the active modal widget is taken to be a QDialog.
  QTimer::singleShot(0, [script] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    script(*static_cast<QDialog*>(modal));
  });
}

TEST_F(HeaterPaneTest, ShowsLiveReadingsAndTakesOnlyTargetsInRangeFromTheDialog) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    ORV::Test::ScopedDpi scaled(dpi);
    pane_ = std::make_unique<CHeaterPane>(context_, device_, QStringLiteral("Heater"));
    ASSERT_EQ(pane_->Create(), 0);
    // The fixed layout scales with dpi: 200x200 at 96 and 300x300 at 144.
    EXPECT_EQ(pane_->CalcFixedLayout(), QSize(200, 200) * dpi / 96);
    EXPECT_EQ(pane_->TargetEdit(1)->geometry(), pane_->Rect96(81, 81, 121, 96));
    ORV::HeatControllerSample sample;
    sample.channelFlags = {1, 1, 0, 1};
    sample.temperatures = {37.34f, 36.2f, 22.0f, 5.0f};
    Post(sample);
    Settle();
    // 37.34 less the 0.5 difference, rounded to one decimal.
    EXPECT_EQ(pane_->CurrentEdit(0)->text(), Deg("36.8"));
    EXPECT_EQ(pane_->TargetEdit(1)->text(), Deg("36.0"));
    EXPECT_TRUE(pane_->CurrentEdit(2)->text().isEmpty());
    EXPECT_FALSE(pane_->SetButton(2)->isEnabled());
    EXPECT_FALSE(pane_->TargetEdit(2)->isEnabled());
    EXPECT_TRUE(pane_->SetButton(3)->isEnabled());
    EXPECT_TRUE(pane_->CurrentEdit(0)->isReadOnly());
    pane_->Client()->resize(pane_->CalcFixedLayout());
    ORV::Test::SaveUiArtifact(*pane_->Client(), "heater_pane_" + std::to_string(dpi));
    // Reset so that each dpi builds a fresh pane.
    pane_.reset();
  }

  pane_ = std::make_unique<CHeaterPane>(context_, device_, QStringLiteral("Heater"));
  ASSERT_EQ(pane_->Create(), 0);
  Settle();
  ORV::UI::ScriptedMessageBoxes boxes;
  // Sets the edit and resultText directly and closes with OK, skipping any check made while
  // typing, so the refusal of 45.1 comes from the pane itself.
  const auto enter = [](const char* text) {
    InNextDialog([text](QDialog& dialog) {
      auto* value = dynamic_cast<CSetValueDialog*>(&dialog);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->Edit()->text(), QStringLiteral("36.0")) << "the target as initial text";
      value->Edit()->setText(QString::fromLatin1(text));
      value->resultText = value->Edit()->text();
      dialog.done(ORV::UI::IDOK);
    });
  };
  enter("45.1");
  pane_->OnSetTarget(1);
  Settle();
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].caption, QStringLiteral("Entered value not taken"));
  EXPECT_EQ(boxes.Shown()[0].text,
            QStringLiteral("The target temperature takes a number from 20 to 45 deg. C, with one decimal at most "
                           "after \",\" or \".\", not \"45.1\"."));
  EXPECT_EQ(boxes.Shown()[0].type, ORV::UI::MB_ICONERROR);
  EXPECT_EQ(Sent(), "");

  enter("37.0");
  pane_->OnSetTarget(1);
  Settle();
  EXPECT_EQ(Sent(), "=22;36.5;37.0;00.0;05.2;\r");
  EXPECT_EQ(pane_->TargetEdit(1)->text(), Deg("37.0"));
  EXPECT_EQ(boxes.Shown().size(), 1u);
}

// A controller configured for 25 to 40 degrees: a target outside that range
// is refused with the range it is configured for, in the typing tip and in
// the message.
TEST_F(HeaterPaneTest, ATargetOutsideTheConfiguredRangeIsRefusedWithThatRange) {
  // Set before the pane is constructed; the test expects this range to reach both the tip and the
  // message.
  configuration_.MinimumTemperature = 25;
  configuration_.MaximumTemperature = 40;
  pane_ = std::make_unique<CHeaterPane>(context_, device_, QStringLiteral("Heater"));
  ASSERT_EQ(pane_->Create(), 0);
  Settle();
  // Discards whatever creating the pane sent, so each check sees only its own command.
  Sent();
  const QString takes = QStringLiteral("a number from 25 to 40 deg. C, with one decimal at most after \",\" or \".\"");
  // "42" is above 40 and "22,5" (22.5 with a comma) is below 25; both are refused.
  for (const char* keys : {"42", "22,5"}) {
    SCOPED_TRACE(keys);
    ORV::UI::ScriptedMessageBoxes boxes;
    ORV::UI::BalloonTipRecorder balloons;
    InNextDialog([&](QDialog& dialog) {
      auto* value = dynamic_cast<CSetValueDialog*>(&dialog);
      ASSERT_NE(value, nullptr);
      value->Edit()->selectAll();
      QTest::keyClicks(value->Edit(), QString::fromLatin1(keys));
      QTest::keyClick(value->Edit(), Qt::Key_Return);
    });
    pane_->OnSetTarget(1);
    Settle();
    EXPECT_EQ(Sent(), "");
    ASSERT_FALSE(balloons.Tips().empty());
    EXPECT_EQ(balloons.Tips().back().text, "This box takes " + takes + ", not \"" + keys + "\".");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "The target temperature takes " + takes + ", not \"" + keys + "\".");
  }
}

// Keys typed into the two pop-ups, in the C and a German locale: the
// controller gets the value typed ("3,5" is 3.5: refused as out of range,
// never 35 sent), or nothing and a word.
TEST_F(HeaterPaneTest, ThePopUpsSendTheValueTypedWithACommaOrAPointOrSayWhyNot) {
  pane_ = std::make_unique<CHeaterPane>(context_, device_, QStringLiteral("Heater"));
  ASSERT_EQ(pane_->Create(), 0);
  Settle();
  // Clears the commands sent by Create.
  Sent();
  const QString takes = QStringLiteral(
      "The target temperature takes a number from 20 to 45 deg. C, with one decimal at most after \",\" or "
      "\".\", not \"%1\".");
  // "3,5" is 3.5, below 20; "36,55" has two decimals; "a" is no number. None of the three is sent.
  const struct {
    const char* keys;  // typed into chamber 2's target
    const char* sent;
    QString message;
  } targets[] = {
      {"36,5", "=22;36.5;36.5;00.0;05.2;\r", {}},    {"37.5", "=22;36.5;37.5;00.0;05.2;\r", {}},
      {"3,5", "", takes.arg(QStringLiteral("3,5"))}, {"36,55", "", takes.arg(QStringLiteral("36,55"))},
      {"a", "", takes.arg(QStringLiteral("a"))},
  };
  // The differences command lists chamber 1 first; the other values stay at the simulator's 0.5, 0
  // and 0. The values carry over from the first locale to the second, and after the refused "1a"
  // chamber 1 still shows 37.0 - 3.5 = 33.5.
  const struct {
    const char* keys;  // typed into chamber 1's difference
    const char* sent;
    const char* current;  // chamber 1 then shows 37.0 less the difference
  } differences[] = {
      {"1,5", "=2d;01.5;00.5;00.0;00.0;\r", "35.5"},
      {"1.5", "=2d;01.5;00.5;00.0;00.0;\r", "35.5"},
      {"3,5", "=2d;03.5;00.5;00.0;00.0;\r", "33.5"},
      {"1a", "", "33.5"},  // refused: 3.5 is kept
  };
  ORV::Test::InTheCAndAGermanLocale([&](const char* locale) {
    for (const auto& c : targets) {
      SCOPED_TRACE(std::string(locale) + " target " + c.keys);
      ORV::UI::ScriptedMessageBoxes boxes;
      InNextDialog([&](QDialog& dialog) {
        auto* value = dynamic_cast<CSetValueDialog*>(&dialog);
        ASSERT_NE(value, nullptr);
        value->Edit()->selectAll();
        QTest::keyClicks(value->Edit(), QString::fromLatin1(c.keys));
        QTest::keyClick(value->Edit(), Qt::Key_Return);
      });
      pane_->OnSetTarget(1);
      Settle();
      EXPECT_EQ(Sent(), c.sent);
      ASSERT_EQ(boxes.Shown().size(), c.message.isEmpty() ? 0u : 1u);
      if (!c.message.isEmpty()) {
        EXPECT_EQ(boxes.Shown()[0].text, c.message);
      }
    }
    for (const auto& c : differences) {
      SCOPED_TRACE(std::string(locale) + " difference " + c.keys);
      ORV::UI::ScriptedMessageBoxes boxes;
      InNextDialog([&](QDialog& dialog) {
        auto* edit = dialog.findChildren<QLineEdit*>().value(0);
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        dialog.findChild<QPushButton*>()->click();
        // A refused value leaves the dialog open; rejecting it ends the modal loop so that
        // OnSetDifferences returns.
        if (dialog.isVisible()) dialog.reject();  // refused: the user gives up
      });
      pane_->OnSetDifferences();
      Settle();
      EXPECT_EQ(Sent(), c.sent);
      // One message exactly when nothing was sent, that is, when the value was refused.
      EXPECT_EQ(boxes.Shown().size(), *c.sent == '\0' ? 1u : 0u);
      ORV::HeatControllerSample sample;
      sample.channelFlags = {1, 1, 0, 1};
      sample.temperatures = {37.0f, 37.0f, 22.0f, 5.0f};
      Post(sample);
      Settle();
      EXPECT_EQ(pane_->CurrentEdit(0)->text(), Deg(c.current));
    }
  });
}

TEST_F(HeaterPaneTest, ThePopUpsSayWhichChamberAndOpenBesideWhatTheyEditClearOfTheirButton) {
  pane_ = std::make_unique<CHeaterPane>(context_, device_, QStringLiteral("Heater"));
  ASSERT_EQ(pane_->Create(), 0);
  // The pane is placed and shown so that mapToGlobal gives real screen positions for the overlap
  // checks.
  pane_->move(300, 200);
  pane_->show();
  Settle();
  const auto onScreen = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
  for (const int chamber : {0, 1, 3}) {
    const QRect row = onScreen(pane_->CurrentEdit(chamber)) | onScreen(pane_->SetButton(chamber));
    InNextDialog([&](QDialog& dialog) {
      auto* value = dynamic_cast<CSetValueDialog*>(&dialog);
      ASSERT_NE(value, nullptr);
      EXPECT_EQ(value->Label()->text(), QStringLiteral("Target temperature for chamber %1").arg(chamber + 1));
      EXPECT_LE(value->Label()->sizeHint().width(), value->Label()->width()) << "the whole label shows";
      EXPECT_LE(value->Label()->geometry().right(), value->Edit()->geometry().left()) << "before the edit";
      const QRect popUp = dialog.frameGeometry();
      EXPECT_FALSE(popUp.intersects(onScreen(pane_->SetButton(chamber)))) << "clear of its Set button";
      EXPECT_FALSE(popUp.intersects(row)) << "clear of the row it sets";
      // QRect's bottom is inclusive, so the pop-up touches the row without a gap, either just
      // below it or just above it.
      EXPECT_TRUE(popUp.top() == row.bottom() + 1 || popUp.bottom() == row.top() - 1) << "right beside the row";
      dialog.done(ORV::UI::IDCANCEL);
    });
    pane_->OnSetTarget(chamber);
  }
  InNextDialog([&](QDialog& dialog) {
    EXPECT_FALSE(dialog.frameGeometry().intersects(onScreen(pane_->SetDifferencesButton())));
    dialog.done(ORV::UI::IDCANCEL);
  });
  pane_->OnSetDifferences();
  // Each pop-up was cancelled, so no command may have gone out.
  EXPECT_EQ(Sent(), "") << "nothing set";
}

}  // namespace
