/*
 * Runs one streamed HTTP GET through libcurl and hands the response to an HttpSink. http_get first
 * parses the URL with libcurl's URL API to get its scheme and a written form for error texts. It
 * then sets up an easy handle whose write, header and progress callbacks all share one Transfer,
 * and runs curl_easy_perform. The first body byte makes Transfer check the status and call
 * on_head, after which each chunk goes to on_chunk. A StallWatch fed by every arrival lets the
 * progress callback abort a stalled or slow download. A failure recorded in Transfer::error
 * outranks libcurl's result code; otherwise that code is mapped to a few error texts.
 */
#include "commands/http_get.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

#include "base/http_options.hpp"
#include "base/stall_watch.hpp"
#include "commands/texts.hpp"

namespace tarnwick {
namespace {

// Large enough that a fast download sends a few hundred events, not tens of thousands.
constexpr long kReceiveBufferSize = 256 * 1024;

// curl_global_init must run before other libcurl use and must not run concurrently. call_once
// makes it run once even when downloads start on several threads.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// The URL in its normal written form, for error texts; none when it is not an absolute URL.
std::optional<std::string> normalized_url(const std::string& url, std::string* scheme) {
  // The deleter frees the URL handle on every return path.
  std::unique_ptr<CURLU, CurlUrlDeleter> handle(curl_url());
  // CURLU_NON_SUPPORT_SCHEME lets a URL whose scheme this libcurl does not handle still parse. Its
  // written form then appears in http_get's error instead of the bare builder text.
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
                     CURLUE_OK) {
    return std::nullopt;
  }
  char* text = nullptr;
  // Strings from curl_url_get must be released with curl_free, so each is copied into a
  // std::string first.
  if (curl_url_get(handle.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  std::string written(text);
  curl_free(text);
  char* part = nullptr;
  // If no scheme can be read, `*scheme` keeps the value it came with, which is empty in http_get,
  // and the scheme check there rejects it.
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    *scheme = part;
    curl_free(part);
  }
  return written;
}

// State shared by the three callbacks through their user pointer. It borrows the easy handle and
// the sink and owns neither.
struct Transfer {
  CURL* curl;
  HttpSink& sink;
  StallWatch watch;
  // Ensures take_head runs once per download, whether from the first chunk or, for an empty body,
  // after curl_easy_perform returns.
  bool head_seen = false;
  std::optional<std::string> error;  // our own failure, which aborted the transfer

