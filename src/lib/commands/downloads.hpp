// The two commands that download before they install, reporting "download-progress".
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "commands/records.hpp"

namespace tarnwick {

class StateStore;

// Sends one event with its JSON payload to the pages that listen; fails with the shell's text.
using EmitEvent =
    std::function<std::expected<void, std::string>(std::string_view event, std::string payload)>;

std::expected<AppState, std::string> download_mod_to_profile(
    StateStore& store, const EmitEvent& emit, const std::string& profile_id, const std::string& url,
    const std::string& file_name, ModRef mod_ref);

std::expected<void, std::string> download_and_install_smapi(StateStore& store,
                                                            const EmitEvent& emit,
                                                            const std::string& url);

}  // namespace tarnwick
