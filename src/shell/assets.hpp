// The page's files embedded in the program.
#pragma once

#include "shell/context.hpp"

namespace tarnwick::shell {

// The table of embedded page files and their script digests.
EmbeddedFiles embedded_files();

}  // namespace tarnwick::shell
