// The live batch's scheduler over a real Manager, with the pipeline's batch
// faked: fills that run until the test lets them end.
#include "livebrowser/scheduler.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apply/page/errors.h"
#include "i18n/i18n.h"

namespace kestrova::livebrowser {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// A single value, so the refusal test can compare its text with what `add` reports for an id the
// batch doesn't know.
const base::Error ErrUnknownJob = base::Error::New("store: job not found");

// The pipeline's batch: jobs by id, and fills that run until released or
// cancelled.
class fakeBatch final : public liveBatch {
 public:
  // The context can be cancelled, as `End` must make `batchEnded` true and stop fills whose
  // contexts derive from this one.
  fakeBatch() {
    auto [c, cancel] = base::WithCancel(base::Background());
    ctx_ = c;
    cancel_ = cancel;
  }
  const base::Context& Context() const override { return ctx_; }
  // Counts each call instead of ignoring repeats, so a test can tell one ending from two.
  void End() override {
    std::lock_guard lock(mu);
    ++ends;
    cancel_();
  }
  base::Result<jobs::Job> Job(const std::string& id) override {
    std::lock_guard lock(mu);
    auto it = jobs.find(id);
    if (it == jobs.end()) return base::Fail(ErrUnknownJob);
    return it->second;
  }
  base::Status Reload(const base::Context&) override { return base::Ok(); }
  // Blocks the scheduler's fill thread until `release` or a cancel. The wait is cut into 5 ms
  // slices because cancelling a context doesn't notify `cv`.
  store::ApplyRun Run(const base::Context& ctx, const std::string& id) override {
    std::unique_lock lock(mu);
    running.insert(id);
    runs.push_back(id);
    cv.notify_all();
    while (!released.contains(id) && !ctx.Done()) cv.wait_for(lock, milliseconds(5));
    store::ApplyRun run;
    run.JobID = id;
    // A release wins over a cancel that comes at the same time. For an id without an entry,
    // `errors[id]` gives an empty string, which stands for a run without error.
    run.Error = ctx.Done() && !released.contains(id) ? "cancelled" : errors[id];
    // A release serves one run only, so a rerun of the same id blocks again until it is released
    // anew.
    released.erase(id);
    // The id leaves `running` before the scheduler's `finished` is called. A test that needs the
    // effects of `finished` must therefore wait for something later, such as `results` or the next
    // fill.
    running.erase(id);
    cv.notify_all();
    return run;
  }

  void add(const std::string& id, const std::string& source, const std::string& apply_url = "") {
    std::lock_guard lock(mu);
    jobs[id] = jobs::Job{.ID = id, .Source = source, .Company = "Co " + id, .Title = "Role " + id,
                         .ApplyURL = apply_url};
  }
  // May come before the fill starts: the id stays in the set, and the run then returns without
  // waiting.
  void release(const std::string& id) {
    std::lock_guard lock(mu);
    released.insert(id);
    cv.notify_all();
  }
  // Waits until exactly these fills run.
  bool runningAre(const std::set<std::string>& want) {
    std::unique_lock lock(mu);
    // Compares for equality, so an unexpected extra fill fails the check as well. It gives false
    // after 5 seconds instead of hanging.
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return running == want; });
  }

  std::mutex mu;
  std::condition_variable cv;
  // Shares its name with the namespace `jobs`; `jobs::Job` still works in the class, because a
  // name before `::` is looked up among namespaces and types, not data members.
  std::map<std::string, jobs::Job> jobs;
  std::map<std::string, std::string> errors;
  std::set<std::string> running;
  std::set<std::string> released;
  std::vector<std::string> runs;
  int ends = 0;

 private:
  base::Context ctx_;
  base::CancelFunc cancel_;
};

