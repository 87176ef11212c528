/*
 * Tests the waits and the bank choices from two ends. The first group runs backendTasks through a
 * real client against a scripted local server, so retries are counted as requests that arrived.
 * The second group puts bankBrain over recorders in memory and looks at the requests handed down.
 * Its bank entries carry made-up words, one word per entry, so a text decides exactly which
 * entries fit it. Each test builds its own server or recorder, so the counts start at zero.
 */
#include "pipeline/brain.h"

#include <gtest/gtest.h>

#include <mutex>

#include "api/errors.h"
#include "api/ops_testing.h"
#include "base/format.h"
#include "base/json.h"
#include "platform/testserver/server.h"

namespace kestrova::pipeline {
namespace {

using testserver::Reply;

// Nothing here contains one of the made-up bank words, so a test that wants achievements to fit
// the job has to put such words into the description itself.
jobs::Job aJob() {
  jobs::Job j;
  j.ID = "greenhouse:acme:1";
  j.Source = "greenhouse";
  j.Title = "Data Engineer";
  j.Department = "Platform";
  j.DescriptionText = "Pipelines.";
  return j;
}

// ---- the back-off over the real client, against a loopback backend ----

struct Backend {
  // The members are built in this order and each needs the one before: the client talks to fb, and
  // tasks holds the client.
  api::optest::FakeBackend fb = [] {
    auto b = api::optest::FakeBackend::Start();
    EXPECT_TRUE(b.has_value());
    return std::move(*b);
  }();
  std::shared_ptr<api::Client> client = fb.NewClient(5 * base::Second);
  // Three tries wait 5 and then 10 milliseconds, which keeps the tests quick. The 2-second ceiling
  // lies far above those waits and far below the 600 seconds a server asks for in a later test.
  backendTasks tasks{client, Backoff{.attempts = 3, .first = 5 * base::Millisecond,
                                     .most = 2 * base::Second}};
  // Counts what reached the server, so a retry shows up as one more call.
  size_t calls(std::string_view path) { return static_cast<size_t>(fb.server->Count("POST", path)); }
};

constexpr std::string_view kScore = "/v1/tasks/score_job";
const std::string kScoreBody = R"({"score":81,"reasons":["fit"],"concerns":[],"dealbreaker":false})";

// Each failing script ends with a good reply that must stay unused. One request too many would
// fetch it and turn the expected failure into a success, so both ok and requests would be wrong.
TEST(BackendTasks, RetriesBusyAnswersAndStopsAtTheOthers) {
  struct Case {
    std::string name;
    std::vector<Reply> replies;
    bool ok;
    size_t requests;
    // A failing case with 0 here must carry a decode error instead; a case that succeeds does not
    // read the field.
    int status;  // of the error, 0 when not an HTTP error
  };
  // With attempts at 3, two busy answers still leave room for a good third one, while three use up
  // the tries and the last 503 is returned.
  const std::vector<Case> cases = {
      {"429 then ok", {Reply::JSON(429, R"({"error":"slow down"})"), Reply::JSON(200, kScoreBody)},
       true, 2, 0},
      {"502 then 503 then ok",
       {Reply::Text(502, "bad gateway"), Reply::Text(503, "busy"), Reply::JSON(200, kScoreBody)},
       true, 3, 0},
      {"503 every time", {Reply::Text(503, "busy"), Reply::Text(503, "busy"),
                          Reply::Text(503, "busy"), Reply::JSON(200, kScoreBody)},
       false, 3, 503},
      {"500 is not retried", {Reply::Text(500, "boom"), Reply::JSON(200, kScoreBody)}, false, 1, 500},
      {"422 is not retried", {Reply::JSON(422, R"({"error":"bad job"})"), Reply::JSON(200, kScoreBody)},
       false, 1, 422},
      {"malformed JSON is not retried", {Reply::JSON(200, "{\"score\":"), Reply::JSON(200, kScoreBody)},
       false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case, so that neither the count nor an unused reply passes on to the
    // next.
    Backend b;
    b.fb.server->Script("POST", std::string(kScore), c.replies);
    auto r = b.tasks.ScoreJob(base::Background(), profile::New(), aJob());
    EXPECT_EQ(r.has_value(), c.ok);
    EXPECT_EQ(b.calls(kScore), c.requests);
    if (r) {
      EXPECT_EQ(r->Score, 81);
    } else if (c.status != 0) {
      // The error is searched for the HTTP error by type, and the assertion stops the test before
      // a null pointer is read.
      const api::HTTPError* he = base::As<api::HTTPError>(r.error());
      ASSERT_NE(he, nullptr) << r.error().Message();
      EXPECT_EQ(he->Status, c.status);
    } else {
      // A 200 with a broken body is no HTTP error. It must come back as a decode error after a
      // single request.
      EXPECT_NE(base::As<api::DecodeError>(r.error()), nullptr) << r.error().Message();
    }
  }
}

// The server asks for 600 seconds and the ceiling is 2, so the 429 is returned at once and the
// good second reply is never fetched.
TEST(BackendTasks, AFarRetryTimeIsNotWaitedFor) {
  Backend b;
  Reply busy = Reply::JSON(429, R"({"error":"later"})");
  busy.header.Set("Retry-After", "600");
  b.fb.server->Script("POST", std::string(kScore), {busy, Reply::JSON(200, kScoreBody)});
  base::Time start = base::Now();
  auto r = b.tasks.ScoreJob(base::Background(), profile::New(), aJob());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(b.calls(kScore), 1u);
  // Shortening the wait to the ceiling would take 2 seconds and fail here, so this tells giving up
  // from waiting less.
  EXPECT_LT(base::Now().Sub(start), 2 * base::Second);
}

TEST(BackendTasks, ACancelledWaitEndsWithTheAnswer) {
  Backend b;
  // This test needs its own back-off: the usual 5-millisecond wait would be over long before the
  // context expires at 100 milliseconds, and the second request would go out. Here the first wait
  // is a full second.
  backendTasks slow{b.client, Backoff{.attempts = 3, .first = 1 * base::Second,
                                      .most = 30 * base::Second}};
  b.fb.server->Script("POST", std::string(kScore),
                      {Reply::Text(503, "busy"), Reply::JSON(200, kScoreBody)});
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 100 * base::Millisecond);
  auto r = slow.ScoreJob(ctx, profile::New(), aJob());
  // The deadline has already ended the call; this only releases the context. Which error comes
  // back is left open, only that there is one.
  cancel();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(b.calls(kScore), 1u);
}

// backendTasks is also a ScoreRequestClient, so the quick score can send a request of its own with
// skipReasons set. The body is checked on the server's side, because an answer without reasons
// would not prove that the flag was sent.
TEST(BackendTasks, QuickScoreAsksForTheScoreAlone) {
  Backend b;
  b.fb.server->Reply("POST", std::string(kScore), Reply::JSON(200, R"({"score":55})"));
  taskBrain brain(std::make_shared<backendTasks>(b.client));
  auto r = brain.ScoreQuick(base::Background(), profile::New(), aJob());
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  EXPECT_EQ(r->Score, 55);
  EXPECT_TRUE(r->Reasons.empty());
  auto seen = b.fb.server->Log();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].body.find(R"("skipReasons":true)"), std::string::npos) << seen[0].body;
}

