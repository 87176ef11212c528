#pragma once
// The crash reporter: turns failures into crash records.
//
// It builds a Record around a crashreport::Report for each kind, scrubs it
// with the user's own values and the home folder, truncates and fingerprints
// it, limits the capped kinds per run, saves it through the Store and tells
// OnRecord. It also keeps this run's session log (StartSession / Close) and
// turns the session logs of dead runs into "fatal" records (CollectFatal).
//
// The shell builds one at start-up and sets the configuration members before
// sharing it; SetLiterals and SetOnRecord may be called later, while other
// threads record. Any thread may record at any time; recording never fails
// towards the caller and never waits for OnRecord.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "crash/log_ring.h"
#include "crash/panic.h"
#include "crash/store.h"
#include "crashreport/report.h"

namespace kestrova::crash {

// An error of the web user interface as its binding receives it.
struct FrontendError {
  std::string Message;
  std::string Stack;
  std::string Source;  // where it was raised; stands in for a missing stack
  std::string Kind;    // "unhandledrejection" for an unhandled rejection
};
KESTROVA_JSON(FrontendError, M("message", &Self::Message), M("stack", &Self::Stack),
              M("source", &Self::Source), M("kind", &Self::Kind))

// Records of each capped kind ("frontend", "breakage", "run_error") one run
// accepts.
inline constexpr int kSessionCap = 20;
// Log lines attached to a record.
inline constexpr size_t kRecordLogLines = 100;

class Reporter {
 public:
  Reporter() = default;
  ~Reporter();  // waits for pending OnRecord calls
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // ---- configuration, set before the reporter is shared ----
  // Where records go; none: built and announced, not stored.
  std::shared_ptr<crash::Store> Store;
  // Recent log lines for records; none: records without lines.
  std::shared_ptr<LogRing> Ring;
  std::string Version;  // empty: "unknown"
  std::string OS;       // empty: "linux" (and Arch "amd64")
  std::string Arch;
  // The installation id; none or empty: "unknown-install".
  std::function<std::string()> InstallID;
  // The user's home folder, replaced by "~" in reports.
  std::string Home;
  // The clock; none: the system clock.
  std::function<base::Time()> Now;

  // The profile's own values to redact (names, e-mail, phone, place, web
  // addresses); none: no literals.
  void SetLiterals(std::function<std::vector<std::string>()> literals);
  // Told of every saved record, on a thread of the reporter's own.
  void SetOnRecord(std::function<void(const Record&)> on_record);

  // ---- recording ----
  // "panic": an unexpected failure caught in the process; never refused.
  Record RecordPanic(std::string_view context, const PanicValue& value, std::string_view stack);
  // "frontend": an error of the web interface. The bool is false when the
  // run's limit refused it (then it is not stored, logged or announced).
  std::pair<Record, bool> RecordFrontend(const FrontendError& err);
  // "breakage": an adapter that no longer fits its site, with the page
  // outline as the second text.
  std::pair<Record, bool> RecordBreakage(std::string_view context, std::string_view message,
                                         std::string_view second);
  // "run_error": a pipeline run that failed.
  std::pair<Record, bool> RecordRunError(std::string_view message);

  // A copy of a stored report scrubbed again with the current literals and
  // truncated (for upload); the fingerprint stays.
  crashreport::Report Rescrub(const crashreport::Report& report) const;

  // ---- this run's session log (session.cpp) ----
  // Opens "session-<pid>-<id>.log" in the crash folder, registers it as the
  // process's crash output and mirrors the log ring into it.
  base::Status StartSession(const std::string& dir);
  // Disarms and removes this run's session log (a clean end).
  void Close();
  // Turns the session logs that dead runs left in the crash folder into
  // "fatal" records and removes them; the number of records made.
  int64_t CollectFatal(const std::string& dir);

 private:
  base::Time now() const;
  std::vector<std::string> literals() const;
  Record build(std::string_view kind, std::string_view context, std::string_view message,
               std::string_view stack, std::vector<std::string> logs, const base::Time& t) const;
  Record save(Record record);
  bool admit(const Record& record);
  std::vector<std::string> ringLines() const;
  void announce(const Record& record);
  void announceLoop();

  mutable std::mutex mu_;
  std::function<std::vector<std::string>()> literals_;
  std::shared_ptr<const std::function<void(const Record&)>> on_record_;
  std::map<std::string, int, std::less<>> counts_;  // accepted records per capped kind
  std::set<std::string, std::less<>> seen_;          // their fingerprints
  int session_ = -1;
  std::string sessionFn_;

  // Announcements waiting for the announcing thread.
  std::mutex announce_mu_;
  std::condition_variable announce_cv_;
  std::deque<std::pair<std::shared_ptr<const std::function<void(const Record&)>>, Record>> pending_;
  bool stopping_ = false;
  std::jthread announcer_;
};

// ---- the process-wide default reporter ----
void SetDefault(std::shared_ptr<Reporter> reporter);
std::shared_ptr<Reporter> Default();

}  // namespace kestrova::crash