// Connects a real Manager to the fake batch and records what comes out of both sides: emitted
// events, fill results and hook calls. `mu_` guards these records, since fill threads write them
// while the test reads.
class SchedulerTest : public ::testing::Test {
 protected:
  SchedulerTest() {
    Options o;
    o.Emit = [this](std::string_view event, const std::string& payload) {
      std::lock_guard lock(mu_);
      // Only the latest payload is kept, so `queueShown` reads the queue as last emitted.
      if (event == kEventTabs) lastTabs_ = json::parse(payload);
      if (event == kEventState) {
        json st = json::parse(payload);
        messages_[st["jobId"]] = st["message"];
      }
    };
    m_ = std::make_shared<Manager>(std::move(o));
    // The view has to be connected before the first `add`: without one no tab is shown, and the
    // checks on phases and `Armed` would have nothing to look at.
    auto s = m_->Connect(1280, 800, 1);
    EXPECT_TRUE(s) << s.error().Message();
    batch_ = std::make_shared<fakeBatch>();
    s_ = std::make_shared<liveScheduler>(m_, batch_);
    // `finished` calls this before it schedules again, so a result being here doesn't mean that
    // the next job has started. Tests wait for that with `runningAre`.
    s_->onResult = [this](const store::ApplyRun& run, const std::string& board) {
      std::lock_guard lock(mu_);
      results_.push_back(run.JobID + "@" + board);
      cv_.notify_all();
    };
    s_->onDone = [this](const std::string& id) { hook("done " + id); };
    // `Armed` is evaluated before `hook` takes `mu_`. Calling the Manager with `mu_` held could
    // deadlock, because the Manager emits under its own lock into the handler that takes `mu_`.
    s_->onClosing = [this](const std::string& id) { hook("closing " + id + " in view " + (m_->Armed(id) ? "yes" : "no")); };
    s_->onClose = [this](const std::string& id) { hook("close " + id + " in view " + (m_->Armed(id) ? "yes" : "no")); };
    s_->dropLive = [this](const std::string& id) { hook("drop " + id); };
  }
  // The last fill task may drop the last share of the Manager after the
  // fixture is gone: its view is closed here, so nothing is emitted then.
  ~SchedulerTest() override {
    // Comes before the Manager is closed, so that fills are cancelled and waited for while the
    // view still exists.
    s_->close();
    (void)m_->Close();
  }

  void hook(const std::string& what) {
    std::lock_guard lock(mu_);
    hooks_.push_back(what);
  }
  // Waits for n fill results in all.
  bool results(size_t n) {
    // Counts from the start of the test, not from the previous call: after one result has been
    // awaited, the next wait needs n = 2.
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(5), [&] { return results_.size() >= n; });
  }
  std::vector<std::string> queueShown() {
    std::lock_guard lock(mu_);
    std::vector<std::string> ids;
    // Before any tabs event `lastTabs_` is null; indexing it then gives a null `queue`, and the
    // loop yields an empty list.
    for (const json& q : lastTabs_["queue"]) ids.push_back(q["jobId"]);
    return ids;
  }

  std::mutex mu_;
  std::condition_variable cv_;
  json lastTabs_;
  std::map<std::string, std::string> messages_;  // the last state message of each tab
  std::vector<std::string> results_;
  std::vector<std::string> hooks_;
  std::shared_ptr<Manager> m_;
  std::shared_ptr<fakeBatch> batch_;
  std::shared_ptr<liveScheduler> s_;
};

using ids = std::vector<std::string>;

TEST(SiteGate, GatedBoardsAndWorkdayHosts) {
  struct tc {
    std::string source, apply_url, url, want;
  };
  // The cases cover a mixed-case host with a port, the posting's address used when the application
  // address is empty, and the bare "workday" for addresses that give no host.
  for (const tc& c : std::vector<tc>{
           {"gupy", "https://acme.gupy.io/jobs/1", "", "gupy"},
           {"solides", "", "", "solides"},
           {"workday", "https://Acme.WD5.myworkdayjobs.com:443/en-US/job/1", "", "workday:acme.wd5.myworkdayjobs.com"},
           {"workday", "", "https://beta.wd1.myworkdayjobs.com/job/2", "workday:beta.wd1.myworkdayjobs.com"},
           {"workday", "not an address", "", "workday"},
           {"workday", "", "", "workday"},
           {"greenhouse", "https://boards.greenhouse.io/acme/jobs/1", "", ""},
           {"", "", "", ""},
       }) {
    jobs::Job j{.Source = c.source, .URL = c.url, .ApplyURL = c.apply_url};
    EXPECT_EQ(siteGate(j), c.want) << c.source << " " << c.apply_url << " " << c.url;
  }
}

