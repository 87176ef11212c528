// Opening LinkedIn's company search and company pages in the user's window,
// and reading them.
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/company.h"
#include "linkedin/reader_errors.h"
#include "linkedin/reader_scripts.h"

namespace kestrova::linkedin {

base::Status Assistant::OpenCompanySearch(const base::Context& ctx, const std::string& name) {
  std::string n = base::TrimSpace(name);
  if (n.empty()) {
    return base::Fail(i18n::Errorf("type a company name first", "digite o nome de uma empresa primeiro"));
  }
  return goTo(ctx, "/search/results/companies/?keywords=" + base::url::QueryEscape(n));
}

base::Result<std::vector<CompanyHit>> Assistant::ReadCompanyResults(const base::Context& ctx) {
  rawCompanyHits raw;
  TRY(current(ctx, raw, readerScripts::companySearch(),
              {json::Value(std::vector<std::string>{"main a[href*=\"/company/\"]"})}));
  auto [u, ok] = ours(raw.url);
  if (!ok || !u.path.starts_with("/search/results/companies")) return base::Fail(ErrDifferentPage);
  return companyHits(raw.hits);
}

base::Status Assistant::OpenCompany(const base::Context& ctx, const std::string& slug) {
  if (!validCompanySlug(slug)) return base::Fail(base::Errorf("not a company address: %q", slug));
  return goTo(ctx, "/company/" + base::url::PathEscape(slug) + "/");
}

base::Status Assistant::ReadCompany(const base::Context& ctx, Company& out) {
  out = Company{};
  rawCompany raw;
  TRY(current(ctx, raw, readerScripts::companyPage(),
              {json::Value(std::vector<std::string>{"main h1", "h1"}),
               json::Value(std::vector<std::string>{"a[href*=\"currentCompany=\"]",
                                                    "a[href*=\"facetCurrentCompany=\"]",
                                                    "a[href*=\"f_C=\"]"})}));
  if (!ours(raw.url).second) return base::Fail(ErrDifferentPage);
  return parseCompany(raw, out);
}

}  // namespace kestrova::linkedin
