// The AI tasks of the backend.
#include "api/ops_tasks.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kestrova::api {

namespace {

// Turns typed task requests into backend calls and hands back the decoded answer or the error. A
// task function builds or completes its request, then passes it to one of two helpers: Do leaves
// the deadline to the client, while Post takes an explicit deadline and optional headers. The
// language has to be settled before that step, because the helper sends the request. Nothing is
// kept between calls; the functions share the Client passed in, the paths below and the interface
// language.
constexpr std::string_view kExtractProfilePath = "/v1/tasks/extract_profile";
constexpr std::string_view kReviewProfilePath = "/v1/tasks/review_profile";
constexpr std::string_view kScoreJobPath = "/v1/tasks/score_job";
constexpr std::string_view kJobReasonsPath = "/v1/tasks/job_reasons";
constexpr std::string_view kTailorResumePath = "/v1/tasks/tailor_resume";
constexpr std::string_view kInterviewPath = "/v1/tasks/interview_experience";
constexpr std::string_view kOptimizeLinkedInPath = "/v1/tasks/optimize_linkedin";
constexpr std::string_view kDraftOutreachPath = "/v1/tasks/draft_outreach";
constexpr std::string_view kSearchJobsPath = "/v1/tasks/search_jobs";
constexpr std::string_view kTriageJobsPath = "/v1/tasks/triage_jobs";

// The caller's language wins; otherwise the interface's.
void FillLanguage(std::string& language) {
  // An empty string alone counts as unset: a request that arrives with "de" keeps it even when
  // appLanguage() returns "en".
  if (language.empty()) language = appLanguage();
}

// POST with a deadline of its own and no extra headers.
template <class Req, class Resp>
base::Result<Resp> Post(const Client& c, const base::Context& ctx, base::Duration timeout,
                        std::string_view path, const Req& request, const Headers& headers = {}) {
  // A failed call leaves through TRY, so a partly filled answer never reaches the caller. Headers
  // are empty unless the task passes its own, as the interview does.
  Resp answer;
  TRY(c.sendHeaders(ctx, timeout, "POST", path, headers, request, &answer));
  return answer;
}

// POST with the client's deadline.
template <class Req, class Resp>
base::Result<Resp> Do(const Client& c, const base::Context& ctx, std::string_view path,
                      const Req& request) {
  Resp answer;
  TRY(c.doCall(ctx, path, request, &answer));
  return answer;
}

}  // namespace

// Works as a floor, not a replacement: with a floor of 360 s, a client Timeout of 60 s gives 360
// s, while one of 600 s stays at 600 s.
base::Duration AtLeast(const Client& c, base::Duration least) {
  return std::max(c.Timeout(), least);
}

base::Result<tasks::ExtractProfileResponse> ExtractProfile(const Client& c,
                                                           const base::Context& ctx,
                                                           profile::Source source,
                                                           std::string text) {
  tasks::ExtractProfileRequest request{.Source = std::move(source), .Text = std::move(text)};
  return Do<tasks::ExtractProfileRequest, tasks::ExtractProfileResponse>(c, ctx,
                                                                         kExtractProfilePath,
                                                                         request);
}

base::Result<std::vector<profile::Gap>> ReviewProfile(const Client& c, const base::Context& ctx,
                                                      const profile::Profile& p) {
  tasks::ReviewProfileRequest request{.Profile = p, .Language = appLanguage()};
  // The extra parentheses keep the macro from splitting its argument at the comma between the
  // template arguments.
  TRY_ASSIGN(tasks::ReviewProfileResponse answer,
             (Do<tasks::ReviewProfileRequest, tasks::ReviewProfileResponse>(
                 c, ctx, kReviewProfilePath, request)));
  // Gaps is a member, so a plain return would copy the vector; std::move hands over its storage.
  return std::move(answer.Gaps);
}

base::Result<tasks::ScoreJobResponse> ScoreJob(const Client& c, const base::Context& ctx,
                                               const profile::Profile& p, const jobs::Job& job) {
  // SkipReasons is false so that the reasons come with the score. A caller who wants other
  // settings builds the request and uses ScoreJobWith.
  tasks::ScoreJobRequest request{
      .Profile = p, .Job = job, .SkipReasons = false, .Language = appLanguage()};
  return Do<tasks::ScoreJobRequest, tasks::ScoreJobResponse>(c, ctx, kScoreJobPath, request);
}