// ---- the two layers over a recording client ----

struct Recorder final : BankTaskClient {
  // Guards the list of call names, which note fills.
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<tasks::AnswerQuestionRequest> answers;
  std::vector<tasks::TailorResumeRequest> tailorings;
  void note(std::string c) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(c));
  }
  base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
      const base::Context&, const tasks::AnswerQuestionRequest& r) override {
    note("AnswerQuestion");
    answers.push_back(r);
    return tasks::AnswerQuestionResponse{.Answer = "yes"};
  }
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context&, const profile::Profile&,
                                                     const jobs::Job&) override {
    note("JobReasons");
    return tasks::JobReasonsResponse{};
  }
  base::Result<tasks::ScoreJobResponse> ScoreJob(const base::Context&, const profile::Profile&,
                                                 const jobs::Job&) override {
    note("ScoreJob");
    // The reason "full" marks a score that came through this method; the quick score test looks
    // for it.
    return tasks::ScoreJobResponse{.Score = 70, .Reasons = {"full"}};
  }
  base::Result<tasks::TailorResumeResponse> TailorResume(const base::Context&,
                                                         const profile::Profile&,
                                                         const jobs::Job&) override {
    // The two tailoring methods note different names, so a test can tell a plain tailoring from
    // one that carries achievements.
    note("TailorResume");
    return tasks::TailorResumeResponse{};
  }
  base::Result<tasks::TailorResumeResponse> TailorResumeWith(
      const base::Context&, const tasks::TailorResumeRequest& r) override {
    note("TailorResumeWith");
    tailorings.push_back(r);
    return tasks::TailorResumeResponse{};
  }
};

