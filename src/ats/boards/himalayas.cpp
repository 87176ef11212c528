// The Himalayas reader: a search of words and a country, up to three pages.
#include <set>

#include "ats/boards/client.h"
#include "ats/boards/remote.h"
#include "ats/text/countries.h"
#include "ats/text/worldwide.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

struct himalayasJob {
  std::string title, companyName, companySlug, employmentType;
  base::json::Raw minSalary, maxSalary;
  std::string salaryPeriod, currency;
  std::vector<std::string> locationRestrictions;
  std::string description;
  base::json::Raw pubDate, expiryDate;
  std::string applicationLink, guid;
};
KESTROVA_JSON(himalayasJob, M("title", &Self::title), M("companyName", &Self::companyName),
              M("companySlug", &Self::companySlug), M("employmentType", &Self::employmentType),
              M("minSalary", &Self::minSalary), M("maxSalary", &Self::maxSalary),
              M("salaryPeriod", &Self::salaryPeriod), M("currency", &Self::currency),
              M("locationRestrictions", &Self::locationRestrictions),
              M("description", &Self::description), M("pubDate", &Self::pubDate),
              M("expiryDate", &Self::expiryDate), M("applicationLink", &Self::applicationLink),
              M("guid", &Self::guid))

struct himalayasResponse {
  std::vector<himalayasJob> jobs;
};
KESTROVA_JSON(himalayasResponse, M("jobs", &Self::jobs))

const base::Regex& pageSlugPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z0-9][a-z0-9-]{0,159}$");
  return re;
}
const base::Regex& twoLetters() {
  static const base::Regex re = base::Regex::MustCompile("^[A-Za-z]{2}$");
  return re;
}

// Whole seconds since the epoch from outside data; nullopt for anything
// that is not a finite whole number of a plausible size.
std::optional<int64_t> epochSeconds(const base::json::Raw& v) {
  // Years 1 to 9999: a stored posting's time must have a JSON form, and a
  // larger number would not even fit the conversion.
  constexpr double kFirst = -62135596800.0, kLast = 253402300799.0;
  std::optional<double> f = rawAmount(v.text);
  if (!f || std::trunc(*f) != *f || *f < kFirst || *f > kLast) return std::nullopt;
  return static_cast<int64_t>(*f);
}

std::optional<jobs::Job> himalayasPosting(std::string_view searchCountry, base::Time now,
                                          const himalayasJob& r) {
  std::optional<int64_t> expiry = epochSeconds(r.expiryDate);
  if (expiry && *expiry > 0 && !now.IsZero() && base::Unix(*expiry, 0).Before(now)) {
    return std::nullopt;
  }
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(r.guid));
  if (!u) return std::nullopt;
  std::vector<std::string> segs = base::Split(base::Trim(u->Path, "/"), "/");
  if (segs.size() != 4 || segs[0] != "companies" || segs[2] != "jobs") return std::nullopt;
  const std::string& company_slug = segs[1];
  const std::string& posting_slug = segs[3];
  if (!pageSlugPattern().Match(company_slug) || !pageSlugPattern().Match(posting_slug)) {
    return std::nullopt;
  }
  remotePosting p;
  p.source = std::string(jobs::SourceHimalayas);
  p.locations = r.locationRestrictions;
  if (p.locations.empty()) p.locations.push_back("Worldwide");
  std::optional<double> lo = rawAmount(r.minSalary.text), hi = rawAmount(r.maxSalary.text);
  if (lo || hi) p.pay = remotePay(r.currency, r.salaryPeriod, lo.value_or(0), hi.value_or(0));
  std::string name = base::TrimSpace(r.companyName);
  p.company = name.empty() ? company_slug : name;
  std::optional<int64_t> pub = epochSeconds(r.pubDate);
  if (pub && *pub > 0) p.posted = base::Unix(*pub, 0).UTC();
  p.title = r.title;
  p.id = posting_slug;
  p.url = r.guid;
  p.applyURL = r.applicationLink;
  p.description = r.description;
  p.searchCountry = std::string(searchCountry);
  p.employment = r.employmentType;
  std::optional<jobs::Job> j = p.job();
  if (j) {
    j->BoardSlug = company_slug;
    j->ID = jobs::MakeID(j->Source, company_slug, posting_slug);
  }
  return j;
}

}  // namespace

