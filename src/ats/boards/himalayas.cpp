// The Himalayas reader: a search of words and a country, up to three pages.
#include <set>

#include <nlohmann/json.hpp>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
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
  // A list of place names, or of place objects whose "name" is the place.
  base::json::Value locationRestrictions;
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
  postingList<himalayasJob> jobs;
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

// Whole seconds since the epoch from outside data, which the board sends
// in seconds or in milliseconds; nullopt for anything that is not a finite
// whole number of a plausible size.
std::optional<int64_t> epochSeconds(const base::json::Raw& v) {
  // Years 1 to 9999: a stored posting's time must have a JSON form, and a
  // larger number would not even fit the conversion. A count past the last
  // second of those years is one of milliseconds (any date after 1978).
  constexpr double kFirst = -62135596800.0, kLast = 253402300799.0;
  std::optional<double> f = rawAmount(v.text);
  if (!f || std::trunc(*f) != *f || *f < kFirst) return std::nullopt;
  if (*f > kLast) {
    if (*f > kLast * 1000 + 999) return std::nullopt;
    return static_cast<int64_t>(std::floor(*f / 1000));
  }
  return static_cast<int64_t>(*f);
}

// The place names of "locationRestrictions": texts as they come, objects by
// their "name"; anything else in the list is skipped.
std::vector<std::string> himalayasPlaces(const base::json::Value& list) {
  std::vector<std::string> out;
  if (!list.is_array()) return out;
  for (const base::json::Value& e : list) {
    if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else if (e.is_object()) {
      auto name = e.find("name");
      if (name != e.end() && name->is_string()) out.push_back(name->get<std::string>());
    }
  }
  return out;
}

// The company and posting slugs of a result's page. The board gives the
// page link ("https://<host>/companies/<company>/jobs/<posting>"), or only
// the posting's id, whose page is then made from the company's slug (the
// answer's own, else one made of its name) on the board's public host.
struct himalayasPage {
  std::string link, company, posting;
};
std::optional<himalayasPage> himalayasPageOf(const himalayasJob& r, std::string_view host) {
  std::string guid = base::TrimSpace(r.guid);
  himalayasPage page;
  if (pageSlugPattern().Match(guid)) {
    std::string company = base::TrimSpace(r.companySlug);
    if (!pageSlugPattern().Match(company)) company = companySlug(r.companyName);
    page.link = "https://" + std::string(host) + "/companies/" + company + "/jobs/" + guid;
    page.company = std::move(company);
    page.posting = std::move(guid);
    return page;
  }
  base::Result<base::url::URL> u = base::url::Parse(guid);
  if (!u) return std::nullopt;
  std::vector<std::string> segs = base::Split(base::Trim(u->Path, "/"), "/");
  if (segs.size() != 4 || segs[0] != "companies" || segs[2] != "jobs") return std::nullopt;
  if (!pageSlugPattern().Match(segs[1]) || !pageSlugPattern().Match(segs[3])) return std::nullopt;
  page.link = r.guid;
  page.company = segs[1];
  page.posting = segs[3];
  return page;
}

std::optional<jobs::Job> himalayasPosting(std::string_view searchCountry, base::Time now,
                                          const himalayasJob& r, std::string_view host) {
  std::optional<int64_t> expiry = epochSeconds(r.expiryDate);
  if (expiry && *expiry > 0 && !now.IsZero() && base::Unix(*expiry, 0).Before(now)) {
    return std::nullopt;
  }
  std::optional<himalayasPage> page = himalayasPageOf(r, host);
  if (!page) return std::nullopt;
  const std::string& company_slug = page->company;
  const std::string& posting_slug = page->posting;
  remotePosting p;
  p.source = std::string(jobs::SourceHimalayas);
  p.locations = himalayasPlaces(r.locationRestrictions);
  if (p.locations.empty()) p.locations.push_back("Worldwide");
  std::optional<double> lo = rawAmount(r.minSalary.text), hi = rawAmount(r.maxSalary.text);
  if (lo || hi) p.pay = remotePay(r.currency, r.salaryPeriod, lo.value_or(0), hi.value_or(0));
  std::string name = base::TrimSpace(r.companyName);
  p.company = name.empty() ? company_slug : name;
  std::optional<int64_t> pub = epochSeconds(r.pubDate);
  if (pub && *pub > 0) p.posted = base::Unix(*pub, 0).UTC();
  p.title = r.title;
  p.id = posting_slug;
  p.url = page->link;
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
  const std::string host = linkHost("himalayas");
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
      std::optional<jobs::Job> j = himalayasPosting(search_country, t, r, host);
      if (!j || out.size() >= cap || !seen.insert(j->ID).second) continue;
      out.push_back(std::move(*j));
    }
    if (resp.jobs.size() < 20) break;
  }
  return out;
}

}  // namespace kestrova::ats
