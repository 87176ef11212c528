// A send and the review tab its dry run left open: whatever the form of the
// run being sent holds other than the review is shown before a send carries
// it; the send carries the review the user confirmed and nothing else.
#include <gtest/gtest.h>

#include "base/json.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/review_open.h"
#include "profile/answers.h"
#include "store/profile_layers.h"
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
  // What the submit's fill was given: the confirmed review as its plan.
  std::vector<store::Draft> given;
  bool planOnly = false;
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
      planOnly = f.PlanOnly && f.CompareDrafts;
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
  // The kept form as it stands now.
  void form(std::vector<store::FieldResult> fields) {
    std::vector<KeptEdit> now;
    for (store::FieldResult& f : fields) now.push_back({std::move(f), kT0});
    a.applier.kept[kKeptJob] = std::move(now);
  }
  // A send from the window, confirming the review as GetJob gives it now
  // (or the digest given).
  store::ApplyRun send(std::optional<std::string> digest = std::nullopt) {
    const std::map<std::string, std::string> confirmed = {{kKeptJob, digest ? *digest : review().ReviewDigest}};
    auto r = a.s->ApplyJobs(base::Background(), {kKeptJob}, "submit", confirmed);
    EXPECT_TRUE(r) << r.error().Message();
    return r && r->size() == 1 ? (*r)[0] : store::ApplyRun{};
  }
};

// A send refused over one field: the refusal names it and says nothing was
// sent.
void expectRefusedFor(const store::ApplyRun& r, const std::string& label) {
  EXPECT_NE(r.Error.find(base::Quote(label)), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
}

const store::FieldResult* shownField(const store::ApplyRun& review, std::string_view label) {
  auto f = std::ranges::find(review.Fields, label, &store::FieldResult::Label);
  return f == review.Fields.end() ? nullptr : &*f;
}

TEST(ApplyKeptTab, ASendTakesFromItsRunsTabOnlyWhatDiffersFromTheReview) {
  const std::map<std::string, std::string> answered = {{kKeptWhy, "My own words"}};
  // The send types every row of the review, the email as the run filled
  // it too, and decides nothing again.
  const std::map<std::string, std::string> typed = {{"Email", "a@b.c"}, {kKeptWhy, "My own words"}};
  struct tc {
    const char* name;
    // The run the open tab belongs to: the reviewed one, a later one, or
    // none (closed, the program restarted, no apply browser).
    enum { reviewed, later, closed } tab;
    std::vector<store::FieldResult> form;
  };
  const std::vector<tc> cases = {
      // The form still holds what the run filled: the answer given since in
      // the inbox stands over the AI's text.
      {"the form as the run filled it", tc::reviewed, {keptEmail("a@b.c"), keptWhy("The AI's text")}},
      {"another run's tab: a later dry run stopped at a wall with the form empty",
       tc::later,
       {keptEmail(""), keptWhy("")}},
      {"a closed tab gives nothing", tc::closed, {}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    keptHarness k;
    if (c.tab == tc::reviewed) k.a.applier.keptRun[kKeptJob] = k.run;
    if (c.tab == tc::later) {
      k.a.applier.keptRun[kKeptJob] = k.dryRun(kT0.Add(-20 * base::Minute), "captcha wall", {keptEmail(""), keptWhy("")});
    }
    k.form(c.form);
    EXPECT_EQ(k.review().KeptOpen, c.tab == tc::reviewed);
    const store::ApplyRun r = k.send();
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Submitted);
    EXPECT_EQ(k.sent(), typed);
    EXPECT_TRUE(k.planOnly);
    // No lasting "leave it blank" draft, nor any other, from the tab.
    EXPECT_EQ(k.stored(), answered);
  }
}

// Whatever differs in the form from the review stops the first send: the
// review shows the form's value, marked as changed in the form with what
// the run filled, and the next confirmed send carries it.
TEST(ApplyKeptTab, ADifferenceTheReviewDidNotShowStopsTheSend) {
  keptHarness k(false);
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.form({keptWhy("Words fixed in the form"), keptEmail("ana@new.example")});
  store::ApplyRun r = k.send();
  EXPECT_NE(r.Error.find("\"Email\""), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
  EXPECT_EQ(r.Error.find("you changed"), std::string::npos) << r.Error;
  EXPECT_FALSE(r.Clicked);
  EXPECT_TRUE(k.a.applier.seen().empty());
  EXPECT_EQ(store::testing::MustJob(k.a.st(), kKeptJob).Status, store::StatusQueued);

  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    const store::ApplyRun shown = k.review();
    EXPECT_TRUE(shown.KeptOpen);
    const store::FieldResult* email = shownField(shown, "Email");
    const store::FieldResult* why = shownField(shown, kKeptWhy);
    ASSERT_NE(email, nullptr);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(email->Value, "ana@new.example");
    EXPECT_EQ(email->FormChange, "changed");
    EXPECT_EQ(email->FilledValue, "a@b.c");
    EXPECT_EQ(why->Value, "Words fixed in the form");
    EXPECT_EQ(why->FormChange, "changed");
    EXPECT_EQ(why->FilledValue, "The AI's text");
    auto text = base::json::Marshal(shown);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"formChange\":\"changed\",\"filledValue\":\"a@b.c\""), std::string::npos) << *text;
    EXPECT_NE(text->find("\"reviewDigest\":\"" + shown.ReviewDigest + "\""), std::string::npos);
    // Read back again, the form agrees with the review: nothing new.
    auto again = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
    ASSERT_TRUE(again) << again.error().Message();
    EXPECT_TRUE(again->empty());
  }

  r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "ana@new.example"},
                                                          {kKeptWhy, "Words fixed in the form"}}));
}

