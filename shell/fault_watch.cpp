#include "shell/fault_watch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "instruments/device.h"
#include "platform/ui/string_ids.h"

namespace ORV {

std::string FaultWatch::NameOf(const WatchedSource& source) {
  switch (source.kind) {
    case kDeviceSinglePressureInterface:
      return host_.Text(UI::kSingleInterfaceNameString);
    case kDeviceFlowMeter:
      return host_.Text(UI::kFlowMeterNameString);
    case kDeviceMultiInterface:
      return host_.Text(UI::kMultiInterfaceNameString);
    case kDeviceMicroscope:
      return host_.Text(UI::kMicroscopeNameString, {std::to_string(source.index + 1)});
    case kDeviceHeatController:
      return host_.Text(UI::kHeatControllerNameString);
    case kCameraSource:
      return host_.CameraName(source.index);
    default:
      return {};
  }
}

void FaultWatch::Lost(const WatchedSource& source) {
  const auto last = lastDelivered_.find(source);
  LostSince(source, last != lastDelivered_.end() ? last->second : Current(), CameraFault::kNoPicture);
}

void FaultWatch::Delivered(const WatchedSource& source, std::uint32_t ageMs) {
  const Moment at{host_.Now() - ageMs, host_.SteadyMs() - ageMs};
  lastDelivered_[source] = at;
  BackAt(source, at);
}

FaultWatch::Moment FaultWatch::MomentOf(std::uint32_t at) {
  // The clock's times are taken modulo 2^32; a stamped time never lies
  // ahead of the clock.
  const Moment now = Current();
  const auto ago = static_cast<std::int32_t>(now.at - at);
  return {at, now.steady - static_cast<std::uint64_t>(std::clamp<std::int64_t>(ago, 0, now.steady))};
}

void FaultWatch::RecordLost(const std::string& name, Moment since) {
  if (!host_.Collecting()) return;
  // The clock's times are taken modulo 2^32.
  const std::uint32_t start = host_.CollectionStart();
  const std::uint32_t stamp = static_cast<std::int32_t>(since.at - start) < 0 ? start : since.at;
  host_.AddAction(stamp, host_.Text(UI::kInstrumentLostActionString, {name}));
}

void FaultWatch::RecordBack(const std::string& name, Moment since, Moment at) {
  if (!host_.Collecting()) return;
  // Counted by the steady clock: the experiment clock may have stood still
  // (a pause) or started again (a new collection) meanwhile.
  const std::uint64_t missing = at.steady > since.steady ? at.steady - since.steady : 0;
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", static_cast<double>(missing) / 1000.0);
  host_.AddAction(at.at, host_.Text(UI::kInstrumentBackActionString, {name, seconds}));
}

void FaultWatch::LostSince(const WatchedSource& source, Moment since, CameraFault fault) {
  if (IsLost(source)) return;
  lost_[source] = since;
  const std::string name = NameOf(source);
  RecordLost(name, since);
  host_.SourceChanged(source, true);
  const std::uint32_t text = source.kind != kCameraSource          ? UI::kInstrumentLostString
                             : fault == CameraFault::kTornPictures ? UI::kCameraTornString
                                                                   : UI::kCameraLostString;
  host_.TellLost(source, host_.Text(text, {name}));
}

void FaultWatch::BackAt(const WatchedSource& source, Moment at) {
  const auto found = lost_.find(source);
  if (found == lost_.end()) return;
  const Moment since = found->second;
  lost_.erase(found);
  host_.WithdrawLost(source);
  RecordBack(NameOf(source), since, at);
  host_.SourceChanged(source, false);
}

std::uint64_t FaultWatch::SilenceLimit(const CameraProgress& progress) {
  if (progress.measuredWaits == 0) return kCameraSilenceMs;
  // The camera's usual wait: the median of its latest (the upper one of an
  // even count), which a stall now and then does not move.
  std::array<std::uint32_t, kPaceWaits> waits = progress.waits;
  const auto end = waits.begin() + static_cast<std::ptrdiff_t>(progress.measuredWaits);
  const auto middle = waits.begin() + static_cast<std::ptrdiff_t>(progress.measuredWaits / 2);
  std::nth_element(waits.begin(), middle, end);
  return std::max<std::uint64_t>(kCameraSilenceMs, kPaceFactor * *middle);
}

void FaultWatch::MeasurePace(CameraProgress& progress, std::uint64_t frames, const FrameTimes& frameTime) {
  if (frames <= progress.frames) return;
  // Only the newest waits are kept: those of the frames before are not asked for.
  const std::uint64_t from =
      std::max<std::uint64_t>(progress.frames + 1, frames > kPaceWaits ? frames - kPaceWaits + 1 : 1);
  for (std::uint64_t frame = from; frame <= frames; ++frame) {
    const std::optional<std::uint32_t> before = frameTime(frame - 1);
    const std::optional<std::uint32_t> at = frameTime(frame);
    if (!before || !at) continue;
    // The clock's times are taken modulo 2^32. A clock that stood still (a
    // paused collection) or started again (a new one) says nothing of the
    // camera's pace.
    const auto wait = static_cast<std::int32_t>(*at - *before);
    if (wait <= 0) continue;
    progress.waits[progress.nextWait] = static_cast<std::uint32_t>(wait);
    progress.nextWait = (progress.nextWait + 1) % kPaceWaits;
    progress.measuredWaits = std::min(progress.measuredWaits + 1, kPaceWaits);
  }
}

void FaultWatch::RecordStallsBetweenWatches(const WatchedSource& source, const CameraProgress& progress,
                                            std::uint64_t frames, const FrameTimes& frameTime) {
  if (frames <= progress.frames) return;
  const std::uint64_t limit = SilenceLimit(progress);
  // Only the newest frames' times are kept: those before are not asked for.
  const std::uint64_t from =
      std::max<std::uint64_t>(progress.frames + 1, frames > kKeptFrameTimes ? frames - kKeptFrameTimes + 1 : 1);
  std::optional<Moment> before = from == progress.frames + 1 ? progress.lastFrame : std::nullopt;
  for (std::uint64_t frame = from; frame <= frames; ++frame) {
    const std::optional<std::uint32_t> stamp = frameTime(frame);
    const std::optional<Moment> came = stamp ? std::optional(MomentOf(*stamp)) : std::nullopt;
    // Frames stamped while the experiment clock stood (a paused collection)
    // carry one time and say nothing of when they came: the watches judge
    // such a silence.
    if (before && came && static_cast<std::int32_t>(came->at - before->at) > 0) {
      // Silent from the frame before, and not before the silence counts.
      const std::uint64_t silentFrom = std::max(before->steady, progress.since);
      if (came->steady > silentFrom && came->steady - silentFrom >= limit) {
        const std::string name = NameOf(source);
        RecordLost(name, *before);
        RecordBack(name, *before, *came);
      }
    }
    before = came;
  }
}

bool FaultWatch::WatchCamera(int index, const CameraReading& reading, bool restartNow) {
  if (index < 0) return false;
  if (cameras_.size() <= static_cast<std::size_t>(index)) cameras_.resize(static_cast<std::size_t>(index) + 1);
  CameraProgress& progress = cameras_[static_cast<std::size_t>(index)];
  const WatchedSource source{kCameraSource, index};
  const std::uint64_t now = host_.SteadyMs();
  const FrameTimes frameTime = [&](std::uint64_t frame) -> std::optional<std::uint32_t> {
    if (frame == 0 || !reading.frameTime) return std::nullopt;
    return reading.frameTime(frame);
  };
  // The outage of a camera began with its newest whole frame, and its
  // silence counts from that frame's own time (not before the watch before
  // it: the first watch, one that found its zones not measured).
  const auto sawFrames = [&](std::uint64_t frames) {
    progress.frames = frames;
    const std::optional<std::uint32_t> last = frameTime(frames);
    progress.lastFrame = last ? std::optional(MomentOf(*last)) : std::nullopt;
    progress.since = progress.lastFrame ? std::max(progress.since, progress.lastFrame->steady) : now;
  };
  const auto lostSince = [&](CameraFault fault) { LostSince(source, progress.lastFrame.value_or(Current()), fault); };
  if (!progress.watched) {
    // Silent, if at all, from now on.
    progress.watched = true;
    progress.since = now;
    progress.torn = reading.torn;
  }
  if (reading.lost) {
    // What it sent before it went.
    if (reading.frames > progress.frames) sawFrames(reading.frames);
    progress.measuring = false;
    lostSince(CameraFault::kNoPicture);
    progress.since = now;
    if (!restartNow && now - progress.lastRestart < kCameraRetryMs) return false;
    progress.lastRestart = now;
    return true;
  }
  const bool measuring = reading.measuringZones > 0 && reading.capturing;
  const bool delivering = reading.frames != progress.frames;
  if (delivering) {
    const std::optional<std::uint32_t> first = frameTime(progress.frames + 1);
    if (IsLost(source)) {
      BackAt(source, first ? MomentOf(*first) : Current());
    } else if (measuring && progress.measuring) {
      // A stall that began and ended between two watches is in the record
      // all the same; there is nothing to tell, it is over.
      RecordStallsBetweenWatches(source, progress, reading.frames, frameTime);
      // The camera's pace while its zones were drawn.
      MeasurePace(progress, reading.frames, frameTime);
    }
  }
  progress.measuring = measuring;
  if (delivering || !measuring) {
    if (!measuring) progress.since = now;
    if (delivering) sawFrames(reading.frames);
    progress.torn = reading.torn;
    return false;
  }
  // No whole frame for a while: frames that came meanwhile came torn.
  if (now - progress.since >= SilenceLimit(progress))
    lostSince(reading.torn != progress.torn ? CameraFault::kTornPictures : CameraFault::kNoPicture);
  return false;
}

void FaultWatch::CheckBackup(int error, const std::string& path) {
  if (error == 0) {
    // A new backup's streams start without a failure.
    backupTold_ = false;
    return;
  }
  if (backupTold_) return;
  backupTold_ = true;
  const std::string reason = std::strerror(error);
  const std::string folder = std::filesystem::path(path).parent_path().string();
  if (host_.Collecting()) host_.AddAction(host_.Now(), host_.Text(UI::kBackupStoppedActionString, {reason}));
  host_.Tell(host_.Text(UI::kBackupStoppedString, {folder.empty() ? path : folder, reason}));
}

}  // namespace ORV
