// One streamed HTTP GET, as the two download commands make it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

// Receives the response of a successful status, head first, then each body chunk as it
// arrives. An error from either ends the download with that text.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // `length` is the announced Content-Length, or 0 when none is announced.
  virtual std::expected<void, std::string> on_head(std::uint64_t length) = 0;
  virtual std::expected<void, std::string> on_chunk(std::span<const std::byte> chunk) = 0;
};

// GETs `url` exactly as given with a new client: redirects followed (at most 10), the proxy
// the environment names, http and https only. A status outside 200-299 ends it with
// "Download failed with status: ..." before the sink hears anything. It fails when nothing has
// arrived for the stall time of download_limits(), or when a stall time brings less than its
// low-speed amount.
std::expected<void, std::string> http_get(const std::string& url, HttpSink& sink);

// The standard reason phrase of a status code, or "<unknown status code>".
std::string_view status_reason(long status);

// Whole percent of `received` out of `length` (length > 0), computed in double precision.
std::uint32_t progress_percent(std::uint64_t received, std::uint64_t length);

}  // namespace tarnwick
