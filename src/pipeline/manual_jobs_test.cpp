// Jobs added by hand, posting addresses and the answer sheet, over a real
// store.
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/manual.h"
#include "pipeline/service.h"
#include "pipeline/test_support.h"
#include "store/answer_origins.h"
#include "store/apply_runs.h"
#include "store/manual_answers.h"
#include "profile/answers.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustJob;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// At 73 bytes this clears the 40-character minimum for a description. Its inner line break lets
// the tests see that trimming the ends leaves the text between them alone.
const std::string kDescription =
    "We build rockets.\nYou will write the software that flies them, every day.";

// Each test gets a fresh harness and a service built from it. Tests go on to edit h.prof after
// SetUp, so they rely on the service reading the profile at the time of the call, not when it was
// made.
struct ManualJobsTest : ::testing::Test {
  // Declared before svc on purpose of order: members are destroyed in reverse, so the service goes
  // away before the harness that made it.
  Harness h;
  std::unique_ptr<Service> svc;
  base::Context ctx = base::Background();
  store::Store& st() { return *h.ts.store; }
  void SetUp() override {
    svc = h.make();
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs with a null svc.
    ASSERT_NE(svc, nullptr);
  }
  // Adds a job that is expected to be accepted. ASSERT macros return void and cannot be used here,
  // so a refusal is recorded as a failure and an empty result is returned; the test then runs on.
  // Input that should be refused has to call the service directly.
  ManualJobResult add(ManualJobInput in) {
    auto r = svc->AddManualJob(ctx, in);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : ManualJobResult{};
  }
  // Counts every such event since the harness was made, so tests compare running totals, not the
  // events of one call.
  size_t changedEvents() { return h.eventsNamed("jobs:changed").size(); }
};

TEST(CheckPostingURL, Table) {
  struct tc {
    std::string in;
    std::string want;  // "" with ok: no link; "!": refused
  };
  // The prefix is 21 characters, so the whole address has 2051, just over the 2048 that the next
  // check names. That check guards the test data itself: a shorter prefix could otherwise turn the
  // last case into a valid address.
  std::string huge = "https://acme.example/" + std::string(2030, 'a');
  ASSERT_GT(huge.size(), 2048u);
  // Accepted addresses lose their outer blanks and get a lower-case scheme, while query and
  // fragment survive. The refusals cover a plain http scheme, a user name with or without a
  // password, blanks, backslashes and control characters inside, a missing host (even with a
  // port), and text with no https scheme.
  const std::vector<tc> cases = {
      {"", ""},
      {"   ", ""},
      {" https://acme.example/jobs/1?x=2#top ", "https://acme.example/jobs/1?x=2#top"},
      {"HTTPS://acme.example/jobs/1", "https://acme.example/jobs/1"},
      {"http://acme.example/jobs/1", "!"},
      {"https://user:pw@acme.example/", "!"},
      {"https://user@acme.example/", "!"},
      {"https://acme.example/a b", "!"},
      {"https://acme.example/a\tb", "!"},
      {"https://acme.example/a\\b", "!"},
      {"https:acme.example/jobs", "!"},
      {"https:///jobs", "!"},
      {"https://:443/jobs", "!"},
      {"javascript:alert(1)", "!"},
      {"acme.example/jobs/1", "!"},
      {"https://acme.example/\x01", "!"},
      {huge, "!"},
  };
  for (const tc& c : cases) {
    base::Result<std::string> got = checkPostingURL(c.in);
    if (c.want == "!") {
      // The address is cut to 60 characters so that a failure on the oversized case stays
      // readable. The check is fatal because error() is read right after it.
      ASSERT_FALSE(got.has_value()) << c.in.substr(0, 60);
      EXPECT_EQ(got.error().Message(), "the link must be a full https:// address");
    } else {
      ASSERT_TRUE(got.has_value()) << c.in << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want);
    }
  }
}