// None of the six boards has a site gate, so the two limits alone decide what starts.
TEST_F(SchedulerTest, SixJobsStartTwoThenFillUpToFourTabs) {
  const ids six = {"a", "b", "c", "d", "e", "f"};
  const ids boards = {"lever", "greenhouse", "ashby", "smartrecruiters", "recruitee", "workable"};
  for (size_t i = 0; i < six.size(); ++i) batch_->add(six[i], boards[i]);

  LiveAdmission got = s_->add(six);
  EXPECT_EQ(got.Started, (ids{"a", "b"}));
  EXPECT_EQ(got.Queued, (ids{"c", "d", "e", "f"}));
  EXPECT_TRUE(got.Refused.empty());
  ASSERT_TRUE(batch_->runningAre({"a", "b"}));
  EXPECT_EQ(queueShown(), (ids{"c", "d", "e", "f"}));
  // The fake fill never sets a phase, so the tab keeps the one it was opened with.
  EXPECT_EQ(m_->Phase("a"), "launching");
  EXPECT_FALSE(m_->Armed("c"));

  batch_->release("a");
  // The tab of "a" stays open but idle: three tabs and one fill leave room for "c".
  ASSERT_TRUE(batch_->runningAre({"b", "c"}));
  batch_->release("b");
  ASSERT_TRUE(batch_->runningAre({"c", "d"}));
  batch_->release("c");
  batch_->release("d");
  ASSERT_TRUE(results(4));
  ASSERT_TRUE(batch_->runningAre({}));
  // Four tabs are open and none fills: still no room for a fifth.
  EXPECT_EQ(s_->openIDs(), (ids{"a", "b", "c", "d"}));
  EXPECT_EQ(s_->queuedIDs(), (ids{"e", "f"}));
  EXPECT_EQ(queueShown(), (ids{"e", "f"}));

  // Closing "b" brings the open tabs from four to three. "e" takes the free place, and "f" waits
  // again although only one fill is running.
  ASSERT_TRUE(s_->closeTab("b"));
  ASSERT_TRUE(batch_->runningAre({"e"}));
  EXPECT_EQ(s_->openIDs(), (ids{"a", "c", "d", "e"}));
  EXPECT_EQ(queueShown(), (ids{"f"}));
}

// The queue is not strictly first in, first out: a job held by its gate is skipped, yet keeps its
// position for the next pass.
TEST_F(SchedulerTest, ASecondJobOfTheSameSiteAccountWaitsAtTheHeadOfTheQueue) {
  batch_->add("gupy1", "gupy");
  batch_->add("gupy2", "gupy");
  batch_->add("gh", "greenhouse");
  batch_->add("later", "lever");

  LiveAdmission got = s_->add({"gupy1", "gupy2", "gh"});
  EXPECT_EQ(got.Started, (ids{"gupy1", "gh"}));
  EXPECT_EQ(got.Queued, (ids{"gupy2"}));
  got = s_->add({"later"});
  // Its board has no gate; it waits because two fills are already running.
  EXPECT_EQ(got.Queued, (ids{"later"}));
  ASSERT_TRUE(batch_->runningAre({"gupy1", "gh"}));

  // The Greenhouse fill ends first: the Gupy job behind the busy gate is
  // passed over and the later job takes the slot.
  batch_->release("gh");
  ASSERT_TRUE(batch_->runningAre({"gupy1", "later"}));
  EXPECT_EQ(s_->queuedIDs(), (ids{"gupy2"}));
  batch_->release("gupy1");
  // With "gupy1" done, one fill is left and the gate is free, so the job that was passed over
  // starts.
  ASSERT_TRUE(batch_->runningAre({"later", "gupy2"}));
}

TEST_F(SchedulerTest, GatedJobStartsAheadOfThoseAdmittedAfterIt) {
  batch_->add("gupy1", "gupy");
  batch_->add("gupy2", "gupy");
  batch_->add("gh", "greenhouse");
  batch_->add("later", "lever");
  (void)s_->add({"gupy1", "gupy2", "gh", "later"});
  ASSERT_TRUE(batch_->runningAre({"gupy1", "gh"}));
  batch_->release("gupy1");
  // One slot frees up together with the gate. The walk begins at the head, so "gupy2" takes it and
  // "later" finds two fills running.
  ASSERT_TRUE(batch_->runningAre({"gh", "gupy2"}));
  EXPECT_EQ(s_->queuedIDs(), (ids{"later"}));
}

