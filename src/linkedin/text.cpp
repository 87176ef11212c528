// The package's text folding, pacing and page-closing helpers.
#include <mutex>
#include <random>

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

base::Status sleep(const base::Context& ctx, base::Duration d) { return base::SleepFor(ctx, d); }

base::Status humanPause(const base::Context& ctx, base::Duration shortest, base::Duration longest) {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  int64_t lo = shortest.Nanoseconds(), hi = longest.Nanoseconds();
  int64_t pick = lo;
  if (hi > lo) {
    std::lock_guard g(mu);
    pick = std::uniform_int_distribution<int64_t>(lo, hi - 1)(rng);
  }
  return sleep(ctx, base::Duration(pick));
}

base::Status humanPause(const base::Context& ctx, const PauseRange& range) {
  return humanPause(ctx, range.Shortest, range.Longest);
}

void hostClose(const cdp::Page& page) {
  if (!page.valid() || page.TargetID().empty()) return;
  auto [ctx, cancel] = base::WithTimeout(base::Background(), 3 * base::Second);
  // A page that is already gone needs no closing.
  (void)cdp::Browser(page.conn()).CloseTarget(ctx, page.TargetID());
  cancel();
}

}  // namespace kestrova::linkedin
