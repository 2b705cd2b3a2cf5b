// The application context that the build's configuration gives.
#include "shell/context.hpp"

#include <gtest/gtest.h>

namespace tarnwick::shell {
namespace {

// build_app_context reads the configuration from embedded_files(). The test pins each configured
// value, so any change to that configuration must be repeated here.
TEST(Context, HoldsTheConfiguredApplication) {
  AppContext context = build_app_context(embedded_files());
  const AppConfig& config = context.config;
  EXPECT_EQ(config.product_name, "Tarnwick");
  EXPECT_EQ(config.version, "0.1.0");
  // Only a dot is required in the identifier, not any exact text.
  EXPECT_NE(config.identifier.find('.'), std::string::npos) << config.identifier;
  EXPECT_EQ(config.frontend_dist, "../dist");
  // Both content-security fields must convert to false, so neither is set.
  EXPECT_FALSE(config.csp);
  EXPECT_FALSE(config.dev_csp);
  EXPECT_EQ(config.dev_url.scheme, "http");
  EXPECT_EQ(config.dev_url.host, "127.0.0.1");
  EXPECT_EQ(config.dev_url.port, 1420);
  EXPECT_EQ(config.dev_url.path, "/");
  EXPECT_EQ(config.bundle_icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  // The map comparison tells dialog's null apart from the empty objects given for fs and shell.
  EXPECT_EQ(config.plugins,
            (std::map<std::string, nlohmann::json>{{"dialog", nullptr},
                                                   {"fs", nlohmann::json::object()},
                                                   {"shell", nlohmann::json::object()}}));

  const PackageInfo& package = context.package;
  EXPECT_EQ(package.name, "Tarnwick");
  EXPECT_EQ(package.version.major, 0u);
  EXPECT_EQ(package.version.minor, 1u);
  EXPECT_EQ(package.version.patch, 0u);
  EXPECT_EQ(package.authors, "you");
  EXPECT_EQ(package.description, "Tarnwick");
  EXPECT_EQ(package.program_name, "client");

  // 16 by 16 pixels at four bytes each (RGBA) give 16 * 16 * 4 = 1024 bytes.
  EXPECT_EQ(context.default_window_icon.width, 16u);
  EXPECT_EQ(context.default_window_icon.height, 16u);
  EXPECT_EQ(context.default_window_icon.rgba.size(), 1024u);
}

TEST(Context, TheWindowMain) {
  AppContext context = build_app_context(embedded_files());
  // Exactly one window is configured.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const WindowConfig& w = context.config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Tarnwick");
  EXPECT_EQ(w.width, 1100);
  EXPECT_EQ(w.height, 700);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  // None of the size limits or positions may be set.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  // Each flag in this list must be on.
  for (bool on :
       {w.resizable, w.maximizable, w.minimizable, w.closable, w.visible, w.focus, w.focusable,
        w.decorations, w.shadow, w.drag_drop_enabled, w.allow_link_preview}) {
    EXPECT_TRUE(on);
  }
  // Each flag in this list must be off.
  for (bool off :
       {w.center, w.fullscreen, w.maximized, w.transparent, w.always_on_top, w.always_on_bottom,
        w.skip_taskbar, w.content_protected, w.visible_on_all_workspaces, w.zoom_hotkeys_enabled,
        w.incognito, w.use_https_scheme, w.javascript_disabled, w.browser_extensions_enabled}) {
    EXPECT_FALSE(off);
  }
  // None of the optional window settings may be set.
  EXPECT_FALSE(w.devtools || w.user_agent || w.data_directory || w.theme || w.background_color ||
               w.proxy_url || w.parent || w.window_effects);
}

// parse_url and parse_semver turn stored text into values, and throw std::invalid_argument on text
// they refuse.
TEST(Context, StoredTextsConvertOrThrow) {
  Url url = parse_url("http://localhost:1420/");
  EXPECT_EQ(url.host, "localhost");
  // If no port is given, https gets 443. An absent path becomes "/".
  EXPECT_EQ(parse_url("https://example.org").port, 443);
  EXPECT_EQ(parse_url("https://example.org").path, "/");
  // The refused URLs are: no scheme, no host, an empty host with a port, a port above 65535, a
  // port that is not a number, a scheme starting with a digit, and a space in the host.
  for (const char* bad : {"localhost:1420", "http://", "http://:80/", "http://a:99999/",
                          "http://a:x/", "1http://a/", "http://a b/"}) {
    EXPECT_THROW(parse_url(bad), std::invalid_argument) << bad;
  }
  // The pre-release part follows "-" and the build part follows "+". Each is kept as text without
  // its sign.
  SemVer version = parse_semver("1.22.333-rc.1+build.5");
  EXPECT_EQ(version.major, 1u);
  EXPECT_EQ(version.minor, 22u);
  EXPECT_EQ(version.patch, 333u);
  EXPECT_EQ(version.pre, "rc.1");
  EXPECT_EQ(version.build, "build.5");
  // The refused versions are: empty, two or four numbers, a leading zero, a part that is not a
  // number, an empty pre-release or build, an empty number, a leading "v", and an empty identifier
  // inside the pre-release.
  for (const char* bad : {"", "0.1", "0.1.0.0", "01.1.0", "0.1.x", "0.1.0-", "0.1.0+", "0..1",
                          "v0.1.0", "0.1.0-a..b"}) {
    EXPECT_THROW(parse_semver(bad), std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace tarnwick::shell
