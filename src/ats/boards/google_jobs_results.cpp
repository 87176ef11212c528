// Google Jobs results: from a search result to a Job, the choice of the link
// to apply through, aggregator hosts, relative dates, and the board client's
// own search mode through the outside search service.
#include <charconv>
#include <set>

#include "ats/boards/client.h"
#include "ats/boards/posting_list.h"
#include "ats/boards/google_jobs.h"
#include "ats/boards/remote.h"
#include "ats/boards/resolve.h"
#include "ats/text/normalize.h"
#include "ats/text/work_mode.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/regex.h"
#include "base/text.h"
#include "platform/http/client.h"

namespace kestrova::ats {
namespace {

// The search service's public address; BaseURLs["google_jobs"] overrides it.
constexpr std::string_view kSearchAPIBase = "https://serpapi.com";

// The name must start the host or follow a dot, and be followed by a suffix of two or three
// letters and perhaps a two-letter one. So "br.indeed.com" and "indeed.co.uk" match, while
// "notindeed.com" and "indeed.example.org" don't. The names are in lower case, so the host goes
// through normHost first.
const base::Regex& aggregatorPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(^(?:.*\.)?(?:indeed|linkedin|lnkd|glassdoor|ziprecruiter|simplyhired|monster|talent|)"
      R"(jooble|adzuna|careerjet|lensa|bebee|builtin|dice|google|jobrapido|learn4good|snagajob|)"
      R"(stepstone|totaljobs|reed|xing)\.[a-z]{2,3}(?:\.[a-z]{2})?$)");
  return re;
}
const base::Regex& indeedPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(^(?:.*\.)?indeed\.[a-z]{2,3}(?:\.[a-z]{2})?$)");
  return re;
}
const base::Regex& relativePattern() {
  // Group 1 is the count, group 2 the unit without its plural s. The pattern isn't anchored, so
  // "Posted 30+ days ago" gives 30 and "day".
  static const base::Regex re = base::Regex::MustCompile(
      R"((?i)(\d+)\+?\s*(minute|min|hour|hr|day|week|month|year)s?\s+ago)");
  return re;
}

struct gjHighlight {
  std::string title;
  std::vector<std::string> items;
};
KESTROVA_JSON(gjHighlight, M("title", &Self::title), M("items", &Self::items))

struct gjExtensions {
  std::string posted_at, salary, schedule_type;
  bool work_from_home = false;
};
KESTROVA_JSON(gjExtensions, M("posted_at", &Self::posted_at), M("salary", &Self::salary),
              M("schedule_type", &Self::schedule_type),
              M("work_from_home", &Self::work_from_home))

struct gjApplyOption {
  std::string title, link;
};
KESTROVA_JSON(gjApplyOption, M("title", &Self::title), M("link", &Self::link))

struct gjJob {
  std::string title, company_name, location, description;
  std::vector<gjHighlight> job_highlights;
  gjExtensions detected_extensions;
  std::vector<gjApplyOption> apply_options;
  std::string share_link;
};
KESTROVA_JSON(gjJob, M("title", &Self::title), M("company_name", &Self::company_name),
              M("location", &Self::location), M("description", &Self::description),
              M("job_highlights", &Self::job_highlights),
              M("detected_extensions", &Self::detected_extensions),
              M("apply_options", &Self::apply_options), M("share_link", &Self::share_link))

struct gjMetadata {
  std::string status;
};
KESTROVA_JSON(gjMetadata, M("status", &Self::status))
struct gjPagination {
  std::string next_page_token;
};
KESTROVA_JSON(gjPagination, M("next_page_token", &Self::next_page_token))

struct gjResponse {
  gjMetadata search_metadata;
  std::string error;
  postingList<gjJob> jobs_results;
  gjPagination serpapi_pagination;
};
KESTROVA_JSON(gjResponse, M("search_metadata", &Self::search_metadata), M("error", &Self::error),
              M("jobs_results", &Self::jobs_results),
              M("serpapi_pagination", &Self::serpapi_pagination))

