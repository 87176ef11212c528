#include "apply/run/engine.h"

#include <algorithm>
#include <thread>

#include "apply/answers/scopes.h"
#include "apply/guard/guard_script.h"
#include "apply/page/errors.h"
#include "apply/page/tab.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/log.h"

namespace kestrova::apply {

namespace {

inline constexpr base::ContextKey<TabHook> tabHookKey{"apply.tabhook"};
inline constexpr base::ContextKey<SubmitGate> submitGateKey{"apply.submitgate"};
inline constexpr base::ContextKey<SubmitGate> formCheckKey{"apply.formcheck"};

// How long opening a tab may take, whatever the run's own limit.
constexpr base::Duration kOpenLimit = 20 * base::Second;

bool anyReviewed(const Applicant& a) {
  return !a.ReviewedAdapterID.empty() || !a.ReviewedAdapterVersion.empty() || !a.ReviewedAdapterDigest.empty() ||
         !a.ReviewedAdapterVariant.empty() || !a.ReviewedAdapterPolicy.empty() || !a.ReviewedAdapterOrigin.empty();
}

void copyIdentity(Result& r, const std::optional<AdapterInfo>& info) {
  if (!info) return;
  r.AdapterID = info->ID;
  r.AdapterVersion = info->Version;
  r.AdapterDigest = info->Digest;
  if (!info->Variant.empty()) r.AdapterVariant = info->Variant;
  r.AdapterPolicy = info->Policy;
  r.AdapterOrigin = info->Origin;
  r.AdapterAutoSubmit = info->AutoSubmit;
}

// Listens for the tab's crash report for as long as the run lives and
// cancels the run with ErrTabCrashed when it comes.
class crashWatch {
 public:
  crashWatch(const base::Context& ctx, const cdp::Page& tab, base::CancelCauseFunc cancel)
      : sub_(tab.Subscribe({"Inspector.targetCrashed"})) {
    if (!sub_) return;
    // A tab whose crash reports cannot be turned on still runs; the run
    // then notices a crash by its failing page operations only.
    (void)tab.Call(ctx, "Inspector.enable");
    thread_ = std::jthread([ctx, sub = sub_, cancel = std::move(cancel)] {
      base::Result<cdp::Event> e = sub->Next(ctx);
      if (e) cancel(ErrTabCrashed);
    });
  }
  ~crashWatch() {
    // Wakes the listener whatever state the run's context is in.
    if (sub_) sub_->Close();
  }

