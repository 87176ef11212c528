// The pipeline run: start, stages, tailoring and queueing, finish.
#include "pipeline/run.h"

#include <algorithm>

#include "ats/text/dedupe.h"
#include "auth/session.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/http/client.h"
#include "pipeline/learned_boards_sync.h"
#include "store/job_status.h"
#include "store/queues.h"
#include "store/submission.h"

namespace kestrova::pipeline {

// Passed is held at zero or above: 10 new and 4 filtered give 6, while 3 new and 5 filtered give 0
// instead of -2. The counters are copied, so the payload no longer depends on run once built.
PipelineProgress progressOf(const store::PipelineRun& run, std::string_view stage, int64_t done,
                            int64_t total, std::string_view message) {
  return PipelineProgress{.RunID = run.ID,
                          .Stage = std::string(stage),
                          .Done = done,
                          .Total = total,
                          .Message = std::string(message),
                          .BoardsDone = run.BoardsDone,
                          .BoardsTotal = run.Boards,
                          .Found = run.Fetched,
                          .Passed = std::max<int64_t>(run.NewJobs - run.Filtered, 0),
                          .Scored = run.Scored,
                          .BoardsFailed = run.BoardsFailed};
}

namespace {
void emitProgress(Service& s, const PipelineProgress& p) {
  // Progress is best effort: a payload that cannot be encoded is skipped and the run goes on.
  auto text = base::json::Marshal(p);
  if (text) s.emit("pipeline:progress", *text);
}
}  // namespace

// Takes the snapshot under mu but sends it after the lock is released, so a slow listener does not
// hold up the threads that update the counters.
void runState::emit(std::string_view stage, int64_t done, int64_t total,
                    std::string_view message) {
  PipelineProgress p;
  {
    std::lock_guard lock(mu);
    p = progressOf(run, stage, done, total, message);
  }
  emitProgress(*s, p);
}

// The thread keeps a pointer to this state, so the state must outlive it; callers pass the same
// vector to wait before letting go. The catch is needed because an exception leaving a thread's
// function ends the whole program.
void runState::spawn(std::vector<std::jthread>& threads, std::function<void()> fn) {
  threads.emplace_back([this, fn = std::move(fn)] {
    try {
      fn();
    } catch (...) {
      {
        std::lock_guard lock(mu);
        if (!panicked) panicked = std::current_exception();
      }
      if (cancel) cancel();
    }
  });
}

// Joins every thread before it looks at the kept exception, so none still uses the shared state
// while the exception unwinds the caller. The exception is not cleared: a later wait on the same
// state raises it again.
void runState::wait(std::vector<std::jthread>& threads) {
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
  threads.clear();
  std::exception_ptr p;
  {
    std::lock_guard lock(mu);
    p = panicked;
  }
  if (p) std::rethrow_exception(p);
}

void Service::progress(const store::PipelineRun& run, std::string_view stage, int64_t done,
                       int64_t total, std::string_view message) {
  emitProgress(*this, progressOf(run, stage, done, total, message));
}

// A cancelled run comes back as a value with Cancelled set, not as an error, unless saving its
// record failed. On an error the caller gets the error alone, without the run's counters.
base::Result<store::PipelineRun> Service::RunPipeline(const base::Context& ctx) {
  try {
    auto [run, err] = runPipeline(ctx, nullptr);
    if (!err) return base::Fail(err.error());
    return run;
  } catch (...) {
    // The call boundary: the run is already closed; the crash is recorded
    // and becomes an ordinary error.
    std::string what = panicText(std::current_exception());
    if (o_.Report) o_.Report("RunPipeline", what, "");
    return base::Fail(base::Error::New(std::string(kInternalRunError)));
  }
}

// Only requests the stop and does not wait for the run to end. Between runs cancel_ is empty, so
// the call then has no run to cancel.
void Service::CancelPipeline(const base::Context& ctx) {
  (void)ctx;
  dropRecheck();
  std::lock_guard lock(mu_);
  if (cancel_) cancel_();
}

// Carries one run from claim to release; a null follow means a main run. The check and the setting
// of running_ share one hold of mu_, so two callers cannot both start. From then on each way out
// has to pass through leave, or later runs would be refused with ErrRunInProgress.
std::pair<store::PipelineRun, base::Status> Service::runPipeline(const base::Context& ctx,
                                                                 const followUp* follow) {
  auto [run_ctx, cancel] = base::WithCancel(ctx);
  {
    std::lock_guard lock(mu_);
    if (running_) {
      cancel();
      return {store::PipelineRun{}, base::Fail(ErrRunInProgress)};
    }
    running_ = true;
    cancel_ = cancel;
  }
  // Clears cancel_ together with running_, so a late CancelPipeline cannot reach a finished run.
  // The context is cancelled after the lock is released.
  auto leave = [&] {
    {
      std::lock_guard lock(mu_);
      running_ = false;
      cancel_ = nullptr;
    }
    cancel();
  };
  if (follow == nullptr) dropRecheck();
  // The sync gets the caller's context, not run_ctx, so CancelPipeline does not cancel it through
  // the run's context.
  if (follow == nullptr && o_.Learned != nullptr) o_.Learned->startSyncLearned(ctx);

  store::PipelineRun run;
  run.StartedAt = now();
  run.FollowUp = follow != nullptr;
  auto id = store::StartPipelineRun(*o_.Store, run.StartedAt);
  if (!id) {
    leave();
    return {run, base::Fail(id.error())};
  }
  run.ID = *id;

  base::Status err = base::Ok();
  std::vector<std::string> unreachable;
  try {
    // The run is filled in by reference, so the counters and errors gathered so far survive a
    // failure or an exception and are still stored.
    err = stages(run_ctx, run, follow, unreachable);
  } catch (...) {
    // The normal ending below is skipped when the exception is passed on, so the crash path closes
    // the record and announces the error itself.
    run.FinishedAt = now();
    run.Errors.push_back(std::string(kInternalRunError));
    // The crash already stopped the run; a failed write cannot be told more.
    (void)store::FinishPipelineRun(*o_.Store, run);
    progress(run, "error", 0, 0, kInternalRunError);
    changed();
    leave();
    throw;
  }

  run.FinishedAt = now();
  // Cancellation is tested before err: an error that the cancelling itself caused is dropped here
  // and not shown as a failed run.
  if (run_ctx.Done()) {
    run.Cancelled = true;
    progress(run, "cancelled", 0, 0, "Run cancelled");
    err = base::Ok();
  } else if (!err) {
    run.Errors.push_back(err.error().Message());
    if (siteUnreachable(err.error())) unreachable.push_back(err.error().Message());
    progress(run, "error", 0, 0, err.error().Message());
  } else {
    progress(run, "done", 1, 1,
             base::Sprintf("%d new, %d scored, %d queued", run.NewJobs, run.Scored, run.Queued));
  }
  base::Status saved = store::FinishPipelineRun(*o_.Store, run);
  // A failed save is returned only when the run had no error of its own; the earlier error wins.
  if (!saved && err) err = saved;
  reportRunErrors(run, unreachable);
  changed();
  std::function<void()> start_recheck;
  // A failed run still kicks the auto queue, a cancelled one does not. Only a main run schedules a
  // recheck, so follow-ups do not chain.
  if (!run.Cancelled) {
    KickAuto();
    if (follow == nullptr) start_recheck = scheduleRecheck(run);
  }
  leave();
  // A follow-up due at once must find this run over.
  if (start_recheck) start_recheck();
  return {run, err};
}

bool siteUnreachable(const base::Error& e) {
  return base::Is(e, http::ErrNoConnection) || base::Is(e, http::ErrTimedOut) || base::Is(e, http::ErrInterrupted);
}

// Runs discovery, tailoring and queueing in that order, each on what the one before stored.
// Returns Ok when the context ends between stages; runPipeline tells a cancelled run from a
// finished one by the context.
base::Status Service::stages(const base::Context& ctx, store::PipelineRun& run,
                             const followUp* follow, std::vector<std::string>& unreachable) {
  if (!o_.Profiles) return base::Fail(base::Errorf("load profile: %w", base::Error::New("pipeline: no profile source")));
  auto p = o_.Profiles(ctx);
  if (!p) return base::Fail(base::Errorf("load profile: %w", p.error()));
  auto [settings, serr] = getSettings(ctx);
  if (!serr) return base::Fail(base::Errorf("load settings: %w", serr.error()));

  int64_t tailor_limit = settings.MaxTailorPerRun;
  int64_t scored_before = 0;
  if (follow != nullptr) {
    // A follow-up gets what the main run left over: with a limit of 10 and 7 tailored it may
    // tailor 3, and with 12 tailored it gets 0, never a negative limit.
    tailor_limit = std::max<int64_t>(settings.MaxTailorPerRun - follow->tailored, 0);
    scored_before = follow->scored;
  }
  int64_t budget = settings.ScoreBudgetMode == "manual" ? settings.MaxScorePerRun : kAutoScoreBudget;
  // Discovery receives these reduced figures in its settings: a budget of 50 with 30 already
  // scored leaves 20.
  settings.MaxScorePerRun = std::max<int64_t>(budget - scored_before, 0);
  settings.MaxTailorPerRun = tailor_limit;

  if (o_.Discoverer != nullptr) {
    runState rs;
    rs.s = this;
    // A crashed discovery thread cancels only this inner context. The outer ctx stays live, so the
    // later ctx.Done() check reacts to the run being cancelled and not to discovery stopping
    // itself.
    auto [inner, cancel_inner] = base::WithCancel(ctx);
    rs.cancel = cancel_inner;
    rs.followUp = follow != nullptr;
    rs.run = run;
    base::Status derr = base::Ok();
    try {
      derr = o_.Discoverer->Run(inner, rs, *p, settings, follow);
    } catch (...) {
      {
        std::lock_guard lock(rs.mu);
        // Discovery counts on its own copy of the run, so the copy is taken back before the
        // exception goes on; otherwise the stored record would lose all that discovery had
        // counted.
        run = rs.run;
        unreachable = rs.unreachable;
      }
      cancel_inner();
      throw;
    }
    {
      std::lock_guard lock(rs.mu);
      run = rs.run;
      unreachable = rs.unreachable;
    }
    cancel_inner();
    if (!derr) return derr;
    if (ctx.Done()) return base::Ok();
  }

  std::vector<std::string> ids;
  TRY_ASSIGN(int64_t listed, tailorStage(ctx, *p, run, tailor_limit, settings.MinScoreToTailor, ids));
  (void)listed;
  if (ctx.Done()) return base::Ok();
  queueStage(ctx, run, ids);
  return base::Ok();
}

// Tailors up to limit listed jobs and appends the ids that reached the tailored status to ids. A
// single job's failure goes into run.Errors and the stage goes on; only a failed listing is
// returned as an error. A limit of 0 skips the query and starts no worker, yet still reports the
// stage as finished.
base::Result<int64_t> Service::tailorStage(const base::Context& ctx, const profile::Profile& p,
                                           store::PipelineRun& run, int64_t limit,
                                           int64_t min_score, std::vector<std::string>& ids) {
  std::vector<store::JobRecord> listed;
  if (limit > 0) {
    auto l = store::ToTailor(*o_.Store, min_score, limit);
    if (!l) return base::Fail(base::Errorf("list jobs to tailor: %w", l.error()));
    listed = std::move(*l);
  }
  const int64_t total = static_cast<int64_t>(listed.size());
  for (const auto& j : listed) markTailorPending(j.Job.ID, 1);
  // Guards next, run and the tailored ids while the workers share them.
  std::mutex mu;
  size_t next = 0;
  bool stop = false;
  // Marks of the jobs whose turn never came are removed however the stage ends.
  struct unmark {
    Service* s;
    const std::vector<store::JobRecord>& l;
    size_t& next;
    // Runs after the worker threads have been joined, so next is read without the lock. With 5
    // jobs listed and 2 taken, it unmarks positions 2, 3 and 4; the worker that took a job has
    // already removed that job's mark.
    ~unmark() {
      for (size_t i = next; i < l.size(); ++i) s->markTailorPending(l[i].Job.ID, -1);
    }
  } guard{this, listed, next};

  // The ids tailored, with their place in the list, so the queue keeps the
  // list's order whichever worker finished first.
  std::vector<std::pair<size_t, std::string>> done;
  // Each worker takes the next job, tailors it and records the outcome; the
  // AI call and the printing run outside the lock, so several jobs print on
  // the warm browser at once (each document still in a tab of its own).
  auto work = [&] {
    for (;;) {
      std::optional<store::JobRecord> rec;
      size_t position = 0;
      {
        std::lock_guard lock(mu);
        // The stop checks and the claim of next happen under one lock, so no two workers take the
        // same position and none starts a job after a stop.
        if (stop || ctx.Done() || next >= listed.size()) return;
        position = next;
        const store::JobRecord& listed_job = listed[next];
        markTailorPending(listed_job.Job.ID, -1);
        ++next;
        // The list may be old by now, so the job is read again. One that is unreadable, no longer
        // scored or already tailored is passed over without an error.
        auto got = store::Job(*o_.Store, listed_job.Job.ID);
        if (!got || got->Status != store::StatusScored || got->HasTailored) continue;
        rec = std::move(*got);
        progress(run, "tailor", static_cast<int64_t>(position), total,
                 rec->Job.Title + " at " + rec->Job.Company);
      }
      // The time limit covers this one job. When it expires the outer ctx is still live, which is
      // how a timeout leads to the next job while a cancelled run ends the worker.
      limited lim = withLimit(ctx, tailorLimit_);
      int64_t ai_calls = 0;
      auto st = tailor(lim.ctx, &ai_calls, p, *rec);
      bool timed_out = lim.expired->load();
      lim.stop();
      std::lock_guard lock(mu);
      // Calls are counted before the result is checked, so failed attempts are included in the
      // run's usage.
      run.AICalls += ai_calls;
      if (!st) {
        if (ctx.Done()) return;
        base::Error e = st.error();
        if (timed_out) {
          e = base::Errorf("tailor %s: no result after %s, skipped this run: %w", rec->Job.ID,
                           tailorLimit_.String(), e);
        }
        run.Errors.push_back(e.Message());
        // Only a rendering failure moves the job to the failed status; after other errors, a
        // timeout included, this stage leaves it scored.
        if (base::Is(e, ErrRender)) {
          const std::string from[] = {std::string(store::StatusScored)};
          auto moved = store::SetJobStatusIf(*o_.Store, rec->Job.ID, from,
                                             store::StatusTailorFailed, e.Message());
          if (!moved) run.Errors.push_back(moved.error().Message());
          changed();
        }
        continue;
      }
      const std::string from[] = {std::string(store::StatusScored)};
      // The change applies only if the job is still scored. If its status changed during the long
      // tailoring, moved holds false and the job is neither counted nor queued.
      auto moved = store::SetJobStatusIf(*o_.Store, rec->Job.ID, from, store::StatusTailored, "");
      if (!moved) {
        run.Errors.push_back(moved.error().Message());
      } else if (*moved) {
        ++run.Tailored;
        changed();
        done.emplace_back(position, rec->Job.ID);
      }
    }
  };
  {
    // The calling thread serves as worker 0, so the pool holds one thread fewer: 3 workers mean 2
    // new threads. An empty list gives no workers at all.
    const size_t workers = std::min(listed.size(), kTailorAtOnce);
    std::vector<std::exception_ptr> thrown(workers);
    // A worker that throws stops the others after the job they hold; the
    // first exception is thrown on once all have ended.
    auto guarded = [&](size_t w) {
      try {
        work();
      } catch (...) {
        // Each worker writes only its own slot, so this needs no lock; stop is shared and does. If
        // several threw, the lowest worker number decides which exception is raised.
        thrown[w] = std::current_exception();
        std::lock_guard lock(mu);
        stop = true;
      }
    };
    {
      // Leaving this block joins the pool, which is what lets the code below read thrown and done
      // without the lock.
      std::vector<std::jthread> pool;
      for (size_t w = 1; w < workers; ++w) pool.emplace_back(guarded, w);
      if (workers > 0) guarded(0);
    }
    for (const std::exception_ptr& e : thrown) {
      if (e) std::rethrow_exception(e);
    }
  }
  // Pairs compare by position first, so (2, b) and (0, a) come out as a, b.
  std::sort(done.begin(), done.end());
  for (auto& [position, id] : done) ids.push_back(std::move(id));
  if (ctx.Done()) return total;
  progress(run, "tailor", total, total, base::Sprintf("%d tailored", run.Tailored));
  changed();
  return total;
}

// Moves each id from tailored to queued, again only if its status has not changed since. A failed
// write is recorded and the remaining ids are still tried, so Queued can be lower than the number
// of ids.
void Service::queueStage(const base::Context& ctx, store::PipelineRun& run,
                         const std::vector<std::string>& ids) {
  for (const std::string& id : ids) {
    const std::string from[] = {std::string(store::StatusTailored)};
    auto moved = store::SetJobStatusIf(*o_.Store, id, from, store::StatusQueued, "");
    if (!moved) {
      run.Errors.push_back(moved.error().Message());
    } else if (*moved) {
      ++run.Queued;
    }
  }
  std::string message = base::Sprintf("%d queued for review", run.Queued);
  auto eligible = AutoEligible(ctx);
  if (eligible && !eligible->empty()) {
    message += base::Sprintf("; %d eligible for auto-apply", static_cast<int64_t>(eligible->size()));
  } else if (!eligible && !base::Is(eligible.error(), base::Canceled)) {
    // Without the eligible count the message just ends after the queued part. A cancelled lookup
    // is not recorded as an error.
    run.Errors.push_back(eligible.error().Message());
  }
  progress(run, "queue", run.Queued, static_cast<int64_t>(ids.size()), message);
  changed();
}

// Sorts the run's errors by their text, as that is all the record keeps of them. The order
// matters: unreachable sites, offline and signed-out errors are skipped first, refusals are then
// gathered per source, and whatever remains is reported one by one.
void Service::reportRunErrors(const store::PipelineRun& run, const std::vector<std::string>& unreachable) {
  if (!o_.ReportRunError) return;
  // Picks the source in front of a colon: "greenhouse:acme" gives "greenhouse". A colon followed
  // by a slash or a space does not match, so the scheme of a web address is not taken for a
  // source.
  static const base::Regex kSource = base::Regex::MustCompile(R"(\b([a-z_]+):[^\s/])");
  std::vector<std::pair<std::string, int64_t>> refused;
  for (const std::string& text : run.Errors) {
    // A site out of reach is the network's state, not a fault of the
    // program; the run shows it to the user.
    if (std::find(unreachable.begin(), unreachable.end(), text) != unreachable.end()) continue;
    std::string lower = base::ToLower(text);
    bool offline = false;
    for (std::string_view needle : {"backend unreachable", "no such host", "network is unreachable",
                                    "temporary failure in name resolution"}) {
      if (lower.find(needle) != std::string::npos) offline = true;
    }
    if (offline) continue;
    // Nobody signed in is the user's choice, not a fault of the program:
    // a signed-out run is no crash report.
    if (text.find(auth::errNotSignedIn.Message()) != std::string::npos ||
        text.find(auth::ErrSessionEnded.Message()) != std::string::npos) {
      continue;
    }
    // Refusals are counted instead of reported singly, so 40 refused boards of one source make one
    // report with the count 40. A text that names no source is counted under "boards".
    if (text.find("returned HTTP 429") != std::string::npos ||
        text.find("answered with a web page instead of data") != std::string::npos) {
      std::string source = "boards";
      if (auto m = kSource.FindSubmatch(text); m && m->size() > 1) source = std::string((*m)[1]);
      auto it = std::find_if(refused.begin(), refused.end(),
                             [&](const auto& r) { return r.first == source; });
      if (it == refused.end()) {
        refused.emplace_back(source, 1);
      } else {
        ++it->second;
      }
      continue;
    }
    o_.ReportRunError(text);
  }
  for (const auto& [source, count] : refused) {
    o_.ReportRunError(base::Sprintf(
        "%s: the site refused this run (HTTP 429 or a maintenance page; refusals: %d), read "
        "again next run",
        source, count));
  }
}

namespace {
// Cuts at the last colon: "greenhouse:acme:1" gives "greenhouse:acme". An id without a colon is
// returned whole.
std::string boardOfID(std::string_view id) {
  size_t i = id.rfind(':');
  return std::string(i == std::string_view::npos ? id : id.substr(0, i));
}
}  // namespace

// One stored id from a different board is enough. Ids from linkedin are ignored, so a job stored
// only from there does not hide the same job on a company board; an empty list gives false.
bool onOtherBoard(const std::vector<std::string>& stored, std::string_view board) {
  for (const std::string& id : stored) {
    if (id.starts_with("linkedin:")) continue;
    if (boardOfID(id) != board) return true;
  }
  return false;
}

// Drops new postings whose dedupe key is already stored from another board, and keeps the order of
// the rest. Postings with a known id always stay, so stored jobs still pass through. Only the
// store is compared: two new postings in this batch that share a key are both kept.
base::Result<std::vector<jobs::Job>> Service::dropCrossRunDuplicates(
    std::vector<jobs::Job> postings) {
  std::vector<std::string> ids;
  for (const auto& j : postings) ids.push_back(j.ID);
  TRY_ASSIGN(auto known, store::KnownJobIDs(*o_.Store, ids));
  std::vector<std::string> keys;
  // Parallel to postings; the entry of a known posting stays empty, and the second loop passes
  // such postings on before it would read the key.
  std::vector<std::string> key_of(postings.size());
  for (size_t i = 0; i < postings.size(); ++i) {
    if (known[postings[i].ID]) continue;
    key_of[i] = ats::DedupeKey(postings[i]);
    keys.push_back(key_of[i]);
  }
  if (keys.empty()) return postings;
  TRY_ASSIGN(auto by_key, store::JobIDsByDedupeKey(*o_.Store, keys));
  std::vector<jobs::Job> out;
  for (size_t i = 0; i < postings.size(); ++i) {
    jobs::Job& j = postings[i];
    if (known[j.ID]) {
      out.push_back(std::move(j));
      continue;
    }
    // Both forms must match what boardOfID makes of a stored id: source "greenhouse" with slug
    // "acme" gives "greenhouse:acme". Equal keys on the same board count as separate openings and
    // are kept.
    std::string board = j.BoardSlug.empty() ? boardOfID(j.ID) : j.Source + ":" + j.BoardSlug;
    auto it = by_key.find(key_of[i]);
    if (it != by_key.end() && onOtherBoard(it->second, board)) continue;
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace kestrova::pipeline
