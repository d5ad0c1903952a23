// The frame's status bar elements and pane layout: live and review layouts,
// the reset, the navigation bar's mouse routing and pop-up, and renders of
// the status bar and the pop-up.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/ui/pane_manager.h"
#include "platform/ui/ribbon_bar.h"
#include "platform/ui/workspace_store.h"
#include "shell/frame/status_elements.h"
#include "tests/shell/frame/frame_fakes.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV {
namespace {

using namespace ORV::Test;

// A null pane counts as hidden, so a pane kind the frame did not make reads as not visible instead
// of being dereferenced.
bool Visible(CMainFrame& frame, UI::DockingPane* pane) { return pane && frame.AtWork()->Panes().IsPaneVisible(*pane); }

// The record as a file of two cameras with analysis records opened for
// review holds it.
void ReviewRecordsOfTwoCameras(ExperimentData& experiment) {
  // Two file cameras, each with one analysis record, plus file mode: the state in which review
  // shows video panes 0 and 1 only.
  experiment.Update([](ExperimentContents& c) {
    c.fileCameraNames = {"a", "b"};
    c.analysisData[0].push_back(AnalysisData{});
    c.analysisData[1].push_back(AnalysisData{});
    return 0;
  });
  experiment.mode = kModeFile;
}

// Live, the camera windows and live panes show while the video panes and the navigation bar hide;
// review reverses this and shows one video pane per camera with records.
TEST_F(MainFrameTest, ReviewShowsTheVideoPanesWithRecordsAndHidesTheLivePanes) {
  config.ProductType = kPressureChamber;
  instruments.loaded = 1 | 2 | 8;
  instruments.microscopes = 1;
  cameras = Cameras(0, 2);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->resize(1200, 800);
  frame->show();
  EXPECT_TRUE(Visible(*frame, &frame->CameraWindows()[0]->Pane()));
  EXPECT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Single)));
  EXPECT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::Video, 0)));
  EXPECT_TRUE(frame->AtWork()->SequencerProgress()->IsVisible());
  EXPECT_FALSE(frame->NavigationBar()->IsVisible());
  SaveUiArtifact(*frame->StatusBar(), "status_bar_live");

  ReviewRecordsOfTwoCameras(experiment);
  // The mode change alone is not applied here; UpdatePaneLayout is called to switch the panes to
  // review.
  frame->UpdatePaneLayout(false, false);
  EXPECT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Video, 0)));
  EXPECT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Video, 1)));
  EXPECT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::Video, 2)));
  EXPECT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::Video, 3)));
  for (CameraWindow* window : frame->CameraWindows()) EXPECT_FALSE(Visible(*frame, &window->Pane()));
  for (PaneKind kind : {PaneKind::CameraPane, PaneKind::Single, PaneKind::Multi, PaneKind::Flow, PaneKind::Sequencer,
                        PaneKind::Microscope})
    EXPECT_FALSE(Visible(*frame, frame->PaneOf(kind))) << static_cast<int>(kind);
  EXPECT_TRUE(frame->NavigationBar()->IsVisible());
  EXPECT_FALSE(frame->AtWork()->SequencerProgress()->IsVisible());
  // In review the camera button's text names the video window instead of the camera window.
  EXPECT_EQ(frame->Ribbon()->FindByID(ID_VIEW_CAMERA_BUTTON)->Text(), "Show Video Window");
  frame->NavigationBar()->SetRange({0, 600000, 120000, 60000});
  SaveUiArtifact(*frame->StatusBar(), "status_bar_review");
}

