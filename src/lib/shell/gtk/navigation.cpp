/*
 * Installs the web view's navigation policy: each navigation or new-window request is judged
 * against the private origin and then loaded in place, sent to the desktop's default handler, or
 * ignored.
 */
#include "shell/gtk/navigation.hpp"

#include <string>

#include "shell/gtk/scheme.hpp"
#include "shell/navigation.hpp"

namespace tarnwick::shell::gtk {
namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  // Other decisions, such as responses, return FALSE so WebKit decides them itself.
  if (!new_window && type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string address = uri ? uri : "";
  // A new-window request counts as followed by the user, like a clicked link.
  bool followed = new_window || webkit_navigation_action_get_navigation_type(action) ==
                                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  switch (judge_navigation(address, kOrigin, followed)) {
    case Navigation::allow:
      if (new_window) break;  // the page itself, but never in a second window
      webkit_policy_decision_use(decision);
      return TRUE;
    case Navigation::open_outside:
      // The address opens outside, and the view itself ignores the navigation.
      static_cast<Desktop*>(data)->open_with_default_handler(address);
      break;
    case Navigation::refuse:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// No new web view is ever made for the page.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

void keep_on_page(WebKitWebView* view, Desktop& desktop) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &desktop);
  // Returning null from "create" makes WebKit open no new view.
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

}  // namespace tarnwick::shell::gtk
