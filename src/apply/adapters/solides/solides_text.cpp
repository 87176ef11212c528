// The texts the Sólides filler reads from answers, profiles and jobs; they
// need no page, so they build apart from the filler's page work.
#include "apply/adapters/solides/solides_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "apply/answers/options.h"
#include "apply/fields/text_field.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::apply {
namespace {

// One to 40 lowercase letters, digits, underscores or hyphens; an empty source fails it as well.
const base::Regex& sourceWordPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z0-9_-]{1,40}$)");
  return re;
}
const base::Regex& isoDatePattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^(\d{4})-(\d{2})-(\d{2})$)");
  return re;
}
const base::Regex& skillLabelPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(^Seu nível em (.+) \(habilidade exigida pela vaga\)\s*\*?$)");
  return re;
}
// A year from 1900 to 2099, then a month from 01 to 12 if there is one. A day can follow only a
// month, and its two digits are not checked.
const base::Regex& monthDatePattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^((?:19|20)\d{2})(?:-(0[1-9]|1[0-2])(?:-\d{2})?)?$)");
  return re;
}

// False for empty text. It also keeps out the minus sign, which from_chars would accept for a
// signed number.
bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<solidesVacancyRef> vacancyIn(std::string_view address) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(address));
  if (!u) return std::nullopt;
  auto m = solidesVacancyPath().FindSubmatch(u->Path);
  if (!m) return std::nullopt;
  std::string source = u->Query().Get("applicationSource");
  // A source that does not fit the pattern is replaced, and the vacancy is still used.
  if (!sourceWordPattern().Match(source)) source = "default";
  return solidesVacancyRef{std::string((*m)[1]), source};
}

}  // namespace

const base::Regex& solidesVacancyPath() {
  static const base::Regex re = base::Regex::MustCompile(R"(^/vaga/(\d{1,12})/?$)");
  return re;
}

solidesVacancyRef solidesVacancy(const jobs::Job& job) {
  // The apply address is tried first; the external id counts only when neither address has a
  // vacancy path.
  for (const std::string* address : {&job.ApplyURL, &job.URL}) {
    if (std::optional<solidesVacancyRef> v = vacancyIn(*address)) return *v;
  }
  solidesVacancyRef v{.Source = "default"};
  uint64_t n = 0;
  const std::string& id = job.ExternalID;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), n);
  // The id must be digits to its end and fit in 64 bits. It is kept as text, so leading zeros
  // stay; if it fails, ID stays empty.
  if (allDigits(id) && ec == std::errc() && end == id.data() + id.size()) v.ID = id;
  return v;
}

std::string brPhone(std::string_view text) {
  std::string digits = digitsOf(text);
  // The plus sign is looked for in the text because the digits no longer show it: "+1" and ten
  // more digits make 11, which would otherwise get "55" in front.
  if (base::TrimSpace(text).starts_with('+') || (digits.size() != 10 && digits.size() != 11)) return digits;
  return "55" + digits;
}

std::string brDate(std::string_view text) {
  std::string t = base::TrimSpace(text);
  auto m = isoDatePattern().FindSubmatch(t);
  if (!m) return t;
  return std::string((*m)[3]) + "/" + std::string((*m)[2]) + "/" + std::string((*m)[1]);
}

// "R$ 1.234,5" is cut to "1.234,5", then split into whole "1234" and decimals "5", which gives
// 1234 * 100 + 50 = 123450.
std::optional<int64_t> brAmount(std::string_view text) {
  std::string s = base::ReplaceAll(text, "R$", "");
  s = base::ReplaceAll(s, "\u00a0", "");
  s = base::ReplaceAll(s, " ", "");
  s = base::TrimSpace(s);
  std::string whole = s, decimals;
  if (size_t comma = s.find(','); comma != std::string::npos) {
    whole = s.substr(0, comma);
    decimals = s.substr(comma + 1);
  }
  whole = base::ReplaceAll(whole, ".", "");
  if (!allDigits(whole)) return std::nullopt;
  // A second comma lands in decimals and fails here, while a comma with nothing after it counts as
  // zero cents.
  if (!decimals.empty() && (decimals.size() > 2 || !allDigits(decimals))) return std::nullopt;
  int64_t units = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), units);
  if (ec != std::errc() || end != whole.data() + whole.size()) return std::nullopt;
  int64_t cents = decimals.empty() ? 0 : (decimals.size() == 1 ? (decimals[0] - '0') * 10 : std::stoi(decimals));
  // Tested before the multiplication, as signed overflow is undefined. With 7 cents the largest
  // units allowed is 92233720368547758, with 8 cents it is one less.
  if (units > (std::numeric_limits<int64_t>::max() - cents) / 100) return std::nullopt;
  return units * 100 + cents;
}

std::string solidesSkill(std::string_view label) {
  const std::string t = base::TrimSpace(label);
  auto m = skillLabelPattern().FindSubmatch(t);
  if (!m) return {};
  return base::TrimSpace((*m)[1]);
}

std::string solidesMonth(std::string_view date, std::string_view defaultMonth) {
  const std::string t = base::TrimSpace(date);
  auto m = monthDatePattern().FindSubmatch(t);
  if (!m) return {};
  std::string month((*m)[2]);
  // The month group is empty for a year alone. The default goes in unchecked, so callers must pass
  // it as two digits.
  if (month.empty()) month = std::string(defaultMonth);
  return month + "/" + std::string((*m)[1]);
}

std::vector<int64_t> multiPick(std::string_view answer, const std::vector<std::string>& labels) {
  manyParts parts = chooseManyParts(answer, labels);
  std::vector<int64_t> out;
  for (int64_t i : parts.chosen) {
    if (std::find(out.begin(), out.end(), i) == out.end()) out.push_back(i);
  }
  if (!out.empty()) return out;
  // Reached only when no option name was picked. With labels A, B and C, "ca" gives 2, 0: the
  // answer's order is kept, not the options'.
  const std::string letters = base::ToUpper(base::TrimSpace(answer));
  for (char ch : letters) {
    int64_t at = -1;
    for (size_t i = 0; i < labels.size(); ++i) {
      if (base::EqualFold(base::TrimSpace(labels[i]), std::string(1, ch))) at = static_cast<int64_t>(i);
    }
    // One unmatched character, even a space or comma between letters, drops the letters already
    // matched, so a plain word is not half read as picks.
    if (at < 0) return {};
    if (std::find(out.begin(), out.end(), at) == out.end()) out.push_back(at);
  }
  return out;
}

}  // namespace kestrova::apply
