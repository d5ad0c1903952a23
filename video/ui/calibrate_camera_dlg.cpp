/*
 * A modal dialog that calibrates a camera's scale. It shows a still frame grabbed from the control
 * and lets the user drag a rectangle over it. It then turns the marked figure, a typed
 * magnification and a typed length into a µm-per-pixel scale held by CalibrationModel. Render
 * draws everything into screenImage_, and paintEvent only copies that image to the window. A press
 * either rubber-bands a new rectangle (DrawnRectangle) or drags the existing figure through
 * tracker_ (EditFigure); arrow keys nudge it, and the radio buttons and slider reshape it through
 * Rebuild. OnInitDialog creates model_, so every handler that reads model_ depends on it having
 * run.
 */
#include "video/ui/calibrate_camera_dlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "instruments/ui/set_value_dialog.h"
#include "platform/ui/dpi.h"
#include "platform/ui/message_box.h"
#include "platform/ui/number_entry.h"
#include "platform/ui/string_table.h"

namespace ORV::Video {

namespace {

constexpr std::uint32_t kStringMagnificationRange = 136;
constexpr std::uint32_t kStringEnterMicrons = 14;

// Gives an empty image when there is no picture, when the bit depth is not 32, 24 or 8, or when
// the bytes are too few. Pixel rows start 44 bytes into frame.bytes. A negative height means the
// rows are stored top-down, so its absolute value is the row count.
QImage StillImage(const StillFrame& frame) {
  if (!frame.HasPicture()) return {};
  const int width = frame.Width(), height = std::abs(frame.Height());
  const int bits = frame.BitCount();
  const QImage::Format format = bits == 32   ? QImage::Format_RGB32
                                : bits == 24 ? QImage::Format_BGR888
                                : bits == 8  ? QImage::Format_Grayscale8
                                             : QImage::Format_Invalid;
  if (format == QImage::Format_Invalid) return {};
  // Rows are padded to a multiple of 4 bytes: a 101-pixel row at 24 bits holds 303 bytes and is
  // read as 304.
  const int stride = ((width * bits / 8) + 3) & ~3;
  // Checked before wrapping, because the QImage below reads stride × height bytes from the buffer
  // without knowing its length.
  if (frame.bytes.size() < 44 + std::size_t(stride) * height) return {};
  QImage image(frame.bytes.data() + 44, width, height, stride, format);
  // The wrapping QImage only borrows frame.bytes; copy() gives the returned image its own pixels,
  // so the image stays valid after the frame changes.
  image = image.copy();
  if (frame.Height() > 0) image = image.mirrored(false, true);  // rows bottom-up
  if (format == QImage::Format_BGR888) image = image.rgbSwapped().rgbSwapped();
  return image;
}

}  // namespace

// Controls are placed in 96-DPI units and scaled by the screen's DPI; those inside the Measure
// group are placed relative to the group box. The handlers connected here all use model_, which
// exists only once OnInitDialog has run.
CCalibrateCameraDlg::CCalibrateCameraDlg(Com::IDispatch* control, Configuration& config, QWidget* parent)
    : UI::Dialog({.caption = "Calibrate Camera", .widthDlu = 474, .heightDlu = 345}, parent),
      control_(control),
      config_(config),
      tracker_(this) {
  tracker_.style = CTransformTracker::kDottedPath;
  tracker_.UseCompactFrame();
  const int dpi = QueryDpi();
  auto at = [dpi](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(ScaleByDpi(x, dpi), ScaleByDpi(y, dpi), ScaleByDpi(width, dpi), ScaleByDpi(height, dpi));
  };
  const int x = 626, width = 150;
  auto* magnificationLabel = new QLabel("Magnification", this);
  at(magnificationLabel, x, 10, width, 18);
  combo_ = new QComboBox(this);
  combo_->setObjectName(QString::number(kMagnificationId));
  combo_->setEditable(true);
  combo_->setInsertPolicy(QComboBox::InsertAlphabetically);
  // Every character typed stays; the box says at once what it takes.
  UI::WatchNumberTyping(*combo_->lineEdit(), CalibrationModel::MagnificationBox());
  at(combo_, x, 30, width, 24);
  takePicture_ = new QPushButton("Take picture", this);
  at(takePicture_, x, 66, width, 26);
  auto* group = new QGroupBox("Measure", this);
  at(group, x, 104, width, 128);
  width_ = new QRadioButton("Width", group);
  height_ = new QRadioButton("Height", group);
  width_->setGeometry(ScaleByDpi(10, dpi), ScaleByDpi(22, dpi), ScaleByDpi(120, dpi), ScaleByDpi(20, dpi));
  height_->setGeometry(ScaleByDpi(10, dpi), ScaleByDpi(44, dpi), ScaleByDpi(120, dpi), ScaleByDpi(20, dpi));
  slider_ = new QSlider(Qt::Horizontal, group);
  slider_->setGeometry(ScaleByDpi(10, dpi), ScaleByDpi(70, dpi), ScaleByDpi(130, dpi), ScaleByDpi(22, dpi));
  minus_ = new QPushButton("-", group);
  plus_ = new QPushButton("+", group);
  minus_->setGeometry(ScaleByDpi(10, dpi), ScaleByDpi(96, dpi), ScaleByDpi(30, dpi), ScaleByDpi(24, dpi));
  plus_->setGeometry(ScaleByDpi(110, dpi), ScaleByDpi(96, dpi), ScaleByDpi(30, dpi), ScaleByDpi(24, dpi));
  auto* scaleLabel = new QLabel("\u00B5m/pixels", this);
  at(scaleLabel, x, 244, width, 18);
  scaleField_ = new QLineEdit(this);
  scaleField_->setReadOnly(true);
  at(scaleField_, x, 264, width, 24);
  auto* measurementLabel = new QLabel("Measurement (\u00B5m)", this);
  at(measurementLabel, x, 298, width, 18);
  measurement_ = new QLineEdit(this);
  // What the marked figure measures: shown, not typed (nothing reads it).
  measurement_->setReadOnly(true);
  at(measurement_, x, 318, width, 24);
  calibrate_ = new QPushButton("Calibrate", this);
  at(calibrate_, x, 356, width, 26);
  auto* close = new QPushButton("Close", this);
  close->setDefault(true);
  at(close, x, 484, width, 26);

  connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(calibrate_, &QPushButton::clicked, this, [this] { OnCalibrate(); });
  connect(takePicture_, &QPushButton::clicked, this, [this] { TakePicture(); });
  // A new measured side shows only once a figure exists, because Rebuild does nothing while
  // figure_ is empty.
  connect(width_, &QRadioButton::clicked, this, [this] {
    model_->measure = CalibrationModel::Measure::Width;
    Rebuild(true);
  });
  connect(height_, &QRadioButton::clicked, this, [this] {
    model_->measure = CalibrationModel::Measure::Height;
    Rebuild(true);
  });
  connect(slider_, &QSlider::valueChanged, this, [this](int value) {
    model_->slider = value;
    Rebuild(true);
  });
  // The buttons move the slider itself, and its valueChanged handler then updates the model and
  // redraws. Stepping stops at 0 and at kSliderMax.
  connect(minus_, &QPushButton::clicked, this, [this] {
    if (slider_->value() >= 1) slider_->setValue(slider_->value() - 1);
  });
  connect(plus_, &QPushButton::clicked, this, [this] {
    if (slider_->value() < CalibrationModel::kSliderMax) slider_->setValue(slider_->value() + 1);
  });
  // Only an entry the model accepts changes the shown scale; a rejected text leaves the field as
  // it was.
  connect(combo_, &QComboBox::activated, this, [this](int index) {
    if (model_->Select(combo_->itemText(index).toStdString())) ShowScale(model_->ResultScale());
  });
  // OnCalibrate asks for the measured length through this hook. A cancelled dialog yields no
  // value, and the calibration then stops without a message.
  askLength = [this]() -> std::optional<QString> {
    CSetValueDialog ask(this);
    ask.labelText = UI::LoadQString(kStringEnterMicrons);
    ask.box = CalibrationModel::MicronsBox();
    if (ask.DoModal() != UI::IDOK) return std::nullopt;
    return ask.resultText;
  };
}

CCalibrateCameraDlg::~CCalibrateCameraDlg() = default;

bool CCalibrateCameraDlg::OnInitDialog() {
  // cameraIndex must be set before the dialog is shown, because the model is built from it here;
  // the first frame is grabbed at once.
  model_ = std::make_unique<CalibrationModel>(config_, cameraIndex);
  model_->GrabFrame(control_);
  // The slider, its step buttons and Calibrate stay off until DrawnRectangle accepts a rectangle
  // the model finds large enough.
  SetControlsEnabled(false);
  calibrate_->setEnabled(false);
  for (const std::string& entry : model_->ComboEntries()) combo_->addItem(QString::fromStdString(entry));
  // The initial selection is looked up by text after sorting, because sorting moves entries away
  // from the indexes ComboEntries gives them. An index of -1 leaves the box with no selection.
  combo_->model()->sort(0);
  if (model_->InitialSelection() >= 0)
    combo_->setCurrentIndex(
        combo_->findText(QString::fromStdString(model_->ComboEntries()[model_->InitialSelection()])));
  else
    combo_->setCurrentIndex(-1);
  ShowScale(model_->ResultScale());
  width_->setChecked(true);
  // The frame area and the control column are laid out in 96-DPI pixels:
  // the dialog holds them at any DPI.
  const int dpi = QueryDpi();
  setFixedSize(std::max(width(), ScaleByDpi(790, dpi)), std::max(height(), ScaleByDpi(530, dpi)));
  Render();
  return true;
}

void CCalibrateCameraDlg::SetControlsEnabled(bool on) {
  slider_->setEnabled(on);
  minus_->setEnabled(on);
  plus_->setEnabled(on);
}

void CCalibrateCameraDlg::ShowScale(double value) {
  scaleField_->setText(QString::fromStdString(CalibrationModel::FormatScale(value)));
}

void CCalibrateCameraDlg::TakePicture() {
  model_->GrabFrame(control_);
  Render();
}

void CCalibrateCameraDlg::resizeEvent(QResizeEvent* e) {
  UI::Dialog::resizeEvent(e);
  // The off-screen picture has the dialog's size, so it is redrawn on every resize once the model
  // exists.
  if (model_) Render();
}

void CCalibrateCameraDlg::Render() {
  const qreal ratio = devicePixelRatioF();
  // The picture has the screen's own pixels: at a ratio of 1.5, a 790×530 dialog gives a 1185×795
  // image. screen_ describes this same image and its mapping to the tracker's canvas, and text
  // mode is used only at a ratio of 1.
  screenImage_ = QImage(size() * ratio, QImage::Format_RGB32);
  screenImage_.setDevicePixelRatio(ratio);
  screenImage_.fill(palette().window().color());
  screen_.image = &screenImage_;
  screen_.clipBox = QRect(QPoint(0, 0), screenImage_.size());
  screen_.mapping = QTransform::fromScale(ratio, ratio);
  screen_.textMode = ratio == 1.0;
  const int dpi = QueryDpi();
  QPainter p(&screenImage_);
  const StillFrame& frame = model_->Frame();
  if (frame.HasPicture()) {
    const QRect area = UI::ScaleRect(10, 10, 610, 510, dpi);
    p.fillRect(area, Qt::white);
    p.setPen(palette().dark().color());
    // Two outlines frame the white area: a dark one just outside it and a light one shifted up and
    // to the left.
    p.drawRect(area.adjusted(-1, -1, 1, 1));
    p.setPen(palette().light().color());
    p.drawRect(area.adjusted(-2, -2, 0, 0));
    const FrameLayout layout = model_->Layout();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The frame is stretched to the rectangle the model's layout gives, in 96-DPI units scaled
    // here, with smooth filtering.
    p.drawImage(QRect(ScaleByDpi(layout.left, dpi), ScaleByDpi(layout.top, dpi), ScaleByDpi(layout.width, dpi),
                      ScaleByDpi(layout.height, dpi)),
                StillImage(frame));
  }
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(255, 0, 0), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(BufferCanvas::ToPainterPath(figure_));
  // The painter is ended first because the tracker's canvas draws into the same image through
  // screen_.
  p.end();
  if (tracker_.HasShape() && showTracker_) {
    ScreenCanvas canvas(&screen_);
    tracker_.DrawFrame(&canvas);
  }
  const std::string measured = model_->MeasurementText(dpi);
  // An empty measurement text leaves the previous value in the field.
  if (!measured.empty()) measurement_->setText(QString::fromStdString(measured));
  update();
}

void CCalibrateCameraDlg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, screenImage_);
}

