/*
 * Tests the functions the page calls for answering job forms by hand, mostly through the bindings:
 * a call goes in by name with a JSON array of arguments, and the JSON text or the error message
 * that comes back is compared. The two table tests call plain helpers and need no app. Each
 * bindings test builds its own Started, binds the app and then works through steps that build on
 * each other, so their order matters. Several calls are refused until a profile is saved, and the
 * tests use that to check both sides.
 */
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/started_test_support.h"
#include "onboarding/service.h"
#include "profile/profile.h"
#include "platform/shell/bindings.h"
#include "store/apply_runs.h"
#include "store/job_status.h"
#include "store/tracker.h"

namespace kestrova::app {
namespace {

using testing::Started;

// Characters are percent-encoded only after the host, and the escapes already in a URL stay as
// they are. Text without a scheme comes back unchanged.
TEST(BrowserSafeURL, Table) {
  struct tc {
    std::string in, want;
  };
  // In the first row "(" becomes %28, ")" becomes %29 and "!" becomes %21, since they stand in the
  // path. In the second the same characters stand in the host and stay. A query or a fragment
  // directly after the host counts as after it, and "%20" must not turn into "%2520".
  const std::vector<tc> cases = {
      {"https://acme.example/jobs/(1)!", "https://acme.example/jobs/%281%29%21"},
      {"https://a(b)!.example/x", "https://a(b)!.example/x"},
      {"https://acme.example", "https://acme.example"},
      {"https://acme.example?q=$(id);x|y`z`", "https://acme.example?q=%24%28id%29%3Bx%7Cy%60z%60"},
      {"https://acme.example#<a>*{b}[c]~", "https://acme.example#%3Ca%3E%2A%7Bb%7D%5Bc%5D%7E"},
      {"https://acme.example/a%20b/ok-_.", "https://acme.example/a%20b/ok-_."},
      {"no scheme (here)!", "no scheme (here)!"},
  };
  for (const tc& c : cases) EXPECT_EQ(browserSafeURL(c.in), c.want) << c.in;
}

// A skipped entry is either a question's id or a wording made by skippedWording. Hiding acts on
// optional questions, and a job goes once no remaining question lists it.
TEST(HideSkipped, Table) {
  auto question = [](std::string id, std::string label, bool required, std::vector<std::string> jobs) {
    apply::InboxQuestion q;
    q.ID = std::move(id);
    q.Label = label;
    q.Required = required;
    // The form's own label has blanks around it while the question's Label has none, so a match by
    // wording has to hold whichever of the two is compared.
    q.Forms = {{.Label = "  " + label + " ", .FieldType = "text"}};
    q.JobIDs = std::move(jobs);
    return q;
  };
  auto job = [](std::string id) {
    store::JobView j;
    j.ID = std::move(id);
    return j;
  };
  pipeline::QuestionInbox inbox;
  // q1 and q2 differ in one capital and in being required. Job a is asked by q1 and q3, b by q2
  // alone, c by q3 alone and d by q4 alone, which decides the jobs that go with a question.
  inbox.Questions = {question("q1", "Why Us?", false, {"a"}), question("q2", "Why us?", true, {"b"}),
                     question("q3", "Start date", false, {"a", "c"}),
                     question("q4", "Visa", false, {"d"})};
  inbox.Jobs = {job("a"), job("b"), job("c"), job("d")};
  struct tc {
    std::string name;
    std::vector<std::string> skipped;
    std::vector<std::string> questions, jobs;
  };
  // In the last row q1 and q4 are hidden: job a stays because q3 still asks it, while d had q4
  // alone and goes. In the row by wording, a stays for the same reason.
  const std::vector<tc> cases = {
      {"nothing skipped", {}, {"q1", "q2", "q3", "q4"}, {"a", "b", "c", "d"}},
      // A wording hides every optional question asked that way, whatever
      // its capitals and blanks; the required one stays.
      {"by wording", {skippedWording("why us?")}, {"q2", "q3", "q4"}, {"a", "b", "c", "d"}},
      {"by id, job left with none", {"q4"}, {"q1", "q2", "q3"}, {"a", "b", "c"}},
      {"required never hidden", {"q2"}, {"q1", "q2", "q3", "q4"}, {"a", "b", "c", "d"}},
      {"job asked by a remaining question stays", {"q1", "q4"}, {"q2", "q3"}, {"a", "b", "c"}},
  };
  for (const tc& c : cases) {
    // The same inbox serves every row, so hideSkipped must leave its argument untouched. The ids
    // are compared as lists, which makes the order of questions and jobs part of the check.
    pipeline::QuestionInbox got = hideSkipped(inbox, c.skipped);
    std::vector<std::string> qs, js;
    for (const auto& q : got.Questions) qs.push_back(q.ID);
    for (const auto& j : got.Jobs) js.push_back(j.ID);
    EXPECT_EQ(qs, c.questions) << c.name;
    EXPECT_EQ(js, c.jobs) << c.name;
  }
  // Blanks at both ends go, the line break included, and capitals become small. The accented
  // letter needs lower-casing beyond ASCII and keeps its accent; the question mark stays too.
  EXPECT_EQ(skippedWording("  Why Ús? \n"), "q:why ús?");
}

TEST(ManualBindings, InboxAndDrafts) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  // Both read what the profile answers: without one they say so.
  for (auto [name, args] : {std::pair{"GetQuestionInbox", "[]"}, std::pair{"FieldAnswersNow", R"(["",[]])"}}) {
    // Arguments are a JSON array with one element per parameter, so FieldAnswersNow gets an empty
    // string and an empty list here.
    auto r = b.Invoke(name, args);
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().Message(), errNoProfile().Message()) << name;
  }
  profile::Profile p = profile::New();
  p.Basics.Name = "Ingrid Lindqvist";
  p.Basics.Email = "ingrid@example.se";
  onboarding::Service* onb = s.app->onboardingService();
  // Ends the test here, because the next line would go through a null pointer.
  ASSERT_NE(onb, nullptr);
  ASSERT_TRUE(onb->SaveProfile(p));

