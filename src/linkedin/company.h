#pragma once
// LinkedIn's company search results and company pages: which results are
// the company the user typed, and a company page's name, canonical address
// and numeric id (people searches filter by it).
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::linkedin {

struct CompanyHit {
  std::string Name;
  std::string Slug;
  std::string Detail;
};
KESTROVA_JSON(CompanyHit, M("name", &Self::Name), M("slug", &Self::Slug),
              M("detail", &Self::Detail))

struct Company {
  std::string ID;
  std::string Name;
  std::string URL;
};
KESTROVA_JSON(Company, M("id", &Self::ID), M("name", &Self::Name), M("url", &Self::URL))

// The company page script's answer.
struct rawCompany {
  std::string url;
  std::string name;
  std::vector<std::string> hrefs;
  std::vector<std::string> urns;
};
KESTROVA_JSON(rawCompany, M("url", &Self::url), M("name", &Self::name),
              M("hrefs", &Self::hrefs), M("urns", &Self::urns))

// One result of the company-search script.
struct rawCompanyHit {
  std::string slug;
  std::string name;
  std::vector<std::string> lines;
};
KESTROVA_JSON(rawCompanyHit, M("slug", &Self::slug), M("name", &Self::name),
              M("lines", &Self::lines))

struct rawCompanyHits {
  std::string url;
  std::vector<rawCompanyHit> hits;
};
KESTROVA_JSON(rawCompanyHits, M("url", &Self::url), M("hits", &Self::hits))

// The key two names of one company share: lower case, accents folded,
// punctuation dropped, legal-form words ("Inc.", "Ltda", "S.A.") cut off the
// end.
std::string companyKey(std::string_view name);
// The hits whose name is the same company as name, in order.
std::vector<CompanyHit> NamedLike(const std::vector<CompanyHit>& hits, std::string_view name);
// Letters, digits, ".", "_" and "-", 1 to 100 of them.
bool validCompanySlug(std::string_view slug);
// The search results as hits: slugs unescaped and checked, "setup" dropped,
// up to two further card lines as the detail.
std::vector<CompanyHit> companyHits(const std::vector<rawCompanyHit>& raw);
// The company a company page shows. Without an id the company comes back
// with ErrCompanyIDNotFound; off a company page, the open-the-company-page
// refusal.
base::Status parseCompany(const rawCompany& raw, Company& out);

}  // namespace kestrova::linkedin
