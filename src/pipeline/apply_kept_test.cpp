// A send and the review tab its dry run left open: what the user changed
// there by hand, in the tab of the run being sent, is what it takes from the
// tab; the inbox's answers, the run's values and nothing else otherwise.
#include <gtest/gtest.h>

#include "base/json.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/review_open.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kAdapter;
using testing::kT0;

const std::string kKeptJob = "greenhouse:acme:1";
const std::string kKeptWhy = "Why do you want to work at Acme?";

store::FieldResult keptEmail(std::string value) {
  return {.Label = "Email", .FieldType = "text", .Value = std::move(value), .Source = "profile", .Required = true};
}
store::FieldResult keptWhy(std::string value) {
  return {.Label = kKeptWhy, .FieldType = "textarea", .Value = std::move(value), .Source = "llm", .Required = true,
          .NeedsReview = true};
}

// A job whose dry run (an hour ago) filled the email from the profile and
// typed an AI answer marked for review; the user answered it in the inbox
// since. The submit's fill is recorded.
struct keptHarness {
  ApplyHarness a;
  int64_t run = 0;
  std::vector<store::Draft> given;
  // Without `answered`, the AI's text waits for the user.
  explicit keptHarness(bool answered = true) {
    a.job(kKeptJob, store::StatusQueued, false);
    run = dryRun(kT0.Add(-base::Hour));
    const store::Draft answer{.FieldKey = "why do you want to work at acme?|textarea|", .Label = kKeptWhy,
                              .FieldType = "textarea", .Value = "My own words"};
    if (answered) {
      EXPECT_TRUE(
          store::SaveDraftAnswers(a.st(), kKeptJob, std::vector<store::Draft>{answer}, kT0.Add(-10 * base::Minute))
              .has_value());
    }
    a.applier.fallback = [this](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                                std::string_view m) {
      given = f.Drafts;
      return testing::fillAndSend(c, j, f, m);
    };
  }
  int64_t dryRun(base::Time at, std::string_view error = "", std::vector<store::FieldResult> fields = {}) {
    if (fields.empty()) fields = {keptEmail("a@b.c"), keptWhy("The AI's text")};
    return a.dryRunWith(kKeptJob, at, std::move(fields), {}, kAdapter, error);
  }
  std::map<std::string, std::string> sent() {
    std::map<std::string, std::string> out;
    for (const store::Draft& d : given) out[d.Label] = d.Blank ? "(blank)" : d.Value;
    return out;
  }
  std::map<std::string, std::string> stored() {
    std::map<std::string, std::string> out;
    auto d = store::Drafts(a.st(), kKeptJob);
    EXPECT_TRUE(d.has_value());
    if (d) {
      for (const store::Draft& x : *d) out[x.Label] = x.Blank ? "(blank)" : x.Value;
    }
    return out;
  }
  store::ApplyRun review() {
    auto d = a.s->GetJob(base::Background(), kKeptJob);
    EXPECT_TRUE(d.has_value());
    for (const store::ApplyRun& r : d ? d->ApplyRuns : std::vector<store::ApplyRun>{}) {
      if (r.Mode == store::ModeDryRun && r.Error.empty()) return r;
    }
    return {};
  }
};

TEST(ApplyKeptTab, ASendTakesOnlyWhatTheUserChangedInItsRunsTab) {
  const std::map<std::string, std::string> answered = {{kKeptWhy, "My own words"}};
  struct tc {
    const char* name;
    // The run the open tab belongs to: the reviewed one, a later one, or
    // none (closed, the program restarted, no apply browser).
    enum { reviewed, later, closed } tab;
    std::vector<KeptEdit> edits;
    std::map<std::string, std::string> sent;
  };
  const std::vector<tc> cases = {
      // The tab still shows the AI's text (and whatever the page's own
      // scripts wrote): none of it was edited by hand, so none is read back.
      {"the inbox answer over the AI draft the tab still shows", tc::reviewed, {}, answered},
      {"edited in the tab before the inbox answer: the answer stands",
       tc::reviewed,
       {{keptWhy("The AI's text, touched"), kT0.Add(-30 * base::Minute)}},
       answered},
      {"another run's tab: a later dry run stopped at a wall with the form empty",
       tc::later,
       {{keptEmail(""), kT0.Add(-5 * base::Minute)}, {keptWhy(""), kT0.Add(-5 * base::Minute)}},
       answered},
      {"a closed tab gives nothing", tc::closed, {}, answered},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keptHarness k;
    if (c.tab == tc::reviewed) k.a.applier.keptRun[kKeptJob] = k.run;
    if (c.tab == tc::later) {
      k.a.applier.keptRun[kKeptJob] = k.dryRun(kT0.Add(-20 * base::Minute), "captcha wall", {keptEmail(""), keptWhy("")});
    }
    k.a.applier.kept[kKeptJob] = c.edits;
    EXPECT_EQ(k.review().KeptOpen, c.tab == tc::reviewed);
    auto r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ((*r)[0].Error, "");
    EXPECT_TRUE((*r)[0].Submitted);
    EXPECT_EQ(k.sent(), c.sent);
    // No lasting "leave it blank" draft, nor any other, from the tab.
    EXPECT_EQ(k.stored(), answered);
  }
}

