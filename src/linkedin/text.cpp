// The package's text folding and the site's domain.
#include <mutex>

#include "base/text.h"
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {
namespace {

std::mutex domain_mu;
std::string& domainRef() {
  static std::string d = "linkedin.com";
  return d;
}

char32_t plainOf(char32_t r) {
  switch (r) {
    case U'á': case U'à': case U'â': case U'ã': case U'ä': return U'a';
    case U'é': case U'è': case U'ê': case U'ë': return U'e';
    case U'í': case U'ì': case U'î': case U'ï': return U'i';
    case U'ó': case U'ò': case U'ô': case U'õ': case U'ö': return U'o';
    case U'ú': case U'ù': case U'û': case U'ü': return U'u';
    case U'ç': return U'c';
    case U'ñ': return U'n';
    case U'’': case U'‘': return U'\'';
    default: return r;
  }
}

}  // namespace

void SetDomain(std::string domain) {
  std::lock_guard g(domain_mu);
  domainRef() = base::ToLower(base::TrimSpace(domain));
}

std::string Domain() {
  std::lock_guard g(domain_mu);
  return domainRef();
}

std::string SiteURL() { return "https://www." + Domain(); }

std::string lower(std::string_view s) { return base::ToLower(base::CollapseSpace(s)); }

std::string foldLabel(std::string_view s) {
  std::string low = lower(s);
  std::string out;
  out.reserve(low.size());
  for (const auto& r : base::Runes(low)) base::AppendRune(out, plainOf(r.rune));
  return out;
}

}  // namespace kestrova::linkedin
