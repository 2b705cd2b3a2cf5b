// The command line of automation mode and of the headless driver, and the HTTP options it sets:
// public hosts served from a loopback TLS server with a CA made by the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "app/options.hpp"
#include "commands/state_store.hpp"
#include "test_ca.hpp"
#include "test_support.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

std::expected<ProgramOptions, std::string> program(std::vector<std::string_view> args) {
  return read_program_options(args);
}

TEST(ProgramOptions, WithoutAutomationNothingIsRead) {
  // Without "--automation" nothing else is read, not even a missing file, an unknown option, an
  // option lacking its value, or "automation" without dashes.
  for (auto args : std::vector<std::vector<std::string_view>>{
           {}, {"--cacert", "/no/such/file"}, {"--bogus"}, {"--connect-to"}, {"automation"}}) {
    auto options = program(args);
    ASSERT_TRUE(options) << options.error();
    EXPECT_FALSE(options->automation);
    EXPECT_TRUE(options->http.connect_to.empty());
    EXPECT_TRUE(options->http.ca_file.empty());
  }
}

TEST(ProgramOptions, AutomationReadsEveryArgument) {
  TempHome home;
  const std::string ca = (home.root() / "ca.crt").string();
  std::ofstream(ca) << "x";
  // Both the "--opt value" and "--opt=value" forms are read, and --connect-to may repeat and keeps
  // its order; "::[::1]:8080" is accepted, with an empty HOST and PORT and a bracketed IPv6
  // target.
  auto options = program({"--automation", "--connect-to", "github.com:443:127.0.0.1:4443",
                          "--connect-to=::[::1]:8080", "--cacert=" + ca});
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->automation);
  EXPECT_EQ(options->http.connect_to,
            (std::vector<std::string>{"github.com:443:127.0.0.1:4443", "::[::1]:8080"}));
  EXPECT_EQ(options->http.ca_file, ca);

  // The --cacert file is checked even when the option comes before "--automation"; --cacert may
  // appear once, and a port above 65535, a non-numeric port or a value with three fields is
  // rejected.
  const std::pair<std::vector<std::string_view>, std::string> wrong[] = {
      {{"--automation", "--bogus"}, "unknown option \"--bogus\""},
      {{"--cacert", "a", "--automation"}, "--cacert \"a\" is not a readable file"},
      {{"--automation", "--cacert", ca, "--cacert", ca}, "option --cacert is given more than once"},
      {{"--automation", "--connect-to"}, "option --connect-to needs a value"},
      {{"--automation", "--connect-to", "a:1:b"},
       "--connect-to \"a:1:b\" is not HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"},
      {{"--automation", "--connect-to", "a:1:b:70000"},
       "--connect-to \"a:1:b:70000\" is not HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"},
      {{"--automation", "--connect-to=a:x:b:1"},
       "--connect-to \"a:x:b:1\" is not HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT"},
  };
  for (const auto& [args, error] : wrong) {
    auto read = program(args);
    ASSERT_FALSE(read) << error;
    EXPECT_EQ(read.error(), error);
  }
}

TEST(ProgramOptions, TheDriverTakesOnlyTheHttpOptions) {
  std::vector<std::string_view> args = {"--connect-to", "a:1:b:2"};
  // The driver's reader knows only the HTTP options, so "--automation" is unknown to it.
  auto http = read_http_options(args);
  ASSERT_TRUE(http) << http.error();
  EXPECT_EQ(http->connect_to, (std::vector<std::string>{"a:1:b:2"}));
  args = {"--automation"};
  EXPECT_EQ(read_http_options(args).error(), "unknown option \"--automation\"");
}

// A bad option ends the program and the driver with 2 and one line naming it.
TEST(ProgramOptions, BadOptionEndsWithTwo) {
  // Runs the built program and driver through the shell with stderr joined to stdout; each must
  // print only the one line, headed by its own name, and exit with 2. The driver gets /dev/null as
  // its input.
  const std::pair<std::string, std::string> cases[] = {
      {std::string(TARNWICK_PROGRAM_PATH) + " --automation --cacert /no/such/file",
       "tarnwick: --cacert \"/no/such/file\" is not a readable file\n"},
      {std::string(TARNWICK_BRIDGE_PATH) + " --connect-to x </dev/null",
       "tarnwick-bridge: --connect-to \"x\" is not HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT\n"},
  };
  for (const auto& [command, line] : cases) {
    FILE* out = ::popen((command + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string text;
    char chunk[512];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, out)) text.append(chunk, n);
    // pclose gives the wait status, read with WIFEXITED and WEXITSTATUS.
    int status = ::pclose(out);
    EXPECT_EQ(text, line);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << command;
  }
}

