// Pasted questions, their edits and the AI's writing rounds, over a real
// store and a scripted brain.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "api/errors.h"
#include "api/failure.h"
#include "base/text.h"
#include "pipeline/manual.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/manual_answers.h"
#include "tasks/apply_context.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;

using AnswerFn = std::function<base::Result<tasks::AnswerQuestionResponse>(
    const base::Context&, const tasks::AnswerQuestionRequest&)>;

struct scriptedBrain : testing::quietBrain {
  AnswerFn fn;
  std::mutex mu;
  std::vector<std::string> asked;
  std::vector<std::string> jobs;
  base::Result<tasks::AnswerQuestionResponse> Answer(const base::Context& ctx,
                                                     tasks::AnswerQuestionRequest req) override {
    {
      std::lock_guard lock(mu);
      asked.push_back(req.Question);
      jobs.push_back(tasks::ApplyJob(ctx));
    }
    if (fn) return fn(ctx, req);
    return tasks::AnswerQuestionResponse{.Answer = "About " + req.Question, .Confidence = 0.8};
  }
  size_t calls() {
    std::lock_guard lock(mu);
    return asked.size();
  }
};

tasks::AnswerQuestionResponse said(std::string text) {
  return tasks::AnswerQuestionResponse{.Answer = std::move(text), .Confidence = 0.5};
}

// Holds the answers of the questions it is asked until released (or the
// request's context ends).
struct gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  base::Status wait(const base::Context& ctx) {
    std::unique_lock lock(mu);
    ++waiting;
    cv.notify_all();
    return base::WaitFor(ctx, lock, cv, [&] { return open; });
  }
  void waitFor(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return waiting >= n; });
  }
  void release() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

constexpr std::string_view kManualJob = "greenhouse:acme:1";
constexpr std::string_view kOther = "greenhouse:acme:2";

struct ManualAnswersTest : ::testing::Test {
  Harness h;
  std::shared_ptr<scriptedBrain> brain = std::make_shared<scriptedBrain>();
  std::unique_ptr<Service> svc;
  base::Context ctx = base::Background();
  store::Store& st() { return *h.ts.store; }

  void SetUp() override {
    Options o = h.options();
    o.Brain = brain;
    svc = h.make(std::move(o));
    ASSERT_NE(svc, nullptr);
    MustUpsert(st(), {Posting(kManualJob), Posting(kOther)});
  }
  std::vector<store::ManualAnswer> add(std::string_view text, std::string_view job = kManualJob) {
    auto r = svc->AddManualQuestions(ctx, job, text);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : std::vector<store::ManualAnswer>{};
  }
  // n questions "Question k?" numbered from `from`.
  std::string numbered(int from, int n) {
    std::string text;
    for (int i = from; i < from + n; ++i) text += "Question number " + std::to_string(i) + "?\n";
    return text;
  }
  WriteAnswersResult write(std::vector<int64_t> ids = {}) {
    auto r = svc->WriteManualAnswers(ctx, kManualJob, ids);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : WriteAnswersResult{};
  }
  store::ManualAnswer row(int64_t id) {
    auto r = store::GetManualAnswer(st(), kManualJob, id);
    EXPECT_TRUE(r.has_value());
    return r ? *r : store::ManualAnswer{};
  }
};

TEST_F(ManualAnswersTest, AddingKeepsFiftyAndSkipsKnownQuestions) {
  ASSERT_EQ(add(numbered(1, 30)).size(), 30u);
  ASSERT_EQ(add(numbered(31, 18)).size(), 48u);
  std::vector<store::ManualAnswer> list = add(numbered(49, 3));
  ASSERT_EQ(list.size(), 50u);
  EXPECT_EQ(list.back().Question, "Question number 50?");

  // Every pasted question already there: nothing added, no refusal.
  EXPECT_EQ(add("question NUMBER 3?").size(), 50u);
  auto full = svc->AddManualQuestions(ctx, kManualJob, "A brand new question?");
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error().Message(),
            "this job already has 50 questions, the most it keeps: remove some first");

  auto none = svc->AddManualQuestions(ctx, kManualJob, "Yes\nNo\n");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "no questions found: paste one question per line");
  auto missing = svc->AddManualQuestions(ctx, "greenhouse:acme:404", "Why us?");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), store::ErrNotFound)) << missing.error().Message();
}

