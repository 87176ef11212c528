// The rules every remote-board result shares: its id, page links, company
// slug, places, employment type, pay and work mode.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>

#include "ats/boards/client.h"
#include "ats/boards/remote.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/places.h"
#include "ats/text/work_mode.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// The boards' own domains: the Himalayas and Jobicy sites, the two Remote OK
// domains and We Work Remotely. Links are only recognised here, never
// requested; the addresses read from are the client's settings.
constexpr std::array<std::string_view, 5> kRemoteBoardDomains = {
    "himalayas.app", "jobicy.com", "remoteok.com", "remoteok.io", "weworkremotely.com"};

constexpr std::array<wwrCategory, 12> kWWRCategories = {{
    {"remote-jobs", "all"},
    {"remote-programming-jobs", "programming"},
    {"remote-full-stack-programming-jobs", "full-stack programming"},
    {"remote-back-end-programming-jobs", "back-end programming"},
    {"remote-front-end-programming-jobs", "front-end programming"},
    {"remote-devops-sysadmin-jobs", "DevOps and sysadmin"},
    {"remote-design-jobs", "design"},
    {"remote-product-jobs", "product"},
    {"remote-customer-support-jobs", "customer support"},
    {"remote-sales-and-marketing-jobs", "sales and marketing"},
    {"remote-management-and-finance-jobs", "management and finance"},
    {"all-other-remote-jobs", "all other"},
}};

// Compiled once, on the first call. A match is 1 to 160 ASCII characters that start with a letter
// or digit, so "-123" fails.
const base::Regex& postingIDPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[A-Za-z0-9][A-Za-z0-9_-]{0,159}$");
  return re;
}

// The rounded amount, or 0 when it is not a usable number.
int64_t roundedAmount(double v) {
  if (!std::isfinite(v)) return 0;
  // Rounding comes before the conversion, so 49.5 gives 50 and not 49. An amount that truncAmount
  // cannot convert becomes 0, which remotePay reads as absent.
  return truncAmount(std::round(v)).value_or(0);
}

}  // namespace

std::span<const wwrCategory> wwrCategories() { return kWWRCategories; }

std::optional<std::string_view> wwrCategoryLabel(std::string_view slug) {
  for (const wwrCategory& c : kWWRCategories) {
    if (c.slug == slug) return c.label;
  }
  return std::nullopt;
}

// Tabs and newlines count as control characters here, as do DEL and U+0080 to U+009F. A byte that
// cannot be decoded also returns true.
bool hasControlOrReplacement(std::string_view s) {
  for (const base::RuneAt& at : base::Runes(s)) {
    char32_t r = at.rune;
    if (r <= 0x1F || (r >= 0x7F && r <= 0x9F) || r == base::kRuneError) return true;
  }
  return false;
}

std::optional<double> rawAmount(std::string_view raw_json) {
  std::string t = base::TrimSpace(raw_json);
  // from_chars also accepts words such as "nan" and "inf", so the text must begin as a JSON number
  // does. This also turns null and quoted numbers into absent values.
  if (t.empty() || !(t[0] == '-' || (t[0] >= '0' && t[0] <= '9'))) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // A literal too large for a double reads as out of range: absent too.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // "-inf" passes the check on its first character and parses, so it is stopped here. Exactly 1e15
  // is still accepted.
  if (!std::isfinite(v) || std::fabs(v) > 1e15) return std::nullopt;
  return v;
}

bool IsRemoteBoardHost(std::string_view host) {
  std::string h = normHost(host);
  for (std::string_view d : kRemoteBoardDomains) {
    if (h == d) return true;
    // A subdomain counts only when a dot stands before the domain: "jobs.himalayas.app" passes,
    // "evilremoteok.com" does not. The size test comes first because the unsigned index would wrap
    // for a host no longer than the domain.
    if (h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.') return true;
  }
  return false;
}

std::string boardPage(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(link));
  if (!u) return "";
  if (base::ToLower(u->Scheme) != "https" || u->User) return "";
  if (!IsRemoteBoardHost(u->Hostname())) return "";
  u->Scheme = "https";
  u->Host = base::ToLower(u->Host);
  return u->String();
}

std::string companySlug(std::string_view name) {
  // normText lower-cases and folds accents; whatever it leaves that is not
  // an ASCII letter or digit separates words.
  std::string folded = normText(name);
  std::string slug;
  bool gap = false;
  for (char c : folded) {
    if (slug.size() >= 60) break;
    bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    // The hyphen is written only once a kept character follows, so a run of separators gives one
    // hyphen and none stands at either end: "--Acme--  Labs" gives "acme-labs".
    if (gap && !slug.empty()) slug.push_back('-');
    gap = false;
    slug.push_back(c);
  }
  // A name that leaves no ASCII letter or digit still needs a slug, because job() builds the
  // posting's ID from it.
  if (slug.empty()) return "company";
  return base::Trim(slug, "-");
}