base::Result<tasks::ScoreJobResponse> ScoreJobWith(const Client& c, const base::Context& ctx,
                                                   tasks::ScoreJobRequest request) {
  // The request is a by-value parameter, so filling the language does not alter the caller's
  // object.
  FillLanguage(request.Language);
  return Do<tasks::ScoreJobRequest, tasks::ScoreJobResponse>(c, ctx, kScoreJobPath, request);
}

base::Result<tasks::JobReasonsResponse> JobReasons(const Client& c, const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job) {
  tasks::JobReasonsRequest request{.Profile = p, .Job = job, .Language = appLanguage()};
  return Do<tasks::JobReasonsRequest, tasks::JobReasonsResponse>(c, ctx, kJobReasonsPath,
                                                                 request);
}

base::Result<tasks::TailorResumeResponse> TailorResume(const Client& c, const base::Context& ctx,
                                                       const profile::Profile& p,
                                                       const jobs::Job& job) {
  // Delegates so that path and deadline are chosen in one place for fresh tailorings and
  // translations alike. No language is filled in on this route.
  tasks::TailorResumeRequest request{.Profile = p, .Job = job};
  return TailorResumeWith(c, ctx, request);
}

base::Result<tasks::TailorResumeResponse> TailorResumeWith(
    const Client& c, const base::Context& ctx, const tasks::TailorResumeRequest& request) {
  return Post<tasks::TailorResumeRequest, tasks::TailorResumeResponse>(
      c, ctx, AtLeast(c, kTailorResumeTimeout), kTailorResumePath, request);
}

base::Result<tasks::TailorResumeResponse> TranslateTailoring(
    const Client& c, const base::Context& ctx, tasks::TailoringTranslation translation) {
  tasks::TailorResumeRequest request;
  request.Translation = std::move(translation);
  return TailorResumeWith(c, ctx, request);
}

base::Result<tasks::InterviewExperienceResponse> InterviewExperience(
    const Client& c, const base::Context& ctx, tasks::InterviewExperienceRequest request,
    const std::string& idempotency_key) {
  FillLanguage(request.Language);
  Headers headers;
  // An empty key leaves the map empty, so no blank header goes out. A caller repeating a step
  // should pass the key of the first attempt, since a new key marks a new request.
  if (!idempotency_key.empty()) headers["Idempotency-Key"] = idempotency_key;
  // Uses Post for the sake of the headers alone; passing c.Timeout() keeps the deadline at the
  // client's own.
  return Post<tasks::InterviewExperienceRequest, tasks::InterviewExperienceResponse>(
      c, ctx, c.Timeout(), kInterviewPath, request, headers);
}

base::Result<tasks::OptimizeLinkedInResponse> OptimizeLinkedIn(
    const Client& c, const base::Context& ctx, tasks::OptimizeLinkedInRequest request) {
  FillLanguage(request.Language);
  return Do<tasks::OptimizeLinkedInRequest, tasks::OptimizeLinkedInResponse>(
      c, ctx, kOptimizeLinkedInPath, request);
}

base::Result<tasks::DraftOutreachResponse> DraftOutreach(const Client& c,
                                                         const base::Context& ctx,
                                                         tasks::DraftOutreachRequest request) {
  FillLanguage(request.Language);
  return Do<tasks::DraftOutreachRequest, tasks::DraftOutreachResponse>(c, ctx, kDraftOutreachPath,
                                                                       request);
}

base::Result<tasks::SearchJobsResponse> SearchJobs(const Client& c, const base::Context& ctx,
                                                   const ats::GoogleJobsSearch& search) {
  // The search struct itself is the request body, with no task request around it. A client Timeout
  // of 30 s is raised to 180 s here.
  return Post<ats::GoogleJobsSearch, tasks::SearchJobsResponse>(
      c, ctx, AtLeast(c, kSearchJobsTimeout), kSearchJobsPath, search);
}

// Nothing is filled in, so the request goes out as the caller built it. Results alone is returned;
// anything else in the answer is dropped.
base::Result<std::vector<tasks::TriageResult>> TriageJobs(
    const Client& c, const base::Context& ctx, const tasks::TriageJobsRequest& request) {
  TRY_ASSIGN(tasks::TriageJobsResponse answer,
             (Do<tasks::TriageJobsRequest, tasks::TriageJobsResponse>(c, ctx, kTriageJobsPath,
                                                                      request)));
  return std::move(answer.Results);
}

}  // namespace kestrova::api