// The first two addresses differ in letter case and port but give one host, so "w2" waits while
// "w3", on another host, takes the second slot.
TEST_F(SchedulerTest, WorkdayJobsShareAGateOnlyOnTheSameEmployerHost) {
  batch_->add("w1", "workday", "https://acme.wd5.myworkdayjobs.com/job/1");
  batch_->add("w2", "workday", "https://ACME.wd5.myworkdayjobs.com:443/job/2");
  batch_->add("w3", "workday", "https://beta.wd1.myworkdayjobs.com/job/3");
  LiveAdmission got = s_->add({"w1", "w2", "w3"});
  EXPECT_EQ(got.Started, (ids{"w1", "w3"}));
  EXPECT_EQ(got.Queued, (ids{"w2"}));
}

TEST_F(SchedulerTest, RepeatsOpenTabsAndUnknownJobs) {
  batch_->add("a", "lever");
  batch_->add("b", "lever");
  batch_->add("c", "lever");
  batch_->add("d", "lever");
  LiveAdmission got = s_->add({"a", "b", "c"});
  EXPECT_EQ(got.Started, (ids{"a", "b"}));
  // Opening "b" after "a" doesn't switch the view; a later `add` naming an open tab does.
  EXPECT_EQ(m_->Active(), "a");

  got = s_->add({"d", "b", "c", "nope", "d"});
  EXPECT_EQ(got.Started, (ids{"b"}));
  // "c" was waiting already. The first "d" is read and kept, the second is listed at once as a
  // repeat, and the kept one is listed after scheduling. The queue itself holds "d" once.
  EXPECT_EQ(got.Queued, (ids{"c", "d", "d"}));
  ASSERT_EQ(got.Refused.size(), 1u);
  EXPECT_EQ(got.Refused[0].JobID, "nope");
  EXPECT_EQ(got.Refused[0].Message, ErrUnknownJob.Message());
  EXPECT_EQ(m_->Active(), "b");
  EXPECT_EQ(s_->queuedIDs(), (ids{"c", "d"}));

  // The lists are lists when empty.
  base::Result<std::string> text = base::json::Marshal(s_->add({}));
  ASSERT_TRUE(text);
  EXPECT_EQ(json::parse(*text), json::parse(R"({"started":[],"queued":[],"refused":[]})"));
}

// A queued job has no tab and no fill, so it leaves without any hook call and without ever
// reaching `Run`.
TEST_F(SchedulerTest, ClosingAQueuedJobOnlyLeavesTheQueue) {
  for (const char* id : {"a", "b", "c"}) batch_->add(id, "lever");
  (void)s_->add({"a", "b", "c"});
  ASSERT_TRUE(s_->closeTab("c"));
  EXPECT_TRUE(s_->queuedIDs().empty());
  EXPECT_TRUE(queueShown().empty());
  EXPECT_TRUE(batch_->runningAre({"a", "b"}));
  {
    std::lock_guard lock(batch_->mu);
    EXPECT_EQ(std::set<std::string>(batch_->runs.begin(), batch_->runs.end()), (std::set<std::string>{"a", "b"}));
  }
  {
    // Not held across closeTab: the scheduler emits under its own lock into
    // the hook that takes this one.
    std::lock_guard lock(mu_);
    EXPECT_TRUE(hooks_.empty());
  }
  // The id is now neither queued nor open, so closing it again is refused.
  EXPECT_FALSE(s_->closeTab("c"));
}

