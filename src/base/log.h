#pragma once
// The process log.
//
// One entry per call, written as one line to standard error with Go's log
// package default prefix, the local date and time:
//
//   2026/12/15 03:25:46 store: opened /home/u/.local/share/kestrova/kestrova.db
//
// A trailing newline is added when the text has none. Writes are serialised:
// lines from different threads never interleave.
//
// Sinks (crash reporting's ring of the last lines attaches here) are called
// for every entry, in order, under the log's lock: keep them short, and do
// not log from a sink (such a nested entry is dropped).
//
// Keeping secrets (passwords, tokens, cookies, keys, full URLs with
// credentials — use url::URL::Redacted) out of the log is the caller's duty:
// nothing here filters them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"

namespace kestrova::base {

// Writes one entry (text taken as is, never as a format).
void Log(std::string_view text);

// Formats with Go verbs (a literal format; outside text only as arguments)
// and writes one entry.
template <typename... A>
void Logf(std::string_view format, const A&... args) {
  Log(Sprintf(format, args...));
}

// What a sink receives for each entry.
struct LogEntry {
  std::chrono::system_clock::time_point When;
  // The text as given, without the date prefix and without one trailing
  // newline.
  std::string_view Message;
  // The full line as written to the output: prefix + message + "\n".
  std::string_view Line;
};

using LogSink = std::function<void(const LogEntry&)>;
using LogSinkId = uint64_t;

// Adds a sink; returns an id for RemoveLogSink.
LogSinkId AddLogSink(LogSink sink);
// Removes a sink; once it returns, the sink is not running and will not be
// called again.
void RemoveLogSink(LogSinkId id);

// Where full lines go (standard error by default). Returns the previous
// writer; an empty writer restores standard error. Called under the log's
// lock, once per line.
using LogWriter = std::function<void(std::string_view line)>;
LogWriter SetLogWriter(LogWriter writer);

// For tests: while alive, lines go to this object instead of the current
// writer (which is restored by the destructor).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Everything written so far.
  std::string Text() const;
  // The lines written so far, without their newlines.
  std::vector<std::string> Lines() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  LogWriter previous_;
};

// Go's log prefix for a time, in local time: "2006/01/02 15:04:05 ".
std::string LogPrefix(std::chrono::system_clock::time_point when);

}  // namespace kestrova::base
