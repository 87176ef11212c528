// The assist-mode bindings over a started app with a scripted LinkedIn
// driver: invitations with and without a note, their refusals in order,
// what a confirmed invitation records, the note budget and shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/app.h"
#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_pause.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "store/outreach.h"

namespace kestrova::app {
namespace {

using namespace std::chrono_literals;

// A member address (/in/), which the step check accepts; the company address used further down is
// refused.
const std::string kProfile = "https://www.linkedin.com/in/jane-doe/";

// A started app whose LinkedIn driver is under the test's control. The driver is declared before
// the app, so it exists when the options are filled in and is destroyed after the app.
struct assistApp {
  std::shared_ptr<testing::scriptedDriver> drv = std::make_shared<testing::scriptedDriver>();
  testing::Started s{[this](AppOptions& o) {
    // Hands the runner the same driver object the test holds, so tasks and outcomes can be read
    // and set from outside.
    o.LinkedInDriver = [d = drv]() -> base::Result<std::shared_ptr<assistDriver>> {
      return std::static_pointer_cast<assistDriver>(d);
    };
    o.CopyText = [](std::string_view) { return base::Ok(); };
  }};

  // The language is set first because the tests compare English texts.
  assistApp() {
    i18n::Set("en");
    s.start();
  }
  // The language is shared by the whole process, so a test that switched to Portuguese must not
  // leave it to the next one.
  ~assistApp() { i18n::Set("en"); }

  // Dated 30 days back, so a draft's creation can't be mistaken for something that happened during
  // the test. Gives 0 if the draft couldn't be added, after recording the failure.
  int64_t draft(std::string_view note = "Hi Jane, I'd love to connect.", std::string_view url = kProfile) {
    tasks::Recruiter r{.Name = "Jane Doe", .Headline = "Recruiter", .Company = "Acme", .ProfileURL = std::string(url)};
    auto d = store::AddOutreachDraft(*s.st, r, note, base::Now().AddDate(0, 0, -30));
    EXPECT_TRUE(d.has_value());
    return d ? d->ID : 0;
  }
  store::OutreachDraft read(int64_t id) {
    auto d = store::GetOutreachDraft(*s.st, id);
    EXPECT_TRUE(d.has_value());
    return d ? *d : store::OutreachDraft{};
  }
  // The step ends on the runner's thread, so a test calls this before it reads what the end
  // recorded.
  AssistStep ended() {
    return testing::endedStep([this] { return s.app->GetLinkedInAssist(); });
  }
  int64_t sentSince(const base::Time& t) {
    auto n = store::OutreachSentSince(*s.st, t);
    EXPECT_TRUE(n.has_value());
    // No real count is -1, so a failed read can't match an expected number.
    return n ? *n : -1;
  }
  // The zero time means no opening is logged; a failed read gives it too but has already failed
  // the test.
  base::Time lastOpened() {
    auto t = store::LastOutreachOpened(*s.st);
    EXPECT_TRUE(t.has_value());
    return t ? *t : base::Time();
  }
  // Lets the 45 s gap after the last opening pass, as if it had been long ago.
  void forgetOpenings() { ASSERT_TRUE(s.st->Exec("DELETE FROM outreach_events WHERE kind = 'opened'").has_value()); }
};

// Success gives an empty text, so comparing with an expected refusal fails when the call went
// through.
std::string errorOf(const base::Result<LinkedInAssist>& r) { return r ? "" : r.error().Message(); }

TEST(AssistBindings, InvitationWithItsNote) {
  assistApp a;
  const int64_t id = a.draft();
  const base::Time before = base::Now();
  auto opened = a.s.app->OpenOutreachAssist(id);
  ASSERT_TRUE(opened.has_value()) << opened.error().Message();
  ASSERT_TRUE(opened->Step.has_value());
  EXPECT_EQ(opened->Step->Kind, "outreach");
  EXPECT_EQ(opened->Step->Key, "");
  EXPECT_EQ(opened->Step->DraftID, id);
  EXPECT_TRUE(opened->NextOpenAt.has_value()) << "the opening starts the gap";
  // Not before, rather than after: the two clock readings may be equal.
  EXPECT_FALSE(a.lastOpened().Before(before));

  // The call returns while the step starts on its own thread; reading the tasks without this wait
  // could find none.
  a.drv->waitRunning();
  auto tasks = a.drv->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Kind, "invite");
  EXPECT_EQ(tasks[0].Text, "Hi Jane, I'd love to connect.");
  EXPECT_EQ(tasks[0].ProfileURL, kProfile);
  EXPECT_EQ(tasks[0].Name, "Jane Doe");
  EXPECT_FALSE(tasks[0].Save);

