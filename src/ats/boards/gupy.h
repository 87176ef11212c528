#pragma once
// The Gupy reader's records and helpers. A Gupy board is a company's career
// page (the slug is its subdomain, the board's Company its display name) or
// a search across the service (the slug is a query string with q, city,
// state and remote).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ats/boards/posting_list.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "jobs/job.h"

namespace kestrova::ats {

// The domain whose subdomains are the companies' career pages (default of
// Client::LinkHosts "gupy").
inline constexpr std::string_view kGupyCareerDomain = "gupy.io";

struct GupySearch {
  std::string Q;      // the search words (required)
  std::string City;   // optional
  std::string State;  // optional
  bool Remote = false;
};

struct gupyJob {
  int64_t id = 0;
  std::string name;
  std::string description;
  std::string careerPageName;
  std::string type;
  std::string publishedDate;
  std::string applicationDeadline;
  std::string workplaceType;
  std::string city;
  std::string state;
  std::string country;
  bool isRemoteWork = false;
  std::string jobUrl;
};
KESTROVA_JSON(gupyJob, M("id", &Self::id), M("name", &Self::name),
              M("description", &Self::description), M("careerPageName", &Self::careerPageName),
              M("type", &Self::type), M("publishedDate", &Self::publishedDate),
              M("applicationDeadline", &Self::applicationDeadline),
              M("workplaceType", &Self::workplaceType), M("city", &Self::city),
              M("state", &Self::state), M("country", &Self::country),
              M("isRemoteWork", &Self::isRemoteWork), M("jobUrl", &Self::jobUrl))

struct gupyPagination {
  int64_t total = 0;
  int64_t limit = 0;
  int64_t offset = 0;
};
KESTROVA_JSON(gupyPagination, M("total", &Self::total), M("limit", &Self::limit),
              M("offset", &Self::offset))

struct gupyResponse {
  postingList<gupyJob> data;
  // Absent from some answers: the board is then read while pages come full.
  std::optional<gupyPagination> pagination;
};
KESTROVA_JSON(gupyResponse, M("data", &Self::data), M("pagination", &Self::pagination))

// Whether the board slug (trimmed) is a search: it holds "=".
bool IsGupySearch(std::string_view slug);

// The search a search slug holds, or the exact error for a slug outside its
// grammar (unknown key, no q, too long, control characters).
base::Result<GupySearch> ParseGupySearch(std::string_view slug);

// The posting as a Job, or nullopt when it is dropped: no title or id; a
// job address that is not https on a company subdomain of `domain`; another
// company's posting on a career page (career_slug set); an undisclosed
// company; or past its application deadline by more than a day.
std::optional<jobs::Job> gupyPosting(std::string_view career_slug, std::string_view company,
                                     const base::Time& now, const gupyJob& job,
                                     std::string_view domain = kGupyCareerDomain);

// The employment type of a Gupy job type ("vacancy_type_effective", ...), or "".
std::string gupyEmployment(std::string_view type);

}  // namespace kestrova::ats
