/*
 * Tests the ribbon in two layers: RibbonModel, which parses a layout from XML (the program's own
 * through LoadProgramRibbon, or any string through LoadXml) into tabs, panels and typed elements
 * found by command id, and RibbonBar, which builds widgets from a model and sends their clicks,
 * keys and edits through a CommandRouter. Handlers added with OnCommand run when an element is
 * activated. OnUpdate handlers run on UpdateIdle and set enable, check, text and image, and an
 * element with no command handler shows disabled. Application modes form a bit mask that hides
 * elements. RecalcLayout lays the widgets out again, and ElementWidget returns null for an element
 * without a widget.
 */
#include "platform/ui/ribbon_bar.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <set>

#include "core/base/dpi.h"
#include "platform/ui/dpi.h"
#include "platform/ui/resources.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

// Every command the main window's ribbon carries, with the kind its
// handlers need.
struct Expected {
  // The command id under which FindByID finds the element.
  CommandId id;
  RibbonKind kind;
  // Null where the text is not checked; the entry then compares the kind only.
  const char* text;
};
// The table is checked one way only: each entry must be in the program layout with that kind, but
// the layout may hold more. The same text may sit under two ids, as "Pause" does.
const Expected kCommands[] = {
    {32819, RibbonKind::Button, "Start Data Collection"},
    {41000, RibbonKind::Button, "Pause"},
    {32796, RibbonKind::Button, "F1"},
    {32783, RibbonKind::Button, "F2"},
    {32794, RibbonKind::Button, "F3"},
    {32795, RibbonKind::Button, "F4"},
    {32786, RibbonKind::Button, "F5"},
    {32787, RibbonKind::Button, "F6"},
    {32788, RibbonKind::Button, "F7"},
    {32789, RibbonKind::Button, "F8"},
    {32790, RibbonKind::Button, "F9"},
    {32791, RibbonKind::Button, "F10"},
    {32792, RibbonKind::Button, "F11"},
    {32793, RibbonKind::Button, "F12"},
    {32784, RibbonKind::Button, "Markers"},
    {1169, RibbonKind::Button, "Add"},
    {32781, RibbonKind::CheckBox, "Auto Threshold"},
    {32776, RibbonKind::CheckBox, "Invert image"},
    {32800, RibbonKind::CheckBox, "Ignore Inner Diameter"},
    {32810, RibbonKind::ColorButton, "Zone Border"},
    {32811, RibbonKind::ColorButton, "Outer Edge"},
    {32812, RibbonKind::ColorButton, "Inner Edge"},
    {32780, RibbonKind::Button, "Play video from file"},
    {32782, RibbonKind::ComboBox, nullptr},
    {32854, RibbonKind::Button, "Pause"},
    {32855, RibbonKind::Button, "Play"},
    {32856, RibbonKind::Button, "Backward"},
    {32857, RibbonKind::Button, "Forward"},
    {32858, RibbonKind::Button, "Step"},
    {32859, RibbonKind::Edit, nullptr},
    {32815, RibbonKind::CheckBox, "Record Video"},
    {32816, RibbonKind::ComboBox, "Video Quality"},
    {32799, RibbonKind::Button, "Stop  live  trace"},
    {32771, RibbonKind::CheckBox, "Select all traces"},
    {32803, RibbonKind::ComboBox, nullptr},
    {32802, RibbonKind::Button, "Export to Data Sheet"},
    {32773, RibbonKind::Button, "Show Data Sheet"},
    {32807, RibbonKind::Button, "Show Action Sheet"},
    {32820, RibbonKind::Button, "Data &Export"},
    {32814, RibbonKind::Button, "Copy to Clipboard"},
    {32836, RibbonKind::Button, "Scripts"},
    {32817, RibbonKind::CheckBox, "Synchronise data"},
    {330, RibbonKind::Button, "Load User Config"},
    {331, RibbonKind::Button, "Save User Config"},
    {57601, RibbonKind::Button, "&Open..."},
    {57602, RibbonKind::Button, "Close"},
    {57603, RibbonKind::Button, "Save"},
    {57604, RibbonKind::Button, "Save &As..."},
    {57664, RibbonKind::Button, "About"},
    {57665, RibbonKind::Button, "&Quit"},
    {32797, RibbonKind::Edit, nullptr},
    {32798, RibbonKind::Slider, nullptr},
    {32824, RibbonKind::Edit, nullptr},
    {32818, RibbonKind::Button, "Zoom In"},
    {32833, RibbonKind::Button, "Zoom Out"},
    {32813, RibbonKind::Button, "Expand View"},
    {1182, RibbonKind::Button, "Enabled"},
    {32837, RibbonKind::Button, "Style"},
    {32809, RibbonKind::Button, "Show Analysis Window"},
    {32777, RibbonKind::Button, "Reset window layout"},
};

