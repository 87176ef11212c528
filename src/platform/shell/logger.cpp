/*
 * Writes log messages to stderr as lines with a local timestamp and a three-letter level. Each
 * level's method goes through WriteLine, which puts lines out one at a time under a shared mutex;
 * Fatal then ends the process.
 */
#include "platform/shell/logger.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace kestrova::shell {
namespace {

std::mutex& OutputMutex() {
  static std::mutex m;
  return m;
}

void WriteLine(std::string_view level, std::string_view message) {
  char prefix[32] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(prefix, sizeof prefix, "%Y/%m/%d %H:%M:%S ", &local);
  // The line is built before the lock is taken, so threads wait only for the output itself.
  std::string line(prefix);
  line.append(level).append(" | ").append(message);
  // A message that already ends in a newline gets no second one.
  if (line.empty() || line.back() != '\n') line.push_back('\n');
  std::lock_guard lock(OutputMutex());
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void DefaultLogger::Print(std::string_view m) { WriteLine("PRI", m); }
void DefaultLogger::Trace(std::string_view m) { WriteLine("TRA", m); }
void DefaultLogger::Debug(std::string_view m) { WriteLine("DEB", m); }
void DefaultLogger::Info(std::string_view m) { WriteLine("INF", m); }
void DefaultLogger::Warning(std::string_view m) { WriteLine("WAR", m); }
void DefaultLogger::Error(std::string_view m) { WriteLine("ERR", m); }
void DefaultLogger::Fatal(std::string_view m) {
  WriteLine("FAT", m);
  // Other threads may still be inside GTK or WebKit: leave without running
  // static destructors under them.
  _exit(1);
}

Logger& DefaultLog() {
  // Never deleted, so code running during static destruction can still log.
  static auto* log = new DefaultLogger();
  return *log;
}

}  // namespace kestrova::shell
