#pragma once
// The backend's AI tasks: one call per task, each a POST with a JSON body
// through the backend Client's shared wire rules.
//
//   TRY_ASSIGN(tasks::ScoreJobResponse s, api::ScoreJob(*client, ctx, profile, job));
//   TRY_ASSIGN(auto tailored, api::TailorResume(*client, ctx, profile, job));
//
// Each call fixes its path, its deadline and how the request's "language"
// member is filled from the interface language (appLanguage()):
//
//   always      overwritten, whatever the caller set
//   when empty  only when the caller left it empty
//   not at all  the request goes as the caller built it
//
// Deadlines: "client" is the Client's Timeout; "at least N s" is the larger
// of the Client's Timeout and N seconds. The tasks that carry a large or
// one-shot upload (tailoring, profile extraction, the interview) are never
// redirected: a 3xx answer comes back as an HTTPError.
//
// Failures are the client's typed errors (api/errors.h), unchanged.
#include <string>
#include <vector>

#include "api/client.h"
#include "ats/boards/google_jobs.h"
#include "base/context.h"
#include "base/errors.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "tasks/interview.h"
#include "tasks/linkedin.h"
#include "tasks/outreach.h"
#include "tasks/profile_tasks.h"
#include "tasks/scoring.h"
#include "tasks/search.h"
#include "tasks/tailoring.h"
#include "tasks/triage.h"

namespace kestrova::api {

// Least deadlines of the long tasks.
inline constexpr base::Duration kTailorResumeTimeout = 360 * base::Second;
inline constexpr base::Duration kSearchJobsTimeout = 180 * base::Second;

// The larger of the client's Timeout and `least`.
base::Duration AtLeast(const Client& c, base::Duration least);

// The profile read out of a document's text. Client deadline; language not
// at all; never redirected.
base::Result<tasks::ExtractProfileResponse> ExtractProfile(const Client& c,
                                                           const base::Context& ctx,
                                                           profile::Source source,
                                                           std::string text);

// The weaknesses found in the profile. Client deadline; language always.
base::Result<std::vector<profile::Gap>> ReviewProfile(const Client& c, const base::Context& ctx,
                                                      const profile::Profile& p);

// Score, reasons, concerns and the dealbreaker flag of a posting (reasons
// asked for). Client deadline; language always.
base::Result<tasks::ScoreJobResponse> ScoreJob(const Client& c, const base::Context& ctx,
                                               const profile::Profile& p, const jobs::Job& job);

// ScoreJob with the caller's request. Client deadline; language when empty.
base::Result<tasks::ScoreJobResponse> ScoreJobWith(const Client& c, const base::Context& ctx,
                                                   tasks::ScoreJobRequest request);

// Why a posting fits and what speaks against it. Client deadline; language
// always.
base::Result<tasks::JobReasonsResponse> JobReasons(const Client& c, const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job);

// A résumé and cover letter tailored to a posting. At least 360 s; never
// redirected.
base::Result<tasks::TailorResumeResponse> TailorResume(const Client& c, const base::Context& ctx,
                                                       const profile::Profile& p,
                                                       const jobs::Job& job);

// TailorResume with the caller's request (chosen achievements, or a
// translation).
base::Result<tasks::TailorResumeResponse> TailorResumeWith(const Client& c,
                                                           const base::Context& ctx,
                                                           const tasks::TailorResumeRequest& request);

// An earlier tailoring in another language: the request carries only the
// translation, with empty profile and job.
base::Result<tasks::TailorResumeResponse> TranslateTailoring(
    const Client& c, const base::Context& ctx, tasks::TailoringTranslation translation);

// One step of the achievement interview. Client deadline; language when
// empty; "Idempotency-Key" sent when idempotency_key is not empty; never
// redirected.
base::Result<tasks::InterviewExperienceResponse> InterviewExperience(
    const Client& c, const base::Context& ctx, tasks::InterviewExperienceRequest request,
    const std::string& idempotency_key);

// Suggestions for the LinkedIn profile. Client deadline; language when
// empty.
base::Result<tasks::OptimizeLinkedInResponse> OptimizeLinkedIn(
    const Client& c, const base::Context& ctx, tasks::OptimizeLinkedInRequest request);

// A note (and a longer message when asked) for a recruiter. Client
// deadline; language when empty.
base::Result<tasks::DraftOutreachResponse> DraftOutreach(const Client& c,
                                                         const base::Context& ctx,
                                                         tasks::DraftOutreachRequest request);

// A Google Jobs search run by the backend: finished postings, or Pending
// with a wait. At least 180 s; the search goes as given.
base::Result<tasks::SearchJobsResponse> SearchJobs(const Client& c, const base::Context& ctx,
                                                   const ats::GoogleJobsSearch& search);

// Triage of new postings: one result per screened posting. Client deadline.
base::Result<std::vector<tasks::TriageResult>> TriageJobs(const Client& c,
                                                          const base::Context& ctx,
                                                          const tasks::TriageJobsRequest& request);

}  // namespace kestrova::api