TEST(RibbonModelTest, TheProgramLayoutHoldsEveryCommandWithItsKind) {
  RibbonModel model;
  std::string error;
  // LoadProgramRibbon reports why loading failed through the string, which the assertion prints.
  ASSERT_TRUE(model.LoadProgramRibbon(&error)) << error;
  for (const auto& c : kCommands) {
    const RibbonElement* element = model.FindByID(c.id);
    // Each id is printed on failure, so a failing entry of the loop can be told apart from the
    // others.
    ASSERT_NE(element, nullptr) << c.id;
    EXPECT_EQ(element->Kind(), c.kind) << c.id;
    if (c.text) {
      EXPECT_EQ(element->Text(), c.text) << c.id;
    }
  }
  // The typed FindByID returns null both for a missing id and for an element of another kind:
  // 32819 is a button in the table, so asking for it as a combo box yields null.
  EXPECT_NE(model.FindByID<RibbonComboBox>(32816), nullptr);
  EXPECT_EQ(model.FindByID<RibbonComboBox>(32819), nullptr) << "a button is not a combo box";
  // An id that no element uses yields null rather than failing.
  EXPECT_EQ(model.FindByID(4242), nullptr);

  // Colour buttons with their picker and default sub-commands and a named palette.
  const struct {
    // Each colour button owns two more command ids, one for its picker entry and one for its
    // default entry, which the bar's menu runs (see the colour round trip below).
    CommandId id, picker, fallback;
    const char* defaultText;
  } colors[] = {{32810, 1126, 1142, "Set to default color"},
                {32811, 1131, 1144, "Set to default"},
                {32812, 1130, 1147, "Set to default"}};
  for (const auto& c : colors) {
    const auto* color = model.FindByID<RibbonColorButton>(c.id);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->PickerId(), c.picker);
    EXPECT_EQ(color->PickerText(), "Open Color Picker");
    EXPECT_EQ(color->DefaultId(), c.fallback);
    EXPECT_EQ(color->DefaultText(), c.defaultText);
    // A palette may not be empty and each swatch needs a name, since the names become the
    // swatches' tool tips.
    ASSERT_FALSE(color->Palette().empty());
    for (const auto& swatch : color->Palette()) EXPECT_FALSE(swatch.name.empty());
  }

  // The panels, and an icon that renders behind every image an element uses.
  std::set<std::string> panels;
  // Panel names are gathered across all tabs, so the check below says only that each panel exists
  // somewhere, not on which tab.
  for (const auto& tab : model.Tabs())
    for (const auto& panel : tab.panels) panels.insert(panel.name);
  for (const char* name :
       {"Data Collection", "Markers", "Analysis", "Zone colors", "Source", "Video", "Video Recording", "Live Traces",
        "Trace selection", "Data Analysis", "Export", "Custom Traces", "Time", "Scale Time", "Zoom", "Auto Range"})
    EXPECT_TRUE(panels.contains(name)) << name;
  // Images 38 and 39 are set by an update handler and 31 by SetImageIndex in the tests below, so
  // they need icons whichever elements start with them.
  for (int image : {28, 29, 30, 31, 38, 39}) EXPECT_FALSE(model.ImageIcon(image).empty()) << image;
  for (const RibbonElement* element : model.AllElements()) {
    // A negative image index means the element has no image and needs no icon.
    if (element->ImageIndex() < 0) continue;
    // An image index maps to an icon name through ImageIcon, and the name to an SVG under
    // icons/ribbon; both the lookup and the parse must succeed.
    const auto svg = FindResource("icons/ribbon/" + model.ImageIcon(element->ImageIndex()) + ".svg");
    ASSERT_TRUE(svg) << element->Id();
    EXPECT_TRUE(QSvgRenderer(QByteArray(svg->data(), static_cast<qsizetype>(svg->size()))).isValid()) << element->Id();
  }
}

TEST(RibbonModelTest, EveryAccessKeyOfTheProgramLayoutIsInItsTextAndUniqueOnItsTab) {
  RibbonModel model;
  std::string error;
  ASSERT_TRUE(model.LoadProgramRibbon(&error)) << error;
  // Converting through unsigned char keeps std::toupper defined for characters with the high bit
  // set.
  const auto upper = [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); };
  // A key counts only when it is a single character that occurs in the text regardless of case:
  // key "P" passes with text "Pause", and a two-letter key never passes.
  const auto keyIn = [&](const std::string& keys, const std::string& text) {
    return keys.size() == 1 &&
           std::any_of(text.begin(), text.end(), [&](char c) { return upper(c) == upper(keys[0]); });
  };
  // The application button's key goes in first, so no tab may reuse it.
  std::set<char> tabKeys = {upper(model.Application().keys.at(0))};
  for (const auto& tab : model.Tabs()) {
    ASSERT_TRUE(keyIn(tab.keys, tab.name)) << tab.name;
    // insert().second is false on a repeat, which is how a key used by two tabs fails.
    EXPECT_TRUE(tabKeys.insert(upper(tab.keys[0])).second) << tab.name;
  }
  for (const auto& tab : model.Tabs()) {
    // Each tab starts from a copy of the tab keys, so an element may share its key with elements
    // on other tabs, but not with any tab or with another element on the same tab.
    std::set<char> used = tabKeys;
    for (const auto& panel : tab.panels)
      for (const auto& element : panel.elements) {
        // Elements without a key are allowed and skipped.
        if (element->Keys().empty()) continue;
        EXPECT_TRUE(keyIn(element->Keys(), element->Text())) << element->Id();
        EXPECT_TRUE(used.insert(upper(element->Keys()[0])).second) << tab.name << ": " << element->Id();
      }
  }
}

