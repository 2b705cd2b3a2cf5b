// The two downloads through the driver: events, answers and what they leave on disk.
#include "commands/downloads.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>

#include "base/http_options.hpp"
#include "commands/files.hpp"
#include "commands/mods.hpp"
#include "commands/state_store.hpp"
#include "commands/texts.hpp"
#include "http_server.hpp"
#include "test_support.hpp"
#include "zip_builder.hpp"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// A home with one profile "p1", optionally active.
struct Fixture {
  // Members are built in declaration order, so home exists before store is built on its app_dir.
  TempHome home;
  StateStore store{home.app_dir()};
  fs::path mods() const { return home.app_dir() / "profiles" / "p1" / "Mods"; }

  // The one-profile state is saved at construction. active makes p1 the active profile, which the
  // tests that expect a copy in the game's Mods need.
  explicit Fixture(bool active = false) {
    AppState state = default_app_state();
    state.profiles.push_back(Profile{"p1", "One", {}});
    if (active) state.active_profile_id = "p1";
    EXPECT_TRUE(save_state(home.app_dir(), state));
  }

  // hash serves both as the modRef's hash and in its name. profile may name a profile that is not
  // stored.
  json download(Bridge& bridge, const std::string& url, const std::string& file_name,
                const std::string& hash = "h1", const std::string& profile = "p1") {
    return bridge.call("download_mod_to_profile", {{"profileId", profile},
                                                   {"url", url},
                                                   {"fileName", file_name},
                                                   {"modRef", mod_ref(hash, file_name)}});
  }
};

// This collects the pct of each progress event for one hash, in arrival order, while checking that
// every event is a download-progress.
std::vector<int> pcts(const std::vector<Line>& events, const std::string& hash) {
  std::vector<int> out;
  for (const Line& e : events) {
    EXPECT_EQ(e["event"], "download-progress");
    if (e["payload"]["hash"] == hash) out.push_back(e["payload"]["pct"].get<int>());
  }
  return out;
}

// This gives the lower-case hex SHA-256 of a text, used to build expected digests.
std::string sha256(const std::string& bytes) {
  auto hasher = platform::Sha256::create();
  hasher->update(std::as_bytes(std::span(bytes)));
  return sha256_hex(hasher->finish());
}

// Runs the download commands in this process with shortened limits, so that a stall or a
// full disk shows at once.
struct ShortLimits {
  // The limits are set process-wide for calls made directly in this test process. The destructor
  // sets default options again, so later tests run with the program's own limits.
  explicit ShortLimits(std::chrono::milliseconds stall_time,
                       std::uint64_t min_free_space = kDownloadMinFreeSpace,
                       std::uint64_t low_speed_bytes = kDownloadLowSpeedBytes) {
    HttpOptions options;
    options.limits = {stall_time, min_free_space, low_speed_bytes};
    set_http_options(std::move(options));
  }
  ~ShortLimits() { set_http_options({}); }
};

// This event sink accepts every event and does nothing with it.
const EmitEvent kNoEvents = [](std::string_view, std::string) -> std::expected<void, std::string> {
  return {};
};

TEST(DownloadMod, ChunksOfAnnouncedLengthGiveOneEventEach) {
  Fixture f(/*active=*/true);
  fs::create_directories(f.home.game_dir() / "Mods");
  // 29 + 28 + 43 = 100 bytes, which matches the announced length of 100.
  const std::string body = std::string(29, 'a') + std::string(28, 'b') + std::string(43, 'c');
  // The head and each piece are separate entries, so each arrives as its own chunk.
  ScriptedServer server(
      {http_head(200, "OK", 100), body.substr(0, 29), body.substr(29, 28), body.substr(57)});
  Bridge bridge;
  json answer = f.download(bridge, server.url(), "tool.dll");
  ASSERT_TRUE(answer.contains("ok")) << answer;
  // The totals received are 29, 57 and 100 of 100 bytes. The expected 28 and 56 sit one below
  // those fractions, which pins the program's rounding exactly.
  EXPECT_EQ(pcts(bridge.events, "h1"), (std::vector<int>{28, 56, 100}));
  // The state lists the mod exactly as the request's modRef gave it.
  EXPECT_EQ(answer["ok"]["profiles"][0]["mods"], json::array({mod_ref("h1", "tool.dll")}));
  EXPECT_EQ(snapshot(f.mods()), (Tree{{"tool.dll", body}}));
  // p1 is active, so the body is also copied into the game's Mods.
  EXPECT_EQ(read_file(f.home.game_dir() / "Mods" / "tool.dll"), body);
  // The event line's exact form, with payload keys hash then pct.
  EXPECT_EQ(bridge.events[0].dump(),
            R"({"event":"download-progress","payload":{"hash":"h1","pct":28}})");
}

