// The five small dialogs: their answers, their rules, and renders.
#include "shell/app/small_dialogs.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include "core/experiment/experiment_data.h"
#include "core/experiment/experiment_file.h"
#include "core/storage/relative_time.h"
#include "platform/ui/app_services.h"
#include "tests/support/saved_experiment.h"
#include "tests/support/test_support.h"
#include "tests/support/test_world.h"
#include "tests/support/ui/ui_test_support.h"

using namespace ORV;
using namespace ORV::Shell;

namespace {

// Saves one picture of the dialog at 96 dpi and one at 144 dpi, naming each with its dpi, such as
// "workspace_dialog_144", so that both scales are rendered.
void Render(UI::Dialog& dialog, const std::string& name) {
  for (int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    ORV::Test::SaveUiArtifact(dialog, name + "_" + std::to_string(dpi));
  }
}

// A calculation record with only its kind set. The export dialog's choices depend on the kinds
// alone.
CalculationData Record(std::int32_t kind) {
  CalculationData record;
  record.kind = kind;
  return record;
}

}  // namespace

// The list has five entries, and channel 4 preselects "VID4". Activating an entry ends the dialog
// with IDOK and stores that entry's index without a Save press. Picking index 0 here leaves
// channel at 0.
TEST(PicoloChannelDialog, OpensOnTheStoredChannelAndAPickAnswersAtOnce) {
  CPicoloChannelDialog dialog;
  dialog.channel = 4;
  const int result = ORV::Test::RunModal(dialog, [&] {
    ASSERT_EQ(dialog.List()->count(), 5);
    EXPECT_EQ(dialog.List()->currentText(), QStringLiteral("VID4"));
    Render(dialog, "picolo_channel_dialog");
    dialog.List()->activated(0);  // the user picks "YC"
  });
  EXPECT_EQ(result, UI::IDOK);
  EXPECT_EQ(dialog.channel, 0);
}

