/*
 * Runs two kinds of loopback HTTP server for tests, each on its own thread. ScriptedServer owns a
 * raw listening socket on a port the kernel picks. Its thread polls, accepts one connection at a
 * time, reads up to the end of the request head, writes the scripted pieces with pauses between
 * them, and then closes the connection. The destructor's stop flag ends both the pause loop and
 * the accept loop. WebServer wraps an httplib server whose listen loop runs until stop(), and
 * http_head builds a response head for use in scripted pieces.
 */
#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tarnwick::testing {

ScriptedServer::ScriptedServer(std::vector<std::string> pieces, std::chrono::milliseconds pause)
    : pieces_(std::move(pieces)), pause_(pause) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The value-initialised address leaves sin_port at zero, so bind takes a free ephemeral port,
  // which getsockname then reads back.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The thread starts only after the socket is listening and the port is known, so serve never
  // polls an unbound descriptor.
  thread_ = std::thread([this] { serve(); });
}

ScriptedServer::~ScriptedServer() {
  // serve checks stop_ after each 50 ms poll and each 10 ms sleep, so join returns soon after
  // unless the thread is blocked in recv waiting for a request head.
  stop_ = true;
  thread_.join();
  ::close(listen_fd_);
}

std::string ScriptedServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void ScriptedServer::serve() {
  while (!stop_) {
    pollfd pfd{listen_fd_, POLLIN, 0};
    // The 50 ms timeout brings the loop back to its stop_ check while no client connects; timeouts
    // and poll errors just retry.
    if (::poll(&pfd, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The count goes up before anything is read, so connections() also counts clients that send
    // nothing.
    ++connections_;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Read the request head.
    std::string request;
    char buffer[4096];
    // Reading stops at the blank line that ends the head. Any request body is left unread, and a
    // closed or failing connection ends the loop with whatever arrived.
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // With the default 60 ms pause and three pieces, the pieces go out at about 0, 60 and 120 ms.
    // The first piece uses a zero pause.
    for (std::size_t i = 0; i < pieces_.size() && !stop_; ++i) {
      // In short steps, so that a long pause does not hold up the server's end.
      for (auto end = std::chrono::steady_clock::now() + (i > 0 ? pause_ : pause_.zero());
           !stop_ && std::chrono::steady_clock::now() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      // MSG_NOSIGNAL stops a client that has hung up from raising SIGPIPE in the test process;
      // send results are ignored.
      if (!stop_) ::send(fd, pieces_[i].data(), pieces_[i].size(), MSG_NOSIGNAL);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
  }
}

WebServer::WebServer() {
  port_ = server.bind_to_any_port("127.0.0.1");
  // The constructor then waits until the server reports that it is running, so a test can request
  // url() as soon as construction returns.
  thread_ = std::thread([this] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

WebServer::~WebServer() {
  // stop() makes listen_after_bind return, which lets the join complete.
  server.stop();
  thread_.join();
}

std::string WebServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void WebServer::serve(const std::string& path, std::string body) {
  // The body is moved into the handler, and every GET on that path answers with it as
  // octet-stream.
  server.Get(path, [body = std::move(body)](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
}

std::string http_head(int status, const std::string& reason, std::size_t length) {
  // For example, http_head(200, "OK", 5) gives "HTTP/1.1 200 OK\r\nContent-Length:
  // 5\r\nConnection: close\r\n\r\n".
  return "HTTP/1.1 " + std::to_string(status) + " " + reason +
         "\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace tarnwick::testing