TEST(DownloadMod, ArchivesByNameAreUnpackedOthersKeptAsFiles) {
  Fixture f;
  WebServer web;
  const std::string archive = make_zip({{"Mod/manifest.json", "{}"}, {"Mod/a.dll", "A"}});
  // The chunked route announces no length and sends the archive in pieces of at most 100 bytes.
  web.server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/zip", [&](size_t offset, httplib::DataSink& out) {
      // offset is the number of bytes already written to the sink.
      if (offset < archive.size()) {
        out.write(archive.data() + offset, std::min<size_t>(100, archive.size() - offset));
      } else {
        out.done();
      }
      return true;
    });
  });
  web.serve("/plain", archive);
  Bridge bridge;
  // ".ZIP" in upper case still counts as an archive.
  json zipped = f.download(bridge, web.url("/chunked"), "Mod.ZIP", "hz");
  ASSERT_TRUE(zipped.contains("ok")) << zipped;
  EXPECT_TRUE(bridge.events.empty()) << "no length announced, so no events";
  json plain = f.download(bridge, web.url("/plain"), "mod.bin", "hb");
  ASSERT_TRUE(plain.contains("ok")) << plain;
  // The archive's entry is recorded under its folder name, "Mod.ZIP_extracted". Entries are listed
  // in download order.
  EXPECT_EQ(plain["ok"]["profiles"][0]["mods"],
            json::array({mod_ref("hz", "Mod.ZIP_extracted"), mod_ref("hb", "mod.bin")}));
  // mod.bin keeps its bytes as a file even though they form a zip, because only the name decides
  // whether to unpack.
  EXPECT_EQ(snapshot(f.mods()), (Tree{{"Mod.ZIP_extracted", "<dir>"},
                                      {"Mod.ZIP_extracted/Mod", "<dir>"},
                                      {"Mod.ZIP_extracted/Mod/manifest.json", "{}"},
                                      {"Mod.ZIP_extracted/Mod/a.dll", "A"},
                                      {"mod.bin", archive}}));
}

TEST(DownloadMod, FailuresLeaveTheEarlierFileAndTheState) {
  Fixture f;
  WebServer web;
  // /hop/N redirects N times before answering "new".
  web.server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    int left = std::stoi(req.matches[1]);
    if (left == 0) {
      res.set_content("new", "text/plain");
    } else {
      res.set_redirect("/hop/" + std::to_string(left - 1));
    }
  });
  // The head announces 100 bytes but only 40 follow, so reading the body fails.
  ScriptedServer broken({http_head(200, "OK", 100), std::string(40, 'x')});
  // This earlier file under the same name must survive every failure below.
  write_file(f.mods() / "tool.dll", "earlier");
  const std::string state_before = read_file(f.home.state_file());

  Bridge bridge;
  EXPECT_EQ(f.download(bridge, web.url("/none"), "tool.dll")["err"],
            "Download failed with status: 404 Not Found");
  // 11 redirects fail here while 10 succeed below, so the limit lies between them.
  EXPECT_EQ(f.download(bridge, web.url("/hop/11"), "tool.dll")["err"],
            "error following redirect for url (" + web.url("/hop/11") + ")");
  EXPECT_EQ(f.download(bridge, broken.url(), "tool.dll")["err"],
            "request or response body error for url (" + broken.url() + ")");
  // Only the broken body reached progress: 40 of 100 bytes gives 40. The 404 and the redirect loop
  // gave no events.
  EXPECT_EQ(pcts(bridge.events, "h1"), std::vector<int>{40});
  EXPECT_EQ(snapshot(f.mods()), (Tree{{"tool.dll", "earlier"}}));
  EXPECT_EQ(read_file(f.home.state_file()), state_before);

  // Ten hops are followed, and the new body replaces the earlier file.
  json followed = f.download(bridge, web.url("/hop/10"), "tool.dll");
  ASSERT_TRUE(followed.contains("ok")) << followed;
  EXPECT_EQ(read_file(f.mods() / "tool.dll"), "new");
}

