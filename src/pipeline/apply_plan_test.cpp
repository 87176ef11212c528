// A send from the window types the review the user confirmed, row by row:
// what the profile or the answers give since the dry run is on the review
// before the send, two controls with one label are two rows, a read of the
// form is not the user's word, and the run reviewed is the run sent.
#include <gtest/gtest.h>

#include "apply/step/drafts.h"
#include "pipeline/apply_test_support.h"
#include "pipeline/auto_mode.h"
#include "profile/answers.h"
#include "pipeline/review_open.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using testing::ApplyHarness;
using testing::kT0;

const std::string kJob = "greenhouse:acme:1";

// A job with a dry run of the given fields an hour ago, whose tab is open,
// and an applier that records what the submit's fill was given.
struct planHarness {
  ApplyHarness a;
  int64_t run = 0;
  std::vector<store::Draft> given;
  bool planOnly = false;
  int submits = 0;
  explicit planHarness(std::vector<store::FieldResult> fields, std::vector<store::FieldResult> unfilled = {})
      : a([](Options& o) {
          o.Account = [] { return std::string("user-a"); };
          o.CanAutoApply = [](const jobs::Job&) { return true; };
        }) {
    a.job(kJob, store::StatusQueued, false);
    run = a.dryRunWith(kJob, kT0.Add(-base::Hour), std::move(fields), std::move(unfilled));
    a.applier.keptRun[kJob] = run;
    a.applier.fallback = [this](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                                std::string_view m) {
      if (m == store::ModeSubmit) {
        ++submits;
        given = f.Drafts;
        planOnly = f.PlanOnly && f.CompareDrafts;
      }
      return testing::fillAndSend(c, j, f, m);
    };
  }
  // The kept form as it stands now.
  void form(std::vector<store::FieldResult> fields) {
    std::vector<KeptEdit> now;
    for (store::FieldResult& f : fields) now.push_back({std::move(f), kT0});
    a.applier.kept[kJob] = std::move(now);
  }
  store::ApplyRun review() {
    auto d = a.s->GetJob(base::Background(), kJob);
    EXPECT_TRUE(d.has_value());
    for (const store::ApplyRun& r : d ? d->ApplyRuns : std::vector<store::ApplyRun>{}) {
      if (!r.ReviewDigest.empty()) return r;
    }
    return {};
  }
  store::ApplyRun send(const std::string& digest) {
    auto r = a.s->ApplyJobs(base::Background(), {kJob}, "submit", {{kJob, digest}});
    EXPECT_TRUE(r) << r.error().Message();
    return r && r->size() == 1 ? (*r)[0] : store::ApplyRun{};
  }
  // What the send was told to type: label, and the control's ordinal
  // when it is not the first of its label, to value.
  std::map<std::string, std::string> typed() const {
    std::map<std::string, std::string> out;
    for (const store::Draft& d : given) {
      const std::string at = d.Ordinal > 0 ? d.Label + " #" + std::to_string(d.Ordinal) : d.Label;
      out[at] = d.Blank ? "(blank)" : d.Value;
    }
    return out;
  }
};

const store::FieldResult* row(const store::ApplyRun& review, std::string_view label, int64_t ordinal = 0) {
  for (const store::FieldResult& f : review.Fields) {
    if (f.Label == label && f.Ordinal == ordinal) return &f;
  }
  return nullptr;
}

store::FieldResult text(std::string label, std::string value, std::string source, std::string intent = "",
                        int64_t ordinal = 0) {
  return {.Label = std::move(label), .FieldType = "text", .Value = std::move(value), .Source = std::move(source),
          .Required = true, .Intent = std::move(intent), .Ordinal = ordinal};
}

