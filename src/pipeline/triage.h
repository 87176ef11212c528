#pragma once
// The AI's judgements of stored jobs: triage of a batch before any of it
// costs a score, the score of one job (in a run, quick; on the user's
// request, in full), and the local relevance that orders every screening
// list.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ats/text/relevance.h"
#include "ats/text/title_families.h"
#include "base/context.h"
#include "base/errors.h"
#include "pipeline/screening_rules.h"  // storeRelevance
#include "profile/profile.h"
#include "pipeline/settings.h"
#include "store/job_records.h"
#include "store/store.h"
#include "tasks/triage.h"

namespace kestrova::pipeline {

class Service;
struct runState;

inline constexpr size_t kTriageExcerpt = 900;
inline constexpr std::string_view kTriageTask = "triage_jobs";
inline constexpr std::string_view kScoreTask = "score_job";
// Signed out (or no backend): the AI steps are skipped with these.
inline const base::Error ErrNoBrain = base::Error::New("pipeline: no AI for scoring (sign in)");
inline const base::Error ErrNoTriager = base::Error::New("pipeline: no AI triage (sign in)");
inline const base::Error ErrNoProfile = base::Error::New("pipeline: no profile");
inline const base::Error ErrBeingScored = base::Error::New("this job is already being scored");

// The bilingual failure of a LinkedIn job whose description was not read.
base::Error linkedInUnread();
// Whether the job must not go to the AI yet: from LinkedIn, details pending.
bool linkedInPending(const jobs::Job& job);

struct Options;
// The record with its description read when still missing; the LinkedIn
// failure when it must not go to the AI yet.
base::Result<store::JobRecord> readyForAI(const Options& o, const base::Context& ctx,
                                          store::JobRecord rec);

tasks::TriageJob triageJob(const store::JobRecord& rec);
std::string triageReason(const tasks::TriageResult& result);

// Triages one batch through the Service's Triager; the number of jobs it
// kept. A failing request is a run error line and sets nothing aside.
// titles: the title book for the candidate's family years (may be null).
base::Result<int64_t> triageBatch(const base::Context& ctx, runState& rs,
                                  std::span<const store::JobRecord> records,
                                  const profile::Profile& p, const Settings& settings,
                                  const ats::Classifier* titles = nullptr);

// Scores one job for a run (quick); the failure when it was not scored. A
// failure for want of sign-in is left to the caller to word once for the
// run (every later job would fail the same way); any other is a run error
// line already.
base::Status scoreOne(const base::Context& ctx, runState& rs, int64_t done, int64_t total,
              const profile::Profile& p, const store::JobRecord& rec);

// Scores the job and stores the answer. keep: a status other than "new"
// stays unless the answer is a dealbreaker. counter (may be null) rises by
// one per AI call made.
base::Status score(Service& s, const base::Context& ctx, bool keep, bool quick, int64_t* counter,
                   const profile::Profile& p, const store::JobRecord& rec);


}  // namespace kestrova::pipeline