// An answer given in the inbox after the dry run and a value of the form's
// own disagree: the send stops, the review shows both, the answer is not
// overwritten, and the user's pick is what the next send carries.
TEST(ApplyKeptTab, AFormAndANewerAnswerThatDisagreeAreBothShownUntilTheUserPicks) {
  for (const bool keepForm : {true, false}) {
    SCOPED_TRACE(keepForm);
    keptHarness k;
    k.a.applier.keptRun[kKeptJob] = k.run;
    k.form({keptEmail("a@b.c"), keptWhy("Words fixed in the form")});
    for (int attempt = 0; attempt < 2; ++attempt) {
      expectRefusedFor(k.send(), kKeptWhy);
      EXPECT_TRUE(k.a.applier.seen().empty());
      EXPECT_EQ(k.stored(), (std::map<std::string, std::string>{{kKeptWhy, "My own words"}}));
      const store::ApplyRun shown = k.review();
      const store::FieldResult* why = shownField(shown, kKeptWhy);
      ASSERT_NE(why, nullptr);
      EXPECT_EQ(why->FormChange, "differs");
      EXPECT_EQ(why->Value, "My own words");
      EXPECT_EQ(why->FormValue, "Words fixed in the form");
      EXPECT_EQ(why->FilledValue, "The AI's text");
    }
    base::Status none = k.a.s->PickReviewValue(base::Background(), kKeptJob, kKeptWhy, 0, 0, "something else");
    ASSERT_FALSE(none);
    EXPECT_NE(none.error().Message().find("nothing to choose"), std::string::npos);
    const std::string pick = keepForm ? "Words fixed in the form" : "My own words";
    ASSERT_TRUE(k.a.s->PickReviewValue(base::Background(), kKeptJob, kKeptWhy, 0, 0, pick).has_value());
    const store::ApplyRun picked = k.review();
    const store::FieldResult* why = shownField(picked, kKeptWhy);
    ASSERT_NE(why, nullptr);
    EXPECT_EQ(why->Value, pick);
    EXPECT_EQ(why->FormChange, keepForm ? "changed" : "");
    const store::ApplyRun r = k.send();
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Submitted);
    EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "a@b.c"}, {kKeptWhy, pick}}));
  }
}