TEST_F(SchedulerTest, ClosingAFillingTabCancelsItAndStartsTheNext) {
  for (const char* id : {"a", "b", "c"}) batch_->add(id, "lever");
  (void)s_->add({"a", "b", "c"});
  ASSERT_TRUE(batch_->runningAre({"a", "b"}));
  ASSERT_TRUE(s_->closeTab("a"));
  ASSERT_TRUE(results(1));
  ASSERT_TRUE(batch_->runningAre({"b", "c"}));
  {
    std::lock_guard lock(mu_);
    // The cancelled fill still reports through `onResult`. There is no "done a" among the hooks,
    // because `finished` no longer finds the tab.
    EXPECT_EQ(results_, (ids{"a@lever"}));
    // Drafts are taken while the tab is still in the view; its live run
    // and propagation state go after it left; no fill end is reported.
    EXPECT_EQ(hooks_, (ids{"closing a in view yes", "drop a", "close a in view no"}));
  }
  EXPECT_FALSE(m_->Armed("a"));
  base::Status again = s_->closeTab("a");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Message(), "this tab was already closed");
  // "b" and "c" are still open, so the batch goes on.
  EXPECT_EQ(batch_->ends, 0);
}

TEST_F(SchedulerTest, ClosingTheLastTabEndsTheBatch) {
  batch_->add("a", "lever");
  (void)s_->add({"a"});
  batch_->release("a");
  ASSERT_TRUE(results(1));
  // A fill that ends leaves its tab open, and an open tab, even an idle one, keeps the batch
  // alive.
  EXPECT_FALSE(s_->batchEnded());
  ASSERT_TRUE(s_->closeTab("a"));
  EXPECT_EQ(batch_->ends, 1);
  EXPECT_TRUE(s_->batchEnded());
}

// Each case sets the tab's phase while its fill is blocked, then lets the fill end with the given
// error. Only "launching" and "filling" are turned into "error"; "ready" stays, with its empty
// message.
TEST_F(SchedulerTest, AFillWithoutAnEndPhaseShowsAnError) {
  struct tc {
    std::string id, error, phaseBefore, wantPhase, wantMessage;
  };
  const std::vector<tc> cases = {
      {"none", "", "launching", "error", "the live browser is unavailable"},
      {"closed", "pipeline: the posting is closed", "filling", "error", "this posting is closed"},
      {"gone", "apply: " + apply::ErrPostingGone.Message(), "launching", "error", "this posting is closed"},
      {"other", "resume missing", "filling", "error", "resume missing"},
      {"ready", "", "ready", "ready", ""},
  };
  ids all;
  for (const tc& c : cases) {
    batch_->add(c.id, "lever");
    batch_->errors[c.id] = c.error;
    all.push_back(c.id);
  }
  // A tab that stays open keeps the batch from ending between the cases.
  batch_->add("keep", "lever");
  (void)s_->add({"keep"});
  batch_->release("keep");
  ASSERT_TRUE(results(1));
  // One at a time, so each tab's phase is set before its fill ends.
  for (size_t i = 0; i < cases.size(); ++i) {
    const tc& c = cases[i];
    (void)s_->add({c.id});
    ASSERT_TRUE(batch_->runningAre({c.id})) << c.id;
    m_->SetPhase(c.id, c.phaseBefore, "", "");
    batch_->release(c.id);
    // The "keep" fill gave the first result, so case 0 waits for two in all. `finished` sets the
    // phase before it calls `onResult`, so the phase can be read after this wait.
    ASSERT_TRUE(results(i + 2));
    ASSERT_TRUE(batch_->runningAre({}));
    EXPECT_EQ(m_->Phase(c.id), c.wantPhase) << c.id;
    {
      std::lock_guard lock(mu_);
      EXPECT_EQ(messages_[c.id], c.wantMessage) << c.id;
    }
    ASSERT_TRUE(s_->closeTab(c.id));
  }
  std::lock_guard lock(mu_);
  // Five cases and "keep" make six. Each tab was closed only after its fill had ended, so each one
  // got its `onDone`.
  EXPECT_EQ(std::ranges::count_if(hooks_, [](const std::string& h) { return h.starts_with("done "); }),
            static_cast<std::ptrdiff_t>(cases.size() + 1));
}

