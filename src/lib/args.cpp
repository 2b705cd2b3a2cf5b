/*
 * Reads one argument of a shell request by key and converts it to a string, a byte list, an app
 * state or a mod reference. Every public reader hands its key and a per-type reader to read_key.
 * read_key looks the key up, runs the reader, and wraps both a lookup failure and a conversion
 * failure in the invalid-args text that names the key and the command. bytes_arg first moves a
 * binary value straight out of the request body, which is why it alone takes the request as
 * mutable.
 */
#include "lib/args.hpp"

#include "lib/texts.hpp"
#include "commands/json_value_text.hpp"
#include "shell/args.hpp"

namespace tarnwick::args {
namespace {

using nlohmann::json;

// For example, an integer 5 where a string is wanted gives "invalid type: integer `5`, expected a
// string".
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

template <class T, class Reader>
std::expected<T, std::string> read_key(const shell::Request& request, std::string_view key,
                                       Reader reader) {
  auto value = shell::lookup_arg(request, key);
  if (!value) return std::unexpected(texts::invalid_args(key, request.command, value.error()));
  // The readers see byte lists held as binary values in their plain form.
  std::expected<T, std::string> result =
      shell::holds_binary(**value) ? reader(shell::byte_lists_as_arrays(**value)) : reader(**value);
  if (!result) return std::unexpected(texts::invalid_args(key, request.command, result.error()));
  return result;
}

std::expected<std::string, std::string> read_text(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

std::expected<shell::Bytes, std::string> read_bytes(const json& value) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  shell::Bytes bytes;
  bytes.reserve(value.size());
  for (const json& element : value) {
    // Unsigned is tested first because the JSON library also counts unsigned numbers as integers.
    // A negative element therefore falls to the next branch, and 300 gives "invalid value: integer
    // `300`, expected u8".
    if (element.is_number_unsigned()) {
      auto n = element.get<std::uint64_t>();
      if (n > 255) {
        return std::unexpected("invalid value: integer `" + std::to_string(n) + "`, expected u8");
      }
      bytes.push_back(static_cast<std::uint8_t>(n));
    } else if (element.is_number_integer()) {
      return std::unexpected("invalid value: integer `" +
                             std::to_string(element.get<std::int64_t>()) + "`, expected u8");
    } else {
      // Floats, strings, booleans and nested values are reported as wrong types, not wrong values.
      return std::unexpected(invalid_type(element, "u8"));
    }
  }
  return bytes;
}

}  // namespace

std::expected<std::string, std::string> text_arg(const shell::Request& request,
                                                 std::string_view key) {
  return read_key<std::string>(request, key, read_text);
}

std::expected<shell::Bytes, std::string> bytes_arg(shell::Request& request, std::string_view key) {
  // A byte list held as a binary value is moved out: each argument is read once.
  if (auto* args = std::get_if<json>(&request.body); args && args->is_object()) {
    // Only a binary value directly under the key takes this path. Anything else, a missing key
    // included, goes through read_key for its value or error text.
    if (auto it = args->find(key); it != args->end() && it->is_binary()) {
      return shell::Bytes(std::move(it->get_binary()));
    }
  }
  return read_key<shell::Bytes>(request, key, read_bytes);
}

std::expected<AppState, std::string> app_state_command_arg(const shell::Request& request,
                                                           std::string_view key) {
  return read_key<AppState>(request, key, app_state_from_json_value);
}

std::expected<ModRef, std::string> mod_ref_command_arg(const shell::Request& request,
                                                       std::string_view key) {
  return read_key<ModRef>(request, key, mod_ref_from_json_value);
}

}  // namespace tarnwick::args
