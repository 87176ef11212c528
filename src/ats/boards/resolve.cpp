// Link resolution: one address parse, one path split, then the hosts in a
// fixed order. The first host kind that matches decides: a matching host
// whose path does not fit is not tried against the kinds below it.
#include "ats/boards/resolve.h"

#include <cstddef>
#include <optional>

#include "ats/boards/inhire.h"
#include "ats/boards/quickin.h"
#include "ats/boards/reader_util_b.h"
#include "ats/boards/recrutei.h"
#include "ats/boards/solides.h"
#include "ats/boards/teamtailor.h"
#include "ats/boards/workday.h"
#include "ats/text/normalize.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "jobs/job.h"

namespace kestrova::ats {

namespace {

constexpr std::string_view kAshbyJobsHost = "jobs.ashbyhq.com";
constexpr std::string_view kWorkableDomain = "workable.com";
constexpr std::string_view kWorkableApplyHost = "apply.workable.com";
constexpr std::string_view kWorkableWWWHost = "www.workable.com";
constexpr std::string_view kWorkableJobsHost = "jobs.workable.com";
constexpr std::string_view kSmartRecruitersJobs = "jobs.smartrecruiters.com";
constexpr std::string_view kSmartRecruitersCareers = "careers.smartrecruiters.com";
constexpr std::string_view kRecruiteeDomain = "recruitee.com";

// Sólides subdomains that are the service's own, never a company's site.
constexpr std::string_view kSolidesReserved[] = {"www", "perfil", "auth", "api", "apigw"};

// Runs against the first path segment only and is case-sensitive: "en-US" matches, while "en" or
// "en-us" does not and is then read as an ordinary segment, in splitWorkday as the career site.
const base::Regex& localePattern() {
  static const base::Regex re = base::Regex::MustCompile("^[a-z]{2}-[A-Z]{2}$");
  return re;
}
// Group 1 is the tenant and group 2 the data-centre label, so "acme.wd5." before the domain gives
// "acme" and "wd5". The classes list lower case only because parseLink has already lower-cased the
// host.
const base::Regex& workdayJobsHostPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      "^([a-z0-9-]+)\\.(wd[0-9]+)\\." + base::QuoteMeta(kWorkdayDomain) + "$");
  return re;
}
const base::Regex& workdaySiteHostPattern() {
  static const base::Regex re =
      base::Regex::MustCompile("^(wd[0-9]+)\\." + base::QuoteMeta(kWorkdaySitesDomain) + "$");
  return re;
}
const base::Regex& solidesIDPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[A-Za-z0-9_-]{1,64}$");
  return re;
}
// Accepts lower-case hex only, so the caller lower-cases the segment before matching.
const base::Regex& quickinIDPattern() {
  static const base::Regex re = base::Regex::MustCompile("^[0-9a-f]{24}$");
  return re;
}
const base::Regex& recruteiSitePattern() {
  static const base::Regex re = base::Regex::MustCompile("^[A-Za-z0-9][A-Za-z0-9_-]*$");
  return re;
}
// Group 1 is the id. An optional locale segment may come before "jobs", and after the digits only
// a "-title" part, a further "/" part or the end may follow.
// "/pt-BR/jobs/3456789-engenheiro/apply" gives 3456789; "/jobs/0123-x" and "/jobs/42x" do not
// match.
const base::Regex& teamtailorPostingPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      "^/(?:[A-Za-z]{2}(?:-[A-Za-z]{2,4})?/)?jobs/([1-9][0-9]*)(?:-[^/]*)?(?:/.*)?$");
  return re;
}

using Segments = std::vector<std::string>;

// Sets the OK flag; the failing paths return a default Resolution, whose OK is false. The braces
// fill the fields by position, so they depend on the declaration order in Resolution.
Resolution found(std::string_view source, std::string slug, std::string id) {
  return Resolution{std::string(source), std::move(slug), std::move(id), true};
}

// Works on text, with no number conversion, so long ids cannot overflow and leading zeros stay.
// "4567-senior-engineer" gives "4567", "789x" gives "789" and "engineer" gives "".
std::string leadingDigits(std::string_view s) {
  size_t n = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
  return std::string(s.substr(0, n));
}

