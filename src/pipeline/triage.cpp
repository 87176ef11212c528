/*
 * Screens stored jobs with the AI in two stages: a batch goes to the triager, whose failing
 * verdicts move new jobs to filtered, and single jobs go to the brain, whose answer is stored as a
 * score with a status. A run comes in through triageBatch and scoreOne, which put progress, errors
 * and counts on the run state; a request for one job comes in through ScoreJobNow, and both
 * scoring paths meet in score. Status writes name the status they expect to replace, so a job that
 * moved in between keeps its newer status.
 */
#include "pipeline/triage.h"

#include <algorithm>
#include <map>

#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/brain.h"
#include "pipeline/reasons.h"
#include "pipeline/run.h"
#include "pipeline/service.h"
#include "pipeline/title_book.h"  // signedOut
#include "store/job_status.h"
#include "store/triage.h"

namespace kestrova::pipeline {

namespace {

// How many scoring failures set a job aside (noteScoreFailure's rule).
constexpr int64_t kFailuresToSetAside = 2;

// A status is stored together with its reason, so keeping a status means handing its own reason
// back: a failed job with "form broke" gets "form broke" again. Statuses without a reason field
// give an empty text.
std::string reasonOfStatus(const store::JobRecord& rec) {
  if (rec.Status == store::StatusSkipped) return rec.SkipReason;
  if (rec.Status == store::StatusFiltered) return rec.FilteredReason;
  if (rec.Status == store::StatusFailed || rec.Status == store::StatusTailorFailed) {
    return rec.FailReason;
  }
  return "";
}

}  // namespace

base::Error linkedInUnread() {
  return i18n::Errorf(
      "this job was imported from a LinkedIn search and its description isn't read yet: open it "
      "in the LinkedIn window first (LinkedIn → Open next)",
      "esta vaga veio de uma busca no LinkedIn e a descrição ainda não foi lida: abra-a primeiro "
      "na janela do LinkedIn (LinkedIn → Abrir a próxima)");
}

bool linkedInPending(const jobs::Job& job) { return job.Source == "linkedin" && job.DetailsPending; }

base::Result<store::JobRecord> readyForAI(const Options& o, const base::Context& ctx,
                                          store::JobRecord rec) {
  if (rec.Job.DetailsPending && o.EnsureDetails) {
    TRY_ASSIGN(rec, o.EnsureDetails(ctx, rec));
  }
  // Checked on the record EnsureDetails returned, so a LinkedIn job whose description was just
  // read passes. A job from another source goes on even with its details still pending.
  if (linkedInPending(rec.Job)) return base::Fail(linkedInUnread());
  return rec;
}

// Blanks are collapsed before the cut, so they don't use up the excerpt, and the cut counts runes,
// so a multi-byte letter isn't split.
tasks::TriageJob triageJob(const store::JobRecord& rec) {
  const jobs::Job& j = rec.Job;
  return tasks::TriageJob{
      .ID = j.ID,
      .Title = j.Title,
      .Company = j.Company,
      .Location = j.Location,
      .WorkMode = j.WorkMode,
      .Compensation = j.Compensation,
      .Excerpt = base::TruncateRunes(base::CollapseSpace(j.DescriptionText), kTriageExcerpt),
  };
}

std::string triageReason(const tasks::TriageResult& result) {
  std::string reason(base::TrimSpace(result.Reason));
  if (reason.empty()) reason = "doesn't match your preferences";
  return (result.ByRules() ? "Filtered: " : "Filtered by AI: ") + reason;
}

base::Result<int64_t> triageBatch(const base::Context& ctx, runState& rs,
                                  std::span<const store::JobRecord> records,
                                  const profile::Profile& p, const Settings& settings,
                                  const ats::Classifier* titles) {
  Service& s = *rs.s;
  const auto total = static_cast<int64_t>(records.size());
  rs.emit("triage", 0, total, base::Sprintf("Screening %d jobs", total));
  if (!s.options().Triager) return base::Fail(ErrNoTriager);

  const profile::Preferences& pr = p.Preferences;
  tasks::TriageJobsRequest req{
      .Preferences = {.TargetRoles = pr.TargetRoles,
                      .Seniority = pr.Seniority,
                      .Locations = pr.Locations,
                      .WorkMode = pr.WorkMode,
                      .SalaryMin = pr.SalaryMin,
                      .SalaryCurrency = pr.SalaryCurrency,
                      .NeedsSponsorship = pr.NeedsSponsorship,
                      .Dealbreakers = pr.Dealbreakers,
                      .ExcludedCompanies = pr.ExcludedCompanies},
      .Candidate = tasks::NewTriageCandidate(s.now(), titles, p),
      .Jobs = {},
      .ExcludeAgencies = settings.TriageExcludeAgencies,
  };
  for (const store::JobRecord& r : records) req.Jobs.push_back(triageJob(r));

  auto results = s.options().Triager->TriageJobs(ctx, req);
  if (!results) {
    // A cancelled run adds no error line, but the caller gets the failure in both cases.
    if (!ctx.Done()) rs.errorf("AI triage: %v (the jobs are scored without it)", results.error());
    return base::Fail(results.error());
  }
  int64_t calls = 0;
  s.recordUsage(kTriageTask, &calls);
  rs.do_([&](store::PipelineRun& run) { run.AICalls += calls; });

  std::map<std::string, tasks::TriageResult> byID;
  // A later answer for the same ID replaces the earlier one: pass, then fail, ends as fail.
  // Answers for IDs outside the batch are never looked up, since the loop below walks the records.
  for (tasks::TriageResult& r : *results) byID.insert_or_assign(r.ID, std::move(r));

  int64_t kept = 0;
  int64_t aside = 0;
  const std::string from[] = {std::string(store::StatusNew)};
  for (const store::JobRecord& rec : records) {
    auto it = byID.find(rec.Job.ID);
    // A job the triager gave no verdict for stays as it is and counts neither as kept nor as set
    // aside.
    if (it == byID.end()) continue;
    const tasks::TriageResult& r = it->second;
    // The verdict is saved before the status moves, and a failed save skips the move, so this loop
    // filters no job without a stored verdict.
    auto saved = store::SaveTriage(*s.options().Store,
                                   store::Triage{.JobID = rec.Job.ID,
                                                 .Verdict = r.Verdict,
                                                 .Reason = r.Reason,
                                                 .DecidedBy = r.DecidedBy,
                                                 .At = s.now()});
    if (!saved) {
      rs.errorf("AI triage %s: %v", rec.Job.ID, saved.error());
      continue;
    }
    if (!r.Failed()) {
      ++kept;
      continue;
    }
    // Only a job that is still new is filtered. One scored meanwhile keeps its status and is left
    // out of both counts, so kept and aside need not add up to total.
    auto moved = store::SetJobStatusIf(*s.options().Store, rec.Job.ID, from,
                                       store::StatusFiltered, triageReason(r));
    if (!moved) {
      rs.errorf("AI triage %s: %v", rec.Job.ID, moved.error());
    } else if (*moved) {
      ++aside;
    }
  }
  rs.do_([&](store::PipelineRun& run) { run.AIFiltered += aside; });
  rs.emit("triage", total, total,
          base::Sprintf("%d of %d jobs set aside by AI triage", aside, total));
  s.changed();
  return kept;
}

base::Status scoreOne(const base::Context& ctx, runState& rs, int64_t done, int64_t total,
                      const profile::Profile& p, const store::JobRecord& rec) {
  Service& s = *rs.s;
  rs.emit("score", done, total, rec.Job.Title + " at " + rec.Job.Company);
  int64_t calls = 0;
  base::Status st = score(s, ctx, false, true, &calls, p, rec);
  // Added before the result is checked: score counts its call once the answer is in, so a store
  // failure after that still shows up in AICalls.
  rs.do_([&](store::PipelineRun& run) { run.AICalls += calls; });
  if (!st) {
    if (!ctx.Done() && !signedOut(st.error())) {
      rs.errorf("%s", st.error());
      // noteScoreFailure decides whether the job is set aside; kFailuresToSetAside only words the
      // message here, so the two must be changed together.
      if (s.noteScoreFailure(st.error(), rec)) {
        rs.errorf("%s: set aside, it couldn't be scored after %d tries (Score now tries again)",
                  rec.Job.ID, kFailuresToSetAside);
      }
    }
    return st;
  }
  rs.do_([](store::PipelineRun& run) { ++run.Scored; });
  s.changed();
  return base::Ok();
}

// Nothing about the score or status is written until the brain has answered, so a failed call
// leaves both as they were.
base::Status score(Service& s, const base::Context& ctx, bool keep, bool quick, int64_t* counter,
                   const profile::Profile& p, const store::JobRecord& given) {
  const Options& o = s.options();
  if (!o.Brain) return base::Fail(base::Errorf("score %s: %w", given.Job.ID, ErrNoBrain));
  TRY_ASSIGN(store::JobRecord rec, readyForAI(o, ctx, given));

  // Quick scoring is an optional ability of the brain: one that isn't a QuickScorer gives a full
  // score even when quick is set, and then no reasons are marked as pending.
  auto* quickScorer = quick ? dynamic_cast<QuickScorer*>(o.Brain.get()) : nullptr;
  auto answer = quickScorer != nullptr ? quickScorer->ScoreQuick(ctx, p, rec.Job)
                                       : o.Brain->Score(ctx, p, rec.Job);
  if (!answer) return base::Fail(base::Errorf("score %s: %w", rec.Job.ID, answer.error()));
  s.recordUsage(kScoreTask, counter);

  store::Store& st = *o.Store;
  // The score itself is what matters from here on; a failed clean-up of
  // the bookkeeping only leaves a stale count or marker behind.
  (void)store::ClearScoreFailures(st, rec.Job.ID);
  (void)store::SetReasonsPending(st, rec.Job.ID,
                                 quickScorer != nullptr && answer->Reasons.empty());

  std::string status = rec.Status;
  std::string reason;
  // An application sent or under way outranks the answer: even a dealbreaker stores only the
  // score, whatever keep says. For other statuses the dealbreaker comes before keep, so a queued
  // job can still become skipped.
  if (rec.Status == store::StatusApplied || rec.Status == store::StatusApplying) {
    reason.clear();
  } else if (answer->Dealbreaker) {
    status = std::string(store::StatusSkipped);
    reason = "dealbreaker";
    if (!answer->Concerns.empty()) reason += ": " + answer->Concerns.front();
  } else if (!keep) {
    status = std::string(store::StatusScored);
  } else {
    reason = reasonOfStatus(rec);
  }
  // Answers outside the range are pulled to its ends: 130 is stored as 100 and -5 as 0.
  store::Scored scored{.Score = std::clamp<int64_t>(answer->Score, 0, 100),
                       .Dealbreaker = answer->Dealbreaker,
                       .Reasons = answer->Reasons,
                       .Concerns = answer->Concerns};
  TRY_ASSIGN(bool moved, store::SetScoreIf(st, rec.Job.ID, scored, rec.Status, status, reason));
  (void)moved;  // a status that moved meanwhile is kept; the score is stored either way
  return base::Ok();
}

base::Result<store::JobView> Service::ScoreJobNow(const base::Context& ctx, std::string_view id) {
  std::string jid(id);
  auto [previous, started] = requests_.startScoreRequest(jid, false);
  // Returns before the claim below exists, so a refused call can't end the request that is already
  // running.
  if (!started) return base::Fail(ErrBeingScored);
  scoreClaim claim(requests_, jid, previous);

  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jid));
  if (!o_.Profiles) return base::Fail(ErrNoProfile);
  TRY_ASSIGN(profile::Profile p, o_.Profiles(ctx));
  // These four statuses give way to the new score, so a filtered job becomes scored. Others, such
  // as queued, tailored or failed, stay unless the answer is a dealbreaker.
  bool keep = !(rec.Status == store::StatusNew || rec.Status == store::StatusScored ||
                rec.Status == store::StatusSkipped || rec.Status == store::StatusFiltered);
  TRY(score(*this, ctx, keep, false, nullptr, p, rec));
  // Set only after score succeeded; the early returns above leave the claim without it.
  claim.finish = reasonState::done;
  changed();
  // Read again because rec still holds the status and score from before the scoring.
  TRY_ASSIGN(store::JobRecord fresh, store::Job(*o_.Store, jid));
  std::vector<store::JobView> views{store::View(fresh, now())};
  refresh(views);
  return views.front();
}

}  // namespace kestrova::pipeline
