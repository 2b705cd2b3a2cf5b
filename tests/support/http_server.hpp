// Loopback HTTP servers for tests.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::testing {

// Answers every connection with the same scripted bytes: each piece is sent on its own,
// with a pause before the next, so the client receives the pieces as separate chunks.
// Closing after the last piece lets a test break a body off.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<std::string> pieces,
                          std::chrono::milliseconds pause = std::chrono::milliseconds(60));
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/file") const;
  int connections() const { return connections_; }

 private:
  void serve();

  std::vector<std::string> pieces_;
  std::chrono::milliseconds pause_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
};

// An httplib server on a free loopback port, running until it is destroyed.
class WebServer {
 public:
  WebServer();
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  std::string url(const std::string& path) const;
  // Answers GET `path` with `body`.
  void serve(const std::string& path, std::string body);

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

// A response head with a Content-Length.
std::string http_head(int status, const std::string& reason, std::size_t length);

}  // namespace tarnwick::testing
