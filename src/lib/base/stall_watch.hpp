// The one time limit of a transfer, downloads and the HTTP plugin alike: it ends when nothing
// has arrived for the stall time, however slowly the body moves otherwise.
#pragma once

#include <chrono>
#include <string>

namespace tarnwick {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  explicit StallWatch(std::chrono::milliseconds stall_time) : stall_time_(stall_time) {}

  // Something arrived (or the transfer did work of its own that is no wait on the server).
  void arrived() { last_arrival_ = Clock::now(); }
  bool stalled() const { return Clock::now() - last_arrival_ >= stall_time_; }
  std::chrono::milliseconds stall_time() const { return stall_time_; }

 private:
  std::chrono::milliseconds stall_time_;
  Clock::time_point last_arrival_ = Clock::now();
};

// The stall time as the error texts write it: whole seconds when it is that, else milliseconds.
inline std::string stall_span(std::chrono::milliseconds stall_time) {
  const auto ms = stall_time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace tarnwick
