#include "apply/step/combo_field.h"

#include <algorithm>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "apply/answers/resolver.h"
#include "apply/fields/value.h"
#include "apply/step/choice_field.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

constexpr base::Duration kOpenWait = 700 * base::Millisecond;
constexpr base::Duration kKeyOpenWait = 400 * base::Millisecond;
constexpr base::Duration kListPoll = 100 * base::Millisecond;
constexpr base::Duration kPollPhase = 2500 * base::Millisecond;
constexpr base::Duration kTypingPoll = 150 * base::Millisecond;
constexpr base::Duration kFullListWait = 1500 * base::Millisecond;

// A board's placeholder first option ("Select One") is no answer.
const base::Regex& placeholderPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"((?i)^\s*(select one|selecione|seleccione)\b)");
  return re;
}
// "Campinas (SP)", "Campinas - SP", "Campinas/SP": a name and its region.
const base::Regex& placeLabelPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(.*?)\s*(?:\(([^()]+)\)|[-–/]\s*(\pL{2}))\s*$)");
  return re;
}

bool placeIntent(std::string_view in) { return in == "location" || in == "city"; }

std::vector<shownOption> filtered(const control& c, std::vector<shownOption> opts) {
  if (c.Type != "wd-select") return opts;
  std::erase_if(opts, [](const shownOption& o) { return placeholderPattern().Match(o.Label); });
  return opts;
}

std::vector<option> asOptions(const std::vector<shownOption>& opts) {
  std::vector<option> out;
  out.reserve(opts.size());
  for (const shownOption& o : opts) out.push_back({.ID = o.ID, .Click = o.ID, .Label = o.Label});
  return out;
}

// The parts of a place value: " - " and its dashes read as commas.
std::vector<std::string> placeParts(std::string_view value) {
  std::string v(value);
  for (std::string_view dash : {" - ", " – ", " — "}) v = base::ReplaceAll(v, dash, ",");
  return base::Split(v, ",");
}

// Whether the box's text (normalised) holds the label (normalised) as
// whole words.
bool holdsWords(std::string_view box, std::string_view label) {
  if (label.empty()) return false;
  return (" " + std::string(box) + " ").find(" " + std::string(label) + " ") != std::string::npos;
}

// What a multi-select box holds of the wanted labels: its chips when it
// shows any (the same text, normalised), else the words of its text.
std::vector<std::string> heldOf(const base::Context& ctx, choicePage& page, const control& c,
                                const std::vector<std::string>& wanted) {
  std::vector<std::string> chips = page.chips(ctx, c.ID);
  for (std::string& chip : chips) chip = normalize(chip);
  const std::string box = normalize(page.shows(ctx, c.ID, c.Type, c.Name));
  std::vector<std::string> held;
  for (const std::string& w : wanted) {
    const std::string n = normalize(w);
    const bool on = chips.empty() ? holdsWords(box, n) : std::find(chips.begin(), chips.end(), n) != chips.end();
    if (on) held.push_back(w);
  }
  return held;
}

}  // namespace

std::vector<std::string> labelsOf(const std::vector<shownOption>& opts) {
  std::vector<std::string> out;
  out.reserve(opts.size());
  for (const shownOption& o : opts) out.push_back(o.Label);
  return out;
}

std::vector<shownOption> waitOptions(const base::Context& ctx, choicePage& page, const std::string& id,
                                     const std::string& selector, base::Duration timeout) {
  const base::Time until = base::Now().Add(timeout);
  while (true) {
    std::vector<shownOption> got = page.options(ctx, id, selector);
    if (!got.empty() || !base::Now().Before(until)) return got;
    if (!base::SleepFor(ctx, kListPoll)) return got;
  }
}

base::Result<std::vector<shownOption>> openCombo(const base::Context& ctx, choicePage& page, const control& c) {
  TRY(page.open(ctx, c.ID));
  std::vector<shownOption> got = waitOptions(ctx, page, c.ID, "", kOpenWait);
  if (!got.empty()) return got;
  (void)page.press(ctx, "ArrowDown");  // a box that ignores the key shows nothing, which the wait sees
  return waitOptions(ctx, page, c.ID, "", kKeyOpenWait);
}

int64_t dropdownPlace(std::string_view value, std::span<const std::string> labels) {
  const std::vector<std::string> parts = placeParts(value);
  if (parts.empty()) return -1;
  const std::string place = normalize(parts[0]);
  if (place.empty()) return -1;
  int64_t candidate = -1;
  int candidates = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    std::string name = labels[i];
    std::string region;
    if (std::optional<base::RegexMatch> m = placeLabelPattern().FindSubmatch(labels[i])) {
      name = std::string((*m)[1]);
      region = std::string(m->Matched(2) ? (*m)[2] : (*m)[3]);
    }
    if (normalize(name) != place) continue;
    if (!region.empty()) {
      const std::string want = normalize(region);
      for (size_t k = 1; k < parts.size(); ++k) {
        if (normalize(parts[k]) == want) return static_cast<int64_t>(i);
      }
    }
    candidate = static_cast<int64_t>(i);
    ++candidates;
  }
  return candidates == 1 ? candidate : -1;
}

