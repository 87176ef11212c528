#pragma once
// Value choice for one form field: which value the applicant's data gives a
// field and from where (`want`), whether a value the page already shows
// stays (`keeps`), and, when the data gives nothing, the question put to the
// AI answerer (`ask`) and what a failed answer leaves on the field.
//
// The order of sources is: the user's reviewed draft, a reviewed answer
// replayed by a submit, the profile's role for an entry of a repeated
// work-experience section, an exact saved answer, the period of a profile entry,
// the resolver (salary with its currency guard), the declining default of a
// sensitive choice, and a loose saved answer. Questions about the
// applicant's right to work never take a saved answer by wording, since the
// right answer depends on the country of the job.
//
// A valueChooser belongs to one filler and is used by one thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "apply/answers/records.h"
#include "apply/answers/resolver.h"
#include "apply/fields/answerer.h"
#include "base/context.h"
#include "base/errors.h"

namespace kestrova::apply {

inline constexpr std::string_view SourceDraft = "draft";
inline constexpr std::string_view SourceLLM = "llm";
inline constexpr std::string_view SourceSite = "site";
inline constexpr std::string_view SourceSkipped = "skipped";

// At most this many choices are reported for a field or put to the AI.
inline constexpr size_t kMaxOptions = 200;

// An answer fetched ahead for a control, with the question it answered.
struct prefetched {
  std::string Answer;
  bool NeedsReview = false;
  bool Answered = false;
  apply::Question Question;
};

// The field type a control kind reports: "file"; "radio" for radios and
// button groups; "select" for selects and combo boxes; "checkbox",
// "textarea"; "text" for everything else.
std::string fieldTypeOf(std::string_view kind);

// The choice labels a field reports: the first kMaxOptions options, each
// trimmed, without empty labels or repeats, in page order.
std::vector<std::string> optionLabels(std::span<const option> options);

// The option a confirmed plan names: the first whose label is the value,
// runs of blanks aside; -1 for none. Under a plan nothing else picks an
// option, so a "C" never stands in for the "C++" the review showed.
int64_t exactOption(std::string_view value, std::span<const std::string> labels);
// The options a confirmed plan names for a control that keeps several: the
// value is their labels joined by ", " in page order, as the fill reports
// them (each label whole, runs of blanks aside). Empty when it is no such
// join.
std::vector<int64_t> exactOptions(std::string_view value, std::span<const std::string> labels);

// Whether a wanted value that matched no option of the control should make
// the field need review: always when the field carries an error; else when
// the value is non-empty and the control is required, or the control is not
// a checkbox and the value neither says no nor declines. A "No" for an
// optional checkbox, or a declining answer to an optional question, leaves
// the field blank without troubling the user.
bool unmatched(std::string_view wanted, const control& c, const FieldResult& field);

// Whether a field takes only a number: any control but a text box or text
// area, an input of type "number", or a label that asks for digits only.
bool takesNumberOnly(const control& c, std::string_view label);

// Whether the intent's value rule lets the AI answer it.
bool mayAskAI(std::string_view in);

// Whether a field of the intent is one of an entry of a repeated
// work-experience section when a step asks for it more than once: a
// company or a title.
bool entryIntent(std::string_view in);

// Whether a field is an open question about the job's company ("Why do
// you want to work here?", "... at Harbor Analytics?"): what the user wrote
// for one employer answers it only for that employer.
bool companyOpenQuestion(std::string_view in, std::string_view label, std::string_view field_type,
                         std::string_view company);

struct valueChooser {
  valueChooser() = default;
  valueChooser(const valueChooser&) = default;
  valueChooser(valueChooser&&) = default;
  valueChooser& operator=(const valueChooser&) = default;
  valueChooser& operator=(valueChooser&&) = default;
  virtual ~valueChooser() = default;

  // The answer resolver made from the run's applicant.
  resolver res;
  // The reviewed answer taken for the field being filled, if any.
  std::optional<FieldResult> cur;
  // The value chosen for the field being filled came from a loose bank match.
  bool fuzzy = false;
  // Answers fetched ahead, by control id; each is used at most once.
  std::map<std::string, prefetched, std::less<>> pre;
  // The AI answerer; may be absent.
  Answerer* ans = nullptr;
  // The user's reviewed draft for a field (label, field type, intent); null
  // when there is none. Absent: no drafts.
  std::function<const Draft*(std::string_view label, std::string_view field_type, std::string_view in)> draftFor;
  // The value of a label that names the month or year of a period's start
  // or end: nullopt when the label names no period part; else the value the
  // profile entry before it gives ("" when none fits). Absent: no label
  // names a period part.
  std::function<std::optional<std::string>(std::string_view label)> periodOf;
  // Reports a stage of the run with a detail ("answering", the label).
  // Absent: the run's own progress hook hears it.
  std::function<void(std::string_view stage, std::string_view detail)> progress;
  // A prefilled control keeps its value unless a better answer exists.
  bool keepFilled = false;

  // The value the applicant's data gives the field, and its source; an
  // empty value when nothing fits.
  sourced want(std::string_view in, std::string_view label, const control& c);

  // Whether the control keeps the value it showed when listed.
  bool keeps(std::string_view in, std::string_view label, const control& c);

  // The AI's answer for the field, trimmed; "" for none. May set
  // NeedsReview, and on a failure Err, of `field`.
  std::string ask(const base::Context& ctx, std::string_view in, FieldResult& field,
                  std::span<const std::string> options, const control& c);

  // Reports a stage through `progress`, else through the run's hook.
  void report(const base::Context& ctx, std::string_view stage, std::string_view detail) const;

  // The value of a label that names the month or year of a period's start
  // or end, as `periodOf` gives it. A filler gives it itself, from the
  // fields it filled before and the applicant's profile, so that every run
  // answers period fields however it was made.
  virtual std::optional<std::string> periodFor(std::string_view label) const;

  // Which entry of a repeated section (the form's work experience) a
  // control is a field of, from 0 in the form's order: a company or a
  // title on a step that asks for several of one label (`entryIntent`),
  // the entry of its ordinal among them. The n-th entry takes the n-th
  // role of the profile's list, never the current one again, and an entry
  // past the profile's list takes nothing, asked of no one. Nullopt for a
  // control of no repeated entry. A filler gives it itself from the step's
  // controls.
  virtual std::optional<size_t> entryFor(std::string_view in, const control& c) const;

 private:
  bool namesPeriod(std::string_view label) const;
};

}  // namespace kestrova::apply