TEST(RibbonModelTest, AMalformedLayoutIsRefusedWithTheReason) {
  // A minimal valid panel, used to build the duplicate-id case, where a second panel repeats id 5,
  // and the cases for modes and the application menu.
  const std::string ok = R"(<panel name="P"><button id="5" text="A"/></panel>)";
  // Wraps a body in a ribbon with one tab, so each case fails at the part it names rather than for
  // a missing tab.
  const auto wrap = [](const std::string& body) { return "<ribbon><tab name=\"T\">" + body + "</tab></ribbon>"; };
  // Each case pairs bad XML with a fragment that must appear in the error; the match is by
  // substring, so the message may say more. The modes and application cases cut the leading
  // eight-character "<ribbon>" off wrap(ok), so that element can come before the tab.
  const struct {
    std::string xml;
    const char* reason;
  } cases[] = {
      {"", "not well-formed"},
      {"<ribbon><tab name=\"T\">", "not well-formed"},
      {"<layout/>", "no <ribbon> element"},
      {"<ribbon/>", "no tab"},
      {wrap(""), "no panel"},
      {wrap("<panel name=\"P\"/>"), "panel is empty"},
      {wrap("<panel><button id=\"5\"/></panel>"), "needs a name"},
      {wrap("<panel name=\"P\"><button text=\"A\"/></panel>"), "no id"},
      {wrap("<panel name=\"P\"><button id=\"x5\"/></panel>"), "is not a number"},
      {wrap("<panel name=\"P\"><button id=\"70000\"/></panel>"), "is not a number"},
      {wrap(ok + "<panel name=\"Q\"><check id=\"5\"/></panel>"), "used twice"},
      {wrap("<panel name=\"P\"><knob id=\"5\"/></panel>"), "unknown element kind"},
      {wrap("<panel name=\"P\"><button id=\"5\" image=\"3\"/></panel>"), "not in the image list"},
      {wrap("<panel name=\"P\"><button id=\"5\" modes=\"Show\"/></panel>"), "unknown mode \"Show\""},
      {wrap("<panel name=\"P\"><button id=\"5\" size=\"huge\"/></panel>"), "size is"},
      {wrap("<panel name=\"P\"><color id=\"5\"><swatch color=\"red\"/></color></panel>"), "#RRGGBB"},
      {wrap("<panel name=\"P\"><color id=\"5\" picker=\"5\"/></panel>"), "used twice"},
      {"<ribbon><modes><mode bit=\"3\" name=\"X\"/></modes>" + wrap(ok).substr(8), "power of two"},
      {"<ribbon><application><check id=\"9\"/></application>" + wrap(ok).substr(8), "holds only buttons"},
      {wrap("<panel name=\"P\"><button id=\"5\" shortcut=\"Print\"/></panel>"), "a shortcut is"},
  };
  // A fresh model for each case, so no case sees state left by an earlier one.
  for (const auto& c : cases) {
    RibbonModel model;
    std::string error;
    EXPECT_FALSE(model.LoadXml(c.xml, &error)) << c.xml;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.xml << " -> " << error;
    // A refused layout leaves the model empty, even where a valid element with id 5 came before
    // the bad part, as in the duplicate-id case.
    EXPECT_TRUE(model.Tabs().empty());
    EXPECT_EQ(model.FindByID(5), nullptr);
  }

  // The bar refuses the same way and stays empty.
  CommandRouter router;
  // CreateFromXml fails the same way, and a later successful call on the same bar still works, so
  // a failed call does not spoil the bar.
  RibbonBar bar;
  std::string error;
  EXPECT_FALSE(bar.CreateFromXml(router, "<ribbon><tab", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(bar.TabCount(), 0);
  EXPECT_TRUE(bar.CreateFromXml(router, wrap(ok), &error)) << error;
  EXPECT_EQ(bar.TabCount(), 1);
}

TEST(RibbonModelTest, ApplicationModesShowAndHideElements) {
  const char* xml = R"(<ribbon>
    <modes><mode bit="1" name="Show"/><mode bit="2" name="Always Hidden"/>
           <mode bit="4" name="Video Module"/><mode bit="8" name="Show Markers"/></modes>
    <tab name="T"><panel name="P">
      <button id="1" text="show" modes="Show"/>
      <button id="2" text="hidden" modes="Always Hidden"/>
      <button id="3" text="video" modes="Video Module"/>
      <button id="4" text="markers" modes="Show Markers"/>
      <button id="5" text="any"/>
      <button id="6" text="two" modes="Always Hidden, Video Module"/>
    </panel></tab></ribbon>)";
  CommandRouter router;
  RibbonBar bar;
  std::string error;
  ASSERT_TRUE(bar.CreateFromXml(router, xml, &error)) << error;
  // 5 sets bits 1 and 4, so Show and Video Module are on. An element with no modes always shows,
  // and one with several shows when any of its bits is on, which is why button 6 shows though
  // Always Hidden is among its modes.
  bar.SetApplicationModes(5);
  bar.RecalcLayout();
  const std::pair<CommandId, bool> shown[] = {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}, {6, true}};
  for (const auto& [id, visible] : shown) {
    EXPECT_EQ(bar.Model().IsShown(*bar.FindByID(id)), visible) << id;
    // A hidden element gets no widget at all, so ElementWidget returns null rather than a hidden
    // widget.
    EXPECT_EQ(bar.ElementWidget(id) != nullptr, visible) << id;
  }
  // An element's own visibility counts as well, and the layout follows on its own.
  bar.FindByID(1)->SetVisible(false);
  // The new layout after SetVisible comes later in the event loop, so the test waits for it
  // instead of calling RecalcLayout.
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return bar.ElementWidget(1) == nullptr; }));

  // The program's layout: "Style" is always hidden, the video commands show.
  RibbonModel model;
  ASSERT_TRUE(model.LoadProgramRibbon(&error)) << error;
  // The program layout takes the same mask; the start button 32819 is checked as well, as an
  // element shown under mode 5.
  model.SetApplicationModes(5);
  EXPECT_FALSE(model.IsShown(*model.FindByID(32837)));
  EXPECT_TRUE(model.IsShown(*model.FindByID(32855)));
  EXPECT_TRUE(model.IsShown(*model.FindByID(32819)));
}

