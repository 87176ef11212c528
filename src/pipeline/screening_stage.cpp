// The screening thread: triage rounds, description reads and scoring.
#include "pipeline/screening_stage.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include "api/errors.h"
#include "ats/boards/client.h"
#include "ats/text/work_mode.h"
#include "auth/session.h"
#include "pipeline/discoverer.h"
#include "pipeline/discovery_stage.h"
#include "pipeline/screening_rules.h"
#include "pipeline/title_book.h"
#include "pipeline/triage.h"
#include "store/fast_screening.h"
#include "store/job_status.h"
#include "store/queues.h"
#include "store/triage.h"

namespace kestrova::pipeline {

namespace {
// Bounds only the single read in ensureDetails; the reads in withDetails run under the caller's
// context alone.
constexpr base::Duration kDetailLimit = 15 * base::Second;
constexpr std::string_view kClosedReason = "Filtered: the posting is closed";

// The sign-in error itself, without the job it happened on.
base::Error signInCause(const base::Error& err) {
  if (base::Is(err, auth::errNotSignedIn)) return auth::errNotSignedIn;
  if (base::Is(err, auth::ErrSessionEnded)) return auth::ErrSessionEnded;
  // Rebuilding the HTTP error from the one found in the chain sheds whatever was wrapped around
  // it; an error of another kind passes through unchanged.
  if (const api::HTTPError* he = base::As<api::HTTPError>(err)) return api::NewHTTPError(*he);
  return err;
}

// Null when the configured boards don't implement DetailFetcher. Callers must check, and then
// leave pending descriptions unread.
DetailFetcher* detailsReader(Service& s) { return dynamic_cast<DetailFetcher*>(s.options().Boards); }

// Joins the two sets without removing duplicates, so an ID present in both appears twice; b may be
// null.
std::vector<std::string> idsOf(const std::set<std::string>& a, const std::set<std::string>* b) {
  std::vector<std::string> out(a.begin(), a.end());
  if (b != nullptr) out.insert(out.end(), b->begin(), b->end());
  return out;
}

// Lists under the run's pick lock, so a board's jobs are seen only once
// they are prefiltered and rated.
base::Result<std::vector<store::JobRecord>> listPicking(
    runState& rs, const std::function<base::Result<std::vector<store::JobRecord>>()>& list) {
  base::Result<std::vector<store::JobRecord>> out = std::vector<store::JobRecord>{};
  rs.picking([&] { out = list(); });
  return out;
}
}  // namespace

// Twice the score limit, held between 20 and 200: a limit of 5 gives 20, 50 gives 100 and 150
// gives 200.
int64_t triageCap(int64_t max_score) { return std::clamp<int64_t>(2 * max_score, 20, 200); }

// Reads pending descriptions, saves them, then applies the posting rules again, now with the full
// text. Returns the surviving records in their original order. Unless the run was cancelled, every
// dropped record ends in sp.skip, which keeps the caller's next listing from returning it.
std::vector<store::JobRecord> withDetails(const base::Context& ctx, runState& rs,
                                          screenProgress& sp, std::vector<store::JobRecord> recs,
                                          const profile::Profile& p) {
  Service& s = *rs.s;
  store::Store& st = *s.options().Store;
  DetailFetcher* reader = detailsReader(s);
  std::vector<bool> dropped(recs.size(), false);
  std::vector<size_t> collected;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (linkedInPending(recs[i].Job)) {
      dropped[i] = true;
    } else if (reader != nullptr && recs[i].Job.DetailsPending) {
      collected.push_back(i);
    }
  }
  int64_t read = 0, aside = 0;
  if (!collected.empty()) {
    rs.emit("details", sp.done, sp.total,
            base::Sprintf("Reading %d job descriptions", static_cast<int64_t>(collected.size())));
    // One slot per job to read: workers write to distinct elements, so no lock is needed. The
    // store, dropped and sp are touched only after the workers have ended.
    std::vector<std::optional<base::Result<jobs::Job>>> slots(collected.size());
    {
      // Each fetch-and-increment hands out an index once. The threads are declared after the
      // counter and join at the end of this scope, so the counter outlives them and all slots are
      // filled before the loop below dereferences them.
      std::atomic<size_t> next = 0;
      std::vector<std::jthread> workers;
      size_t n = std::min(kDetailReaders, collected.size());
      for (size_t w = 0; w < n; ++w) {
        workers.emplace_back([&] {
          for (size_t k = next++; k < collected.size(); k = next++) {
            slots[k] = reader->Details(ctx, recs[collected[k]].Job);
          }
        });
      }
    }
    std::vector<size_t> ok;
    std::vector<jobs::Job> done_jobs;
    for (size_t k = 0; k < collected.size(); ++k) {
      size_t i = collected[k];
      auto& res = *slots[k];
      // After a cancel, results are discarded without counting failures, since an error may come
      // from the cancel itself.
      if (ctx.Done()) {
        dropped[i] = true;
        continue;
      }
      if (!res) {
        dropped[i] = true;
        // A closed posting is no read failure. It moves to filtered only if its status is still
        // new, and is counted only when the move took place.
        if (base::Is(res.error(), ats::ErrPostingClosed)) {
          const std::string from[] = {std::string(store::StatusNew)};
          auto moved = store::SetJobStatusIf(st, recs[i].Job.ID, from, store::StatusFiltered,
                                             kClosedReason);
          if (!moved) {
            rs.errorf("filter %s: %v", recs[i].Job.ID, moved.error());
          } else if (*moved) {
            ++aside;
          }
          continue;
        }
        sp.skip.insert(recs[i].Job.ID);
        ++sp.failed;
        if (!sp.firstErr) sp.firstErr = res.error();
        continue;
      }
      jobs::Job j = ats::WithDescribedWorkMode(std::move(*res));
      // The save, the skip set and the error messages go by the stored record's ID, so it replaces
      // whatever the reader returned.
      j.ID = recs[i].Job.ID;
      j.DetailsPending = false;
      ok.push_back(i);
      done_jobs.push_back(std::move(j));
    }
    std::vector<jobs::Job> saved;
    if (!done_jobs.empty()) {
      // One batch save is tried first. If it fails, jobs are saved singly, so a job that can't be
      // stored costs only itself.
      if (store::SaveJobDetailsBatch(st, done_jobs, s.now())) {
        for (size_t k = 0; k < ok.size(); ++k) recs[ok[k]].Job = done_jobs[k];
        saved = done_jobs;
      } else {
        for (size_t k = 0; k < ok.size(); ++k) {
          if (auto e = store::SaveJobDetails(st, done_jobs[k], s.now()); !e) {
            rs.errorf("save details %s: %v", done_jobs[k].ID, e.error());
            dropped[ok[k]] = true;
            sp.skip.insert(done_jobs[k].ID);
            continue;
          }
          recs[ok[k]].Job = done_jobs[k];
          saved.push_back(done_jobs[k]);
        }
      }
    }
    read = static_cast<int64_t>(saved.size());
    if (rs.rel) {
      if (auto e = storeRelevance(st, *rs.rel, saved, s.now()); !e) rs.errorf("rate jobs: %v", e.error());
    }
    rs.emit("details", sp.done, sp.total, base::Sprintf("Read %d job descriptions", read));
  }

