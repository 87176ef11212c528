#include "apply/step/answer_suggestions.h"

#include <algorithm>
#include <limits>
#include <set>

#include "apply/answers/choose.h"
#include "apply/answers/common_options.h"
#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/open_question.h"
#include "apply/answers/options.h"
#include "apply/answers/resolver.h"
#include "apply/step/filler.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

const base::Regex& amountPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\d{1,3}(?:[.,]\d{3})+|\d+)");
  return re;
}
const base::Regex& upToPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(\b(?:ate|up to|menos|abaixo|under|below|less)\b|<)");
  return re;
}
const base::Regex& fromPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(\b(?:acima|mais|over|above|more|from|a partir)\b|\+|>)");
  return re;
}

// Answers that hold for one country or one company only.
bool placeBound(std::string_view in) {
  return in == "work_authorization" || in == "sponsorship" || in == "authorized_without_sponsorship" ||
         in == "previously_worked_here";
}

std::string groupThousands(int64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  const size_t lead = digits.size() % 3;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (i - lead) % 3 == 0) out.push_back('.');
    out.push_back(digits[i]);
  }
  return out;
}

class gatherer {
 public:
  gatherer(std::string_view in, const control& c, const FieldResult& field)
      : in_(in), c_(c), field_(field), current_(base::TrimSpace(field.Value)) {}

  void add(std::string_view value, std::string_view source) {
    std::string v = suggestionForMode(in_, value, source != SuggestCommon, c_, field_);
    std::string n = normalize(v);
    if (n.empty() || seen_.contains(n) || base::EqualFold(v, current_)) return;
    seen_.insert(std::move(n));
    out_.push_back({.Value = std::move(v), .Source = std::string(source)});
  }

  // The field's own value, offered as it stands.
  void addAsIs(std::string value, std::string_view source) {
    if (seen_.contains(normalize(value))) return;
    out_.push_back({.Value = std::move(value), .Source = std::string(source)});
  }

  bool empty() const { return out_.empty(); }
  std::vector<Suggestion> take(int64_t max) && {
    if (static_cast<int64_t>(out_.size()) > max) out_.resize(static_cast<size_t>(max));
    return std::move(out_);
  }

 private:
  std::string_view in_;
  const control& c_;
  const FieldResult& field_;
  std::string current_;
  std::set<std::string, std::less<>> seen_;
  std::vector<Suggestion> out_;
};

}  // namespace

std::vector<Suggestion> SuggestIn(int64_t max, std::string_view language, const profile::Profile& p,
                                  const jobs::Job& job, const FieldResult& field) {
  const std::string label = cleanLabel(field.Label);
  if (label.empty() || field.FieldType == "file" || max <= 0) return {};
  const intent in = fieldIntent(label, field);
  if (notAnAnswer(in)) return {};
  filler f;
  f.app = Applicant{.Profile = p, .Job = job};
  f.res = newResolver(f.app);
  const control c = controlFor(field, label);
  const std::string kind = commonKind(in, label);
  gatherer g(in, c, field);

  if (in.empty() && kind.empty() && openQuestion(label, field.FieldType)) {
    if (auto [v, ok] = f.res.bankExact(label); ok && !v.empty()) g.add(v, SuggestSaved);
    if (std::string draft = base::TrimSpace(field.Value); field.Source == SourceLLM && !draft.empty()) {
      g.addAsIs(std::move(draft), SuggestDrafted);
    }
    return std::move(g).take(max);
  }

  const sourced v = f.want(in, label, c);
  if (!v.empty()) {
    std::string_view source = SuggestProfile;
    if (v.source == SourceAnswerBank) source = f.fuzzy ? SuggestSimilar : SuggestSaved;
    g.add(v.value, source);
  }
  if (in == "salary" && !field.Options.empty() && g.empty()) {
    const std::string asked = currencyIn(base::Join(field.Options, " "));
    const std::string own = base::ToUpper(base::TrimSpace(p.Preferences.SalaryCurrency));
    if (std::string d = f.res.defaultOf("desired_salary"); !d.empty() && (asked.empty() || asked == own)) {
      g.add(d, SuggestProfile);
    }
  }
  if (!placeBound(in)) {
    struct scored {
      double score;
      std::string answer;
    };
    std::vector<scored> similar;
    const std::string n = normalize(label);
    for (const resolver::bankAnswer& a : f.res.explicitAnswers()) {
      const std::string question = cleanLabel(a.Question);
      std::string answer = base::TrimSpace(a.Answer);
      if (question.empty() || answer.empty() || a.Key == "recruitment_data_consent") continue;
      if (double s = similarity(n, normalize(question)); s >= 0.6) similar.push_back({s, std::move(answer)});
    }
    std::ranges::stable_sort(similar, [](const scored& a, const scored& b) { return a.score > b.score; });
    for (const scored& s : similar) g.add(s.answer, SuggestSimilar);
  }
  if (kind == "desired_role") {
    for (const std::string& role : roleChoices(p)) g.add(role, SuggestProfile);
  } else if (!kind.empty()) {
    const std::string lang = formLanguage(label, field.Options, language);
    if (std::string implied = inferCommon(kind, lang, p, job); !implied.empty()) g.add(implied, SuggestCommon);
    for (const std::string& o : CommonOptions(kind, lang)) g.add(o, SuggestCommon);
  }
  return std::move(g).take(max);
}

