#pragma once
// Reads in the user's own LinkedIn window: the frame every such call runs
// its page work in (call gate, import lock probe, warning pause, a bounded
// deadline, LinkedIn blocks turned into a stored pause), the poll that
// waits for a page to fill in, the recruiter search with its single steps,
// adding the open posting as a job, and importing a job search with the
// walk over the jobs it left waiting.
//
// What these need of the application comes in as `windowReadsDeps`, so the
// logic runs the same over the real App and over test fakes.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/gate.h"
#include "app/linkedin/linkedin_background.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_outreach.h"
#include "app/linkedin/linkedin_pause.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "linkedin/company.h"
#include "linkedin/jobs.h"
#include "linkedin/linkedin.h"
#include "linkedin/people.h"
#include "linkedin/rank.h"
#include "linkedin/window_reads.h"
#include "pipeline/manual.h"
#include "profile/profile.h"
#include "store/outreach.h"
#include "store/store.h"

namespace kestrova::app {

// ---- records the user interface receives ----

struct FindRecruitersInput {
  std::string Company;
  std::string Slug;
  std::string CompanyID;
  bool UseOpenPage = false;
  std::string Keywords;
  std::string Region;
};
KESTROVA_JSON(FindRecruitersInput, M("company", &Self::Company), M("slug", &Self::Slug),
              M("companyId", &Self::CompanyID), M("useOpenPage", &Self::UseOpenPage),
              M("keywords", &Self::Keywords), M("region", &Self::Region))

// One ranked person with the status of the outreach draft made for them.
struct FoundRecruiter {
  linkedin::Ranked Ranked;
  std::string Status;  // empty when no draft names the person
};
KESTROVA_JSON(FoundRecruiter, Embed(&Self::Ranked), M("status", &Self::Status))

struct FindRecruitersResult {
  std::optional<linkedin::Company> Company;  // null exactly when the choices are the answer
  std::vector<linkedin::CompanyHit> Choices;
  bool Several = false;
  std::vector<FoundRecruiter> Recruiters;
};
KESTROVA_JSON(FindRecruitersResult, M("company", &Self::Company), M("choices", &Self::Choices),
              M("several", &Self::Several), M("recruiters", &Self::Recruiters))

struct LinkedInJobResult {
  pipeline::ManualJobResult Result;
  bool EasyApply = false;
  std::string ApplyURL;
  std::string ATS;
  std::optional<store::JobPoster> Poster;
};
KESTROVA_JSON(LinkedInJobResult, M("result", &Self::Result), M("easyApply", &Self::EasyApply),
              M("applyUrl", &Self::ApplyURL), M("ats", &Self::ATS), M("poster", &Self::Poster))

struct LinkedInJobsImport {
  pipeline::LinkedInImport Import;
  int64_t NotLoaded = 0;
};
KESTROVA_JSON(LinkedInJobsImport, Embed(&Self::Import), M("notLoaded", &Self::NotLoaded))

struct LinkedInOpenNext {
  std::optional<LinkedInJobResult> Job;  // null when no job waits
  bool Filtered = false;
  int64_t Waiting = 0;
};
KESTROVA_JSON(LinkedInOpenNext, M("job", &Self::Job), M("filtered", &Self::Filtered),
              M("waiting", &Self::Waiting))

// ---- fixed refusals ----

// "LinkedIn is being read right now: wait for the import to finish"
const base::Error& errLinkedInBusy();
// "reading LinkedIn pages isn't available"
const base::Error& errReadsUnavailable();
// "type a company name first"
const base::Error& errNoCompanyName();
// "one posting at a time: wait a moment"
const base::Error& errOnePosting();

// ---- the poll ----

// How often a poll reads and how long it keeps at it.
struct pollTimes {
  base::Duration Every = 500 * base::Millisecond;
  base::Duration For = 10 * base::Second;
};

// Whether an error only says the window has not come to the page yet.
bool pageNotReady(const base::Error& err);

// Reads until `done` holds for the value read, for at most `times.For`
// (tested after each read). A failure other than the two page-not-ready
// errors ends the poll at once. At the end `value` holds the last value
// read; the error is the last page-not-ready one, none for a value that
// never got done, or the context's when it ends while the poll waits.
template <class T>
base::Status waitRead(const base::Context& ctx, T& value, const std::function<base::Status(T&)>& read,
                      const std::function<bool(const T&)>& done, pollTimes times = {}) {
  const base::Time deadline = base::Now().Add(times.For);
  for (;;) {
    T got{};
    base::Status s = read(got);
    value = std::move(got);
    if (!s && !pageNotReady(s.error())) return s;
    if (s && done(value)) return base::Ok();
    if (base::Now().After(deadline)) return s;
    if (base::Status slept = base::SleepFor(ctx, times.Every); !slept) return slept;
  }
}

// ---- what the reads need of the application ----

struct windowReadsDeps {
  // The call gate's admission.
  std::function<base::Result<gatePass>()> enter;
  // True while an import or a LinkedIn sign-in holds the import lock; only
  // tries the lock and lets it go at once.
  std::function<bool()> importRunning;
  // The open store (asked only after a successful enter).
  std::function<store::Store*()> store;
  // The assist-mode driver, made on first use; null when it has none of
  // the window's page operations.
  std::function<base::Result<std::shared_ptr<linkedin::readDriver>>()> driver;
  // The driver already made, without making one; null when there is none.
  std::function<std::shared_ptr<linkedin::readDriver>()> currentDriver;
  // Emits the assist-mode state ("linkedin:assist").
  std::function<void()> emitAssist;
  // The application's run context (cancelled at shutdown).
  std::function<base::Context()> runCtx;
  std::function<base::Time()> now;
  std::function<void(std::string_view)> logErr;
  // The merged working profile (an empty one before any profile exists).
  std::function<base::Result<profile::Profile>()> merged;

