// The file-system plugin. Its scope names no path, so every command is refused before
// anything on disk is reached.
#include <array>

#include "shell/args.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/texts.hpp"

namespace tarnwick::shell {
namespace {

// The file-system plugin's commands.
constexpr std::array<std::string_view, 24> kFsCommands = {"copy_file",
                                                          "create",
                                                          "exists",
                                                          "fstat",
                                                          "ftruncate",
                                                          "lstat",
                                                          "mkdir",
                                                          "open",
                                                          "read",
                                                          "read_dir",
                                                          "read_file",
                                                          "read_text_file",
                                                          "read_text_file_lines",
                                                          "read_text_file_lines_next",
                                                          "remove",
                                                          "rename",
                                                          "seek",
                                                          "stat",
                                                          "truncate",
                                                          "unwatch",
                                                          "watch",
                                                          "write",
                                                          "write_file",
                                                          "write_text_file"};

class FsPlugin final : public Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  bool invoke(std::string_view command, Request& request, const Grant&,
              const PluginServices&) override {
    // A name not in the list returns false, so the request is left unanswered here for another
    // handler.
    if (std::find(kFsCommands.begin(), kFsCommands.end(), command) == kFsCommands.end())
      return false;
    // The keys are checked in this order, and the first that holds a string is named in the
    // refusal. With {"fromPath": "a", "path": "b"}, "b" is named.
    for (std::string_view key : {"path", "fromPath", "oldPath"}) {
      const auto& value = args::optional(request, key);
      // A key that is absent or holds a non-string value is passed over.
      if (value.is_string()) {
        request.reject(texts::forbidden_path(value.get<std::string>()));
        return true;
      }
    }
    // With no string path, the command is still refused, with the plain no-path text.
    request.reject(std::string(texts::kFsNoPath));
    return true;
  }
};

}  // namespace

// Returns a view over the same array that invoke searches, so the published list and the accepted
// commands cannot differ.
std::span<const std::string_view> fs_plugin_commands() { return kFsCommands; }

std::shared_ptr<Plugin> make_fs_plugin() { return std::make_shared<FsPlugin>(); }

}  // namespace tarnwick::shell
