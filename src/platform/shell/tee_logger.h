#pragma once
// The logger the program hands the window shell.
//
// Every line goes unchanged to the shell's own logger and, as a three-letter
// level tag, " | " and the message, into the crash-reporting log ring, so a
// crash report carries the shell's recent lines. A failed page message can
// carry a call's arguments (profile data, answers): such lines enter the ring
// shortened to the called method's name. A fatal line is also recorded as a
// crash report before the shell ends the process.
#include <functional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "platform/shell/logger.h"

namespace kestrova::shell {

// The crash log ring seen as a writer of text: one call per line.
using RingWriter = std::function<base::Status(std::string_view text)>;

// Records one crash report: a context label, an error whose text is the
// message, and the stack of the calling thread as text.
using FatalReporter =
    std::function<void(std::string_view context, const base::Error& err, std::string_view stack)>;

// Installs the crash reporter's hook for fatal shell lines (empty: none).
// Set once at start, before the window opens.
void SetFatalReporter(FatalReporter reporter);

// The context label of a fatal window-shell line in crash reports.
inline constexpr std::string_view kShellFatalContext = "shell.fatal";

struct teeLogger final : shell::Logger {
  teeLogger(shell::Logger* logger, RingWriter ring_writer)
      : Logger(logger), ring(std::move(ring_writer)) {}

  // The shell's own logger: every level operation is passed to it.
  shell::Logger* Logger;
  // The crash log ring, or empty.
  RingWriter ring;

  // Writes tag + " | " + ringMessage(message) + "\n" to the ring in one
  // write; a write error is ignored.
  void tee(std::string_view tag, std::string_view message) const;

  void Print(std::string_view message) override;
  void Trace(std::string_view message) override;
  void Debug(std::string_view message) override;
  void Info(std::string_view message) override;
  void Warning(std::string_view message) override;
  void Error(std::string_view message) override;
  void Fatal(std::string_view message) override;
};

// The ring form of a message: a line beginning "process message error: "
// keeps only the called method's name ("call Name"), or the message's type
// letter, and the error after the last " -> ". Anything else is unchanged.
std::string ringMessage(std::string_view message);

// Reports a fatal shell line (shortened by ringMessage) through the fatal
// reporter, if one is installed.
void recordShellFatal(std::string_view message);

}  // namespace kestrova::shell