// The label before "." + domain, or nullopt when the host is not directly
// under the domain.
std::optional<std::string> labelUnder(std::string_view host, std::string_view domain) {
  // The leading dot makes the match stop at a label boundary: "notworkable.com" does not end with
  // ".workable.com".
  const std::string suffix = "." + std::string(domain);
  // The "<=" also refuses a host equal to the suffix, which would leave an empty label. The result
  // may itself contain dots ("a.b.workable.com" gives "a.b"), so callers check the label further.
  if (host.size() <= suffix.size() || !host.ends_with(suffix)) return std::nullopt;
  return std::string(host.substr(0, host.size() - suffix.size()));
}

// Embed links carry the board in the query ("for") and the posting in "token", so they are handled
// first; otherwise "embed" would be taken for a board slug. A missing or empty "for" leaves the
// address unrecognised even when a token is present.
Resolution resolveGreenhouse(const base::url::URL& u, const Segments& segs) {
  if (!segs.empty() && segs[0] == "embed") {
    base::url::Values q = u.Query();
    std::string board = q.Get("for");
    if (board.empty()) return {};
    return found(jobs::SourceGreenhouse, std::move(board), leadingDigits(q.Get("token")));
  }
  if (segs.empty()) return {};
  // The id is read only from "/<board>/jobs/<id>". Other paths, such as "/acme/careers/12", still
  // resolve to the board, with an empty id.
  std::string id = segs.size() >= 3 && segs[1] == "jobs" ? leadingDigits(segs[2]) : "";
  return found(jobs::SourceGreenhouse, segs[0], std::move(id));
}

enum class IDShape { kUUID, kLeadingDigits };

// Board slug s1 and, as the shape allows, the posting id from s2.
Resolution resolveSlugAndID(std::string_view source, const Segments& segs, IDShape shape) {
  if (segs.empty()) return {};
  std::string id;
  if (segs.size() >= 2) {
    if (shape == IDShape::kUUID) {
      // A second segment that is not a UUID does not fail the address; it only leaves the id
      // empty. Lower-casing gives one spelling of an id whatever case the link used.
      if (isUUID(segs[1])) id = base::ToLower(segs[1]);
    } else {
      id = leadingDigits(segs[1]);
    }
  }
  return found(source, segs[0], std::move(id));
}

// What a Workday address names below the host: the board slug, the
// posting's segments after the site (cut at "apply") and its id.
struct workdayParts {
  std::string slug;
  Segments posting;  // starts with "job" or "details" when it names a posting
  std::string id;
};

// Takes the segments by value because it erases a leading locale. For "acme", "wd5" and [en-US,
// External, job, Sao-Paulo, Engineer_R123] the slug is "acme.wd5/External" and the posting is
// [job, Sao-Paulo, Engineer_R123].
std::optional<workdayParts> splitWorkday(std::string_view tenant, std::string_view dc,
                                         Segments segs) {
  if (!segs.empty() && localePattern().Match(segs[0])) segs.erase(segs.begin());
  // Checked again after the locale is gone: a path of just "/en-US" names no site.
  if (segs.empty()) return std::nullopt;
  workdayParts p;
  p.slug = std::string(tenant) + "." + std::string(dc) + "/" + segs[0];
  Segments rest(segs.begin() + 1, segs.end());
  // Cuts at the first "apply" wherever it stands after the site, so "External/apply/job/X_R1"
  // keeps nothing and names only the board.
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == "apply") {
      rest.resize(i);
      break;
    }
  }
  if (rest.size() >= 2 && (rest[0] == "job" || rest[0] == "details")) {
    // The id must be computed before rest is moved into posting on the next step.
    p.id = workdayExternalID("/" + base::Join(rest, "/"), "");
    p.posting = std::move(rest);
  }
  return p;
}

Resolution resolveWorkday(std::string_view tenant, std::string_view dc, Segments segs) {
  std::optional<workdayParts> p = splitWorkday(tenant, dc, std::move(segs));
  if (!p) return {};
  return found(jobs::SourceWorkday, std::move(p->slug), std::move(p->id));
}

