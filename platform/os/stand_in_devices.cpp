#include "platform/os/stand_in_devices.h"

namespace ORV::OS {

StandInAwareUsbSerialEnumerator::StandInAwareUsbSerialEnumerator(std::shared_ptr<const UsbSerialEnumerator> machine,
                                                                 StandInDevices& standIns)
    : machine_(std::move(machine)), standIns_(standIns) {}

// The stand-ins can always be listed.
bool StandInAwareUsbSerialEnumerator::IsAvailable() const { return true; }

bool StandInAwareUsbSerialEnumerator::List(std::vector<UsbSerialDevice>& devices) const {
  const bool complete = !machine_->IsAvailable() || machine_->List(devices);
  const std::vector<UsbSerialDevice> more = standIns_.SerialDevices();
  devices.insert(devices.end(), more.begin(), more.end());
  return complete;
}

StandInAwareHidTransport::StandInAwareHidTransport(HidTransport& machine, StandInDevices& standIns)
    : machine_(machine), standIns_(standIns) {}

std::vector<HidDeviceInfo> StandInAwareHidTransport::List(std::uint16_t vendorId, std::uint16_t productId) {
  std::vector<HidDeviceInfo> devices = machine_.List(vendorId, productId);
  const std::vector<HidDeviceInfo> more = standIns_.Hid().List(vendorId, productId);
  devices.insert(devices.end(), more.begin(), more.end());
  return devices;
}

std::unique_ptr<HidHandle> StandInAwareHidTransport::Open(const std::string& path, int& error) {
  for (const HidDeviceInfo& device : standIns_.Hid().List(0, 0))
    if (device.path == path || (!device.node.empty() && device.node == path)) return standIns_.Hid().Open(path, error);
  return machine_.Open(path, error);
}

}  // namespace ORV::OS
