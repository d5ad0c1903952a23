// The program's start-up on the simulated lab (every instrument, four
// cameras), offscreen, from the process's start, and its end when it is
// told to end (SIGTERM):
//   - splash_s: the splash screen shows;
//   - shown_s: the main window shows (the user can work with it);
//   - instruments_s: the frame shows the lab's instruments in their panes;
//   - ready_s: the frame's start-up steps have run;
//   - cpu_s: the processor time the process took up to the main window;
//   - exit_s: SIGTERM once the start-up has run, nothing to save: from the
//     signal to the process's end;
//   - backup_closed_s: SIGTERM a second into a data collection: from the
//     signal to the moment every record stream of the running backup has
//     been closed after writing (seen by inotify); quit_s: to the moment the program quits its event
//     loop, its frame closed; collect_exit_s: to the process's end;
//   - bare_s, the anchor of the process's own cost: the same program started
//     to do nothing, from its start to its end (loading its libraries and
//     ending).
// Each start is a process of its own: this program runs itself with --probe,
// which starts the program in a private sandbox, notes the moments above on
// the monotonic clock and hands them back through a pipe; the signal comes
// from this program once the probe says it is ready.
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
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <algorithm>
#include <csignal>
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

constexpr int kResultFd = 3;         // the probe writes its figures here
constexpr int kProbeLimitS = 120;    // a probe that takes longer is ended
constexpr int kCollectionMs = 1000;  // how long a collection runs before the signal
// What a probe of the start-up reports, then what this program measures.
const char* const kStartFigures[] = {"splash_s", "shown_s", "instruments_s", "ready_s", "cpu_s"};
const char* const kFigures[] = {"splash_s", "shown_s", "instruments_s",   "ready_s", "cpu_s",
                                "exit_s",   "bare_s",  "backup_closed_s", "quit_s",  "collect_exit_s"};
// The line a probe writes once it waits for the signal, and the one with the
// moment it quit its event loop.
constexpr const char* kReadyLine = "ready";
constexpr const char* kQuitFigure = "quit_ns";
// The line that names the running backup's folder, before kReadyLine.
constexpr const char* kBackupLine = "backup ";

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

