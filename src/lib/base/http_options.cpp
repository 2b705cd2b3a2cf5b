/*
 * Holds one process-wide set of HTTP options and the libcurl connect-to list built from them.
 * set_http_options replaces both, and apply_http_options and download_limits read them.
 */
#include "base/http_options.hpp"

namespace tarnwick {
namespace {

struct Applied {
  HttpOptions options;
  curl_slist* connect_to = nullptr;  // kept for the whole run: handles refer to it
};

Applied& applied() {
  // Never deleted, so the list stays valid for handles until the process exits.
  static Applied* const kApplied = new Applied();
  return *kApplied;
}

}  // namespace

void set_http_options(HttpOptions options) {
  Applied& a = applied();
  curl_slist_free_all(a.connect_to);
  a.connect_to = nullptr;
  for (const std::string& entry : options.connect_to) {
    a.connect_to = curl_slist_append(a.connect_to, entry.c_str());
  }
  a.options = std::move(options);
}

void apply_http_options(CURL* curl) {
  const Applied& a = applied();
  // With empty options nothing is set on the handle.
  if (a.connect_to) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, a.connect_to);
  if (!a.options.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, a.options.ca_file.c_str());
}

const DownloadLimits& download_limits() { return applied().options.limits; }

}  // namespace tarnwick
