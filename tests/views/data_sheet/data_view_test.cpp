// The data sheet's view: its tables as the model holds them, comments edited
// in place, Delete and Clear after asking, and the export commands.
#include "views/data_sheet/ui/data_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "core/base/configuration.h"
#include "core/base/dpi.h"
#include "platform/ui/app_services.h"
#include "platform/ui/command_router.h"
#include "platform/ui/message_box.h"
#include "tests/support/ui/ui_test_support.h"
#include "tests/views/data_sheet/data_sheet_fixture.h"

namespace ORV::Views {
namespace {

using Test::Stat;

// Fixture for the data sheet view: the experiment, Records() and dir_ come from DataSheetFixture,
// and config_ is handed to every view it builds.
class DataViewTest : public Test::DataSheetFixture {
 protected:
  // The lambda is the view's answer to whether a spreadsheet application is present, which
  // SpreadsheetApplicationPresent() reports back. The size is scaled by the current DPI so the
  // pixel checks hold at both 96 and 144 dpi, and show() lays the tables out so their geometry can
  // be read.
  std::unique_ptr<CDataView> MakeView(bool spreadsheetApp = false) {
    auto view = std::make_unique<CDataView>(*experiment_, config_, [spreadsheetApp] { return spreadsheetApp; });
    view->resize(ScaleByDpi(1240, QueryDpi()), ScaleByDpi(330, QueryDpi()));
    view->show();
    return view;
  }
  // Two tables: a mean of two traces in two rows, and a video measurement.
  static void Fill(CDataView& view) {
    // Five records in all, in this order: [0] and [1] are baseline, [2] and [3] are after drug,
    // and [4] is the video measurement. Stat's first argument matches the index TableWidget takes:
    // 0 for the mean table, 4 for the video table.
    view.AddCalculation({Stat(0, 4, 1, 152.5, "baseline"), Stat(0, 5, 1, 98.25, "baseline")});
    view.AddCalculation({Stat(0, 4, 1, 140.0, "after drug", 125.5, 185.5, 240, 1.25, 0.0806),
                         Stat(0, 5, 1, 90.0, "after drug", 125.5, 185.5, 240, 1.25, 0.0806)});
    CalculationData video = Stat(4, 0, 0, 23.456, "wall at 2 s", 2.0, 2.0, -1, -1.0, -1.0);
    video.group = 1;
    view.AddCalculation({video});
  }
  // sendEvent delivers the key synchronously, so any confirmation box has been asked, and answered
  // by the scripted boxes, by the time this returns.
  static void PressDelete(QWidget& target) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
  }

  Configuration config_;
};

TEST_F(DataViewTest, ShowsOneCaptionedTablePerMethod) {
  // Every expected size is scaled by the loop's dpi, so the view must take its sizes from QueryDpi
  // under ScopedDpi.
  for (const int dpi : {96, 144}) {
    ORV::Test::ScopedDpi scoped(dpi);
    auto view = MakeView();
    Fill(*view);
    EXPECT_EQ(view->windowTitle(), "Data Sheet");
    QTableWidget* mean = view->TableWidget(0);
    QTableWidget* video = view->TableWidget(4);
    ASSERT_NE(mean, nullptr);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(view->CaptionLabel(0)->text(), "Mean Value");
    EXPECT_EQ(view->CaptionLabel(4)->text(), "Video Measurement");
    EXPECT_EQ(mean->columnCount(), 9);
    EXPECT_EQ(mean->horizontalHeaderItem(7)->text(), "Outer Diameter ( 1 )");
    EXPECT_EQ(mean->rowCount(), 2);
    // 125.5 s, passed to the second mean calculation, is shown as minutes, seconds and hundredths:
    // 2 min 5.50 s gives 02:05.50.
    EXPECT_EQ(mean->item(1, 1)->text(), "02:05.50");
    // 23.456 is shown with two decimals, rounded to 23.46.
    EXPECT_EQ(video->item(0, 2)->text(), "23.46");
    EXPECT_EQ(mean->columnWidth(0), ScaleByDpi(200, dpi));
    // Stacked: the second table starts 30 below the first one's bottom.
    EXPECT_EQ(video->geometry().top(), mean->geometry().bottom() + 1 + ScaleByDpi(30, dpi));
    ORV::Test::SaveUiArtifact(*view, dpi == 96 ? "data_sheet" : "data_sheet_144dpi");
  }
}

TEST_F(DataViewTest, AnEditedCommentIsStored) {
  auto view = MakeView();
  Fill(*view);
  // setText alone must store the comment: nothing runs the event loop before Records() is read.
  // Row 1 of the mean table covers records 2 and 3, so both change, while record 4 keeps its own
  // comment.
  view->TableWidget(0)->item(1, 0)->setText("washout");
  const auto records = Records();
  EXPECT_EQ(records[2].comment, "washout");
  EXPECT_EQ(records[3].comment, "washout");
  EXPECT_EQ(records[4].comment, "wall at 2 s");
  EXPECT_TRUE(experiment_->modified);
}

// A comment is kept whole up to 252 UTF-16 units (longer ones are cut and
// get "..."): the cell's editor takes no more, so what the user typed is what
// is stored and shown.
TEST_F(DataViewTest, ACommentsEditorTakesNoMoreThanACommentKeeps) {
  auto view = MakeView();
  Fill(*view);
  QTableWidget* mean = view->TableWidget(0);
  // editItem opens a QLineEdit inside the table's viewport, which is where findChild looks for it.
  mean->editItem(mean->item(1, 0));
  auto* editor = mean->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  // "washout " is 8 units, so 40 repeats make 320, more than the 252 the editor accepts.
  const QString pasted = QStringLiteral("washout ").repeated(40);  // 320 units
  editor->selectAll();
  editor->insert(pasted);
  EXPECT_EQ(editor->text(), pasted.left(252));
  QTest::keyClick(editor, Qt::Key_Return);
  const std::string kept = pasted.left(252).toStdString();
  // The editor's text is stored once the loop gets to it.
  ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return Records()[2].comment != "after drug"; }, 60000));
  EXPECT_EQ(Records()[2].comment, kept);
  EXPECT_EQ(mean->item(1, 0)->text().toStdString(), kept);
}

