// Dry runs shown in the live view: the phase a tab gets when its run ends,
// the view's fields, the step of a progress message, the stall watchdog on
// a hand-driven timer, the run's hooks on a real live-view hub, and whole
// runs through the applier in Debian's chromium against loopback fixture
// forms, with the kept page recorded, looked up, dropped and re-shown.
#include "app/applier/embedded_run.h"
#include "app/applier/live_testing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "apply/page/errors.h"
#include "apply/page/run_context.h"
#include "apply/run/engine.h"
#include "base/files.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "platform/testserver/server.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A plain text field that counts as filled and needs no review unless the caller changes it. Pass
// "" or blanks as the value for an unfilled one.
apply::FieldResult fieldOf(std::string ref, std::string label, int64_t step, std::string value = "filled") {
  apply::FieldResult f;
  f.Ref = std::move(ref);
  f.Label = std::move(label);
  f.FieldType = "text";
  f.Step = step;
  f.Value = std::move(value);
  return f;
}

TEST(FormStep, ReadsTheStepOfTheEngineFormat) {
  struct Case {
    std::string message;
    int64_t want;
  };
  // Each message aims at one condition of formStep. "step 12" has no colon, so the whole text is
  // read and gives 11. "uploading: step 3" is cut to "uploading", which has no space. "step -2"
  // does parse, but -2 is not above 1 and so gives 0.
  const std::vector<Case> cases = {
      {"step 1: Your details", 0}, {"step 4: Contact", 3},   {"etapa 3: Contato", 2},
      {"step 12", 11},             {"step 0: odd", 0},       {"step x: Contact", 0},
      {"step 3x: Contact", 0},     {"Step 3: Contact", 0},   {"filling the form", 0},
      {"", 0},                     {"stepping 3: no", 0},    {"step -2: no", 0},
      {"uploading: step 3", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(formStep(c.message), c.want) << c.message;
}

TEST(CollectLiveFields, ListsAnUnfilledFieldOnceUnlessItsStepDiffers) {
  apply::Result r;
  r.Fields = {fieldOf("a", "Email", 0), fieldOf("b", "Why us?", 1, "")};
  // The first repeats ref, step and label of a listed field and is dropped. The second shares only
  // its label with that field, and the third has no ref but a label of its own, so both are added.
  r.Unfilled = {fieldOf("b", "Why us?", 1, ""), fieldOf("c", "Why us?", 2, ""), fieldOf("", "Phone", 0, "")};
  std::vector<apply::FieldResult> got = collectLiveFields(r);
  std::vector<std::string> seen;
  for (const apply::FieldResult& f : got) seen.push_back(f.Ref + "/" + f.Label + "/" + std::to_string(f.Step));
  // Two fields plus two of the three unfilled ones, with the filled part in front and the order of
  // each list kept.
  EXPECT_THAT(seen, ElementsAre("a/Email/0", "b/Why us?/1", "c/Why us?/2", "/Phone/0"));
}

TEST(OutcomeOf, DecidesThePhaseFromTheErrorThenTheFields) {
  // The messages compared below are translated, so the language is fixed first.
  i18n::Set("en");
  apply::FieldResult done = fieldOf("a", "Email", 0);
  // Two spaces, because a value of nothing but blanks must count as empty for a required field.
  apply::FieldResult required_empty = fieldOf("b", "Phone", 0, "  ");
  required_empty.Required = true;
  apply::FieldResult optional_empty = fieldOf("c", "City", 0, "");
  apply::FieldResult review = fieldOf("d", "Salary", 0);
  review.NeedsReview = true;
  // NeedsReview stays false here. Only the field's type and source mark it as a draft, so this
  // case fails if outcomeOf looks at the flag alone.
  apply::FieldResult drafted = fieldOf("e", "Why do you want to work here?", 0, "Because I like it");
  drafted.FieldType = "textarea";
  drafted.Source = "llm";

  struct Case {
    std::string name;
    std::optional<base::Error> err;
    std::vector<apply::FieldResult> fields;
    liveOutcome want;
  };
  const base::Error other = base::Error::New("tab crashed");
  // The first case pairs an error with a filled field to show that the error wins. The wrapped
  // ones show that the match reaches through base::Errorf, and the form-not-found case that an
  // error without a branch of its own gets the general message.
  const std::vector<Case> cases = {
      {"captcha instead of the form", apply::ErrCaptchaWall, {done}, {"wall", "captcha", ""}},
      {"captcha to solve, wrapped", base::Errorf("dry run: %w", apply::ErrCaptchaToSolve), {}, {"wall", "captcha", ""}},
      {"sign-in first", apply::ErrSignInWall, {}, {"wall", "sign_in", ""}},
      {"closed posting, wrapped", base::Errorf("generic: %w", apply::ErrPostingGone), {}, {"error", "", "this posting is closed"}},
      {"any other error", other, {done}, {"error", "", "the live browser is unavailable"}},
      {"the bare form-not-found error", apply::ErrFormNotFound, {}, {"error", "", "the live browser is unavailable"}},
      {"all filled", std::nullopt, {done, optional_empty}, {"ready", "", ""}},
      {"no fields", std::nullopt, {}, {"ready", "", ""}},
      {"a required field blank", std::nullopt, {done, required_empty}, {"needs_you", "", ""}},
      {"a field to review", std::nullopt, {review}, {"needs_you", "", ""}},
      {"an AI draft", std::nullopt, {done, drafted}, {"needs_you", "", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(c.err, c.fields), c.want) << c.name;

  i18n::Set("pt-BR");
  EXPECT_EQ(outcomeOf(apply::ErrPostingGone, {}).message, "esta vaga foi encerrada");
  EXPECT_EQ(outcomeOf(other, {}).message, "o navegador no app está indisponível");
  // The language is global to the process, so it is put back for the tests that follow.
  i18n::Set("en");
}

TEST(LiveFields, MakesTheViewsFieldsWithStatesPlacesAndSuggestions) {
  // The one field of step 0. The others are of step 1, which makes 1 the last step and leaves this
  // field off the page.
  apply::FieldResult first = fieldOf("a", "Email", 0);
  first.Options = {};
  apply::FieldResult blank = fieldOf("b", "City", 1, " ");
  blank.Options = {"Recife", "Natal"};
  apply::FieldResult drafted = fieldOf("c", "Why do you want to work here?", 1, "Because I like it");
  drafted.FieldType = "textarea";
  drafted.Source = "llm";
  // On the last step but without a ref, so only the ref can keep it off the page.
  apply::FieldResult no_ref = fieldOf("", "Phone", 1, "");
  apply::FieldResult failed = fieldOf("e", "Tell us about a challenge", 1, "");
  // The error text is what should make DraftFailed true for this field.
  failed.Err = "answerer: the AI is busy";

  // Notes each call, so the test can tell which fields the suggester was asked about.
  std::vector<std::string> asked;
  liveSuggester suggest = [&](const apply::FieldResult& f) {
    asked.push_back(f.Label);
    return f.Ref == "b" ? std::vector<livebrowser::Suggestion>{{"Recife", "profile", ""}}
                        : std::vector<livebrowser::Suggestion>{};
  };
  std::vector<livebrowser::Field> got = liveFields({first, blank, drafted, no_ref, failed}, suggest);
  ASSERT_EQ(got.size(), 5u);
  // liveFields asks about each field, even a filled one or one without a ref. Leaving some out is
  // the work of suggesterOf, which this stand-alone suggester does not do.
  EXPECT_EQ(asked.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Index, static_cast<int64_t>(i));

  EXPECT_EQ(got[0].State, "filled");
  EXPECT_FALSE(got[0].OnPage) << "a field of an earlier step";
  EXPECT_THAT(got[0].Options, IsEmpty());

  // The value is a single space, which counts as blank.
  EXPECT_EQ(got[1].State, "unfilled");
  EXPECT_TRUE(got[1].OnPage);
  EXPECT_THAT(got[1].Options, ElementsAre("Recife", "Natal"));
  ASSERT_EQ(got[1].Suggestions.size(), 1u);
  EXPECT_EQ(got[1].Suggestions[0].Value, "Recife");

  EXPECT_EQ(got[2].State, "flagged");
  EXPECT_TRUE(got[2].NeedsReview) << "an AI draft is one to review";

  EXPECT_FALSE(got[3].OnPage) << "a field without a ref is never on the page";
  EXPECT_TRUE(got[4].DraftFailed);
  // liveFields leaves Origin unset.
  EXPECT_FALSE(got[4].Origin.has_value());

  // Without a suggester every field has an empty list.
  for (const livebrowser::Field& f : liveFields({first, blank}, nullptr)) EXPECT_THAT(f.Suggestions, IsEmpty());
}

TEST(Suggester, OffersOnlyForEmptyOrReviewedFieldsWithARef) {
  // Only the name and email are set, so an answer for the email field has the profile to come
  // from.
  liveRun run;
  run.profile.Basics.Email = "maria@example.com";
  run.profile.Basics.Name = "Maria da Silva";
  liveSuggester s = suggesterOf(run);
  apply::FieldResult email = fieldOf("a", "Email", 0, "");
  EXPECT_FALSE(s(email).empty()) << "an empty email field gets the profile's email";
  apply::FieldResult filled = fieldOf("a", "Email", 0, "other@example.com");
  EXPECT_THAT(s(filled), IsEmpty());
  // The value stays the same and only the flag changes, so the review alone brings the suggestions
  // back.
  filled.NeedsReview = true;
  EXPECT_FALSE(s(filled).empty());
  // Empty and therefore in want of an answer, but without a ref it is turned away before its value
  // is looked at.
  EXPECT_THAT(s(fieldOf("", "Email", 0, "")), IsEmpty());
  apply::FieldResult file = fieldOf("f", "Email", 0, "");
  // The label and the empty value are those of the first case, so the type alone makes the
  // difference.
  file.FieldType = "file";
  EXPECT_THAT(s(file), IsEmpty());
}

// ---- the watchdog on a hand-driven timer ----

// A timer that fires only when the test says so.
struct handTimers {
  // Shared by the factory, its timers and the test, so the test can still read it after the
  // watchdog has destroyed its timer.
  struct state {
    std::mutex mu;
    std::function<void()> fire;
    // One entry for each arm, in order. Nothing is removed, so the size counts how often a
    // watchdog asked for a new limit.
    std::vector<base::Duration> armed;
    bool stopped = false;
  };
  std::shared_ptr<state> s = std::make_shared<state>();

  class timer final : public stallTimer {
   public:
    explicit timer(std::shared_ptr<state> s) : s_(std::move(s)) {}
    void arm(base::Duration d) override {
      std::lock_guard lock(s_->mu);
      s_->armed.push_back(d);
    }
    // The flag belongs to the shared state, not to one timer: after a stop, fire() does nothing
    // for any timer of this factory.
    void stop() override {
      std::lock_guard lock(s_->mu);
      s_->stopped = true;
    }

   private:
    std::shared_ptr<state> s_;
  };

  stallTimerFactory factory() {
    return [st = s](std::function<void()> fire) {
      {
        std::lock_guard lock(st->mu);
        // A later timer from the same factory replaces the callback, so fire() reaches the
        // watchdog made last.
        st->fire = std::move(fire);
      }
      return std::make_unique<timer>(st);
    };
  }
  // Fires like the real timer: not after a stop.
  void fire() {
    std::function<void()> f;
    {
      std::lock_guard lock(s->mu);
      if (s->stopped) return;
      // Copied out and called after the lock is released, because the callback may arm the timer,
      // which takes the same mutex.
      f = s->fire;
    }
    f();
  }
  size_t arms() {
    std::lock_guard lock(s->mu);
    return s->armed.size();
  }
};

TEST(StallWatchdog, FiresOnceWithoutProgressAndWaitsWhilePaused) {
  handTimers t;
  std::atomic<bool> paused{false};
  int stalled = 0;
  // The constructor arms the timer itself, which accounts for the first of the arms counted below.
  stallWatchdog dog(kStallLimit, [&] { return paused.load(); }, [&] { ++stalled; }, t.factory());
  EXPECT_EQ(t.arms(), 1u);
  EXPECT_EQ(t.s->armed[0], 240 * base::Second);

  dog.kick();
  EXPECT_EQ(t.arms(), 2u) << "a sign of progress gives a full limit again";

  paused = true;
  t.fire();
  t.fire();
  EXPECT_EQ(stalled, 0) << "a paused run is not stopped";
  // One arm from the constructor, one from the kick and one for each of the two firings while
  // paused make 4.
  EXPECT_EQ(t.arms(), 4u);

  paused = false;
  t.fire();
  EXPECT_EQ(stalled, 1);
  // This firing still gets into the watchdog, which returns because it is spent. The kick after it
  // is refused for the same reason, so the count stays at 4.
  t.fire();
  dog.kick();
  EXPECT_EQ(stalled, 1) << "it fires once";
  EXPECT_EQ(t.arms(), 4u) << "and a stopped run is not armed again";
}

TEST(StallWatchdog, StoppedBeforeTheLimitNeverFires) {
  handTimers t;
  int stalled = 0;
  {
    // An empty `paused` is allowed, since the watchdog tests it before calling.
    stallWatchdog dog(kStallLimit, nullptr, [&] { ++stalled; }, t.factory());
    // The destructor stops it a second time at the end of the block, so stopping twice must do no
    // harm.
    dog.stop();
    t.fire();
  }
  EXPECT_EQ(stalled, 0);
}

TEST(StallWatchdog, TheThreadTimerFiresAfterItsTimeAndNotAfterAStop) {
  // Atomic because the callback runs on the timer's own thread while the test reads it.
  std::atomic<int> fired{0};
  auto timer = newThreadTimer([&] { ++fired; });
  timer->arm(20 * base::Millisecond);
  // Looks every 5 ms, up to 200 times, so a 20 ms timer has about a second on a slow machine and a
  // quick one is not held up.
  for (int i = 0; i < 200 && fired.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fired.load(), 1);
  // A timer that has fired can be armed again. The stop wakes its thread and joins it, so the test
  // does not sit out the 30 seconds.
  timer->arm(30 * base::Second);
  timer->stop();
  EXPECT_EQ(fired.load(), 1);
}

// ---- the hooks on a real live-view hub ----

class LiveHooks : public liveFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, as the lines below use live_ and m_.
    liveFixture::SetUp();
    // startLive reads the factory when it makes a watchdog, so it must be replaced before the
    // first run starts.
    live_->timers = timers_.factory();
    ASSERT_TRUE(m_->Connect(1280, 800, 1));
    // A tab under the very id the tests pass to startLive, so the hooks have something to change.
    ASSERT_TRUE(m_->AddTab("job-1", {.Title = "Engineer", .Company = "Acme", .Board = "greenhouse"}));
  }
  std::string phase() { return m_->Phase("job-1"); }

  handTimers timers_;
};

TEST_F(LiveHooks, EmbeddedOnlyForATabOfTheViewWhileTheViewIsOn) {
  EXPECT_FALSE(live_->embeddedFor("job-1")) << "the view is off";
  // The tab has been there since SetUp, so the answer changes only because the view is turned on.
  // Both conditions are needed, as job-2 shows by having no tab.
  a_->setLive(true, 0, 0, 0, true);
  EXPECT_TRUE(live_->embeddedFor("job-1"));
  EXPECT_FALSE(live_->embeddedFor("job-2"));
}

TEST_F(LiveHooks, ProgressMovesThePhaseAndStepAndTheWatchdogStopsAStalledRun) {
  std::vector<std::string> passed;
  // Built on an empty browser and never put to work: startLive does not use its engine, and the
  // test plays the run's part by calling the hooks through the context.
  apply::Engine idle(cdp::Browser(), {});
  auto [ctx, finish] = live_->startLive(base::Background(), idle, "job-1",
                                        [&](const std::string& stage, const std::string&) { passed.push_back(stage); });
  EXPECT_EQ(phase(), "launching");

  apply::progress(ctx, "opening", "the form");
  EXPECT_EQ(phase(), "launching") << "other stages change nothing in the view";
  apply::progress(ctx, "filling", "step 1: Your details");
  EXPECT_EQ(phase(), "filling");
  // Read as step 4, passed to the view as 3 and looked for further down. The "step 1" message
  // before it sends no step, since formStep gives 0 for it.
  apply::progress(ctx, "answering", "step 4: About you");
  apply::progress(ctx, "code", "");
  EXPECT_EQ(phase(), "wall");
  apply::progress(ctx, "uploading", "resume.pdf");
  EXPECT_EQ(phase(), "filling");
  EXPECT_THAT(passed, ElementsAre("opening", "filling", "answering", "code", "uploading"))
      << "the pipeline's own progress goes on";
  EXPECT_TRUE(emitted("\"step\":3")) << "step 4 of the message is step 3 of the view";
  // Taken just before the call, so the rise can come only from the field progress.
  size_t before = timers_.arms();
  apply::fieldProgress(ctx, 3, 1, 4);
  EXPECT_GT(timers_.arms(), before) << "field progress is a sign of life";

  // The user holds the run: the watchdog waits.
  EXPECT_TRUE(m_->Takeover("job-1", true));
  timers_.fire();
  // The firing found the run paused, so it armed a new limit and did not cancel.
  EXPECT_FALSE(ctx.Done());
  EXPECT_TRUE(m_->Takeover("job-1", false) == false);
  apply::progress(ctx, "filling", "step 4: About you");

  timers_.fire();
  // The hand timer calls the watchdog on this thread, so the cancel and the error phase are there
  // as soon as fire() returns.
  EXPECT_TRUE(ctx.Done());
  EXPECT_EQ(phase(), "error");
  EXPECT_TRUE(emitted("the form stopped answering"));
  // Still due after a stall: it stops the watchdog's timer and removes the run's cancel function,
  // which the stall itself leaves in place.
  finish();
}

TEST_F(LiveHooks, FinishForgetsTheRunsCancelAndStopsTheWatchdog) {
  apply::Engine idle(cdp::Browser(), {});
  // No progress function is given, which is allowed because the hook checks before calling it.
  auto [ctx, finish] = live_->startLive(base::Background(), idle, "job-1", nullptr);
  // A second run under another id, left running so that cancelAll has something to cancel. It
  // needs no tab for that.
  auto [other, finish_other] = live_->startLive(base::Background(), idle, "job-1b", nullptr);
  finish();
  EXPECT_TRUE(ctx.Done());
  timers_.fire();
  EXPECT_EQ(phase(), "launching") << "a finished run's watchdog does nothing";
  live_->cancelAll();
  // The first run was already done through its finish function, so only this context shows what
  // cancelAll did.
  EXPECT_TRUE(other.Done()) << "a running one is cancelled";
  finish_other();
}

// ---- whole runs in the apply browser ----

using EmbeddedRuns = liveFixture;

TEST_F(EmbeddedRuns, AShownRunEndsWithItsFieldsPhaseAndKeptPage) {
  tabs({"job-a"});
  std::vector<std::string> phases;
  pipeline::ApplicantFiles files = Files();
  // Called before the hook moves the phase, so the first call still sees "launching" whatever its
  // stage is.
  files.Progress = [&](std::string_view, std::string_view) { phases.push_back(m_->Phase("job-a")); };
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-a"), files, "dry_run");
  ASSERT_FALSE(got.err.has_value()) << got.err->Message();
  EXPECT_FALSE(phases.empty());
  EXPECT_EQ(phases.front(), "launching");

  // The AI's free-text answer is one to review.
  EXPECT_EQ(m_->Phase("job-a"), "needs_you");
  std::vector<livebrowser::Field> fields = m_->Fields("job-a");
  ASSERT_FALSE(fields.empty());
  bool flagged = false;
  bool first_name = false;
  for (const livebrowser::Field& f : fields) {
    // Checks the label first, because any other field would overwrite the finding of an earlier
    // one.
    if (f.Label == "Why do you want to work here?") flagged = f.State == "flagged" && f.NeedsReview && f.OnPage;
    if (f.Label == "First name") first_name = f.Value == "Maria" && f.State == "filled";
  }
  EXPECT_TRUE(flagged);
  EXPECT_TRUE(first_name);

  // Also shows that the page is still kept and that "needs_you" is a phase in which the user may
  // work it.
  base::Result<liveRun> run = live_->idleTab("job-a");
  ASSERT_TRUE(run) << run.error().Message();
  EXPECT_EQ(run->resume, resume_);
  EXPECT_EQ(run->letter, letter_);
  EXPECT_EQ(run->phase, "needs_you");
  EXPECT_EQ(run->job.ID, "job-a");
  ASSERT_TRUE(run->tab.has_value());
  // The record has to be there before the next line reads through it.
  ASSERT_TRUE(live_->runFor("").has_value()) << "the empty id finds the run recorded last";
  EXPECT_EQ(live_->runFor("")->jobID, "job-a");

  // A tab that shows an error while its page is kept is not waiting for
  // the user; a dropped run leaves no page at all.
  m_->SetPhase("job-a", "error", "", "x");
  base::Result<liveRun> busy = live_->idleTab("job-a");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().Message(), "the browser is still filling this form");
  live_->dropLive("job-a");
  // Asked with the empty id, so it shows that the record is gone and that the last id no longer
  // leads to it.
  EXPECT_FALSE(live_->runFor("").has_value());
  base::Result<liveRun> gone = live_->idleTab("job-a");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "no application page is open");
  EXPECT_TRUE(pageGone(Job("job-a").ApplyURL)) << "the kept page is closed";
}