TEST_F(SchedulerTest, ARerunStartsAtOnceWhateverTheLimits) {
  batch_->add("g1", "gupy");
  batch_->add("g2", "gupy");
  batch_->add("x", "lever");
  (void)s_->add({"g1"});
  batch_->release("g1");
  ASSERT_TRUE(results(1));
  (void)s_->add({"g2", "x"});
  ASSERT_TRUE(batch_->runningAre({"g2", "x"}));

  // Two fills are running, one of them on the same site as "g1", so the queue would hold this job
  // back on both counts.
  ASSERT_TRUE(s_->rerun("g1"));
  ASSERT_TRUE(batch_->runningAre({"g1", "g2", "x"}));
  // The earlier release of "g1" was used up by its first fill, so the rerun is still blocked here
  // and the tab counts as filling.
  base::Status busy = s_->rerun("g1");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().Message(), "the browser is still filling this form");
  EXPECT_TRUE(base::Is(busy.error(), errLiveBusy()));
  base::Status gone = s_->rerun("zz");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "this tab was already closed");
  EXPECT_TRUE(base::Is(gone.error(), errTabClosed()));
}

// Each refusal is one value that callers match by identity, whatever the
// language was when it was first asked for, and its text follows the
// language each time it is read.
TEST(LiveRefusals, OneIdentityEachWithTheTextOfTheMomentsLanguage) {
  struct Case {
    // A function pointer, not a stored error, so that each check asks again under the language set
    // at that moment.
    const base::Error& (*err)();
    std::string en, pt;
  } cases[] = {
      {errLiveUnavailable, "the live browser is unavailable", "o navegador no app está indisponível"},
      {errLiveBusy, "the browser is still filling this form", "o navegador ainda está preenchendo este formulário"},
      {errNoLivePage, "no application page is open", "nenhuma página de candidatura está aberta"},
      {errTabClosed, "this tab was already closed", "esta aba já foi fechada"},
      {errViewClosed, "the browser was closed", "o navegador foi fechado"},
      {errPostingClosed, "this posting is closed", "esta vaga foi encerrada"},
  };
  i18n::Set("pt_BR.UTF-8");
  std::vector<base::Error> first;
  for (const Case& c : cases) first.push_back(c.err());
  i18n::Set("en");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Wrapping with `%w` must keep the identity, even though `first` was collected while the other
    // language was set.
    EXPECT_TRUE(base::Is(base::Errorf("live: %w", c.err()), first[i])) << c.en;
    for (size_t j = 0; j < std::size(cases); ++j) {
      if (j == i) continue;
      EXPECT_FALSE(base::Is(c.err(), first[j])) << c.en << " matches " << cases[j].en;
    }
    EXPECT_EQ(c.err().Message(), c.en);
    i18n::Set("pt_BR.UTF-8");
    EXPECT_EQ(c.err().Message(), c.pt);
    // Put back to English after each case, as the language is shared by the whole process and
    // other tests compare English texts.
    i18n::Set("en");
  }
}

TEST_F(SchedulerTest, ClosingTheSchedulerStopsEverythingAndRefusesMore) {
  for (const char* id : {"a", "b", "c"}) batch_->add(id, "lever");
  (void)s_->add({"a", "b", "c"});
  ASSERT_TRUE(batch_->runningAre({"a", "b"}));
  s_->close();
  // `close` has waited for the cancelled fills, so none should be left running.
  EXPECT_TRUE(batch_->runningAre({}));
  EXPECT_EQ(batch_->ends, 1);
  EXPECT_TRUE(s_->queuedIDs().empty());
  {
    std::lock_guard lock(mu_);
    // Only the first two entries are compared: the tabs stay registered after `close`, so the
    // cancelled fills add their own "done" entries in no fixed order.
    EXPECT_EQ(hooks_[0], "closing a in view yes");
    EXPECT_EQ(hooks_[1], "closing b in view yes");
  }
  LiveAdmission got = s_->add({"c"});
  ASSERT_EQ(got.Refused.size(), 1u);
  EXPECT_EQ(got.Refused[0].Message, "the browser was closed");
  // Both cancelled fills still deliver a result.
  ASSERT_TRUE(results(2));
  {
    std::lock_guard lock(batch_->mu);
    // "c" was dropped from the queue and then refused, so it never ran.
    EXPECT_EQ(std::set<std::string>(batch_->runs.begin(), batch_->runs.end()), (std::set<std::string>{"a", "b"}));
  }
  // Refused because the scheduler is closed, although "a" is still among its open tabs.
  base::Status rerun = s_->rerun("a");
  EXPECT_FALSE(rerun);
}

}  // namespace
}  // namespace kestrova::livebrowser