// The second base is what a dynamic_cast to BatchTaskClient finds, and what Recorder lacks.
// Recorder is final, so its behaviour is reused by forwarding to a member.
struct BatchRecorder final : BankTaskClient, BatchTaskClient {
  Recorder inner;
  // Whole requests in the order they were sent, one for each part of a form.
  std::vector<tasks::AnswerQuestionsRequest> batches;
  base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
      const base::Context& c, const tasks::AnswerQuestionRequest& r) override {
    return inner.AnswerQuestion(c, r);
  }
  base::Result<tasks::JobReasonsResponse> JobReasons(const base::Context& c,
                                                     const profile::Profile& p,
                                                     const jobs::Job& j) override {
    return inner.JobReasons(c, p, j);
  }
  base::Result<tasks::ScoreJobResponse> ScoreJob(const base::Context& c, const profile::Profile& p,
                                                 const jobs::Job& j) override {
    return inner.ScoreJob(c, p, j);
  }
  base::Result<tasks::TailorResumeResponse> TailorResume(const base::Context& c,
                                                         const profile::Profile& p,
                                                         const jobs::Job& j) override {
    return inner.TailorResume(c, p, j);
  }
  base::Result<tasks::TailorResumeResponse> TailorResumeWith(
      const base::Context& c, const tasks::TailorResumeRequest& r) override {
    return inner.TailorResumeWith(c, r);
  }
  base::Result<tasks::AnswerQuestionsResponse> AnswerQuestions(
      const base::Context&, const tasks::AnswerQuestionsRequest& r) override {
    batches.push_back(r);
    return tasks::AnswerQuestionsResponse{};
  }
};

// An achievement that fits exactly the questions naming its word.
bank::Achievement entry(int i) {
  // The fixed width and the closing letter keep one word from being part of another: w001z is not
  // inside w012z, as w1 would be inside w12.
  std::string word = base::Sprintf("w%03dz", i);
  bank::Achievement a;
  a.ID = "a" + std::to_string(i);
  a.Title = word + " " + word;
  a.Skills = {word};
  return a;
}
// Must keep the same format as entry, or no question would fit its achievement any more.
std::string word(int i) { return base::Sprintf("w%03dz", i); }

// The function keeps its own copy of the bank. The counter is a plain pointer, so the int must
// outlive the brain; it shows whether the bank was read at all.
BankFunc bankOf(std::vector<bank::Achievement> all, int* calls = nullptr) {
  return [all, calls](const base::Context&) -> base::Result<std::vector<bank::Achievement>> {
    if (calls != nullptr) ++*calls;
    return all;
  };
}