TEST(RibbonModelTest, SubItemsRunTheirCommandsAndCanBeRemovedWhileRouted) {
  CommandRouter router;
  RibbonBar bar;
  std::string error;
  // Sub-items are written as children of a button; the separator takes a place of its own in the
  // menu's actions.
  ASSERT_TRUE(bar.CreateFromXml(router, R"(<ribbon><tab name="T"><panel name="P">
      <button id="1" text="Style" size="large"><button id="2" text="Blue"/><separator/><button id="3" text="Dark"/>
      </button></panel></tab></ribbon>)",
                                &error))
      << error;
  int blue = 0;
  router.OnCommand(2, [&] { ++blue; });
  // UpdateIdle has to follow the handler's registration, since enable states are refreshed in that
  // pass.
  router.UpdateIdle();
  auto* button = qobject_cast<QToolButton*>(bar.ElementWidget(1));
  ASSERT_TRUE(button && button->menu());
  const auto actions = button->menu()->actions();
  // Three actions: Blue, the separator and Dark.
  ASSERT_EQ(actions.size(), 3);
  EXPECT_TRUE(actions[0]->isEnabled());
  EXPECT_FALSE(actions[2]->isEnabled()) << "no handler";
  actions[0]->trigger();
  EXPECT_EQ(blue, 1);
  bar.FindByID(1)->RemoveSubItems();
  router.UpdateIdle();  // the removed items' commands are still routed
  // The menu is checked after RecalcLayout, which builds the button again without one.
  bar.RecalcLayout();
  EXPECT_EQ(qobject_cast<QToolButton*>(bar.ElementWidget(1))->menu(), nullptr);
}

// Builds the program's own ribbon for each test, with mode 5 so the video commands have widgets,
// laid out so that ElementWidget returns widgets at once.
class RibbonBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(bar.Create(router, &error)) << error;
    bar.SetApplicationModes(5);
    bar.RecalcLayout();
  }
  template <class W>
  W* Widget(CommandId id) {
    // Null when the element has no widget or its widget is not a W.
    return qobject_cast<W*>(bar.ElementWidget(id));
  }

  CommandRouter router;
  RibbonBar bar;
};

TEST_F(RibbonBarTest, UpdateHandlersDisableCheckRetextAndReimageInOneIdlePass) {
  // The update handlers read these flags, so changing them takes effect at the next UpdateIdle.
  bool collecting = false, autoThreshold = false;
  int starts = 0;
  router.OnCommand(32819, [&] { ++starts; });
  router.OnUpdate(32819, [&](CmdUI& ui) { ui.SetText(collecting ? "Stop" : "Start Data Collection"); });
  router.OnCommand(41000, [] {});
  router.OnUpdate(41000, [&](CmdUI& ui) { ui.Enable(collecting); });
  router.OnCommand(32781, [&] { autoThreshold = !autoThreshold; });
  router.OnUpdate(32781, [&](CmdUI& ui) { ui.SetCheck(autoThreshold); });
  // A handler that sets an image; the others leave the button's own.
  router.OnCommand(1182, [] {});
  router.OnUpdate(1182, [&](CmdUI& ui) { ui.SetImage(collecting ? 38 : 39); });
  // Kept to show that an image set through one command's handler leaves the other buttons' images
  // alone.
  const int startImage = bar.FindByID(32819)->ImageIndex();
  router.UpdateIdle();
  EXPECT_EQ(bar.FindByID(1182)->ImageIndex(), 39);
  // A rendered pixmap of the first image, compared later to show that the widget redrew and not
  // only the model changed.
  const QImage off = Widget<QToolButton>(1182)->icon().pixmap(32).toImage();

  auto* start = Widget<QToolButton>(32819);
  auto* pause = Widget<QToolButton>(41000);
  auto* check = Widget<QCheckBox>(32781);
  ASSERT_TRUE(start && pause && check);
  EXPECT_FALSE(pause->isEnabled());
  EXPECT_FALSE(Widget<QToolButton>(32836)->isEnabled()) << "no handler: disabled";
  EXPECT_FALSE(check->isChecked());

  collecting = true;
  autoThreshold = true;
  router.UpdateIdle();
  EXPECT_EQ(bar.FindByID(32819)->Text(), "Stop");
  // The widget's text may carry an & for the access key, so it is removed before comparing.
  EXPECT_EQ(start->text().remove(u'&'), "Stop");
  EXPECT_TRUE(pause->isEnabled());
  EXPECT_TRUE(bar.FindByID(32781)->IsChecked());
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(bar.FindByID(1182)->ImageIndex(), 38);
  EXPECT_NE(Widget<QToolButton>(1182)->icon().pixmap(32).toImage(), off) << "the button shows the new image";
  EXPECT_EQ(bar.FindByID(32819)->ImageIndex(), startImage);

  // Clicking runs the command; a check box shows the handler's state, not its own.
  QTest::mouseClick(start, Qt::LeftButton);
  EXPECT_EQ(starts, 1);
  // The new handler leaves the state alone, which shows that a click does not toggle the check box
  // by itself: it keeps what the update handler last set.
  router.OnCommand(32781, [] {});
  QTest::mouseClick(check, Qt::LeftButton);
  EXPECT_TRUE(check->isChecked()) << "the handler left the switch on";
}

