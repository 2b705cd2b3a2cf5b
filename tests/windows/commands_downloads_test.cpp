// The two downloads on Windows through curl's Schannel build, from web servers that run
// beside wine (tests/fixtures/file-server.mjs) and are reached over loopback: progress events,
// redirects, a broken body, a missing file, a body that does not match its hash, a stalled
// body, and HTTPS with the test CA, another CA and another host name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "base/http_options.hpp"
#include "commands/files.hpp"
#include "commands/records.hpp"
#include "commands/state_store.hpp"
#include "platform/platform.hpp"
#include "program.hpp"
#include "tree.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gives the variable's value, or an empty string when it is unset, so callers test `.empty()`
// rather than a null pointer; SetUp relies on this to skip when the servers' address is absent.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A path on this machine's own file system, as wine shows it: drive Z: is its root.
fs::path host_path(const std::string& path) { return fs::path(L"Z:") / fs::path(path); }

// The same hash and file name go into the command's modRef and into the record the first test
// expects back in the profile's mods list, so that comparison holds only when both are built from
// the same arguments.
json mod_ref(const std::string& hash, const std::string& file_name) {
  return {{"name", "Mod " + hash}, {"version", "1.0"}, {"hash", hash}, {"file_name", file_name}};
}

class Downloads : public ::testing::Test {
 protected:
  // Every download targets profile "p1", so the state saved here must contain it; EXPECT is used
  // because gtest's ASSERT macros cannot be used in a constructor.
  Downloads() {
    clear_program_folders();
    AppState state = default_app_state();
    state.profiles.push_back(Profile{"p1", "One", {}});
    EXPECT_TRUE(save_state(app_dir(), state));
  }
  ~Downloads() override {
    clear_program_folders();
    // Resets the HTTP options so that a CA or stall time set by one test does not carry into the
    // next.
    set_http_options({});
    // Served files live in the servers' folder, outside the program folders, so each one is
    // removed by name.
    for (const fs::path& file : served_) platform::remove_tree(file);
  }
  void SetUp() override {
    // The fixture's constructor has already run when this skips, and its destructor still cleans
    // up.
    if (env("TARNWICK_TEST_HTTP").empty())
      GTEST_SKIP() << "scripts/test-windows starts the servers";
  }

  // Puts a file where the servers serve it; gives its name.
  std::string serve(const std::string& name, const std::string& content) {
    // The number is drawn once per process, so files served in one run share a prefix while runs
    // that share the served folder do not collide; for example, run "12345" and "tool.dll" give
    // "12345-tool.dll".
    static const std::string run = std::to_string(std::random_device()());
    const std::string unique = run + "-" + name;
    // The served folder is given as a host path and must be put under Z: to be reached from inside
    // wine; it is recorded before writing so that the destructor removes it even if the write
    // fails.
    served_.push_back(host_path(env("TARNWICK_TEST_SERVED")) / unique);
    write_file(served_.back(), content);
    return unique;
  }
  json download(const std::string& url, const std::string& file_name, const std::string& hash) {
    return program_.call("download_mod_to_profile", {{"profileId", "p1"},
                                                     {"url", url},
                                                     {"fileName", file_name},
                                                     {"modRef", mod_ref(hash, file_name)}});
  }
  // Events accumulate over the whole fixture, so filtering by hash separates the downloads of one
  // test; every recorded event must be a progress event, so any other kind fails the test.
  std::vector<int> percents(const std::string& hash) const {
    std::vector<int> out;
    for (const json& event : program_.events()) {
      EXPECT_EQ(event["event"], "download-progress");
      if (event["payload"]["hash"] == hash) out.push_back(event["payload"]["pct"]);
    }
    return out;
  }
  static fs::path mods() { return app_dir() / "profiles" / "p1" / "Mods"; }
  // Under wine, Schannel checks no certificate unless it is given a CA.
  static void trust(const std::string& ca_file) {
    // Replaces all the options at once, so connect_to and the limits go back to empty with each
    // call.
    set_http_options({.connect_to = {}, .ca_file = utf8(host_path(ca_file)), .limits = {}});
  }