  std::map<std::string, std::string> reasons;
  for (size_t i = 0; i < recs.size(); ++i) {
    // Jobs added by hand are exempt from the posting rules. Records that needed no reading are
    // checked too.
    if (dropped[i] || recs[i].Job.Source == jobs::SourceManual || ctx.Done()) continue;
    std::string why = postingReason(s.now(), recs[i].Job, p, rs.rules, s.titles());
    if (why.empty()) continue;
    dropped[i] = true;
    reasons.insert_or_assign(recs[i].Job.ID, why);
  }
  if (!reasons.empty()) {
    // If this write fails, the jobs are still withheld from the result; only the filtered count
    // stays as it was.
    auto n = store::SetPrefilteredBatch(st, reasons);
    if (!n) {
      rs.errorf("filter batch: %v", n.error());
    } else {
      aside += *n;
    }
  }
  rs.do_([&](store::PipelineRun& r) {
    r.Details += read;
    r.Filtered += aside;
  });
  std::vector<store::JobRecord> out;
  for (size_t i = 0; i < recs.size(); ++i) {
    if (!dropped[i]) {
      out.push_back(std::move(recs[i]));
    } else if (!ctx.Done()) {
      sp.skip.insert(recs[i].Job.ID);
    }
  }
  return out;
}

// Best effort for one job: a failed read or save returns the record as it came, so new details are
// handed back only once stored.
store::JobRecord ensureDetails(Service& s, const base::Context& ctx, store::JobRecord rec) {
  DetailFetcher* reader = detailsReader(s);
  if (reader == nullptr || !rec.Job.DetailsPending || rec.Job.Source == "linkedin") return rec;
  auto [dctx, cancel] = base::WithTimeout(ctx, kDetailLimit);
  auto got = reader->Details(dctx, rec.Job);
  cancel();
  if (!got) return rec;
  got->ID = rec.Job.ID;
  got->DetailsPending = false;
  if (!store::SaveJobDetails(*s.options().Store, *got, s.now())) return rec;
  rec.Job = std::move(*got);
  return rec;
}