GoogleJobsListing listingOf(const gjJob& r) {
  GoogleJobsListing l;
  l.Title = r.title;
  l.Company = r.company_name;
  l.Location = r.location;
  l.Description = r.description;
  // A blank description is replaced by the highlights, one block each with an empty line between:
  // Duties with a and b, then Perks with c, become "Duties\na\nb\n\nPerks\nc". Trimming each block
  // drops the newline left by an empty title or item list.
  if (base::TrimSpace(l.Description).empty()) {
    std::vector<std::string> parts;
    for (const gjHighlight& h : r.job_highlights) {
      parts.push_back(base::TrimSpace(h.title + "\n" + base::Join(h.items, "\n")));
    }
    l.Description = base::Join(parts, "\n\n");
  }
  l.PostedText = r.detected_extensions.posted_at;
  l.SalaryText = r.detected_extensions.salary;
  l.ScheduleType = r.detected_extensions.schedule_type;
  l.WorkFromHome = r.detected_extensions.work_from_home;
  for (const gjApplyOption& o : r.apply_options) l.ApplyLinks.push_back(o.link);
  l.ShareLink = r.share_link;
  return l;
}

}  // namespace

bool isHTTPS(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(link);
  return u && u->Scheme == "https" && !u->Hostname().empty();
}

bool isAggregator(std::string_view link) {
  base::Result<base::url::URL> u = base::url::Parse(link);
  if (!u) return false;
  return IsAggregatorHost(u->Hostname());
}

bool IsAggregatorHost(std::string_view host) {
  std::string h = normHost(host);
  return aggregatorPattern().Match(h) || IsRemoteBoardHost(h);
}

bool IsIndeedHost(std::string_view host) { return indeedPattern().Match(normHost(host)); }

// Makes up to two passes over the https links, first for known boards, then for sites off the
// aggregators; within a pass the offered order decides. The share link is looked at only when no
// https apply link was given.
PickedLink pickApplyLink(std::span<const std::string> applyLinks, std::string_view shareLink) {
  std::vector<std::string> kept;
  for (const std::string& l : applyLinks) {
    std::string t = base::TrimSpace(l);
    if (isHTTPS(t)) kept.push_back(std::move(t));
  }
  std::optional<std::string> known_board;
  for (const std::string& l : kept) {
    Resolution r = ResolveURL(l);
    if (!r.OK) continue;
    // A posting ends the search at once, so it beats a board link seen earlier; a board link has
    // to wait, since a posting may still follow.
    if (!r.PostingID.empty()) return PickedLink{l, r.Source, r.Slug, r.PostingID};
    if (!known_board) known_board = l;
  }
  // The board is known but not the posting, so the identity fields stay empty and
  // MapGoogleJobsListing makes an ID of its own.
  if (known_board) return PickedLink{*known_board, "", "", ""};
  for (const std::string& l : kept) {
    if (!isAggregator(l)) return PickedLink{l, "", "", ""};
  }
  if (!kept.empty()) return PickedLink{kept.front(), "", "", ""};
  std::string share = base::TrimSpace(shareLink);
  if (isHTTPS(share)) return PickedLink{share, "", "", ""};
  return PickedLink{};
}

base::Time relativePosted(std::string_view text, base::Time now) {
  std::string t = base::ToLower(base::TrimSpace(text));
  now = now.UTC();
  // No count is needed for these; the words may stand anywhere in the text, so "Posted today"
  // gives now as well.
  if (base::Contains(t, "just posted") || base::Contains(t, "today")) return now;
  std::optional<base::RegexMatch> m = relativePattern().FindSubmatch(t);
  if (!m) return {};
  std::string_view digits = (*m)[1];
  int64_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // A count past a million units is no date anyone posts; reading it would
  // only overflow the arithmetic.
  if (ec != std::errc() || end != digits.data() + digits.size() || n > 1000000) return {};
  std::string_view unit = (*m)[2];
  if (unit == "minute" || unit == "min") return now.Add(-n * base::Minute).UTC();
  if (unit == "hour" || unit == "hr") return now.Add(-n * base::Hour).UTC();
  if (unit == "day") return now.AddDate(0, 0, -n).UTC();
  if (unit == "week") return now.AddDate(0, 0, -7 * n).UTC();
  // A day the target month lacks runs over into the next: one month before 31 March 2026 is "31
  // February", which becomes 3 March.
  if (unit == "month") return now.AddDate(0, -n, 0).UTC();
  // Only "year" is left of the pattern's units; a unit added there needs its own branch above, or
  // it would count as years.
  return now.AddDate(-n, 0, 0).UTC();
}

