#include "bank/achievement.h"

#include <unicode/uchar.h>

#include <set>
#include <utility>

#include "base/hash.h"
#include "base/text.h"

namespace kestrova::bank {
namespace {

using profile::norm;

bool isCurrencySymbol(char32_t r) {
  return u_charType(static_cast<UChar32>(r)) == U_CURRENCY_SYMBOL;
}

// The unit when it is exactly one character, else 0.
char32_t singleRune(std::string_view s) {
  base::DecodedRune d = base::DecodeRune(s);
  if (d.size == 0 || d.size != s.size()) return 0;
  return d.rune;
}

// The identity of a metric for de-duplication: normalised value and unit.
std::pair<std::string, std::string> metricKey(const Metric& m) {
  return {norm(base::TrimSpace(m.Value)), norm(base::TrimSpace(m.Unit))};
}

Metric trimmedMetric(const Metric& m) {
  return Metric{base::TrimSpace(m.Value), base::TrimSpace(m.Unit), base::TrimSpace(m.Label)};
}

// Appends the trimmed, non-empty items of `more` whose normal form is not in
// `out` yet.
void unionTexts(std::vector<std::string>& out, const std::vector<std::string>& more) {
  std::set<std::string> seen;
  for (const std::string& item : out) seen.insert(norm(item));
  for (const std::string& item : more) {
    std::string t = base::TrimSpace(item);
    if (t.empty()) continue;
    if (seen.insert(norm(t)).second) out.push_back(std::move(t));
  }
}

// Appends the trimmed metrics of `more` with a value whose value and unit
// are not in `out` yet.
void unionMetrics(std::vector<Metric>& out, const std::vector<Metric>& more) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const Metric& m : out) seen.insert(metricKey(m));
  for (const Metric& m : more) {
    Metric t = trimmedMetric(m);
    if (t.Value.empty()) continue;
    if (seen.insert(metricKey(t)).second) out.push_back(std::move(t));
  }
}

int sourceRank(std::string_view source) {
  if (source == SourceUser) return 3;
  if (source == SourceInterview) return 2;
  if (source == SourceResume) return 1;
  return 0;
}

void fillText(std::string& target, const std::string& donor) {
  if (base::TrimSpace(target).empty()) target = base::TrimSpace(donor);
}

// The union of two entries that match: the higher-ranked one's content
// (the incoming one on a tie), its gaps filled from the other.
Achievement combineAchievements(const Achievement& found, const Achievement& incoming) {
  bool found_wins = sourceRank(found.Source) > sourceRank(incoming.Source);
  const Achievement& base = found_wins ? found : incoming;
  const Achievement& donor = found_wins ? incoming : found;

  Achievement out = base;  // a copy; its lists are copies too
  out.ID = found.ID;
  out.CreatedAt = found.CreatedAt.IsZero() ? incoming.CreatedAt : found.CreatedAt;
  fillText(out.Title, donor.Title);
  fillText(out.Situation, donor.Situation);
  fillText(out.Task, donor.Task);
  fillText(out.Action, donor.Action);
  fillText(out.Result, donor.Result);
  fillText(out.Domain, donor.Domain);
  fillText(out.Start, donor.Start);
  fillText(out.End, donor.End);
  fillText(out.Experience.Company, donor.Experience.Company);
  fillText(out.Experience.Title, donor.Experience.Title);
  fillText(out.Experience.Project, donor.Experience.Project);
  unionMetrics(out.Metrics, donor.Metrics);
  unionTexts(out.Skills, donor.Skills);
  unionTexts(out.Tech, donor.Tech);
  unionTexts(out.RoleTypes, donor.RoleTypes);
  out.UpdatedAt = found.UpdatedAt.After(incoming.UpdatedAt) ? found.UpdatedAt : incoming.UpdatedAt;
  return out;
}

// Trimmed, non-empty items without repeats in normal form (first kept).
std::vector<std::string> cleanTexts(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  unionTexts(out, items);
  return out;
}

}  // namespace

std::string Metric::String() const {
  std::string value = base::TrimSpace(Value);
  std::string unit = base::TrimSpace(Unit);
  if (unit.empty()) return value;
  if (unit == "%" || unit == "x" || unit == "X" || unit == "\u00d7") return value + unit;
  char32_t r = singleRune(unit);
  if (r != 0 && isCurrencySymbol(r)) return unit + value;
  return value + " " + unit;
}