  auto inbox = b.Invoke("GetQuestionInbox", "[]");
  ASSERT_TRUE(inbox.has_value()) << inbox.error().Message();
  // Nothing to ask is a success with empty lists, written as [] and not as null. The same call
  // failed above, so the saved profile is what made the difference.
  EXPECT_EQ(*inbox, R"({"questions":[],"jobs":[]})");
  auto now = b.Invoke("FieldAnswersNow", R"(["",[]])");
  ASSERT_TRUE(now.has_value()) << now.error().Message();
  EXPECT_EQ(*now, "[]");
  // The profile exists by now, so the refusal can come only from the question itself, which is
  // nothing but blanks.
  auto blank = b.Invoke("DraftAnswer", R"([{"question":"  ","options":[],"maxLength":0}])");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().Message(), "no question to draft");
}

// Drafts are written for a job that is saved for later or whose review waits to be sent, and not
// for one already applied to. Five answers go in and two drafts come out.
TEST(ManualBindings, SavedFieldAnswersBecomeDraftsOfSavedAndWaitingJobs) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  // The outer brackets hold the arguments and the inner ones are the empty list passed as the
  // first; "[]" would pass no argument at all.
  auto none = b.Invoke("SaveFieldAnswers", "[[]]");
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "no answers to save");

  profile::Profile p = profile::New();
  p.Basics.Name = "Ingrid Lindqvist";
  ASSERT_TRUE(s.app->onboardingService()->SaveProfile(p));
  // Only the second and third jobs are added, as greenhouse:acme:1 is already in the started app's
  // store.
  store::testing::MustUpsert(*s.st, {store::testing::Posting("greenhouse:acme:2", "Designer"),
                                     store::testing::Posting("greenhouse:acme:3", "Writer")});
  ASSERT_TRUE(store::SetJobStatus(*s.st, "greenhouse:acme:2", store::StatusApplied, "").has_value());
  const base::Time t0 = base::Now().Add(-base::Hour);
  ASSERT_TRUE(store::SetSaved(*s.st, "greenhouse:acme:1", t0));
  // The jobs have a dry run asking the same questions; the first was saved
  // for later, the second was sent, the third was never queued (as a job
  // added by hand) and its review waits to be sent.
  for (std::string job : {"greenhouse:acme:1", "greenhouse:acme:2", "greenhouse:acme:3"}) {
    store::ApplyRun run;
    run.JobID = job;
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = t0;
    run.FinishedAt = t0;
    run.Fields = {{.Label = "Résumé", .FieldType = "file", .Value = "cv.pdf"}};
    // This label has two blanks, capitals and a star, and the answers below write it in three
    // other ways. They still meet in one field key, "notice period|text|", made of the cleaned
    // label and the field type, with the last part empty here.
    run.Unfilled = {{.Label = "Notice  Period *", .FieldType = "text", .Required = true},
                    {.Label = "Why us?", .FieldType = "textarea"}};
    ASSERT_TRUE(store::AddApplyRun(*s.st, run));
  }
  // The first and third answers become drafts. The second is dropped because its job was applied
  // to, the fourth because it is for a file field, and the fifth because its value is only blanks.
  auto saved = b.Invoke("SaveFieldAnswers", R"([[
      {"label":"notice period:","fieldType":"text","value":" 30 days ","jobId":"greenhouse:acme:1"},
      {"label":"notice period","fieldType":"text","value":"60 days","jobId":"greenhouse:acme:2"},
      {"label":"Notice period","fieldType":"text","value":"90 days","jobId":"greenhouse:acme:3"},
      {"label":"Résumé","fieldType":"file","value":"other.pdf","jobId":"greenhouse:acme:1"},
      {"label":"Why us?","fieldType":"textarea","value":"   ","jobId":"greenhouse:acme:1"}]])");
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  auto drafts = store::Drafts(*s.st, "greenhouse:acme:1");
  ASSERT_TRUE(drafts) << drafts.error().Message();
  // Exactly one draft shows that neither the file nor the blank answer was kept for this job. The
  // value is stored without the blanks around it.
  ASSERT_EQ(drafts->size(), 1u);
  EXPECT_EQ((*drafts)[0].FieldKey, "notice period|text|");
  EXPECT_EQ((*drafts)[0].Value, "30 days");
  auto other = store::Drafts(*s.st, "greenhouse:acme:2");
  ASSERT_TRUE(other);
  // The applied job has the same unfilled question, so its status alone keeps the answer out, and
  // the call as a whole still succeeds.
  EXPECT_TRUE(other->empty());
  auto waiting = store::Drafts(*s.st, "greenhouse:acme:3");
  ASSERT_TRUE(waiting) << waiting.error().Message();
  ASSERT_EQ(waiting->size(), 1u);
  EXPECT_EQ((*waiting)[0].FieldKey, "notice period|text|");
  EXPECT_EQ((*waiting)[0].Value, "90 days");
}

