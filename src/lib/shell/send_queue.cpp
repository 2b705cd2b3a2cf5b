/*
 * Decides, for each pushed message, whether the owner delivers now, posts a delivery or sets a
 * timer. Two flags keep at most one posted and one timed delivery pending, and the time of the
 * last non-empty take starts the current frame.
 */
#include "shell/send_queue.hpp"

#include <algorithm>

namespace tarnwick::shell {

SendQueue::Action SendQueue::push(std::uint64_t load, std::string message, Delivery delivery,
                                  bool on_delivering_thread, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  queue_.emplace_back(load, std::move(message));
  const auto since = now - last_delivery_;
  if (delivery == Delivery::now || (since >= kFrame && !timer_set_)) {
    // Out at once, after whatever is still queued.
    if (on_delivering_thread) return {Action::flush};
    // A posted delivery already pending will take this message too.
    if (flush_posted_) return {};
    flush_posted_ = true;
    return {Action::post_flush};
  }
  // With whatever else arrives until the frame of the last delivery has passed.
  if (timer_set_ || flush_posted_) return {};
  timer_set_ = true;
  // Example: 5 ms after the last delivery, the timer is set for 11 ms, and never for less than 1
  // ms.
  auto after = std::chrono::ceil<std::chrono::milliseconds>(kFrame - since);
  return {Action::flush_later, std::max(after, std::chrono::milliseconds(1))};
}

void SendQueue::posted_flush_started() {
  std::lock_guard lock(mutex_);
  flush_posted_ = false;
}

void SendQueue::timed_flush_started() {
  std::lock_guard lock(mutex_);
  timer_set_ = false;
}

std::vector<std::pair<std::uint64_t, std::string>> SendQueue::take(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::uint64_t, std::string>> taken;
  taken.swap(queue_);
  // An empty take does not restart the frame.
  if (!taken.empty()) last_delivery_ = now;
  return taken;
}

std::vector<std::string> SendQueue::take_for(std::uint64_t load, Clock::time_point now) {
  std::vector<std::string> messages;
  // Messages for other loads are removed as well, not left queued.
  for (auto& [for_load, message] : take(now)) {
    if (for_load == load) messages.push_back(std::move(message));
  }
  return messages;
}

}  // namespace tarnwick::shell
