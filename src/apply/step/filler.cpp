/*
 * Fills one step of a form: it lists the page's controls, works out what they ask for, writes
 * answers into them and keeps a result per field. fillStep drives up to three passes of listing
 * and filling, and sends a control through fillControl, fill and store in that order. Results pile
 * up in out across steps, while maps such as idAt and stepOf tie a result's index to its control
 * and step. Helpers lean on state set just before them: fillStep sets surname, roles and ordinals,
 * and fillControl sets at and place. When app.PlanOnly is set, values come from the confirmed
 * drafts and a mismatch with the form fails the step.
 */
#include "apply/step/filler.h"

#include <algorithm>
#include <utility>

#include "base/json.h"

#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "apply/answers/scopes.h"
#include "apply/fields/dates.h"
#include "apply/fields/period.h"
#include "apply/fields/text_field.h"
#include "apply/guard/outline.h"
#include "apply/page/element.h"
#include "apply/page/pointer.h"
#include "apply/page/run_context.h"
#include "apply/step/batch.h"
#include "apply/step/choice_field.h"
#include "apply/step/drafts.h"
#include "apply/step/file_field.h"
#include "apply/step/formmap.h"
#include "apply/step/suggestions.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// The label texts a control is classified by, in order of preference.
std::vector<std::string> classifyTexts(const control& c) {
  return {c.Label, c.Placeholder, humanize(c.Name), std::string(autocompleteLabel(c.Autocomplete))};
}

// Value here is what the control held when it was listed, not what the page shows now; callers
// that need the live text go through pageOps->read.
controlRef refOf(const control& c) { return {.ID = c.ID, .Kind = c.Kind, .Type = c.Type, .Value = c.Value}; }

// The first n runes of a text.
std::string firstRunes(std::string_view text, size_t n) {
  // i counts bytes and k counts runes, so the cut falls between characters: one rune of "éa" is
  // two bytes. A shorter text comes back whole.
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) {
    base::DecodedRune d = base::DecodeRune(text, i);
    i += d.size;
  }
  return std::string(text.substr(0, i));
}

// Leaves Err alone, so a message the caller set survives. It asks for review even when the control
// is optional, unlike the empty-answer branch of fillText, which adds the flag for required
// fields.
void skip(FieldResult& f) {
  f.Value.clear();
  f.Source = SourceSkipped;
  f.NeedsReview = true;
}

// Sources that clear an earlier review flag in review(); SourceLLM and SourceSite are not among
// them.
bool namedSource(std::string_view source) {
  return source == SourceProfile || source == SourceAnswerBank || source == SourceDefault || source == SourceDraft;
}

}  // namespace

// The zero byte keeps the two parts apart: without it, type "ab" with label "c" and type "a" with
// label "bc" would share a key.
std::string replayKey(std::string_view field_type, std::string_view label) {
  std::string key(field_type);
  key.push_back('\0');
  key.append(label);
  return key;
}

// Sorts reviewed results into two groups and drops the rest. Results with the same type and label
// queue up in review order, so takeReplay can hand them back to like-named fields in that order.
replayOf newReplay(std::span<const FieldResult> reviewed) {
  replayOf r;
  for (const FieldResult& f : reviewed) {
    std::string key = replayKey(f.FieldType, f.Label);
    // Tested before the source, so an AI answer that still needed review or failed is flagged
    // rather than replayed.
    if (f.NeedsReview || !f.Err.empty()) {
      r.flagged.insert(std::move(key));
    } else if (f.Source == SourceLLM && !base::TrimSpace(f.Value).empty()) {
      r.replay[key].push_back(f);
    }
  }
  return r;
}

// Falls back from label to placeholder to the control's name, and takes the name only when
// letters() gives more than 1. The result may be empty, and redrawn and numberControls both pass
// over such controls.
std::string fieldLabel(const control& c) {
  std::string l = cleanLabel(c.Label);
  if (l.empty()) l = cleanLabel(c.Placeholder);
  if (l.empty()) {
    std::string named = cleanLabel(humanize(c.Name));
    if (letters(named) > 1) l = std::move(named);
  }
  return l;
}

// Compares the whole normalized text, so "Full name" does not count. The placeholder is looked at
// only when the label is blank.
bool bareName(std::string_view label, std::string_view placeholder) {
  std::string_view first = base::TrimSpace(label).empty() ? placeholder : label;
  std::string n = normalize(first);
  return n == "name" || n == "nome";
}

// Lets describe read a bare "Name" box as the first name when the same listing also has a last
// name box.
bool hasSurname(std::span<const control> controls) {
  for (const control& c : controls) {
    if (classify(c.Kind, classifyTexts(c)) == "last_name") return true;
  }
  return false;
}

