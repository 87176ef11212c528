// The onboarding, profile, achievement-bank and feedback bindings.
#include "app/app.h"
#include "auth/session.h"
#include "api/failure.h"
#include "app/gate.h"
#include "base/log.h"
#include "app/applier/browser_applier.h"
#include "app/applier/handoff.h"
#include "linkedin/host.h"
#include "linkedin/import.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

using Onb = onboarding::Service;

void App::startOnboarding() {
  store::Store* st = nullptr;
  {
    std::lock_guard lock(mu_);
    st = store_.get();
  }
  if (st == nullptr) return;
  onboarding::Deps d;
  d.store = st;
  d.client = api_;
  d.savedSignIn = [this]() -> std::optional<auth::Saved> {
    std::lock_guard lock(accMu_);
    if (!session_) return std::nullopt;
    return session_->Info();
  };
  d.refilterJobs = [this] { refilterJobs(); };
  d.kickSync = [this] { kickSync(); };
  // Without a pipeline, or once shutdown closed the gate, there is nothing
  // to make searches for; only a failed attempt is worth a log line. The
  // rebuild asks the backend, so it runs on a thread of the pipeline's own
  // and the finished setup does not wait for it; it holds the call gate
  // until it ends, so shutdown waits for it.
  d.syncProfilePicks = [this] {
    view v = snapshot();
    if (v.svc == nullptr || !calls_.enter()) return;
    v.svc->background([this, svc = v.svc, ctx = v.runCtx] {
      gatePass pass(&calls_);
      base::Status s;
      try {
        s = svc->SyncProfilePicks(ctx);
      } catch (...) {
        s = base::Fail(panicked("binding"));
      }
      if (!s) logErr("make searches from the profile: " + s.error().Message());
    });
  };
  d.emit = [this](std::string_view name, const std::string& payload) { emitAny(name, payload); };
  d.enterGate = [this] { return calls_.enter(); };
  d.leaveGate = [this] { calls_.leave(); };
  d.runContext = [this] { return callCtx(); };
  // The LinkedIn session lives in its own browser profile folder.
  d.linkedInDir = dataDir() + "/browser-profile";
  d.linkedInHere = [this] { return linkedInHere(); };
  // When the reader asks for a sign-in in the shared LinkedIn window, the
  // sign-in window opens and, once the user is in, the read runs once more.
  d.scrapeLinkedIn = [this](const base::Context& ctx,
                            const linkedin::Options& opts) -> base::Result<linkedin::Result> {
    std::function<base::Result<linkedin::Result>(const base::Context&, const linkedin::Options&)> scrape;
    {
      std::lock_guard lock(liAssist.mu);
      scrape = liAssist.scrape;
    }
    std::optional<linkedin::Result> page;
    TRY(withLinkedInSignIn(
        [&]() -> base::Status {
          TRY_ASSIGN(linkedin::Result got, scrape ? scrape(ctx, opts) : linkedin::Scrape(ctx, opts));
          page = std::move(got);
          return base::Ok();
        },
        // The read's stop reaches the sign-in window too.
        [this, &ctx] { return signInWindow(ctx, "linkedin", ""); }, [this] { return LinkedInSignedIn(); }));
    return std::move(*page);
  };
  // The profile import stops while reads are paused, and while LinkedIn
  // wants the user back for anything but a sign-out (which the import's
  // own sign-in mends).
  d.linkedInReadable = [this]() -> base::Status {
    TRY(readsPaused(base::Now()));
    TRY_ASSIGN(std::optional<linkedInSignIn> need, signInNeeded());
    if (need && need->Reason != "signed_out") return base::Fail(ErrSignInAgainFirst);
    return base::Ok();
  };
  // With no shared host on the folder, the read needs the assistant's
  // window closed, which refuses while one of its steps is open.
  d.linkedInPrepare = [this]() -> base::Status {
    if (!linkedin::HostActive(linkedInDir())) return releaseLinkedInWindow();
    applyLinkedInPrefs();
    return base::Ok();
  };
  d.linkedInStopped = [this](const base::Error& err) -> std::optional<base::Error> {
    auto [stopped, message] = linkedInStopped(err);
    if (!stopped) return std::nullopt;
    return message;
  };
  d.linkedInWorked = [this] {
    if (base::Status s = linkedInWorked(); !s) logErr("note the LinkedIn sign-in: " + s.error().Message());
  };
  d.forgetLinkedInSeed = [this] {
    std::shared_ptr<browserApplier> a;
    {
      std::lock_guard lock(mu_);
      a = applier_;
    }
    if (a) a->forgetLinkedInSeed();
  };
  auto svc = std::make_unique<Onb>(std::move(d));
  std::lock_guard lock(mu_);
  onboard_ = std::move(svc);
}

onboarding::Service* App::onboardingService() {
  std::lock_guard lock(mu_);
  return onboard_.get();
}

