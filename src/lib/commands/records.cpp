/*
 * Reads and writes the program's records (AppState, Profile, ModRef) as JSON, all driven by each
 * record's compile-time field table, RecordFields<R>::fields. Shape<R> derives from that table the
 * keys, error texts, the index of the one omittable field and the pre-rendered key texts. Records
 * are read either from text through json_text::Reader or from an nlohmann::json value; on both
 * paths members with unlisted keys are kept in other_members as compact "key":value text, so the
 * writers can put them back. The writers produce indented or compact text, reserving room first
 * from size_hint.
 */
#include "commands/records.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/json_value_text.hpp"
#include "commands/json_text.hpp"

namespace tarnwick {
namespace {

using json_text::Reader;
using json_text::RecordShape;
using json_text::Status;
using nlohmann::json;

// A list read from a value reserves room for its elements up front, but no more than this.
constexpr std::size_t kMaxReserveBytes = std::size_t{1} << 20;

// The least room reserved for written text, even when size_hint gives less.
constexpr std::size_t kInitialOutput = 128;

// --- The field tables ------------------------------------------------------------------------

template <class R>
constexpr std::size_t kFieldCount = std::tuple_size_v<decltype(RecordFields<R>::fields)>;

// Calls `visit` on every field of the table in table order, through a fold over the tuple.
template <class R, class Visit>
constexpr void for_each_field(Visit&& visit) {
  std::apply([&](const auto&... field) { (visit(field), ...); }, RecordFields<R>::fields);
}

template <class R, class Visit, std::size_t... I>
auto visit_field_in(std::size_t index, Visit& visit, std::index_sequence<I...>) {
  // The result starts value-initialized; the `||` fold calls `visit` only for the field whose
  // position equals `index`, and the comma makes that term true, so the fold stops there.
  decltype(visit(std::get<0>(RecordFields<R>::fields))) result{};
  (void)((index == I && (result = visit(std::get<I>(RecordFields<R>::fields)), true)) || ...);
  return result;
}

// The result of `visit` for the field at `index`, which is below kFieldCount<R>.
template <class R, class Visit>
auto visit_field(std::size_t index, Visit&& visit) {
  return visit_field_in<R>(index, visit, std::make_index_sequence<kFieldCount<R>>{});
}

// A field whose value is std::optional<std::string> is the one the object form may leave out;
// Shape keeps the last such field of the table.
template <class R, class V>
constexpr bool is_optional_field(const Field<R, V>&) {
  return std::is_same_v<V, std::optional<std::string>>;
}

// The size of the member the field points to, added up by lists_every_member.
template <class R, class V>
constexpr std::size_t value_size(const Field<R, V>&) {
  return sizeof(V);
}

// Whether the table lists every member: the records hold only 8-byte aligned members, so
// their sizes add up to the record's exactly.
template <class R>
constexpr bool lists_every_member() {
  // other_members is in every record but in no table, so it is counted first; a record with two
  // string fields must then be exactly three strings in size.
  std::size_t size = sizeof(std::string);  // other_members
  for_each_field<R>([&](const auto& field) { size += value_size(field); });
  return size == sizeof(R);
}

// A short text put together at compile time.
struct FixedText {
  // A fixed capacity, so that the text can be built during constant evaluation; `size` counts the
  // characters used.
  std::array<char, 64> chars{};
  std::size_t size = 0;

  constexpr void operator+=(std::string_view text) {
    for (char c : text) chars[size++] = c;
  }
  // Writes the digits least significant first, then copies them in reverse: 12 becomes '2','1' and
  // is appended as "12"; the do-while writes "0" for zero, and 20 places hold any 64-bit number.
  constexpr void append_number(std::size_t number) {
    std::array<char, 20> digits{};
    std::size_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    while (count > 0) chars[size++] = digits[--count];
  }
  constexpr std::string_view view() const { return {chars.data(), size}; }
};

// What the readers and writers need to know of a record, taken from its table: its keys in
// field order, its texts in error reasons ("struct ModRef", "struct ModRef with 4 elements"),
// the one field that the object form may leave out, and the keys as they are written.
template <class R>
struct Shape {
  // Stops the build when a member is added to a record but not to its table.
  static_assert(lists_every_member<R>(), "a member of the record is missing from its fields");
  // fields_from_json_value marks seen fields in an array of kMaxFields entries.
  static_assert(kFieldCount<R> <= json_text::kMaxFields);

