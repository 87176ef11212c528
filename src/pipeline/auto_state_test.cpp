#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "pipeline/auto_mode.h"
#include "pipeline/test_support.h"
#include "store/applications.h"
#include "store/tailored.h"

namespace kestrova::pipeline {
namespace {

using store::testing::MustExec;
using store::testing::MustUpsert;
using store::testing::Posting;
using testing::Harness;
using testing::kT0;

// A service over a real store whose signed-in account and notifications the
// test controls.
struct AutoHarness : Harness {
  std::string user = "user-a";
  std::vector<std::string> notes;
  std::unique_ptr<Service> s;
  AutoHarness() {
    Options o = options();
    o.Account = [this] {
      std::lock_guard lock(mu);
      return user;
    };
    o.Notify = [this](std::string_view title, std::string_view body) {
      std::lock_guard lock(mu);
      notes.push_back(std::string(title) + "|" + std::string(body));
    };
    o.CanAutoApply = [](const jobs::Job& j) { return j.Source != "manual"; };
    s = make(o);
  }
  void signIn(std::string id) {
    std::lock_guard lock(mu);
    user = std::move(id);
  }
  autoState stored() {
    autoState st;
    EXPECT_TRUE(ts->GetJSON(kAutoStateKey, st).has_value());
    return st;
  }
  AutoStatus status() {
    auto [st, err] = s->GetAutoStatus(base::Background());
    EXPECT_TRUE(err.has_value()) << err.error().Message();
    return st;
  }
  void consent() {
    auto r = s->AcceptAutoAuthorization(base::Background(), kAutoAuthorizationVersion);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  void mode(std::string m) {
    std::lock_guard lock(mu);
    prof.Automation.Mode = std::move(m);
  }
};

TEST(AutoSettings, DefaultsAndRanges) {
  struct Case {
    const char* name;
    profile::Automation in;
    int64_t cap, threshold, limit;
    const char* mode;
  };
  const Case cases[] = {
      {"unset", {}, 10, 75, 1, "companion"},
      {"limit above two", {.CompanyLimit = 5}, 10, 75, 2, "companion"},
      {"threshold zero", {.DailyApplyCap = 4, .AutoThreshold = 0}, 4, 75, 1, "companion"},
      {"threshold above 100", {.AutoThreshold = 140}, 10, 100, 1, "companion"},
      {"mode spelt Auto", {.AutoThreshold = 80, .Mode = "Auto"}, 10, 80, 1, "companion"},
      {"auto", {.DailyApplyCap = -3, .AutoThreshold = 60, .Mode = "auto", .CompanyLimit = 2},
       10, 60, 2, "auto"},
  };
  for (const Case& c : cases) {
    profile::Profile p;
    p.Automation = c.in;
    profile::Automation a = autoSettings(p);
    EXPECT_EQ(a.DailyApplyCap, c.cap) << c.name;
    EXPECT_EQ(a.AutoThreshold, c.threshold) << c.name;
    EXPECT_EQ(a.CompanyLimit, c.limit) << c.name;
    EXPECT_EQ(a.Mode, c.mode) << c.name;
  }
  profile::Profile unset;
  unset.Automation = {};
  EXPECT_EQ(autoSettings(unset).ApprovalMode, "review_batch");
  EXPECT_EQ(autoSettings(unset).OutreachDailyCap, 15);
}

TEST(AutoConsent, RefusalsAndTheAccountThatGaveIt) {
  AutoHarness h;
  // The refusals are said in the interface language.
  struct Case {
    const char* lang;
    const char* wording;
    const char* signedOut;
  };
  for (const Case& c : {
           Case{"en", "the authorization's wording changed: read it again and confirm",
                "sign in first: auto mode applies in the name of the signed-in account"},
           Case{"pt-BR", "o texto da autorização mudou: leia de novo e confirme",
                "entre na sua conta primeiro: o modo automático se candidata em nome da conta conectada"},
       }) {
    SCOPED_TRACE(c.lang);
    i18n::Set(c.lang);
    h.signIn("user-a");
    auto wrong = h.s->AcceptAutoAuthorization(base::Background(), "2025-01-01");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().Message(), c.wording);

    h.signIn("");
    auto out = h.s->AcceptAutoAuthorization(base::Background(), kAutoAuthorizationVersion);
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().Message(), c.signedOut);
    EXPECT_FALSE(h.status().Authorized);
  }
  i18n::Set("en");

  h.signIn("user-a");
  h.consent();
  AutoStatus st = h.status();
  EXPECT_TRUE(st.Authorized);
  ASSERT_TRUE(st.AuthorizedAt.has_value());
  EXPECT_EQ(*st.AuthorizedAt, kT0);
  EXPECT_FALSE(st.On) << "the mode is still companion";
  EXPECT_FALSE(h.eventsNamed("auto:status").empty());

