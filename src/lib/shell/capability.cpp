/*
 * Builds the one capability of the window "main" and checks each "plugin:" call against it.
 * build_capability runs once, through capability(). It maps every granted command name to grant
 * records for the embedded page in "main", adds the file-system names, gives the five HTTP
 * commands numbered scopes limited to three hosts, and sets global scopes for fs and opener.
 * authorize looks a name up in denied, then in allowed, and keeps the records that record_applies
 * accepts. It returns a Grant whose pointers refer into the Capability it was given, so that
 * Capability must outlive the Grant.
 */
#include "shell/capability.hpp"

#include <array>

#include "shell/plugins/plugins.hpp"

namespace tarnwick::shell {
namespace {

constexpr std::string_view kWindow = "main";

struct Family {
  std::string_view name;
  std::vector<std::string_view> commands;
};

// The commands granted to the page, by family.
const std::vector<Family>& granted_families() {
  static const std::vector<Family> families{
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
        "shell_version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"http", {"fetch", "fetch_cancel", "fetch_cancel_body", "fetch_read_body", "fetch_send"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"resources", {"close"}},
      {"shell", {"open"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
      {"webview",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors",
        "current_monitor",
        "cursor_position",
        "get_all_windows",
        "inner_position",
        "inner_size",
        "internal_toggle_maximize",
        "is_always_on_top",
        "is_closable",
        "is_decorated",
        "is_enabled",
        "is_focused",
        "is_fullscreen",
        "is_maximizable",
        "is_maximized",
        "is_minimizable",
        "is_minimized",
        "is_resizable",
        "is_visible",
        "monitor_from_point",
        "outer_position",
        "outer_size",
        "primary_monitor",
        "scale_factor",
        "theme",
        "title"}},
  };
  return families;
}

// File-system commands that both the default set and read-all or write-all name: each
// holds a second, identical record.
constexpr std::array<std::string_view, 7> kTwiceGrantedFs = {"exists",
                                                             "mkdir",
                                                             "read_dir",
                                                             "read_file",
                                                             "read_text_file",
                                                             "read_text_file_lines",
                                                             "read_text_file_lines_next"};

// The three hosts of the code-hosting service that the page's HTTP requests may reach.
constexpr std::array<std::string_view, 3> kHttpHosts = {"api.github.com", "github.com",
                                                        "objects.githubusercontent.com"};

// The command scope numbers of the HTTP commands, in the order the default set lists them.
constexpr std::array<std::string_view, 5> kHttpScoped = {"fetch", "fetch_cancel", "fetch_send",
                                                         "fetch_read_body", "fetch_cancel_body"};

Capability build_capability() {
  Capability cap;
  // One record for every grant: windows {"main"}, no web-view labels, the embedded page, no remote
  // pattern and no scope; each push_back below stores its own copy, so setting a scope on one
  // list's record leaves the others unchanged.
  GrantRecord record{{std::string(kWindow)}, {}, true, {}, std::nullopt};
  for (const Family& family : granted_families()) {
    for (std::string_view command : family.commands) {
      std::string name = "plugin:" + std::string(family.name) + "|" + std::string(command);
      // operator[] creates the list on the first use of a name; the same command word under two
      // families, such as "new" in image, menu and tray, gives distinct keys.
      cap.allowed[name].push_back(record);
    }
  }
  // The file-system default set also names two of the plugin's scope-only permissions;
  // they reach the list as command names and match no command.
  std::vector<std::string_view> fs(fs_plugin_commands().begin(), fs_plugin_commands().end());
  fs.push_back("scope-app-index");
  fs.push_back("scope-app-recursive");
  for (std::string_view command : fs) {
    cap.allowed["plugin:fs|" + std::string(command)].push_back(record);
  }
  // For authorize the doubled records change nothing: both apply or neither does, and neither
  // carries a scope, so the grant is the same as with one record.
  for (std::string_view command : kTwiceGrantedFs) {
    cap.allowed["plugin:fs|" + std::string(command)].push_back(record);
  }
  Scope http;
  for (std::string_view host : kHttpHosts)
    http.allow.push_back("https://" + std::string(host) + "/**");
  // Scope numbers start at 1 in kHttpScoped's order, so fetch gets 1, fetch_cancel 2, fetch_send
  // 3, fetch_read_body 4 and fetch_cancel_body 5, each a copy of the same three-host allow list.
  // front() needs the name to have a record already; the http family above gives each of them
  // exactly one, and only that record gets the scope.
  for (std::size_t i = 0; i < kHttpScoped.size(); ++i) {
    int number = static_cast<int>(i) + 1;
    cap.command_scopes[number] = http;
    cap.allowed["plugin:http|" + std::string(kHttpScoped[i])].front().scope = number;
  }
  // fs gets an empty scope, so fs grants carry a global scope with no patterns rather than a null
  // one; opener allows the four address forms listed.
  cap.global_scopes["fs"] = Scope{};
  cap.global_scopes["opener"] = Scope{{"mailto:*", "tel:*", "http://*", "https://*"}, {}};
  return cap;
}

// Only a record for the embedded page can apply, and only to a call whose origin is local. The
// window label must equal one of the record's window patterns exactly; webviews and remote_pattern
// are not consulted. Example: a built record applies to window "main" from the local page, not to
// window "settings".
bool record_applies(const GrantRecord& record, std::string_view window, const Origin& origin) {
  // A remote pattern is never granted here; a remote page therefore matches no record.
  if (record.local != origin.local) return false;
  if (!record.local) return false;
  for (const std::string& pattern : record.windows) {
    if (pattern == window) return true;
  }
  return false;
}

// The plugin's name in "plugin:<family>|<command>".
std::string_view family_of(std::string_view command) {
  // The command must begin with "plugin:", which is cut off unchecked. Example:
  // "plugin:http|fetch" gives "http"; without a '|' the whole remainder is returned.
  command.remove_prefix(std::string_view("plugin:").size());
  return command.substr(0, command.find('|'));
}

}  // namespace

const Capability& capability() {
  // A function-local static, built on the first call and only once even with several threads;
  // later calls return the same object, so the Grant pointers into it stay valid for the rest of
  // the run.
  static const Capability cap = build_capability();
  return cap;
}

std::optional<Grant> authorize(const Capability& cap, std::string_view command,
                               std::string_view window_label, const Origin& origin) {
  std::string name(command);
  // Any deny record that applies refuses the call before the allow list is read; build_capability
  // adds no deny records, so with capability() this step refuses nothing.
  if (auto denied = cap.denied.find(name); denied != cap.denied.end()) {
    for (const GrantRecord& record : denied->second) {
      if (record_applies(record, window_label, origin)) return std::nullopt;
    }
  }
  auto allowed = cap.allowed.find(name);
  if (allowed == cap.allowed.end()) return std::nullopt;
  Grant grant;
  bool any = false;
  // Every applying record counts, and each scoped one adds its scope. Example: "plugin:http|fetch"
  // from "main" gives one pointer to scope 1; "plugin:fs|read_file" matches two records, neither
  // scoped, and gives an empty list.
  for (const GrantRecord& record : allowed->second) {
    if (!record_applies(record, window_label, origin)) continue;
    any = true;
    if (record.scope) grant.command_scopes.push_back(&cap.command_scopes.at(*record.scope));
  }
  if (!any) return std::nullopt;
  // The global scope is chosen by family; families without one, such as http, leave global_scope
  // null.
  if (auto global = cap.global_scopes.find(std::string(family_of(command)));
      global != cap.global_scopes.end()) {
    grant.global_scope = &global->second;
  }
  return grant;
}

}  // namespace tarnwick::shell
