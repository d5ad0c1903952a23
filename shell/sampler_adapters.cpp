/*
 * Connects the sampler to the program's experiment record and interface manager.
 * `ExperimentSamplerSink` passes samples and zone batches to the record and stamps them with the
 * record's clock. `InterfaceManagerDevices` reloads ports and devices and checks whether the
 * multi, single, flow and heat devices answer.
 */
#include "shell/sampler_adapters.h"

#include <utility>

#include "core/experiment/experiment_data.h"
#include "core/storage/relative_time.h"
#include "instruments/interface_manager.h"

namespace ORV {

std::size_t ExperimentSamplerSink::CameraCount() {
  // Counts only the cameras of the live mode, read under the record's own access.
  return data_.Read([](const ExperimentContents& c) { return c.CameraCount(kModeLive); });
}
std::uint32_t ExperimentSamplerSink::Now() { return data_.ExperimentClock().Now(); }
void ExperimentSamplerSink::AddZoneDataBatch(ZoneDataBatch batch, int camera) {
  data_.AddZoneDataBatch(std::move(batch), camera);
}
void ExperimentSamplerSink::AddMicroscopeSample(MicroscopeData2& record, int camera) {
  data_.AddMicroscopeSample(record, camera);
}
void ExperimentSamplerSink::AddPressureSample(PMK4xData3& sample) { data_.AddPressureSample(sample); }
void ExperimentSamplerSink::AddFlowSample(FMASL1600Data& sample) { data_.AddFlowSample(sample); }

namespace {
// A device answers only when it is connected and responds to a ping. A disconnected device is
// never pinged, because `&&` stops first.
bool Answers(Device& device) { return device.IsConnected() && device.Ping(); }
}  // namespace

void InterfaceManagerDevices::ReloadPorts() {
  std::vector<std::string>& ports = manager_.COMPorts();
  // The manager's own list is emptied and refilled in place, so readers of `COMPorts` see only
  // what this load found.
  ports.clear();
  manager_.LoadCOMPorts(ports);
}
bool InterfaceManagerDevices::MultiAnswers() { return Answers(manager_.MultiInterface()); }
bool InterfaceManagerDevices::SingleAnswers() { return Answers(manager_.SingleInterface()); }
bool InterfaceManagerDevices::FlowAnswers() { return Answers(manager_.FlowMeterInUse()); }
std::uint32_t InterfaceManagerDevices::LoadDevices(std::uint32_t mask) { return manager_.LoadDevices(mask); }
bool InterfaceManagerDevices::IsConnected(std::uint32_t type) { return manager_.IsConnected(type); }
void InterfaceManagerDevices::ReopenMicroscopes() { manager_.ReopenMicroscopes(); }
bool InterfaceManagerDevices::HeatControllerAnswers() { return Answers(manager_.HeatControllerDevice()); }

}  // namespace ORV