TEST_F(EmbeddedRuns, ATabClosedWhileItsRunFillsKeepsNothing) {
  tabs({"job-b"});
  pipeline::ApplicantFiles files = Files();
  std::atomic<bool> removed{false};
  files.Progress = [&](std::string_view stage, std::string_view) {
    // Progress may report "filling" more than once, and the exchange lets only the first report
    // remove the tab.
    if (stage == "filling" && !removed.exchange(true)) m_->RemoveTab("job-b");
  };
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-b"), files, "dry_run");
  // Shows that the tab really went during the run. Otherwise the checks below would not be about a
  // closed tab.
  EXPECT_TRUE(removed.load());
  // The run ended with its view on and its tab gone, so finishLive closed the page and returned
  // before recording it.
  EXPECT_FALSE(live_->runFor("job-b").has_value());
  EXPECT_TRUE(pageGone(Job("job-b").ApplyURL));
}

TEST_F(EmbeddedRuns, ABrowserKilledUnderTwoFillingRunsEndsThemWithAnErrorWhileTheNextRunRelaunchesIt) {
  // The first two runs get stuck, the third launches the browser anew, and the fourth leaves a
  // page in the old browser.
  tabs({"job-k1", "job-k2", "job-k3", "job-k4"});
  // A kept page as a tab's binding holds it while the browser dies.
  shownRun("job-k4", "/live");
  // A copy of the record, whose shared pointer keeps the old engine alive after the applier has
  // moved on to a new one.
  base::Result<liveRun> held = live_->idleTab("job-k4");
  ASSERT_TRUE(held) << held.error().Message();

  // The first two runs wait inside the engine, at the AI's question, until
  // the browser is killed and a third run has launched it anew.
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> asking;
  bool go_on = false;
  pipeline::ApplicantFiles files = Files();
  files.Answer = [&](const base::Context&,
                     tasks::AnswerQuestionRequest req) -> base::Result<tasks::AnswerQuestionResponse> {
    if (req.Job && req.Job->ID != "job-k3") {
      std::unique_lock lock(mu);
      asking.insert(req.Job->ID);
      cv.notify_all();
      // Bounded, so a test that goes wrong ends with an error and does not hang. The third run is
      // let past the wait, as it has to finish while the other two are held.
      cv.wait_for(lock, std::chrono::seconds(120), [&] { return go_on; });
    }
    return tasks::AnswerQuestionResponse{.Answer = "Because I like helping people solve problems."};
  };
  // Written by the two threads and read only after both are joined, so no lock is needed.
  std::optional<pipeline::ApplyAttempt> first;
  std::optional<pipeline::ApplyAttempt> second;
  std::jthread one([&] { first = a_->Apply(base::Background(), Job("job-k1"), files, "dry_run"); });
  std::jthread two([&] { second = a_->Apply(base::Background(), Job("job-k2"), files, "dry_run"); });
  // Declared after the threads and so destroyed before them. If an ASSERT leaves the test early,
  // the destructor wakes the waiting runs first, and the threads' own joins do not have to sit out
  // the 120 seconds.
  struct letGo {
    std::mutex& mu;
    std::condition_variable& cv;
    bool& go_on;
    void operator()() {
      std::lock_guard lock(mu);
      go_on = true;
      cv.notify_all();
    }
    ~letGo() { (*this)(); }
  } release{mu, cv, go_on};
  {
    std::unique_lock lock(mu);
    // The browser may be killed only once both runs are inside the engine. An earlier kill could
    // end a run before it reaches the question.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(120), [&] { return asking.size() == 2; }))
        << "both runs reach the question";
  }

  const pid_t old = a_->browserPID();
  ASSERT_GT(old, 0);
  ASSERT_EQ(::kill(old, SIGKILL), 0);
  pipeline::ApplyAttempt third = a_->Apply(base::Background(), Job("job-k3"), files, "dry_run");
  ASSERT_FALSE(third.err.has_value()) << third.err->Message();
  // A new process id shows that the third run did not go on with the old browser.
  EXPECT_NE(a_->browserPID(), old);
  {
    // The binding's copy still reaches its engine, which no longer keeps
    // the page.
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 10 * base::Second);
    // Asked through the old engine. The context has a limit of 10 seconds, so a dead browser can't
    // hold the test up.
    EXPECT_FALSE(held->engine->KeptValuesFor(ctx, "job-k4", {"fn"}));
    cancel();
  }

  // Let go only now, when the applier's engine is already a new one: this is the state in which
  // finishLive gives the tab an error and leaves no record.
  release();
  one.join();
  two.join();
  for (const auto& [id, got] : {std::pair{"job-k1", &first}, std::pair{"job-k2", &second}}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(got->has_value());
    ASSERT_TRUE((*got)->err.has_value()) << "a run whose browser died does not end as a success";
    EXPECT_TRUE(base::Is(*(*got)->err, livebrowser::errLiveUnavailable())) << (*got)->err->Message();
    EXPECT_EQ((*got)->run.AdapterFault, "") << "the browser's death is not the filler's fault";
    EXPECT_EQ(m_->Phase(id), "error");
    EXPECT_FALSE(live_->keptLiveFor(id));
  }
  EXPECT_FALSE(live_->keptLiveFor("job-k4")) << "the kept page died with its browser";
  base::Result<liveRun> fresh = live_->idleTab("job-k3");
  ASSERT_TRUE(fresh) << "the relaunched browser's page is worked: " << fresh.error().Message();
  // The record must point to the engine in use now, since keptLiveFor refuses a page of any other.
  EXPECT_EQ(fresh->engine.get(), a_->ensureMode(true)->get());
}