// Each pass does one piece of work, a triage batch or else a single score, and starts over; with
// nothing to do it sleeps until the next signal.
void screen(const base::Context& ctx, runState& rs, stageSignals& signals,
            const profile::Profile& p, const Settings& settings) {
  if (!signals.wait(ctx)) return;
  Service& s = *rs.s;
  store::Store& st = *s.options().Store;
  Scorer* scorer = s.options().Scoring;
  const int64_t limit = settings.MaxScorePerRun;
  const int64_t cap = triageCap(limit);
  bool triage_on = scorer != nullptr && scorer->Triages() && settings.AITriage && limit > 0;
  int64_t scored = 0, triaged = 0, kept = 0;
  // Signed out every score fails the same way: after the first, the run
  // leaves the jobs unscored and says so once.
  bool scoring_signed_out = false;
  bool exhausted = false;  // no untriaged job was left once discovery had finished
  screenProgress sp;
  auto recount = [&] {
    auto skip = idsOf(sp.skip, nullptr);
    // With a limit of 50 and 10 scored, 25 jobs left give a total of 35, while 60 left give 50. A
    // failed count leaves the total alone.
    if (auto n = store::CountScreenable(st, skip)) sp.total = std::min(limit, scored + *n);
  };

  for (;;) {
    if (ctx.Done()) break;
    // Read before any listing: if discovery ends midway through a pass, an empty list isn't
    // mistaken for the final one, and another pass follows.
    bool finished = signals.finished();
    bool triage_done = exhausted || triaged >= cap || kept >= limit;
    sp.done = scored;
    sp.total = 0;
    // The total only labels the progress of scoring: with nothing to score
    // the count (a read of every screenable job) is not taken.
    const bool scoring = scorer != nullptr && scored < limit;
    if (scoring && (!triage_on || triage_done)) recount();

    bool progress = false;
    if (triage_on && !triage_done) {
      // Never exceeds the room left under the cap, so the last batch may be smaller.
      int64_t size = std::min(kTriageBatch, cap - triaged);
      auto listed = listPicking(rs, [&] { return store::Untriaged(st, size, idsOf(sp.skip, &sp.triaged)); });
      std::vector<store::JobRecord> batch = listed ? std::move(*listed) : std::vector<store::JobRecord>{};
      if (!listed) {
        rs.errorf("AI triage: list jobs: %v", listed.error());
        triage_on = false;
      } else if (static_cast<int64_t>(batch.size()) < size && !finished) {
        // the batch waits to fill
      } else if (batch.empty()) {
        // Reached only once discovery has finished, as an empty batch before that counts as
        // unfilled.
        triage_done = exhausted = true;
      } else {
        // Marked before the work, so a batch is not listed again even if its triage fails.
        for (const auto& r : batch) sp.triaged.insert(r.Job.ID);
        batch = withDetails(ctx, rs, sp, std::move(batch), p);
        if (!batch.empty()) {
          auto n = scorer->triageBatch(ctx, rs, batch, p);
          // Jobs dropped by withDetails don't use up the cap; those sent to a failed call do.
          triaged += static_cast<int64_t>(batch.size());
          if (n) {
            kept += *n;
          } else {
            // Triage stays off for the rest of the run, and scoring then draws from Screenable.
            triage_on = false;
          }
        }
        progress = true;
      }
    }

    if (!progress && scorer != nullptr && scored < limit && !scoring_signed_out) {
      // While triage or discovery is still going, only triaged jobs are scored. Once both are
      // done, leftover room under the limit goes to any screenable job.
      bool from_triaged = triage_on && !(triage_done && finished);
      auto listed = listPicking(rs, [&] {
        auto skip = idsOf(sp.skip, nullptr);
        return from_triaged ? store::UnscoredTriaged(st, 1, skip) : store::Screenable(st, 1, skip);
      });
      if (!listed) {
        rs.errorf("list unscored: %v", listed.error());
        break;
      }
      std::vector<store::JobRecord> one = std::move(*listed);
      if (!one.empty()) {
        one = withDetails(ctx, rs, sp, std::move(one), p);
        if (!one.empty()) {
          if (!triage_on || triage_done) recount();
          // Within this block st is the score's status and hides the store reference.
          base::Status st = scorer->scoreOne(ctx, rs, one.front(), p, sp.done, sp.total);
          if (st) {
            ++scored;
          } else {
            // Without this the next listing could return the same job, and the loop would not end.
            sp.skip.insert(one.front().Job.ID);
            if (!ctx.Done() && signedOut(st.error())) {
              scoring_signed_out = true;
              rs.errorf("scoring: %v (the jobs found stay unscored until you sign in)",
                        signInCause(st.error()));
            }
          }
        }
        // Set even if the job was dropped or failed: it is now skipped, so the next pass moves on.
        progress = true;
      }
    }

    if (progress) continue;
    // Tested after progress, so the loop goes on past the end of discovery until a pass finds
    // nothing to do.
    if (finished) break;
    if (!signals.wait(ctx)) break;
  }

  if (ctx.Done()) return;
  if (sp.failed > 0) {
    // firstErr is set whenever failed is raised, so it holds a value here.
    rs.causedf(*sp.firstErr, "details: %d postings could not be read (they are tried again next run): %v",
               sp.failed, *sp.firstErr);
  }
  rs.emit("score", scored, scored, base::Sprintf("%d scored", scored));
  s.changed();
}

}  // namespace kestrova::pipeline
