/*
 * Drives the profile and onboarding calls by name through shell::Bindings, with JSON argument
 * arrays going in and JSON text coming out. Most tests build a Started, bind its signed-out app to
 * a fresh Bindings and invoke calls before start(), after it or after shutdown(), because a gated
 * call's answer depends on that phase. Calls that pass no gate must answer alike in each phase.
 * One test builds its own App, so that heldPicks can block the pipeline's board picks while setup
 * finishes.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app/started_test_support.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

using testing::Started;

TEST(OnboardingBindings, RegisteredAndGated) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  for (const char* name :
       {"GetState", "SaveProfile", "SetStep", "SkipSource", "CompleteOnboarding",
        "ReopenOnboarding", "DismissCatchUp", "ConnectLinkedIn", "CancelLinkedIn", "ImportResume", "PreviewResumeImport",
        "ApplyResumeImport", "CancelResumeImport", "UndoResumeImport", "ReviewProfile",
        "DismissGap", "DefaultAnswers", "SuggestRoles", "SearchBoards", "GetProfileSuggestions",
        "ResolveProfileSuggestion", "SuggestTerms", "PrefillExclusions", "ListAchievements",
        "SaveAchievement", "ConfirmAchievement", "DeleteAchievement", "InterviewStep",
        "GetBankStatus", "SendFeedback"}) {
    EXPECT_TRUE(b.Has(name)) << name;
  }
  // Bind alone makes the names known; running them is another matter. GetState is registered here
  // but refuses, because start() was not called, and the exact text is compared.
  EXPECT_EQ(b.Invoke("GetState", "[]").error().Message(), "app is still starting");
}

TEST(OnboardingBindings, StepsAndStateReachTheService) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  s.start();
  base::Result<std::string> st = b.Invoke("SetStep", "[\"resume\"]");
  ASSERT_TRUE(st) << st.error().Message();
  base::Result<std::string> state = b.Invoke("GetState", "[]");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_NE(state->find("\"step\":\"resume\""), std::string::npos) << *state;
  // A step name the service does not know must come back as an error.
  EXPECT_FALSE(b.Invoke("SetStep", "[\"nowhere\"]"));
  base::Result<std::string> bank = b.Invoke("GetBankStatus", "[]");
  ASSERT_TRUE(bank) << bank.error().Message();
  // The helper stores one job and no achievement, so the bank has to count 0.
  EXPECT_NE(bank->find("\"count\":0"), std::string::npos) << *bank;
  base::Result<std::string> terms = b.Invoke("SuggestTerms", "[\"roles\", \"\"]");
  ASSERT_TRUE(terms) << terms.error().Message();
}

TEST(OnboardingBindings, CompletionsAndDroppingAReviewPassNoGate) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  // An ASSERT inside the lambda leaves only the lambda, so a failure in one phase still lets the
  // later phases run; "when" names the phase in the message.
  auto answers = [&](std::string_view when) {
    base::Result<std::string> terms = b.Invoke("SuggestTerms", "[\"title\", \"engineer\"]");
    ASSERT_TRUE(terms) << when << ": " << terms.error().Message();
    EXPECT_EQ(*terms, "[]") << when;
    // No resume import was begun in this test, yet cancelling one must succeed in each phase.
    base::Result<std::string> dropped = b.Invoke("CancelResumeImport", "[\"\"]");
    EXPECT_TRUE(dropped) << when << ": " << dropped.error().Message();
  };
  answers("while starting");
  s.start();
  answers("started");
  // The destructor of Started calls shutdown() once more, so a second call has to be harmless.
  s.app->shutdown();
  answers("after shutdown");
  // The contrast to the calls above: a gated call refuses now, so their answers did not come from
  // a gate that was still open.
  EXPECT_FALSE(b.Invoke("GetState", "[]"));
}

TEST(OnboardingBindings, RoleSuggestionsAndTheCompanySearchPassNoGate) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  // Signed out, both answer an empty list and never an error: while the
  // program starts, once it runs and after shutdown closed the gate.
  auto answers = [&](std::string_view when) {
    // The profile has a target role and the search below has a name, so the empty lists cannot be
    // put down to blank input.
    base::Result<std::string> roles =
        b.Invoke("SuggestRoles", R"([{"preferences":{"targetRoles":["Chef"]}}])");
    ASSERT_TRUE(roles) << when << ": " << roles.error().Message();
    EXPECT_EQ(*roles, "[]") << when;
    base::Result<std::string> boards = b.Invoke("SearchBoards", R"(["Acme"])");
    ASSERT_TRUE(boards) << when << ": " << boards.error().Message();
    EXPECT_EQ(*boards, "[]") << when;
  };
  answers("while starting");
  s.start();
  answers("started");
  s.app->shutdown();
  answers("after shutdown");
}

// The board picks the pipeline asks for wait until released.
struct heldPicks {
  // Guards hold and calls, which the pipeline's thread and the test's thread both use.
  std::mutex mu;
  // Serves both directions: the callback signals that it was called, and release() signals that it
  // may go on.
  std::condition_variable cv;
  bool hold = true;
  int calls = 0;
  // The returned function captures this, so the heldPicks must outlive the app that was given it.
  pipeline::PickFunc fn() {
    return [this](const base::Context&, const profile::Profile&, const pipeline::Settings&,
                  pipeline::BoardPicks*) {
      std::unique_lock lock(mu);
      ++calls;
      // Wakes the test, which waits for calls to rise above 0, before this thread blocks itself.
      cv.notify_all();
      // The wait gives up mu while it blocks, so the test can read calls and release() can take
      // the lock. Once hold is false, later calls pass straight through.
      cv.wait(lock, [&] { return !hold; });
      return pipeline::pickSet{};
    };
  }
  void release() {
    {
      // Changing hold under the lock keeps a waiter from testing it, missing the notify and then
      // sleeping on.
      std::lock_guard lock(mu);
      hold = false;
    }
    cv.notify_all();
  }
};

TEST(OnboardingBindings, FinishingSetupDoesNotWaitForTheBoardChoice) {
  base::TempDir dir = *base::TempDir::Make("onbpicks");
  prefsFile prefs{dir.Join("data/prefs.json")};
  std::string d = dir.Join("data");
  // Declared before app, so it is destroyed after it and the hook's reference stays valid.
  heldPicks picks;
  auto app = std::make_unique<App>(AppOptions{
      .Prefs = &prefs,
      .DataDir = [d]() -> base::Result<std::string> { return d; },
      .PipelineHook = [&picks](pipeline::Options& o) -> base::Status {
        o.Picks = picks.fn();
        return base::Ok();
      },
      .BackendURL = "http://127.0.0.1:9",
      .SignInStore = std::make_shared<auth::KeyringStore>(nullptr, "zenta-vori",
                                                          std::make_shared<keyring::Memory>())});
  shell::Bindings b;
  app->Bind(b);
  app->startup(std::make_shared<testing::NoWindow>());
  ASSERT_TRUE(app->started());
  // Runs on a thread of its own, so a call that waits for the picks shows as a time-out here and
  // not as a hung test.
  auto done = std::async(std::launch::async, [&] { return b.Invoke("CompleteOnboarding", "[]"); });
  // Must be read before release(): afterwards a call that had been blocked could finish too, and
  // "ready" would prove nothing.
  bool returned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  {
    // The rebuild runs meanwhile, in the background.
    std::unique_lock lock(picks.mu);
    // Shows that a pick really was being held. The predicate also passes at once if the pick was
    // asked for before this wait began.
    EXPECT_TRUE(picks.cv.wait_for(lock, std::chrono::seconds(20), [&] { return picks.calls > 0; }));
  }
  // Comes before done.get() and shutdown(), either of which could block on a held pick. The checks
  // above are EXPECTs, so this line is reached even when they fail.
  picks.release();
  EXPECT_TRUE(returned) << "CompleteOnboarding waited for the board picks";
  base::Result<std::string> r = done.get();
  EXPECT_TRUE(r) << r.error().Message();
  app->shutdown();
}

TEST(OnboardingBindings, SandboxCallsRefuseAndChangeNothing) {
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  // They answer the same before start-up, where every gated call refuses.
  for (bool started : {false, true}) {
    if (started) s.start();
    base::Result<std::string> view = b.Invoke("GetSandbox", "[]");
    ASSERT_TRUE(view) << view.error().Message();
    EXPECT_NE(view->find("\"enabled\":false"), std::string::npos) << *view;
    // Each pair deduces to two const char* whatever the lengths of its literals, which gives the
    // list a single element type.
    for (auto [name, args] : {std::pair{"SetSandboxScenario", "[\"fresh\"]"},
                              std::pair{"FinishSandbox", "[true]"},
                              std::pair{"ImportSandboxLinkedIn", "[\"https://example.com/in/ana\"]"}}) {
      base::Result<std::string> r = b.Invoke(name, args);
      ASSERT_FALSE(r) << name << " answered " << *r;
      EXPECT_EQ(r.error().Message(), "not a sandbox build") << name;
    }
  }
  // Nothing was read into the profile.
  base::Result<std::string> state = b.Invoke("GetState", "[]");
  ASSERT_TRUE(state) << state.error().Message();
  EXPECT_NE(state->find("\"hasLinkedIn\":false"), std::string::npos) << *state;
}

// Without a chooser of its own the app shows the window's dialog; a window
// that has none refuses, and nothing is imported.
TEST(OnboardingBindings, TheResumeDialogIsTheWindowsOwn) {
  // Records the titles it is asked to show and returns an empty path, which the import reports as
  // the outcome "cancelled" and not as an error.
  struct DialogWindow : testing::NoWindow {
    std::mutex mu;
    std::vector<std::string> titles;
    base::Result<std::string> OpenFileDialog(const shell::OpenDialogOptions& opts) override {
      std::lock_guard lock(mu);
      titles.push_back(opts.Title);
      return std::string();
    }
  };
  Started s;
  shell::Bindings b;
  s.app->Bind(b);
  auto window = std::make_shared<DialogWindow>();
  // Not s.start(), which would hand the app a NoWindow in place of this window.
  s.app->startup(window);
  ASSERT_TRUE(s.app->started());
  base::Result<std::string> r = b.Invoke("ImportResume", "[]");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_NE(r->find("\"outcome\":\"cancelled\""), std::string::npos) << *r;
  // Comparing the whole vector also proves that the dialog was opened exactly once.
  EXPECT_EQ(window->titles, std::vector<std::string>{"Choose your resume"});

  // NoWindow does not override OpenFileDialog, so the refusal built into WindowPort comes through
  // to the caller.
  Started plain;
  shell::Bindings pb;
  plain.app->Bind(pb);
  plain.start();
  base::Result<std::string> refused = pb.Invoke("PreviewResumeImport", "[]");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "this window has no file dialog");
}

}  // namespace
}  // namespace kestrova::app