  a.drv->finish(linkedin::Outcome{.Kind = "submitted"});
  AssistStep s = a.ended();
  EXPECT_EQ(s.Phase, "sent");
  EXPECT_EQ(s.Message, "");
  store::OutreachDraft d = a.read(id);
  EXPECT_EQ(d.Status, "sent");
  EXPECT_FALSE(d.WithoutNote);
  EXPECT_EQ(a.sentSince(before), 1);
  auto month = notesMonth(*a.s.st, base::Now());
  ASSERT_TRUE(month.has_value());
  // The counterpart of the bare invitation below, which leaves this count at 0.
  EXPECT_EQ(month->Used, 1);
}

// Each case has its own app, so the opening of the first can't hold back the second through the
// gap.
TEST(AssistBindings, ConfirmedWithoutTheNoteOrAlreadyPending) {
  {
    assistApp a;
    const int64_t id = a.draft();
    ASSERT_TRUE(a.s.app->OpenOutreachAssist(id).has_value());
    a.drv->waitRunning();
    // The task carried a note, but the outcome says it was left out; the draft must follow the
    // outcome.
    a.drv->finish(linkedin::Outcome{.Kind = "submitted", .WithoutNote = true});
    AssistStep s = a.ended();
    EXPECT_EQ(s.Phase, "sent");
    EXPECT_EQ(s.Message, "You sent the invitation without the note.");
    store::OutreachDraft d = a.read(id);
    EXPECT_EQ(d.Status, "sent");
    EXPECT_TRUE(d.WithoutNote);
  }
  {
    assistApp a;
    const int64_t id = a.draft();
    const base::Time before = base::Now();
    ASSERT_TRUE(a.s.app->OpenOutreachAssist(id).has_value());
    a.drv->waitRunning();
    a.drv->finish(linkedin::Outcome{.Kind = "already"});
    AssistStep s = a.ended();
    EXPECT_EQ(s.Phase, "already");
    EXPECT_EQ(s.Message, "LinkedIn already shows an invitation to Jane Doe as pending.");
    // A pending invitation found on LinkedIn was not sent by this step, so the draft stays open
    // and no cap is used.
    EXPECT_EQ(a.read(id).Status, "drafted");
    EXPECT_EQ(a.sentSince(before), 0);
  }
}

TEST(AssistBindings, RefusalsInTheirOrder) {
  assistApp a;
  // No such draft exists, and the refusal names the id it was given.
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(777)), "outreach draft 777 not found");

  // Without a profile address the budget is not even read.
  ASSERT_TRUE(a.s.app->SetLinkedInNoteBudget(0).has_value());
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(a.draft("hi", ""))),
            "add the recruiter's LinkedIn profile address first");
  // Only the refusal counts here; its wording is left open.
  EXPECT_NE(errorOf(a.s.app->OpenOutreachAssist(a.draft("hi", "https://evil.test/in/jane"))), "");
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(a.draft())),
            "you've used this month's 0 of 0 invitation notes: connect without a note instead, and send your message "
            "once they accept");
  // Gives the budget back, as the next cases would otherwise stop at the used-up notes and never
  // reach the step check.
  ASSERT_TRUE(a.s.app->SetLinkedInNoteBudget(5).has_value());

  // A note of 300 characters passes the step check; 301 does not.
  const int64_t fits = a.draft(std::string(300, 'n'));
  const int64_t too_long = a.draft(std::string(301, 'n'));
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(too_long)),
            "the text is 301 characters; LinkedIn allows at most 300 here, so shorten it first");
  ASSERT_TRUE(a.s.app->OpenOutreachAssist(fits).has_value());
  a.drv->waitRunning();

  // A second recruiter 10 s later waits; the first step need not have ended.
  const int64_t second = a.draft();
  // Swaps the opening just logged for one 10 s old, which leaves 45 - 10 = 35 seconds. The first
  // step is still running, so this also shows that the gap is reported before the busy step.
  a.forgetOpenings();
  ASSERT_TRUE(
      store::AddOutreachEvent(*a.s.st, fits, "opened", "assist", base::Now().Add(-10 * base::Second)).has_value());
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(second)), "wait 35 more seconds before opening the next recruiter");

  // A sent draft is refused with its status word.
  a.drv->finish(linkedin::Outcome{.Kind = "submitted"});
  // Waits until the end is recorded; before that the draft would still read as "drafted".
  a.ended();
  i18n::Set("pt-BR");
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(fits)), "esta nota já está marcada como enviada");
}

TEST(AssistBindings, AnOpenProfileStepRefusesWithoutLoggingAnOpening) {
  assistApp a;
  linkedin::Task t;
  t.Kind = "headline";
  t.Text = "Senior engineer";
  // Neither a work function nor checks: the runner classifies the end by itself and nothing can
  // refuse the start.
  ASSERT_TRUE(a.s.app->startAssist(AssistStep{.Kind = "suggestion", .Key = "headline"}, {}, {}, t).has_value());
  a.drv->waitRunning();
  // No opening is logged yet, so the first admission passes and the refusal comes from the runner.
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(a.draft())),
            "a LinkedIn step is already open: finish it in the LinkedIn window, or stop it");
  // Shows that the busy runner refuses before it runs the checks; otherwise an opening would be
  // logged for a step that never started.
  EXPECT_TRUE(a.lastOpened().IsZero());
  ASSERT_TRUE(a.s.app->StopLinkedInAssist().has_value());
  EXPECT_EQ(a.ended().Phase, "stopped");
}

