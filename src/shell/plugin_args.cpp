/*
 * Reads plugin command arguments from a request's JSON body, giving a pointer into the body or an
 * error text built by texts::invalid_args that names the key and the command. plugin_text_arg and
 * plugin_int_arg go through plugin_arg and then check the JSON type, using describe to word a
 * wrong value. optional_arg never fails and gives null for anything absent. Unlike lookup_arg, the
 * command name is passed in, and nesting depth is not checked.
 */
#include "shell/plugin_args.hpp"

#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

using nlohmann::json;

// Words the value's type for error texts: true gives "boolean `true`", 7 gives "integer `7`", and
// "ab" gives "string" with dump's quoted "ab"; arrays read as "sequence", and objects and every
// other type fall to "map".
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + value.dump() + "`";
    case json::value_t::string:
      return "string " + value.dump();
    case json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

}  // namespace

std::expected<const json*, std::string> plugin_arg(const Request& request, std::string_view command,
                                                   std::string_view key) {
  // get_if yields null when the body holds bytes instead of JSON.
  const json* args = std::get_if<json>(&request.body);
  if (args == nullptr) {
    return std::unexpected(texts::invalid_args(key, command,
                                               "command " + std::string(command) +
                                                   " expected a value for key " + std::string(key) +
                                                   " but the IPC call used a bytes payload"));
  }
  // A JSON body that is not an object, such as an array, is treated as having no keys.
  if (args->is_object()) {
    if (auto it = args->find(key); it != args->end()) return &*it;
  }
  return std::unexpected(texts::invalid_args(
      key, command,
      "command " + std::string(command) + " missing required key " + std::string(key)));
}

std::expected<std::string, std::string> plugin_text_arg(const Request& request,
                                                        std::string_view command,
                                                        std::string_view key) {
  auto value = plugin_arg(request, command, key);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return std::unexpected(texts::invalid_args(
        key, command, "invalid type: " + describe(**value) + ", expected a string"));
  }
  return (*value)->get<std::string>();
}

std::expected<long long, std::string> plugin_int_arg(const Request& request,
                                                     std::string_view command,
                                                     std::string_view key) {
  auto value = plugin_arg(request, command, key);
  if (!value) return std::unexpected(value.error());
  // is_number_integer accepts both signed and unsigned JSON integers; 2.0 is a float and is
  // refused.
  if (!(*value)->is_number_integer()) {
    return std::unexpected(texts::invalid_args(
        key, command, "invalid type: " + describe(**value) + ", expected an integer"));
  }
  return (*value)->get<long long>();
}

// Returns a static null for a bytes body, a non-object body or a missing key, so the reference
// outlives the call; to the caller, a missing key looks the same as an explicit null.
const json& optional_arg(const Request& request, std::string_view key) {
  static const json kNull;
  const json* args = std::get_if<json>(&request.body);
  if (args == nullptr || !args->is_object()) return kNull;
  auto it = args->find(key);
  return it == args->end() ? kNull : *it;
}

}  // namespace tarnwick::shell
