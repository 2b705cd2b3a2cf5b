// Conversions between the UTF-16 of the Windows API and the UTF-8 of the program.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarnwick::platform {

inline std::string utf16_to_utf8(std::wstring_view text) {
  // Empty input returns at once, since a length of zero makes the conversion call fail.
  if (text.empty()) return {};
  // Two passes: the first call, with no output buffer, returns the needed size in bytes; the
  // second fills a string of exactly that size.
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  // Because an explicit length is passed, no terminating null is counted or written into the
  // result.
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

inline std::wstring utf8_to_utf16(std::string_view text) {
  if (text.empty()) return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace tarnwick::platform
