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
#include <tuple>
#include <vector>

namespace tarnwick {

// One field of a record: its JSON key and its member. A record's fields are listed in its
// RecordFields table, in field order; that table alone drives the record's readers, its
// writers and the texts of its reading errors. A field is text (std::string), optional text
// (std::optional<std::string>, which the object form may leave out) or a list of records
// (std::vector of a record with a table of its own).
template <class Record, class Value>
struct Field {
  std::string_view key;
  Value Record::*member;
};

template <class Record>
struct RecordFields;

struct ModRef {
  std::string name;
  std::string version;
  std::string hash;
  std::string file_name;
  // The members of other keys, as compact JSON: `"key":value` joined by commas, or empty.
  std::string other_members = {};
  bool operator==(const ModRef&) const = default;
};

template <>
struct RecordFields<ModRef> {
  static constexpr std::string_view name = "ModRef";
  static constexpr std::tuple fields{
      Field{"name", &ModRef::name},
      Field{"version", &ModRef::version},
      Field{"hash", &ModRef::hash},
      Field{"file_name", &ModRef::file_name},
  };
};

struct Profile {
  std::string id;
  std::string name;
  std::vector<ModRef> mods;
  std::string other_members = {};  // as in ModRef
  bool operator==(const Profile&) const = default;
};

template <>
struct RecordFields<Profile> {
  static constexpr std::string_view name = "Profile";
  static constexpr std::tuple fields{
      Field{"id", &Profile::id},
      Field{"name", &Profile::name},
      Field{"mods", &Profile::mods},
  };
};

struct AppState {
  std::optional<std::string> active_profile_id;
  std::vector<Profile> profiles;
  std::string backend_url;
  std::string other_members = {};  // as in ModRef
  bool operator==(const AppState&) const = default;
};

template <>
struct RecordFields<AppState> {
  static constexpr std::string_view name = "AppState";
  static constexpr std::tuple fields{
      Field{"active_profile_id", &AppState::active_profile_id},
      Field{"profiles", &AppState::profiles},
      Field{"backend_url", &AppState::backend_url},
  };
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