  // Checks the final response's status and tells the sink; once per download.
  bool take_head() {
    head_seen = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // For example, a 404 stores download_failed_status(404, "Not Found") and the sink hears
    // nothing.
    if (status < 200 || status > 299) {
      error = texts::download_failed_status(status, status_reason(status));
      return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // CONTENT_LENGTH_DOWNLOAD_T is -1 when no length was announced, so an unknown length and a
    // zero length both reach the sink as 0.
    if (auto ok = sink.on_head(length > 0 ? static_cast<std::uint64_t>(length) : 0); !ok) {
      error = std::move(ok.error());
      return false;
    }
    return true;
  }

  // Header lines count as arrivals: a head that comes in slowly is still moving.
  static std::size_t on_header(char*, std::size_t, std::size_t size, void* user) {
    // libcurl passes an item size of 1, so the count alone is the byte count. Returning it whole
    // tells libcurl the header line was taken.
    static_cast<Transfer*>(user)->watch.arrived(size);
    return size;
  }

  static std::size_t on_data(char* data, std::size_t, std::size_t size, void* user) {
    auto* self = static_cast<Transfer*>(user);
    self->watch.arrived(size);
    // Returning CURL_WRITEFUNC_ERROR makes curl_easy_perform fail. The text stored by take_head or
    // on_chunk is then what http_get returns.
    if (!self->head_seen && !self->take_head()) return CURL_WRITEFUNC_ERROR;
    auto ok = self->sink.on_chunk(std::as_bytes(std::span(data, size)));
    if (!ok) {
      self->error = std::move(ok.error());
      return CURL_WRITEFUNC_ERROR;
    }
    // Time spent storing the chunk is no wait on the server.
    self->watch.arrived();
    return size;
  }

  // libcurl calls this often while data moves and about once a second while nothing does:
  // the limits are the time since the last byte arrived and the amount each stall time brings.
  static int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* self = static_cast<Transfer*>(user);
    StallWatch& watch = self->watch;
    // A full stall is reported ahead of low speed. A nonzero return aborts the transfer, and the
    // stored text replaces libcurl's abort code.
    if (watch.stalled()) {
      self->error = texts::download_stalled(watch.stall_time().count());
    } else if (watch.too_slow()) {
      self->error = texts::download_too_slow(watch.low_speed_bytes(), watch.stall_time().count());
    } else {
      return 0;
    }
    return 1;
  }
};

std::string http_error(std::string_view kind, const std::string& url) {
  return std::string(kind) + " for url (" + url + ")";
}

}  // namespace

std::expected<void, std::string> http_get(const std::string& url, HttpSink& sink) {
  init_curl_once();
  std::string scheme;
  std::optional<std::string> shown = normalized_url(url, &scheme);
  // A URL that does not parse as absolute has no written form to show, so the builder text stands
  // alone.
  if (!shown) return std::unexpected(std::string(texts::kHttpBuilderError));
  if (scheme != "http" && scheme != "https") {
    return std::unexpected(http_error(texts::kHttpBuilderError, *shown));
  }

  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return std::unexpected(http_error(texts::kHttpBuilderError, *shown));
  const DownloadLimits& limits = download_limits();
  // The stall limits come from download_limits(), the same source whose values the progress
  // callback reports in its texts.
  Transfer transfer{curl.get(), sink, StallWatch(limits.stall_time, limits.low_speed_bytes), false,
                    std::nullopt};
  CURL* c = curl.get();
  // libcurl gets the URL exactly as the caller gave it. The normalized form serves only error
  // texts.
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  // A chain longer than 10 redirects ends with CURLE_TOO_MANY_REDIRECTS, handled below.
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A download asked for over HTTPS stays on HTTPS: a redirect to plain HTTP is refused.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
  // NOSIGNAL keeps libcurl from using signals, which a download run off the main thread needs.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Transfer::on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Transfer::on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  // The progress callback, and with it the stall checks, is only called when NOPROGRESS is 0.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  apply_http_options(c);

  CURLcode result = curl_easy_perform(c);
  // When a callback aborted, libcurl's code only says that it was aborted; the stored text says
  // why.
  if (transfer.error) return std::unexpected(std::move(*transfer.error));
  if (result == CURLE_OK) {
    // An empty body never reached the data callback.
    if (!transfer.head_seen && !transfer.take_head()) {
      return std::unexpected(std::move(*transfer.error));
    }
    return {};
  }

  // The redirect count tells whether a malformed or unsupported URL came from the caller or from a
  // redirect.
  long redirects = 0;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  switch (result) {
    case CURLE_URL_MALFORMAT:
      return std::unexpected(redirects > 0 ? http_error(texts::kHttpRedirectError, *shown)
                                           : std::string(texts::kHttpBuilderError));
    case CURLE_TOO_MANY_REDIRECTS:
      return std::unexpected(http_error(texts::kHttpRedirectError, *shown));
    case CURLE_UNSUPPORTED_PROTOCOL:
      return std::unexpected(
          http_error(redirects > 0 ? texts::kHttpRedirectError : texts::kHttpBuilderError, *shown));
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP2:
    case CURLE_GOT_NOTHING:
      // These codes mean the connection broke. After the head was seen, the body failed. Before
      // it, the request counts as a failed send.
      if (transfer.head_seen) return std::unexpected(http_error(texts::kHttpBodyError, *shown));
      [[fallthrough]];
    default:
      return std::unexpected(http_error(texts::kHttpSendError, *shown));
  }
}

std::uint32_t progress_percent(std::uint64_t received, std::uint64_t length) {
  // For example, 512 of 2048 gives 25.0, and 1 of 3 gives 33.33, truncated to 33.
  double pct = static_cast<double>(received) / static_cast<double>(length) * 100.0;
  // Catches 0 and also NaN, the result when both received and length are 0.
  if (!(pct > 0)) return 0;
  // 4294967295.0 is the largest uint32 value. Clamping there keeps the cast defined, for example
  // when `length` is 0 and the quotient is infinite.
  if (pct >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(pct);
}

// Any code the table lacks, such as 0 or 299, falls to the default text.
std::string_view status_reason(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "<unknown status code>";
  }
}

}  // namespace tarnwick
