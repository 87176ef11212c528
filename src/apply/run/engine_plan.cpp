// The read of a send's form before its click: the whole form as it stands,
// read where no page script reaches, compared control by control with the
// review the user confirmed; and, once it matches, what each of its named
// controls posts, for the send guard to hold the submit's request against.
#include <map>
#include <set>

#include "apply/fields/kept_page.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/run/held_read.h"
#include "apply/step/drafts.h"
#include "base/hash.h"
#include "base/json.h"

namespace kestrova::apply {

base::Status Engine::checkForm(const base::Context& ctx, const cdp::Page& page, const std::vector<Draft>& drafts,
                               bool exact) const {
  base::Context paced = base::WithValue(ctx, paceKey, Pace);
  const runStatePtr* st = ctx.Value(runKey);
  const runStatePtr rs = st != nullptr ? *st : nullptr;
  filler f = pageFiller(paced, page, rs, rs ? rs->destination : nullptr);
  const base::Error unread = base::Errorf("%w: the form could not be read", ErrSnapshotMismatch);
  const int64_t step = f.page0(paced);
  // Under a confirmed plan the read covers the earlier steps too: the
  // controls the fill typed there, hidden by now or not, are read as they
  // hold now (a control the page took out of the document is not there to
  // be sent) and numbered as the fill numbered them.
  const std::map<std::string, placedControl, std::less<>> none;
  const std::map<std::string, placedControl, std::less<>>& placed = exact && rs ? rs->placed : none;
  // Only the controls of the document the read stands on: a marker names
  // a control of its own document, and a step left by a navigation sent
  // its controls with its own request.
  const std::string document = placed.empty() ? std::string() : documentOf(paced, page);
  std::vector<control> earlier;
  for (const auto& [id, p] : placed) {
    if (p.Step != step && !document.empty() && p.Document == document) earlier.push_back(p.Control);
  }
  std::string listed;
  if (!earlier.empty()) {
    base::Result<std::string> j = base::json::Marshal(earlier);
    if (!j) return base::Fail(unread);
    listed = std::move(*j);
  }
  // A world of its own for this read: the page never learns its name.
  base::Result<formRead> read = readForm(paced, page, f.destination, "kestrova-send-" + base::RandomHex(8),
                                         {.Root = f.form.Root, .ChoiceButtons = f.form.ChoiceButtons}, listed);
  if (!read) return base::Fail(unread);
  std::vector<control> cs;
  if (!base::json::Unmarshal(read->Records, cs)) return base::Fail(unread);
  if (f.form.Widgets) cs = f.form.Widgets->controls(f, std::move(cs));
  f.surname = hasSurname(cs);
  readNumbering numbering(step);
  std::set<int64_t> steps{step};
  std::vector<SnapshotField> fields;
  heldRead held;
  for (const control& c : cs) {
    std::optional<SnapshotField> s = snapshotOf(f, c);
    if (!s) continue;
    if (auto p = placed.find(c.ID); p != placed.end() && p->second.Step != step && p->second.Document == document) {
      s->Step = p->second.Step;
      s->Ordinal = p->second.Ordinal;
      steps.insert(s->Step);
    } else {
      numbering.number(*s);
    }
    if (rs) {
      if (auto e = rs->echoes.find({Key(*s), s->Step, s->Ordinal}); e != rs->echoes.end()) s->Typed = e->second;
    }
    held.add(c, *s);
    fields.push_back(std::move(*s));
  }
  if (std::vector<FormDifference> d = formDifferences(drafts, fields, steps, exact); !d.empty()) {
    return base::Fail(formDiffers(std::move(d)));
  }
  if (rs && rs->guard) rs->guard->holdFields(std::move(held).take());
  return base::Ok();
}

}  // namespace kestrova::apply
