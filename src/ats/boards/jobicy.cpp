// The Jobicy reader: a search of geo, industry and tag, at most two requests.
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/remote.h"
#include "ats/text/countries.h"
#include "ats/text/normalize.h"
#include "ats/text/place_tables.h"
#include "ats/text/worldwide.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// One result, in the shape of the documented search answer, whose pay comes
// as yearly amounts ("annualSalaryMin", "annualSalaryMax"); the pay of any
// period ("salaryMin", "salaryMax" with "salaryPeriod") is read too.
struct jobicyJob {
  // Kept as raw JSON so that an id sent as a number and one sent as a string are both read; idText
  // turns either into text.
  base::json::Raw id;
  std::string url, jobTitle, companyName;
  // A list of texts, or one text.
  base::json::Value jobType;
  // jobGeo may name several places in one text, parted by commas, which jobicyPosting splits.
  std::string jobGeo, jobDescription, pubDate;
  // Raw, so that rawAmount can tell an amount that is absent from one that is there; that choice
  // decides between the two pairs.
  base::json::Raw salaryMin, salaryMax, annualSalaryMin, annualSalaryMax;
  std::string salaryCurrency, salaryPeriod;
};
KESTROVA_JSON(jobicyJob, M("id", &Self::id), M("url", &Self::url), M("jobTitle", &Self::jobTitle),
              M("companyName", &Self::companyName), M("jobType", &Self::jobType),
              M("jobGeo", &Self::jobGeo), M("jobDescription", &Self::jobDescription),
              M("pubDate", &Self::pubDate), M("salaryMin", &Self::salaryMin),
              M("salaryMax", &Self::salaryMax), M("annualSalaryMin", &Self::annualSalaryMin),
              M("annualSalaryMax", &Self::annualSalaryMax),
              M("salaryCurrency", &Self::salaryCurrency), M("salaryPeriod", &Self::salaryPeriod))

struct jobicyResponse {
  postingList<jobicyJob> jobs;
  // Another page is asked for only when hasMore is set and this holds a text that is not empty.
  std::optional<std::string> nextCursor;
  bool hasMore = false;
};
KESTROVA_JSON(jobicyResponse, M("jobs", &Self::jobs), M("nextCursor", &Self::nextCursor),
              M("hasMore", &Self::hasMore))

constexpr std::array<TextPair, 50> kJobicyGeos = {{
    {"ar", "argentina"}, {"au", "australia"}, {"at", "austria"}, {"be", "belgium"},
    {"br", "brazil"},    {"bg", "bulgaria"},  {"ca", "canada"},  {"cn", "china"},
    {"cr", "costa-rica"}, {"hr", "croatia"},  {"cy", "cyprus"},  {"cz", "czechia"},
    {"dk", "denmark"},   {"ee", "estonia"},   {"fi", "finland"}, {"fr", "france"},
    {"de", "germany"},   {"gr", "greece"},    {"hk", "hong-kong"}, {"hu", "hungary"},
    {"ie", "ireland"},   {"il", "israel"},    {"it", "italy"},   {"jp", "japan"},
    {"lv", "latvia"},    {"lt", "lithuania"}, {"my", "malaysia"}, {"mx", "mexico"},
    {"nl", "netherlands"}, {"nz", "new-zealand"}, {"no", "norway"}, {"ph", "philippines"},
    {"pl", "poland"},    {"pt", "portugal"},  {"ro", "romania"}, {"rs", "serbia"},
    {"sg", "singapore"}, {"sk", "slovakia"},  {"si", "slovenia"}, {"kr", "south-korea"},
    {"es", "spain"},     {"se", "sweden"},    {"ch", "switzerland"}, {"th", "thailand"},
    {"tr", "turkiye"},   {"ae", "united-arab-emirates"}, {"gb", "uk"}, {"ua", "ukraine"},
    {"us", "usa"},       {"vn", "vietnam"},
}};

// Compiled once, on first use. A slug has 1 to 60 characters, lower-case letters, digits and
// hyphens, and can't start with a hyphen: "south-korea" matches, "south korea" and "-uk" don't.
const base::Regex& jobicySlugPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z0-9][a-z0-9-]{0,59}$");
  return re;
}

