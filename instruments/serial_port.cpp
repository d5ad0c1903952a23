/*
 * Wraps one platform port handle, either opened here as a blocking serial port or attached from
 * elsewhere, and turns the handle's I/O statuses into the integer codes the devices check. The
 * wholeReports_ flag, set by Open or Attach, decides both the time-outs Configure sets and how
 * Read reports what came. Configure stores the time-out that bounds each read on a report port;
 * before it runs, timeout_ is kNotConfigured, so the read limit falls to kReportWaitLimit. A
 * failed open, read or write keeps the system error in lastError_, while Configure's failures
 * leave it as it was.
 */
#include "instruments/serial_port.h"

#include <algorithm>

namespace ORV {

bool SerialPort::Open(const std::string& path) {
  int error = 0;
  auto handle = OS::SerialPortHandle::Open(path, error);
  if (!handle) {
    lastError_ = static_cast<std::uint32_t>(error);
    // A failed open also drops any handle that was open before, so IsOpen is false afterwards.
    handle_.reset();
    return false;
  }
  handle_ = std::move(handle);
  // An opened serial port is a blocking port, so a port attached earlier as a report port loses
  // that mode here.
  wholeReports_ = false;
  return true;
}

void SerialPort::Attach(std::unique_ptr<OS::PortHandle> handle, bool wholeReports) {
  handle_ = std::move(handle);
  wholeReports_ = wholeReports;
}

int SerialPort::Configure(std::uint32_t baud, std::int32_t timeout) {
  if (!handle_) return -1;
  // Example: a timeout of 0 or -5 becomes 500 ms, while 1250 stays 1250.
  const std::uint32_t ms = timeout > 0 ? static_cast<std::uint32_t>(timeout) : kDefaultTimeout;

  OS::LineSettings line;
  if (!handle_->GetLineSettings(line)) return -1;
  line.baud = baud;
  line.dataBits = 8;
  if (!handle_->SetLineSettings(line)) return -2;

  OS::PortTimeouts t;
  if (!handle_->GetTimeouts(t)) return -3;
  // This exact pair is the only case with a per-byte read time: reading 20 bytes may take up to
  // 200 + 10 * 20 = 400 ms in total, with 50 ms allowed between bytes.
  if (baud == 9600 && ms == 1250) {
    t.readInterval = 50;
    t.readTotalMultiplier = 10;
    t.readTotalConstant = 200;
  } else {
    // On a report port every time-out is 0, because Read and Write bound each call with waitLimit
    // instead.
    const std::uint32_t v = wholeReports_ ? 0 : ms;
    t.readInterval = v;
    t.readTotalConstant = v;
    t.writeTotalConstant = v;
    t.readTotalMultiplier = 0;
    t.writeTotalMultiplier = 0;
  }
  if (!handle_->SetTimeouts(t)) return -4;
  // timeout_ changes only once every setting was accepted, so a failed Configure keeps the
  // previous time-out.
  timeout_ = ms;
  return 0;
}

int SerialPort::Read(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& received) {
  return ReadReply(buffer, size, received, nullptr);
}

int SerialPort::ReadReply(std::uint8_t* buffer, std::uint32_t size, std::uint32_t& received,
                          const OS::ReplyComplete& complete) {
  if (!handle_) return -1;
  // Example: a time-out of 500 gives a limit of 500 ms, while 1250 or kNotConfigured gives 1000. A
  // blocking port passes -1 and relies on the time-outs Configure set.
  const int waitLimit = wholeReports_ ? static_cast<int>(std::min(timeout_, kReportWaitLimit)) : -1;
  std::size_t count = 0;
  const OS::IoStatus status = complete ? handle_->ReadReply(buffer, size, count, stop_, waitLimit, complete)
                                       : handle_->Read(buffer, size, count, stop_, waitLimit);
  switch (status) {
    case OS::IoStatus::Stopped:
      return -4;
    case OS::IoStatus::Failed:
      lastError_ = static_cast<std::uint32_t>(handle_->LastError());
      return -3;
    case OS::IoStatus::Ok:
      break;
  }
  // A blocking port returns 0 even when bytes came, so its caller must read the count from
  // received.
  if (!wholeReports_) {
    received = static_cast<std::uint32_t>(count);
    return 0;
  }
  // On a report port, received keeps the caller's value when nothing came.
  if (count == 0) return 0;
  received = static_cast<std::uint32_t>(count);
  return static_cast<int>(count);
}

int SerialPort::Write(const std::uint8_t* buffer, std::uint32_t size) {
  if (!handle_) return -1;
  // Report writes wait the full kReportWaitLimit rather than the configured time-out.
  const int waitLimit = wholeReports_ ? static_cast<int>(kReportWaitLimit) : -1;
  std::size_t written = 0;
  switch (handle_->Write(buffer, size, written, stop_, waitLimit)) {
    case OS::IoStatus::Stopped:
      return -4;
    case OS::IoStatus::Failed:
      lastError_ = static_cast<std::uint32_t>(handle_->LastError());
      return -2;
    case OS::IoStatus::Ok:
      break;
  }
  // A report port's write either completes or counts as abandoned.
  if (wholeReports_ && written < size) return -4;
  return static_cast<int>(written);
}

void SerialPort::Close() { handle_.reset(); }

}  // namespace ORV