// The live tabs' work leaves the view in tab mode when they go without the
// view's close (the last tab closed, the panel left): the Apply tab's dry
// runs after it, of jobs that have no live tab, keep their review tabs, one
// after the other.
TEST_F(EmbeddedRuns, DryRunsAfterTheLiveTabsKeepTheirReviewTabs) {
  tabs({"job-l1", "job-l2"});
  shownRun("job-l1", "/live");
  // Close tab on each: the view has no tab left, the mode stays.
  live_->dropLive("job-l1");
  m_->RemoveTab("job-l1");
  m_->RemoveTab("job-l2");
  // The case rests on this: the view still counts as being in tab mode although no tab is left,
  // and the runs below must keep their pages all the same.
  ASSERT_TRUE(a_->liveMode().multi);
  int64_t runID = 0;
  for (const char* id : {"job-r1", "job-r2", "job-r3"}) {
    SCOPED_TRACE(id);
    pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job(id, "/live"), Files(), "dry_run");
    ASSERT_FALSE(got.err.has_value()) << got.err->Message();
    ASSERT_FALSE(got.keptTab.empty()) << "the run kept its tab";
    // Binds the kept tab to run ids 1, 2 and 3 in turn, which the questions further down use
    // again.
    a_->BindKept(id, got.keptTab, ++runID);
    EXPECT_TRUE(a_->KeptOpen(base::Background(), id, runID)) << "the review tab is still open";
    EXPECT_TRUE(pageOpen(Job(id, "/live").ApplyURL));
    EXPECT_EQ(a_->KeptGone(id, runID), "");
  }
  // One review tab at a time outside the view: each later run's closed the
  // one before, and their reviews say so; the apply browser launched anew
  // (the live view's mode) closes the last, and its review says that.
  EXPECT_EQ(a_->KeptGone("job-r1", 1), apply::kKeptGoneAnother);
  EXPECT_EQ(a_->KeptGone("job-r2", 2), apply::kKeptGoneAnother);
  // The screens showing that review are told, so none goes on saying the
  // form is open.
  std::vector<std::string> told;
  // Set only now, so the closings inside the loop are not noted and job-r3 is the one name
  // expected.
  a_->OnKeptClosed = [&](const std::string& job) { told.push_back(job); };
  ASSERT_TRUE(a_->ensureMode(true));
  EXPECT_EQ(told, std::vector<std::string>{"job-r3"});
  EXPECT_FALSE(a_->KeptOpen(base::Background(), "job-r3", 3));
  EXPECT_EQ(a_->KeptGone("job-r3", 3), apply::kKeptGoneBrowser);
  // The right job with the id of another run gets no reason.
  EXPECT_EQ(a_->KeptGone("job-r3", 2), "");
}

