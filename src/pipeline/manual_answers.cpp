// The questions of a job's form and their written answers: pasted questions
// kept per job, edited by the user, and answered by the AI in rounds of at
// most three questions at a time.
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "api/errors.h"
#include "api/failure.h"
#include "apply/answers/scopes.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/manual.h"
#include "pipeline/questions.h"
#include "pipeline/service.h"
#include "store/tailored.h"
#include "tasks/apply_context.h"

namespace kestrova::pipeline {
namespace {

// The jobs whose answers a round is writing, per service.
struct answeringKey {
  const Service* s;
  std::string jobID;
  auto operator<=>(const answeringKey&) const = default;
};
std::mutex answeringMu;
std::set<answeringKey>& answeringJobs() {
  static auto* s = new std::set<answeringKey>();
  return *s;
}

void decorate(store::ManualAnswer& a) { a.SalaryQuestion = salaryQuestion(a.Question); }

bool unanswered(const store::ManualAnswer& a) { return a.Answer.empty() && a.Source.empty(); }

bool portugueseSource(std::string_view source) {
  return source == "gupy" || source == "inhire" || source == "quickin" || source == "solides" ||
         source == "recrutei";
}

}  // namespace

bool salaryQuestion(std::string_view label) {
  apply::described d = apply::Describe("text", label);
  return d.Intent == "salary" || d.Intent == "current_salary";
}

const base::Error& errAnswersBusy() {
  static const base::Error err = i18n::E("answers for this job are already being written",
                                         "as respostas desta vaga já estão sendo escritas");
  return err;
}

std::vector<store::ManualQuestion> CommonQuestions(std::string_view company) {
  std::string name = base::TrimSpace(company);
  std::string first = name.empty() ? "Why do you want to work here?"
                                   : "Why do you want to work at " + name + "?";
  std::string kind(store::ManualKindLong);
  return {{first, kind, 0},
          {"Why are you a good fit for this role?", kind, 0},
          {"Is there anything else you would like us to know?", kind, 0}};
}

std::vector<store::ManualQuestion> commonQuestionsForJob(const jobs::Job& job) {
  if (!portugueseSource(job.Source)) return CommonQuestions(job.Company);
  std::string name = base::TrimSpace(job.Company);
  std::string first = name.empty() ? "Por que você quer trabalhar aqui?"
                                   : "Por que você quer trabalhar na empresa " + name + "?";
  std::string kind(store::ManualKindLong);
  return {{first, kind, 0},
          {"Por que você é uma boa opção para esta vaga?", kind, 0},
          {"Há algo mais que você queira nos contar?", kind, 0}};
}

bool stopsRound(const base::Error& err) {
  if (const api::HTTPError* he = base::As<api::HTTPError>(err)) {
    int s = he->Status;
    return s == 401 || s == 402 || s == 403 || s == 429 || s == 503;
  }
  if (const api::TransportError* te = base::As<api::TransportError>(err)) {
    return te->Kind != "timed out";
  }
  return false;
}

std::string safeAnswerError(const base::Status& st) {
  if (st) return "";
  const base::Error& err = st.error();
  if (const api::HTTPError* he = base::As<api::HTTPError>(err)) {
    if (he->Status == 401 || he->Status == 402 || he->Status == 403) return err.Message();
  }
  return api::PublicFailure(err, "").Error();
}

std::vector<store::ManualAnswer> Service::decorated(std::vector<store::ManualAnswer> list) {
  for (store::ManualAnswer& a : list) decorate(a);
  return list;
}

base::Result<std::vector<store::ManualAnswer>> Service::manualAnswers(std::string_view job_id) {
  TRY_ASSIGN(auto list, store::ManualAnswers(*o_.Store, job_id));
  return decorated(std::move(list));
}

base::Result<std::vector<store::ManualAnswer>> Service::ManualAnswers(const base::Context&,
                                                                      std::string_view job_id) {
  TRY(store::Job(*o_.Store, job_id));
  return manualAnswers(job_id);
}

base::Result<std::vector<store::ManualAnswer>> Service::addQuestions(
    std::string_view job_id, std::vector<store::ManualQuestion> questions) {
  store::Store& st = *o_.Store;
  TRY(store::Job(st, job_id));
  TRY_ASSIGN(auto current, store::ManualAnswers(st, job_id));
  std::set<std::string> keys;
  for (const store::ManualAnswer& a : current) keys.insert(store::QuestionKey(a.Question));
  std::vector<store::ManualQuestion> fresh;
  for (store::ManualQuestion& q : questions) {
    if (keys.insert(store::QuestionKey(q.Question)).second) fresh.push_back(std::move(q));
  }
  size_t room = current.size() >= kMaxManualQuestions ? 0 : kMaxManualQuestions - current.size();
  if (fresh.size() > room) {
    if (room == 0) {
      return base::Fail(
          i18n::Errorf("this job already has %d questions, the most it keeps: remove some first",
                       "esta vaga já tem %d perguntas, o máximo: remova algumas primeiro",
                       static_cast<int64_t>(kMaxManualQuestions)));
    }
    fresh.resize(room);
  }
  if (!fresh.empty()) TRY(store::AddManualQuestions(st, job_id, fresh, now()));
  return manualAnswers(job_id);
}

base::Result<std::vector<store::ManualAnswer>> Service::AddManualQuestions(
    const base::Context&, std::string_view job_id, std::string_view text) {
  std::vector<store::ManualQuestion> questions = SplitQuestions(text);
  if (questions.empty()) {
    return base::Fail(i18n::E("no questions found: paste one question per line",
                              "nenhuma pergunta encontrada: cole uma pergunta por linha"));
  }
  return addQuestions(job_id, std::move(questions));
}

base::Result<store::ManualAnswer> Service::UpdateManualQuestion(const base::Context&,
                                                                std::string_view job_id,
                                                                int64_t id, std::string_view kind,
                                                                int64_t max_length) {
  if (kind != store::ManualKindShort && kind != store::ManualKindLong) {
    return base::Fail(base::Errorf("the kind must be %q or %q", store::ManualKindShort,
                                   store::ManualKindLong));
  }
  if (max_length < 0 || max_length > kMaxAnswerLimit) {
    return base::Fail(i18n::Errorf("the character limit must be between 0 (none) and %d",
                                   "o limite de caracteres precisa estar entre 0 (sem limite) e %d",
                                   kMaxAnswerLimit));
  }
  store::Store& st = *o_.Store;
  TRY(store::UpdateManualQuestion(st, job_id, id, kind, max_length, now()));
  TRY_ASSIGN(store::ManualAnswer a, store::GetManualAnswer(st, job_id, id));
  decorate(a);
  return a;
}

base::Result<store::ManualAnswer> Service::SaveManualAnswer(const base::Context&,
                                                            std::string_view job_id, int64_t id,
                                                            std::string_view answer) {
  std::string text = base::TrimSpace(base::ReplaceAll(answer, "\r\n", "\n"));
  if (static_cast<int64_t>(base::RuneCount(text)) > kMaxManualAnswer) {
    return base::Fail(i18n::Errorf("the answer is too long (at most %d characters)",
                                   "a resposta é longa demais (no máximo %d caracteres)",
                                   kMaxManualAnswer));
  }
  store::ManualAnswer a;
  a.Answer = text;
  // An emptied answer leaves the question unanswered again.
  a.Source = text.empty() ? "" : std::string(store::ManualSourceUser);
  store::Store& st = *o_.Store;
  TRY_ASSIGN(bool changed, store::SaveManualAnswer(st, job_id, id, a, false, now()));
  if (!changed) return base::Fail(store::ErrNotFound);
  TRY_ASSIGN(store::ManualAnswer saved, store::GetManualAnswer(st, job_id, id));
  decorate(saved);
  return saved;
}

base::Status Service::DeleteManualQuestion(const base::Context&, std::string_view job_id,
                                           int64_t id) {
  return store::DeleteManualQuestion(*o_.Store, job_id, id);
}

base::Result<WriteAnswersResult> Service::WriteManualAnswers(const base::Context& ctx,
                                                             std::string_view job_id,
                                                             const std::vector<int64_t>& ids) {
  TRY_ASSIGN(auto list, ManualAnswers(ctx, job_id));
  std::vector<store::ManualAnswer> chosen;
  if (ids.empty()) {
    for (const store::ManualAnswer& a : list) {
      if (unanswered(a)) chosen.push_back(a);
    }
    return writeAnswers(ctx, job_id, std::move(chosen), false);
  }
  std::set<int64_t> seen;
  for (int64_t id : ids) {
    if (!seen.insert(id).second) continue;
    auto it = std::find_if(list.begin(), list.end(),
                           [id](const store::ManualAnswer& a) { return a.ID == id; });
    if (it == list.end()) return base::Fail(base::Errorf("question %d: %w", id, store::ErrNotFound));
    chosen.push_back(*it);
  }
  return writeAnswers(ctx, job_id, std::move(chosen), true);
}

base::Result<WriteAnswersResult> Service::DraftCommonAnswers(const base::Context& ctx,
                                                             std::string_view job_id) {
  store::Store& st = *o_.Store;
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  TRY_ASSIGN(auto list, manualAnswers(job_id));
  const auto& patterns = commonQuestionPatterns();
  std::vector<store::ManualQuestion> common = commonQuestionsForJob(rec.Job);
  std::vector<store::ManualQuestion> missing;
  for (size_t i = 0; i < common.size(); ++i) {
    bool present = std::any_of(list.begin(), list.end(), [&](const store::ManualAnswer& a) {
      return patterns[i].Match(a.Question);
    });
    if (!present) missing.push_back(common[i]);
  }
  if (!missing.empty()) {
    TRY_ASSIGN(list, addQuestions(job_id, std::move(missing)));
  }
  std::vector<store::ManualAnswer> chosen;
  for (const store::ManualAnswer& a : list) {
    if (!unanswered(a)) continue;
    if (std::any_of(patterns.begin(), patterns.end(),
                    [&](const base::Regex& p) { return p.Match(a.Question); })) {
      chosen.push_back(a);
    }
  }
  return writeAnswers(ctx, job_id, std::move(chosen), false);
}

base::Result<WriteAnswersResult> Service::writeAnswers(const base::Context& ctx,
                                                       std::string_view job_id,
                                                       std::vector<store::ManualAnswer> questions,
                                                       bool force) {
  // Salary figures are the user's to give, never the AI's.
  std::erase_if(questions, [](const store::ManualAnswer& a) { return a.SalaryQuestion; });
  WriteAnswersResult result;
  if (!questions.empty()) {
    answeringKey key{this, std::string(job_id)};
    {
      std::lock_guard lock(answeringMu);
      if (!answeringJobs().insert(key).second) return base::Fail(errAnswersBusy());
    }
    struct release {
      answeringKey key;
      ~release() {
        std::lock_guard lock(answeringMu);
        answeringJobs().erase(key);
      }
    } held{key};
    TRY(answerAll(ctx, job_id, questions, force, result));
    TRY_ASSIGN(result.Answers, manualAnswers(job_id));
    return result;
  }
  TRY_ASSIGN(result.Answers, manualAnswers(job_id));
  return result;
}

base::Status Service::answerAll(const base::Context& ctx, std::string_view job_id,
                                const std::vector<store::ManualAnswer>& questions, bool force,
                                WriteAnswersResult& result) {
  store::Store& st = *o_.Store;
  TRY_ASSIGN(store::JobRecord rec, store::Job(st, job_id));
  if (!o_.Profiles) return base::Fail(base::Error::New("pipeline: no profile source"));
  TRY_ASSIGN(profile::Profile prof, o_.Profiles(ctx));
  TRY_ASSIGN(std::optional<store::Tailored> tailored, store::GetTailored(st, job_id));

  auto [round, cancel] = base::WithCancel(tasks::WithApplyJob(ctx, job_id));
  std::mutex mu;  // the result, the stop reason and the slots
  std::condition_variable freed;
  int busy = 0;
  auto stop = [&](std::string reason) {  // mu held
    if (result.Stopped.empty()) result.Stopped = std::move(reason);
    cancel();
  };

  auto one = [&](const store::ManualAnswer& q) {
    tasks::AnswerQuestionRequest req;
    req.Profile = prof;
    req.Job = rec.Job;
    if (tailored) req.Resume = tailored->Resume;
    req.Question = q.Question;
    req.FieldType = q.Kind == store::ManualKindLong ? "textarea" : "text";
    req.MaxLength = q.MaxLength;
    base::Result<tasks::AnswerQuestionResponse> got = Answer(round, std::move(req));
    std::lock_guard lock(mu);
    if (!got) {
      const base::Error& err = got.error();
      if (round.Done() && base::As<api::HTTPError>(err) == nullptr) {
        // Cut off by the round's end: not a failure of this question.
        stop("cancelled");
      } else if (stopsRound(err)) {
        stop(safeAnswerError(base::Fail(err)));
      } else {
        result.Failed.push_back({q.ID, q.Question, safeAnswerError(base::Fail(err))});
      }
      return;
    }
    std::string answer = base::TrimSpace(got->Answer);
    if (q.MaxLength > 0 && static_cast<int64_t>(base::RuneCount(answer)) > q.MaxLength) {
      answer = truncateToMaxLength(answer, q.MaxLength);
    }
    store::ManualAnswer a;
    a.Answer = answer;
    a.Source = std::string(store::ManualSourceLLM);
    a.NeedsReview = got->NeedsReview || answer.empty();
    a.Confidence = got->Confidence;
    // An unforced round never overwrites what the user typed meanwhile.
    base::Result<bool> changed = store::SaveManualAnswer(st, job_id, q.ID, a, !force, now());
    if (!changed) {
      result.Failed.push_back({q.ID, q.Question, changed.error().Message()});
    } else if (*changed) {
      ++result.Written;
      if (answer.empty()) ++result.Blank;
    }
  };

  std::vector<std::thread> threads;
  for (const store::ManualAnswer& q : questions) {
    {
      std::unique_lock lock(mu);
      if (!base::WaitFor(round, lock, freed, [&] { return busy < kAnswerSlots; })) break;
      if (round.Done()) break;
      ++busy;
    }
    threads.emplace_back([&, q] {
      try {
        one(q);
      } catch (...) {
        if (o_.Report) o_.Report("pipeline.answer", panicText(std::current_exception()), "");
        std::lock_guard lock(mu);
        result.Failed.push_back({q.ID, q.Question,
                                 std::string(i18n::T("internal error (a crash report was saved)",
                                                     "erro interno (um relatório de erro foi salvo)"))});
      }
      std::lock_guard lock(mu);
      --busy;
      freed.notify_all();
    });
  }
  for (std::thread& t : threads) t.join();
  cancel();
  return base::Ok();
}

}  // namespace kestrova::pipeline