// An answer typed in the inbox for one employer's job records whom it was
// given for: the answer sheet of that job keeps it, another employer's
// leaves it out though its question names nobody, and the same answer given
// again for no job is anybody's.
TEST(ManualBindings, AnInboxAnswerStaysOnTheSheetsOfTheEmployerItWasGivenFor) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  profile::Profile p = profile::New();
  p.Basics.Name = "Ingrid Lindqvist";
  ASSERT_TRUE(s.app->onboardingService()->SaveProfile(p));
  // Both names contain "Logistics", so that shared word can't be what tells the two employers
  // apart.
  store::testing::MustUpsert(*s.st, {store::testing::Posting("greenhouse:quarry:1", "Dispatcher", "Quarry Lane Logistics"),
                                     store::testing::Posting("greenhouse:tide:2", "Platform Engineer", "Tidewater Logistics")});
  // Uses EXPECT and not ASSERT, since ASSERT returns without a value and can't stand in a lambda
  // that returns bool. The check of sheet before the search keeps a failed call from being
  // dereferenced.
  auto onSheet = [&](const std::string& job) {
    auto sheet = b.Invoke("GetAnswerSheet", "[\"" + job + "\"]");
    EXPECT_TRUE(sheet) << sheet.error().Message();
    return sheet && sheet->find("Quarry's docks.") != std::string::npos;
  };
  auto saved = b.Invoke("SaveFieldAnswers", R"([[
      {"label":"Why do you want to join us?","fieldType":"textarea","value":" Quarry's docks. ","jobId":"greenhouse:quarry:1"}]])");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_TRUE(onSheet("greenhouse:quarry:1"));
  EXPECT_FALSE(onSheet("greenhouse:tide:2"));

  // The question and the answer are the same as before but jobId is left out, so the answer is no
  // longer tied to one employer and shows up on the other sheet.
  saved = b.Invoke("SaveFieldAnswers", R"([[
      {"label":"Why do you want to join us?","fieldType":"textarea","value":"Quarry's docks."}]])");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_TRUE(onSheet("greenhouse:tide:2"));
}

