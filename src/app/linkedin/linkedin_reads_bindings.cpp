// The LinkedIn window reads as bindings of the application: the frame's
// collaborators taken from App (call gate, import lock, store, assist-mode
// driver and event, the pipeline's LinkedIn intake) and the registration.
#include "app/app.h"
#include "app/linkedin/linkedin_reads.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {

// Fills the function dependencies with closures over this App. They hold a plain `this`, so the
// returned object must not be used once the App is gone. `poll` is left at its defaults: recruiter
// searches read every 500 ms for up to 10 s.
std::shared_ptr<windowReads> App::newLinkedInReads() {
  using Ctx = base::Context;
  using Svc = pipeline::Service;
  windowReadsDeps d;
  d.enter = [this] { return enter(); };
  d.importRunning = [this] {
    onboarding::Service* onb = onboardingService();
    // A free lock is taken by the temporary and let go at the end of the expression; owning
    // nothing means somebody else holds it. With no onboarding service yet, no import counts as
    // running.
    return onb != nullptr && !onb->tryImportLock().owns_lock();
  };
  // Asked anew on each call, so a store opened after this object was built is found.
  d.store = [this] { return snapshot().store; };
  // The assist-mode driver serves the reads when it has the window's page
  // operations (the assistant's does).
  d.driver = [this]() -> base::Result<std::shared_ptr<linkedin::readDriver>> {
    // `app::` picks the type; the plain name inside App is the method called at the end of the
    // line.
    TRY_ASSIGN(std::shared_ptr<app::assistDriver> drv, assistDriver());
    // A driver without the page operations becomes a successful null, which the frame turns into
    // errReadsUnavailable. A driver that could not be made keeps its own error.
    return std::dynamic_pointer_cast<linkedin::readDriver>(drv);
  };
  d.currentDriver = [this] { return std::dynamic_pointer_cast<linkedin::readDriver>(liAssist_->current()); };
  // A state that cannot be built is no reason to fail the read.
  d.emitAssist = [this] { (void)emitAssist(); };
  d.runCtx = [this] { return callCtx(); };
  d.now = [] { return base::Now(); };
  d.logErr = [this](std::string_view line) { logErr(line); };
  d.merged = [this]() -> base::Result<profile::Profile> {
    // The pass lives until the lambda returns, so it covers the merge as well.
    TRY_ASSIGN(gatePass pass, enter());
    onboarding::Service* onb = onboardingService();
    if (onb == nullptr) return base::Fail(errStillStarting());
    TRY_ASSIGN(onboarding::Service::Merged m, onb->merged());
    // A member of a local is not moved implicitly on return, so without the move the profile would
    // be copied.
    return std::move(m.working);
  };
  d.upgrade = [this](const pipeline::LinkedInPosting& p, bool by_hand) {
    // The work refers to `p` and `by_hand` by reference, which holds because its result is what
    // `call` returns.
    return call<std::optional<pipeline::LinkedInUpgrade>>(
        [&](const Ctx& ctx, Svc& s) { return s.UpgradeLinkedInJob(ctx, p, by_hand); });
  };
  d.addManual = [this](const pipeline::ManualJobInput& in) {
    return call<pipeline::ManualJobResult>([&](const Ctx& ctx, Svc& s) { return s.AddManualJob(ctx, in); });
  };
  d.noteJob = [this](const std::string& number, const std::string& id) {
    return call0([&](const Ctx& ctx, Svc& s) { return s.NoteLinkedInJob(ctx, number, id); });
  };
  d.importCards = [this](const std::vector<pipeline::LinkedInCard>& cards) {
    return call<pipeline::LinkedInImport>([&](const Ctx& ctx, Svc& s) -> base::Result<pipeline::LinkedInImport> {
      // The pipeline hands back counts beside a status that tests true on success. Folding both
      // into one result drops the counts when the import failed.
      auto [counts, err] = s.ImportLinkedInJobs(ctx, cards);
      if (!err) return base::Fail(err.error());
      return counts;
    });
  };
  d.waiting = [this] {
    return call<int64_t>([](const Ctx& ctx, Svc& s) { return s.LinkedInWaiting(ctx); });
  };
  d.next = [this](const std::vector<std::string>& passed) {
    return call<std::optional<pipeline::LinkedInNext>>(
        [&](const Ctx& ctx, Svc& s) { return s.NextLinkedInJob(ctx, passed); });
  };
  return std::make_shared<windowReads>(std::move(d));
}

void App::bindLinkedInReads(shell::Bindings& b) {
  // The bound functions keep this reference, so `liReads_` must be set before binding and must not
  // be replaced or freed while bindings can be called.
  windowReads& r = *liReads_;
  b.Bind("LinkedInOpenNetworkPage",
         std::function([&r](std::string name) { return r.LinkedInOpenNetworkPage(name); }));
  b.Bind("LinkedInFindRecruiters",
         std::function([&r](FindRecruitersInput in) { return r.LinkedInFindRecruiters(in); }));
  b.Bind("LinkedInOpenCompanySearch",
         std::function([&r](std::string name) { return r.LinkedInOpenCompanySearch(name); }));
  b.Bind("LinkedInReadCompany", std::function([&r]() { return r.LinkedInReadCompany(); }));
  b.Bind("LinkedInSearchRecruiters", std::function([&r](std::string id, std::string keywords) {
           return r.LinkedInSearchRecruiters(id, keywords);
         }));
  b.Bind("LinkedInReadRecruiters",
         std::function([&r](std::string region) { return r.LinkedInReadRecruiters(region); }));
  b.Bind("AddLinkedInJob", std::function([&r]() { return r.AddLinkedInJob(); }));
  // The method returns a plain string and has no failure; the explicit return type wraps it in a
  // result like the other bindings.
  b.Bind("LinkedInWindowPage",
         std::function([&r]() -> base::Result<std::string> { return r.LinkedInWindowPage(); }));
  b.Bind("ImportLinkedInJobs", std::function([&r]() { return r.ImportLinkedInJobs(); }));
  b.Bind("LinkedInJobsWaiting", std::function([&r]() { return r.LinkedInJobsWaiting(); }));
  b.Bind("LinkedInOpenNextJob", std::function([&r]() { return r.LinkedInOpenNextJob(); }));
}

}  // namespace kestrova::app
