/*
 * Shows one camera's recorded video frame with zone overlays, the video time and a measuring line,
 * and passes mouse input to VideoPaneModel. VideoPaneImages paints each frame in two steps: it
 * first renders into an offscreen image, after giving the model the widget's size, then copies
 * that image to the screen. CVideoPane hosts that widget in its client area and refits it to the
 * video's aspect whenever the client is resized. Presses, moves and releases go to the model's
 * ButtonDown, MouseMove and ButtonUp, and the drawn label box is handed back to the model with
 * SetLabelRect.
 */
#include "video/ui/video_pane.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/base/configuration.h"
#include "platform/ui/dpi.h"
#include "video/ui/add_measurement_dialog.h"

namespace ORV::Video {

namespace {

// A configuration colour (0x00BBGGRR) as an opaque colour.
QColor FromColorRef(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

const QColor kDiscFill = QColor(0xFA, 0xEB, 0xD7);        // the zone numbers' and the time text's background
// The alpha of 200 lets the picture show faintly through the line and its label box.
const QColor kLineColor = QColor(0xA9, 0xA9, 0xA9, 200);  // the measuring line and its label box
const QColor kLabelPressed = QColor(0xA9, 0xA9, 0xA9);

// Arial (or the sans-serif face standing in for it) of a size in pixels.
QFont ArialPixels(double pixels, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  // The size is rounded and held at no less than 1 pixel, so a marker size of 0.4 still gives a
  // 1-pixel font.
  font.setPixelSize(std::max(1, int(std::lround(pixels))));
  font.setBold(bold);
  return font;
}

// A point size at the process's DPI, in pixels, so that it scales with the pane.
double PointsToPixels(double points) { return points * QueryDpi() / 72.0; }

}  // namespace

VideoPaneImages::VideoPaneImages(ExperimentData& experiment, const Configuration& config, int camera,
                                 std::unique_ptr<StillImageLoader> loader, QWidget* parent)
    : QWidget(parent), config_(config), model_(experiment, config, std::move(loader), camera) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(false);
  resize(100, 100);
  // Telling the model 100x100 here gives it a nonzero window before the first resize event
  // arrives.
  model_.SetWindowSize(100, 100);
  ApplyZoneColors();
  askLabel = [this](double time, float value) { return RunDataPadDialog(time, value); };
  dragTimer_.setInterval(10);
  // Mouse moves do not call update, so while a press has started a drag this timer repaints every
  // 10 ms, and only while the model still reports dragging.
  QObject::connect(&dragTimer_, &QTimer::timeout, this, [this] {
    if (model_.Dragging()) update();
  });
}

VideoPaneImages::~VideoPaneImages() = default;

void VideoPaneImages::ShowFrameAt(std::uint32_t position, bool inSeconds) {
  if (!model_.VideoLoaded()) return;
  model_.ShowFrameAt(position, inSeconds);
  update();
}

void VideoPaneImages::ShowFrameAtTime(double seconds) {
  if (!model_.VideoLoaded()) return;
  model_.ShowFrameAtTime(seconds);
  update();
}

void VideoPaneImages::ApplyZoneColors() {
  border_ = FromColorRef(config_.ZoneBorderColor);
  outer_ = FromColorRef(config_.ZoneOuterEdgeColor);
  inner_ = FromColorRef(config_.ZoneInnerEdgeColor);
  update();
}

std::optional<std::string> VideoPaneImages::RunDataPadDialog(double time, float value) {
  AddMeasurementToDataPad dialog(this);
  dialog.time = time;
  dialog.value = value;
  // Any result other than OK gives no label; OK gives the typed text.
  if (dialog.DoModal() != UI::IDOK) return std::nullopt;
  return dialog.resultText.toStdString();
}

QImage VideoPaneImages::Render() {
  const int w = std::max(1, width());
  const int h = std::max(1, height());
  // A hidden window hears of its new size only when shown.
  model_.SetWindowSize(w, h);
  QImage image(w, h, QImage::Format_RGB32);
  // The white fill is all that shows when no video is loaded or the frame is invalid.
  image.fill(Qt::white);
  if (!model_.VideoLoaded()) return image;
  QPainter p(&image);
  if (model_.FrameValid()) {
    const std::vector<std::uint8_t>& frame = model_.FrameBuffer();
    // The frame buffer holds packed 3-byte BGR pixels, one row per VideoWidth()*3 bytes. The
    // QImage reads that buffer in place, so the buffer must stay untouched until drawing ends.
    const QImage picture(frame.data(), model_.VideoWidth(), model_.VideoHeight(), model_.VideoWidth() * 3,
                         QImage::Format_BGR888);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame is stretched to the model's window size, which SetWindowSize above has just set to
    // w x h.
    p.drawImage(QRectF(0, 0, model_.WindowWidth(), model_.WindowHeight()), picture);
    p.setRenderHint(QPainter::Antialiasing);
    PaintOverlays(p);
  }
  // The measuring line is drawn even when the frame is invalid.
  PaintMeasuringLine(p);
  return image;
}

void VideoPaneImages::PaintOverlays(QPainter& p) {
  const QPen borderPen(border_, 1.0);
  const QPen outerPen(outer_, 2.0);
  const QPen innerPen(inner_, 1.0);
  // MarkerSize sets both the disc diameter and the number font's pixel size. The disc is centred
  // on the zone's top-left corner: with f=16 and a corner at (40,30), the disc spans 32..48 by
  // 22..38.
  const double f = model_.MarkerSize();
  const QFont numberFont = ArialPixels(f, true);
  for (const ZoneOverlay& z : model_.Zones()) {
    p.setPen(borderPen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(QPointF(z.left, z.top), QPointF(z.right, z.bottom)));
    if (z.outer) {
      p.setPen(outerPen);
      p.drawLine(QPointF(z.outerLeft, z.top), QPointF(z.outerLeft, z.bottom));
      p.drawLine(QPointF(z.outerRight, z.top), QPointF(z.outerRight, z.bottom));
    }
    if (z.lumen) {
      p.setPen(innerPen);
      p.drawLine(QPointF(z.lumenLeft, z.top), QPointF(z.lumenLeft, z.bottom));
      p.drawLine(QPointF(z.lumenRight, z.top), QPointF(z.lumenRight, z.bottom));
    }
    const QRectF disc(z.left - f / 2, z.top - f / 2, f, f);
    p.setPen(borderPen);
    p.setBrush(kDiscFill);
    p.drawEllipse(disc);
    p.setPen(Qt::black);
    p.setFont(numberFont);
    p.drawText(disc, Qt::AlignCenter, QString::number(z.number));
  }
  // The video time, bottom left.
  const QFont timeFont = ArialPixels(std::max(8.0, f * 1.2), false);
  // The time font is 1.2 times the marker size, but never below 8 pixels; for example, f=10 gives
  // 12 pixels and f=5 gives 8.
  p.setFont(timeFont);
  const QString text = QString::fromStdString(model_.TimeText());
  const QSizeF size = QFontMetricsF(timeFont).size(Qt::TextSingleLine, text);
  // The box starts 5 pixels from the left and sits TimeTextRise pixels above the window's bottom
  // edge.
  const QRectF box(5, model_.WindowHeight() - model_.TimeTextRise(), size.width(), size.height());
  p.fillRect(box, kDiscFill);
  p.setPen(Qt::black);
  p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void VideoPaneImages::PaintMeasuringLine(QPainter& p) {
  if (!model_.LineVisible()) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kLineColor, 4.0, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(model_.StartX(), model_.StartY()), QPointF(model_.EndX(), model_.EndY()));
  const QFont font = ArialPixels(PointsToPixels(6), false);
  const QString text = QString::fromStdString(model_.LineLabel());
  const QSizeF size = QFontMetricsF(font).size(Qt::TextSingleLine, text);
  // The box is 1.5 times the text's size, with the text centred in it; a 40x10 text gives a 60x15
  // box.
  const QRectF box(model_.LabelLeft(), model_.LabelTop(), size.width() * 1.5, size.height() * 1.5);
  p.fillRect(box, model_.LabelClicked() ? kLabelPressed : kLineColor);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawText(box, Qt::AlignCenter, text);
  const QRect r = box.toAlignedRect();
  // QRect's right() and bottom() are inclusive, so the +1 hands the model exclusive edges of the
  // rounded-out box.
  model_.SetLabelRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
}

void VideoPaneImages::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Only the top-left (width-2)x(height-2) part of the rendered image is copied, at (1,1), leaving
  // a one-pixel frame for the border drawn next.
  p.drawImage(QPoint(1, 1), Render(), QRect(0, 0, width() - 2, height() - 2));
  // The window's border.
  p.setPen(palette().color(QPalette::Dark));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VideoPaneImages::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  model_.SetWindowSize(width(), height());
  update();
}

