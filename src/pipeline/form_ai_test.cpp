/*
 * Checks how form texts are hidden from the backend and how batch answers are split, with fakes
 * standing in for the backend. The scrubber is tested alone first, then through the confirmation
 * check and the form mapper, where the tests read what was really sent. The split walk runs
 * against a scripted asker that records each part it is given. The service tests add the state
 * kept between calls: a refusal of the task turns batches off until the harness clock has moved on
 * an hour. Two tests go through the real client to a fake server, so JSON and HTTP statuses are
 * covered as well.
 */
#include "pipeline/form_ai.h"

#include <gtest/gtest.h>

#include <mutex>

#include "api/errors.h"
#include "api/ops_testing.h"
#include "base/json.h"
#include "base/text.h"
#include "pipeline/page_scrub.h"
#include "pipeline/form_answers_testing.h"
#include "platform/testserver/server.h"

namespace kestrova::pipeline {
namespace {

using testserver::Reply;

// The double space in the name is deliberate: page texts with one space, three spaces or a line
// break must still match it. The name also holds a two-letter part and a hyphenated one, which the
// scrubber treats differently from plain words.
profile::Profile applicant() {
  profile::Profile p = profile::New();
  p.Basics.Name = "Jo  Maria Souza-Lima";
  p.Basics.Email = "jo.souza@example.com";
  p.Basics.Phone = "+55 11 91234-5678";
  p.Basics.Links = {{.Label = "LinkedIn", .URL = "linkedin.com/in/josouza"}};
  return p;
}

// The user's own e-mail becomes <redacted> while a stranger's becomes <email>, so the profile's
// literals have to be replaced before the general address rule. Numbers go by digit count whatever
// the punctuation: six digits stay, eight are taken out. An invalid UTF-8 byte comes out as U+FFFD
// instead of failing the scrub.
TEST(PageScrubber, TakesTheUserOutOfPageTexts) {
  const pageScrubber s = newPageScrubber(applicant());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Thanks, Jo Maria Souza-Lima!", "Thanks, <redacted>!"},
      {"JO   MARIA\nSOUZA-LIMA applied", "<redacted> applied"},
      {"Dear Maria,", "Dear <redacted>,"},
      {"(Souza) and Lima", "(<redacted>) and <redacted>"},
      {"Souza-Lima", "<redacted>"},
      {"Jo, welcome", "Jo, welcome"},              // two letters alone stay
      {"Mariana and Maria_x and Maria2", "Mariana and Maria_x and Maria2"},
      {"Mariaé", "Mariaé"},                        // joined to a letter
      {"Maria\u0301 stays joined", "Maria\u0301 stays joined"},  // to a combining mark
      {"write to jo.souza@example.com", "write to <redacted>"},
      {"or to hr@acme.org", "or to <email>"},
      {"see linkedin.com/in/josouza", "see <redacted>"},
      {"call +55 (11) 91234-5678 now", "call <number> now"},
      {"+1 (415) 555-0100", "<number>"},
      {"code 123456 stays", "code 123456 stays"},
      {"ref 12345678", "ref <number>"},
      {"bad \xff byte", "bad \uFFFD byte"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(s.scrub(in), want) << in;
}

// Bo and Li are missing from the list because two letters are too short to match alone. The longer
// form must come before its pieces: with Cruz replaced first, Cruz-Li would no longer match and
// -Li would stay in the text. The patterns hold no word boundary, so the rule that leaves Mariana
// alone has to be applied outside them.
TEST(PageScrubber, NameFormsAreDistinctLongEnoughAndInOrder) {
  profile::Profile p = profile::New();
  p.Basics.Name = "Ana  Bo  Cruz-Li";
  const pageScrubber s = newPageScrubber(p);
  std::vector<std::string> got;
  for (const base::Regex& re : s.words) got.push_back(re.String());
  EXPECT_EQ(got, (std::vector<std::string>{R"((?i)Ana\s+Bo\s+Cruz-Li)", "(?i)Ana",
                                           "(?i)Cruz-Li", "(?i)Cruz"}));

  // A profile without a name must give no pattern at all, since an empty pattern would match at
  // every position of a text.
  const pageScrubber none = newPageScrubber(profile::New());
  EXPECT_TRUE(none.words.empty());
  // Empty e-mail and phone literals match nothing.
  EXPECT_EQ(none.scrub("a b c"), "a b c");
}

// A confirmer that records what it is asked.
struct fakeConfirmer final : Confirmer {
  // Held while a request is recorded and the reply copied. The tests touch both fields without it,
  // between calls.
  std::mutex mu;
  std::vector<tasks::ClassifyConfirmationRequest> asked;
  base::Result<tasks::ClassifyConfirmationResponse> reply =
      tasks::ClassifyConfirmationResponse{.Verdict = "thanks_page", .Probability = 0.75};
  base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(
      const base::Context&, const tasks::ClassifyConfirmationRequest& r) override {
    std::lock_guard lock(mu);
    asked.push_back(r);
    return reply;
  }
};

// Whitespace alone counts as empty, and neither a description of the earlier page nor a changed
// URL is reason enough to ask.
TEST(ConfirmCheck, AnEmptyPageIsUnclearWithoutAsking) {
  auto c = std::make_shared<fakeConfirmer>();
  ConfirmCheck check = newConfirmCheck(c, applicant());
  for (const std::string page : {"", "  \n\t "}) {
    auto got = check(base::Background(), {.PageText = page, .Before = "form", .URLChanged = true});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->Verdict, "unclear");
    EXPECT_EQ(got->Probability, 0);
  }
  EXPECT_TRUE(c->asked.empty());
  // Without a confirmer the check itself is an empty function, so a caller can test it before use.
  EXPECT_FALSE(newConfirmCheck(nullptr, applicant()));
}

TEST(ConfirmCheck, SendsTheScrubbedPageCutAfterScrubbing) {
  auto c = std::make_shared<fakeConfirmer>();
  ConfirmCheck check = newConfirmCheck(c, applicant());
  // The phone number straddles the cut: cut first, its first digits would go.
  std::string page = "  " + std::string(3995, 'x') + " 91234-5678 " + std::string(6000, 'y');
  // 590 letters and a space leave 9 of the 600 characters, which hold <redacted without its
  // closing bracket. Cut before scrubbing, the text would end in Souza-Lim, and Lim no longer
  // matches the surname.
  std::string before = std::string(590, 'z') + " Souza-Lima was here";
  auto got = check(base::Background(), {.PageText = page, .Before = before, .URLChanged = true});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->Verdict, "thanks_page");  // any verdict passes through
  EXPECT_EQ(got->Probability, 0.75);
  ASSERT_EQ(c->asked.size(), 1u);
  const auto& sent = c->asked[0];
  // The two leading spaces are trimmed and do not count. 3995 letters and a space make 3996, so 4
  // characters remain for the start of <number>.
  EXPECT_EQ(base::RuneCount(sent.PageText), 4000u);
  EXPECT_EQ(sent.PageText, std::string(3995, 'x') + " <num");
  EXPECT_EQ(base::RuneCount(sent.Before), 600u);
  EXPECT_EQ(sent.Before, std::string(590, 'z') + " <redacted");
  EXPECT_TRUE(sent.URLChanged);

