// The engine's side of drafts and snapshots: reading a kept tab's fields
// back, and the check before a send that the page still reads as the
// reviewed drafts.
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/kept_fields.h"
#include "apply/step/drafts.h"
#include "base/text.h"

namespace kestrova::apply {

base::Result<std::vector<SnapshotField>> Engine::KeptSnapshot(const base::Context& ctx, const std::string& jobID) {
  TRY_ASSIGN(keptTab kt, keptFiller(ctx, jobID));
  filler f = pageFiller(kt.ctx, kt.entry->g.tab, kt.entry->rs, kt.entry->scope);
  // Read as the document holds it: what the live panel shows, digests and
  // saves is never what the page's own scripts say a control holds.
  return readKeptFields(kt.ctx, *kt.entry, f);
}

base::Result<std::vector<std::string>> Engine::KeptUnfilled(const base::Context& ctx, const std::string& jobID) {
  TRY_ASSIGN(std::vector<SnapshotField> snap, KeptSnapshot(ctx, jobID));
  std::vector<std::string> out;
  for (const SnapshotField& s : snap) {
    if (s.Required && base::TrimSpace(s.Value).empty()) out.push_back(s.Label);
  }
  return out;
}

base::Status Engine::checkDrafts(const base::Context& ctx, const cdp::Page& page, const std::vector<Draft>& drafts) const {
  base::Context paced = base::WithValue(ctx, paceKey, Pace);
  const runStatePtr* st = ctx.Value(runKey);
  const runStatePtr rs = st != nullptr ? *st : nullptr;
  filler f = pageFiller(paced, page, rs, rs ? rs->destination : nullptr);
  base::Result<std::vector<SnapshotField>> snap = snapshot(paced, f);
  // A form that cannot be read back is never taken for the reviewed one.
  if (!snap) return base::Fail(base::Errorf("%w: the form could not be read", ErrSnapshotMismatch));
  if (!snapshotMismatch(drafts, *snap).empty()) return base::Fail(ErrSnapshotMismatch);
  return base::Ok();
}

}  // namespace kestrova::apply