// Works on copies, adding the control ID and step kept in the side maps, so the filler's own
// results stay as they are. A required field with a blank value appears in both lists.
filledFields filler::result() const {
  filledFields r;
  r.Fields.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    FieldResult f = out[i];
    const int64_t index = static_cast<int64_t>(i);
    if (auto it = idAt.find(index); it != idAt.end()) f.Ref = it->second;
    if (auto it = stepOf.find(index); it != stepOf.end()) f.Step = it->second;
    // The copy into Unfilled has to come before f is moved into Fields.
    if (f.Required && base::TrimSpace(f.Value).empty()) r.Unfilled.push_back(f);
    r.Fields.push_back(std::move(f));
  }
  return r;
}

// Touches nothing on the page, but its answer depends on surname and roles. The same control can
// therefore get another intent once mapUnclear has filled roles.
std::pair<intent, FieldResult> filler::describe(const control& c) const {
  FieldResult r{.Label = fieldLabel(c), .FieldType = fieldTypeOf(c.Kind), .Required = c.Required};
  std::vector<std::string> texts = classifyTexts(c);
  if (c.Kind == "checkbox" && c.Options.size() == 1) {
    texts.push_back(c.Options[0].Label);
    texts.push_back(c.Label + " " + c.Options[0].Label);
  }
  intent in = classify(c.Kind, texts);
  if (in == "full_name" && surname && bareName(c.Label, c.Placeholder)) in = "first_name";
  // The mapped role is a fallback: it does not override an intent the classifier found.
  if (in.empty()) {
    if (auto it = roles.intents.find(c.ID); it != roles.intents.end()) in = it->second;
  }
  in = jobFieldIntent(in, r.Label, app.Job.Company);
  r.Intent = in;
  fieldContext fc = contextOf(in, r.Label, app.Job, app.Profile);
  r.Key = fc.Key;
  r.Country = fc.Country;
  r.Currency = fc.Currency;
  r.Company = fc.Company;
  if (c.Kind != "combobox") r.Options = optionLabels(c.Options);
  return {in, std::move(r)};
}

// Zero-based step number. The form's own step wins, so Step 3 gives 2; then the run's step; then
// the count of steps this filler has begun, held at 0 or above.
int64_t filler::page0(const base::Context& ctx) const {
  if (form.Step > 0) return form.Step - 1;
  if (const runStatePtr* st = ctx.Value(runKey); st && *st && (*st)->step > 0) return (*st)->step - 1;
  return std::max<int64_t>(pages - 1, 0);
}

// Finds a result of this step whose control has left the page and whose label and type match the
// new control. If fields a and b, both "Company", come back as c and d, c takes a's result; tag
// then points that result at c, which is present, so d moves on to b's.
std::optional<int64_t> filler::redrawn(const std::set<std::string, std::less<>>& present, const control& c) const {
  const std::string label = fieldLabel(c);
  if (label.empty()) return std::nullopt;
  const std::string type = fieldTypeOf(c.Kind);
  for (int64_t i = stepStart; i < static_cast<int64_t>(out.size()); ++i) {
    auto id = idAt.find(i);
    // A result whose control is still listed belongs to a live field, so two fields with one label
    // are not merged.
    if (id == idAt.end() || present.contains(id->second)) continue;
    if (out[i].Label == label && out[i].FieldType == type) return i;
  }
  return std::nullopt;
}

// Ties a result to its control in the lookup maps and in the run's placed record. It also runs for
// a redrawn control, where it replaces the old ID in idAt.
void filler::tag(const base::Context& ctx, int64_t index, const control& c) {
  if (index >= 0 && index < static_cast<int64_t>(out.size())) {
    auto o = ordinals.find(c.ID);
    out[index].Ordinal = o == ordinals.end() ? 0 : o->second;
    out[index].MaxLength = c.MaxLength;
  }
  idAt[index] = c.ID;
  stepOf[index] = page0(ctx);
  if (const runStatePtr* st = ctx.Value(runKey); st && *st && !c.ID.empty()) {
    const bool stored = index >= 0 && index < static_cast<int64_t>(out.size());
    (*st)->placed[c.ID] = {
        .Control = c, .Step = stepOf[index], .Ordinal = stored ? out[index].Ordinal : 0, .Document = document};
  }
  byEl[c.ID] = index;
  // Options point to the same result as their control, so a lookup by an option's element finds
  // the field.
  for (const option& o : c.Options) {
    if (!o.ID.empty()) byEl[o.ID] = index;
  }
}

// Overwrites the result of a redrawn field so that the field is not counted twice; otherwise
// appends. The result has to be in out before tag runs, because tag writes Ordinal and MaxLength
// into it.
int64_t filler::store(const base::Context& ctx, FieldResult r, std::optional<int64_t> earlier, const control& c) {
  int64_t index = 0;
  if (earlier && *earlier >= 0 && *earlier < static_cast<int64_t>(out.size())) {
    index = *earlier;
    out[index] = std::move(r);
  } else {
    index = static_cast<int64_t>(out.size());
    out.push_back(std::move(r));
  }
  tag(ctx, index, c);
  return index;
}

