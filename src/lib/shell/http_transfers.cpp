/*
 * Callers on any thread hand transfers to one process-wide Transfers object; its mutex-guarded
 * incoming list is the only state they share with its thread. Each pass of the thread's loop moves
 * that list into the thread's own map, keyed by easy handle. It lets libcurl advance them all,
 * then ends those libcurl reports complete or whose bound has fired. Finally it sleeps in the poll
 * until a socket is ready, a second passes or wake() interrupts it.
 */
#include "shell/http_transfers.hpp"

#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace tarnwick::shell {
namespace {

// How long the thread waits on its sockets at most before it asks the bounds again.
constexpr int kPollMs = 1000;

class Transfers {
 public:
  // The comma operator runs curl_global_init before the multi handle is made. The detached thread
  // keeps `this`, which stays valid because the only instance is never destroyed.
  Transfers() : multi_((curl_global_init(CURL_GLOBAL_DEFAULT), curl_multi_init())) {
    std::thread([this] { run(); }).detach();
  }

  void start(std::unique_ptr<HttpTransfer> transfer) {
    {
      std::lock_guard lock(mutex_);
      incoming_.push_back(std::move(transfer));
    }
    // Called once the lock is released. The wakeup cuts the thread's poll short, so the new
    // transfer is added now rather than up to a second later.
    wake();
  }

  void wake() { curl_multi_wakeup(multi_); }

 private:
  void run() {
    for (;;) {
      std::vector<std::unique_ptr<HttpTransfer>> incoming;
      {
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
      }
      for (auto& transfer : incoming) {
        CURL* handle = transfer->handle();
        if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
          transfer->done(CURLE_FAILED_INIT, std::nullopt);
          continue;
        }
        active_.emplace(handle, std::move(transfer));
      }
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) finish(message->easy_handle, message->data.result, {});
      }
      // Bounds are gathered first because finish erases from active_, which would break the loop
      // over it.
      std::vector<std::pair<CURL*, std::string>> bounded;
      for (auto& [handle, transfer] : active_) {
        if (auto bound = transfer->ended_by()) bounded.emplace_back(handle, std::move(*bound));
      }
      for (auto& [handle, bound] : bounded) finish(handle, CURLE_ABORTED_BY_CALLBACK, bound);
      curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
  }

  void finish(CURL* handle, CURLcode result, std::optional<std::string> bound) {
    auto it = active_.find(handle);
    if (it == active_.end()) return;
    std::unique_ptr<HttpTransfer> transfer = std::move(it->second);
    active_.erase(it);
    curl_multi_remove_handle(multi_, handle);
    try {
      transfer->done(result, std::move(bound));
    } catch (...) {
      // A transfer whose end throws ends alone; a request it held is answered as it goes.
    }
  }

  CURLM* const multi_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<HttpTransfer>> incoming_;
  std::map<CURL*, std::unique_ptr<HttpTransfer>> active_;  // the thread's own
};

Transfers& transfers() {
  // Never destroyed: the process ends without stopping the thread.
  static Transfers* const kTransfers = new Transfers();
  return *kTransfers;
}

}  // namespace

void start_http_transfer(std::unique_ptr<HttpTransfer> transfer) {
  transfers().start(std::move(transfer));
}

void wake_http_transfers() { transfers().wake(); }

}  // namespace tarnwick::shell
