// How a state answer goes to the page short: its list of profiles, which the page keeps.
#pragma once

#include <string>

#include "shell/request.hpp"

namespace tarnwick {

// A state as the commands answer it (app_state_to_json_response), as the result the page is
// sent: its profiles list, found in any order of the members, is the list the page keeps. A
// text without such a list goes whole.
shell::ResultJson state_result(std::string state_json);

}  // namespace tarnwick