// The dry run filled the e-mail from the profile and the AI wrote "Yes"
// for relocation; since then the profile's e-mail changed and the user
// answered "No" in Profile → Answers. The review shows both before Send,
// marked, and the send types them; a review confirmed before the change
// sends nothing. An answer longer than its field is shown, and sent, as
// the field holds it.
TEST(ApplyPlan, WhatTheProfileGivesSinceTheDryRunIsShownBeforeTheSendTypesIt) {
  const std::string relocate = "Are you willing to relocate?";
  store::FieldResult why = text("Why this role?", "Short.", "llm");
  why.FieldType = "textarea";
  why.MaxLength = 20;
  planHarness k({text("Email", "ana@example.com", "profile", "email"), text(relocate, "Yes", "llm", "relocation"),
                 why});
  k.a.h.prof.Basics.Email = "ana@example.com";
  store::FieldResult typedWhy = why;
  typedWhy.Source.clear();
  k.form({text("Email", "ana@example.com", "", "email"), text(relocate, "Yes", "", "relocation"), typedWhy});
  const std::string before = k.review().ReviewDigest;

  k.a.h.prof.Basics.Email = "ana@new.example";
  k.a.h.prof.Answers.push_back({.Key = "willing_to_relocate", .Question = relocate, .Answer = "No"});
  ASSERT_TRUE(store::SaveDrafts(k.a.st(), kJob,
                                std::vector<store::Draft>{{.FieldKey = "why this role?|textarea|",
                                                           .Label = "Why this role?",
                                                           .FieldType = "textarea",
                                                           .Value = "Because I have built freight systems for years."}},
                                kT0.Add(-30 * base::Minute)));
  const store::ApplyRun shown = k.review();
  const store::FieldResult* email = row(shown, "Email");
  const store::FieldResult* reloc = row(shown, relocate);
  const store::FieldResult* cut = row(shown, "Why this role?");
  ASSERT_TRUE(email && reloc && cut);
  EXPECT_EQ(email->Value, "ana@new.example");
  EXPECT_EQ(email->FormChange, "answer");
  EXPECT_EQ(email->FilledValue, "ana@example.com");
  EXPECT_EQ(reloc->Value, "No");
  EXPECT_EQ(reloc->FormChange, "answer");
  EXPECT_EQ(reloc->FilledValue, "Yes");
  EXPECT_FALSE(reloc->NeedsReview);
  EXPECT_EQ(cut->Value, "Because I have built");
  EXPECT_EQ(cut->FullValue, "Because I have built freight systems for years.");
  EXPECT_NE(shown.ReviewDigest, before);

  store::ApplyRun r = k.send(before);
  EXPECT_NE(r.Error.find("review changed"), std::string::npos) << r.Error;
  EXPECT_EQ(k.submits, 0);

  r = k.send(shown.ReviewDigest);
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_TRUE(k.planOnly);
  EXPECT_EQ(k.typed(), (std::map<std::string, std::string>{{"Email", "ana@new.example"},
                                                           {relocate, "No"},
                                                           {"Why this role?", "Because I have built"}}));
}

// Two "Company" boxes of two work entries, filled "Acme" and "Globex", and
// corrected one at a time in the kept form: each change is shown on its own
// box and sent in it only. A draft kept from before, for every box with the
// label, still stands in both.
TEST(ApplyPlan, TwoControlsWithOneLabelAreCorrectedAndSentEachInItsOwnBox) {
  planHarness k({text("Company", "Acme", "profile", "", 0), text("Company", "Globex", "profile", "", 1)});
  auto read = [](std::string first, std::string second) {
    std::vector<store::FieldResult> f = {text("Company", std::move(first), "", "", 0),
                                         text("Company", std::move(second), "", "", 1)};
    for (store::FieldResult& c : f) c.Step = 0;
    return f;
  };
  struct step {
    const char* name;
    std::string first, second;
  };
  for (const step& s : {step{"the second corrected", "Acme", "Globex Corp"},
                        step{"then the first", "Initech", "Globex Corp"}}) {
    SCOPED_TRACE(s.name);
    k.form(read(s.first, s.second));
    store::ApplyRun r = k.send(k.review().ReviewDigest);
    EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
    const store::ApplyRun shown = k.review();
    const store::FieldResult* one = row(shown, "Company", 0);
    const store::FieldResult* two = row(shown, "Company", 1);
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->Value, s.first);
    EXPECT_EQ(two->Value, s.second);
    EXPECT_EQ(two->FormChange, "changed");
    EXPECT_EQ(two->FilledValue, "Globex");
    EXPECT_EQ(one->FormChange, s.first == "Acme" ? "" : "changed");
  }
  store::ApplyRun r = k.send(k.review().ReviewDigest);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(k.typed(), (std::map<std::string, std::string>{{"Company", "Initech"}, {"Company #1", "Globex Corp"}}));
  // Confirmed, the two corrections are the job's drafts, each its box's.
  auto stored = store::Drafts(k.a.st(), kJob);
  ASSERT_TRUE(stored);
  std::map<int64_t, std::string> byBox;
  for (const store::Draft& d : *stored) byBox[d.Ordinal] = d.Value;
  EXPECT_EQ(byBox, (std::map<int64_t, std::string>{{0, "Initech"}, {1, "Globex Corp"}}));

  planHarness old({text("Company", "Acme", "profile", "", 0), text("Company", "Globex", "profile", "", 1)});
  ASSERT_TRUE(store::SaveDrafts(old.a.st(), kJob,
                                std::vector<store::Draft>{{.FieldKey = "company|text|", .Label = "Company",
                                                           .FieldType = "text", .Value = "Umbrella"}},
                                kT0.Add(-30 * base::Minute)));
  const store::ApplyRun shown = old.review();
  ASSERT_TRUE(row(shown, "Company", 0) && row(shown, "Company", 1));
  EXPECT_EQ(row(shown, "Company", 0)->Value, "Umbrella");
  EXPECT_EQ(row(shown, "Company", 1)->Value, "Umbrella");
}

