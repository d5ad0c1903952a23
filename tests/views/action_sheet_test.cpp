// The action sheet's logic: order and times of the rows, going to an
// action, editing a description (store, marker and views), deleting and
// clearing.
#include "views/action_sheet.h"

#include <gtest/gtest.h>

#include "tests/views/view_fixture.h"

namespace ORV::Views::Test {
namespace {

using ActionSheetTest = ViewFixture;

TEST_F(ActionSheetTest, RowsInTimeOrderWithTheirTimes) {
  data().startTick = 1000;
  ActionSheetModel sheet(data());
  EXPECT_EQ(sheet.InsertAction({1000 + 3725250, "late"}), 0u);
  EXPECT_EQ(sheet.InsertAction({1000 + 65250, "first"}), 0u);
  EXPECT_EQ(sheet.InsertAction({1000 + 65250, "same time"}), 1u);
  EXPECT_EQ(sheet.RowText(1), "same time");
  EXPECT_EQ(sheet.TimeText(0), "01:05.25");
  EXPECT_EQ(sheet.TimeText(2), "1:02:05.25");

  sheet.InsertAction({1000 + 90600, "go"});
  EXPECT_EQ(sheet.GoToSeconds(2, 20), 89);
  EXPECT_EQ(sheet.GoToSeconds(2, 2), 90);
  EXPECT_EQ(sheet.GoToSeconds(9, 20), std::nullopt);

  // A time of whole milliseconds reads as it is, to the hundredth.
  EXPECT_EQ(sheet.InsertAction({1000 + 1150, "early"}), 0u);
  EXPECT_EQ(sheet.TimeText(0), "01.15");
}

TEST_F(ActionSheetTest, EditingADescriptionReachesTheStoresAndTheViews) {
  Record();
  auto view = MakeView();
  view->ShowTrace(11);
  data().AddMarker("old", 2000, 0);
  data().WithStores([](MarkerStore&, ActionStore& actions) { return actions.Put(0, ActionData{2000, "old"}, false); });
  ActionSheetModel sheet(data());
  sheet.InsertAction({2000, "old"});
  data().modified = false;
  graph_.calls.clear();
  sheet.EditDescription(0, "new", {view.get()});
  EXPECT_EQ(sheet.RowText(0), "new");
  EXPECT_EQ(data().GetMarker(0).text, "new");
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Get(0).text; }), "new");
  EXPECT_EQ(graph_.calls, (std::vector<std::string>{"put 26 I2 0", "put 21 BSTR \"new\""}));
  EXPECT_TRUE(data().modified);
}

TEST_F(ActionSheetTest, AnEditRenamesTheAnnotationOfTheMarkerNotTheOneAtItsStoreIndex) {
  data().AddCamera("cam1");
  Record();
  auto view = MakeView();  // camera 0's view annotates camera 0's markers only
  view->ShowTrace(11);
  data().AddMarker("other camera", 1000, 1);
  data().AddMarker("old", 2000, 0);
  data().WithStores([](MarkerStore&, ActionStore& actions) { return actions.Put(0, ActionData{2000, "old"}, false); });
  ActionSheetModel sheet(data());
  sheet.InsertAction({2000, "old"});
  graph_.calls.clear();
  sheet.EditDescription(0, "new", {view.get()});
  EXPECT_EQ(data().GetMarker(1).text, "new");
  EXPECT_EQ(data().GetMarker(0).text, "other camera");
  EXPECT_EQ(graph_.calls, (std::vector<std::string>{"put 26 I2 0", "put 21 BSTR \"new\""}));
}