// Two controls of one label are two rows: a pick names its row's control
// by step and ordinal, is saved for that control only and is sent in that
// box only.
TEST(ApplyKeptTab, APickOnTheSecondOfTwoBoxesOfOneLabelLandsInTheSecond) {
  keptHarness k(false);
  auto company = [](int64_t ordinal, std::string value) {
    return store::FieldResult{.Label = "Company", .FieldType = "text", .Value = std::move(value),
                              .Source = "profile", .Required = true, .Ordinal = ordinal};
  };
  k.run = k.dryRun(kT0.Add(-30 * base::Minute), "", {company(0, "Acme Ltd"), company(1, "Beta Ltd")});
  k.a.applier.keptRun[kKeptJob] = k.run;
  // An answer given for each box since the dry run, and a value of the
  // form's own in each.
  std::vector<store::Draft> since;
  for (int64_t o : {0, 1}) {
    since.push_back({.FieldKey = "company|text|", .Label = "Company", .FieldType = "text",
                     .Value = o == 0 ? "Acme One" : "Beta Two", .Step = 0, .Ordinal = o});
  }
  ASSERT_TRUE(store::SaveDraftAnswers(k.a.st(), kKeptJob, since, kT0.Add(-10 * base::Minute)).has_value());
  k.form({company(0, "Form A"), company(1, "Form B")});
  store::ApplyRun r = k.send();
  EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
  auto rows = [&] {
    std::vector<std::pair<std::string, std::string>> out;
    for (const store::FieldResult& f : k.review().Fields) out.emplace_back(f.Value, f.FormChange);
    return out;
  };
  using rowList = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(rows(), (rowList{{"Acme One", "differs"}, {"Beta Two", "differs"}}));
  // The second box's value is no choice on the first.
  base::Status wrong = k.a.s->PickReviewValue(base::Background(), kKeptJob, "Company", 0, 0, "Form B");
  ASSERT_FALSE(wrong);
  EXPECT_NE(wrong.error().Message().find("nothing to choose"), std::string::npos);
  ASSERT_TRUE(k.a.s->PickReviewValue(base::Background(), kKeptJob, "Company", 0, 1, "Form B").has_value());
  EXPECT_EQ(rows(), (rowList{{"Acme One", "differs"}, {"Form B", "changed"}}));
  ASSERT_TRUE(k.a.s->PickReviewValue(base::Background(), kKeptJob, "Company", 0, 0, "Acme One").has_value());
  r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  std::vector<std::pair<int64_t, std::string>> typed;
  for (const store::Draft& d : k.given) typed.emplace_back(d.Ordinal, d.Value);
  EXPECT_EQ(typed, (std::vector<std::pair<int64_t, std::string>>{{0, "Acme One"}, {1, "Form B"}}));
}

// A question answered in the inbox after the dry run, then answered
// otherwise in the profile's answers: the review shows the job's answer
// with the newer one beside it, no send goes out until the user picks, and
// the pick is what the send types.
TEST(ApplyKeptTab, ANewerProfileAnswerOverAnInboxAnswerIsShownWithThePick) {
  const std::string lang = "Which language do you write most?";
  for (const bool keepMine : {true, false}) {
    SCOPED_TRACE(keepMine);
    keptHarness k(false);
    k.run = k.dryRun(kT0.Add(-30 * base::Minute), "",
                     {keptEmail("a@b.c"), {.Label = lang, .FieldType = "text", .Value = "C++", .Source = "llm",
                                           .Required = true, .NeedsReview = true}});
    const store::Draft inbox{.FieldKey = store::QuestionKey(lang) + "|text|", .Label = lang, .FieldType = "text",
                             .Value = "Go"};
    ASSERT_TRUE(
        store::SaveDraftAnswers(k.a.st(), kKeptJob, std::vector<store::Draft>{inbox}, kT0.Add(-10 * base::Minute))
            .has_value());
    // Answered again in the profile's answers since.
    k.a.h.prof.Answers.push_back({.Key = profile::QuestionKey(lang), .Question = lang, .Answer = "Rust"});
    ASSERT_TRUE(store::SaveSource(k.a.st(), profile::SourceUser, k.a.h.prof).has_value());

    const store::ApplyRun shown = k.review();
    const store::FieldResult* row = shownField(shown, lang);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FormChange, "newer");
    EXPECT_EQ(row->Value, "Go");
    EXPECT_EQ(row->NewerValue, "Rust");
    expectRefusedFor(k.send(), lang);
    EXPECT_TRUE(k.given.empty());

    base::Status other = k.a.s->PickReviewValue(base::Background(), kKeptJob, lang, 0, 0, "C++");
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().Message().find("nothing to choose"), std::string::npos);
    const std::string pick = keepMine ? "Go" : "Rust";
    ASSERT_TRUE(k.a.s->PickReviewValue(base::Background(), kKeptJob, lang, 0, 0, pick).has_value());
    const store::ApplyRun picked = k.review();
    row = shownField(picked, lang);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Value, pick);
    EXPECT_EQ(row->FormChange, "");
    const store::ApplyRun r = k.send();
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Submitted);
    EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "a@b.c"}, {lang, pick}}));
  }
}

