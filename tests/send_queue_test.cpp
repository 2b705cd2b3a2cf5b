// When messages to the page go out: answers at once, events that stream in once a frame, and
// always in the order they were sent.
#include "shell/send_queue.hpp"

#include <gtest/gtest.h>

namespace tarnwick::shell {
namespace {

using namespace std::chrono_literals;
using Action = SendQueue::Action;
using Delivery = SendQueue::Delivery;

std::vector<std::string> messages(std::vector<std::pair<std::uint64_t, std::string>> taken) {
  std::vector<std::string> out;
  for (auto& [load, message] : taken) out.push_back(std::to_string(load) + ":" + message);
  return out;
}

TEST(SendQueue, AnswersGoOutAtOnce) {
  SendQueue queue;
  const auto t0 = SendQueue::Clock::now();
  // On the delivering thread the caller delivers at once, even right after a delivery.
  EXPECT_EQ(queue.push(1, "a", Delivery::now, true, t0).kind, Action::flush);
  EXPECT_EQ(messages(queue.take(t0)), (std::vector<std::string>{"1:a"}));
  EXPECT_EQ(queue.push(1, "b", Delivery::now, true, t0 + 1ms).kind, Action::flush);
  EXPECT_EQ(messages(queue.take(t0 + 1ms)), (std::vector<std::string>{"1:b"}));
  // From another thread one posted delivery takes everything queued until it runs.
  EXPECT_EQ(queue.push(1, "c", Delivery::now, false, t0 + 2ms).kind, Action::post_flush);
  EXPECT_EQ(queue.push(2, "d", Delivery::now, false, t0 + 2ms).kind, Action::none);
  queue.posted_flush_started();
  EXPECT_EQ(messages(queue.take(t0 + 3ms)), (std::vector<std::string>{"1:c", "2:d"}));
  EXPECT_EQ(queue.push(2, "e", Delivery::now, false, t0 + 3ms).kind, Action::post_flush);
}

TEST(SendQueue, EventsWaitForTheEndOfTheFrameAndAnAnswerTakesThemAlong) {
  SendQueue queue;
  const auto t0 = SendQueue::Clock::now();
  // The first event after a quiet time goes at once.
  EXPECT_EQ(queue.push(1, "e1", Delivery::frame, false, t0).kind, Action::post_flush);
  queue.posted_flush_started();
  EXPECT_EQ(messages(queue.take(t0)), (std::vector<std::string>{"1:e1"}));
  // Those that follow within the frame wait for its end, together.
  Action later = queue.push(1, "e2", Delivery::frame, false, t0 + 5ms);
  EXPECT_EQ(later.kind, Action::flush_later);
  EXPECT_EQ(later.after, 11ms);
  EXPECT_EQ(queue.push(1, "e3", Delivery::frame, false, t0 + 6ms).kind, Action::none);
  EXPECT_EQ(queue.push(1, "e4", Delivery::frame, true, t0 + 7ms).kind, Action::none);
  // An answer does not wait: it goes at once, after the events sent before it.
  EXPECT_EQ(queue.push(1, "answer", Delivery::now, false, t0 + 8ms).kind, Action::post_flush);
  EXPECT_EQ(queue.push(1, "e5", Delivery::frame, false, t0 + 8ms).kind, Action::none);
  queue.posted_flush_started();
  EXPECT_EQ(messages(queue.take(t0 + 9ms)),
            (std::vector<std::string>{"1:e2", "1:e3", "1:e4", "1:answer", "1:e5"}));
  // The timer set before still runs and finds what came since.
  EXPECT_EQ(queue.push(1, "e6", Delivery::frame, false, t0 + 10ms).kind, Action::none);
  queue.timed_flush_started();
  EXPECT_EQ(messages(queue.take(t0 + 16ms)), (std::vector<std::string>{"1:e6"}));
  // A frame after the last delivery an event goes at once again.
  EXPECT_EQ(queue.push(1, "e7", Delivery::frame, true, t0 + 32ms).kind, Action::flush);
  EXPECT_EQ(messages(queue.take(t0 + 32ms)), (std::vector<std::string>{"1:e7"}));
}

TEST(SendQueue, AnEventWaitsForASetTimerEvenAfterItsFrame) {
  SendQueue queue;
  const auto t0 = SendQueue::Clock::now();
  queue.push(1, "e1", Delivery::frame, true, t0);
  queue.take(t0);
  EXPECT_EQ(queue.push(1, "e2", Delivery::frame, false, t0 + 1ms).kind, Action::flush_later);
  // The main loop is late: the timer has not run yet, so a later event joins it.
  EXPECT_EQ(queue.push(1, "e3", Delivery::frame, false, t0 + 40ms).kind, Action::none);
  queue.timed_flush_started();
  EXPECT_EQ(messages(queue.take(t0 + 41ms)), (std::vector<std::string>{"1:e2", "1:e3"}));
}

TEST(SendQueue, APageGetsOnlyItsOwnMessages) {
  SendQueue queue;
  const auto t0 = SendQueue::Clock::now();
  queue.push(1, "old answer", Delivery::now, true, t0);
  queue.push(2, "answer", Delivery::now, true, t0);
  queue.push(1, "old event", Delivery::frame, true, t0);
  queue.push(2, "event", Delivery::frame, true, t0);
  EXPECT_EQ(queue.take_for(2, t0), (std::vector<std::string>{"answer", "event"}));
  EXPECT_EQ(queue.take_for(2, t0), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::shell
