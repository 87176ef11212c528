// The Teamtailor reader: one GET of a career site's RSS feed.
#include "ats/boards/teamtailor.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "ats/boards/client.h"
#include "ats/boards/reader_util.h"
#include "ats/boards/xml.h"
#include "ats/text/html_text.h"
#include "ats/text/normalize.h"
#include "ats/text/place_texts.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

// The career-site domain; a career site is "<slug>.teamtailor.com".
constexpr std::string_view kCareerDomain = "teamtailor.com";

// Labels of Teamtailor's own hosts, never a company's career site.
constexpr std::array<std::string_view, 13> kReservedLabels = {
    "www",         "app",    "api",  "support", "docs", "status", "partner",
    "marketplace", "career", "scdn", "assets",  "na",   "eu"};

// The first character must be a letter or digit and a suffix must be exactly two letters, so
// "-acme" and "acme.eux" fail. The pattern has no upper case, so callers lower-case the text
// first.
const base::Regex& slugPattern() {
  static const base::Regex re = base::Regex::MustCompile(R"(^[a-z0-9][a-z0-9-]*(\.[a-z]{2})?$)");
  return re;
}

// "/jobs/<number>[-title][/...]", optionally behind a language segment.
const base::Regex& postingPath() {
  // The one capture is the posting number, which may not start with zero and must be followed by a
  // hyphen, a slash or the end. "/en-GB/jobs/12-cook/apply" captures "12", while "/jobs/12cook"
  // does not match.
  static const base::Regex re = base::Regex::MustCompile(
      R"((?s)^(?:/[A-Za-z]{2}(?:-[A-Za-z]{2,4})?)?/jobs/([1-9][0-9]*)(?:-[^/]*)?(?:/.*)?$)");
  return re;
}

// Empty text is not digits; rfc1123 relies on this when a substring taken near the end of its
// input comes back empty.
bool digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

// Months count from 1, which leaves 0 free to mean that the name is not a known abbreviation. Case
// is ignored.
int monthOf(std::string_view name) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  std::string lower = base::ToLower(name);
  for (size_t i = 0; i < kMonths.size(); ++i) {
    if (lower == kMonths[i]) return static_cast<int>(i) + 1;
  }
  return 0;
}

bool weekday(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kDays = {"sun", "mon", "tue", "wed",
                                                            "thu", "fri", "sat"};
  std::string lower = base::ToLower(name);
  for (std::string_view d : kDays) {
    if (lower == d) return true;
  }
  return false;
}

