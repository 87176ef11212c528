#pragma once
// The live batch in tabs: the user picks several queued jobs and their
// application forms are filled side by side, each in a tab of the live view,
// as dry runs that never send. The scheduler turns the user's list into
// tabs: at most four open and two filling at once, never two tabs of the
// same site account filling together (Gupy, Sólides, one Workday employer
// site), the rest waiting in a queue the view shows, the next job started
// whenever room frees up. The batch ends when its last tab is closed.
//
//   auto s = std::make_shared<liveScheduler>(manager, batch);
//   s->onResult = [&](const store::ApplyRun& run, const std::string& board) { ... };
//   LiveAdmission a = s->add({"job-1", "job-2", "job-3"});
//   ...
//   s->close();
//
// Each fill runs `Run` of the batch on a task of its own; because the job
// has a tab in the Manager, the browser applier runs it embedded there.
//
// Locks: `mu_` guards the open tabs, their order, the queue, `closed_` and
// every tab's `filling`. AddTab and SetQueue of the Manager are called with
// it held; the batch's calls, the hooks and every other Manager call
// without it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/sync.h"
#include "jobs/job.h"
#include "livebrowser/livebrowser.h"
#include "livebrowser/propagator.h"
#include "store/apply_runs.h"

namespace kestrova::livebrowser {

// The live view's refusals: one identity each (callers match them with
// base::Is), whose text follows the interface language of the moment.
const base::Error& errLiveUnavailable();  // "the live browser is unavailable"
const base::Error& errLiveBusy();         // "the browser is still filling this form"
const base::Error& errNoLivePage();       // "no application page is open"
const base::Error& errTabClosed();        // "this tab was already closed"
const base::Error& errViewClosed();       // "the browser was closed"
const base::Error& errPostingClosed();    // "this posting is closed"

// The pipeline's live batch as the scheduler sees it (the pipeline's
// LiveBatch behind it in the program, a fake in tests).
class liveBatch {
 public:
  virtual ~liveBatch() = default;
  // Ends when applying is cancelled, the lease is lost, at shutdown, and
  // when the batch is ended.
  virtual const base::Context& Context() const = 0;
  // Releases the batch lock and the lease once; later calls do nothing.
  virtual void End() = 0;
  virtual base::Result<jobs::Job> Job(const std::string& id) = 0;
  // Reads the profile again for the batch's later runs.
  virtual base::Status Reload(const base::Context& ctx) = 0;
  // One dry run of the job, stored by the pipeline like any other.
  virtual store::ApplyRun Run(const base::Context& ctx, const std::string& id) = 0;
};

// The site account a job's board fills under: "gupy", "solides",
// "workday:<host>" (the application address's host, else the posting's),
// plain "workday" when no host can be read; empty for boards without one.
std::string siteGate(const jobs::Job& job);
// The tab caption of a job: its title, company and board key.
TabMeta captionOf(const jobs::Job& job);

struct LiveRefusal {
  std::string JobID;
  std::string Message;
};
KESTROVA_JSON(LiveRefusal, M("jobId", &Self::JobID), M("message", &Self::Message))

// What LiveRun answers; the lists are lists, never null.
struct LiveAdmission {
  std::vector<std::string> Started;
  std::vector<std::string> Queued;
  std::vector<LiveRefusal> Refused;
};
KESTROVA_JSON(LiveAdmission, M("started", &Self::Started), M("queued", &Self::Queued),
              M("refused", &Self::Refused))

// Payload of "live:fill-result".
struct FillResult {
  store::ApplyRun Run;
  std::string Board;
};
KESTROVA_JSON(FillResult, M("run", &Self::Run), M("board", &Self::Board))

inline constexpr std::string_view kEventFillResult = "live:fill-result";

// One open tab.
struct liveTab {
  uint64_t fill = 0;  // which fill of the scheduler is the tab's current one
  std::string id;
  jobs::Job job;
  TabMeta meta;
  std::string site;
  bool filling = false;
  base::CancelFunc cancel;  // of its current fill's context
};

// One job waiting for a tab.
struct liveQueued {
  std::string id;
  jobs::Job job;
  TabMeta meta;
  std::string site;
};

class liveScheduler : public std::enable_shared_from_this<liveScheduler> {
 public:
  // Fills run on tasks that keep the scheduler and the Manager alive.
  liveScheduler(std::shared_ptr<Manager> m, std::shared_ptr<liveBatch> batch, Limits limits = {});
  liveScheduler(const liveScheduler&) = delete;
  liveScheduler& operator=(const liveScheduler&) = delete;

  // Hooks, set before the first add and not changed after.
  // A tab's fill ended while the tab was still open.
  std::function<void(const std::string& id)> onDone;
  // Every fill's result, open tab or not, with the job's board key.
  std::function<void(const store::ApplyRun& run, const std::string& board)> onResult;
  // A tab is about to close (also every open tab when the scheduler closes).
  std::function<void(const std::string& id)> onClosing;
  // A tab was closed and removed.
  std::function<void(const std::string& id)> onClose;
  // Forgets the applier's live run of a closed tab and closes its kept page.
  std::function<void(const std::string& id)> dropLive;
  // The batch's answer carrier, or none.
  std::shared_ptr<Propagator> prop;

  // Admits the ids in order: an open tab is shown and listed as started,
  // a waiting or repeated id as queued, the rest read and queued, then as
  // many started as there is room for.
  LiveAdmission add(const std::vector<std::string>& ids);
  // A queued job leaves the queue; an open tab is closed, its fill
  // cancelled, and the batch ended when nothing is left.
  base::Status closeTab(const std::string& id);
  // Fills an open, idle tab again at once, whatever the limits.
  base::Status rerun(const std::string& id);
  // Reads the profile again for the later fills; a failure keeps the old.
  void reload(const base::Context& ctx);
  // Closes for good: every open tab's onClosing, the queue emptied, the
  // fills cancelled and waited for up to 10 s, the batch ended.
  void close();
  // The job of an open tab.
  std::pair<jobs::Job, bool> jobOf(const std::string& id) const;
  // The batch's context has ended.
  bool batchEnded() const;

  // What is open and waiting (the panel's tests).
  std::vector<std::string> openIDs() const;
  std::vector<std::string> queuedIDs() const;
  const Limits& limits() const { return limits_; }

 private:
  // mu_ held: starts what fits and publishes the queue; the started ids.
  std::vector<std::string> scheduleLocked();
  void publishLocked();
  void startLocked(liveTab& tab);
  void finished(const std::string& id, uint64_t fill, const std::string& board, const store::ApplyRun& run);

  const std::shared_ptr<Manager> m_;
  const std::shared_ptr<liveBatch> batch_;
  const Limits limits_;
  mutable std::mutex mu_;
  std::map<std::string, liveTab> open_;
  std::vector<std::string> order_;
  std::vector<liveQueued> queue_;
  bool closed_ = false;
  uint64_t fills_ = 0;
  base::WaitGroup wg_;
};

}  // namespace kestrova::livebrowser
