// Settings that every HTTP request of the native side takes, downloads and the HTTP plugin
// alike. Empty unless the program was started in automation mode (or the headless driver was
// given them): a test then serves public hosts from loopback servers with a CA of its own.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// A download that receives nothing for this long fails; a slow body that keeps moving never does.
inline constexpr std::chrono::milliseconds kDownloadStallTime = std::chrono::seconds(60);
// A transfer that moves less than this in one stall time (60 s) fails as well: about 270
// bytes a second, a twentieth of a dial-up modem's pace, so a slow but real connection always
// passes, while a server that sends a byte now and then to stay under the stall time does not.
inline constexpr std::uint64_t kDownloadLowSpeedBytes = 16 * 1024;
// A download fails when writing it would leave less than this free on the disk it goes to.
inline constexpr std::uint64_t kDownloadMinFreeSpace = std::uint64_t{64} << 20;

// The bounds of the two downloads. The program always keeps the values above; tests shorten
// them so that a stalled or disk-filling body is seen in a moment.
struct DownloadLimits {
  std::chrono::milliseconds stall_time = kDownloadStallTime;
  std::uint64_t min_free_space = kDownloadMinFreeSpace;
  std::uint64_t low_speed_bytes = kDownloadLowSpeedBytes;
};

struct HttpOptions {
  // libcurl's CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT".
  std::vector<std::string> connect_to;
  // The file of CA certificates that replaces the system's; empty for the system's own.
  std::string ca_file;
  DownloadLimits limits;
};

// Sets the options once, at start-up, before any request is made.
void set_http_options(HttpOptions options);

// Applies them to a new easy handle.
void apply_http_options(CURL* curl);

// The bounds that downloads keep.
const DownloadLimits& download_limits();

}  // namespace tarnwick