int64_t placeSuggestion(std::string_view value, std::span<const std::string> labels) {
  const std::string place = normalize(locationPart(value, true));
  if (place.empty()) return -1;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (normalize(locationPart(labels[i], true)) == place) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t pickDropdown(std::string_view in, std::string_view value, std::span<const std::string> labels) {
  if (placeIntent(in)) {
    if (int64_t i = dropdownPlace(value, labels); i >= 0) return i;
    if (int64_t i = placeSuggestion(value, labels); i >= 0) return i;
  }
  return choose(in, value, labels);
}

bool shows(std::string_view now, std::string_view before, std::string_view label) {
  if (now.find(label) != std::string_view::npos) return true;
  return !now.empty() && now != before && label.find(now) != std::string_view::npos;
}

FieldResult pickMany(const base::Context& ctx, filler& f, choicePage& page, const control& c,
                     const std::vector<std::string>& wanted, std::string_view source, FieldResult field) {
  const base::Duration settle = std::max(f.comboSettle, f.form.ComboSettle);
  std::string clickErr;
  for (const std::string& label : wanted) {
    // A pick may close the list or drop the picked option from it: the
    // list is read again, and opened again when the option is not shown.
    auto find = [&](const std::vector<shownOption>& opts) -> const shownOption* {
      for (const shownOption& o : opts) {
        if (o.Label == label) return &o;
      }
      return nullptr;
    };
    std::vector<shownOption> opts = filtered(c, waitOptions(ctx, page, c.ID, "", {}));
    const shownOption* o = find(opts);
    if (o == nullptr) {
      base::Result<std::vector<shownOption>> again = openCombo(ctx, page, c);
      if (!again) continue;
      opts = filtered(c, std::move(*again));
      o = find(opts);
    }
    if (o == nullptr) continue;
    if (base::Status clicked = page.click(ctx, o->ID); !clicked) {
      if (clickErr.empty()) clickErr = clicked.error().Message();
      continue;
    }
    const base::Time until = base::Now().Add(settle);
    while (heldOf(ctx, page, c, {label}).empty()) {
      if (!base::Now().Before(until) || !base::SleepFor(ctx, kTypingPoll)) break;
    }
  }
  if (page.listOpen(ctx, c.ID)) (void)page.press(ctx, "Escape");  // closing is a courtesy; what it holds is read next
  const std::vector<std::string> held = heldOf(ctx, page, c, wanted);
  if (held.empty()) {
    field.Err = clickErr.empty() ? base::Sprintf("selection %q did not stick", wanted.front())
                                 : "pick option: " + clickErr;
    skipField(field);
    return field;
  }
  field.Value = base::Join(held, ", ");
  field.Source = std::string(source);
  if (held.size() < wanted.size()) field.NeedsReview = true;
  return field;
}

FieldResult fillCombo(const base::Context& ctx, filler& f, choicePage& page, std::string_view in,
                      const control& c, FieldResult field) {
  const sourced v = f.want(in, field.Label, c);
  base::Result<std::vector<shownOption>> opened = openCombo(ctx, page, c);
  if (!opened) {
    field.Err = opened.error().Message();
    skipField(field);
    return field;
  }
  std::vector<shownOption> opts = filtered(c, std::move(*opened));
  field.Options = optionLabels(asOptions(opts));
  const bool dropdown = c.Type == "dropdown";
  const std::string typed_value = placeIntent(in) ? locationPart(v.value, true) : v.value;
  std::string source = v.source;
  int64_t idx = -1;
  std::string custom;
  bool typed = false;

  // Under a confirmed plan the option is the one the review showed, by its
  // label; nothing alike stands in for it.
  const bool planned = f.app.PlanOnly;
  auto pickWith = [&](std::string_view value) {
    const std::vector<std::string> labels = labelsOf(opts);
    if (planned) return exactOption(value, labels);
    return dropdown ? pickDropdown(in, value, labels) : choose(in, value, labels);
  };
  // Reads the list every 150 ms for a while, choosing from each reading.
  auto poll = [&] {
    const base::Time until = base::Now().Add(kPollPhase);
    while (idx < 0 && base::Now().Before(until)) {
      if (!base::SleepFor(ctx, kTypingPoll)) return;
      opts = filtered(c, waitOptions(ctx, page, c.ID, "", {}));
      idx = pickWith(v.value);
    }
  };

  // A box already showing picks as chips keeps several, also when its
  // markup does not say so.
  if (!v.empty() && !opts.empty() && (c.Multiple || page.multiple(ctx, c.ID) || !page.chips(ctx, c.ID).empty())) {
    // A box that keeps several picks gets every part of the value that
    // names one of its options.
    const std::vector<std::string> shown = labelsOf(opts);
    manyParts m;
    if (planned) {
      m.chosen = exactOptions(v.value, shown);
    } else {
      m = chooseManyParts(v.value, shown);
    }
    if (m.chosen.size() > 1 || (!m.chosen.empty() && !m.unmatched.empty())) {
      std::vector<std::string> wanted;
      for (int64_t i : m.chosen) wanted.push_back(shown[i]);
      FieldResult r = pickMany(ctx, f, page, c, wanted, v.source, std::move(field));
      // A part of the answer that names no option is not on the page.
      if (!m.unmatched.empty()) r.NeedsReview = true;
      return r;
    }
  }
  if (!v.empty() && !opts.empty()) idx = pickWith(v.value);
  if (idx < 0 && !v.empty()) {
    if (dropdown) {
      if (page.focusDropdownSearch(ctx, c.ID) && page.insert(ctx, typed_value)) {
        poll();
        for (const std::string& spelling : countryTerms(v.value)) {
          if (idx >= 0 || !page.clearFocused(ctx) || !page.insert(ctx, spelling)) break;
          poll();
        }
      }
    } else if (page.focusTakesText(ctx) && page.insert(ctx, typed_value)) {
      typed = true;
      opts = filtered(c, waitOptions(ctx, page, c.ID, "", f.comboTypedWait));
      const std::vector<std::string> labels = labelsOf(opts);
      idx = planned ? exactOption(v.value, labels) : choose(in, v.value, labels);
      if (idx < 0 && placeIntent(in) && !planned) idx = placeSuggestion(v.value, labels);
      for (const std::string& spelling : countryTerms(v.value)) {
        if (idx >= 0) break;
        page.clear(ctx, c.ID);
        if (!page.insert(ctx, spelling)) break;
        poll();
      }
    }
  }
  const std::vector<std::string> labels = labelsOf(opts);
  const int64_t other = customOptionIndex(labels);
  if (idx < 0 && !planned && !v.empty() && v.source != SourceDefault && !opts.empty() && other >= 0 &&
      canUseCustomOption(v.value)) {
    idx = other;
    custom = std::string(base::TrimSpace(v.value));
  }
  const valueRule* rule = valueRuleOf(in);
  if (idx < 0 && f.ans != nullptr && (rule == nullptr || !rule->noLLM)) {
    if (typed) {
      page.clear(ctx, c.ID);
      opts = filtered(c, waitOptions(ctx, page, c.ID, "", kFullListWait));
    }
    if (!opts.empty()) {
      const std::vector<std::string> full = labelsOf(opts);
      if (std::string a = f.ask(ctx, in, field, full, c); !a.empty()) {
        const int64_t again = customOptionIndex(full);
        if (int64_t m = chooseOption(a, full); m >= 0) {
          idx = m;
          source = SourceLLM;
        } else if (again >= 0 && canUseCustomOption(a)) {
          idx = again;
          custom = a;
          source = SourceLLM;
        } else {
          field.Err = base::Sprintf("answer %q matches no option", a);
        }
      }
    }
  }
  if (idx < 0) {
    page.clear(ctx, c.ID);
    if (page.listOpen(ctx, c.ID)) (void)page.press(ctx, "Escape");  // closing is a courtesy: the field is skipped anyway
    field.Value.clear();
    field.Source = SourceSkipped;
    field.NeedsReview = field.NeedsReview || unmatched(v.value, c, field) || field.Required;
    return field;
  }
  const shownOption picked = opts[idx];
  const std::string label = normalize(picked.Label);
  const std::string before = normalize(page.shows(ctx, c.ID, c.Type, c.Name));
  if (base::Status clicked = page.click(ctx, picked.ID); !clicked) {
    field.Err = "pick option: " + clicked.error().Message();
    skipField(field);
    return field;
  }
  const base::Time until = base::Now().Add(std::max(f.comboSettle, f.form.ComboSettle));
  bool stuck = false;
  while (true) {
    if (shows(normalize(page.shows(ctx, c.ID, c.Type, c.Name)), before, label)) {
      stuck = true;
      break;
    }
    if (!base::Now().Before(until) || !base::SleepFor(ctx, kTypingPoll)) break;
  }
  if (!stuck) {
    field.Err = base::Sprintf("selection %q did not stick", picked.Label);
    skipField(field);
    return field;
  }
  if (!custom.empty()) fillCustomInput(ctx, f, page, "", custom, source, c);
  field.Value = picked.Label;
  field.Source = source;
  return field;
}

}  // namespace kestrova::apply