TEST(ExperimentDialog, SaveNeedsATitleAndStoresBothTexts) {
  ORV::Test::SandboxedHome home;
  ExperimentData experiment{ORV::Test::SharedConfiguration(), ORV::Test::SharedClock()};
  experiment.Update([](ExperimentContents& c) {
    c.title = "";
    c.description = "old";
    return 0;
  });
  CExperimentDialog dialog(experiment);
  // An empty title disables Save. A title of spaces enables it, because only an empty title is
  // refused.
  const int result = ORV::Test::RunModal(dialog, [&] {
    EXPECT_FALSE(dialog.SaveButton()->isEnabled()) << "no title";
    EXPECT_EQ(dialog.Description()->toPlainText(), QStringLiteral("old"));
    dialog.Title()->setText(QStringLiteral("   "));
    EXPECT_TRUE(dialog.SaveButton()->isEnabled()) << "spaces count";
    dialog.Title()->setText(QStringLiteral("Mesenteric artery, 60 mmHg"));
    dialog.Description()->setPlainText(QStringLiteral("Second vessel\nafter wash-out"));
    Render(dialog, "experiment_dialog");
    // Enter in the description makes a new line, not a save.
    dialog.Description()->setFocus();
    dialog.Description()->moveCursor(QTextCursor::End);
    // Return with the cursor at the end of the description adds a line break and leaves the dialog
    // open. That is why the stored description ends in "\n".
    QTest::keyClick(dialog.Description(), Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    dialog.SaveButton()->click();
  });
  EXPECT_EQ(result, UI::IDOK);
  const auto [title, description] =
      experiment.Read([](const ExperimentContents& c) { return std::make_pair(c.title, c.description); });
  EXPECT_EQ(title, "Mesenteric artery, 60 mmHg");
  EXPECT_EQ(description, "Second vessel\nafter wash-out\n");

  // Cancel changes nothing.
  CExperimentDialog again(experiment);
  // Escape cancels the dialog, so the edited title "other" never reaches the experiment.
  EXPECT_EQ(ORV::Test::RunModal(again,
                                [&] {
                                  again.Title()->setText(QStringLiteral("other"));
                                  QTest::keyClick(&again, Qt::Key_Escape);
                                }),
            UI::IDCANCEL);
  EXPECT_EQ(experiment.Read([](const ExperimentContents& c) { return c.title; }), "Mesenteric artery, 60 mmHg");
}

// An experiment file keeps a title, a description and a marker's text whole
// up to 4096 UTF-16 units, and cut with "..." beyond: the dialogs that edit
// them take no more. Pasted longer, each keeps its first 4096 units (a
// character of two units that would straddle the limit stays out whole),
// and the file saved and opened again holds each as the dialog showed it.
TEST(ExperimentDialog, TextsLongerThanTheFileHoldsAreNotTakenAndSavedAsShown) {
  ORV::Test::SandboxedHome home;
  ORV::Test::TempDir dir;
  RelativeTime::RelativeTime clock;
  clock.OpenStore(dir / "clock");
  Configuration& configuration = ORV::Test::SharedConfiguration();
  ExperimentData experiment{configuration, clock};
  ASSERT_TRUE(experiment.OpenStores(dir.path()));
  ASSERT_TRUE(experiment.AddCamera("camera"));
  // One character that takes two UTF-16 units. After 4095 't's it would need units 4096 and 4097,
  // so the limit drops it whole and the shown title is the 4095 't's alone.
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // two units
  const QString title = QString(4095, QLatin1Char('t')) + face + QStringLiteral(" and more");
  // 19 units times 300 repeats gives 5700 units, and the dialog keeps the first 4096.
  const QString description = QStringLiteral("Vessel 2, wash-out\n").repeated(300);  // 5700 units
  // 4 units times 1500 repeats gives 6000 units, so the marker text is cut to 4096 as well.
  const QString comment = QStringLiteral("KCl ").repeated(1500);

  QString shownTitle, shownDescription, shownComment;
  CExperimentDialog dialog(experiment);
  ASSERT_EQ(ORV::Test::RunModal(dialog,
                                [&] {
                                  // insert goes through the editor's input path, as a paste does.
                                  // That is the path where the length limit applies.
                                  dialog.Title()->insert(title);  // as a paste does
                                  dialog.Description()->insertPlainText(description);
                                  shownTitle = dialog.Title()->text();
                                  shownDescription = dialog.Description()->toPlainText();
                                  dialog.SaveButton()->click();
                                }),
            UI::IDOK);
  EXPECT_EQ(shownTitle, QString(4095, QLatin1Char('t')));
  EXPECT_EQ(shownDescription, description.left(4096));
  // The callback adds each saved comment to the experiment as a marker, so the file saved below
  // holds exactly one marker.
  CEnterMessageDialog enter(1.0, 0, 0, [&](const std::string& text, std::uint32_t time, int camera) {
    experiment.AddMarker(text, time, camera);
  });
  enter.Create();
  enter.Edit()->insert(comment);
  shownComment = enter.Edit()->text();
  EXPECT_EQ(shownComment, comment.left(4096));
  enter.SaveButton()->click();

  ExperimentFileContext context(clock);
  context.productType = static_cast<std::uint32_t>(configuration.ProductType);
  // The product type comes from the same configuration the reader gets. This lets the file be read
  // back with matching settings.
  ASSERT_TRUE(SaveExperiment(experiment, dir / "long.tvx", "long.tvx", false, {}, context));
  const ORV::Test::SavedExperiment saved = ORV::Test::ReadSavedExperiment(dir / "long.tvx", configuration);
  // The comparisons below run only when the reader returns 1.
  ASSERT_EQ(saved.result, 1);
  EXPECT_EQ(saved.title, shownTitle.toStdString());
  EXPECT_EQ(saved.description, shownDescription.toStdString());
  ASSERT_EQ(saved.markers.size(), 1u);
  EXPECT_EQ(std::get<1>(saved.markers[0]), shownComment.toStdString());
  // The stores are closed in the reverse of their opening order, the experiment's before the
  // clock's.
  experiment.CloseStores();
  clock.CloseStore();
}

// Each array slot stands for one table: kinds 0, 1 and 2 fill slots 0 to 2, and kind 4 fills slot
// 3. Kind 3 has no slot. A repeated kind, as in {4, 4}, still marks only its one slot.
TEST(ExportCsvDialog, OffersOnlyPresentTablesAndExportsEachChosen) {
  const struct {
    std::vector<std::int32_t> kinds;
    std::array<bool, 4> present;
  } cases[] = {
      {{}, {false, false, false, false}},
      {{4, 4}, {false, false, false, true}},
      {{3}, {false, false, false, false}},  // slopes have no table
      {{0, 1, 2, 3, 4}, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    std::vector<CalculationData> records;
    for (auto k : c.kinds) records.push_back(Record(k));
    EXPECT_EQ(CExportCSVDialog::PresentKinds(records), c.present);
  }

  // A failed write and a cancelled file dialog keep the dialog for another
  // try; a written file is its work done, and it closes.
  std::vector<std::pair<std::string, std::int32_t>> exported;
  // The callback records every export and reports a failed write only for "/ro/mean.csv". The
  // dialog therefore stays open after that first try.
  CExportCSVDialog dialog({Record(0), Record(4)}, [&](const std::string& path, std::int32_t kind) {
    exported.emplace_back(path, kind);
    return path != "/ro/mean.csv";
  });
  dialog.folder = "/data/";
  dialog.fileName = "Rat aorta.csv";
  UI::ScriptedFileDialogs files;
  // The answer has no extension, and the recorded path is "/ro/mean.csv", so the dialog appends
  // ".csv" before exporting.
  files.Answer(std::string("/ro/mean"));
  // A cancelled file dialog reaches no export call. That is why only two exports are recorded for
  // three button presses.
  files.Answer(std::nullopt);  // cancelled
  files.Answer(std::string("/data/video.csv"));
  const int result = ORV::Test::RunModal(dialog, [&] {
    EXPECT_TRUE(dialog.Button(0)->isEnabled());
    EXPECT_FALSE(dialog.Button(1)->isEnabled());
    EXPECT_FALSE(dialog.Button(2)->isEnabled());
    EXPECT_TRUE(dialog.Button(3)->isEnabled());
    Render(dialog, "export_csv_dialog");
    // Button 0 exports kind 0 and button 3 exports kind 4, matching the slots PresentKinds gives.
    // Buttons 1 and 2 stay disabled because the records hold no kinds 1 or 2.
    dialog.Button(0)->click();
    EXPECT_TRUE(dialog.isVisible()) << "the write failed";
    dialog.Button(3)->click();
    EXPECT_TRUE(dialog.isVisible()) << "cancelled";
    dialog.Button(3)->click();
    EXPECT_FALSE(dialog.isVisible()) << "written: the dialog's work is done";
  });
  EXPECT_EQ(result, UI::IDOK);
  EXPECT_EQ(exported, (std::vector<std::pair<std::string, std::int32_t>>{{"/ro/mean.csv", 0}, {"/data/video.csv", 4}}));
  ASSERT_EQ(files.Asked().size(), 3u);
  for (const UI::FileDialogRequest& asked : files.Asked()) {
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.filter, "Comma Separated File (*.csv)|*.csv|All Files (*.*)|*.*||");
    // Even after "/ro/mean" was chosen, each later request still starts in "/data/". A chosen path
    // does not change the folder the dialog offers.
    EXPECT_EQ(asked.folder, "/data/") << "the last used folder";
    EXPECT_EQ(asked.fileName, "Rat aorta.csv") << "named after the experiment";
  }
}

TEST(EnterMessageDialog, EnterStoresTheCommentAsAMarkerAndEscapeDoesNot) {
  // MarkerTime turns seconds into milliseconds, drops the fraction and adds the offset. For
  // example, 12.3456 s becomes 12345.6 ms, truncated to 12345, plus 1000 gives 13345. Likewise 0.9
  // ms truncates to 0.
  EXPECT_EQ(CEnterMessageDialog::MarkerTime(12.3456, 1000), 13345u);
  EXPECT_EQ(CEnterMessageDialog::MarkerTime(0.0009, 0), 0u);

  struct Marker {
    std::string text;
    std::uint32_t time;
    int camera;
  };
  std::vector<Marker> markers;
  auto add = [&](const std::string& text, std::uint32_t time, int camera) { markers.push_back({text, time, camera}); };
  {
    // The arguments are the time in seconds, the offset and the camera, here camera 2.
    CEnterMessageDialog dialog(12.3456, 1000, 2, add);
    dialog.Create();
    dialog.Edit()->setText(QStringLiteral("KCl 60 mM added"));
    Render(dialog, "enter_message_dialog");
    dialog.Edit()->setFocus();
    QTest::keyClick(dialog.Edit(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
  }
  {
    CEnterMessageDialog dialog(1.0, 0, 0, add);
    dialog.Create();
    // Saving with an empty edit still stores a marker. Its time is 1.0 s, which is 1000 ms, plus
    // an offset of 0.
    dialog.SaveButton()->click();  // an empty comment is a marker too
  }
  {
    CEnterMessageDialog dialog(2.0, 0, 0, add);
    dialog.Create();
    dialog.Edit()->setText(QStringLiteral("not stored"));
    // Escape closes the dialog without calling the callback, so only two of the three dialogs add
    // a marker.
    QTest::keyClick(dialog.Edit(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
  }
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_EQ(markers[0].text, "KCl 60 mM added");
  EXPECT_EQ(markers[0].time, 13345u);
  EXPECT_EQ(markers[0].camera, 2);
  EXPECT_EQ(markers[1].text, "");
  EXPECT_EQ(markers[1].time, 1000u);
}

TEST(WorkspaceDialog, SaveReadsTheNameBackAndCancelKeepsIt) {
  CustomUserWorkspaceDialog dialog;
  dialog.name = "Lab A";
  EXPECT_EQ(ORV::Test::RunModal(dialog,
                                [&] {
                                  EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("Lab A"));
                                  dialog.Edit()->setText(QStringLiteral("Lab B"));
                                  Render(dialog, "workspace_dialog");
                                  // Save copies the edit's text back into name. Cancel, below,
                                  // leaves name as it was set.
                                  dialog.SaveButton()->click();
                                }),
            UI::IDOK);
  EXPECT_EQ(dialog.name, "Lab B");

  CustomUserWorkspaceDialog other;
  other.name = "Lab B";
  EXPECT_EQ(ORV::Test::RunModal(other,
                                [&] {
                                  other.Edit()->setText(QStringLiteral("changed"));
                                  other.CancelButton()->click();
                                }),
            UI::IDCANCEL);
  EXPECT_EQ(other.name, "Lab B");
}
