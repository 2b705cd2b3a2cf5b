#include "platform/platform.hpp"

namespace tarnwick::platform {

// Linux holds every name but one with "/" or NUL, which the callers refuse themselves.
std::optional<std::string_view> unusable_entry_name(std::string_view) { return std::nullopt; }

}  // namespace tarnwick::platform
