// The HTTP plugin: requests that the page makes and the native side carries out, each
// address (redirects included) judged by the command's scope. The requests run together on
// the one thread of the plugin's transfers; each ends when nothing has arrived for the
// downloads' stall time, after kRequestTimeLimit in all, or at once when the page cancels it,
// and holds at most kMaxResponseBody bytes of body.
#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "base/http_options.hpp"
#include "base/stall_watch.hpp"
#include "shell/args.hpp"
#include "shell/byte_lists.hpp"
#include "shell/config.hpp"
#include "shell/http_transfers.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"
#include "shell/url_scope.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

constexpr int kMaxRedirects = 10;
// The longest a request may take, redirects included. The page asks for one release, a few KB
// that even a slow link brings in a second or two; 30 s allows for a slow name lookup and TLS
// set-up on top, and ends a query that a server holds open by sending a byte now and then.
constexpr std::chrono::seconds kRequestTimeLimit(30);
constexpr std::size_t kBodyPiece = 64 * 1024;
// The page asks the code-hosting service for one release: a few KB, and even a release with
// the longest notes the service allows and hundreds of assets stays under 1 MiB. 4 MiB leaves
// room for that and keeps an endless or huge answer from filling the memory.
constexpr std::size_t kMaxResponseMiB = 4;
constexpr std::size_t kMaxResponseBody = kMaxResponseMiB << 20;

using Cancelled = std::atomic<bool>;

struct PendingRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::vector<const Scope*> scopes;
};

struct Response {
  long status = 0;
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<std::string> redirect;  // where a redirect status points
};

bool in_scope(const std::vector<const Scope*>& scopes, std::string_view url) {
  for (const Scope* scope : scopes) {
    if (http_scope_allows(*scope, url)) return true;
  }
  return false;
}

bool has_header(const PendingRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return true;
    }
  }
  return false;
}

// One exchange under way: what has arrived, and the bounds that may end it.
struct Exchange {
  Response response;
  StallWatch watch;
  std::optional<std::string> error;  // why a bound ended the exchange
};

std::size_t collect_body(char* data, std::size_t, std::size_t size, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->watch.arrived(size);
  std::string& body = exchange->response.body;
  if (size > kMaxResponseBody - body.size()) {
    exchange->error = texts::response_too_large(kMaxResponseMiB);
    return CURL_WRITEFUNC_ERROR;
  }
  body.append(data, size);
  return size;
}

std::size_t collect_header(char* data, std::size_t, std::size_t size, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->watch.arrived(size);
  Response* response = &exchange->response;
  std::string_view line(data, size);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new response (after a redirect or an interim one) starts its headers anew.
    response->headers.clear();
    auto first = line.find(' ');
    auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    response->status_text =
        second == std::string_view::npos ? "" : std::string(line.substr(second + 1));
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    response->headers.emplace_back(line.substr(0, colon), value);
  }
  return size;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// An easy handle for one exchange of `request`, without following redirects.
HeaderList set_up_exchange(CURL* c, const PendingRequest& request, Exchange& state) {
  curl_slist* headers = nullptr;
  for (const auto& [key, value] : request.headers) {
    headers = curl_slist_append(headers, (key + ": " + value).c_str());
  }
  if (!has_header(request, "User-Agent")) {
    headers = curl_slist_append(headers, ("User-Agent: " + std::string(texts::kUserAgentProduct) +
                                          std::string(configured_version()))
                                             .c_str());
  }
  HeaderList header_list(headers, curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The connection closes with its exchange: nothing stays open between the page's queries.
  curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (request.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &state);
  apply_http_options(c);
  return header_list;
}

// What one exchange gave: the response, with where a redirect status points.
std::expected<Response, std::string> exchange_result(CURL* c, const PendingRequest& request,
                                                     Exchange& state, CURLcode result,
                                                     std::optional<std::string> bound) {
  if (state.error) return std::unexpected(std::move(*state.error));
  if (bound) return std::unexpected(std::move(*bound));
  if (result != CURLE_OK) {
    return std::unexpected(std::string(curl_easy_strerror(result)) + " for url (" + request.url +
                           ")");
  }
  Response& response = state.response;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.url = request.url;
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    response.redirect = location;
  }
  return std::move(response);
}

