#include "apply/fields/value.h"

#include <set>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "apply/answers/scopes.h"
#include "apply/page/run_context.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

// Whether an answer about the right to work may come from the bank by
// wording: never, because it depends on the job's country.
bool authorizationIntent(std::string_view in) {
  return in == "work_authorization" || in == "sponsorship" || in == "authorized_without_sponsorship";
}

// An open question about the job's company that does not name it ("Why do
// you want to work here?"): a saved answer found by its wording may have
// been written for another employer. A label that names the company finds
// only answers saved under the same name.
bool aboutUnnamedCompany(const resolver& res, std::string_view in, std::string_view label, const control& c) {
  const std::string& company = res.app().Job.Company;
  if (!companyOpenQuestion(in, label, fieldTypeOf(c.Kind), company)) return false;
  const std::string core = companyCore(company);
  return core.empty() || !hasPhrase(normalize(label), core);
}

// The company or title of the profile's n-th role; nothing past its list.
sourced entryValue(const profile::Profile& p, std::string_view in, size_t n) {
  if (n >= p.Experience.size()) return {};
  const profile::Experience& role = p.Experience[n];
  std::string v = base::TrimSpace(in == "current_title" ? role.Title : role.Company);
  if (v.empty()) return {};
  return {std::move(v), std::string(SourceProfile)};
}

}  // namespace

bool companyOpenQuestion(std::string_view in, std::string_view label, std::string_view field_type,
                         std::string_view company) {
  if (!in.empty() || base::TrimSpace(company).empty() || !openQuestion(label, field_type)) return false;
  // "Tell us about a project" speaks to the reader, not of the employer:
  // "us" as the one addressed does not make the question the company's.
  static const base::Regex kAddressed =
      base::Regex::MustCompile(R"((?i)\b(tell|let|give|show|send|share with|help)\s+us\b)");
  return aboutCompany(kAddressed.ReplaceAll(label, "$1"), company, false);
}

bool entryIntent(std::string_view in) { return in == "current_company" || in == "current_title"; }

bool mayAskAI(std::string_view in) {
  const valueRule* rule = valueRuleOf(in);
  return rule == nullptr || !rule->noLLM;
}

std::string fieldTypeOf(std::string_view kind) {
  if (kind == "file") return "file";
  if (kind == "radio" || kind == "buttons") return "radio";
  if (kind == "select" || kind == "combobox") return "select";
  if (kind == "checkbox" || kind == "textarea") return std::string(kind);
  return "text";
}

std::vector<std::string> optionLabels(std::span<const option> options) {
  std::vector<std::string> out;
  std::set<std::string, std::less<>> seen;
  for (size_t i = 0; i < options.size() && i < kMaxOptions; ++i) {
    std::string label = base::TrimSpace(options[i].Label);
    if (label.empty() || !seen.insert(label).second) continue;
    out.push_back(std::move(label));
  }
  return out;
}

int64_t exactOption(std::string_view value, std::span<const std::string> labels) {
  const std::string want = base::CollapseSpace(base::TrimSpace(value));
  if (want.empty()) return -1;
  for (size_t i = 0; i < labels.size(); ++i) {
    if (base::CollapseSpace(base::TrimSpace(labels[i])) == want) return static_cast<int64_t>(i);
  }
  return -1;
}

std::vector<int64_t> exactOptions(std::string_view value, std::span<const std::string> labels) {
  const std::string want = base::CollapseSpace(base::TrimSpace(value));
  std::vector<std::string> names;
  for (const std::string& l : labels) names.push_back(base::CollapseSpace(base::TrimSpace(l)));
  std::vector<int64_t> path;
  if (want.empty()) return path;
  // Labels may hold ", " themselves: every way of reading the value as
  // labels in page order is tried, each (next option, place in the value)
  // at most once.
  std::set<std::pair<size_t, size_t>> failed;
  std::function<bool(size_t, size_t)> from = [&](size_t first, size_t pos) {
    if (failed.contains({first, pos})) return false;
    for (size_t k = first; k < names.size(); ++k) {
      const std::string& n = names[k];
      if (n.empty() || want.compare(pos, n.size(), n) != 0) continue;
      const size_t end = pos + n.size();
      path.push_back(static_cast<int64_t>(k));
      if (end == want.size()) return true;
      if (want.compare(end, 2, ", ") == 0 && from(k + 1, end + 2)) return true;
      path.pop_back();
    }
    failed.insert({first, pos});
    return false;
  };
  if (!from(0, 0)) path.clear();
  return path;
}

bool unmatched(std::string_view wanted, const control& c, const FieldResult& field) {
  if (!field.Err.empty()) return true;
  if (wanted.empty()) return false;
  if (c.Required) return true;
  if (c.Kind == "checkbox") return false;
  int64_t p = polarityOf(normalize(wanted));
  return p != polarityNo && p != polarityDecline;
}

