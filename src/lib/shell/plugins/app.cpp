// The app family: the package information, and listeners of application events.
#include <mutex>
#include <set>

#include "shell/args.hpp"
#include "shell/context.hpp"
#include "shell/plugins/plugins.hpp"

namespace tarnwick::shell {
namespace {

// Dumping a JSON string yields a quoted, escaped literal, which is the JSON text resolved()
// expects.
std::string json_text(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

class AppPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "app"; }

  bool invoke(std::string_view command, Request& request, const Grant&,
              const PluginServices& services) override {
    const AppContext& app = services.context;
    if (command == "name") return resolved(request, json_text(app.package.name));
    if (command == "version") return resolved(request, json_text(app.config.version));
    if (command == "identifier") return resolved(request, json_text(app.config.identifier));
    if (command == "shell_version") return resolved(request, json_text(configured_version()));
    // The program runs from its own folder, not from an installer's bundle.
    if (command == "bundle_type") return resolved(request, "null");
    // Listeners are counted in a multiset, so an event registered twice stays registered until it
    // has been removed twice. The mutex serialises concurrent invoke calls on the set.
    if (command == "register_listener" || command == "remove_listener") {
      auto event = args::read(request, args::kPlugins, args::text("event"));
      if (!event) return rejected(request, event.error());
      std::lock_guard lock(mutex_);
      if (command == "register_listener") {
        listeners_.insert(*event);
      } else {
        // Erasing by iterator drops one registration, whereas erasing by key would drop them all.
        // Removing an event that was never registered is still answered with null.
        if (auto it = listeners_.find(*event); it != listeners_.end()) listeners_.erase(it);
      }
      return resolved(request, "null");
    }
    // Any other command is left unanswered for the caller to handle.
    return false;
  }

 private:
  std::mutex mutex_;
  std::multiset<std::string> listeners_;
};

}  // namespace

std::shared_ptr<Plugin> make_app_plugin() { return std::make_shared<AppPlugin>(); }

}  // namespace tarnwick::shell