std::optional<jobs::Job> MapGoogleJobsListing(base::Time now, const GoogleJobsListing& listing) {
  std::string title = base::TrimSpace(listing.Title);
  std::string company = base::TrimSpace(listing.Company);
  if (title.empty() || company.empty()) return std::nullopt;
  PickedLink picked = pickApplyLink(listing.ApplyLinks, listing.ShareLink);
  if (picked.Link.empty()) return std::nullopt;
  jobs::Job j;
  std::string location = base::TrimSpace(listing.Location);
  if (!picked.ExternalID.empty()) {
    // The board's own identity is used, so the job gets the same ID, like "greenhouse:acme:42",
    // whichever search result led to it.
    j.Source = picked.Source;
    j.BoardSlug = picked.BoardSlug;
    j.ExternalID = picked.ExternalID;
    j.FromLink = true;
  } else {
    j.Source = std::string(jobs::SourceGoogleJobs);
    j.BoardSlug = "search";
    // Without a posting the ID comes from company, title and place, not from the link, so the same
    // job offered through two sites gets one ID and is merged. The newlines keep the parts apart;
    // 16 hex digits are 64 bits of the digest. Changing the normalising or the cut changes the
    // IDs.
    j.ExternalID = base::Sha256Hex(NormalizeCompany(company) + "\n" + normText(title) + "\n" +
                                   normText(location))
                       .substr(0, 16);
  }
  j.ID = jobs::MakeID(j.Source, j.BoardSlug, j.ExternalID);
  j.Company = company;
  j.Title = title;
  j.Location = location;
  j.WorkMode = InferWorkMode(listing.WorkFromHome ? "remote" : "", {j.Location, j.Title});
  j.EmploymentType = base::TrimSpace(listing.ScheduleType);
  j.DescriptionText = base::TrimSpace(listing.Description);
  j.URL = picked.Link;
  j.ApplyURL = picked.Link;
  std::string salary = base::TrimSpace(listing.SalaryText);
  if (!salary.empty()) {
    if (std::optional<jobs::Compensation> c = parseMoneyRange(salary)) {
      c->Interval = intervalFromText(listing.SalaryText, c->Min);
      j.Compensation = std::move(c);
    }
  }
  // A given time beats the text; with neither, or with a text that names no time, PostedAt is the
  // zero time.
  j.PostedAt = listing.PostedAt.IsZero() ? relativePosted(listing.PostedText, now)
                                         : listing.PostedAt.UTC();
  return j;
}

std::vector<jobs::Job> MergeGoogleJobsPages(std::span<const GoogleJobsPage> pages) {
  std::vector<jobs::Job> out;
  std::set<std::string> seen;
  for (const GoogleJobsPage& p : pages) {
    for (const jobs::Job& j : p.Jobs) {
      // insert reports whether the ID is new, so the copy from the earliest page wins.
      // Client::GoogleJobsPage drops repeats within a page; this also drops those between pages.
      if (seen.insert(j.ID).second) out.push_back(j);
    }
  }
  return out;
}