// The text of a JSON id: a number as written, a string unquoted.
std::string idText(const base::json::Raw& raw) {
  std::string s;
  // Only a JSON string decodes into s, so "12" in quotes gives 12 here, while a bare 12 falls
  // through to its raw text and gives the same id.
  if (base::json::Unmarshal(raw.text, s)) return s;
  return raw.text;
}

// Maps one result onto the shape shared by the remote boards and leaves the last word to job(): an
// empty optional means there is no posting to list, and listJobicy skips it.
std::optional<jobs::Job> jobicyPosting(std::string_view searchCountry, const jobicyJob& r) {
  remotePosting p;
  p.source = std::string(jobs::SourceJobicy);
  for (const std::string& part : base::Split(r.jobGeo, ",")) {
    std::string t = base::TrimSpace(part);
    if (t.empty()) continue;
    // Each part is judged alone, so a worldwide wording becomes the one word "Worldwide" while its
    // neighbours stay as written. "USA, , Canada" gives two places, as the blank part is dropped
    // above.
    p.locations.push_back(worldwide(t) ? "Worldwide" : t);
  }
  std::optional<double> lo = rawAmount(r.salaryMin.text), hi = rawAmount(r.salaryMax.text);
  // One end is enough to choose this pair, and the missing end is passed as 0. The yearly amounts
  // are read only if both ends are missing here, and their period is then fixed as "year",
  // whatever salaryPeriod says.
  if (lo || hi) {
    p.pay = remotePay(r.salaryCurrency, r.salaryPeriod, lo.value_or(0), hi.value_or(0));
  } else {
    lo = rawAmount(r.annualSalaryMin.text);
    hi = rawAmount(r.annualSalaryMax.text);
    if (lo || hi) p.pay = remotePay(r.salaryCurrency, "year", lo.value_or(0), hi.value_or(0));
  }
  if (r.jobType.is_string()) {
    p.employment = r.jobType.get<std::string>();
  } else if (r.jobType.is_array() && !r.jobType.empty() && r.jobType.front().is_string()) {
    p.employment = r.jobType.front().get<std::string>();
  }
  p.posted = parseTime(r.pubDate);
  p.company = r.companyName;
  p.title = r.jobTitle;
  p.id = idText(r.id);
  p.url = r.url;
  p.applyURL = r.url;
  p.description = r.jobDescription;
  p.searchCountry = std::string(searchCountry);
  return p.job();
}

}  // namespace

// Reads a board's slug as a query string and accepts no key but geo, industry and tag, so a
// misspelt filter is an error and doesn't silently widen the search.
base::Result<JobicySearch> ParseJobicySearch(std::string_view slug) {
  base::Result<base::url::Values> q = base::url::ParseQuery(base::TrimSpace(slug));
  if (!q) {
    return base::Fail(base::Errorf("ats: jobicy search %q is not a query string: %w",
                                   std::string(slug), q.error()));
  }
  JobicySearch s;
  for (const auto& [key, values] : *q) {
    // A repeated key keeps its last value: "geo=usa&geo=canada" searches canada. An empty value
    // leaves the filter unset.
    std::string last = values.empty() ? std::string() : base::CollapseSpace(values.back());
    if (key == "geo") {
      s.Geo = base::ToLower(last);
    } else if (key == "industry") {
      s.Industry = base::ToLower(last);
    } else if (key == "tag") {
      // Unlike geo and industry, the tag keeps its case.
      s.Tag = std::move(last);
    } else {
      return base::Fail(base::Errorf("ats: jobicy search: unknown parameter %q", key));
    }
  }
  for (const std::string* f : {&s.Geo, &s.Industry}) {
    // Runs after the lower-casing above, so "USA" passes as "usa". An empty field means no filter
    // and isn't checked.
    if (!f->empty() && !jobicySlugPattern().Match(*f)) {
      return base::Fail(base::Error::New("ats: jobicy search: geo and industry are Jobicy's slugs"));
    }
  }
  // Counted in characters, not bytes, so 100 accented letters still fit.
  if (base::RuneCount(s.Tag) > 100 || hasControlOrReplacement(s.Tag)) {
    return base::Fail(
        base::Error::New("ats: jobicy search tag is too long or has control characters"));
  }
  return s;
}