// Answers given since the dry run that only look like what it filled (a
// salary ending in the same digits, another date of birth, a box now
// answered no, which leaves it clear) are shown marked before the send,
// and the send types them.
TEST(ApplyKeptTab, AnAnswerThatOnlyLooksLikeTheFillIsShownAndSent) {
  keptHarness k(false);
  auto field = [](std::string label, std::string type, std::string value, std::string intent,
                  std::vector<std::string> options = {}) {
    return store::FieldResult{.Label = std::move(label), .FieldType = std::move(type), .Value = std::move(value),
                              .Source = "profile", .Intent = std::move(intent), .Options = std::move(options)};
  };
  k.run = k.dryRun(kT0.Add(-30 * base::Minute), "",
                   {field("Desired salary", "text", "150000", "salary"),
                    field("Date of birth", "text", "01/02/1990", "date_of_birth"),
                    field("Relocation", "checkbox", "I am willing to relocate", "relocation",
                          {"I am willing to relocate"})});
  k.a.h.prof.Preferences.SalaryMin = 50000;
  k.a.h.prof.Answers = {{.Key = "date_of_birth", .Question = "Date of birth", .Answer = "1991-02-01"},
                        {.Key = "willing_to_relocate", .Question = "Are you willing to relocate?", .Answer = "No"}};
  const std::map<std::string, std::string> now = {
      {"Desired salary", "50000 USD"}, {"Date of birth", "1991-02-01"}, {"Relocation", ""}};
  std::map<std::string, std::string> shown;
  for (const store::FieldResult& f : k.review().Fields) {
    EXPECT_EQ(f.FormChange, "answer") << f.Label;
    shown[f.Label] = f.Value;
  }
  EXPECT_EQ(shown, now);
  const store::ApplyRun r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{
                          {"Desired salary", "50000 USD"}, {"Date of birth", "1991-02-01"}, {"Relocation", "(blank)"}}));
}

// A dry run that filled two work-experience entries with the profile's two
// roles: what the profile gives now is the same, entry by entry, so the
// review shows no change and the send types each entry's own role.
TEST(ApplyKeptTab, TwoExperienceEntriesStayTheirOwnRolesOnTheReview) {
  keptHarness k(false);
  auto company = [](int64_t ordinal, std::string value) {
    return store::FieldResult{.Label = "Company", .FieldType = "text", .Value = std::move(value),
                              .Source = "profile", .Intent = "current_company", .Ordinal = ordinal};
  };
  k.run = k.dryRun(kT0.Add(-30 * base::Minute), "", {company(0, "Douro Payments"), company(1, "Lumen Labs")});
  k.a.h.prof.Experience = {{.Company = "Douro Payments", .Title = "Senior Backend Engineer", .Current = true},
                           {.Company = "Lumen Labs", .Title = "Backend Developer"}};
  for (const store::FieldResult& f : k.review().Fields) EXPECT_EQ(f.FormChange, "") << f.Ordinal << " " << f.Value;
  const store::ApplyRun r = k.send();
  EXPECT_EQ(r.Error, "");
  std::vector<std::pair<int64_t, std::string>> typed;
  for (const store::Draft& d : k.given) typed.emplace_back(d.Ordinal, d.Value);
  EXPECT_EQ(typed, (std::vector<std::pair<int64_t, std::string>>{{0, "Douro Payments"}, {1, "Lumen Labs"}}));
}

