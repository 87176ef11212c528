/*
 * Fills selects, radios, checkboxes and button groups, and hands combo boxes on to their own
 * filler. A value from the applicant's data is matched to option positions first; if it picks
 * nothing, the AI is asked and its answer is matched the same way. The picked options are then set
 * through the page operations, with a check that each click took effect, and the result is
 * reported by label. An empty pick means "decided: nothing ticked", while an absent one means
 * "undecided" and leads to the question or a skipped field.
 */
#include "apply/step/choice_field.h"

#include <algorithm>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "apply/fields/value.h"
#include "apply/step/combo_field.h"
#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kToggleWait = 600 * base::Millisecond;
constexpr base::Duration kTogglePoll = 100 * base::Millisecond;
constexpr base::Duration kCustomWait = 300 * base::Millisecond;
constexpr base::Duration kCustomPoll = 100 * base::Millisecond;

std::vector<std::string> choiceLabels(const control& c) {
  std::vector<std::string> out;
  out.reserve(c.Options.size());
  for (const option& o : c.Options) out.push_back(o.Label);
  return out;
}

// One lone checkbox is a yes or no matter, not a list to choose from, and is matched by separate
// rules.
bool singleBox(const control& c) { return c.Kind == "checkbox" && c.Options.size() == 1; }

// The consent box: on for a yes or its own label, off for a no or a decline.
choice pickSingle(std::string_view value, const std::vector<std::string>& labels) {
  const int64_t p = polarityOf(normalize(value));
  // Tested before the refusals, so a value that matches the box's own label ticks it even if its
  // wording would read as a no.
  if (p == polarityYes || chooseOption(value, labels) == 0) return std::vector<int64_t>{0};
  if (p == polarityNo || p == polarityDecline) return std::vector<int64_t>{};
  return std::nullopt;
}

// Sets the chosen options on the page; for a native select gives what the
// page holds afterwards.
base::Result<std::vector<std::string>> setOptions(const base::Context& ctx, choicePage& page, const control& c,
                                                  const std::vector<int64_t>& chosen,
                                                  const std::vector<std::string>& labels) {
  std::vector<std::string> picked;
  for (int64_t i : chosen) picked.push_back(base::CollapseSpace(labels[i]));
  // The page operation sets the whole selection at once and returns what the select really holds,
  // which can be less than was asked for.
  if (c.Kind == "select") return page.selectLabels(ctx, c.ID, picked);
  for (size_t i = 0; i < c.Options.size(); ++i) {
    const option& o = c.Options[i];
    const bool on = std::find(chosen.begin(), chosen.end(), static_cast<int64_t>(i)) != chosen.end();
    // Checkboxes are set both ways: one that is ticked but not chosen is cleared. The other kinds
    // are only ever switched on.
    if (c.Kind == "checkbox") {
      if (page.checked(ctx, o.ID) != on) TRY(toggle(ctx, page, c.Kind, o));
    } else if (on && !page.checked(ctx, o.ID)) {
      TRY(toggle(ctx, page, c.Kind, o));
    }
  }
  return picked;
}

}  // namespace

// `Err` is left alone, so a reason recorded before the call survives.
void skipField(FieldResult& f) {
  f.Value.clear();
  f.Source = SourceSkipped;
  f.NeedsReview = true;
}

// Gives positions in `c.Options`. Nothing matched is an absent choice rather than an empty one, so
// that the caller goes on to ask.
choice pickOptions(std::string_view in, std::string_view value, const control& c) {
  const std::vector<std::string> labels = choiceLabels(c);
  if (singleBox(c)) return pickSingle(value, labels);
  if (c.Multiple) {
    manyParts m = chooseManyParts(value, labels);
    if (m.chosen.empty()) return std::nullopt;
    return m.chosen;
  }
  if (int64_t i = choose(in, value, labels); i >= 0) return std::vector<int64_t>{i};
  return std::nullopt;
}

