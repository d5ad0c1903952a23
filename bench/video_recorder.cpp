// Throughput of the video recorder against bare JPEG compression.
//
// A 1280 x 960 camera recorded with factor 2: the recorder shrinks each
// frame to 640 x 480 on the thread that hands it over, compresses it (grey,
// quality 75, fast DCT) on the task pool and writes it with its analysis
// record. Every recording goes into
// files of its own, as every recording of the program does.
//
// The anchor is TurboJPEG alone compressing the very frames the recorder
// writes (the same 640 x 480 pictures, shrunk beforehand) on one thread per
// processor, the recorder's own number of compression tasks, through the
// same entry point of TurboJPEG as the recorder (the fastest for a grey
// picture; the one-thread figure of the grey pixel format, which the
// recorder used before, is printed beside it). Each round runs the anchor
// and then the recorder's two figures below, so that a machine busy with
// other work slows each of them alike; every round prints its figures, its
// ratios and the load average, and the end the median and range of the
// ratios. Processor time per frame changes much less with the load of the
// machine than time does.
//
// Cold frames (the figure kept from before): the 32 camera frames (39 MB)
// sit in pooled memory and are handed over in turn by reference, as fast as
// the recorder takes them, at most kInFlight frames in flight (the frames
// are written in order, so a compression task that the system holds back
// for a moment holds the writer too; the limit leaves room for some tens of
// milliseconds of that at full speed). Each frame has left the caches by
// the time it is shrunk: the shrink waits at least as long as the memory
// takes to deliver 1.2 MB, where the anchor's pictures are a quarter of
// that. A second reference adds the shrink to the anchor (the recorder's
// shrink, on the same threads), so the difference to the recorder is the
// hand-over and the writing. Also reported: the time AddFrame takes, and the
// shrink of one frame on one thread against OpenCV's resize that made the
// same pictures before and against only reading the frame, the least any
// shrink of a frame that comes from memory takes.
//
// From the camera (the program's path): a camera back-end's library thread
// copies each new frame into the back-end's frame store, in pooled memory
// the capture engine lends it, and calls the engine, which on that same
// thread hands the frame to the recorder at once. Here one camera thread
// runs at kCameraRate frames per second (the simulated lab's camera, the
// fastest the program is asked to keep up with), takes a frame from a frame
// pool, writes the next of the 32 pictures into it (the one copy the
// program makes: every byte of the frame has just been written by the
// thread that hands it over) and hands it over. The recorder
// meets every frame alone, as in the program: at this pace it compresses the
// frame on the camera thread, and its watch writes the frames every tenth of
// a second. Its processor time is the process's (all its threads') minus
// what the camera thread spends outside AddFrame (writing the frames and
// waiting for the next one); the part of it spent on the camera's thread is
// printed beside it, the rest is mostly the watch's writing. Its time per
// frame is the camera thread's in AddFrame, which shrinks and compresses the
// frame there. Both are compared with TurboJPEG alone as above (time: on
// one thread), and the processor time also with shrink + TurboJPEG, which
// says how much of the difference is the shrink.
//
// A thread that waits for its next frame finds its caches and predictors
// colder than one that compresses frame after frame, whatever it
// compresses, and a busy machine changes the speed of a processor from one
// second to the next. So a second camera run takes turns, frame by frame,
// between the recorder and three anchors on the camera's thread: TurboJPEG
// alone on a warm picture (the frame's ready-made picture, copied into a
// picture of its own just before, outside its time: the recorder too
// compresses a picture that its shrink has just written), shrink +
// TurboJPEG (the recorder's shrink, then TurboJPEG), and a minimal recorder
// (the same shrink and TurboJPEG, then one writev per frame that appends the
// JPEG as an AVI chunk with its analysis record to a file of its own: the
// least a recorder that writes every frame does). The camera runs four times
// as fast there, so that each of them meets kCameraRate frames a second as
// the recorder does in the program: all four pay the same pace and meet the
// same machine. Their ratios say what the recorder adds to the compression,
// how much of that is the shrink, and whether the recorder wastes anything
// beyond what any recorder must do; the summary says whether the recorder
// stays within 1.1 of TurboJPEG on a warm picture and within 1.05 of the
// minimal recorder, by processor time, which counts the recorder's writing
// on its watch (its time is the camera thread's, without that writing).
// Against TurboJPEG run back to back the figure of the first run differs
// from these by what the camera's pace costs any compression, the
// recorder's or not: the summary gives that too, TurboJPEG on a warm picture
// in the second run against TurboJPEG alone back to back on one thread in
// the same round.
//
//   bench_video_recorder [frames per run] [rounds] [camera frames]
//                                                      (default 2000, 5, 1000)
#include <fcntl.h>
#include <stdlib.h>
#include <sys/uio.h>
#include <time.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "analysis_control/analysis_data.h"
#include "analysis_control/frame_shrink.h"
#include "analysis_control/video_buffer.h"
#include "bench/load_average.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kInFlight = 256;
constexpr int kCameraRate = 200;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Processor time of the calling thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time of the whole process, all its threads.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Camera-like frames: a bright field with a dark vessel wall on each side, a
// grey lumen, a gradient and sensor noise, so the JPEG sizes are realistic.
std::vector<cv::Mat> MakeFrames(int count) {
  std::vector<cv::Mat> frames;
  cv::RNG rng(12345);
  for (int i = 0; i < count; ++i) {
    cv::Mat f(960, 1280, CV_8UC1);
    for (int y = 0; y < f.rows; ++y) {
      auto* row = f.ptr<unsigned char>(y);
      for (int x = 0; x < f.cols; ++x) row[x] = static_cast<unsigned char>(150 + (x + y) / 40);
    }
    const int shift = (i * 3) % 40;
    cv::rectangle(f, cv::Rect(400 + shift, 0, 60, 960), cv::Scalar(40), cv::FILLED);
    cv::rectangle(f, cv::Rect(820 - shift, 0, 60, 960), cv::Scalar(40), cv::FILLED);
    cv::rectangle(f, cv::Rect(460 + shift, 0, 360 - 2 * shift, 960), cv::Scalar(110), cv::FILLED);
    cv::Mat noise(f.size(), CV_8SC1);
    rng.fill(noise, cv::RNG::NORMAL, 0, 6);
    cv::add(f, noise, f, cv::noArray(), CV_8U);
    frames.push_back(f);
  }
  return frames;
}

