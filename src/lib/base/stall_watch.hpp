// The time limits of a transfer, downloads and the HTTP plugin alike: it ends when nothing has
// arrived for the stall time, and when, once something has arrived, a whole stall time passes
// in which less than the low-speed amount came. A slow body that keeps moving at a real
// connection's pace meets neither.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tarnwick {

class StallWatch {
 public:
  using Clock = std::chrono::steady_clock;

  // `low_speed_bytes` 0 leaves out the low-speed rule.
  explicit StallWatch(std::chrono::milliseconds stall_time, std::uint64_t low_speed_bytes = 0)
      : stall_time_(stall_time), low_speed_bytes_(low_speed_bytes) {}

  // `bytes` arrived (0: the transfer did work of its own that is no wait on the server).
  void arrived(std::uint64_t bytes = 0) {
    last_arrival_ = Clock::now();
    if (!moving_) {
      moving_ = true;
      span_start_ = last_arrival_;
    }
    span_bytes_ += bytes;
  }
  bool stalled() const { return Clock::now() - last_arrival_ >= stall_time_; }

  // Whether the span that has ended brought less than the low-speed amount; a span that
  // brought enough makes way for the next one. The first span starts at the first arrival.
  // A transfer that has gone silent for half a span is left to the stall rule, which names
  // it better; should something arrive first, the span that was too slow ends it then.
  bool too_slow() {
    if (low_speed_bytes_ == 0 || !moving_) return false;
    const Clock::time_point now = Clock::now();
    if (now - span_start_ < stall_time_) return false;
    if (span_bytes_ < low_speed_bytes_) return now - last_arrival_ < stall_time_ / 2;
    span_start_ = now;
    span_bytes_ = 0;
    return false;
  }

  std::chrono::milliseconds stall_time() const { return stall_time_; }
  std::uint64_t low_speed_bytes() const { return low_speed_bytes_; }

 private:
  std::chrono::milliseconds stall_time_;
  std::uint64_t low_speed_bytes_;
  Clock::time_point last_arrival_ = Clock::now();
  bool moving_ = false;
  Clock::time_point span_start_;
  std::uint64_t span_bytes_ = 0;
};

// The stall time as the error texts write it: whole seconds when it is that, else milliseconds.
inline std::string stall_span(std::chrono::milliseconds stall_time) {
  const auto ms = stall_time.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// An amount as the error texts write it: whole KiB when it is that, else bytes.
inline std::string low_speed_amount(std::uint64_t bytes) {
  return bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                           : std::to_string(bytes) + " bytes";
}

}  // namespace tarnwick
