// Random identifiers for profiles.
#pragma once

#include <expected>
#include <string>

namespace tarnwick {

// A UUID of version 4 from the system's cryptographic random source, as 36 characters:
// lower-case hexadecimal digits in groups of 8, 4, 4, 4 and 12 joined by "-".
std::expected<std::string, std::string> new_uuid_v4();

}  // namespace tarnwick