// Loads cur with the next reviewed answer for this type and label. The answer leaves the queue, so
// a second field with the same label gets the following one. The key is returned either way,
// because review needs it.
std::string filler::takeReplay(const FieldResult& described, const control& c) {
  std::string key = replayKey(described.FieldType, described.Label);
  // Cleared first, so an answer left from the previous field cannot reach this one.
  cur.reset();
  if (c.Kind == "file") return key;
  if (auto it = replay.find(key); it != replay.end() && !it->second.empty()) {
    cur = std::move(it->second.front());
    it->second.pop_front();
  }
  return key;
}

// Runs after the value is written. It also clears cur and fuzzy, which belong to a single field.
void filler::review(FieldResult& r, const control& c, const std::string& key) {
  cur.reset();
  const bool hasValue = !base::TrimSpace(r.Value).empty();
  if (fuzzy && hasValue && r.Source == SourceAnswerBank && c.Required &&
      !(openQuestion && openQuestion(r.Label, r.FieldType))) {
    r.NeedsReview = true;
  }
  fuzzy = false;
  // A field flagged in the earlier review stays flagged unless it now has a value from a named
  // source: a profile value passes this test, a fresh AI answer does not.
  if (flagged.contains(key) && (!hasValue || !namedSource(r.Source))) r.NeedsReview = true;
}

// Resolves a value, shapes it to the box, types it, and then deals with a suggestion list if the
// form declares one for this box. A typing failure ends as a skipped result with Err set.
FieldResult filler::fillText(const base::Context& ctx, std::string_view in, const control& c, FieldResult field) {
  sourced v = want(in, field.Label, c);
  // The AI is asked only when want finds nothing.
  if (v.empty()) {
    if (std::string a = ask(ctx, in, field, {}, c); !a.empty()) v = {std::move(a), std::string(SourceLLM)};
  }
  if (v.empty()) {
    field.Value.clear();
    field.Source = SourceSkipped;
    field.NeedsReview = field.NeedsReview || field.Required;
    return field;
  }
  std::string value = v.value;
  // The whole text when the box takes less of it: the review says it was cut.
  std::string whole;
  // A confirmed plan's value is typed as the review showed it, whole: a
  // box that holds less keeps less, and the read before the click says so.
  if (!app.PlanOnly) {
    if (in == "salary" && (c.Type == "number" || c.Type == "range" || numericOnly(field.Label))) {
      if (std::string bare = amountText(value); !bare.empty()) value = bare;
    }
    if (c.MaxLength > 0) {
      // When the text is cut, exchange leaves the short form in value and the original in whole,
      // which becomes FullValue. If nothing is cut, whole stays empty.
      std::string held = truncate(value, c.MaxLength);
      if (held != value) whole = std::exchange(value, std::move(held));
    }
  }
  if (!pageOps) {
    field.Err = "no page to fill";
    skip(field);
    return field;
  }
  const std::optional<autocomplete> list = autocompleteFor(ctx, c);
  shownAs check = in == "phone" ? shownAs::phone : in == "salary" ? shownAs::amount : shownAs::text;
  // For a phone, the typed text may differ from the answer; the result records value, not text.
  const std::string text = in == "phone" ? pageOps->phoneText(ctx, refOf(c), value, HomeCountry(app.Profile)) : value;
  if (base::Status typed = pageOps->typeText(ctx, refOf(c), text, !list, check, value); !typed) {
    field.Err = typed.error().Message();
    skip(field);
    return field;
  }
  field.Value = value;
  field.FullValue = std::move(whole);
  field.Source = v.source;
  // Must come before pickSuggestion, which takes field by move.
  if (in == "phone") noteEcho(ctx, in, c, field, text);
  if (!list) return field;
  return pickSuggestion(ctx, *pageOps, *choicesOn(), in, c, list->Options, value, text, check, std::move(field),
                        suggestionWait, app.PlanOnly);
}

// Reads the box back and remembers its text when the page merely reformatted the number, as when
// "5551234" shows as "555-1234". Otherwise it erases the record for this place, so an old echo
// does not outlive a new value.
void filler::noteEcho(const base::Context& ctx, std::string_view in, const control& c, const FieldResult& field,
                      std::string_view typed) {
  const runStatePtr* st = ctx.Value(runKey);
  if (st == nullptr || !*st || !pageOps) return;
  const echoPlace at{DraftKey(field.Label, field.FieldType, in), place->Step, place->Ordinal};
  const std::string shown(base::TrimSpace(pageOps->read(ctx, refOf(c))));
  // Only a box that formats what it was given counts: the same digits as
  // the text typed or the value it stands for, or an international
  // number's own without its country code (the digits after "+" up to the
  // first separator); nothing else dropped or added.
  auto sameNumber = [](std::string_view digits, std::string_view text) {
    // For "+44 20 7946 0000", all is "442079460000" and end stops at 3, so the country code is two
    // digits long. Dropping it leaves "2079460000", which matches a box showing "20 7946 0000".
    const std::string all = digitsOf(text);
    if (digits == all) return true;
    const std::string number(base::TrimSpace(text));
    if (!number.starts_with('+')) return false;
    size_t end = 1;
    while (end < number.size() && number[end] >= '0' && number[end] <= '9') ++end;
    // The country code can be told apart only when one to three digits follow the plus and a
    // separator comes next. A number written without separators must match in full.
    if (end == 1 || end > 4 || end == number.size()) return false;
    return all.substr(end - 1) == digits;
  };
  const std::string digits = digitsOf(shown);
  if (shown.empty() || shown == field.Value || digits.empty() ||
      (!sameNumber(digits, typed) && !sameNumber(digits, field.Value))) {
    (*st)->echoes.erase(at);
    return;
  }
  (*st)->echoes[at] = {.Typed = field.Value, .Shown = shown};
}

