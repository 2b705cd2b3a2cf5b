// Readers of one argument of a request, by key, with the dispatcher's error texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "commands/records.hpp"
#include "shell/request.hpp"

namespace tarnwick::args {

// Each gives the argument, or the whole "invalid args" text.
std::expected<std::string, std::string> text_arg(const shell::Request& request,
                                                 std::string_view key);
// Takes a byte list held as a binary value out of the request.
std::expected<shell::Bytes, std::string> bytes_arg(shell::Request& request, std::string_view key);
std::expected<AppState, std::string> app_state_command_arg(const shell::Request& request,
                                                           std::string_view key);
std::expected<ModRef, std::string> mod_ref_command_arg(const shell::Request& request,
                                                       std::string_view key);

template <class T>
struct Key {
  std::string_view name;
};
using Text = Key<std::string>;
using ByteList = Key<shell::Bytes>;
using State = Key<AppState>;
using Mod = Key<ModRef>;

template <class T>
std::expected<T, std::string> read(shell::Request& request, Key<T> key) {
  if constexpr (std::is_same_v<T, std::string>) return text_arg(request, key.name);
  if constexpr (std::is_same_v<T, shell::Bytes>) return bytes_arg(request, key.name);
  if constexpr (std::is_same_v<T, AppState>) return app_state_command_arg(request, key.name);
  if constexpr (std::is_same_v<T, ModRef>) return mod_ref_command_arg(request, key.name);
}

// Reads the keys in order; the first that cannot be read ends the reading.
template <class... T>
std::expected<std::tuple<T...>, std::string> read_all(shell::Request& request, Key<T>... keys) {
  std::optional<std::string> error;
  [[maybe_unused]] auto one = [&]<class U>(Key<U> key) -> U {
    if (error) return U{};
    auto value = read(request, key);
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

}  // namespace tarnwick::args
