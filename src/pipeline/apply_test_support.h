#pragma once
// A Service with a fake applier over a real store: jobs queued with their
// tailored résumé on disk and a reviewed dry run, and an applier that calls
// progress and the before-submit gate from a thread of its own, as the
// browser applier does.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "pipeline/apply.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/apply_runs.h"
#include "store/job_status.h"
#include "store/leases.h"
#include "store/tailored.h"

namespace kestrova::pipeline::testing {

inline adapterid::Identity kAdapter{"generic", "1.2.0", "sha256:" + std::string(64, 'a'), "main",
                                    "policy1"};

// What the fake applier does for one call.
using applyFn = std::function<ApplyAttempt(const base::Context&, const jobs::Job&,
                                           const ApplicantFiles&, std::string_view mode)>;

// Runs fn on another thread and waits for it: the applier's callbacks come
// from its own threads.
template <class F>
auto onThread(F fn) {
  decltype(fn()) out{};
  std::thread t([&] { out = fn(); });
  t.join();
  return out;
}

// Fills every field; a submit goes through the gate and, when it lets
// the click happen, is confirmed.
inline ApplyAttempt fillAndSend(const base::Context&, const jobs::Job&,
                                const ApplicantFiles& files, std::string_view mode) {
  ApplyAttempt a;
  a.run.adapterid::Identity::operator=(kAdapter);
  a.run.Fields = {store::FieldResult{.Label = "Email", .FieldType = "text", .Value = "a@b.c"}};
  a.run.SideEffects = std::vector<store::SideEffect>{};
  onThread([&] {
    files.Progress("filling", "Filling the form");
    return 0;
  });
  if (mode != store::ModeSubmit) return a;
  base::Status gate = onThread([&] { return files.BeforeSubmit(kAdapter); });
  if (!gate) {
    a.err = gate.error();
    return a;
  }
  a.run.Clicked = true;
  a.run.Submitted = true;
  a.run.Confirmation = "thank_you_page";
  return a;
}

struct fakeApplier final : Applier {
  std::mutex mu;
  std::vector<std::string> calls;  // "<job id> <mode>"
  std::map<std::string, applyFn> per_job;
  applyFn fallback = fillAndSend;
  // What the user changed by hand in each job's kept review tab, the
  // stored dry run each tab belongs to (no entry: no tab), the tabs tied
  // to a run ("<job id> <token> <run id>"), and the jobs whose tab was read.
  std::map<std::string, base::Result<std::vector<KeptEdit>>> kept;
  std::map<std::string, int64_t> keptRun;
  std::vector<std::string> bound;
  std::vector<std::string> keptReads;

  void BindKept(const std::string& jobID, const std::string& token, int64_t runID) override {
    std::lock_guard lock(mu);
    bound.push_back(jobID + " " + token + " " + std::to_string(runID));
    keptRun[jobID] = runID;
  }
  bool KeptOpen(const base::Context&, const std::string& jobID, int64_t runID) override {
    std::lock_guard lock(mu);
    auto it = keptRun.find(jobID);
    return it != keptRun.end() && it->second == runID;
  }
  base::Result<std::optional<std::vector<KeptEdit>>> KeptEdits(const base::Context&, const std::string& jobID,
                                                                int64_t runID) override {
    std::lock_guard lock(mu);
    keptReads.push_back(jobID);
    auto run = keptRun.find(jobID);
    if (run == keptRun.end() || run->second != runID) return std::optional<std::vector<KeptEdit>>();
    auto it = kept.find(jobID);
    if (it == kept.end()) return std::optional<std::vector<KeptEdit>>(std::vector<KeptEdit>{});
    if (!it->second) return base::Fail(it->second.error());
    return std::optional<std::vector<KeptEdit>>(*it->second);
  }

  ApplyAttempt Apply(const base::Context& ctx, const jobs::Job& posting,
                     const ApplicantFiles& files, std::string_view mode) override {
    applyFn fn;
    {
      std::lock_guard lock(mu);
      calls.push_back(posting.ID + " " + std::string(mode));
      auto it = per_job.find(posting.ID);
      fn = it != per_job.end() ? it->second : fallback;
    }
    return fn(ctx, posting, files, mode);
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return calls;
  }
};

struct ApplyHarness {
  Harness h;
  fakeApplier applier;
  std::unique_ptr<Service> s;