  // Keys by field position: the index that read_record passes back and that visit_field takes.
  static constexpr std::array<std::string_view, kFieldCount<R>> keys = [] {
    std::array<std::string_view, kFieldCount<R>> out{};
    std::size_t i = 0;
    for_each_field<R>([&](const auto& field) { out[i++] = field.key; });
    return out;
  }();
  static constexpr FixedText name_text = [] {
    FixedText text;
    text += "struct ";
    text += RecordFields<R>::name;
    return text;
  }();
  // For a four-field ModRef this is "struct ModRef with 4 elements", the expected length named
  // when an array form is too short.
  static constexpr FixedText length_text = [] {
    FixedText text = name_text;
    text += " with ";
    text.append_number(kFieldCount<R>);
    text += " elements";
    return text;
  }();
  // Stays std::nullopt when no field is optional, and then every field is required.
  static constexpr std::optional<std::size_t> optional_field = [] {
    std::optional<std::size_t> found;
    std::size_t i = 0;
    for_each_field<R>([&](const auto& field) {
      if (is_optional_field(field)) found = i;
      ++i;
    });
    return found;
  }();
  // Its views point into static constexpr storage, so they stay valid for the whole run.
  static constexpr RecordShape value{name_text.view(), length_text.view(), keys, optional_field};

  // Each key as the writers put it before its value: `"key": ` (pretty) and `{"key":` for the
  // first field, `,"key":` for the others (compact).
  static constexpr std::array<FixedText, kFieldCount<R>> pretty_keys = [] {
    // For the key "id" this is `"id": `; pretty_key puts the newline, comma and indentation in
    // front.
    std::array<FixedText, kFieldCount<R>> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] += "\"";
      out[i] += keys[i];
      out[i] += "\": ";
    }
    return out;
  }();
  static constexpr std::array<FixedText, kFieldCount<R>> compact_keys = [] {
    std::array<FixedText, kFieldCount<R>> out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      // The first key also opens the object: keys "id" and "name" give `{"id":` and `,"name":`, so
      // record_to_json_compact writes no '{' of its own.
      out[i] += i == 0 ? "{\"" : ",\"";
      out[i] += keys[i];
      out[i] += "\":";
    }
    return out;
  }();
};

// --- Reading from text -----------------------------------------------------------------------

template <class R>
json_text::Result<R> record_from_json_text(Reader& reader);

// The overload is chosen by the type of the member a field points to, here and in every reader and
// writer below.
Status value_from_json_text(Reader& reader, std::string& out) { return reader.read_string(out); }

Status value_from_json_text(Reader& reader, std::optional<std::string>& out) {
  return reader.read_optional_string(out);
}

template <class R>
Status value_from_json_text(Reader& reader, std::vector<R>& items) {
  // Each element is read as a whole record and appended; the first failure ends the list with that
  // error.
  return reader.read_list([&]() -> Status {
    auto item = record_from_json_text<R>(reader);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
    return {};
  });
}