TEST_F(RibbonBarTest, ButtonTextsImagesSubItemsAndVisibility) {
  auto* button = bar.FindByID<RibbonButton>(41000);
  ASSERT_NE(button, nullptr);
  // No RecalcLayout is needed between these setters and reading the widget.
  button->SetText("Resume");
  button->SetImageIndex(31);
  button->SetDescription("Command");
  button->SetToolTipText("Pause data collection");
  auto* shown = Widget<QToolButton>(41000);
  EXPECT_EQ(shown->text().remove(u'&'), "Resume");
  EXPECT_EQ(button->ImageIndex(), 31);
  EXPECT_FALSE(shown->icon().isNull());
  // The tool tip holds both the tool-tip text and the description.
  EXPECT_TRUE(shown->toolTip().contains("Pause data collection"));
  EXPECT_TRUE(shown->toolTip().contains("Command"));

  auto* style = bar.FindByID<RibbonButton>(32837);
  // A sub-item added at run time is found by FindByID like a layout element, and RemoveSubItems
  // takes it out of that lookup again.
  style->AddSubItem(std::make_unique<RibbonButton>(32838, "Blue"));
  EXPECT_EQ(bar.FindByID(32838)->Text(), "Blue");
  // An empty text is accepted on a button.
  style->SetText("");
  style->RemoveSubItems();
  EXPECT_TRUE(style->SubItems().empty());
  EXPECT_EQ(bar.FindByID(32838), nullptr);

  // Visibility off and then on: after each RecalcLayout the widget is gone and then built again.
  bar.FindByID(32819)->SetVisible(false);
  bar.RecalcLayout();
  EXPECT_EQ(bar.ElementWidget(32819), nullptr);
  bar.FindByID(32819)->SetVisible(true);
  bar.RecalcLayout();
  EXPECT_NE(bar.ElementWidget(32819), nullptr);
}

