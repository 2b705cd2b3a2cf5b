// tarnwick-config CONFIG ICON OUTPUT: turns the application configuration (config/app.json)
// and the executable's icon (its 16 x 16 image becomes the default window icon) into a C++
// source that defines `configured_app`, `configured_version`, `configured_package` and
// `configured_window_icon`.
// The configuration is read strictly: an unknown, missing or mistyped key stops the build.
#include <charconv>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "../common/emit.hpp"

using nlohmann::json;
using namespace tarnwick::tools;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// `object` must hold exactly these keys.
void expect_keys(const json& object, const std::string& where,
                 const std::vector<std::string>& keys) {
  if (!object.is_object()) fail(where + " is not an object");
  std::set<std::string> wanted(keys.begin(), keys.end());
  for (const auto& [key, value] : object.items()) {
    if (!wanted.contains(key)) fail(where + " has the unknown key \"" + key + "\"");
  }
  for (const std::string& key : keys) {
    if (!object.contains(key)) fail(where + " lacks \"" + key + "\"");
  }
}

std::string text(const json& object, const std::string& key) {
  const json& value = object.at(key);
  if (!value.is_string()) fail("\"" + key + "\" is not a string");
  return cpp_string(value.get<std::string>());
}

std::string number_literal(double value) {
  char buffer[64];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string out(buffer, end);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

// The C++ expression building `value` as an nlohmann::json.
std::string json_expression(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "nlohmann::json(nullptr)";
    case json::value_t::boolean:
      return value.get<bool>() ? "nlohmann::json(true)" : "nlohmann::json(false)";
    case json::value_t::string:
      return "nlohmann::json(std::string(" + cpp_string(value.get<std::string>()) + "))";
    case json::value_t::array: {
      std::string out = "nlohmann::json::array({";
      for (const json& element : value) out += json_expression(element) + ", ";
      return out + "})";
    }
    case json::value_t::object: {
      std::string out = "nlohmann::json::object({";
      for (const auto& [key, element] : value.items()) {
        out += "{" + cpp_string(key) + ", " + json_expression(element) + "}, ";
      }
      return out + "})";
    }
    default:
      if (value.is_number_integer()) return "nlohmann::json(" + value.dump() + ")";
      if (value.is_number()) return "nlohmann::json(" + number_literal(value.get<double>()) + ")";
      fail("unsupported JSON value " + value.dump());
  }
}

enum class Kind { text, boolean, number, opt_text, opt_boolean, opt_number, opt_json };

struct Option {
  const char* name;
  Kind kind;
};

// Every window option, as config/app.json spells it.
constexpr Option kWindowOptions[] = {
    {"label", Kind::text},
    {"create", Kind::boolean},
    {"url", Kind::text},
    {"title", Kind::text},
    {"width", Kind::number},
    {"height", Kind::number},
    {"minWidth", Kind::opt_number},
    {"minHeight", Kind::opt_number},
    {"maxWidth", Kind::opt_number},
    {"maxHeight", Kind::opt_number},
    {"x", Kind::opt_number},
    {"y", Kind::opt_number},
    {"center", Kind::boolean},
    {"resizable", Kind::boolean},
    {"maximizable", Kind::boolean},
    {"minimizable", Kind::boolean},
    {"closable", Kind::boolean},
    {"visible", Kind::boolean},
    {"focus", Kind::boolean},
    {"focusable", Kind::boolean},
    {"decorations", Kind::boolean},
    {"shadow", Kind::boolean},
    {"fullscreen", Kind::boolean},
    {"maximized", Kind::boolean},
    {"transparent", Kind::boolean},
    {"alwaysOnTop", Kind::boolean},
    {"alwaysOnBottom", Kind::boolean},
    {"skipTaskbar", Kind::boolean},
    {"contentProtected", Kind::boolean},
    {"visibleOnAllWorkspaces", Kind::boolean},
    {"dragDropEnabled", Kind::boolean},
    {"zoomHotkeysEnabled", Kind::boolean},
    {"incognito", Kind::boolean},
    {"useHttpsScheme", Kind::boolean},
    {"javascriptDisabled", Kind::boolean},
    {"browserExtensionsEnabled", Kind::boolean},
    {"theme", Kind::opt_text},
    {"backgroundColor", Kind::opt_text},
    {"devtools", Kind::opt_boolean},
    {"userAgent", Kind::opt_text},
    {"additionalBrowserArgs", Kind::opt_text},
    {"proxyUrl", Kind::opt_text},
    {"dataDirectory", Kind::opt_text},
    {"preventOverflow", Kind::opt_boolean},
    {"backgroundThrottling", Kind::opt_text},
    {"windowClassname", Kind::opt_text},
    {"parent", Kind::opt_text},
    {"windowEffects", Kind::opt_json},
    {"titleBarStyle", Kind::text},
    {"hiddenTitle", Kind::boolean},
    {"acceptFirstMouse", Kind::boolean},
    {"trafficLightPosition", Kind::opt_json},
    {"tabbingIdentifier", Kind::opt_text},
    {"allowLinkPreview", Kind::boolean},
    {"disableInputAccessoryView", Kind::boolean},
    {"dataStoreIdentifier", Kind::opt_text},
    {"scrollBarStyle", Kind::text},
};