// Answers every request on a loopback port over TLS with the request's path as its body.
class TlsEchoServer {
 public:
  explicit TlsEchoServer(const TestCa& ca) : ctx_(SSL_CTX_new(TLS_server_method())) {
    // A failure to load TestCa's certificate chain or key throws before any socket or thread
    // exists.
    if (SSL_CTX_use_certificate_chain_file(ctx_, ca.cert().c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, ca.key().c_str(), SSL_FILETYPE_PEM) != 1) {
      throw std::runtime_error("cannot load the server certificate");
    }
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so bind picks a free loopback port, which getsockname then
    // reads back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_, 8) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("cannot listen");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts only after listen_ and port_ are set.
    thread_ = std::thread([this] { serve(); });
  }
  ~TlsEchoServer() {
    // stop_ is set first, then shutdown makes a blocked accept4 fail, so the loop sees stop_ and
    // ends; join comes before close so the thread never touches a closed descriptor.
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
    SSL_CTX_free(ctx_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    while (!stop_) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept loops back; after shutdown that is where stop_ is seen.
      if (fd < 0) continue;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && SSL_read(ssl, &c, 1) == 1) head += c;
        // From "GET /repos/x HTTP/1.1" this takes the text between the first two spaces,
        // "/repos/x", the path without the host.
        std::size_t start = head.find(' ') + 1;
        std::string body = head.substr(start, head.find(' ', start) - start);
        // Content-Length and "Connection: close" let the client know the answer is whole before
        // the connection shuts.
        std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                             "\r\nConnection: close\r\n\r\n" + body;
        SSL_write(ssl, answer.data(), int(answer.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }

  SSL_CTX* ctx_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// GETs `url` through the HTTP plugin: the body, or the error of the step that failed.
std::string fetch(Bridge& bridge, const std::string& url) {
  // Three plugin calls: fetch gives a resource id, fetch_send sends the request and gives the
  // response's id, and fetch_read_body gives the body's bytes; only one body read is made.
  json rid =
      bridge.call("plugin:http|fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
  if (!rid.contains("ok")) return "refused: " + rid.dump();
  json sent = bridge.call("plugin:http|fetch_send", {{"rid", rid["ok"]}});
  if (!sent.contains("ok")) return "failed: " + sent["err"].get<std::string>();
  json piece = bridge.call("plugin:http|fetch_read_body", {{"rid", sent["ok"]["rid"]}});
  std::string body;
  // Each byte comes back as a JSON number and is turned into a char again.
  for (const json& b : piece["ok"]["data"]) body.push_back(char(b.get<int>()));
  return body;
}

TEST(HttpOptions, ReachEveryRequestOfTheNativeSide) {
  TempHome home;
  TestCa ca(home.root() / "ca");
  TlsEchoServer server(ca);
  AppState state = default_app_state();
  state.profiles.push_back(Profile{"p1", "One", {}});
  // A saved state holding profile p1 gives the download a profile to write into.
  ASSERT_TRUE(save_state(home.app_dir(), state));
  const std::string port = std::to_string(server.port());

  // api.github.com on port 443 and github.com with an empty port are both sent to the loopback
  // server, and --cacert makes the test CA trusted for both.
  Bridge bridge({"--connect-to", "api.github.com:443:127.0.0.1:" + port, "--connect-to",
                 "github.com::127.0.0.1:" + port, "--cacert", ca.ca().string()});
  // The HTTP plugin and a download both reach the loopback server and trust its CA.
  EXPECT_EQ(fetch(bridge, "https://api.github.com/repos/x/releases"), "/repos/x/releases");
  json mod = {{"name", "M"}, {"version", "1.0"}, {"hash", "h1"}, {"file_name", "m.dll"}};
  json answer = bridge.call("download_mod_to_profile", {{"profileId", "p1"},
                                                        {"url", "https://github.com/a/m.dll"},
                                                        {"fileName", "m.dll"},
                                                        {"modRef", mod}});
  EXPECT_TRUE(answer.contains("ok")) << answer;
  // The echo server answers with the request's path, so m.dll holds "/a/m.dll", which shows the
  // download went through the mapping and the trusted CA.
  EXPECT_EQ(snapshot(home.app_dir() / "profiles" / "p1" / "Mods"), (Tree{{"m.dll", "/a/m.dll"}}));
  EXPECT_EQ(bridge.finish(), 0);

  // Without the CA the same server is not trusted.
  Bridge untrusting({"--connect-to", "api.github.com:443:127.0.0.1:" + port});
  // rfind(..., 0) == 0 tests the prefix: "failed: " means fetch accepted the request and only the
  // TLS send failed.
  EXPECT_EQ(fetch(untrusting, "https://api.github.com/x").rfind("failed: ", 0), 0u);
  EXPECT_EQ(untrusting.finish(), 0);
}

}  // namespace
}  // namespace tarnwick::testing
