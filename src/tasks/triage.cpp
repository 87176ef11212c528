#include "tasks/triage.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "ats/text/spoken_languages.h"
#include "base/text.h"

namespace kestrova::tasks {

namespace {

// The member table of TriageCandidate. The candidate writes itself through
// this mirror so that a request can leave out a summary whose members are
// all empty, which a plain member table cannot express.
struct candidateJSON {
  std::string Title;
  std::string Headline;
  double YearsExperience = 0;
  std::map<std::string, double> FamilyYears;
  std::vector<std::string> Languages;
};
KESTROVA_JSON(candidateJSON,
    M("title", &Self::Title, OmitEmpty),
    M("headline", &Self::Headline, OmitEmpty),
    M("yearsExperience", &Self::YearsExperience, OmitEmpty),
    M("familyYears", &Self::FamilyYears, OmitEmpty),
    M("languages", &Self::Languages, OmitEmpty))

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A month number (year * 12 + month - 1) from "YYYY" (January) or
// "YYYY-MM"; none for anything else, a full date with a day included.
std::optional<int64_t> month(std::string_view text) {
  std::string s = base::TrimSpace(text);
  std::string_view v = s;
  size_t dash = v.find('-');
  std::string_view year_text = v.substr(0, dash);
  if (year_text.size() != 4 || !allDigits(year_text)) return std::nullopt;
  int64_t year = 0;
  std::from_chars(year_text.data(), year_text.data() + year_text.size(), year);
  if (dash == std::string_view::npos) return year * 12;
  std::string_view month_text = v.substr(dash + 1);
  if (!allDigits(month_text)) return std::nullopt;
  int64_t m = 0;
  auto res = std::from_chars(month_text.data(), month_text.data() + month_text.size(), m);
  if (res.ec != std::errc() || m < 1 || m > 12) return std::nullopt;
  return year * 12 + m - 1;
}

}  // namespace

bool TriageCandidate::empty() const {
  return Title.empty() && Headline.empty() && YearsExperience == 0 && FamilyYears.empty() &&
         Languages.empty();
}

base::Result<std::string> TriageCandidate::MarshalJSON() const {
  return base::json::Marshal(candidateJSON{Title, Headline, YearsExperience, FamilyYears, Languages});
}

base::Status TriageCandidate::UnmarshalJSON(std::string_view raw) {
  candidateJSON c{Title, Headline, YearsExperience, FamilyYears, Languages};
  base::Status s = base::json::Unmarshal(raw, c);
  // Like any record, the candidate keeps what was read before a mismatch.
  Title = std::move(c.Title);
  Headline = std::move(c.Headline);
  YearsExperience = c.YearsExperience;
  FamilyYears = std::move(c.FamilyYears);
  Languages = std::move(c.Languages);
  return s;
}

std::optional<profile::Experience> LatestRole(const std::vector<profile::Experience>& roles) {
  const profile::Experience* best = nullptr;
  for (const profile::Experience& role : roles) {
    if (!best) {
      best = &role;
    } else if (role.Current && !best->Current) {
      best = &role;
    } else if (role.Current == best->Current && role.Start > best->Start) {
      best = &role;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

double YearsOfExperience(const std::vector<profile::Experience>& roles, const base::Time& now) {
  const int64_t now_month = now.Year() * 12 + now.Month() - 1;
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const profile::Experience& role : roles) {
    std::optional<int64_t> start = month(role.Start);
    if (!start) continue;
    int64_t end = now_month;
    if (!role.Current) {
      std::optional<int64_t> e = month(role.End);
      if (!e) continue;
      end = *e;
    }
    end = std::min(end, now_month);
    if (*start < end) spans.emplace_back(*start, end);
  }
  std::sort(spans.begin(), spans.end());
  int64_t months = 0;
  int64_t covered_to = INT64_MIN;  // end of the months counted so far
  for (const auto& [start, end] : spans) {
    int64_t from = std::max(start, covered_to);
    if (end > from) months += end - from;
    covered_to = std::max(covered_to, end);
  }
  return static_cast<double>(months * 10 / 12) / 10;
}

TriageCandidate NewTriageCandidate(const base::Time& now, const ats::Classifier* classifier,
                                   const profile::Profile& p) {
  TriageCandidate c;
  if (std::optional<profile::Experience> latest = LatestRole(p.Experience)) {
    c.Title = base::TrimSpace(latest->Title);
  }
  c.Headline = base::TrimSpace(p.Basics.Headline);
  c.YearsExperience = YearsOfExperience(p.Experience, now);
  if (classifier) {
    std::map<std::string, std::vector<profile::Experience>> by_family;
    for (const profile::Experience& role : p.Experience) {
      auto [cls, known] = classifier->Class(role.Title);
      if (!known) continue;
      // A family named twice for one title adds the role twice, which
      // changes nothing: overlapping months count once.
      for (const std::string& family : cls.Families) by_family[family].push_back(role);
    }
    for (const auto& [family, family_roles] : by_family) {
      double years = YearsOfExperience(family_roles, now);
      if (years > 0) c.FamilyYears[family] = years;
    }
  }
  c.Languages = ats::SpokenLanguages(p);
  return c;
}

}  // namespace kestrova::tasks
