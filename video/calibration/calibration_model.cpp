/*
 * Computes the camera calibration dialog's results without widgets: it reads a still from the
 * analysis control through two dispatch calls, scales it to a 600-pixel-wide display, keeps the
 * marked rectangle with its tick figure, and turns a known length over one side into micrometres
 * per camera pixel. The constructor copies the camera's calibration table into three parallel
 * lists (labels, magnifications, scales). Calibrate extends those lists and writes the table,
 * Select reads one entry back, and Store copies the current results into the configuration.
 * Layout, MeasurementText and Calibrate give camera-pixel values only after GrabFrame has
 * delivered a picture.
 */
#include "video/calibration/calibration_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/configuration.h"
#include "platform/com/caller.h"
#include "platform/os/number_text.h"

namespace ORV::Video {

namespace {

// Little-endian 32-bit read; callers check that the bytes exist (Width and Height need at least
// 40, which covers offsets 4 to 11).
std::int32_t ReadInt32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                      std::uint32_t(b[at + 3]) << 24);
}

// Numbers shown and kept as text always with a point, whatever the locale.
std::string Format1(double m) { return OS::FormatFixed(m, 1); }

}  // namespace

// Example: 150 client pixels at 144 DPI give lround(150 * 96 / 144) = 100; a DPI of zero or below
// leaves the value unchanged.
int To96Dpi(int value, int dpi) {
  if (dpi <= 0) return value;
  return int(std::lround(double(value) * 96.0 / dpi));
}

// The height only has to be non-zero, because a negative height marks rows stored top-down.
bool StillFrame::HasPicture() const { return bytes.size() >= kMinimumSize && Width() > 0 && Height() != 0; }
int StillFrame::Width() const { return bytes.size() >= 40 ? ReadInt32(bytes, 4) : 0; }
int StillFrame::Height() const { return bytes.size() >= 40 ? ReadInt32(bytes, 8) : 0; }
// A 16-bit little-endian value at header bytes 14 and 15.
int StillFrame::BitCount() const { return bytes.size() >= 40 ? (bytes[14] | bytes[15] << 8) : 0; }

CalibrationModel::CalibrationModel(Configuration& config, int camera) : config_(config), camera_(camera) {
  if (std::size_t(camera_) < config_.CalibrationLists.size()) {
    // Entries come in the table's key order, and index i of the three lists always describes the
    // same entry.
    for (const auto& [key, entry] : config_.CalibrationLists[camera_]) {
      comboEntries_.push_back(entry.label.empty() ? key : entry.label);
      magnifications_.push_back(entry.magnification);
      scales_.push_back(entry.scale);
    }
  }
  // The first entry whose text starts with the magnification at one decimal is selected (10 gives
  // "10.0"); with no match the selection stays -1.
  const std::string current = Format1(config_.Magnification);
  for (std::size_t i = 0; i < comboEntries_.size(); ++i)
    if (comboEntries_[i].rfind(current, 0) == 0) {
      initialSelection_ = int(i);
      break;
    }
  // Without a stored calibration for this camera, the result scale keeps its default of 1.0.
  if (camera_ >= 0 && camera_ < int(config_.Calibration.size())) resultScale_ = config_.Calibration[camera_];
  resultMagnification_ = config_.Magnification;
}

bool CalibrationModel::GrabFrame(Com::IDispatch* control) {
  if (!control) return false;  // no control: no picture, the old one kept
  const Com::Dispatcher dispatcher(control);
  const std::int32_t size = dispatcher.Invoke<std::int32_t>(kDispidGetFrameDataSize);
  // A size below 45, including a negative failure value, returns before frame_ is touched, so the
  // previous still stays.
  if (size < std::int32_t(StillFrame::kMinimumSize)) return false;
  frame_.bytes.assign(std::size_t(size), 0);
  const std::int32_t written = dispatcher.Invoke<std::int32_t>(kDispidGrabFrameData, frame_.bytes.data(), size);
  // A grab that writes nothing leaves an empty buffer, so HasPicture reports no picture.
  if (written <= 0) frame_.bytes.clear();
  return frame_.HasPicture();
}