// The tenant, data-centre label and remaining segments of a Workday address
// of either host kind; nullopt for any other address or a site-domain path
// that names no tenant.
struct workdayAddress {
  std::string tenant, dc;
  Segments segs;
};
// The flag separates two meanings of nullopt: true means a Workday host whose path does not fit,
// false means some other host. ResolveURL stops on the first and goes on to further host kinds on
// the second.
std::optional<workdayAddress> workdayHost(std::string_view host, const Segments& segs,
                                          bool* host_matched) {
  *host_matched = false;
  if (std::optional<base::RegexMatch> m = workdayJobsHostPattern().FindSubmatch(host)) {
    *host_matched = true;
    return workdayAddress{std::string((*m)[1]), std::string((*m)[2]), segs};
  }
  if (std::optional<base::RegexMatch> m = workdaySiteHostPattern().FindSubmatch(host)) {
    *host_matched = true;
    size_t i = !segs.empty() && localePattern().Match(segs[0]) ? 1 : 0;
    // Needs "recruiting", tenant and site after the optional locale, so "/recruiting/acme" is
    // refused.
    if (segs.size() < i + 3 || segs[i] != "recruiting") return std::nullopt;
    // The tenant comes from the path here, which parseLink does not lower-case, so it is lowered
    // to give the same slug as the jobs host would. The kept segments begin at the site, the
    // layout splitWorkday expects.
    return workdayAddress{base::ToLower(segs[i + 1]), std::string((*m)[1]),
                          Segments(segs.begin() + static_cast<std::ptrdiff_t>(i) + 2, segs.end())};
  }
  return std::nullopt;
}

// InHire, Quickin, Recrutei and Teamtailor: the Brazilian systems and the
// one whose career sites are company subdomains of a shared domain.
Resolution resolveBrazilATS(std::string_view host, const Segments& segs, bool* host_matched) {
  *host_matched = true;
  // The flag is already true here, so a label that inhireSlug refuses ends the lookup instead of
  // falling through to the other hosts.
  if (std::optional<std::string> label = labelUnder(host, kInhireAppDomain)) {
    base::Result<std::string> tenant = inhireSlug(*label);
    if (!tenant) return {};
    std::string id =
        segs.size() >= 2 && segs[0] == "vagas" && isUUID(segs[1]) ? base::ToLower(segs[1]) : "";
    return found(jobs::SourceInHire, std::move(*tenant), std::move(id));
  }
  if (host == kQuickinCareerHost) {
    if (segs.empty()) return {};
    base::Result<std::string> site = quickinBoardSlug(segs[0]);
    if (!site) return {};
    std::string id;
    if (segs.size() >= 3 && segs[1] == "jobs") {
      std::string lower = base::ToLower(segs[2]);
      if (quickinIDPattern().Match(lower)) id = std::move(lower);
    }
    return found(jobs::SourceQuickin, std::move(*site), std::move(id));
  }
  if (host == kRecruteiJobsHost) {
    if (segs.empty() || segs[0] == "embed" || !recruteiSitePattern().Match(segs[0])) return {};
    std::string id;
    if (segs.size() >= 3 && segs[1] == "vacancy") {
      // Without a "-" find returns npos and substr keeps the whole segment, so both "4521" and
      // "4521-engenheiro" give "4521".
      std::string number = segs[2].substr(0, segs[2].find('-'));
      if (isRecruteiID(number)) id = std::move(number);
    }
    return found(jobs::SourceRecrutei, segs[0], std::move(id));
  }
  if (auto [slug, ok] = teamtailorHostSlug(host); ok) {
    // Rebuilt from the split segments, so doubled or trailing slashes in the link do not affect
    // the anchored pattern. A path that does not match still yields the board.
    std::string path = "/" + base::Join(segs, "/");
    std::string id;
    if (std::optional<base::RegexMatch> m = teamtailorPostingPattern().FindSubmatch(path)) {
      id = std::string((*m)[1]);
    }
    return found(jobs::SourceTeamtailor, std::move(slug), std::move(id));
  }
  *host_matched = false;
  return {};
}

// The address parsed, with its lower-cased host name; nullopt when it is
// not an absolute http(s) address with a host.
struct parsedLink {
  base::url::URL u;
  std::string host;
};
std::optional<parsedLink> parseLink(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(link));
  if (!u) return std::nullopt;
  // Parse lower-cases the scheme already.
  if (u->Scheme != "https" && u->Scheme != "http") return std::nullopt;
  // Host comparisons below are exact and lower case, so they rely on this step. The port is left
  // out of the name: "boards.greenhouse.io:8443" still matches.
  std::string host = base::ToLower(u->Hostname());
  if (host.empty()) return std::nullopt;
  return parsedLink{std::move(*u), std::move(host)};
}

}  // namespace