// Leaves out start() on purpose: binding works before the app has started, and the calls
// themselves are refused. The three names share one argument list because each takes a job id.
TEST(ManualBindings, RefusedBeforeStart) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  for (std::string_view name : {"GetManualAnswers", "GetAnswerSheet", "OpenJobPosting"}) {
    auto r = b.Invoke(name, R"(["greenhouse:acme:1"])");
    ASSERT_FALSE(r.has_value()) << name;
    EXPECT_EQ(r.error().Message(), "app is still starting");
  }
}

TEST(ManualBindings, QuestionsAndRounds) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  auto empty = b.Invoke("GetManualAnswers", R"(["greenhouse:acme:1"])");
  ASSERT_TRUE(empty.has_value()) << empty.error().Message();
  EXPECT_EQ(*empty, "[]");
  // The \n stays as two characters in the raw string and becomes a line break when the JSON is
  // read. Each line is a question of its own, so two are added, and the second is recognised as a
  // salary question.
  auto added = b.Invoke("AddManualQuestions", R"(["greenhouse:acme:1","Why us?\nWhat is your salary expectation?"])");
  ASSERT_TRUE(added.has_value()) << added.error().Message();
  EXPECT_NE(added->find(R"("question":"Why us?")"), std::string::npos) << *added;
  EXPECT_NE(added->find(R"("salaryQuestion":true)"), std::string::npos) << *added;
  // The 1 is the id of "Why us?". Once it is answered, just the salary question is open, which the
  // round below depends on.
  auto saved = b.Invoke("SaveManualAnswer", R"(["greenhouse:acme:1",1,"Because."])");
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  EXPECT_NE(saved->find(R"("source":"user")"), std::string::npos) << *saved;
  // A kind other than the two allowed is refused, with the accepted values in the message.
  auto kind = b.Invoke("UpdateManualQuestion", R"(["greenhouse:acme:1",1,"medium",0])");
  ASSERT_FALSE(kind.has_value());
  EXPECT_EQ(kind.error().Message(), R"(the kind must be "short" or "long")");

  // Only a salary question is left unanswered: nothing goes to the AI.
  auto round = b.Invoke("WriteManualAnswers", R"(["greenhouse:acme:1",[]])");
  ASSERT_TRUE(round.has_value()) << round.error().Message();
  // The salary question counts neither as written nor as failed. The round succeeds although no
  // profile was saved, as it has nothing to ask.
  EXPECT_NE(round->find(R"("failed":[])"), std::string::npos) << *round;
  EXPECT_NE(round->find(R"("written":0)"), std::string::npos) << *round;
  // Without a profile the round cannot ask: its failure reaches the page as
  // the public failure record, the common questions stay added.
  auto common = b.Invoke("DraftCommonAnswers", R"(["greenhouse:acme:1"])");
  ASSERT_FALSE(common.has_value());
  // The record is a fixed prefix followed by JSON, so the page can read the category instead of
  // matching a sentence.
  EXPECT_EQ(common.error().Message(), R"(kestrova:failure:v1:{"category":"profile_required"})");
  auto list = b.Invoke("GetManualAnswers", R"(["greenhouse:acme:1"])");
  ASSERT_TRUE(list.has_value());
  EXPECT_NE(list->find("Why are you a good fit for this role?"), std::string::npos) << *list;
  // An unknown job is reported in the same form. Only the prefix is compared, which leaves the
  // category open.
  auto missing = b.Invoke("WriteManualAnswers", R"(["greenhouse:acme:404",[]])");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().Message().starts_with("kestrova:failure:v1:"))
      << missing.error().Message();
  ASSERT_TRUE(b.Invoke("DeleteManualQuestion", R"(["greenhouse:acme:1",1])").has_value());
}