template <class R>
json_text::Result<R> record_from_json_text(Reader& reader) {
  R record;
  // read_record is handed the shape, the string that keeps unlisted members, and a callback for
  // the index of each listed key, which reads into the member through the table's pointer to
  // member.
  auto read = reader.read_record(Shape<R>::value, record.other_members, [&](std::size_t index) {
    return visit_field<R>(index, [&](const auto& field) -> Status {
      return value_from_json_text(reader, record.*field.member);
    });
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return record;
}

template <class R>
std::expected<R, std::string> parse_whole(std::string_view text) {
  Reader reader(text);
  auto record = record_from_json_text<R>(reader);
  // Both failures are turned into text by reader.message; reader.end() then refuses anything after
  // the record.
  if (!record) return std::unexpected(reader.message(record.error()));
  if (auto end = reader.end(); !end) return std::unexpected(reader.message(end.error()));
  return std::move(*record);
}

// --- Reading from a parsed value -------------------------------------------------------------

using ValueStatus = std::expected<void, std::string>;

template <class R>
std::expected<R, std::string> record_from_json_value(const json& value);

ValueStatus value_from_json_value(const json& value, std::string& out) {
  // The reason names what the value is and that a string was expected.
  if (!value.is_string())
    return std::unexpected(invalid_type(describe_json_value(value), "a string"));
  out = value.get_ref<const std::string&>();
  return {};
}

ValueStatus value_from_json_value(const json& value, std::optional<std::string>& out) {
  // null reads as an empty optional; any other value must be a string.
  if (value.is_null()) {
    out.reset();
    return {};
  }
  std::string text;
  if (auto read = value_from_json_value(value, text); !read) return read;
  out = std::move(text);
  return {};
}

template <class R>
ValueStatus value_from_json_value(const json& value, std::vector<R>& items) {
  if (!value.is_array())
    return std::unexpected(invalid_type(describe_json_value(value), "a sequence"));
  // The reservation is capped at kMaxReserveBytes / sizeof(R) elements (8192 if a record were 128
  // bytes); longer lists still read in full and grow as they go.
  items.reserve(std::min(value.size(), kMaxReserveBytes / sizeof(R)));
  for (const json& element : value) {
    auto item = record_from_json_value<R>(element);
    if (!item) return std::unexpected(std::move(item.error()));
    items.push_back(std::move(*item));
  }
  return {};
}

// Appends a member of another key to `others`, in the form the text reader keeps.
void keep_other_member(std::string& others, const std::string& key, const json& value) {
  // Members are joined by commas with no braces, the form the compact writer appends after the
  // listed fields.
  if (!others.empty()) others += ',';
  append_json_string(others, key);
  others += ':';
  // Its strings were parsed from text and are valid UTF-8: `replace` only keeps dump from
  // throwing.
  others += value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Members with other keys go to `other_members` unexamined.
template <class R>
ValueStatus fields_from_json_value(const json& value, R& record) {
  const RecordShape& shape = Shape<R>::value;
  auto read_field = [&](std::size_t index, const json& member) {
    return visit_field<R>(index, [&](const auto& field) -> ValueStatus {
      return value_from_json_value(member, record.*field.member);
    });
  };
  const std::size_t fields = shape.keys.size();
  if (value.is_object()) {
    // Sized kMaxFields, which every table's count stays within; a key of nlohmann's object occurs
    // once, so each field is read at most once.
    std::array<bool, json_text::kMaxFields> seen{};
    for (auto member = value.begin(); member != value.end(); ++member) {
      // A linear search over the few keys; the position found is the field index.
      const auto key = std::find(shape.keys.begin(), shape.keys.end(), member.key());
      if (key == shape.keys.end()) {
        keep_other_member(record.other_members, member.key(), member.value());
        continue;
      }
      const auto field = static_cast<std::size_t>(key - shape.keys.begin());
      if (auto read = read_field(field, member.value()); !read) return read;
      seen[field] = true;
    }
    for (std::size_t i = 0; i < fields; ++i) {
      // optional_field is compared by value, so with std::nullopt no index matches and every field
      // must be present, reported as "missing field `id`".
      if (!seen[i] && shape.optional_field != i) {
        return std::unexpected("missing field `" + std::string(shape.keys[i]) + "`");
      }
    }
    return {};
  }
  if (value.is_array()) {
    const std::size_t length = value.size();
    // The elements are read before the length is judged: a three-element array for a four-field
    // record reads fields 0 to 2, then fails with "invalid length 3, expected struct … with 4
    // elements", unless an element's type failed first.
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
  // Neither object nor array: the reason names the value and "struct" with the record's name.
  return std::unexpected(invalid_type(describe_json_value(value), shape.name_text));
}

template <class R>
std::expected<R, std::string> record_from_json_value(const json& value) {
  // A field the object form left out keeps its default here, an empty optional.
  R record;
  if (auto read = fields_from_json_value(value, record); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return record;
}

// --- Writing ---------------------------------------------------------------------------------

// `key` is a key of Shape::pretty_keys.
void pretty_key(std::string& out, std::size_t level, std::string_view key, bool first) {
  // A newline, a comma before all but the first key, then two spaces per level before the
  // pre-rendered key.
  out += first ? "\n" : ",\n";
  out.append(2 * level, ' ');
  out += key;
}

// The closing bracket on its own line, at the indentation of the value it closes.
void pretty_close(std::string& out, std::size_t level, char bracket) {
  out += '\n';
  out.append(2 * level, ' ');
  out += bracket;
}

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// `level` is the nesting level of the value written: its members stand one level deeper.
template <class R>
void record_to_json_pretty(std::string& out, const R& record, std::size_t level);

void value_to_json_pretty(std::string& out, const std::string& text, std::size_t) {
  append_json_string(out, text);
}

void value_to_json_pretty(std::string& out, const std::optional<std::string>& text, std::size_t) {
  append_optional_string(out, text);
}

template <class R>
void value_to_json_pretty(std::string& out, const std::vector<R>& items, std::size_t level) {
  out += '[';
  // An empty list stays on one line as "[]"; otherwise each element stands on its own line one
  // level deeper.
  if (items.empty()) {
    out += ']';
    return;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out.append(2 * (level + 1), ' ');
    record_to_json_pretty(out, items[i], level + 1);
  }
  pretty_close(out, level, ']');
}

template <class R>
void record_to_json_pretty(std::string& out, const R& record, std::size_t level) {
  out += '{';
  std::size_t i = 0;
  for_each_field<R>([&](const auto& field) {
    // Fields in table order; `i` runs alongside for_each_field to pick the pre-rendered key of the
    // same position.
    pretty_key(out, level + 1, Shape<R>::pretty_keys[i].view(), i == 0);
    ++i;
    value_to_json_pretty(out, record.*field.member, level + 1);
  });
  // The kept members follow the listed fields, at the same depth.
  json_text::append_pretty_members(out, record.other_members, level + 1);
  pretty_close(out, level, '}');
}

template <class R>
void record_to_json_compact(std::string& out, const R& record);

void value_to_json_compact(std::string& out, const std::string& text) {
  append_json_string(out, text);
}

void value_to_json_compact(std::string& out, const std::optional<std::string>& text) {
  append_optional_string(out, text);
}

template <class R>
void value_to_json_compact(std::string& out, const std::vector<R>& items) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ',';
    record_to_json_compact(out, items[i]);
  }
  out += ']';
}

template <class R>
void record_to_json_compact(std::string& out, const R& record) {
  std::size_t i = 0;
  for_each_field<R>([&](const auto& field) {
    out += Shape<R>::compact_keys[i++].view();
    value_to_json_compact(out, record.*field.member);
  });
  // other_members is appended as stored, after a comma, since it is already in compact "key":value
  // form.
  if (!record.other_members.empty()) {
    out += ',';
    out += record.other_members;
  }
  out += '}';
}

// Room for a record's JSON form, so that a large state is written without growing the text:
// its texts, and a generous allowance for the keys, quotes and indentation around them.
constexpr std::size_t kRecordRoom = 32;
constexpr std::size_t kFieldRoom = 24;

template <class R>
std::size_t size_hint(const R& record);

std::size_t value_size_hint(const std::string& text) { return text.size(); }

std::size_t value_size_hint(const std::optional<std::string>& text) {
  return text ? text->size() : 0;
}

template <class R>
std::size_t value_size_hint(const std::vector<R>& items) {
  std::size_t size = 0;
  for (const R& item : items) size += size_hint(item);
  return size;
}

template <class R>
std::size_t size_hint(const R& record) {
  // A fixed allowance per record plus twice the kept members' length; a record with keys of 2 and
  // 4 characters, values of 10 and 0 characters and no kept members gives 32 + 36 + 28 = 96.
  std::size_t size = kRecordRoom + 2 * record.other_members.size();
  for_each_field<R>([&](const auto& field) {
    size += kFieldRoom + field.key.size() + value_size_hint(record.*field.member);
  });
  return size;
}

template <class R, class Write>
std::string written(const R& record, Write write) {
  std::string out;
  // With that 96, the reservation is 128; the hint is only room reserved, and the text may still
  // grow past it.
  out.reserve(std::max(kInitialOutput, size_hint(record)));
  write(out, record);
  return out;
}

std::string pretty(const auto& record) {
  return written(record, [](std::string& out, const auto& r) { record_to_json_pretty(out, r, 0); });
}

std::string compact(const auto& record) {
  return written(record, [](std::string& out, const auto& r) { record_to_json_compact(out, r); });
}

}  // namespace

// The aggregate's members in order: an empty optional, an empty list and kDefaultBackendUrl.
AppState default_app_state() { return AppState{std::nullopt, {}, std::string(kDefaultBackendUrl)}; }

// Text with anything after the record is refused.
std::expected<AppState, std::string> parse_app_state(std::string_view text) {
  return parse_whole<AppState>(text);
}

std::expected<Profile, std::string> parse_profile(std::string_view text) {
  return parse_whole<Profile>(text);
}

// Reading from a parsed value, with the same keys and the same keeping of unlisted members as the
// text reader.
std::expected<AppState, std::string> app_state_from_json_value(const json& value) {
  return record_from_json_value<AppState>(value);
}

std::expected<Profile, std::string> profile_from_json_value(const json& value) {
  return record_from_json_value<Profile>(value);
}

std::expected<ModRef, std::string> mod_ref_from_json_value(const json& value) {
  return record_from_json_value<ModRef>(value);
}

std::string app_state_to_json_pretty(const AppState& state) { return pretty(state); }

std::string profile_to_json_pretty(const Profile& profile) { return pretty(profile); }

// The compact form, the same writer as profile_to_json_compact.
std::string app_state_to_json_response(AppState state) { return compact(state); }

std::string profile_to_json_compact(const Profile& profile) { return compact(profile); }

std::string mod_ref_to_json_compact(const ModRef& mod) { return compact(mod); }

}  // namespace tarnwick
