// I/O errors and their texts.
#pragma once

#include <string>
#include <system_error>

namespace tarnwick {

// I/O failures that the system does not report by number.
enum class IoFailure { invalid_utf8 = 1, not_regular_file };

const std::error_category& io_failure_category();
inline std::error_code make_error_code(IoFailure f) {
  return {static_cast<int>(f), io_failure_category()};
}

// The system's message followed by " (os error N)" for an error the system reported by
// number; any other error's own description.
std::string io_error_to_string(const std::error_code& error);

}  // namespace tarnwick

template <>
struct std::is_error_code_enum<tarnwick::IoFailure> : std::true_type {};