std::string snake_case(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '_';
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      out += c;
    }
  }
  return out;
}

// The C++ value of one option, checked against its kind.
std::string option_value(const Option& option, const json& value) {
  std::string where = "window option \"" + std::string(option.name) + "\"";
  bool optional = option.kind >= Kind::opt_text;
  if (optional && value.is_null()) return "std::nullopt";
  switch (option.kind) {
    case Kind::text:
    case Kind::opt_text:
      if (!value.is_string()) fail(where + " is not a string");
      return cpp_string(value.get<std::string>());
    case Kind::boolean:
    case Kind::opt_boolean:
      if (!value.is_boolean()) fail(where + " is not a boolean");
      return value.get<bool>() ? "true" : "false";
    case Kind::number:
    case Kind::opt_number:
      if (!value.is_number()) fail(where + " is not a number");
      return number_literal(value.get<double>());
    case Kind::opt_json:
      return json_expression(value);
  }
  fail(where + " has no kind");
}

std::string window_config(const json& window) {
  std::vector<std::string> names;
  for (const Option& option : kWindowOptions) names.emplace_back(option.name);
  expect_keys(window, "a window", names);
  std::string out = "  {\n    WindowConfig window;\n";
  for (const Option& option : kWindowOptions) {
    out += "    window." + snake_case(option.name) + " = " +
           option_value(option, window.at(option.name)) + ";\n";
  }
  return out + "    config.windows.push_back(std::move(window));\n  }\n";
}

std::string optional_text(const json& object, const std::string& key) {
  return object.at(key).is_null() ? "std::nullopt" : text(object, key);
}

std::string configured_app(const json& config) {
  expect_keys(config, "the configuration",
              {"productName", "version", "identifier", "package", "build", "security", "bundle",
               "plugins", "windows"});
  const json& build = config.at("build");
  expect_keys(build, "\"build\"", {"frontendDist", "devUrl"});
  const json& security = config.at("security");
  expect_keys(security, "\"security\"", {"csp", "devCsp"});
  const json& bundle = config.at("bundle");
  expect_keys(bundle, "\"bundle\"", {"icon"});
  const json& plugins = config.at("plugins");
  if (!plugins.is_object()) fail("\"plugins\" is not an object");
  const json& windows = config.at("windows");
  if (!windows.is_array()) fail("\"windows\" is not a list");

  std::string out = "AppConfig configured_app() {\n  AppConfig config;\n";
  out += "  config.product_name = " + text(config, "productName") + ";\n";
  out += "  config.version = " + text(config, "version") + ";\n";
  out += "  config.identifier = " + text(config, "identifier") + ";\n";
  for (const json& window : windows) out += window_config(window);
  out += "  config.csp = " + optional_text(security, "csp") + ";\n";
  out += "  config.dev_csp = " + optional_text(security, "devCsp") + ";\n";
  out += "  config.frontend_dist = " + text(build, "frontendDist") + ";\n";
  out += "  config.dev_url = parse_url(" + text(build, "devUrl") + ");\n";
  if (!bundle.at("icon").is_array()) fail("\"bundle\".\"icon\" is not a list");
  for (const json& icon : bundle.at("icon")) {
    if (!icon.is_string()) fail("a bundle icon is not a string");
    out += "  config.bundle_icons.push_back(" + cpp_string(icon.get<std::string>()) + ");\n";
  }
  for (const auto& [name, value] : plugins.items()) {
    out += "  config.plugins.emplace(" + cpp_string(name) + ", " + json_expression(value) + ");\n";
  }
  return out + "  return config;\n}\n\n";
}

