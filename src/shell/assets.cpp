#include "shell/assets.hpp"

namespace tarnwick::shell {

// The page is not embedded yet: the table is empty.
EmbeddedFiles embedded_files() { return {}; }

}  // namespace tarnwick::shell