FrameLayout CalibrationModel::Layout() const {
  FrameLayout layout;
  if (!frame_.HasPicture()) return layout;
  // Example: a 1200 x -900 still gives displayScale 0.5 and a 600 x 450 layout; since 450 < 500,
  // top = 50 / 2 + 10 = 35.
  layout.displayScale = 600.0 / frame_.Width();
  layout.height = int(std::lround(layout.displayScale * std::abs(frame_.Height())));
  layout.width = int(std::lround(layout.displayScale * frame_.Width()));
  if (layout.height < 500) layout.top = int(std::lround((500 - layout.height) / 2.0 + 10));
  return layout;
}

std::string CalibrationModel::FormatScale(double micronsPerPixel) { return OS::FormatFixed(micronsPerPixel, 6); }

void CalibrationModel::SetRectangle(double x, double y, double width, double height) {
  x_ = x;
  y_ = y;
  w_ = width;
  h_ = height;
}

// Zero or negative sides count as no rectangle.
bool CalibrationModel::HasRectangle() const { return w_ > 1.1920929e-7 && h_ > 1.1920929e-7; }

bool CalibrationModel::RectangleLargeEnough() const { return w_ >= kMinimumRectangle && h_ >= kMinimumRectangle; }

ShapePath CalibrationModel::Figure() const {
  ShapePath figure;
  figure.AddRectangle(x_, y_, w_, h_);
  const double right = x_ + w_, bottom = y_ + h_;
  auto tick = [&figure](PointF a, PointF b) {
    figure.AddLine(a, b);
    // Closing the figure after each line keeps every tick a separate subpath, not joined to the
    // next.
    figure.CloseFigure();
  };
  if (measure == Measure::Width) {
    // The slider moves the width ticks: 0 gives d = -2, 10 gives 0 and kSliderMax (20) gives +2
    // pixels added to each tenth of the width.
    const double d = (slider - 10) / 5.0;
    const double step = w_ / 10.0 + d, length = h_ / 10.0;
    for (double at : {x_ + 2 * step, x_ + 4 * step, right - 2 * step, right - 4 * step}) {
      tick({at, y_}, {at, y_ + length});
      tick({at, bottom}, {at, bottom - length});
    }
  } else {
    const double step = h_ / 10.0, length = w_ / 10.0;
    for (double at : {y_ + 2 * step, y_ + 4 * step, bottom - 2 * step, bottom - 4 * step}) {
      tick({x_, at}, {x_ + length, at});
      tick({right, at}, {right - length, at});
    }
  }
  return figure;
}

// Each arrow needs the edge it moves toward to lie inside the client area. Shift grows the side
// (height up to 200, width unbounded), Control shrinks it (down to 10), and no modifier moves the
// rectangle; false means nothing changed.
bool CalibrationModel::Nudge(Arrow arrow, bool shift, bool control, int clientWidth, int clientHeight) {
  switch (arrow) {
    case Arrow::Down:
      if (!(y_ + h_ < clientHeight)) return false;
      if (shift) {
        if (!(h_ < 200)) return false;
        h_ += 1;
      } else if (control) {
        if (!(h_ > 10)) return false;
        h_ -= 1;
        y_ += 1;
      } else {
        y_ += 1;
      }
      return true;
    case Arrow::Up:
      if (!(y_ > 0)) return false;
      if (shift) {
        if (!(h_ < 200)) return false;
        h_ += 1;
        y_ -= 1;
      } else if (control) {
        if (!(h_ > 10)) return false;
        h_ -= 1;
      } else {
        y_ -= 1;
      }
      return true;
    case Arrow::Left:
      if (!(x_ > 0)) return false;
      if (shift) {
        w_ += 1;
        x_ -= 1;
      } else if (control) {
        if (!(w_ > 10)) return false;
        w_ -= 1;
      } else {
        x_ -= 1;
      }
      return true;
    case Arrow::Right:
      if (!(x_ + w_ < clientWidth)) return false;
      if (shift) {
        w_ += 1;
      } else if (control) {
        if (!(w_ > 10)) return false;
        w_ -= 1;
        x_ += 1;
      } else {
        x_ += 1;
      }
      return true;
  }
  return false;
}

