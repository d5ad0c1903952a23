/*
 * Implements the shared instrument base: each public entry takes the recursive lock, then either
 * calls the driver's On* hook or works on the serial port and the per-device log directly.
 * OpenSerial is the common load sequence: open with retries, configure, run the driver's check,
 * and close everything through OnClose when the check fails, so the connected flag ends false.
 * Writes go through WriteAll and reads through ReadData, and both log their failures to the device
 * log. Event-log helpers report Load outcomes, and fixed pauses go through Wait, which SetSleeper
 * can redirect.
 */
#include "instruments/device.h"

#include <array>
#include <chrono>
#include <thread>

#include "core/base/event_log.h"
#include "core/base/paths.h"
#include "platform/os/event_log_backend.h"
#include "platform/os/folders.h"

namespace ORV {

using Guard = std::lock_guard<std::recursive_mutex>;

Device::Device(std::uint32_t typeCode) : typeCode_(typeCode) {}

// Closes the port directly rather than through OnClose, since a virtual call from a base
// destructor never reaches a driver's override; drivers that must say goodbye call Close in their
// own destructors.
Device::~Device() {
  Guard g(lock_);
  port_.Close();
  if (log_.is_open()) log_.close();
}

bool Device::Load(const std::string& port) {
  Guard g(lock_);
  return OnLoad(port);
}

bool Device::Ping() {
  Guard g(lock_);
  return OnPing();
}

void Device::Close() {
  Guard g(lock_);
  OnClose();
}

void Device::OnClose() {
  // The closing entry is written while the log is still open; the log closes only afterwards.
  if (port_.IsOpen()) {
    WriteLog("Closed COM port: '" + portName_ + "'");
    port_.Close();
  }
  if (log_.is_open()) log_.close();
  connected_.store(false);
}

bool Device::OpenLog(const std::string& path) {
  Guard g(lock_);
  if (log_.is_open()) log_.close();
  // Binary mode keeps the line feeds that WriteLog adds untranslated; truncation makes each open
  // start an empty file.
  log_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  // A successful open clears any fail state left by an earlier failed open of the same stream.
  if (log_.is_open())
    log_.clear();
  else
    log_.setstate(std::ios::failbit);
  return log_.is_open();
}

bool Device::OpenDebugLog(bool debug, std::string_view fileName) {
  if (!debug) return false;
  return OpenLog(JoinPath(OS::TempDir(), fileName));
}

bool Device::IsLogging() const {
  Guard g(lock_);
  return log_.is_open();
}

void Device::WriteLog(std::string_view line) {
  Guard g(lock_);
  if (!log_.is_open()) return;
  log_.write(line.data(), static_cast<std::streamsize>(line.size()));
  log_.put('\n');
  // Flushed per line, so the log on disk holds every exchange up to the last one.
  log_.flush();
}

bool Device::SendRawData(const std::uint8_t* data, std::size_t count) {
  Guard g(lock_);
  if (!port_.IsOpen()) return false;
  return WriteAll(data, count, "Device::SendRawData() ");
}

bool Device::WriteAll(const std::uint8_t* data, std::size_t count, std::string_view logLead) {
  // A negative result is a port error, and its code is logged. A non-negative result short of
  // count, for example 3 of 5 bytes, is logged as a short write. Both return false.
  const int written = port_.Write(data, static_cast<std::uint32_t>(count));
  if (written < 0) {
    WriteLog(std::string(logLead) + "Command write fail - Error: " + std::to_string(port_.LastError()));
    return false;
  }
  if (static_cast<std::size_t>(written) != count) {
    WriteLog(std::string(logLead) + "Command write fail (not all bytes sent): " + std::to_string(written) +
             " - cmd size: " + std::to_string(count));
    return false;
  }
  return true;
}

bool Device::ReadData(std::vector<std::uint8_t>& buffer, const OS::ReplyComplete& complete) {
  Guard g(lock_);
  if (!port_.IsOpen()) return false;
  std::vector<std::uint8_t> data(kReadSize + 1, 0);
  std::uint32_t received = 0;
  if (port_.ReadReply(data.data(), kReadSize, received, complete) < 0) {
    WriteLog("ReadData() - Read reply failed - Error: " + std::to_string(port_.LastError()));
    return false;
  }
  const std::string_view text(reinterpret_cast<const char*>(data.data()), received);
  WriteLog("ReadData() - Read reply '" + std::to_string(received) + "' bytes - data: " + std::string(text));
  // An empty reply is still logged, but it counts as failure and leaves buffer untouched.
  if (received == 0) return false;
  // buffer is replaced with exactly the received bytes, never the zero padding.
  buffer.assign(data.begin(), data.begin() + received);
  return true;
}

void Device::DiscardPendingInput() {
  Guard g(lock_);
  OS::PortHandle* handle = port_.Handle();
  // No handle means the port is not open, so nothing is read or logged.
  if (handle == nullptr) return;
  std::array<std::uint8_t, kReadSize> buffer{};
  std::string discarded;
  // The loop is bounded, so a device that keeps sending cannot hold the lock indefinitely: at most
  // 64 reads of 255 bytes, 16320 bytes in all.
  for (int i = 0; i < kMaxDiscardReads; ++i) {
    std::size_t received = 0;
    // A wait limit of 0 takes only what is already buffered.
    if (handle->Read(buffer.data(), buffer.size(), received, nullptr, 0) != OS::IoStatus::Ok || received == 0) break;
    discarded.append(reinterpret_cast<const char*>(buffer.data()), received);
  }
  if (!discarded.empty())
    WriteLog("Discarded '" + std::to_string(discarded.size()) + "' pending bytes - data: " + discarded);
}

void Device::LogPortOpen(const std::string& name) {
  Guard g(lock_);
  if (port_.IsOpen())
    WriteLog("Connected to COM port: '" + name + "'");
  else
    WriteLog("Unable to connect to COM port: '" + name + "' - Error: " + std::to_string(port_.LastError()));
}

void Device::LogOpenFailed(std::string_view who, const std::string& port) {
  // The %.*s form prints the string_view by its size, so who need not be null-terminated; the port
  // error is printed in hex.
  LogErrorFormat("%.*s::Load() - Unable to connect to COM port: %s - error: %x\n", static_cast<int>(who.size()),
                 who.data(), port.c_str(), port_.LastError());
}

void Device::LogOpened(std::string_view who, const std::string& port, std::int32_t timeout) {
  LogInformationFormat("%.*s::Load() - Opened port: %s - Timeout: %d\n", static_cast<int>(who.size()), who.data(),
                       port.c_str(), static_cast<int>(timeout));
}

std::string Device::PortName() const {
  Guard g(lock_);
  return portName_;
}

void Device::SetPortName(const std::string& name) {
  Guard g(lock_);
  portName_ = name;
}

void Device::SetTimeout(std::int32_t ms) { timeout_.store(ms); }

std::int32_t Device::Timeout() const { return timeout_.load(); }

bool Device::OpenSerial(const std::string& port, const SerialOpening& row) {
  Guard g(lock_);
  // Starting disconnected makes every early return report failure.
  SetConnected(false);
  // The same terminal cannot be opened twice, and a new one may have come.
  if (row.reopen) port_.Close();
  // Never checked while another device checks it.
  const PortProbes::Hold probing = probes_ ? probes_->Probe(port) : PortProbes::Hold();
  // The loop does no attempt at all when a port kept from an earlier load is already open. With
  // openAttempts 3 and openRetryMs 100 it runs open, wait 100 ms, open, wait 100 ms, open, and it
  // stops as soon as one open succeeds.
  for (int attempt = 0; !port_.IsOpen() && attempt < row.openAttempts; ++attempt) {
    if (attempt > 0) Wait(row.openRetryMs);
    port_.Open(port);
  }
  if (row.logPortOpen) LogPortOpen(port);
  if (!port_.IsOpen()) {
    LogOpenFailed(row.who, port);
    return false;
  }
  SetPortName(port);
  const int who = static_cast<int>(row.who.size());
  if (row.logTimeout) {
    LogOpened(row.who, port, row.timeout);
  } else {
    LogInformationFormat("%.*s::Load() - Opened port: %s\n", who, row.who.data(), port.c_str());
  }
  // For example, checkTimeout 1000 with timeout 500 configures 1000 ms for the check; with
  // checkTimeout 0, 500 ms is used.
  const std::int32_t checkTimeout = row.checkTimeout != 0 ? row.checkTimeout : row.timeout;
  // A configure failure skips the check, so connected stays false and the port is closed below.
  if (port_.Configure(row.baud, checkTimeout) != 0) {
    if (row.logConfigureFailure) {
      LogErrorFormat("%.*s::Load() - Unable to configure speed and timeouts for COM port: %s - Timeout: %d", who,
                     row.who.data(), port.c_str(), static_cast<int>(checkTimeout));
    }
  } else {
    if (row.settleMs > 0) Wait(row.settleMs);
    // A row without a check function never connects.
    SetConnected(row.check && row.check());
  }
  if (port_.IsOpen() && !IsConnected()) {
    if (!row.failed.empty()) LogError(std::string(row.failed));
    // Goes through the virtual OnClose while connected is false, so a driver's goodbye guarded by
    // IsConnected is skipped.
    OnClose();
    return false;
  }
  if (IsConnected() && row.checkTimeout != 0) {
    // Closing and reopening applies the final timeout and drops any input the instrument sent
    // during the check.
    port_.Close();
    if (!port_.Open(port)) {
      // Connected no longer: nothing can reach the instrument now.
      LogOpenFailed(row.who, port);
      OnClose();
      return false;
    }
    port_.Configure(row.baud, row.timeout);
  }
  return IsConnected();
}

std::uint32_t Device::ResolveTimeout(std::int32_t configured) const {
  // For example, 0 or -5 give kDefaultTimeout, while 750 stays 750.
  return configured > 0 ? static_cast<std::uint32_t>(configured) : kDefaultTimeout;
}

void Device::SetSleeper(Sleeper sleeper) {
  Guard g(lock_);
  sleeper_ = std::move(sleeper);
}

void Device::SetPortProbes(std::shared_ptr<PortProbes> probes) {
  Guard g(lock_);
  probes_ = std::move(probes);
}

void Device::Wait(std::uint32_t ms) {
  // Callers such as OpenSerial wait with the device lock held, so other users of the device block
  // for the whole pause.
  if (sleeper_)
    sleeper_(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace ORV