TEST(DownloadMod, UnknownProfileRefusedNameAndMissingArgument) {
  Fixture f;
  WebServer web;
  web.serve("/f", "body");
  Bridge bridge;
  EXPECT_EQ(f.download(bridge, web.url("/f"), "x.dll", "h", "nope")["err"],
            "Profile 'nope' not found");
  EXPECT_FALSE(fs::exists(f.home.app_dir() / "profiles" / "nope"));
  // A file name that climbs out of the folder is refused, and nothing lands beside the profile
  // folders.
  EXPECT_TRUE(f.download(bridge, web.url("/f"), "../x.dll")["err"].is_string());
  EXPECT_FALSE(fs::exists(f.home.app_dir() / "profiles" / "x.dll"));
  // Ids that would put the profile's folder elsewhere are refused before anything is written.
  const Tree before = snapshot(f.home.root());
  // The refused ids are: a relative climb, an absolute path, and "p1" followed by a zero byte
  // (three characters long).
  for (const std::string& id :
       {std::string("../../../escape"), (f.home.root() / "abs").string(), std::string("p1\0", 3)}) {
    const json answer = f.download(bridge, web.url("/f"), "x.dll", "h", id);
    EXPECT_TRUE(answer["err"].get<std::string>().starts_with("Invalid entry name")) << answer;
  }
  // The whole temporary home is unchanged.
  EXPECT_EQ(snapshot(f.home.root()), before);

  // The events are cleared so the next check sees only this call's events.
  bridge.events.clear();
  // With url missing, the error comes before anything else happens: profile "fresh" is neither
  // looked up nor created, and no event is sent.
  json missing = bridge.call("download_mod_to_profile", {{"profileId", "fresh"}});
  EXPECT_EQ(missing["err"],
            "invalid args `url` for command `download_mod_to_profile`: command "
            "download_mod_to_profile missing required key url");
  EXPECT_FALSE(fs::exists(f.home.app_dir() / "profiles" / "fresh"));
  EXPECT_TRUE(bridge.events.empty());
}