TEST(AssistBindings, InvitationWithoutANote) {
  assistApp a;
  const int64_t id = a.draft();
  ASSERT_TRUE(a.s.app->SetLinkedInNoteBudget(0).has_value());  // notes used up: bare still goes
  auto opened = a.s.app->OpenOutreachInviteBare(id);
  ASSERT_TRUE(opened.has_value()) << opened.error().Message();
  ASSERT_TRUE(opened->Step.has_value());
  EXPECT_EQ(opened->Step->Key, "invite_bare");
  a.drv->waitRunning();
  auto tasks = a.drv->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Kind, "invite_bare");
  EXPECT_EQ(tasks[0].Text, "");
  EXPECT_EQ(tasks[0].ProfileURL, kProfile);
  a.drv->finish(linkedin::Outcome{.Kind = "submitted"});
  AssistStep s = a.ended();
  EXPECT_EQ(s.Phase, "sent");
  EXPECT_EQ(s.Message, "You sent the invitation without a note.");
  store::OutreachDraft d = a.read(id);
  EXPECT_EQ(d.Status, "sent");
  EXPECT_TRUE(d.WithoutNote);
  auto month = notesMonth(*a.s.st, base::Now());
  ASSERT_TRUE(month.has_value());
  EXPECT_EQ(month->Used, 0) << "an invitation without a note uses no note";
  auto today = outreachToday(*a.s.st, base::Now());
  ASSERT_TRUE(today.has_value());
  EXPECT_EQ(today->Sent, 1) << "but it counts against the daily cap";

  i18n::Set("pt-BR");
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachInviteBare(id)), "esta nota já está marcada como enviada");
  i18n::Set("en");
  const std::string company = "https://www.linkedin.com/company/acme/";
  linkedin::Task not_member;
  not_member.Kind = "invite_bare";
  not_member.ProfileURL = company;
  // The expected text is taken from the step check itself, so a change of wording there doesn't
  // break this test.
  base::Status refused = linkedin::CheckTask(not_member);
  ASSERT_FALSE(refused.has_value());
  // The opening above is only moments old, so getting this text and not the one about the gap
  // shows that the step check comes before the admission.
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachInviteBare(a.draft("hi", company))), refused.error().Message())
      << "a bare invitation needs a member profile";
}

TEST(AssistBindings, NoteQuotaPauseStopsNotesNotBareInvitations) {
  assistApp a;
  saveAssistBlock(*a.s.st, "note_quota", false, "quota", base::Now().Add(-base::Minute));
  const int64_t id = a.draft();
  EXPECT_EQ(errorOf(a.s.app->OpenOutreachAssist(id)), "recruiter notes are paused: quota");
  // The same draft goes through while the pause still stands. The refused call logged no opening,
  // or the gap would stop this one.
  auto bare = a.s.app->OpenOutreachInviteBare(id);
  ASSERT_TRUE(bare.has_value()) << bare.error().Message();
  a.drv->waitRunning();
  // Not a confirmed invitation, so inviteEnd leaves the phase to endPhase and the draft can be
  // opened again.
  a.drv->finish(linkedin::Outcome{.Kind = "dismissed"});
  EXPECT_EQ(a.ended().Phase, "dismissed");
  EXPECT_EQ(a.read(id).Status, "drafted");
}

TEST(AssistBindings, NoteBudget) {
  assistApp a;
  // The two values just outside the accepted range of 0 to 500.
  for (int64_t bad : {int64_t{-1}, int64_t{501}}) {
    EXPECT_EQ(errorOf(a.s.app->SetLinkedInNoteBudget(bad)), "pick between 0 and 500 notes a month") << bad;
  }
  auto top = a.s.app->SetLinkedInNoteBudget(500);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->NoteBudget, 500);
  EXPECT_FALSE(top->NotesUsedUp);
  auto none = a.s.app->SetLinkedInNoteBudget(0);
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->NoteBudget, 0);
  // With a budget of 0 the notes count as used up before any is sent.
  EXPECT_TRUE(none->NotesUsedUp);
}

TEST(AssistBindings, RefusedBeforeStartAndStoppedAtShutdown) {
  {
    // Never started, so a call that needs the store is refused while stop, which needs none, still
    // succeeds.
    testing::Started s;
    EXPECT_EQ(errorOf(s.app->GetLinkedInAssist()), "app is still starting");
    EXPECT_TRUE(s.app->StopLinkedInAssist().has_value()) << "stop never fails";
  }
  assistApp a;
  ASSERT_TRUE(a.s.app->OpenOutreachAssist(a.draft()).has_value());
  a.drv->waitRunning();
  // The scripted step is never finished by the test, so shutdown itself has to cancel it and end
  // its thread.
  a.s.app->shutdown();
  EXPECT_EQ(a.drv->closed(), 1);
  // After shutdown the runner must refuse, not make a new driver.
  auto after = a.s.app->assistDriver();
  ASSERT_FALSE(after.has_value());
  EXPECT_EQ(after.error().Message(), "the app is shutting down");
}

}  // namespace
}  // namespace kestrova::app
