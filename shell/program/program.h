#pragma once
// The program's owner: it makes every object the program owns, in the order
// they depend on each other, and hands each to what needs it. Nothing below
// it finds these objects by itself; what is not handed in is not there.
// The application makes the main frame (with its documents and file
// commands) through the factory set here, complete, once the settings are
// loaded.
//
//   Configuration      the settings, kept in the settings store handed in
//                      (the user's store, which the entry point opens):
//                      loaded by the application at start-up, saved by the
//                      frame's close
//   ControlFactory     the program's controls, registered in that store
//   RelativeTime       the experiment clock
//   Session            the experiment record, on the settings and the clock
//   InterfaceManager   the instruments, on the settings, found among the
//                      machine's devices and the stand-ins handed in
//   CPelmoraApp        the application object, on the settings, the clock
//                      and the record; it makes the main frame through the
//                      factory set here, which hands the frame the settings,
//                      the record, the instruments and the application
//
// The program's entry point makes one; the whole-program tests make their
// own, so they run the program as it is put together here.
#include <memory>

#include "core/base/configuration.h"
#include "core/experiment/session.h"
#include "core/storage/relative_time.h"
#include "instruments/interface_manager.h"
#include "platform/com/control_loader.h"
#include "shell/app/pelmora_app.h"

namespace ORV {

class Program {
 public:
  // The program with `options` (command line, event log) on the settings
  // kept in `settings` and, beside the machine's own devices, the devices
  // of `standIns` (the simulated lab's; null for none), which outlive it;
  // its frame factory is the program's own.
  Program(Shell::AppOptions options, OS::RegistryStore& settings, OS::StandInDevices* standIns = nullptr);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  Configuration& Settings() { return configuration_; }
  RelativeTime::RelativeTime& Clock() { return clock_; }
  ExperimentData& Experiment() { return session_.Experiment(); }
  InterfaceManager& Instruments() { return instruments_; }
  Shell::CPelmoraApp& App() { return *app_; }

 private:
  // Declared in the order they are made; they go in the reverse order, the
  // application (and its frame) first.
  Configuration configuration_;
  Com::ControlFactory controls_;
  RelativeTime::RelativeTime clock_;
  Session session_;
  InterfaceManager instruments_;
  std::unique_ptr<Shell::CPelmoraApp> app_;
};

}  // namespace ORV