 private:
  std::shared_ptr<cdp::Subscription> sub_;
  std::jthread thread_;
};

// A picture of the whole page, beyond the window; the visible part when
// the page's size cannot be read.
namespace json = base::json;

base::Result<std::string> wholePage(const base::Context& ctx, const cdp::Page& tab) {
  base::Result<json::Value> m = tab.Call(ctx, "Page.getLayoutMetrics");
  if (m && m->is_object() && m->contains("cssContentSize")) {
    const json::Value& size = (*m)["cssContentSize"];
    double w = size.value("width", 0.0), h = size.value("height", 0.0);
    if (w >= 1 && h >= 1) {
      json::Value p = {{"format", "png"},
                       {"captureBeyondViewport", true},
                       {"clip", {{"x", 0}, {"y", 0}, {"width", w}, {"height", h}, {"scale", 1}}}};
      TRY_ASSIGN(json::Value r, tab.Call(ctx, "Page.captureScreenshot", std::move(p)));
      if (r.is_object() && r.contains("data") && r["data"].is_string()) {
        return base::Base64Decode(r["data"].get<std::string>());
      }
    }
  }
  return tab.Screenshot(ctx);
}

}  // namespace

base::Context WithTabHook(const base::Context& ctx, TabHook fn) {
  return base::WithValue(ctx, tabHookKey, std::move(fn));
}
base::Context WithSubmitGate(const base::Context& ctx, SubmitGate gate) {
  return base::WithValue(ctx, submitGateKey, std::move(gate));
}

SubmitGate submitGateOf(const base::Context& ctx) {
  const SubmitGate* g = ctx.Value(submitGateKey);
  return g ? *g : SubmitGate();
}

base::Context WithFormCheck(const base::Context& ctx, SubmitGate check) {
  return base::WithValue(ctx, formCheckKey, std::move(check));
}

SubmitGate formCheckOf(const base::Context& ctx) {
  const SubmitGate* g = ctx.Value(formCheckKey);
  return g ? *g : SubmitGate();
}

bool hasPointer(const base::Context& ctx) { return pointerOf(ctx) != nullptr; }

bool pageCrashed(const base::Context& ctx) {
  std::optional<base::Error> cause = base::Cause(ctx);
  return cause && base::Is(*cause, ErrTabCrashed);
}

Engine::Engine(cdp::Browser browser, adapterList adapters)
    : Pace(defaultPace()), Timeout(300 * base::Second), browser_(std::move(browser)), adapters_(std::move(adapters)) {
  checkSnapshot = [this](const base::Context& ctx, const cdp::Page& tab, const std::vector<Draft>& drafts) {
    return checkDrafts(ctx, tab, drafts);
  };
  checkPlan = [this](const base::Context& ctx, const cdp::Page& tab, const std::vector<Draft>& drafts, bool exact) {
    return checkForm(ctx, tab, drafts, exact);
  };
}

Engine::~Engine() {
  // The guards of kept tabs run threads of their own; they end with the
  // engine that keeps them.
  endKeptWatch();
  CloseKept();
  CloseLoginWall();
}

std::unique_ptr<Engine> NewEngine(cdp::Browser browser, adapterList adapters) {
  auto e = std::make_unique<Engine>(std::move(browser), std::move(adapters));
  e->FormMaps = std::make_shared<FormMapCache>();  // kept in memory until the caller gives it a file
  return e;
}

picked Engine::Adapter(const jobs::Job& job) const { return pickAdapter(adapters_, job); }

base::Duration Engine::timeoutFor(const apply::Adapter& a) const {
  auto* m = dynamic_cast<const minTimeouter*>(&a);
  if (m != nullptr && Timeout > base::Duration(0)) return std::max(Timeout, m->MinTimeout());
  return Timeout;
}

std::vector<pattern> Engine::uploads(const apply::Adapter& a) const {
  std::vector<std::string> texts;
  if (auto* f = dynamic_cast<const fillEndpointer*>(&a)) texts = f->FillEndpoints();
  if (auto* u = dynamic_cast<const uploadEndpointer*>(&a); u != nullptr && AllowResumeParsing) {
    for (std::string& t : u->UploadEndpoints()) texts.push_back(std::move(t));
  }
  return compileEndpointPatterns(texts);
}

namespace {
std::vector<pattern> stepEndpoints(const Adapter& a) {
  if (auto* s = dynamic_cast<const stepEndpointer*>(&a)) return compileEndpointPatterns(s->StepEndpoints());
  return {};
}
}  // namespace

// The way out of a run once its tab is open: the tab is kept or closed,
// then the run's context is cancelled and the crash watch ends.
class runEnd {
 public:
  runEnd(Engine& e, std::string jobID) : e_(e), jobID_(std::move(jobID)) {}
  // The kept tab's token, or empty.
  std::string finish(const base::Context& ctx, const std::optional<base::Error>& err, bool keepIt) {
    bool live = !ctx.Done();
    std::string token;
    if (keepIt) {
      token = e_.keep(jobID_, pair.tab, pair.guard, rs);
    } else if (e_.KeepDryRunOpen && live && err && base::Is(*err, ErrGupySignIn) && e_.keepLogin(pair)) {
      // Left for the user to sign in.
    } else {
      pair.close();
    }
    opened = false;
    return token;
  }
  ~runEnd() {
    if (opened) pair.close();
  }
  guarded pair;
  runStatePtr rs;
  bool opened = false;