  Program program_;
  std::vector<fs::path> served_;
};

TEST_F(Downloads, BodyInPiecesGivesEventsUpToAHundred) {
  const std::string body(1000, 'b');
  const std::string http = env("TARNWICK_TEST_HTTP");
  // The saved name contains "ü", which checks that a UTF-8 name given to the command ends up on
  // disk as that name.
  json answer = download(http + "/files/" + serve("tool.dll", body), "tool ü.dll", "h1");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["profiles"][0]["mods"], json::array({mod_ref("h1", "tool ü.dll")}));
  EXPECT_EQ(snapshot(mods()), (Tree{{"tool ü.dll", body}}));
  const std::vector<int> pcts = percents("h1");
  // At least two sorted events that end at 100 show that the body arrived in more than one piece.
  ASSERT_GE(pcts.size(), 2u);
  EXPECT_TRUE(std::ranges::is_sorted(pcts));
  EXPECT_EQ(pcts.back(), 100);

  // Without a length: no events, and an archive is unpacked by its name.
  const std::string archive = make_zip({{"Mod/manifest.json", "{}"}});
  // The upper-case ".ZIP" is still recognised as an archive: it is unpacked into
  // "<name>_extracted" and the downloaded file itself is not kept.
  answer = download(http + "/plain/" + serve("mod.zip", archive), "Mod.ZIP", "h2");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_TRUE(percents("h2").empty());
  EXPECT_EQ(read_file(mods() / "Mod.ZIP_extracted" / "Mod" / "manifest.json"), "{}");
  EXPECT_FALSE(fs::exists(mods() / "Mod.ZIP"));
}

TEST_F(Downloads, FailuresLeaveTheEarlierFileAndTheState) {
  const std::string http = env("TARNWICK_TEST_HTTP");
  const std::string name = serve("new.dll", std::string(400, 'n'));
  write_file(mods() / "tool.dll", "earlier");
  const std::string state_before = read_file(app_dir() / "state.json");
  // Eleven redirects fail while ten (tried last) succeed, which pins the limit between the two.
  const std::string too_many = http + "/redirect/11/" + name;
  const std::string broken = http + "/broken/" + name;
  EXPECT_EQ(download(http + "/files/missing", "tool.dll", "h1")["err"],
            "Download failed with status: 404 Not Found");
  EXPECT_EQ(download(too_many, "tool.dll", "h1")["err"],
            "error following redirect for url (" + too_many + ")");
  EXPECT_EQ(download(broken, "tool.dll", "h1")["err"],
            "request or response body error for url (" + broken + ")");
  // After three failed downloads the earlier file and state.json are unchanged byte for byte, so
  // nothing is replaced before a download has succeeded.
  EXPECT_EQ(snapshot(mods()), (Tree{{"tool.dll", "earlier"}}));
  EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);

  json followed = download(http + "/redirect/10/" + name, "tool.dll", "h1");
  ASSERT_TRUE(followed.contains("ok")) << followed.dump();
  EXPECT_EQ(read_file(mods() / "tool.dll"), std::string(400, 'n'));
}

// Hashes with the platform hasher and formats the result as the hex string that the mismatch
// message quotes.
std::string sha256(const std::string& bytes) {
  auto hasher = platform::Sha256::create();
  hasher->update(std::as_bytes(std::span(bytes)));
  return sha256_hex(hasher->finish());
}