  // The pipeline's LinkedIn intake, each through the call gate.
  std::function<base::Result<std::optional<pipeline::LinkedInUpgrade>>(const pipeline::LinkedInPosting&, bool)>
      upgrade;
  std::function<base::Result<pipeline::ManualJobResult>(const pipeline::ManualJobInput&)> addManual;
  std::function<base::Status(const std::string& number, const std::string& job_id)> noteJob;
  std::function<base::Result<pipeline::LinkedInImport>(const std::vector<pipeline::LinkedInCard>&)> importCards;
  std::function<base::Result<int64_t>()> waiting;
  std::function<base::Result<std::optional<pipeline::LinkedInNext>>(const std::vector<std::string>&)> next;

  // How the recruiter search polls the window.
  pollTimes poll;
};

// The window reads and the walk over waiting LinkedIn jobs.
class windowReads {
 public:
  explicit windowReads(windowReadsDeps d) : d_(std::move(d)) {}
  windowReads(const windowReads&) = delete;
  windowReads& operator=(const windowReads&) = delete;

  template <class T>
  using Work = std::function<base::Result<T>(const base::Context&, linkedin::readDriver&)>;
  // Runs the work on the window's driver with a 3-minute deadline.
  template <class T>
  base::Result<T> withReader(const Work<T>& work);

  // An unacknowledged warning pause refuses reads.
  base::Status readsPaused(const base::Time& now);
  // Reads are refused by the pause, or the pause cannot be read.
  bool isPaused();
  // The recruiter searches also wait while an acknowledged pause's hold runs.
  base::Status searchesPaused(const base::Time& now);

  // ---- bindings ----
  base::Status LinkedInOpenNetworkPage(const std::string& name);
  base::Result<FindRecruitersResult> LinkedInFindRecruiters(const FindRecruitersInput& in);
  base::Status LinkedInOpenCompanySearch(const std::string& name);
  base::Result<linkedin::Company> LinkedInReadCompany();
  base::Status LinkedInSearchRecruiters(const std::string& id, const std::string& keywords);
  base::Result<std::vector<FoundRecruiter>> LinkedInReadRecruiters(const std::string& region);
  base::Result<LinkedInJobResult> AddLinkedInJob();
  std::string LinkedInWindowPage();
  base::Result<LinkedInJobsImport> ImportLinkedInJobs();
  base::Result<int64_t> LinkedInJobsWaiting();
  base::Result<LinkedInOpenNext> LinkedInOpenNextJob();

  // ---- parts shared by the bindings ----
  base::Result<std::vector<linkedin::Person>> readPeopleLogged(const base::Context& ctx,
                                                               linkedin::readDriver& d);
  base::Result<std::vector<FoundRecruiter>> rankRecruiters(const std::vector<linkedin::Person>& people,
                                                           const std::string& keywords,
                                                           const std::string& region);
  struct upgraded {
    LinkedInJobResult result;
    bool filtered = false;
  };
  base::Result<std::optional<upgraded>> upgradeLinkedIn(bool by_hand, const linkedin::JobPosting& posting);
  std::optional<store::JobPoster> savePoster(const std::string& job_id, const std::string& name,
                                             const std::string& headline, const std::string& profile_url);

  // The walk's list of jobs left out (a copy).
  std::vector<std::string> triedJobs();

 private:
  void markTried(const std::string& id);
  base::Time now() const { return d_.now ? d_.now() : base::Now(); }

  windowReadsDeps d_;
  // The walk over waiting LinkedIn jobs, in memory only.
  struct linkedInJobsWalk {
    std::mutex mu;
    base::Time last;  // the zero time until the first step passed
    std::vector<std::string> tried;
  } liJobs_;
};

// ---- the frame ----

template <class T>
base::Result<T> windowReads::withReader(const Work<T>& work) {
  TRY_ASSIGN(gatePass pass, d_.enter());
  if (d_.importRunning && d_.importRunning()) return base::Fail(errLinkedInBusy());
  TRY(readsPaused(now()));
  TRY_ASSIGN(std::shared_ptr<linkedin::readDriver> driver, d_.driver());
  if (!driver) return base::Fail(errReadsUnavailable());

  base::Context parent = d_.runCtx ? d_.runCtx() : base::Background();
  auto [ctx, cancel] = base::WithTimeout(parent, 3 * base::Minute);
  base::Result<T> out = [&]() -> base::Result<T> {
    try {
      return work(ctx, *driver);
    } catch (...) {
      return base::Fail(panicked("binding"));
    }
  }();
  if (!out) {
    if (std::optional<warningStop> w = warningStopped(d_.store(), out.error(), now())) {
      if (w->paused && d_.emitAssist) d_.emitAssist();
      cancel();
      return base::Fail(base::Error::New(w->text));
    }
  }
  if (d_.emitAssist) d_.emitAssist();
  cancel();
  return out;
}

}  // namespace kestrova::app