// TurboJPEG compressing a grey picture handed over as the JPEG's one plane,
// as the recorder does, or (`packed`) in the grey pixel format, which the
// library first copies pixel by pixel into a buffer of its own. The JPEG is
// the same.
struct Compressor {
  tjhandle handle = tjInitCompress();
  std::vector<unsigned char> buffer = std::vector<unsigned char>(tjBufSize(640, 480, TJSAMP_GRAY));
  ~Compressor() { tjDestroy(handle); }
  unsigned long Compress(const cv::Mat& m, bool packed) {
    unsigned char* out = buffer.data();
    unsigned long size = buffer.size();
    const unsigned char* planes[1] = {m.data};
    const int strides[1] = {static_cast<int>(m.step)};
    const int failed = packed ? tjCompress2(handle, m.data, m.cols, strides[0], m.rows, TJPF_GRAY, &out, &size,
                                            TJSAMP_GRAY, 75, TJFLAG_FASTDCT | TJFLAG_NOREALLOC)
                              : tjCompressFromYUVPlanes(handle, planes, m.cols, strides, m.rows, TJSAMP_GRAY, &out,
                                                        &size, 75, TJFLAG_FASTDCT | TJFLAG_NOREALLOC);
    if (failed) {
      std::fprintf(stderr, "compression failed: %s\n", tjGetErrorStr2(handle));
      std::exit(1);
    }
    return size;
  }
};

struct Result {
  double seconds = 0;
  double cpuSeconds = 0;
  double handOverSeconds = 0;     // recorder: time spent in AddFrame on the capture thread
  double cameraCpuSeconds = 0;    // from the camera: the camera thread's own processor time
  double handOverCpuSeconds = 0;  // from the camera: the camera thread's processor time in the hand-over
};