TEST_F(DataViewTest, DeleteAsksAndDeletesTheSelectedRowsOfTheLastTableWithASelection) {
  auto view = MakeView();
  Fill(*view);
  QTableWidget* mean = view->TableWidget(0);
  // Row 0 is the baseline calculation. Deleting it takes both of its records.
  mean->selectRow(0);
  {
    // Answering No leaves all five records in place.
    UI::ScriptedMessageBoxes boxes({UI::IDNO});
    PressDelete(*mean);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, "Delete selected items from experiment?");
    EXPECT_EQ(Records().size(), 5u);
  }
  {
    // Answering Yes removes row 0 and its two records, 5 to 3, and "after drug" moves up to row 0.
    UI::ScriptedMessageBoxes boxes({UI::IDYES});
    PressDelete(*mean);
    EXPECT_EQ(mean->rowCount(), 1);
    EXPECT_EQ(mean->item(0, 0)->text(), "after drug");
    EXPECT_EQ(Records().size(), 3u);
  }
  {
    // No answers are scripted, so Shown() stays empty only if DeleteSelectedRows shows no box at
    // all.
    UI::ScriptedMessageBoxes boxes;
    mean->clearSelection();
    EXPECT_FALSE(view->DeleteSelectedRows());  // nothing selected: nothing asked
    EXPECT_TRUE(boxes.Shown().empty());
  }
}

TEST_F(DataViewTest, ClearAsksAndEmptiesTheSheetAndTheExperiment) {
  auto view = MakeView();
  {
    UI::ScriptedMessageBoxes boxes;
    view->ClearSheet();  // an empty sheet asks nothing
    EXPECT_TRUE(boxes.Shown().empty());
  }
  Fill(*view);
  EXPECT_TRUE(view->CanClear());
  // The first ClearSheet is declined and keeps all five records. The second is confirmed and
  // empties the sheet, which also removes the tables, so TableWidget(0) returns null.
  UI::ScriptedMessageBoxes boxes({UI::IDNO, UI::IDYES});
  view->ClearSheet();
  EXPECT_EQ(Records().size(), 5u);
  view->ClearSheet();
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_EQ(boxes.Shown()[1].text, "All collected data in Data Sheet will be deleted - Continue?");
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(view->TableWidget(0), nullptr);
  EXPECT_FALSE(view->CanClear());
  EXPECT_FALSE(view->CanExportToExcel());
}

TEST_F(DataViewTest, TheWorkbookIsAlwaysSavedAndOpenedWhereTheDesktopHasASpreadsheetApplication) {
  // The workbook is written in both cases. Only when a spreadsheet application is present is it
  // also passed to openWorkbook.
  for (const bool app : {false, true}) {
    auto view = MakeView(app);
    EXPECT_EQ(view->SpreadsheetApplicationPresent(), app);
    EXPECT_FALSE(view->CanExportToExcel());
    Fill(*view);
    EXPECT_TRUE(view->CanExportToExcel());
    EXPECT_TRUE(view->CanExportToCsv());
    std::vector<std::string> opened;
    const std::string chosen = dir_ / (app ? "with" : "without");
    // Both hooks are replaced. The chosen path has no extension, and the view saves to it with
    // ".xlsx" added.
    view->chooseWorkbookPath = [&] { return std::optional<std::string>(chosen); };
    view->openWorkbook = [&](const std::string& path) { opened.push_back(path); };
    ASSERT_TRUE(view->ExportToExcel());
    EXPECT_TRUE(std::filesystem::exists(chosen + ".xlsx"));
    EXPECT_EQ(opened, app ? std::vector<std::string>{chosen + ".xlsx"} : std::vector<std::string>{});
    // An empty optional is a cancelled choice, and ExportToExcel returns false.
    view->chooseWorkbookPath = [] { return std::optional<std::string>(); };
    EXPECT_FALSE(view->ExportToExcel());  // cancelled
  }
}

