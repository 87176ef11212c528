// The read of a send's form before its click: the whole form as it stands,
// read where no page script reaches, compared control by control with the
// review the user confirmed; and, once it matches, what each of its named
// controls posts, for the send guard to hold the submit's request against.
#include <map>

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
  // A world of its own for this read: the page never learns its name.
  base::Result<formRead> read = readForm(paced, page, f.destination, "kestrova-send-" + base::RandomHex(8),
                                         {.Root = f.form.Root, .ChoiceButtons = f.form.ChoiceButtons});
  if (!read) return base::Fail(unread);
  std::vector<control> cs;
  if (!base::json::Unmarshal(read->Records, cs)) return base::Fail(unread);
  if (f.form.Widgets) cs = f.form.Widgets->controls(f, std::move(cs));
  f.surname = hasSurname(cs);
  const int64_t step = f.page0(paced);
  readNumbering numbering(step);
  std::vector<SnapshotField> fields;
  heldRead held;
  for (const control& c : cs) {
    std::optional<SnapshotField> s = snapshotOf(f, c);
    if (!s) continue;
    numbering.number(*s);
    if (rs) {
      if (auto e = rs->echoes.find({Key(*s), s->Step, s->Ordinal}); e != rs->echoes.end()) s->Typed = e->second;
    }
    held.add(c, *s);
    fields.push_back(std::move(*s));
  }
  if (std::vector<FormDifference> d = formDifferences(drafts, fields, step, exact); !d.empty()) {
    return base::Fail(formDiffers(std::move(d)));
  }
  if (rs && rs->guard) rs->guard->holdFields(std::move(held).take());
  return base::Ok();
}

}  // namespace kestrova::apply
