#pragma once
// Devices that stand in for hardware, as the device lists of this folder see
// them. Whoever starts such devices (the program's owner, with the simulated
// lab) hands them, like any other source of devices, to what lists devices:
// the stand-in-aware serial-device list and HID transport below offer them
// beside the machine's own, so the program finds them as it finds hardware.
// Nothing in this folder keeps them: without them the lists are the
// machine's alone.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/device_monitor.h"
#include "platform/os/hid_transport.h"
#include "platform/os/usb_serial_enum.h"

namespace ORV::OS {

// A camera that stands in for hardware: it makes grey pictures on demand.
class StandInCamera {
 public:
  enum class Fill {
    kFrame,    // a frame was made
    kDropped,  // this frame is lost on the way
    kLost,     // the device is gone
  };
  virtual ~StandInCamera() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual double FrameRate() const = 0;
  virtual void SetFrameRate(double framesPerSecond) = 0;
  // The picture's response: levels scaled by `gain`, then raised to 1 / gamma.
  virtual void SetResponse(double gain, double gamma) = 0;
  // Makes the camera's next frame into `pixels` (width x height bytes, rows
  // top to bottom); its size may differ from Width() x Height().
  virtual Fill FillNextFrame(std::vector<std::uint8_t>& pixels, int& width, int& height) = 0;
};

// Devices that stand in for hardware.
class StandInDevices {
 public:
  virtual ~StandInDevices() = default;
  // Serial devices, listed as USB serial converters with their terminals.
  virtual std::vector<UsbSerialDevice> SerialDevices() const = 0;
  // The HID devices, and how to open them.
  virtual HidTransport& Hid() = 0;
  // How many cameras are attached.
  virtual int CameraCount() const = 0;
  // A new view of camera `index` (0 to CameraCount() - 1), counting its
  // frames from now; null out of range. The view keeps what it shows alive.
  virtual std::shared_ptr<StandInCamera> CameraFeed(int index) = 0;
  // The hot-plug events of these devices (one unplugged, one plugged in),
  // as the machine's device monitor reports those of hardware; null when
  // they raise none. Each call gives a source of its own.
  virtual std::unique_ptr<DeviceEventSource> DeviceEvents() { return nullptr; }
};

// The machine's device lists with the stand-ins' devices added: their serial
// devices after the machine's, their HID devices after the machine's (a path
// the stand-ins list is opened through them). The stand-ins outlive the
// lists.
class StandInAwareUsbSerialEnumerator final : public UsbSerialEnumerator {
 public:
  StandInAwareUsbSerialEnumerator(std::shared_ptr<const UsbSerialEnumerator> machine, StandInDevices& standIns);
  bool IsAvailable() const override;
  bool List(std::vector<UsbSerialDevice>& devices) const override;

 private:
  std::shared_ptr<const UsbSerialEnumerator> machine_;
  StandInDevices& standIns_;
};

class StandInAwareHidTransport final : public HidTransport {
 public:
  StandInAwareHidTransport(HidTransport& machine, StandInDevices& standIns);
  std::vector<HidDeviceInfo> List(std::uint16_t vendorId, std::uint16_t productId) override;
  std::unique_ptr<HidHandle> Open(const std::string& path, int& error) override;

 private:
  HidTransport& machine_;
  StandInDevices& standIns_;
};

}  // namespace ORV::OS
