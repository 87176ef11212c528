#pragma once
// The pieces of reading a session log that a dead run left behind.
//
// A session log holds the header line, the mirrored "| " lines and, only
// when the run died of a fatal failure, the failure text the process wrote
// then: a first line beginning with one of kFatalMarkers (never after "| "),
// then the thread dump.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace kestrova::crash {

inline constexpr std::array<std::string_view, 7> kFatalMarkers = {
    "panic: ",  "fatal error: ",   "runtime: ", "unexpected fault",
    "SIGSEGV",  "SIGBUS",          "fatal: morestack",
};

// The part of a session log read at collection (its end).
inline constexpr size_t kSessionTail = 1048576;
// Log lines a fatal record keeps.
inline constexpr size_t kFatalLogLines = 100;

// The file's last bytes, at most `limit` of them.
base::Result<std::string> readTail(const std::string& path, size_t limit);

struct ParsedSession {
  std::string message;            // the failure line, trimmed
  std::string stack;              // the failure line and everything after it
  std::vector<std::string> logs;  // the last 100 "| " lines before it, without "| "
  bool found = false;             // a fatal failure was found
};
ParsedSession parseSession(std::string_view bytes);

}  // namespace kestrova::crash