// What the user changed in the tab after the review was shown stops the
// send: the review shows it, marked, and the next confirmed send takes it.
TEST(ApplyKeptTab, ACorrectionTheReviewDidNotShowStopsTheSend) {
  keptHarness k;
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.a.applier.kept[kKeptJob] = std::vector<KeptEdit>{{keptWhy("Words fixed in the form"), kT0.Add(-5 * base::Minute)},
                                                 {keptEmail("ana@new.example"), kT0.Add(-5 * base::Minute)}};
  auto r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE((*r)[0].Error.find("\"Email\""), std::string::npos) << (*r)[0].Error;
  EXPECT_NE((*r)[0].Error.find("nothing was sent"), std::string::npos) << (*r)[0].Error;
  EXPECT_FALSE((*r)[0].Clicked);
  EXPECT_TRUE(k.a.applier.seen().empty());
  EXPECT_EQ(store::testing::MustJob(k.a.st(), kKeptJob).Status, store::StatusQueued);

  store::ApplyRun shown = k.review();
  EXPECT_TRUE(shown.KeptOpen);
  std::sort(shown.Corrected.begin(), shown.Corrected.end());
  EXPECT_EQ(shown.Corrected, (std::vector<std::string>{"Email", kKeptWhy}));
  std::map<std::string, std::string> values;
  for (const store::FieldResult& f : shown.Fields) values[f.Label] = f.Value;
  EXPECT_EQ(values[kKeptWhy], "Words fixed in the form");
  EXPECT_EQ(values["Email"], "ana@new.example");

  r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "ana@new.example"},
                                                          {kKeptWhy, "Words fixed in the form"}}));
}

// The page's script rewrote what the user typed in the tab (a mask, a
// rewrite): the review shows the user's value, marked as changed by the
// user and as changed by the page after, and the send carries the user's
// value, not the page's. An edit the page left alone gets no such mark.
TEST(ApplyKeptTab, AnEditThePageRewroteIsShownAsTheUsersAndSentAsTyped) {
  keptHarness k;
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.a.applier.kept[kKeptJob] =
      std::vector<KeptEdit>{{keptEmail("ana@new.example"), kT0.Add(-5 * base::Minute), true},
                            {keptWhy("Words fixed in the form"), kT0.Add(-5 * base::Minute), false}};
  auto r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE((*r)[0].Error.find("nothing was sent"), std::string::npos) << (*r)[0].Error;
  EXPECT_TRUE(k.a.applier.seen().empty());

  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    store::ApplyRun shown = k.review();
    std::sort(shown.Corrected.begin(), shown.Corrected.end());
    EXPECT_EQ(shown.Corrected, (std::vector<std::string>{"Email", kKeptWhy}));
    EXPECT_EQ(shown.PageChanged, std::vector<std::string>{"Email"});
    const auto email = std::ranges::find(shown.Fields, "Email", &store::FieldResult::Label);
    ASSERT_NE(email, shown.Fields.end());
    EXPECT_EQ(email->Value, "ana@new.example");
    auto text = base::json::Marshal(shown);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"pageChanged\":[\"Email\"]"), std::string::npos) << *text;
    // Read back again, the saved drafts stand and the marks stay.
    auto again = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_TRUE(again->empty());
  }

  r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_TRUE((*r)[0].Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "ana@new.example"},
                                                          {kKeptWhy, "Words fixed in the form"}}));
}