// Where a redirect leads the request next; none when `response` is the answer. A redirect
// that may not be followed is an error.
std::expected<std::optional<PendingRequest>, std::string> next_hop(const PendingRequest& request,
                                                                   Response& response, int hop) {
  const std::optional<std::string>& next = response.redirect;
  bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                  response.status == 307 || response.status == 308;
  if (!redirect || !next) return std::nullopt;
  if (hop == kMaxRedirects) return std::unexpected("too many redirects for url (" + *next + ")");
  if (!in_scope(request.scopes, *next)) return std::unexpected(texts::url_not_in_scope(*next));
  PendingRequest following = request;
  if (response.status == 303 ||
      ((response.status == 301 || response.status == 302) && request.method == "POST")) {
    following.method = "GET";
    following.body.reset();
  }
  following.url = *next;
  return following;
}

bool holds_line_break_or_nul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A method is an HTTP token: one word of the characters RFC 9110 allows.
bool is_token(std::string_view text) {
  constexpr std::string_view kMarks = "!#$%&'*+-.^_`|~";
  return !text.empty() && std::ranges::all_of(text, [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           kMarks.find(c) != std::string_view::npos;
  });
}

std::string shown(const std::string& text) {
  return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

bool has_no_body(long status) {
  return status == 101 || status == 103 || status == 204 || status == 205 || status == 304;
}

// The request that the page's `clientConfig` describes: a `url`, and optionally a `method`,
// `headers` (pairs of texts) and `data` (a list of bytes, or a text).
std::expected<PendingRequest, std::string> read_client_config(const json& c) {
  PendingRequest pending;
  if (!c.is_object() || !c.contains("url") || !c["url"].is_string()) {
    return std::unexpected(std::string(texts::kMissingUrl));
  }
  pending.url = c["url"].get<std::string>();
  if (c.contains("method") && c["method"].is_string()) pending.method = c["method"];
  if (!is_token(pending.method))
    return std::unexpected(texts::method_refused(shown(pending.method)));
  if (const json& headers = c.value("headers", json()); headers.is_array()) {
    for (const json& pair : headers) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        auto& [name, value] = pending.headers.emplace_back(pair[0], pair[1]);
        if (holds_line_break_or_nul(name) || holds_line_break_or_nul(value)) {
          return std::unexpected(texts::header_refused(shown(name)));
        }
      }
    }
  }
  // Byte lists reach the readers as lists of numbers.
  if (const json& data = c.value("data", json()); data.is_array()) {
    auto bytes = byte_list(data);
    if (!bytes) return std::unexpected(std::string(texts::kInvalidDataByte));
    pending.body = std::string(bytes->begin(), bytes->end());
  } else if (data.is_string()) {
    pending.body = data.get<std::string>();
  }
  return pending;
}

class HttpPlugin final : public Plugin, public std::enable_shared_from_this<HttpPlugin> {
 public:
  std::string_view name() const override { return "http"; }

  bool invoke(std::string_view command, Request& request, const Grant& grant,
              const PluginServices&) override {
    if (command == "fetch") return fetch(request, grant);
    if (command == "fetch_send") return send(request);
    if (command == "fetch_read_body") return read_body(request);
    if (command == "fetch_cancel" || command == "fetch_cancel_body") {
      auto rid = args::read(request, args::kPlugins, args::integer("rid"));
      if (!rid) return rejected(request, rid.error());
      std::lock_guard lock(mutex_);
      if (command == "fetch_cancel") {
        requests_.erase(*rid);
        // A request under way ends at once.
        if (auto it = in_flight_.find(*rid); it != in_flight_.end()) {
          *it->second = true;
          wake_http_transfers();
        }
      } else {
        bodies_.erase(*rid);
      }
      request.resolve("null");
      return true;
    }
    return false;
  }

 private:
  bool fetch(Request& request, const Grant& grant) {
    auto pending = args::read(request, args::kPlugins,
                              args::Key<PendingRequest>{"clientConfig", read_client_config});
    if (!pending) return rejected(request, pending.error());
    pending->scopes = grant.command_scopes;
    if (!in_scope(pending->scopes, pending->url)) {
      return rejected(request, texts::url_not_in_scope(pending->url));
    }
    std::lock_guard lock(mutex_);
    long long rid = next_id_++;
    requests_.emplace(rid, std::move(*pending));
    request.resolve(std::to_string(rid));
    return true;
  }