std::vector<std::string> pathSegments(const base::url::URL& u) {
  std::vector<std::string> out;
  // Splits the escaped path first and unescapes afterwards, so an escaped slash stays inside its
  // segment: "c%2Fd" becomes the one segment "c/d".
  for (const std::string& part : base::Split(u.EscapedPath(), "/")) {
    if (part.empty()) continue;
    base::Result<std::string> seg = base::url::PathUnescape(part);
    out.push_back(seg ? std::move(*seg) : part);
  }
  return out;
}

Resolution ResolveURL(std::string_view link) {
  std::optional<parsedLink> p = parseLink(link);
  if (!p) return {};
  const std::string& host = p->host;
  const Segments segs = pathSegments(p->u);
  const size_t n = segs.size();

  if (host == kGreenhouseBoardsHost || host == kGreenhouseJobBoardsHost ||
      host == kGreenhouseEUBoardsHost || host == kGreenhouseEUJobBoardsHost) {
    return resolveGreenhouse(p->u, segs);
  }
  if (host == kLeverJobsHost || host == kLeverEUJobsHost) {
    return resolveSlugAndID(jobs::SourceLever, segs, IDShape::kUUID);
  }
  if (host == kAshbyJobsHost) return resolveSlugAndID(jobs::SourceAshby, segs, IDShape::kUUID);
  // Must come before the company-host check, since "apply" is also a label under workable.com.
  // Here the board is the first path segment; on a company host it is the label, so "j" and the id
  // sit one segment earlier.
  if (host == kWorkableApplyHost) {
    if (n < 1 || segs[0] == "api") return {};
    return found(jobs::SourceWorkable, segs[0], n >= 3 && segs[1] == "j" ? segs[2] : "");
  }
  if (std::optional<std::string> label = labelUnder(host, kWorkableDomain);
      label && isCompanyLabel(*label) && host != kWorkableWWWHost && host != kWorkableJobsHost) {
    return found(jobs::SourceWorkable, *label, n >= 2 && segs[0] == "j" ? segs[1] : "");
  }
  bool matched = false;
  std::optional<workdayAddress> wd = workdayHost(host, segs, &matched);
  if (matched) {
    if (!wd) return {};
    return resolveWorkday(wd->tenant, wd->dc, std::move(wd->segs));
  }
  if (host == kSmartRecruitersJobs || host == kSmartRecruitersCareers) {
    return resolveSlugAndID(jobs::SourceSmartRecruiters, segs, IDShape::kLeadingDigits);
  }
  if (std::optional<std::string> label = labelUnder(host, kRecruiteeDomain);
      label && isCompanyLabel(*label)) {
    return found(jobs::SourceRecruitee, *label, "");
  }
  if (IsSolidesHost(host)) {
    // The dereference relies on IsSolidesHost accepting only hosts that, once normalised, lie
    // under kSolidesVacancyDomain.
    std::string company = *labelUnder(normHost(host), kSolidesVacancyDomain);
    for (std::string_view reserved : kSolidesReserved) {
      if (company == reserved) return {};
    }
    std::string id =
        n >= 2 && segs[0] == "vaga" && solidesIDPattern().Match(segs[1]) ? segs[1] : "";
    return found(jobs::SourceSolides, std::move(company), std::move(id));
  }
  Resolution r = resolveBrazilATS(host, segs, &matched);
  if (matched) return r;
  return {};
}

// Shares parsing and splitting with ResolveURL, so both agree on where the site ends and the
// posting begins. The query plays no part in the result.
std::string workdayPostingPath(std::string_view link) {
  std::optional<parsedLink> p = parseLink(link);
  if (!p) return "";
  bool matched = false;
  // The flag is not read: a foreign host and an unfitting path both end in "".
  std::optional<workdayAddress> wd = workdayHost(p->host, pathSegments(p->u), &matched);
  if (!wd) return "";
  std::optional<workdayParts> parts = splitWorkday(wd->tenant, wd->dc, std::move(wd->segs));
  if (!parts || parts->posting.empty()) return "";
  std::string path;
  // The segments were unescaped by pathSegments, so each is escaped again before joining;
  // "São-Paulo" goes back to "S%C3%A3o-Paulo" and a "/" inside a segment does not become a
  // separator.
  for (const std::string& seg : parts->posting) path += "/" + base::url::PathEscape(seg);
  return path;
}

}  // namespace kestrova::ats
