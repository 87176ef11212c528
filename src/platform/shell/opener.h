#pragma once
// Opening addresses and files with the desktop's opener.
//
// The opener is started with an argument vector (never through a shell), so
// an address or path cannot change what is run. Only web and mail addresses
// are handed on; a file must be given by its absolute path and exist.
//
// Opening a file waits, for a bounded time, for the opener's verdict: the
// desktop's opener ends with a failure when no program handles the file's
// type, which would otherwise look like success with nothing shown. An
// opener still running when the wait ends is taken as having opened it (it
// may run the program it started) and is reaped by the main loop. The wait
// blocks only the calling thread; bindings run on threads of their own.
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/time.h"

namespace kestrova::shell {

// Opens an "http", "https" or "mailto" address in the system browser or mail
// program. Fails with "open <address>: <reason>".
base::Status OpenURL(std::string_view address);

// The opener ended with a failure: nothing on the desktop opened the target.
inline const base::Error ErrNothingOpened = base::Error::New("no program opened it");

// Opens an existing file or folder (absolute path) with its default program.
// Fails with "open <path>: <reason>"; when the opener ends with a failure,
// "open <path>: no program opened it (the opener ended with status N)",
// which Is ErrNothingOpened.
base::Status OpenPath(std::string_view path);

// The program and leading arguments the address or path is appended to
// ({"xdg-open"} by default). Set once at start (tests point it at a
// recorder).
void SetOpenerCommand(std::vector<std::string> argv);
std::vector<std::string> OpenerCommand();

// How long OpenPath waits for the opener's verdict (5 s by default; tests
// shorten it).
void SetOpenerWait(base::Duration wait);

}  // namespace kestrova::shell
