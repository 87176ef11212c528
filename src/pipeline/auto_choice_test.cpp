/*
 * Checks the rules that choose, refuse and judge automatic applications. Company keys, the company
 * limit, clean dry runs and the flagging of AI answers are tested as plain function calls on small
 * values. The choice of the next job runs through a Service on the test harness: ChoiceHarness
 * puts queued, scored and tailored jobs in its store, and next() reports the id that nextAutoJob
 * picks. Those tests then change a score, a setting, the clock or a stored record and look at
 * which id comes back.
 */
#include <gtest/gtest.h>

#include "pipeline/auto_mode.h"
#include "pipeline/test_support.h"
#include "store/applications.h"
#include "store/apply_runs.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustExec;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// Case and punctuation don't matter, and trailing legal forms drop off even when there are several
// words of them: "Foo S.A. de C.V." and "Foo" share the key "foo". A name that is nothing but a
// legal form, "Co", keeps it, so its key isn't empty.
TEST(CompanyKey, LegalFormsAndSpellings) {
  struct Case {
    const char* name;
    const char* key;
  };
  const Case cases[] = {
      {"Acme Inc.", "acme"},        {"ACME, Inc", "acme"},     {"Foo S.A. de C.V.", "foo"},
      {"Foo", "foo"},               {"Co", "co"},              {"Widgets Pty Ltd", "widgets"},
      {"Globex Corporation", "globex"}, {"Initech L.L.C.", "initech"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(companyKey(c.name), c.key) << c.name;
}

TEST(CompanyKey, TheWindowCountsOtherJobsOfTheSameCompany) {
  const std::map<std::string, std::string> window = {{"g:a:1", "Acme Inc."}};
  // The one earlier Acme job fills a limit of 1 and leaves room under a limit of 2, although the
  // two names are spelled differently.
  EXPECT_TRUE(companyFull(window, "ACME, Inc", "g:a:2", 1));
  EXPECT_FALSE(companyFull(window, "ACME, Inc", "g:a:2", 2));
  EXPECT_FALSE(companyFull(window, "Acme", "g:a:1", 1)) << "the job's own runs never count";
  EXPECT_FALSE(companyFull(window, "Globex", "g:a:2", 1));
  // The window holds no entry for a blank name and the limit is 2, so the count alone would let
  // this through.
  EXPECT_TRUE(companyFull(window, "  ", "g:a:2", 2)) << "no usable name: never sent";
}

// A blank passes on an optional field even with an error attached, and the same field made
// required fails the run. Spaces alone count as blank. An error on the run itself fails it
// although its one field is filled.
TEST(CleanDryRun, BenignBlanksOnlyOnOptionalFields) {
  store::ApplyRun run;
  run.Fields = {{.Label = "Pronouns", .Value = "", .Required = false, .Err = "answerer: no answer"}};
  EXPECT_TRUE(cleanDryRun(run));
  run.Fields[0].Required = true;
  EXPECT_FALSE(cleanDryRun(run));
  run.Fields = {{.Label = "Name", .Value = "  ", .Required = true}};
  EXPECT_FALSE(cleanDryRun(run));
  run.Fields = {{.Label = "Name", .Value = "Ana", .Required = true}};
  EXPECT_TRUE(cleanDryRun(run));
  run.Error = "apply: boom";
  EXPECT_FALSE(cleanDryRun(run));
}

// The first two fields differ only in their source, so the certification is flagged when the AI
// gave it and stands when it came from the answer bank. The other three carry a made-up label with
// no known meaning: of these, just the required one answered by the AI is flagged.
TEST(FlagModelAttestations, OnlyTheAIsChoicesAreFlagged) {
  std::vector<store::FieldResult> fields = {
      {.Label = "I certify that the information above is true", .FieldType = "checkbox",
       .Value = "yes", .Source = "llm"},
      {.Label = "I certify that the information above is true", .FieldType = "checkbox",
       .Value = "yes", .Source = "answer_bank"},
      {.Label = "Zorblat preference", .FieldType = "select", .Value = "Blue", .Source = "llm",
       .Required = true},
      {.Label = "Zorblat preference", .FieldType = "select", .Value = "Blue", .Source = "llm",
       .Required = false},
      {.Label = "Zorblat preference", .FieldType = "select", .Value = "Blue", .Source = "profile",
       .Required = true},
  };
  flagModelAttestations(fields);
  EXPECT_TRUE(fields[0].NeedsReview);
  EXPECT_FALSE(fields[1].NeedsReview);
  EXPECT_TRUE(fields[2].NeedsReview);
  EXPECT_FALSE(fields[3].NeedsReview);
  EXPECT_FALSE(fields[4].NeedsReview);
}

// Queued, scored, tailored jobs the fake fillers can send.
struct ChoiceHarness : Harness {
  std::unique_ptr<Service> s;
  explicit ChoiceHarness(JobPredicate ready = {}) {
    // The tests below count on these values: a score of 75 is enough, and one application fills a
    // company's window.
    prof.Automation = {.AutoThreshold = 75, .Mode = "auto", .CompanyLimit = 1};
    Options o = options();
    o.CanAutoApply = [](const jobs::Job& j) { return j.Source != "manual"; };
    o.AutoReady = std::move(ready);
    s = make(o);
  }
  // Writes status, score and relevance straight into the row, so no scoring has to run first. The
  // tailored record is dated kT0, and tests that add a dry run place it in time relative to that.
  void queue(jobs::Job j, int64_t score, int64_t relevance = 0) {
    MustUpsert(*ts, {j});
    MustExec(*ts, "UPDATE jobs SET status = 'queued', score = ?, relevance = ? WHERE id = ?",
             {score, relevance, j.ID});
    ASSERT_TRUE(store::SaveTailored(*ts, j.ID, store::Tailored{.CreatedAt = kT0}).has_value());
  }
  // Passes prof on each call, so a test can change a setting between two calls and see the effect
  // at once. An empty string means no job qualifies.
  std::string next(const std::set<std::string>& tried = {}) {
    auto rec = s->nextAutoJob(base::Background(), tried, prof);
    return rec ? rec->Job.ID : "";
  }
};

TEST(NextAutoJob, ScoreThenRelevanceThenPostingDate) {
  ChoiceHarness h;
  h.queue(Posting("g:a:1", "Eng", "One"), 80);
  h.queue(Posting("g:a:2", "Eng", "Two"), 90);
  EXPECT_EQ(h.next(), "g:a:2");
  // A job already tried is passed over though it is still queued, which is how a batch moves on to
  // the next one.
  EXPECT_EQ(h.next({"g:a:2"}), "g:a:1");
  EXPECT_EQ(h.next({"g:a:1", "g:a:2"}), "");

  // All three jobs here score 85, so the score can't decide. Relevance 9 beats 5, and between the
  // two jobs with 9 the posting date does.
  ChoiceHarness ties;
  jobs::Job older = Posting("g:b:1", "Eng", "Old");
  older.PostedAt = kT0.Add(-48 * base::Hour);
  ties.queue(older, 85, 9);
  ties.queue(Posting("g:b:2", "Eng", "New"), 85, 5);
  jobs::Job newer = Posting("g:b:3", "Eng", "Newer");
  ties.queue(newer, 85, 9);
  EXPECT_EQ(ties.next(), "g:b:3") << "same score and relevance: the newer posting";
  EXPECT_EQ(ties.next({"g:b:3"}), "g:b:1") << "higher relevance before the newer posting";
}

TEST(NextAutoJob, ThresholdIsInclusive) {
  ChoiceHarness h;
  // One point under the threshold of 75 isn't enough even when no other job is waiting.
  h.queue(Posting("g:a:1", "Eng", "Below"), 74);
  EXPECT_EQ(h.next(), "");
  h.queue(Posting("g:a:2", "Eng", "At"), 75);
  EXPECT_EQ(h.next(), "g:a:2");
}

TEST(NextAutoJob, CompanyWindowOfThirtyDays) {
  ChoiceHarness h;
  MustUpsert(*h.ts, {Posting("g:old:1", "Eng", "Acme Inc.")});
  // Applied 29 days before kT0, one day inside the 30-day window, under another spelling of the
  // same company.
  ASSERT_TRUE(store::SaveApplication(*h.ts, {.JobID = "g:old:1", .Company = "Acme Inc.",
                                             .AppliedAt = kT0.Add(-29 * 24 * base::Hour),
                                             .Status = "applied", .UpdatedAt = kT0,
                                             .Method = "auto"}).has_value());
  h.queue(Posting("g:a:2", "Eng", "ACME, Inc"), 90);
  EXPECT_EQ(h.next(), "");
  h.prof.Automation.CompanyLimit = 2;
  EXPECT_EQ(h.next(), "g:a:2");
  h.prof.Automation.CompanyLimit = 1;
  // Two more days make the application 31 days old, so it leaves the window and the limit of 1 is
  // free again.
  h.clock.Advance(2 * 24 * base::Hour);
  EXPECT_EQ(h.next(), "g:a:2") << "the application is now more than 30 days old";
}

// The seven jobs that must be skipped score 99 down to 93 and the acceptable one 80. If one of the
// rules stopped working, its job would win on score and its id would show in the failure.
TEST(NextAutoJob, SkipsWhatAutoModeMustNotSend) {
  ChoiceHarness h([](const jobs::Job& j) { return j.ID != "g:beta:1"; });
  h.queue(Posting("g:none:1", "Eng", ""), 99);
  h.queue(Posting("g:deal:1", "Eng", "Deal"), 98);
  MustExec(*h.ts, "UPDATE jobs SET dealbreaker = 1 WHERE id = 'g:deal:1'");
  h.queue(Posting("g:click:1", "Eng", "Click"), 97);
  MustExec(*h.ts, "UPDATE jobs SET submit_clicked_at = ? WHERE id = 'g:click:1'",
           {store::ts(kT0)});
  h.queue(Posting("g:own:1", "Eng", "Own"), 96);
  ASSERT_TRUE(store::SaveTailored(*h.ts, "g:own:1",
                                  store::Tailored{.CreatedAt = kT0, .Untailored = true})
                  .has_value());
  h.queue(Posting("g:beta:1", "Eng", "Beta"), 95);
  jobs::Job manual = Posting("manual:pasted:1", "Eng", "Paste");
  // CanAutoApply in the harness looks at Source, so this is the value that rules the job out.
  manual.Source = "manual";
  h.queue(manual, 94);
  h.queue(Posting("g:mark:1", "Eng", "Mark"), 93);
  h.s->markYourself("g:mark:1", kYourselfLogin);
  h.queue(Posting("g:ok:1", "Eng", "Fine"), 80);
  EXPECT_EQ(h.next(), "g:ok:1");
}

TEST(NextAutoJob, AnUnansweredRequiredQuestionWaitsForTheUser) {
  ChoiceHarness h;
  h.queue(Posting("g:a:1", "Eng", "Acme"), 90);
  store::ApplyRun dry;
  dry.JobID = "g:a:1";
  dry.Mode = "dry_run";
  // Starts one minute after the tailoring at kT0, so this dry run belongs to the current documents
  // and its open question counts.
  dry.StartedAt = kT0.Add(base::Minute);
  dry.FinishedAt = kT0.Add(2 * base::Minute);
  dry.Fields = {{.Label = "Why do you want to work on zorblats here?", .FieldType = "textarea",
                 .Value = "", .Source = "", .Required = true, .Err = "answerer: no answer"}};
  ASSERT_TRUE(store::AddApplyRun(*h.ts, dry).has_value());
  EXPECT_EQ(h.next(), "");
  // Tailored again after that dry run: the old run no longer holds it back.
  ASSERT_TRUE(store::SaveTailored(*h.ts, "g:a:1",
                                  store::Tailored{.CreatedAt = kT0.Add(10 * base::Minute)})
                  .has_value());
  EXPECT_EQ(h.next(), "g:a:1");
}

}  // namespace
}  // namespace kestrova::pipeline