// Builds a new choice page on each call unless a caller supplied choiceOps.
std::shared_ptr<choicePage> filler::choicesOn() const {
  return choiceOps ? choiceOps : newChoicePage(page, destination, KeyMin, KeyMax);
}

// The first matching entry in the form's order wins, so overlapping selectors depend on that
// order.
std::optional<autocomplete> filler::autocompleteFor(const base::Context& ctx, const control& c) const {
  if (!pageOps) return std::nullopt;
  for (const autocomplete& a : form.Autocomplete) {
    if (pageOps->matches(ctx, refOf(c), a.Input)) return a;
  }
  return std::nullopt;
}

// Chooses a date from one of three routes: today for a signature, a start date for a notice
// period, or the parsed answer. Doubts gather in review and reach the result only once a date has
// been written.
FieldResult filler::fillDate(const base::Context& ctx, std::string_view in, const control& c, FieldResult field) {
  const dateFormatOf df = dateFormat(c);
  // The field's own layout decides how an ambiguous answer is read, and a guessed layout is enough
  // to ask for review.
  const bool day_first = dayFirst(df.layout);
  bool review = df.guessed;
  sourced v = want(in, field.Label, c);
  const base::Time now = clock->Now();
  std::optional<base::Time> date;
  std::string source = v.source;
  const signingOf signing = signingDate(c);
  // An answer the user reviewed or gave for this very field wins over
  // today's date.
  const bool given = v.source == SourceDraft || (cur && !base::TrimSpace(cur->Value).empty());
  auto notADate = [&](std::string_view answer) {
    field.Err = base::Sprintf("answer %q is not a date", firstRunes(base::TrimSpace(answer), 60));
  };
  if (signing.signing && !given) {
    date = todayOf(now);
    if (!signing.sure) review = true;
    source = SourceDefault;
    // Today's date comes from the clock, so the result drops its link to a stored answer.
    field.Intent.clear();
    field.Key.clear();
  } else if (in == "notice_period") {
    // The stored answer is turned into a date counted from now. If that fails the AI is asked, and
    // a date taken from its answer is always marked for review.
    if (startDateOf s = startDate(v.value, now, day_first); s.ok) {
      date = s.date;
      if (s.approximate) review = true;
    } else if (std::string a = ask(ctx, in, field, {}, c); !a.empty()) {
      if (startDateOf t = startDate(a, now, day_first); t.ok) {
        date = t.date;
        source = SourceLLM;
        review = true;
      } else {
        notADate(a);
      }
    }
  } else if (!v.empty()) {
    if (parsedDate p = parseAnyDate(v.value, day_first); p.ok) {
      date = p.date;
      // An answer with no day, or one whose day and month could trade places, is used but flagged.
      if (!p.dayGiven || p.swappable) review = true;
    } else {
      notADate(v.value);
    }
  }
  if (!date) {
    field.Value.clear();
    field.Source = SourceSkipped;
    // An answer that could not be read as a date needs review even on an optional field; an
    // optional field with no answer does not.
    field.NeedsReview = field.NeedsReview || !field.Err.empty() || field.Required;
    return field;
  }
  // Checked after the missing-date case, so a field with no answer is skipped without a complaint
  // about its format.
  if (df.layout.empty()) {
    field.Err = "the field does not say the date format it takes";
    skip(field);
    return field;
  }
  // If the control already shows this date, the page is not touched and its text is reported as it
  // stands.
  if (std::string listed = base::TrimSpace(c.Value); sameDate(listed, df.layout, *date)) {
    field.Value = listed;
  } else {
    base::Result<std::string> shown = pageOps ? pageOps->writeDate(ctx, refOf(c), df.layout, *date)
                                              : base::Result<std::string>(base::Fail(base::Error::New("no page to fill")));
    if (!shown) {
      field.Err = shown.error().Message();
      skip(field);
      return field;
    }
    field.Value = *shown;
  }
  field.Source = source;
  if (review) field.NeedsReview = true;
  return field;
}

// Uses the results gathered so far with at as the current position, so fillControl must set at
// first. Negative positions become 0 before the cast, which would otherwise turn them into huge
// sizes.
std::optional<std::string> filler::periodFor(std::string_view label) const {
  const periodPart part = periodPartOf(label);
  if (!part.ok) return std::nullopt;
  const periodScope scope{.profile = app.Profile,
                          .results = out,
                          .at = static_cast<size_t>(std::max<int64_t>(at, 0)),
                          .stepStart = static_cast<size_t>(std::max<int64_t>(stepStart, 0))};
  return periodValue(scope, label, part.end, part.month);
}

