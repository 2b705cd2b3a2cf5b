// The messages on their way to one page, in order, and when they go out: answers at once,
// events that stream in at most once a frame, so that a stream of progress does not keep the
// page busy with deliveries while a lone answer waits for nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::shell {

class SendQueue {
 public:
  using Clock = std::chrono::steady_clock;
  // Events that arrive within this time of the last delivery wait for its end.
  static constexpr std::chrono::milliseconds kFrame{16};

  enum class Delivery { now, frame };

  // What the owner must arrange after a push so that the message goes out.
  struct Action {
    enum Kind {
      none,         // a delivery is already arranged that will take the message
      flush,        // deliver now (the push was made on the delivering thread)
      post_flush,   // have the delivering thread deliver at its next turn
      flush_later,  // have the delivering thread deliver after `after`
    } kind = none;
    std::chrono::milliseconds after{0};
  };

  // Queues one message for the page of load `load`. Thread-safe.
  Action push(std::uint64_t load, std::string message, Delivery delivery, bool on_delivering_thread,
              Clock::time_point now = Clock::now());
  // A posted or a timed delivery, arranged as an Action said, starts: a later push may arrange
  // another of its kind.
  void posted_flush_started();
  void timed_flush_started();
  // Takes every queued message, in order, as one delivery made at `now`.
  std::vector<std::pair<std::uint64_t, std::string>> take(Clock::time_point now = Clock::now());
  // The same, for the page of load `load`: the messages for a page replaced since are dropped.
  std::vector<std::string> take_for(std::uint64_t load, Clock::time_point now = Clock::now());

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::string>> queue_;  // (load, message) in order
  bool flush_posted_ = false;
  bool timer_set_ = false;
  Clock::time_point last_delivery_;
};

}  // namespace tarnwick::shell
