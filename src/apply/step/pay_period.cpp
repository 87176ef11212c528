// The pay period beside a salary: forms that take an amount often ask in a
// choice beside it whether the amount is per hour, month or year, and a
// choice left at the site's first option ("Hourly") would send a yearly
// figure as an hourly rate.
#include <set>

#include "apply/answers/intents.h"
#include "apply/answers/money.h"
#include "apply/step/choice_field.h"
#include "apply/step/filler.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

// The interval as the reason names it.
std::string_view intervalWord(std::string_view interval) {
  if (interval == "hour") return i18n::T("hourly", "por hora");
  if (interval == "day") return i18n::T("daily", "diário");
  if (interval == "week") return i18n::T("weekly", "semanal");
  if (interval == "month") return i18n::T("monthly", "mensal");
  return i18n::T("yearly", "anual");
}

// The currency a salary amount without one of its own is in: the one its
// field asks in and the profile's, when those that are known agree. A bare
// "165000" typed in a field of a posting in euros, for a profile in reais,
// may be either's: no currency then.
std::string bareAmountCurrency(std::string_view field, std::string_view profile) {
  const std::string f = base::ToUpper(base::TrimSpace(field));
  const std::string p = base::ToUpper(base::TrimSpace(profile));
  if (f.empty()) return p;
  if (p.empty() || p == f) return f;
  return "";
}

}  // namespace

bool payPeriodChoice(const control& c) {
  if (c.Kind != "select" && c.Kind != "radio" && c.Kind != "buttons") return false;
  std::set<std::string> named;
  int unnamed = 0;
  for (const option& o : c.Options) {
    if (base::TrimSpace(o.Label).empty()) continue;
    if (std::string i = payInterval(o.Label); !i.empty()) {
      named.insert(std::move(i));
    } else {
      ++unnamed;
    }
  }
  return named.size() >= 2 && unnamed <= 1;
}

std::optional<FieldResult> filler::fillPayPeriod(const base::Context& ctx, std::string_view in, const control& c,
                                                 const FieldResult& described) {
  if ((!in.empty() && in != "salary") || !payPeriodChoice(c)) return std::nullopt;
  // A period the user reviewed, or one a submit replays, is theirs.
  if (cur && !base::TrimSpace(cur->Value).empty()) return std::nullopt;
  if (draftFor) {
    const Draft* d = draftFor(described.Label, described.FieldType, in);
    if (d != nullptr && !base::TrimSpace(d->Value).empty()) return std::nullopt;
  }
  // The step's salary: the one filled before the period, else what the
  // salary field still to come will be given.
  std::optional<int64_t> filled;
  sourced salary;
  std::string fieldCurrency;
  for (int64_t i = static_cast<int64_t>(out.size()) - 1; i >= stepStart && i >= 0; --i) {
    if (out[i].Intent == "salary" && !base::TrimSpace(out[i].Value).empty()) {
      filled = i;
      salary = {out[i].Value, out[i].Source};
      fieldCurrency = out[i].Currency;
      break;
    }
  }
  if (!filled) {
    if (!salaryControl) return std::nullopt;  // no salary on this step: an ordinary question
    salary = want("salary", fieldLabel(*salaryControl), *salaryControl);
    fieldCurrency = describe(*salaryControl).second.Currency;
    fuzzy = false;
  }
  // The period is not the salary: it keeps none of the salary's answer key
  // or scope.
  FieldResult r = described;
  r.Intent.clear();
  r.Key.clear();
  r.Country.clear();
  r.Currency.clear();
  r.Company.clear();
  if (r.Label.empty()) r.Label = i18n::T("Pay period", "Período de pagamento");
  // The period is what the salary's own words say; failing those, what its
  // amount leaves no doubt about in its currency (a digits-only field keeps
  // none in the text).
  const std::string interval = salaryInterval(
      salary.value,
      bareAmountCurrency(fieldCurrency, app.Profile.Preferences.SalaryCurrency));
  if (interval.empty() && base::TrimSpace(salary.value).empty()) {
    // No salary to go by: the salary field is left for the user, and so is
    // its period.
    r.Value.clear();
    r.Source = SourceSkipped;
    r.NeedsReview = r.NeedsReview || r.Required;
    return r;
  }
  // The salary and its period both left for the user, with the reason.
  auto leaveBoth = [&](std::string why) {
    periodMismatch = std::move(why);
    r.Value.clear();
    r.Source = SourceSkipped;
    r.NeedsReview = true;
    r.Err = periodMismatch;
    if (filled) {
      out[*filled].NeedsReview = true;
      if (out[*filled].Err.empty()) out[*filled].Err = periodMismatch;
    }
    return r;
  };
  if (interval.empty()) {
    // An amount that could be a month's pay or a year's: the page's period
    // may be wrong either way.
    return leaveBoth(i18n::Sprintf("the salary %q does not say which pay period it is for",
                                   "o salário %q não diz a que período de pagamento se refere",
                                   base::TrimSpace(salary.value)));
  }
  for (size_t i = 0; i < c.Options.size(); ++i) {
    if (payInterval(c.Options[i].Label) != interval) continue;
    return setChoice(ctx, *choicesOn(), c, {static_cast<int64_t>(i)}, salary.source, std::move(r));
  }
  return leaveBoth(i18n::Sprintf("the form offers no %s pay period for the salary %q",
                                 "o formulário não oferece período de pagamento %s para o salário %q",
                                 intervalWord(interval), base::TrimSpace(salary.value)));
}

}  // namespace kestrova::apply