// Regenerates figure_ from the model after the measured side or the slider changed. The tracker's
// handles still belong to the old shape, so they are hidden.
void CCalibrateCameraDlg::Rebuild(bool repaint) {
  if (figure_.Empty()) return;
  figure_ = model_->Figure();
  showTracker_ = false;
  if (repaint) Render();
}

bool CCalibrateCameraDlg::FigureHit(QPointF at) const {
  if (figure_.Empty()) return false;
  // A press counts as on the figure anywhere within 30 pixels of its integer bounds on each side.
  return figure_.IntegerBounds().Inflated(30, 30).Contains({at.x(), at.y()});
}

void CCalibrateCameraDlg::DrawnRectangle(QPointF from, QPointF to) {
  // The rectangle goes to the model as an origin plus signed extents, so dragging up or left gives
  // a negative width or height. A rectangle the model finds too small changes nothing in the
  // dialog.
  model_->SetRectangle(from.x(), from.y(), to.x() - from.x(), to.y() - from.y());
  if (!model_->RectangleLargeEnough()) return;
  calibrate_->setEnabled(true);
  figure_ = model_->Figure();
  showTracker_ = false;
  Render();
  SetControlsEnabled(true);
  // Each new rectangle starts the slider at 10. Signals are blocked so that this does not run
  // Rebuild, and the model's value is set directly instead.
  const QSignalBlocker block(slider_);
  slider_->setRange(0, CalibrationModel::kSliderMax);
  slider_->setValue(10);
  model_->slider = 10;
}