void VideoPaneImages::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
  const QPoint at = e->position().toPoint();
  // The size is refreshed before the hit test, so the model maps the press against the current
  // size.
  model_.SetWindowSize(width(), height());
  model_.ButtonDown(at.x(), at.y());
  if (model_.Dragging()) dragTimer_.start();
  update();
}

void VideoPaneImages::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  model_.MouseMove(at.x(), at.y());
}

void VideoPaneImages::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
  const QPoint at = e->position().toPoint();
  // askLabel may run a modal dialog inside ButtonUp; the timer is stopped only after that returns.
  model_.ButtonUp(at.x(), at.y(), askLabel);
  dragTimer_.stop();
  update();
}

// ---- the pane ----

CVideoPane::CVideoPane(ExperimentData& experiment, const Configuration& config, int camera,
                       std::unique_ptr<StillImageLoader> loader, QWidget* parent)
    : DockingPane(config, QStringLiteral("VideoPane%1").arg(camera + 1), QStringLiteral("Camera: %1").arg(camera + 1),
                  parent),
      images_(new VideoPaneImages(experiment, config, camera, std::move(loader), Client())) {
  // This placeholder geometry holds until ResizeImageWindow runs.
  images_->setGeometry(0, 0, 100, 100);
  // The filter on the client makes every client resize refit the image window.
  Client()->installEventFilter(this);
}

