// Sending a kept review tab from where it stands. This exists for the
// development and test path: a dry run on a local test site can be sent
// without filling the form again. On every other site a kept tab never
// sends; an application there goes through a new submit run, which fills
// the form again under its own submit token and checks the reviewed
// drafts first. So the send is allowed only while the tab shows a page of
// this machine, and the guard may open for nothing but this machine's
// hosts while it lasts.
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/form_run.h"
#include "apply/run/kept_fields.h"
#include "apply/step/drafts.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {

base::Status Engine::SubmitKept(const base::Context& ctx, const std::string& jobID, SubmitGate gate,
                                Result& result) {
  result.JobID = jobID;
  result.Mode = String(apply::Mode::Submit);
  std::shared_ptr<keptEntry> e;
  {
    // The id is taken as given: the empty id finds only a page opened in a
    // guarded tab, never the most recent review tab.
    std::lock_guard<std::mutex> l(keptMu);
    if (auto it = keptJobs.find(jobID); it != keptJobs.end()) e = it->second;
  }
  if (!e) return base::Fail(ErrNoKeptTab);
  const runStatePtr rs = e->rs;
  if (!rs || !rs->guard || rs->liftToken.empty() || !rs->submit) return base::Fail(ErrTabCannotSend);
  std::lock_guard<std::mutex> tabLock(e->mu);
  const cdp::Page& tab = e->g.tab;

  TRY_ASSIGN(cdp::TargetInfo info, browser_.GetTargetInfo(ctx, tab.TargetID()));
  base::Result<base::url::URL> u = base::url::Parse(info.URL);
  if (!u || (u->Scheme != "http" && u->Scheme != "https") || !isLoopbackHost(u->Hostname())) {
    return base::Fail(ErrSiteNotCleared);
  }
  result.URL = info.URL;

  const base::Context paced = base::WithValue(ctx, paceKey, Pace);
  filler f = pageFiller(paced, tab, rs, e->scope);
  // The form is read as the document holds it, in the tab's own world.
  auto read = [&] { return readKeptFields(paced, *e, f); };
  {
    TRY_ASSIGN(std::vector<SnapshotField> snap, read());
    for (const SnapshotField& s : snap) {
      if (!s.Required || !base::TrimSpace(s.Value).empty()) continue;
      result.Unfilled.push_back(FieldResult{.Label = s.Label, .FieldType = s.FieldType, .Required = true});
    }
    if (!result.Unfilled.empty()) return base::Fail(ErrRequiredUnfilled);
  }

  // Right before the click, the form must still be what the user was
  // shown when pressing Send: a page that changed a field since (or a
  // control it added) sends nothing and says which fields differ. What that
  // last read found is what the request that leaves is held to: a page
  // that changes a field as the button is pressed sends nothing either.
  const std::vector<SnapshotField>* shown = ctx.Value(keptShownKey);
  gate = [&, shown, then = std::move(gate)]() -> base::Status {
    std::vector<heldField> held;
    base::Result<std::vector<SnapshotField>> now = readKeptFields(paced, *e, f, &held);
    if (!now) return base::Fail(base::Errorf("%w: the form could not be read", ErrSnapshotMismatch));
    if (shown != nullptr) {
      if (std::vector<FormDifference> d = keptDifferences(*shown, *now); !d.empty()) {
        return base::Fail(formDiffers(std::move(d)));
      }
    }
    if (then) TRY(then());
    rs->guard->holdFields(std::move(held));
    return base::Ok();
  };

  auto sending = std::make_shared<runState>(*rs);
  sending->token = rs->liftToken;
  sending->dryRun = false;
  base::Context sendCtx = WithSubmitGate(base::WithValue(ctx, runKey, runStatePtr(sending)), std::move(gate));

  rs->guard->limitLift([](const std::string& host) { return isLoopbackHost(host); });
  base::Status sent = submitForm(sendCtx, tab, result, *rs->submit);
  result.Blocked = rs->guard->Blocked();
  // The opening and the page's lift last for this one send only.
  rs->guard->closeAfterSubmit();
  revokeLift(tab, rs->liftToken);
  return sent;
}

}  // namespace kestrova::apply