  explicit ApplyHarness(std::function<void(Options&)> tweak = {}) {
    Options o = h.options();
    o.Applier = &applier;
    o.CanTryApply = [](const jobs::Job&) { return true; };
    o.FilesDir = h.ts.dir.Join("files");
    if (tweak) tweak(o);
    s = h.make(std::move(o));
  }
  store::Store& st() { return *h.ts.store; }

  // A queued job with its résumé on disk and a clean dry run after it.
  void job(const std::string& id, std::string_view status = store::StatusQueued,
           bool dry_run = true) {
    store::testing::MustUpsert(st(), {store::testing::Posting(id)});
    ASSERT_TRUE(store::SetJobStatus(st(), id, status, "").has_value());
    tailor(id, kT0.Add(-2 * base::Hour));
    if (dry_run) dryRunOf[id] = dryRun(id, kT0.Add(-base::Hour));
  }
  // The stored id of the dry run job() gave each job.
  std::map<std::string, int64_t> dryRunOf;
  void tailor(const std::string& id, base::Time at) {
    const std::string pdf = h.ts.dir.Join(safeJobID(id) + ".pdf");
    ASSERT_TRUE(base::WriteFileAtomic(pdf, "%PDF-1.4").has_value());
    store::Tailored t;
    t.Resume.Name = "Ana";
    t.PDFPath = pdf;
    t.CreatedAt = at;
    ASSERT_TRUE(store::SaveTailored(st(), id, t).has_value());
  }
  int64_t dryRun(const std::string& id, base::Time finished,
                 const adapterid::Identity& adapter = kAdapter, std::string_view error = "") {
    return dryRunWith(id, finished, {store::FieldResult{.Label = "Email", .FieldType = "text", .Value = "a@b.c"}},
                      {}, adapter, error);
  }
  // A dry run that filled `fields` and left `unfilled`, finished at
  // `finished`; its id.
  int64_t dryRunWith(const std::string& id, base::Time finished, std::vector<store::FieldResult> fields,
                     std::vector<store::FieldResult> unfilled = {}, const adapterid::Identity& adapter = kAdapter,
                     std::string_view error = "") {
    store::ApplyRun run;
    run.Error = std::string(error);
    run.adapterid::Identity::operator=(adapter);
    run.JobID = id;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = finished.Add(-base::Minute);
    run.FinishedAt = finished;
    run.Fields = std::move(fields);
    run.Unfilled = std::move(unfilled);
    base::Result<int64_t> added = store::AddApplyRun(st(), run);
    EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().Message());
    return added ? *added : 0;
  }
  // A clicked submit earlier today for a job of its own.
  void sentToday(const std::string& id) {
    store::testing::MustUpsert(st(), {store::testing::Posting(id)});
    store::ApplyRun run;
    run.JobID = id;
    run.Mode = std::string(store::ModeSubmit);
    run.StartedAt = kT0.Add(-3 * base::Hour);
    run.FinishedAt = run.StartedAt;
    run.Clicked = true;
    run.Submitted = true;
    ASSERT_TRUE(store::AddApplyRun(st(), run).has_value());
  }
  std::vector<store::ApplyRun> stored(const std::string& id) {
    auto runs = store::ApplyRuns(st(), id);
    EXPECT_TRUE(runs.has_value());
    return runs ? *runs : std::vector<store::ApplyRun>{};
  }
  template <class T>
  std::vector<T> payloads(std::string_view event) {
    std::vector<T> out;
    for (const Event& e : h.eventsNamed(event)) {
      T v;
      EXPECT_TRUE(base::json::Unmarshal(e.payload, v).has_value()) << e.payload;
      out.push_back(v);
    }
    return out;
  }
  bool leaseStored() {
    auto v = st().Get(store::leaseKey(store::kApplyLease));
    return v.has_value() && !v->empty();
  }
};

}  // namespace kestrova::pipeline::testing
