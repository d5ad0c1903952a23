/*
 * Implements the analysis control as one object that owns a window, a capture engine and a view
 * model, and answers host calls through a dispatch table that maps each dispatch id to a member
 * function. The constructor pins this library in memory and builds the window. It then builds the
 * engine on services bound to that window (camera back ends, a frame timer, a UI dispatcher), and
 * finally the view model over the engine, so each piece exists before the next refers to it. Host
 * calls go to the engine, its analysis or the view model, and calls that change what is drawn
 * repaint the window. Engine and view callbacks come back through the event overrides and leave as
 * fired control events; frame repaints are posted to the window's thread.
 */
#include "analysis_control/ui/control/analysis_view_control.h"

#include <dlfcn.h>

#include <QImage>
#include <QMetaObject>

#include "analysis_control/analysis_interface.h"
#include "analysis_control/frame_data.h"
#include "analysis_control/ui/analysis_painter.h"
#include "analysis_control/ui/control/analysis_view_window.h"
#include "core/threading/task.h"
#include "platform/ui/object_dispatcher.h"
#include "video/cameras/camera_interface.h"

namespace ORV::AnalysisView {

namespace {

// The window's frame timer for the engine.
class WindowTimer : public FrameTimer {
 public:
  // Holds the window through a QPointer, which Qt nulls when the window is destroyed, so a timer
  // call after the control has deleted its window does nothing.
  explicit WindowTimer(AnalysisViewWindow* window) : window_(window) {}
  void Start(int intervalMs) override {
    // Intervals below 1 ms, including 0 and negative values, become 1 ms: for example, Start(0)
    // arms the timer at 1 ms.
    if (window_) window_->SetTimer(AnalysisViewWindow::kFrameTimer, static_cast<unsigned>(std::max(intervalMs, 1)));
  }
  void Stop() override {
    if (window_) window_->KillTimer(AnalysisViewWindow::kFrameTimer);
  }