  // A backend failure must reach the caller with its HTTP error still findable, not turned into an
  // "unclear" verdict.
  c->reply = base::Fail(api::NewHTTPError({.Status = 500, .Message = "boom"}));
  auto failed = check(base::Background(), {.PageText = "Thank you", .Before = "", .URLChanged = false});
  ASSERT_FALSE(failed.has_value());
  ASSERT_NE(base::As<api::HTTPError>(failed.error()), nullptr);
}

TEST(FormMapper, TheBackendHearsScrubbedCutTexts) {
  auto fb = api::optest::FakeBackend::Start();
  ASSERT_TRUE(fb.has_value());
  fb->server->Reply("POST", "/v1/tasks/map_form",
                    Reply::JSON(200, R"({"fields":[{"id":"f1","intent":"first_name"}],)"
                                     R"("controls":[{"id":"b1","role":"submit"}]})"));
  auto forms = std::make_shared<backendForms>(fb->NewClient(5 * base::Second));
  MapFormFunc map = newFormMapper(forms, applicant());
  ASSERT_TRUE(map);

  tasks::MapFormRequest req;
  req.Heading = "Application of Jo Maria Souza-Lima";
  tasks::MapFormField f;
  f.ID = "f1";
  f.Kind = "input";
  f.Type = "text";
  f.Label = "  Your name (Maria)  ";
  f.Name = "phone_(21) 3333-4444";
  f.Placeholder = std::string(200, 'p');
  f.Near = "souza-lima";
  // Options are scrubbed like the other texts, even where a choice merely happens to equal part of
  // the user's name.
  f.Options = {"Lima", "Other"};
  req.Fields = {f};
  tasks::MapFormControl ctl;
  ctl.ID = "b1";
  ctl.Text = "Send as Maria";
  ctl.Tag = "button";
  ctl.X = 10;
  req.Controls = {ctl};
  req.Want = {"submit"};

  auto got = map(base::Background(), req);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(got->Fields.size(), 1u);
  EXPECT_EQ(got->Fields[0].Intent, "first_name");
  EXPECT_EQ(got->Controls.at(0).Role, "submit");

  // The checks read the request body the server received, so they cover what left the process and
  // not just the struct handed to the client.
  auto log = fb->server->Log();
  ASSERT_EQ(log.size(), 1u);
  tasks::MapFormRequest sent;
  ASSERT_TRUE(base::json::Unmarshal(log[0].body, sent).has_value()) << log[0].body;
  EXPECT_EQ(sent.Heading, "Application of <redacted>");
  ASSERT_EQ(sent.Fields.size(), 1u);
  EXPECT_EQ(sent.Fields[0].ID, "f1");
  EXPECT_EQ(sent.Fields[0].Label, "Your name (<redacted>)");
  EXPECT_EQ(sent.Fields[0].Name, "phone_(<number>");  // a number begins at a digit
  EXPECT_EQ(sent.Fields[0].Placeholder, std::string(160, 'p'));
  EXPECT_EQ(sent.Fields[0].Near, "<redacted>");
  EXPECT_EQ(sent.Fields[0].Options, (std::vector<std::string>{"<redacted>", "Other"}));
  ASSERT_EQ(sent.Controls.size(), 1u);
  EXPECT_EQ(sent.Controls[0].Text, "Send as <redacted>");
  EXPECT_EQ(sent.Controls[0].X, 10);
  EXPECT_EQ(sent.Want, (std::vector<std::string>{"submit"}));
  // Searching the raw body also catches the name in a place that the checks above do not look at.
  EXPECT_EQ(log[0].body.find("Maria"), std::string::npos) << log[0].body;
}

// ---- batch answers in parts ----

tasks::AnswerQuestionsRequest fields(int n, bool split = false) {
  tasks::AnswerQuestionsRequest r;
  // Ids count from 0, so with parts of 25 the second part starts at q25 and the third at q50.
  for (int i = 0; i < n; ++i) r.Fields.push_back({.ID = "q" + std::to_string(i), .Question = "Q"});
  r.Split = split;
  return r;
}

// Answers every field of a part, but fails the parts named in failing.
struct partAsker {
  std::vector<tasks::AnswerQuestionsRequest> seen;
  std::map<size_t, base::Error> failing;  // by part number, from 0
  askFunc fn() {
    // The function keeps a pointer to this object, which therefore has to outlive it and stay
    // where it is.
    return [this](const base::Context&, const tasks::AnswerQuestionsRequest& r)
               -> base::Result<tasks::AnswerQuestionsResponse> {
      // Taken before the request is recorded, so the first part is 0. Failed parts are recorded
      // too, which keeps the numbers of later parts right.
      const size_t part = seen.size();
      seen.push_back(r);
      if (auto it = failing.find(part); it != failing.end()) return base::Fail(it->second);
      tasks::AnswerQuestionsResponse out;
      for (const auto& f : r.Fields) out.Answers.push_back({.ID = f.ID, .Answer = "a", .Answered = true});
      return out;
    };
  }
};

std::vector<std::string> ids(const tasks::AnswerQuestionsResponse& r) {
  std::vector<std::string> out;
  for (const auto& a : r.Answers) out.push_back(a.ID);
  return out;
}

// 25 fields are still one request and keep the caller's Split value. One more makes parts of 25
// and 1, both marked split, with the answers joined in field order.
TEST(AnswerInParts, SplitsIntoPartsOfTwentyFive) {
  for (bool split : {false, true}) {
    partAsker a;
    auto got = answerInParts(base::Background(), a.fn(), fields(25, split));
    ASSERT_TRUE(got.has_value());
    ASSERT_EQ(a.seen.size(), 1u);
    EXPECT_EQ(a.seen[0].Split, split);  // as the caller set it
    EXPECT_EQ(got->Answers.size(), 25u);
  }
  partAsker a;
  auto got = answerInParts(base::Background(), a.fn(), fields(26));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(a.seen.size(), 2u);
  EXPECT_EQ(a.seen[0].Fields.size(), 25u);
  EXPECT_EQ(a.seen[1].Fields.size(), 1u);
  EXPECT_EQ(a.seen[1].Fields[0].ID, "q25");
  EXPECT_TRUE(a.seen[0].Split);
  EXPECT_TRUE(a.seen[1].Split);
  std::vector<std::string> want;
  for (int i = 0; i < 26; ++i) want.push_back("q" + std::to_string(i));
  EXPECT_EQ(ids(*got), want);
}

TEST(AnswerInParts, AFailedPartIsHiddenUnlessTheTaskIsNotOffered) {
  partAsker a;
  // 60 fields make parts of 25, 25 and 10. Losing the middle one drops q25 to q49, which leaves 35
  // answers, with q50 straight after q24.
  a.failing.emplace(1, api::NewHTTPError({.Status = 500, .Message = "boom"}));
  auto got = answerInParts(base::Background(), a.fn(), fields(60));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(a.seen.size(), 3u);
  ASSERT_EQ(got->Answers.size(), 35u);
  EXPECT_EQ(got->Answers[24].ID, "q24");
  EXPECT_EQ(got->Answers[25].ID, "q50");

  partAsker gone;
  // A 404 means the task is not offered, so the walk fails as a whole and the 25 answers already
  // received are not returned.
  gone.failing.emplace(1, api::NewHTTPError({.Status = 404, .Message = "no such task"}));
  auto refused = answerInParts(base::Background(), gone.fn(), fields(60));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(gone.seen.size(), 2u);  // the third part is not asked
  ASSERT_NE(base::As<api::HTTPError>(refused.error()), nullptr);
  EXPECT_EQ(base::As<api::HTTPError>(refused.error())->Status, 404);

  partAsker all;
  for (size_t i = 0; i < 3; ++i) all.failing.emplace(i, base::Error::New("down " + std::to_string(i)));
  auto none = answerInParts(base::Background(), all.fn(), fields(60));
  ASSERT_FALSE(none.has_value());
  // When every part fails, the error of the last one is returned.
  EXPECT_EQ(none.error().Message(), "down 2");
}

TEST(AnswerInParts, ACancelledContextStopsTheWalk) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  partAsker a;
  askFunc inner = a.fn();
  askFunc ask = [&](const base::Context& c, const tasks::AnswerQuestionsRequest& r)
      -> base::Result<tasks::AnswerQuestionsResponse> {
    // Cancelling inside the first call lets the walk begin with a live context. The plain error
    // returned below would otherwise be passed over and the next part asked, so a single recorded
    // call shows that the context is looked at after a failure.
    cancel();
    (void)inner(c, r);
    return base::Fail(base::Error::New("cancelled on the way"));
  };
  auto got = answerInParts(ctx, ask, fields(60));
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(a.seen.size(), 1u);
}