// Compresses `frames` frames taken round-robin from `source` on `threads`
// threads; with `shrink` each is first shrunk to 640 x 480; `packed` as in
// Compressor.
Result CompressAlone(const std::vector<cv::Mat>& source, int frames, unsigned threads, std::uint64_t* bytes,
                     bool shrink = false, bool packed = false) {
  std::atomic<int> next{0};
  std::atomic<std::uint64_t> total{0};
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      Compressor c;
      std::uint64_t mine = 0;
      cv::Mat small;
      for (int i = next++; i < frames; i = next++) {
        const cv::Mat& frame = source[static_cast<std::size_t>(i) % source.size()];
        if (shrink) ORV::ShrinkGrey(frame, cv::Size(640, 480), small);
        mine += c.Compress(shrink ? small : frame, packed);
      }
      total += mine;
    });
  }
  for (auto& w : workers) w.join();
  Result r{Seconds(start), ProcessCpuSeconds() - cpu};
  if (bytes) *bytes = total;
  return r;
}

// A new recording into `file`.
void StartRecording(ORV::CVideoBuffer& buffer, const std::string& file) {
  buffer.SetSize(1280, 960, 2, kCameraRate);
  if (!buffer.Start(file)) {
    std::fprintf(stderr, "cannot start recording into %s\n", file.c_str());
    std::exit(1);
  }
}

void ExpectWritten(const ORV::CVideoBuffer& buffer, int count) {
  if (static_cast<int>(buffer.GetFramesWritten()) != count) {
    std::fprintf(stderr, "only %u of %d frames recorded\n", buffer.GetFramesWritten(), count);
    std::exit(1);
  }
}

// Records `count` cold frames taken by reference round-robin from `frames`.
Result Record(const std::vector<cv::Mat>& frames, int count, const std::string& file) {
  ORV::CVideoBuffer buffer;
  StartRecording(buffer, file);
  ORV::AnalysisData record;
  double handOver = 0;
  const double cpu = ProcessCpuSeconds();
  const auto start = Clock::now();
  for (int i = 0; i < count; ++i) {
    while (static_cast<int>(buffer.GetFramesWritten()) < i - kInFlight)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    record.frameTime = i * 5;
    const auto before = Clock::now();
    buffer.AddFrame(record, frames[static_cast<std::size_t>(i) % frames.size()]);
    handOver += Seconds(before);
  }
  buffer.Stop();
  Result r{Seconds(start), ProcessCpuSeconds() - cpu, handOver};
  ExpectWritten(buffer, count);
  return r;
}

// The least a recorder can do for a frame from the camera: the recorder's
// shrink, TurboJPEG as the recorder calls it, and one writev per frame that
// appends the JPEG as an AVI chunk with its analysis record to a file of its
// own, all on the camera's thread.
class MinimalRecorder {
 public:
  explicit MinimalRecorder(const std::string& file)
      : path_(file), fd_(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
      std::perror(file.c_str());
      std::exit(1);
    }
  }
  ~MinimalRecorder() {
    ::close(fd_);
    std::filesystem::remove(path_);
  }
  MinimalRecorder(const MinimalRecorder&) = delete;
  MinimalRecorder& operator=(const MinimalRecorder&) = delete;

  void Record(const ORV::AnalysisData& record, const cv::Mat& frame) {
    if (shrunk_.empty()) shrunk_.create(480, 640, CV_8UC1);
    ORV::ShrinkGrey(frame, cv::Size(640, 480), shrunk_);
    const unsigned long size = compressor_.Compress(shrunk_, false);
    unsigned char head[8] = {'0', '0', 'd', 'c'};
    const std::uint32_t padded = static_cast<std::uint32_t>((size + 3) & ~3ul);
    std::memcpy(head + 4, &padded, sizeof padded);
    unsigned char zeros[4] = {};
    unsigned char analysis[ORV::AnalysisData::kSize];
    record.Serialize(std::span<std::uint8_t, ORV::AnalysisData::kSize>(analysis));
    iovec parts[4] = {
        {head, sizeof head}, {compressor_.buffer.data(), size}, {zeros, padded - size}, {analysis, sizeof analysis}};
    const std::size_t bytes = sizeof head + padded + sizeof analysis;
    if (::writev(fd_, parts, 4) != static_cast<ssize_t>(bytes)) {
      std::perror("writev");
      std::exit(1);
    }
  }

 private:
  std::string path_;
  int fd_;
  Compressor compressor_;
  cv::Mat shrunk_;
};

// What the camera's thread hands each frame to in the run that takes turns,
// besides the recorder.
enum PacedTurn { kTurboJpegWarm, kShrinkAndTurboJpeg, kMinimalRecorder, kPacedTurns };