// Having no achievements is not an error. In all three cases both requests succeed, and the
// tailoring goes through TailorResume, not TailorResumeWith.
TEST(BankBrain, WithoutUsableAchievementsTailoringIsPlain) {
  const std::vector<std::pair<std::string, BankFunc>> banks = {
      {"no bank function", BankFunc{}},
      {"empty bank", bankOf({})},
      {"failing bank",
       [](const base::Context&) -> base::Result<std::vector<bank::Achievement>> {
         // This error must not reach the caller: a bank that can't be read counts as one with
         // nothing to offer.
         return base::Fail(base::Error::New("disk gone"));
       }},
  };
  for (const auto& [name, fn] : banks) {
    SCOPED_TRACE(name);
    auto rec = std::make_shared<Recorder>();
    bankBrain brain(rec, fn);
    ASSERT_TRUE(brain.Tailor(base::Background(), profile::New(), aJob()).has_value());
    ASSERT_TRUE(brain.Answer(base::Background(), {.Question = "Why us?"}).has_value());
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"TailorResume", "AnswerQuestion"}));
    EXPECT_TRUE(rec->answers.at(0).Achievements.empty());
  }
}

// Ten of the eleven entries fit the description, two more than kTailorAchievements allows. The
// test fixes the number and that a50 is left out, not which eight are taken.
TEST(BankBrain, TailoringCarriesAtMostEightFittingAchievements) {
  std::vector<bank::Achievement> all;
  std::string description;
  for (int i = 0; i < 10; ++i) {
    all.push_back(entry(i));
    description += word(i) + " ";
  }
  all.push_back(entry(50));  // fits nothing in the job
  auto rec = std::make_shared<Recorder>();
  bankBrain brain(rec, bankOf(all));
  jobs::Job j = aJob();
  j.DescriptionText = description;
  ASSERT_TRUE(brain.Tailor(base::Background(), profile::New(), j).has_value());
  ASSERT_EQ(rec->tailorings.size(), 1u);
  EXPECT_EQ(rec->tailorings[0].Achievements.size(), 8u);
  for (const auto& a : rec->tailorings[0].Achievements) EXPECT_NE(a.ID, "a50");
}

// The question names w001z and would fit a1, yet the request already brings a7. That one is kept
// alone and the bank is not even read.
TEST(BankBrain, AQuestionWithAchievementsGoesUnchanged) {
  int bank_calls = 0;
  auto rec = std::make_shared<Recorder>();
  bankBrain brain(rec, bankOf({entry(1)}, &bank_calls));
  tasks::AnswerQuestionRequest req{.Question = word(1), .Achievements = {entry(7)}};
  ASSERT_TRUE(brain.Answer(base::Background(), req).has_value());
  EXPECT_EQ(bank_calls, 0);
  ASSERT_EQ(rec->answers.size(), 1u);
  ASSERT_EQ(rec->answers[0].Achievements.size(), 1u);
  EXPECT_EQ(rec->answers[0].Achievements[0].ID, "a7");

  // The same word without achievements of its own: now the bank is read once and a1 is added. The
  // recorder still holds the first request, hence index 1.
  ASSERT_TRUE(brain.Answer(base::Background(), {.Question = "About " + word(1)}).has_value());
  EXPECT_EQ(bank_calls, 1);
  ASSERT_EQ(rec->answers.at(1).Achievements.size(), 1u);
  EXPECT_EQ(rec->answers[1].Achievements[0].ID, "a1");
}

// Thirty questions with four fitting entries each make 120 candidates for a share of twelve.
TEST(BankBrain, AFormShareNeverExceedsTwelve) {
  std::vector<bank::Achievement> all;
  tasks::AnswerQuestionsRequest req;
  for (int f = 0; f < 30; ++f) {
    std::string q;
    for (int k = 0; k < 4; ++k) {
      all.push_back(entry(f * 4 + k));
      q += word(f * 4 + k) + " ";
    }
    req.Fields.push_back({.ID = "f" + std::to_string(f), .Question = q});
  }
  auto rec = std::make_shared<BatchRecorder>();
  bankBrain brain(rec, bankOf(all));
  tasks::AnswerQuestionsRequest original = req;
  ASSERT_TRUE(brain.AnswerQuestions(base::Background(), req).has_value());
  // Thirty fields go in two parts, each with the whole share.
  ASSERT_EQ(rec->batches.size(), 2u);
  std::vector<tasks::AnswerField> fields;
  for (const auto& sent : rec->batches) {
    EXPECT_EQ(sent.Achievements.size(), 12u);
    // The parts are joined in sending order, so the check by index also needs the fields to keep
    // the order of the form.
    fields.insert(fields.end(), sent.Fields.begin(), sent.Fields.end());
  }
  ASSERT_EQ(fields.size(), 30u);
  for (int f = 0; f < 30; ++f) {
    // Fields 0, 1 and 2 take four each, which uses up the twelve, and the rest get none. The share
    // is spent once over the whole form, not anew for each part.
    EXPECT_EQ(fields[f].Achievements.size(), f < 3 ? 4u : 0u) << f;
  }
  EXPECT_TRUE(original.Fields[0].Achievements.empty());
}

