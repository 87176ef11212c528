// The Gupy reader: a company's career page or a search across the service,
// read page by page from the public job-search API.
#include "ats/boards/gupy.h"

#include "ats/boards/client.h"
#include "ats/boards/reader_util_b.h"
#include "ats/text/gupy_text.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/text.h"
#include "base/url.h"

namespace kestrova::ats {
namespace {

constexpr boardSearchRules kGupyRules{.kind = "gupy", .check_state = true};

// How many postings a listing whose answers give no total reads at most.
constexpr int64_t kGupyUntoldMax = 1000;

// The posting's own work mode.
std::string gupyWorkMode(const gupyJob& job) {
  // workplaceType decides when it holds a known word; isRemoteWork counts only when it does not. A
  // "hybrid" posting with isRemoteWork set stays hybrid.
  std::string t = base::ToLower(base::TrimSpace(job.workplaceType));
  std::string mode = "unknown";
  if (t == "hybrid") mode = "hybrid";
  if (t == "onsite" || t == "on-site") mode = "onsite";
  if (t == "remote") mode = "remote";
  if (mode == "unknown" && job.isRemoteWork) mode = "remote";
  return mode;
}

}  // namespace

bool IsGupySearch(std::string_view slug) { return isSearchSlug(slug); }

base::Result<GupySearch> ParseGupySearch(std::string_view slug) {
  TRY_ASSIGN(boardSearch b, parseBoardSearch(slug, kGupyRules));
  return GupySearch{b.Q, b.City, b.State, b.Remote};
}

std::string gupyEmployment(std::string_view type) {
  std::string t = base::ToLower(base::TrimSpace(type));
  if (t.empty()) return "";
  // Looks for a part of the name, because the prefix varies: "vacancy_type_effective" but
  // "vacancy_legal_entity". The first match wins, so the order below decides for a name that holds
  // two of the words.
  auto has = [&](std::string_view w) { return base::Contains(t, w); };
  if (has("effective")) return "Full-time";
  if (has("intern") || has("summer")) return "Internship";
  if (has("apprentice")) return "Apprenticeship";
  if (has("trainee")) return "Trainee";
  if (has("temporary")) return "Temporary";
  if (has("talent_pool")) return "Talent pool";
  if (has("legal_entity") || has("freelancer") || has("autonomous") || has("associate")) {
    return "Contract";
  }
  if (has("lecturer")) return "Lecturer";
  return "";
}

std::optional<jobs::Job> gupyPosting(std::string_view career_slug, std::string_view company,
                                     const base::Time& now, const gupyJob& p,
                                     std::string_view domain) {
  const std::string src(jobs::SourceGupy);
  std::string title = base::TrimSpace(p.name);
  // Ids are positive; anything else is no usable posting.
  if (title.empty() || p.id <= 0) return std::nullopt;
  base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(p.jobUrl));
  if (!u || u->Scheme != "https") return std::nullopt;
  std::string host = base::ToLower(u->Hostname());
  std::string suffix = "." + std::string(domain);
  // The suffix begins with a dot, so a host needs a label of its own before it. For "gupy.io",
  // "acme.gupy.io" has 12 characters and the suffix 8, which leaves "acme"; "xgupy.io" is dropped.
  if (host.size() <= suffix.size() || !host.ends_with(suffix)) return std::nullopt;
  std::string sub = host.substr(0, host.size() - suffix.size());
  if (!isCompanyLabel(sub)) return std::nullopt;
  // The host was lower-cased, so career_slug must come in lower case too, as listGupy passes it.
  // The API is asked by display name, and this check drops postings that sit on another company's
  // subdomain.
  if (!career_slug.empty() && sub != career_slug) return std::nullopt;
  // Vacancies of undisclosed companies.
  if (sub.starts_with("confidencial") ||
      base::EqualFold(base::TrimSpace(p.careerPageName), "confidencial")) {
    return std::nullopt;
  }
  base::Time deadline = parseTime(p.applicationDeadline);
  // A deadline of 2026-11-10T00:00Z keeps the posting until 2026-11-11T00:00Z. A zero deadline or
  // a zero now skips the check.
  if (!deadline.IsZero() && !now.IsZero() && deadline.Add(24 * base::Hour).Before(now)) {
    return std::nullopt;
  }

