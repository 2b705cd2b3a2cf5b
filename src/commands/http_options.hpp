// Settings that every HTTP request of the native side takes, downloads and the HTTP plugin
// alike. Empty unless the program was started in automation mode (or the headless driver was
// given them): a test then serves public hosts from loopback servers with a CA of its own.
#pragma once

#include <curl/curl.h>

#include <string>
#include <vector>

namespace tarnwick {

struct HttpOptions {
  // libcurl's CONNECT_TO entries, "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT".
  std::vector<std::string> connect_to;
  // The file of CA certificates that replaces the system's; empty for the system's own.
  std::string ca_file;
};

// Sets the options once, at start-up, before any request is made.
void set_http_options(HttpOptions options);

// Applies them to a new easy handle.
void apply_http_options(CURL* curl);

}  // namespace tarnwick
