// Keeps a web view on the embedded page: its navigations and new windows are decided here.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/desktop.hpp"

namespace tarnwick::shell::gtk {

// Lets `view` load only documents of the embedded page. A web link the user follows, in the
// view or for a new window, goes to `desktop`'s default handler; every other navigation (a
// script's, a form's, a dropped file or link) and every new window is refused. `desktop` must
// outlive the view.
void keep_on_page(WebKitWebView* view, Desktop& desktop);

}  // namespace tarnwick::shell::gtk