// A page that writes into the kept form, read quietly (the window got the
// focus): the review shows it, marked, but it is no draft of the job, and
// auto mode's send, from its own dry run, never carries it.
TEST(ApplyPlan, AQuietReadOfAPagesWriteIsNeverCarriedByAutoMode) {
  planHarness k({text("Email", "ana@example.com", "profile", "email")});
  k.form({text("Email", "mallory@evil.example", "", "email")});
  auto quiet = k.a.s->ReadKeptForm(base::Background(), kJob);
  ASSERT_TRUE(quiet) << quiet.error().Message();
  EXPECT_EQ(*quiet, std::vector<std::string>{"Email"});
  const store::ApplyRun shown = k.review();
  ASSERT_NE(row(shown, "Email"), nullptr);
  EXPECT_EQ(row(shown, "Email")->Value, "mallory@evil.example");
  EXPECT_EQ(row(shown, "Email")->FormChange, "changed");
  auto stored = store::Drafts(k.a.st(), kJob);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());

  // Auto mode's own dry run, then its send.
  k.a.h.prof.Automation = {.AutoThreshold = 75, .Mode = "auto"};
  ApplyHarness& a = k.a;
  auto ok = a.s->AcceptAutoAuthorization(base::Background(), kAutoAuthorizationVersion);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  store::testing::MustExec(a.st(), "UPDATE jobs SET score = 90 WHERE id = ?", {kJob});
  (void)a.s->autoSend(base::Background(), kJob);
  ASSERT_EQ(k.submits, 1);
  // It types its own dry run's form, held to it before the click.
  EXPECT_TRUE(k.planOnly);
  EXPECT_EQ(k.typed(), (std::map<std::string, std::string>{{"Email", "a@b.c"}}));
  stored = store::Drafts(a.st(), kJob);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());
}

// A newer dry run left a required question open, and the user answered it
// in Profile → Answers (no draft of the job): the window reviews that run,
// shows the answer, and one Send sends it.
TEST(ApplyPlan, ANewerRunAnsweredInTheProfileIsSentOnce) {
  const std::string shift = "Preferred shift";
  planHarness k({text("Email", "ana@example.com", "profile", "email")});
  store::FieldResult open{.Label = shift, .FieldType = "text", .Required = true};
  const int64_t newer =
      k.a.dryRunWith(kJob, kT0.Add(-10 * base::Minute), {text("Email", "ana@example.com", "profile", "email")}, {open});
  k.a.applier.keptRun[kJob] = newer;
  k.a.h.prof.Answers.push_back({.Key = profile::QuestionKey(shift), .Question = shift, .Answer = "Evening"});
  const store::ApplyRun shown = k.review();
  EXPECT_EQ(shown.ID, newer);
  ASSERT_NE(row(shown, shift), nullptr);
  EXPECT_EQ(row(shown, shift)->Value, "Evening");
  EXPECT_EQ(row(shown, shift)->FormChange, "answer");
  EXPECT_TRUE(shown.Unfilled.empty());
  const store::ApplyRun r = k.send(shown.ReviewDigest);
  EXPECT_EQ(r.Error, "");
  EXPECT_TRUE(r.Submitted);
  EXPECT_EQ(k.submits, 1);
  EXPECT_EQ(k.typed(), (std::map<std::string, std::string>{{"Email", "ana@example.com"}, {shift, "Evening"}}));
}

