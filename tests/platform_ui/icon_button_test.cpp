/*
 * Exercises CIconButton: how SetIcon loads or drops an icon, and how the window style given to
 * Create sets check-box mode, default status, enabled state, visibility and focus policy. Further
 * cases cover the kept check state, click counting on a double click, focus passing on when the
 * button is disabled, and the tooltip. The paint tests render the button in its normal, hovered,
 * pressed and disabled states, check chosen edge and icon pixels, and save each picture. The DPI
 * test renders at 96 and 144 DPI and compares the inked area.
 */
#include "platform/ui/icon_button.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include "platform/ui/icons.h"
#include "platform/ui/painting.h"
#include "platform/ui/window_styles.h"
#include "tests/support/ui/ui_test_support.h"

namespace ORV::UI {
namespace {

// Every case that includes WS_TABSTOP expects Qt::StrongFocus, and the two cases without it expect
// Qt::ClickFocus, so this mask also decides the focus policy.
constexpr std::uint32_t kShown = WS_VISIBLE | WS_TABSTOP;

TEST(IconButtonTest, SetIconLoadsTheDrawnIconsAndDropsAnUnknownOne) {
  CIconButton button;
  for (int id : {kIconApply, kIconMenu, kIconRotateLeft, kIconRotateRight}) {
    // SetIcon returns 0 for each of the four known ids.
    EXPECT_EQ(button.SetIcon(id), 0) << id;
    // At the default DPI a loaded icon is 16 by 16.
    EXPECT_EQ(button.IconSize(), QSize(16, 16)) << id;
  }
  // An unknown id returns 1, and the icon loaded before it (here kIconRotateRight) is cleared as
  // well.
  EXPECT_EQ(button.SetIcon(9999), 1);
  EXPECT_TRUE(button.IconSize().isEmpty()) << "the old icon is dropped too";
}

TEST(IconButtonTest, TheStyleDecidesCheckBoxModeDefaultFocusAndVisibility) {
  QWidget parent;
  const struct {
    std::uint32_t style;
    bool checkBox;
    bool isDefault;
    bool enabled;
    bool visible;
    Qt::FocusPolicy focus;
  } cases[] = {
      {BS_PUSHBUTTON | kShown, false, false, true, true, Qt::StrongFocus},
      {BS_DEFPUSHBUTTON | kShown, false, true, true, true, Qt::StrongFocus},
      {BS_CHECKBOX | WS_VISIBLE, true, false, true, true, Qt::ClickFocus},
      {BS_AUTOCHECKBOX | kShown | WS_DISABLED, true, false, false, true, Qt::StrongFocus},
      {BS_PUSHBUTTON, false, false, true, false, Qt::ClickFocus},
  };
  // Each case gets a fresh button, so no style from an earlier case carries over.
  for (const auto& c : cases) {
    CIconButton button;
    ASSERT_TRUE(button.Create(QStringLiteral("Set"), c.style, QRect(5, 5, 60, 24), &parent, 33001));
    EXPECT_EQ(button.parentWidget(), &parent);
    EXPECT_EQ(button.CommandId(), 33001);
    EXPECT_EQ(button.geometry(), QRect(5, 5, 60, 24));
    EXPECT_EQ(button.IsCheckBoxMode(), c.checkBox) << std::hex << c.style;
    EXPECT_EQ(button.IsDefaultButton(), c.isDefault) << std::hex << c.style;
    // The widget's own isDefault has to agree with IsDefaultButton.
    EXPECT_EQ(button.isDefault(), c.isDefault) << std::hex << c.style;
    EXPECT_EQ(button.isEnabled(), c.enabled) << std::hex << c.style;
    // The parent is never shown, so isVisible would be false in every case; isVisibleTo reads only
    // the style's WS_VISIBLE.
    EXPECT_EQ(button.isVisibleTo(&parent), c.visible) << std::hex << c.style;
    EXPECT_EQ(button.focusPolicy(), c.focus) << std::hex << c.style;
  }
  // SetButtonStyle also works on a button that was never created, and it switches default status
  // both on and off.
  CIconButton button;
  button.SetButtonStyle(BS_DEFPUSHBUTTON);
  EXPECT_TRUE(button.IsDefaultButton());
  button.SetButtonStyle(BS_PUSHBUTTON);
  EXPECT_FALSE(button.IsDefaultButton());
}

TEST(IconButtonTest, CheckBoxModeKeepsItsStateAndAPushButtonHasNone) {
  QWidget parent;
  CIconButton check, push;
  check.Create(QStringLiteral("Auto"), BS_AUTOCHECKBOX | kShown, QRect(0, 0, 60, 24), &parent, 1);
  push.Create(QStringLiteral("Set"), BS_PUSHBUTTON | kShown, QRect(0, 30, 60, 24), &parent, 2);
  // The parent is shown so that the simulated clicks reach the buttons.
  parent.show();
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_TRUE(check.GetCheck());
  QTest::mouseClick(&check, Qt::LeftButton);
  EXPECT_FALSE(check.GetCheck());
  check.SetCheck(true);
  EXPECT_TRUE(check.GetCheck());
  // A push button ignores SetCheck and clicks, so GetCheck stays false.
  push.SetCheck(true);
  QTest::mouseClick(&push, Qt::LeftButton);
  EXPECT_FALSE(push.GetCheck());
}

TEST(IconButtonTest, ADoubleClickCountsAsTwoClicks) {
  QWidget parent;
  CIconButton button;
  button.Create(QStringLiteral("+"), BS_PUSHBUTTON | kShown, QRect(0, 0, 40, 24), &parent, 43169);
  parent.show();
  QSignalSpy clicks(&button, &QAbstractButton::clicked);
  // The window system reports a double click as press, release, double
  // click, release.
  QTest::mouseClick(&button, Qt::LeftButton);
  // The double-click event itself has to count as a press; otherwise only the first click would be
  // counted and the spy would see 1.
  QTest::mouseDClick(&button, Qt::LeftButton);
  QTest::mouseRelease(&button, Qt::LeftButton);
  EXPECT_EQ(clicks.count(), 2);
}

TEST(IconButtonTest, ADisabledButtonPassesTheFocusOn) {
  QWidget parent;
  CIconButton first, second;
  first.Create(QStringLiteral("On"), BS_PUSHBUTTON | kShown, QRect(0, 0, 60, 24), &parent, 1);
  second.Create(QStringLiteral("Off"), BS_PUSHBUTTON | kShown, QRect(0, 30, 60, 24), &parent, 2);
  parent.show();
  parent.activateWindow();
  // Focus only moves inside an active window, so without this wait hasFocus could be false for
  // reasons unrelated to the button.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
  first.setFocus();
  ASSERT_TRUE(first.hasFocus());
  // When the focused button is disabled, focus is expected to move to the next button, second.
  first.setEnabled(false);
  EXPECT_TRUE(second.hasFocus());
}

TEST(IconButtonTest, TooltipTextIgnoresANullText) {
  CIconButton button;
  button.SetTooltipText(QStringLiteral("Rotate camera left"));
  // A null QString leaves the earlier tooltip in place.
  button.SetTooltipText(QString());
  EXPECT_EQ(button.toolTip(), QStringLiteral("Rotate camera left"));
}

// Renders the button in its states; the face and edges are checked on
// pixels, the whole picture is kept for review.
class IconButtonPaintTest : public ::testing::Test {
 protected:
  // Places a 90 by 28 button at (10, 5) with the apply icon, then waits for the window to become
  // active; a failed ASSERT here aborts the test before its body runs.
  void SetUp() override {
    window.resize(220, 40);
    button.Create(QStringLiteral("Set"), BS_PUSHBUTTON | kShown, QRect(10, 5, 90, 28), &window, 1);
    button.SetIcon(kIconApply);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  void Hover() {
    // Sends the enter event directly because the real cursor is never moved; the arguments are the
    // local, scene and global positions.
    QEnterEvent enter(QPointF(20, 10), QPointF(30, 15), button.mapToGlobal(QPointF(20, 10)));
    QApplication::sendEvent(&button, &enter);
  }
  QWidget window;
  CIconButton button;
};

TEST_F(IconButtonPaintTest, AFlatButtonShowsAnEdgeOnlyWhileTheMouseIsOverIt) {
  const QRgb face = GetSysColor(SystemColor::ButtonFace).rgb();
  const QRgb hilight = GetSysColor(SystemColor::ButtonHighlight).rgb();
  const QRgb shadow = GetSysColor(SystemColor::ButtonShadow).rgb();

  QImage image = ORV::Test::SaveUiArtifact(button, "icon_button_normal");
  // Rows 0 and 27 are the top and bottom edges of the 28-pixel-high button; both show the face
  // colour while the button is flat.
  EXPECT_EQ(image.pixel(40, 0), face);
  EXPECT_EQ(image.pixel(40, 27), face);

  Hover();
  ASSERT_TRUE(button.IsHovering());
  image = ORV::Test::SaveUiArtifact(button, "icon_button_hover");
  // On hover the top row and left column take the highlight colour and the bottom row and right
  // column (x 89 of 90) take the shadow colour, so the button looks raised.
  EXPECT_EQ(image.pixel(40, 0), hilight);
  EXPECT_EQ(image.pixel(0, 14), hilight);
  EXPECT_EQ(image.pixel(40, 27), shadow);
  EXPECT_EQ(image.pixel(89, 14), shadow);

  // A Leave event clears the hover state, so the pressed picture below shows no hover edge.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.IsHovering());

  button.setDown(true);
  image = ORV::Test::SaveUiArtifact(button, "icon_button_pressed");
  // When pressed the colours swap, and the top row turns to shadow.
  EXPECT_EQ(image.pixel(40, 0), shadow) << "pressed: sunken";
  EXPECT_EQ(image.pixel(40, 27), hilight);
  // Releases the button so it is not left down.
  button.setDown(false);
}

TEST_F(IconButtonPaintTest, TheIconSitsLeftOfTheCaptionAndStaysWhenDisabled) {
  QImage image = ORV::Test::SaveUiArtifact(button, "icon_button_icon");
  // The icon's green disc at the left margin, vertically centred.
  const QColor disc = image.pixelColor(3 + 8, 6 + 3);
  // The point (11, 9) lies inside the icon: x is the left margin of 3 plus half the 16-pixel
  // width, and y is 6, the top of a 16-pixel icon centred in 28 rows ((28 - 16) / 2), plus 3.
  // Green exceeding red by more than 60 identifies the disc.
  EXPECT_GT(disc.green(), disc.red() + 60) << disc.name().toStdString();

  button.setEnabled(false);
  image = ORV::Test::SaveUiArtifact(button, "icon_button_disabled");
  const QColor still = image.pixelColor(3 + 8, 6 + 3);
  // The disabled button draws its icon in the same colours, not greyed out.
  EXPECT_GT(still.green(), still.red() + 60) << "the icon is drawn as it is";

  // These buttons are only saved as pictures; no pixel is checked.
  CIconButton iconOnly;
  iconOnly.Create(QString(), BS_PUSHBUTTON | kShown, QRect(120, 5, 28, 28), &window, 10121);
  iconOnly.SetIcon(kIconMenu);
  ORV::Test::SaveUiArtifact(iconOnly, "icon_button_icon_only");
  CIconButton rotate;
  rotate.Create(QString(), BS_PUSHBUTTON | kShown, QRect(150, 5, 28, 28), &window, 32895);
  rotate.SetIcon(kIconRotateLeft);
  ORV::Test::SaveUiArtifact(rotate, "icon_button_rotate_left");
  rotate.SetIcon(kIconRotateRight);
  ORV::Test::SaveUiArtifact(rotate, "icon_button_rotate_right");
}

// The icon grows with the DPI as the button does: an icon-only button 28
// wide at 96 DPI and 42 at 144 shows its icon half as large again, centred.
TEST(IconButtonTest, TheIconIsDrawnAtTheDpi) {
  const QRgb face = GetSysColor(SystemColor::ButtonFace).rgb();
  struct Inked {
    QRect box;
    QSize iconSize;
  };
  const auto draw = [&](int dpi) {
    ORV::Test::ScopedDpi scoped(dpi);
    QWidget window;
    CIconButton button;
    // Scales the 28-pixel square with the DPI, giving 28 at 96 DPI and 42 at 144.
    button.Create(QString(), BS_PUSHBUTTON | kShown, QRect(0, 0, 28 * dpi / 96, 28 * dpi / 96), &window, 1);
    button.SetIcon(kIconMenu);
    const QImage image = ORV::Test::RenderAtUnitScale(button);
    QRect box;
    // Skipping a 2-pixel border keeps the button's edges out; the box becomes the union of every
    // pixel that differs from the face colour, which is the icon's ink.
    for (int y = 2; y < image.height() - 2; ++y)
      for (int x = 2; x < image.width() - 2; ++x)
        if (image.pixel(x, y) != face) box |= QRect(x, y, 1, 1);
    return Inked{box, button.IconSize()};
  };
  const Inked at96 = draw(96), at144 = draw(144);
  EXPECT_EQ(at96.iconSize, QSize(16, 16));
  EXPECT_EQ(at144.iconSize, QSize(24, 24));
  ASSERT_FALSE(at96.box.isEmpty());
  // The ink grows 1.5 times, within 2 pixels; for example, 10 pixels wide at 96 DPI should give
  // about 15 at 144.
  EXPECT_NEAR(at144.box.width(), at96.box.width() * 1.5, 2) << at96.box.width();
  EXPECT_NEAR(at144.box.height(), at96.box.height() * 1.5, 2) << at96.box.height();
  // 21 is the middle of the 42-pixel button, so the icon stays centred.
  EXPECT_NEAR(at144.box.center().x(), 21, 2);
  EXPECT_NEAR(at144.box.center().y(), 21, 2);
}

}  // namespace
}  // namespace ORV::UI