bool WriteResult(const std::string& text) {
  return write(kResultFd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// The probe: one start of the program; writes "name value" lines to the
// result pipe and then kReadyLine, and nothing when the program did not come
// up. With `collect`, a data collection (without video) runs for
// kCollectionMs before that. The program then runs until it is told to end,
// as it does on its own, and the probe writes when it quit its event loop.
int Probe(int argc, char** argv, std::int64_t startNs, bool collect) {
  const Bench::Sandbox sandbox;
  Bench::SetLabEnvironment();
  QApplication qtApp(argc, argv);
  ShowWatch watch(startNs);
  qtApp.installEventFilter(&watch);
  Bench::InitLabApplication();
  double instruments = -1, ready = -1;
  std::int64_t quitNs = -1;
  {
    UI::ScriptedMessageBoxes boxes;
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
    qtApp.removeEventFilter(&watch);
    if (collect) {
      boxes.Answer(UI::IDNO);  // no video
      frame->Router().Execute(ID_START_STOP_BUTTON);
      if (!Bench::RunUntil([&] { return program.Experiment().mode == kModeLive; }, kProbeLimitS * 1000)) return 1;
      Bench::RunFor(kCollectionMs);
    }
    const double values[] = {watch.splash, watch.shown, instruments, ready, watch.cpu};
    std::string text;
    for (std::size_t i = 0; i < std::size(values); ++i)
      text += std::string(kStartFigures[i]) + " " + std::to_string(values[i]) + "\n";
    if (collect) text += kBackupLine + program.Experiment().BackupFolder() + "\n";
    if (!WriteResult(text + kReadyLine + "\n")) return 1;
    QObject::connect(&qtApp, &QCoreApplication::aboutToQuit, [&quitNs] { quitNs = MonotonicNs(); });
    QApplication::exec();
    program.App().ExitInstance(0);
  }
  return WriteResult(std::string(kQuitFigure) + " " + std::to_string(quitNs) + "\n") ? 0 : 1;
}

// Starts `program` with `args` with the result pipe on kResultFd and its
// output dropped; -1 when it could not be started.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args, int resultFd) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (resultFd >= 0) dup2(resultFd, kResultFd);  // dup2 clears close-on-exec on the copy
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// Waits for `child` to end, up to the probe limit, then ends it; true when
// it ended on its own with status 0.
bool WaitForChild(pid_t child) {
  int status = 0;
  for (int i = 0; i < kProbeLimitS * 20; ++i) {
    if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    usleep(1000 * (i < 1000 ? 1 : 50));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
  return false;
}

// Reads the pipe until `until` is in what came (or, empty, until its end);
// false when the pipe ended or the limit passed first.
bool ReadUntil(int fd, std::string& text, const std::string& until) {
  char buffer[512];
  pollfd wait{fd, POLLIN, 0};
  while (until.empty() || text.find(until) == std::string::npos) {
    if (poll(&wait, 1, kProbeLimitS * 1000) <= 0) return false;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return until.empty();
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

std::map<std::string, double> ParseFigures(const std::string& text) {
  std::map<std::string, double> figures;
  char name[64];
  double value = 0;
  for (const char* line = text.c_str(); *line != '\0';) {
    if (std::sscanf(line, "%63s %lf", name, &value) == 2) figures[name] = value;
    const char* next = std::strchr(line, '\n');
    if (next == nullptr) break;
    line = next + 1;
  }
  return figures;
}

// The folder named on the probe's kBackupLine; empty without one.
std::string BackupFolderOf(const std::string& text) {
  const std::size_t at = text.find(std::string("\n") + kBackupLine);
  if (at == std::string::npos) return {};
  const std::size_t from = at + 1 + std::strlen(kBackupLine);
  return text.substr(from, text.find('\n', from) - from);
}

// Reads the pipe to its end, noting when each record stream (*.dta) in the
// watched folder was first closed after writing; false when the limit
// passed.
bool ReadToEnd(int fd, int watch, std::string& text, std::map<std::string, std::int64_t>& firstCloses) {
  alignas(inotify_event) char buffer[4096];
  pollfd waits[2] = {{fd, POLLIN, 0}, {watch, POLLIN, 0}};
  for (;;) {
    if (poll(waits, watch >= 0 ? 2 : 1, kProbeLimitS * 1000) <= 0) return false;
    if (watch >= 0 && (waits[1].revents & POLLIN) != 0) {
      const std::int64_t now = MonotonicNs();
      const ssize_t n = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.ends_with(".dta")) firstCloses.emplace(name, now);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    if ((waits[0].revents & (POLLIN | POLLHUP)) == 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

// Starts `program` as a probe, sends it SIGTERM once it is ready and reads
// its figures, with the times from the signal to its quitting its event
// loop ("quit_s"), to the closing of its backup's streams
// ("backup_closed_s", when it named its backup) and to the process's end
// ("exit_s"); empty when it failed.
std::map<std::string, double> RunProbe(const std::string& program, bool collect) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const std::int64_t start = MonotonicNs();
  const pid_t child = StartChild(program, {"--probe", std::to_string(start), collect ? "collect" : "start"}, fds[1]);
  close(fds[1]);
  if (child < 0) {
    close(fds[0]);
    return {};
  }
  std::string text;
  const bool ready = ReadUntil(fds[0], text, std::string("\n") + kReadyLine + "\n");
  const std::string backup = BackupFolderOf(text);
  const int watch = backup.empty() ? -1 : inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  const bool watching = watch >= 0 && inotify_add_watch(watch, backup.c_str(), IN_CLOSE_WRITE) >= 0;
  std::map<std::string, std::int64_t> firstCloses;
  const std::int64_t signalled = MonotonicNs();
  if (ready) kill(child, SIGTERM);
  const bool read = ready && ReadToEnd(fds[0], watching ? watch : -1, text, firstCloses);
  const bool ended = WaitForChild(child);
  const std::int64_t end = MonotonicNs();
  close(fds[0]);
  if (watch >= 0) close(watch);
  std::map<std::string, double> figures = ParseFigures(text);
  const auto since = [signalled](std::int64_t ns) { return static_cast<double>(ns - signalled) * 1e-9; };
  if (!read || !ended || !figures.contains(kQuitFigure) || figures[kQuitFigure] < signalled) return {};
  std::int64_t closed = -1;  // every stream closed
  for (const auto& [name, ns] : firstCloses) closed = std::max(closed, ns);
  if (collect && closed < signalled) return {};
  figures["exit_s"] = since(end);
  figures["quit_s"] = since(static_cast<std::int64_t>(figures[kQuitFigure]));
  if (collect) figures["backup_closed_s"] = since(closed);
  return figures;
}

// The time `program` takes to start doing nothing and end; below 0 when it
// failed.
double RunBare(const std::string& program) {
  const std::int64_t start = MonotonicNs();
  const pid_t child = StartChild(program, {"--bare"}, -1);
  if (child < 0 || !WaitForChild(child)) return -1;
  return static_cast<double>(MonotonicNs() - start) * 1e-9;
}

// One round's figures of `program`; empty when a start failed.
std::map<std::string, double> RunRound(const std::string& program) {
  std::map<std::string, double> figures = RunProbe(program, false);
  const std::map<std::string, double> collected = RunProbe(program, true);
  const double bare = RunBare(program);
  if (figures.empty() || collected.empty() || bare < 0) return {};
  figures["bare_s"] = bare;
  figures["backup_closed_s"] = collected.at("backup_closed_s");
  figures["quit_s"] = collected.at("quit_s");
  figures["collect_exit_s"] = collected.at("exit_s");
  return figures;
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
        const std::map<std::string, double> figures = RunRound(path);
        if (figures.empty()) {
          state.SkipWithError(("the program did not start: " + path).c_str());
          return;
        }
        std::fprintf(stderr, "round %d %-8s", round + 1, prefix.empty() ? "subject" : "anchor");
        for (const char* figure : kFigures) {
          std::fprintf(stderr, " %s %.3f", figure, figures.at(figure));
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
  if (argc == 2 && std::strcmp(argv[1], "--bare") == 0) return 0;
  if (argc == 4 && std::strcmp(argv[1], "--probe") == 0) {
    int probeArgc = 1;
    return Probe(probeArgc, argv, std::strtoll(argv[2], nullptr, 10), std::strcmp(argv[3], "collect") == 0);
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
