/*
 * Gives each kind of argument a reader that checks a JSON value and converts it, and pairs a
 * reader with a key name in Key. The header's read takes a binary byte list straight out of the
 * request when there is one; otherwise it looks the key up with lookup and runs the reader. Any
 * failure is turned into the full text by invalid, which trims the command name as the family
 * says.
 */
#include "shell/args.hpp"

#include <limits>

#include "base/json_value_text.hpp"
#include "shell/byte_lists.hpp"
#include "shell/json_walk.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell::args {
namespace {

using nlohmann::json;

std::expected<std::string, std::string> read_text(const json& value) {
  if (!value.is_string())
    return std::unexpected(invalid_type(describe_json_value(value), texts::kExpectedString));
  return value.get<std::string>();
}

std::expected<Bytes, std::string> read_bytes(const json& value) {
  if (!value.is_array())
    return std::unexpected(invalid_type(describe_json_value(value), texts::kExpectedSequence));
  auto bytes = byte_list(value);
  if (bytes) return std::move(*bytes);
  // A whole number out of range is a wrong value; anything else, a wrong type.
  const json& element = *bytes.error();
  // For example [1,300] and [1,-1] fail as a wrong value, [1,1.5] and [1,"a"] as a wrong type.
  auto wrong = element.is_number_integer() ? invalid_value : invalid_type;
  return std::unexpected(wrong(describe_json_value(element), texts::kExpectedByte));
}

std::expected<long long, std::string> read_integer(const json& value) {
  if (!value.is_number_integer()) {
    return std::unexpected(invalid_type(describe_json_value(value), texts::kExpectedInteger));
  }
  return value.get<long long>();
}

template <class N>
std::expected<N, std::string> read_unsigned(const json& value) {
  constexpr std::string_view expected = sizeof(N) == 4 ? texts::kExpectedU32 : texts::kExpectedU64;
  if (!value.is_number_integer())
    return std::unexpected(invalid_type(describe_json_value(value), expected));
  // A negative integer is not unsigned in nlohmann::json, so -1 fails as a wrong value, as does
  // 4294967296 for a u32; "5" fails as a wrong type.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<N>::max()) {
    return static_cast<N>(value.get<std::uint64_t>());
  }
  return std::unexpected(invalid_value(describe_json_value(value), expected));
}

}  // namespace

Key<std::string> text(std::string_view name) { return {name, read_text}; }
Key<Bytes> bytes(std::string_view name) { return {name, read_bytes}; }
Key<long long> integer(std::string_view name) { return {name, read_integer}; }
Key<std::uint32_t> u32(std::string_view name) { return {name, read_unsigned<std::uint32_t>}; }
Key<std::uint64_t> u64(std::string_view name) { return {name, read_unsigned<std::uint64_t>}; }

std::expected<const json*, std::string> lookup(const Request& request, std::string_view key) {
  // A body sent as raw bytes has no keys at all; a JSON body that is not an object is answered as
  // if the key were missing.
  if (std::holds_alternative<Bytes>(request.body)) {
    return std::unexpected(texts::bytes_payload(request.command, key));
  }
  const json& args = std::get<json>(request.body);
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end()) {
      if (nested_deeper_than(*it, kMaxNesting)) return std::unexpected(texts::kNestedTooDeep);
      return &*it;
    }
  }
  return std::unexpected(texts::missing_key(request.command, key));
}

std::string invalid(const Request& request, const Family& family, std::string_view key,
                    std::string_view reason) {
  std::string_view name = request.command;
  // Only the first "|" counts: for plugins "plugin:opener|open_url" becomes "open_url", and a name
  // without a bar is kept whole.
  if (auto bar = name.find('|');
      family.name_in_error == Family::Name::after_bar && bar != std::string_view::npos) {
    name.remove_prefix(bar + 1);
  }
  return texts::invalid_args(key, name, reason);
}

std::optional<Bytes> take_binary(Request& request, std::string_view key) {
  if (auto* args = std::get_if<json>(&request.body); args && args->is_object()) {
    if (auto it = args->find(key); it != args->end() && it->is_binary()) {
      return Bytes(std::move(it->get_binary()));
    }
  }
  return std::nullopt;
}

const json& optional(const Request& request, std::string_view key) {
  // A static null, so a reference can be returned when the key is absent or the body is raw bytes
  // or not an object.
  static const json kNull;
  const json* args = std::get_if<json>(&request.body);
  if (args == nullptr || !args->is_object()) return kNull;
  auto it = args->find(key);
  return it == args->end() ? kNull : *it;
}

}  // namespace tarnwick::shell::args
