// The streamed GET under the downloads: status, length, chunks, redirects and failures.
#include <gtest/gtest.h>
#include <httplib.h>

#include "commands/http_get.hpp"
#include "http_server.hpp"

namespace tarnwick::testing {
namespace {

// Records what a download hands to the sink: the length from the head, each chunk's size in order,
// and the bytes joined. Both hooks accept everything.
struct Collect final : HttpSink {
  std::optional<std::uint64_t> length;
  std::vector<std::size_t> chunks;
  std::string body;
  std::expected<void, std::string> on_head(std::uint64_t l) override {
    length = l;
    return {};
  }
  std::expected<void, std::string> on_chunk(std::span<const std::byte> c) override {
    chunks.push_back(c.size());
    body.append(reinterpret_cast<const char*>(c.data()), c.size());
    return {};
  }
};

// The head announces 100 bytes, then pieces of 29, 28 and 43 follow. Each piece reaches the sink
// as one chunk of its own size.
TEST(HttpGet, ChunksArriveAsSentWithTheAnnouncedLength) {
  ScriptedServer server({http_head(200, "OK", 100), std::string(29, 'a'), std::string(28, 'b'),
                         std::string(43, 'c')});
  Collect sink;
  ASSERT_TRUE(http_get(server.url(), sink));
  EXPECT_EQ(sink.length, 100u);
  EXPECT_EQ(sink.chunks, (std::vector<std::size_t>{29, 28, 43}));
  std::vector<std::uint32_t> pct;
  std::uint64_t received = 0;
  // received adds up to 29, then 57, then 100 as each chunk's percent is taken.
  for (auto c : sink.chunks) pct.push_back(progress_percent(received += c, 100));
  EXPECT_EQ(pct, (std::vector<std::uint32_t>{28, 56, 100}));
}

TEST(HttpGet, ProgressPercentIsComputedInDoublePrecision) {
  // The ratio is taken in double before multiplying by 100 and truncating. 29/100 is stored just
  // under 0.29, so the result is 28; 57/100 gives 56 the same way.
  EXPECT_EQ(progress_percent(29, 100), 28u);
  EXPECT_EQ(progress_percent(57, 100), 56u);
  EXPECT_EQ(progress_percent(100, 100), 100u);
  EXPECT_EQ(progress_percent(0, 100), 0u);
  // A percent beyond the 32-bit result is held at its largest value.
  EXPECT_EQ(progress_percent(~0ull, 1), 4294967295u);
}

TEST(HttpGet, StatusOutsideSuccessEndsBeforeTheSinkHearsAnything) {
  WebServer web;
  web.server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("nope", "text/plain");
  });
  web.server.Get("/odd", [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
  Collect sink;
  // The error names the code with its reason phrase; a code with no known phrase gets "<unknown
  // status code>".
  EXPECT_EQ(http_get(web.url("/missing"), sink).error(),
            "Download failed with status: 404 Not Found");
  EXPECT_EQ(http_get(web.url("/odd"), sink).error(),
            "Download failed with status: 599 <unknown status code>");
  // Neither failure reached on_head or on_chunk.
  EXPECT_FALSE(sink.length);
  EXPECT_TRUE(sink.chunks.empty());
}

TEST(HttpGet, ChunkedBodyHasNoLengthAndEmptyBodyStillHasAHead) {
  WebServer web;
  web.server.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [](size_t offset, httplib::DataSink& out) {
                                       // Called with the byte offset sent so far: 1000 bytes each
                                       // at offsets 0, 1000 and 2000, then done at 3000.
                                       if (offset < 3000) {
                                         out.write(std::string(1000, 'x').data(), 1000);
                                       } else {
                                         out.done();
                                       }
                                       return true;
                                     });
  });
  web.server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "text/plain");
  });
  Collect chunked;
  ASSERT_TRUE(http_get(web.url("/chunked"), chunked));
  // A chunked reply carries no length, so on_head receives 0.
  EXPECT_EQ(chunked.length, 0u);
  EXPECT_EQ(chunked.body, std::string(3000, 'x'));
  Collect empty;
  ASSERT_TRUE(http_get(web.url("/empty"), empty));
  // An empty body still calls on_head, with 0, but never on_chunk.
  EXPECT_EQ(empty.length, 0u);
  EXPECT_TRUE(empty.chunks.empty());
}

TEST(HttpGet, FollowsTenRedirectsButNotEleven) {
  WebServer web;
  web.server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    // /hop/N redirects to /hop/N-1 until N is 0, so /hop/10 takes ten redirects and /hop/11
    // eleven.
    int left = std::stoi(req.matches[1]);
    if (left == 0) {
      res.set_content("arrived", "text/plain");
    } else {
      res.set_redirect("/hop/" + std::to_string(left - 1));
    }
  });
  Collect ten;
  ASSERT_TRUE(http_get(web.url("/hop/10"), ten));
  EXPECT_EQ(ten.body, "arrived");
  Collect eleven;
  auto result = http_get(web.url("/hop/11"), eleven);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "error following redirect for url (" + web.url("/hop/11") + ")");
  EXPECT_TRUE(eleven.chunks.empty());
}

TEST(HttpGet, FailureKinds) {
  // The head announces 100 bytes, but only 50 follow before the script ends.
  ScriptedServer broken({http_head(200, "OK", 100), std::string(50, 'a')});
  Collect sink;
  EXPECT_EQ(http_get(broken.url(), sink).error(),
            "request or response body error for url (" + broken.url() + ")");
  // The sink already holds the 50 bytes when the error comes, so a sink must cope with a partial
  // body.
  EXPECT_EQ(sink.body.size(), 50u);

  // A port nobody listens on: bind one, close it, then connect.
  int port;
  {
    // The server ends with this block, leaving its port without a listener.
    ScriptedServer gone({});
    port = gone.port();
  }
  std::string refused = "http://127.0.0.1:" + std::to_string(port) + "/x";
  EXPECT_EQ(http_get(refused, sink).error(), "error sending request for url (" + refused + ")");

  // Text that is not an absolute url fails without the url in the message; an unsupported scheme
  // gets the url named.
  EXPECT_EQ(http_get("not a url", sink).error(), "builder error");
  EXPECT_EQ(http_get("/relative/path", sink).error(), "builder error");
  EXPECT_EQ(http_get("ftp://127.0.0.1/x", sink).error(),
            "builder error for url (ftp://127.0.0.1/x)");
}

TEST(HttpGet, SinkErrorEndsTheDownload) {
  struct Refuse final : HttpSink {
    std::expected<void, std::string> on_head(std::uint64_t) override {
      return std::unexpected(std::string("disk full"));
    }
    std::expected<void, std::string> on_chunk(std::span<const std::byte>) override { return {}; }
  } sink;
  ScriptedServer server({http_head(200, "OK", 3), "abc"});
  // An error from the sink ends the download and becomes its result unchanged.
  EXPECT_EQ(http_get(server.url(), sink).error(), "disk full");
}

}  // namespace
}  // namespace tarnwick::testing