// Takes exact matches where `pickOptions` accepts looser ones. For a lone checkbox "Yes" gives {0}
// and a blank value gives {}, a definite "leave it off".
choice pickPlanned(std::string_view value, const control& c) {
  const std::vector<std::string> labels = choiceLabels(c);
  if (singleBox(c)) {
    // The review shows a ticked box as "Yes" (or its own label) and an
    // unticked one as nothing.
    if (base::TrimSpace(value).empty()) return std::vector<int64_t>{};
    const int64_t p = polarityOf(normalize(value));
    if (p == polarityYes || exactOption(value, labels) == 0) return std::vector<int64_t>{0};
    if (p == polarityNo || p == polarityDecline) return std::vector<int64_t>{};
    return std::nullopt;
  }
  if (c.Multiple) {
    std::vector<int64_t> m = exactOptions(value, labels);
    if (m.empty()) return std::nullopt;
    return m;
  }
  if (int64_t i = exactOption(value, labels); i >= 0) return std::vector<int64_t>{i};
  return std::nullopt;
}

choiceWithCustom pickOptionsWithCustom(std::string_view in, std::string_view value, const control& c) {
  const std::vector<std::string> labels = choiceLabels(c);
  if (singleBox(c)) return {pickSingle(value, labels), ""};
  if (c.Multiple) {
    manyWithCustom m = chooseManyWithCustom(value, labels);
    if (m.chosen.empty()) return {};
    return {m.chosen, m.custom};
  }
  // Listed options go first. Only when none fits may the value go into a write-in option: if
  // position 3 is that option and "Robotics" matches nothing, the pick is {3} with the text
  // "Robotics".
  if (int64_t i = choose(in, value, labels); i >= 0) return {std::vector<int64_t>{i}, ""};
  const std::string trimmed(base::TrimSpace(value));
  if (int64_t other = customOptionIndex(labels); other >= 0 && canUseCustomOption(trimmed)) {
    return {std::vector<int64_t>{other}, trimmed};
  }
  return {};
}

bool toggled(const base::Context& ctx, choicePage& page, const std::string& id, bool want) {
  const base::Time until = base::Now().Add(kToggleWait);
  while (true) {
    // The state is read before the time is checked, so there is at least one reading, and one more
    // after the last pause.
    if (page.checked(ctx, id) == want) return true;
    if (!base::Now().Before(until) || !base::SleepFor(ctx, kTogglePoll)) return false;
  }
}

base::Status toggle(const base::Context& ctx, choicePage& page, std::string_view kind, const option& o) {
  const bool was = page.checked(ctx, o.ID);
  TRY(page.click(ctx, o.Click.empty() ? o.ID : o.Click));
  if (toggled(ctx, page, o.ID, !was)) return base::Ok();
  // Some radios don't react to a click on `Click`, so the input itself is tried. A second click is
  // harmless for a radio, which stays on; a checkbox that was merely slow would be switched back.
  if (kind == "radio" && !was && !o.ID.empty()) {
    TRY(page.click(ctx, o.ID));
    if (toggled(ctx, page, o.ID, true)) return base::Ok();
  }
  return base::Fail(base::Errorf("%q did not toggle", o.Label));
}

// Gives up silently when no input appears or typing fails; the option chosen before stays set and
// reported.
void fillCustomInput(const base::Context& ctx, filler& f, choicePage& page, const std::string& option_id,
                     std::string_view text, std::string_view source, const control& c) {
  const std::string value(base::TrimSpace(text));
  if (value.empty() || !f.pageOps) return;
  std::optional<customHit> hit;
  const base::Time until = base::Now().Add(kCustomWait);
  while (!(hit = page.customInput(ctx, c.ID, option_id))) {
    if (!base::Now().Before(until) || !base::SleepFor(ctx, kCustomPoll)) return;
  }
  const controlRef box{.ID = hit->ID, .Kind = hit->Kind, .Type = hit->Kind};
  if (base::Status typed = f.pageOps->typeText(ctx, box, value, true, shownAs::text, value); !typed) return;
  // Marks the box as handled, so that the step doesn't treat it as another open field.
  f.done.insert(hit->ID);
  FieldResult r{.Label = cleanLabel(c.Label),
                .FieldType = fieldTypeOf(hit->Kind),
                .Value = value,
                .Source = std::string(source)};
  f.out.push_back(std::move(r));
  // The index is that of the result just added, so this has to follow the `push_back`.
  f.tag(ctx, static_cast<int64_t>(f.out.size()) - 1, control{.ID = hit->ID, .Kind = hit->Kind, .Type = hit->Kind});
}