// Returns a fresh listing on each call, and the form's widgets may rewrite it before callers see
// it.
base::Result<std::vector<control>> filler::discover(const base::Context& ctx) {
  if (!pageOps) return base::Fail(base::Error::New("no page to fill"));
  TRY_ASSIGN(std::string list,
             pageOps->controls(ctx, {.Root = form.Root, .ChoiceButtons = form.ChoiceButtons, .Prepare = form.Prepare}));
  std::vector<control> cs;
  if (base::Status st = base::json::Unmarshal(list, cs); !st) {
    return base::Fail(base::Errorf("apply: decode fields: %w", st.error()));
  }
  if (form.Widgets) cs = form.Widgets->controls(*this, std::move(cs));
  return cs;
}

// Waits until three listings agree on a nonzero number of controls, or time runs out. Counts of 0,
// 4, 6, 6, 6 take same through 0, 1, 1, 2, 3 and end the wait. A page with no controls uses the
// full wait, and running out of time is not an error.
void filler::settle(const base::Context& ctx, base::Duration wait) {
  const base::Time until = base::Now().Add(wait);
  size_t last = 0;
  int same = 0;
  while (ctx.Err() && base::Now().Before(until)) {  // Err() is Ok while the run lives
    if (base::Result<std::vector<control>> cs = discover(ctx); cs) {
      // A failed listing neither counts nor breaks the run of equal counts.
      if (cs->empty() || cs->size() != last) {
        same = cs->empty() ? 0 : 1;
      } else {
        ++same;
      }
      last = cs->size();
      if (same >= 3) return;
    }
    if (!base::SleepFor(ctx, settlePoll)) return;
  }
}

// Repeats because filling a field can add or redraw others; a pass that finds nothing new ends the
// loop early. On failure the results stored so far remain in out.
base::Status filler::fillStep(const base::Context& ctx) {
  constexpr base::Duration kFirstSettle = 8 * base::Second;
  constexpr base::Duration kLaterSettle = 2 * base::Second;
  if (const runStatePtr* st = ctx.Value(runKey); st && *st) (*st)->form = std::make_shared<const formSpec>(form);
  done.clear();
  ordinals.clear();
  unlisted.clear();
  roles = {};
  periodMismatch.clear();
  // Results before this index belong to earlier steps, so redrawn does not reuse them.
  stepStart = static_cast<int64_t>(out.size());
  // Raised before anything is filled, since page0 and the progress reports use pages - 1 as the
  // current step.
  ++pages;
  document = documentOf(ctx, page);
  settle(ctx, settleFor > base::Duration{} ? settleFor : kFirstSettle);
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) settle(ctx, kLaterSettle);
    TRY_ASSIGN(std::vector<control> cs, discover(ctx));
    // Set before mapUnclear and numberControls, which both reach it through describe.
    surname = hasSurname(cs);
    salaryControl.reset();
    for (const control& c : cs) {
      // A control that picks the pay period can classify as salary too, so it is passed over in
      // the search for the amount.
      if (classify(c.Kind, classifyTexts(c)) != "salary" || payPeriodChoice(c)) continue;
      salaryControl = c;
      break;
    }
    // Mapping happens on the first pass only, and it precedes numbering because the intent is part
    // of the draft key.
    if (pass == 0) mapUnclear(ctx, cs);
    numberControls(cs);
    std::set<std::string, std::less<>> present;
    for (const control& c : cs) present.insert(c.ID);
    // These point into cs, so they hold for this pass only.
    std::vector<const control*> files, rest;
    for (const control& c : cs) {
      if (done.contains(c.ID)) continue;
      (c.Kind == "file" ? files : rest).push_back(&c);
    }
    if (files.empty() && rest.empty()) break;
    beginPass(ctx, files.size() + rest.size());
    // Files go first, so the AfterFiles hook has run before other fields are written.
    for (const control* c : files) doControl(ctx, present, *c);
    afterFiles(ctx, files.size());
    prefetch(*this, ctx, rest);
    for (const control* c : rest) doControl(ctx, present, *c);
    // A run that ends makes fillControl return quietly; this is where the caller learns of it.
    TRY(ctx.Err());
  }
  // A plan that does not list a control of the form is not the form the
  // user confirmed: nothing of this step goes further.
  if (!unlisted.empty()) return base::Fail(formDiffers(unlisted));
  return base::Ok();
}