TEST_F(RibbonBarTest, ComboEditSliderAndColourRoundTrip) {
  std::vector<CommandId> ran;
  // Each handler records its id, so the vector shows which commands a widget action ran and in
  // what order.
  for (CommandId id : {32816u, 32859u, 32798u, 32810u, 1126u, 1142u})
    router.OnCommand(id, [&ran, id] { ran.push_back(id); });
  router.UpdateIdle();

  // Combo box.
  auto* combo = bar.FindByID<RibbonComboBox>(32816);
  // Starting from no items makes the indices known: Low 0, Medium 1, High 2, Same As Source 3.
  combo->RemoveAllItems();
  for (const char* item : {"Low", "Medium", "High", "Same As Source"}) combo->AddItem(item);
  EXPECT_TRUE(combo->SelectItem(1));
  EXPECT_EQ(combo->GetCurSel(), 1);
  EXPECT_TRUE(combo->SelectItem(std::string_view("High")));
  EXPECT_EQ(combo->GetCurSel(), 2);
  // A missing text, or an index past the end (4 with four items), is refused and leaves the
  // selection at 2.
  EXPECT_FALSE(combo->SelectItem(std::string_view("Ultra")));
  EXPECT_FALSE(combo->SelectItem(4));
  EXPECT_EQ(combo->GetCurSel(), 2);
  auto* shownCombo = Widget<QComboBox>(32816);
  EXPECT_EQ(shownCombo->count(), 4);
  EXPECT_EQ(shownCombo->currentText(), "High");
  // Emitting activated stands in for the user's choice; the model's selection follows the widget.
  shownCombo->activated(0);  // the user picks "Low"
  EXPECT_EQ(combo->GetCurSel(), 0);
  combo->RemoveAllItems();
  // Clearing the items leaves no selection, shown as -1, and empties the widget.
  EXPECT_EQ(combo->GetCurSel(), -1);
  EXPECT_EQ(shownCombo->count(), 0);

  // Edit field: typed text and Enter run the command with the text in the model.
  auto* edit = bar.FindByID<RibbonEdit>(32859);
  // Text set on the model shows in the widget, and text typed into the widget is copied back to
  // the model before the command runs on Enter.
  edit->SetEditText("1:30");
  auto* shownEdit = Widget<QLineEdit>(32859);
  EXPECT_EQ(shownEdit->text(), "1:30");
  shownEdit->setText("2:05");
  std::string textAtCommand;
  // Registered again so that the handler reads the model at the moment the command runs.
  router.OnCommand(32859, [&] { textAtCommand = edit->GetEditText(); });
  QTest::keyClick(shownEdit, Qt::Key_Return);
  EXPECT_EQ(textAtCommand, "2:05");
  edit->SetEditText("");
  EXPECT_TRUE(shownEdit->text().isEmpty());

  // Slider: range, page and a clamped position; the user's move runs the command.
  auto* slider = bar.FindByID<RibbonSlider>(32798);
  // The bounds are passed in reverse order; the model stores 0 as minimum and 1800 as maximum, and
  // then clamps position 2000 to 1800.
  slider->SetRange(1800, 0);
  slider->SetPageSize(20);
  slider->SetPos(2000);
  EXPECT_EQ(slider->GetRangeMin(), 0);
  EXPECT_EQ(slider->GetRangeMax(), 1800);
  EXPECT_EQ(slider->GetPos(), 1800);
  EXPECT_EQ(slider->GetPageSize(), 20);
  // A page size of 0 becomes 1.
  slider->SetPageSize(0);
  EXPECT_EQ(slider->GetPageSize(), 1);
  // Narrowing the range to 0..100 clamps the stored position from 1800 down to 100, and the widget
  // follows.
  slider->SetRange(0, 100);
  EXPECT_EQ(slider->GetPos(), 100);
  auto* shownSlider = Widget<QSlider>(32798);
  EXPECT_EQ(shownSlider->maximum(), 100);
  EXPECT_EQ(shownSlider->value(), 100);
  ran.clear();
  // A value set on the widget is written back to the model's position and runs the slider's
  // command once.
  shownSlider->setValue(40);
  EXPECT_EQ(slider->GetPos(), 40);
  EXPECT_EQ(ran, std::vector<CommandId>{32798});

  // Colour button: a palette with names, the chosen colour, and the menu's commands.
  auto* color = bar.FindByID<RibbonColorButton>(32810);
  // SetPalette replaces the palette; SetColorName renames a colour already in it and returns false
  // for one that is not.
  color->SetPalette({{0x0000FF, "Red"}, {0x00FF00, "Green"}});
  EXPECT_TRUE(color->SetColorName(0x00FF00, "Lime"));
  EXPECT_FALSE(color->SetColorName(0x123456, "None"));
  EXPECT_EQ(color->Palette()[1].name, "Lime");
  color->SetColor(0x00FF00);
  EXPECT_EQ(color->GetColor(), 0x00FF00u);
  QMenu* menu = Widget<QToolButton>(32810)->menu();
  ASSERT_NE(menu, nullptr);
  // The menu's contents are built when it is about to show, so the signal is emitted before its
  // actions are read.
  menu->aboutToShow();
  const auto actions = menu->actions();
  ASSERT_EQ(actions.size(), 4);  // palette, separator, picker, default
  // The palette grid is a widget action whose child tool buttons are the swatches, with their
  // names as tool tips.
  auto* grid = static_cast<QWidgetAction*>(actions[0])->defaultWidget();
  const auto swatches = grid->findChildren<QToolButton*>();
  ASSERT_EQ(swatches.size(), 2);
  EXPECT_EQ(swatches[1]->toolTip(), "Lime");
  ran.clear();
  // A swatch click sets the colour and runs the button's own command; the picker and default
  // entries then run their own ids, which gives the order below.
  swatches[0]->click();
  EXPECT_EQ(color->GetColor(), 0x0000FFu);
  actions[2]->trigger();
  actions[3]->trigger();
  EXPECT_EQ(ran, (std::vector<CommandId>{32810, 1126, 1142}));
  EXPECT_EQ(actions[2]->text(), "Open Color Picker");
  EXPECT_EQ(actions[3]->text(), "Set to default color");
}

TEST_F(RibbonBarTest, TheMainButtonOffersTheFileCommandsAndRecentFiles) {
  std::vector<CommandId> ran;
  router.OnCommand(57601, [&] { ran.push_back(57601); });
  // A range handler receives the id, so each recent file runs its own command inside the range.
  router.OnCommandRange(57616, 57621, [&](CommandId id) { ran.push_back(id); });
  router.UpdateIdle();
  // The recent files are set on the model, and RecalcLayout then builds the application menu with
  // them.
  bar.Model().SetRecentFiles({"/data/a&b.tvx", "/data/second.tvx"});
  bar.RecalcLayout();
  router.UpdateIdle();
  QStringList texts;
  QAction* open = nullptr;
  QAction* second = nullptr;
  for (QAction* action : bar.ApplicationMenu()->actions()) {
    // Only separators without text are skipped, so an entry with a title still counts.
    if (action->isSeparator() && action->text().isEmpty()) continue;
    texts << action->text();
    if (action->text().startsWith("&Open...")) open = action;
    if (action->text().endsWith("second.tvx")) second = action;
  }
  // An entry with a shortcut shows it after a tab in the desktop's own notation, so the expected
  // texts are built from ShortcutOf rather than written out.
  const auto key = [this](CommandId id) { return u'\t' + bar.ShortcutOf(id).toString(QKeySequence::NativeText); };
  // Recent files get access keys &1 and &2, show only the file name, and double any & in it so it
  // is not read as an access key: "/data/a&b.tvx" becomes "&1  a&&b.tvx".
  EXPECT_EQ(texts, (QStringList{"&Open..." + key(57601), "Save" + key(57603), "Save &As..." + key(57604), "Close",
                                "Data &Export", "Load User Config", "Save User Config", "Recent files", "&1  a&&b.tvx",
                                "&2  second.tvx", "About", "&Quit" + key(57665)}));
  ASSERT_TRUE(open && second);
  EXPECT_TRUE(open->isEnabled());
  // Index 1 is Save, which has no handler here and so is disabled.
  EXPECT_FALSE(bar.ApplicationMenu()->actions().at(1)->isEnabled()) << "Save has no handler yet";
  open->trigger();
  second->trigger();
  // The second recent file runs 57617, one past the start of the range.
  EXPECT_EQ(ran, (std::vector<CommandId>{57601, 57617}));
}

