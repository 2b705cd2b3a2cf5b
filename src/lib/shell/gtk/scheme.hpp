// The page's private origin: a URI scheme of the web context, answered from the
// embedded files.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace tarnwick::shell::gtk {

// WebKitGTK refuses http, https and file as custom schemes, so the page has its own.
inline constexpr const char* kScheme = "tarnwick";
inline constexpr std::string_view kOrigin = "tarnwick://localhost";

// Serves every request of `kScheme` in `context` from `assets`, which must outlive it.
void register_page_scheme(WebKitWebContext* context, const Assets& assets);

// The address that a window's `url` opens: an absolute address as it is, else the path
// under the private origin (the page "index.html" is the origin's root).
std::string page_address(std::string_view url);

}  // namespace tarnwick::shell::gtk