TEST(PostingURL, ApplyLinkFirstAndNoneRefused) {
  jobs::Job j;
  EXPECT_EQ(PostingURL(j).error().Message(), "this job has no link to open");
  j.URL = "https://acme.example/post";
  EXPECT_EQ(*PostingURL(j), "https://acme.example/post");
  // An apply link of blanks counts as none, so the posting's own address is used.
  j.ApplyURL = "  ";
  EXPECT_EQ(*PostingURL(j), "https://acme.example/post");
  // A filled but unacceptable apply link is an error in itself. j.URL is still a good https
  // address here, and it is not used as a fallback.
  j.ApplyURL = "http://acme.example/apply";
  EXPECT_FALSE(PostingURL(j).has_value());
}

TEST(ManualJob, Checks) {
  // Each "é" takes two bytes in UTF-8, so this is 200 characters in 400 bytes. Its acceptance
  // below shows that the limit counts characters; a byte count would refuse it.
  std::string t200;
  for (int i = 0; i < 200; ++i) t200 += "é";
  // One string on each side of the minimum length: 39 characters are refused, 40 are enough.
  std::string d39(39, 'd'), d40(40, 'd');
  struct tc {
    std::string title, company, location, description, want;
  };
  // An empty want means the job is accepted; otherwise it is the exact message. A title or company
  // made only of blanks counts as missing, and 201 characters in either title or location give the
  // same shared message.
  const std::vector<tc> cases = {
      {"  ", "Acme", "", kDescription, "add a job title"},
      {"Engineer", " \n", "", kDescription, "add the company"},
      {t200, "Acme", "", kDescription, ""},
      {t200 + "é", "Acme", "", kDescription,
       "title, company and location take at most 200 characters"},
      {"Engineer", "Acme", t200 + "x", kDescription,
       "title, company and location take at most 200 characters"},
      {"Engineer", "Acme", "", d39, "paste the job description: it is what the job is scored and tailored against"},
      {"Engineer", "Acme", "", "  " + d40 + "\r\n", ""},
      {"Engineer", "Acme", "", std::string(100001, 'x'), "the description is too long (at most 100 KB)"},
  };
  for (const tc& c : cases) {
    base::Result<jobs::Job> j = manualJob(kT0, c.title, c.company, "", c.location, c.description);
    if (c.want.empty()) {
      EXPECT_TRUE(j.has_value()) << c.title.substr(0, 10) << ": " << j.error().Message();
    } else {
      ASSERT_FALSE(j.has_value()) << c.want;
      EXPECT_EQ(j.error().Message(), c.want);
    }
  }
  // Untidy input on purpose: runs of blanks and a tab inside the names become single spaces, and
  // the carriage returns and line breaks around the description go, while its inner line break
  // stays.
  base::Result<jobs::Job> j =
      manualJob(kT0, " Data  Engineer ", "Acme\tInc", "", "São Paulo (remote)", "\r\n" + kDescription + "\r");
  ASSERT_TRUE(j.has_value());
  EXPECT_EQ(j->Source, "manual");
  EXPECT_EQ(j->BoardSlug, "pasted");
  EXPECT_EQ(j->ExternalID.size(), 16u);
  // The id is source, board and external id joined by colons. Jobs read from a board follow the
  // same pattern, as in greenhouse:rocketco:4242.
  EXPECT_EQ(j->ID, "manual:pasted:" + j->ExternalID);
  EXPECT_EQ(j->Title, "Data Engineer");
  EXPECT_EQ(j->Company, "Acme Inc");
  // Neither the title nor the description mentions remote work, so the mode can only come from
  // "(remote)" in the location.
  EXPECT_EQ(j->WorkMode, "remote");
  EXPECT_EQ(j->DescriptionText, kDescription);
  EXPECT_FALSE(j->FromLink);
  // A pasted job has no posting date of its own; it gets the time passed in, as UTC.
  EXPECT_EQ(j->PostedAt, kT0.UTC());
}