// "Mon, 02 Jan 2006 15:04:05 -0700" or "... MST", rewritten into the forms
// parseTime reads ("2006-01-02T15:04:05-0700", "2006-01-02 15:04:05 MST"),
// which also check the calendar, the clock and the zone abbreviation.
std::optional<base::Time> rfc1123(std::string_view s) {
  // Fixed columns up to the hour: "Mon, 02 Jan 2006 ".
  if (s.size() < 17 || !weekday(s.substr(0, 3)) || s.substr(3, 2) != ", " ||
      !digits(s.substr(5, 2)) || s[7] != ' ' || s[11] != ' ' || !digits(s.substr(12, 4)) ||
      s[16] != ' ') {
    // The length test runs first, so the fixed column reads after it stay inside the text. It also
    // guarantees that substr(17) below is in range, at worst yielding an empty rest.
    return std::nullopt;
  }
  int month = monthOf(s.substr(8, 3));
  if (month == 0) return std::nullopt;
  std::string_view rest = s.substr(17);
  // The hour may have one digit.
  size_t hour_len = rest.size() > 1 && digits(rest.substr(0, 2)) ? 2 : 1;
  // With nothing left, hour_len is 1 and the substring is empty, which digits refuses, so
  // remove_prefix never runs past the end.
  if (!digits(rest.substr(0, hour_len))) return std::nullopt;
  std::string hour(rest.substr(0, hour_len));
  // The rewritten form needs two digits: "9:30:00" goes on as "09:30:00".
  if (hour.size() == 1) hour.insert(0, "0");
  rest.remove_prefix(hour_len);
  if (rest.size() < 6 || rest[0] != ':' || !digits(rest.substr(1, 2)) || rest[3] != ':' ||
      !digits(rest.substr(4, 2))) {
    return std::nullopt;
  }
  // The six characters taken are the minutes and seconds with their colons, such as ":30:00".
  std::string clock = hour + std::string(rest.substr(0, 6));
  rest.remove_prefix(6);
  // A fraction of a second may follow the seconds.
  if (rest.size() > 1 && (rest[0] == '.' || rest[0] == ',') && digits(rest.substr(1, 1))) {
    // n counts the mark and the digits after it. For ".25 +0000" it ends at 3, so ".25" joins the
    // clock and " +0000" is left for the zone; a comma is rewritten as a dot.
    size_t n = 1;
    while (n < rest.size() && digits(rest.substr(n, 1))) ++n;
    clock += "." + std::string(rest.substr(1, n - 1));
    rest.remove_prefix(n);
  }
  // Requiring two characters here means the zone has at least one, so reading zone[0] below is in
  // range.
  if (rest.size() < 2 || rest[0] != ' ') return std::nullopt;
  std::string_view zone = rest.substr(1);
  // "04 Nov 2025" becomes "2025-11-04". The weekday name is dropped at this point, so it is
  // checked as a name but not compared with the date.
  std::string date = base::Sprintf("%s-%02d-%s", s.substr(12, 4), static_cast<int64_t>(month),
                                   s.substr(5, 2));
  base::Time t;
  if (zone[0] == '+' || zone[0] == '-') {
    // A numeric zone is a sign and exactly four digits; "+01" is refused here.
    if (zone.size() != 5 || !digits(zone.substr(1))) return std::nullopt;
    t = parseTime(date + "T" + clock + std::string(zone));
  } else {
    t = parseTime(date + " " + clock + " " + std::string(zone));
  }
  // A date can pass the column checks and still not exist, such as 31 Nov; parseTime then gives
  // the zero time, which is turned into "no value".
  if (t.IsZero()) return std::nullopt;
  return t;
}

// One record's place texts: Brazilian places written the Brazilian way, the
// others as city and country; a location's name stands in when both are
// empty. Repeats are left out.
std::string teamtailorPlaces(const pugi::xml_node& item) {
  // A vector with a linear search, rather than a set, keeps the places in feed order.
  std::vector<std::string> taken;
  for (const pugi::xml_node& group : xmlChildren(item, "locations")) {
    for (const pugi::xml_node& loc : xmlChildren(group, "location")) {
      std::string city = xmlChildText(loc, "city");
      std::string country = xmlChildText(loc, "country");
      std::string place = isBrazil(country) ? brazilPlace(city, "") : joinPlace({city, country});
      std::string text = firstNonEmpty({place, xmlChildText(loc, "name")});
      if (text.empty()) continue;
      // The finished texts are compared, so two locations with different fields that read the same
      // are listed once.
      if (std::find(taken.begin(), taken.end(), text) != taken.end()) continue;
      taken.push_back(std::move(text));
    }
  }
  return base::Join(taken, "; ");
}

}  // namespace

base::Result<std::string> teamtailorBoardSlug(std::string_view slug) {
  std::string s = base::ToLower(base::TrimSpace(slug));
  bool ok = slugPattern().FullMatch(s);
  if (ok) {
    // Only the part before the dot is held against the reserved labels: "app.eu" is refused but
    // "acme.eu" passes. Without a dot, find returns npos and the whole slug is compared.
    std::string_view first = std::string_view(s).substr(0, s.find('.'));
    ok = std::find(kReservedLabels.begin(), kReservedLabels.end(), first) == kReservedLabels.end();
  }
  if (!ok) return base::Fail(base::Errorf("ats: teamtailor career site %q is not valid", slug));
  return s;
}

std::pair<std::string, bool> teamtailorHostSlug(std::string_view host) {
  std::string h = normHost(host);
  // The leading dot makes the match end on a label boundary, so "acmeteamtailor.com" is not taken
  // for a career site.
  std::string suffix = "." + std::string(kCareerDomain);
  // The size test also refuses a host that is nothing but the suffix, so at least one character is
  // left for the slug.
  if (h.size() <= suffix.size() || !h.ends_with(suffix)) return {"", false};
  auto slug = teamtailorBoardSlug(std::string_view(h).substr(0, h.size() - suffix.size()));
  if (!slug) return {"", false};
  return {*slug, true};
}