std::string configured_version(const json& config) {
  return "std::string_view configured_version() { return " + text(config, "version") + "; }\n\n";
}

std::string configured_package(const json& config) {
  const json& package = config.at("package");
  expect_keys(package, "\"package\"", {"authors", "description", "programName"});
  return "PackageInfo configured_package() {\n  return PackageInfo{" + text(config, "productName") +
         ", parse_semver(" + text(config, "version") + "), " + text(package, "authors") + ", " +
         text(package, "description") + ", " + text(package, "programName") + "};\n}\n\n";
}

std::uint32_t le32(const std::string& data, std::size_t at) {
  if (at + 4 > data.size()) fail("the icon file is cut short");
  std::uint32_t value;
  std::memcpy(&value, data.data() + at, 4);
  return value;  // x86-64 and the file are both little-endian
}

std::uint16_t le16(const std::string& data, std::size_t at) {
  if (at + 2 > data.size()) fail("the icon file is cut short");
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) |
                                    static_cast<unsigned char>(data[at + 1]) << 8);
}

// The icon file's 16 x 16 bitmap (BGRA, bottom-up) as RGBA rows from the top.
std::vector<std::uint8_t> icon_rgba16(const std::string& ico) {
  if (le16(ico, 0) != 0 || le16(ico, 2) != 1) fail("the icon file is not an .ico");
  for (std::size_t i = 0, count = le16(ico, 4); i < count; ++i) {
    std::size_t entry = 6 + 16 * i;
    if (le16(ico, entry) != (16 | 16 << 8) || le16(ico, entry + 6) != 32) continue;
    std::size_t image = le32(ico, entry + 12);
    if (le32(ico, image) != 40 || le32(ico, image + 4) != 16 || le32(ico, image + 8) != 32) {
      fail("the icon's 16 x 16 image is not a 32-bit bitmap");
    }
    std::size_t pixels = image + 40;
    if (pixels + 16 * 16 * 4 > ico.size()) fail("the icon file is cut short");
    std::vector<std::uint8_t> rgba;
    for (int row = 15; row >= 0; --row) {
      for (int column = 0; column < 16; ++column) {
        const char* bgra = ico.data() + pixels + (row * 16 + column) * 4;
        for (int channel : {2, 1, 0, 3}) rgba.push_back(static_cast<std::uint8_t>(bgra[channel]));
      }
    }
    return rgba;
  }
  fail("the icon file has no 16 x 16 32-bit image");
}

std::string configured_window_icon(const std::string& ico) {
  return "namespace {\n// The default window icon: 16 x 16 RGBA, rows from the top.\n"
         "alignas(4) constexpr std::uint8_t kWindowIcon[] = {" +
         cpp_bytes(icon_rgba16(ico)) +
         "\n};\n}  // namespace\n\n"
         "WindowIcon configured_window_icon() { return WindowIcon{kWindowIcon, 16, 16}; }\n\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tarnwick-config CONFIG ICON OUTPUT\n";
    return 2;
  }
  try {
    json config = json::parse(read_whole_file(argv[1]));
    std::string out =
        "// Generated by tarnwick-config from config/app.json. Do not edit.\n"
        "#include \"shell/config.hpp\"\n\nnamespace tarnwick::shell {\n\n" +
        configured_app(config) + configured_version(config) + configured_package(config) +
        configured_window_icon(read_whole_file(argv[2])) + "}  // namespace tarnwick::shell\n";
    write_if_changed(argv[3], out);
  } catch (const std::exception& error) {
    std::cerr << "tarnwick-config: " << argv[1] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
