// The HTTP plugin: requests that the page makes and the native side carries out, each
// address (redirects included) judged by the command's scope.
#include <curl/curl.h>

#include <map>
#include <mutex>

#include "base/http_options.hpp"
#include "shell/answer_once.hpp"
#include "shell/args.hpp"
#include "shell/byte_lists.hpp"
#include "shell/config.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/runtime.hpp"
#include "shell/texts.hpp"
#include "shell/url_scope.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

constexpr int kMaxRedirects = 10;
constexpr std::size_t kBodyPiece = 64 * 1024;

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

std::size_t collect_body(char* data, std::size_t, std::size_t size, void* user) {
  static_cast<std::string*>(user)->append(data, size);
  return size;
}

std::size_t collect_header(char* data, std::size_t, std::size_t size, void* user) {
  auto* response = static_cast<Response*>(user);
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

// One exchange without following redirects.
std::expected<Response, std::string> exchange(const PendingRequest& request) {
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  CURL* c = curl.get();
  Response response;
  curl_slist* headers = nullptr;
  for (const auto& [key, value] : request.headers) {
    headers = curl_slist_append(headers, (key + ": " + value).c_str());
  }
  if (!has_header(request, "User-Agent")) {
    headers = curl_slist_append(headers, ("User-Agent: " + std::string(texts::kUserAgentProduct) +
                                          std::string(configured_version()))
                                             .c_str());
  }
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                          curl_slist_free_all);
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  if (request.method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (request.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, collect_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
  apply_http_options(c);
  CURLcode result = curl_easy_perform(c);
  if (result != CURLE_OK) {
    return std::unexpected(std::string(curl_easy_strerror(result)) + " for url (" + request.url +
                           ")");
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  response.url = request.url;
  char* location = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location) {
    response.redirect = location;
  }
  return response;
}

// The request with its redirects followed, each new address checked against the scope.
std::expected<Response, std::string> perform(PendingRequest request) {
  for (int hop = 0;; ++hop) {
    auto response = exchange(request);
    if (!response) return response;
    const std::optional<std::string>& next = response->redirect;
    bool redirect = response->status == 301 || response->status == 302 || response->status == 303 ||
                    response->status == 307 || response->status == 308;
    if (!redirect || !next) return response;
    if (hop == kMaxRedirects) return std::unexpected("too many redirects for url (" + *next + ")");
    if (!in_scope(request.scopes, *next)) return std::unexpected(texts::url_not_in_scope(*next));
    if (response->status == 303 ||
        ((response->status == 301 || response->status == 302) && request.method == "POST")) {
      request.method = "GET";
      request.body.reset();
    }
    request.url = std::move(*response->redirect);
  }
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
  if (const json& headers = c.value("headers", json()); headers.is_array()) {
    for (const json& pair : headers) {
      if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
        pending.headers.emplace_back(pair[0], pair[1]);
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
    {
      std::lock_guard lock(mutex_);
      auto it = requests_.find(*rid);
      if (it == requests_.end()) return rejected(request, texts::unknown_resource(*rid));
      pending = std::move(it->second);
      requests_.erase(it);
    }
    spawn_task([self = shared_from_this(), request = std::move(request),
                pending = std::move(pending)]() mutable {
      try {
        auto response = perform(std::move(pending));
        if (!response) return request.reject(response.error());
        json answer = {{"status", response->status},
                       {"statusText", response->status_text},
                       {"url", response->url},
                       {"headers", json::array()},
                       {"rid", nullptr}};
        for (const auto& [key, value] : response->headers)
          answer["headers"].push_back({key, value});
        if (!has_no_body(response->status)) {
          std::lock_guard lock(self->mutex_);
          long long body = self->next_id_++;
          self->bodies_[body] = Body{std::move(response->body), 0};
          answer["rid"] = body;
        }
        request.resolve(answer.dump(-1, ' ', false, json::error_handler_t::replace));
      } catch (...) {
        reject_current_exception(request, "plugin:http|fetch_send");
      }
    });
    return true;
  }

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
  std::map<long long, Body> bodies_;
};

}  // namespace

std::shared_ptr<Plugin> make_http_plugin() { return std::make_shared<HttpPlugin>(); }

}  // namespace tarnwick::shell
