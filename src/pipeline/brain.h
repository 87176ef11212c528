#pragma once
// The pipeline's one door to the backend's AI tasks.
//
// Two layers: taskBrain forwards every request to a TaskClient unchanged;
// bankBrain, around it, first picks from the user's achievement bank the
// entries that fit a tailoring or a question and sends them along (scoring
// and reasons never carry achievements). The quick score and the
// whole-form batch are optional capabilities, probed with dynamic_cast.
//
// backendTasks is the TaskClient over the backend client: it adds a short,
// bounded back-off for answers that say "try again" (429, 502, 503), so a
// busy backend does not cost a job its score; what still fails comes back
// as the client's error, unchanged.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/client.h"
#include "bank/achievement.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"
#include "tasks/answers.h"
#include "tasks/scoring.h"
#include "tasks/tailoring.h"
#include "tasks/triage.h"

namespace kestrova::pipeline {

inline const base::Error ErrNoBatchAnswers = base::Error::New("pipeline: no batch form answers");

class Brain {
 public:
  virtual ~Brain() = default;
  virtual base::Result<tasks::AnswerQuestionResponse> Answer(
      const base::Context& ctx, tasks::AnswerQuestionRequest request) = 0;
  virtual base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& ctx,
                                                             const profile::Profile& p,
                                                             const jobs::Job& job) = 0;
  virtual base::Result<tasks::ScoreJobResponse> Score(const base::Context& ctx,
                                                      const profile::Profile& p,
                                                      const jobs::Job& job) = 0;
  virtual base::Result<tasks::TailorResumeResponse> Tailor(const base::Context& ctx,
                                                           const profile::Profile& p,
                                                           const jobs::Job& job) = 0;
};

// A score without reasons, cheaper for the backend.
class QuickScorer {
 public:
  virtual ~QuickScorer() = default;
  virtual base::Result<tasks::ScoreJobResponse> ScoreQuick(const base::Context& ctx,
                                                           const profile::Profile& p,
                                                           const jobs::Job& job) = 0;
};

// Every question of a form in one request.
class FormBrain {
 public:
  virtual ~FormBrain() = default;
  virtual base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, tasks::AnswerQuestionsRequest request) = 0;
};

class TaskClient {
 public:
  virtual ~TaskClient() = default;
  virtual base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
      const base::Context& ctx, const tasks::AnswerQuestionRequest& request) = 0;
  virtual base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& ctx,
                                                             const profile::Profile& p,
                                                             const jobs::Job& job) = 0;
  virtual base::Result<tasks::ScoreJobResponse> ScoreJob(const base::Context& ctx,
                                                         const profile::Profile& p,
                                                         const jobs::Job& job) = 0;
  virtual base::Result<tasks::TailorResumeResponse> TailorResume(const base::Context& ctx,
                                                                 const profile::Profile& p,
                                                                 const jobs::Job& job) = 0;
};

class BankTaskClient : public TaskClient {
 public:
  virtual base::Result<tasks::TailorResumeResponse> TailorResumeWith(
      const base::Context& ctx, const tasks::TailorResumeRequest& request) = 0;
};

// Optional client capability.
class ScoreRequestClient {
 public:
  virtual ~ScoreRequestClient() = default;
  virtual base::Result<tasks::ScoreJobResponse> ScoreJobWith(
      const base::Context& ctx, const tasks::ScoreJobRequest& request) = 0;
};

// Optional client capability.
class BatchTaskClient {
 public:
  virtual ~BatchTaskClient() = default;
  virtual base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, const tasks::AnswerQuestionsRequest& request) = 0;
};

// The backend's triage of a batch of postings.
class Triager {
 public:
  virtual ~Triager() = default;
  virtual base::Result<std::vector<tasks::TriageResult>> TriageJobs(
      const base::Context& ctx, const tasks::TriageJobsRequest& request) = 0;
};

// The user's whole achievement bank.
using BankFunc = std::function<base::Result<std::vector<bank::Achievement>>(const base::Context&)>;

class taskBrain : public Brain, public QuickScorer, public FormBrain {
 public:
  explicit taskBrain(std::shared_ptr<TaskClient> c) : c(std::move(c)) {}
  base::Result<tasks::AnswerQuestionResponse> Answer(
      const base::Context& ctx, tasks::AnswerQuestionRequest request) override;
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& ctx,
                                                     const profile::Profile& p,
                                                     const jobs::Job& job) override;
  base::Result<tasks::ScoreJobResponse> Score(const base::Context& ctx, const profile::Profile& p,
                                              const jobs::Job& job) override;
  base::Result<tasks::TailorResumeResponse> Tailor(const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job) override;
  base::Result<tasks::ScoreJobResponse> ScoreQuick(const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job) override;
  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, tasks::AnswerQuestionsRequest request) override;

  std::shared_ptr<TaskClient> c;
};

