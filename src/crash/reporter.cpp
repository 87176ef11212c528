/*
 * Builds crash records from failures and sends them down one path: build fills, redacts and
 * fingerprints a report, admit refuses repeats and excess for the capped kinds, and save stores,
 * logs and announces it. Panics skip admit. Announcements go through a queue to a single thread,
 * started with the first one, so a slow callback does not hold up the recording thread. mu_ guards
 * the callbacks and the admission counts, announce_mu_ guards the queue and the stop flag, and the
 * configured callbacks run with neither held.
 */
#include "crash/reporter.h"

#include <shared_mutex>

#include "base/format.h"
#include "base/log.h"
#include "crashreport/fingerprint.h"

namespace kestrova::crash {
namespace {

std::shared_mutex default_mu;
std::shared_ptr<Reporter>& defaultReporter() {
  static auto* r = new std::shared_ptr<Reporter>();  // never destroyed: guards run during exit
  return *r;
}

}  // namespace

void SetDefault(std::shared_ptr<Reporter> reporter) {
  std::unique_lock lock(default_mu);
  defaultReporter() = std::move(reporter);
}

// Returns a shared copy, so the caller's reporter stays alive after a later SetDefault. It is null
// until one is set.
std::shared_ptr<Reporter> Default() {
  std::shared_lock lock(default_mu);
  return defaultReporter();
}

// The join happens after announce_mu_ is released, because announceLoop needs that mutex to see
// stopping_ and to drain what is still queued.
Reporter::~Reporter() {
  {
    std::lock_guard lock(announce_mu_);
    stopping_ = true;
  }
  announce_cv_.notify_all();
  if (announcer_.joinable()) announcer_.join();
  // An open session log stays armed (the ring may still mirror into it):
  // only Close ends it.
}

void Reporter::SetLiterals(std::function<std::vector<std::string>()> literals) {
  std::lock_guard lock(mu_);
  literals_ = std::move(literals);
}

void Reporter::SetOnRecord(std::function<void(const Record&)> on_record) {
  std::lock_guard lock(mu_);
  // Held behind a shared pointer so that queued announcements keep the callback they were queued
  // with; an empty function becomes null, which announce takes as nobody to tell.
  on_record_ = on_record ? std::make_shared<const std::function<void(const Record&)>>(
                               std::move(on_record))
                         : nullptr;
}

base::Time Reporter::now() const { return Now ? Now() : base::Now(); }

std::vector<std::string> Reporter::literals() const {
  std::function<std::vector<std::string>()> fn;
  {
    std::lock_guard lock(mu_);
    // Copied under mu_ and called outside it, so the callback may itself call SetLiterals without
    // a deadlock.
    fn = literals_;
  }
  if (!fn) return {};
  try {
    return fn();
  } catch (...) {
    return {};  // a failing callback means no literals, never a lost record
  }
}

std::vector<std::string> Reporter::ringLines() const {
  return Ring ? Ring->Lines(kRecordLogLines) : std::vector<std::string>{};
}

Record Reporter::build(std::string_view kind, std::string_view context, std::string_view message,
                       std::string_view stack, std::vector<std::string> logs,
                       const base::Time& t) const {
  crashreport::Report r;
  if (InstallID) {
    try {
      r.InstallID = InstallID();
    } catch (...) {
      r.InstallID.clear();
    }
  }
  if (r.InstallID.empty()) r.InstallID = "unknown-install";
  r.Version = Version.empty() ? "unknown" : Version;
  if (OS.empty()) {
    r.OS = "linux";
    r.Arch = "amd64";
  } else {
    r.OS = OS;
    r.Arch = Arch;
  }
  r.Kind = kind;
  r.Context = context;
  r.Message = message;
  r.Stack = stack;
  r.Logs = std::move(logs);
  r.OccurredAt = t.UTC();
  // Redaction comes before truncation, so a cut cannot leave half a literal that no longer
  // matches. The fingerprint comes last, so it covers the text as it is kept.
  r.Scrub(literals());
  r.Message = scrubHome(r.Message, Home);
  r.Stack = scrubHome(r.Stack, Home);
  for (std::string& line : r.Logs) line = scrubHome(line, Home);
  r.Truncate();
  r.Fingerprint = crashreport::Fingerprint(r.Kind, r.Message, r.Stack);
  return Record{.ID = newID(t), .Uploaded = false, .Report = std::move(r)};
}

// Checks and counts in one locked step, so parallel callers cannot pass the cap together. With 19
// accepted of a kind, a new fingerprint makes 20 and the next is refused; a repeat is refused
// without using up a place.
bool Reporter::admit(const Record& record) {
  std::lock_guard lock(mu_);
  const std::string& fp = record.Report.Fingerprint;
  int& count = counts_[record.Report.Kind];
  if (seen_.contains(fp) || count >= kSessionCap) return false;
  seen_.insert(fp);
  ++count;
  return true;
}

Record Reporter::save(Record record) {
  if (Store) {
    if (base::Status s = Store->Save(record); !s) {
      base::Logf("crash: save report: %v", s.error());
      // A record that could not be stored still goes back to the caller, but it is neither logged
      // as recorded nor announced.
      return record;
    }
  }
  base::Logf("crash: recorded %s in %s (%s)", record.Report.Kind, record.Report.Context,
             record.Report.Fingerprint.substr(0, 12));
  announce(record);
  return record;
}

void Reporter::announce(const Record& record) {
  std::shared_ptr<const std::function<void(const Record&)>> fn;
  {
    std::lock_guard lock(mu_);
    fn = on_record_;
  }
  if (!fn) return;
  std::lock_guard lock(announce_mu_);
  if (stopping_) return;
  pending_.emplace_back(std::move(fn), record);
  if (!announcer_.joinable()) announcer_ = std::jthread([this] { announceLoop(); });
  announce_cv_.notify_one();
}

void Reporter::announceLoop() {
  std::unique_lock lock(announce_mu_);
  while (true) {
    announce_cv_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, nothing left
    auto [fn, record] = std::move(pending_.front());
    pending_.pop_front();
    lock.unlock();
    try {
      (*fn)(record);
    } catch (...) {
      // The announcement is the shell's; its failure must not end the reporter.
    }
    lock.lock();
  }
}

Record Reporter::RecordPanic(std::string_view context, const PanicValue& value,
                             std::string_view stack) {
  return save(build(crashreport::kKindPanic, context, panicMessage(value), stack, ringLines(),
                    now()));
}

std::pair<Record, bool> Reporter::RecordFrontend(const FrontendError& err) {
  std::string_view context =
      err.Kind == "unhandledrejection" ? "frontend:unhandledrejection" : "frontend";
  // The record is built before admit is asked, because admit decides by the finished fingerprint.
  Record r = build(crashreport::kKindFrontend, context, err.Message,
                   err.Stack.empty() ? err.Source : err.Stack, ringLines(), now());
  if (!admit(r)) return {std::move(r), false};
  return {save(std::move(r)), true};
}

std::pair<Record, bool> Reporter::RecordBreakage(std::string_view context,
                                                 std::string_view message,
                                                 std::string_view second) {
  Record r = build(crashreport::kKindBreakage, context, message, second, {}, now());
  if (!admit(r)) return {std::move(r), false};
  return {save(std::move(r)), true};
}

std::pair<Record, bool> Reporter::RecordRunError(std::string_view message) {
  Record r = build(crashreport::kKindRunError, "pipeline", message, "", {}, now());
  if (!admit(r)) return {std::move(r), false};
  return {save(std::move(r)), true};
}

crashreport::Report Reporter::Rescrub(const crashreport::Report& report) const {
  crashreport::Report r = report;
  r.Scrub(literals());
  // Replacing a short literal can lengthen the text, so the limits are applied again.
  r.Truncate();
  return r;
}

}  // namespace kestrova::crash