// Records `count` frames from a camera, which writes the pictures of
// `pictures` in turn into frames of its frame pool, each just before it
// hands it over. Without `paced` the camera runs at kCameraRate frames per
// second and hands every frame to the recorder. With it the camera runs at
// four times that rate and takes turns between four, each of which thus
// meets a frame kCameraRate times a second: the recorder; TurboJPEG alone
// on the camera's thread, on that frame's ready-made picture from `small`
// copied just before (outside its time) into a picture of its own, so that
// it compresses a picture just written as the recorder compresses the one
// its shrink has just written; the recorder's shrink and TurboJPEG on the
// camera's thread, without the hand-over and the writing; and the minimal
// recorder above. Each is handed `count` frames; `paced[turn]` gets the time
// and processor time of each of the last three.
//
// The recorder's figures: the camera thread's time in AddFrame, and the
// process's processor time minus what the camera thread spends outside
// AddFrame (writing the frames, waiting for the next one, and the other
// three), Stop included.
Result RecordFromCamera(const std::vector<cv::Mat>& pictures, int count, const std::string& file,
                        const std::vector<cv::Mat>* small = nullptr, Result* paced = nullptr) {
  ORV::FramePool pool;
  ORV::CVideoBuffer buffer;
  StartRecording(buffer, file);
  ORV::AnalysisData record;
  Compressor compressor;
  cv::Mat shrunk, warm;
  std::unique_ptr<MinimalRecorder> minimal;
  if (small) minimal = std::make_unique<MinimalRecorder>(file + ".minimal");
  int recorded = 0;
  double handOver = 0, handOverCpu = 0, alone[kPacedTurns] = {}, aloneCpu[kPacedTurns] = {};
  const double cpu = ProcessCpuSeconds();
  const double cameraCpu = ThreadCpuSeconds();
  const int turns = small ? 1 + kPacedTurns : 1;
  const auto start = Clock::now();
  for (int i = 0; i < turns * count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t{1000000} * i / (turns * kCameraRate)));
    const std::size_t picture = static_cast<std::size_t>(i) % pictures.size();
    cv::Mat frame = pool.Take(pictures[picture].size(), pictures[picture].type());
    std::memcpy(frame.data, pictures[picture].data, pictures[picture].total() * pictures[picture].elemSize());
    const int turn = i % turns;
    if (turn == 1 + kTurboJpegWarm) {
      if (warm.empty()) warm = pool.Take(cv::Size(640, 480), CV_8UC1);
      (*small)[picture].copyTo(warm);
    }
    const auto before = Clock::now();
    const double beforeCpu = ThreadCpuSeconds();
    switch (turn) {
      case 0:
        record.frameTime = recorded * 1000 / kCameraRate;
        buffer.AddFrame(record, frame);
        ++recorded;
        break;
      case 1 + kTurboJpegWarm:
        compressor.Compress(warm, false);
        break;
      case 1 + kShrinkAndTurboJpeg:
        if (shrunk.empty()) shrunk = pool.Take(cv::Size(640, 480), CV_8UC1);
        ORV::ShrinkGrey(frame, cv::Size(640, 480), shrunk);
        compressor.Compress(shrunk, false);
        break;
      default:
        record.frameTime = (i / turns) * 1000 / kCameraRate;
        minimal->Record(record, frame);
        break;
    }
    (turn == 0 ? handOverCpu : aloneCpu[turn - 1]) += ThreadCpuSeconds() - beforeCpu;
    (turn == 0 ? handOver : alone[turn - 1]) += Seconds(before);
  }
  double others = 0;
  for (const double c : aloneCpu) others += c;
  const double camera = ThreadCpuSeconds() - cameraCpu - handOverCpu - others;
  buffer.Stop();
  Result r{Seconds(start), ProcessCpuSeconds() - cpu - camera - others, handOver, camera, handOverCpu};
  if (paced) {
    for (int k = 0; k < kPacedTurns; ++k) paced[k] = Result{alone[k], aloneCpu[k], alone[k], 0, aloneCpu[k]};
  }
  ExpectWritten(buffer, recorded);
  return r;
}

