#pragma once
// The one record every crash report is made of, and the pure functions that
// make it safe and comparable before it is stored or sent: validation against
// the intake's limits, truncation to them, scrubbing of secrets and personal
// data (scrub.h) and a fingerprint that groups reports of one fault
// (fingerprint.h). Nothing here keeps state beyond compiled patterns.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"

namespace kestrova::crashreport {

// The five kinds, in the order the validation message lists them.
inline constexpr std::string_view kKindPanic = "panic";        // caught inside the process
inline constexpr std::string_view kKindFatal = "fatal";        // a run that died, found at the next start
inline constexpr std::string_view kKindFrontend = "frontend";  // an error of the web interface
inline constexpr std::string_view kKindBreakage = "breakage";  // an adapter that no longer fits its site
inline constexpr std::string_view kKindRunError = "run_error"; // a pipeline run that failed

// The intake's limits (bytes unless said otherwise); validation and
// truncation use the same numbers.
inline constexpr size_t kMaxVersion = 64;
inline constexpr size_t kMaxContext = 128;
inline constexpr size_t kMaxMessage = 4096;
inline constexpr size_t kMaxStack = 131072;
inline constexpr size_t kMaxLogLines = 200;
inline constexpr size_t kMaxLogLine = 1024;
inline constexpr size_t kMaxFingerprint = 64;
inline constexpr size_t kMinInstallID = 8;
inline constexpr size_t kMaxInstallID = 64;
inline constexpr size_t kMaxOSArch = 16;

struct Report {
  std::string InstallID;
  std::string Version;
  std::string OS;
  std::string Arch;
  std::string Kind;
  std::string Context;  // where it happened: "binding", "scheduler", "process", ...
  std::string Message;
  std::string Stack;    // the stack text, or the second text of a breakage
  std::vector<std::string> Logs;  // recent log lines, oldest first
  base::Time OccurredAt;          // kept in UTC
  std::string Fingerprint;        // 64 lower-case hex digits

  // Ok when every rule holds, else one error listing every failed rule
  // ("; " between them).
  base::Status Validate() const;
  // Cuts version, context, message, stack and each log line to their limits
  // (on character boundaries) and keeps only the newest log lines.
  void Truncate();
  // Scrubs message, stack, context and every log line (see Scrub in scrub.h).
  void Scrub(const std::vector<std::string>& literals);

  friend bool operator==(const Report&, const Report&) = default;
};

KESTROVA_JSON(Report,
    M("installId", &Self::InstallID),
    M("version", &Self::Version),
    M("os", &Self::OS),
    M("arch", &Self::Arch),
    M("kind", &Self::Kind),
    M("context", &Self::Context, OmitEmpty),
    M("message", &Self::Message),
    M("stack", &Self::Stack),
    M("logs", &Self::Logs, OmitEmpty),
    M("occurredAt", &Self::OccurredAt),
    M("fingerprint", &Self::Fingerprint, OmitEmpty))

// The text with every run of invalid UTF-8 replaced by U+FFFD, then, when
// longer than limit bytes, cut at the last character boundary at or before
// the limit.
std::string cut(std::string_view text, size_t limit);

// The text with every run of invalid UTF-8 replaced by one U+FFFD.
std::string validUTF8(std::string_view text);

}  // namespace kestrova::crashreport