class bankBrain : public Brain, public QuickScorer, public FormBrain {
 public:
  // entries may be empty: then nothing is ever chosen.
  bankBrain(std::shared_ptr<BankTaskClient> c, BankFunc entries)
      : tb(c), c(std::move(c)), entries(std::move(entries)) {}
  base::Result<tasks::AnswerQuestionResponse> Answer(
      const base::Context& ctx, tasks::AnswerQuestionRequest request) override;
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& ctx,
                                                     const profile::Profile& p,
                                                     const jobs::Job& job) override {
    return tb.JobReasons(ctx, p, job);
  }
  base::Result<tasks::ScoreJobResponse> Score(const base::Context& ctx, const profile::Profile& p,
                                              const jobs::Job& job) override {
    return tb.Score(ctx, p, job);
  }
  base::Result<tasks::TailorResumeResponse> Tailor(const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job) override;
  base::Result<tasks::ScoreJobResponse> ScoreQuick(const base::Context& ctx,
                                                   const profile::Profile& p,
                                                   const jobs::Job& job) override {
    return tb.ScoreQuick(ctx, p, job);
  }
  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, tasks::AnswerQuestionsRequest request) override;

  taskBrain tb;
  std::shared_ptr<BankTaskClient> c;
  BankFunc entries;

 private:
  std::vector<bank::Achievement> relevant(const base::Context& ctx,
                                          const std::vector<std::string>& texts, int64_t limit);
};

// Achievements chosen for a tailoring, one question and one form field.
inline constexpr int64_t kTailorAchievements = 8;
inline constexpr int64_t kQuestionAchievements = 4;
inline constexpr int64_t kFormAchievements = 12;

// The job's title twice, its department and its description, one a line.
std::string jobText(const jobs::Job& job);
// The question alone; with a job also the question, a line feed and the
// job text.
std::vector<std::string> questionTexts(const std::string& question,
                                       const std::optional<jobs::Job>& job);
// At most limit distinct achievements, the first text's choices first.
std::vector<bank::Achievement> pick(const std::vector<bank::Achievement>& bank, int64_t limit,
                                    const std::vector<std::string>& texts);

// How long to wait between tries of an answer that asked for another.
struct Backoff {
  int attempts = 3;                       // tries in all
  base::Duration first = 2 * base::Second;  // wait after the first try, doubled after each
  base::Duration most = 30 * base::Second;  // a longer wait is not made: the error is returned
};

// Whether an answer is worth trying again after a wait: 429, 502, 503.
bool retryable(const base::Error& err);

// The AI tasks over the backend client, with the back-off above.
class backendTasks final : public BankTaskClient,
                           public ScoreRequestClient,
                           public BatchTaskClient,
                           public Triager {
 public:
  explicit backendTasks(std::shared_ptr<api::Client> c, Backoff b = {},
                        std::function<base::Time()> now = {})
      : c_(std::move(c)), backoff_(b), now_(std::move(now)) {}

  base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
      const base::Context& ctx, const tasks::AnswerQuestionRequest& request) override;
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& ctx,
                                                     const profile::Profile& p,
                                                     const jobs::Job& job) override;
  base::Result<tasks::ScoreJobResponse> ScoreJob(const base::Context& ctx,
                                                 const profile::Profile& p,
                                                 const jobs::Job& job) override;
  base::Result<tasks::TailorResumeResponse> TailorResume(const base::Context& ctx,
                                                         const profile::Profile& p,
                                                         const jobs::Job& job) override;
  base::Result<tasks::TailorResumeResponse> TailorResumeWith(
      const base::Context& ctx, const tasks::TailorResumeRequest& request) override;
  base::Result<tasks::ScoreJobResponse> ScoreJobWith(
      const base::Context& ctx, const tasks::ScoreJobRequest& request) override;
  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context& ctx, const tasks::AnswerQuestionsRequest& request) override;
  base::Result<std::vector<tasks::TriageResult>> TriageJobs(
      const base::Context& ctx, const tasks::TriageJobsRequest& request) override;

 private:
  template <class F>
  auto retrying(const base::Context& ctx, F call) -> decltype(call());

  std::shared_ptr<api::Client> c_;
  Backoff backoff_;
  std::function<base::Time()> now_;
};

}  // namespace kestrova::pipeline