std::string suggestionForMode(std::string_view field_intent, std::string_view value, bool allow_other,
                              const control& c, const FieldResult& field) {
  const std::string v = base::TrimSpace(value);
  if (v.empty()) return "";
  const std::vector<std::string>& opts = field.Options;
  if (opts.empty() || field.FieldType == "text" || field.FieldType == "textarea") {
    if (field_intent == "salary" && (field.FieldType == "text" || field.FieldType == "textarea")) {
      return salaryText(v, field.Label);
    }
    return v;
  }
  if (c.Kind == "checkbox" && c.Options.size() == 1) {
    return polarityOf(normalize(v)) == polarityYes || chooseOption(v, opts) == 0 ? "Yes" : "";
  }
  if (c.Multiple) {
    const std::vector<int64_t> chosen =
        allow_other ? chooseManyWithCustom(v, opts).chosen : chooseManyParts(v, opts).chosen;
    std::vector<std::string> texts;
    for (int64_t i : chosen) texts.push_back(opts[i]);
    return base::Join(texts, ", ");
  }
  int64_t i = -1;
  if (field_intent == "salary") {
    if (salaryAmount s = parseSalary(v); s.found) i = chooseAmountRange(opts, static_cast<double>(s.amount));
  }
  if (i < 0) i = choose(field_intent, v, opts);
  if (i < 0 && field_intent == "salary") i = chooseRange(v, opts);
  if (i < 0 && allow_other && canUseCustomOption(v)) i = customOptionIndex(opts);
  return i < 0 ? "" : opts[i];
}

int64_t chooseAmountRange(std::span<const std::string> options, double amount) {
  for (size_t i = 0; i < options.size(); ++i) {
    std::vector<double> nums;
    for (std::string_view match : amountPattern().FindAll(options[i])) {
      std::string digits;
      for (char ch : match) {
        if (ch != '.' && ch != ',') digits.push_back(ch);
      }
      // Up to 19 digits always fit; longer runs are no amount a form offers.
      if (digits.empty() || digits.size() > 18) continue;
      nums.push_back(static_cast<double>(std::stoll(digits)));
    }
    const std::string m = normalize(options[i]);
    double lo = 0;
    double hi = 0;
    if (nums.size() >= 2) {
      lo = nums[0];
      hi = nums[1];
    } else if (nums.size() == 1 && upToPattern().Match(m)) {
      hi = nums[0];
    } else if (nums.size() == 1 && fromPattern().Match(m)) {
      lo = nums[0];
      hi = std::numeric_limits<double>::infinity();
    } else {
      continue;
    }
    if (amount >= lo && amount <= hi) return static_cast<int64_t>(i);
  }
  return -1;
}

std::string salaryText(std::string_view value, std::string_view label) {
  const salaryAmount s = parseSalary(value);
  if (!s.found || numericOnly(label) || s.currency != "BRL" || value.find("R$") != std::string_view::npos) {
    return std::string(value);
  }
  return "R$ " + groupThousands(s.amount);
}

bool FreeText(const FieldResult& field) {
  const std::string label = cleanLabel(field.Label);
  if (label.empty() || !fieldIntent(label, field).empty() || !commonKind("", label).empty()) return false;
  return openQuestion(label, field.FieldType);
}

bool Drafted(const FieldResult& field) {
  return field.Source == SourceLLM && !base::TrimSpace(field.Value).empty() && FreeText(field);
}

bool DraftFailed(const FieldResult& field) {
  return field.Err.starts_with("answerer: ") && base::TrimSpace(field.Value).empty();
}

}  // namespace kestrova::apply
