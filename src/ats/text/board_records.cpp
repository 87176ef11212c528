/*
 * Brings board reports and pick requests into a bounded, normalized form before their values are
 * used further. Text lists are cut to size, families and countries are filtered against the known
 * ones, and repeated searches and boards are dropped. Each learned board in a request goes through
 * the same normalization as a single report, so both follow one set of rules.
 */
#include "ats/text/board_records.h"

#include <algorithm>
#include <set>

#include "ats/text/countries.h"
#include "ats/text/evidence.h"
#include "ats/text/learned_boards.h"
#include "ats/text/title_families.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

constexpr size_t kMaxRoles = 20, kMaxRoleBytes = 300;
constexpr size_t kMaxHeadlineBytes = 600;
constexpr size_t kMaxTitles = 2, kMaxTitleBytes = 300;
constexpr size_t kMaxSkills = 200, kMaxSkillBytes = 100;
constexpr size_t kMaxCountries = 60;
constexpr size_t kMaxSearches = 50, kMaxSearchBytes = 1000;
constexpr size_t kMaxLearned = 1000;
constexpr size_t kMaxReportFamilies = 6, kMaxReportCountries = 8;

bool knownFamily(std::string_view key) {
  std::span<const std::string_view> keys = familyKeys();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool knownCountry(std::string_view code) { return !CountryName(code).empty(); }

// The first max entries, each cut to max_bytes at a character boundary.
void capTexts(std::vector<std::string>& list, size_t max, size_t max_bytes) {
  if (list.size() > max) list.resize(max);
  for (std::string& s : list) s = base::TruncateBytes(s, max_bytes);
}

}  // namespace

jobs::Board BoardReport::Board() const { return jobs::Board{Source, Slug, Company}; }

base::Status BoardReport::Normalize() {
  Source = base::ToLower(base::TrimSpace(Source));
  Slug = base::TrimSpace(Slug);
  Company = base::CollapseSpace(Company);
  // The check runs on the trimmed values. When it fails, Families and Countries are left as they
  // were, while the three fields above are already rewritten.
  TRY(ValidLearnedBoard(Source, Slug, Company));
  Families = keepKnown(Families, kMaxReportFamilies, knownFamily);
  Countries = keepKnown(Countries, kMaxReportCountries, knownCountry);
  return base::Ok();
}

jobs::Board PickLearned::Board() const { return jobs::Board{Source, Slug, Company}; }

void PicksRequest::Normalize() {
  capTexts(TargetRoles, kMaxRoles, kMaxRoleBytes);
  Headline = base::TruncateBytes(Headline, kMaxHeadlineBytes);
  capTexts(Titles, kMaxTitles, kMaxTitleBytes);
  capTexts(Skills, kMaxSkills, kMaxSkillBytes);
  Countries = keepKnown(Countries, kMaxCountries, knownCountry);

  std::vector<std::string> searches;
  std::set<std::string, std::less<>> taken_searches;
  for (std::string& s : Searches) {
    if (searches.size() >= kMaxSearches) break;
    // An overlong search is dropped whole, not cut as a role or skill is. Skipped entries do not
    // count towards the limit, and the first of equal searches keeps its place.
    if (s.empty() || s.size() > kMaxSearchBytes || taken_searches.contains(s)) continue;
    // The set takes its copy before the string is moved from below.
    taken_searches.insert(s);
    searches.push_back(std::move(s));
  }
  Searches = std::move(searches);

  std::vector<PickLearned> learned;
  std::set<std::string, std::less<>> taken_boards;
  for (PickLearned& entry : Learned) {
    if (learned.size() >= kMaxLearned) break;
    BoardReport report{entry.Source, entry.Slug, entry.Company, std::move(entry.Families),
                       std::move(entry.Countries)};
    // An invalid entry is skipped before its key is recorded, so it cannot block a later valid one
    // or fail the whole request.
    if (!report.Normalize()) continue;
    // The key uses normalized values, so sources differing only in case or outer spaces are the
    // same board. Company is not part of it; the first entry wins.
    if (!taken_boards.insert(report.Source + ":" + report.Slug).second) continue;
    // A negative job count becomes 0.
    learned.push_back(PickLearned{std::move(report.Source), std::move(report.Slug),
                                  std::move(report.Company), std::move(report.Families),
                                  std::move(report.Countries), std::max<int64_t>(entry.Jobs, 0)});
  }
  Learned = std::move(learned);
}

}  // namespace kestrova::ats
