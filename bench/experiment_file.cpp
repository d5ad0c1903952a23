// Save and open of an 8-hour experiment (4 cameras with 4 zones and pressure
// at 15 Hz, flow at 1 Hz, 500 markers, 10,000 index images), each compared
// with writing and reading the same number of bytes in the same run.
//
// The open is compared with reading the file into fresh memory taken as the
// record lists take theirs (blocks of 2 MiB, asked to be huge pages), seven
// rounds of each in turn, each round freeing what it took before the next
// one. An open measured once, right after the benchmark made its record,
// filled memory the machine had not handed out before: on a virtual machine
// clearing such a huge page costs several times what clearing a reused one
// does, so that figure said which memory the kernel gave, not what the
// reader costs (0.56-0.76 s against 0.10-0.16 s, system time all of the
// difference). In turn, both reuse the memory freed before them. Each round
// shows its user and system time and the huge pages faulted in meanwhile.
// Beside the medians of the wall clock stand the medians of the processor
// time (user and system, and the user time alone: the reader's own work, as
// the system time is mostly the kernel filling and clearing pages for both)
// and the fastest round of each: on a machine busy with other work the wall
// clock also holds the time spent waiting for a core. `bench_experiment_file [rounds]` runs more rounds than 7.
#include "core/experiment/experiment_file.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/load_average.h"
#include "core/base/configuration.h"
#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "platform/os/folders.h"
#include "platform/os/large_block.h"