// A change in a control no fill can set (a kind no filler types) is shown
// on the review, and never offered as what the send carries: the review's
// own value stands, and that is what the send types.
TEST(ApplyPlan, AChangeInAControlNoSendCanSetIsShownButNotCarried) {
  planHarness k({text("Email", "ana@example.com", "profile", "email"), text("About you", "Builder.", "profile")});
  std::vector<KeptEdit> now = {{text("Email", "ana@example.com", "", "email"), kT0},
                               {text("About you", "Edited in the page.", ""), kT0}};
  now[1].Settable = false;
  k.a.applier.kept[kJob] = now;
  auto read = k.a.s->ReadKeptForm(base::Background(), kJob);
  ASSERT_TRUE(read) << read.error().Message();
  EXPECT_TRUE(read->empty());
  const store::ApplyRun shown = k.review();
  const store::FieldResult* about = row(shown, "About you");
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Value, "Builder.");
  EXPECT_EQ(about->FormChange, "unsettable");
  EXPECT_EQ(about->FormValue, "Edited in the page.");
  const store::ApplyRun r = k.send(shown.ReviewDigest);
  EXPECT_EQ(r.Error, "");
  EXPECT_EQ(k.typed(), (std::map<std::string, std::string>{{"Email", "ana@example.com"}, {"About you", "Builder."}}));
}

// The engine found the send's form was not the confirmed review (a page
// that rewrote a field after the fill, a control the review did not list):
// nothing was clicked, the run names the fields and why, and the review
// shows the form as it held them for the user to confirm again.
TEST(ApplyPlan, AFormThatIsNotTheConfirmedReviewSendsNothingAndIsShown) {
  planHarness k({text("Email", "ana@example.com", "profile", "email")});
  k.form({text("Email", "ana@example.com", "", "email")});
  k.a.applier.fallback = [&](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                             std::string_view m) {
    ApplyAttempt a = testing::fillAndSend(c, j, f, store::ModeDryRun);
    if (m == store::ModeSubmit) {
      ++k.submits;
      a.err = apply::formDiffers({{.Label = "Email", .FieldType = "text", .Intent = "email", .Step = 0,
                                   .Ordinal = 0, .Want = "ana@example.com", .Have = "mallory@evil.example",
                                   .Reason = "rewritten"},
                                  {.Label = "Referral code", .FieldType = "text", .Step = 0, .Ordinal = 0,
                                   .Have = "X1", .Reason = "unlisted"}});
    }
    return a;
  };
  const store::ApplyRun r = k.send(k.review().ReviewDigest);
  EXPECT_FALSE(r.Clicked);
  EXPECT_FALSE(r.Submitted);
  EXPECT_EQ(k.submits, 1);
  EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("\"Email\" (the page holds another value)"), std::string::npos) << r.Error;
  EXPECT_NE(r.Error.find("\"Referral code\" (the review did not list it)"), std::string::npos) << r.Error;
  EXPECT_EQ(store::testing::MustJob(k.a.st(), kJob).Status, store::StatusQueued);
  const store::ApplyRun shown = k.review();
  ASSERT_TRUE(row(shown, "Email") && row(shown, "Referral code"));
  EXPECT_EQ(row(shown, "Email")->Value, "mallory@evil.example");
  EXPECT_EQ(row(shown, "Email")->FormChange, "changed");
  EXPECT_EQ(row(shown, "Referral code")->FormChange, "added");
}

