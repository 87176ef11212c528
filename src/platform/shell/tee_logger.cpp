/*
 * Copies each shell log line into the crash ring in shortened form and passes the original on to
 * the wrapped logger. Every level goes through tee, which calls ringMessage; a fatal line also
 * goes to the installed reporter with the calling thread's stack. The reporter is process-wide
 * state behind a mutex, while the ring and the logger belong to each teeLogger.
 */
#include "platform/shell/tee_logger.h"

#include <execinfo.h>
#include <re2/re2.h>

#include <cstdlib>
#include <mutex>

namespace kestrova::shell {
namespace {

constexpr std::string_view kMessageErrorPrefix = "process message error: ";
constexpr std::string_view kArrow = " -> ";

// The "name" member of a page message: the called method's name.
const RE2& MessageNamePattern() {
  // The closing quote is part of the pattern, so a name of 201 characters, or one with a space,
  // does not match at all instead of being cut short.
  static const RE2* re = new RE2(R"re("name"\s*:\s*"([A-Za-z0-9_.]{1,200})")re");
  return *re;
}

std::mutex& ReporterMutex() {
  static std::mutex m;
  return m;
}

FatalReporter& Reporter() {
  static auto* r = new FatalReporter();
  return *r;
}

// Takes at most 64 frames, one per line. backtrace_symbols returns a single allocated block, so
// one free releases all the strings; if it fails, the stack is empty.
std::string CurrentStack() {
  void* frames[64];
  int n = backtrace(frames, 64);
  std::string out;
  char** symbols = backtrace_symbols(frames, n);
  if (symbols == nullptr) return out;
  for (int i = 0; i < n; ++i) {
    out.append(symbols[i]).push_back('\n');
  }
  std::free(symbols);
  return out;
}

}  // namespace

void SetFatalReporter(FatalReporter reporter) {
  std::lock_guard lock(ReporterMutex());
  Reporter() = std::move(reporter);
}

std::string ringMessage(std::string_view message) {
  if (!message.starts_with(kMessageErrorPrefix)) return std::string(message);
  std::string_view rest = message.substr(kMessageErrorPrefix.size());
  std::string_view part = rest;
  std::string_view tail;
  // Cuts at the last arrow: for "X -> a -> b", part is "X -> a" and tail is "b", so "a" does not
  // reach the result.
  if (size_t at = rest.rfind(kArrow); at != std::string_view::npos) {
    part = rest.substr(0, at);
    tail = rest.substr(at + kArrow.size());
  }
  std::string replacement;
  std::string name;
  if (RE2::PartialMatch(part, MessageNamePattern(), &name)) {
    replacement = "call " + name;
  } else if (!part.empty()) {
    unsigned char first = static_cast<unsigned char>(part.front());
    replacement = "a message of type ";
    // A lone byte from a multi-byte sequence is not a character.
    replacement.push_back(first < 0x80 ? static_cast<char>(first) : '?');
  } else {
    replacement = "a message";
  }
  std::string out(kMessageErrorPrefix);
  out += replacement;
  // An arrow with nothing after it is dropped along with the empty tail.
  if (!tail.empty()) out.append(kArrow).append(tail);
  return out;
}

void recordShellFatal(std::string_view message) {
  FatalReporter reporter;
  {
    // Copies the reporter and releases the lock before calling it, because the mutex is not
    // recursive and a reporter that called SetFatalReporter would otherwise deadlock.
    std::lock_guard lock(ReporterMutex());
    reporter = Reporter();
  }
  if (!reporter) return;
  base::Error err = base::Error::New(ringMessage(message));
  reporter(kShellFatalContext, err, CurrentStack());
}

// Does nothing without a ring. Otherwise Info("i") arrives as "INF | i\n" in a single call.
void teeLogger::tee(std::string_view tag, std::string_view message) const {
  if (!ring) return;
  std::string line(tag);
  line.append(" | ").append(ringMessage(message)).push_back('\n');
  (void)ring(line);  // the shell's own logger still gets the line
}

void teeLogger::Print(std::string_view m) {
  tee("PRI", m);
  if (Logger) Logger->Print(m);
}
void teeLogger::Trace(std::string_view m) {
  tee("TRA", m);
  if (Logger) Logger->Trace(m);
}
void teeLogger::Debug(std::string_view m) {
  tee("DEB", m);
  if (Logger) Logger->Debug(m);
}
void teeLogger::Info(std::string_view m) {
  tee("INF", m);
  if (Logger) Logger->Info(m);
}
void teeLogger::Warning(std::string_view m) {
  tee("WAR", m);
  if (Logger) Logger->Warning(m);
}
void teeLogger::Error(std::string_view m) {
  tee("ERR", m);
  if (Logger) Logger->Error(m);
}
// The wrapped logger may end the process, so the ring line and the crash report must come first.
void teeLogger::Fatal(std::string_view m) {
  tee("FAT", m);
  recordShellFatal(m);
  if (Logger) Logger->Fatal(m);
}

}  // namespace kestrova::shell