TEST(DownloadMod, AProfileDeletedWhileItsDownloadRunsIsNamed) {
  Fixture f;
  // The body comes slowly enough for the profile to be deleted while it arrives.
  ScriptedServer slow({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n", "a", "b", "c", "d"},
                      std::chrono::milliseconds(300));
  Bridge bridge;
  // send does not wait for an answer, so the delete below runs while the body is still arriving.
  bridge.send(1, "download_mod_to_profile",
              {{"profileId", "p1"},
               {"url", slow.url()},
               {"fileName", "m.dll"},
               {"modRef", mod_ref("h1", "m.dll")}});
  // The delete is answered while the download is still running.
  ASSERT_TRUE(bridge.call("delete_profile", {{"profileId", "p1"}}).contains("ok"));
  Line answer;
  // Progress events are skipped until the download's own answer arrives.
  do {
    answer = bridge.next_line();
  } while (answer.contains("event"));
  // The download reports its profile as gone and does not create its folder again.
  EXPECT_EQ(answer, json({{"id", 1}, {"err", "Profile 'p1' not found"}}));
  // profiles/ is left empty.
  EXPECT_EQ(snapshot(f.home.app_dir() / "profiles"), Tree{});
}

TEST(DownloadMod, ABodyListedUnderASha256MustMatchIt) {
  const std::string body = "the mod's bytes";
  const std::string archive = make_zip({{"Mod/a.dll", "A"}});
  const std::string wrong = sha256("an HTML error page");
  // installed says whether the download must succeed. Otherwise, hash is a valid digest that the
  // body must fail to match.
  struct Case {
    std::string path, file_name, hash;
    bool installed;
  } cases[] = {
      {"/f", "tool.dll", sha256(body), true},
      {"/f", "tool.dll", wrong, false},
      {"/z", "Mod.zip", wrong, false},
      {"/z", "Mod.zip", sha256(archive), true},
      // Only 64 lower-case hexadecimal digits are a digest to check.
      {"/f", "tool.dll", "H1", true},
      {"/f", "tool.dll", sha256("other").substr(0, 63) + "A", true},
  };
  // Each case gets its own home, server and bridge, so no case sees another's files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_name + " " + c.hash);
    Fixture f(/*active=*/true);
    fs::create_directories(f.home.game_dir() / "Mods");
    write_file(f.mods() / "keep.txt", "earlier");
    const std::string state_before = read_file(f.home.state_file());
    WebServer web;
    web.serve("/f", body);
    web.serve("/z", archive);
    Bridge bridge;
    const json answer = f.download(bridge, web.url(c.path), c.file_name, c.hash);
    if (c.installed) {
      ASSERT_TRUE(answer.contains("ok")) << answer;
      // keep.txt and the file give two entries. For an archive, keep.txt, the extracted folder,
      // its "Mod" folder and a.dll give four.
      EXPECT_EQ(snapshot(f.mods()).size(), is_mod_archive(c.file_name) ? 4u : 2u);
      continue;
    }
    const std::string served = c.path == "/f" ? body : archive;
    // The error names both the digest expected and the digest of the bytes actually served.
    EXPECT_EQ(answer["err"], "The downloaded file does not match its hash: expected SHA-256 " +
                                 wrong + ", received " + sha256(served));
    // On a mismatch nothing is added to the profile, nothing is copied or unpacked into the game,
    // and the state is unchanged.
    EXPECT_EQ(snapshot(f.mods()), (Tree{{"keep.txt", "earlier"}}));
    EXPECT_EQ(snapshot(f.home.game_dir() / "Mods"), Tree{});
    EXPECT_EQ(read_file(f.home.state_file()), state_before);
  }
}

TEST(DownloadMod, AStateThatCannotBeSavedTakesTheNewEntryAwayAgain) {
  // The driver may write files of up to 400 bytes: the mods fit, the new state does not.
  Fixture f(/*active=*/true);
  AppState state = *load_state(f.home.app_dir());
  // The 1000-character name alone pushes the state file past the 400-byte limit.
  state.profiles[0].name = std::string(1000, 'n');
  state.profiles[0].mods = {*mod_ref_from_json_value(mod_ref("hk", "kept.dll"))};
  ASSERT_TRUE(save_state(f.home.app_dir(), state));
  write_file(f.mods() / "kept.dll", "old");
  write_file(f.home.game_dir() / "Mods" / "kept.dll", "old");
  // This folder in the game belongs to no recorded mod and must survive. Other.zip below unpacks
  // under the same name.
  write_file(f.home.game_dir() / "Mods" / "Other.zip_extracted" / "x.txt", "theirs");
  const std::string state_before = read_file(f.home.state_file());
  WebServer web;
  web.serve("/f", "new");
  web.serve("/z", make_zip({{"Mod/a.dll", "A"}}));

  // The bridge runs with a 400-byte limit on each file it writes.
  auto bridge = bridge_with_file_size_limit(400);
  for (const std::string name : {"tool.dll", "Mod.zip", "Other.zip"}) {
    const json answer = f.download(*bridge, web.url(name == "tool.dll" ? "/f" : "/z"), name, name);
    // Each download writes its mod, then fails saving the state with this error.
    EXPECT_EQ(answer["err"], "File too large (os error 27)") << name;
  }
  // A name that the stored state lists gets its earlier file back, in the profile and in the
  // game; the game's folder of another mod is as it was.
  EXPECT_EQ(f.download(*bridge, web.url("/f"), "kept.dll", "hk")["err"],
            "File too large (os error 27)");
  // After the failures the profile holds only kept.dll with its old bytes. Neither tool.dll nor
  // any extracted folder is left.
  EXPECT_EQ(snapshot(f.mods()), (Tree{{"kept.dll", "old"}}));
  EXPECT_EQ(snapshot(f.home.game_dir() / "Mods"), (Tree{{"Other.zip_extracted", "<dir>"},
                                                        {"Other.zip_extracted/x.txt", "theirs"},
                                                        {"kept.dll", "old"}}));
  EXPECT_EQ(read_file(f.home.state_file()), state_before);
}