namespace {

constexpr int kDefaultRounds = 7;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A counter of /proc/vmstat (the machine's, not this process's); -1 when it
// cannot be read.
long VmStat(const char* name) {
  std::ifstream in("/proc/vmstat");
  std::string key;
  long value = 0;
  while (in >> key >> value)
    if (key == name) return value;
  return -1;
}

// Wall, user and system seconds of one piece of work, and the huge pages the
// machine faulted in meanwhile.
struct Measured {
  double wall = 0.0;
  double user = 0.0;
  double system = 0.0;
  long hugePages = 0;
};

template <class What>
Measured Measure(What what) {
  const auto cpu = [](double& user, double& system) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    user = static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) * 1e-6;
    system = static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) * 1e-6;
  };
  Measured m;
  double user = 0, system = 0;
  cpu(user, system);
  const long huge = VmStat("thp_fault_alloc");
  const auto start = std::chrono::steady_clock::now();
  what();
  m.wall = Seconds(start);
  cpu(m.user, m.system);
  m.user -= user;
  m.system -= system;
  m.hugePages = VmStat("thp_fault_alloc") - huge;
  return m;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRounds;
  const std::string folder = ORV::OS::MakePrivateWorkingDir("orv-bench-");
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  {
    ORV::Configuration configuration;
    ORV::RelativeTime::RelativeTime clock;
    clock.OpenStore(folder + "/clock");
    ORV::ExperimentFileContext context{clock};

    const std::string target = folder + "/eight-hours.tvx";
    bool saved = false;
    double save = 0.0;
    {
      ORV::ExperimentData data{configuration, clock};
      data.OpenStores(folder);
      for (int i = 0; i < 4; ++i) data.AddCamera("camera-" + std::to_string(i));
      data.mode = ORV::kModeLive;
      constexpr std::uint32_t kTicks = 8 * 3600 * 15;
      data.Update([](ORV::ExperimentContents& c) {
        for (std::uint32_t t = 0; t < kTicks; ++t) {
          const std::uint32_t ms = t * 66;
          for (int cam = 0; cam < 4; ++cam) {
            ORV::ZoneData z;
            z.time = ms;
            z.zoneCount = 4;
            for (int zone = 0; zone < 4; ++zone) z.outerLeft[zone] = static_cast<float>(t % 1000 + zone);
            c.zoneData[cam].push_back(z);
          }
          ORV::PMK4xData3 p;
          p.temperature = 37.0f;
          c.pressureSamples.push_back(p);
          if (t % 15 == 0) c.flowSamples.push_back(ORV::FMASL1600Data{ms, 5, {0, 0}, static_cast<std::int32_t>(t)});
        }
        for (std::uint32_t i = 0; i < 10000; ++i)
          c.indexImages.push_back({ORV::IndexImageBytes(2000, static_cast<std::uint8_t>(i)), 40, 50, i * 2880});
        return 0;
      });
      data.WithStores([](ORV::MarkerStore& markers, ORV::ActionStore&) {
        for (std::uint32_t i = 0; i < 500; ++i)
          markers.Put(i, {"marker " + std::to_string(i), i * 57600, i % 4, 0}, false);
        return 0;
      });
      const auto start = std::chrono::steady_clock::now();
      saved = ORV::SaveExperiment(data, target, "eight-hours.tvx", false, {}, context);
      save = Seconds(start);
    }  // the record goes; the rounds below reuse its memory
    const auto bytes = std::filesystem::file_size(target);

    // The same bytes through one plain buffered stream, flushed to the disk
    // like the save.
    std::vector<char> chunk(1 << 16, 'x');
    auto start = std::chrono::steady_clock::now();
    {
      std::FILE* out = std::fopen((folder + "/plain.bin").c_str(), "wb");
      for (std::uintmax_t done = 0; done < bytes; done += chunk.size())
        std::fwrite(chunk.data(), 1, std::min<std::uintmax_t>(chunk.size(), bytes - done), out);
      std::fflush(out);
      fsync(fileno(out));
      std::fclose(out);
    }
    const double plainWrite = Seconds(start);

    // The same bytes from the page cache into one reused buffer: the read
    // alone.
    start = std::chrono::steady_clock::now();
    {
      std::ifstream in(folder + "/plain.bin", std::ios::binary);
      while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
      }
    }
    const double plainRead = Seconds(start);

    std::printf("file: %.1f MB (%s)\n", static_cast<double>(bytes) / 1e6, saved ? "saved" : "save failed");
    std::printf("save  %.3f s, plain write %.3f s, ratio %.2f\n", save, plainWrite, save / plainWrite);
    std::printf(
        "open against a read of the file into fresh 2 MiB blocks, %d rounds in turn (plain read into one "
        "reused buffer %.3f s):\n",
        rounds, plainRead);
    std::vector<double> opens, reads, openCpu, readCpu, openUser, readUser;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::string stores = folder + "/opened-" + std::to_string(round);
      std::filesystem::create_directory(stores);
      auto opened = std::make_unique<ORV::ExperimentData>(configuration, clock);
      opened->OpenStores(stores);
      int result = 0;
      const Measured o = Measure([&] { result = ORV::OpenExperiment(*opened, target, context); });
      if (result != ORV::kOpenCurrentVersion) ++failed;
      opened.reset();

      std::vector<void*> blocks;
      const Measured r = Measure([&] {
        std::ifstream in(target, std::ios::binary);
        for (;;) {
          blocks.push_back(ORV::OS::AllocateLargeBlock());
          in.read(static_cast<char*>(blocks.back()), static_cast<std::streamsize>(ORV::OS::kLargeBlockBytes));
          if (in.gcount() < static_cast<std::streamsize>(ORV::OS::kLargeBlockBytes)) break;
        }
      });
      for (void* block : blocks) ORV::OS::FreeLargeBlock(block);

      opens.push_back(o.wall);
      reads.push_back(r.wall);
      openCpu.push_back(o.user + o.system);
      readCpu.push_back(r.user + r.system);
      openUser.push_back(o.user);
      readUser.push_back(r.user);
      std::printf(
          "  round %d: open %.3f s (user %.3f s, system %.3f s, %ld huge pages, result %d), read %.3f s (user %.3f "
          "s, system %.3f s, %ld huge pages)\n",
          round + 1, o.wall, o.user, o.system, o.hugePages, result, r.wall, r.user, r.system, r.hugePages);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    const double openMedian = Median(opens), readMedian = Median(reads);
    const double openCpuMedian = Median(openCpu), readCpuMedian = Median(readCpu);
    const double openFastest = *std::min_element(opens.begin(), opens.end());
    const double readFastest = *std::min_element(reads.begin(), reads.end());
    std::printf("processor time: open %.3f s (user %.3f s), read %.3f s (user %.3f s) (medians), ratio %.2f\n",
                openCpuMedian, Median(openUser), readCpuMedian, Median(readUser), ratio(openCpuMedian, readCpuMedian));
    std::printf("fastest round: open %.3f s, read %.3f s, ratio %.2f\n", openFastest, readFastest,
                ratio(openFastest, readFastest));
    std::printf("open  %.3f s, read into fresh memory %.3f s (medians), ratio %.2f%s; %s\n", openMedian, readMedian,
                ratio(openMedian, readMedian), failed > 0 ? ", SOME OPENS FAILED" : "",
                ORV::Bench::LoadAverageText().c_str());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