// Numbers like fields in page order, counting those already filled, so a later pass does not
// restart at the new ones. Two "Company" boxes get ordinals 0 and 1 and become entries 0 and 1; a
// single one gets ordinal 0 and no entry.
void filler::numberControls(std::span<const control> cs) {
  std::map<std::string, int64_t, std::less<>> seen;
  std::map<std::string, std::string, std::less<>> entryKey;
  entries.clear();
  for (const control& c : cs) {
    auto [in, r] = describe(c);
    if (r.Label.empty()) continue;
    const std::string key = DraftKey(r.Label, r.FieldType, in);
    ordinals[c.ID] = seen[key]++;
    if (entryIntent(in)) entryKey[c.ID] = key;
  }
  // Two or more companies or titles of one label make a repeated section:
  // each is the entry of its ordinal.
  for (const auto& [id, key] : entryKey) {
    if (seen[key] >= 2) entries[id] = static_cast<size_t>(ordinals[id]);
  }
}

// No value means the field is not part of a repeated section, which differs from being entry 0.
std::optional<size_t> filler::entryFor(std::string_view in, const control& c) const {
  if (!entryIntent(in)) return std::nullopt;
  auto n = entries.find(c.ID);
  if (n == entries.end()) return std::nullopt;
  return n->second;
}

// Sends unclear controls, and any buttons the caller needs, to mapStep in one call. fillStep
// empties roles beforehand, so own holds just the controls that have an intent without the
// mapping.
void filler::mapUnclear(const base::Context& ctx, std::span<const control> cs) {
  std::set<std::string, std::less<>> own;
  std::vector<std::string> ask;
  for (const control& c : cs) {
    intent in = describe(c).first;
    if (!in.empty()) own.insert(c.ID);
    if (unclear(in, c)) ask.push_back(c.ID);
  }
  std::vector<pageControl> buttons = needControls ? needControls() : std::vector<pageControl>{};
  // With nothing unclear and no buttons wanted, no mapping call is made.
  if (ask.empty() && buttons.empty()) return;
  roles = mapStep(ctx, page, "", cs, ask, buttons);
  std::vector<std::string> lines;
  for (const control& c : cs) {
    if (own.contains(c.ID)) continue;
    auto it = roles.intents.find(c.ID);
    if (it == roles.intents.end()) continue;
    const std::string& label = base::TrimSpace(c.Label).empty() ? c.Placeholder : c.Label;
    lines.push_back(base::Sprintf("%s %q", it->second, base::TruncateRunes(base::TrimSpace(label), 60)));
  }
  const runStatePtr* st = ctx.Value(runKey);
  // A report is made only when the mapping supplied an intent that was lacking and the run uses an
  // adapter other than the generic one.
  if (lines.empty() || st == nullptr || !*st || (*st)->adapter == "generic") return;
  // An adapter whose labels the classifier no longer reads has drifted from
  // its site; the AI covered for it this time.
  std::vector<outlineButton> shown;
  for (const pageControl& b : buttons) shown.push_back({.Tag = b.Tag, .Text = b.Text, .InForm = b.InForm});
  broke(ctx, {.Host = pageHost(ctx, page),
              .Step = (*st)->step,
              .What = "field labels",
              .Tried = "the classifier",
              .Fallback = "AI mapping",
              .Outline = formOutline(cs, shown) + "mapped: " + base::Join(lines, "; ")});
}

void filler::beginPass(const base::Context& ctx, size_t controls) {
  // Counts finished and waiting controls together: with 5 done and 2 new, progress goes on from 5
  // of 7 instead of starting over.
  passTotal = static_cast<int64_t>(controls + done.size());
  fieldProgress(ctx, pages - 1, static_cast<int64_t>(done.size()), passTotal);
}

void filler::afterFiles(const base::Context& ctx, size_t files) {
  if (files > 0 && form.AfterFiles) form.AfterFiles(ctx, page);
}

void filler::doControl(const base::Context& ctx, const std::set<std::string, std::less<>>& present,
                       const control& c) {
  fillControl(ctx, present, c);
  fieldProgress(ctx, pages - 1, static_cast<int64_t>(done.size()), passTotal);
}

// Decides whether a control is filled, kept as the user left it, or matched to an earlier result.
// Nothing is recorded if the run has ended.
void filler::fillControl(const base::Context& ctx, const std::set<std::string, std::less<>>& present,
                         const control& c) {
  // Once set, interrupted is not cleared here, so later fields are also checked for changes the
  // user made.
  if (waitPaused && waitPaused(ctx)) interrupted = true;
  if (!ctx.Err()) return;
  if (done.contains(c.ID)) return;  // an earlier field's filler took it (the box of an Other option)
  // Marked before the attempt, so a control that fails is not tried again on the next pass.
  done.insert(c.ID);
  std::optional<int64_t> earlier = redrawn(present, c);
  // Both the page and the stored result must hold a value. If either is blank, the field is filled
  // again in the same slot.
  if (earlier && !base::TrimSpace(c.Value).empty() && !base::TrimSpace(out[*earlier].Value).empty()) {
    // The page drew the field again after it was filled: it is not filled twice.
    tag(ctx, *earlier, c);
    return;
  }
  at = earlier ? *earlier : static_cast<int64_t>(out.size());
  // A control with an empty label has no ordinal and gets -1 in place, while tag stores 0 for it.
  auto o = ordinals.find(c.ID);
  *place = {.Step = page0(ctx), .Ordinal = o == ordinals.end() ? -1 : o->second};
  labelPointer(ctx, fieldLabel(c));
  std::optional<FieldResult> kept = keepTyped(ctx, c);
  FieldResult r = kept ? std::move(*kept) : fill(ctx, c);
  labelPointer(ctx, "");
  const bool skipped = r.Source == SourceSkipped;
  store(ctx, std::move(r), earlier, c);
  // A skipped field brings no pause.
  if (!skipped) (void)sleepRand(ctx, FieldMin, FieldMax);  // a run that ends meanwhile stops at the next field
}