TEST(ManualBindings, JobsByHandSheetAndPosting) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  // The adjacent raw strings are joined into one JSON array holding a single object.
  auto job = b.Invoke("AddManualJob", R"([{"title":"Engineer","company":"Rocket Co",)"
                                      R"("url":"https://rocket.example/jobs/(7)!","location":"",)"
                                      R"("description":"We build rockets and need people to fly them, daily."}])");
  ASSERT_TRUE(job.has_value()) << job.error().Message();
  EXPECT_NE(job->find(R"("existing":false)"), std::string::npos) << *job;
  // The id is cut out of the reply by length: the prefix has 14 characters and 16 more follow it,
  // 30 in all. A change in the length of that last part breaks the later calls that use the id.
  size_t at = job->find("manual:pasted:");
  ASSERT_NE(at, std::string::npos);
  std::string id = job->substr(at, std::string("manual:pasted:").size() + 16);

  ASSERT_TRUE(b.Invoke("OpenJobPosting", "[\"" + id + "\"]").has_value());
  {
    // The list of opened addresses is shared, so it is read under its mutex. The block ends the
    // lock before the next call is made.
    std::lock_guard lock(s.openedMu);
    ASSERT_EQ(s.opened.size(), 1u);
    // The address was stored as typed and is encoded when opened, by the same rules as in the
    // BrowserSafeURL table.
    EXPECT_EQ(s.opened[0], "https://rocket.example/jobs/%287%29%21");
  }
  auto none = b.Invoke("OpenJobPosting", R"(["greenhouse:acme:404"])");
  ASSERT_FALSE(none.has_value());

  auto sheet = b.Invoke("GetAnswerSheet", "[\"" + id + "\"]");
  ASSERT_FALSE(sheet.has_value());
  // The job exists, so what is missing is the profile. Marking it applied below works without one.
  EXPECT_EQ(sheet.error().Message(), errNoProfile().Message());

  auto mark = b.Invoke("MarkApplied", "[\"" + id + "\",\"\"]");
  ASSERT_TRUE(mark.has_value()) << mark.error().Message();
  EXPECT_NE(mark->find(R"("method":"manual")"), std::string::npos) << *mark;
  // Marking is not repeatable: the second call is an error that names the job, not a silent
  // success.
  auto twice = b.Invoke("MarkApplied", "[\"" + id + "\",\"\"]");
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().Message(), "pipeline: job " + id + " is already applied");
}

TEST(ManualBindings, SkippedQuestionsAndCommonQuestions) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  auto none = b.Invoke("SkippedQuestions", "[]");
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_EQ(*none, "[]");
  auto blank = b.Invoke("SkipInboxQuestion", R"(["   "])");
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().Message(), "question id is empty");
  // The blanks around the id are cut before it is stored. The next call therefore names the same
  // entry and succeeds without adding a second one.
  ASSERT_TRUE(b.Invoke("SkipInboxQuestion", R"(["  q:why us?  "])").has_value());
  ASSERT_TRUE(b.Invoke("SkipInboxQuestion", R"(["q:why us?"])").has_value());
  auto list = b.Invoke("SkippedQuestions", "[]");
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(*list, R"(["q:why us?"])");
  // Without a profile there are no common questions to suggest answers for.
  auto common = b.Invoke("CommonQuestions", "[]");
  ASSERT_FALSE(common.has_value());
  EXPECT_EQ(common.error().Message(), errNoProfile().Message());
}

TEST(ManualBindings, EraseAndRestoreGiveLists) {
  Started s;
  s.start();
  shell::Bindings b;
  s.app->Bind(b);
  auto none = b.Invoke("EraseJobs", "[[]]");
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_EQ(*none, R"({"erased":[],"sent":[],"skipped":[]})");
  // The job gets a filtered status first, so that the erase below has a job it may take out.
  ASSERT_TRUE(store::SetJobStatus(*s.st, "greenhouse:acme:1", "filtered",
                                  "Filtered: the posting is closed")
                  .has_value());
  // One unknown id doesn't fail the call. Each id lands in the list that tells what became of it,
  // here one erased and one skipped.
  auto erased = b.Invoke("EraseJobs", R"([["greenhouse:acme:1","greenhouse:acme:404"]])");
  ASSERT_TRUE(erased.has_value()) << erased.error().Message();
  EXPECT_EQ(*erased, R"({"erased":["greenhouse:acme:1"],"sent":[],"skipped":["greenhouse:acme:404"]})");
  // Answers with the ids it brought back, which is the id erased just above.
  auto back = b.Invoke("RestoreErased", R"([["greenhouse:acme:1"]])");
  ASSERT_TRUE(back.has_value()) << back.error().Message();
  EXPECT_EQ(*back, R"(["greenhouse:acme:1"])");
  auto nothing = b.Invoke("RestoreErased", "[[]]");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(*nothing, "[]");
}

}  // namespace
}  // namespace kestrova::app