base::Error redact(const base::Error& err, std::string_view key) {
  if (key.empty()) return err;
  auto clean = [&](std::string_view s) {
    std::string out = base::ReplaceAll(s, key, "REDACTED");
    std::string escaped = base::url::QueryEscape(key);
    // The key travels in the query, where a space or slash is escaped, so the escaped spelling
    // must be replaced too. When both spellings are the same, the first replacement has done it.
    if (escaped != key) out = base::ReplaceAll(out, escaped, "REDACTED");
    return out;
  };
  std::string msg = clean(err.Message());
  // Returning the same error keeps its type and its causes for base::Is and base::As.
  if (msg == err.Message()) return err;
  if (const StatusError* se = base::As<StatusError>(err)) {
    // Built anew because the error carries the URL as a field of its own; cleaning the message
    // alone would leave the key in it.
    return NewStatusError(clean(se->URL), se->Code);
  }
  // A web page keeps its kind, so the board still reads as refusing us.
  if (const PageError* pe = base::As<PageError>(err)) return NewPageError(clean(pe->URL));
  std::vector<base::Error> inner;
  if (base::As<http::TransportFailure>(err) != nullptr) {
    // The transport failure's own causes: they do not hold the address.
    for (const base::Error& w : err.Wrapped()) inner.push_back(w);
  } else if (!err.Wrapped().empty()) {
    // The first cause is kept so that base::Is still finds it, unless its own text shows the key.
    inner.push_back(err.Wrapped().front());
  }
  // A wrapped error that still shows the key is not kept.
  std::erase_if(inner, [&](const base::Error& w) { return clean(w.Message()) != w.Message(); });
  return base::Error::WithWrapped(std::move(msg), std::move(inner));
}

base::Result<ats::GoogleJobsPage> Client::GoogleJobsPage(const base::Context& ctx,
                                                         const GoogleJobsSearch& search,
                                                         std::string_view pageToken) {
  const std::string key = base::TrimSpace(SerpAPIKey);
  if (key.empty()) return base::Fail(ErrGoogleJobsNoKey);
  base::url::Values q = search.Params();
  q.Set("engine", "google_jobs");
  q.Set("api_key", key);
  if (!pageToken.empty()) q.Set("next_page_token", std::string(pageToken));
  std::string base_url = std::string(kSearchAPIBase);
  if (auto it = BaseURLs.find(std::string(jobs::SourceGoogleJobs));
      it != BaseURLs.end() && !it->second.empty()) {
    base_url = base::TrimRight(it->second, "/");
  }
  gjResponse resp;
  base::Status st = getJSON(ctx, base_url + "/search.json?" + q.Encode(), resp);
  // The request URL holds the key and can appear in the error text, so the error must pass through
  // redact before it leaves.
  if (!st) return base::Fail(redact(st.error(), key));
  ats::GoogleJobsPage page;
  page.Cached = base::ToLower(base::TrimSpace(resp.search_metadata.status)) == "cached";
  if (!resp.error.empty() && resp.jobs_results.empty()) {
    // The service reports a search without hits as an error; here it is an empty page, whose empty
    // token also ends the loop in fetchGoogleJobs.
    if (base::Contains(base::ToLower(resp.error), "hasn't returned any results")) return page;
    return base::Fail(redact(base::Errorf("serpapi: %s", resp.error), key));
  }
  // Taken once, so the relative dates on the page count back from the same moment.
  const base::Time t = now();
  std::set<std::string> seen;
  for (const gjJob& r : resp.jobs_results) {
    std::optional<jobs::Job> j = MapGoogleJobsListing(t, listingOf(r));
    if (j && seen.insert(j->ID).second) page.Jobs.push_back(std::move(*j));
  }
  page.NextPageToken = resp.serpapi_pagination.next_page_token;
  return page;
}

base::Result<std::vector<jobs::Job>> Client::fetchGoogleJobs(const base::Context& ctx,
                                                             const jobs::Board& board) {
  TRY_ASSIGN(GoogleJobsSearch search, ParseGoogleJobsSearch(board.Slug));
  if (base::TrimSpace(SerpAPIKey).empty()) return base::Fail(ErrGoogleJobsNoKey);
  std::vector<ats::GoogleJobsPage> pages;
  std::string token;
  // Pages is an upper bound, at least 1 after parsing; with pages=3 and no token on the second
  // page, two requests are made.
  for (int64_t i = 0; i < search.Pages; ++i) {
    // A failure on one page fails the whole fetch; the pages read before it are dropped.
    TRY_ASSIGN(ats::GoogleJobsPage page, GoogleJobsPage(ctx, search, token));
    // Copied before the page is moved into the vector.
    token = page.NextPageToken;
    pages.push_back(std::move(page));
    if (token.empty()) break;
  }
  return MergeGoogleJobsPages(pages);
}

}  // namespace kestrova::ats