std::string teamtailorWorkMode(std::string_view remote_status) {
  std::string s = base::ToLower(base::TrimSpace(remote_status));
  if (s == "fully") return "remote";
  if (s == "hybrid") return "hybrid";
  if (s == "none") return "onsite";
  return "unknown";
}

base::Time teamtailorTime(std::string_view pub_date) {
  std::string s = base::TrimSpace(pub_date);
  // Text that rfc1123 declines is not yet a failure: ISO forms such as "2025-10-30" are read by
  // parseTime, and text that fits neither gives the zero time.
  if (auto t = rfc1123(s)) return *t;
  return parseTime(s);
}

std::pair<jobs::Job, bool> teamtailorPosting(const std::string& slug, const std::string& company,
                                             const pugi::xml_node& item) {
  std::string title = base::CollapseSpace(xmlChildText(item, "title"));
  if (title.empty()) return {jobs::Job(), false};

  auto u = base::url::Parse(base::TrimSpace(xmlChildText(item, "link")));
  // The parse result is tested before it is dereferenced. Links with user information are refused
  // along with those that lack a host or use another scheme.
  if (!u || !base::EqualFold(u->Scheme, "https") || u->Host.empty() || u->User) return {jobs::Job(), false};
  auto m = postingPath().FindSubmatch(u->Path);
  if (!m) return {jobs::Job(), false};
  std::string number((*m)[1]);
  // The stored address keeps only scheme, host and path, so "/jobs/12-cook?a=1#top" is kept as
  // "/jobs/12-cook". ForceQuery is reset as well, since it would leave a bare "?" behind.
  u->RawQuery.clear();
  u->ForceQuery = false;
  u->Fragment.clear();
  u->RawFragment.clear();

  std::string mode = teamtailorWorkMode(xmlChildText(item, "remoteStatus"));
  std::string location = teamtailorPlaces(item);
  // This happens before InferWorkMode is called, so the location it receives already carries
  // "Remote".
  if (mode == "remote") location = joinPlace({"Remote", location});

  jobs::Job j = boardPosting(jobs::SourceTeamtailor, slug, number);
  j.Company = company;
  j.Title = title;
  j.Location = location;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  j.Department = base::TrimSpace(xmlChildText(item, "department"));
  j.DescriptionText = HTMLToText(xmlChildText(item, "description"));
  j.URL = u->String();
  j.ApplyURL = j.URL;
  j.PostedAt = teamtailorTime(xmlChildText(item, "pubDate"));
  return {std::move(j), true};
}

base::Result<std::vector<jobs::Job>> Client::fetchTeamtailor(const base::Context& ctx,
                                                             const jobs::Board& board) {
  // The slug is checked and normalised before it goes into the address; an invalid one returns its
  // error and no request is sent.
  TRY_ASSIGN(std::string slug, teamtailorBoardSlug(board.Slug));
  std::string url = hostBase(jobs::SourceTeamtailor, slug, slug) + "/jobs.rss";
  // The document owns the tree that channel and items point into, so it has to outlive the loop
  // below.
  pugi::xml_document doc;
  TRY(getXML(ctx, url, doc));

  pugi::xml_node channel = xmlChild(doc.document_element(), "channel");
  // The name configured on the board wins, then the feed's own title, and the slug is the last
  // resort.
  std::string company = firstNonEmpty({board.Company, xmlChildText(channel, "title"), slug});
  std::vector<pugi::xml_node> items = xmlChildren(channel, "item");
  std::vector<jobs::Job> out;
  out.reserve(items.size());
  std::set<std::string, std::less<>> seen;
  for (const pugi::xml_node& item : items) {
    auto [job, ok] = teamtailorPosting(slug, company, item);
    // An unusable item is skipped before its ID is recorded, and of items sharing an ID the first
    // is kept. The ID is copied into the set before the job is moved from.
    if (!ok || !seen.insert(job.ID).second) continue;
    out.push_back(std::move(job));
  }
  return out;
}

}  // namespace kestrova::ats
