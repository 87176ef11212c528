// A second process for the store's tests: opens the data folder given on
// the command line with its own Store and does one thing to it, reporting
// on standard output "ready" once the store is open, then one line per
// step, each written only after the step committed. The tests read these lines to know what must be in the file.
//
//   store_testchild lease DIR NAME OWNER TTL_MS NOW   take the lease as this process
//                                                     (procutil::Self)
//                                                     "acquired" (exit 0) or "held" (exit 3)
//   store_testchild keep DIR NAME OWNER TTL_MS NOW    the same, then, once acquired, stays
//                                                     running until a line on standard input
//   store_testchild held DIR NAME OWNER NOW           "held PID" or "free PID"
//   store_testchild hold DIR                          one writing transaction kept open:
//                                                     "locked", waits for a line on
//                                                     standard input, then "committed"
//   store_testchild write DIR KEY VALUE               one key/value write: "written"
//   store_testchild loop DIR PREFIX                   records jobs, submit runs,
//                                                     applications and stages until killed:
//                                                     "run ID", "app JOB", "stage JOB"
//
// Any failure: its message on standard error and exit status 1.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "base/time.h"
#include "jobs/job.h"
#include "procutil/procutil.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/job_records.h"
#include "store/leases.h"
#include "store/stages.h"
#include "store/store.h"

namespace kestrova::store {
namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kHeld = 3;

// One whole line with a single write, so a reader never sees half of it
// unless the process dies inside the call.
void Report(std::string_view line) {
  std::string text(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) std::_Exit(kFailed);
    done += static_cast<size_t>(n);
  }
}

int Die(const base::Error& err) {
  std::fputs(err.Message().c_str(), stderr);
  std::fputc('\n', stderr);
  return kFailed;
}

base::Result<base::Time> ParseNow(std::string_view text) { return base::ParseRFC3339(text); }

base::Result<int64_t> ParseInt(std::string_view text) {
  std::string s(text);
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || errno != 0) {
    return base::Fail(base::Errorf("not a number: %q", text));
  }
  return static_cast<int64_t>(v);
}

int Lease(Store& s, std::string_view name, std::string_view owner, std::string_view ttl_ms,
          std::string_view now_text) {
  base::Result<int64_t> ttl = ParseInt(ttl_ms);
  if (!ttl) return Die(ttl.error());
  base::Result<base::Time> now = ParseNow(now_text);
  if (!now) return Die(now.error());
  base::Status st = AcquireLease(s, name, owner, procutil::Self(), *ttl * base::Millisecond, *now);
  if (!st) {
    if (base::Is(st.error(), ErrLeaseHeld)) {
      Report("held");
      return kHeld;
    }
    return Die(st.error());
  }
  Report("acquired");
  return 0;
}

// Waits for one line on standard input (or its end).
void AwaitLine() {
  char buf[64];
  while (true) {
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

int Held(Store& s, std::string_view name, std::string_view owner, std::string_view now_text) {
  base::Result<base::Time> now = ParseNow(now_text);
  if (!now) return Die(now.error());
  base::Result<LeaseState> state = LeaseHeldByOther(s, name, owner, *now);
  if (!state) return Die(state.error());
  Report(base::Sprintf("%s %d", state->Held ? "held" : "free", state->PID));
  return 0;
}

int Hold(Store& s) {
  base::Status st = s.WithTx([&](Tx& tx) -> base::Status {
    TRY(tx.Exec("INSERT INTO app_state (key, value) VALUES ('test.holder', ?) "
                "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
                {std::to_string(::getpid())}));
    Report("locked");
    char buf[64];
    while (true) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      break;  // a line, or the end of input: commit
    }
    return base::Ok();
  });
  if (!st) return Die(st.error());
  Report("committed");
  return 0;
}

int Write(Store& s, std::string_view key, std::string_view value) {
  base::Status st = s.Set(key, value);
  if (!st) return Die(st.error());
  Report("written");
  return 0;
}

jobs::Job Posting(const std::string& id) {
  jobs::Job j;
  j.ID = id;
  j.Source = "greenhouse";
  j.Company = "Acme " + id;
  j.BoardSlug = "acme";
  j.ExternalID = id;
  j.Title = "Engineer";
  j.Location = "Remote";
  j.DescriptionText = "Build things.";
  j.URL = "https://example.test/" + id;
  return j;
}

// Records until killed. Each step is one transaction and is reported only
// after its commit.
int Loop(Store& s, std::string_view prefix) {
  const base::Clock& clock = s.clock();
  for (int64_t i = 0;; ++i) {
    const std::string id = base::Sprintf("%s:%d", prefix, i);
    base::Time now = clock.Now();
    jobs::Job posting = Posting(id);
    posting.PostedAt = now;
    posting.FetchedAt = now;
    const std::vector<jobs::Job> postings = {posting};
    base::Result<std::vector<std::string>> added = UpsertJobs(s, postings, now);
    if (!added) return Die(added.error());

    ApplyRun run;
    run.JobID = id;
    run.Mode = ModeSubmit;
    run.StartedAt = now;
    run.FinishedAt = clock.Now();
    run.Submitted = true;
    run.Clicked = true;
    run.Fields = {FieldResult{.Label = "Email", .Value = "me@example.test"}};
    run.AdapterID = "test.adapter";
    run.SideEffects = std::vector<SideEffect>{std::string(SideEffectClick)};
    base::Result<int64_t> run_id = AddApplyRun(s, run);
    if (!run_id) return Die(run_id.error());
    Report(base::Sprintf("run %d", *run_id));

    Application app;
    app.JobID = id;
    app.Company = posting.Company;
    app.Title = posting.Title;
    app.URL = posting.URL;
    app.AppliedAt = now;
    app.Status = std::string(AppApplied);
    app.UpdatedAt = now;
    app.Method = std::string(MethodEngine);
    base::Status saved = SaveApplication(s, app);
    if (!saved) return Die(saved.error());
    Report("app " + id);

    base::Result<bool> moved =
        MoveApplicationStage(s, id, AppReplied, std::nullopt, clock.Now(), "test");
    if (!moved) return Die(moved.error());
    Report("stage " + id);
  }
}

int Main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::fputs("usage: store_testchild MODE DIR ...\n", stderr);
    return kUsage;
  }
  const std::string_view mode = args[0];
  const size_t want = mode == "lease" || mode == "keep" ? 6 : mode == "held" ? 5 : mode == "hold" ? 2
                    : mode == "write" ? 4 : mode == "loop" ? 3 : 0;
  if (want == 0 || args.size() != want) {
    std::fputs("store_testchild: unknown mode or wrong number of arguments\n", stderr);
    return kUsage;
  }
  base::Result<std::unique_ptr<Store>> opened = Store::Open(std::string(args[1]));
  if (!opened) return Die(opened.error());
  Store& s = **opened;
  Report("ready");
  if (mode == "lease") return Lease(s, args[2], args[3], args[4], args[5]);
  if (mode == "keep") {
    int rc = Lease(s, args[2], args[3], args[4], args[5]);
    if (rc == 0) AwaitLine();
    return rc;
  }
  if (mode == "held") return Held(s, args[2], args[3], args[4]);
  if (mode == "hold") return Hold(s);
  if (mode == "write") return Write(s, args[2], args[3]);
  return Loop(s, args[2]);
}

}  // namespace
}  // namespace kestrova::store

int main(int argc, char** argv) { return kestrova::store::Main(argc, argv); }