std::string Achievement::Text() const {
  std::vector<std::string> lines;
  for (const std::string* part : {&Title, &Situation, &Task, &Action, &Result}) {
    std::string t = base::TrimSpace(*part);
    if (!t.empty()) lines.push_back(std::move(t));
  }
  for (const Metric& m : Metrics) {
    std::string text = m.String();
    std::string label = base::TrimSpace(m.Label);
    std::string line = label.empty() ? text : label + ": " + text;
    if (!base::TrimSpace(line).empty()) lines.push_back(std::move(line));
  }
  return base::Join(lines, "\n");
}

std::vector<std::string> Achievement::Tags() const {
  std::vector<std::string> out;
  out.insert(out.end(), Skills.begin(), Skills.end());
  out.insert(out.end(), Tech.begin(), Tech.end());
  out.insert(out.end(), RoleTypes.begin(), RoleTypes.end());
  std::string domain = base::TrimSpace(Domain);
  if (!domain.empty()) out.push_back(std::move(domain));
  return out;
}

std::string AchievementKey(const Achievement& a) {
  return norm(a.Title) + "|" + norm(a.Experience.Company) + "|" + norm(a.Experience.Title) + "|" +
         norm(a.Experience.Project);
}

std::string AchievementID(const Achievement& a) {
  constexpr size_t kSlugLimit = 40;
  std::string slug;
  bool gap = false;
  std::string lower = base::ToLower(a.Title);
  for (auto [pos, r, size] : base::Runes(lower)) {
    if (slug.size() >= kSlugLimit) break;
    bool keep = (r >= U'a' && r <= U'z') || (r >= U'0' && r <= U'9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (gap && !slug.empty()) slug.push_back('-');
    gap = false;
    slug.push_back(static_cast<char>(r));
  }
  if (slug.empty()) slug = "achievement";
  base::Sha256Digest digest = base::Sha256(AchievementKey(a));
  std::string prefix(reinterpret_cast<const char*>(digest.data()), 3);
  return slug + "-" + base::HexEncode(prefix);
}

std::vector<std::string> AchievementTombstones(const Achievement& a) {
  return {"id:" + a.ID, "key:" + AchievementKey(a)};
}

Achievement NormalizeAchievement(Achievement a) {
  for (std::string* s : {&a.ID, &a.Title, &a.Situation, &a.Task, &a.Action, &a.Result, &a.Domain,
                         &a.Start, &a.End, &a.Experience.Company, &a.Experience.Title,
                         &a.Experience.Project}) {
    *s = base::TrimSpace(*s);
  }
  a.Skills = cleanTexts(a.Skills);
  a.Tech = cleanTexts(a.Tech);
  a.RoleTypes = cleanTexts(a.RoleTypes);
  std::vector<Metric> metrics;
  unionMetrics(metrics, a.Metrics);
  a.Metrics = std::move(metrics);
  if (a.Source.empty()) a.Source = std::string(SourceUser);
  if (a.ID.empty()) a.ID = AchievementID(a);
  return a;
}

int64_t FindAchievement(const std::vector<Achievement>& list, const Achievement& a) {
  if (!a.ID.empty()) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].ID == a.ID) return static_cast<int64_t>(i);
    }
  }
  std::string key = AchievementKey(a);
  for (size_t i = 0; i < list.size(); ++i) {
    if (AchievementKey(list[i]) == key) return static_cast<int64_t>(i);
  }
  return -1;
}

std::vector<Achievement> MergeAchievements(const std::vector<Achievement>& existing,
                                           const std::vector<Achievement>& incoming,
                                           const std::vector<std::string>& tombstones) {
  std::set<std::string_view> dead(tombstones.begin(), tombstones.end());
  std::vector<Achievement> out = existing;
  for (const Achievement& raw : incoming) {
    Achievement in = NormalizeAchievement(raw);
    bool from_user = in.Source == SourceUser;
    int64_t at = FindAchievement(out, in);
    if (at < 0) {
      if (!from_user) {
        std::vector<std::string> stones = AchievementTombstones(in);
        if (dead.contains(stones[0]) || dead.contains(stones[1])) continue;
      }
      out.push_back(std::move(in));
      continue;
    }
    Achievement& found = out[static_cast<size_t>(at)];
    if (from_user) {
      in.ID = found.ID;
      if (!found.CreatedAt.IsZero()) in.CreatedAt = found.CreatedAt;
      found = std::move(in);
    } else if (found.Source != SourceUser) {
      found = combineAchievements(found, in);
    }
  }
  return out;
}

}  // namespace kestrova::bank