// A read-back between the review the user saw and the "Yes" (the quiet
// one as the window comes back into focus) changes the review: the send
// confirmed on the review before it sends nothing, and the review shown
// again is what the next send carries.
TEST(ApplyKeptTab, AQuietReadBetweenTheReviewAndYesSendsNothing) {
  keptHarness k(false);
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.form({keptEmail("a@b.c"), keptWhy("The AI's text, then mine")});
  const std::string seen = k.review().ReviewDigest;
  ASSERT_FALSE(seen.empty());
  auto quiet = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(quiet) << quiet.error().Message();
  EXPECT_EQ(*quiet, std::vector<std::string>{kKeptWhy});

  store::ApplyRun r = k.send(seen);
  EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("review changed"), std::string::npos) << r.Error;
  EXPECT_TRUE(k.a.applier.seen().empty());
  const store::ApplyRun now = k.review();
  EXPECT_NE(now.ReviewDigest, seen);
  ASSERT_NE(shownField(now, kKeptWhy), nullptr);
  EXPECT_EQ(shownField(now, kKeptWhy)->FormChange, "changed");

  // A window send that names no review sends nothing either.
  r = k.send("");
  EXPECT_NE(r.Error.find("did not say which review"), std::string::npos) << r.Error;
  EXPECT_TRUE(k.a.applier.seen().empty());

  r = k.send(now.ReviewDigest);
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "a@b.c"}, {kKeptWhy, "The AI's text, then mine"}}));
}

// A file chosen for a field in the program, which the dry run attached and
// the review shows, is the file the send attaches; one chosen in the kept
// form itself is not taken.
TEST(ApplyKeptTab, AFileChosenForAFieldIsTheFileTheSendAttaches) {
  keptHarness k(false);
  const std::string cv = k.a.h.ts.dir.Join("cv-ana.pdf");
  const store::Draft chosen{.FieldKey = "resume|file|resume", .Label = "Resume", .FieldType = "file",
                            .FileChoice = cv};
  ASSERT_TRUE(store::SaveDrafts(k.a.st(), kKeptJob, std::vector<store::Draft>{chosen}, kT0.Add(-2 * base::Hour)));
  const store::FieldResult resume{.Label = "Resume", .FieldType = "file", .Value = "cv-ana.pdf",
                                  .Source = "profile", .Required = true, .Intent = "resume"};
  const int64_t run = k.dryRun(kT0.Add(-30 * base::Minute), "", {keptEmail("a@b.c"), resume});
  k.a.applier.keptRun[kKeptJob] = run;
  store::FieldResult picked = resume;
  picked.Value = "other.pdf";
  k.form({keptEmail("a@b.c"), picked});
  const store::ApplyRun r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  auto file = std::ranges::find(k.given, "Resume", &store::Draft::Label);
  ASSERT_NE(file, k.given.end());
  EXPECT_EQ(file->FieldKey, "resume|file|resume");
  EXPECT_EQ(file->FileChoice, cv);

  // Chosen again after the dry run, the file the review shows is gone from
  // the drafts: nothing is sent (the default file would go instead).
  keptHarness again(false);
  ASSERT_TRUE(store::SaveDrafts(again.a.st(), kKeptJob, std::vector<store::Draft>{chosen},
                                kT0.Add(-2 * base::Hour)));
  const int64_t earlier = again.dryRun(kT0.Add(-30 * base::Minute), "", {keptEmail("a@b.c"), resume});
  store::Draft later = chosen;
  later.FileChoice = "letter";
  ASSERT_TRUE(store::SaveDrafts(again.a.st(), kKeptJob, std::vector<store::Draft>{later},
                                kT0.Add(-10 * base::Minute)));
  again.a.applier.keptRun[kKeptJob] = earlier;
  again.form({keptEmail("a@b.c"), resume});
  const store::ApplyRun refused = again.send();
  EXPECT_NE(refused.Error.find("nothing was sent"), std::string::npos) << refused.Error;
  EXPECT_NE(refused.Error.find(base::Quote("Resume")), std::string::npos) << refused.Error;
  EXPECT_TRUE(again.a.applier.seen().empty());
}

// An AI draft changed in the kept form is confirmed by it: the review
// reads the form back without a send, shows the change, no longer calls
// the field open, and its send carries the form's words.
TEST(ApplyKeptTab, AnAIDraftChangedInTheFormMakesTheReviewSendable) {
  keptHarness k(false);
  const jobs::Job job = store::testing::MustJob(k.a.st(), kKeptJob).Job;
  EXPECT_EQ(openReviewFields(k.review(), k.a.h.prof, job), std::vector<std::string>{kKeptWhy});
  // No tab open: nothing to read, and said so rather than as no change.
  auto none = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_FALSE(none);
  EXPECT_NE(none.error().Message().find("is not open in the apply browser"), std::string::npos)
      << none.error().Message();

  k.a.applier.keptRun[kKeptJob] = k.run;
  k.form({keptEmail("a@b.c"), keptWhy("Words of my own, typed in the form")});
  auto read = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(*read, std::vector<std::string>{kKeptWhy});
  const store::ApplyRun shown = k.review();
  EXPECT_EQ(shown.Corrected, std::vector<std::string>{kKeptWhy});
  EXPECT_EQ(openReviewFields(shown, k.a.h.prof, job), std::vector<std::string>{});
  // Read again, the same form is no change.
  read = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());

  const store::ApplyRun r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "a@b.c"},
                                                          {kKeptWhy, "Words of my own, typed in the form"}}));

  // A tab that cannot be read says so, in the user's words.
  keptHarness broken(false);
  broken.a.applier.keptRun[kKeptJob] = broken.run;
  broken.a.applier.kept[kKeptJob] = base::Fail(base::Error::New("cdp: target closed"));
  auto failed = broken.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().Message().find("could not be read back"), std::string::npos);
}