// Covers how a repeated job is recognised: by its link when there is one, otherwise by the words
// of its description.
TEST_F(ManualJobsTest, SamePostingTwiceIsOneJob) {
  ManualJobInput in{"Engineer", "Acme", "https://acme.example/jobs/7", "", kDescription};
  ManualJobResult first = add(in);
  EXPECT_FALSE(first.Existing);
  EXPECT_EQ(first.Job.Source, "manual");
  EXPECT_EQ(changedEvents(), 1u);
  // Only the description changes. With the same link the job is still the same one, so new text
  // does not make a second job.
  in.Description = "Something else entirely, but long enough to count as one.";
  ManualJobResult again = add(in);
  EXPECT_TRUE(again.Existing);
  EXPECT_EQ(again.Job.ID, first.Job.ID);
  // The total stays at one: finding an existing job sends no change event.
  EXPECT_EQ(changedEvents(), 1u);

  // Without an address the words of the description make the id: line
  // breaks do not count.
  ManualJobInput plain{"Engineer", "Acme", "", "", "We build rockets. You will write the software\nthat flies them, every day."};
  // Company, title and empty location equal those of the first job, yet this one is new, since it
  // has no link and so gets its id another way.
  ManualJobResult a = add(plain);
  // Same words as before, but with a blank line, a run of three spaces and no break before "that".
  // All of these must reduce to the same text for the ids to match.
  plain.Description = "We build rockets.\n\nYou will write   the software that flies them, every day.";
  ManualJobResult b = add(plain);
  EXPECT_FALSE(a.Existing);
  EXPECT_TRUE(b.Existing);
  EXPECT_EQ(a.Job.ID, b.Job.ID);
  EXPECT_NE(a.Job.ID, first.Job.ID);

  // Another typed job with the same company, title and location is its own.
  plain.Description = "A different posting text for the same title at the same company.";
  ManualJobResult c = add(plain);
  EXPECT_FALSE(c.Existing);
  EXPECT_NE(c.Job.ID, a.Job.ID);
  // Read back from the store, not taken from the returned result, to show that the new text was
  // saved under its own id and did not end up on the earlier job.
  auto stored = store::Job(st(), c.Job.ID);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->Job.DescriptionText, plain.Description);
}

// A link to a known board yields that board's own id, so a job typed by hand and the same job
// found by discovery meet in one record.
TEST_F(ManualJobsTest, KnownBoardLinkTakesTheBoardsId) {
  // The link's path supplies both parts of the id: rocketco is the board and 4242 the posting,
  // giving greenhouse:rocketco:4242 in place of a manual:pasted id.
  ManualJobResult r = add({"Engineer", "Rocket Co", "https://boards.greenhouse.io/rocketco/jobs/4242",
                           "", kDescription});
  EXPECT_FALSE(r.Existing);
  EXPECT_EQ(r.Job.ID, "greenhouse:rocketco:4242");
  EXPECT_TRUE(MustJob(st(), r.Job.ID).Job.FromLink);

  // Already read by discovery: that job comes back.
  jobs::Job found = Posting("greenhouse:rocket:555", "Platform Engineer", "Rocket Co");
  // The board and external id are set to agree with the id given above, as they would for a job
  // read from that board.
  found.BoardSlug = "rocket";
  found.ExternalID = "555";
  MustUpsert(st(), {found});
  ManualJobResult same = add({"Platform Engineer", "Rocket Co",
                              "https://boards.greenhouse.io/rocket/jobs/555", "", kDescription});
  EXPECT_TRUE(same.Existing);
  EXPECT_EQ(same.Job.ID, "greenhouse:rocket:555");

  // The same posting on another board (same company, title, place).
  ManualJobResult cross = add({"Platform Engineer", "Rocket Co", "", "Remote", kDescription});
  // No link is given, so the match rests on company, title and place. That match applies to a job
  // from a board; two typed jobs that agree on all three stay separate, as
  // SamePostingTwiceIsOneJob shows.
  EXPECT_TRUE(cross.Existing);
  EXPECT_EQ(cross.Job.ID, "greenhouse:rocket:555");

  // Goes straight to the service because add() would report the expected refusal as a test
  // failure.
  auto bad = svc->AddManualJob(ctx, {"Engineer", "Acme", "http://acme.example/1", "", kDescription});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "the link must be a full https:// address");
}