// After a pause, text that differs from the listing is taken as the user's and reported as
// SourceSite, so fill is not called. An emptied or unchanged box is filled as usual.
std::optional<FieldResult> filler::keepTyped(const base::Context& ctx, const control& c) {
  if (interrupted && (c.Kind == "radio" || c.Kind == "checkbox")) return keepTicked(ctx, c);
  if (!interrupted || (c.Kind != "text" && c.Kind != "textarea") || !pageOps) return std::nullopt;
  std::string now = base::TrimSpace(pageOps->read(ctx, refOf(c)));
  if (now.empty() || now == base::TrimSpace(c.Value)) return std::nullopt;
  FieldResult r = describe(c).second;
  r.Value = std::move(now);
  r.Source = SourceSite;
  return r;
}

// One option ticked since the listing is enough to keep the group, and the value names all ticked
// options: with A ticked before and B now, it is "A, B". Removing a tick alone does not count as a
// change.
std::optional<FieldResult> filler::keepTicked(const base::Context& ctx, const control& c) {
  std::shared_ptr<choicePage> ops = choicesOn();
  std::vector<std::string> ticked;
  bool changed = false;
  for (const option& o : c.Options) {
    if (o.ID.empty() || !ops->checked(ctx, o.ID)) continue;
    ticked.push_back(o.Label);
    if (!o.Checked) changed = true;
  }
  if (!changed) return std::nullopt;
  FieldResult r = describe(c).second;
  r.Value = base::Join(ticked, ", ");
  r.Source = SourceSite;
  return r;
}

// Settles early cases first: a value to keep, a plan's verdict, a draft left blank. Then the first
// filler that claims the control writes it, and review and keepHeld adjust the result last.
FieldResult filler::fill(const base::Context& ctx, const control& c) {
  auto [in, r] = describe(c);
  if (keeps(in, r.Label, c)) {
    r.Value = base::TrimSpace(c.Value);
    r.Source = SourceSite;
    return r;
  }
  const Draft* d = draftFor ? draftFor(r.Label, r.FieldType, in) : nullptr;
  if (app.PlanOnly && !r.Label.empty()) {
    if (d == nullptr) {
      // Nothing is typed where the confirmed review showed nothing. An
      // empty optional control nobody fills sends nothing unshown: only
      // one that holds a value, or that the form requires, is not the
      // review the user confirmed.
      const bool holds = !base::TrimSpace(c.Value).empty() ||
                         std::ranges::any_of(c.Options, [](const option& o) { return o.Checked; });
      if (!holds && !r.Required) {
        skip(r);
        return r;
      }
      // Filling goes on after a mismatch, so fillStep can report the whole list when its passes
      // are over.
      unlisted.push_back({.Label = r.Label,
                          .FieldType = r.FieldType,
                          .Intent = in,
                          .Step = place->Step,
                          .Ordinal = place->Ordinal,
                          .Have = base::TrimSpace(c.Value),
                          .Reason = "unlisted"});
      skip(r);
      return r;
    }
    // The confirmed plan itself showed this field empty, so it is skipped without asking for
    // another review.
    if (d->FileChoice.empty() && base::TrimSpace(d->Value).empty()) {
      r.Value.clear();
      r.Source = SourceSkipped;
      return r;
    }
  }
  if (d != nullptr && d->Blank) {
    r.Value.clear();
    r.Source = SourceSkipped;
    r.NeedsReview = r.NeedsReview || r.Required;
    return r;
  }
  // Must precede the fillers, since fillDate reads cur. The early returns above leave the replay
  // queue untouched.
  const std::string key = takeReplay(r, c);
  if (std::optional<FieldResult> period = fillPayPeriod(ctx, in, c, r)) {
    r = std::move(*period);
  } else if (std::optional<FieldResult> handled =
                 form.Widgets ? form.Widgets->fill(ctx, *this, in, c, r) : std::nullopt) {
    r = std::move(*handled);
  } else if (dateFormat(c).isDate) {
    // Tested before the text kinds, because a date field may itself be a text box.
    r = fillDate(ctx, in, c, std::move(r));
  } else if (c.Kind == "text" || c.Kind == "textarea") {
    r = fillText(ctx, in, c, std::move(r));
  } else if (otherKinds) {
    if (c.Kind == "file" && (in == "resume" || in == "cover_letter_file") && progress) progress("uploading", r.Label);
    r = otherKinds(ctx, *this, in, c, std::move(r));
  } else {
    r.Value.clear();
    r.Source = SourceSkipped;
    r.NeedsReview = r.NeedsReview || r.Required;
  }
  review(r, c, key);
  // A salary entered while the pay period is in doubt needs review. An error from the filler
  // itself is kept in preference to this message.
  if (r.Intent == "salary" && !periodMismatch.empty() && !base::TrimSpace(r.Value).empty()) {
    r.NeedsReview = true;
    if (r.Err.empty()) r.Err = periodMismatch;
  }
  // Runs after review, so it sees the final source and its own flag is not weighed again there.
  keepHeld(ctx, c, r);
  // The user confirmed this value; whether the form holds it is for the
  // read before the click to say, not for the rules of a fresh answer.
  if (app.PlanOnly && r.Err.empty() && r.Source == SourceDraft) r.NeedsReview = false;
  return r;
}