TEST_F(Downloads, ABodyMustMatchTheSha256ItIsListedUnder) {
  const std::string http = env("TARNWICK_TEST_HTTP");
  const std::string body(600, 'm');
  const std::string archive = make_zip({{"Mod/manifest.json", "{}"}});
  // The hash of a different text, so neither body can match it.
  const std::string wrong = sha256("an error page");
  const std::string state_before = read_file(app_dir() / "state.json");
  EXPECT_EQ(download(http + "/files/" + serve("tool.dll", body), "tool.dll", wrong)["err"],
            "The downloaded file does not match its hash: expected SHA-256 " + wrong +
                ", received " + sha256(body));
  // The archive is checked against its hash before unpacking: the empty snapshot below shows that
  // no extracted folder is left.
  EXPECT_EQ(download(http + "/plain/" + serve("mod.zip", archive), "Mod.zip", wrong)["err"],
            "The downloaded file does not match its hash: expected SHA-256 " + wrong +
                ", received " + sha256(archive));
  EXPECT_EQ(snapshot(mods()), Tree{});
  EXPECT_EQ(read_file(app_dir() / "state.json"), state_before);
  json answer = download(http + "/files/" + serve("good.dll", body), "good.dll", sha256(body));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(snapshot(mods()), (Tree{{"good.dll", body}}));
}

TEST_F(Downloads, NothingArrivingForTheStallTimeEndsTheDownload) {
  HttpOptions options;
  // One second keeps the test short; the message quotes the same figure, "1 s".
  options.limits.stall_time = std::chrono::seconds(1);
  set_http_options(std::move(options));
  const std::string url = env("TARNWICK_TEST_HTTP") + "/stall/" + serve("tool.dll", "0123456789");
  EXPECT_EQ(download(url, "tool.dll", "h1")["err"],
            "The download was stopped: no data arrived for 1 s");
  // The loader download gives the same message, so the stall limit applies to both commands.
  EXPECT_EQ(program_.call("download_and_install_smapi", {{"url", url}})["err"],
            "The download was stopped: no data arrived for 1 s");
  EXPECT_EQ(snapshot(mods()), Tree{});
}

TEST_F(Downloads, HttpsTrustsTheGivenCaForItsHostOnly) {
  const std::string name = serve("secure.dll", "secure");
  const std::string good = env("TARNWICK_TEST_HTTPS") + "/files/" + name;
  const std::string other_name = env("TARNWICK_TEST_HTTPS_OTHER_NAME") + "/files/" + name;
  // Each call to trust replaces the options, so the order matters: first the wrong CA for the
  // right host, then the right CA for a host name its certificate does not cover; only the last
  // download, with both right, succeeds.
  trust(env("TARNWICK_TEST_OTHER_CA"));
  EXPECT_EQ(download(good, "secure.dll", "h1")["err"],
            "error sending request for url (" + good + ")");
  trust(env("TARNWICK_TEST_CA"));
  EXPECT_EQ(download(other_name, "secure.dll", "h1")["err"],
            "error sending request for url (" + other_name + ")");
  EXPECT_FALSE(fs::exists(mods() / "secure.dll"));
  json answer = download(good, "secure.dll", "h1");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(read_file(mods() / "secure.dll"), "secure");
}

TEST_F(Downloads, LoaderDownloadedAndInstalled) {
  const std::string payload = make_zip({{"StardewModdingAPI.exe", "exe"}});
  const std::string installer =
      make_zip({{"SMAPI 4.1.10 installer/internal/windows/install.dat", payload}});
  const std::string url = env("TARNWICK_TEST_HTTP") + "/files/" + serve("smapi.zip", installer);
  // Without a game folder the command fails before installing; once the folder exists, the
  // install.dat inside the installer archive, itself an archive, is unpacked into it, and its
  // progress events carry the hash "smapi".
  EXPECT_EQ(program_.call("download_and_install_smapi", {{"url", url}})["err"],
            "Could not determine the Stardew Valley installation path. Please ensure Stardew "
            "Valley is installed.");
  fs::create_directories(game_dir());
  json answer = program_.call("download_and_install_smapi", {{"url", url}});
  EXPECT_EQ(answer, (json{{"ok", nullptr}}));
  EXPECT_EQ(percents("smapi").back(), 100);
  EXPECT_EQ(read_file(game_dir() / "StardewModdingAPI.exe"), "exe");
}

}  // namespace
}  // namespace tarnwick::testing