std::string remoteLocation(std::span<const std::string> locations, std::string_view searchCountry) {
  std::vector<std::string> kept;
  std::set<std::string> seen;
  for (const std::string& l : locations) {
    std::string t = base::CollapseSpace(base::Trim(l, " ,;|"));
    if (t.empty()) continue;
    if (!seen.insert(base::ToLower(t)).second) continue;
    kept.push_back(std::move(t));
  }
  if (kept.empty()) return "Remote";
  if (!searchCountry.empty()) {
    const placeIndex& places = knownPlaces();
    for (size_t i = 0; i < kept.size(); ++i) {
      if (places.direct(kept[i]).contains(searchCountry)) {
        // Moves entry i to the front and shifts those before it back by one: Europe, Brazil,
        // Canada searched for brazil gives Brazil, Europe, Canada. Only the first match moves.
        std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                    kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        break;
      }
    }
  }
  return base::Join(kept, "; ");
}

std::string remoteEmployment(std::string_view text) {
  // With the spaces gone, "Full Time" and "full_time" both compare as "fulltime". The whole text
  // must match one of the words below.
  std::string f = base::ReplaceAll(normText(text), " ", "");
  if (f == "temp" || f == "temporary") return "Temporary";
  if (f == "intern" || f == "internship") return "Internship";
  if (f == "contract" || f == "contractor" || f == "freelance" || f == "freelancer") {
    return "Contract";
  }
  if (f == "fulltime") return "Full-time";
  if (f == "parttime") return "Part-time";
  return "";
}

std::optional<jobs::Compensation> remotePay(std::string_view currency, std::string_view period,
                                            double min, double max) {
  std::string p = base::ToLower(base::TrimSpace(period));
  std::string interval;
  if (p.empty() || p == "year" || p == "yearly" || p == "annual" || p == "annually") {
    interval = "year";
  } else if (p == "hour" || p == "hourly") {
    interval = "hour";
  } else if (p == "month" || p == "monthly") {
    interval = "month";
  } else {
    // An unknown period such as "weekly" drops the pay as a whole, while an empty one was taken as
    // yearly above.
    return std::nullopt;
  }
  int64_t rmin = roundedAmount(min);
  int64_t rmax = roundedAmount(max);
  // A missing end takes the other's value: 0 and 90000 give 90000 to 90000, 50 and 0 give 50 to
  // 50. With neither above zero there is no pay, and a minimum above the maximum is refused, not
  // swapped.
  int64_t lo = rmin > 0 ? rmin : rmax;
  if (lo <= 0) return std::nullopt;
  int64_t hi = rmax > 0 ? rmax : lo;
  if (hi < lo) return std::nullopt;
  std::string cur = base::ToUpper(base::TrimSpace(currency));
  if (!cur.empty() && cur.size() != 3) return std::nullopt;
  if (cur.empty()) cur = "USD";
  return jobs::Compensation{.Min = lo, .Max = hi, .Currency = cur, .Interval = interval};
}

// Repairs UTF-8 text that was decoded as Latin-1 and encoded again, by turning each character back
// into the byte it came from: "Ã£" is C3 A3, the UTF-8 form of "ã". It is all or nothing; where
// the bytes do not work out, the text returns unchanged.
std::string fixMojibake(std::string_view text) {
  // The Latin-1 values of these characters are lead bytes of UTF-8 sequences. Text without one of
  // them is returned early.
  static constexpr std::u32string_view kMarks = U"ÃÂâÅÄÆÐÑÙØ";
  bool marked = false;
  for (const base::RuneAt& at : base::Runes(text)) {
    if (kMarks.find(at.rune) != std::u32string_view::npos) {
      marked = true;
      break;
    }
  }
  if (!marked) return std::string(text);
  std::string bytes;
  bytes.reserve(text.size());
  for (const base::RuneAt& at : base::Runes(text)) {
    // An undecodable byte reads as U+FFFD, which is above U+00FF too.
    if (at.rune > 0xFF) return std::string(text);
    bytes.push_back(static_cast<char>(static_cast<unsigned char>(at.rune)));
  }
  if (!base::ValidUTF8(bytes)) return std::string(text);
  return bytes;
}

std::optional<jobs::Job> remotePosting::job() const {
  std::string t = base::CollapseSpace(title);
  std::string c = base::CollapseSpace(company);
  std::string page = boardPage(url);
  std::string apply = boardPage(applyURL);
  std::string ext = base::TrimSpace(id);
  // Title, page and id are required. An empty company does not drop the posting, since companySlug
  // then gives "company".
  if (t.empty() || page.empty() || !postingIDPattern().Match(ext)) return std::nullopt;
  jobs::Job j;
  j.Source = source;
  j.Company = c;
  j.BoardSlug = companySlug(c);
  j.ExternalID = ext;
  // MakeID is given the three fields set above, so they must be filled first: remoteok, acme-inc
  // and 123 give "remoteok:acme-inc:123".
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Title = t;
  j.Location = remoteLocation(locations, searchCountry);
  j.DescriptionText = HTMLToText(description);
  std::string described = DescriptionWorkMode(j.DescriptionText);
  j.WorkMode = (described == "hybrid" || described == "onsite") ? described : "remote";
  j.EmploymentType = remoteEmployment(employment);
  j.URL = page;
  j.ApplyURL = apply.empty() ? page : apply;
  j.Compensation = pay;
  j.PostedAt = posted;
  return j;
}

}  // namespace kestrova::ats