 private:
  Engine& e_;
  std::string jobID_;
};

base::Status Engine::SetUpAccountWithAdapters(const base::Context& ctx, adapterList adapters, const jobs::Job& job,
                                              const Applicant& applicant) {
  if (adapters.empty()) adapters = adapters_;
  picked p = pickAdapter(adapters, job);
  if (p.Err) return base::Fail(*p.Err);
  std::optional<AdapterInfo> info = infoOf(*p.Adapter);
  if (p.Adapter->Source() != "workday" && !(info && info->ID == "firstparty.workday")) return base::Ok();
  Filled got = ApplyWithAdapters(base::WithValue(ctx, workdaySetupKey, true), job, applicant, nullptr,
                                 apply::Mode::DryRun, std::move(adapters));
  if (got.Err || base::Is(got.Err.error(), ErrAccountReady)) return base::Ok();
  return base::Fail(got.Err.error());
}

base::Status Engine::SetUpAccount(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant) {
  return SetUpAccountWithAdapters(ctx, {}, job, applicant);
}

namespace {

// What the adapters get under a confirmed plan: the plan (the drafts), the
// files it chose and the posting, and of the profile only the e-mail a
// board's sign-in knows the account by, the home country a phone box is
// typed for, as the dry run typed it, and the roles and courses kept apart
// for the boards that add one only by the summary the review shows. No
// other profile value, saved answer, letter text or earlier run's answer
// is there to be typed:
// whatever an adapter fills, today's or a new one, it fills from the plan,
// and what the plan does not hold it cannot type.
Applicant planApplicant(Applicant a) {
  Applicant out;
  out.Profile.Basics.Email = a.Profile.Basics.Email;
  if (std::string home = countryTitle(HomeCountry(a.Profile)); !home.empty()) {
    out.Profile.Answers.push_back({.Key = "home_country", .Answer = std::move(home)});
  }
  out.PlanRoles = std::move(a.Profile.Experience);
  out.PlanCourses = std::move(a.Profile.Education);
  out.ResumePath = std::move(a.ResumePath);
  out.CoverLetterPath = std::move(a.CoverLetterPath);
  out.ReviewedAdapterID = std::move(a.ReviewedAdapterID);
  out.ReviewedAdapterVersion = std::move(a.ReviewedAdapterVersion);
  out.ReviewedAdapterDigest = std::move(a.ReviewedAdapterDigest);
  out.ReviewedAdapterVariant = std::move(a.ReviewedAdapterVariant);
  out.ReviewedAdapterPolicy = std::move(a.ReviewedAdapterPolicy);
  out.ReviewedAdapterOrigin = std::move(a.ReviewedAdapterOrigin);
  out.Drafts = std::move(a.Drafts);
  out.CompareDrafts = a.CompareDrafts;
  out.PlanOnly = true;
  out.Job = std::move(a.Job);
  return out;
}

}  // namespace

Filled Engine::ApplyWithAdapters(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant,
                                 Answerer* answerer, apply::Mode mode, adapterList adapters) {
  base::Time start = base::Now();
  Result res;
  res.JobID = job.ID;
  res.Mode = String(mode);
  if (adapters.empty()) adapters = adapters_;

  picked p = pickAdapter(adapters, job);
  if (p.Err) return {res, base::Fail(*p.Err)};
  adapterPtr a = snapshotAdapter(p.Adapter);
  std::optional<AdapterInfo> info = infoOf(*a);
  copyIdentity(res, info);
  if (mode == apply::Mode::Submit && anyReviewed(applicant)) {
    std::string diff = reviewedAdapterMismatch(applicant, info.value_or(AdapterInfo{}));
    if (!diff.empty()) return {res, base::Fail(base::Errorf("%w: %s", ErrReviewedAdapter, diff))};
  }
  const base::url::URL address = *p.Address;
  const std::string applyURL = address.String();
  res.URL = applyURL;

  base::Context limited = ctx;
  base::CancelFunc cancelLimit = [] {};
  if (base::Duration limit = timeoutFor(*a); limit > base::Duration(0)) {
    auto [c, cancel] = base::WithTimeout(ctx, limit);
    limited = c;
    cancelLimit = cancel;
  }
  auto [causeCtx, cancelCause] = base::WithCancelCause(base::WithValue(limited, paceKey, Pace));
  auto [runCtx, cancelRun] = base::WithCancel(causeCtx);
  struct cancelAll {
    base::CancelFunc run, limit;
    ~cancelAll() {
      run();
      limit();
    }
  } cancels{cancelRun, cancelLimit};

  if (KeepMany) {
    CloseKeptFor(job.ID);
  } else {
    // The apply browser keeps one review tab: another job's goes, and its
    // review says so.
    CloseKeptFor(job.ID);
    CloseKept(kKeptGoneAnother);
  }
  progress(runCtx, "opening", applyURL);
  // A tab asked for is made by the browser even when its answer comes after
  // the run's end; opening under the run's own deadline would then leave a
  // tab nobody knows. So the tab is opened under a limit of its own and
  // closed again when the run ended meanwhile.
  base::Result<cdp::Page> tab = [&]() -> base::Result<cdp::Page> {
    auto [openCtx, cancelOpen] = base::WithTimeout(base::WithoutCancel(runCtx), kOpenLimit);
    base::Result<cdp::Page> t = newTab(openCtx, browser_, KeepMany);
    cancelOpen();
    if (t && runCtx.Done()) {
      closeTab(browser_, *t);
      return base::Fail(runCtx.Err().error());
    }
    return t;
  }();
  if (!tab) return {res, base::Fail(base::Errorf("apply: open page: %w", tab.error()))};

  // On every way out the tab is kept or closed (end); the crash watch,
  // declared after it, stops listening before that.
  runEnd end(*this, job.ID);
  end.pair = guarded{browser_, *tab, nullptr};
  end.opened = true;
  crashWatch watch(runCtx, *tab, cancelCause);
  auto fail = [&](base::Error err) -> Filled {
    end.finish(runCtx, err, false);
    cancelRun();
    return {res, base::Fail(std::move(err))};
  };

  auto rs = std::make_shared<runState>();
  rs->formToken = newToken();
  if (mode == apply::Mode::Submit) {
    rs->token = newToken();
  } else if (Embedded && KeepDryRunOpen) {
    rs->liftToken = newToken();
  }
  rs->job = job;
  rs->adapter = isGeneric(*a) ? "generic" : a->Source();
  rs->dryRun = mode != apply::Mode::Submit;
  rs->embedded = Embedded;
  rs->lang = Lang;
  rs->maps = FormMaps;
  end.rs = rs;

  const std::string& sendToken = !rs->token.empty() ? rs->token : rs->liftToken;
  std::string script = guardScript(sendToken, rs->formToken, rs->dryRun && !Embedded, Lang);
  if (base::Result<std::string> installed = tab->AddScriptOnNewDocument(runCtx, script); !installed) {
    return fail(base::Errorf("apply: install the send guard: %w", installed.error()));
  }
  base::Result<std::shared_ptr<netGuard>> guard =
      netGuard::startGuard(browser_, *tab, script, uploads(*a), mode == apply::Mode::Submit);
  if (!guard) return fail(guard.error());
  end.pair.guard = *guard;

  if (auto* d = dynamic_cast<const DestinationAuthorizer*>(a.get())) {
    destinationTest authorized = [a, d](const std::optional<base::url::URL>& u) {
      return u.has_value() && d->AuthorizesDestination(*u);
    };
    destinationTest forGuard = authorized, forRun = authorized;
    if (auto* s = dynamic_cast<const destinationScoper*>(a.get())) {
      auto [g, r] = s->destinationScopes(address);
      if (g && r) {
        forGuard = std::move(g);
        forRun = std::move(r);
      }
    }
    (*guard)->setDestination(forGuard);
    rs->destination = forRun;
  }
  if (!Embedded && OnSignIn) (*guard)->setSignIn(OnSignIn);
  (*guard)->allowSteps(stepEndpoints(*a));
  if (OnTab) OnTab(job.ID, *tab);
  if (const TabHook* hook = runCtx.Value(tabHookKey); hook && *hook) (*hook)(job.ID, *tab);
  rs->guard = *guard;
  base::Context fillCtx = base::WithValue(runCtx, runKey, rs);
  fillCtx = base::WithValue(fillCtx, greenhouseBoardsKey, GreenhouseBoards);
  fillCtx = base::WithValue(fillCtx, reachWaitKey, ReachWait);
  fillCtx = base::WithValue(fillCtx, settlePollKey, SettlePoll);
  fillCtx = base::WithValue(fillCtx, stepPollKey, StepPoll);
  fillCtx = base::WithValue(fillCtx, stepTimeoutKey, StepTimeout);
  fillCtx = base::WithValue(fillCtx, laterSettleKey, LaterSettle);
  fillCtx = base::WithValue(fillCtx, errorsHoldKey, ErrorsHold);

  if (mode == apply::Mode::Submit &&
      (applicant.PlanOnly || (applicant.CompareDrafts && !applicant.Drafts.empty()))) {
    SubmitGate outer = submitGateOf(fillCtx);
    SubmitGate check = [check = checkPlan, page = *tab, drafts = applicant.Drafts, gateCtx = fillCtx,
                        exact = applicant.PlanOnly]() -> base::Status {
      if (!check) return base::Fail(base::Errorf("%w: the drafts cannot be compared", ErrSnapshotMismatch));
      return check(gateCtx, page, drafts, exact);
    };
    fillCtx = WithFormCheck(fillCtx, check);
    fillCtx = WithSubmitGate(fillCtx, [check, outer]() -> base::Status {
      TRY(check());
      return outer ? outer() : base::Ok();
    });
  }

  if (base::Status nav = tab->Navigate(fillCtx, applyURL); !nav) {
    if (pageCrashed(fillCtx)) return fail(ErrTabCrashed);
    std::optional<base::Error> navErr = nav.error();
    if (a->Source() == "greenhouse") {
      if (std::optional<std::string> direct = greenhouseDirect(address, job, GreenhouseBoards)) {
        base::Result<base::url::URL> du = base::url::Parse(*direct);
        auto* d = dynamic_cast<const DestinationAuthorizer*>(a.get());
        if (du && (d == nullptr || d->AuthorizesDestination(*du)) && tab->Navigate(fillCtx, *direct)) {
          navErr.reset();
        }
      }
    }
    if (navErr) return fail(base::Errorf("apply: open %s: %w", applyURL, *navErr));
  }

  Applicant app = applicant;
  if (app.Job.ID.empty()) app.Job = job;
  if (app.PlanOnly) {
    app = planApplicant(std::move(app));
    answerer = nullptr;
  }
  Filled f = a->Fill(fillCtx, *tab, app, answerer, mode);
  if (pageCrashed(fillCtx)) {
    f.Err = base::Fail(ErrTabCrashed);
  } else if (!f.Err && base::Is(f.Err.error(), ErrTabCrashed)) {
    cancelCause(f.Err.error());
  }

  Result out = std::move(f.Result);
  out.JobID = res.JobID;
  out.Mode = res.Mode;
  if (out.URL.empty()) out.URL = applyURL;
  copyIdentity(out, info);
  if (out.ScreenshotPNG.empty()) {
    // A tab that cannot be pictured leaves the result without a picture.
    base::Result<std::string> png = Embedded ? tab->Screenshot(fillCtx) : wholePage(fillCtx, *tab);
    if (png) out.ScreenshotPNG = std::move(*png);
  }
  out.Duration = nanoseconds{base::Since(start)};
  out.Blocked = (*guard)->Blocked();
  if (Inspect) Inspect(*tab);

  std::optional<base::Error> err;
  if (!f.Err) err = f.Err.error();
  bool keepIt = KeepDryRunOpen && mode == apply::Mode::DryRun && !fillCtx.Done() &&
                (!err || (hasPointer(ctx) && (base::Is(*err, ErrSignInWall) || base::Is(*err, ErrCaptchaWall) ||
                                              base::Is(*err, ErrCaptchaToSolve))));
  out.KeptTab = end.finish(fillCtx, err, keepIt);
  cancelRun();
  if (err) return {std::move(out), base::Fail(*err)};
  return {std::move(out), base::Ok()};
}

Filled Engine::Apply(const base::Context& ctx, const jobs::Job& job, const Applicant& applicant, Answerer* answerer,
                     apply::Mode mode) {
  return ApplyWithAdapters(ctx, job, applicant, answerer, mode, {});
}

}  // namespace kestrova::apply
