// The program's start-up on the simulated lab (every instrument, four
// cameras), offscreen, from the process's start:
//   - splash_s: the splash screen shows;
//   - shown_s: the main window shows (the user can work with it);
//   - instruments_s: the frame shows the lab's instruments in their panes;
//   - ready_s: the frame's start-up steps have run;
//   - cpu_s: the processor time the process took up to the main window.
// Each start is a process of its own: this program runs itself with --probe,
// which starts the program in a private sandbox, notes the moments above on
// the monotonic clock and hands them back through a pipe.
//
// The anchor runs beside it in the same run: --anchor=PATH (or
// ORV_BENCH_STARTUP_ANCHOR) names this benchmark built from another tree
// (the code before a change). The two are started in turn, round after
// round (ORV_BENCH_ROUNDS, 5 by default); each round's figures are printed
// with the machine's load average, and the counters are the medians
// ("anchor_" for the anchor's).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "load_average.h"
#include "program_on_lab.h"

namespace {

using namespace ORV;

constexpr int kResultFd = 3;       // the probe writes its figures here
constexpr int kProbeLimitS = 120;  // a probe that takes longer is ended
const char* const kFigures[] = {"splash_s", "shown_s", "instruments_s", "ready_s", "cpu_s"};

std::int64_t MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double ProcessCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Notes the first showing of the splash screen and of the main window.
class ShowWatch final : public QObject {
 public:
  explicit ShowWatch(std::int64_t startNs) : startNs_(startNs) {}
  double splash = -1, shown = -1, cpu = -1;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Show || !object->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(object);
    if (!widget->isWindow()) return false;
    const double now = static_cast<double>(MonotonicNs() - startNs_) * 1e-9;
    if (widget->objectName() == QStringLiteral("MainFrame")) {
      if (shown < 0) {
        shown = now;
        cpu = ProcessCpu();
      }
    } else if (splash < 0 && dynamic_cast<CMainFrame*>(widget) == nullptr) {
      splash = now;
    }
    return false;
  }

 private:
  std::int64_t startNs_;
};

// Whether the frame shows an instrument in a pane of its own.
bool ShowsInstruments(const CMainFrame& frame) {
  for (const PaneKind kind :
       {PaneKind::Single, PaneKind::Multi, PaneKind::Flow, PaneKind::Heater, PaneKind::Microscope})
    if (frame.PaneOf(kind) != nullptr) return true;
  return false;
}

// The probe: one start of the program; writes "name value" lines to the
// result pipe, and nothing when the program did not come up.
int Probe(int argc, char** argv, std::int64_t startNs) {
  const Bench::Sandbox sandbox;
  Bench::SetLabEnvironment();
  QApplication qtApp(argc, argv);
  ShowWatch watch(startNs);
  qtApp.installEventFilter(&watch);
  Bench::InitLabApplication();
  double instruments = -1, ready = -1;
  {
    Shell::AppOptions options;
    OS::MemoryEventLogBackend log;
    options.eventLog = &log;
    options.endProcess = [](int) {};
    Program program(std::move(options), OS::RegistryStore::User(), &Bench::RunLab());
    if (!program.App().InitInstance()) return 1;
    auto* frame = dynamic_cast<CMainFrame*>(program.App().MainWindow());
    if (frame == nullptr) return 1;
    const auto seconds = [startNs] { return static_cast<double>(MonotonicNs() - startNs) * 1e-9; };
    // Checked every 20 ms: the event loop runs as in the program meanwhile.
    const bool done = Bench::RunUntil(
        [&] {
          if (instruments < 0 && ShowsInstruments(*frame)) instruments = seconds();
          if (ready < 0 && frame->StartupChainDone()) ready = seconds();
          return instruments >= 0 && ready >= 0;
        },
        kProbeLimitS * 1000);
    if (!done) return 1;
    program.Experiment().modified = false;
    frame->close();
    program.App().ExitInstance(0);
  }
  qtApp.removeEventFilter(&watch);
  const double values[] = {watch.splash, watch.shown, instruments, ready, watch.cpu};
  std::string text;
  for (std::size_t i = 0; i < std::size(values); ++i)
    text += std::string(kFigures[i]) + " " + std::to_string(values[i]) + "\n";
  return write(kResultFd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
}

// Starts `program` as a probe and reads its figures; empty when it failed.
std::map<std::string, double> RunProbe(const std::string& program) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const std::int64_t start = MonotonicNs();
  const std::string startText = std::to_string(start);
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], kResultFd);  // dup2 clears close-on-exec on the copy
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execl(program.c_str(), program.c_str(), "--probe", startText.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  pollfd wait{fds[0], POLLIN, 0};
  while (child > 0 && poll(&wait, 1, kProbeLimitS * 1000) > 0) {
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (child > 0) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == 0) {
      // Still running after its figures or the limit: wait a while, then end it.
      for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(50000);
      if (waitpid(child, &status, WNOHANG) == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
      }
    }
  }
  std::map<std::string, double> figures;
  char name[64];
  double value = 0;
  for (const char* line = text.c_str(); *line != '\0';) {
    if (std::sscanf(line, "%63s %lf", name, &value) == 2) figures[name] = value;
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return figures.size() == std::size(kFigures) ? figures : std::map<std::string, double>{};
}

double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string g_anchor;  // the anchor's program; empty without one

void BM_StartUpOnTheLab(benchmark::State& state) {
  const char* roundsText = std::getenv("ORV_BENCH_ROUNDS");
  const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
  std::vector<std::pair<std::string, std::string>> programs{{"", "/proc/self/exe"}};
  if (!g_anchor.empty()) programs.insert(programs.begin(), {"anchor_", g_anchor});
  std::map<std::string, std::vector<double>> collected;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      for (const auto& [prefix, path] : programs) {
        const std::map<std::string, double> figures = RunProbe(path);
        if (figures.empty()) {
          state.SkipWithError(("the program did not start: " + path).c_str());
          return;
        }
        std::fprintf(stderr, "round %d %-8s", round + 1, prefix.empty() ? "subject" : "anchor");
        for (const char* figure : kFigures) {
          std::fprintf(stderr, " %s %.2f", figure, figures.at(figure));
          collected[prefix + figure].push_back(figures.at(figure));
        }
        std::fprintf(stderr, "  (%s)\n", Bench::LoadAverageText().c_str());
      }
    }
    state.SetIterationTime(Median(collected["shown_s"]));
  }
  for (const auto& [name, values] : collected) state.counters[name] = Median(values);
  Bench::CountLoadAverage(state);
}
BENCHMARK(BM_StartUpOnTheLab)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--probe") == 0) {
    int probeArgc = 1;
    return Probe(probeArgc, argv, std::strtoll(argv[2], nullptr, 10));
  }
  if (const char* anchor = std::getenv("ORV_BENCH_STARTUP_ANCHOR")) g_anchor = anchor;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--anchor=", 9) == 0) {
      g_anchor = argv[i] + 9;
      continue;
    }
    rest.push_back(argv[i]);
  }
  int restArgc = static_cast<int>(rest.size());
  benchmark::Initialize(&restArgc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