TEST_F(ManualJobsTest, JobURL) {
  ManualJobResult r = add({"Engineer", "Acme", "", "", kDescription});
  // The job exists but has no address, which is a different error from an unknown id below. The
  // first is told by its message, the second by matching store::ErrNotFound.
  auto none = svc->JobURL(ctx, r.Job.ID);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "this job has no link to open");
  auto missing = svc->JobURL(ctx, "manual:pasted:nothing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), store::ErrNotFound));
  ManualJobResult linked = add({"Engineer", "Acme", "https://acme.example/j/(1)!", "", kDescription});
  // Parentheses and the exclamation mark come back exactly as typed, without percent-encoding.
  EXPECT_EQ(*svc->JobURL(ctx, linked.Job.ID), "https://acme.example/j/(1)!");
}

// Finds a line by its exact question text, first match winning, and gives nullptr when the sheet
// has no such line. The pointer goes into the vector passed in, so it is valid only while that
// sheet is alive and unchanged.
const AnswerItem* find(const std::vector<AnswerItem>& items, std::string_view q) {
  for (const AnswerItem& i : items) {
    if (i.Question == q) return &i;
  }
  return nullptr;
}

TEST_F(ManualJobsTest, AnswerSheet) {
  ManualJobResult r = add({"Engineer", "Acme", "", "", kDescription});
  std::string id = r.Job.ID;

  // Taken before the profile is filled in: facts that are not known give no line at all, instead
  // of a line with an empty answer.
  auto bare = svc->AnswerSheet(ctx, id);
  ASSERT_TRUE(bare.has_value()) << bare.error().Message();
  EXPECT_EQ(find(*bare, "Full name"), nullptr);
  EXPECT_EQ(find(*bare, "Current company"), nullptr);

  h.prof.Basics.Name = "Ana Lima";
  // Three cases in one list: a link with no label, which appears as "Link"; a labelled one with
  // stray blanks; and a repeat of the first address under another label, which is dropped.
  h.prof.Basics.Links = {{"", "https://ana.example"}, {"GitHub", " https://github.com/ana "},
                         {"Again", "https://ana.example"}};
  // The current job comes second, so taking the first entry would give Old Co and fail the checks
  // below.
  h.prof.Experience = {{.Company = "Old Co", .Title = "Dev"},
                       {.Company = "Now Co", .Title = "Lead", .Current = true}};
  // The order matters: save() below picks questions by their position here. Position 3,
  // "Unanswered?", is never saved and must not reach the sheet.
  std::vector<store::ManualQuestion> qs{{"Why Acme?", "long", 0},
                                        {"What is your desired salary?", "short", 0},
                                        {"Full name", "short", 0},
                                        {"Unanswered?", "short", 0},
                                        {"Gender", "short", 0},
                                        {"GitHub URL", "short", 0}};
  ASSERT_TRUE(store::AddManualQuestions(st(), id, qs, kT0).has_value());
  // Read back to learn the ids the store gave the questions; the test counts on getting them in
  // the order they were added.
  auto list = store::ManualAnswers(st(), id);
  ASSERT_TRUE(list.has_value());
  // Saves an answer for the question at position i. Only answers from "llm" are marked for review.
  // The ASSERT inside returns from the lambda alone, so a failed save is reported but the test
  // goes on.
  auto save = [&](size_t i, std::string answer, std::string source) {
    store::ManualAnswer a;
    a.Answer = std::move(answer);
    a.Source = std::move(source);
    a.NeedsReview = a.Source == "llm";
    ASSERT_TRUE(store::SaveManualAnswer(st(), id, (*list)[i].ID, a, false, kT0).has_value());
  };
  save(0, "Rockets.", "llm");
  save(1, "100k", "llm");
  save(2, "Ana B. Lima", "user");
  save(4, "Woman", "llm");
  // Differs from the profile's GitHub address on purpose, so the sheet shows which of the two
  // wins.
  save(5, "https://github.com/someone-else", "llm");

  auto sheet = svc->AnswerSheet(ctx, id);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().Message();
  const AnswerItem* name = find(*sheet, "Full name");
  ASSERT_NE(name, nullptr);
  // The user's own answer replaces the profile's line in place.
  EXPECT_EQ(name->Answer, "Ana B. Lima");
  EXPECT_EQ(name->Source, "user");
  // Compares addresses, not text: the replaced line must be the very first element, so the user's
  // answer took over the profile's place and was not appended.
  EXPECT_EQ(&(*sheet)[0], name);
  ASSERT_NE(find(*sheet, "Current company"), nullptr);
  EXPECT_EQ(find(*sheet, "Current company")->Answer, "Now Co");
  EXPECT_EQ(find(*sheet, "Current title")->LabelKey, "current_title");
  const AnswerItem* link = find(*sheet, "Link");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->LabelKey, "profile_link");
  // The link the profile's answers already give is not listed twice.
  EXPECT_EQ(find(*sheet, "GitHub"), nullptr);
  ASSERT_NE(find(*sheet, "GitHub URL"), nullptr);
  // The profile's address wins over the AI's and has lost the blanks it was entered with.
  EXPECT_EQ(find(*sheet, "GitHub URL")->Answer, "https://github.com/ana");
  EXPECT_EQ(find(*sheet, "GitHub URL")->Source, "profile");
  // An AI answer replaces an assumed suggestion, not a profile fact.
  EXPECT_EQ(find(*sheet, "Gender")->Answer, "Woman");
  EXPECT_EQ(find(*sheet, "Gender")->Source, "llm");
  EXPECT_EQ(find(*sheet, "Again"), nullptr);
  const AnswerItem* why = find(*sheet, "Why Acme?");
  ASSERT_NE(why, nullptr);
  EXPECT_EQ(why->Source, "llm");
  EXPECT_TRUE(why->NeedsReview);
  // The two flags are independent: this answer needs review because of its source, while
  // SalaryReview is set for the question about pay.
  EXPECT_FALSE(why->SalaryReview);
  EXPECT_TRUE(find(*sheet, "What is your desired salary?")->SalaryReview);
  EXPECT_EQ(find(*sheet, "Unanswered?"), nullptr);

  auto text = base::json::Marshal(*sheet);
  ASSERT_TRUE(text.has_value());
  // A false defaultValue must be left out of the JSON, not written as false.
  EXPECT_EQ(text->find("\"defaultValue\":false"), std::string::npos);
}

