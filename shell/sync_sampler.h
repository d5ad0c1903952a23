#pragma once
// The synchronised sampler: the one path by which every measurement reaches
// the experiment record.
//
// The camera windows queue zone measurements in the ZoneDataHolderQueue, the
// pressure workers put their readings into the pressure holder, and the
// frame's WM_NEW_SAMPLE handler leaves the newest flow and microscope values
// here (OnNewSample). On every tick of the metronome the sampler drains the
// zone queues, merges them with the newest instrument values, stamps all of
// it with one experiment time and hands it to the experiment record in a
// fixed order. The zone records it took stay in their camera's batch of the
// queue (its entries) until the next come, for the camera window's panels.
//
// ChooseTiming picks one of the modes (SamplerMode): not synchronised,
// or synchronised by camera 0, by the multi interface or by the flow meter.
// In the synchronised modes everything stored on a tick carries the tick's
// time, and the newest values of the other sources are stored with it; a
// source that is lost (SetSourceLost) is left out until it is back, so no
// value it held before is stored again as a new measurement (its record
// shows a gap). A tick's time is the experiment clock's (the clock that
// stamps the markers and actions too), never less than the previous tick's;
// what a tick hands over of several readings or frames is spread over the
// time since the previous tick.
//
// Threads: Tick runs on the tick worker; OnNewSample, OnDevice* and the
// device-change handling run on the user-interface thread. The newest-value
// caches and their new flags share one mutex, so a tick reads each value and
// its flag as one pair.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/experiment/session_records.h"
#include "core/experiment/zone_data_queue.h"
#include "core/threading/tick_thread.h"
#include "instruments/data_holder.h"
#include "instruments/records/instrument_records.h"
#include "instruments/sample_delivery.h"
#include "shell/device_messages.h"

namespace ORV {

// The experiment record as the sampler sees it.
class SamplerSink {
 public:
  virtual ~SamplerSink() = default;
  // The live cameras, whose zones the sampler takes (also while a file with
  // other cameras is shown).
  virtual std::size_t CameraCount() = 0;
  // The experiment clock's time, ms: the record's time, the readings' stamps.
  virtual std::uint32_t Now() = 0;
  virtual void AddZoneDataBatch(ZoneDataBatch batch, int camera) = 0;
  virtual void AddMicroscopeSample(MicroscopeData2& record, int camera) = 0;
  virtual void AddPressureSample(PMK4xData3& sample) = 0;
  virtual void AddFlowSample(FMASL1600Data& sample) = 0;
};

// What the sampler's mode, period and device handling depend on.
struct SamplerSettings {
  bool synchronised = false;        // "SynchroniseDataCollection", only with camera kind 0
  std::int32_t frequencyIndex = 3;  // into kSampleFrequencies; 3 when outside
  std::int32_t cameraKind = 0;      // kCameraType… (core/base/camera_types.h)
  bool multiPresent = false;
  bool multiConnected = false;
  bool flowPresent = false;
  bool microscopePresent = false;
  bool flowFromMulti = false;
};

// Sample frequencies (Hz) of the mode synchronised by camera 0, by frequency
// index.
inline constexpr std::array<int, 6> kSampleFrequencies{1, 5, 10, 15, 170, 250};
// Records a camera of kind 1 or 2 hands over per tick.
inline constexpr int kFramesPerTick = 15;

// What a tick stores of what it took.
enum class SamplerMode : std::int32_t {
  // Not synchronised: every source is stored as it arrives.
  kNotSynchronised = 0,
  // Stored only on a tick that has camera 0's zone data.
  kByCameraZero = 1,
  // Stored on each new pressure reading of the multi interface.
  kByMultiInterface = 2,
  // Stored on each new flow reading.
  kByFlowMeter = 3,
};

struct SamplerTiming {
  SamplerMode mode = SamplerMode::kNotSynchronised;
  std::int32_t periodMs = 0;
  std::int32_t tickWaitMs = 0;
  bool operator==(const SamplerTiming&) const = default;
};

// The flow value of a pressure reading as the flow record holds it:
// truncated toward zero, saturated to the 16-bit range, NaN as 0.
std::int16_t SaturatedFlow(double flow);

class SyncSampler {
 public:
  // `pressure` is the data holder the pressure workers put their readings
  // into.
  SyncSampler(SamplerSink& sink, std::shared_ptr<DataHolder<PMK4xData3>> pressure,
              std::shared_ptr<ZoneDataHolderQueue> zones);
  // Stops the metronome.
  ~SyncSampler();
  SyncSampler(const SyncSampler&) = delete;
  SyncSampler& operator=(const SyncSampler&) = delete;

  static SamplerTiming ChooseTiming(const SamplerSettings& settings);