// An AI draft the user rewrote in the kept form is confirmed by it: the
// review reads the form back without a send, shows the change, no longer
// calls the field open, and its send carries the user's words.
TEST(ApplyKeptTab, AnAIDraftChangedInTheFormMakesTheReviewSendable) {
  keptHarness k(false);
  const jobs::Job job = store::testing::MustJob(k.a.st(), kKeptJob).Job;
  EXPECT_EQ(openReviewFields(k.review(), k.a.h.prof, job), std::vector<std::string>{kKeptWhy});
  auto none = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(none) << none.error().Message();
  EXPECT_TRUE(none->empty());  // no tab open: nothing to read

  k.a.applier.keptRun[kKeptJob] = k.run;
  k.a.applier.kept[kKeptJob] = std::vector<KeptEdit>{{keptWhy("Words of my own, typed in the form"), kT0}};
  auto read = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(*read, std::vector<std::string>{kKeptWhy});
  const store::ApplyRun shown = k.review();
  EXPECT_EQ(shown.Corrected, std::vector<std::string>{kKeptWhy});
  EXPECT_EQ(openReviewFields(shown, k.a.h.prof, job), std::vector<std::string>{});
  // Read again, the same edit is no change.
  read = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());

  auto r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_TRUE((*r)[0].Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{kKeptWhy, "Words of my own, typed in the form"}}));

  // A tab that cannot be read says so, in the user's words.
  keptHarness broken(false);
  broken.a.applier.keptRun[kKeptJob] = broken.run;
  broken.a.applier.kept[kKeptJob] = base::Fail(base::Error::New("cdp: target closed"));
  auto failed = broken.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("could not be read back"), std::string::npos);
}

// A field the run never listed (one a choice revealed), typed into in the
// tab: the first send stops and the review shows it as a field the user
// added, marked as changed there; the next send carries it, and no draft
// the review does not show.
TEST(ApplyKeptTab, AFieldTheRunNeverListedIsShownBeforeASendCarriesIt) {
  keptHarness k;
  const std::string visa = "If yes, which visa?";
  store::Draft letter{.FieldKey = "cover letter|file|", .Label = "Cover letter", .FieldType = "file",
                      .FileChoice = "letter"};
  ASSERT_TRUE(store::SaveDrafts(k.a.st(), kKeptJob, std::vector<store::Draft>{letter}, kT0.Add(-20 * base::Minute)));
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.a.applier.kept[kKeptJob] = std::vector<KeptEdit>{
      {{.Label = visa, .FieldType = "text", .Value = "H-1B", .Intent = "visa_type"}, kT0.Add(-5 * base::Minute)}};
  auto r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE((*r)[0].Error.find(base::Quote(visa)), std::string::npos) << (*r)[0].Error;
  EXPECT_TRUE(k.a.applier.seen().empty());

  const store::ApplyRun shown = k.review();
  const auto added = std::ranges::find(shown.Fields, visa, &store::FieldResult::Label);
  ASSERT_NE(added, shown.Fields.end());
  EXPECT_EQ(added->Value, "H-1B");
  EXPECT_EQ(added->Source, "draft");
  EXPECT_EQ(shown.Added, std::vector<std::string>{visa});
  EXPECT_EQ(shown.Corrected, std::vector<std::string>{visa});

  r = k.a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)[0].Error, "");
  EXPECT_TRUE((*r)[0].Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{kKeptWhy, "My own words"}, {visa, "H-1B"}}));
  for (const store::Draft& d : k.given) {
    if (d.Label == visa) {
      EXPECT_EQ(d.FieldKey, "if yes, which visa?|text|visa_type");
    }
  }
}

// A dry run that left its tab open ties it to the run as stored; one that
// kept no tab ties nothing, and its review says the tab is not open.
TEST(ApplyKeptTab, ADryRunTiesItsTabToTheStoredRun) {
  for (const std::string token : {"tab-1", ""}) {
    SCOPED_TRACE(token);
    ApplyHarness a;
    a.job(kKeptJob, store::StatusQueued, false);
    a.applier.fallback = [&](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                             std::string_view m) {
      ApplyAttempt at = testing::fillAndSend(c, j, f, m);
      at.keptTab = token;
      return at;
    };
    auto r = a.s->ApplyJobs(base::Background(), {kKeptJob}, "dry_run");
    ASSERT_TRUE(r) << r.error().Message();
    ASSERT_EQ(r->size(), 1u);
    ASSERT_NE((*r)[0].ID, 0);
    EXPECT_EQ((*r)[0].KeptOpen, !token.empty());
    if (token.empty()) {
      EXPECT_TRUE(a.applier.bound.empty());
    } else {
      EXPECT_EQ(a.applier.bound, std::vector<std::string>{kKeptJob + " tab-1 " + std::to_string((*r)[0].ID)});
    }
  }
}

}  // namespace
}  // namespace kestrova::pipeline