TEST_F(ManualAnswersTest, EditsAreChecked) {
  std::vector<store::ManualAnswer> list = add("Why us?\nWhat is your desired salary?");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_FALSE(list[0].SalaryQuestion);
  EXPECT_TRUE(list[1].SalaryQuestion);
  int64_t id = list[0].ID;

  auto medium = svc->UpdateManualQuestion(ctx, kManualJob, id, "medium", 0);
  ASSERT_FALSE(medium.has_value());
  EXPECT_EQ(medium.error().Message(), R"(the kind must be "short" or "long")");
  for (int64_t bad : {int64_t(-1), int64_t(20001)}) {
    auto r = svc->UpdateManualQuestion(ctx, kManualJob, id, "short", bad);
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().Message(), "the character limit must be between 0 (none) and 20000");
  }
  auto limited = svc->UpdateManualQuestion(ctx, kManualJob, id, "short", 300);
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->MaxLength, 300);
  auto cleared = svc->UpdateManualQuestion(ctx, kManualJob, id, "long", 0);
  ASSERT_TRUE(cleared.has_value());
  EXPECT_EQ(cleared->MaxLength, 0);
  EXPECT_EQ(cleared->Kind, "long");
  auto foreign = svc->UpdateManualQuestion(ctx, kOther, id, "long", 0);
  ASSERT_FALSE(foreign.has_value());
  EXPECT_TRUE(base::Is(foreign.error(), store::ErrNotFound));

  std::string most(20000, 'a');
  auto ok = svc->SaveManualAnswer(ctx, kManualJob, id, "\r\n" + most + "  ");
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->Answer, most);
  EXPECT_EQ(ok->Source, "user");
  auto too_long = svc->SaveManualAnswer(ctx, kManualJob, id, most + "é");
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error().Message(), "the answer is too long (at most 20000 characters)");
  auto emptied = svc->SaveManualAnswer(ctx, kManualJob, id, "   ");
  ASSERT_TRUE(emptied.has_value());
  EXPECT_EQ(emptied->Answer, "");
  EXPECT_EQ(emptied->Source, "");
  auto lost = svc->SaveManualAnswer(ctx, kManualJob, 9999, "x");
  ASSERT_FALSE(lost.has_value());
  EXPECT_EQ(lost.error().Message(), "store: not found");

  ASSERT_TRUE(svc->DeleteManualQuestion(ctx, kManualJob, id).has_value());
  auto again = svc->DeleteManualQuestion(ctx, kManualJob, id);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(base::Is(again.error(), store::ErrNotFound));
}

TEST_F(ManualAnswersTest, NothingToWriteAsksNothing) {
  std::vector<store::ManualAnswer> list = add("Why us?\nWhat are your salary expectations?");
  ASSERT_TRUE(svc->SaveManualAnswer(ctx, kManualJob, list[0].ID, "Because.").has_value());
  WriteAnswersResult r = write();
  EXPECT_EQ(brain->calls(), 0u);
  EXPECT_EQ(r.Written, 0);
  EXPECT_EQ(r.Blank, 0);
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_EQ(r.Stopped, "");
  EXPECT_EQ(r.Answers.size(), 2u);
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find(R"("failed":[])"), std::string::npos) << *text;
}

TEST_F(ManualAnswersTest, ChosenIdsOnceEachForcedAndCheckedFirst) {
  std::vector<store::ManualAnswer> list = add("First question?\nSecond question?\nThird question?");
  ASSERT_TRUE(svc->SaveManualAnswer(ctx, kManualJob, list[2].ID, "Mine").has_value());
  auto unknown = svc->WriteManualAnswers(ctx, kManualJob, {list[0].ID, 777});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().Message(), "question 777: store: not found");
  EXPECT_TRUE(base::Is(unknown.error(), store::ErrNotFound));
  EXPECT_EQ(brain->calls(), 0u);

  WriteAnswersResult r = write({list[2].ID, list[2].ID, list[0].ID});
  EXPECT_EQ(r.Written, 2);
  EXPECT_EQ(brain->calls(), 2u);
  // Forced: the user's own answer is replaced.
  EXPECT_EQ(row(list[2].ID).Answer, "About Third question?");
  EXPECT_EQ(row(list[2].ID).Source, "llm");
  EXPECT_EQ(row(list[1].ID).Answer, "");
  for (const std::string& j : brain->jobs) EXPECT_EQ(j, kManualJob);
}

