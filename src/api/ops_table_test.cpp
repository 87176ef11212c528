// Every backend operation against the loopback fake backend: what the
// server receives (method, path, query, headers, body) and the deadline the
// request carried, and what the operation makes of the answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/client.h"
#include "api/errors.h"
#include "api/ops_account.h"
#include "api/ops_boards.h"
#include "api/ops_feedback.h"
#include "api/ops_form.h"
#include "api/ops_mail.h"
#include "api/ops_suggest.h"
#include "api/ops_tasks.h"
#include "api/ops_testing.h"
#include "api/profile_copy.h"
#include "base/json.h"
#include "i18n/i18n.h"
#include "tasks/apply_context.h"

namespace kestrova::api {
namespace {

using testserver::Reply;

// Checks backend operations from a table: an entry holds the call to make, the reply the fake
// server gives, and the request and deadline expected for it. Cases builds the table, and the
// parameterised test at the end walks through it with one server and one client, once per client
// timeout. For each entry it clears the logs, installs the reply, makes the call and compares the
// single request that arrived. Expected turns the deadline rule chosen here into a duration: the
// client's own timeout, the longer of that and a least value, or a fixed value whatever the client
// uses.
enum class Deadline { kClient, kAtLeast, kFixed };

// One row of the table. Fields left out of the designated initialisers keep their defaults: no
// query, no body, no extra headers, the client's own timeout and no apply headers. The
// initialisers must follow the order of declaration, so moving a field here means reordering the
// rows too.
struct OpCase {
  std::string name;
  // Makes the call and checks what it returned.
  std::function<base::Status(const Client&, const base::Context&)> call;
  // Compared exactly, so a change from PUT to PATCH, for instance, fails the row.
  std::string method;
  std::string path;   // as on the wire, still escaped
  std::string query;  // as on the wire; "" for none
  // Exact body expected; "" for a request without a body.
  std::string body;
  // Checks of a body too large to spell out (used when `body` is "").
  std::function<void(const base::json::Value&)> body_check;
  // Given for any request during this row, whatever its path, so a wrong path shows up in the
  // comparison and not as a 404.
  Reply reply;
  // Extra headers expected; an empty value means the header must be absent.
  std::map<std::string, std::string> headers;
  Deadline deadline = Deadline::kClient;
  // Read for kAtLeast and kFixed; under kClient it is ignored and stays zero.
  base::Duration seconds{};
  bool form = false;  // carries the apply headers
};

// A small profile with a name that the body checks can find again under profile.basics.name.
profile::Profile Ana() {
  profile::Profile p;
  p.Basics.Name = "Ana";
  p.Skills = {"Go"};
  return p;
}

// The ID equals the job put into the context by the test below, but the two travel separately:
// this one in the body, the other in the X-Apply-Job header.
jobs::Job Posting() {
  jobs::Job j;
  j.ID = "greenhouse:acme:1";
  j.Title = "Data Engineer";
  return j;
}

// Text that does not parse is printed with the error, so the failing body can be read in the test
// output.
base::json::Value Parse(const std::string& text) {
  base::json::Value v;
  base::Status st = base::json::Unmarshal(text, v);
  EXPECT_TRUE(st) << st.error().Message() << "\n" << text;
  return v;
}

// Builds the table anew on each call. The call lambdas return a Status, and GoogleTest's ASSERT
// macros need a function returning void, so they use EXPECT and guard any element access with an
// if. The body_check lambdas return void and may use ASSERT.
std::vector<OpCase> Cases() {
  using base::json::Value;
  const auto s = base::Second;
  std::vector<OpCase> cases;

  // ---- AI tasks ----
  cases.push_back(OpCase{
      .name = "ExtractProfile",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        // The reply also has a field "other" that the result does not know; it must not make the
        // call fail. The body is compared whole, which shows that no language is sent even though
        // the interface is in Portuguese.
        TRY_ASSIGN(auto got, ExtractProfile(c, ctx, "resume", "Ana, engineer"));
        EXPECT_EQ(got.Profile.Basics.Name, "Ana");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/extract_profile",
      .body = R"({"source":"resume","text":"Ana, engineer"})",
      .reply = Reply::JSON(200, R"({"profile":{"basics":{"name":"Ana"}},"other":1})")});
  // The call passes no language, so the "pt-BR" in the body comes from the interface language set
  // in SetUp.
  cases.push_back(OpCase{
      .name = "ReviewProfile",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto gaps, ReviewProfile(c, ctx, Ana()));
        EXPECT_EQ(gaps.size(), 1u);
        // EXPECT_EQ above does not stop the lambda, so an empty list must be caught here before it
        // is indexed.
        if (!gaps.empty()) {
          EXPECT_EQ(gaps[0].Field, "skills");
        }
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/review_profile",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["profile"]["basics"]["name"], "Ana");
        EXPECT_EQ(b["language"], "pt-BR");
      },
      .reply = Reply::JSON(200, R"({"gaps":[{"id":"g1","field":"skills","issue":"few"}]})")});
  // All four answer fields are given values that differ from an empty result, so a field that was
  // not decoded would be noticed. The short form of the call does not ask to skip reasons, and
  // then the key is absent and not sent as false.
  cases.push_back(OpCase{
      .name = "ScoreJob",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, ScoreJob(c, ctx, Ana(), Posting()));
        EXPECT_EQ(got.Score, 82);
        EXPECT_EQ(got.Reasons, std::vector<std::string>{"fits"});
        EXPECT_EQ(got.Concerns, std::vector<std::string>{"far"});
        EXPECT_TRUE(got.Dealbreaker);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/score_job",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["job"]["title"], "Data Engineer");
        EXPECT_FALSE(b.contains("skipReasons"));
        EXPECT_EQ(b["language"], "pt-BR");
      },
      .reply = Reply::JSON(
          200, R"({"score":82,"reasons":["fits"],"concerns":["far"],"dealbreaker":true})")});
  // The request names "en" while the interface is "pt-BR", so the check would fail if the
  // interface language overwrote the caller's. The reply holds a score alone, which is enough for
  // decoding to succeed.
  cases.push_back(OpCase{
      .name = "ScoreJobWith keeps the caller's language",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::ScoreJobRequest req{
            .Profile = Ana(), .Job = Posting(), .SkipReasons = true, .Language = "en"};
        TRY_ASSIGN(auto got, ScoreJobWith(c, ctx, req));
        EXPECT_EQ(got.Score, 40);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/score_job",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["skipReasons"], true);
        EXPECT_EQ(b["language"], "en");
      },
      .reply = Reply::JSON(200, R"({"score":40})")});
  // Same endpoint with Language left empty: now the interface language is filled in. Together with
  // the row above this fixes the rule that the caller's choice wins and the default steps in for
  // an empty one.
  cases.push_back(OpCase{
      .name = "ScoreJobWith fills an empty language",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY(ScoreJobWith(c, ctx, tasks::ScoreJobRequest{.Profile = Ana(), .Job = Posting()}));
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/score_job",
      .body_check = [](const Value& b) { EXPECT_EQ(b["language"], "pt-BR"); },
      .reply = Reply::JSON(200, R"({"score":1})")});
  // The reply has no score here, just the two lists; different letters show that reasons and
  // concerns are not swapped.
  cases.push_back(OpCase{
      .name = "JobReasons",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, JobReasons(c, ctx, Ana(), Posting()));
        EXPECT_EQ(got.Reasons, std::vector<std::string>{"a"});
        EXPECT_EQ(got.Concerns, std::vector<std::string>{"b"});
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/job_reasons",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["profile"]["basics"]["name"], "Ana");
        EXPECT_EQ(b["job"]["id"], "greenhouse:acme:1");
        EXPECT_EQ(b["language"], "pt-BR");
      },
      .reply = Reply::JSON(200, R"({"reasons":["a"],"concerns":["b"]})")});
  // The interface language is left out of the body on purpose of the check: this task takes none
  // by default, unlike scoring. At least 360 s are allowed, so a client timeout of 90 s is raised
  // to 360 s, while one of 600 s stays at 600 s.
  cases.push_back(OpCase{
      .name = "TailorResume",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, TailorResume(c, ctx, Ana(), Posting()));
        EXPECT_EQ(got.Resume.Name, "Ana");
        EXPECT_EQ(got.CoverLetter, "Dear team");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/tailor_resume",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["profile"]["basics"]["name"], "Ana");
        EXPECT_EQ(b["job"]["title"], "Data Engineer");
        EXPECT_FALSE(b.contains("achievements"));
        EXPECT_FALSE(b.contains("translation"));
        EXPECT_FALSE(b.contains("language"));
      },
      .reply = Reply::JSON(200, R"({"resume":{"name":"Ana"},"coverLetter":"Dear team"})"),
      .deadline = Deadline::kAtLeast, .seconds = 360 * s});
  // With one achievement the list appears in the body, where the row above expects the key to be
  // absent for an empty list. The reply has no resume, and the call still succeeds.
  cases.push_back(OpCase{
      .name = "TailorResumeWith",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::TailorResumeRequest req{.Profile = Ana(), .Job = Posting()};
        req.Achievements.emplace_back();
        req.Achievements.back().ID = "a1";
        req.Achievements.back().Title = "Cut costs";
        TRY_ASSIGN(auto got, TailorResumeWith(c, ctx, req));
        EXPECT_EQ(got.CoverLetter, "x");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/tailor_resume",
      .body_check = [](const Value& b) {
        // Fatal, so that the element below is not looked up in a missing list. It leaves this
        // lambda only; the header and deadline checks of the row still run.
        ASSERT_TRUE(b.contains("achievements"));
        EXPECT_EQ(b["achievements"][0]["title"], "Cut costs");
        EXPECT_FALSE(b.contains("language"));
      },
      .reply = Reply::JSON(200, R"({"coverLetter":"x"})"),
      .deadline = Deadline::kAtLeast, .seconds = 360 * s});
  // Translation has no endpoint of its own: it goes to tailor_resume with a "translation" record
  // that holds the target language and the source text. The least deadline of 360 s therefore
  // applies here too.
  cases.push_back(OpCase{
      .name = "TranslateTailoring",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::TailoringTranslation tr{.Language = "pt-BR"};
        tr.Source.CoverLetter = "Dear team";
        TRY_ASSIGN(auto got, TranslateTailoring(c, ctx, tr));
        EXPECT_EQ(got.CoverLetter, "Prezada equipe");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/tailor_resume",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["translation"]["language"], "pt-BR");
        EXPECT_EQ(b["translation"]["source"]["coverLetter"], "Dear team");
        // Profile and job travel as empty records.
        EXPECT_EQ(b["profile"]["basics"]["name"], "");
        EXPECT_EQ(b["job"]["title"], "");
      },
      .reply = Reply::JSON(200, R"({"coverLetter":"Prezada equipe"})"),
      .deadline = Deadline::kAtLeast, .seconds = 360 * s});
  // The last argument becomes the Idempotency-Key header and is not part of the body. The language
  // was left empty in the request, so the interface language is expected.
  cases.push_back(OpCase{
      .name = "InterviewExperience with a key",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::InterviewExperienceRequest req{.Profile = Ana(), .Finish = true};
        TRY_ASSIGN(auto got, InterviewExperience(c, ctx, req, "turn-7"));
        EXPECT_EQ(got.Kind, "question");
        EXPECT_EQ(got.Question, "What changed?");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/interview_experience",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["finish"], true);
        EXPECT_EQ(b["language"], "pt-BR");
      },
      .reply = Reply::JSON(200, R"({"kind":"question","question":"What changed?"})"),
      .headers = {{"Idempotency-Key", "turn-7"}}});
  // An empty key must send no header at all. The empty value in the headers map says so: the test
  // then checks both that the value reads as "" and that the header is absent.
  cases.push_back(OpCase{
      .name = "InterviewExperience without a key",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::InterviewExperienceRequest req{.Profile = Ana(), .Language = "en"};
        TRY(InterviewExperience(c, ctx, req, ""));
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/interview_experience",
      .body_check = [](const Value& b) { EXPECT_EQ(b["language"], "en"); },
      .reply = Reply::JSON(200, R"({"kind":"done"})"),
      .headers = {{"Idempotency-Key", ""}}});
  // One of the form-filling calls, so the apply mode and job from the context must arrive as
  // headers. No language is filled in, even with the interface in Portuguese.
  cases.push_back(OpCase{
      .name = "AnswerQuestion",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::AnswerQuestionRequest req{.Profile = Ana(), .Question = "Visa?",
                                         .FieldType = "select"};
        TRY_ASSIGN(auto got, AnswerQuestion(c, ctx, req));
        EXPECT_EQ(got.Answer, "No");
        // Compares with a tolerance of a few units in the last place, because 0.9 has no exact
        // binary form.
        EXPECT_DOUBLE_EQ(got.Confidence, 0.9);
        EXPECT_TRUE(got.NeedsReview);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/answer_question",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["question"], "Visa?");
        EXPECT_EQ(b["fieldType"], "select");
        EXPECT_FALSE(b.contains("language"));
      },
      .reply = Reply::JSON(200, R"({"answer":"No","confidence":0.9,"needsReview":true})"),
      .form = true});
  // The call returns the list inside "answers" directly. The least deadline is 300 s: a client
  // timeout of 90 s is raised to it, one of 600 s is kept.
  cases.push_back(OpCase{
      .name = "AnswerQuestions",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::AnswerQuestionsRequest req{.Profile = Ana()};
        req.Fields.push_back(tasks::AnswerField{.ID = "f1", .Question = "Why us?"});
        TRY_ASSIGN(auto got, AnswerQuestions(c, ctx, req));
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
          EXPECT_EQ(got[0].ID, "f1");
          EXPECT_TRUE(got[0].Answered);
        }
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/answer_questions",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["fields"][0]["id"], "f1");
        EXPECT_FALSE(b.contains("language"));
      },
      .reply = Reply::JSON(200, R"({"answers":[{"id":"f1","answer":"Growth","answered":true}]})"),
      .deadline = Deadline::kAtLeast, .seconds = 300 * s, .form = true});
  // Nothing but the profile is set in the request, so the language in the body can only have been
  // filled in by the operation.
  cases.push_back(OpCase{
      .name = "OptimizeLinkedIn",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got,
                   OptimizeLinkedIn(c, ctx, tasks::OptimizeLinkedInRequest{.Profile = Ana()}));
        EXPECT_EQ(got.Headline, "Data engineer");
        EXPECT_EQ(got.SkillsToAdd, std::vector<std::string>{"SQL"});
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/optimize_linkedin",
      .body_check = [](const Value& b) { EXPECT_EQ(b["language"], "pt-BR"); },
      .reply = Reply::JSON(200, R"({"headline":"Data engineer","skillsToAdd":["SQL"]})")});
  // The caller's "en" must survive the "pt-BR" interface, as with scoring. Note and message have
  // different texts to show that they are not mixed up.
  cases.push_back(OpCase{
      .name = "DraftOutreach",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::DraftOutreachRequest req{.Profile = Ana(), .Language = "en"};
        req.Recruiter.Name = "Bea";
        TRY_ASSIGN(auto got, DraftOutreach(c, ctx, req));
        EXPECT_EQ(got.Note, "Hi Bea");
        EXPECT_EQ(got.Message, "Longer");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/draft_outreach",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["recruiter"]["name"], "Bea");
        EXPECT_EQ(b["language"], "en");
      },
      .reply = Reply::JSON(200, R"({"note":"Hi Bea","message":"Longer"})")});
  // The body is compared as text, so key names and their order are fixed as well. The language
  // sent is the search's own HL, "en", and no "language" key is added from the interface. The
  // deadline is at least 180 s.
  cases.push_back(OpCase{
      .name = "SearchJobs",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        ats::GoogleJobsSearch search{.Q = "data engineer", .Location = "Berlin", .GL = "de",
                                     .HL = "en", .LRad = 50, .Pages = 3};
        TRY_ASSIGN(auto got, SearchJobs(c, ctx, search));
        EXPECT_EQ(got.Jobs.size(), 1u);
        if (!got.Jobs.empty()) {
          EXPECT_EQ(got.Jobs[0].Title, "Data");
        }
        // Pages, searches and the retry delay use three different numbers (3, 1 and 20), so a
        // value decoded into the wrong field is noticed.
        EXPECT_EQ(got.Pages, 3);
        EXPECT_EQ(got.Searches, 1);
        EXPECT_TRUE(got.Pending);
        EXPECT_EQ(got.RetryAfterSeconds, 20);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/search_jobs",
      .body = R"({"q":"data engineer","location":"Berlin","gl":"de","hl":"en","lrad":50,"pages":3})",
      .reply = Reply::JSON(200, R"({"jobs":[{"id":"google_jobs:x:1","title":"Data"}],"pages":3,)"
                                R"("searches":1,"pending":true,"retryAfterSeconds":20})"),
      .deadline = Deadline::kAtLeast, .seconds = 180 * s});
  // An unset candidate leaves its key out of the body, and no language is added. The two helper
  // methods must read "fail" and "rules" from the reply as true.
  cases.push_back(OpCase{
      .name = "TriageJobs",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        tasks::TriageJobsRequest req;
        req.Jobs.push_back(tasks::TriageJob{.ID = "j1", .Title = "Chef"});
        TRY_ASSIGN(auto got, TriageJobs(c, ctx, req));
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
          EXPECT_TRUE(got[0].Failed());
          EXPECT_TRUE(got[0].ByRules());
        }
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/triage_jobs",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["jobs"][0]["id"], "j1");
        EXPECT_FALSE(b.contains("candidate"));
        EXPECT_FALSE(b.contains("language"));
      },
      .reply = Reply::JSON(200, R"({"results":[{"id":"j1","verdict":"fail","decidedBy":"rules"}]})")});
  // Three plain arguments are put into a record, and the exact body shows which goes where: page
  // text, the text before, then whether the address changed. The apply headers are expected too.
  cases.push_back(OpCase{
      .name = "ClassifyConfirmation",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, ClassifyConfirmation(c, ctx, "Thanks", "Apply", true));
        EXPECT_EQ(got.Verdict, "confirmed");
        EXPECT_DOUBLE_EQ(got.Probability, 0.97);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/classify_confirmation",
      .body = R"({"pageText":"Thanks","before":"Apply","urlChanged":true})",
      .reply = Reply::JSON(200, R"({"verdict":"confirmed","probability":0.97})"),
      .form = true});
  // The empty fourth argument stands for the controls: it leaves the key out of the body. The
  // reply may still name controls, and they are returned.
  cases.push_back(OpCase{
      .name = "MapForm",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        std::vector<tasks::MapFormField> fields(1);
        fields[0].ID = "f1";
        fields[0].Kind = "input";
        TRY_ASSIGN(auto got, MapForm(c, ctx, "Apply", fields, {}, {"submit"}));
        EXPECT_EQ(got.Fields.size(), 1u);
        EXPECT_EQ(got.Controls.size(), 1u);
        if (!got.Controls.empty()) {
          EXPECT_EQ(got.Controls[0].Role, "submit");
        }
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/map_form",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["heading"], "Apply");
        EXPECT_EQ(b["fields"][0]["id"], "f1");
        EXPECT_FALSE(b.contains("controls"));
        EXPECT_EQ(b["want"][0], "submit");
      },
      .reply = Reply::JSON(200, R"({"fields":[{"id":"f1","intent":"email"}],)"
                                R"("controls":[{"id":"b1","role":"submit"}]})"),
      .form = true});
  // The deadline is fixed at 90 s. With a client timeout of 90 s this looks the same as kClient;
  // the run with 600 s is the one that tells the two apart.
  cases.push_back(OpCase{
      .name = "SuggestProfileFields",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, SuggestProfileFields(c, ctx, Ana(), {"headline"}));
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
          EXPECT_EQ(got[0].Value, "Engineer");
        }
        return base::Ok();
      },
      .method = "POST", .path = "/v1/tasks/suggest_profile_fields",
      .body_check = [](const Value& b) {
        EXPECT_EQ(b["fields"][0], "headline");
        EXPECT_EQ(b["language"], "pt-BR");
      },
      .reply = Reply::JSON(200, R"({"suggestions":[{"field":"headline","value":"Engineer"}]})"),
      .deadline = Deadline::kFixed, .seconds = 90 * s});

  // ---- other operations ----
  cases.push_back(OpCase{
      .name = "Vocabulary",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        // The text holds characters with a meaning in a query: each plus becomes %2B and each
        // space becomes +. A plus sent unescaped would be read as a space.
        TRY_ASSIGN(auto got, Vocabulary(c, ctx, "skills", "c++ and go"));
        EXPECT_EQ(got, (std::vector<std::string>{"C++", "Go"}));
        return base::Ok();
      },
      .method = "GET", .path = "/v1/vocabulary", .query = "kind=skills&q=c%2B%2B+and+go",
      .reply = Reply::JSON(200, R"({"items":["C++","Go"]})"),
      .deadline = Deadline::kFixed, .seconds = 5 * s});
  cases.push_back(OpCase{
      .name = "SendFeedback",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        feedback::Request report{.SubmissionID = "v2:0f0e0d0c-0b0a-0908-0706-050403020100",
                                 .Kind = "bug", .Title = "Crash", .Body = "It <broke>",
                                 .Version = "1.0", .OS = "linux"};
        TRY_ASSIGN(std::string id, SendFeedback(c, ctx, report));
        EXPECT_EQ(id, "FB-12");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/feedback",
      .body = R"({"submissionId":"v2:0f0e0d0c-0b0a-0908-0706-050403020100","kind":"bug",)"
              R"("title":"Crash","body":"It \u003cbroke\u003e","version":"1.0","os":"linux"})",
      .reply = Reply::JSON(200, R"({"identifier":"FB-12"})"),
      .deadline = Deadline::kFixed, .seconds = 30 * s});
  // The reply names one known category and one unknown. The unknown one is dropped and the three
  // missing ones come back as true, so the caller gets four entries.
  cases.push_back(OpCase{
      .name = "MailPreferences",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, MailPreferences(c, ctx));
        EXPECT_EQ(got, (MailChoices{
                           {"community", true}, {"news", true}, {"offers", true}, {"tips", false}}));
        return base::Ok();
      },
      .method = "GET", .path = "/v1/mail/preferences",
      .reply = Reply::JSON(200, R"({"categories":{"tips":false,"other":true}})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // Only the two given categories are sent, not the full set. The result is built from the reply,
  // which names "news" alone, so the other three are filled in as true.
  cases.push_back(OpCase{
      .name = "SetMailPreferences",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, SetMailPreferences(c, ctx, {{"news", false}, {"offers", true}}));
        EXPECT_EQ(got, (MailChoices{
                           {"community", true}, {"news", false}, {"offers", true}, {"tips", true}}));
        return base::Ok();
      },
      .method = "PUT", .path = "/v1/mail/preferences",
      .body = R"({"categories":{"news":false,"offers":true}})",
      .reply = Reply::JSON(200, R"({"categories":{"news":false}})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  cases.push_back(OpCase{
      .name = "AccountDetails",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        // The function has the same name as the type and hides it, so the type has to be written
        // with "struct" in front.
        TRY_ASSIGN(struct AccountDetails got, AccountDetails(c, ctx));
        EXPECT_EQ(got.User.Name, "Ana");
        EXPECT_TRUE(got.User.EmailVerified);
        EXPECT_TRUE(got.HasPassword);
        EXPECT_TRUE(got.Methods.empty());
        // An empty list must be written as [] and not as null, even though the reply itself had
        // null.
        EXPECT_EQ(*base::json::Marshal(got.Methods), "[]");  // the interface gets a list
        return base::Ok();
      },
      .method = "GET", .path = "/v1/account",
      .reply = Reply::JSON(200, R"({"user":{"id":"u1","email":"a@b.example","name":"Ana",)"
                                R"("emailVerified":true},"hasPassword":true,"methods":null})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // A name change returns the whole account record, so the caller needs no second request to show
  // the new state.
  cases.push_back(OpCase{
      .name = "SetAccountName",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(struct AccountDetails got, SetAccountName(c, ctx, "Ana Lima"));
        EXPECT_EQ(got.User.Name, "Ana Lima");
        EXPECT_EQ(got.Methods, std::vector<std::string>{"password"});
        return base::Ok();
      },
      .method = "PATCH", .path = "/v1/account", .body = R"({"name":"Ana Lima"})",
      .reply = Reply::JSON(200, R"({"user":{"name":"Ana Lima"},"methods":["password"]})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // Status 204 comes with no body, and that must count as success and not as an unreadable answer.
  cases.push_back(OpCase{
      .name = "ChangePassword",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        return ChangePassword(c, ctx, "old secret", "new secret");
      },
      .method = "POST", .path = "/v1/account/password",
      .body = R"({"currentPassword":"old secret","newPassword":"new secret"})",
      .reply = Reply::Text(204, ""),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The call returns the "devLink" value from the reply as a string, unchanged.
  cases.push_back(OpCase{
      .name = "ChangeEmail",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(std::string link, ChangeEmail(c, ctx, "new@x.example", "pw"));
        EXPECT_EQ(link, "http://127.0.0.1/verify?t=1");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/account/email",
      .body = R"({"email":"new@x.example","password":"pw"})",
      .reply = Reply::JSON(200, R"({"devLink":"http://127.0.0.1/verify?t=1"})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The reply wraps the sessions in "items". Both times are set to different moments, so reading
  // createdAt in place of lastUsedAt would be noticed.
  cases.push_back(OpCase{
      .name = "AccountSessions",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, AccountSessions(c, ctx));
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
          EXPECT_EQ(got[0].DeviceName, "laptop");
          EXPECT_TRUE(got[0].Current);
          // Formatting the time back checks that the half second was kept: a parser that works in
          // whole seconds would lose the ".5".
          EXPECT_EQ(base::FormatRFC3339Nano(got[0].LastUsedAt), "2026-02-01T00:00:00.5Z");
        }
        return base::Ok();
      },
      .method = "GET", .path = "/v1/account/sessions",
      .reply = Reply::JSON(200, R"({"items":[{"id":"s1","kind":"desktop","deviceName":"laptop",)"
                                R"("createdAt":"2026-01-02T03:04:05Z",)"
                                R"("lastUsedAt":"2026-02-01T00:00:00.5Z","current":true}]})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The id goes into the path with its space escaped as %20. A plus sign, as used in queries,
  // would stand for itself in a path and name another session.
  cases.push_back(OpCase{
      .name = "RevokeAccountSession",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        return RevokeAccountSession(c, ctx, "s 1");
      },
      .method = "DELETE", .path = "/v1/account/sessions/s%201",
      .reply = Reply::Text(204, ""),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The number of ended sessions is taken out of the "revoked" field and returned on its own.
  cases.push_back(OpCase{
      .name = "RevokeOtherSessions",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(int64_t n, RevokeOtherSessions(c, ctx));
        EXPECT_EQ(n, 3);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/account/sessions/revoke-others",
      .reply = Reply::JSON(200, R"({"revoked":3})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // Deletion is a POST to a path of its own, with the password in the body. The caller gets a
  // Status and no details from the reply.
  cases.push_back(OpCase{
      .name = "DeleteAccount",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        return DeleteAccount(c, ctx, "pw");
      },
      .method = "POST", .path = "/v1/account/delete", .body = R"({"password":"pw"})",
      .reply = Reply::JSON(200, R"({"deleted":true})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The user record is unwrapped from the reply and "plan" beside it is ignored. A null lastSeenAt
  // must become an empty optional and not a zero time.
  cases.push_back(OpCase{
      .name = "Me",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(MeUser got, Me(c, ctx));
        EXPECT_EQ(got.ID, "u1");
        EXPECT_EQ(got.KeyPrefix, "kv_12");
        EXPECT_FALSE(got.LastSeenAt.has_value());
        EXPECT_EQ(got.AuthMethods, (std::vector<std::string>{"password", "google"}));
        return base::Ok();
      },
      .method = "GET", .path = "/v1/me",
      .reply = Reply::JSON(200, R"({"user":{"id":"u1","keyPrefix":"kv_12","lastSeenAt":null,)"
                                R"("authMethods":["password","google"]},"plan":"free"})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  cases.push_back(OpCase{
      .name = "ReportBoards",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        std::vector<ats::BoardReport> rows = {
            {.Source = "greenhouse", .Slug = "acme", .Company = "Acme & Co"},
            {.Source = "lever", .Slug = "beta", .Families = {"data"}, .Countries = {"br"}}};
        TRY_ASSIGN(ats::BoardReportsResponse counts, ReportBoards(c, ctx, rows));
        EXPECT_EQ(counts.Accepted, 1);
        EXPECT_EQ(counts.Rejected, 2);
        return base::Ok();
      },
      .method = "POST", .path = "/v1/boards/reports",
      .body = R"({"boards":[{"source":"greenhouse","slug":"acme","company":"Acme \u0026 Co"},)"
              R"({"source":"lever","slug":"beta","company":"","families":["data"],)"
              R"("countries":["br"]}]})",
      .reply = Reply::JSON(200, R"({"accepted":1,"rejected":2})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The exact body shows that fields the request leaves unset are omitted, both at the top level
  // and in the learned board, which has no company key.
  cases.push_back(OpCase{
      .name = "BoardPicks",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        ats::PicksRequest ask{.TargetRoles = {"Engineer"},
                              .Remote = true,
                              .Learned = {{.Source = "ashby", .Slug = "acme", .Jobs = 2}}};
        TRY_ASSIGN(ats::PicksResponse got, BoardPicks(c, ctx, ask));
        EXPECT_EQ(got.Families, std::vector<std::string>{"engineering"});
        EXPECT_EQ(got.Boards.size(), 1u);
        EXPECT_EQ(got.ClassifierVersion, "v3");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/boards/picks",
      .body = R"({"targetRoles":["Engineer"],"remote":true,)"
              R"("learned":[{"source":"ashby","slug":"acme","jobs":2}]})",
      .reply = Reply::JSON(200, R"({"families":["engineering"],)"
                                R"("boards":[{"source":"lever","slug":"acme","company":"Acme"}],)"
                                R"("classifierVersion":"v3"})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // The titles are wrapped in a record, and the reply's classes come with the version that goes
  // into the result.
  cases.push_back(OpCase{
      .name = "ClassifyTitles",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, ClassifyTitles(c, ctx, {"Data Engineer"}));
        EXPECT_EQ(got.Classes.size(), 1u);
        if (!got.Classes.empty()) {
          EXPECT_EQ(got.Classes[0].Families, std::vector<std::string>{"data"});
        }
        EXPECT_EQ(got.Version, "v3");
        return base::Ok();
      },
      .method = "POST", .path = "/v1/titles/classify", .body = R"({"titles":["Data Engineer"]})",
      .reply = Reply::JSON(200, R"({"classes":[{"families":["data"]}],"version":"v3"})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});
  // Ampersand and slash are escaped as %26 and %2F and the spaces as +, so the whole text stays in
  // "q". An unescaped ampersand would end the parameter after "acme ".
  cases.push_back(OpCase{
      .name = "SearchBoards",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(auto got, SearchBoards(c, ctx, "acme & co/br"));
        EXPECT_EQ(got.size(), 1u);
        if (!got.empty()) {
          EXPECT_EQ(got[0].Slug, "acme");
        }
        return base::Ok();
      },
      .method = "GET", .path = "/v1/boards/search", .query = "q=acme+%26+co%2Fbr",
      .reply = Reply::JSON(200, R"({"boards":[{"source":"lever","slug":"acme","company":"Acme"}]})"),
      .deadline = Deadline::kFixed, .seconds = 15 * s});

  // ---- the synced profile copy ----
  cases.push_back(OpCase{
      .name = "GetProfile",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(tasks::ProfileSnapshot got, GetProfile(c, ctx));
        EXPECT_EQ(got.Version, 7);
        EXPECT_EQ(got.DeviceName, "desk");
        // The snapshot is kept as raw JSON text and not decoded into a profile, so the comparison
        // is on the text itself.
        EXPECT_EQ(got.Snapshot.text, R"({"basics":{"name":"Ana"}})");
        return base::Ok();
      },
      .method = "GET", .path = "/v1/profile",
      .reply = Reply::JSON(200, R"({"version":7,"updatedAt":"2026-03-01T10:00:00Z",)"
                                R"("deviceName":"desk","size":25,"snapshot":{"basics":{"name":"Ana"}}})"),
      .deadline = Deadline::kFixed, .seconds = 30 * s});
  // The version 12 goes into the If-Match header with quotes around it, as an entity tag requires,
  // and does not appear in the body. The snapshot is given with spaces but must be sent compact: {
  // "a": [1, 2] } becomes {"a":[1,2]}. The result holds the new version, 13, from the reply, which
  // has no snapshot.
  cases.push_back(OpCase{
      .name = "PutProfile",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        TRY_ASSIGN(tasks::ProfileSnapshot got,
                   PutProfile(c, ctx, 12, base::json::Raw(R"({ "a": [1, 2] })"), "laptop", true));
        EXPECT_EQ(got.Version, 13);
        return base::Ok();
      },
      .method = "PUT", .path = "/v1/profile",
      .body = R"({"snapshot":{"a":[1,2]},"deviceName":"laptop","replaceDeleted":true})",
      .reply = Reply::JSON(200, R"({"version":13,"deviceName":"laptop"})"),
      .headers = {{"If-Match", "\"12\""}},
      .deadline = Deadline::kFixed, .seconds = 30 * s});
  // This DELETE carries a JSON body with the device name, so the Content-Type header is expected
  // as well, unlike for ending a session.
  cases.push_back(OpCase{
      .name = "DeleteProfile",
      .call = [](const Client& c, const base::Context& ctx) -> base::Status {
        return DeleteProfile(c, ctx, "laptop");
      },
      .method = "DELETE", .path = "/v1/profile", .body = R"({"deviceName":"laptop"})",
      .reply = Reply::Text(204, ""),
      .deadline = Deadline::kFixed, .seconds = 30 * s});
  return cases;
}

// With a client timeout of 90 s, the 300 s row gives max(90, 300) = 300 s; with 600 s it gives 600
// s. A fixed 15 s row gives 15 s both times.
base::Duration Expected(const OpCase& c, base::Duration client_timeout) {
  switch (c.deadline) {
    case Deadline::kClient: return client_timeout;
    case Deadline::kAtLeast: return std::max(client_timeout, c.seconds);
    case Deadline::kFixed: return c.seconds;
  }
  // Reached only for a value outside the three enumerators. The switch has no default, so
  // compilers can warn when a new enumerator is not handled.
  return {};
}

// The parameter is the client timeout in seconds.
class OpsTableTest : public ::testing::TestWithParam<int64_t> {
 protected:
  void SetUp() override {
    auto b = optest::FakeBackend::Start();
    ASSERT_TRUE(b) << b.error().Message();
    backend = std::move(*b);
    // A language other than English is needed here: with "en" the operations leave the field out
    // of the body, and the rows could not show which of them fill it in.
    i18n::Set("pt-BR");
  }
  // The language outlives the fixture, so it is put back for tests that run later in the same
  // process. GoogleTest calls TearDown even when SetUp failed.
  void TearDown() override { i18n::Set("en"); }
  optest::FakeBackend backend;
};

TEST_P(OpsTableTest, EachOperationSendsWhatTheBackendExpects) {
  const base::Duration timeout = GetParam() * base::Second;
  // The same client serves the whole table, so the rows also show that one call leaves nothing
  // behind that changes the next request.
  auto client = backend.NewClient(timeout);
  // Every call carries the apply values; only the form-filling calls may
  // send them on.
  base::Context ctx = tasks::WithApplyVia(base::Background(), tasks::ApplyViaAuto);
  // The job is added to the context that already holds the mode, so the result carries both.
  ctx = tasks::WithApplyJob(ctx, "greenhouse:acme:1");

  for (const OpCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Both logs are cleared before each row, because the checks below expect exactly one entry in
    // each.
    backend.server->ClearLog();
    backend.http->Clear();
    // The lambda owns a copy of the reply, so the fallback does not depend on the table row after
    // this pass of the loop.
    Reply reply = c.reply;
    backend.server->SetFallback([reply](const testserver::Request&) { return reply; });

    base::Status st = c.call(*client, ctx);
    // Not fatal: when the call fails, the request it sent is still compared, which often shows the
    // cause.
    EXPECT_TRUE(st) << st.error().Message();

    auto log = backend.server->Log();
    // Fatal, since the lines below need the entry. It ends the whole test, so the rows after this
    // one are not tried.
    ASSERT_EQ(log.size(), 1u);
    const testserver::Request& got = log[0];
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.query, c.query);

    EXPECT_EQ(got.header.Get("Authorization"), "Bearer test-key");
    EXPECT_EQ(got.header.Get("Accept"), "application/json");
    EXPECT_EQ(got.header.Get("Accept-Language"), "pt-BR");
    // A body counts as expected when the row gives its text or a check for it. A row with neither
    // must send no body and no Content-Type.
    const bool has_body = !c.body.empty() || c.body_check;
    EXPECT_EQ(got.header.Get("Content-Type"), has_body ? "application/json" : "");
    if (!c.body.empty()) {
      // Compared as text and not as parsed JSON, so key order, spacing and escapes all count.
      EXPECT_EQ(got.body, c.body);
    } else if (c.body_check) {
      c.body_check(Parse(got.body));
    } else {
      EXPECT_EQ(got.body, "");
    }
    // For rows that are not form calls the header must read as "", although the context carries
    // the values on every call.
    EXPECT_EQ(got.header.Get("X-Apply-Mode"), c.form ? "auto" : "");
    EXPECT_EQ(got.header.Get("X-Apply-Job"), c.form ? "greenhouse:acme:1" : "");
    for (const auto& [name, value] : c.headers) {
      EXPECT_EQ(got.header.Get(name), value) << name;
      // Get alone cannot tell an absent header from an empty one, so Has settles it: a header sent
      // with an empty value fails the row.
      EXPECT_EQ(got.header.Has(name), !value.empty()) << name;
    }

    auto seen = backend.http->Seen();
    // The server saw one request, and so must the HTTP object; a second attempt that did not reach
    // the server would show here.
    ASSERT_EQ(seen.size(), 1u);
    // A request without any deadline could wait forever, and the lines below need the value.
    ASSERT_TRUE(seen[0].deadline.has_value());
    const base::Duration want = Expected(c, timeout);
    EXPECT_LE(*seen[0].deadline, want);
    // Some of the time has already passed when the request is seen, so the remaining time may fall
    // short of the full value by less than 5 s. For a row with 90 s this accepts more than 85 s
    // and up to 90 s; for Vocabulary's 5 s, more than 0 s.
    EXPECT_GT(*seen[0].deadline, want - 5 * base::Second);
  }
}

// 90 s is the application's Timeout; 600 s is longer than every least
// deadline, which must then give way to it.
INSTANTIATE_TEST_SUITE_P(ClientTimeouts, OpsTableTest, ::testing::Values(90, 600));

}  // namespace
}  // namespace kestrova::api