 private:
  QPointer<AnalysisViewWindow> window_;
};

// The analysis workers and the recorder's task pool keep their threads for a
// while after the last control has gone: the library stays loaded from its
// first control on, so that no such thread ever runs in unmapped code.
void KeepLibraryLoaded() {
  // The lambda runs once per process, on the first control's construction, and later calls only
  // read the stored result.
  static const bool kept = [] {
    Dl_info info{};
    // dladdr on one of this library's own functions yields the path of the shared object that
    // contains it; without that path nothing is pinned, and the failure is ignored.
    if (dladdr(reinterpret_cast<void*>(&KeepLibraryLoaded), &info) == 0 || info.dli_fname == nullptr) return false;
    // RTLD_NODELETE keeps the object mapped even after every handle to it is closed, and the
    // handle opened here is never closed.
    return dlopen(info.dli_fname, RTLD_NOW | RTLD_NODELETE) != nullptr;
  }();
  (void)kept;
}

}  // namespace

const Com::DispatchTable<AnalysisViewControl>& AnalysisViewControl::Table() {
  // Built on the first call and shared by every control afterwards; each entry binds a dispatch
  // id, the name a host sees and the member it calls.
  static const Com::DispatchTable<AnalysisViewControl> table = [] {
    using C = AnalysisViewControl;
    Com::DispatchTable<C> t;
    t.Method(Dispid::StartCapture, "StartCapture", &C::StartCapture);
    t.Method(Dispid::StopCapture, "StopCapture", &C::StopCapture);
    t.Method(Dispid::IsCapturing, "IsCapturing", &C::IsCapturing);
    t.Method(Dispid::SetCameraDimensions, "SetCameraDimensions", &C::SetCameraDimensions);
    t.Method(Dispid::StartRecording, "StartRecording", &C::StartRecording);
    t.Method(Dispid::IsRecording, "IsRecording", &C::IsRecording);
    t.Method(Dispid::StopRecording, "StopRecording", &C::StopRecording);
    t.Method(Dispid::GetFrameDataSize, "GetFrameDataSize", &C::GetFrameDataSize);
    t.Method(Dispid::GrabFrameData, "GrabFrameData", &C::GrabFrameData);
    t.Method(Dispid::SetFrameRate, "SetFrameRate", &C::SetFrameRate);
    t.Method(Dispid::GetFrameRate, "GetFrameRate", &C::GetFrameRate);
    t.Method(Dispid::GetThresholdValue, "GetThresholdValue", &C::GetThresholdValue);
    t.Method(Dispid::EnableAutoThreshold, "EnableAutoThreshold", &C::EnableAutoThreshold);
    t.Method(Dispid::InvertThreshold, "InvertThreshold", &C::InvertThreshold);
    t.Method(Dispid::SelectedZone, "SelectedZone", &C::SelectedZone);
    t.Method(Dispid::SetThreshold, "SetThreshold", &C::SetThreshold);
    t.Method(Dispid::SetInnerLeftAdjustment, "SetInnerLeftAdjustment", &C::SetInnerLeftAdjustment);
    t.Method(Dispid::SetInnerRightAdjustment, "SetInnerRightAdjustment", &C::SetInnerRightAdjustment);
    t.Method(Dispid::SetOuterLeftAdjustment, "SetOuterLeftAdjustment", &C::SetOuterLeftAdjustment);
    t.Method(Dispid::SetOuterRightAdjustment, "SetOuterRightAdjustment", &C::SetOuterRightAdjustment);
    t.Method(Dispid::GetInnerLeftAdjustment, "GetInnerLeftAdjustment", &C::GetInnerLeftAdjustment);
    t.Method(Dispid::GetInnerRightAdjustment, "GetInnerRightAdjustment", &C::GetInnerRightAdjustment);
    t.Method(Dispid::GetOuterLeftAdjustment, "GetOuterLeftAdjustment", &C::GetOuterLeftAdjustment);
    t.Method(Dispid::GetOuterRightAdjustment, "GetOuterRightAdjustment", &C::GetOuterRightAdjustment);
    t.Method(Dispid::GetGainValues, "GetGainValues", &C::GetGainValues);
    t.Method(Dispid::SetGainValue, "SetGainValue", &C::SetGainValue);
    t.Method(Dispid::GetBrightnessValues, "GetBrightnessValues", &C::GetBrightnessValues);
    t.Method(Dispid::GetGammaValues, "GetGammaValues", &C::GetGammaValues);
    t.Method(Dispid::SetBrightnessValue, "SetBrightnessValue", &C::SetBrightnessValue);
    t.Method(Dispid::SetGammaValue, "SetGammaValue", &C::SetGammaValue);
    t.Method(Dispid::GetCameraCount, "GetCameraCount", &C::GetCameraCount);
    t.Method(Dispid::GetCameraName, "GetCameraName", &C::GetCameraName);
    t.Method(Dispid::PlayVideoFile, "PlayVideoFile", &C::PlayVideoFile);
    t.Method(Dispid::IsVideoPlaying, "IsVideoPlaying", &C::IsVideoPlaying);
    t.Method(Dispid::SetUpdateViewFrequency, "SetUpdateViewFrequency", &C::SetUpdateViewFrequency);
    t.Method(Dispid::GetUpdateViewFrequency, "GetUpdateViewFrequency", &C::GetUpdateViewFrequency);
    t.Method(Dispid::IgnoreLumen, "IgnoreLumen", &C::IgnoreLumen);
    t.Method(Dispid::ExportImageToFile, "ExportImageToFile", &C::ExportImageToFile);
    t.Method(Dispid::SetExperimentStartTime, "SetExperimentStartTime", &C::SetExperimentStartTime);
    t.Method(Dispid::SetZoneBorderColor, "SetZoneBorderColor", &C::SetZoneBorderColor);
    t.Method(Dispid::SetZoneOuterEdgeColor, "SetZoneOuterEdgeColor", &C::SetZoneOuterEdgeColor);
    t.Method(Dispid::SetZoneInnerEdgeColor, "SetZoneInnerEdgeColor", &C::SetZoneInnerEdgeColor);
    t.Method(Dispid::GetSaturationValues, "GetSaturationValues", &C::GetSaturationValues);
    t.Method(Dispid::GetOffsetValues, "GetOffsetValues", &C::GetOffsetValues);
    t.Method(Dispid::SetSaturationValue, "SetSaturationValue", &C::SetSaturationValue);
    t.Method(Dispid::SetOffsetValue, "SetOffsetValue", &C::SetOffsetValue);
    t.Method(Dispid::TransformCameraView, "TransformCameraView", &C::TransformCameraView);
    t.Method(Dispid::SetPicoloChannel, "SetPicoloChannel", &C::SetPicoloChannel);
    t.Method(Dispid::SetSampleFrequency, "SetSampleFrequency", &C::SetSampleFrequency);
    t.Method(Dispid::SetMaxZones, "SetMaxZones", &C::SetMaxZones);
    t.Method(Dispid::DrawImageAtIndex, "DrawImageAtIndex", &C::DrawImageAtIndex);
    t.Method(Dispid::SetVideoScaleFactor, "SetVideoScaleFactor", &C::SetVideoScaleFactor);
    t.Method(Dispid::SetInnerThreshold, "SetInnerThreshold", &C::SetInnerThreshold);
    t.Method(Dispid::LoadCamera, "LoadCamera", &C::LoadCamera);
    t.Method(Dispid::GetAutoTrackingEnabled, "GetAutoTrackingEnabled", &C::GetAutoTrackingEnabled);
    t.Method(Dispid::SetAutoTrackingEnabled, "SetAutoTrackingEnabled", &C::SetAutoTrackingEnabled);
    t.Method(Dispid::PauseCapture, "PauseCapture", &C::PauseCapture);
    t.Method(Dispid::ResumeCapture, "ResumeCapture", &C::ResumeCapture);
    t.Method(Dispid::IsVideoPause, "IsVideoPause", &C::IsVideoPause);
    t.Method(Dispid::VideoBackward, "VideoBackward", &C::VideoBackward);
    t.Method(Dispid::VideoForward, "VideoForward", &C::VideoForward);
    t.Method(Dispid::SeekFramesFromCurrentPosition, "SeekFramesFromCurrentPosition", &C::SeekFramesFromCurrentPosition);
    t.Method(Dispid::SetCurrentVideoTimeInSeconds, "SetCurrentVideoTimeInSeconds", &C::SetCurrentVideoTimeInSeconds);
    t.Method(Dispid::SetRelativeTime, "SetRelativeTime", &C::SetRelativeTime);
    t.Method(Dispid::ChangeSelectedAutoTracking, "ChangeSelectedAutoTracking", &C::ChangeSelectedAutoTracking);
    t.Method(Dispid::GetAnalysisCutOff, "GetAnalysisCutOff", &C::GetAnalysisCutOff);
    t.Method(Dispid::SetAnalysisCutOff, "SetAnalysisCutOff", &C::SetAnalysisCutOff);
    t.Method(Dispid::GetInnerAnalysisCutOff, "GetInnerAnalysisCutOff", &C::GetInnerAnalysisCutOff);
    t.Method(Dispid::SetInnerAnalysisCutOff, "SetInnerAnalysisCutOff", &C::SetInnerAnalysisCutOff);
    t.Method(Dispid::RestartLostCamera, "RestartLostCamera", &C::RestartLostCamera);
    t.Method(Dispid::GetTornFrameCount, "GetTornFrameCount", &C::GetTornFrameCount);
    t.Method(Dispid::GetZonePictureState, "GetZonePictureState", &C::GetZonePictureState);
    t.Method(Dispid::GetFrameCount, "GetFrameCount", &C::GetFrameCount);
    t.Method(Dispid::GetFrameTime, "GetFrameTime", &C::GetFrameTime);
    return t;
  }();
  return table;
}

// Construction order matters: the timer and the dispatcher refer to the window, the engine takes
// both, and the view model takes a reference to the engine.
AnalysisViewControl::AnalysisViewControl(const Com::CreateParams& params) {
  KeepLibraryLoaded();
  // The window receives a reference to this control before the engine exists, so anything it
  // forwards must wait for Ready().
  window_ = new AnalysisViewWindow(params, *this);
  SetWindow(window_.data());
  CaptureEngineServices services;
  // A host that runs on stand-in devices (the simulated lab) hands them
  // over: the control's cameras are then theirs, so it watches what the
  // host's instruments drive; else the makers' installed libraries.
  services.createCamera = CameraBackEnds(params.standIns);
  // The timer keeps only a guarded pointer to the window and does not own it.
  services.timer = std::make_shared<WindowTimer>(window_.data());
  // The library's own copy of the process's dispatcher is never set: the
  // raw profiles come to this window's thread through a dispatcher of its own.
  services.ui = std::make_shared<UI::ObjectDispatcher>(window_.data());
  // The engine reports to this object through its CaptureEvents side.
  engine_ = std::make_unique<CaptureEngine>(*this, services);
  engine_->SetNotifyWindow(window_->Target());
  // The view model reports through this object's ViewEvents side.
  view_ = std::make_unique<AnalysisViewModel>(*engine_, *this);
  // The window gets an initial 320 by 240 size before the first render.
  window_->resize(320, 240);
  window_->Render();
}

AnalysisViewControl::~AnalysisViewControl() {
  // Capture stops while the window still takes its messages; then the
  // window goes, and with it every way in from outside.
  engine_->StopCapture();
  // Deleting through the QPointer leaves window_ null, so the window_ checks in CaptureStopped,
  // FramePrepared and Repaint skip it from here on.
  delete window_.data();
  // The view model goes before the engine because it holds a reference to the engine.
  view_.reset();
  engine_.reset();
}

void AnalysisViewControl::StopCapture() {
  engine_->StopCapture();
  // Redraws so that the last shown state replaces the live picture.
  Repaint();
}

// Each call asks the engine for the shown frame anew, so this size and a following GrabFrameData
// come from separate lookups.
std::int32_t AnalysisViewControl::GetFrameDataSize() {
  const SharedCameraFrame::Image frame = engine_->ShownFrame();
  return FrameDataSize(frame.get());
}

// The copy is done by WriteFrameData into the caller's buffer of `size` bytes, and its result is
// returned unchanged.
std::int32_t AnalysisViewControl::GrabFrameData(std::uint8_t* buffer, std::int32_t size) {
  const SharedCameraFrame::Image frame = engine_->ShownFrame();
  return WriteFrameData(frame.get(), buffer, size);
}

void AnalysisViewControl::GetCameraName(std::int32_t index, std::string* buffer) {
  // A null output pointer is ignored rather than written.
  if (buffer == nullptr) return;
  // An out of range index yields an empty name; for example, index 3 with three cameras clears the
  // buffer.
  if (index < 0 || index >= engine_->GetCameraCount()) {
    buffer->clear();
    return;
  }
  *buffer = engine_->GetCameraName(index);
}

// Returns 0 when there is no frame, the frame is empty, the conversion gives a null image or the
// save fails, and returns 1 otherwise.
std::int16_t AnalysisViewControl::ExportImageToFile(std::string fileName) {
  const SharedCameraFrame::Image frame = engine_->ShownFrame();
  if (!frame || frame->empty()) return 0;
  const QImage image = FrameImage(*frame);
  // QImage::save picks the file format from the file name's suffix.
  return !image.isNull() && image.save(QString::fromStdString(fileName)) ? 1 : 0;
}

void AnalysisViewControl::SetZoneBorderColor(std::int32_t color) {
  // The signed host value is reinterpreted bit for bit, so -1 arrives as 0xFFFFFFFF.
  view_->SetZoneBorderColor(static_cast<std::uint32_t>(color));
  Repaint();
}

void AnalysisViewControl::SetZoneOuterEdgeColor(std::int32_t color) {
  view_->SetZoneOuterEdgeColor(static_cast<std::uint32_t>(color));
  Repaint();
}

void AnalysisViewControl::SetZoneInnerEdgeColor(std::int32_t color) {
  view_->SetZoneInnerEdgeColor(static_cast<std::uint32_t>(color));
  Repaint();
}

void AnalysisViewControl::SetAutoTrackingEnabled(std::int32_t zone, bool enable) {
  engine_->Analysis().SetAutoTrackingEnabled(zone, enable);
  // Redrawn at once so the zone overlay shows the new tracking state.
  Repaint();
}

std::int16_t AnalysisViewControl::SeekFramesFromCurrentPosition(std::int32_t frames) {
  // The window is repainted whether or not the position moved, and the result is 1 only when it
  // did.
  const bool moved = engine_->SeekFramesFromCurrentPosition(frames);
  Repaint();
  return moved ? 1 : 0;
}

void AnalysisViewControl::ChangeSelectedAutoTracking(std::int32_t zone, std::int16_t delta) {
  engine_->Analysis().ChangeSelectedAutoTracking(zone, delta);
  Repaint();
}

// ---- events ----

void AnalysisViewControl::ZoneAnalysisData(int zone, int vesselLeft, int vesselRight, int lumenLeft, int lumenRight) {
  // The view model is told before the host, and it may be absent while the control is still being
  // built.
  if (view_) view_->ZoneResult();
  Fire(EventId::ZoneAnalysisData, zone, vesselLeft, vesselRight, lumenLeft, lumenRight);
}

void AnalysisViewControl::RawZoneData(int zone, const std::uint8_t* data, int dataSize) {
  // The data pointer is passed straight through to the event; only the const qualifier is dropped.
  Fire(EventId::RawZoneData, zone, const_cast<std::uint8_t*>(data), dataSize);
}

void AnalysisViewControl::IndexImage(std::uint32_t time, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t imageSize, const std::uint8_t* imageData) {
  Fire(EventId::IndexImage, time, width, height, imageSize, const_cast<std::uint8_t*>(imageData));
}

void AnalysisViewControl::DimensionsChanged(int width, int height) { Fire(EventId::DimensionsChanged, width, height); }

void AnalysisViewControl::ZonesReset() { Fire(EventId::ZonesReset); }

void AnalysisViewControl::CaptureStopped() {
  // Both checks matter because the engine can report a stop after the window has been deleted in
  // the destructor.
  if (view_) view_->ClearSelection();
  if (window_) window_->ResetTracker();
  Fire(EventId::CaptureStopped);
}

void AnalysisViewControl::FramePrepared() {
  // A repaint is posted only when the view model says the frame changed something to draw.
  if (!view_ || !view_->FramePrepared() || !window_) return;
  // Frames may be prepared on a camera library's thread: the window repaints
  // on its own.
  QMetaObject::invokeMethod(
      window_.data(),
      [window = window_] {
        // The lambda checks its own QPointer copy, so a window deleted before the queued call runs
        // is left alone.
        if (window) window->Render();
      },
      Qt::QueuedConnection);
}

void AnalysisViewControl::ZoneCreated(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                      std::int32_t x3, std::int32_t y3, std::int32_t x4, std::int32_t y4, float angle) {
  Fire(EventId::ZoneCreated, x1, y1, x2, y2, x3, y3, x4, y4, angle);
}

void AnalysisViewControl::ZoneSelected(std::int32_t zone) { Fire(EventId::ZoneSelected, zone); }

void AnalysisViewControl::Repaint() {
  // Does nothing once the window has gone.
  if (window_) window_->Render();
}

namespace {

// The property page has no controls; only its name is registered.
Com::Control* CreatePropertyPage(const Com::CreateParams&) { return nullptr; }

// The recorder and the analysis run tasks on this library's task pool, whose
// idle workers linger a while after the last control has gone: the library
// stays loaded while any of them runs.
const bool kBusyCheckSet = (Com::SetModuleBusyCheck([] { return Threading::ProcessTaskThreads() > 0; }), true);

// Two classes are registered: the control itself, made by the generic factory, and the property
// page, whose factory makes nothing.
const Com::ControlClass kClasses[] = {
    {kProgId, &Com::CreateControlOf<AnalysisViewControl>},
    {kPropPageProgId, &CreatePropertyPage},
};
// The type library is registered as version 1.0.
const Com::TypeLibrary kTypeLibrary{kTypeLibraryId, 1, 0};

}  // namespace

}  // namespace ORV::AnalysisView

// Registers the class table and the type library with the control module.
ORV_CONTROL_MODULE_WITH_TYPES(ORV::AnalysisView::kClasses, ORV::AnalysisView::kTypeLibrary)
