// The HTTP plugin's requests through the driver, against a loopback TLS server for the
// code-hosting hosts: they hold up no command, end at once when cancelled and after their
// time limit in all, leave no thread or descriptor behind, hold a bounded body and refuse
// headers that would split; downloads never go from HTTPS to plain HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "commands/state_store.hpp"
#include "http_server.hpp"
#include "test_ca.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kApi = "https://api.github.com";
const std::string kRelease = kApi + "/repos/x/releases/latest";

// The code-hosting hosts over TLS: "/hang" holds its answer until released (or the server
// stops), "/endless" sends a body without end, "/sized/N" N bytes, "/to-plain" redirects to
// `plain_target`.
class TlsHosts {
 public:
  explicit TlsHosts(const fs::path& dir)
      : ca_(dir), server_(ca_.cert().c_str(), ca_.key().c_str()) {
    server_.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      ++hanging_;
      while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      res.set_content("late", "text/plain");
    });
    server_.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        static const std::string piece(64 * 1024, 'x');
        return sink.write(piece.data(), piece.size());
      });
    });
    server_.Get(R"(/sized/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 's'), "text/plain");
    });
    // One byte now and then for as long as the client listens; `open` counts the queries the
    // host holds open.
    server_.Get(R"(/drip/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      const auto every = std::chrono::milliseconds(std::stoi(req.matches[1]));
      res.set_chunked_content_provider(
          "text/plain", [this, every](std::size_t, httplib::DataSink& sink) {
            ++open_;
            ++dripped_;
            bool alive = sink.write("x", 1);
            for (auto end = std::chrono::steady_clock::now() + every;
                 alive && !released_ && std::chrono::steady_clock::now() < end;) {
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            --open_;
            return alive && !released_;
          });
    });
    server_.Get(R"(/to-plain/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect(plain_target + "/" + std::string(req.matches[1]));
    });
    server_.new_task_queue = [] { return new httplib::ThreadPool(128); };
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~TlsHosts() {
    released_ = true;
    server_.stop();
    thread_.join();
  }

  std::vector<std::string> bridge_args() const {
    const std::string to = "127.0.0.1:" + std::to_string(port_);
    return {"--connect-to", "api.github.com:443:" + to, "--connect-to", "github.com:443:" + to,
            "--cacert",     ca_.ca().string()};
  }
  void release() { released_ = true; }
  int hanging() const { return hanging_; }
  int open() const { return open_; }
  int dripped() const { return dripped_; }

  std::string plain_target;

 private:
  TestCa ca_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::atomic<bool> released_{false};
  std::atomic<int> hanging_{0};
  std::atomic<int> open_{0};
  std::atomic<int> dripped_{0};
  std::thread thread_;
};

const std::string kProfile = "3c0e8a2b-5d1f-4e6a-9b7c-2d3e4f5a6b7c";

// A state with the one profile kProfile, its folder, and an empty game folder.
void one_profile_and_a_game(const TempHome& home) {
  AppState state = default_app_state();
  state.profiles = {Profile{kProfile, "A", {}}};
  ASSERT_TRUE(save_state(home.app_dir(), state));
  fs::create_directories(home.app_dir() / "profiles" / kProfile / "Mods");
  fs::create_directories(home.game_dir());
}

// The driver's answers by id, in whatever order they come.
class Answers {
 public:
  explicit Answers(Bridge& bridge) : bridge_(bridge) {}

  // The answer with `id`; a null line when none comes in time.
  Line of(int id, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!stash_.contains(id) && std::chrono::steady_clock::now() < deadline) {
      auto raw = bridge_.next_raw_line(std::chrono::seconds(1));
      if (!raw) continue;
      Line line = json::parse(*raw);
      if (line.contains("id") && line["id"].is_number()) stash_[line["id"].get<int>()] = line;
    }
    auto it = stash_.find(id);
    return it == stash_.end() ? Line() : it->second;
  }

 private:
  Bridge& bridge_;
  std::map<int, Line> stash_;
};