TEST_F(DataViewTest, TheWorkbookDialogOpensInTheLastUsedFolderNamedAfterTheExperiment) {
  const struct {
    std::string title;
    const char* fileName;
  } cases[] = {{"Rat aorta, 60 mmHg", "Rat aorta, 60 mmHg.xlsx"}, {"", "Untitled.xlsx"}};
  for (const auto& c : cases) {
    experiment_->Update([&](ExperimentContents& contents) {
      contents.title = c.title;
      return 0;
    });
    // Set before MakeView, since the view is built from config_.
    config_.LastUsedExperimentPath = dir_ / "experiments/";
    auto view = MakeView();
    Fill(*view);
    // chooseWorkbookPath is left as the view built it, so the request goes through the file
    // dialog, which the scripted dialog answers with a path that has no extension.
    UI::ScriptedFileDialogs files;
    files.Answer(std::string(dir_ / "book"));
    ASSERT_TRUE(view->ExportToExcel()) << "the view's own chooser";
    ASSERT_EQ(files.Asked().size(), 1u);
    const UI::FileDialogRequest& asked = files.Asked()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.folder, config_.LastUsedExperimentPath);
    EXPECT_EQ(asked.fileName, c.fileName);
    EXPECT_TRUE(std::filesystem::exists(dir_ / "book.xlsx"));
  }
}

TEST_F(DataViewTest, TheSheetsCommandsAreEnabledByWhatItHolds) {
  auto view = MakeView();
  UI::CommandRouter router;
  int csvDialogs = 0;
  view->RegisterCommands(router, [&] { ++csvDialogs; });
  // With an empty sheet all three commands are disabled, and filling it enables every one of them.
  for (const UI::CommandId id : {32804u, 32805u, 32806u}) EXPECT_FALSE(router.QueryState(id).enabled) << id;
  Fill(*view);
  for (const UI::CommandId id : {32804u, 32805u, 32806u}) EXPECT_TRUE(router.QueryState(id).enabled) << id;
  // 32805 runs the callback given to RegisterCommands.
  EXPECT_TRUE(router.Execute(32805));
  EXPECT_EQ(csvDialogs, 1);
  {
    UI::ScriptedMessageBoxes boxes({UI::IDYES});
    // 32806 clears the sheet after asking, and the scripted Yes empties the experiment.
    EXPECT_TRUE(router.Execute(32806));
    EXPECT_TRUE(Records().empty());
  }
  EXPECT_FALSE(router.QueryState(32806).enabled);
  // UnregisterCommands is static and removes the handlers from the router.
  CDataView::UnregisterCommands(router);
  EXPECT_FALSE(router.HasCommandHandler(32804));
}

TEST_F(DataViewTest, AFailedExportIsShownToTheUser) {
  auto view = MakeView(true);
  Fill(*view);
  // One OK for each error box: the CSV failure and the workbook failure.
  UI::ScriptedMessageBoxes boxes({UI::IDOK, UI::IDOK});
  // The folder does not exist, so the save fails and an error box is shown.
  EXPECT_FALSE(view->ExportToCsv(dir_ / "missing/mean.csv", 0));
  std::vector<std::string> opened;
  view->openWorkbook = [&](const std::string& path) { opened.push_back(path); };
  view->chooseWorkbookPath = [&] { return std::optional<std::string>(dir_ / "missing/book.xlsx"); };
  EXPECT_FALSE(view->ExportToExcel());
  ASSERT_EQ(boxes.Shown().size(), 2u);
  EXPECT_TRUE(boxes.Shown()[0].text.startsWith("Unable to save analysis data to CSV file"));
  EXPECT_TRUE(boxes.Shown()[1].text.startsWith("Unable to save the data sheet"));
  // Even with a spreadsheet application present, a workbook that failed to save is never opened.
  EXPECT_TRUE(opened.empty());
  // The same view exports again once the target folder exists.
  EXPECT_TRUE(view->ExportToCsv(dir_ / "mean.csv", 0));
}

}  // namespace
}  // namespace ORV::Views