bool takesNumberOnly(const control& c, std::string_view label) {
  return (c.Kind != "text" && c.Kind != "textarea") || c.Type == "number" || numericOnly(label);
}

std::optional<std::string> valueChooser::periodFor(std::string_view label) const {
  if (!periodOf) return std::nullopt;
  return periodOf(label);
}

std::optional<size_t> valueChooser::entryFor(std::string_view, const control&) const { return std::nullopt; }

bool valueChooser::namesPeriod(std::string_view label) const { return periodFor(label).has_value(); }

sourced valueChooser::want(std::string_view in, std::string_view label, const control& c) {
  fuzzy = false;
  if (in == "ignore") return {};
  if (draftFor) {
    if (const Draft* d = draftFor(label, fieldTypeOf(c.Kind), in); d != nullptr) {
      if (std::string v = base::TrimSpace(d->Value); !v.empty()) return {std::move(v), std::string(SourceDraft)};
    }
  }
  if (cur && !base::TrimSpace(cur->Value).empty()) return {cur->Value, cur->Source};
  if (std::optional<size_t> n = entryFor(in, c)) return entryValue(res.app().Profile, in, *n);
  const bool ownCompany = aboutUnnamedCompany(res, in, label, c);
  if (!res.scoped(in, label) && !authorizationIntent(in) && !ownCompany) {
    if (auto [v, ok] = res.bankExact(label); ok && !v.empty()) return {v, std::string(SourceAnswerBank)};
  }
  if (in.empty()) {
    if (std::optional<std::string> v = periodFor(label)) {
      if (v->empty()) return {};
      return {*v, std::string(SourceProfile)};
    }
  }
  if (in == "salary") {
    // An amount in another currency is no answer for a field that takes
    // only a number; with no amount at all the later sources still get
    // their turn.
    if (salaryValue s = res.salary(label); !s.value.empty()) {
      if (!s.inCurrency && takesNumberOnly(c, label)) return {};
      return {s.value, s.source};
    }
  } else if (sourced v = res.value(in, label); !v.empty()) {
    return v;
  }
  if (std::string v = declinedByDefault(in, label, c); !v.empty()) return {v, std::string(SourceDefault)};
  const bool singleCheckbox = c.Kind == "checkbox" && c.Options.size() == 1;
  if (in != "recruitment_data_consent" && !singleCheckbox && mayAskAI(in) && !authorizationIntent(in) &&
      in != "previously_worked_here" && !ownCompany) {
    if (auto [v, ok] = res.bankMatch(label); ok && !v.empty()) {
      fuzzy = true;
      return {v, std::string(SourceAnswerBank)};
    }
  }
  return {};
}

bool valueChooser::keeps(std::string_view in, std::string_view label, const control& c) {
  if (!keepFilled || c.Kind == "file" || in == "ignore" || base::TrimSpace(c.Value).empty()) return false;
  sourced v = want(in, label, c);
  fuzzy = false;
  return v.empty() || v.source == SourceDefault;
}

void valueChooser::report(const base::Context& ctx, std::string_view stage, std::string_view detail) const {
  if (progress) {
    progress(stage, detail);
  } else {
    apply::progress(ctx, std::string(stage), std::string(detail));
  }
}

std::string valueChooser::ask(const base::Context& ctx, std::string_view in, FieldResult& field,
                              std::span<const std::string> options, const control& c) {
  if (ans == nullptr || in == "ignore" || !mayAskAI(in) || (in.empty() && namesPeriod(field.Label)) ||
      entryFor(in, c)) {
    return "";
  }
  Question q{.Label = field.Label,
                  .FieldType = field.FieldType,
                  .Options = {options.begin(), options.end()},
                  .Required = c.Required,
                  .MaxLength = c.MaxLength};
  if (q.Options.size() > kMaxOptions) {
    q.FieldType = "text";
    q.Options.clear();
  }
  if (auto it = pre.find(c.ID); it != pre.end()) {
    prefetched p = std::move(it->second);
    pre.erase(it);
    if (p.Answered && p.Question == q) {
      if (p.NeedsReview) field.NeedsReview = true;
      return base::TrimSpace(p.Answer);
    }
  }
  report(ctx, "answering", q.Label);
  base::Result<apply::Answer> a = ans->Answer(ctx, q);
  if (!a) {
    field.Err = "answerer: " + a.error().Message();
    field.NeedsReview = true;
    return "";
  }
  if (a->NeedsReview) field.NeedsReview = true;
  return base::TrimSpace(a->Text);
}

}  // namespace kestrova::apply