TEST(DownloadLimits, NothingArrivingForTheStallTimeEndsADownload) {
  Fixture f;
  // Two bytes a second is the low-speed amount here, which the moving body below keeps up.
  ShortLimits limits(std::chrono::seconds(1), kDownloadMinFreeSpace, 2);
  // Texts take durations in milliseconds: 1000 is shown as "1 s".
  const std::string stalled = texts::download_stalled(1000);
  EXPECT_EQ(stalled, "The download was stopped: no data arrived for 1 s");
  // The silence lasts 3 s, three times the stall time.
  const std::chrono::milliseconds silence(3000);
  // Silent after part of the body, and silent before the head.
  ScriptedServer mid_body({http_head(200, "OK", 100), std::string(40, 'x'), std::string(60, 'y')},
                          silence);
  // The empty first piece makes the server stay silent before the head.
  ScriptedServer no_head({"", http_head(200, "OK", 1) + "x"}, silence);
  // A body that keeps moving is never cut, however long it takes in all.
  ScriptedServer slow({http_head(200, "OK", 5), "1", "2", "3", "4", "5"},
                      std::chrono::milliseconds(400));
  // This counts the progress events of the moving download, which may come from another thread.
  std::atomic<int> events = 0;
  const EmitEvent count = [&](std::string_view, std::string) {
    ++events;
    return std::expected<void, std::string>();
  };
  // download_mod_to_profile runs in this process on its own thread, so ShortLimits applies and the
  // downloads overlap. name is copied into the lambda; everything else is captured by reference.
  auto mod = [&](const ScriptedServer& server, const std::string& name, const EmitEvent& emit) {
    return std::async(std::launch::async, [&, name] {
      return download_mod_to_profile(f.store, emit, "p1", server.url(), name,
                                     *mod_ref_from_json_value(mod_ref("h-" + name, name)));
    });
  };
  auto after_body = mod(mid_body, "a.dll", kNoEvents);
  auto before_head = mod(no_head, "b.dll", kNoEvents);
  auto moving = mod(slow, "slow.dll", count);
  // The loader's installer, held in memory, is bounded the same way.
  auto loader = std::async(std::launch::async, [&] {
    // The loader's download reuses no_head's server, which stays silent before its head.
    return download_and_install_smapi(f.store, kNoEvents, no_head.url());
  });
  // Both mod downloads end with the stall text after 1 s without data.
  EXPECT_EQ(after_body.get(), std::unexpected(stalled));
  EXPECT_EQ(before_head.get(), std::unexpected(stalled));
  EXPECT_EQ(loader.get(), std::unexpected(stalled));
  const auto done = moving.get();
  ASSERT_TRUE(done) << done.error();
  // One event per byte gives 5. One byte every 400 ms is 2.5 bytes a second, above the 2-byte
  // low-speed amount, and each gap is under the 1 s stall time.
  EXPECT_EQ(events, 5);
  EXPECT_EQ(done->profiles[0].mods.size(), 1u);
  // The slow body is kept whole.
  EXPECT_EQ(snapshot(f.mods()), (Tree{{"slow.dll", "12345"}}));
}