  jobs::Job j;
  j.Source = src;
  // The company's subdomain, not the board's slug, so a posting gets the same ID through a search
  // as through its career page.
  j.BoardSlug = sub;
  j.ExternalID = std::to_string(p.id);
  j.ID = jobs::MakeID(src, sub, j.ExternalID);
  // On a career page the board's own company name goes first. In a search that name is not used:
  // the posting's page name serves, or else the subdomain.
  j.Company = career_slug.empty() ? firstNonEmpty({p.careerPageName, sub})
                                  : firstNonEmpty({company, p.careerPageName, sub});
  j.Title = title;
  std::string country = firstNonEmpty({p.country, "Brazil"});
  if (base::EqualFold(country, "brasil")) country = "Brazil";
  std::string mode = gupyWorkMode(p);
  std::string place = joinPlace({p.city, p.state, country});
  j.Location = mode == "remote" ? "Remote, " + place : place;
  j.WorkMode = InferWorkMode(mode, {j.Location, j.Title});
  j.EmploymentType = gupyEmployment(p.type);
  j.DescriptionText = GupyText(p.description);
  j.URL = u->String();
  j.ApplyURL = j.URL;
  j.PostedAt = parseTime(p.publishedDate);
  return j;
}

base::Result<std::vector<jobs::Job>> Client::listGupy(const base::Context& ctx,
                                                      const jobs::Board& board,
                                                      const ListOptions& options) {
  int64_t cap = maxJobs();
  std::string slug = base::TrimSpace(board.Slug);
  std::string career;
  base::url::Values query;
  if (!base::Contains(slug, "=")) {
    career = base::ToLower(slug);
    if (!isCompanyLabel(career)) {
      return base::Fail(base::Errorf("ats: gupy career page %q is not valid", board.Slug));
    }
    std::string name = base::TrimSpace(board.Company);
    if (name.empty()) {
      return base::Fail(
          base::Errorf("ats: gupy board %q needs its career page's name", board.Slug));
    }
    query.Set("careerPageName", name);
    query.Set("jobName", "");
  } else {
    TRY_ASSIGN(GupySearch s, ParseGupySearch(board.Slug));
    query.Set("jobName", s.Q);
    if (!s.City.empty()) query.Set("city", s.City);
    if (!s.State.empty()) query.Set("state", s.State);
    if (s.Remote) query.Set("workplaceType", "remote");
    // A search lists at most 100 postings, even if the client's cap is higher.
    cap = std::min<int64_t>(cap, 100);
  }
  const int64_t eff = std::max<int64_t>(cap, 1);
  // A cap of 300 gives pages of 100, a cap of 40 pages of 40. As eff is at least 1, the limit sent
  // is never 0.
  const int64_t page_size = std::min<int64_t>(eff, 100);
  query.Set("limit", std::to_string(page_size));
  const std::string prefix = base(jobs::SourceGupy) + "/api/job-search/jobs?";
  const bool dated = !options.Since.IsZero();
  // Leaves a day of slack before Since. The value is used only when dated is true.
  const base::Time cut = options.Since.Add(-24 * base::Hour);
  const std::string domain = linkHost("gupy");
  const base::Time t = now();

  postingCollector out(eff);
  int64_t offset = 0;
  while (!out.full()) {
    query.Set("offset", std::to_string(offset));
    gupyResponse resp;
    TRY(doJSON(ctx, "GET", prefix + query.Encode(), resp, std::nullopt));
    // Acted on only at the bottom of the loop, after the page's postings were added and the end
    // flag had its chance to be set.
    bool all_old = dated && allDatedBefore(resp.data, cut, false, [](const gupyJob& p) {
                     return parseTime(p.publishedDate);
                   });
    int64_t added = 0;
    for (const gupyJob& p : resp.data) {
      // A posting that was dropped or is already listed does not count, so added tells whether the
      // page brought anything new.
      if (out.add(gupyPosting(career, board.Company, t, p, domain))) ++added;
    }
    // Moves by what the page held, not by what was kept, since the server's offsets count the
    // dropped postings too.
    offset += static_cast<int64_t>(resp.data.size());
    if (resp.pagination) {
      const int64_t total = resp.pagination->total;
      if (resp.data.empty() || offset >= total) {
        // The end is claimed only if the cap cut nothing off. With 250 postings, a cap of 300 ends
        // with true, while a cap of 250 is full at that moment and gives false. An empty page
        // gives false as well.
        setEnded(options, !out.full() && !resp.data.empty() && total > 0 && offset >= total);
        break;
      }
    } else {
      // Without a total, a page that is not full is the last one; the board
      // was read to its end unless nothing came at all. A full page that
      // brought nothing new (a board that ignores the offset) and a run of
      // pages past what a total would ever need stop without that claim.
      if (static_cast<int64_t>(resp.data.size()) < page_size) {
        setEnded(options, !out.full() && offset > 0);
        break;
      }
      if (added == 0 || offset >= kGupyUntoldMax) break;
    }
    // Leaves the end flag as it was, since older pages may remain unread.
    if (all_old) break;
  }
  return out.take();
}

}  // namespace kestrova::ats