  // Another account signs in while auto mode is not switched on: nothing
  // to pause.
  h.signIn("user-b");
  auto [quiet, qerr] = h.s->CheckAutoAccount(base::Background());
  ASSERT_TRUE(qerr.has_value()) << qerr.error().Message();
  EXPECT_FALSE(quiet.Paused);
  EXPECT_FALSE(quiet.Authorized);

  // With auto mode switched on: paused, not authorized, nothing to reconfirm.
  h.mode("auto");
  auto [checked, err] = h.s->CheckAutoAccount(base::Background());
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  EXPECT_TRUE(checked.Paused);
  EXPECT_EQ(checked.PauseReason, "other_account");
  EXPECT_EQ(checked.PauseText, "Paused: signed in with another account");
  EXPECT_FALSE(checked.Authorized);
  EXPECT_FALSE(checked.AuthorizedAt.has_value());
  EXPECT_FALSE(checked.Reconfirm);

  // The refusal says where the consent is given, in the window's language.
  struct {
    std::string lang, want;
  } refusals[] = {
      {"en",
       "Auto mode needs your OK for the signed-in account before it resumes: read the "
       "authorization under Profile → Automation and press “I agree”."},
      {"pt-BR",
       "O modo automático precisa da sua autorização para a conta conectada antes de voltar: "
       "leia a autorização em Perfil → Automação e clique em “Concordo”."},
  };
  for (const auto& r : refusals) {
    i18n::Set(r.lang);
    auto [resumed, rerr] = h.s->ResumeAuto(base::Background());
    const std::string said = rerr ? "" : rerr.error().Message();
    i18n::Set("en");
    EXPECT_EQ(said, r.want);
    EXPECT_TRUE(resumed.Paused);
  }

