// The HTTP plugin's transfers, all carried out by one thread that drives them together, so
// that any number of requests waiting on servers costs one thread and a socket each, and a
// request that waits holds up no other. The thread starts with the first transfer and stays
// for the process's life (one that ended while the process exits would race the TLS library's
// clean-up with the end of the process).
#pragma once

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace tarnwick::shell {

// One transfer: an easy handle that its owner has set up, and what ends it.
class HttpTransfer {
 public:
  virtual ~HttpTransfer() = default;
  virtual CURL* handle() = 0;
  // A bound that ends the transfer now (its text), or none; asked at least once a second and
  // at once after wake().
  virtual std::optional<std::string> ended_by() = 0;
  // Called once, on the transfers' thread, after the handle has left the thread's care:
  // with libcurl's result, or with the text of the bound that ended it. It may start further
  // transfers.
  virtual void done(CURLcode result, std::optional<std::string> bound) = 0;
};

// Hands `transfer` to the transfers' thread.
void start_http_transfer(std::unique_ptr<HttpTransfer> transfer);

// Makes the thread ask every transfer's ended_by() now (after a cancel).
void wake_http_transfers();

}  // namespace tarnwick::shell
