#pragma once
// The window shell's logger.
//
// The shell writes its own lines (failed page messages, scheme and dialog
// failures) through a Logger that the program hands it. DefaultLogger writes
// each line with date and time straight to standard error; it deliberately
// does not go through the process log, whose sinks feed the crash ring: the
// program's teeLogger decides what of a shell line may enter that ring.
#include <string_view>

namespace kestrova::shell {

class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Print(std::string_view message) = 0;
  virtual void Trace(std::string_view message) = 0;
  virtual void Debug(std::string_view message) = 0;
  virtual void Info(std::string_view message) = 0;
  virtual void Warning(std::string_view message) = 0;
  virtual void Error(std::string_view message) = 0;
  // Writes the line and ends the process with exit status 1.
  virtual void Fatal(std::string_view message) = 0;
};

// "2026/12/15 03:25:46 INF | message" to standard error; lines from
// different threads never interleave.
class DefaultLogger final : public Logger {
 public:
  void Print(std::string_view message) override;
  void Trace(std::string_view message) override;
  void Debug(std::string_view message) override;
  void Info(std::string_view message) override;
  void Warning(std::string_view message) override;
  void Error(std::string_view message) override;
  [[noreturn]] void Fatal(std::string_view message) override;
};

// The process-wide default logger (never destroyed).
Logger& DefaultLog();

}  // namespace kestrova::shell