  h.consent();
  EXPECT_TRUE(h.status().Paused) << "accepting does not end a pause";
  auto [after, aerr] = h.s->ResumeAuto(base::Background());
  ASSERT_TRUE(aerr.has_value()) << aerr.error().Message();
  EXPECT_FALSE(after.Paused);
  EXPECT_TRUE(after.PauseReason.empty());
}

TEST(AutoConsent, AnOlderWordingMustBeReadAgain) {
  AutoHarness h;
  ASSERT_TRUE(h.ts->SetJSON(kAutoAuthorizationKey,
                            AutoAuthorization{"2025-03-01", kT0, "user-a"}).has_value());
  AutoStatus st = h.status();
  EXPECT_FALSE(st.Authorized);
  EXPECT_TRUE(st.Reconfirm);
  EXPECT_EQ(st.Authorization.Version, "2026-11-17");
  ASSERT_EQ(st.Authorization.Points.size(), 3u);

  h.signIn("user-b");
  EXPECT_FALSE(h.status().Reconfirm) << "another account's consent is not ours to reconfirm";
}

TEST(AutoPause, FirstReasonStaysAndOneNotificationADay) {
  AutoHarness h;
  h.consent();
  ASSERT_TRUE(h.s->pauseAuto(kPauseUser, "").has_value());
  EXPECT_TRUE(h.notes.empty()) << "the user's own pause notifies nobody";

  size_t before = h.eventsNamed("auto:status").size();
  ASSERT_TRUE(h.s->pauseAuto(kPauseWall, "Acme").has_value());
  EXPECT_GT(h.eventsNamed("auto:status").size(), before) << "a second pause still emits";
  autoState st = h.stored();
  EXPECT_EQ(st.Reason, "user");
  ASSERT_TRUE(st.PausedAt.has_value());
  EXPECT_EQ(*st.PausedAt, kT0);
  ASSERT_EQ(h.notes.size(), 1u);
  EXPECT_EQ(h.notes[0], "Auto mode paused|Paused: a site asked to sign in or solve a captcha · Acme");

  // Resumed, then paused twice more the same day: no second notification.
  ASSERT_TRUE(h.s->ResumeAuto(base::Background()).second.has_value());
  h.clock.Advance(6 * base::Hour);
  ASSERT_TRUE(h.s->pauseAuto(kPauseFailures, "").has_value());
  EXPECT_EQ(h.notes.size(), 1u);
  EXPECT_EQ(h.status().PauseText, "Paused after 3 failed sends in a row");

  // The next day notifies again.
  ASSERT_TRUE(h.s->ResumeAuto(base::Background()).second.has_value());
  h.clock.Advance(24 * base::Hour);
  ASSERT_TRUE(h.s->pauseAuto(kPauseMayHaveBeenSent, jobDetail("Engineer", "Acme")).has_value());
  ASSERT_EQ(h.notes.size(), 2u);
  EXPECT_EQ(h.notes[1],
            "Auto mode paused|Paused: an application may have been sent without a confirmation"
            " · Engineer at Acme");
}

TEST(AutoPause, ResumeClearsFailuresButKeepsConfirmErrors) {
  AutoHarness h;
  h.consent();
  ASSERT_TRUE(h.s->updateAutoState([](autoState& s) {
                   s.Failures = 2;
                   s.ConfirmErrors = 1;
                 }).has_value());
  ASSERT_TRUE(h.s->pauseAuto(kPauseConfirmErrors, "").has_value());
  ASSERT_TRUE(h.s->ResumeAuto(base::Background()).second.has_value());
  autoState st = h.stored();
  EXPECT_FALSE(st.Paused);
  EXPECT_EQ(st.Failures, 0);
  EXPECT_EQ(st.ConfirmErrors, 1);
  EXPECT_FALSE(st.PausedAt.has_value());
}

TEST(AutoPause, PageAndSignOut) {
  AutoHarness h;
  h.mode("auto");
  h.consent();
  // Whatever the page passes, its pause is the user's.
  auto [st, err] = h.s->PauseAuto(base::Background(), "wall");
  ASSERT_TRUE(err.has_value()) << err.error().Message();
  EXPECT_EQ(st.PauseReason, "user");
  EXPECT_EQ(st.PauseText, "Paused");
  EXPECT_TRUE(h.notes.empty());
  ASSERT_TRUE(h.s->ResumeAuto(base::Background()).second.has_value());

  auto [out, oerr] = h.s->PauseAuto(base::Background(), "signed_out");
  ASSERT_TRUE(oerr.has_value()) << oerr.error().Message();
  EXPECT_EQ(out.PauseReason, "signed_out");
  EXPECT_FALSE(out.Authorized);
  AutoAuthorization forgotten;
  ASSERT_TRUE(h.ts->GetJSON(kAutoAuthorizationKey, forgotten).has_value());
  EXPECT_TRUE(forgotten.Version.empty());
  EXPECT_EQ(h.notes.size(), 1u);

  // Signing in again leaves it paused until a new consent.
  ASSERT_TRUE(h.s->CheckAutoAccount(base::Background()).second.has_value());
  EXPECT_FALSE(h.s->ResumeAuto(base::Background()).second.has_value());
  EXPECT_TRUE(h.status().Paused);
  EXPECT_EQ(h.status().PauseReason, "signed_out");
}

// A sign-out pauses only an auto mode that was switched on, and a sign-in
// ends a sign-out's pause that no auto mode stands behind (one left by an
// older program, or the mode switched off since).
TEST(AutoPause, SignOutOfAnAutoModeNeverOnPausesNothing) {
  struct {
    std::string name, mode;
    bool consent;
  } cases[] = {
      {"companion, consent given", "companion", true},
      {"auto, no consent", "auto", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AutoHarness h;
    h.mode(c.mode);
    if (c.consent) h.consent();
    auto [out, err] = h.s->PauseAuto(base::Background(), "signed_out");
    ASSERT_TRUE(err.has_value()) << err.error().Message();
    EXPECT_FALSE(out.Paused);
    EXPECT_FALSE(h.stored().Paused);
    EXPECT_FALSE(out.Authorized) << "the consent is forgotten all the same";
    EXPECT_TRUE(h.notes.empty());
  }

  AutoHarness h;
  ASSERT_TRUE(h.ts->SetJSON(kAutoStateKey, autoState{.Paused = true, .Reason = "signed_out",
                                                      .PausedAt = kT0, .Failures = 1})
                  .has_value());
  EXPECT_FALSE(h.status().Paused) << "with auto mode off there is nothing it holds back";
  size_t before = h.eventsNamed("auto:status").size();
  auto [in, ierr] = h.s->CheckAutoAccount(base::Background());
  ASSERT_TRUE(ierr.has_value()) << ierr.error().Message();
  EXPECT_FALSE(in.Paused);
  EXPECT_TRUE(in.PauseText.empty());
  EXPECT_GT(h.eventsNamed("auto:status").size(), before);
  EXPECT_EQ(h.stored().Failures, 1);

  // Any other pause stays through a sign-in.
  ASSERT_TRUE(h.s->pauseAuto(kPauseWall, "Acme").has_value());
  ASSERT_TRUE(h.s->CheckAutoAccount(base::Background()).second.has_value());
  EXPECT_EQ(h.status().PauseReason, "wall");
}

// Auto mode switched off while a sign-out paused it is off, not "Paused:
// signed out" with a Resume, until the next sign-in ends the pause; switched
// on again before that, the sign-out's pause shows again. A pause of another
// cause shows whatever the mode.
TEST(AutoPause, SwitchedOffASignOutsPauseIsOff) {
  AutoHarness h;
  h.mode("auto");
  h.consent();
  ASSERT_TRUE(h.s->PauseAuto(base::Background(), "signed_out").second.has_value());
  ASSERT_EQ(h.status().PauseText, "Paused: signed out");
  h.mode("companion");
  AutoStatus off = h.status();
  EXPECT_FALSE(off.Paused);
  EXPECT_EQ(off.PauseReason, "");
  EXPECT_EQ(off.PauseText, "");
  EXPECT_FALSE(off.PausedAt.has_value());
  EXPECT_FALSE(off.On);
  h.mode("auto");
  EXPECT_EQ(h.status().PauseText, "Paused: signed out") << "the sign-out still stands";
  h.mode("companion");
  ASSERT_TRUE(h.s->CheckAutoAccount(base::Background()).second.has_value());
  EXPECT_FALSE(h.stored().Paused) << "a sign-in ends it";

  ASSERT_TRUE(h.s->pauseAuto(kPauseWall, "Acme").has_value());
  EXPECT_EQ(h.status().PauseReason, "wall");
}

TEST(AutoPause, PortugueseTexts) {
  i18n::Set("pt-BR");
  EXPECT_EQ(pauseText(kPauseFailures, ""), "Pausado depois de 3 envios com falha seguidos");
  EXPECT_EQ(pauseText(kPauseOtherAccount, jobDetail("Dev", "Acme")),
            "Pausado: login feito com outra conta · Dev na Acme");
  EXPECT_EQ(pauseText("something-new", ""), "Pausado");
  EXPECT_EQ(autoAuthorizationText().Agree, "Concordo");
  i18n::Set("en");
}

TEST(AutoState, UnreadableStateFailsStatusAndResume) {
  AutoHarness h;
  h.consent();
  ASSERT_TRUE(h.ts->Set(kAutoStateKey, "{not json").has_value());
  auto [st, err] = h.s->GetAutoStatus(base::Background());
  ASSERT_FALSE(err.has_value());
  EXPECT_NE(err.error().Message().find("auto.state"), std::string::npos) << err.error().Message();
  EXPECT_FALSE(h.s->ResumeAuto(base::Background()).second.has_value());
  EXPECT_FALSE(h.s->pauseAuto(kPauseWall, "").has_value());
  EXPECT_TRUE(h.notes.empty());
}

TEST(ApplyYourself, ReasonsInScoreOrder) {
  AutoHarness h;
  jobs::Job manual = Posting("manual:pasted:1");
  manual.Source = "manual";
  MustUpsert(*h.ts, {Posting("g:a:1"), Posting("g:a:2"), Posting("g:a:3"), manual,
                     Posting("g:a:5")});
  MustExec(*h.ts, "UPDATE jobs SET status = 'queued', score = 80");
  MustExec(*h.ts, "UPDATE jobs SET score = 90 WHERE id = 'manual:pasted:1'");
  MustExec(*h.ts, "UPDATE jobs SET score = 74 WHERE id = 'g:a:5'");
  h.s->markYourself("g:a:1", kYourselfLogin);
  h.s->markYourself("manual:pasted:1", kYourselfCaptcha);
  auto got = h.s->ApplyYourselfJobs(base::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  std::vector<std::string> seen;
  for (const YourselfJob& y : *got) seen.push_back(y.Job.ID + "=" + y.Reason);
  EXPECT_EQ(seen, (std::vector<std::string>{"manual:pasted:1=unsupported", "g:a:1=login"}));
  EXPECT_EQ(h.status().ApplyYourself, 2);

  h.s->unmarkYourself("g:a:1", kYourselfForm);
  EXPECT_EQ(h.s->ApplyYourselfJobs(base::Background())->size(), 2u) << "another reason stays";
  h.s->unmarkYourself("g:a:1", kYourselfLogin);
  EXPECT_EQ(h.s->ApplyYourselfJobs(base::Background())->size(), 1u);
}

TEST(AutoStatus, SentTodayCountsAutomaticApplications) {
  AutoHarness h;
  MustUpsert(*h.ts, {Posting("g:a:1"), Posting("g:a:2")});
  ASSERT_TRUE(store::SaveApplication(*h.ts, {.JobID = "g:a:1", .AppliedAt = kT0,
                                             .Status = "applied", .UpdatedAt = kT0,
                                             .Method = "auto"}).has_value());
  ASSERT_TRUE(store::SaveApplication(*h.ts, {.JobID = "g:a:2", .AppliedAt = kT0,
                                             .Status = "applied", .UpdatedAt = kT0,
                                             .Method = "manual"}).has_value());
  EXPECT_EQ(h.status().SentToday, 1);
}

}  // namespace
}  // namespace kestrova::pipeline