void CCalibrateCameraDlg::EditFigure(QPointF at) {
  // Track returns a negative value to stop and 0 when nothing was dragged. Any positive value is a
  // finished drag, whose matrix is applied to a copy of the figure.
  for (;;) {
    tracker_.SetPath(figure_, true);
    showTracker_ = true;
    Render();
    WidgetTrackSource source(this, &screen_);
    const int result = tracker_.Track(source, kMouseLeft, {at.x(), at.y()});
    if (result < 0) break;
    if (result == 0) {
      // Without a drag, tracking starts again only while the press point still lies on the figure.
      if (!FigureHit(at)) break;
      continue;
    }
    ShapePath copy = figure_;
    copy.Transform(tracker_.DragMatrix());
    tracker_.SetPath(copy, false);
    figure_ = copy;
    double l, t, r, b;
    figure_.Bounds(l, t, r, b);
    // The model's rectangle follows the moved figure's bounds, so the measurement and later nudges
    // start from where the figure now lies. The tracker stays shown around the moved shape.
    model_->SetRectangle(l, t, r - l, b - t);
    Render();
    return;
  }
  showTracker_ = false;
  Render();
}

void CCalibrateCameraDlg::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && model_) {
    if (FigureHit(e->position())) {
      EditFigure(e->position());
    } else {
      // Outside the figure, a new rectangle is rubber-banded from the press point to where the
      // band ends, and it replaces any earlier one.
      showTracker_ = false;
      Render();
      CRubberBandTracker band;
      WidgetTrackSource source(this, &screen_);
      band.Track(source, kMouseLeft, {e->position().x(), e->position().y()});
      const PointF end = band.CurrentPoint();
      DrawnRectangle(e->position(), {end.x, end.y});
    }
  }
  UI::Dialog::mousePressEvent(e);
}