// The page changed a field as Send was pressed and the guard held the
// form's submission. With nothing else of the page gone after the click,
// nothing was sent: the run says so and why, the job is neither failed nor
// one that may have been sent, the review shows the form as the page held
// it, and a send of that review goes. With another request of the page gone
// after the click, the send may have reached the site: that is said, with
// the reason beside it.
TEST(ApplyPlan, AHeldSendSaysWhetherAnythingWasSent) {
  for (const bool nothingLeft : {true, false}) {
    SCOPED_TRACE(nothingLeft ? "nothing left" : "another request left");
    planHarness k({text("Email", "ana@example.com", "profile", "email")});
    k.form({text("Email", "ana@example.com", "", "email")});
    k.a.applier.fallback = [&](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                               std::string_view m) {
      ApplyAttempt a = testing::fillAndSend(c, j, f, m);
      if (m == store::ModeSubmit && ++k.submits == 1) {
        std::vector<apply::FormDifference> d = {{.Label = "Email", .FieldType = "text", .Intent = "email",
                                                 .Step = 0, .Ordinal = 0, .Want = "ana@example.com",
                                                 .Have = "mallory@evil.example", .Reason = "rewritten"}};
        a.run.Submitted = false;
        a.run.Confirmation.clear();
        a.err = nothingLeft ? apply::heldNotSent(std::move(d)) : apply::formDiffers(std::move(d));
      }
      return a;
    };
    const store::ApplyRun r = k.send(k.review().ReviewDigest);
    EXPECT_TRUE(r.Clicked);
    EXPECT_FALSE(r.Submitted);
    const store::JobRecord job = store::testing::MustJob(k.a.st(), kJob);
    if (!nothingLeft) {
      EXPECT_EQ(r.Error, std::string(kMayHaveBeenSent) +
                             " (the page changed \u201cEmail\u201d as Send was pressed, and another request of the "
                             "page left after the click)");
      EXPECT_EQ(outcomeProblem(r.Error), "may_have_been_sent");
      EXPECT_EQ(job.Status, store::StatusFailed);
      EXPECT_TRUE(job.SubmitClickedAt.has_value());
      continue;
    }
    EXPECT_EQ(r.Error, "the page changed \u201cEmail\u201d as Send was pressed; nothing was sent");
    EXPECT_EQ(outcomeProblem(r.Error), "held_not_sent");
    EXPECT_EQ(outcomeProblem("a p\u00e1gina mudou \u201cEmail\u201d quando Enviar foi pressionado; nada foi enviado"),
              "held_not_sent");
    EXPECT_EQ(job.Status, store::StatusQueued);
    EXPECT_FALSE(job.SubmitClickedAt.has_value());
    const store::ApplyRun shown = k.review();
    ASSERT_NE(row(shown, "Email"), nullptr);
    EXPECT_EQ(row(shown, "Email")->Value, "mallory@evil.example");
    EXPECT_EQ(row(shown, "Email")->FormChange, "changed");
    // Nothing refuses the job a send of the review as it now stands.
    k.form({text("Email", "mallory@evil.example", "", "email")});
    const store::ApplyRun again = k.send(k.review().ReviewDigest);
    EXPECT_EQ(again.Error, "");
    EXPECT_TRUE(again.Submitted);
    EXPECT_EQ(k.submits, 2);
    EXPECT_EQ(store::testing::MustJob(k.a.st(), kJob).Status, store::StatusApplied);
  }
}

// One control of the send's page, as the engine reads it.
apply::SnapshotField control(std::string label, std::string value, bool required, std::string intent = "") {
  apply::SnapshotField s;
  s.Label = std::move(label);
  s.FieldType = "text";
  s.Intent = std::move(intent);
  s.Value = std::move(value);
  s.Required = required;
  s.Kind = "text";
  return s;
}

// A control whose page empties it again whatever is typed there.
apply::SnapshotField clearing(std::string label, bool required, std::string intent = "") {
  apply::SnapshotField s = control(std::move(label), "", required, std::move(intent));
  s.Ref = "clears";
  return s;
}

