/*
 * Builds the serial-device list from libudev in two passes that share one udev context and hold
 * UdevLock throughout. The first pass walks the tty devices and keeps those that IsRealSerialPort
 * accepts, adding the identity of their USB ancestor and noting that ancestor's sysfs path. The
 * second pass adds FTDI-vendor USB devices whose path was not noted, recording them without a
 * terminal. FixedUsbSerialEnumerator serves a hand-set list instead, and SystemUsbSerialEnumerator
 * hands out one shared udev lister.
 */
#include "platform/os/usb_serial_enum.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>

#include "platform/os/udev_devices.h"

namespace ORV::OS {

namespace {

// A null libudev value becomes an empty string, so a missing attribute reads as "".
std::string Text(const char* value) { return value ? std::string(value) : std::string(); }

std::string Attribute(udev_device* device, const char* name) {
  return Text(udev_device_get_sysattr_value(device, name));
}

// Fills the USB part of a record from the USB device (not the interface).
void TakeUsbIdentity(udev_device* usb, UsbSerialDevice& record) {
  record.isUsb = true;
  record.vendorId = ParseUsbId(Attribute(usb, "idVendor"));
  record.productId = ParseUsbId(Attribute(usb, "idProduct"));
  record.serialNumber = Attribute(usb, "serial");
  record.product = Attribute(usb, "product");
  record.manufacturer = Attribute(usb, "manufacturer");
}

}  // namespace

std::uint16_t ParseUsbId(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  if (text.size() != 4) return 0;
  unsigned value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  // A partial parse also gives 0, so "04g3" yields 0 rather than 0x04.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  return static_cast<std::uint16_t>(value);
}

bool IsRealSerialPort(const TerminalFacts& facts) {
  if (!facts.hasDevNode || !facts.hasParent || facts.isVirtual) return false;
  // Serial-core ports report their UART; 0 is "unknown", a port no chip answered at.
  if (facts.uartType && (facts.uartType->empty() || *facts.uartType == "0")) return false;
  return true;
}

bool UdevUsbSerialEnumerator::IsAvailable() const {
  const std::lock_guard lock(UdevLock());
  UdevPtr<udev> u(udev_new());
  return u != nullptr;
}

bool UdevUsbSerialEnumerator::List(std::vector<UsbSerialDevice>& devices) const {
  const std::lock_guard lock(UdevLock());
  UdevPtr<udev> u(udev_new());
  if (!u) return false;

  // Holds the sysfs paths of USB devices that already got a terminal, so the FTDI pass below skips
  // them.
  std::set<std::string> usbWithTerminal;
  const bool terminals = ScanUdevDevices(u.get(), "tty", nullptr, [&](udev_device* tty) {
    TerminalFacts facts;
    const char* node = udev_device_get_devnode(tty);
    facts.hasDevNode = node != nullptr;
    facts.hasParent = udev_device_get_parent(tty) != nullptr;
    // The devpath is relative to /sys, so this prefix marks terminals in the virtual device tree.
    facts.isVirtual = std::string_view(Text(udev_device_get_devpath(tty))).starts_with("/devices/virtual/");
    if (const char* type = udev_device_get_sysattr_value(tty, "type")) {
      std::string t(type);
      while (!t.empty() && (t.back() == '\n' || t.back() == ' ')) t.pop_back();
      facts.uartType = t;
    }
    if (!IsRealSerialPort(facts)) return;

    UsbSerialDevice record;
    record.sysPath = Text(udev_device_get_syspath(tty));
    record.devNode = node;
    // The parent belongs to the terminal's device object; it is not released here.
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
      TakeUsbIdentity(usb, record);
      usbWithTerminal.insert(Text(udev_device_get_syspath(usb)));
    }
    devices.push_back(std::move(record));
  });
  // A failed terminal pass returns before the FTDI pass, and terminals already appended stay in
  // devices.
  if (!terminals) return false;

  // FTDI devices the kernel made no terminal for: listed without one, so
  // that a search can tell "attached but unusable" from "absent".
  char vendor[8];
  // Formats the vendor as four zero-padded lowercase hex digits for the idVendor match, so 0x0403
  // becomes "0403".
  std::snprintf(vendor, sizeof vendor, "%04x", kFtdiVendorId);
  return ScanUdevDevices(u.get(), "usb", vendor, [&](udev_device* usb) {
    const char* type = udev_device_get_devtype(usb);
    // Only entries of devtype usb_device are taken; other devtypes of the usb subsystem are
    // skipped.
    if (!type || std::string_view(type) != "usb_device") return;
    std::string path = Text(udev_device_get_syspath(usb));
    if (usbWithTerminal.count(path)) return;
    UsbSerialDevice record;
    record.sysPath = std::move(path);
    TakeUsbIdentity(usb, record);
    devices.push_back(std::move(record));
  });
}

bool FixedUsbSerialEnumerator::List(std::vector<UsbSerialDevice>& out) const {
  out.insert(out.end(), devices.begin(), devices.end());
  // The devices are appended even when fails is set, matching the contract that what was found
  // stays.
  return !fails;
}

std::shared_ptr<const UsbSerialEnumerator> SystemUsbSerialEnumerator() {
  // The function-local static is built once, on the first call, and every caller shares that same
  // pointer.
  static const auto instance = std::make_shared<const UdevUsbSerialEnumerator>();
  return instance;
}

}  // namespace ORV::OS