void CCalibrateCameraDlg::mouseMoveEvent(QMouseEvent* e) {
  if (tracker_.HasShape() && showTracker_) {
    tracker_.SetKeyState(WidgetTrackSource::KeysNow());
    const int hit = tracker_.HitTestHandles({e->position().x(), e->position().y()});
    // Over a handle the tracker sets the cursor and the event stops here; elsewhere the normal
    // cursor returns.
    if (hit >= 0) {
      tracker_.SetCursor(hit);
      return;
    }
  }
  unsetCursor();
  UI::Dialog::mouseMoveEvent(e);
}

bool CCalibrateCameraDlg::PreTranslateKey(QWidget* target, QKeyEvent* key) {
  // The magnification's box takes its keys itself (the arrows move its caret).
  if (combo_->lineEdit() && target == combo_->lineEdit()) return UI::Dialog::PreTranslateKey(target, key);
  // While a rectangle exists, any key hides the tracker. Only arrows go to Nudge, with Shift and
  // Control passed as flags and the frame area's size as the bounds. A nudge the model accepts
  // consumes the key.
  if (model_ && model_->HasRectangle()) {
    showTracker_ = false;
    std::optional<CalibrationModel::Arrow> arrow;
    switch (key->key()) {
      case Qt::Key_Up:
        arrow = CalibrationModel::Arrow::Up;
        break;
      case Qt::Key_Down:
        arrow = CalibrationModel::Arrow::Down;
        break;
      case Qt::Key_Left:
        arrow = CalibrationModel::Arrow::Left;
        break;
      case Qt::Key_Right:
        arrow = CalibrationModel::Arrow::Right;
        break;
      default:
        break;
    }
    const int dpi = QueryDpi();
    const QRect client = UI::ScaleRect(0, 0, 610, 510, dpi);
    if (arrow && model_->Nudge(*arrow, key->modifiers() & Qt::ShiftModifier, key->modifiers() & Qt::ControlModifier,
                               client.width(), client.height())) {
      figure_ = model_->Figure();
      Render();
      return true;
    }
    // A key the nudge did not take still refreshes a drawn figure from the model before the normal
    // handling.
    if (!figure_.Empty()) figure_ = model_->Figure();
  }
  return UI::Dialog::PreTranslateKey(target, key);
}