// ---- the service's batch answers and their back-off ----

TEST(ServiceAnswerQuestions, ATaskNotOfferedTurnsBatchesOffForAnHour) {
  testing::Harness h;
  auto brain = std::make_shared<testing::batchBrain>();
  Options o = h.options();
  o.Brain = brain;
  auto s = h.make(std::move(o));

  ASSERT_TRUE(s->AnswerQuestions(base::Background(), fields(2)).has_value());
  // 501 counts as not offered, just as 404 does. The brain counts a batch before it fails, hence 2
  // below.
  brain->err = api::NewHTTPError({.Status = 501, .Message = "not implemented"});
  auto off = s->AnswerQuestions(base::Background(), fields(2));
  ASSERT_FALSE(off.has_value());
  EXPECT_TRUE(base::Is(off.error(), ErrNoBatchAnswers));
  EXPECT_EQ(brain->batches, 2);
  EXPECT_TRUE(s->batchOff());

  // The brain works again from here, so the refusal at 59 minutes can only come from the service's
  // own back-off.
  brain->err.reset();
  h.clock.Advance(59 * base::Minute);
  auto still = s->AnswerQuestions(base::Background(), fields(2));
  ASSERT_FALSE(still.has_value());
  EXPECT_TRUE(base::Is(still.error(), ErrNoBatchAnswers));
  EXPECT_EQ(brain->batches, 2);  // the backend was not asked

  // This makes exactly 60 minutes: batches are on again at the full hour, not just after it.
  h.clock.Advance(base::Minute);
  EXPECT_FALSE(s->batchOff());
  ASSERT_TRUE(s->AnswerQuestions(base::Background(), fields(2)).has_value());
  EXPECT_EQ(brain->batches, 3);

  // Another failure comes back as it is and leaves batches on.
  brain->err = api::NewHTTPError({.Status = 500, .Message = "boom"});
  auto failed = s->AnswerQuestions(base::Background(), fields(2));
  ASSERT_FALSE(failed.has_value());
  EXPECT_FALSE(base::Is(failed.error(), ErrNoBatchAnswers));
  EXPECT_FALSE(s->batchOff());
}