// A live tab's fill keeps its form in the live tabs' browser, which shows
// no window of its own: its review never says it open in the apply browser
// nor reads it back, and once the tab is closed it says the form went with
// it.
TEST_F(EmbeddedRuns, ALiveTabsFormIsNeverSaidOpenInTheApplyBrowser) {
  tabs({"job-v"});
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-v", "/live"), Files(), "dry_run");
  ASSERT_FALSE(got.err.has_value()) << got.err->Message();
  ASSERT_FALSE(got.keptTab.empty()) << "the run kept its tab";
  a_->BindKept("job-v", got.keptTab, 7);
  // The live side does keep the page, so the refusal on the next line is about which browser holds
  // it, not about a missing page.
  ASSERT_TRUE(live_->keptLiveFor("job-v"));
  EXPECT_FALSE(a_->KeptOpen(base::Background(), "job-v", 7));
  EXPECT_EQ(a_->KeptGone("job-v", 7), kKeptGoneLive);
  EXPECT_EQ(a_->KeptGone("job-v", 6), "") << "another run's review";
  base::Result<std::optional<std::vector<pipeline::KeptEdit>>> read = a_->KeptEdits(base::Background(), "job-v", 7);
  ASSERT_TRUE(read) << read.error().Message();
  // The call succeeds and gives an empty optional: having nothing to read back is not an error
  // here.
  EXPECT_FALSE(read->has_value()) << "nothing is read back from a form no window shows";
  live_->dropLive("job-v");
  // Dropping the page changes the reason for the same run from the one for a live tab to the one
  // for a closed live tab.
  EXPECT_EQ(a_->KeptGone("job-v", 7), kKeptGoneLiveClosed);
}

