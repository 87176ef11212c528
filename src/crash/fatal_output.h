#pragma once
// The process's fatal-failure output and one extra file it also goes to.
//
// Once a file is registered, a run that dies writes its failure text to
// standard error and to that file, ending the process as it would have
// ended anyway (the signal's own action, or abort):
//   - a fatal signal: "SIGSEGV: segmentation violation" or "SIGBUS: bus
//     error", or "fatal error: SIGABRT: abort" (SIGFPE, SIGILL alike), a
//     line "PC=… sigcode=… addr=…", a blank line and the thread dump, all
//     written with async-signal-safe calls only (names raw from the symbol
//     table; the collection at the next start demangles them);
//   - a C++ failure nothing caught (std::terminate): "panic: " and the
//     failure's text (or "fatal error: terminate called without an active
//     exception"), a blank line and the thread dump.
// The first line always begins with a marker the next start's collection
// looks for (see Reporter::CollectFatal).
//
// The handlers are installed with the first registration and stay; with no
// file registered they write to standard error only. An alternate signal
// stack is set for the registering thread, so a stack overflow there is
// still reported.
#include "base/errors.h"

namespace kestrova::crash {

// Registers a duplicate of `fd` as the extra destination (the caller keeps
// its own descriptor), or, with -1, stops writing to the one registered.
base::Status SetCrashOutput(int fd);

}  // namespace kestrova::crash