// A marker key marks every camera: one copy each, under keys of their own.
// A row's edit and its delete reach every copy, in the store and in each
// camera's view, and nothing of another row of the same moment.
TEST_F(ActionSheetTest, AnEditOrADeleteReachesEveryCamerasCopyOfTheRowsMarkerAndNoOtherRowOfItsTime) {
  data().AddCamera("cam1");
  Record();
  auto first = MakeView();
  first->ShowTrace(11);
  RecordingGraph secondGraph;
  auto second = std::make_unique<CPelmoraView>(ViewParams());
  second->AttachGraph(&secondGraph, 0xF0F0F0, false);
  second->ShowTrace(11);
  second->SetCurrentCamera(1);
  data().AddMarker("Drug A", 2000, -1);
  data().AddMarker("Wash", 5000, -1);
  ASSERT_EQ(first->Annotations().size(), 2u);
  ASSERT_EQ(second->Annotations().size(), 2u);
  // The sheet's rows: an instrument's fault at the marker's moment (an
  // action without a marker), the marker's and the later marker's.
  const std::vector<ActionData> actions = {{2000, "Interface lost"}, {2000, "Drug A"}, {5000, "Wash"}};
  ActionSheetModel sheet(data());
  for (const ActionData& action : actions) {
    data().WithStores([&](MarkerStore&, ActionStore& store) { return store.Put(store.Count(), action, false); });
    sheet.InsertAction(action);
  }
  using Marker = std::tuple<std::uint32_t, std::string, std::uint32_t>;
  const auto markers = [&] {
    std::vector<Marker> list;
    for (std::size_t i = 0; i < data().MarkerCount(); ++i) {
      const MarkerData2 m = data().GetMarker(i);
      list.emplace_back(m.time, m.text, m.camera);
    }
    return list;
  };
  const auto stored = [&] {
    return data().WithStores([](MarkerStore&, ActionStore& store) {
      std::vector<std::pair<std::uint32_t, std::string>> list;
      for (std::size_t i = 0; i < store.Count(); ++i) list.emplace_back(store.Get(i).time, store.Get(i).text);
      return list;
    });
  };

  graph_.calls.clear();
  secondGraph.calls.clear();
  sheet.EditDescription(1, "Drug B", {first.get(), second.get()});
  EXPECT_EQ(markers(),
            (std::vector<Marker>{{2000, "Drug B", 0}, {2000, "Drug B", 1}, {5000, "Wash", 0}, {5000, "Wash", 1}}));
  const std::vector<std::string> renamed = {"put 26 I2 0", "put 21 BSTR \"Drug B\""};
  EXPECT_EQ(graph_.calls, renamed) << "camera 1's view";
  EXPECT_EQ(secondGraph.calls, renamed) << "camera 2's view";

  // The fault's row of the same moment: its action alone.
  graph_.calls.clear();
  secondGraph.calls.clear();
  sheet.EditDescription(0, "Pressure interface lost", {first.get(), second.get()});
  EXPECT_EQ(markers(),
            (std::vector<Marker>{{2000, "Drug B", 0}, {2000, "Drug B", 1}, {5000, "Wash", 0}, {5000, "Wash", 1}}));
  EXPECT_EQ(stored(), (std::vector<std::pair<std::uint32_t, std::string>>{
                          {2000, "Pressure interface lost"}, {2000, "Drug B"}, {5000, "Wash"}}));
  EXPECT_TRUE(graph_.calls.empty());
  EXPECT_TRUE(secondGraph.calls.empty());

  sheet.DeleteRows({2, 0});
  EXPECT_EQ(markers(), (std::vector<Marker>{{2000, "Drug B", 0}, {2000, "Drug B", 1}}));
  EXPECT_EQ(stored(), (std::vector<std::pair<std::uint32_t, std::string>>{{2000, "Drug B"}}));
  EXPECT_EQ(first->Annotations().size(), 1u);
  EXPECT_EQ(second->Annotations().size(), 1u);
  EXPECT_EQ(graph_.Count("54 "), 1u) << "camera 1's view drops the deleted marker";
  EXPECT_EQ(secondGraph.Count("54 "), 1u) << "camera 2's view drops it too";
  ASSERT_EQ(sheet.RowCount(), 1u);
  EXPECT_EQ(sheet.RowText(0), "Drug B");

  // The running backup's stores hold the same, read again from their files.
  data().CloseStores();
  ASSERT_TRUE(data().OpenStores(dir_.path()));
  EXPECT_EQ(markers(), (std::vector<Marker>{{2000, "Drug B", 0}, {2000, "Drug B", 1}}));
  EXPECT_EQ(stored(), (std::vector<std::pair<std::uint32_t, std::string>>{{2000, "Drug B"}}));
}

TEST_F(ActionSheetTest, DeletingAndClearing) {
  Record();
  auto view = MakeView();
  view->ShowTrace(11);
  data().AddMarker("a", 1000, 0);
  data().AddMarker("b", 2000, 0);
  data().WithStores([](MarkerStore&, ActionStore& actions) {
    return actions.Put(0, ActionData{1000, "a"}, false) + actions.Put(1, ActionData{2000, "b"}, false);
  });
  ActionSheetModel sheet(data());
  sheet.InsertAction({1000, "a"});
  sheet.InsertAction({2000, "b"});
  sheet.InsertAction({3000, "c"});
  sheet.DeleteRows({0});
  EXPECT_EQ(sheet.RowCount(), 2u);
  EXPECT_EQ(sheet.RowText(0), "b");
  EXPECT_EQ(view->Annotations().count(1000u), 0u);
  EXPECT_EQ(view->Annotations().count(2000u), 1u);
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Keys(); }),
            (std::vector<std::uint32_t>{2000}));
  EXPECT_EQ(data().MarkerIds(), (std::vector<std::uint32_t>{2000}));
  EXPECT_TRUE(data().modified);

  // The clear deletes every row as a delete would: the actions and the
  // markers go, from the stores and the view. An experiment without zones is
  // marked too, so the clear is saved.
  data().modified = false;
  sheet.Clear();
  EXPECT_TRUE(data().modified);
  EXPECT_EQ(sheet.RowCount(), 0u);
  EXPECT_EQ(data().WithStores([](MarkerStore&, ActionStore& a) { return a.Count(); }), 0u);
  EXPECT_EQ(data().MarkerCount(), 0u);
  EXPECT_TRUE(view->Annotations().empty());
}

}  // namespace
}  // namespace ORV::Views::Test
