#pragma once
// LinkedIn job postings and job search results, read into the records the
// job intake takes: the posting's id, texts, Easy Apply flag and the
// employer's own application address (unwrapped from LinkedIn's redirects);
// the search's cards with id, title, company, place, work mode and when the
// job was posted.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "base/url.h"

namespace kestrova::linkedin {

struct JobPosting {
  std::string URL;
  std::string JobID;
  std::string Title;
  std::string Company;
  std::string Location;
  std::string Description;
  std::string ApplyURL;
  bool EasyApply = false;
};
KESTROVA_JSON(JobPosting, M("url", &Self::URL), M("jobId", &Self::JobID), M("title", &Self::Title),
              M("company", &Self::Company), M("location", &Self::Location),
              M("description", &Self::Description), M("applyUrl", &Self::ApplyURL),
              M("easyApply", &Self::EasyApply))

// The posting script's answer.
struct rawJob {
  std::string url;
  std::string title;
  std::string company;
  std::string location;
  std::string description;
  std::string applyHref;
  std::string applyLabel;
  std::string dataApplyUrl;
};
KESTROVA_JSON(rawJob, M("url", &Self::url), M("title", &Self::title),
              M("company", &Self::company), M("location", &Self::location),
              M("description", &Self::description), M("applyHref", &Self::applyHref),
              M("applyLabel", &Self::applyLabel), M("dataApplyUrl", &Self::dataApplyUrl))

struct JobCard {
  std::string JobID;
  std::string URL;
  std::string Title;
  std::string Company;
  std::string Location;
  std::string WorkMode;
  bool EasyApply = false;
  std::string Posted;
  base::Time PostedAt;
};
KESTROVA_JSON(JobCard, M("jobId", &Self::JobID), M("url", &Self::URL), M("title", &Self::Title),
              M("company", &Self::Company), M("location", &Self::Location),
              M("workMode", &Self::WorkMode), M("easyApply", &Self::EasyApply),
              M("posted", &Self::Posted), M("postedAt", &Self::PostedAt))

struct JobSearch {
  std::string URL;
  std::vector<JobCard> Cards;
  int64_t NotLoaded = 0;
};
KESTROVA_JSON(JobSearch, M("url", &Self::URL), M("cards", &Self::Cards),
              M("notLoaded", &Self::NotLoaded))

// One card of the job-search script's answer.
struct rawJobCard {
  std::vector<std::string> ids;
  std::vector<std::string> hrefs;
  std::string title;
  std::string company;
  std::string location;
  std::string datetime;
  std::string time;
  std::vector<std::string> lines;
};
KESTROVA_JSON(rawJobCard, M("ids", &Self::ids), M("hrefs", &Self::hrefs),
              M("title", &Self::title), M("company", &Self::company),
              M("location", &Self::location), M("datetime", &Self::datetime),
              M("time", &Self::time), M("lines", &Self::lines))

struct rawJobCards {
  std::string url;
  std::vector<rawJobCard> cards;
};
KESTROVA_JSON(rawJobCards, M("url", &Self::url), M("cards", &Self::cards))

// "the LinkedIn window shows a different page" wrapped with "open a job
// posting on LinkedIn first"; the "couldn't read the job's title and
// description" refusal. `out` holds what was read also on a failure.
base::Status parseJob(const base::url::URL& address, const rawJob& raw, JobPosting& out);
// The employer's https address behind an apply link, or empty.
std::string externalApply(std::string_view address);

// Postings of the job-search path prefixes ("/jobs/search", ...).
const std::vector<std::string>& jobSearchPaths();

JobSearch parseJobSearch(std::string_view address, const std::vector<rawJobCard>& cards,
                         const base::Time& now);
std::string cardJobID(const rawJobCard& card);
std::optional<JobCard> parseJobCard(const std::string& id, const base::Time& now,
                                    const rawJobCard& card);
bool workModeWord(std::string_view text);
// When a posted-time text ("3 hours ago", "há uma semana", "hace 2 días")
// says the job was posted, counted back from now in now's zone.
std::optional<base::Time> postedAgo(std::string_view text, const base::Time& now);

}  // namespace kestrova::linkedin