std::string CalibrationModel::MeasurementText(int dpi) const {
  if (!RectangleLargeEnough()) return {};
  const double side = measure == Measure::Width ? w_ : h_;
  // Example: a scale of 2.0, displayScale 0.5 and a 100-pixel side at 96 DPI give 2.0 / 0.5 * 100
  // = "400.00".
  const double value = resultScale_ / Layout().displayScale * To96Dpi(int(side), dpi);
  return OS::FormatFixed(value, 2);
}

NumberBox CalibrationModel::MicronsBox() {
  // Lengths up to the pop-up's own bound: a slide's scale at a low
  // magnification spans more than a millimetre.
  NumberBox box = NumberBox::Decimal(NumberBox::kAnyDecimals, 0.0, 10000.0, "\u00B5m");
  box.aboveMinimum = true;
  return box;
}

CalibrationModel::Outcome CalibrationModel::CheckMagnification(const std::string& text, double& magnification) const {
  // "1,5" and "1.5" alike; nothing typed, a letter or a second decimal is
  // no magnification (never the number before it).
  const NumberReading reading = ReadNumberBox(text, MagnificationBox());
  // Checked before Taken so that a number outside 1 to 100 is reported as such rather than as
  // unreadable.
  if (reading.verdict == NumberVerdict::OutOfRange) return Outcome::MagnificationOutOfRange;
  if (!reading.Taken()) return Outcome::MagnificationNotTaken;
  magnification = reading.value;
  // Without a picture the display scale is 1 and the result would be
  // micrometres per screen pixel, not per camera pixel.
  if (!frame_.HasPicture()) return Outcome::NoPicture;
  return Outcome::Calibrated;
}

CalibrationModel::Outcome CalibrationModel::Calibrate(double magnification, double microns, const ShapePath& figure,
                                                      int dpi) {
  // A NaN fails the first test and infinity the second.
  if (!(microns > 0.0) || !std::isfinite(microns)) return Outcome::Nothing;
  if (!frame_.HasPicture()) return Outcome::NoPicture;
  double l, t, r, b;
  figure.Bounds(l, t, r, b);
  // Each bound is truncated and converted on its own before subtracting.
  const int side = measure == Measure::Width ? To96Dpi(int(r), dpi) - To96Dpi(int(l), dpi)
                                             : To96Dpi(int(b), dpi) - To96Dpi(int(t), dpi);
  if (figure.Empty() || side < 1) return Outcome::FigureTooSmall;
  // Figure pixels divided by displayScale are camera pixels; example: 500 µm over 250 pixels at
  // 0.5 gives 1.0 µm per camera pixel.
  const double c = microns / side * Layout().displayScale;
  const float m = float(magnification);
  const std::string key = Format1(m);
  // Only a magnification not yet listed (exact float comparison) extends the lists and the
  // configuration's magnifications; the table entry is written in either case.
  if (std::find(magnifications_.begin(), magnifications_.end(), m) == magnifications_.end()) {
    config_.Magnifications.push_back(key);
    comboEntries_.push_back(key);
    magnifications_.push_back(m);
    scales_.push_back(float(c));
  }
  resultScale_ = c;
  resultMagnification_ = magnification;
  // Grows the per-camera tables so that index camera_ exists.
  if (config_.CalibrationLists.size() <= std::size_t(camera_)) config_.CalibrationLists.resize(camera_ + 1);
  config_.CalibrationLists[camera_][key] = CalibrationEntry{float(c), m, key};
  return Outcome::Calibrated;
}

// Only an exact table key matches; on false the results stay unchanged.
bool CalibrationModel::Select(const std::string& text) {
  if (std::size_t(camera_) >= config_.CalibrationLists.size()) return false;
  const auto& table = config_.CalibrationLists[camera_];
  const auto found = table.find(text);
  if (found == table.end()) return false;
  resultScale_ = found->second.scale;
  resultMagnification_ = found->second.magnification;
  return true;
}

std::string CalibrationModel::Store(const std::string& cameraName) {
  // Magnification and the calibrated flag are written even when the camera has no calibration
  // slot.
  if (camera_ >= 0 && camera_ < int(config_.Calibration.size())) config_.Calibration[camera_] = float(resultScale_);
  config_.Magnification = float(resultMagnification_);
  config_.CameraCalibrated = true;
  return cameraName + " Calibrated";
}

}  // namespace ORV::Video
