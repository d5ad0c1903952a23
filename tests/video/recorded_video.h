#pragma once
// Recordings for the video tests, written by the recorder's own AVI writer:
// grey pictures whose frames tell their index. In WriteRecording frame i is
// a grey picture of level FrameLevel(i), with a brighter square in the
// top-left corner so that a picture upside down shows; in
// WriteVesselRecording frame i shows a vessel whose outer diameter tells i.
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "analysis_control/avi_writer.h"

namespace ORV::Test {

// Writes `frames` Motion-JPEG frames of width × height at `rate` frames a
// second, frame i being `picture(i)` (one grey channel); false when the file
// cannot be written.
inline bool WriteGreyRecording(const std::string& path, int frames, int width, int height, int rate,
                               const std::function<cv::Mat(int)>& picture, int quality = 95) {
  avi_writer* w = avi_open(path.c_str(), width, height, "MJPG", rate);
  if (w == nullptr) return false;
  bool ok = true;
  for (int i = 0; i < frames && ok; ++i) {
    std::vector<unsigned char> jpeg;
    ok = cv::imencode(".jpg", picture(i), jpeg, {cv::IMWRITE_JPEG_QUALITY, quality}) &&
         avi_add_frame(w, jpeg.data(), jpeg.size()) == 0;
  }
  return avi_close(w) == 0 && ok;
}

inline int FrameLevel(int i) { return 20 + 20 * (i % 10); }

// Writes `frames` frames of width × height at `rate` frames a second; false
// when the file cannot be written.
inline bool WriteRecording(const std::string& path, int frames, int width = 64, int height = 48, int rate = 10) {
  return WriteGreyRecording(path, frames, width, height, rate, [=](int i) {
    cv::Mat picture(height, width, CV_8UC1, cv::Scalar(FrameLevel(i)));
    picture(cv::Rect(0, 0, width / 4, height / 4)).setTo(cv::Scalar(250));
    return picture;
  });
}

// A vessel seen from above across a bright background: two dark walls
// running from top to bottom, the left one standing still and the right
// one kVesselStep pixels further right in each frame, so that the outer
// diameter of frame i is VesselDiameter(i) pixels.
struct VesselRecording {
  static constexpr int kWidth = 1000;
  static constexpr int kHeight = 160;
  static constexpr int kBackground = 200;
  static constexpr int kWall = 20;
  static constexpr int kWallWidth = 12;
  static constexpr int kLeftWall = 100;        // the left wall's outer edge
  static constexpr int kFirstRightWall = 130;  // frame 0's right wall's inner edge
  static constexpr int kVesselStep = 1;

  // The right wall's inner edge in frame i.
  static int RightWall(int i) { return kFirstRightWall + kVesselStep * i; }
  // From the left wall's outer edge to the right wall's outer edge.
  static int VesselDiameter(int i) { return RightWall(i) + kWallWidth - kLeftWall; }
  // Most frames a recording may hold: the right wall stays inside the
  // picture's middle eight tenths, where a zone drawn across it lies.
  static int MostFrames() { return (kWidth * 9 / 10 - kWallWidth - kFirstRightWall) / kVesselStep; }

  static cv::Mat Frame(int i) {
    cv::Mat picture(kHeight, kWidth, CV_8UC1, cv::Scalar(kBackground));
    picture(cv::Rect(kLeftWall, 0, kWallWidth, kHeight)).setTo(cv::Scalar(kWall));
    picture(cv::Rect(RightWall(i), 0, kWallWidth, kHeight)).setTo(cv::Scalar(kWall));
    return picture;
  }
};

// Writes a VesselRecording of `frames` frames at `rate` frames a second.
inline bool WriteVesselRecording(const std::string& path, int frames, int rate) {
  if (frames > VesselRecording::MostFrames()) return false;
  return WriteGreyRecording(path, frames, VesselRecording::kWidth, VesselRecording::kHeight, rate,
                            &VesselRecording::Frame, 100);
}

}  // namespace ORV::Test