FieldResult setChoice(const base::Context& ctx, choicePage& page, const control& c,
                      const std::vector<int64_t>& chosen, std::string_view source, FieldResult field) {
  const std::vector<std::string> labels = choiceLabels(c);
  base::Result<std::vector<std::string>> set = setOptions(ctx, page, c, chosen, labels);
  if (!set) {
    field.Err = set.error().Message();
    skipField(field);
    return field;
  }
  std::vector<std::string> names;
  for (int64_t i : chosen) names.push_back(labels[i]);
  field.Value = base::Join(names, ", ");
  field.Source = std::string(source);
  return field;
}

FieldResult fillChoice(const base::Context& ctx, filler& f, choicePage& page, std::string_view in,
                       const control& c, FieldResult field) {
  const std::vector<std::string> labels = choiceLabels(c);
  sourced v = f.want(in, field.Label, c);
  choiceWithCustom pick;
  // A planned value must match exactly, and it never leads to a write-in text.
  if (!v.empty() && f.app.PlanOnly) {
    pick.chosen = pickPlanned(v.value, c);
  } else if (!v.empty()) {
    // A default may pick a listed option but isn't typed into a write-in box.
    if (v.source == SourceDefault) {
      pick.chosen = pickOptions(in, v.value, c);
    } else {
      pick = pickOptionsWithCustom(in, v.value, c);
    }
  }
  std::string source = v.source;
  // Reached without a value and also when the value matched no option.
  if (!pick.chosen) {
    if (std::string a = f.ask(ctx, in, field, labels, c); !a.empty()) {
      pick = pickOptionsWithCustom(in, a, c);
      if (pick.chosen) {
        source = SourceLLM;
      } else {
        field.Err = base::Sprintf("answer %q matches no option", a);
      }
    }
  }
  if (!pick.chosen) {
    field.Value.clear();
    field.Source = SourceSkipped;
    // An optional field with nothing to go on is skipped quietly; a required one, or a value that
    // found no option, is marked for review.
    field.NeedsReview = field.NeedsReview || unmatched(v.value, c, field) || field.Required;
    return field;
  }
  const std::vector<int64_t>& chosen = *pick.chosen;
  base::Result<std::vector<std::string>> set = setOptions(ctx, page, c, chosen, labels);
  if (!set) {
    field.Err = set.error().Message();
    skipField(field);
    return field;
  }
  if (!pick.custom.empty()) {
    std::string other_id;
    for (int64_t i : chosen) {
      // Several options may be chosen, so the write-in one is looked up to find the input that
      // belongs to it.
      if (customOptionRank(labels[i]) > 0) {
        other_id = c.Options[i].ID;
        break;
      }
    }
    fillCustomInput(ctx, f, page, other_id, pick.custom, source, c);
  }
  field.Source = source;
  if (c.Kind == "select" && chosen.size() > 1) {
    // What the page holds is the answer: a select that kept fewer of the
    // chosen options than were meant is reported as it stands, for review.
    field.Value = base::Join(*set, ", ");
    if (set->size() != chosen.size()) field.NeedsReview = true;
    if (set->empty()) field.Source = SourceSkipped;
    return field;
  }
  std::vector<std::string> names;
  for (int64_t i : chosen) names.push_back(labels[i]);
  field.Value = base::Join(names, ", ");
  return field;
}

// Wraps another filler: choices and combo boxes are handled here, other kinds go to `rest`, and
// without a `rest` they are skipped. A given `page` is shared by all calls; otherwise the filler's
// own is fetched each time.
kindFiller choiceKinds(kindFiller rest, std::shared_ptr<choicePage> page) {
  return [rest = std::move(rest), page](const base::Context& ctx, filler& f, std::string_view in,
                                        const control& c, FieldResult described) -> FieldResult {
    const bool choiceKind = c.Kind == "select" || c.Kind == "radio" || c.Kind == "checkbox" || c.Kind == "buttons";
    if (choiceKind || c.Kind == "combobox") {
      std::shared_ptr<choicePage> ops = page ? page : f.choicesOn();
      if (choiceKind) return fillChoice(ctx, f, *ops, in, c, std::move(described));
      return fillCombo(ctx, f, *ops, in, c, std::move(described));
    }
    if (rest) return rest(ctx, f, in, c, std::move(described));
    described.Value.clear();
    described.Source = SourceSkipped;
    described.NeedsReview = described.NeedsReview || described.Required;
    return described;
  };
}

}  // namespace kestrova::apply
