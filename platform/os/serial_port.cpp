/*
 * Serial ports driven through non-blocking terminal descriptors: every wait happens in poll(),
 * never in read() or write(). StopEvent wraps an eventfd that WaitFor polls beside the port, so
 * Set from another thread ends a pending wait. Open takes the device with flock() and then
 * TIOCEXCL, and the destructor clears the flag again. Line settings go to and from termios through
 * the baud table. Read, ReadReply and Write each turn PortTimeouts and waitLimitMs into a
 * deadline, then alternate non-blocking transfers with WaitFor until the count is done, the
 * deadline passes, the stop event is set or the device fails.
 */
#include "platform/os/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <optional>

namespace ORV::OS {

using Clock = std::chrono::steady_clock;

// ---- StopEvent ----

StopEvent::StopEvent() { fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

// Closes only when eventfd() succeeded, since the constructor leaves -1 on failure.
StopEvent::~StopEvent() {
  if (fd_ >= 0) ::close(fd_);
}

// Without a descriptor Set does nothing, so IsSet stays false and no wait ever sees a stop.
void StopEvent::Set() {
  if (fd_ < 0) return;
  const std::uint64_t one = 1;
  // The counter only has to be non-zero; a full counter (EAGAIN) is set too.
  [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

// Reading an eventfd that is not in semaphore mode returns its counter to zero; EAGAIN on an
// already clear event is ignored.
void StopEvent::Reset() {
  if (fd_ < 0) return;
  std::uint64_t value = 0;
  [[maybe_unused]] ssize_t n = ::read(fd_, &value, sizeof value);
}

// A zero-timeout poll: the eventfd is readable exactly while its counter is non-zero.
bool StopEvent::IsSet() const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// ---- PortHandle defaults ----

bool PortHandle::GetLineSettings(LineSettings&) { return false; }
bool PortHandle::SetLineSettings(const LineSettings&) { return false; }
// Ignores `complete`, so a handle without its own ReadReply may take bytes that follow the reply.
IoStatus PortHandle::ReadReply(std::uint8_t* buffer, std::size_t size, std::size_t& received, const StopEvent* stop,
                               int waitLimitMs, const ReplyComplete&) {
  return Read(buffer, size, received, stop, waitLimitMs);
}

bool PortHandle::GetTimeouts(PortTimeouts&) { return false; }
bool PortHandle::SetTimeouts(const PortTimeouts&) { return false; }

// ---- helpers ----

namespace {

struct BaudEntry {
  std::uint32_t baud;
  speed_t speed;
};

// Maps baud numbers to termios speed constants; both lookups scan it, so a rate missing here is
// unknown in both directions.
constexpr BaudEntry kBauds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// A rate not in the table, such as 14400, gives nullopt, which SetLineSettings reports as EINVAL.
std::optional<speed_t> SpeedOf(std::uint32_t baud) {
  for (const auto& e : kBauds)
    if (e.baud == baud) return e.speed;
  return std::nullopt;
}

// A speed not in the table, such as B0, reads back as baud 0.
std::uint32_t BaudOf(speed_t speed) {
  for (const auto& e : kBauds)
    if (e.speed == speed) return e.baud;
  return 0;
}

Clock::time_point After(Clock::time_point from, std::uint64_t ms) { return from + std::chrono::milliseconds(ms); }

// Milliseconds until `deadline`, rounded up so a poll never wakes early.
int MsUntil(Clock::time_point deadline) {
  const auto left = deadline - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounding up: 1.2 ms left gives 2, so poll does not return at 1 ms and make the caller loop
  // again with 0.2 ms still left.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // poll() takes an int timeout, so very long waits are clamped.
  return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

enum class WaitResult { Ready, TimedOut, Stopped, Failed };

// Waits until fd shows `events`, the stop event is set or the deadline passes.
WaitResult WaitFor(int fd, short events, const StopEvent* stop, Clock::time_point deadline, short& revents,
                   int& error) {
  for (;;) {
    // With no stop event the second entry has fd -1, which poll() skips.
    pollfd fds[2] = {{fd, events, 0}, {stop ? stop->fd() : -1, POLLIN, 0}};
    const int rc = ::poll(fds, 2, MsUntil(deadline));
    if (rc < 0) {
      // A signal restarts the wait with the time left recomputed from the same deadline.
      if (errno == EINTR) continue;
      error = errno;
      return WaitResult::Failed;
    }
    // The stop is checked first, so a set event wins even when the port is ready too.
    if (fds[1].revents & POLLIN) return WaitResult::Stopped;
    // Events only on the stop entry, or an early return, loop again until the deadline has really
    // passed.
    if (rc == 0 || fds[0].revents == 0) {
      if (Clock::now() >= deadline) return WaitResult::TimedOut;
      continue;
    }
    revents = fds[0].revents;
    // POLLNVAL means the descriptor is not open; POLLERR and POLLHUP count as Ready so that the
    // following read or write reports the failure.
    if (revents & POLLNVAL) {
      error = EBADF;
      return WaitResult::Failed;
    }
    return WaitResult::Ready;
  }
}

}  // namespace

// ---- SerialPortHandle ----

std::unique_ptr<SerialPortHandle> SerialPortHandle::Open(const std::string& path, int& error) {
  error = 0;
  // O_NOCTTY keeps the device from becoming the controlling terminal; O_NONBLOCK keeps open() from
  // waiting for carrier and every later read and write from blocking.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  if (!::isatty(fd)) {
    error = ENOTTY;
    ::close(fd);
    return nullptr;
  }
  // TIOCEXCL does not stop root, so the lock is what makes the port ours.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere is reported as EBUSY; other flock() errors pass through.
    error = errno == EWOULDBLOCK ? EBUSY : errno;
    ::close(fd);
    return nullptr;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    error = errno;
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<SerialPortHandle>(new SerialPortHandle(fd));
}

SerialPortHandle::~SerialPortHandle() {
  if (fd_ < 0) return;
  // The exclusive flag belongs to the terminal, not to this descriptor: clear
  // it, or the port stays closed to others while anyone else has it open.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

bool SerialPortHandle::GetLineSettings(LineSettings& settings) {
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    error_ = errno;
    return false;
  }
  // Only the output speed is read back; SetLineSettings always sets both directions alike.
  settings.baud = BaudOf(::cfgetospeed(&t));
  // CS8 and any other size value fall into the default, 8 data bits.
  switch (t.c_cflag & CSIZE) {
    case CS5:
      settings.dataBits = 5;
      break;
    case CS6:
      settings.dataBits = 6;
      break;
    case CS7:
      settings.dataBits = 7;
      break;
    default:
      settings.dataBits = 8;
      break;
  }
  settings.parity = !(t.c_cflag & PARENB) ? Parity::None : (t.c_cflag & PARODD) ? Parity::Odd : Parity::Even;
  settings.stopBits = (t.c_cflag & CSTOPB) ? 2 : 1;
  settings.rtsCts = (t.c_cflag & CRTSCTS) != 0;
  return true;
}

bool SerialPortHandle::SetLineSettings(const LineSettings& settings) {
  const auto speed = SpeedOf(settings.baud);
  // Checking first keeps kSizes indexed within 0 to 3 below and leaves the terminal unchanged on
  // bad input.
  if (!speed || settings.dataBits < 5 || settings.dataBits > 8 || (settings.stopBits != 1 && settings.stopBits != 2)) {
    error_ = EINVAL;
    return false;
  }
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    error_ = errno;
    return false;
  }
  ::cfmakeraw(&t);
  // Clears all three software flow-control flags, whatever cfmakeraw left set.
  t.c_iflag &= ~(IXON | IXOFF | IXANY);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // Data bits 7 pick kSizes[2], CS7; CLOCAL ignores modem lines and CREAD turns the receiver on.
  t.c_cflag |= kSizes[settings.dataBits - 5] | CLOCAL | CREAD;
  if (settings.parity != Parity::None) t.c_cflag |= PARENB;
  if (settings.parity == Parity::Odd) t.c_cflag |= PARODD;
  if (settings.stopBits == 2) t.c_cflag |= CSTOPB;
  if (settings.rtsCts) t.c_cflag |= CRTSCTS;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::cfsetispeed(&t, *speed) != 0 || ::cfsetospeed(&t, *speed) != 0 || ::tcsetattr(fd_, TCSANOW, &t) != 0) {
    error_ = errno;
    return false;
  }
  return true;
}

bool SerialPortHandle::GetTimeouts(PortTimeouts& timeouts) {
  timeouts = timeouts_;
  return true;
}

// Time-outs live only in the handle and are applied by Read and Write; termios is not touched.
bool SerialPortHandle::SetTimeouts(const PortTimeouts& timeouts) {
  timeouts_ = timeouts;
  return true;
}

// No completion test, so bytes are read in chunks up to the space left.
IoStatus SerialPortHandle::Read(std::uint8_t* buffer, std::size_t size, std::size_t& received, const StopEvent* stop,
                                int waitLimitMs) {
  return ReadReply(buffer, size, received, stop, waitLimitMs, nullptr);
}

IoStatus SerialPortHandle::ReadReply(std::uint8_t* buffer, std::size_t size, std::size_t& received,
                                     const StopEvent* stop, int waitLimitMs, const ReplyComplete& complete) {
  received = 0;
  const Clock::time_point start = Clock::now();
  const PortTimeouts& t = timeouts_;

  Clock::time_point deadline;
  // Computed in 64 bits so that large multipliers cannot overflow: multiplier 10, 100 bytes and
  // constant 50 give 1050 ms.
  const std::uint64_t totalMs = std::uint64_t{t.readTotalMultiplier} * size + t.readTotalConstant;
  // Return-at-once: the deadline is the start, so WaitFor polls with 0 and only bytes already
  // buffered are taken.
  if (t.readInterval == PortTimeouts::kReturnAtOnce && totalMs == 0)
    deadline = start;
  else
    deadline = After(start, totalMs > 0 ? totalMs : kUnboundedWaitLimitMs);
  // waitLimitMs can only shorten the deadline, never lengthen it.
  if (waitLimitMs >= 0) deadline = std::min(deadline, After(start, static_cast<std::uint64_t>(waitLimitMs)));
  const bool intervalLimit = t.readInterval != 0 && t.readInterval != PortTimeouts::kReturnAtOnce;

  Clock::time_point lastByte = start;
  while (received < size) {
    Clock::time_point until = deadline;
    // The interval counts from the last byte and only after the first: readInterval 20 with a byte
    // at 100 ms ends the wait at 120 ms unless the deadline is earlier.
    if (received > 0 && intervalLimit) until = std::min(until, After(lastByte, t.readInterval));
    short revents = 0;
    // Even a read that may not wait takes what is already buffered.
    const WaitResult w = WaitFor(fd_, POLLIN, stop, until, revents, error_);
    if (w == WaitResult::Stopped) return IoStatus::Stopped;
    if (w == WaitResult::Failed) return IoStatus::Failed;
    // A time-out is not an error: Ok with the bytes that arrived.
    if (w == WaitResult::TimedOut) break;

    // With a reply's end to watch for, a byte at a time: what follows the
    // reply stays for the next read.
    const ssize_t n = ::read(fd_, buffer + received, complete ? 1 : size - received);
    if (n > 0) {
      received += static_cast<std::size_t>(n);
      lastByte = Clock::now();
      if (complete && complete(buffer, received)) break;
    } else if (n == 0) {
      error_ = EIO;  // the other end hung up
      return IoStatus::Failed;
    } else if (errno != EAGAIN && errno != EINTR) {
      error_ = errno;
      return IoStatus::Failed;
    }
  }
  return IoStatus::Ok;
}

IoStatus SerialPortHandle::Write(const std::uint8_t* data, std::size_t size, std::size_t& written,
                                 const StopEvent* stop, int waitLimitMs) {
  written = 0;
  const Clock::time_point start = Clock::now();
  const std::uint64_t totalMs = std::uint64_t{timeouts_.writeTotalMultiplier} * size + timeouts_.writeTotalConstant;
  // Writes have no return-at-once case; no total limit means kUnboundedWaitLimitMs.
  Clock::time_point deadline = After(start, totalMs > 0 ? totalMs : kUnboundedWaitLimitMs);
  if (waitLimitMs >= 0) deadline = std::min(deadline, After(start, static_cast<std::uint64_t>(waitLimitMs)));

  // The loop polls the stop event only when a write blocks, so a stop set beforehand is caught
  // here.
  if (stop && stop->IsSet()) return IoStatus::Stopped;
  while (written < size) {
    // Writes first and waits only when the device takes no more (EAGAIN).
    const ssize_t n = ::write(fd_, data + written, size - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      error_ = errno;
      return IoStatus::Failed;
    }
    short revents = 0;
    const WaitResult w = WaitFor(fd_, POLLOUT, stop, deadline, revents, error_);
    if (w == WaitResult::Stopped) return IoStatus::Stopped;
    if (w == WaitResult::Failed) return IoStatus::Failed;
    // As for reads, a time-out returns Ok with the partial count in `written`.
    if (w == WaitResult::TimedOut) break;
  }
  return IoStatus::Ok;
}

}  // namespace ORV::OS