void CCalibrateCameraDlg::OnCalibrate() {
  const std::string text = combo_->currentText().trimmed().toStdString();
  double m = 0.0;
  // The checks run in order: magnification first, then the typed length, then the figure. Each
  // refusal ends the calibration with its own message, and Outcome::Nothing ends it silently.
  switch (model_->CheckMagnification(text, m)) {
    case CalibrationModel::Outcome::Nothing:
      return;
    case CalibrationModel::Outcome::MagnificationNotTaken:
      UI::ShowNumberRefusal(this, "The magnification", CalibrationModel::MagnificationBox(), combo_->currentText());
      return;
    case CalibrationModel::Outcome::MagnificationOutOfRange:
      UI::MessageBox(this, UI::LoadQString(kStringMagnificationRange), UI::ApplicationTitle(), UI::MB_ICONSTOP);
      return;
    case CalibrationModel::Outcome::NoPicture:
      UI::MessageBox(this, "There is no picture from the camera to calibrate on. Take a picture first.",
                     UI::ApplicationTitle(), UI::MB_ICONSTOP);
      return;
    // Any other outcome means the magnification was read into m, so the length is asked for next.
    default:
      break;
  }
  const std::optional<QString> answer = askLength ? askLength() : std::nullopt;
  if (!answer) return;
  // The length typed ("12,5" and "12.5" alike), or a word why there is none.
  const NumberReading length = ReadNumberBox(answer->toStdString(), CalibrationModel::MicronsBox());
  if (!length.Taken()) {
    UI::ShowNumberRefusal(this, "The measured length", CalibrationModel::MicronsBox(), *answer);
    return;
  }
  const double microns = length.value;
  // The entry count before calibrating shows whether Calibrate appended a new magnification to
  // ComboEntries.
  const std::size_t listed = model_->ComboEntries().size();
  const auto outcome = model_->Calibrate(m, microns, figure_, QueryDpi());
  if (outcome == CalibrationModel::Outcome::FigureTooSmall) {
    UI::MessageBox(this, "The marked figure has no width or height to measure. Draw it again.", UI::ApplicationTitle(),
                   UI::MB_ICONSTOP);
    return;
  }
  // Any outcome other than Calibrated ends here without a message.
  if (outcome != CalibrationModel::Outcome::Calibrated) return;
  ShowScale(model_->ResultScale());
  Render();  // the measurement now follows the new calibration
  if (model_->ComboEntries().size() > listed) {
    const QString entry = QString::fromStdString(model_->ComboEntries().back());
    int at = 0;
    while (at < combo_->count() && combo_->itemText(at) < entry) ++at;
    combo_->insertItem(at, entry);
    combo_->setCurrentIndex(at);
  }
}

void CCalibrateCameraDlg::OnOK() {
  std::string name;
  // The camera's name comes from the experiment's list at cameraIndex. It is empty when there is
  // no experiment or the index is past the end of the list.
  if (experiment)
    name = experiment->Read([camera = cameraIndex](const ExperimentContents& c) {
      return std::size_t(camera) < c.cameraNames.size() ? c.cameraNames[camera] : std::string();
    });
  // Store returns the marker text, which is kept in markerText_ whether or not a marker is added.
  markerText_ = model_->Store(name);
  // A calibration is the live program's: it marks the live record, never an
  // experiment shown from its file.
  if (experiment && experiment->mode.load() != kModeFile) experiment->AddMarkerNow(markerText_, cameraIndex);
  EndDialog(UI::IDOK);
}

}  // namespace ORV::Video
