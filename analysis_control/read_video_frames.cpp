/*
 * A reader thread decodes the video file into a shared queue of cloned frames, and NextFrame takes
 * them from the front. Open reads the file's own size, frame count and rate, then starts Read on a
 * State that both sides share. The two sides meet under one mutex and condition variable:
 * NextFrame asks for a batch when the queue runs low, and Read decodes up to kBatch frames per
 * request. Close sets stop, wakes the reader and joins it before dropping the State.
 */
#include "analysis_control/read_video_frames.h"

#include <cstdio>
#include <opencv2/videoio.hpp>

#include "core/base/time_text.h"

namespace ORV {

// Under a minute the text is padded to two characters, so 7 gives " 7".
std::string FormatDuration(std::uint32_t seconds) {
  if (seconds >= 60) return FormatTimeSeconds(seconds);
  char text[8];
  std::snprintf(text, sizeof text, "%2u", seconds);
  return text;
}

struct ReadVideoFrames::State {
  cv::VideoCapture capture;
  Info info;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<cv::Mat> frames;
  bool request = true;  // decode another batch
  bool atEnd = false;   // the last batch found the end of the file
  bool stop = false;
};

ReadVideoFrames::~ReadVideoFrames() { Close(); }

namespace {

// Opens `path` into `capture` with the first reader that takes it: our own
// recordings are Motion-JPEG AVI files, which both readers take; FFmpeg also
// reads what other programs wrote.
bool OpenCapture(cv::VideoCapture& capture, const std::string& path) {
  // A reader that throws counts as refusing the file, and the next one is tried.
  for (int api : {cv::CAP_FFMPEG, cv::CAP_OPENCV_MJPEG}) {
    try {
      if (capture.open(path, api)) return true;
    } catch (const cv::Exception&) {
    }
  }
  return false;
}

}  // namespace

VideoFileFault CheckVideoFile(const std::string& path) {
  cv::VideoCapture capture;
  if (!OpenCapture(capture, path)) return VideoFileFault::kNotAVideo;
  cv::Mat first;
  try {
    if (!capture.read(first) || first.empty()) return VideoFileFault::kNoPicture;
  } catch (const cv::Exception&) {
    return VideoFileFault::kNoPicture;
  }
  return VideoFileFault::kNone;
}

bool ReadVideoFrames::Open(const std::string& path) {
  Close();
  auto state = std::make_shared<State>();
  if (!OpenCapture(state->capture, path)) return false;
  state->info.width = static_cast<int>(state->capture.get(cv::CAP_PROP_FRAME_WIDTH));
  state->info.height = static_cast<int>(state->capture.get(cv::CAP_PROP_FRAME_HEIGHT));
  state->info.frameCount = state->capture.get(cv::CAP_PROP_FRAME_COUNT);
  state->info.framesPerSecond = state->capture.get(cv::CAP_PROP_FPS);
  state_ = state;
  // The thread holds its own pointer to the State, apart from state_.
  reader_ = std::thread([this, state] { Read(state); });
  return true;
}

void ReadVideoFrames::Close() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    state_->stop = true;
  }
  state_->changed.notify_all();
  // Joining before the reset keeps the State alive while the reader may still touch it.
  if (reader_.joinable()) reader_.join();
  state_.reset();
}

bool ReadVideoFrames::IsOpen() const { return state_ != nullptr && state_->capture.isOpened(); }

ReadVideoFrames::Info ReadVideoFrames::GetInfo() const { return state_ ? state_->info : Info{}; }

void ReadVideoFrames::Read(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    // The wait releases the mutex, but the decoding below runs with it held.
    state->changed.wait(lock, [&] { return state->request || state->stop; });
    if (state->stop) break;
    state->request = false;
    bool found = false;
    for (int i = 0; i < kBatch && !state->stop; ++i) {
      if (i > 0) {
        // Let the taker in between two frames.
        lock.unlock();
        lock.lock();
      }
      cv::Mat frame;
      try {
        if (!state->capture.read(frame) || frame.empty()) break;
      } catch (const cv::Exception&) {
        break;
      }
      // The capture reuses its buffer: the queue keeps a copy.
      state->frames.push_back(frame.clone());
      found = true;
      state->changed.notify_all();
    }
    // Only a batch that reads nothing sets atEnd. If a batch reads 3 frames and then fails, a
    // later request runs an empty batch, and that sets the end.
    if (!found) state->atEnd = true;
    state->changed.notify_all();
  }
  state->capture.release();
}

cv::Mat ReadVideoFrames::NextFrame() {
  if (!state_) return {};
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.changed.wait(lock, [&] { return !s.frames.empty() || s.atEnd || s.stop; });
  // The wait ended on atEnd or stop with the queue empty.
  if (s.frames.empty()) return {};
  cv::Mat frame = std::move(s.frames.front());
  s.frames.pop_front();
  // With a full batch of 5, the request goes out when one frame is left.
  if (s.frames.size() < 2 && !s.atEnd) {
    s.request = true;
    s.changed.notify_all();
  }
  return frame;
}

void ReadVideoFrames::Seek(int frameIndex) {
  if (!state_) return;
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    // A position the capture refuses is ignored, and decoding resumes from where the capture
    // stands.
    try {
      s.capture.set(cv::CAP_PROP_POS_FRAMES, frameIndex);
    } catch (const cv::Exception&) {
    }
    s.frames.clear();
    // Clearing atEnd lets a seek after the end play again.
    s.atEnd = false;
    s.request = true;
  }
  s.changed.notify_all();
}

}  // namespace ORV
