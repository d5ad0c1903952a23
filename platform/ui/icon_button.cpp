/*
 * Draws a push button by hand. paintEvent fills the face from one of three colour pairs, adds an
 * edge, places an SVG icon by align_, draws the caption in the room the icon leaves, and adds a
 * focus frame. Create sets the caption, geometry and command id, and reads the style bits: bit 0x2
 * turns on check-box mode and the type bits pick the default button. The enter, move, leave,
 * focus-out and change handlers share the hover state through TrackHover and ClearHover, and that
 * state lights only a flat button. Colours come from the system palette at construction and again
 * on each palette change.
 */
#include "platform/ui/icon_button.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QSvgRenderer>

#include "platform/ui/dpi.h"
#include "platform/ui/icons.h"
#include "platform/ui/painting.h"
#include "platform/ui/window_styles.h"

using namespace ORV::UI;

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {
  // Without tracking, mouseMoveEvent would arrive only while a button is held, so hover would not
  // light as the mouse merely passes over.
  setMouseTracking(true);
  LoadDefaultColors();
}

CIconButton::~CIconButton() = default;

bool CIconButton::Create(const QString& text, std::uint32_t style, const QRect& rect, QWidget* parent, int id) {
  if (parent && parent != parentWidget()) setParent(parent);
  setText(text);
  setGeometry(rect);
  commandId_ = id;
  checkBoxMode_ = (style & 0x2) != 0;
  setCheckable(checkBoxMode_);
  SetButtonStyle(style);
  // Without WS_TABSTOP the button takes the focus only from a click, never from Tab.
  setFocusPolicy((style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
  setEnabled((style & WS_DISABLED) == 0);
  setVisible((style & WS_VISIBLE) != 0);
  return true;
}

void CIconButton::SetButtonStyle(std::uint32_t style) {
  defaultButton_ = (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // An auto-default button turns into the default while it has the focus, so auto-default is
  // switched off and only defaultButton_ decides.
  setAutoDefault(false);
  setDefault(defaultButton_);
  update();
}

void CIconButton::LoadDefaultColors() {
  const QColor face = GetSysColor(SystemColor::ButtonFace);
  const QColor text = GetSysColor(SystemColor::ButtonText);
  inBack_ = outBack_ = focusBack_ = face;
  inText_ = outText_ = focusText_ = text;
}

int CIconButton::SetIcon(int resourceId) {
  // The old icon goes first, so a failed load leaves no icon behind and returns 1.
  icon_.reset();
  iconSize_ = QSize();
  const QByteArray svg = LoadIconResource(resourceId);
  int result = 1;
  if (!svg.isEmpty()) {
    auto renderer = std::make_unique<QSvgRenderer>(svg);
    // An SVG without a natural size is refused, because IconSize and the layout in paintEvent are
    // built from that size.
    if (renderer->isValid() && !renderer->defaultSize().isEmpty()) {
      iconSize_ = renderer->defaultSize();
      icon_ = std::move(renderer);
      result = 0;
    }
  }
  update();
  return result;
}

QSize CIconButton::IconSize() const {
  // Scaled on each call with the current DPI, so a DPI change shows at the next paint.
  return iconSize_.isEmpty() ? QSize() : ScaleSize(iconSize_.width(), iconSize_.height(), ORV::QueryDpi());
}

void CIconButton::SetIconAlign(IconAlign align) {
  align_ = align;
  update();
}

void CIconButton::SetTooltipText(const QString& text) {
  // An empty but non-null text still reaches setToolTip and clears the tip.
  if (text.isNull()) return;
  setToolTip(text);
}

void CIconButton::SetCheck(bool checked) {
  // Outside check-box mode this does nothing, and GetCheck then answers false.
  if (!checkBoxMode_) return;
  setChecked(checked);
  update();
}

bool CIconButton::GetCheck() const { return checkBoxMode_ && isChecked(); }

void CIconButton::TrackHover(const QPoint& pos, Qt::MouseButtons buttons) {
  if (!flat_) return;
  // Only while a window of the application is active does the button light.
  if (rect().contains(pos) && QApplication::activeWindow()) {
    // Dragging in from elsewhere with the left button down does not light it.
    if ((buttons & Qt::LeftButton) && !hover_) return;
    if (!hover_) {
      hover_ = true;
      update();
    }
  } else {
    ClearHover();
  }
}

void CIconButton::ClearHover() {
  // Returning early when nothing changes avoids a needless repaint.
  if (!flat_ || !hover_) return;
  hover_ = false;
  update();
}

void CIconButton::enterEvent(QEnterEvent* e) {
  // An enter event carries no button state, so the application's current buttons are used.
  TrackHover(e->position().toPoint(), QApplication::mouseButtons());
  QPushButton::enterEvent(e);
}

void CIconButton::leaveEvent(QEvent* e) {
  ClearHover();
  QPushButton::leaveEvent(e);
}

void CIconButton::mouseMoveEvent(QMouseEvent* e) {
  TrackHover(e->position().toPoint(), e->buttons());
  QPushButton::mouseMoveEvent(e);
}

void CIconButton::focusOutEvent(QFocusEvent* e) {
  ClearHover();
  QPushButton::focusOutEvent(e);
}

void CIconButton::changeEvent(QEvent* e) {
  switch (e->type()) {
    case QEvent::EnabledChange:
      if (!isEnabled()) {
        // A disabled button hands the focus on to the next control.
        if (hasFocus()) {
          QWidget* parent = parentWidget();
          // When focusNextChild fails, the parent takes the focus, or the focus is cleared if
          // there is no parent.
          if (!parent || !focusNextChild()) {
            if (parent)
              parent->setFocus();
            else
              clearFocus();
          }
        }
        // Set directly rather than through ClearHover, so a disabled button drops its hover light
        // whatever flat_ is.
        hover_ = false;
        update();
      }
      break;
    case QEvent::ActivationChange:
      if (!isActiveWindow()) ClearHover();
      break;
    case QEvent::PaletteChange:
      // Reloading resets all six colours to the new system face and text colours.
      LoadDefaultColors();
      update();
      break;
    default:
      break;
  }
  QPushButton::changeEvent(e);
}

void CIconButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setBackgroundMode(Qt::TransparentMode);
  // A checked button in check-box mode draws sunken, like one held down.
  const bool pressed = isDown() || (checkBoxMode_ && isChecked());
  const bool focused = hasFocus();
  const bool disabled = !isEnabled();
  QRect r = rect();

  // Face.
  if (!flat_ && (focused || defaultButton_)) {
    // A focused or default non-flat button gets a black frame, and the face shrinks by one pixel
    // on each side.
    Draw3dRect(p, r, Qt::black, Qt::black);
    r.adjust(1, 1, -1, -1);
  }
  // Hover or pressed wins over focus, and focus wins over the plain colours.
  const QColor back = (hover_ || pressed) ? inBack_ : focused ? focusBack_ : outBack_;
  p.fillRect(r, back);

  // Edge.
  const QColor hilight = GetSysColor(SystemColor::ButtonHighlight);
  const QColor shadow = GetSysColor(SystemColor::ButtonShadow);
  if (pressed) {
    if (flat_) {
      if (drawBorder_) Draw3dRect(p, r, shadow, hilight);
    } else {
      Draw3dRect(p, r, shadow, shadow);
    }
  } else if (!flat_) {
    DrawEdge(p, r, Edge::Raised);
  } else if (hover_ && drawBorder_) {
    Draw3dRect(p, r, hilight, shadow);
  }

  // Icon, and the room it leaves for the caption.
  const QString caption = text();
  // Only a held press shifts the icon and caption; a checked button keeps its content in place.
  const QPoint offset = (pressed && !checkBoxMode_) ? kPressedOffset : QPoint(0, 0);
  QRect captionRect = r;
  if (icon_) {
    const QSize drawn = IconSize();
    const int w = drawn.width(), h = drawn.height();
    QRect iconRect;
    if (caption.isEmpty()) {
      // For example, a 40x24 face with a 16x16 icon puts the icon 12 pixels from the left and 4
      // from the top.
      iconRect = QRect(r.left() + (r.width() - w) / 2, r.top() + (r.height() - h) / 2, w, h);
    } else if (align_ == kIconAbove) {
      iconRect = QRect(r.left() + (r.width() - w) / 2, r.top() + kMarginY, w, h);
      captionRect.setTop(iconRect.bottom() + 1);
    } else if (align_ == kIconRight) {
      // The icon's right edge sits kMarginX inside: with r.right() 99 and w 16 it spans 81..96,
      // and the caption ends at 80.
      iconRect = QRect(r.right() - kMarginX - w + 1, r.top() + (r.height() - h) / 2, w, h);
      captionRect.setRight(iconRect.left() - 1);
    } else {
      iconRect = QRect(r.left() + kMarginX, r.top() + (r.height() - h) / 2, w, h);
      captionRect.setLeft(iconRect.right() + 1);
    }
    icon_->render(&p, QRectF(iconRect.translated(offset)));
  }

  // Caption.
  if (!caption.isEmpty()) {
    p.setFont(font());
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    const QRect textRect = captionRect.translated(offset);
    // Disabled text is embossed: a highlight copy one pixel down and right, with the shadow copy
    // drawn over it.
    if (disabled) {
      p.setPen(hilight);
      p.drawText(textRect.translated(1, 1), flags, caption);
      p.setPen(shadow);
      p.drawText(textRect, flags, caption);
    } else {
      p.setPen((hover_ || pressed) ? inText_ : focused ? focusText_ : outText_);
      p.drawText(textRect, flags, caption);
    }
  }

  // Focus.
  if (focused && (!flat_ || drawFlatFocus_)) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // The focus frame sits 3 pixels inside the face and is given the face colour as its
    // background.
    option.rect = r.adjusted(3, 3, -3, -3);
    option.backgroundColor = back;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
  }
}