// Seconds per frame of shrinking `frames` frames taken round-robin from
// `source` on one thread, with ORV::ShrinkGrey or with OpenCV's resize.
double ShrinkSeconds(const std::vector<cv::Mat>& source, int frames, bool opencv) {
  cv::Mat small;
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    const cv::Mat& frame = source[static_cast<std::size_t>(i) % source.size()];
    if (opencv) {
      cv::resize(frame, small, cv::Size(640, 480), 0, 0, cv::INTER_LINEAR);
    } else {
      ORV::ShrinkGrey(frame, cv::Size(640, 480), small);
    }
  }
  return Seconds(start) / frames;
}

// Seconds per frame of only reading `frames` frames taken round-robin from
// `source` on one thread: a sum of the frame's 64-byte lines, one word each.
double ReadSeconds(const std::vector<cv::Mat>& source, int frames) {
  std::uint64_t sum = 0;
  const auto start = Clock::now();
  for (int i = 0; i < frames; ++i) {
    const cv::Mat& frame = source[static_cast<std::size_t>(i) % source.size()];
    const std::size_t bytes = frame.total() * frame.elemSize();
    for (std::size_t at = 0; at + 8 <= bytes; at += 64) {
      std::uint64_t word;
      std::memcpy(&word, frame.data + at, sizeof word);
      sum += word;
    }
  }
  const double seconds = Seconds(start) / frames;
  volatile std::uint64_t sink = sum;
  (void)sink;
  return seconds;
}