TEST_F(RibbonBarTest, TheDesktopsStandardKeysRunTheFileCommandsWhereverTheFocusIs) {
  std::vector<CommandId> ran;
  for (CommandId id : {57600u, 57601u, 57603u, 57604u, 57665u}) router.OnCommand(id, [&ran, id] { ran.push_back(id); });
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // The bar sits in a window next to a line edit that holds the focus, so the keys must work while
  // the bar lacks it.
  layout->addWidget(&bar);
  // The bar is the fixture's: it leaves the window before the window goes.
  const struct Unparent {
    RibbonBar& bar;
    // Declared after the window, this is destroyed first, so the window does not delete the
    // fixture's bar along with its own children.
    ~Unparent() { bar.setParent(nullptr); }
  } unparent{bar};
  auto* elsewhere = new QLineEdit(&window);
  layout->addWidget(elsewhere);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  elsewhere->setFocus();
  bar.SetActiveTab(0);  // the new-window command's tab is not open
  router.UpdateIdle();
  // The desktop's key, or the usual one where the desktop has none.
  const struct {
    QKeySequence::StandardKey standard;
    QKeySequence usual;
    CommandId id;
  } keys[] = {{QKeySequence::New, QKeySequence(Qt::CTRL | Qt::Key_N), 57600},
              {QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O), 57601},
              {QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S), 57603},
              {QKeySequence::SaveAs, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), 57604},
              {QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q), 57665}};
  for (const auto& k : keys) {
    // A desktop with no binding for a standard key gives an empty sequence, so the test expects
    // the usual key there.
    const QKeySequence expected = QKeySequence(k.standard).isEmpty() ? k.usual : QKeySequence(k.standard);
    EXPECT_EQ(bar.ShortcutOf(k.id), expected) << k.id;
    ran.clear();
    // The keys go to the line edit, not to the bar, so they reach the commands as shortcuts of the
    // whole window.
    QTest::keySequence(elsewhere, expected);
    EXPECT_EQ(ran, std::vector<CommandId>{k.id}) << expected.toString().toStdString();
  }
  // A command its update rule disables does not run from its key either.
  router.OnUpdate(57603, [](CmdUI& cmd) { cmd.Enable(false); });
  router.UpdateIdle();
  ran.clear();
  QTest::keySequence(elsewhere, QKeySequence(QKeySequence::Save));
  EXPECT_TRUE(ran.empty());
}

TEST_F(RibbonBarTest, TabsAndElementsAnswerTheirAltKeys) {
  // The bar is shown as a window of its own so that Alt keys reach it.
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  bar.activateWindow();
  bar.SetActiveTab(0);
  // In the program layout Alt+V moves from the first tab to the second.
  QTest::keyClick(&bar, Qt::Key_V, Qt::AltModifier);
  EXPECT_EQ(bar.ActiveTab(), 1);
  int plays = 0;
  router.OnCommand(32855, [&] { ++plays; });
  router.UpdateIdle();
  // Alt+L reaches the element keyed L on that tab; its command 32855 needed a handler and an
  // UpdateIdle first so that it is enabled.
  QTest::keyClick(&bar, Qt::Key_L, Qt::AltModifier);
  // A mnemonic presses the button visibly before it clicks.
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return plays == 1; }));
}

// The key that ran a button runs it again once its text has changed to one
// without the key's letter (a collection's pause renames its button Resume),
// whether the command's update handler gave the text or it was set on the
// element and the bar laid out again (a new button); a click still runs it.
TEST_F(RibbonBarTest, AButtonKeepsItsAltKeyWhenItsTextLosesTheLetter) {
  bar.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
  bar.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&bar));
  bar.SetActiveTab(0);
  bool paused = false;
  int presses = 0;
  router.OnCommand(41000, [&] {
    ++presses;
    paused = !paused;
  });
  // The button is renamed after each press, and the key must survive a text without the letter P.
  router.OnUpdate(41000, [&](CmdUI& ui) { ui.SetText(paused ? "Resume" : "Pause"); });
  router.UpdateIdle();
  const auto shown = [this] { return Widget<QToolButton>(41000)->text().remove(u'&'); };
  // Four presses go through both texts twice: odd presses leave Resume and even ones Pause.
  for (int press = 1; press <= 4; ++press) {
    QTest::keyClick(&bar, Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(ORV::Test::ProcessEventsUntil([&] { return presses == press; })) << "Alt+P, time " << press;
    // UpdateIdle applies the new text, and RunUntilIdle lets the widget settle before the check.
    router.UpdateIdle();
    ASSERT_TRUE(ORV::Test::RunUntilIdle());
    EXPECT_EQ(shown(), press % 2 == 1 ? "Resume" : "Pause") << "after Alt+P, time " << press;
  }

  // Renamed on the element, as the frame renames it, and laid out again.
  router.OnUpdate(41000, [](CmdUI& ui) { ui.Enable(); });
  bar.FindByID(41000)->SetText("Resume");
  // RecalcLayout builds a new widget for the button, whose text has no P; the key must still reach
  // it.
  bar.RecalcLayout();
  ASSERT_TRUE(ORV::Test::RunUntilIdle());
  ASSERT_EQ(shown(), "Resume");
  QTest::keyClick(&bar, Qt::Key_P, Qt::AltModifier);
  EXPECT_TRUE(ORV::Test::ProcessEventsUntil([&] { return presses == 5; })) << "Alt+P on the rebuilt button";
  QTest::mouseClick(Widget<QToolButton>(41000), Qt::LeftButton);
  EXPECT_EQ(presses, 6) << "a click";
}

