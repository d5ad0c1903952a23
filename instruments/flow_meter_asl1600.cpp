/*
 * Drives the ASCII flow meter. Load runs OpenSerial with SetUp as its check: SetUp stops any
 * running stream, drains leftover bytes, reads the factor from the info text and starts the
 * stream. GetSample then reads raw stream bytes under the device lock and decodes the newest frame
 * with DecodeFlowStream and the stored factor. OnClose stops and resets a connected meter before
 * the base close runs.
 */
#include "instruments/flow_meter_asl1600.h"

#include <array>
#include <mutex>
#include <vector>

#include "core/base/event_log.h"
#include "platform/os/byte_order.h"
#include "platform/os/tick_source.h"

namespace ORV {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr std::uint8_t kMark = 0x7F;
constexpr std::string_view kFactorKey = "Factor:             ";  // 13 spaces follow the colon
constexpr std::uint32_t kPingWaitMs = 500;
constexpr std::uint32_t kStopWaitMs = 50;

}  // namespace

std::optional<std::int16_t> DecodeFlowStream(const std::uint8_t* data, std::size_t size, float factor) {
  // Fewer than 4 bytes cannot hold a frame, and a factor of 0 would be a division by zero.
  if (size < 4 || !(factor != 0.0f)) return std::nullopt;
  // p runs from size-4 down to 0; the post-decrement test avoids unsigned wrap-around. For size 6,
  // the windows start at 2, 1 and 0.
  for (std::size_t p = size - 4 + 1; p-- > 0;) {
    // In 7F 7F 7F 12 34, the window at p=1 is found first and gives 12 34; the window at p=0 would
    // be skipped anyway.
    if (data[p] != kMark || data[p + 1] != kMark || data[p + 2] == kMark) continue;
    const auto raw = Bytes::GetBE<std::int16_t>(data + p + 2);
    // The cast truncates toward zero. For example, raw 250 with factor 20 gives 12, while raw 150
    // gives 7, which is reported as 0.
    const int flow = static_cast<int>(static_cast<float>(raw) / factor);
    return static_cast<std::int16_t>((flow >= -9 && flow <= 9) ? 0 : flow);
  }
  return std::nullopt;
}

int ParseFlowFactor(std::string_view info) {
  const std::size_t at = info.find(kFactorKey);
  if (at == std::string_view::npos) return 0;
  std::string_view rest = info.substr(at + kFactorKey.size());
  bool negative = false;
  if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
    negative = rest.front() == '-';
    rest.remove_prefix(1);
  }
  int value = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // For example, "120" after the key gives 1, then 12, then 120, which exceeds 99 and returns 0.
    if (value > 99) return 0;  // also keeps long digit strings from overflowing
  }
  // A minus sign, no digits, or a value of 0 all give 0, which SetUp treats as failure.
  if (negative || value < 1) return 0;
  return value;
}

FlowMeterASL1600::FlowMeterASL1600() : AsciiCommands(*this, ',') {}

// Calls Close here so that this class's OnClose runs and stops and resets the meter.
FlowMeterASL1600::~FlowMeterASL1600() { Close(); }

float FlowMeterASL1600::Factor() const {
  Guard g(Lock());
  return factor_;
}

bool FlowMeterASL1600::OnLoad(const std::string& port) {
  const std::string failed = "FlowMeterASL1600::Load() - Failed connecting to ORV Flowmeter at port: " + port;
  // The set-up exchanges wait up to a second each; the stream is read with
  // the meter's own time-out once it runs.
  return OpenSerial(port, {.who = "FlowMeterASL1600",
                           .baud = kBaud,
                           .timeout = static_cast<std::int32_t>(ResolveTimeout(Timeout())),
                           .checkTimeout = kSetupTimeout,
                           .check = [this] { return SetUp(); },
                           .failed = failed});
}

bool FlowMeterASL1600::SetUp() {
  const std::uint8_t cr = kCommandEnd, stop = 's';
  if (!SendRawData(&cr, 1)) return false;
  Wait(kStopWaitMs);
  if (!SendRawData(&stop, 1)) return false;
  // Drain empties the stream bytes sent before the stop, so they are not taken as the query
  // replies.
  Drain();

  std::string reply;
  if (!Query(reply, "mod=F") || !Query(reply, "info")) return false;
  // The text read is whatever reply holds after the info query; a factor outside 1 to 99 fails the
  // load.
  const int factor = ParseFlowFactor(reply);
  if (factor == 0) return false;
  // factor_ changes only on a good parse and keeps its previous value otherwise, which starts at
  // 1.0.
  factor_ = static_cast<float>(factor);
  return Query(reply, "res=7") && Query(reply, "go");
}

void FlowMeterASL1600::Drain() {
  std::array<std::uint8_t, kReadSize> buffer{};
  const std::uint32_t start = OS::GetTickCount();
  // The drain stops at 16 reads, at 2000 ms, or at the first empty or failed read, whichever comes
  // first. Unsigned tick subtraction stays correct across a counter wrap.
  for (int i = 0; i < kMaxDrainReads && OS::GetTickCount() - start < kMaxDrainMs; ++i) {
    std::uint32_t received = 0;
    if (Port().Read(buffer.data(), kReadSize, received) < 0 || received == 0) return;
  }
}

bool FlowMeterASL1600::OnPing() {
  Wait(kPingWaitMs);
  std::string reply;
  if (!Query(reply, "ver")) return false;
  if (reply.find("ASL1600 20") != std::string::npos || reply.find("ASL1430") != std::string::npos) return true;
  LogError("FlowMeterASL1600::Ping() - Unknown reply (" + reply + ") from ORV Flow meter");
  return false;
}

void FlowMeterASL1600::OnClose() {
  // The goodbye is sent only to a connected meter, so a close after a failed check skips it.
  if (Port().IsOpen() && IsConnected()) {
    std::string reply;
    Query(reply, "s");
    Query(reply, "reset");
  }
  Device::OnClose();
}

std::optional<std::int16_t> FlowMeterASL1600::GetSample() {
  Guard g(Lock());
  if (!Port().IsOpen() || !IsConnected()) return std::nullopt;
  std::array<std::uint8_t, kSampleBufferSize> buffer{};
  std::size_t total = 0;
  // Reads until at least one frame's worth of bytes has arrived. Each read fills only the space
  // left in the 256-byte buffer.
  while (total < 4) {
    std::uint32_t received = 0;
    const int rc = Port().Read(buffer.data() + total, static_cast<std::uint32_t>(buffer.size() - total), received);
    // A read that brings nothing is a silent meter, not a reason to wait on.
    if (rc < 0 || received == 0) return std::nullopt;
    total += received;
  }
  // Bytes without an aligned 7F 7F pair give nothing, even when 4 or more bytes came.
  return DecodeFlowStream(buffer.data(), total, factor_);
}

}  // namespace ORV
