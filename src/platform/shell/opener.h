#pragma once
// Opening addresses and files with the desktop's opener.
//
// The opener is started with an argument vector (never through a shell), so
// an address or path cannot change what is run. Only web and mail addresses
// are handed on; a file must be given by its absolute path and exist.
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::shell {

// Opens an "http", "https" or "mailto" address in the system browser or mail
// program. Fails with "open <address>: <reason>".
base::Status OpenURL(std::string_view address);

// Opens an existing file or folder (absolute path) with its default program.
// Fails with "open <path>: <reason>".
base::Status OpenPath(std::string_view path);

// The program and leading arguments the address or path is appended to
// ({"xdg-open"} by default). Set once at start (tests point it at a
// recorder).
void SetOpenerCommand(std::vector<std::string> argv);
std::vector<std::string> OpenerCommand();

}  // namespace kestrova::shell