CVideoPane::~CVideoPane() { Client()->removeEventFilter(this); }

int CVideoPane::OnCreate() {
  Client()->resize(Scale(405), Scale(300));
  return 0;
}

void CVideoPane::SetCameraIndex(int camera) { images_->Model().SetCamera(camera); }

bool CVideoPane::LoadVideo() {
  const bool loaded = images_->Model().LoadVideo();
  // The window is refitted whenever a video is loaded, even when LoadVideo returned false.
  if (images_->VideoLoaded()) ResizeImageWindow();
  images_->update();
  return loaded;
}

void CVideoPane::ResizeImageWindow() {
  // A non-positive aspect falls back to 1. With a 500x320 client and an aspect of 1.333, h=300 and
  // w=400, which fits within 480. With a 300x320 client, w is cut to 280 and h becomes 210.
  const double aspect = images_->Model().Aspect() > 0.0f ? double(images_->Model().Aspect()) : 1.0;
  int h = std::max(0, Client()->height() - 20);
  int w = static_cast<int>(h * aspect);
  // A pane narrower than the picture at full height fits it to its width.
  const int widest = std::max(0, Client()->width() - 20);
  if (w > widest) {
    w = widest;
    h = static_cast<int>(w / aspect);
  }
  // The extra 2 pixels hold the one-pixel border that paintEvent draws around the picture.
  images_->setGeometry(9, 9, w + 2, h + 2);
  images_->update();
}

bool CVideoPane::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Client() && e->type() == QEvent::Resize) ResizeImageWindow();
  return DockingPane::eventFilter(watched, e);
}

}  // namespace ORV::Video
