/*
 * Sends scoring, tailoring and question requests to the backend. taskBrain passes a request on to
 * its client and uses dynamic_cast to find out whether the client offers the optional calls.
 * bankBrain first looks up achievements that fit the job or question and adds them to the request;
 * when none can be had, the request goes without them. backendTasks makes the API calls through
 * retrying, so a busy server can be asked again before the caller sees the error.
 */
#include "pipeline/brain.h"

#include <algorithm>
#include <set>

#include "api/errors.h"
#include "api/ops_form.h"
#include "api/ops_tasks.h"
#include "bank/select.h"
#include "pipeline/form_ai.h"
#include "base/text.h"

namespace kestrova::pipeline {

// ---- taskBrain ----

base::Result<tasks::AnswerQuestionResponse> taskBrain::Answer(
    const base::Context& ctx, tasks::AnswerQuestionRequest request) {
  return c->AnswerQuestion(ctx, request);
}

base::Result<tasks::JobReasonsResponse> taskBrain::JobReasons(const base::Context& ctx,
                                                              const profile::Profile& p,
                                                              const jobs::Job& job) {
  return c->JobReasons(ctx, p, job);
}

base::Result<tasks::ScoreJobResponse> taskBrain::Score(const base::Context& ctx,
                                                       const profile::Profile& p,
                                                       const jobs::Job& job) {
  return c->ScoreJob(ctx, p, job);
}

base::Result<tasks::TailorResumeResponse> taskBrain::Tailor(const base::Context& ctx,
                                                            const profile::Profile& p,
                                                            const jobs::Job& job) {
  return c->TailorResume(ctx, p, job);
}

base::Result<tasks::ScoreJobResponse> taskBrain::ScoreQuick(const base::Context& ctx,
                                                            const profile::Profile& p,
                                                            const jobs::Job& job) {
  // Not every client can leave out the reasons. For one that cannot, the ordinary score is
  // requested, so the caller need not know the difference.
  auto* with = dynamic_cast<ScoreRequestClient*>(c.get());
  if (with == nullptr) return c->ScoreJob(ctx, p, job);
  // The client fills in the interface language.
  return with->ScoreJobWith(ctx, tasks::ScoreJobRequest{.Profile = p, .Job = job,
                                                        .SkipReasons = true, .Language = ""});
}

base::Result<tasks::AnswerQuestionsResponse> taskBrain::AnswerQuestions(
    const base::Context& ctx, tasks::AnswerQuestionsRequest request) {
  auto* batch = dynamic_cast<BatchTaskClient*>(c.get());
  // Unlike ScoreQuick, there is no fallback to single questions here: the caller gets
  // ErrNoBatchAnswers and has to handle it.
  if (batch == nullptr) return base::Fail(ErrNoBatchAnswers);
  return answerInParts(
      ctx,
      [batch](const base::Context& c, const tasks::AnswerQuestionsRequest& part) {
        return batch->AnswerQuestions(c, part);
      },
      request);
}

// ---- texts and choices ----

std::string jobText(const jobs::Job& job) {
  // The title goes in twice, so its words occur more often in the text handed to bank::Select.
  return base::Join({job.Title, job.Title, job.Department, job.DescriptionText}, "\n");
}

std::vector<std::string> questionTexts(const std::string& question,
                                       const std::optional<jobs::Job>& job) {
  if (!job) return {question};
  // The question comes first because pick takes from earlier texts before later ones; the job only
  // fills the places left over.
  return {question, question + "\n" + jobText(*job)};
}

std::vector<bank::Achievement> pick(const std::vector<bank::Achievement>& bank, int64_t limit,
                                    const std::vector<std::string>& texts) {
  std::vector<bank::Achievement> out;
  std::set<std::string> ids;
  for (const std::string& text : texts) {
    // Each text asks for the full limit, since some results may repeat earlier ones. With a limit
    // of 3, texts that give A, B and then B, C, D yield A, B, C.
    for (bank::Achievement& a : bank::Select(bank, text, limit)) {
      if (static_cast<int64_t>(out.size()) >= limit) return out;
      if (!ids.insert(a.ID).second) continue;
      out.push_back(std::move(a));
    }
  }
  return out;
}

// ---- bankBrain ----

std::vector<bank::Achievement> bankBrain::relevant(const base::Context& ctx,
                                                   const std::vector<std::string>& texts,
                                                   int64_t limit) {
  if (!entries) return {};
  auto all = entries(ctx);
  // A bank that cannot be read only means the request goes without
  // achievements.
  if (!all) return {};
  return pick(*all, limit, texts);
}

base::Result<tasks::TailorResumeResponse> bankBrain::Tailor(const base::Context& ctx,
                                                            const profile::Profile& p,
                                                            const jobs::Job& job) {
  std::vector<bank::Achievement> chosen = relevant(ctx, {jobText(job)}, kTailorAchievements);
  if (chosen.empty()) return c->TailorResume(ctx, p, job);
  return c->TailorResumeWith(
      ctx, tasks::TailorResumeRequest{.Profile = p, .Job = job, .Achievements = std::move(chosen)});
}

base::Result<tasks::AnswerQuestionResponse> bankBrain::Answer(
    const base::Context& ctx, tasks::AnswerQuestionRequest request) {
  if (request.Achievements.empty()) {
    request.Achievements =
        relevant(ctx, questionTexts(request.Question, request.Job), kQuestionAchievements);
  }
  return c->AnswerQuestion(ctx, request);
}

base::Result<tasks::AnswerQuestionsResponse> bankBrain::AnswerQuestions(
    const base::Context& ctx, tasks::AnswerQuestionsRequest request) {
  if (!request.Achievements.empty() || !entries) return tb.AnswerQuestions(ctx, std::move(request));
  auto all = entries(ctx);
  if (!all || all->empty()) return tb.AnswerQuestions(ctx, std::move(request));
  std::vector<tasks::AnswerField> fields = request.Fields;
  std::set<std::string> shared;
  // The achievements are sent once for the whole form and each field refers to them by ID. When
  // kFormAchievements is reached the loop goes on, because a field may still use one already
  // shared: with a cap of 2, fields picking A, B and then B, C leave the second field with B only.
  for (tasks::AnswerField& f : fields) {
    for (bank::Achievement& a :
         pick(*all, kQuestionAchievements, questionTexts(f.Question, request.Job))) {
      if (shared.contains(a.ID)) {
        f.Achievements.push_back(a.ID);
      } else if (static_cast<int64_t>(request.Achievements.size()) < kFormAchievements) {
        shared.insert(a.ID);
        // The ID is copied before a is moved into the request; after the move it could be empty.
        f.Achievements.push_back(a.ID);
        request.Achievements.push_back(std::move(a));
      }
    }
  }
  request.Fields = std::move(fields);
  return tb.AnswerQuestions(ctx, std::move(request));
}

// ---- backendTasks ----

bool retryable(const base::Error& err) {
  // Only 429, 502 and 503 lead to another try. Other statuses, and errors that hold no HTTPError,
  // go straight back to the caller.
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  return he != nullptr && (he->Status == 429 || he->Status == 502 || he->Status == 503);
}

// Runs call at least once and at most backoff_.attempts times, and returns the last result
// whatever ended the loop. With first at 1 second and attempts at 4, failing calls are spaced by
// 1, 2 and 4 seconds, as long as backoff_.most allows it and the server names no later time.
template <class F>
auto backendTasks::retrying(const base::Context& ctx, F call) -> decltype(call()) {
  base::Duration wait = backoff_.first;
  for (int attempt = 1;; ++attempt) {
    auto r = call();
    if (r || attempt >= backoff_.attempts || !retryable(r.error())) return r;
    base::Duration pause = wait;
    const api::HTTPError* he = base::As<api::HTTPError>(r.error());
    if (he->RetryAt > 0) {
      base::Time now = now_ ? now_() : base::Now();
      // A RetryAt 5 seconds ahead lengthens a 1-second pause to 5; one already past gives a
      // negative time, and max keeps the usual pause.
      pause = std::max(pause, base::UnixMilli(he->RetryAt).Sub(now));
    }
    // Waiting longer than this would hold the run for one job; the caller
    // gets the answer and its bookkeeping takes over.
    if (pause > backoff_.most) return r;
    // If the sleep is cut short, the caller gets the last call's error, not one about the
    // cancelled context.
    if (!base::SleepFor(ctx, pause)) return r;
    // Doubles wait, not pause, so a long RetryAt does not stretch the later pauses.
    wait = wait * 2;
  }
}

base::Result<tasks::AnswerQuestionResponse> backendTasks::AnswerQuestion(
    const base::Context& ctx, const tasks::AnswerQuestionRequest& request) {
  // The lambda holds the request by reference and may send it several times. The reference stays
  // good because retrying finishes before this method returns.
  return retrying(ctx, [&] { return api::AnswerQuestion(*c_, ctx, request); });
}

base::Result<tasks::JobReasonsResponse> backendTasks::JobReasons(const base::Context& ctx,
                                                                 const profile::Profile& p,
                                                                 const jobs::Job& job) {
  return retrying(ctx, [&] { return api::JobReasons(*c_, ctx, p, job); });
}

base::Result<tasks::ScoreJobResponse> backendTasks::ScoreJob(const base::Context& ctx,
                                                             const profile::Profile& p,
                                                             const jobs::Job& job) {
  return retrying(ctx, [&] { return api::ScoreJob(*c_, ctx, p, job); });
}

base::Result<tasks::TailorResumeResponse> backendTasks::TailorResume(const base::Context& ctx,
                                                                     const profile::Profile& p,
                                                                     const jobs::Job& job) {
  return retrying(ctx, [&] { return api::TailorResume(*c_, ctx, p, job); });
}

base::Result<tasks::TailorResumeResponse> backendTasks::TailorResumeWith(
    const base::Context& ctx, const tasks::TailorResumeRequest& request) {
  return retrying(ctx, [&] { return api::TailorResumeWith(*c_, ctx, request); });
}

base::Result<tasks::ScoreJobResponse> backendTasks::ScoreJobWith(
    const base::Context& ctx, const tasks::ScoreJobRequest& request) {
  return retrying(ctx, [&] { return api::ScoreJobWith(*c_, ctx, request); });
}

base::Result<tasks::AnswerQuestionsResponse> backendTasks::AnswerQuestions(
    const base::Context& ctx, const tasks::AnswerQuestionsRequest& request) {
  // The return type is spelled out because TRY_ASSIGN returns an error while the last line returns
  // a plain response, and no single type could be deduced from the two. The API call is made
  // inside the lambda so that its failure reaches retrying.
  return retrying(ctx, [&]() -> base::Result<tasks::AnswerQuestionsResponse> {
    TRY_ASSIGN(auto answers, api::AnswerQuestions(*c_, ctx, request));
    return tasks::AnswerQuestionsResponse{.Answers = std::move(answers)};
  });
}

base::Result<std::vector<tasks::TriageResult>> backendTasks::TriageJobs(
    const base::Context& ctx, const tasks::TriageJobsRequest& request) {
  return retrying(ctx, [&] { return api::TriageJobs(*c_, ctx, request); });
}

}  // namespace kestrova::pipeline