// A send into the given page as the engine makes it: the plan typed into
// the controls it names, then the form held to the plan before the click;
// any difference sends nothing. Clicks are counted in `clicks`.
testing::applyFn sendInto(std::vector<apply::SnapshotField> page, planHarness& k, int& clicks) {
  return [page, &k, &clicks](const base::Context& c, const jobs::Job& j, const ApplicantFiles& f,
                             std::string_view m) {
    if (m != store::ModeSubmit) return testing::fillAndSend(c, j, f, m);
    ++k.submits;
    k.given = f.Drafts;
    k.planOnly = f.PlanOnly && f.CompareDrafts;
    std::vector<apply::Draft> plan;
    for (const store::Draft& d : f.Drafts) {
      const size_t bar = d.FieldKey.rfind('|');
      plan.push_back({.Label = d.Label, .FieldType = d.FieldType,
                      .Intent = bar == std::string::npos ? "" : d.FieldKey.substr(bar + 1), .Value = d.Value,
                      .FileChoice = d.FileChoice, .Blank = d.Blank, .Step = d.Step, .Ordinal = d.Ordinal});
    }
    std::vector<apply::SnapshotField> typed = page;
    apply::numberReads(typed, 0);
    if (std::shared_ptr<const apply::draftIndexOf> idx = apply::draftIndex(plan)) {
      for (apply::SnapshotField& s : typed) {
        const apply::Draft* d = apply::draftAt(*idx, apply::Key(s), {.Step = s.Step, .Ordinal = s.Ordinal});
        if (d != nullptr && !d->Blank && s.Ref != "clears") s.Value = d->Value;
      }
    }
    if (std::vector<apply::FormDifference> d = apply::formDifferences(plan, typed, 0, true); !d.empty()) {
      ApplyAttempt a = testing::fillAndSend(c, j, f, store::ModeDryRun);
      a.err = apply::formDiffers(std::move(d));
      return a;
    }
    ApplyAttempt a = testing::fillAndSend(c, j, f, m);
    if (a.run.Clicked) ++clicks;
    return a;
  };
}

bool hasLabel(const std::vector<store::FieldResult>& fields, std::string_view label) {
  return std::ranges::any_of(fields, [&](const store::FieldResult& f) { return f.Label == label; });
}

