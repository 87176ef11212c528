// The bindings that work a live application tab: showing one job's tab,
// resizing the view, filling, confirming and attaching to the kept page,
// taking it over, moving it to an ordinary window and closing the view.
// Each first passes the live-view access, which admits the call through the
// call gate and needs a browser applier with a live view.
#include <utility>

#include "app/app.h"
#include "app/applier/browser_applier.h"
#include "app/applier/embedded_run.h"
#include "app/applier/tab_work.h"
#include "app/live/live.h"
#include "i18n/i18n.h"
#include "livebrowser/livebrowser.h"
#include "livebrowser/scheduler.h"
#include "onboarding/service.h"
#include "platform/shell/bindings.h"
#include "platform/shell/window.h"
#include "store/job_records.h"

namespace kestrova::app {

void App::wireLiveTabs(liveView& v) {
  std::shared_ptr<link> ln = link_;
  tabWork& w = *v.work;
  w.runContext = [ln] {
    linkUse use(ln);
    return use.app() != nullptr ? use.app()->liveRunCtx() : base::Background();
  };
  // A remembered answer goes to the user's answers and the job's, as the
  // answer sheet's save does.
  w.saveAnswers = [ln](const std::vector<apply::LearnedAnswer>& answers) -> base::Status {
    if (answers.empty()) return base::Ok();
    linkUse use(ln);
    App* app = use.app();
    if (app == nullptr) return base::Fail(errShuttingDown());
    base::Result<onboarding::OnboardingState> saved = app->onboarded<onboarding::OnboardingState>(
        [&](onboarding::Service& onb) -> base::Result<onboarding::OnboardingState> {
          TRY(app->saveLearnedAnswers(onb, answers));
          TRY(app->saveJobFieldAnswers(answers));
          return onb.getState();
        });
    if (!saved) return base::Fail(saved.error());
    app->emitAny("answers:changed", "{}");
    return base::Ok();
  };
  // A tab's drafts: one field as the user leaves it, or the whole page
  // before the page leaves the window.
  w.saveDraft = [ln](const std::string& ref, const std::string& value, const std::string& choice,
                     const liveRun& run) {
    linkUse use(ln);
    if (App* app = use.app()) app->saveDraft(ref, value, choice, run);
  };
  w.captureDrafts = [ln](const std::string& jobID) {
    linkUse use(ln);
    if (App* app = use.app()) app->captureDrafts(jobID);
  };
  w.reloadBatch = [&v](const base::Context& ctx) {
    if (std::shared_ptr<livebrowser::liveScheduler> s = v.scheduler()) s->reload(ctx);
  };
  w.propagate = [ln](const liveRun& run, const apply::LearnedAnswer& answer) {
    linkUse use(ln);
    return use.app() != nullptr ? use.app()->propagateAnswer(run, answer) : std::string();
  };
  // Called with the live lock held.
  w.takeBatch = [&v]() -> std::function<void()> {
    std::shared_ptr<livebrowser::liveScheduler> s = std::exchange(v.sched, nullptr);
    if (!s) return nullptr;
    return [s] { s->close(); };
  };
  w.pickFile = [ln](const std::string& title) -> base::Result<std::string> {
    linkUse use(ln);
    App* app = use.app();
    std::shared_ptr<WindowPort> window;
    if (app != nullptr) {
      std::lock_guard lock(app->mu_);
      window = app->window_;
    }
    if (window == nullptr) return base::Fail(errNoWindow());
    shell::OpenDialogOptions opts{.Title = title};
    // A diagnostics run answers the dialog itself, as it does for the résumé.
    if (app->o_.ChooseFile) return app->o_.ChooseFile(opts);
    return window->OpenFileDialog(opts);
  };
}

void App::bindLiveTabs(shell::Bindings& b) {
  b.Bind("LiveOpen", std::function([this](std::string job, int64_t width, int64_t height,
                                          double ratio) -> base::Result<livebrowser::Session> {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           // The tab is named for its job, as a live batch's tab is; a job
           // the store cannot read keeps the page's own name.
           livebrowser::TabMeta caption;
           if (store::Store* st = snapshot().store; st != nullptr) {
             if (base::Result<store::JobRecord> rec = store::Job(*st, job)) caption = livebrowser::captionOf(rec->Job);
           }
           return entered.view->runs->liveOpen(job, width, height, ratio, caption);
         }));
  b.Bind("LiveResize", std::function([this](int64_t width, int64_t height, double ratio) -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->resize(width, height, ratio);
         }));
  b.Bind("LiveFill", std::function([this](std::string job, std::string ref, std::string value,
                                          bool remember) -> base::Result<FillOutcome> {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->fill(job, ref, value, remember);
         }));
  b.Bind("LiveConfirm", std::function([this](std::string job, std::string ref) -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->confirm(job, ref);
         }));
  b.Bind("LiveAttachFile", std::function([this](std::string job, std::string ref, std::string choice) -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->attachFile(job, ref, choice);
         }));
  b.Bind("LiveTakeover", std::function([this](std::string job, bool on) -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->takeover(job, on);
         }));
  b.Bind("LivePopOut", std::function([this](std::string job) -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->popOut(job);
         }));
  b.Bind("LiveClose", std::function([this]() -> base::Status {
           TRY_ASSIGN(liveAccess entered, liveApplier());
           return entered.view->work->close();
         }));
}

}  // namespace kestrova::app
