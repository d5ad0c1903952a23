// The ribbon's Alt keys on the whole program, pressed on its main window as
// a user presses them: the key that pauses a collection resumes it, however
// the pause has renamed its button, and the record takes samples again.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <string>

#include "core/storage/relative_time.h"
#include "platform/ui/ribbon_bar.h"
#include "shell/frame/frame_collection.h"
#include "tests/e2e/program_rig.h"

namespace ORV::E2E {
namespace {

QString ButtonText(CMainFrame& frame, UI::CommandId id) {
  auto* button = qobject_cast<QToolButton*>(frame.Ribbon()->ElementWidget(id));
  return button ? button->text().remove(u'&') : QString();
}

TEST(RibbonKeys, TheKeyThatPausesACollectionResumesIt) {
  ProgramRig rig;
  ASSERT_TRUE(rig.Up());
  CMainFrame& frame = rig.Frame();
  ExperimentData& experiment = rig.Experiment();
  RelativeTime::Interface& clock = experiment.ExperimentClock();
  frame.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
  frame.Ribbon()->SetActiveTab(0);  // Home, with the collection's buttons
  rig.StartCollection();
  ASSERT_TRUE(RecordMorePressures(experiment, 3));
  ASSERT_TRUE(RunUntilIdle());
  ASSERT_EQ(ButtonText(frame, ID_PAUSE_BUTTON), "Pause");

  QTest::keyClick(&frame, Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return !clock.IsRunning(); })) << "Alt+P pauses the collection";
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ButtonText(frame, ID_PAUSE_BUTTON), "Resume");
  const std::uint32_t pausedAt = clock.Now();
  const std::size_t pausedSamples = PressureSamples(experiment);

  QTest::keyClick(&frame, Qt::Key_P, Qt::AltModifier);
  ASSERT_TRUE(WaitFor([&] { return clock.IsRunning(); })) << "Alt+P again resumes it";
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(ButtonText(frame, ID_PAUSE_BUTTON), "Pause");
  EXPECT_EQ(frame.Collection()->CollectionState(), kCollecting);
  // The record goes on from where the clock stood.
  ASSERT_TRUE(RecordMorePressures(experiment, 5)) << "samples are recorded again";
  EXPECT_GE(PressureSamples(experiment), pausedSamples + 5);
  EXPECT_GT(LastPressure(experiment).time, pausedAt) << "stamped after the pause";
  rig.StopCollection();
}

}  // namespace
}  // namespace ORV::E2E