// The system's load average over the last minute: the number of threads of
// every program that wanted a processor. Beyond the number of processors the
// three runs of a round share them with other work, and their times say
// less than their processor times.
double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintRatios(const char* what, const std::vector<double>& time, const std::vector<double>& cpu) {
  std::printf("%s: time %.2f (%.2f-%.2f), processor time %.2f (%.2f-%.2f)\n", what, Median(time),
              *std::min_element(time.begin(), time.end()), *std::max_element(time.begin(), time.end()), Median(cpu),
              *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::max(100, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int cameraCount = argc > 3 ? std::max(100, std::atoi(argv[3])) : 1000;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  const std::vector<cv::Mat> frames = MakeFrames(32);
  // The camera's frames, as the capture thread hands them over: in pooled
  // memory, which the recorder shares instead of copying.
  ORV::FramePool pool;
  std::vector<cv::Mat> captured;
  for (const cv::Mat& f : frames) {
    captured.push_back(pool.Take(f.size(), f.type()));
    f.copyTo(captured.back());
  }
  // The pictures the recorder writes.
  std::vector<cv::Mat> small;
  for (const cv::Mat& f : frames) {
    cv::Mat s;
    ORV::ShrinkGrey(f, cv::Size(640, 480), s);
    small.push_back(s);
  }

  char folder[] = "/tmp/bench-video-recorder-XXXXXX";
  if (!mkdtemp(folder)) {
    std::perror("mkdtemp");
    return 1;
  }
  // Each recording into new files, as in the program: a file written anew
  // would first have its old contents thrown away (and flushed to the disk
  // when closed).
  int recordings = 0;
  std::uint64_t fileBytes = 0;  // of the last recording
  const auto recording = [&](const std::function<Result(const std::string&)>& record) {
    const std::string file = std::string(folder) + "/Record_" + std::to_string(recordings++) + ".avi";
    const Result r = record(file);
    fileBytes = std::filesystem::file_size(file);
    std::filesystem::remove(file);
    std::filesystem::remove(ORV::CVideoBuffer::DtaPathFor(file));
    return r;
  };

  // Warm up the pool, the compressors and the file system once.
  recording([&](const std::string& file) { return Record(captured, 200, file); });
  CompressAlone(small, 200, threads, nullptr);
  CompressAlone(frames, 200, threads, nullptr, true);

  std::uint64_t bytes = 0;
  const Result one = CompressAlone(small, count, 1, &bytes);
  const Result onePacked = CompressAlone(small, count, 1, nullptr, false, true);
  const double shrink = ShrinkSeconds(frames, 1000, false);
  const double resize = ShrinkSeconds(frames, 1000, true);
  const double read = ReadSeconds(frames, 1000);
  std::printf("frames: %d per run of 1280 x 960 recorded at 640 x 480 (factor 2), %u processors, %d rounds\n", count,
              threads, rounds);
  std::printf("mean JPEG size: %.0f bytes\n", double(bytes) / count);
  std::printf("TurboJPEG alone, 1 thread: %.0f frames/s (%.3f ms processor time per frame)\n", count / one.seconds,
              1000 * one.cpuSeconds / count);
  std::printf("  from the grey pixel format:  %.0f frames/s (%.3f ms processor time per frame)\n",
              count / onePacked.seconds, 1000 * onePacked.cpuSeconds / count);
  std::printf("shrink of one frame, 1 thread: %.3f ms (OpenCV resize %.3f ms, reading the frame alone %.3f ms)\n",
              1000 * shrink, 1000 * resize, 1000 * read);
  std::printf(
      "frames/s and processor ms per frame on %u threads; cold frames, then %d frames from the camera at "
      "%d frames/s:\n",
      threads, cameraCount, kCameraRate);
  std::printf(
      "round  TurboJPEG alone    shrink + TurboJPEG  recorder, cold     hand-over  ratio time  ratio cpu  load\n"
      "       from the camera, ms per frame, processor time (the recorder's on the camera's thread) / time\n");

  std::vector<double> time, cpu, timeShrunk, cpuShrunk, cpuCamera, cpuCameraShrunk, timeCamera, timePaced, cpuPaced,
      timePacedShrunk, cpuPacedShrunk, timePace, cpuPace, timeMinimal, cpuMinimal, timeMinimalWarm, cpuMinimalWarm;
  std::uint64_t coldFileBytes = 0;
  for (int r = 0; r < rounds; ++r) {
    const Result all = CompressAlone(small, count, threads, nullptr);
    const Result both = CompressAlone(frames, count, threads, nullptr, true);
    const Result rec = recording([&](const std::string& file) { return Record(captured, count, file); });
    coldFileBytes = fileBytes;
    time.push_back(rec.seconds / all.seconds);
    cpu.push_back(rec.cpuSeconds / all.cpuSeconds);
    timeShrunk.push_back(rec.seconds / both.seconds);
    cpuShrunk.push_back(rec.cpuSeconds / both.cpuSeconds);
    std::printf("%5d  %6.0f (%.3f ms)  %6.0f (%.3f ms)  %6.0f (%.3f ms)  %.3f ms   %10.2f  %9.2f  %4.1f\n", r + 1,
                count / all.seconds, 1000 * all.cpuSeconds / count, count / both.seconds,
                1000 * both.cpuSeconds / count, count / rec.seconds, 1000 * rec.cpuSeconds / count,
                1000 * rec.handOverSeconds / count, time.back(), cpu.back(), LoadAverage());
    std::fflush(stdout);
    const Result cam = recording([&](const std::string& file) { return RecordFromCamera(frames, cameraCount, file); });
    Result paced[kPacedTurns];
    const Result turns =
        recording([&](const std::string& file) { return RecordFromCamera(frames, cameraCount, file, &small, paced); });
    // The camera's thread compresses each frame itself at this pace: its
    // time in AddFrame is the recorder's time per frame, against TurboJPEG
    // alone on one thread in this round, and in the run that takes turns
    // against TurboJPEG alone on the camera's thread.
    const int alone = std::max(1, count / 4);
    const Result oneThread = CompressAlone(small, alone, 1, nullptr);
    const double camCpu = cam.cpuSeconds / cameraCount, camTime = cam.handOverSeconds / cameraCount;
    const double turnCpu = turns.cpuSeconds / cameraCount, turnTime = turns.handOverSeconds / cameraCount;
    const Result& warm = paced[kTurboJpegWarm];
    const Result& shrinkAndJpeg = paced[kShrinkAndTurboJpeg];
    const Result& least = paced[kMinimalRecorder];
    const double pacedCpu = warm.cpuSeconds / cameraCount, pacedTime = warm.seconds / cameraCount;
    const double bothCpu = shrinkAndJpeg.cpuSeconds / cameraCount, bothTime = shrinkAndJpeg.seconds / cameraCount;
    const double leastCpu = least.cpuSeconds / cameraCount, leastTime = least.seconds / cameraCount;
    timeCamera.push_back(camTime / (oneThread.seconds / alone));
    cpuCamera.push_back(camCpu / (all.cpuSeconds / count));
    cpuCameraShrunk.push_back(camCpu / (both.cpuSeconds / count));
    timePaced.push_back(turnTime / pacedTime);
    cpuPaced.push_back(turnCpu / pacedCpu);
    timePace.push_back(pacedTime / (oneThread.seconds / alone));
    cpuPace.push_back(pacedCpu / (oneThread.cpuSeconds / alone));
    timePacedShrunk.push_back(bothTime / pacedTime);
    cpuPacedShrunk.push_back(bothCpu / pacedCpu);
    timeMinimal.push_back(turnTime / leastTime);
    cpuMinimal.push_back(turnCpu / leastCpu);
    timeMinimalWarm.push_back(leastTime / pacedTime);
    cpuMinimalWarm.push_back(leastCpu / pacedCpu);
    std::printf(
        "       camera, every frame: recorder %.3f (%.3f) / %.3f, camera's own %.3f; to TurboJPEG alone: time %.2f, "
        "cpu %.2f; cpu to shrink + TurboJPEG %.2f; load %.1f\n",
        1000 * camCpu, 1000 * cam.handOverCpuSeconds / cameraCount, 1000 * camTime,
        1000 * cam.cameraCpuSeconds / cameraCount, timeCamera.back(), cpuCamera.back(), cpuCameraShrunk.back(),
        LoadAverage());
    std::printf(
        "       camera, taking turns: recorder %.3f (%.3f) / %.3f, TurboJPEG on a warm picture %.3f / %.3f, shrink + "
        "TurboJPEG %.3f / %.3f, minimal recorder %.3f / %.3f; to TurboJPEG on a warm picture: recorder time %.2f, "
        "cpu %.2f, shrink + TurboJPEG time %.2f, cpu %.2f; recorder to the minimal one: time %.2f, cpu %.2f; "
        "load %.1f\n",
        1000 * turnCpu, 1000 * turns.handOverCpuSeconds / cameraCount, 1000 * turnTime, 1000 * pacedCpu,
        1000 * pacedTime, 1000 * bothCpu, 1000 * bothTime, 1000 * leastCpu, 1000 * leastTime, timePaced.back(),
        cpuPaced.back(), timePacedShrunk.back(), cpuPacedShrunk.back(), timeMinimal.back(), cpuMinimal.back(),
        LoadAverage());
  }
  std::filesystem::remove_all(folder);

  std::printf("AVI file of a run of cold frames: %.1f MB\n", double(coldFileBytes) / 1e6);
  std::printf("median (range) over %d rounds\n", rounds);
  PrintRatios("cold frames: ratio recorder / TurboJPEG alone", time, cpu);
  PrintRatios("cold frames: ratio recorder / shrink + TurboJPEG", timeShrunk, cpuShrunk);
  PrintRatios("from the camera: ratio recorder / TurboJPEG alone", timeCamera, cpuCamera);
  PrintRatios(
      "from the camera, taking turns: ratio shrink + TurboJPEG / TurboJPEG on a warm picture at the camera's pace",
      timePacedShrunk, cpuPacedShrunk);
  PrintRatios(
      "from the camera, taking turns: ratio minimal recorder / TurboJPEG on a warm picture at the camera's pace",
      timeMinimalWarm, cpuMinimalWarm);
  PrintRatios(
      "the pace: ratio TurboJPEG on a warm picture at the camera's pace / TurboJPEG alone back to back on one thread",
      timePace, cpuPace);
  PrintRatios("from the camera, taking turns: ratio recorder / TurboJPEG on a warm picture at the camera's pace",
              timePaced, cpuPaced);
  PrintRatios("from the camera, taking turns: ratio recorder / minimal recorder at the camera's pace", timeMinimal,
              cpuMinimal);
  // The recorder's processor time counts its writing, wherever it runs; its
  // time is the camera thread's, which the watch's writing is not part of.
  std::printf(
      "the recorder's goals, by processor time: within 1.1 of TurboJPEG on a warm picture (%.2f: %s), "
      "within 1.05 of the minimal recorder (%.2f: %s); %s\n",
      Median(cpuPaced), Median(cpuPaced) <= 1.1 ? "met" : "NOT met", Median(cpuMinimal),
      Median(cpuMinimal) <= 1.05 ? "met" : "NOT met", ORV::Bench::LoadAverageText().c_str());
  std::printf("from the camera: ratio recorder / shrink + TurboJPEG: processor time %.2f (%.2f-%.2f)\n",
              Median(cpuCameraShrunk), *std::min_element(cpuCameraShrunk.begin(), cpuCameraShrunk.end()),
              *std::max_element(cpuCameraShrunk.begin(), cpuCameraShrunk.end()));
  return 0;
}