// The layout stored during a review (as a settings export stores it) is
// the one live work had, the camera windows at the widths the user gave
// them, and the review's window stays as it is.
TEST_F(MainFrameTest, TheLayoutStoredDuringAReviewIsTheLiveOneAndTheWindowStaysAsItIs) {
  cameras = Cameras(0, 2);
  UI::WorkspaceStore workspace(config.Store());
  host.workspace = &workspace;
  // Reads both camera windows' widths, the values compared between the first and the second start.
  const auto row = [](CMainFrame& frame) {
    return std::vector<int>{frame.CameraWindows().at(0)->Pane().width(), frame.CameraWindows().at(1)->Pane().width()};
  };
  std::vector<int> given;
  UI::KeptLayout stored;
  {
    auto frame = Make();
    frame->resize(1200, 800);
    frame->show();
    ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
    const std::vector<CameraWindow*>& windows = frame->CameraWindows();
    // 200 and 600 are requested, but docking may adjust them, so only a gap above 100 in favour of
    // window 2 is required.
    frame->resizeDocks({&windows[0]->Pane(), &windows[1]->Pane()}, {200, 600}, Qt::Horizontal);
    ASSERT_TRUE(RunUntilIdle());
    given = row(*frame);
    ASSERT_LT(given[0] + 100, given[1]) << "camera window 2 the wider";

    ReviewRecordsOfTwoCameras(experiment);
    frame->UpdatePaneLayout(false, false);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Video, 0)));
    // Kept before storing, to show that StoreLayout leaves the review window exactly as it was.
    const QByteArray reviewing = frame->saveState();
    frame->AtWork()->StoreLayout();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(frame->saveState(), reviewing) << "the review's window as it was";
    for (CameraWindow* window : frame->CameraWindows()) EXPECT_FALSE(Visible(*frame, &window->Pane()));
    // The store holds the live layout, and this copy is what the second start is given.
    stored = workspace.ReadState();
    ASSERT_FALSE(stored.dockState.isEmpty());
    // A reset during the review forgets the stored layout, and a store
    // after it leaves it forgotten (the next start docks every pane at
    // home), again without changing the window.
    ASSERT_TRUE(frame->Router().Execute(ID_RESET_BUTTON));
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_FALSE(workspace.HasState());
    const QByteArray reset = frame->saveState();
    frame->AtWork()->StoreLayout();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_FALSE(workspace.HasState());
    EXPECT_EQ(frame->saveState(), reset) << "the window as the reset left it";
    // The shared experiment is put back to live before the frame goes out of scope, so the next
    // frame starts live.
    experiment.mode = kModeLive;
  }
  // The next start, from what was stored then (not from the close's).
  ASSERT_TRUE(workspace.SaveState(stored));
  auto frame = Make();
  frame->show();
  ASSERT_TRUE(ProcessEventsUntil([&] { return frame->StartupChainDone(); }));
  // The size returns exactly, the widths within 2 pixels of those given.
  EXPECT_EQ(frame->size(), QSize(1200, 800));
  const std::vector<int> shown = row(*frame);
  EXPECT_NEAR(shown[0], given[0], 2) << "camera window 1";
  EXPECT_NEAR(shown[1], given[1], 2) << "camera window 2";
}

// With the video flag and a single camera, the camera pane is not shown.
TEST_F(MainFrameTest, WithTheVideoFlagOneCameraLeavesNoCameraPane) {
  cameras = Cameras(0, 1);
  experiment.videoEnabled = true;
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  EXPECT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::CameraPane)));
}

TEST_F(MainFrameTest, ResetDocksEveryPaneAtItsHomeSide) {
  config.ProductType = kPressureChamber;
  instruments.loaded = 1 | 2 | 8;
  instruments.microscopes = 2;
  cameras = Cameras(0, 2);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  UI::PaneManager& panes = frame->AtWork()->Panes();
  // Move a few away first.
  panes.DockToFrameWindow(*frame->PaneOf(PaneKind::Flow), UI::CBRS_ALIGN_LEFT);
  panes.DockToFrameWindow(frame->CameraWindows()[1]->Pane(), UI::CBRS_ALIGN_TOP);
  ASSERT_TRUE(frame->Router().Execute(ID_RESET_BUTTON));
  // Home sides: camera windows and video panes at the bottom, the camera pane and microscopes on
  // the left, the flow, single, multi and sequencer panes on the right.
  for (CameraWindow* window : frame->CameraWindows())
    EXPECT_EQ(panes.DockedSide(window->Pane()), UI::CBRS_ALIGN_BOTTOM);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(panes.DockedSide(*frame->PaneOf(PaneKind::Video, k)), UI::CBRS_ALIGN_BOTTOM);
  EXPECT_EQ(panes.DockedSide(*frame->PaneOf(PaneKind::CameraPane)), UI::CBRS_ALIGN_LEFT);
  for (int m = 0; m < 2; ++m) EXPECT_EQ(panes.DockedSide(*frame->PaneOf(PaneKind::Microscope, m)), UI::CBRS_ALIGN_LEFT);
  for (PaneKind kind : {PaneKind::Flow, PaneKind::Single, PaneKind::Multi, PaneKind::Sequencer})
    EXPECT_EQ(panes.DockedSide(*frame->PaneOf(kind)), UI::CBRS_ALIGN_RIGHT) << static_cast<int>(kind);
}

