/*
 * Finds one argument in a request's JSON body by key and returns a pointer into that body, or an
 * error text from texts that names the command and the key.
 */
#include "shell/args.hpp"

#include "shell/texts.hpp"

namespace tarnwick::shell {

std::expected<const nlohmann::json*, std::string> lookup_arg(const Request& request,
                                                             std::string_view key) {
  if (std::holds_alternative<Bytes>(request.body)) {
    return std::unexpected(texts::bytes_payload(request.command, key));
  }
  const nlohmann::json& args = std::get<nlohmann::json>(request.body);
  // A JSON body that is not an object has no keys and reports the key as missing.
  if (args.is_object()) {
    if (auto it = args.find(key); it != args.end()) {
      if (nested_deeper_than(*it, kMaxNesting)) return std::unexpected(texts::kNestedTooDeep);
      return &*it;
    }
  }
  return std::unexpected(texts::missing_key(request.command, key));
}

}  // namespace tarnwick::shell