base::Result<HimalayasSearch> ParseHimalayasSearch(std::string_view slug) {
  base::Result<base::url::Values> q = base::url::ParseQuery(base::TrimSpace(slug));
  if (!q) {
    return base::Fail(base::Errorf("ats: himalayas search %q is not a query string: %w",
                                   std::string(slug), q.error()));
  }
  HimalayasSearch s;
  for (const auto& [key, values] : *q) {
    std::string last = values.empty() ? std::string() : base::CollapseSpace(values.back());
    if (key == "q") {
      s.Words = std::move(last);
    } else if (key == "country") {
      s.Country = base::ToUpper(last);
    } else {
      return base::Fail(base::Errorf("ats: himalayas search: unknown parameter %q", key));
    }
  }
  if (base::RuneCount(s.Words) > 200 || hasControlOrReplacement(s.Words)) {
    return base::Fail(base::Error::New(
        "ats: himalayas search words are too long or have control characters"));
  }
  if (!s.Country.empty() && !twoLetters().Match(s.Country)) {
    return base::Fail(base::Errorf("ats: himalayas search: country %q is not a two-letter code",
                                   s.Country));
  }
  if (s.Words.empty() && s.Country.empty()) {
    return base::Fail(base::Error::New("ats: himalayas search needs words or a country"));
  }
  return s;
}

std::string HimalayasSearch::Slug() const {
  base::url::Values v;
  std::string words = base::CollapseSpace(Words);
  std::string country = base::ToUpper(base::TrimSpace(Country));
  if (!words.empty()) v.Set("q", words);
  if (!country.empty()) v.Set("country", country);
  return v.Encode();
}

std::string HimalayasSearch::label() const {
  std::string out = base::CollapseSpace(Words);
  std::string name = CountryName(Country);
  if (!name.empty()) out += ", " + titleWords(name);
  return base::Trim(out, ", ");
}

base::Result<std::vector<jobs::Job>> Client::listHimalayas(const base::Context& ctx,
                                                           const jobs::Board& board) {
  TRY_ASSIGN(HimalayasSearch s, ParseHimalayasSearch(board.Slug));
  base::url::Values query;
  if (!s.Words.empty()) {
    query.Set("q", s.Words);
  } else {
    query.Set("sort", "recent");
  }
  if (!s.Country.empty()) query.Set("country", s.Country);
  const std::string search_country = CountryName(s.Country);
  const base::Time t = now();
  const size_t cap = static_cast<size_t>(std::min<int64_t>(maxJobs(), 60));
  std::vector<jobs::Job> out;
  std::set<std::string> seen;
  for (int page = 1; page <= 3 && out.size() < cap; ++page) {
    query.Set("page", std::to_string(page));
    himalayasResponse resp;
    base::Status st = getJSON(ctx, base(jobs::SourceHimalayas) + "/search?" + query.Encode(), resp);
    if (!st) {
      // A later page that fails keeps what the earlier ones gave, unless
      // the caller gave up.
      if (page == 1 || ctx.Done()) return base::Fail(st.error());
      break;
    }
    for (const himalayasJob& r : resp.jobs) {
      std::optional<jobs::Job> j = himalayasPosting(search_country, t, r);
      if (!j || out.size() >= cap || !seen.insert(j->ID).second) continue;
      out.push_back(std::move(*j));
    }
    if (resp.jobs.size() < 20) break;
  }
  return out;
}

}  // namespace kestrova::ats
