#include <windows.h>

#include <cwctype>

#include "platform/platform.hpp"
#include "platform/windows/utf16.hpp"

namespace tarnwick::platform {

std::string os_error_message(int code) {
  wchar_t buffer[2048];
  // Language 0: the user's language, else the system's.
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(code), 0, buffer,
                                static_cast<DWORD>(std::size(buffer)), nullptr);
  if (length == 0) return "Unknown error " + std::to_string(code);
  while (length > 0 && std::iswspace(buffer[length - 1])) --length;
  return utf16_to_utf8(std::wstring_view(buffer, length));
}

bool is_os_error(const std::error_code& error) {
  // The generic category holds the C runtime's errno values, which are not GetLastError's.
  return error.category() == std::system_category();
}

std::error_code last_os_error() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace tarnwick::platform