// One job's sheet beside answers the user gave other employers' forms: a
// "why us" written for another company is one copy away from this
// application, so it is left out; everything else stays, and the sheet's
// own lines read in the window's language.
TEST_F(ManualJobsTest, AnswerSheetLeavesOutAnswersForOtherEmployers) {
  const std::string description =
      "Plan the routes of our trucks and keep the drivers informed every day.";
  std::string ironclad = add({"Dispatcher", "Ironclad Haulage", "", "", description}).Job.ID;
  std::string lumen = add({"Dispatcher", "Lumen Freight", "", "", description}).Job.ID;
  // Lumen Freight now has a job marked as applied. Orchard Freight and Quayside Systems have no
  // job in the store at all, yet answers that name them must be left out too.
  ASSERT_TRUE(svc->MarkApplied(ctx, lumen, "").has_value());
  h.prof.Basics.Name = "Maria Santos";
  auto answer = [](std::string key, std::string q, std::string a) {
    return profile::Answer{.Key = std::move(key), .Question = std::move(q), .Answer = std::move(a)};
  };
  // Some keys are scoped to an employer's name or to a job id. The work authorization question
  // names nobody, so only the job id in its key can keep Lumen's answer off Ironclad's sheet.
  h.prof.Answers = {
      answer("q_1", "Why do you want to work at Lumen Freight?", "Lumen's routes."),
      answer("q_2", "Why do you want to work at Orchard Freight?", "Orchard's orchards."),
      answer("q_3", "Por que você quer trabalhar na empresa Quayside Systems?", "O cais."),
      answer("q_4", "Have you driven for Lumen Freight before?", "Twice."),
      answer(profile::ScopedKey("previously_worked_here", "Lumen Freight"),
             "Have you worked at Lumen Freight before?", "Yes"),
      answer(profile::ScopedKey("work_authorization_job", lumen),
             "Are you authorized to work in your country of residence?", "Yes"),
      answer("q_5", "Why do you want to work at Ironclad Haulage?", "Ironclad's trucks."),
      answer("q_6", "Why do you want to work here?", "The routes."),
      answer("q_7", "Do you have a forklift licence?", "Yes"),
      answer(profile::ScopedKey("previously_worked_here", "Ironclad Haulage"),
             "Have you worked at Ironclad Haulage before?", "No"),
      answer(profile::ScopedKey("work_authorization_job", ironclad),
             "Authorized to work where you live?", "Yes"),
  };
  const std::vector<std::string> left_out = {
      "Why do you want to work at Lumen Freight?", "Why do you want to work at Orchard Freight?",
      "Por que você quer trabalhar na empresa Quayside Systems?",
      "Have you driven for Lumen Freight before?", "Have you worked at Lumen Freight before?",
      "Are you authorized to work in your country of residence?"};
  const std::vector<std::string> kept = {
      "Why do you want to work at Ironclad Haulage?", "Why do you want to work here?",
      "Do you have a forklift licence?", "Have you worked at Ironclad Haulage before?",
      "Authorized to work where you live?"};

  // The same checks in two languages: the labels of the sheet's own lines, and the answers it
  // suggests where the profile has none, such as "No" becoming "Não".
  struct {
    std::string lang, name, heard, website, related, no;
  } cases[] = {
      {"en", "Full name", "How did you hear about us?", "Company website",
       "Are you related to anyone who works at the company?", "No"},
      {"pt-BR", "Nome completo", "Como ficou sabendo da vaga?", "Site da empresa",
       "Você tem parentes que trabalham na empresa?", "Não"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    i18n::Set(c.lang);
    auto sheet = svc->AnswerSheet(ctx, ironclad);
    // The language is set outside any fixture object, so it is put back right after the call and
    // before the first ASSERT. A failing case would otherwise return early and leave Portuguese on
    // for whatever runs next.
    i18n::Set("en");
    ASSERT_TRUE(sheet.has_value()) << sheet.error().Message();
    for (const std::string& q : left_out) EXPECT_EQ(find(*sheet, q), nullptr) << q;
    for (const std::string& q : kept) EXPECT_NE(find(*sheet, q), nullptr) << q;
    // Looks at the answers as well as the questions, so Lumen's text cannot slip in under some
    // other question.
    for (const AnswerItem& i : *sheet) EXPECT_EQ(i.Answer.find("Lumen"), std::string::npos) << i.Question;
    ASSERT_NE(find(*sheet, c.name), nullptr);
    EXPECT_EQ(find(*sheet, c.name)->Answer, "Maria Santos");
    ASSERT_NE(find(*sheet, c.heard), nullptr);
    EXPECT_EQ(find(*sheet, c.heard)->Answer, c.website);
    EXPECT_EQ(find(*sheet, c.heard)->LabelKey, "referral_source");
    ASSERT_NE(find(*sheet, c.related), nullptr);
    EXPECT_EQ(find(*sheet, c.related)->Answer, c.no);
    // What the user wrote stays as written.
    EXPECT_EQ(find(*sheet, "Do you have a forklift licence?")->Answer, "Yes");
  }

  // Lumen Freight's own sheet keeps its answers, and leaves out Ironclad's.
  auto theirs = svc->AnswerSheet(ctx, lumen);
  ASSERT_TRUE(theirs.has_value()) << theirs.error().Message();
  EXPECT_NE(find(*theirs, "Why do you want to work at Lumen Freight?"), nullptr);
  EXPECT_NE(find(*theirs, "Have you worked at Lumen Freight before?"), nullptr);
  EXPECT_NE(find(*theirs, "Are you authorized to work in your country of residence?"), nullptr);
  EXPECT_EQ(find(*theirs, "Have you worked at Ironclad Haulage before?"), nullptr);
  EXPECT_EQ(find(*theirs, "Authorized to work where you live?"), nullptr);
}

// Answers recorded as given for a job: the job's own sheet and its
// employer's other jobs keep them, another employer's sheet leaves them
// out whatever the question says, and an answer rewritten since its
// record is judged by its question again.
TEST_F(ManualJobsTest, AnswerSheetFollowsWhomAnAnswerWasGivenFor) {
  const std::string description = "Plan the routes of our trucks and keep the drivers informed every day.";
  // The second job writes the same employer with "Ltd" added, and must still count as that
  // employer.
  std::string quarry = add({"Dispatcher", "Quarry Lane Logistics", "", "", description}).Job.ID;
  std::string quarry2 = add({"Planner", "Quarry Lane Logistics Ltd", "", "", description}).Job.ID;
  std::string tide = add({"Platform Engineer", "Tidewater Logistics", "", "", description}).Job.ID;
  ASSERT_TRUE(svc->MarkApplied(ctx, quarry, "").has_value());
  // Key is filled before Question, and braces evaluate from left to right, so q is still whole
  // when its key is made. Moving q first would leave the key built from an emptied string.
  auto answer = [](std::string q, std::string a) {
    return profile::Answer{.Key = profile::QuestionKey(q), .Question = std::move(q), .Answer = std::move(a)};
  };
  h.prof.Answers = {
      answer("Why do you want to join us?", "Quarry's docks."),
      answer("What do you know about Quarry Lane Logistics?", "Their docks."),
      answer("Is there anything else we should know?", "Rewritten since."),
      answer("Have you used our freight portal?", "Yes"),
  };
  // A record counts only while its text equals the profile's answer. For the third one "As first
  // written." no longer equals "Rewritten since.", so its question decides, and that names nobody.
  // The freight portal answer has no record at all.
  const std::vector<store::AnswerOrigin> given = {
      {.Key = profile::QuestionKey("Why do you want to join us?"), .JobID = quarry,
       .Company = "Quarry Lane Logistics", .Answer = "Quarry's docks.", .At = kT0},
      // Given for Tidewater, though its question names the other employer.
      {.Key = profile::QuestionKey("What do you know about Quarry Lane Logistics?"), .JobID = tide,
       .Company = "Tidewater Logistics", .Answer = "Their docks.", .At = kT0},
      {.Key = profile::QuestionKey("Is there anything else we should know?"), .JobID = quarry,
       .Company = "Quarry Lane Logistics", .Answer = "As first written.", .At = kT0},
  };
  ASSERT_TRUE(store::RecordAnswerOrigins(st(), given, {}).has_value());

  // "Why do you want to join us?" names no employer, so only its record keeps it off Tidewater's
  // sheet. The question about Quarry Lane works the other way: its record keeps it on Tidewater's
  // sheet and off both of Quarry Lane's.
  struct {
    std::string job;
    std::vector<std::string> kept, left_out;
  } cases[] = {
      {tide,
       {"What do you know about Quarry Lane Logistics?", "Is there anything else we should know?",
        "Have you used our freight portal?"},
       {"Why do you want to join us?"}},
      {quarry,
       {"Why do you want to join us?", "Is there anything else we should know?",
        "Have you used our freight portal?"},
       {"What do you know about Quarry Lane Logistics?"}},
      {quarry2, {"Why do you want to join us?", "Have you used our freight portal?"},
       {"What do you know about Quarry Lane Logistics?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    auto sheet = svc->AnswerSheet(ctx, c.job);
    ASSERT_TRUE(sheet.has_value()) << sheet.error().Message();
    for (const std::string& q : c.kept) EXPECT_NE(find(*sheet, q), nullptr) << q;
    for (const std::string& q : c.left_out) EXPECT_EQ(find(*sheet, q), nullptr) << q;
  }
}

// Without a record, a question names another employer only where that
// employer's name stands as a name: an employer called by a common word
// takes no answer away from a question that uses the word.
TEST_F(ManualJobsTest, AnswerSheetTellsAnEmployersNameFromACommonWord) {
  const std::string description = "Plan the routes of our trucks and keep the drivers informed every day.";
  std::string tide = add({"Platform Engineer", "Tidewater Logistics", "", "", description}).Job.ID;
  // Each of these names is also an ordinary English or Portuguese word. Every one gets a job
  // marked as applied, so all five are known employers when the sheet is built.
  for (std::string employer : {"Target", "Remote", "Meta", "Claro", "Stone"}) {
    std::string id = add({"Analyst", employer, "", "", description}).Job.ID;
    ASSERT_TRUE(svc->MarkApplied(ctx, id, "").has_value()) << employer;
  }
  // The word is in lower case, or has a capital only because it opens the question, as in "Remote
  // work:" and "Claro:". Neither is enough to read it as an employer.
  const std::vector<std::string> kept = {
      "What is your target start date?", "Do you prefer remote work?", "Remote work: are you set up for it?",
      "Qual é a sua meta de vendas?",    "Está claro o horário do turno?", "Claro: pode começar em março?",
      "Have you laid stone walls?",       "Target start date?",
      // Every word capitalized: the capital tells no name.
      "What Is Your Target Start Month?", "Do You Prefer Remote Teams?"};
  // Here a capital in the middle of an ordinary sentence marks the name, as in "about Meta". In
  // the last question every word has a capital, so it is the possessive "Target's" that gives the
  // name away.
  const std::vector<std::string> left_out = {
      "What do you admire about Meta?", "Você já trabalhou na Claro?", "Which of Target's stores do you visit?",
      "Why did you leave Stone?", "Which Of Target's Stores Do You Visit?"};
  for (const std::string& q : kept) h.prof.Answers.push_back({.Key = profile::QuestionKey(q), .Question = q, .Answer = "March"});
  for (const std::string& q : left_out) h.prof.Answers.push_back({.Key = profile::QuestionKey(q), .Question = q, .Answer = "No"});
  // The sheet is for Tidewater, so all five employers above are someone else's and any question
  // naming one must go.
  auto sheet = svc->AnswerSheet(ctx, tide);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().Message();
  for (const std::string& q : kept) EXPECT_NE(find(*sheet, q), nullptr) << q;
  for (const std::string& q : left_out) EXPECT_EQ(find(*sheet, q), nullptr) << q;
}

// Answers the AI gave during an application run also reach the sheet, but from a single run: two
// runs with different questions are not merged.
TEST_F(ManualJobsTest, AnswerSheetTakesOneRunsAIAnswers) {
  ManualJobResult r = add({"Engineer", "Acme", "", "", kDescription});
  std::string id = r.Job.ID;
  // Stores a finished dry run with one text field answered by the AI. Start and end are the same
  // moment, so at alone places the run in time.
  auto run = [&](std::string label, std::string value, base::Time at) {
    store::ApplyRun a;
    a.JobID = id;
    a.Mode = "dry_run";
    a.StartedAt = at;
    a.FinishedAt = at;
    a.Fields = {{.Label = std::move(label), .FieldType = "text", .Value = std::move(value),
                 .Source = "llm"}};
    ASSERT_TRUE(store::AddApplyRun(st(), a).has_value());
  };
  run("Oldest question", "old answer", kT0);
  run("Newer question", "new answer", kT0.Add(base::Hour));
  auto sheet = svc->AnswerSheet(ctx, id);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().Message();
  ASSERT_NE(find(*sheet, "Oldest question"), nullptr);
  EXPECT_EQ(find(*sheet, "Oldest question")->Source, "llm");
  EXPECT_EQ(find(*sheet, "Newer question"), nullptr);
}

}  // namespace
}  // namespace kestrova::pipeline
