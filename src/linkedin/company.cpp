#include "linkedin/company.h"

#include <algorithm>
#include <map>
#include <set>

#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/fold.h"
#include "linkedin/linkedin.h"
#include "linkedin/reader_errors.h"

namespace kestrova::linkedin {
namespace {

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string companyKey(std::string_view name) {
  static const std::set<std::string, std::less<>> suffixes = {
      "inc", "incorporated", "llc", "ltd", "limited", "ltda", "corp", "corporation",
      "co", "sa", "plc", "gmbh", "ag", "bv", "eireli", "me"};
  std::string s = base::ReplaceAll(foldAccents(base::ToLower(name)), "s.a.", "sa");
  std::vector<std::string> words =
      base::FieldsFunc(s, [](char32_t r) { return !base::IsLetter(r) && !base::IsDigit(r); });
  while (words.size() > 1 && suffixes.contains(words.back())) words.pop_back();
  return base::Join(words, " ");
}

std::vector<CompanyHit> NamedLike(const std::vector<CompanyHit>& hits, std::string_view name) {
  std::string key = companyKey(name);
  std::vector<CompanyHit> out;
  if (key.empty()) return out;
  for (const CompanyHit& h : hits) {
    if (companyKey(h.Name) == key) out.push_back(h);
  }
  return out;
}

bool validCompanySlug(std::string_view slug) {
  static const base::Regex re = base::Regex::MustCompile(R"(^[\p{L}\p{N}._-]{1,100}$)");
  return re.Match(slug);
}

std::vector<CompanyHit> companyHits(const std::vector<rawCompanyHit>& raw) {
  std::vector<CompanyHit> out;
  for (const rawCompanyHit& r : raw) {
    auto slug = base::url::PathUnescape(r.slug);
    if (!slug || !validCompanySlug(*slug) || *slug == "setup") continue;
    CompanyHit h;
    h.Name = r.name;
    h.Slug = *slug;
    std::vector<std::string> detail;
    for (const std::string& line : r.lines) {
      if (detail.size() == 2) break;
      if (line == r.name || base::Contains(line, r.name + " company page")) continue;
      detail.push_back(line);
    }
    h.Detail = base::Join(detail, " · ");
    out.push_back(std::move(h));
  }
  return out;
}

base::Status parseCompany(const rawCompany& raw, Company& out) {
  static const base::Regex filter = base::Regex::MustCompile(
      R"((?:currentCompany|facetCurrentCompany|f_C)=(?:%5B|\[)?(?:%22|")?(\d+))");
  static const base::Regex urnNumber = base::Regex::MustCompile(R"(company:(\d+)$)");
  out = Company{};
  auto u = base::url::Parse(raw.url);
  if (!u || !u->Path.starts_with("/company/")) {
    return base::Fail(i18n::Errorf("%w: open the company's own LinkedIn page (%s) first",
                                   "%w: abra a própria página da empresa no LinkedIn (%s) primeiro",
                                   ErrDifferentPage, Domain() + "/company/…"));
  }
  out.Name = base::TrimSpace(raw.name);
  std::vector<std::string> parts = base::Split(base::Trim(u->Path, "/"), "/");
  if (parts.size() >= 2) {
    out.URL = SiteURL() + "/company/" + parts[1] + "/";
    if (allDigits(parts[1])) out.ID = parts[1];
  }
  for (const std::string& href : raw.hrefs) {
    std::string unescaped = base::url::QueryUnescape(href).value_or("");
    std::optional<base::RegexMatch> m = filter.FindSubmatch(unescaped);
    if (!m) m = filter.FindSubmatch(href);
    if (m) {
      out.ID = std::string((*m)[1]);
      break;
    }
  }
  if (out.ID.empty()) {
    std::map<std::string, int> counts;
    int best = 0;
    for (const std::string& urn : raw.urns) {
      auto m = urnNumber.FindSubmatch(urn);
      if (!m) continue;
      int c = ++counts[std::string((*m)[1])];
      if (c > best) {
        best = c;
        out.ID = std::string((*m)[1]);
      }
    }
  }
  if (out.ID.empty()) return base::Fail(ErrCompanyIDNotFound);
  return {};
}

}  // namespace kestrova::linkedin