// The apply browser dies (a crash) with a dry run's form: its review says
// the form closed with the browser, before and after the next start.
TEST_F(EmbeddedRuns, AFormTheApplyBrowserDiedWithSaysItClosed) {
  // No tabs are set up, so this is a run outside the view.
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-x", "/live"), Files(), "dry_run");
  ASSERT_FALSE(got.err.has_value()) << got.err->Message();
  ASSERT_FALSE(got.keptTab.empty()) << "the run kept its tab";
  a_->BindKept("job-x", got.keptTab, 9);
  // Open before the kill, so what the later checks find is the work of the kill.
  ASSERT_TRUE(a_->KeptOpen(base::Background(), "job-x", 9));
  EXPECT_EQ(a_->KeptGone("job-x", 9), "");
  const pid_t pid = a_->browserPID();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  // The browser's end is not seen at once, so it is asked for up to 100 times with a pause of 100
  // ms between.
  for (int i = 0; i < 100 && alive(a_->current(), base::Second); ++i) {
    ASSERT_TRUE(base::SleepFor(base::Background(), 100 * base::Millisecond));
  }
  EXPECT_FALSE(a_->KeptOpen(base::Background(), "job-x", 9));
  EXPECT_EQ(a_->KeptGone("job-x", 9), apply::kKeptGoneBrowser);
  ASSERT_TRUE(a_->ensureMode(false));
  // Starting the browser again must not wipe the reason out or change it.
  EXPECT_EQ(a_->KeptGone("job-x", 9), apply::kKeptGoneBrowser);
}

