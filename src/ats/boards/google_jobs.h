#pragma once
// A Google Jobs search: the board slug of the "google_jobs" source.
//
// The slug is not a company but a search written as a URL query string with
// exactly six possible keys:
//
//   gl=de&hl=en&location=Berlin%2C+Germany&lrad=50&pages=3&q=data+engineer
//
// The same record is the body of the backend's job-search task, so its JSON
// form is part of the wire:
//
//   TRY_ASSIGN(ats::GoogleJobsSearch s, ats::ParseGoogleJobsSearch(slug));
//   s.Slug();        // normal form, keys in byte order, "pages" always there
//   s.PageKey(1);    // 64 hex digits naming result page 1 of this search
//
// Everything here is pure and safe to call from any thread.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "base/url.h"
#include "jobs/job.h"

namespace kestrova::ats {

// Limits of a normalised search.
inline constexpr int64_t kGoogleJobsMaxQuery = 200;     // characters of Q
inline constexpr int64_t kGoogleJobsMaxLocation = 100;  // characters of Location
inline constexpr int64_t kGoogleJobsMaxRadius = 500;    // km of LRad
inline constexpr int64_t kGoogleJobsMaxPages = 10;
inline constexpr int64_t kGoogleJobsDefaultPages = 2;

struct GoogleJobsSearch {
  // The search words; required.
  std::string Q{};
  // Place to search around.
  std::string Location{};
  // Country code: empty or two letters a-z.
  std::string GL{};
  // Language code: empty or like "en", "pt-br".
  std::string HL{};
  // Radius around Location in km; 0 means unset; at most 500.
  int64_t LRad = 0;
  // Result pages to read, 1 to 10; 0 becomes 2 when normalised.
  int64_t Pages = 0;

  // The normal form (white space collapsed in Q and Location, GL and HL
  // trimmed and lower-cased, Pages 0 made 2) and the first rule it breaks.
  // The normal form is returned even when a rule is broken.
  std::pair<GoogleJobsSearch, base::Status> Normalized() const;

  // The search as query parameters, without "pages": "q" always, "location",
  // "gl", "hl" when not empty, "lrad" when above 0.
  base::url::Values Params() const;

  // The board slug: Params plus "pages" when not 0, keys in byte order.
  std::string Slug() const;

  // A stable key of one result page of this search: SHA-256 in lower-case
  // hex over the fields that select results (Q and Location without regard
  // to letter case; Pages takes no part).
  std::string PageKey(int64_t page) const;

  friend bool operator==(const GoogleJobsSearch&, const GoogleJobsSearch&) = default;
};
KESTROVA_JSON(GoogleJobsSearch, M("q", &Self::Q), M("location", &Self::Location, OmitEmpty),
              M("gl", &Self::GL, OmitEmpty), M("hl", &Self::HL, OmitEmpty),
              M("lrad", &Self::LRad, OmitEmpty), M("pages", &Self::Pages, OmitEmpty))

// Reads a board slug into a normalised search. Refuses a text that is not a
// query string, keys outside the six, numbers that are not whole, and values
// outside the limits; the errors begin with "ats: ".
base::Result<GoogleJobsSearch> ParseGoogleJobsSearch(std::string_view slug);

// ---- results ----
//
// A result of a Google Jobs search becomes a Job through
// MapGoogleJobsListing, which picks the link to apply through: a known
// board's posting first, then an employer's own site, then an aggregator.
// The board client can also run a search itself (Client::GoogleJobsPage),
// through an outside search service whose key is the client's SerpAPIKey
// setting; that key never appears in an error text or a cache key.

inline const base::Error ErrGoogleJobsNoKey =
    base::Error::New("ats: google_jobs needs a SerpApi key");

// One page of direct-mode results.
struct GoogleJobsPage {
  std::vector<jobs::Job> Jobs;  // in result order, no repeated IDs
  std::string NextPageToken;    // "" on the last page
  bool Cached = false;          // the search service answered from its cache
};
KESTROVA_JSON(GoogleJobsPage, M("jobs", &Self::Jobs),
              M("nextPageToken", &Self::NextPageToken, OmitEmpty))

// One result as handed to MapGoogleJobsListing.
struct GoogleJobsListing {
  std::string Title, Company, Location, Description;
  base::Time PostedAt;     // zero when not set
  std::string PostedText;  // relative date ("3 days ago")
  std::string SalaryText;
  std::string ScheduleType;
  bool WorkFromHome = false;
  std::vector<std::string> ApplyLinks;  // in offered order
  std::string ShareLink;
};

// The chosen link and, when it names a known board's posting, that posting.
struct PickedLink {
  std::string Link;  // "" when no link is usable
  std::string Source;
  std::string BoardSlug;
  std::string ExternalID;
};

// The link to apply through: among the https links, the first that
// ResolveURL reads as a board posting, else the first it reads as a board,
// else the first off the aggregators, else the first; else an https share
// link.
PickedLink pickApplyLink(std::span<const std::string> applyLinks, std::string_view shareLink);

// The job of a result; nullopt when it has no title, company or usable link.
std::optional<jobs::Job> MapGoogleJobsListing(base::Time now, const GoogleJobsListing& listing);

// Every page's jobs in order, the first of each ID kept.
std::vector<jobs::Job> MergeGoogleJobsPages(std::span<const GoogleJobsPage> pages);

bool isHTTPS(std::string_view link);
// Whether the link leads to a job aggregator (false when it does not parse).
bool isAggregator(std::string_view link);
// Job aggregators' hosts (any country suffix, any subdomain) and the remote
// job boards.
bool IsAggregatorHost(std::string_view host);
// Any of Indeed's country sites or their subdomains.
bool IsIndeedHost(std::string_view host);

// The time a relative date text names ("Just posted", "3 days ago", "2 hrs
// ago"), in UTC; the zero time when it names none.
base::Time relativePosted(std::string_view text, base::Time now);

// The error with the key, raw and query-escaped, replaced by "REDACTED"; a
// status or web-page error keeps its kind.
base::Error redact(const base::Error& err, std::string_view key);

}  // namespace kestrova::ats
