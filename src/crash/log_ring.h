#pragma once
// The log ring: the process log's second output, beside standard error.
//
// It cuts what the log writes into lines, scrubs each one (the pattern rules
// of crashreport::Scrub, then the home folder), keeps the last 300, and,
// while this run's session log is open, mirrors each kept line into it as
// "| " + line. Crash reports take their recent lines from here, and a run
// that dies leaves them in its session log. No line is ever kept raw.
//
//   auto ring = std::make_shared<crash::LogRing>(home);
//   base::LogSinkId id = crash::AttachToLog(ring);
//
// Every method is safe from any thread; one lock serialises them.
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace kestrova::crash {

// The session log's first line.
inline constexpr std::string_view kSessionHeader = "-- zenta-vori session log --\n";

class LogRing {
 public:
  static constexpr size_t kKeep = 300;            // lines kept
  static constexpr size_t kLineLimit = 1024;      // bytes kept of a line
  static constexpr size_t kPartialLimit = 4096;   // unfinished line taken as a line beyond this
  static constexpr size_t kTeeLimit = 524288;     // session log size kept by mirroring
  static constexpr size_t kTeeRebuildLines = 100; // lines a rebuilt session log starts with

  explicit LogRing(std::string home = "");
  LogRing(const LogRing&) = delete;
  LogRing& operator=(const LogRing&) = delete;

  // Takes any run of bytes from the log (several lines, part of one, or
  // both). Always takes them all: returns bytes.size().
  size_t Write(std::string_view bytes);

  // A copy of the last n kept lines, oldest first.
  std::vector<std::string> Lines(size_t n) const;

  // Starts mirroring into the open session-log file `fd` (opened for
  // appending; the header is written at once), or stops with -1. The ring
  // never closes the file: the crash reporter owns it.
  void setTee(int fd);

 private:
  void add(std::string_view line);
  void writeTee(std::string_view text);

  mutable std::mutex mu_;
  std::deque<std::string> lines_;
  std::string partial_;
  bool skip_ = false;
  const std::string home_;
  int tee_ = -1;
  size_t teeSize_ = 0;
};

// Every occurrence of the home folder replaced by "~" when the folder text
// is longer than 2 characters; the text as it is otherwise.
std::string scrubHome(std::string_view text, std::string_view home);

// Makes the ring an output of the process log; remove it with
// base::RemoveLogSink. The sink keeps the ring alive.
base::LogSinkId AttachToLog(std::shared_ptr<LogRing> ring);

}  // namespace kestrova::crash
