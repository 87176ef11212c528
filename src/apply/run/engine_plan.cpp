// The read of a send's form before its click: the whole form as it stands,
// read where no page script reaches, compared control by control with the
// review the user confirmed; and, once it matches, what each of its named
// controls posts, for the send guard to hold the submit's request against.
#include <map>
#include <set>

#include "apply/fields/kept_page.h"
#include "apply/guard/held_fields.h"
#include "apply/page/errors.h"
#include "apply/run/engine.h"
#include "apply/step/drafts.h"
#include "base/hash.h"
#include "base/json.h"

namespace kestrova::apply {
namespace {

// What a control posts under its name, when the read can tell: a text
// box's value, a list's picked options' values, a group's ticked ones
// (none ticked: nothing). Drawn boxes, content-editable ones, button boxes
// and files post through the page's own code or not by name: none.
std::optional<std::vector<std::string>> postedOf(const control& c) {
  if (c.Name.empty()) return std::nullopt;
  if ((c.Kind == "text" || c.Kind == "textarea") && c.Type != "contenteditable") {
    return std::vector<std::string>{c.Value};
  }
  if (c.Kind != "select" && c.Kind != "radio" && c.Kind != "checkbox") return std::nullopt;
  std::vector<std::string> out;
  for (const option& o : c.Options) {
    if (o.Checked) out.push_back(o.Value);
  }
  // A list showing an option the listing leaves out (a placeholder) posts
  // a value the read does not know.
  if (c.Kind == "select" && out.empty()) return std::nullopt;
  return out;
}

}  // namespace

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
  std::vector<heldField> held;
  std::map<std::string, size_t> heldAt;  // controls sharing a name post one list, in page order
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
    if (std::optional<std::vector<std::string>> posted = postedOf(c)) {
      auto [it, fresh] = heldAt.try_emplace(c.Name, held.size());
      if (fresh) {
        held.push_back({.Name = c.Name,
                        .Shown = {.Label = s->Label,
                                  .FieldType = s->FieldType,
                                  .Intent = s->Intent,
                                  .Step = s->Step,
                                  .Ordinal = s->Ordinal,
                                  .Want = s->Value}});
      }
      std::vector<std::string>& values = held[it->second].Values;
      values.insert(values.end(), posted->begin(), posted->end());
    }
    fields.push_back(std::move(*s));
  }
  if (std::vector<FormDifference> d = formDifferences(drafts, fields, steps, exact); !d.empty()) {
    return base::Fail(formDiffers(std::move(d)));
  }
  if (rs && rs->guard) rs->guard->holdFields(std::move(held));
  return base::Ok();
}

}  // namespace kestrova::apply
