#pragma once
// The serial ports that devices are checking while they load side by side.
// Several instruments can sit behind USB serial converters of one product
// (a microscope and the binary flow meter both take the converters whose
// serial numbers begin "FT"), so two devices loading at the same time may
// both try one port. A device that asks for a port another device is
// checking waits until that check is over: the port is then free (the check
// failed) or held open by the other device, whose open is exclusive. Which
// device gets the port no longer depends on which thread ran first.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ORV {

class PortProbes {
 public:
  // Marks `port` as being checked by the holder until the hold goes; waits
  // first while another hold on it lasts.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    friend class PortProbes;
    Hold(PortProbes* probes, std::string port) : probes_(probes), port_(std::move(port)) {}
    PortProbes* probes_ = nullptr;
    std::string port_;
  };

  Hold Probe(const std::string& port);

 private:
  void Release(const std::string& port);

  std::mutex mutex_;
  std::condition_variable released_;
  std::set<std::string> probing_;
};

}  // namespace ORV