TEST(DownloadLimits, ABodyThatMovesLessThanTheLowSpeedAmountInAStallTimeEnds) {
  Fixture f;
  ShortLimits limits(std::chrono::seconds(1), kDownloadMinFreeSpace, 100);
  // The arguments are a byte amount and a span in milliseconds.
  const std::string too_slow = texts::download_too_slow(100, 1000);
  EXPECT_EQ(too_slow, "The download was stopped: less than 100 bytes arrived in 1 s");
  // kDownloadLowSpeedBytes is shown as 16 KiB, and 60000 ms as 60 s.
  EXPECT_EQ(texts::download_too_slow(kDownloadLowSpeedBytes, 60'000),
            "The download was stopped: less than 16 KiB arrived in 60 s");
  // A byte every 300 ms stays under the stall time but far below 100 bytes a second; a body
  // of 100-byte pieces every 600 ms keeps the amount over two spans.
  std::vector<std::string> drip = {http_head(200, "OK", 20)};
  // Twenty one-byte pieces 300 ms apart bring about three bytes per 1 s span, far below 100.
  for (int i = 0; i < 20; ++i) drip.push_back("x");
  ScriptedServer dripping(drip, std::chrono::milliseconds(300));
  ScriptedServer loader_dripping(drip, std::chrono::milliseconds(300));
  // Four 100-byte pieces 600 ms apart, 400 bytes in all.
  ScriptedServer enough({http_head(200, "OK", 400), std::string(100, 'a'), std::string(100, 'b'),
                         std::string(100, 'c'), std::string(100, 'd')},
                        std::chrono::milliseconds(600));
  auto mod = [&](const ScriptedServer& server, const std::string& name) {
    return std::async(std::launch::async, [&, name] {
      return download_mod_to_profile(f.store, kNoEvents, "p1", server.url(), name,
                                     *mod_ref_from_json_value(mod_ref("h-" + name, name)));
    });
  };
  auto slow = mod(dripping, "slow.dll");
  auto moving = mod(enough, "moving.dll");
  auto loader = std::async(std::launch::async, [&] {
    return download_and_install_smapi(f.store, kNoEvents, loader_dripping.url());
  });
  // The mod download and the loader download both end with the too-slow text.
  EXPECT_EQ(slow.get(), std::unexpected(too_slow));
  EXPECT_EQ(loader.get(), std::unexpected(too_slow));
  const auto done = moving.get();
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->profiles[0].mods.size(), 1u);
}

// With the program's own limits: a byte every 30 s never meets the 60 s stall rule, but the
// first minute brings less than 16 KiB, so both downloads end then.
TEST(DownloadLimits, ThroughTheDriverADripEndsAfterAMinute) {
  Fixture f;
  std::vector<std::string> drip = {http_head(200, "OK", 10)};
  for (int i = 0; i < 10; ++i) drip.push_back("x");
  // 30 s between bytes stays under the 60 s stall rule but brings 2 bytes a minute, far below 16
  // KiB.
  ScriptedServer mod_server(drip, std::chrono::seconds(30));
  ScriptedServer loader_server(drip, std::chrono::seconds(30));
  Bridge bridge;
  const auto sent = std::chrono::steady_clock::now();
  // Both requests are sent before either answer, so the two minutes overlap and one measured span
  // covers both.
  bridge.send(1, "download_mod_to_profile",
              {{"profileId", "p1"},
               {"url", mod_server.url()},
               {"fileName", "drip.dll"},
               {"modRef", mod_ref("h1", "drip.dll")}});
  bridge.send(2, "download_and_install_smapi", {{"url", loader_server.url()}});
  std::map<int, Line> answers;
  while (answers.size() < 2) {
    // Each wait allows up to 120 s. Lines without an id (events) are skipped.
    Line line = bridge.next_line(std::chrono::seconds(120));
    if (line.contains("id")) answers[line["id"].get<int>()] = line;
  }
  const auto took = std::chrono::steady_clock::now() - sent;
  const std::string too_slow = "The download was stopped: less than 16 KiB arrived in 60 s";
  EXPECT_EQ(answers[1]["err"], too_slow);
  EXPECT_EQ(answers[2]["err"], too_slow);
  // The answers must come after about 60 s: no sooner than 59 s and before 75 s.
  EXPECT_GE(took, std::chrono::seconds(59));
  EXPECT_LT(took, std::chrono::seconds(75));
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(DownloadLimits, ABodyThatWouldFillTheDiskIsRefused) {
  Fixture f;
  // This is the real free space on the disk of the temporary home.
  const std::uint64_t available = fs::space(f.home.root()).available;
  // More than 64 MiB must be free, or the program's reserve would refuse even the small download
  // at the end.
  ASSERT_GT(available, std::uint64_t{64} << 20);
  const ModRef ref = *mod_ref_from_json_value(mod_ref("h1", "big.bin"));
  WebServer web;
  web.serve("/small", "small");
  // An endless body without a length, and one whose announced length does not fit.
  web.server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
    // Each call writes another 64 KiB and never ends the body.
    res.set_chunked_content_provider(
        "application/octet-stream",
        [chunk = std::string(64 * 1024, 'e')](size_t, httplib::DataSink& out) {
          return out.write(chunk.data(), chunk.size());
        });
  });
  {
    // Leaves about 16 MiB to fill before the limit.
    ShortLimits limits(kDownloadStallTime, available - (std::uint64_t{16} << 20));
    // The minimum free space is the available room minus 16 MiB, so the endless body is stopped
    // after roughly 16 MiB. The text names that limit.
    const std::string full = texts::download_disk_full(available - (std::uint64_t{16} << 20));
    EXPECT_EQ(
        download_mod_to_profile(f.store, kNoEvents, "p1", web.url("/endless"), "big.bin", ref),
        std::unexpected(full));
    // The refusal must also remove the partly written file.
    EXPECT_EQ(snapshot(f.mods()), Tree{}) << "the part file is gone";
  }
  // With the program's own limit: an announced length is refused before anything is written
  // (far more than the disk holds, so that room freed meanwhile by others changes nothing).
  ScriptedServer announced({http_head(200, "OK", 4 * available), "aaaa"});
  // A head announcing four times the available room is refused by the 64 MiB reserve.
  EXPECT_EQ(download_mod_to_profile(f.store, kNoEvents, "p1", announced.url(), "big.bin", ref),
            std::unexpected(
                "The download was stopped: it would leave less than 64 MiB free on the disk"));
  EXPECT_EQ(snapshot(f.mods()), Tree{});
  // After both refusals a small body still downloads with the same ref.
  EXPECT_TRUE(
      download_mod_to_profile(f.store, kNoEvents, "p1", web.url("/small"), "small.bin", ref));
}