TEST_F(MainFrameTest, ShowCameraBringsBackTheCameraWindowsLiveAndTheVideoPanesInReview) {
  instruments.loaded = 32;  // an incubation chamber system: both cameras are the experiment's
  cameras = Cameras(0, 2);
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->show();
  UI::PaneManager& panes = frame->AtWork()->Panes();
  // Both camera windows are hidden first; the camera button must bring them back while live.
  for (CameraWindow* window : frame->CameraWindows()) panes.ShowPane(window->Pane(), false, false);
  ASSERT_TRUE(frame->Router().Execute(ID_VIEW_CAMERA_BUTTON));
  for (CameraWindow* window : frame->CameraWindows()) EXPECT_TRUE(Visible(*frame, &window->Pane()));

  experiment.Update([](ExperimentContents& c) {
    c.fileCameraNames = {"a", "b"};
    return 0;
  });
  experiment.mode = kModeFile;
  frame->UpdatePaneLayout(false, false);
  // Without analysis records review shows no video pane, yet the button brings back one per file
  // camera, 0 and 1 but not 2, and leaves the camera windows hidden.
  ASSERT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::Video, 0)));  // no records yet
  ASSERT_TRUE(frame->Router().Execute(ID_VIEW_CAMERA_BUTTON));
  EXPECT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Video, 0)));
  EXPECT_TRUE(Visible(*frame, frame->PaneOf(PaneKind::Video, 1)));
  EXPECT_FALSE(Visible(*frame, frame->PaneOf(PaneKind::Video, 2)));
  for (CameraWindow* window : frame->CameraWindows()) EXPECT_FALSE(Visible(*frame, &window->Pane()));
}

TEST_F(MainFrameTest, TheNavigationBarTakesTheMouseAndShowsThePopup) {
  cameras = Cameras(0, 1);
  // A recording of 1000 s, opened from a file.
  experiment.startTick = 1000;
  experiment.stopTick = 1001000;
  experiment.mode = kModeFile;
  auto frame = Make();
  ASSERT_TRUE(frame->IsCreated());
  frame->resize(1200, 800);
  frame->show();
  CNavigationControllerBar& bar = *frame->NavigationBar();
  ASSERT_TRUE(bar.IsVisible());
  // The range replaces the recording's span, and RecalcLayout gives the bar a non-empty rect so
  // the mouse positions below can hit it.
  bar.SetRange({0, 1000, 0, 100});
  frame->StatusBar()->RecalcLayout();
  ASSERT_FALSE(bar.Rect().isEmpty());
  std::vector<std::int32_t> shownAt;
  // The source records each position asked for and returns a grey picture, so the test sees which
  // positions the pop-up requested.
  frame->AtWork()->StatusBar()->Popup().SetPictureSource([&](std::int32_t position) -> std::optional<QImage> {
    shownAt.push_back(position);
    QImage picture(64, 48, QImage::Format_Grayscale8);
    picture.fill(position % 256);
    return picture;
  });
  // The bar's horizontal middle: with 0 to 1000 plus a window of 100 the span is 1100, so the
  // middle maps near 550.
  const QPoint middle(bar.Rect().left() + bar.Rect().width() / 2, bar.Rect().center().y());
  frame->AtWork()->StatusBar()->OnMouseMove(middle);
  EXPECT_TRUE(frame->AtWork()->StatusBar()->Popup().isVisible());
  ASSERT_EQ(shownAt.size(), 1u);
  EXPECT_NEAR(shownAt[0], 550, 10);                   // the span holds the window length too
  frame->AtWork()->StatusBar()->OnMouseMove(middle);  // the same point: ignored
  EXPECT_EQ(shownAt.size(), 1u);
  SaveUiArtifact(frame->AtWork()->StatusBar()->Popup(), "navigation_popup");

  // A double click moves the position there; off the bar the pop-up goes.
  frame->AtWork()->StatusBar()->OnLButtonDblClk(middle);
  // The double click moves the position to the point the pop-up showed.
  EXPECT_NEAR(bar.Range().position, 550, 10);
  // A point at x 2, off the bar, hides the pop-up.
  frame->AtWork()->StatusBar()->OnMouseMove(QPoint(2, middle.y()));
  EXPECT_FALSE(frame->AtWork()->StatusBar()->Popup().isVisible());
}

TEST(NavigationPopupDialog, HidesOnItsTimerOnceTheMouseHasLeftItAlone) {
  std::uint64_t now = 1000;
  // The clock is injected as a lambda over now, so the test drives the hide timer without waiting.
  CNavigationControllerDialog popup(nullptr, [&] { return now; });
  popup.ShowAt(10, QPoint(300, 300));
  EXPECT_TRUE(popup.isVisible());
  EXPECT_FALSE(popup.HasPicture());  // no source: the placeholder
  // 400 after showing is too soon to hide, while 2400 is past the delay, so the hide delay lies
  // between the two.
  now += 400;
  popup.OnTimer();
  EXPECT_TRUE(popup.isVisible());
  now += 2000;
  popup.OnTimer();
  EXPECT_FALSE(popup.isVisible());
}

}  // namespace
}  // namespace ORV