TEST(RibbonBarRenderTest, EachTabRendersAt96And144Dpi) {
  for (int dpi : {96, 144}) {
    // ScopedDpi sets the resolution for this pass only, and everything is built inside it so that
    // sizes follow.
    ORV::Test::ScopedDpi scoped(dpi);
    CommandRouter router;
    // A few commands with handlers so the pictures show enabled and disabled elements.
    for (CommandId id : {32819u, 32784u, 1169u,  32796u, 32783u, 32794u, 32795u, 32786u, 32787u, 32788u, 32789u,
                         32790u, 32791u, 32792u, 32793u, 32781u, 32776u, 32800u, 32810u, 32811u, 32812u, 32817u,
                         32780u, 32782u, 32815u, 32816u, 32799u, 32771u, 32803u, 32773u, 32807u, 32814u, 32836u,
                         32797u, 32798u, 32824u, 32818u, 1182u,  32809u, 32777u, 57601u, 57664u})
      router.OnCommand(id, [] {});
    // SetCheck with no argument checks the box, so one check box renders checked.
    router.OnUpdate(32781, [](CmdUI& ui) { ui.SetCheck(); });
    RibbonBar bar;
    std::string error;
    ASSERT_TRUE(bar.Create(router, &error)) << error;
    bar.SetApplicationModes(5);
    bar.RecalcLayout();
    // Items and texts are filled in so that combo boxes and edit fields render with content.
    bar.FindByID<RibbonComboBox>(32782)->AddItem("Camera 1");
    bar.FindByID<RibbonComboBox>(32782)->SelectItem(0);
    for (const char* item : {"Low", "Medium", "High"}) bar.FindByID<RibbonComboBox>(32816)->AddItem(item);
    bar.FindByID<RibbonComboBox>(32816)->SelectItem(1);
    for (const char* item : {"Mean Value", "Maximum Value", "Minimum Value", "Average Slope"})
      bar.FindByID<RibbonComboBox>(32803)->AddItem(item);
    bar.FindByID<RibbonComboBox>(32803)->SelectItem(0);
    bar.FindByID<RibbonEdit>(32824)->SetEditText("00:00:20");
    bar.FindByID<RibbonEdit>(32797)->SetEditText("00:00:00");
    bar.FindByID<RibbonColorButton>(32811)->SetColor(0x0000FF);
    router.UpdateIdle();
    // The width is scaled from a 96-dpi value so that both passes lay out the same logical width.
    bar.resize(ScaleByDpi(1000, dpi), bar.sizeHint().height());
    bar.show();
    for (int tab = 0; tab < bar.TabCount(); ++tab) {
      bar.SetActiveTab(tab);
      QApplication::processEvents();
      // Each tab's image is named by its index, its lowercased label without &, and the dpi.
      const std::string name = bar.findChild<QTabBar*>()->tabText(tab).remove(u'&').toLower().toStdString();
      const QImage image =
          ORV::Test::SaveUiArtifact(bar, "ribbon_" + std::to_string(tab) + "_" + name + "_" + std::to_string(dpi));
      EXPECT_FALSE(image.isNull());
    }
    // The window's narrowest width: the tab scrolls instead of squeezing its panels.
    bar.SetActiveTab(0);
    bar.resize(ScaleByDpi(800, dpi), bar.sizeHint().height());
    QApplication::processEvents();
    EXPECT_FALSE(ORV::Test::SaveUiArtifact(bar, "ribbon_0_home_narrow_" + std::to_string(dpi)).isNull());
    QWidget* start = bar.ElementWidget(32819);
    // At the narrow width the start button still gets at least its size hint.
    EXPECT_GE(start->width(), start->sizeHint().width());
    bar.Model().SetRecentFiles({"/home/lab/experiments/artery 12.tvx", "/home/lab/experiments/vein 3.tvx"});
    bar.RecalcLayout();
    // The application menu and the colour button's menu are saved too; the colour menu is filled
    // on aboutToShow first, since its contents are built then.
    QMenu* menus[] = {bar.ApplicationMenu(), qobject_cast<QToolButton*>(bar.ElementWidget(32811))->menu()};
    menus[1]->aboutToShow();
    for (int i = 0; i < 2; ++i) {
      // adjustSize gives the menus, which are not shown, their natural size before they are saved.
      menus[i]->adjustSize();
      EXPECT_FALSE(
          ORV::Test::SaveUiArtifact(
              *menus[i], std::string(i == 0 ? "ribbon_application_menu_" : "ribbon_color_menu_") + std::to_string(dpi))
              .isNull());
    }
  }
}

}  // namespace
}  // namespace ORV::UI