TEST_F(ManualAnswersTest, LongAnswersCutToTheLimit) {
  std::vector<store::ManualAnswer> list = add("Why us? (max 500 characters)");
  ASSERT_EQ(list[0].MaxLength, 500);
  std::string answer = std::string(480, 'a') + ". " + std::string(118, 'b');
  brain->fn = [&](const base::Context&, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    EXPECT_EQ(req.MaxLength, 500);
    EXPECT_EQ(req.FieldType, "textarea");
    return said("  " + answer + "  ");
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(r.Written, 1);
  EXPECT_EQ(row(list[0].ID).Answer, std::string(480, 'a') + ".");
}

TEST(TruncateToMaxLength, SentenceWordOrHard) {
  struct tc {
    std::string text;
    int64_t limit;
    std::string want;
  };
  std::string words;
  for (int i = 0; i < 120; ++i) words += "word, ";  // 720 characters, no sentence end
  std::string cut_words;
  for (int i = 0; i < 83; ++i) cut_words += (i ? ", word" : "word");
  const std::vector<tc> cases = {
      {"short enough", 500, "short enough"},
      {"anything", 0, "anything"},
      {std::string(300, 'x') + ". " + std::string(298, 'y'), 500, std::string(300, 'x') + "."},
      {words, 500, cut_words},
      {std::string(600, 'z'), 500, std::string(500, 'z')},
      {"Ééé! Ééééé", 6, "Ééé!"},
      {"ééééééé", 3, "ééé"},
  };
  for (const tc& c : cases) {
    EXPECT_EQ(truncateToMaxLength(c.text, c.limit), c.want) << c.text.substr(0, 20);
  }
}

TEST_F(ManualAnswersTest, RateLimitStopsTheRound) {
  std::vector<store::ManualAnswer> list = add(numbered(1, 6));
  gate g;
  brain->fn = [&](const base::Context& rctx, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "Question number 3?") {
      g.waitFor(2);  // the first two are running
      return base::Fail(api::NewHTTPError({.Status = 429, .Message = "slow down"}));
    }
    TRY(g.wait(rctx));
    return said("late");
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(brain->calls(), 3u);  // no question started after the stop
  EXPECT_EQ(r.Written, 0);
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_TRUE(r.Stopped.starts_with(api::kFailurePrefix)) << r.Stopped;
  EXPECT_NE(r.Stopped.find("temporary"), std::string::npos) << r.Stopped;
}

TEST_F(ManualAnswersTest, OneQuestionFailsAndTheRoundGoesOn) {
  std::vector<store::ManualAnswer> list = add(numbered(1, 5));
  brain->fn = [&](const base::Context&, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "Question number 2?") {
      return base::Fail(api::NewHTTPError({.Status = 500, .Message = "boom"}));
    }
    if (req.Question == "Question number 4?") {
      return base::Fail(api::NewTransportError(base::DeadlineExceeded));
    }
    if (req.Question == "Question number 5?") return said("   ");
    return said("ok");
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(brain->calls(), 5u);
  EXPECT_EQ(r.Stopped, "");
  EXPECT_EQ(r.Written, 3);
  EXPECT_EQ(r.Blank, 1);
  ASSERT_EQ(r.Failed.size(), 2u);
  std::sort(r.Failed.begin(), r.Failed.end(),
            [](const AnswerFailure& a, const AnswerFailure& b) { return a.ID < b.ID; });
  EXPECT_EQ(r.Failed[0].ID, list[1].ID);
  EXPECT_EQ(r.Failed[0].Question, "Question number 2?");
  EXPECT_TRUE(r.Failed[0].Error.starts_with(api::kFailurePrefix));
  EXPECT_NE(r.Failed[1].Error.find("timeout"), std::string::npos) << r.Failed[1].Error;
  store::ManualAnswer blank = row(list[4].ID);
  EXPECT_EQ(blank.Answer, "");
  EXPECT_EQ(blank.Source, "llm");
  EXPECT_TRUE(blank.NeedsReview);
}

TEST_F(ManualAnswersTest, SignInStopsWithTheBackendText) {
  add(numbered(1, 4));
  brain->fn = [&](const base::Context&, const tasks::AnswerQuestionRequest&)
      -> base::Result<tasks::AnswerQuestionResponse> {
    return base::Fail(api::NewHTTPError({.Status = 401, .Message = "sign in again"}));
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(r.Stopped, "backend error (401): sign in again");
  EXPECT_TRUE(r.Failed.empty());
  EXPECT_LE(brain->calls(), 3u);
}

TEST(StopsRound, ByStatusAndTransport) {
  EXPECT_TRUE(stopsRound(api::NewHTTPError({.Status = 503})));
  EXPECT_TRUE(stopsRound(api::NewHTTPError({.Status = 402})));
  EXPECT_FALSE(stopsRound(api::NewHTTPError({.Status = 500})));
  EXPECT_FALSE(stopsRound(api::NewHTTPError({.Status = 404})));
  EXPECT_FALSE(stopsRound(api::NewTransportError(base::DeadlineExceeded)));
  EXPECT_TRUE(stopsRound(api::NewTransportError(base::Error::New("connection reset"))));
  EXPECT_FALSE(stopsRound(base::Error::New("something else")));
  EXPECT_EQ(safeAnswerError(base::Ok()), "");
  EXPECT_EQ(safeAnswerError(base::Fail(api::NewHTTPError({.Status = 403, .Message = "no"}))),
            "backend error (403): no");
}

TEST_F(ManualAnswersTest, CancellingTheCallerKeepsWhatWasStored) {
  std::vector<store::ManualAnswer> list = add(numbered(1, 5));
  auto [round, cancel] = base::WithCancel(ctx);
  gate g;
  brain->fn = [&](const base::Context& rctx, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "Question number 1?") return said("first");
    if (req.Question == "Question number 4?") cancel();
    TRY(g.wait(rctx));
    return said("never");
  };
  auto r = svc->WriteManualAnswers(round, kManualJob, {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Stopped, "cancelled");
  EXPECT_EQ(r->Written, 1);
  EXPECT_TRUE(r->Failed.empty());
  EXPECT_EQ(row(list[0].ID).Answer, "first");
  EXPECT_LE(brain->calls(), 4u);
}

TEST_F(ManualAnswersTest, UserAnswerTypedMeanwhileIsKept) {
  std::vector<store::ManualAnswer> list = add("First question?\nSecond question?");
  brain->fn = [&](const base::Context&, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "Second question?") {
      EXPECT_TRUE(svc->SaveManualAnswer(ctx, kManualJob, list[1].ID, "typed by me").has_value());
    }
    return said("from the AI");
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(r.Written, 1);
  EXPECT_EQ(row(list[1].ID).Answer, "typed by me");
  EXPECT_EQ(row(list[1].ID).Source, "user");
  EXPECT_EQ(row(list[0].ID).Answer, "from the AI");
}

TEST_F(ManualAnswersTest, OneRoundPerJob) {
  add("First question?");
  add("Other job question?", kOther);
  gate g;
  brain->fn = [&](const base::Context& rctx, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "First question?") TRY(g.wait(rctx));
    return said("done");
  };
  std::thread first([&] { (void)write(); });
  g.waitFor(1);
  auto busy = svc->WriteManualAnswers(ctx, kManualJob, {});
  ASSERT_FALSE(busy.has_value());
  EXPECT_EQ(busy.error().Message(), "answers for this job are already being written");
  auto common = svc->DraftCommonAnswers(ctx, kManualJob);
  ASSERT_FALSE(common.has_value());
  EXPECT_EQ(common.error().Message(), "answers for this job are already being written");
  auto other = svc->WriteManualAnswers(ctx, kOther, {});
  ASSERT_TRUE(other.has_value()) << other.error().Message();
  EXPECT_EQ(other->Written, 1);
  g.release();
  first.join();
  auto after = svc->WriteManualAnswers(ctx, kManualJob, {});
  EXPECT_TRUE(after.has_value());
}

TEST_F(ManualAnswersTest, CommonQuestionsAddedAndWritten) {
  add("Why do you want to join us?");
  auto r = svc->DraftCommonAnswers(ctx, kManualJob);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  ASSERT_EQ(r->Answers.size(), 3u);
  EXPECT_EQ(r->Answers[0].Question, "Why do you want to join us?");
  EXPECT_EQ(r->Answers[1].Question, "Why are you a good fit for this role?");
  EXPECT_EQ(r->Answers[2].Question, "Is there anything else you would like us to know?");
  EXPECT_EQ(r->Answers[2].Kind, "long");
  EXPECT_EQ(r->Written, 3);

  jobs::Job gupy = Posting("gupy:acme:9");
  gupy.Source = "gupy";
  gupy.Company = "  Acme  ";
  MustUpsert(st(), {gupy});
  auto pt = svc->DraftCommonAnswers(ctx, "gupy:acme:9");
  ASSERT_TRUE(pt.has_value()) << pt.error().Message();
  ASSERT_EQ(pt->Answers.size(), 3u);
  EXPECT_EQ(pt->Answers[0].Question, "Por que você quer trabalhar na empresa Acme?");
  EXPECT_EQ(pt->Answers[1].Question, "Por que você é uma boa opção para esta vaga?");
  EXPECT_EQ(pt->Answers[2].Question, "Há algo mais que você queira nos contar?");
  EXPECT_EQ(CommonQuestions(" ")[0].Question, "Why do you want to work here?");
}

TEST_F(ManualAnswersTest, ACrashCostsOnlyItsQuestion) {
  std::vector<store::ManualAnswer> list = add("First question?\nSecond question?");
  brain->fn = [&](const base::Context&, const tasks::AnswerQuestionRequest& req)
      -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Question == "First question?") throw std::runtime_error("kaboom");
    return said("fine");
  };
  WriteAnswersResult r = write();
  EXPECT_EQ(r.Written, 1);
  ASSERT_EQ(r.Failed.size(), 1u);
  EXPECT_EQ(r.Failed[0].Error, "internal error (a crash report was saved)");
  ASSERT_EQ(h.crashes.size(), 1u);
  EXPECT_TRUE(h.crashes[0].starts_with("pipeline.answer")) << h.crashes[0];
}

}  // namespace
}  // namespace kestrova::pipeline
