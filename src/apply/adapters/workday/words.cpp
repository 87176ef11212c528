#include "apply/adapters/workday/words.h"

#include <array>
#include <charconv>
#include <limits>

#include "base/format.h"
#include "base/text.h"

namespace kestrova::apply {

const std::string kWDUnlisted =
    R"((?i)^\s*(other|others|outr[oa]s?|otr[oa]s?)\b|\bnot (listed|found|in (the )?list)\b|\bunlisted\b|n[aã]o (listad[oa]|encontrad[oa])|no (listad[oa]|encontrad[oa]))";
const std::string kWDPlaceholder = R"((?i)^\s*(select one|selecione|seleccione)\b)";
const std::string kWDFailed = "something went wrong";
const std::string kWDItemPattern =
    R"((?i)^(workExperience|education|websites?|webAddress(es)?|languages?|certifications?)-\d+(--|$))";

const std::vector<std::string>& wdUnlistedSearch() {
  static const std::vector<std::string> words = {"Other", "Not Listed", "Not Found"};
  return words;
}

namespace {

const base::Regex& builtinUnlisted() {
  static const base::Regex re = base::Regex::MustCompile(kWDUnlisted);
  return re;
}

}  // namespace

int64_t wdWords::unlistedIn(const std::vector<std::string>& labels) const {
  for (size_t i = 0; i < labels.size(); ++i) {
    if (builtinUnlisted().Match(labels[i])) return static_cast<int64_t>(i);
  }
  if (unlisted) {
    for (size_t i = 0; i < labels.size(); ++i) {
      if (unlisted->Match(labels[i])) return static_cast<int64_t>(i);
    }
  }
  return -1;
}

wdWords newWDWords(const recipes::recipeForm* form) {
  wdWords w;
  if (form == nullptr || !form->Words) return w;
  const recipes::recipeWords& rw = *form->Words;
  const std::string builtin = kWDUnlisted.substr(4);  // without "(?i)"
  if (!rw.Unlisted.empty() && rw.Unlisted != builtin) {
    base::Result<base::Regex> re = base::Regex::Compile("(?i)" + rw.Unlisted);
    if (re) w.unlisted = std::move(*re);
  }
  if (rw.Failed != kWDFailed) w.failed = rw.Failed;
  for (const std::string& s : rw.UnlistedSearch) {
    bool known = false;
    for (const std::string& b : wdUnlistedSearch()) known = known || base::EqualFold(s, b);
    if (!known) w.search.push_back(s);
  }
  return w;
}

std::string wdDate::String() const {
  if (Month == 0) return base::Sprintf("%d", Year);
  if (Day != 0) return base::Sprintf("%02d/%02d/%d", Month, Day, Year);
  return base::Sprintf("%02d/%d", Month, Year);
}

namespace {

int64_t daysIn(int64_t year, int64_t month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[static_cast<size_t>(month - 1)];
}

// The month named in full (long) or by its first three letters, any case.
int64_t monthNamed(std::string_view name, bool long_form) {
  for (int m = 1; m <= 12; ++m) {
    std::string_view full = base::MonthName(m);
    std::string_view want = long_form ? full : full.substr(0, 3);
    if (base::EqualFold(name, want)) return m;
  }
  return 0;
}

struct dateForm {
  const char* re;
  // Which group holds year, month and day (0: absent).
  int year, month, day;
  int name = 0;  // 1: month by full name, 2: by its short form
};

}  // namespace

std::optional<wdDate> parseDate(std::string_view text, const base::Time& now) {
  const std::string t = base::TrimSpace(text);
  if (base::EqualFold(t, "today")) return wdDate{now.Year(), now.Month(), now.Day()};
  static const std::array<dateForm, 14> kForms = {{
      {R"(^(\d{4})-(\d{2})-(\d{2})$)", 1, 2, 3},
      {R"(^(\d{4})-(\d{2})$)", 1, 2, 0},
      {R"(^(\d{4})$)", 1, 0, 0},
      {R"(^(\d{2})/(\d{2})/(\d{4})$)", 3, 1, 2},
      {R"(^(\d{1,2})/(\d{1,2})/(\d{4})$)", 3, 1, 2},
      {R"(^(\d{2})-(\d{2})-(\d{4})$)", 3, 1, 2},
      {R"(^(\d{1,2})-(\d{1,2})-(\d{4})$)", 3, 1, 2},
      {R"(^(\d{2})/(\d{4})$)", 2, 1, 0},
      {R"(^(\d{1,2})/(\d{4})$)", 2, 1, 0},
      {R"(^([A-Za-z]+) (\d{4})$)", 2, 1, 0, 1},
      {R"(^([A-Za-z]{3}) (\d{4})$)", 2, 1, 0, 2},
      {R"(^([A-Za-z]+) (\d{1,2}), (\d{4})$)", 3, 1, 2, 1},
      {R"(^([A-Za-z]{3}) (\d{1,2}), (\d{4})$)", 3, 1, 2, 2},
      {R"(^(\d{1,2}) ([A-Za-z]+) (\d{4})$)", 3, 2, 1, 1},
  }};
  static const std::vector<base::Regex> compiled = [] {
    std::vector<base::Regex> out;
    for (const dateForm& f : kForms) out.push_back(base::Regex::MustCompile(f.re));
    return out;
  }();
  for (size_t i = 0; i < kForms.size(); ++i) {
    const dateForm& f = kForms[i];
    std::optional<base::RegexMatch> m = compiled[i].FindSubmatch(t);
    if (!m) continue;
    wdDate d;
    d.Year = atoi((*m)[static_cast<size_t>(f.year)]);
    if (f.month != 0) {
      std::string_view mt = (*m)[static_cast<size_t>(f.month)];
      d.Month = f.name == 0 ? atoi(mt) : monthNamed(mt, f.name == 1);
      if (d.Month < 1 || d.Month > 12) continue;
    }
    if (f.day != 0) {
      d.Day = atoi((*m)[static_cast<size_t>(f.day)]);
      if (d.Day < 1 || d.Day > daysIn(d.Year, d.Month)) continue;
    }
    return d;
  }
  return std::nullopt;
}

std::string nationalNumber(std::string_view phone) {
  const std::string t = base::TrimSpace(phone);
  std::string digits;
  for (char c : t) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const bool plus = t.starts_with("+");
  if (!plus && !t.starts_with("00")) return digits;
  if (!plus) digits.erase(0, 2);
  size_t from = t.find_first_not_of("+0");
  std::string rest = from == std::string::npos ? std::string() : t.substr(from);
  std::vector<std::string> groups;
  std::string cur;
  for (char c : rest) {
    if (c == ' ' || c == '(' || c == ')' || c == '-' || c == '.') {
      if (!cur.empty()) groups.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) groups.push_back(cur);
  if (groups.size() > 1 && digits.starts_with(groups[0])) return digits.substr(groups[0].size());
  return digits;
}

std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  auto flush = [&] {
    std::string item = base::TrimSpace(cur);
    cur.clear();
    if (item.empty()) return;
    for (const std::string& o : out) {
      if (o == item) return;
    }
    out.push_back(std::move(item));
  };
  for (char c : text) {
    if (c == ';' || c == ',' || c == '\n' || c == '\r') {
      flush();
    } else {
      cur += c;
    }
  }
  flush();
  return out;
}

int64_t atoi(std::string_view text) {
  const std::string t = base::TrimSpace(text);
  int64_t v = 0;
  const char* b = t.data();
  const char* e = t.data() + t.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  if (ec != std::errc() || p != e || t.empty()) return 0;
  return v;
}

}  // namespace kestrova::apply
