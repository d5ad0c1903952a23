/*
 * Declares the control class that is at once the dispatch target, through ControlImpl and its
 * static Table, and the receiver of both the capture engine's events and the view model's events.
 * Most dispatch methods are inline forwards to the engine, to the engine's Analysis() or to the
 * view model; methods that also repaint or check arguments are defined out of line. The window is
 * held through a guarded pointer, and the engine and view model through unique pointers.
 */
#pragma once
// The analysis control: the capture engine, the view's logic and the window,
// behind the dispatch interface of analysis_control/analysis_interface.h.
// The window is a thin shell: it paints what the view model lays out and
// hands the mouse and keys to it; the engine's frames arrive through the
// window's messages and frame timer.
#include <QPointer>
#include <memory>
#include <string>

#include "analysis_control/analysis_interface.h"
#include "analysis_control/analysis_view.h"
#include "analysis_control/capture_engine.h"
#include "platform/com/control.h"

namespace ORV::AnalysisView {

class AnalysisViewWindow;

class AnalysisViewControl final : public Com::ControlImpl<AnalysisViewControl>,
                                  public CaptureEvents,
                                  public ViewEvents {
 public:
  // Builds the window, the engine and the view model in that order.
  explicit AnalysisViewControl(const Com::CreateParams& params);
  // Stops capture first.
  ~AnalysisViewControl() override;

  // The dispatch id to member map that ControlImpl uses to route host calls.
  static const Com::DispatchTable<AnalysisViewControl>& Table();

  // False while the control is being made or destroyed.
  bool Ready() const { return engine_ && view_; }
  // Dereferences without a check: valid only while Ready() is true.
  CaptureEngine& engine() { return *engine_; }
  // Valid only while Ready() is true.
  AnalysisViewModel& view() { return *view_; }

  // ---- the dispatch interface (I2 results are 1 for true, 0 for false) ----

  std::int16_t StartCapture(std::string camera) { return engine_->StartCapture(camera) ? 1 : 0; }
  void StopCapture();
  std::int16_t IsCapturing() { return engine_->IsCapturing() ? 1 : 0; }
  // 1 when the engine reports the lost camera restarted.
  std::int16_t RestartLostCamera() { return engine_->RestartLostCamera() ? 1 : 0; }
  // Only the low 31 bits are kept so the signed result is never negative; for example, a count of
  // 0x80000005 reads as 5.
  std::int32_t GetTornFrameCount() { return static_cast<std::int32_t>(engine_->TornFrames() & 0x7FFFFFFF); }
  // The analysis verdict's numeric value, passed through unchanged.
  std::int32_t GetZonePictureState(std::int32_t zone) {
    return static_cast<std::int32_t>(engine_->Analysis().GetPictureVerdict(zone));
  }
  // Wraps like GetTornFrameCount, so a host sees the count modulo 2^31.
  std::int32_t GetFrameCount() { return static_cast<std::int32_t>(engine_->Frames() & 0x7FFFFFFF); }
  std::int64_t GetFrameTime(std::int32_t frame) {
    // The count travels modulo 2^31: the frame meant is the newest of that
    // number.
    const std::uint64_t count = engine_->Frames();
    // Example: with 0x80000003 frames and frame 2, the distance is 1 and the meant frame is
    // 0x80000002; frame 5 gives distance 0x7FFFFFFE and resolves to frame 5 of the previous cycle.
    const std::uint64_t meant = count - ((count - static_cast<std::uint32_t>(frame)) & 0x7FFFFFFF);
    const std::optional<std::uint32_t> time = engine_->FrameTime(meant);
    // A time the engine does not have reads as -1; a known 32-bit time always fits as a
    // non-negative 64-bit value.
    return time ? std::int64_t{*time} : -1;
  }
  void SetCameraDimensions(std::int32_t width, std::int32_t height) { engine_->SetCameraDimensions(width, height); }
  void StartRecording(std::string file) { engine_->StartRecording(file); }
  std::int16_t IsRecording() { return engine_->IsRecording() ? 1 : 0; }
  void StopRecording() { engine_->StopRecording(); }
  std::int32_t GetFrameDataSize();
  std::int32_t GrabFrameData(std::uint8_t* buffer, std::int32_t size);
  void SetFrameRate(std::uint32_t millis) { engine_->SetFrameRate(millis); }
  std::uint32_t GetFrameRate() { return engine_->GetFrameRate(); }
  std::int32_t GetThresholdValue(std::int32_t zone) { return engine_->Analysis().GetThresholdValue(zone); }
  // Any non-zero host value enables.
  void EnableAutoThreshold(std::int16_t enable) { engine_->Analysis().EnableAutoThreshold(enable != 0); }
  void InvertThreshold(std::int16_t invert) { engine_->Analysis().InvertThreshold(invert != 0); }
  // Taken from the view model rather than the engine, since selection is a view matter.
  std::int32_t SelectedZone() { return view_->SelectedZone(); }
  void SetThreshold(std::int32_t zone, std::int32_t value) { engine_->Analysis().SetThreshold(zone, value); }
  void SetInnerLeftAdjustment(std::int32_t zone, std::int32_t a) {
    engine_->Analysis().SetInnerLeftAdjustment(zone, a);
  }
  void SetInnerRightAdjustment(std::int32_t zone, std::int32_t a) {
    engine_->Analysis().SetInnerRightAdjustment(zone, a);
  }
  void SetOuterLeftAdjustment(std::int32_t zone, std::int32_t a) {
    engine_->Analysis().SetOuterLeftAdjustment(zone, a);
  }
  void SetOuterRightAdjustment(std::int32_t zone, std::int32_t a) {
    engine_->Analysis().SetOuterRightAdjustment(zone, a);
  }
  std::int32_t GetInnerLeftAdjustment(std::int32_t zone) { return engine_->Analysis().GetInnerLeftAdjustment(zone); }
  std::int32_t GetInnerRightAdjustment(std::int32_t zone) { return engine_->Analysis().GetInnerRightAdjustment(zone); }
  std::int32_t GetOuterLeftAdjustment(std::int32_t zone) { return engine_->Analysis().GetOuterLeftAdjustment(zone); }
  std::int32_t GetOuterRightAdjustment(std::int32_t zone) { return engine_->Analysis().GetOuterRightAdjustment(zone); }
  // The engine fills the range and the current value through the three pointers, and the result is
  // 1 when it succeeded.
  std::int16_t GetGainValues(std::int32_t* lo, std::int32_t* hi, std::int32_t* v) {
    return engine_->GetGainValues(lo, hi, v) ? 1 : 0;
  }
  std::int16_t SetGainValue(std::int32_t v) { return engine_->SetGainValue(v) ? 1 : 0; }
  std::int16_t GetBrightnessValues(std::int32_t* lo, std::int32_t* hi, std::int32_t* v) {
    return engine_->GetBrightnessValues(lo, hi, v) ? 1 : 0;
  }
  std::int16_t GetGammaValues(std::int32_t* lo, std::int32_t* hi, std::int32_t* v) {
    return engine_->GetGammaValues(lo, hi, v) ? 1 : 0;
  }
  std::int16_t SetBrightnessValue(std::int32_t v) { return engine_->SetBrightnessValue(v) ? 1 : 0; }
  std::int16_t SetGammaValue(std::int32_t v) { return engine_->SetGammaValue(v) ? 1 : 0; }
  // The engine's count is cast to an unsigned 32-bit value.
  std::uint32_t GetCameraCount() { return static_cast<std::uint32_t>(engine_->GetCameraCount()); }
  void GetCameraName(std::int32_t index, std::string* buffer);
  // kVideoFilePlays, or why it does not play (analysis_interface.h).
  std::int16_t PlayVideoFile(std::string file) {
    // Starts as kNone, so a failure that names no cause ends in kVideoFileNotStarted.
    VideoFileFault fault = VideoFileFault::kNone;
    if (engine_->PlayVideoFile(file, &fault)) return kVideoFilePlays;
    switch (fault) {
      case VideoFileFault::kNotAVideo:
        return kVideoFileNotAVideo;
      case VideoFileFault::kNoPicture:
        return kVideoFileNoPicture;
      case VideoFileFault::kNone:
        break;
    }
    // Reached only for a failure without a cause.
    return kVideoFileNotStarted;
  }
  std::int16_t IsVideoPlaying() { return engine_->IsVideoPlaying() ? 1 : 0; }
  // The host's value is handed to the engine as the repaint divisor, the same setting
  // SetSampleFrequency changes.
  void SetUpdateViewFrequency(std::int32_t fps) { engine_->SetRepaintDivisor(fps); }
  std::int32_t GetUpdateViewFrequency() { return engine_->GetRepaintDivisor(); }
  // The 16-bit flag is passed on as it stands, without mapping to 0 or 1.
  void IgnoreLumen(std::int16_t ignore) { engine_->Analysis().IgnoreLumen(ignore); }
  std::int16_t ExportImageToFile(std::string fileName);
  void SetExperimentStartTime(std::uint32_t tickCount) { experimentStartTime_ = tickCount; }
  void SetZoneBorderColor(std::int32_t color);
  void SetZoneOuterEdgeColor(std::int32_t color);
  void SetZoneInnerEdgeColor(std::int32_t color);
  std::int16_t GetSaturationValues(std::int32_t*, std::int32_t*, std::int32_t*) { return 0; }
  std::int16_t GetOffsetValues(std::int32_t*, std::int32_t*, std::int32_t*) { return 0; }
  std::int16_t SetSaturationValue(std::int32_t) { return 1; }
  std::int16_t SetOffsetValue(std::int32_t) { return 1; }
  std::int16_t TransformCameraView(std::int32_t degrees, float scale) {
    engine_->TransformCameraView(degrees, scale);
    return 0;
  }
  void SetPicoloChannel(std::int32_t) {}
  // Shares the repaint divisor with SetUpdateViewFrequency, so the later call of the two wins.
  void SetSampleFrequency(std::uint16_t frequency) { engine_->SetRepaintDivisor(frequency); }
  void SetMaxZones(std::int16_t zones) { engine_->Analysis().SetMaxZones(zones); }
  void DrawImageAtIndex(std::uint32_t, std::uint32_t) {}
  void SetVideoScaleFactor(std::uint16_t factor) { engine_->SetVideoScaleFactor(factor); }
  void SetInnerThreshold(std::int32_t zone, std::int32_t value) { engine_->Analysis().SetInnerThreshold(zone, value); }
  void LoadCamera(std::int16_t type) { engine_->LoadCamera(type); }
  // Returns the engine's bool as it stands, unlike the 1/0 results around it.
  bool GetAutoTrackingEnabled(std::int32_t zone) { return engine_->Analysis().GetAutoTrackingEnabled(zone); }
  void SetAutoTrackingEnabled(std::int32_t zone, bool enable);
  void PauseCapture() { engine_->PauseCapture(); }
  void ResumeCapture() { engine_->ResumeCapture(); }
  std::int16_t IsVideoPause() { return engine_->IsPaused() ? 1 : 0; }
  void VideoBackward() { engine_->VideoBackward(); }
  void VideoForward() { engine_->VideoForward(); }
  std::int16_t SeekFramesFromCurrentPosition(std::int32_t frames);
  void SetCurrentVideoTimeInSeconds(std::uint32_t seconds) { engine_->SetCurrentVideoTimeInSeconds(seconds); }
  // Only the pointer is passed on; the engine decides how the clock is used.
  void SetRelativeTime(RelativeTime::Interface* clock) { engine_->SetRelativeTime(clock); }
  void ChangeSelectedAutoTracking(std::int32_t zone, std::int16_t delta);
  double GetAnalysisCutOff(std::int32_t zone) { return engine_->Analysis().GetAnalysisCutOff(zone); }
  void SetAnalysisCutOff(std::int32_t zone, double cutOff) { engine_->Analysis().SetAnalysisCutOff(zone, cutOff); }
  double GetInnerAnalysisCutOff(std::int32_t zone) { return engine_->Analysis().GetInnerAnalysisCutOff(zone); }
  void SetInnerAnalysisCutOff(std::int32_t zone, double cutOff) {
    engine_->Analysis().SetInnerAnalysisCutOff(zone, cutOff);
  }

  // ---- events ----

  // CaptureEvents.
  void ZoneAnalysisData(int zone, int vesselLeft, int vesselRight, int lumenLeft, int lumenRight) override;
  void RawZoneData(int zone, const std::uint8_t* data, int dataSize) override;
  void IndexImage(std::uint32_t time, std::uint32_t width, std::uint32_t height, std::uint32_t imageSize,
                  const std::uint8_t* imageData) override;
  // Forwarded to the host unchanged.
  void DimensionsChanged(int width, int height) override;
  void ZonesReset() override;
  void CaptureStopped() override;
  // May run on a camera library's thread; the repaint itself is posted to the window's thread.
  void FramePrepared() override;
  // ViewEvents.
  void ZoneCreated(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, std::int32_t x3, std::int32_t y3,
                   std::int32_t x4, std::int32_t y4, float angle) override;
  // Forwards the zone index to the host unchanged.
  void ZoneSelected(std::int32_t zone) override;

  // Repaints the window from the newest frame.
  void Repaint();

 private:
  // Nulled by Qt when the window is destroyed, which the destructor does explicitly.
  QPointer<AnalysisViewWindow> window_;
  // Reset explicitly in the destructor after the view model, which refers to it.
  std::unique_ptr<CaptureEngine> engine_;
  std::unique_ptr<AnalysisViewModel> view_;
  // Set by the host through SetExperimentStartTime as a tick count.
  std::uint32_t experimentStartTime_ = 0;
};

}  // namespace ORV::AnalysisView
