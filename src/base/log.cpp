#include "base/log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <utility>

namespace kestrova::base {
namespace {

struct SinkSlot {
  LogSinkId id;
  std::shared_ptr<LogSink> sink;
};

struct LogState {
  std::mutex mu;
  LogWriter writer;  // empty: standard error
  std::vector<SinkSlot> sinks;
  LogSinkId next_id = 1;
};

LogState& State() {
  static LogState* state = new LogState();  // never destroyed: logging works during exit
  return *state;
}

// Set while this thread is inside Log, so a sink that logs (or removes
// itself) does not deadlock.
thread_local bool in_log = false;

void WriteStderr(std::string_view line) {
  while (!line.empty()) {
    ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing standard error
    }
    line.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::string LogPrefix(std::chrono::system_clock::time_point when) {
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

void Log(std::string_view text) {
  if (in_log) return;  // an entry logged from a sink or writer: dropped
  auto when = std::chrono::system_clock::now();
  std::string_view message = text;
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = LogPrefix(when);
  const size_t prefix_len = line.size();
  line += message;
  line.push_back('\n');
  LogEntry entry{when, std::string_view(line).substr(prefix_len, message.size()), line};

  LogState& s = State();
  std::lock_guard lock(s.mu);
  struct InLog {
    InLog() { in_log = true; }
    ~InLog() { in_log = false; }
  } guard;
  // Logging must never be the thing that fails: a throwing writer or sink
  // loses its own output, not the caller's work.
  try {
    if (s.writer) {
      s.writer(line);
    } else {
      WriteStderr(line);
    }
  } catch (...) {
  }
  // A snapshot, so a sink may remove itself.
  std::vector<SinkSlot> sinks = s.sinks;
  for (const SinkSlot& slot : sinks) {
    try {
      (*slot.sink)(entry);
    } catch (...) {
    }
  }
}

LogSinkId AddLogSink(LogSink sink) {
  LogState& s = State();
  auto add = [&] {
    LogSinkId id = s.next_id++;
    s.sinks.push_back({id, std::make_shared<LogSink>(std::move(sink))});
    return id;
  };
  if (in_log) return add();  // already under the lock
  std::lock_guard lock(s.mu);
  return add();
}

void RemoveLogSink(LogSinkId id) {
  LogState& s = State();
  auto remove = [&] {
    std::erase_if(s.sinks, [id](const SinkSlot& slot) { return slot.id == id; });
  };
  if (in_log) {
    remove();
    return;
  }
  std::lock_guard lock(s.mu);
  remove();
}

LogWriter SetLogWriter(LogWriter writer) {
  LogState& s = State();
  if (in_log) return std::exchange(s.writer, std::move(writer));
  std::lock_guard lock(s.mu);
  return std::exchange(s.writer, std::move(writer));
}

struct LogCapture::State {
  mutable std::mutex mu;
  std::string text;
};

LogCapture::LogCapture() : state_(std::make_shared<State>()) {
  previous_ = SetLogWriter([state = state_](std::string_view line) {
    std::lock_guard lock(state->mu);
    state->text += line;
  });
}

LogCapture::~LogCapture() { SetLogWriter(std::move(previous_)); }

std::string LogCapture::Text() const {
  std::lock_guard lock(state_->mu);
  return state_->text;
}

std::vector<std::string> LogCapture::Lines() const {
  std::string text = Text();
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

}  // namespace kestrova::base
