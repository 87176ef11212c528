/*
 * Stands in for the browser window in tests: a call is normally logged as text, then handed to the
 * std::function the test assigned for it. With no function assigned, page openings succeed, while
 * reads that return data fail with "not scripted". The assistant type adds job and poster calls on
 * top of the same log and fallback error. Two builders at the end make postings and cards that
 * differ by id. Assign scripts before the code under test starts, since the mutex guards only the
 * log.
 */
#pragma once
// A scripted LinkedIn window for the window-read tests: every page
// operation does what the test sets, and records that it was asked.
// Header only; for *_test.cpp files.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "base/errors.h"
#include "linkedin/window_reads.h"

namespace kestrova::app::testing {

using linkedin::Company;
using linkedin::CompanyHit;
using linkedin::JobPosting;
using linkedin::Person;

// Every page operation is scripted by the test; those it leaves unset fail.
struct fakePages : linkedin::readDriver {
  std::mutex mu;
  std::vector<std::string> calls;
  // The lock is released before the script runs, so a script may itself call seen() without
  // deadlock. Logging comes first, so a failed call still shows up.
  void note(std::string c) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(c));
  }
  // Returns a copy made under the lock, so a test can inspect it while another thread is still
  // logging.
  std::vector<std::string> seen() {
    std::lock_guard lock(mu);
    return calls;
  }
  static base::Error unscripted() { return base::Error::New("not scripted"); }

  std::function<base::Status(const std::string&)> openCompany, openCompanySearch, openPage;
  std::function<base::Status(const std::string&, const std::string&)> openPeopleSearch;
  std::function<base::Status(Company&)> readCompany;
  std::function<base::Result<std::vector<CompanyHit>>()> readCompanyResults;
  std::function<base::Status(JobPosting&)> readJob;
  std::function<base::Result<std::vector<Person>>()> readPeople;

  base::Status OpenCompany(const base::Context&, const std::string& slug) override {
    note("OpenCompany " + slug);
    return openCompany ? openCompany(slug) : base::Ok();
  }
  base::Status OpenCompanySearch(const base::Context&, const std::string& name) override {
    note("OpenCompanySearch " + name);
    return openCompanySearch ? openCompanySearch(name) : base::Ok();
  }
  base::Status OpenPage(const base::Context&, const std::string& name) override {
    note("OpenPage " + name);
    return openPage ? openPage(name) : base::Ok();
  }
  // Arguments are joined by single spaces: id "42" and kw "cto" log "OpenPeopleSearch 42 cto". An
  // empty kw leaves a trailing space, which an exact comparison must include.
  base::Status OpenPeopleSearch(const base::Context&, const std::string& id, const std::string& kw) override {
    note("OpenPeopleSearch " + id + " " + kw);
    return openPeopleSearch ? openPeopleSearch(id, kw) : base::Ok();
  }
  // The script fills out itself; when unset, out is left untouched.
  base::Status ReadCompany(const base::Context&, Company& out) override {
    note("ReadCompany");
    return readCompany ? readCompany(out) : base::Fail(unscripted());
  }
  base::Result<std::vector<CompanyHit>> ReadCompanyResults(const base::Context&) override {
    note("ReadCompanyResults");
    return readCompanyResults ? readCompanyResults() : base::Fail(unscripted());
  }
  base::Status ReadJob(const base::Context&, JobPosting& out) override {
    note("ReadJob");
    return readJob ? readJob(out) : base::Fail(unscripted());
  }
  // Has no script slot and leaves no log entry, as with the two stats calls below.
  base::Result<linkedin::NetworkPage> ReadNetwork(const base::Context&) override {
    return base::Fail(unscripted());
  }
  base::Result<std::vector<Person>> ReadPeople(const base::Context&) override {
    note("ReadPeople");
    return readPeople ? readPeople() : base::Fail(unscripted());
  }
  base::Result<linkedin::Stats> ReadStats(const base::Context&) override { return base::Fail(unscripted()); }
  base::Result<linkedin::Stats> RefreshStats(const base::Context&) override { return base::Fail(unscripted()); }
};

// The whole assistant: pages, the job-search walk and the poster.
struct fakeAssistant : fakePages, linkedin::jobSearchDriver, linkedin::posterReader {
  std::function<base::Status(const std::string&, JobPosting&)> openJob;
  std::function<base::Result<linkedin::JobSearch>()> readJobSearch;
  std::function<base::Result<linkedin::JobPoster>()> readPoster;
  // Handed back unchanged by WindowPage, unlogged and without the lock; empty until a test sets
  // it.
  std::string page;

  // Unlike the openings above, this one also has to fill a posting, so leaving it unset is an
  // error.
  base::Status OpenJob(const base::Context&, const std::string& id, JobPosting& out) override {
    note("OpenJob " + id);
    return openJob ? openJob(id, out) : base::Fail(unscripted());
  }
  base::Result<linkedin::JobSearch> ReadJobSearch(const base::Context&) override {
    note("ReadJobSearch");
    return readJobSearch ? readJobSearch() : base::Fail(unscripted());
  }
  std::string WindowPage(const base::Context&) override { return page; }
  // Can be scripted but is not logged, so seen() never shows it.
  base::Result<linkedin::JobPoster> ReadJobPoster(const base::Context&) override {
    return readPoster ? readPoster() : base::Fail(unscripted());
  }
};

// The values are positional and must follow JobPosting's field order. The id is used twice, so it
// is copied, not moved.
inline JobPosting posting(std::string id, bool easy, std::string apply) {
  return JobPosting{"https://www.linkedin.com/jobs/view/" + id + "/", id, "Engineer", "Acme", "Lisbon",
                    "Build things.", std::move(apply), easy};
}

// The id also goes into the title, so card("7") is titled "Engineer 7", whereas posting titles are
// all "Engineer".
inline linkedin::JobCard card(std::string id) {
  linkedin::JobCard c;
  c.JobID = id;
  c.URL = "https://www.linkedin.com/jobs/view/" + id + "/";
  c.Title = "Engineer " + id;
  c.Company = "Acme";
  c.Posted = "2 days ago";
  return c;
}

}  // namespace kestrova::app::testing
