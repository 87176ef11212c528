/*
 * Decides by elimination. MatchRemembered cleans both labels, settles on one intent for the pair
 * and turns away pairs that conflict. It then asks scopeAgrees about currency, country or employer
 * before suggestionForMode shapes the value for the field. Each way out without a match gives an
 * empty value with rememberedNone.
 */
#include "apply/step/remembered.h"

#include "apply/answers/bank_match.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "apply/answers/scopes.h"
#include "apply/step/answer_suggestions.h"
#include "ats/text/countries.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// Order is precedence: the first text that isn't blank wins, trimmed. The whole list is built
// before the call, so later sources are computed even when the first one wins.
std::string firstText(std::initializer_list<std::string> texts) {
  for (const std::string& t : texts) {
    if (std::string s = base::TrimSpace(t); !s.empty()) return s;
  }
  return "";
}

// An unknown side counts as disagreement, so two empty scopes don't agree. Case is ignored: "PT"
// agrees with "pt".
bool agreeBoth(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && base::EqualFold(a, b);
}

// Keeps value and confidence in step: when shaping leaves nothing to put in the field, as when its
// options lack the answer, the confidence drops to rememberedNone.
std::pair<std::string, int64_t> shaped(std::string value, int64_t confidence) {
  if (value.empty()) return {"", rememberedNone};
  return {std::move(value), confidence};
}

}  // namespace

bool scopeAgrees(std::string_view field_intent, std::string_view from, std::string_view to,
                 const LearnedAnswer& answer, const FieldResult& field, const jobs::Job& job) {
  if (field_intent == "salary") {
    const std::string theirs = firstText({answer.Currency, currencyIn(from), currencyIn(answer.Value)});
    const std::string ours = firstText(
        {field.Currency, currencyIn(to), currencyIn(base::Join(field.Options, " ")), JobCurrency(job)});
    return agreeBoth(theirs, ours);
  }
  if (field_intent == "sponsorship" || field_intent == "work_authorization" ||
      field_intent == "authorized_without_sponsorship") {
    // The job's location stands in only for the field; an answer with neither a recorded country
    // nor one in its label has no scope and is refused.
    const std::string theirs = firstText({answer.Country, labelCountry(from, "")});
    const std::string ours = firstText({field.Country, labelCountry(to, ""), ats::countryOf(job.Location)});
    return agreeBoth(theirs, ours);
  }
  if (field_intent == "previously_worked_here") {
    // Only the recorded company counts here. An answer without one is refused even if its label
    // names the employer.
    const std::string theirs = companyCore(base::TrimSpace(answer.Company));
    const std::string ours = companyCore(firstText({field.Company, job.Company}));
    return !theirs.empty() && theirs == ours;
  }
  return true;
}

std::pair<std::string, int64_t> MatchRemembered(const LearnedAnswer& answer, const FieldResult& field,
                                                const jobs::Job& job) {
  const std::string from = cleanLabel(answer.Label);
  const std::string to = cleanLabel(field.Label);
  const std::string v = base::TrimSpace(answer.Value);
  if (from.empty() || to.empty() || v.empty() || answer.FieldType == "file" || field.FieldType == "file") {
    return {"", rememberedNone};
  }
  const intent a = givenOrClassified(answer.Intent, from, answer.FieldType);
  const intent f = fieldIntent(to, field);
  if (notAnAnswer(a) || notAnAnswer(f)) return {"", rememberedNone};
  if (!a.empty() && !f.empty() && a != f) return {"", rememberedNone};
  const intent i = a.empty() ? f : a;
  const bool same_wording = sameWording(from, to);
  // With just one side classified, the intent is trusted for both only if the wording is the same.
  if (a.empty() != f.empty() && !same_wording) return {"", rememberedNone};
  const control c = controlFor(field, to);
  const bool about_employer = aboutCompany(to, job.Company, false);

  if (i.empty() && (openQuestion(from, answer.FieldType) || openQuestion(to, field.FieldType))) {
    // An essay is carried only to the same question, and never to one that
    // names the employer it was written for.
    if (about_employer || !same_wording) return {"", rememberedNone};
    return shaped(suggestionForMode("", v, true, c, field), rememberedLikely);
  }
  if (i.empty() && about_employer) return {"", rememberedNone};
  if (!scopeAgrees(i, from, to, answer, field, job)) return {"", rememberedNone};
  // Must come before the general intent case below, which would carry a consent without asking for
  // Remember or a yes.
  if (i == "recruitment_data_consent") {
    if (!answer.Remember || polarityOf(normalize(v)) != polarityYes) return {"", rememberedNone};
    return shaped(suggestionForMode(i, "Yes", true, c, field), rememberedSame);
  }
  if (!i.empty()) return shaped(suggestionForMode(i, v, true, c, field), rememberedSame);
  if (same_wording) return shaped(suggestionForMode("", v, true, c, field), rememberedSame);
  if (similarity(normalize(from), normalize(to)) >= 0.6) {
    return shaped(suggestionForMode("", v, true, c, field), rememberedLikely);
  }
  return {"", rememberedNone};
}

}  // namespace kestrova::apply