TEST(DownloadMod, ANameNearTheSystemsLimitDownloadsAsItInstalls) {
  Fixture f;
  WebServer web;
  web.serve("/f", "body");
  // 250 characters plus ".dll" make 254 bytes. The download must succeed under that name just as
  // an install would.
  const std::string name = std::string(250, 'm') + ".dll";  // 254 bytes
  Bridge bridge;
  const json answer = f.download(bridge, web.url("/f"), name);
  ASSERT_TRUE(answer.contains("ok")) << answer;
  EXPECT_EQ(snapshot(f.mods()), (Tree{{name, "body"}}));
}

TEST(DownloadMod, SimultaneousDownloadsAreAllListed) {
  Fixture f;
  WebServer web;
  for (int i = 0; i < 6; ++i) web.serve("/m" + std::to_string(i), std::string(5000, 'a' + i));
  Bridge bridge;
  for (int i = 0; i < 6; ++i) {
    std::string n = std::to_string(i);
    // All six requests, ids 0 to 5, are sent before any answer is read, so they run at the same
    // time.
    bridge.send(i, "download_mod_to_profile",
                {{"profileId", "p1"},
                 {"url", web.url("/m" + n)},
                 {"fileName", "m" + n + ".dll"},
                 {"modRef", mod_ref("h" + n, "m" + n + ".dll")}});
  }
  std::set<int> answered;
  while (answered.size() < 6) {
    Line line = bridge.next_line();
    // A null line means nothing arrived.
    ASSERT_FALSE(line.is_null());
    if (line.contains("event")) continue;
    ASSERT_TRUE(line.contains("ok")) << line;
    answered.insert(line["id"].get<int>());
  }
  json state = bridge.call("load_profiles")["ok"];
  std::set<std::string> hashes;
  for (const json& m : state["profiles"][0]["mods"]) hashes.insert(m["hash"]);
  // All six hashes are in the state, so no concurrent save dropped another download's entry.
  EXPECT_EQ(hashes, (std::set<std::string>{"h0", "h1", "h2", "h3", "h4", "h5"}));
  // The profile holds all six files.
  EXPECT_EQ(snapshot(f.mods()).size(), 6u);
}

TEST(DownloadSmapi, NeedsTheGameFolderOnlyAfterTheBody) {
  // This home has no game folder.
  TempHome home;
  ScriptedServer server({http_head(200, "OK", 10), "12345", "67890"});
  Bridge bridge;
  json answer = bridge.call("download_and_install_smapi", {{"url", server.url()}});
  EXPECT_EQ(answer["err"],
            "Could not determine the Stardew Valley installation path. Please ensure Stardew "
            "Valley is installed.");
  // 5 of 10 bytes, then 10 of 10, give 50 and 100. The whole body is read before the missing game
  // folder is noticed.
  EXPECT_EQ(pcts(bridge.events, "smapi"), (std::vector<int>{50, 100}));
  // The failure creates neither the program folder nor the data folder.
  EXPECT_FALSE(fs::exists(home.app_dir()));
  EXPECT_FALSE(fs::exists(home.data()));
}

