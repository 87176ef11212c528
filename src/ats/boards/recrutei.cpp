// The Recrutei reader: one request lists a career site's vacancies by
// department; each vacancy's own endpoint completes it.
#include "ats/boards/recrutei.h"

#include <algorithm>

#include "ats/boards/client.h"
#include "ats/boards/reader_util_b.h"
#include "ats/boards/solides.h"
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

// Accepts ASCII letters and digits, and after the first character also "_" and "-". The ranges are
// spelled out, so the locale has no influence.
bool sitePart(std::string_view s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              (i > 0 && (c == '_' || c == '-'));
    if (!ok) return false;
  }
  return true;
}

// The address is the trimmed text as the board wrote it; the site is the first segment of its
// path.
struct publicLink {
  std::string address;
  std::string site;
};

// The vacancy's public page and the career site it names, when the address
// is exactly such a page for this id.
std::optional<publicLink> parsePublicLink(std::string_view address, int64_t id,
                                          std::string_view host) {
  // Group 1 is the site, group 2 the id without leading zeros. A title may follow the id after a
  // hyphen, as in /acme/vacancy/12-dev.
  static const base::Regex kPath = base::Regex::MustCompile(
      "^/([A-Za-z0-9][A-Za-z0-9_-]*)/vacancy/([1-9][0-9]*)(?:-[^/?#]*)?$");
  std::string a = base::TrimSpace(address);
  // Checked on the raw text, so that even a bare "?" or "#" with nothing after it is refused.
  if (a.find_first_of("?#") != std::string::npos) return std::nullopt;
  base::Result<base::url::URL> u = base::url::Parse(a);
  // Host and Hostname differ as soon as a port is given, so an address with a port is refused.
  // Only the address is lower-cased for the comparison; the host passed in has to be lower-case
  // already.
  if (!u || u->Scheme != "https" || u->User.has_value() || !u->Opaque.empty() ||
      u->Host != u->Hostname() || base::ToLower(u->Host) != host) {
    return std::nullopt;
  }
  std::optional<base::RegexMatch> m = kPath.FindSubmatch(u->Path);
  // Comparing as text avoids converting an id of any length to a number.
  if (!m || (*m)[2] != std::to_string(id)) return std::nullopt;
  return publicLink{a, std::string((*m)[1])};
}

// The fixed zone Recrutei writes its dates in.
const base::Location& brasilia() {
  static const base::Location kBRT = base::FixedZone("BRT", -10800);
  return kBRT;
}

// Reads `width` digits (or 1 to 2 when width is 0) at pos.
bool digits(std::string_view s, size_t& pos, size_t width, int64_t& out) {
  // Moves pos only on success, while out is overwritten either way. Digits beyond the width are
  // left for the next step: "123" read with width 2 gives 12, and the "3" then fails the separator
  // check.
  size_t n = 0;
  out = 0;
  size_t max = width == 0 ? 2 : width;
  while (n < max && pos + n < s.size() && s[pos + n] >= '0' && s[pos + n] <= '9') {
    out = out * 10 + (s[pos + n] - '0');
    ++n;
  }
  if (n == 0 || (width != 0 && n != width)) return false;
  pos += n;
  return true;
}

