#include <windows.h>
// shlobj.h needs windows.h first.
#include <shlobj.h>

#include <memory>

#include "platform/platform.hpp"

namespace tarnwick::platform {
namespace {

// The path of a known folder of the current user, or none when the system cannot give it.
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
  // The buffer is the caller's to free, even when the call fails.
  std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> owned(raw, CoTaskMemFree);
  if (FAILED(result) || raw == nullptr) return std::nullopt;
  return std::filesystem::path(raw);
}

}  // namespace

std::optional<std::filesystem::path> roaming_app_data_dir() {
  return known_folder(FOLDERID_RoamingAppData);
}

std::optional<std::filesystem::path> local_app_data_dir() {
  return known_folder(FOLDERID_LocalAppData);
}

std::filesystem::path game_folder() {
  return L"C:\\Program Files (x86)\\Steam\\steamapps\\common\\Stardew Valley";
}

}  // namespace tarnwick::platform