// Sends a request through the plugin without waiting for its answer; gives the rid.
json send_fetch(Bridge& bridge, int id, const std::string& url) {
  json rid =
      bridge.call("plugin:http|fetch", {{"clientConfig", {{"url", url}, {"method", "GET"}}}});
  bridge.send(id, "plugin:http|fetch_send", {{"rid", rid["ok"]}});
  return rid["ok"];
}

// The body of an answered fetch_send, read whole.
std::string read_body(Bridge& bridge, const json& sent) {
  std::string body;
  for (;;) {
    json piece = bridge.call("plugin:http|fetch_read_body", {{"rid", sent["rid"]}})["ok"];
    for (const json& b : piece["data"]) body.push_back(static_cast<char>(b.get<int>()));
    if (piece["done"]) return body;
  }
}

TEST(PluginRequests, WaitingRequestsHoldUpNoCommandAndCancelEndsOneUnderWay) {
  TempHome home;
  TlsHosts hosts(home.root() / "ca");
  WebServer plain;
  plain.serve("/m.dll", "mod bytes");
  plain.serve("/loader.zip", make_zip({{"readme.txt", "no payload"}}));
  const std::string a = kProfile;
  one_profile_and_a_game(home);

  Bridge bridge(hosts.bridge_args());
  Answers answers(bridge);
  // More waiting requests than there are task workers.
  const int waiting = static_cast<int>(std::max(1u, std::thread::hardware_concurrency())) + 4;
  std::vector<json> rids;
  for (int i = 0; i < waiting; ++i) rids.push_back(send_fetch(bridge, 100 + i, kApi + "/hang"));

  json mod = {{"name", "M"}, {"version", "1"}, {"hash", "h"}, {"file_name", "m.dll"}};
  bridge.send(
      1, "download_mod_to_profile",
      {{"profileId", a}, {"url", plain.url("/m.dll")}, {"fileName", "m.dll"}, {"modRef", mod}});
  EXPECT_TRUE(answers.of(1, std::chrono::seconds(20)).contains("ok"));
  bridge.send(2, "switch_profile", {{"profileId", a}});
  EXPECT_TRUE(answers.of(2, std::chrono::seconds(20)).contains("ok"));
  bridge.send(3, "download_and_install_smapi", {{"url", plain.url("/loader.zip")}});
  EXPECT_EQ(answers.of(3, std::chrono::seconds(20))["err"],
            "SMAPI installer does not contain internal/windows/install.dat");
  EXPECT_EQ(snapshot(home.game_dir() / "Mods"), (Tree{{"m.dll", "mod bytes"}}));

  // Cancelling a request under way ends it with its own text; the others still wait.
  EXPECT_EQ(bridge.call("plugin:http|fetch_cancel", {{"rid", rids[0]}})["ok"], nullptr);
  EXPECT_EQ(answers.of(100, std::chrono::seconds(10))["err"], "The request was cancelled");
  hosts.release();
  for (int i = 1; i < waiting; ++i) {
    ASSERT_TRUE(answers.of(100 + i, std::chrono::seconds(20)).contains("ok")) << i;
  }
  for (int i = 1; i < waiting; ++i) {
    EXPECT_EQ(read_body(bridge, answers.of(100 + i, std::chrono::seconds(1))["ok"]), "late");
  }
  EXPECT_EQ(bridge.finish(), 0);
}

// The driver's threads and open descriptors.
struct Held {
  std::size_t threads = 0;
  std::size_t descriptors = 0;
  bool operator==(const Held&) const = default;
};

Held held_by(int pid) {
  const fs::path proc = "/proc/" + std::to_string(pid);
  auto count = [](const fs::path& dir) {
    std::error_code error;
    std::size_t n = 0;
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) ++n;
    return n;
  };
  return {count(proc / "task"), count(proc / "fd")};
}

void PrintTo(const Held& held, std::ostream* out) {
  *out << held.threads << " threads, " << held.descriptors << " descriptors";
}

