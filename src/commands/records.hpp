// The persisted records (AppState, Profile, ModRef) and their JSON forms.
//
// Reading accepts each record as an object (`active_profile_id` may be left out) or as a list of
// its field values in field order. Writing always gives the object form with every member, in
// field order, followed by the members of other keys that the object it was read from held (a
// newer version's data), in their stored order.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct ModRef {
  std::string name;
  std::string version;
  std::string hash;
  std::string file_name;
  // The members of other keys, as compact JSON: `"key":value` joined by commas, or empty.
  std::string other_members = {};
  bool operator==(const ModRef&) const = default;
};

struct Profile {
  std::string id;
  std::string name;
  std::vector<ModRef> mods;
  std::string other_members = {};  // as in ModRef
  bool operator==(const Profile&) const = default;
};

struct AppState {
  std::optional<std::string> active_profile_id;
  std::vector<Profile> profiles;
  std::string backend_url;
  std::string other_members = {};  // as in ModRef
  bool operator==(const AppState&) const = default;
};

inline constexpr std::string_view kDefaultBackendUrl = "http://127.0.0.1:5000";

// No active profile, no profiles, the default backend URL.
AppState default_app_state();

// Readers of one whole text: the record, then only white space. A fault reads
// "<reason> at line L column C" (line from 1, column in bytes within the line).
std::expected<AppState, std::string> parse_app_state(std::string_view text);
std::expected<Profile, std::string> parse_profile(std::string_view text);

// Readers of an already parsed value (where each key stands once). A fault is the reason alone.
// Members of other keys are kept in the order in which the value holds them, their values as
// the value's compact text.
std::expected<AppState, std::string> app_state_from_json_value(const nlohmann::json& value);
std::expected<Profile, std::string> profile_from_json_value(const nlohmann::json& value);
std::expected<ModRef, std::string> mod_ref_from_json_value(const nlohmann::json& value);

// Pretty form (files): two-space indentation, LF line ends, no final line break.
std::string app_state_to_json_pretty(const AppState& state);
std::string profile_to_json_pretty(const Profile& profile);

// Compact form (command answers): no white space at all.
std::string app_state_to_json_response(AppState state);
std::string profile_to_json_compact(const Profile& profile);
std::string mod_ref_to_json_compact(const ModRef& mod);

}  // namespace tarnwick