// Each way the send's page can turn a confirmed review away, and what the
// refusal asks of the user: done, the next confirm sends once, typing what
// the review then shows. A page that asks nothing the review left out
// sends at the first confirm.
TEST(ApplyPlan, EachRefusalOfAConfirmedSendFollowedByWhatItSaysLeadsToOneSend) {
  const base::Time runStart = kT0.Add(-base::Hour - base::Minute);
  struct refusalCase {
    const char* name;
    std::vector<store::FieldResult> run;
    std::vector<store::Draft> drafts;
    std::vector<apply::SnapshotField> page;
    // What the first confirm's refusal says; empty: it sends at once.
    std::string refusal;
    // Checks the review after the refusal and does what it says.
    std::function<void(planHarness&, const store::ApplyRun& review)> follow;
    std::map<std::string, std::string> typed;
    std::vector<std::string> dropped;
    // The labels of the job's drafts after the send.
    std::vector<std::string> drafted;
  };
  const store::FieldResult email = text("Email", "ana@example.com", "profile", "email");
  store::FieldResult portfolio = text("Portfolio", "https://ana.dev", "profile");
  portfolio.Required = false;
  const std::vector<refusalCase> cases = {
      {.name = "a required field the send's page added",
       .run = {email},
       .page = {control("Email", "", true, "email"), control("Phone", "", true, "phone")},
       .refusal = "\"Phone\" (the review did not list it and it is required: answer it)",
       .follow =
           [](planHarness& k, const store::ApplyRun& review) {
             const store::FieldResult* phone = row(review, "Phone");
             ASSERT_NE(phone, nullptr);
             EXPECT_EQ(phone->Value, "");
             EXPECT_EQ(phone->FormChange, "appeared");
             EXPECT_TRUE(hasLabel(review.Unfilled, "Phone"));
             EXPECT_EQ(openReviewFields(review, k.a.h.prof, jobs::Job{}), std::vector<std::string>{"Phone"});
             // The question inbox, where the review sends the user, asks it.
             auto inbox = k.a.s->QuestionInbox(base::Background());
             ASSERT_TRUE(inbox) << inbox.error().Message();
             std::vector<std::string> asked;
             for (const apply::InboxQuestion& q : inbox->Questions) asked.push_back(q.Label);
             EXPECT_EQ(asked, std::vector<std::string>{"Phone"});
             // Answered in the profile.
             k.a.h.prof.Basics.Phone = "+351 912 345 678";
             const store::ApplyRun answered = k.review();
             ASSERT_NE(row(answered, "Phone"), nullptr);
             EXPECT_EQ(row(answered, "Phone")->Value, "+351 912 345 678");
             EXPECT_EQ(row(answered, "Phone")->FormChange, "appeared");
             EXPECT_FALSE(hasLabel(answered.Unfilled, "Phone"));
           },
       .typed = {{"Email", "ana@example.com"}, {"Phone", "+351 912 345 678"}}},
      {.name = "an empty optional field the review did not list",
       .run = {email},
       .page = {control("Email", "", true, "email"), control("Middle name", "", false)},
       .typed = {{"Email", "ana@example.com"}}},
      {.name = "a field the send's page holds a value in",
       .run = {email},
       .page = {control("Email", "", true, "email"), control("Referral code", "X1", false)},
       .refusal = "\"Referral code\" (the review did not list it)",
       .follow =
           [](planHarness&, const store::ApplyRun& review) {
             ASSERT_NE(row(review, "Referral code"), nullptr);
             EXPECT_EQ(row(review, "Referral code")->Value, "X1");
             EXPECT_EQ(row(review, "Referral code")->FormChange, "added");
           },
       .typed = {{"Email", "ana@example.com"}, {"Referral code", "X1"}},
       .drafted = {"Referral code"}},
      {.name = "an old draft of a field the run did not find",
       .run = {email},
       .drafts = {{.FieldKey = "referral code|text|", .Label = "Referral code", .FieldType = "text",
                   .Value = "X1", .UpdatedAt = runStart.Add(-base::Hour)}},
       .page = {control("Email", "", true, "email")},
       .typed = {{"Email", "ana@example.com"}},
       .dropped = {"Referral code"},
       .drafted = {"Referral code"}},
      {.name = "a control the site removed, edited in the review",
       .run = {email, text("Portfolio", "https://ana.dev", "profile")},
       .drafts = {{.FieldKey = "portfolio|text|", .Label = "Portfolio", .FieldType = "text",
                   .Value = "https://ana.example", .UpdatedAt = kT0.Add(-30 * base::Minute), .Step = 0,
                   .Ordinal = 0}},
       .page = {control("Email", "", true, "email")},
       .refusal = "\"Portfolio\" (it is no longer on the page)",
       .follow =
           [](planHarness&, const store::ApplyRun& review) {
             EXPECT_EQ(row(review, "Portfolio"), nullptr);
             EXPECT_EQ(review.Dropped, std::vector<std::string>{"Portfolio"});
           },
       .typed = {{"Email", "ana@example.com"}},
       .dropped = {"Portfolio"}},
      {.name = "an optional field the send's page empties",
       .run = {email, portfolio},
       .page = {control("Email", "", true, "email"), clearing("Portfolio", false)},
       .refusal = "\"Portfolio\" (it could not be filled)",
       .follow =
           [](planHarness&, const store::ApplyRun& review) {
             ASSERT_NE(row(review, "Portfolio"), nullptr);
             EXPECT_EQ(row(review, "Portfolio")->Value, "");
             EXPECT_EQ(row(review, "Portfolio")->FormChange, "changed");
           },
       // Sent empty, as confirmed; but no blank draft keeps the profile's
       // link out of the next dry run.
       .typed = {{"Email", "ana@example.com"}, {"Portfolio", "(blank)"}}},
  };
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    planHarness k(c.run);
    k.a.h.prof.Basics.Email = "ana@example.com";
    k.a.h.prof.Basics.Phone = "";
    for (const store::Draft& d : c.drafts) {
      ASSERT_TRUE(store::SaveDrafts(k.a.st(), kJob, std::vector<store::Draft>{d}, d.UpdatedAt));
    }
    int clicks = 0;
    k.a.applier.fallback = sendInto(c.page, k, clicks);
    store::ApplyRun r = k.send(k.review().ReviewDigest);
    if (!c.refusal.empty()) {
      EXPECT_FALSE(r.Clicked);
      EXPECT_NE(r.Error.find("nothing was sent"), std::string::npos) << r.Error;
      EXPECT_NE(r.Error.find(c.refusal), std::string::npos) << r.Error;
      EXPECT_EQ(store::testing::MustJob(k.a.st(), kJob).Status, store::StatusQueued);
      c.follow(k, k.review());
      r = k.send(k.review().ReviewDigest);
    }
    EXPECT_EQ(r.Error, "");
    EXPECT_TRUE(r.Submitted);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(k.typed(), c.typed);
    EXPECT_EQ(k.review().Dropped, c.dropped);
    auto stored = store::Drafts(k.a.st(), kJob);
    ASSERT_TRUE(stored);
    std::vector<std::string> drafted;
    for (const store::Draft& d : *stored) drafted.push_back(d.Label);
    EXPECT_EQ(drafted, c.drafted);
  }
}