TEST(DownloadSmapi, AnAnnouncedLengthBeyondMemoryIsRefusedBeforeTheBody) {
  TempHome home;
  // 1 << 50 bytes are announced, far more than memory can hold.
  ScriptedServer server({http_head(200, "OK", std::size_t{1} << 50), "12345"});
  Bridge bridge;
  EXPECT_EQ(bridge.call("download_and_install_smapi", {{"url", server.url()}})["err"],
            "The download is larger than the memory available to hold it");
  // The refusal comes before any body is read, so there are no progress events.
  EXPECT_EQ(pcts(bridge.events, "smapi"), std::vector<int>{});
  // The driver keeps answering after the refusal.
  EXPECT_TRUE(bridge.call("load_profiles").contains("ok"));
  EXPECT_EQ(bridge.finish(), 0);
}

TEST(DownloadSmapi, InstallsTheDownloadedInstaller) {
  TempHome home;
  fs::create_directories(home.game_dir());
  // The game folder exists with one of its own files, so the install has somewhere to go.
  write_file(home.game_dir() / "Stardew Valley.deps.json", "{\"game\": true}");
  const std::string payload = make_zip(
      {{"StardewModdingAPI.exe", "exe"},
       {"StardewModdingAPI.deps.json", R"({"libraries": {"StardewModdingAPI/4.1.10": {}}})"},
       {"smapi-internal/config.json", "{}"}});
  // The installer holds two payloads. The installed files come from the zip under "windows", since
  // the other entry is only "x".
  const std::string installer =
      make_zip({{"SMAPI 4.1.10 installer/internal/linux/install.dat", "x"},
                {"SMAPI 4.1.10 installer/internal/windows/install.dat", payload}});
  WebServer web;
  web.serve("/smapi.zip", installer);
  Bridge bridge;
  EXPECT_EQ(bridge.call("download_and_install_smapi", {{"url", web.url("/smapi.zip")}}),
            (json{{"id", 1000}, {"ok", nullptr}}));
  // The last progress event reports 100.
  EXPECT_EQ(pcts(bridge.events, "smapi").back(), 100);
  // detect_smapi then reports the loader as installed.
  json status = bridge.call("detect_smapi")["ok"];
  EXPECT_EQ(status["installed"], true);
  EXPECT_EQ(read_file(home.game_dir() / "StardewModdingAPI.exe"), "exe");
  EXPECT_EQ(read_file(home.game_dir() / "smapi-internal" / "config.json"), "{}");
}

}  // namespace
TEST(DownloadMod, ALinkUnderTheModsNameIsReplacedNotWrittenThrough) {
  Fixture f(/*active=*/true);
  const fs::path build = f.home.root() / "build";
  write_file(build / "tool.dll", "build");
  fs::create_directories(f.mods());
  fs::create_directories(f.home.game_dir() / "Mods");
  // Both mods folders hold a link under the mod's name that points at a file outside them.
  fs::create_symlink(build / "tool.dll", f.mods() / "tool.dll");
  fs::create_symlink(build / "tool.dll", f.home.game_dir() / "Mods" / "tool.dll");
  WebServer web;
  web.serve("/f", "downloaded");
  Bridge bridge;
  ASSERT_TRUE(f.download(bridge, web.url("/f"), "tool.dll").contains("ok"));
  for (const fs::path& mods : {f.mods(), f.home.game_dir() / "Mods"}) {
    // In each folder the link is replaced by a regular file holding the download, not written
    // through.
    EXPECT_FALSE(fs::is_symlink(mods / "tool.dll")) << mods;
    EXPECT_EQ(snapshot(mods), (Tree{{"tool.dll", "downloaded"}})) << mods;
  }
  // The link's target keeps its own bytes.
  EXPECT_EQ(read_file(build / "tool.dll"), "build");
}

}  // namespace tarnwick::testing
