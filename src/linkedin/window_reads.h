#pragma once
// The page operations of the user's own LinkedIn window as the
// application's window reads see them. The assistant's driver offers all
// three sets; a driver without one of them (a test driver) is refused by
// the callers with their own messages, so each set is asked for on its own.
#include <string>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "linkedin/company.h"
#include "linkedin/jobs.h"
#include "linkedin/people.h"
#include "linkedin/stats.h"

namespace kestrova::linkedin {

// Navigations and reads of the window for the recruiter search, the
// network pages and the statistics.
class readDriver {
 public:
  virtual ~readDriver() = default;
  virtual base::Status OpenCompany(const base::Context& ctx, const std::string& slug) = 0;
  virtual base::Status OpenCompanySearch(const base::Context& ctx, const std::string& name) = 0;
  virtual base::Status OpenPage(const base::Context& ctx, const std::string& name) = 0;
  virtual base::Status OpenPeopleSearch(const base::Context& ctx, const std::string& id,
                                        const std::string& keywords) = 0;
  // The company as far as it was read, also with an error.
  virtual base::Status ReadCompany(const base::Context& ctx, Company& out) = 0;
  virtual base::Result<std::vector<CompanyHit>> ReadCompanyResults(const base::Context& ctx) = 0;
  // The posting as far as it was read, also with an error.
  virtual base::Status ReadJob(const base::Context& ctx, JobPosting& out) = 0;
  virtual base::Result<NetworkPage> ReadNetwork(const base::Context& ctx) = 0;
  virtual base::Result<std::vector<Person>> ReadPeople(const base::Context& ctx) = 0;
  virtual base::Result<Stats> ReadStats(const base::Context& ctx) = 0;
  virtual base::Result<Stats> RefreshStats(const base::Context& ctx) = 0;
};

// The job intake's walk over a LinkedIn job search.
class jobSearchDriver {
 public:
  virtual ~jobSearchDriver() = default;
  virtual base::Status OpenJob(const base::Context& ctx, const std::string& id, JobPosting& out) = 0;
  virtual base::Result<JobSearch> ReadJobSearch(const base::Context& ctx) = 0;
  // "search", "job", "other", or empty when no window shows a page.
  virtual std::string WindowPage(const base::Context& ctx) = 0;
};

// Who posted the job open in the window.
class posterReader {
 public:
  virtual ~posterReader() = default;
  virtual base::Result<JobPoster> ReadJobPoster(const base::Context& ctx) = 0;
};

}  // namespace kestrova::linkedin
