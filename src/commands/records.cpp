/*
 * Converts the records AppState, Profile and ModRef to and from JSON. Text is read through a
 * json_text::Reader: each record's RecordShape lists its keys, and a callback reads the field
 * whose index is given. A parsed nlohmann value is read as either an object by key or an array by
 * position. In that form, members of other keys are kept as compact text in other_members, so they
 * are written back out. Writers give a pretty form and a compact form with the keys in fixed
 * order, followed by those other members, into a string reserved from size_hint.
 */
#include "commands/records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "commands/json_text.hpp"
#include "commands/json_value_text.hpp"

namespace tarnwick {
namespace {

using json_text::Reader;
using json_text::RecordShape;
using json_text::Status;
using nlohmann::json;

// The position of a key here is its field index in every reader's switch. Reordering a list
// changes which member fills which field.
constexpr std::string_view kAppStateKeys[] = {"active_profile_id", "profiles", "backend_url"};
constexpr std::string_view kProfileKeys[] = {"id", "name", "mods"};
constexpr std::string_view kModRefKeys[] = {"name", "version", "hash", "file_name"};

// The last value is the index of a field that may be absent in an object. With 0, an AppState
// object may lack active_profile_id, while Profile and ModRef objects need every key. length_text
// ends the array-length error, as in "invalid length 2, expected struct AppState with 3 elements".
constexpr RecordShape kAppStateShape{"struct AppState", "struct AppState with 3 elements",
                                     kAppStateKeys, 0};
constexpr RecordShape kProfileShape{"struct Profile", "struct Profile with 3 elements",
                                    kProfileKeys, std::nullopt};
constexpr RecordShape kModRefShape{"struct ModRef", "struct ModRef with 4 elements", kModRefKeys,
                                   std::nullopt};

// A list read from a value reserves room for its elements up front, but no more than this.
constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

// A floor for written's reservation. It matters only for a small Profile: with a one-letter id and
// name, its hint is 98 and 128 is reserved instead.
constexpr std::size_t kInitialOutput = 128;

// --- Reading from text -----------------------------------------------------------------------

json_text::Result<ModRef> mod_ref_from_json_text(Reader& reader) {
  ModRef mod;
  // Field 3, file_name, falls to the default case, so that case also reads any other index it is
  // given.
  auto read = reader.read_record(kModRefShape, mod.other_members, [&](std::size_t field) -> Status {
    switch (field) {
      case 0:
        return reader.read_string(mod.name);
      case 1:
        return reader.read_string(mod.version);
      case 2:
        return reader.read_string(mod.hash);
      default:
        return reader.read_string(mod.file_name);
    }
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return mod;
}

// Each element is read and appended in turn. The first element that fails stops the list, and its
// error becomes the list's. Unlike the value reader, nothing is reserved up front.
template <class T, class ReadElement>
Status list_from_json_text(Reader& reader, std::vector<T>& items, ReadElement read_element) {
  return reader.read_list([&]() -> Status {
    auto item = read_element(reader);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
    return {};
  });
}

Status mod_refs_from_json_text(Reader& reader, std::vector<ModRef>& mods) {
  return list_from_json_text(reader, mods, mod_ref_from_json_text);
}

json_text::Result<Profile> profile_from_json_text(Reader& reader) {
  Profile profile;
  auto read =
      reader.read_record(kProfileShape, profile.other_members, [&](std::size_t field) -> Status {
        switch (field) {
          case 0:
            return reader.read_string(profile.id);
          case 1:
            return reader.read_string(profile.name);
          default:
            // The default case, field 2, reads the mods list into profile.mods through the ModRef
            // text reader.
            return mod_refs_from_json_text(reader, profile.mods);
        }
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return profile;
}

Status profiles_from_json_text(Reader& reader, std::vector<Profile>& profiles) {
  return list_from_json_text(reader, profiles, profile_from_json_text);
}

json_text::Result<AppState> app_state_from_json_text(Reader& reader) {
  AppState state;
  auto read =
      reader.read_record(kAppStateShape, state.other_members, [&](std::size_t field) -> Status {
        switch (field) {
          case 0:
            // active_profile_id goes through read_optional_string, unlike the two required string
            // fields.
            return reader.read_optional_string(state.active_profile_id);
          case 1:
            return profiles_from_json_text(reader, state.profiles);
          default:
            return reader.read_string(state.backend_url);
        }
      });
  if (!read) return std::unexpected(std::move(read.error()));
  return state;
}

// Reader errors are turned into text by reader.message. A record is returned only when
// reader.end() also succeeds after it.
template <class T>
std::expected<T, std::string> parse_whole(std::string_view text,
                                          json_text::Result<T> (*read_record)(Reader&)) {
  Reader reader(text);
  auto record = read_record(reader);
  if (!record) return std::unexpected(reader.message(record.error()));
  if (auto end = reader.end(); !end) return std::unexpected(reader.message(end.error()));
  return std::move(*record);
}

// --- Reading from a parsed value -------------------------------------------------------------

using ValueStatus = std::expected<void, std::string>;

// Any value other than a string, including null, fails with an invalid-type text that describes
// the value found.
ValueStatus string_from_json_value(const json& value, std::string& out) {
  if (!value.is_string())
    return std::unexpected(invalid_type(describe_json_value(value), "a string"));
  out = value.get_ref<const std::string&>();
  return {};
}

// Null clears the field. Every other value must be a string, and gets the plain string's error
// otherwise.
ValueStatus optional_string_from_json_value(const json& value, std::optional<std::string>& out) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto read = string_from_json_value(value, text); !read) return read;
  out = std::move(text);
  return {};
}

// Appends a member of another key to `others`, in the form the text reader keeps.
void keep_other_member(std::string& others, const std::string& key, const json& value) {
  // A comma is added only between members. Keeping "x":1 and then "y":[2] gives "x":1,"y":[2], the
  // dump being compact because its indent is -1.
  if (!others.empty()) others += ',';
  append_json_string(others, key);
  others += ':';
  // Its strings were parsed from text and are valid UTF-8: `replace` only keeps dump from
  // throwing.
  others += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// `read_field(i, member)` reads the value of field i. Members with other keys go to `others`
// unexamined.
template <class ReadField>
ValueStatus record_from_json_value(const RecordShape& shape, const json& value, std::string& others,
                                   ReadField read_field) {
  const std::size_t fields = shape.keys.size();
  // Known keys are read by index and marked as seen. After the loop, every unseen field except
  // optional_field is an error. An AppState object without backend_url fails with "missing field
  // `backend_url`", but one without active_profile_id passes with it left empty.
  if (value.is_object()) {
    std::array<bool, json_text::kMaxFields> seen{};
    for (auto member = value.begin(); member != value.end(); ++member) {
      const auto key = std::find(shape.keys.begin(), shape.keys.end(), member.key());
      if (key == shape.keys.end()) {
        keep_other_member(others, member.key(), member.value());
        continue;
      }
      const auto field = static_cast<std::size_t>(key - shape.keys.begin());
      if (auto read = read_field(field, member.value()); !read) return read;
      seen[field] = true;
    }
    for (std::size_t i = 0; i < fields; ++i) {
      if (!seen[i] && shape.optional_field != i) {
        return std::unexpected("missing field `" + std::string(shape.keys[i]) + "`");
      }
    }
    return {};
  }
  // Positions stand for fields, and there are no other members. Elements are read before the
  // length is checked, so a short array may first report an error in one of its elements.
  // ["a","b"] as a ModRef reads name and version, then fails with "invalid length 2, expected
  // struct ModRef with 4 elements". Here, the optional field is required like the rest.
  if (value.is_array()) {
    const std::size_t length = value.size();
    for (std::size_t i = 0; i < std::min(length, fields); ++i) {
      if (auto read = read_field(i, value[i]); !read) return read;
    }
    if (length < fields) {
      return std::unexpected("invalid length " + std::to_string(length) + ", expected " +
                             std::string(shape.length_text));
    }
    if (length > fields) {
      return std::unexpected("invalid length " + std::to_string(length) +
                             ", expected fewer elements in array");
    }
    return {};
  }
  // Null, numbers, strings and booleans fail with the record's name_text, for example "struct
  // Profile".
  return std::unexpected(invalid_type(describe_json_value(value), shape.name_text));
}

template <class T>
ValueStatus list_from_json_value(const json& value, std::vector<T>& items,
                                 std::expected<T, std::string> (*read_element)(const json&)) {
  if (!value.is_array())
    return std::unexpected(invalid_type(describe_json_value(value), "a sequence"));
  // The array's size is trusted only up to 1 MiB of elements, kMaxReserveBytes / sizeof(T). A
  // longer list grows through push_back as it is read.
  items.reserve(std::min(value.size(), kMaxReserveBytes / sizeof(T)));
  for (const json& element : value) {
    auto item = read_element(element);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return {};
}

ValueStatus mod_refs_from_json_value(const json& value, std::vector<ModRef>& mods) {
  return list_from_json_value(value, mods, mod_ref_from_json_value);
}

ValueStatus profiles_from_json_value(const json& value, std::vector<Profile>& profiles) {
  return list_from_json_value(value, profiles, profile_from_json_value);
}

// --- Writing ---------------------------------------------------------------------------------

// `key` is one of the records' own keys, which need no escapes.
void pretty_key(std::string& out, std::size_t level, std::string_view key, bool first) {
  // The first key follows the opening brace on a new line, and later keys follow ",\n". Each level
  // indents two spaces.
  out += first ? "\n" : ",\n";
  out.append(2 * level, ' ');
  out += '"';
  out += key;
  out += "\": ";
}

// The closing bracket stands on its own line at the level of the value that opened it.
void pretty_close(std::string& out, std::size_t level, char bracket) {
  out += '\n';
  out.append(2 * level, ' ');
  out += bracket;
}

// `level` is the nesting level of the value written: its members stand one level deeper.
template <class T>
void pretty_list(std::string& out, const std::vector<T>& items, std::size_t level,
                 void (*write_item)(std::string&, const T&, std::size_t)) {
  // An empty list is written as [] on one line.
  out += '[';
  if (items.empty()) {
    out += ']';
    return;
  }
  // A profile written at level 0 puts its keys at 2 spaces, the mods list at level 1, each mod's
  // brace at 4 spaces and the mod's keys at 6 spaces.
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out.append(2 * (level + 1), ' ');
    write_item(out, items[i], level + 1);
  }
  pretty_close(out, level, ']');
}

void mod_ref_to_json_pretty(std::string& out, const ModRef& mod, std::size_t level) {
  out += '{';
  pretty_key(out, level + 1, "name", true);
  append_json_string(out, mod.name);
  pretty_key(out, level + 1, "version", false);
  append_json_string(out, mod.version);
  pretty_key(out, level + 1, "hash", false);
  append_json_string(out, mod.hash);
  pretty_key(out, level + 1, "file_name", false);
  append_json_string(out, mod.file_name);
  // Members of other keys come after the four fixed keys, at the same level.
  json_text::append_pretty_members(out, mod.other_members, level + 1);
  pretty_close(out, level, '}');
}

void profile_to_json_pretty(std::string& out, const Profile& profile, std::size_t level) {
  out += '{';
  pretty_key(out, level + 1, "id", true);
  append_json_string(out, profile.id);
  pretty_key(out, level + 1, "name", false);
  append_json_string(out, profile.name);
  pretty_key(out, level + 1, "mods", false);
  pretty_list(out, profile.mods, level + 1, mod_ref_to_json_pretty);
  json_text::append_pretty_members(out, profile.other_members, level + 1);
  pretty_close(out, level, '}');
}

void app_state_to_json_pretty(std::string& out, const AppState& state, std::size_t level) {
  out += '{';
  pretty_key(out, level + 1, "active_profile_id", true);
  // Null is written when no profile is active, so the key is present in the output even though an
  // object being read may lack it.
  if (state.active_profile_id) {
    append_json_string(out, *state.active_profile_id);
  } else {
    out += "null";
  }
  pretty_key(out, level + 1, "profiles", false);
  pretty_list(out, state.profiles, level + 1, profile_to_json_pretty);
  pretty_key(out, level + 1, "backend_url", false);
  append_json_string(out, state.backend_url);
  json_text::append_pretty_members(out, state.other_members, level + 1);
  pretty_close(out, level, '}');
}

// others already holds comma-joined "key":value pairs, so one comma joins them after the fixed
// members.
void append_others_compact(std::string& out, const std::string& others) {
  if (others.empty()) return;
  out += ',';
  out += others;
}

void append_mod_ref_compact(std::string& out, const ModRef& mod) {
  out += "{\"name\":";
  append_json_string(out, mod.name);
  out += ",\"version\":";
  append_json_string(out, mod.version);
  out += ",\"hash\":";
  append_json_string(out, mod.hash);
  out += ",\"file_name\":";
  append_json_string(out, mod.file_name);
  append_others_compact(out, mod.other_members);
  out += '}';
}

template <class T>
void append_list_compact(std::string& out, const std::vector<T>& items,
                         void (*write_item)(std::string&, const T&)) {
  out += '[';
  // Commas go between items only, with none after the last one.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    write_item(out, items[i]);
  }
  out += ']';
}

void append_profile_compact(std::string& out, const Profile& profile) {
  out += "{\"id\":";
  append_json_string(out, profile.id);
  out += ",\"name\":";
  append_json_string(out, profile.name);
  out += ",\"mods\":";
  append_list_compact(out, profile.mods, append_mod_ref_compact);
  append_others_compact(out, profile.other_members);
  out += '}';
}

void append_app_state_compact(std::string& out, const AppState& state) {
  out += "{\"active_profile_id\":";
  if (state.active_profile_id) {
    append_json_string(out, *state.active_profile_id);
  } else {
    out += "null";
  }
  out += ",\"profiles\":";
  append_list_compact(out, state.profiles, append_profile_compact);
  out += ",\"backend_url\":";
  append_json_string(out, state.backend_url);
  append_others_compact(out, state.other_members);
  out += '}';
}

// Room for a record's JSON form, so that a large state is written without growing the text:
// its texts, and a generous allowance for the keys, quotes and indentation around them.
std::size_t size_hint(const ModRef& mod) {
  // A mod with a 5-byte name, 5-byte version, 64-byte hash, 10-byte file_name and no other members
  // hints 160 + 84 = 244 bytes.
  return 160 + mod.name.size() + mod.version.size() + mod.hash.size() + mod.file_name.size() +
         2 * mod.other_members.size();
}
std::size_t size_hint(const Profile& profile) {
  std::size_t size =
      96 + profile.id.size() + profile.name.size() + 2 * profile.other_members.size();
  for (const ModRef& mod : profile.mods) size += size_hint(mod);
  return size;
}
// The hint adds up over every profile and mod, so a state of 1000 profiles with 100 mods each is
// reserved at once, as the sum of 100000 mod hints plus the profile and state overheads.
std::size_t size_hint(const AppState& state) {
  std::size_t size = 128 + state.backend_url.size() + state.active_profile_id.value_or("").size() +
                     2 * state.other_members.size();
  for (const Profile& profile : state.profiles) size += size_hint(profile);
  return size;
}

// The text is reserved at max(kInitialOutput, size_hint) and written once. The hint only sets the
// reservation, and the output may still grow past it.
template <class T, class Write>
std::string written(const T& record, Write write) {
  std::string out;
  out.reserve(std::max(kInitialOutput, size_hint(record)));
  write(out, record);
  return out;
}

}  // namespace

// No active profile, no profiles, and the default backend URL.
AppState default_app_state() { return AppState{std::nullopt, {}, std::string(kDefaultBackendUrl)}; }

// The whole text must be one AppState, and an error text is returned otherwise.
std::expected<AppState, std::string> parse_app_state(std::string_view text) {
  return parse_whole(text, app_state_from_json_text);
}

std::expected<Profile, std::string> parse_profile(std::string_view text) {
  return parse_whole(text, profile_from_json_text);
}

// Through the shape's optional field, active_profile_id may be absent or null in an object.
std::expected<AppState, std::string> app_state_from_json_value(const json& value) {
  AppState state;
  auto read = record_from_json_value(kAppStateShape, value, state.other_members,
                                     [&](std::size_t field, const json& member) -> ValueStatus {
                                       switch (field) {
                                         case 0:
                                           return optional_string_from_json_value(
                                               member, state.active_profile_id);
                                         case 1:
                                           return profiles_from_json_value(member, state.profiles);
                                         default:
                                           return string_from_json_value(member, state.backend_url);
                                       }
                                     });
  if (!read) return std::unexpected(std::move(read.error()));
  return state;
}

std::expected<Profile, std::string> profile_from_json_value(const json& value) {
  Profile profile;
  auto read = record_from_json_value(kProfileShape, value, profile.other_members,
                                     [&](std::size_t field, const json& member) -> ValueStatus {
                                       switch (field) {
                                         case 0:
                                           return string_from_json_value(member, profile.id);
                                         case 1:
                                           return string_from_json_value(member, profile.name);
                                         default:
                                           return mod_refs_from_json_value(member, profile.mods);
                                       }
                                     });
  if (!read) return std::unexpected(std::move(read.error()));
  return profile;
}

std::expected<ModRef, std::string> mod_ref_from_json_value(const json& value) {
  ModRef mod;
  auto read = record_from_json_value(kModRefShape, value, mod.other_members,
                                     [&](std::size_t field, const json& member) -> ValueStatus {
                                       switch (field) {
                                         case 0:
                                           return string_from_json_value(member, mod.name);
                                         case 1:
                                           return string_from_json_value(member, mod.version);
                                         case 2:
                                           return string_from_json_value(member, mod.hash);
                                         default:
                                           return string_from_json_value(member, mod.file_name);
                                       }
                                     });
  if (!read) return std::unexpected(std::move(read.error()));
  return mod;
}

// The pretty writers need a level, so each is wrapped in a lambda that starts it at level 0.
std::string app_state_to_json_pretty(const AppState& state) {
  return written(state,
                 [](std::string& out, const AppState& s) { app_state_to_json_pretty(out, s, 0); });
}

std::string profile_to_json_pretty(const Profile& profile) {
  return written(profile,
                 [](std::string& out, const Profile& p) { profile_to_json_pretty(out, p, 0); });
}

// The compact form: no whitespace between tokens, and other members appended raw after the fixed
// keys.
std::string app_state_to_json_response(AppState state) {
  return written(state, append_app_state_compact);
}

std::string profile_to_json_compact(const Profile& profile) {
  return written(profile, append_profile_compact);
}

std::string mod_ref_to_json_compact(const ModRef& mod) {
  return written(mod, append_mod_ref_compact);
}

}  // namespace tarnwick