// Steps over one required character; at a mismatch or the end of the text pos stays where it is.
bool expect(std::string_view s, size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

// The month must be 1 to 12, as it indexes the table. Leap years follow the Gregorian rule: 2000
// has a 29 February, 1900 has none.
int64_t daysIn(int64_t month, int64_t year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// "02/01/2006 15:04:05" or, without the clock, "02/01/2006" in Brasília time.
std::optional<base::Time> dayMonthYear(std::string_view s, bool with_clock) {
  size_t pos = 0;
  int64_t day = 0, month = 0, year = 0, hour = 0, min = 0, sec = 0;
  // The && chain reads strictly from left to right, each step starting where the last one stopped.
  // Day and month need two digits, the year four.
  if (!digits(s, pos, 2, day) || !expect(s, pos, '/') || !digits(s, pos, 2, month) ||
      !expect(s, pos, '/') || !digits(s, pos, 4, year)) {
    return std::nullopt;
  }
  // The hour alone may have one digit, so "9:05:00" is accepted.
  if (with_clock && (!expect(s, pos, ' ') || !digits(s, pos, 0, hour) || !expect(s, pos, ':') ||
                     !digits(s, pos, 2, min) || !expect(s, pos, ':') || !digits(s, pos, 2, sec))) {
    return std::nullopt;
  }
  // Text left over is refused, which is why a date with a clock fails when read without one. The
  // month test must come before daysIn, whose table it protects.
  if (pos != s.size() || month < 1 || month > 12 || day < 1 || day > daysIn(month, year) ||
      hour > 23 || min > 59 || sec > 59) {
    return std::nullopt;
  }
  // "10/03/2026 21:30:00" is three hours behind UTC and becomes 00:30 on 11 March; a bare
  // "10/03/2026" becomes 03:00 UTC on the same day.
  return base::Date(year, month, day, hour, min, sec, 0, brasilia()).UTC();
}

// The comma and space belong to the mark, so a place whose name merely begins with "Remote" does
// not count.
bool startsRemote(std::string_view place) {
  return place == "Remote" || place.starts_with("Remote, ");
}

}  // namespace

// Splits "site" or "site/second" at the first slash. "acme/" equals "acme", while "a/b/c" is
// refused, because the rest "b/c" still holds a slash.
base::Result<std::pair<std::string, std::string>> recruteiBoard(std::string_view slug) {
  std::string t = base::TrimSpace(slug);
  std::string site = t, second;
  if (size_t slash = t.find('/'); slash != std::string::npos) {
    site = t.substr(0, slash);
    second = t.substr(slash + 1);
  }
  if (!sitePart(site) || (!second.empty() && !sitePart(second))) {
    return base::Fail(base::Errorf("ats: recrutei career site %q is not valid", slug));
  }
  return std::pair{site, second};
}

std::string recruteiPublicLink(std::string_view address, int64_t id, std::string_view host) {
  std::optional<publicLink> link = parsePublicLink(address, id, host);
  return link ? link->address : "";
}

std::string recruteiPlace(std::string_view city, std::string_view state, std::string_view country) {
  // A blank country is taken as Brazil; only a named foreign country is written out.
  if (base::TrimSpace(country).empty() || isBrazil(country)) return brazilPlace(city, state);
  return joinPlace({solidesCityName(city), state, country});
}

std::string recruteiWorkMode(int64_t code) {
  switch (code) {
    case 0: return "onsite";
    case 1:
    case 2: return "remote";
    case 3: return "hybrid";
    default: return "unknown";
  }
}

// Tries the strictest form first: date with clock, then date alone, then the general parser for
// everything else.
base::Time recruteiTime(std::string_view text) {
  std::string t = base::TrimSpace(text);
  if (auto v = dayMonthYear(t, true)) return *v;
  if (auto v = dayMonthYear(t, false)) return *v;
  return parseTime(t);
}

// Builds a posting from the list entry alone. An entry without a positive id or a title yields
// nothing, since neither can be made up.
std::optional<jobs::Job> recruteiPosting(std::string_view site, std::string_view company,
                                         const recruteiListing& item, std::string_view host) {
  const std::string src(jobs::SourceRecrutei);
  std::string title = base::CollapseSpace(item.title);
  if (item.id <= 0 || title.empty()) return std::nullopt;

  jobs::Job j;
  j.Source = src;
  j.ExternalID = std::to_string(item.id);
  if (std::optional<publicLink> link = parsePublicLink(item.public_link, item.id, host)) {
    j.URL = link->address;
    // The link may name another site than the one asked for; the posting then belongs to the site
    // in the link.
    j.BoardSlug = link->site;
  } else {
    j.URL = "https://" + std::string(host) + "/" + std::string(site) + "/vacancy/" + j.ExternalID;
    std::string tail = base::TrimSpace(item.slug);
    // The title is added only if escaping would not change it. For id 12, "dev-senior" gives
    // .../vacancy/12-dev-senior, while a slug with a space leaves .../vacancy/12.
    if (!tail.empty() && base::url::PathEscape(tail) == tail) j.URL += "-" + tail;
    j.BoardSlug = std::string(site);
  }
  j.ApplyURL = j.URL;
  // Has to follow the choice above, because the ID is made from BoardSlug.
  j.ID = jobs::MakeID(src, j.BoardSlug, j.ExternalID);
  j.Company = firstNonEmpty({company, item.company_name, j.BoardSlug});
  j.Title = title;

  std::vector<std::string> where;
  // The place is a JSON list read by position: city, state, country. If it cannot be read it
  // counts as empty, and padding it to three entries keeps the index reads below in range.
  if (!item.location.empty() && !base::json::Unmarshal(item.location.text, where)) where.clear();
  where.resize(std::max<size_t>(where.size(), 3));
  std::string place = recruteiPlace(where[0], where[1], where[2]);
  std::string mode = recruteiWorkMode(item.remote);
  // Recife with code 1 or 2 becomes a place that starts with "Remote, ", the mark startsRemote
  // looks for later.
  if (mode == "remote") place = joinPlace({"Remote", place});
  j.Location = place;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  j.Department = base::TrimSpace(item.department);
  j.EmploymentType = solidesEmployment(item.regime);

  std::optional<jobs::Compensation> pay = parseMoneyRange(item.salary);
  // A salary text without a digit gives no pay, whatever the range parser made of it.
  bool has_digit = std::any_of(item.salary.begin(), item.salary.end(),
                               [](char c) { return c >= '0' && c <= '9'; });
  if (pay && has_digit) {
    if (pay->Currency.empty()) pay->Currency = "BRL";
    pay->Interval = "month";
    // Lifts a missing or smaller upper end to the lower one, so a pair of 3000 and 0 becomes 3000
    // to 3000.
    pay->Max = std::max(pay->Max, pay->Min);
    j.Compensation = pay;
  }
  return j;
}

base::Result<std::vector<jobs::Job>> Client::listRecrutei(const base::Context& ctx,
                                                          const jobs::Board& board) {
  TRY_ASSIGN(auto parts, recruteiBoard(board.Slug));
  const auto& [site, second] = parts;
  std::string url = base(jobs::SourceRecrutei) + "/api/v2/vacancies/per-departments/" +
                    base::url::PathEscape(site);
  // The optional second part of the slug becomes one more path segment.
  if (!second.empty()) url += "/" + base::url::PathEscape(second);
  recruteiList list;
  // The listing is a POST, sent with an empty JSON object as its body.
  TRY(doJSON(ctx, "POST", url, list, std::string("{}")));

  const std::string host = linkHost("recrutei");
  postingCollector out;
  for (const recruteiGroup& group : list.data.vacancies) {
    // Taken by value on purpose: the department is filled in on the copy, and the decoded list
    // stays as it came.
    for (recruteiListing item : group.items) {
      if (item.department.empty()) item.department = group.department;
      std::optional<jobs::Job> j = recruteiPosting(site, board.Company, item, host);
      // Marks the posting as incomplete; recruteiDetails supplies the description and date that
      // the list entry does not set here.
      if (j) j->DetailsPending = true;
      out.add(std::move(j));
    }
  }
  return out.take();
}

// Completes a listed posting from the vacancy's own endpoint, or reports ErrPostingClosed when
// that answer shows it is no longer open to the public.
base::Result<jobs::Job> Client::recruteiDetails(const base::Context& ctx, const jobs::Job& job) {
  // Must come first: the id goes into the path unescaped, and std::stoll below throws on text that
  // is no number.
  if (!isRecruteiID(job.ExternalID)) {
    return base::Fail(base::Errorf("ats: recrutei posting id %q is not valid", job.ExternalID));
  }
  const std::string url = base(jobs::SourceRecrutei) + "/api/v1/vacancies/public/" + job.ExternalID;
  recruteiDetail d;
  TRY(doJSON(ctx, "GET", url, d, std::nullopt));

  const int64_t id = std::stoll(job.ExternalID);  // at most twelve digits: always fits
  base::Time expires = parseTime(d.expired_at);
  // An id or status of 0 counts as not given. The expiry has a day of grace: a vacancy expiring on
  // 10 March at 00:00 is closed only after 11 March 00:00.
  if ((d.id != 0 && d.id != id) || d.expired ||
      (d.vacancy_status_id != 0 && d.vacancy_status_id != 1) ||
      base::EqualFold(d.recruitment_type, "internal") ||
      (!expires.IsZero() && expires.Add(24 * base::Hour).Before(now()))) {
    return base::Fail(ErrPostingClosed);
  }

  // Starts from a copy, so ID, BoardSlug, pay and whatever else is not set below keep their listed
  // values.
  jobs::Job out = job;
  out.Title = firstNonEmpty({base::CollapseSpace(d.title), job.Title});
  std::string text = HTMLToText(d.description);
  // Skills and benefits get a heading only when they have text; trimming the sum removes the blank
  // line if nothing stands before it.
  if (std::string skills = base::TrimSpace(d.skills); !skills.empty()) {
    text = base::TrimSpace(text + "\n\nCompetências: " + skills);
  }
  if (std::string benefits = base::TrimSpace(HTMLToText(d.benefits)); !benefits.empty()) {
    text = base::TrimSpace(text + "\n\nBenefícios: " + benefits);
  }
  out.DescriptionText = text;
  if (d.regime) {
    out.EmploymentType =
        firstNonEmpty({solidesEmployment(d.regime->description), job.EmploymentType});
  }
  // A city or state here replaces the listed place and with it any remote mark, which the check
  // below then puts back.
  if (!d.city.empty() || !d.state.empty()) out.Location = recruteiPlace(d.city, d.state, d.country);
  std::string mode = recruteiWorkMode(d.remote);
  // The listed place may already carry the remote mark; it is written once.
  if (mode == "remote" && !startsRemote(out.Location)) {
    out.Location = joinPlace({"Remote", out.Location});
  }
  // Comes after the last change to Location and Title, since both feed the result.
  out.WorkMode = InferWorkMode(mode, {out.Location, out.Title});
  // The listed addresses stay unless the detail names a valid public page for this same id.
  if (std::string link = recruteiPublicLink(d.public_link, id, linkHost("recrutei"));
      !link.empty()) {
    out.URL = link;
    out.ApplyURL = link;
  }
  out.PostedAt = recruteiTime(d.published_at);
  return out;
}

}  // namespace kestrova::ats