template <class T>
base::Result<T> App::onboarded(const std::function<base::Result<T>(Onb&)>& fn) {
  TRY_ASSIGN(gatePass pass, enter());
  Onb* o = onboardingService();
  if (o == nullptr) return base::Fail(errStillStarting());
  try {
    return fn(*o);
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

template <class T>
base::Result<T> App::withChosenResume(
    const std::function<base::Result<T>(Onb&, const std::string&)>& fn) {
  // The dialog is not offered before the program can take the file.
  {
    view v = snapshot();
    if (v.initErr) return base::Fail(*v.initErr);
    if (v.store == nullptr) return base::Fail(errStillStarting());
  }
  // The dialog waits for the user, so it is shown before the gate: a
  // shutdown does not wait on a person.
  base::Result<std::string> path = [&]() -> base::Result<std::string> {
    try {
      return chooseResume();
    } catch (...) {
      return base::Fail(panicked("binding"));
    }
  }();
  if (!path) return base::Fail(path.error());
  // A closed dialog ("") is answered by the service with the outcome
  // "cancelled".
  return onboarded<T>([&](Onb& o) { return fn(o, *path); });
}

base::Result<tasks::InterviewExperienceResponse> App::interviewStep(
    std::vector<tasks::InterviewTurn> turns, bool finish) {
  view v = snapshot();
  if (v.initErr) return base::Fail(*v.initErr);
  if (v.store == nullptr) return base::Fail(errStillStarting());
  // Ending an interview in which nothing was answered asks nothing of the
  // backend, so it needs only a finished start.
  if (finish && !onboarding::interviewAnswered(turns)) {
    return tasks::InterviewExperienceResponse{.Kind = std::string(tasks::InterviewKindDone)};
  }
  {
    std::lock_guard lock(accMu_);
    if (!api_) return base::Fail(base::Error::New("backend client is not configured"));
  }
  if (!calls_.enter()) return base::Fail(errShuttingDown());
  gatePass pass(&calls_);
  Onb* o = onboardingService();
  if (o == nullptr) return base::Fail(errStillStarting());
  try {
    return o->runInterview(std::move(turns), finish);
  } catch (...) {
    return base::Fail(panicked("binding"));
  }
}

namespace {

// A status as the empty result the gate helper carries.
struct none {};

}  // namespace

void App::bindOnboarding(shell::Bindings& b) {
  // Binds name to a call whose result passes through whole.
  auto value = [&]<class T, class... A>(std::string name,
                                        std::function<base::Result<T>(Onb&, A...)> f) {
    b.Bind(name, std::function([this, f](A... args) -> base::Result<T> {
             return onboarded<T>([&](Onb& o) { return f(o, args...); });
           }));
  };
  // Binds name to a call that answers only success or an error.
  auto status = [&]<class... A>(std::string name, std::function<base::Status(Onb&, A...)> f) {
    b.Bind(name, std::function([this, f](A... args) -> base::Status {
             base::Result<none> r = onboarded<none>([&](Onb& o) -> base::Result<none> {
               TRY(f(o, args...));
               return none{};
             });
             if (!r) return base::Fail(r.error());
             return base::Ok();
           }));
  };
  using State = onboarding::OnboardingState;
  using Import = onboarding::ImportResult;
  using Strings = std::vector<std::string>;

  value("GetState", std::function([](Onb& o) { return o.GetState(); }));
  value("SaveProfile",
        std::function([](Onb& o, profile::Profile p) { return o.SaveProfile(std::move(p)); }));
  status("SetStep", std::function([](Onb& o, std::string step) { return o.SetStep(step); }));
  status("SkipSource", std::function([](Onb& o, std::string src) { return o.SkipSource(src); }));
  status("CompleteOnboarding", std::function([](Onb& o) { return o.CompleteOnboarding(); }));
  status("ReopenOnboarding", std::function([](Onb& o) { return o.ReopenOnboarding(); }));
  status("DismissCatchUp", std::function([](Onb& o) { return o.DismissCatchUp(); }));
  value("ConnectLinkedIn", std::function([](Onb& o) { return o.ConnectLinkedIn(); }));
  // Cancelling passes no gate: it only ends the LinkedIn work in progress
  // (the profile read or a sign-in again), if any.
  b.Bind("CancelLinkedIn", std::function([this]() -> base::Status {
           cancelLinkedIn();
           if (Onb* o = onboardingService()) return o->CancelLinkedIn();
           return base::Ok();
         }));
  // The résumé imports take no path from the page: the file is the one the
  // user picks in the dialog.
  b.Bind("ImportResume", std::function([this]() -> base::Result<Import> {
           return withChosenResume<Import>(
               [](Onb& o, const std::string& path) { return o.ImportResume(path); });
         }));
  b.Bind("PreviewResumeImport", std::function([this]() -> base::Result<onboarding::ResumeReview> {
           return withChosenResume<onboarding::ResumeReview>(
               [](Onb& o, const std::string& path) { return o.PreviewResumeImport(path); });
         }));
  value("ApplyResumeImport",
        std::function([](Onb& o, std::string token, std::vector<profile::Decision> decisions) {
          return o.ApplyResumeImport(token, decisions);
        }));
  // Dropping a pending review passes no gate: it only forgets, so it works
  // while starting (nothing is pending yet) and during shutdown.
  b.Bind("CancelResumeImport", std::function([this](std::string token) -> base::Status {
           if (Onb* o = onboardingService()) o->CancelResumeImport(token);
           return base::Ok();
         }));
  value("UndoResumeImport", std::function([](Onb& o) -> base::Result<State> {
          return o.UndoResumeImport();
        }));
  value("ReviewProfile", std::function([](Onb& o) { return o.ReviewProfile(); }));
  status("DismissGap", std::function([](Onb& o, std::string id) { return o.DismissGap(id); }));
  value("DefaultAnswers", std::function([](Onb& o) { return o.DefaultAnswers(); }));
  // Role suggestions and the company search answer while the program
  // starts and stops too, and pass no gate: they run under the run context,
  // which shutdown cancels. Suggestions never fail; the search fails only
  // with its one message.
  b.Bind("SuggestRoles", std::function([this](profile::Profile p) -> base::Result<Strings> {
           Onb* o = onboardingService();
           if (o == nullptr) return Strings{};
           try {
             return o->SuggestRoles(p);
           } catch (...) {
             (void)panicked("binding");  // recorded; the page just gets no suggestions
             return Strings{};
           }
         }));
  b.Bind("SearchBoards",
         std::function([this](std::string q) -> base::Result<std::vector<ats::PickedBoard>> {
           Onb* o = onboardingService();
           if (o == nullptr) return std::vector<ats::PickedBoard>{};
           try {
             return o->SearchBoards(q);
           } catch (...) {
             (void)panicked("binding");
             return base::Fail(onboarding::errBoardSearch);
           }
         }));
  value("GetProfileSuggestions", std::function([](Onb& o) { return o.GetProfileSuggestions(); }));
  status("ResolveProfileSuggestion",
         std::function([](Onb& o, std::string id) { return o.ResolveProfileSuggestion(id); }));
  // Completions while the user types never fail and pass no gate: without
  // the service there are none.
  b.Bind("SuggestTerms",
         std::function([this](std::string kind, std::string text) -> base::Result<Strings> {
           Onb* o = onboardingService();
           if (o == nullptr) return Strings{};
           try {
             return o->SuggestTerms(kind, text);
           } catch (...) {
             (void)panicked("binding");  // recorded; the page just gets no completions
             return Strings{};
           }
         }));
  value("PrefillExclusions", std::function([](Onb& o) { return o.PrefillExclusions(); }));
  value("ListAchievements", std::function([](Onb& o) { return o.ListAchievements(); }));
  value("SaveAchievement",
        std::function([](Onb& o, bank::Achievement a) { return o.SaveAchievement(std::move(a)); }));
  // The page reads every failure of a confirmation as a public failure, the
  // gate's refusals included.
  b.Bind("ConfirmAchievement",
         std::function([this](bank::Achievement a) -> base::Result<bank::Achievement> {
           base::Result<bank::Achievement> r = onboarded<bank::Achievement>(
               [&](Onb& o) { return o.ConfirmAchievement(std::move(a)); });
           if (!r && base::As<api::Failure>(r.error()) == nullptr) {
             return base::Fail(
                 onboarding::publicFailure(r.error(), "confirm interview draft").AsError());
           }
           return r;
         }));
  status("DeleteAchievement",
         std::function([](Onb& o, std::string id) { return o.DeleteAchievement(id); }));
  b.Bind("InterviewStep",
         std::function([this](std::vector<tasks::InterviewTurn> turns,
                              bool finish) -> base::Result<tasks::InterviewExperienceResponse> {
           base::Result<tasks::InterviewExperienceResponse> r =
               interviewStep(std::move(turns), finish);
           if (!r && base::As<api::Failure>(r.error()) == nullptr) {
             return base::Fail(onboarding::interviewFailure(r.error()).AsError());
           }
           return r;
         }));
  value("GetBankStatus", std::function([](Onb& o) { return o.GetBankStatus(); }));
  // Feedback needs neither the store nor the pipeline: it is sent also while
  // the program starts, and refused only once shutdown has begun.
  b.Bind("SendFeedback",
         std::function([this](feedback::Request r) -> base::Result<feedback::Receipt> {
           std::shared_ptr<api::Client> client;
           {
             std::lock_guard lock(accMu_);
             client = api_;
           }
           onboarding::FeedbackSender sender{
               .client = std::move(client),
               .enter = [this]() -> base::Status {
                 if (!calls_.enter()) return base::Fail(errShuttingDown());
                 return base::Ok();
               },
               .leave = [this] { calls_.leave(); },
               .ctx = callCtx()};
           try {
             return onboarding::sendFeedback(sender, std::move(r));
           } catch (...) {
             return base::Fail(
                 onboarding::publicFailure(panicked("binding"), "send feedback").AsError());
           }
         }));
}

}  // namespace kestrova::app
