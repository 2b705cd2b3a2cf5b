// The one reader of a request's arguments, by key, for the program's own commands and the
// plugins alike. An argument that cannot be read gives the whole "invalid args" text, which
// names the command as the family's table says.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "shell/json_walk.hpp"
#include "shell/request.hpp"

namespace tarnwick::shell::args {

// How the argument errors of a family of commands name the command:
// "invalid args `<key>` for command `<name>`: <reason>".
struct Family {
  enum class Name { whole, after_bar };
  // The request's whole command ("plugin:event|listen"), or the part after "|" ("open_url").
  Name name_in_error;
};
inline constexpr Family kProgramCommands{Family::Name::whole};
inline constexpr Family kEvents{Family::Name::whole};
inline constexpr Family kPlugins{Family::Name::after_bar};

// A kind of argument: reads a value as it, or gives the reason the value is not of the kind.
template <class T>
using Reader = std::expected<T, std::string> (*)(const nlohmann::json& value);

template <class T>
struct Key {
  std::string_view name;
  Reader<T> read;
};

// A JSON string.
Key<std::string> text(std::string_view name);
// A list of whole numbers from 0 to 255.
Key<Bytes> bytes(std::string_view name);
// Any whole number (a plugin's resource id).
Key<long long> integer(std::string_view name);
Key<std::uint32_t> u32(std::string_view name);
Key<std::uint64_t> u64(std::string_view name);

// The key's value, or the reason it cannot be read (a bytes payload, no such key, a value
// nested more than kMaxNesting levels deep).
std::expected<const nlohmann::json*, std::string> lookup(const Request& request,
                                                         std::string_view key);

// The whole error text of `key` for `reason`.
std::string invalid(const Request& request, const Family& family, std::string_view key,
                    std::string_view reason);

// The byte list of `key` when it is held as a binary value, moved out of the request: each
// argument is read once.
std::optional<Bytes> take_binary(Request& request, std::string_view key);

template <class T>
std::expected<T, std::string> read(Request& request, const Family& family, Key<T> key) {
  if constexpr (std::is_same_v<T, Bytes>) {
    if (auto taken = take_binary(request, key.name)) return std::move(*taken);
  }
  auto value = lookup(request, key.name);
  if (!value) return std::unexpected(invalid(request, family, key.name, value.error()));
  // The kinds see byte lists held as binary values in their plain form.
  std::expected<T, std::string> result =
      holds_binary(**value) ? key.read(byte_lists_as_arrays(**value)) : key.read(**value);
  if (!result) return std::unexpected(invalid(request, family, key.name, result.error()));
  return result;
}

// Reads the keys in order; the first that cannot be read ends the reading.
template <class... T>
std::expected<std::tuple<T...>, std::string> read_all(Request& request, const Family& family,
                                                      Key<T>... keys) {
  std::optional<std::string> error;
  [[maybe_unused]] auto one = [&]<class U>(Key<U> key) -> U {
    if (error) return U{};
    auto value = read(request, family, key);
    if (!value) {
      error = std::move(value.error());
      return U{};
    }
    return std::move(*value);
  };
  // A braced list is evaluated left to right.
  std::tuple<T...> values{one(keys)...};
  if (error) return std::unexpected(std::move(*error));
  return values;
}

// The value of `key`, or null when it is absent (a plugin's optional settings).
const nlohmann::json& optional(const Request& request, std::string_view key);

}  // namespace tarnwick::shell::args
