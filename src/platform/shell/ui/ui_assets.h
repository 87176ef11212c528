#pragma once
// The web UI's built files (frontend/dist), embedded in the binary as a
// GResource and served by the shell from memory.
#include "platform/shell/assets.h"

namespace kestrova::shell {

// The embedded UI, "index.html" and all it loads. Lives for the process.
const AssetSource& EmbeddedUI();

}  // namespace kestrova::shell
