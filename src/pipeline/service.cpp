#include "pipeline/service.h"

#include <unistd.h>

#include <exception>
#include <filesystem>

#include "apply/adapters/defaults.h"
#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/log.h"
#include "pipeline/discovery_stage.h"
#include "pipeline/learned_boards_sync.h"
#include "pipeline/title_book.h"
#include "procutil/procutil.h"
#include "store/leases.h"
#include "store/submission.h"

namespace kestrova::pipeline {

namespace {
// How long a board listing answers for its postings.
constexpr base::Duration kListingsFresh = 10 * base::Minute;
}  // namespace

std::string makeOwnerID() {
  std::string raw = base::RandomBytes(8);
  raw.resize(8, '\0');  // a failed read leaves zeros
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : raw) {
    hex.push_back(kHex[c >> 4]);
    hex.push_back(kHex[c & 0xf]);
  }
  return base::Sprintf("%d:%s", static_cast<int64_t>(::getpid()), hex);
}

base::Result<bool> dropLeaseOfGone(store::Store& st, const store::LeaseState& lease) {
  const procutil::Identity& holder = lease.Holder;
  if (holder.PID <= 0 || holder.PID == static_cast<int64_t>(::getpid())) return false;
  if (!procutil::Gone(holder)) return false;
  TRY(store::DropLeaseOf(st, store::kApplyLease, holder));
  return true;
}

base::Result<std::unique_ptr<Service>> Service::New(Options o) {
  if (o.Store == nullptr) return base::Fail(ErrNoStore);
  if (!o.Now) o.Now = [] { return base::SystemClock().Now(); };
  if (o.FilesDir.empty()) o.FilesDir = (std::filesystem::path(o.Store->Dir()) / "files").string();
  // Predicates left unset are the form-filling engine's own. A caller that
  // brings its own CanAutoApply answers "can a filler try it" with that
  // alone, so the engine's wider CanTryFill comes only with its CanAutoFill.
  if (!o.AutoReady) o.AutoReady = o.CanAutoApply ? o.CanAutoApply : JobPredicate(apply::AutoReady);
  if (!o.CanAutoApply) {
    o.CanAutoApply = apply::CanAutoFill;
    if (!o.CanTryApply) o.CanTryApply = apply::CanTryFill;
  }
  if (o.Clock == nullptr) o.Clock = &realClock();
  std::unique_ptr<Service> s(new Service(std::move(o), makeOwnerID()));
  s->seams_ = s->o_.Seams ? s->o_.Seams : std::make_shared<ApplySeams>();
  s->titles_ = std::make_unique<titleBook>(s->o_.Store, s->o_.ClassifyTitles, s->o_.Now);
  if (s->o_.Discoverer == nullptr && s->o_.Boards != nullptr) {
    s->stages_ = std::make_unique<discoveryStage>();
    s->o_.Discoverer = s->stages_.get();
  }
  TRY(s->recover());
  return s;
}

base::Status Service::recover() {
  store::Store& st = *o_.Store;
  // The lease is judged on the system time: leases are written by other
  // processes with theirs.
  TRY_ASSIGN(store::LeaseState lease,
             store::LeaseHeldByOther(st, store::kApplyLease, owner_, base::SystemClock().Now()));
  TRY_ASSIGN(int64_t interrupted, store::InterruptUnfinishedRuns(st, now()));
  (void)interrupted;  // the count is only informative
  // A holder that no longer runs (this program killed mid-submit and
  // started again before its lease expired) left its jobs to no one: its
  // lease counts as released, as an apply batch would take it over.
  if (lease.Held) {
    TRY_ASSIGN(bool dropped, dropLeaseOfGone(st, lease));
    if (dropped) lease.Held = false;
  }
  if (lease.Held) return base::Ok();  // its "applying" jobs are that process's own
  TRY_ASSIGN(std::vector<store::JobRecord> clicked, store::ClickedApplying(st));
  TRY_ASSIGN(store::Recovered rec, store::RecoverApplying(st, kMayHaveBeenSent, now()));
  (void)rec;
  TRY(recoveredClicks(clicked));
  if (o_.RecoveredClicks && !clicked.empty()) TRY(o_.RecoveredClicks(clicked));
  return base::Ok();
}

Service::~Service() {
  StopAuto();  // the sender thread reaches every member below
  dropRecheck();  // a waiting follow-up run would otherwise keep its thread
  joinBackground();
}

bool Service::Running() {
  std::lock_guard lock(mu_);
  return running_;
}

void Service::emit(std::string_view event, const std::string& payload_json) {
  if (o_.Emit) o_.Emit(event, payload_json);
}

void Service::changed() { emit("jobs:changed", "{}"); }

void Service::recordUsage(std::string_view task, int64_t* counter) {
  // A lost usage row only makes the log undercount; the call itself worked.
  (void)store::AddUsage(*o_.Store, store::Usage{std::string(task), now()});
  if (counter != nullptr) ++*counter;
}

std::string panicText(std::exception_ptr p) {
  try {
    std::rethrow_exception(p);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

std::vector<Service::bgThread> Service::takeEnded() {
  std::vector<bgThread> ended;
  for (auto it = bg_.begin(); it != bg_.end();) {
    if (it->ended->load()) {
      ended.push_back(std::move(*it));
      it = bg_.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

void Service::background(std::function<void()> fn) {
  std::vector<bgThread> ended;
  std::lock_guard lock(bgMu_);
  ended = takeEnded();
  auto flag = std::make_shared<std::atomic<bool>>(false);
  bg_.push_back(bgThread{flag, std::jthread([this, flag, fn = std::move(fn)] {
                           try {
                             fn();
                           } catch (...) {
                             if (o_.Report) {
                               o_.Report("pipeline.background",
                                         panicText(std::current_exception()), "");
                             }
                           }
                           // Those that ended before this one are joined
                           // here; this one is marked in the same step, so
                           // only a thread that ends later can take it and
                           // no two threads ever wait for each other.
                           std::vector<bgThread> before;
                           {
                             std::lock_guard lock(bgMu_);
                             before = takeEnded();
                             flag->store(true);
                           }
                         })});
  // `ended` is declared before the lock: its threads are joined once the
  // lock is released.
}

void Service::joinBackground() {
  std::vector<bgThread> threads;
  {
    std::lock_guard lock(bgMu_);
    threads.swap(bg_);
  }
  threads.clear();  // joins
}

size_t Service::backgroundThreads() {
  std::lock_guard lock(bgMu_);
  return bg_.size();
}

base::Result<tasks::AnswerQuestionResponse> Service::Answer(const base::Context& ctx,
                                                            tasks::AnswerQuestionRequest request) {
  if (!o_.Brain) return base::Fail(ErrNoAnswers);
  base::Result<tasks::AnswerQuestionResponse> got = o_.Brain->Answer(ctx, std::move(request));
  if (got) recordUsage("answer_question", nullptr);
  return got;
}

void Service::StopBackground() {
  if (o_.Learned != nullptr) o_.Learned->StopBackground();
  stopChecks();
}

std::shared_ptr<ats::ListingCache> Service::autoListings() {
  std::call_once(listingsOnce_, [this] { listings_ = ats::NewListingCache(kListingsFresh); });
  return listings_;
}

}  // namespace kestrova::pipeline
