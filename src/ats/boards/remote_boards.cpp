// Which remote-board entries a run reads for someone looking for remote
// work: searches built from the user's roles, countries and title families.
#include <array>
#include <set>

#include "ats/boards/remote.h"
#include "ats/text/text_table.h"
#include "ats/text/work_mode.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Title family to Jobicy industry slug.
constexpr std::array<TextPair, 14> kJobicyIndustries = {{
    {"engineering", "engineering"},
    {"data", "data-science"},
    {"design", "design-multimedia"},
    {"product", "management"},
    {"marketing", "marketing"},
    {"sales", "seller"},
    {"customer_support", "supporting"},
    {"finance_accounting", "accounting-finance"},
    {"legal", "legal"},
    {"hr_people", "hr"},
    {"operations", "project-management"},
    {"healthcare_clinical", "healthcare"},
    {"education", "education"},
    {"admin", "admin-support"},
}};

// Title family to We Work Remotely categories, in order (one row per pair).
constexpr std::array<TextPair, 10> kWWRFamilyCategories = {{
    {"engineering", "remote-programming-jobs"},
    {"engineering", "remote-devops-sysadmin-jobs"},
    {"data", "remote-programming-jobs"},
    {"design", "remote-design-jobs"},
    {"product", "remote-product-jobs"},
    {"marketing", "remote-sales-and-marketing-jobs"},
    {"sales", "remote-sales-and-marketing-jobs"},
    {"customer_support", "remote-customer-support-jobs"},
    {"finance_accounting", "remote-management-and-finance-jobs"},
    {"operations", "remote-management-and-finance-jobs"},
}};

template <class T>
bool has(const std::vector<T>& v, const T& x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}

// Up to three search phrases, in the order given. The result is never empty: when no role is
// usable it holds one empty string, so the caller's loop still runs once and can search by country
// alone.
std::vector<std::string> roleWords(std::span<const std::string> roles) {
  std::vector<std::string> kept;
  std::set<std::string> folded;
  for (const std::string& role : roles) {
    std::vector<std::string> words;
    for (const std::string& w : base::Fields(role)) {
      // Words meaning remote say nothing on a remote-only board: "Remote Data Engineer" becomes
      // "Data Engineer". Splitting and joining also folds inner white space, which the repeat
      // check below relies on.
      if (NormalizeWorkMode(w) != "remote") words.push_back(w);
    }
    std::string r = base::Join(words, " ");
    // Tested after the words are removed, since a role like "Remote WFH" only then turns out
    // empty. A skipped role does not use up one of the three places.
    if (r.empty() || base::RuneCount(r) > 200 || hasControlOrReplacement(r)) continue;
    // Repeats are found without regard to case, but the first spelling is the one kept.
    if (!folded.insert(base::ToLower(r)).second) continue;
    kept.push_back(std::move(r));
    if (kept.size() == 3) break;
  }
  if (kept.empty()) kept.emplace_back();
  return kept;
}

// One or two lower-case codes, or a single "" that stands for no country. Length is the only test
// of a code, so "1a" passes. Repeats go before the count: "BR", "br" and "PT" are two codes.
std::vector<std::string> countryCodes(std::span<const std::string> countries) {
  std::vector<std::string> kept;
  for (const std::string& c : countries) {
    std::string code = base::ToLower(base::TrimSpace(c));
    if (code.size() == 2 && !has(kept, code)) kept.push_back(std::move(code));
  }
  // Three or more countries are too many separate searches: search without.
  if (kept.empty() || kept.size() > 2) return {""};
  return kept;
}

}  // namespace

std::vector<jobs::Board> RemoteBoards(std::span<const std::string> roles,
                                      std::span<const std::string> countries,
                                      std::span<const std::string> families) {
  // Both lists hold at least one element, and their caps bound the result: 2 codes by 3 roles, 2
  // codes by 2 industries, 1 feed and 3 categories make 6 + 4 + 1 + 3 = 14.
  const std::vector<std::string> role_list = roleWords(roles);
  const std::vector<std::string> codes = countryCodes(countries);

  std::vector<jobs::Board> out;
  std::set<std::string> seen;
  auto add = [&](std::string_view source, std::string slug, std::string company) {
    // A search with neither words nor a country would only be refused when
    // read; it is not offered.
    if (slug.empty()) return;
    // Different countries can share a Jobicy region and so produce the same slug; the first entry
    // wins, label included.
    if (!seen.insert(std::string(source) + ":" + slug).second) return;
    out.push_back(jobs::Board{std::string(source), std::move(slug), std::move(company)});
  };

  for (const std::string& code : codes) {
    for (const std::string& role : role_list) {
      HimalayasSearch s{role, base::ToUpper(code)};
      add(jobs::SourceHimalayas, s.Slug(), "Himalayas: " + s.label());
    }
  }

  std::vector<std::string> industries;
  for (const std::string& f : families) {
    // Checking once per family is enough, because a family has at most one row in
    // kJobicyIndustries.
    if (industries.size() == 2) break;
    for (const TextPair& row : kJobicyIndustries) {
      if (row.first == f && !has(industries, std::string(row.second))) {
        industries.emplace_back(row.second);
      }
    }
  }
  // The empty industry keeps the loop below running, giving a search by region alone, or "all"
  // when there is no region either.
  if (industries.empty()) industries.emplace_back();
  for (const std::string& code : codes) {
    for (const std::string& industry : industries) {
      JobicySearch s{code.empty() ? "" : jobicyGeo(code), industry, ""};
      add(jobs::SourceJobicy, s.Slug(), "Jobicy: " + s.label());
    }
  }

  add(jobs::SourceRemoteOK, "all", "Remote OK");

  std::vector<std::string> categories;
  for (const std::string& f : families) {
    for (const TextPair& row : kWWRFamilyCategories) {
      // This cap sits in the inner loop because "engineering" has two rows and could otherwise
      // pass three.
      if (categories.size() == 3) break;
      if (row.first == f && !has(categories, std::string(row.second))) {
        categories.emplace_back(row.second);
      }
    }
  }
  // Reached when no family has a category, as with "legal", which only the Jobicy table knows.
  if (categories.empty()) categories.emplace_back("remote-jobs");
  for (const std::string& c : categories) {
    add(jobs::SourceWeWorkRemotely, c,
        "We Work Remotely: " + std::string(wwrCategoryLabel(c).value_or("")));
  }
  return out;
}

}  // namespace kestrova::ats