TEST_F(EmbeddedRuns, ARunOutsideTheViewIsShownLaterInSingleTabMode) {
  pipeline::ApplyAttempt got = a_->Apply(base::Background(), Job("job-d"), Files(), "dry_run");
  ASSERT_FALSE(got.err.has_value()) << got.err->Message();
  // finishLive skips the check for a tab when the run was not shown, so the page is recorded even
  // though no view has one.
  ASSERT_TRUE(live_->runFor("job-d").has_value()) << "the kept page is recorded without a view";

  base::Result<livebrowser::Session> s = live_->liveOpen("job-d", 1000, 700, 1);
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(s->Width, 1000);
  // Taken from the record: liveOpen attaches the kept page and sets the phase that the run ended
  // with.
  EXPECT_EQ(m_->Phase("job-d"), "needs_you") << "the kept run's phase, without running anything";
  EXPECT_FALSE(m_->Fields("job-d").empty());
  EXPECT_TRUE(live_->idleTab("job-d")) << "the page can be worked at once";

  // Another job armed without a kept page waits for its run.
  ASSERT_TRUE(live_->liveOpen("job-e", 1000, 700, 1));
  // There is no record for this job, so liveOpen attaches nothing and the phase is the one a newly
  // armed tab has.
  EXPECT_EQ(m_->Phase("job-e"), "launching");
  // Opening job-e took the place of job-d, as the view shows one job at a time in this mode.
  EXPECT_FALSE(m_->Armed("job-d"));
  base::Result<livebrowser::Session> none = live_->liveOpen("", 1000, 700, 1);
  ASSERT_FALSE(none);
  // An empty job id is refused by the Manager, and liveOpen turns that refusal into its general
  // message.
  EXPECT_EQ(none.error().Message(), "the live browser is unavailable");
}

TEST_F(EmbeddedRuns, SingleTabModeIsRefusedWhileARunHoldsTheBrowser) {
  // Takes the run lock for itself, as a run would, so the attempt inside liveOpen fails at once.
  std::unique_lock<base::Gate> run(live_->runLock());
  base::Result<livebrowser::Session> s = live_->liveOpen("job-f", 1000, 700, 1);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "the browser is still filling this form");
  // The refusal comes before the Manager is asked to arm anything, so no tab is left behind.
  EXPECT_FALSE(m_->Armed(""));
}

}  // namespace
}  // namespace kestrova::app