// Required answers a read of the kept form took from it are the review's,
// as the review shows them: the inbox asks none of them (and none as
// required) while the review offers its send.
TEST(ApplyKeptTab, TheInboxAsksNothingTheReviewHoldsFromTheForm) {
  keptHarness k(false);
  const store::FieldResult city{.Label = "City", .FieldType = "text", .Value = "", .Required = true};
  k.run = k.dryRun(kT0.Add(-30 * base::Minute), "", {keptEmail("a@b.c"), keptWhy("The AI's text"), city});
  auto asked = [&] {
    std::map<std::string, bool> out;
    auto inbox = k.a.s->QuestionInbox(base::Background());
    EXPECT_TRUE(inbox) << inbox.error().Message();
    for (const apply::InboxQuestion& q : inbox ? inbox->Questions : std::vector<apply::InboxQuestion>{}) {
      out[q.Label] = q.Required;
    }
    return out;
  };
  EXPECT_EQ(asked(), (std::map<std::string, bool>{{"City", true}, {kKeptWhy, true}}));

  k.a.applier.keptRun[kKeptJob] = k.run;
  store::FieldResult typed = city;
  typed.Value = "Recife";
  k.form({keptEmail("a@b.c"), keptWhy("Words of my own, typed in the form"), typed});
  auto read = k.a.s->ReadKeptForm(base::Background(), kKeptJob);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_EQ(read->size(), 2u);
  const jobs::Job job = store::testing::MustJob(k.a.st(), kKeptJob).Job;
  EXPECT_EQ(openReviewFields(k.review(), k.a.h.prof, job), std::vector<std::string>{});
  EXPECT_EQ(asked(), (std::map<std::string, bool>{}));
}

// A field the run never listed (one a choice revealed), filled in the
// form: the first send stops and the review shows it as added in the
// form; the next send carries it, and no draft the review does not show.
TEST(ApplyKeptTab, AFieldTheRunNeverListedIsShownBeforeASendCarriesIt) {
  keptHarness k;
  const std::string visa = "If yes, which visa?";
  store::Draft letter{.FieldKey = "cover letter|file|", .Label = "Cover letter", .FieldType = "file",
                      .FileChoice = "letter"};
  ASSERT_TRUE(store::SaveDrafts(k.a.st(), kKeptJob, std::vector<store::Draft>{letter}, kT0.Add(-20 * base::Minute)));
  k.a.applier.keptRun[kKeptJob] = k.run;
  k.form({keptEmail("a@b.c"), keptWhy("The AI's text"),
          {.Label = visa, .FieldType = "text", .Value = "H-1B", .Intent = "visa_type"}});
  store::ApplyRun r = k.send();
  EXPECT_NE(r.Error.find(base::Quote(visa)), std::string::npos) << r.Error;
  EXPECT_TRUE(k.a.applier.seen().empty());

  const store::ApplyRun shown = k.review();
  const store::FieldResult* added = shownField(shown, visa);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->Value, "H-1B");
  EXPECT_EQ(added->Source, "draft");
  EXPECT_EQ(added->FormChange, "added");
  EXPECT_EQ(added->FilledValue, "");
  EXPECT_EQ(shown.Added, std::vector<std::string>{visa});
  EXPECT_EQ(shown.Corrected, std::vector<std::string>{visa});

  r = k.send();
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.sent(), (std::map<std::string, std::string>{{"Email", "a@b.c"}, {kKeptWhy, "My own words"}, {visa, "H-1B"}}));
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