// A brain that lacks the batch interface gives the same error as the back-off, so callers have one
// case to handle.
TEST(ServiceAnswerQuestions, ABrainWithoutBatchesHasNone) {
  testing::Harness h;
  Options o = h.options();
  o.Brain = std::make_shared<testing::quietBrain>();
  auto s = h.make(std::move(o));
  auto got = s->AnswerQuestions(base::Background(), fields(1));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::Is(got.error(), ErrNoBatchAnswers));
}

TEST(ServiceAnswerQuestions, ABackendWithoutTheTaskStopsTheSplitWalkAndBatches) {
  // Over the real client: the second part is refused with 404.
  auto fb = api::optest::FakeBackend::Start();
  ASSERT_TRUE(fb.has_value());
  std::string part;
  {
    tasks::AnswerQuestionsResponse r;
    for (int i = 0; i < 25; ++i) r.Answers.push_back({.ID = "q" + std::to_string(i), .Answer = "a", .Answered = true});
    part = *base::json::Marshal(r);
  }
  // The third reply would succeed, so a walk that went on past the 404 would show up as a count of
  // 3. The first part's success does not save the call: it still ends in ErrNoBatchAnswers and
  // turns batches off.
  fb->server->Script("POST", "/v1/tasks/answer_questions",
                     {Reply::JSON(200, part), Reply::JSON(404, R"({"error":"no such task"})"),
                      Reply::JSON(200, part)});
  testing::Harness h;
  Options o = h.options();
  o.Brain = std::make_shared<taskBrain>(std::make_shared<backendTasks>(fb->NewClient(5 * base::Second)));
  auto s = h.make(std::move(o));
  auto got = s->AnswerQuestions(base::Background(), fields(60));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::Is(got.error(), ErrNoBatchAnswers));
  EXPECT_EQ(fb->server->Count("POST", "/v1/tasks/answer_questions"), 2);
  EXPECT_TRUE(s->batchOff());
}

}  // namespace
}  // namespace kestrova::pipeline