// Writes the form that ParseJobicySearch reads, leaving out blank filters. With none left it gives
// "all", a word that listJobicy handles before any parsing.
std::string JobicySearch::Slug() const {
  base::url::Values v;
  if (std::string g = base::CollapseSpace(Geo); !g.empty()) v.Set("geo", g);
  if (std::string i = base::CollapseSpace(Industry); !i.empty()) v.Set("industry", i);
  if (std::string t = base::CollapseSpace(Tag); !t.empty()) v.Set("tag", t);
  if (v.empty()) return "all";
  return v.Encode();
}

std::string JobicySearch::label() const {
  std::vector<std::string> parts;
  for (const std::string* f : {&Geo, &Industry, &Tag}) {
    if (!f->empty()) parts.push_back(*f);
  }
  if (parts.empty()) return "all";
  return base::Join(parts, ", ");
}

// A country with its own row wins over its region, so "de" gives "germany". Other countries get
// the first region that lists them, in the order below, and "" means that no geo fits.
std::string jobicyGeo(std::string_view code) {
  std::string c = base::ToLower(base::TrimSpace(code));
  for (const TextPair& row : kJobicyGeos) {
    if (row.first == c) return std::string(row.second);
  }
  std::string name = CountryName(c);
  if (name.empty()) return "";
  for (std::string_view region : {"latam", "europe", "apac", "emea"}) {
    for (const TextPair& row : regionCountries()) {
      if (row.first == region && row.second == name) return std::string(region);
    }
  }
  return "";
}

// Works for country slugs alone: "usa" gives "us", but a region such as "europe" has no row and
// gives "". The match is exact, so geo must already be in lower case.
std::string jobicyGeoCode(std::string_view geo) {
  for (const TextPair& row : kJobicyGeos) {
    if (row.second == geo) return std::string(row.first);
  }
  return "";
}

base::Result<std::vector<jobs::Job>> Client::listJobicy(const base::Context& ctx,
                                                        const jobs::Board& board) {
  std::string slug = base::TrimSpace(board.Slug);
  JobicySearch s;
  if (slug != "all") {
    TRY_ASSIGN(s, ParseJobicySearch(board.Slug));
  }
  base::url::Values query;
  query.Set("count", "100");
  if (!s.Geo.empty()) query.Set("geo", s.Geo);
  if (!s.Industry.empty()) query.Set("industry", s.Industry);
  if (!s.Tag.empty()) query.Set("tag", s.Tag);
  std::string code = s.Geo.empty() ? "" : jobicyGeoCode(s.Geo);
  // Stays empty without a geo, or when the geo is no single country of the table; the postings
  // then carry no search country.
  const std::string search_country = code.empty() ? "" : CountryName(code);
  // Two pages of 100 can bring 200 at most; a smaller maxJobs() lowers the cap.
  const size_t cap = static_cast<size_t>(std::min<int64_t>(maxJobs(), 200));
  std::vector<jobs::Job> out;
  std::set<std::string> seen;
  for (int request = 0; request < 2 && out.size() < cap; ++request) {
    jobicyResponse resp;
    base::Status st =
        getJSON(ctx, base(jobs::SourceJobicy) + "/v2/remote-jobs?" + query.Encode(), resp);
    if (!st) {
      // A failed first request fails the board. A failed second one keeps the first page's jobs,
      // unless the context is done, which is reported as an error.
      if (request == 0 || ctx.Done()) return base::Fail(st.error());
      break;
    }
    for (const jobicyJob& r : resp.jobs) {
      std::optional<jobs::Job> j = jobicyPosting(search_country, r);
      // The order matters: j is tested before it is read, and an ID enters seen only when its job
      // is kept. A posting repeated on the second page is dropped here.
      if (!j || out.size() >= cap || !seen.insert(j->ID).second) continue;
      out.push_back(std::move(*j));
    }
    if (!resp.hasMore || !resp.nextCursor || resp.nextCursor->empty() || resp.jobs.empty()) break;
    // The other filters stay in query, so the second request continues the same search.
    query.Set("cursor", *resp.nextCursor);
  }
  return out;
}

}  // namespace kestrova::ats