// A skipped field may still hold text that came with the page. Reporting it as SourceSite shows
// the user what the form contains instead of an empty answer.
void filler::keepHeld(const base::Context& ctx, const control& c, FieldResult& r) {
  if (r.Source != SourceSkipped || !base::TrimSpace(r.Value).empty() || c.Kind == "file") return;
  if (base::TrimSpace(c.Value).empty()) return;
  // Text boxes, selects and combo boxes are read again: a filler may have
  // cleared what the page showed. Ticked options are as they were listed,
  // since a skipped choice was not clicked.
  const bool readable = c.Kind == "text" || c.Kind == "textarea" || c.Kind == "select" || c.Kind == "combobox";
  std::string held(base::TrimSpace(readable && pageOps ? pageOps->read(ctx, refOf(c)) : c.Value));
  // The filler emptied the box before giving up, so the result stays skipped.
  if (held.empty()) return;
  r.Value = std::move(held);
  r.Source = SourceSite;
  r.NeedsReview = true;
  if (r.Err.empty()) {
    r.Err = i18n::Sprintf("the page already held this value; it is not from your profile",
                          "a página já trazia este valor; ele não vem do seu perfil");
  }
}

// Builds a filler from the context, form and applicant. Pace and destination are read before
// newFieldPage because they are passed to it.
filler newFiller(const base::Context& ctx, const cdp::Page& page, Answerer* ans, bool submit,
                 const formSpec& form, const Applicant& app) {
  filler f;
  if (const apply::Pace* p = ctx.Value(paceKey)) {
    f.KeyMin = p->KeyMin;
    f.KeyMax = p->KeyMax;
    f.FieldMin = p->FieldMin;
    f.FieldMax = p->FieldMax;
  }
  // A zero or negative interval is ignored, which keeps settle from polling without a pause.
  if (const base::Duration* d = ctx.Value(settlePollKey); d != nullptr && *d > base::Duration(0)) f.settlePoll = *d;
  f.waitPaused = waitWhilePaused;
  // The filler belongs to the run whose context made it: its stages go to
  // that run's progress hook.
  f.progress = [ctx](std::string_view stage, std::string_view detail) {
    apply::progress(ctx, std::string(stage), std::string(detail));
  };
  // A confirmed plan decides every value: nothing is resolved again from
  // the profile, the answers or the AI.
  if (app.PlanOnly) {
    // Only the job is passed on, so the resolver has no profile or stored answers to draw from.
    Applicant bare;
    bare.Job = app.Job;
    f.res = newResolver(std::move(bare));
  } else {
    f.res = newResolver(app);
  }
  // The AI and the keeping of prefilled values are both switched off for a confirmed plan, which
  // leaves the drafts to decide.
  f.ans = app.PlanOnly ? nullptr : ans;
  f.keepFilled = form.KeepFilled && !app.PlanOnly;
  f.page = page;
  f.form = form;
  f.settleFor = form.Settle;
  f.app = app;
  if (const runStatePtr* st = ctx.Value(runKey); st && *st) f.destination = (*st)->destination;
  f.pageOps = newFieldPage(page, f.destination, f.KeyMin, f.KeyMax);
  // Earlier answers are replayed only on a submitting run that follows a review; a plan carries
  // its values as drafts instead.
  if (submit && !app.Reviewed.empty() && !app.PlanOnly) {
    replayOf r = newReplay(app.Reviewed);
    f.replay = std::move(r.replay);
    f.flagged = std::move(r.flagged);
  }
  useDrafts(f);
  f.openQuestion = apply::openQuestion;
  // Choices and combo boxes, then file fields; a caller may set its own.
  f.otherKinds = choiceKinds(fillFile);
  return f;
}

// Returns the results even when the step fails, so the caller can show what was filled before the
// error.
std::pair<filledFields, base::Status> fillForm(const base::Context& ctx, const cdp::Page& page, Answerer* ans,
                                               bool submit, const formSpec& form, const Applicant& app) {
  filler f = newFiller(ctx, page, ans, submit, form, app);
  base::Status st = f.fillStep(ctx);
  return {f.result(), std::move(st)};
}

}  // namespace kestrova::apply
