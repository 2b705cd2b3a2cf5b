// Where the web view may go: it never leaves the embedded page. A web link the user follows
// opens in the desktop's browser instead; every other address is refused.
#pragma once

#include <string_view>

namespace tarnwick::shell {

// True when `uri` is a document of the embedded page's origin `origin` ("scheme://host").
bool is_page_address(std::string_view uri, std::string_view origin);

enum class Navigation {
  allow,         // a document of the embedded page
  open_outside,  // an http or https address the user followed: the desktop's browser opens it
  refuse,
};

// What becomes of a navigation of the view to `uri`. `followed` holds when the user clicked a
// link or the page asked for a new window; other navigations (scripts, forms, drops, reloads)
// are allowed only to the embedded page. A new window is never opened, whatever the verdict.
Navigation judge_navigation(std::string_view uri, std::string_view origin, bool followed);

}  // namespace tarnwick::shell