  bool send(Request& request) {
    auto rid = args::read(request, args::kPlugins, args::integer("rid"));
    if (!rid) return rejected(request, rid.error());
    PendingRequest pending;
    auto cancelled = std::make_shared<Cancelled>(false);
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(*rid);
      if (it == requests_.end()) return rejected(request, texts::unknown_resource(*rid));
      pending = std::move(it->second);
      requests_.erase(it);
      in_flight_[*rid] = cancelled;
    }
    auto fetch = std::make_shared<Fetch>(Fetch{shared_from_this(), *rid, std::move(cancelled),
                                               std::move(request), StallWatch::Clock::now()});
    start_http_transfer(std::make_unique<Hop>(std::move(fetch), std::move(pending), 0));
    return true;
  }

  // One request from its send to its answer, across its redirects.
  struct Fetch {
    std::shared_ptr<HttpPlugin> plugin;
    long long rid;
    std::shared_ptr<Cancelled> cancelled;
    Request request;
    StallWatch::Clock::time_point started;

    void answer(std::expected<Response, std::string> response) {
      {
        std::lock_guard lock(plugin->mutex_);
        plugin->in_flight_.erase(rid);
      }
      if (!response) return request.reject(response.error());
      json reply = {{"status", response->status},
                    {"statusText", response->status_text},
                    {"url", response->url},
                    {"headers", json::array()},
                    {"rid", nullptr}};
      for (const auto& [key, value] : response->headers) reply["headers"].push_back({key, value});
      if (!has_no_body(response->status)) {
        std::lock_guard lock(plugin->mutex_);
        long long body = plugin->next_id_++;
        plugin->bodies_[body] = Body{std::move(response->body), 0};
        reply["rid"] = body;
      }
      request.resolve(reply.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  };

  // One exchange of a request, without following redirects: the next hop is a transfer of
  // its own.
  class Hop final : public HttpTransfer {
   public:
    Hop(std::shared_ptr<Fetch> fetch, PendingRequest pending, int hop)
        : fetch_(std::move(fetch)),
          pending_(std::move(pending)),
          hop_(hop),
          curl_(curl_easy_init(), curl_easy_cleanup),
          state_{{}, StallWatch(download_limits().stall_time), std::nullopt},
          headers_(set_up_exchange(curl_.get(), pending_, state_)) {}

    CURL* handle() override { return curl_.get(); }

    std::optional<std::string> ended_by() override {
      if (*fetch_->cancelled) return std::string(texts::kRequestCancelled);
      if (StallWatch::Clock::now() - fetch_->started >= kRequestTimeLimit) {
        return texts::request_too_long(stall_span(kRequestTimeLimit));
      }
      if (state_.watch.stalled()) {
        return texts::request_stalled(stall_span(state_.watch.stall_time()));
      }
      return std::nullopt;
    }

    void done(CURLcode result, std::optional<std::string> bound) override {
      auto response = exchange_result(curl_.get(), pending_, state_, result, std::move(bound));
      if (!response) return fetch_->answer(std::move(response));
      auto next = next_hop(pending_, *response, hop_);
      if (!next) return fetch_->answer(std::unexpected(std::move(next.error())));
      if (!*next) return fetch_->answer(std::move(response));
      start_http_transfer(std::make_unique<Hop>(std::move(fetch_), std::move(**next), hop_ + 1));
    }

   private:
    std::shared_ptr<Fetch> fetch_;
    PendingRequest pending_;
    int hop_;
    CurlHandle curl_;
    Exchange state_;
    HeaderList headers_;
  };

  bool read_body(Request& request) {
    auto rid = args::read(request, args::kPlugins, args::integer("rid"));
    if (!rid) return rejected(request, rid.error());
    std::lock_guard lock(mutex_);
    auto it = bodies_.find(*rid);
    if (it == bodies_.end()) return rejected(request, texts::unknown_resource(*rid));
    Body& body = it->second;
    std::size_t take = std::min(kBodyPiece, body.data.size() - body.offset);
    json piece = json::array();
    for (std::size_t i = 0; i < take; ++i) {
      piece.push_back(static_cast<unsigned char>(body.data[body.offset + i]));
    }
    body.offset += take;
    bool done = body.offset == body.data.size();
    if (done) bodies_.erase(it);
    request.resolve(json{{"data", piece}, {"done", done}}.dump());
    return true;
  }

  struct Body {
    std::string data;
    std::size_t offset;
  };

  std::mutex mutex_;
  long long next_id_ = 1;
  std::map<long long, PendingRequest> requests_;
  std::map<long long, std::shared_ptr<Cancelled>> in_flight_;  // sent, not yet answered
  std::map<long long, Body> bodies_;
};

}  // namespace

std::shared_ptr<Plugin> make_http_plugin() { return std::make_shared<HttpPlugin>(); }

}  // namespace tarnwick::shell
