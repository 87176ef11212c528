#include "apply/step/suggestions.h"

#include <vector>

#include "apply/answers/options.h"
#include "apply/fields/value.h"
#include "apply/step/combo_field.h"

namespace kestrova::apply {
namespace {

constexpr base::Duration kSpellingWait = 2500 * base::Millisecond;

}  // namespace

FieldResult pickSuggestion(const base::Context& ctx, fieldPage& typing, choicePage& list, std::string_view in,
                           const control& c, const std::string& selector, std::string_view value,
                           std::string_view typed, shownAs check, FieldResult field, base::Duration wait,
                           bool planned) {
  const controlRef box{.ID = c.ID, .Kind = c.Kind, .Type = c.Type, .Value = c.Value};
  std::vector<shownOption> opts = waitOptions(ctx, list, c.ID, selector, wait);
  const bool listed = !opts.empty();
  if (planned) {
    // A confirmed plan's value is the suggestion the review showed, by its
    // label, or the text as typed when the list shows no such one.
    const int64_t at = exactOption(value, labelsOf(opts));
    if (at >= 0) {
      base::Status clicked = list.click(ctx, opts[at].ID);
      if (clicked) {
        field.Value = opts[at].Label;
        return field;
      }
      field.Err = "pick suggestion: " + clicked.error().Message();
    }
    return field;
  }
  int64_t idx = chooseOption(value, labelsOf(opts));
  if (idx < 0 && !listed) {
    // Some lists know a country under one spelling only.
    bool tried = false;
    for (const std::string& spelling : countryTerms(value)) {
      tried = true;
      if (!typing.typeText(ctx, box, spelling, false, shownAs::text, spelling)) break;
      opts = waitOptions(ctx, list, c.ID, selector, kSpellingWait);
      idx = chooseOption(value, labelsOf(opts));
      if (idx >= 0) break;
    }
    if (tried && idx < 0) {
      // The box keeps the value as it was meant; a failure here leaves the
      // spelling typed, which the review flag below covers.
      (void)typing.typeText(ctx, box, typed, false, check, value);
    }
  }
  if (idx < 0 && listed) {
    const std::vector<std::string> labels = labelsOf(opts);
    if (in == "location" || in == "city") {
      idx = placeSuggestion(value, labels);
    } else if (!otherCountryFirst(labels[0], value)) {
      idx = 0;
    }
  }
  if (idx >= 0 && idx < static_cast<int64_t>(opts.size())) {
    const shownOption& pick = opts[idx];
    base::Status clicked = list.click(ctx, pick.ID);
    if (clicked) {
      field.Value = pick.Label;
      return field;
    }
    field.Err = "pick suggestion: " + clicked.error().Message();
  }
  field.NeedsReview = true;
  return field;
}

}  // namespace kestrova::apply
