/*
 * Fills the Workday controls that need their own handling: listboxes, searchable prompts, dates
 * split into sections, and some country and phone fields. The control list is first merged from
 * general discovery and a page script; fill then routes each control by its type and the tail of
 * its name, and returns nullopt for what it leaves to its caller. Prompts and dates are read back
 * from the page before a value is reported. Listbox picks and typed dates are also recorded in r_,
 * which outlives the single call. Page actions can redraw the form, so several paths settle, look
 * the control up again and retry a bounded number of times.
 */
#include "apply/adapters/workday/widgets.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "apply/adapters/workday/widgets_script.h"
#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/options.h"
#include "apply/answers/resolver.h"
#include "apply/answers/scopes.h"
#include "apply/fields/field_page.h"
#include "apply/fields/value.h"
#include "apply/guard/presence.h"
#include "apply/page/discover.h"
#include "apply/page/element.h"
#include "apply/step/combo_field.h"
#include "ats/text/countries.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"

namespace kestrova::apply {

namespace {

const std::string kPromptOption = R"([data-automation-id="promptOption"])";
const std::string kPhoneCodeField = R"([data-automation-id="formField-countryPhoneCode"])";

// Always flags the field for review. An empty err leaves any error already in the field untouched,
// which fillPrompt relies on to report why its last item failed.
FieldResult skipped(FieldResult r, std::string err = {}) {
  r.Value.clear();
  r.Source = std::string(SourceSkipped);
  r.NeedsReview = true;
  if (!err.empty()) r.Err = std::move(err);
  return r;
}

// A field left blank without an answer: flagged when it matters.
FieldResult unanswered(FieldResult r) {
  r.Value.clear();
  r.Source = std::string(SourceSkipped);
  // An optional field with no earlier error or flag stays unflagged, unlike in skipped.
  r.NeedsReview = r.NeedsReview || r.Required || !r.Err.empty();
  return r;
}

// A failed call or a result that is not an array gives an empty list, so callers cannot tell it
// from a list that really is empty. Elements that are not strings are dropped.
std::vector<std::string> stringsOf(const base::Result<base::json::Value>& v) {
  std::vector<std::string> out;
  if (!v || !v->is_array()) return out;
  for (const base::json::Value& e : *v) {
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

destinationTest destOf(const filler& f) { return f.destination; }

}  // namespace

// Cuts at the last "--", so "a--b--country" gives "country"; a name without "--" comes back whole.
std::string nameTail(std::string_view name) {
  size_t at = name.rfind("--");
  return std::string(at == std::string_view::npos ? name : name.substr(at + 2));
}

// A month or day of 0 is written as "01", so a date of month 3, day 0, year 2024 gives "03", "01"
// and "2024". An unknown part gives an empty string, which callers take as nothing to type or
// check.
std::string sectionValue(const wdDate& d, std::string_view part) {
  if (part == "Month") return base::Sprintf("%02d", d.Month == 0 ? 1 : d.Month);
  if (part == "Day") return base::Sprintf("%02d", d.Day == 0 ? 1 : d.Day);
  if (part == "Year") return base::Sprintf("%d", d.Year);
  return {};
}

bool wdWidgets::isCountry(const control& c) { return c.Type == "wd-select" && nameTail(c.Name) == "country"; }

// Starts from the discovered controls, removes those the page script drops, adds the ones it
// found, and puts the result in the script's order. If the script fails or its reply cannot be
// read, the discovered list is used as it is; the country filter at the end applies either way.
std::vector<control> wdWidgets::controls(filler& f, std::vector<control> discovered) {
  std::vector<std::string> ids;
  for (const control& c : discovered) {
    ids.push_back(c.ID);
    // Option ids are sent too, because the script can drop a choice group by naming one of its
    // options.
    for (const option& o : c.Options) {
      if (!o.ID.empty()) ids.push_back(o.ID);
    }
  }
  std::vector<control> out;
  wdControls got;
  auto [ctx, cancel] = base::WithTimeout(step_, r_.times.controlsRead);
  std::string handle;
  const base::json::Value root = rootArgument(ctx, f.page, f.form.Root, handle);
  base::Result<base::json::Value> v = f.page.CallFunction(ctx, wdControlsScript(), {root, ids, kWDItemPattern});
  // Must run before cancel(), since the release uses the same context.
  if (!handle.empty()) (void)f.page.ReleaseObject(ctx, handle);  // best effort: a handle of our own
  cancel();
  bool read = v && v->is_object() && base::json::Unmarshal(v->dump(), got);
  if (!read) {
    out = std::move(discovered);
  } else {
    std::set<std::string> drop(got.Drop.begin(), got.Drop.end());
    std::map<std::string, control> byID;
    std::vector<std::string> keptOrder;
    for (control& c : discovered) {
      bool gone = drop.contains(c.ID);
      // One dropped option is enough to remove the whole group it belongs to.
      for (const option& o : c.Options) gone = gone || (!o.ID.empty() && drop.contains(o.ID));
      if (gone) continue;
      // This checkbox group is treated as a single choice, whatever discovery reported.
      if (c.Kind == "checkbox" && nameTail(c.Name) == "disabilityStatus") c.Multiple = false;
      keptOrder.push_back(c.ID);
      byID[c.ID] = std::move(c);
    }
    // An added control replaces a kept one with the same id.
    for (control& c : got.Add) byID[c.ID] = std::move(c);
    std::set<std::string> placed;
    // Ids that are unknown or already placed are passed over, so a repeated id cannot put a
    // control in the list twice.
    for (const std::string& id : got.Order) {
      auto it = byID.find(id);
      if (it == byID.end() || placed.contains(id)) continue;
      placed.insert(id);
      out.push_back(it->second);
    }
    // Kept controls that the script's order does not name follow at the end, in discovery order.
    // An added control gets no such second chance: unless it replaced a kept one, it must be named
    // in Order to appear.
    for (const std::string& id : keptOrder) {
      if (placed.contains(id)) continue;
      placed.insert(id);
      out.push_back(byID[id]);
    }
  }
  // Lets the country be handled apart from the rest: "only" keeps just the country control,
  // "without" keeps everything else, and any other value filters nothing.
  if (country_ == "only") std::erase_if(out, [](const control& c) { return !isCountry(c); });
  if (country_ == "without") std::erase_if(out, [](const control& c) { return isCountry(c); });
  return out;
}

// The order of the tests matters: the country and phone type cases are also of type "wd-select"
// and must be tried before the general listbox case at the end. A nullopt result means that
// nothing was done to the control here.
std::optional<FieldResult> wdWidgets::fill(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                           const FieldResult& described) {
  const std::string tail = nameTail(c.Name);
  if (c.Type == "wd-date") return fillDate(ctx, f, in, c, described);
  if (c.Type == "wd-prompt") return fillPrompt(ctx, f, in, c, described);
  // An extension box classified as a phone field is left blank here, since returning nullopt would
  // hand it on to be filled as one. It is flagged only if it is required or was flagged before.
  if (tail == "extension" && c.Kind == "text" && in == "phone") {
    FieldResult r = described;
    r.Value.clear();
    r.Source = std::string(SourceSkipped);
    r.NeedsReview = r.NeedsReview || r.Required;
    return r;
  }
  if (isCountry(c)) {
    FieldResult r = fillListbox(ctx, f, in, c, described);
    // Gives the page up to four seconds to come to rest after the country is chosen, before any
    // other control is touched.
    settle(ctx, 4 * base::Second);
    return r;
  }
  // "Mobile" is assumed only when f.cur is not set; otherwise the control goes on to the general
  // listbox case below.
  if (c.Type == "wd-select" && (tail == "phoneType" || tail == "phoneDeviceType") && !f.cur) {
    return fillSelect(ctx, f, in, c, described, "Mobile", std::string(SourceDefault));
  }
  // The country code is left out of the number only while a separate code field is visible.
  // Without one, the control falls through to nullopt and the number is not shortened here.
  if (tail == "phoneNumber" && c.Kind == "text" && visibleText(ctx, f.page, kPhoneCodeField, true)) {
    sourced v = f.res.value("phone", described.Label);
    if (v.empty()) return std::nullopt;
    return typeValue(ctx, f, nationalNumber(v.value), c, described, v.source);
  }
  if (c.Type == "wd-select") return fillListbox(ctx, f, in, c, described);
  return std::nullopt;
}

// Takes the control by value because a retry may give it a new id.
FieldResult wdWidgets::fillListbox(const base::Context& ctx, filler& f, std::string_view in, control c,
                                   FieldResult field) {
  std::shared_ptr<choicePage> cp = f.choicesOn();
  FieldResult r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = fillCombo(ctx, f, *cp, in, c, field);
    // Worth another try in two cases: the pick did not stick, or the list gave no value, no error
    // and no options, as if it had never opened. Any other outcome is final.
    const bool retry = r.Err.ends_with("did not stick") || (r.Value.empty() && r.Err.empty() && r.Options.empty());
    // ctx.Err() converts to true while the context is still live, so a cancelled or expired
    // context ends the retries here.
    if (!retry || attempt == 2 || !ctx.Err()) break;
    (void)cp->press(ctx, "Escape");
    settle(ctx, 3 * base::Second);
    // Looks the control up again by name, as its old id may no longer be valid once the page has
    // settled. Without a usable id the last result stands.
    base::Result<base::json::Value> id = f.page.CallFunction(ctx, wdPathScript(), {c.Name});
    if (!id || !id->is_string() || id->get<std::string>().empty()) break;
    c.ID = id->get<std::string>();
    // Marks the new id as handled as well, so that the same control is not taken for a new one.
    f.done.insert(c.ID);
  }
  // Recorded by name and not by id, since the id can change between attempts. Picks that ended in
  // an error are not recorded.
  if (!r.Value.empty() && r.Err.empty()) r_.picks.push_back({c.Name, field.Label, r.Value});
  return r;
}

// Opens the list, picks the option for a value chosen by the caller and reports it under the
// caller's source. Whatever goes wrong, the field comes back as skipped.
FieldResult wdWidgets::fillSelect(const base::Context& ctx, filler& f, std::string_view in, control c,
                                  FieldResult field, const std::string& wanted, const std::string& source) {
  std::shared_ptr<choicePage> cp = f.choicesOn();
  if (base::Result<element> e = el(ctx, f.page, destOf(f), c.ID); !e) return skipped(field, e.error().Message());
  base::Result<std::vector<shownOption>> opts = openCombo(ctx, *cp, c);
  if (!opts) return skipped(field, opts.error().Message());
  // A list that opens empty is closed and opened again up to twice, with time to settle in
  // between. If the control has gone by then, the empty list is used as it is.
  for (int i = 0; i < 2 && opts->empty() && ctx.Err(); ++i) {
    (void)cp->press(ctx, "Escape");
    settle(ctx, 3 * base::Second);
    if (!el(ctx, f.page, destOf(f), c.ID)) break;
    opts = openCombo(ctx, *cp, c);
    if (!opts) return skipped(field, opts.error().Message());
  }
  const std::vector<std::string> labels = labelsOf(*opts);
  field.Options = labels;
  // A confirmed plan's option is the one the review showed, by its label.
  const int64_t pick = f.app.PlanOnly ? exactOption(wanted, labels) : choose(in, wanted, labels);
  // Closes the open list before leaving. No error is set, but field.Options still holds the labels
  // that were offered.
  if (pick < 0) {
    (void)cp->press(ctx, "Escape");
    return skipped(field);
  }
  // Labels were taken from opts in the same order, so the index of a label is also the index of
  // its option.
  const shownOption& o = (*opts)[static_cast<size_t>(pick)];
  if (base::Status st = cp->click(ctx, o.ID); !st) return skipped(field, "pick option: " + st.error().Message());
  field.Value = o.Label;
  field.Source = source;
  return field;
}

FieldResult wdWidgets::typeValue(const base::Context& ctx, filler& f, const std::string& value, const control& c,
                                 FieldResult field, const std::string& source) {
  if (base::Result<element> e = el(ctx, f.page, destOf(f), c.ID); !e) return skipped(field, e.error().Message());
  base::Status st = f.pageOps->typeText(ctx, controlRef{c.ID, c.Kind, c.Type, c.Value}, value, true, shownAs::text, "");
  if (!st) return skipped(field, st.error().Message());
  field.Value = value;
  field.Source = source;
  return field;
}

// Decides what to put into a prompt, in a fixed order: the user's draft, then the rules for skills
// and the phone code, then the general value. The last member of the result tells fillPrompt
// whether the value is a list to be split.
wdWidgets::promptWant wdWidgets::promptValue(filler& f, std::string_view in, std::string_view label,
                                             const control& c) {
  const std::string tail = nameTail(c.Name);
  // A value the user drafted (under a confirmed plan, the plan's) is typed
  // before anything the profile would give.
  if (sourced d = f.want(in, label, c); d.source == SourceDraft) {
    return {d.value, d.source, tail == "skills" || c.Multiple};
  }
  if (tail == "skills") {
    if (f.cur) return {f.cur->Value, f.cur->Source, true};
    std::string joined;
    const std::vector<std::string>& skills = f.app.Profile.Skills;
    // At most the first ten profile skills are used. They are joined into one string because
    // promptWant holds a single value; fillPrompt splits it again.
    for (size_t i = 0; i < skills.size() && i < 10; ++i) {
      if (!joined.empty()) joined += "; ";
      joined += skills[i];
    }
    return {joined, std::string(SourceProfile), true};
  }
  if (tail == "countryPhoneCode" && !f.cur) {
    // Prefers the country of the profile's location and turns it into a title to search for. If
    // either step gives nothing, the resolver's country value is used instead.
    const std::string code = ats::countryOf(f.app.Profile.Basics.Location);
    if (!code.empty()) {
      if (std::string title = countryTitle(code); !title.empty()) return {title, std::string(SourceProfile), false};
    }
    sourced v = f.res.value("country", label);
    return {v.value, v.source, false};
  }
  sourced v = f.want(in, label, c);
  return {v.value, v.source, c.Multiple};
}

// Picks the items one after another and reports the ones that worked. With three skills of which
// the second is not found, Value holds the first and third joined by ", ", and Err tells about the
// second.
FieldResult wdWidgets::fillPrompt(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                  FieldResult field) {
  promptWant w = promptValue(f, in, field.Label, c);
  // The model is asked only when there is no value and the field's kind allows it. The options are
  // read from the page first, so that it can answer with one that exists.
  if (w.value.empty() && f.ans != nullptr && mayAskAI(in) && in != "ignore") {
    std::vector<std::string> labels;
    for (const shownOption& o : promptOptions(ctx, f, c)) {
      if (std::find(labels.begin(), labels.end(), o.Label) == labels.end()) labels.push_back(o.Label);
    }
    field.Options = labels;
    std::string answer = f.ask(ctx, in, field, labels, c);
    if (!answer.empty()) w = {answer, std::string(SourceLLM), w.several};
  }
  if (w.value.empty()) return unanswered(field);
  std::vector<std::string> items = w.several ? splitList(w.value) : std::vector<std::string>{w.value};
  std::vector<std::string> picked;
  std::shared_ptr<choicePage> cp = f.choicesOn();
  for (const std::string& item : items) {
    base::Result<std::string> got = promptPick(ctx, f, item, c, in);
    if (got) {
      picked.push_back(*got);
    } else {
      // Only the last failure is kept; earlier ones are overwritten, and the remaining items are
      // still tried.
      field.Err = got.error().Message();
    }
  }
  (void)cp->press(ctx, "Escape");
  if (picked.empty()) return skipped(field);
  std::string joined;
  for (const std::string& p : picked) joined += (joined.empty() ? "" : ", ") + p;
  field.Value = joined;
  field.Source = w.source;
  // For a list, a missed item leaves just the error text; for a single value, any error also flags
  // the field.
  if (!w.several && !field.Err.empty()) field.NeedsReview = true;
  return field;
}

// Opens the prompt only to read it and closes it again with Escape, leaving the picking to
// promptPick. The result is empty if the control is gone.
std::vector<shownOption> wdWidgets::promptOptions(const base::Context& ctx, filler& f, const control& c) {
  if (!el(ctx, f.page, destOf(f), c.ID)) return {};
  std::shared_ptr<choicePage> cp = f.choicesOn();
  (void)click(ctx, f.page, destOf(f), c.ID);
  std::vector<shownOption> opts = waitOptions(ctx, *cp, c.ID, kPromptOption, 1500 * base::Millisecond);
  (void)cp->press(ctx, "Escape");
  return opts;
}

// An empty result means either that nothing is selected or that the page could not be read.
std::vector<std::string> wdWidgets::selected(const base::Context& ctx, filler& f, const std::string& id) {
  return stringsOf(f.page.CallFunction(ctx, wdSelectedScript(), {id}));
}

// Tries the wanted value first. Only for a school does it go on to search for an entry that stands
// for an unlisted one, with the built-in texts before those from r_.words. If these fail too, the
// error of the first attempt is returned, as it names the value that was really wanted.
base::Result<std::string> wdWidgets::promptPick(const base::Context& ctx, filler& f, const std::string& wanted,
                                                const control& c, std::string_view in) {
  base::Result<std::string> first = promptPickWith(ctx, f, wanted, nullptr, c, in);
  if (first) return first;
  const std::string tail = nameTail(c.Name);
  if (tail != "school" && tail != "schoolName") return first;
  std::vector<std::string> texts = wdUnlistedSearch();
  texts.insert(texts.end(), r_.words.search.begin(), r_.words.search.end());
  const wdWords& words = r_.words;
  matcher unlisted = [&words](const std::vector<std::string>& labels) { return words.unlistedIn(labels); };
  for (const std::string& t : texts) {
    if (!ctx.Err()) break;
    base::Result<std::string> got = promptPickWith(ctx, f, t, unlisted, c, in);
    if (got) return got;
  }
  return first;
}

// Returns the label that ended up selected. It accepts a value that is already there, otherwise
// opens the prompt, searches at most once, and clicks through up to four levels of options. A
// given matcher m replaces the usual comparison with wanted, except for the phone code.
base::Result<std::string> wdWidgets::promptPickWith(const base::Context& ctx, filler& f, const std::string& wanted,
                                                    const matcher& m, const control& c, std::string_view in) {
  const std::string tail = nameTail(c.Name);
  // Only the text typed into the search is shortened for a location or city; the options are still
  // compared with the full wanted value.
  const std::string want = std::string(in) == "location" || in == "city" ? locationPart(wanted, true) : wanted;
  matcher exact = [&wanted, planned = f.app.PlanOnly](const std::vector<std::string>& labels) -> int64_t {
    if (wanted.empty()) return -1;
    if (planned) return exactOption(wanted, labels);
    const std::string w = normalize(wanted);
    for (size_t i = 0; i < labels.size(); ++i) {
      if (normalize(labels[i]) == w) return static_cast<int64_t>(i);
    }
    return -1;
  };
  matcher chooser = [&wanted, in, planned = f.app.PlanOnly](const std::vector<std::string>& labels) {
    return planned ? exactOption(wanted, labels) : choose(in, wanted, labels);
  };
  // Lets a label carry more text after the country. For "niger", a label normalized to "niger 227"
  // matches, but "nigeria 234" does not, because a blank must follow the name.
  matcher phoneCode = [&wanted](const std::vector<std::string>& labels) -> int64_t {
    const std::string w = normalize(wanted);
    for (size_t i = 0; i < labels.size(); ++i) {
      const std::string l = normalize(labels[i]);
      if (l == w || l.starts_with(w + " ")) return static_cast<int64_t>(i);
    }
    return -1;
  };
  // Before any search the list may not hold the best option, so an exact match is required at
  // first; the looser chooser comes in afterwards. Skills stay exact throughout, so a similar
  // skill is not claimed in place of the wanted one.
  matcher firstRound = m ? m : exact;
  matcher pickM = m ? m : (tail == "skills" ? exact : chooser);
  if (tail == "countryPhoneCode") firstRound = pickM = phoneCode;

  // A matching value that is already selected counts as done. Clicking it again could add it twice
  // or take it away.
  std::vector<std::string> chosen = selected(ctx, f, c.ID);
  if (!chosen.empty()) {
    if (int64_t i = pickM(chosen); i >= 0) return chosen[static_cast<size_t>(i)];
  }
  TRY_ASSIGN(element e, el(ctx, f.page, destOf(f), c.ID));
  scrollTo(ctx, e);
  TRY(clickEl(ctx, e));
  std::shared_ptr<choicePage> cp = f.choicesOn();
  std::vector<shownOption> opts = waitOptions(ctx, *cp, c.ID, kPromptOption, 1500 * base::Millisecond);
  bool searchedOnce = false;
  // Each round handles one level of options: a click that opens a nested list leads to the next
  // round, a click that selects something returns.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> labels = labelsOf(opts);
    int64_t hit = (round == 0 && !searchedOnce ? firstRound : pickM)(labels);
    if (hit < 0 && !searchedOnce) {
      searchedOnce = true;
      // Both snapshots are taken before anything is typed, so that searched can tell new options
      // and new selections from old ones.
      const std::vector<std::string> before = labels;
      const std::vector<std::string> selBefore = selected(ctx, f, c.ID);
      (void)click(ctx, f.page, destOf(f), c.ID);
      cp->clear(ctx, c.ID);
      TRY(cp->insert(ctx, want));
      TRY(cp->press(ctx, "Enter"));
      searchOutcome s = searched(ctx, f, c.ID, 4 * base::Second, before, selBefore);
      // Pressing Enter can select an entry by itself. If that entry fits it is the answer; if not,
      // just the newly selected entries are removed again, so no wrong value stays in the form.
      if (!s.picked.empty()) {
        if (int64_t i = pickM(s.picked); i >= 0) return s.picked[static_cast<size_t>(i)];
        (void)f.page.CallFunction(ctx, wdRemoveSelectedScript(), {c.ID, s.picked});
        return base::Fail(base::Errorf("no option matches %q (the search selected %q, removed)", wanted, s.picked[0]));
      }
      opts = std::move(s.options);
      labels = labelsOf(opts);
      hit = pickM(labels);
    }
    if (hit < 0) return base::Fail(base::Errorf("no option matches %q", wanted));
    const shownOption o = opts[static_cast<size_t>(hit)];
    const std::vector<std::string> selBefore = selected(ctx, f, c.ID);
    // If an equal label was selected before the click, seeing it afterwards proves nothing, and
    // only a longer selection counts as success.
    const bool wasThere = chooseOption(o.Label, selBefore) >= 0;
    if (base::Status st = cp->click(ctx, o.ID); !st) {
      return base::Fail(base::Errorf("pick %q: %w", o.Label, st.error()));
    }
    // Waits up to three seconds for one of two signs: the selection shows the pick, or the options
    // change, which means that the click opened a nested level.
    const base::Time until = base::Now().Add(3 * base::Second);
    bool nested = false;
    while (base::Now() < until) {
      TRY(sleep(ctx, 150 * base::Millisecond));
      std::vector<std::string> now = selected(ctx, f, c.ID);
      if (now.size() > selBefore.size() || (!wasThere && chooseOption(o.Label, now) >= 0)) return o.Label;
      std::vector<shownOption> again = cp->options(ctx, c.ID, kPromptOption);
      if (!again.empty() && labelsOf(again) != labels) {
        opts = std::move(again);
        nested = true;
        break;
      }
    }
    if (!nested) return base::Fail(base::Errorf("selection %q did not stick", o.Label));
  }
  return base::Fail(base::Errorf("no option matches %q", wanted));
}

// Waits for the outcome of a search: either entries that became selected, or the options on show.
// Both are judged against the state the caller saved before typing.
wdWidgets::searchOutcome wdWidgets::searched(const base::Context& ctx, filler& f, const std::string& id,
                                             base::Duration timeout, const std::vector<std::string>& before,
                                             const std::vector<std::string>& selectedBefore) {
  std::shared_ptr<choicePage> cp = f.choicesOn();
  base::Time end = base::Now().Add(timeout);
  bool changed = false;
  std::vector<shownOption> opts;
  while (base::Now() < end) {
    std::vector<std::string> now = selected(ctx, f, id);
    std::vector<std::string> fresh;
    for (const std::string& s : now) {
      if (std::find(selectedBefore.begin(), selectedBefore.end(), s) == selectedBefore.end()) fresh.push_back(s);
    }
    opts = cp->options(ctx, id, kPromptOption);
    // A new selection ends the wait at once and goes before any options.
    if (!fresh.empty()) return {opts, fresh};
    if (!changed && !opts.empty() && labelsOf(opts) != before) {
      changed = true;
      // The first change may be only part of the results, so 600 ms more are allowed from that
      // moment. This can shorten or extend the wait: with a limit of 4 s, a change at 1 s ends it
      // near 1.6 s, and one at 3.8 s near 4.4 s.
      end = base::Now().Add(600 * base::Millisecond);
    }
    if (!sleep(ctx, 150 * base::Millisecond)) break;
  }
  // Reads the options once more to return the latest list. If nothing ever changed, these are
  // still the options from before the search.
  return {cp->options(ctx, id, kPromptOption), {}};
}

// Takes a date from the known value, then from an answer it asks for, and types it. A signing date
// outside of f.cur is always today.
FieldResult wdWidgets::fillDate(const base::Context& ctx, filler& f, std::string_view in, const control& c,
                                FieldResult field) {
  sourced v;
  if (nameTail(c.Name) == "dateSignedOn" && !f.cur) {
    v = {"today", std::string(SourceProfile)};
  } else {
    v = f.want(in, field.Label, c);
  }
  const base::Time now = f.clock->Now();
  std::optional<wdDate> d = v.empty() ? std::nullopt : parseDate(v.value, now);
  // Reached both without a value and with one that cannot be read as a date, so unreadable text
  // still gets a second chance through the answer.
  if (!d) {
    std::string answer = f.ask(ctx, in, field, {}, c);
    if (!answer.empty()) {
      d = parseDate(answer, now);
      // An answer that is not a date is reported as an error, while no answer at all leaves the
      // field merely unanswered.
      if (!d) return skipped(field, base::Sprintf("answer %q is not a date", answer));
      v = {answer, std::string(SourceLLM)};
    }
  }
  if (!d) return unanswered(field);
  base::Result<std::string> shown = typeDate(ctx, f, c.ID, *d);
  if (!shown) return skipped(field, shown.error().Message());
  settle(ctx, 3 * base::Second);
  // Keeps the parsed date together with the control's id; a failed entry returns earlier and is
  // not recorded.
  r_.dates.push_back({c.ID, field.Label, *d});
  field.Value = *shown;
  field.Source = v.source;
  return field;
}

// Any failure gives an empty list, which the callers turn into "date sections not found".
std::vector<wdDatePart> wdWidgets::dateParts(const base::Context& ctx, filler& f, const std::string& id) {
  std::vector<wdDatePart> out;
  base::Result<base::json::Value> v = f.page.CallFunction(ctx, wdDatePartsScript(), {id});
  if (!v || !v->is_array() || !base::json::Unmarshal(v->dump(), out)) return {};
  return out;
}

namespace {

// Compares numbers and not text, so a section showing "5" holds a wanted "05". A blank section or
// a wanted 0 never counts as held, while a part that sectionValue does not know always does.
bool holds(const wdDatePart& p, const wdDate& d) {
  const std::string want = sectionValue(d, p.Part);
  if (want.empty()) return true;
  return !p.Value.empty() && atoi(p.Value) == atoi(want) && atoi(want) != 0;
}

// Built from the wanted date in the order of the page's sections, not from what the page shows.
// For March 2024 without a day, sections Month, Day, Year give "03/01/2024", and Month, Year give
// "03/2024".
std::string shownText(const std::vector<wdDatePart>& parts, const wdDate& d) {
  std::string out;
  for (const wdDatePart& p : parts) {
    const std::string v = sectionValue(d, p.Part);
    if (v.empty()) continue;
    out += (out.empty() ? "" : "/") + v;
  }
  return out;
}

}  // namespace

// Clicks and fills each section on its own, then checks them all. With checkOnly it types nothing
// and just reports whether the page holds the date.
base::Result<std::string> wdWidgets::typeDateOnce(const base::Context& ctx, filler& f, const std::string& id,
                                                  const wdDate& d, bool checkOnly) {
  std::vector<wdDatePart> parts = dateParts(ctx, f, id);
  if (parts.empty()) return base::Fail(base::Error::New("date sections not found"));
  if (!checkOnly) {
    std::shared_ptr<choicePage> cp = f.choicesOn();
    for (const wdDatePart& p : parts) {
      const std::string want = sectionValue(d, p.Part);
      // Sections that already show the right number are left alone, so a later attempt only
      // repairs what is missing.
      if (want.empty() || holds(p, d)) continue;
      TRY_ASSIGN(element e, el(ctx, f.page, destOf(f), p.ID));
      scrollTo(ctx, e);
      TRY(clickEl(ctx, e));
      cp->clear(ctx, p.ID);
      // Types one character at a time with a random pause, so the section handles each digit as a
      // separate input.
      for (char ch : want) {
        TRY(cp->insert(ctx, std::string(1, ch)));
        TRY(sleepRand(ctx, f.KeyMin, f.KeyMax));
      }
    }
    // The values read earlier are from before the typing and would make the check below fail.
    parts = dateParts(ctx, f, id);
  }
  for (const wdDatePart& p : parts) {
    if (!holds(p, d)) return base::Fail(base::Errorf("date %s did not stick (shows %q)", p.Part, p.Value));
  }
  return shownText(parts, d);
}

// The other way to enter a date: clicks only the first section and types all digits in one go,
// counting on the widget to move on to the next section by itself. It clears nothing and checks
// nothing; typeDate does the checking.
base::Result<std::string> wdWidgets::typeDateRun(const base::Context& ctx, filler& f, const std::string& id,
                                                 const wdDate& d) {
  std::vector<wdDatePart> parts = dateParts(ctx, f, id);
  if (parts.empty()) return base::Fail(base::Error::New("date sections not found"));
  TRY_ASSIGN(element e, el(ctx, f.page, destOf(f), parts[0].ID));
  scrollTo(ctx, e);
  TRY(clickEl(ctx, e));
  std::shared_ptr<choicePage> cp = f.choicesOn();
  for (const wdDatePart& p : parts) {
    for (char ch : sectionValue(d, p.Part)) {
      TRY(cp->insert(ctx, std::string(1, ch)));
      TRY(sleep(ctx, 80 * base::Millisecond));
    }
  }
  return shownText(parts, d);
}

// Alternates the two ways of typing: attempts 0 and 2 go section by section, attempt 1 types in
// one run. Success depends only on the later check, never on the typing call alone.
base::Result<std::string> wdWidgets::typeDate(const base::Context& ctx, filler& f, const std::string& id,
                                              const wdDate& d) {
  settle(ctx, 2 * base::Second);
  base::Error last = base::Error::New("date sections not found");
  for (int attempt = 0; attempt < 3; ++attempt) {
    base::Result<std::string> typed =
        attempt == 1 ? typeDateRun(ctx, f, id, d) : typeDateOnce(ctx, f, id, d, false);
    if (!typed) {
      last = typed.error();
      // With the context over there is no point in another attempt, so the typing error is
      // returned directly; otherwise the loop goes on.
      if (!ctx.Err()) return typed;
      continue;
    }
    (void)f.page.CallFunction(ctx, wdBlurScript());
    // Leaves the widget time to react after the blur script, so that the check reads what remained
    // in the sections and not what was just typed.
    TRY(sleep(ctx, 700 * base::Millisecond));
    base::Result<std::string> check = typeDateOnce(ctx, f, id, d, true);
    if (check) return check;
    last = check.error();
  }
  // Reports the error of the last attempt, whether it came from typing or from the check.
  return base::Fail(last);
}

void wdWidgets::settle(const base::Context& ctx, base::Duration timeout) { r_.settle(ctx, timeout); }

}  // namespace kestrova::apply
