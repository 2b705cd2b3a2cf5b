// The application configuration as the shell uses it. Its values are fixed when the
// program is built: the build turns config/app.json into `configured_app` and friends.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::shell {

// One window of the configuration; the names follow config/app.json.
struct WindowConfig {
  std::string label;
  bool create = true;
  std::string url;
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, focusable = true, decorations = true, shadow = true;
  bool fullscreen = false, maximized = false, transparent = false;
  bool always_on_top = false, always_on_bottom = false, skip_taskbar = false;
  bool content_protected = false, visible_on_all_workspaces = false;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false, incognito = false, use_https_scheme = false;
  bool javascript_disabled = false, browser_extensions_enabled = false;
  std::optional<std::string> theme, background_color;
  std::optional<bool> devtools;
  std::optional<std::string> user_agent, additional_browser_args, proxy_url, data_directory;
  std::optional<bool> prevent_overflow;
  std::optional<std::string> background_throttling, window_classname, parent;
  std::optional<nlohmann::json> window_effects;
  // Options that only other systems' shells read.
  std::string title_bar_style;
  bool hidden_title = false, accept_first_mouse = false;
  std::optional<nlohmann::json> traffic_light_position;
  std::optional<std::string> tabbing_identifier;
  bool allow_link_preview = true, disable_input_accessory_view = false;
  std::optional<std::string> data_store_identifier;
  std::string scroll_bar_style;
};

struct Url {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  std::string path;
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  std::optional<std::string> csp, dev_csp;
  std::string frontend_dist;
  Url dev_url;
  std::vector<std::string> bundle_icons;
  std::map<std::string, nlohmann::json> plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string program_name;
};

// An RGBA image, rows from top to bottom, referring to data stored in the program.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Reads "scheme://host[:port]/path"; throws std::invalid_argument on anything else.
Url parse_url(std::string_view text);
// Reads "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; throws std::invalid_argument on anything else.
SemVer parse_semver(std::string_view text);

// The values of config/app.json (generated at build time). Parsing the development
// address and the version can throw; with the stored values it never does.
AppConfig configured_app();
// The program's version as config/app.json writes it, the one place it is written.
std::string_view configured_version();
PackageInfo configured_package();
WindowIcon configured_window_icon();

}  // namespace tarnwick::shell
