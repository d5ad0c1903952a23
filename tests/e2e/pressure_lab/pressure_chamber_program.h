#pragma once
// The whole program on the simulated lab as a pressure chamber system
// (ORV_SIMLAB_LAB=pressure: no heat controller, a multi interface that keeps
// its own clock), for the tests of this folder: the program with its one
// camera, its sequencer pane, and how the status bar shows the unit's clock.
#include <QSize>
#include <cctype>
#include <cstdlib>
#include <string>

#include "instruments/ui/sequencer_pane.h"
#include "platform/sim/sim_lab.h"
#include "shell/frame/main_frame.h"
#include "shell/frame_plan.h"
#include "tests/e2e/program_on_lab.h"
#include "tests/support/simulated_lab.h"

namespace ORV {

// "h:m:s  |", as the status bar shows a clock's time.
inline bool IsClockText(const std::string& text) {
  int fields = 1;
  bool digit = false;
  std::size_t i = 0;
  for (; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ':'); ++i) {
    if (text[i] == ':') {
      if (!digit) return false;
      ++fields;
      digit = false;
    } else {
      digit = true;
    }
  }
  return fields == 3 && digit && text.find('|', i) != std::string::npos;
}

// The program on the pressure chamber lab with one camera.
class PressureLab {
 public:
  explicit PressureLab(QSize size = QSize(1500, 940)) {
    setenv("ORV_SIMLAB_LAB", "pressure", 1);
    started_ = lab.Start();
    if (started_) lab.frame->resize(size);
  }
  ~PressureLab() {
    if (!started_) return;
    if (!lab.frame->IsClosed()) lab.frame->OnClose(false);
    lab.app->ExitInstance(0);
  }
  bool Started() const { return started_; }
  CMainFrame& Frame() { return *lab.frame; }
  SequencerWnd* Pane() { return dynamic_cast<SequencerWnd*>(Frame().PaneOf(PaneKind::Sequencer)); }
  static Sim::SimLab& Lab() { return ORV::Test::ProcessLab(); }

  E2E::ProgramOnLab lab{1};

 private:
  bool started_ = false;
};

}  // namespace ORV