// Both fields fit a1 and the second also fits a2. The request holds the two entries once, and the
// fields refer to them by ID, so three references need only two entries.
TEST(BankBrain, AnAchievementSharedByFieldsIsSentOnce) {
  auto rec = std::make_shared<BatchRecorder>();
  bankBrain brain(rec, bankOf({entry(1), entry(2)}));
  tasks::AnswerQuestionsRequest req;
  req.Fields = {{.ID = "x", .Question = word(1)}, {.ID = "y", .Question = word(1) + " " + word(2)}};
  ASSERT_TRUE(brain.AnswerQuestions(base::Background(), req).has_value());
  const auto& sent = rec->batches.at(0);
  ASSERT_EQ(sent.Achievements.size(), 2u);
  EXPECT_EQ(sent.Fields[0].Achievements, (std::vector<std::string>{"a1"}));
  EXPECT_EQ(sent.Fields[1].Achievements.size(), 2u);
}

// As with a single question, achievements given by the caller switch the choice off: the bank is
// not read, and field x names none although its word fits a1.
TEST(BankBrain, AFormWithAchievementsOrWithoutBatchSupport) {
  auto rec = std::make_shared<BatchRecorder>();
  int bank_calls = 0;
  bankBrain brain(rec, bankOf({entry(1)}, &bank_calls));
  tasks::AnswerQuestionsRequest req;
  req.Achievements = {entry(9)};
  req.Fields = {{.ID = "x", .Question = word(1)}};
  ASSERT_TRUE(brain.AnswerQuestions(base::Background(), req).has_value());
  EXPECT_EQ(bank_calls, 0);
  EXPECT_TRUE(rec->batches.at(0).Fields[0].Achievements.empty());

  // Recorder has no batch support, so the form fails with the named error and is not split into
  // single questions.
  bankBrain plain(std::make_shared<Recorder>(), bankOf({entry(1)}));
  auto r = plain.AnswerQuestions(base::Background(), req);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrNoBatchAnswers));
}

// Recorder can't take a score request, so the quick score falls back to one ScoreJob call and its
// reasons are passed on, not removed.
TEST(BankBrain, QuickScoreWithoutScoreRequestsIsAFullScore) {
  auto rec = std::make_shared<Recorder>();
  bankBrain brain(rec, bankOf({entry(1)}));
  auto r = brain.ScoreQuick(base::Background(), profile::New(), aJob());
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Reasons, (std::vector<std::string>{"full"}));
  EXPECT_EQ(rec->calls, (std::vector<std::string>{"ScoreJob"}));
}

TEST(BankBrain, JobTextCountsTheTitleTwice) {
  jobs::Job j = aJob();
  j.DescriptionText.clear();
  // The empty description still leaves the line feed after the department.
  EXPECT_EQ(jobText(j), "Data Engineer\nData Engineer\nPlatform\n");
  EXPECT_EQ(questionTexts("Q", j), (std::vector<std::string>{"Q", "Q\n" + jobText(j)}));
  EXPECT_EQ(questionTexts("Q", std::nullopt), (std::vector<std::string>{"Q"}));
}

}  // namespace
}  // namespace kestrova::pipeline