  // Stops a running metronome, takes the settings, chooses mode and period
  // and starts the metronome (none for a tick wait of 0). False when the
  // metronome could not start.
  bool Restart(const SamplerSettings& settings);
  // Stops the metronome; the caches stay.
  void Stop();
  // A data collection starts: the metronome stops, the tick count, the last
  // tick's time and the cameras' new flags go back to zero, the queued
  // pressure readings are dropped, and the metronome starts again.
  bool ResetForCollection(const SamplerSettings& settings);
  bool IsRunning() const { return metronome_.IsRunning(); }

  // Takes the settings and chooses mode and period without starting the
  // metronome (the caller then drives Tick itself). Only while stopped.
  void Configure(const SamplerSettings& settings);
  // One tick of the metronome.
  void Tick();

  // WM_NEW_SAMPLE: the copy of the posted record (none for the multi
  // interface, whose readings lie in the pressure holder).
  void OnNewSample(std::uint32_t kind, const SampleRecord* record);
  // A source has stopped delivering (lost) or delivers again: the pressure
  // interfaces (kinds 1 and 8), the flow meter (2) or microscope `index`
  // (16). User-interface thread.
  void SetSourceLost(std::uint32_t kind, int index, bool lost);

  SamplerTiming Timing() const { return timing_; }
  // The time of the last tick (0 before the first).
  std::uint32_t LastTickTime() const { return lastTime_; }
  std::uint64_t TickCount() const { return tickCount_; }
  // Zone records dropped unstored: the older of a run a camera delivered
  // faster than the ticks take them.
  std::uint64_t DroppedZoneRecords() const { return droppedZones_.load(std::memory_order_relaxed); }

 private:
  struct TakenZones {
    std::array<ZoneDataBatch, kMaxCameras> batches;
    std::array<bool, kMaxCameras> fresh{};
  };
  static void TickTrampoline(void* self);
  int CameraLimit();
  void TakeZones(int cameras, std::uint32_t t, TakenZones& out);
  void StoreZones(TakenZones& zones, int camera);
  void StoreMicroscopes(int cameras, std::uint32_t t);
  void StoreFlowIfFed(std::uint32_t t);
  void StoreNewestPressure(PMK4xData3 sample, std::uint32_t t);
  // The pressure holder's newest reading, unless the source is lost.
  void StoreHeldPressure(std::uint32_t t);
  // The parts of a tick, in their order: the frames a camera of kind 1 or 2
  // delivered beyond one tick's worth dropped, the tick's time, and what the
  // mode stores (one function for each SamplerMode, in its order).
  void DropFramesBeyondOneTick(int cameras);
  std::uint32_t TickTime();
  void StoreAsTheyCame(int cameras, std::uint32_t t, TakenZones& zones);
  void StoreSpreadPressures(std::deque<PMK4xData3>& queued, std::uint32_t t);
  void StoreOnCameraZeroZones(int cameras, std::uint32_t t, TakenZones& zones);
  void StoreOnNewPressure(int cameras, std::uint32_t t, TakenZones& zones);
  void StoreOnNewFlow(int cameras, std::uint32_t t, TakenZones& zones);
  // Every camera's zone records of the tick and the microscopes' newest
  // values; the multi interface's held pressure when there is one.
  void StoreZonesAndMicroscopes(int cameras, std::uint32_t t, TakenZones& zones);
  void StoreHeldPressureOfTheMulti(std::uint32_t t);
  std::uint32_t TimeStep() const;
  // The stamp of the i-th of n items (oldest first) handed over by a tick at
  // t: one `spacing` apart and ending at t, or spread evenly over the time
  // since the previous tick when that spacing would reach back before it.
  std::uint32_t SpreadStamp(std::uint32_t t, std::uint64_t i, std::uint64_t n, std::uint32_t spacing) const;

  SamplerSink& sink_;
  const std::shared_ptr<DataHolder<PMK4xData3>> pressure_;
  const std::shared_ptr<ZoneDataHolderQueue> zones_;
  SamplerSettings settings_;
  SamplerTiming timing_;
  TickThreadControl metronome_;

  // Owned by the tick.
  std::uint32_t lastTime_ = 0;  // 0: no tick since the reset
  std::uint64_t tickCount_ = 0;
  std::array<bool, kMaxCameras> zoneNew_{};
  std::atomic<std::uint64_t> droppedZones_{0};

  // The newest values left by OnNewSample, under cacheMutex_.
  std::mutex cacheMutex_;
  FMASL1600Data flowCache_;
  bool flowNew_ = false;
  std::array<MicroscopeData2, kMaxCameras> microscopeCache_{};
  std::array<bool, kMaxCameras> microscopeNew_{};
  bool pressureLost_ = false;
  bool flowLost_ = false;
  std::array<bool, kMaxCameras> microscopeLost_{};
};

}  // namespace ORV