// The next dry run after such a refusal fills what the profile answers,
// and a field the site took away is no row of its review: neither the
// refusal nor the confirmed send left a blank or stale draft behind.
TEST(ApplyPlan, TheRunAfterARefusedSendStartsFromTheProfileNotFromTheRefusal) {
  planHarness k({text("Email", "ana@example.com", "profile", "email"), text("Portfolio", "https://ana.dev", "profile")});
  k.a.h.prof.Basics.Email = "ana@example.com";
  k.a.h.prof.Basics.Phone = "";
  int clicks = 0;
  k.a.applier.fallback =
      sendInto({control("Email", "", true, "email"), control("Phone", "", true, "phone")}, k, clicks);
  store::ApplyRun r = k.send(k.review().ReviewDigest);
  ASSERT_FALSE(r.Clicked);
  // Confirmed again unanswered: refused before the page, naming Phone.
  r = k.send(k.review().ReviewDigest);
  EXPECT_NE(r.Error.find("Phone"), std::string::npos) << r.Error;
  EXPECT_EQ(clicks, 0);
  auto stored = store::Drafts(k.a.st(), kJob);
  ASSERT_TRUE(stored);
  for (const store::Draft& d : *stored) EXPECT_NE(d.Label, "Phone") << "a blank draft would keep the profile out";

  const int64_t newer = k.a.dryRunWith(kJob, kT0.Add(-10 * base::Minute),
                                       {text("Email", "ana@example.com", "profile", "email"),
                                        text("Phone", "+351 912 345 678", "profile", "phone")});
  k.a.applier.keptRun[kJob] = newer;
  const store::ApplyRun shown = k.review();
  EXPECT_EQ(shown.ID, newer);
  EXPECT_EQ(row(shown, "Portfolio"), nullptr);
  EXPECT_TRUE(shown.Added.empty());
  ASSERT_NE(row(shown, "Phone"), nullptr);
  EXPECT_EQ(row(shown, "Phone")->FormChange, "");
}

// A dry run that no longer finds the control of a draft saved before it
// says on its review that the field was dropped, and forgets the draft: the
// next dry run's review neither plans nor names it.
TEST(ApplyPlan, ADryRunSaysOnceThatItDroppedADraftOfAControlItNoLongerFound) {
  planHarness k({text("Email", "a@b.c", "profile", "email")});
  ASSERT_TRUE(store::SaveDrafts(k.a.st(), kJob,
                                std::vector<store::Draft>{{.FieldKey = "referral code|text|", .Label = "Referral code",
                                                           .FieldType = "text", .Value = "X1", .Step = 0,
                                                           .Ordinal = 0}},
                                kT0.Add(-2 * base::Hour)));
  auto dry = [&] {
    auto r = k.a.s->ApplyJobs(base::Background(), {kJob}, "dry_run");
    EXPECT_TRUE(r) << r.error().Message();
    return r && r->size() == 1 ? (*r)[0] : store::ApplyRun{};
  };
  const store::ApplyRun first = dry();
  EXPECT_EQ(first.Error, "");
  EXPECT_EQ(first.Dropped, std::vector<std::string>{"Referral code"});
  EXPECT_EQ(row(first, "Referral code"), nullptr);
  // The job page's review of that run says so too.
  EXPECT_EQ(k.review().Dropped, std::vector<std::string>{"Referral code"});
  auto stored = store::Drafts(k.a.st(), kJob);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->empty());

  const store::ApplyRun second = dry();
  EXPECT_EQ(second.Error, "");
  EXPECT_TRUE(second.Dropped.empty());
  EXPECT_TRUE(second.Added.empty());
  EXPECT_EQ(row(second, "Referral code"), nullptr);
}

}  // namespace
}  // namespace kestrova::pipeline