// Queries that a host keeps open by dripping cost the driver no thread of their own, only a
// socket each while they last; a query that the page cancels, as leaving the SMAPI screen
// does, ends at once, and a thousand of them leave nothing behind.
TEST(PluginRequests, QueriesOfADrippingHostCostNoThreadAndLeaveNothingBehind) {
  TempHome home;
  TlsHosts hosts(home.root() / "ca");
  Bridge bridge(hosts.bridge_args());
  Answers answers(bridge);
  const std::string cancelled = "The request was cancelled";
  const std::string drip = kApi + "/drip/200";
  const auto wait_until = [](auto done, std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  };
  int id = 1;
  // A query the host has taken and answers drop by drop, then cancelled.
  auto visit = [&] {
    const int before = hosts.dripped();
    json rid = send_fetch(bridge, id, drip);
    EXPECT_TRUE(wait_until([&] { return hosts.dripped() > before; }, std::chrono::seconds(10)));
    EXPECT_EQ(bridge.call("plugin:http|fetch_cancel", {{"rid", rid}})["ok"], nullptr);
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(answers.of(id, std::chrono::seconds(10))["err"], cancelled) << id;
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    ++id;
  };
  // The plugin's one transfer thread starts with the first request.
  visit();
  const Held start = held_by(bridge.pid());
  const auto settled = [&] {
    wait_until([&] { return held_by(bridge.pid()) == start; }, std::chrono::seconds(60));
    return held_by(bridge.pid());
  };

  // A hundred queries held open at once.
  std::vector<std::pair<int, json>> open;
  for (int i = 0; i < 100; ++i, ++id) open.emplace_back(id, send_fetch(bridge, id, drip));
  ASSERT_TRUE(wait_until([&] { return hosts.open() >= 90; }, std::chrono::seconds(60)))
      << hosts.open();
  const Held held = held_by(bridge.pid());
  EXPECT_EQ(held.threads, start.threads);
  EXPECT_LE(held.descriptors, start.descriptors + 100 + 4);
  for (const auto& [query, rid] : open)
    bridge.send(query + 10'000, "plugin:http|fetch_cancel", {{"rid", rid}});
  for (const auto& [query, rid] : open) {
    EXPECT_EQ(answers.of(query, std::chrono::seconds(10))["err"], cancelled) << query;
  }
  EXPECT_EQ(settled(), start);

  // A thousand visits one after another.
  Held most = start;
  for (int i = 0; i < 1000; ++i) {
    visit();
    if (i % 25 == 0) {
      Held now = held_by(bridge.pid());
      most = {std::max(most.threads, now.threads), std::max(most.descriptors, now.descriptors)};
    }
  }
  EXPECT_EQ(most.threads, start.threads);
  EXPECT_LE(most.descriptors, start.descriptors + 4);
  EXPECT_EQ(settled(), start);
  // The host holds none of them open either.
  EXPECT_TRUE(wait_until([&] { return hosts.open() == 0; }, std::chrono::seconds(10)))
      << hosts.open();
  EXPECT_EQ(bridge.finish(), 0);
}

// A query that a host keeps alive with a byte every few seconds ends after the request's
// time limit, while other requests go on.
TEST(PluginRequests, AQueryThatDripsEndsAfterThirtySecondsInAll) {
  TempHome home;
  TlsHosts hosts(home.root() / "ca");
  Bridge bridge(hosts.bridge_args());
  Answers answers(bridge);
  const auto sent = std::chrono::steady_clock::now();
  send_fetch(bridge, 1, kApi + "/drip/5000");
  send_fetch(bridge, 2, kApi + "/sized/10");
  Line quick = answers.of(2, std::chrono::seconds(10));
  ASSERT_TRUE(quick.contains("ok")) << quick;
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(10));
  EXPECT_EQ(answers.of(1, std::chrono::seconds(45))["err"],
            "The request was stopped: it took longer than 30 s");
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::seconds(29));
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(PluginRequests, ABodyPastFourMebibytesEnds) {
  TempHome home;
  TlsHosts hosts(home.root() / "ca");
  Bridge bridge(hosts.bridge_args());
  Answers answers(bridge);
  const std::string too_large = "The response was stopped: it is larger than 4 MiB";
  send_fetch(bridge, 1, kApi + "/endless");
  EXPECT_EQ(answers.of(1, std::chrono::seconds(30))["err"], too_large);
  send_fetch(bridge, 2, kApi + "/sized/" + std::to_string((4 << 20) + 1));
  EXPECT_EQ(answers.of(2, std::chrono::seconds(30))["err"], too_large);
  send_fetch(bridge, 3, kApi + "/sized/" + std::to_string(4 << 20));
  Line exact = answers.of(3, std::chrono::seconds(30));
  ASSERT_TRUE(exact.contains("ok")) << exact;
  EXPECT_EQ(read_body(bridge, exact["ok"]).size(), std::size_t{4} << 20);
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(PluginRequests, HeadersAndMethodsThatWouldSplitTheRequestAreRefused) {
  Bridge bridge;
  const auto fetch = [&](json config) {
    config["url"] = kRelease;
    return bridge.call("plugin:http|fetch", {{"clientConfig", config}});
  };
  const std::string args = "invalid args `clientConfig` for command `fetch`: ";
  const std::string because = " was refused: a header name or value may not hold CR, LF or NUL";
  const std::pair<json, std::string> cases[] = {
      {{"X-A", "1\r\nX-B: 2"}, args + R"(header "X-A")" + because},
      {{"X-A\nX-B", "1"}, args + R"(header "X-A\nX-B")" + because},
      {{"X-A", std::string("1\0"
                           "2",
                           3)},
       args + R"(header "X-A")" + because},
      {{"X-A", "1\r"}, args + R"(header "X-A")" + because},
  };
  for (const auto& [header, error] : cases) {
    EXPECT_EQ(fetch({{"method", "GET"}, {"headers", json::array({header})}})["err"], error)
        << header.dump();
  }
  EXPECT_EQ(fetch({{"method", "GET / HTTP/1.1\r\nX-B: 2\r\n"}})["err"],
            args + R"(method "GET / HTTP/1.1\r\nX-B: 2\r\n" was refused: a method is one word of )"
                   "letters, digits and !#$%&'*+-.^_`|~");
  EXPECT_TRUE(
      fetch({{"method", "GET"}, {"headers", json::array({{"X-A", "1 2\t3"}})}}).contains("ok"));
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(PluginRequests, DownloadsNeverFollowARedirectFromHttpsToPlainHttp) {
  TempHome home;
  TlsHosts hosts(home.root() / "ca");
  WebServer plain;
  int plain_requests = 0;
  plain.server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    ++plain_requests;
    res.set_content("plain", "text/plain");
  });
  hosts.plain_target = plain.url("");
  const std::string a = kProfile;
  one_profile_and_a_game(home);

  Bridge bridge(hosts.bridge_args());
  const std::string mod_url = "https://github.com/to-plain/m.dll";
  json mod = {{"name", "M"}, {"version", "1"}, {"hash", "h"}, {"file_name", "m.dll"}};
  EXPECT_EQ(
      bridge.call(
          "download_mod_to_profile",
          {{"profileId", a}, {"url", mod_url}, {"fileName", "m.dll"}, {"modRef", mod}})["err"],
      "error following redirect for url (" + mod_url + ")");
  const std::string loader_url = "https://github.com/to-plain/loader.zip";
  EXPECT_EQ(bridge.call("download_and_install_smapi", {{"url", loader_url}})["err"],
            "error following redirect for url (" + loader_url + ")");
  EXPECT_EQ(plain_requests, 0);
  EXPECT_EQ(snapshot(home.app_dir() / "profiles" / a / "Mods"), Tree{});
  EXPECT_EQ(bridge.finish(), 0);
}

}  // namespace
}  // namespace tarnwick::testing
