// Engine runs against a real headless Chromium and a fixture form on
// 127.0.0.1, with a scripted adapter: what a run hands the adapter, what it
// adds to the adapter's result, which tabs it keeps or closes, and how it
// ends when cancelled, timed out or crashed.
#include "apply/answers/scopes.h"
#include "apply/run/engine.h"

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

#include "apply/page/errors.h"
#include "apply/run/engine_testing.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::apply {
namespace {

using testing::EngineTest;

// Waits until the page's own send attempt has settled and gives how it
// ended ("sent" or "blocked"), or "" when it never did.
std::string leakOutcome(const base::Context& ctx, const cdp::Page& tab) {
  // Polls up to 100 times with 50 ms between, so about 5 s plus the evaluations themselves; an
  // ended context breaks the wait early. The `|| ''` turns an unset flag into an empty string,
  // which reads as "not settled yet".
  for (int i = 0; i < 100; ++i) {
    auto v = tab.Evaluate(ctx, "window.leakDone || ''");
    if (v && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
    if (!base::SleepFor(ctx, 50 * base::Millisecond)) break;
  }
  return "";
}

// The `!!` makes a boolean of the element or null, as a DOM node has no plain value to return. A
// failed evaluation gives false too, just like a page without the banner.
bool bannerShown(const base::Context& ctx, const cdp::Page& tab) {
  auto v = tab.Evaluate(ctx, "!!document.getElementById('__zt-dry-run-banner')");
  return v && v->is_boolean() && v->get<bool>();
}

// Keeps the tab of one good run first, so that the refusals can also be shown to leave a kept tab
// alone.
TEST_F(EngineTest, RefusedJobsOpenNoTab) {
  int onTab = 0;
  engine_->OnTab = [&](const std::string&, const cdp::Page&) { ++onTab; };
  engine_->KeepDryRunOpen = true;
  engine_->Embedded = true;
  // Err is a status that is true on success: ASSERT_TRUE(Err) means the run worked and
  // ASSERT_FALSE(Err) that it failed, here and in the tests below.
  ASSERT_TRUE(Run("kept").Err);
  ASSERT_TRUE(engine_->Kept().has_value());
  // Counted while the kept tab is open, so the comparison at the end expects that tab to be there
  // still. The hook's counter is reset because the first run has already raised it.
  int before = Pages();
  int fills = adapter_->fills;
  onTab = 0;
  // Every target made from here on is reported.
  ASSERT_TRUE(browser_->SetDiscoverTargets(ctx_, true));
  // Subscribed after discovery is on, because turning it on makes Chromium announce the targets it
  // already has; those events would look like tabs made by a refused job.
  std::unique_ptr<cdp::Subscription> created = browser_->Subscribe({"Target.targetCreated"});
  ASSERT_TRUE(created);
  struct c {
    const char* url;
    base::Error err;
  } cases[] = {
      {"https://www.linkedin.com/jobs/view/123", ErrJobBoardPage},
      {"https://br.indeed.com/viewjob?jk=abc", ErrIndeedPage},
      {"https://acme.rhgestor.com.br/vaga/1", ErrSolidesElsewhere},
      {"http://127.0.0.1.example/x", ErrNoAdapter},
  };
  for (const c& k : cases) {
    SCOPED_TRACE(k.url);
    Filled f = engine_->Apply(ctx_, JobAt("j", k.url), {}, nullptr, Mode::DryRun);
    ASSERT_FALSE(f.Err);
    EXPECT_TRUE(base::Is(f.Err.error(), k.err)) << f.Err.error().Message();
    EXPECT_EQ(f.Result.JobID, "j");
    EXPECT_EQ(f.Result.Mode, "dry_run");
    EXPECT_EQ(f.Result.URL, "");
    EXPECT_TRUE(base::Is(*engine_->Adapter(JobAt("j", k.url)).Err, k.err)) << "the same choice without a run";
  }
  // An address that is no web address is turned down with its text quoted in the message. Submit
  // is used here to show that a refused result still carries the mode asked for.
  Filled bad = engine_->Apply(ctx_, JobAt("j", "javascript:alert(1)"), {}, nullptr, Mode::Submit);
  ASSERT_FALSE(bad.Err);
  EXPECT_EQ(bad.Err.error().Message(), "apply: bad apply url \"javascript:alert(1)\"");
  EXPECT_EQ(bad.Result.Mode, "submit");
  EXPECT_EQ(PagesSettled(before), before);
  // A round trip to the browser before looking at the queue: a target event sent ahead of this
  // reply has arrived by then. Without it, an empty queue could just mean that the event was still
  // on its way.
  ASSERT_TRUE(browser_->GetVersion(ctx_));
  EXPECT_FALSE(created->TryNext().has_value()) << "a refused job made a target";
  EXPECT_EQ(adapter_->fills, fills);
  EXPECT_EQ(onTab, 0);
  EXPECT_TRUE(engine_->KeptFor("kept").has_value()) << "a refused job closes no kept tab";
}

TEST_F(EngineTest, DryRunFillsInAGuardedTabAndCloses) {
  std::vector<std::string> stages;
  std::string hookJob, hookTab;
  engine_->OnTab = [&](const std::string& job, const cdp::Page& tab) {
    hookJob = job;
    hookTab = tab.TargetID();
  };
  bool banner = false;
  std::string leak;
  // What needs the live page is read inside the fill, because the tab is closed by the time Apply
  // returns.
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
    leak = leakOutcome(ctx, tab);
    banner = bannerShown(ctx, tab);
    Filled f;
    f.Result.Fields.push_back(FieldResult{.Label = "Name", .FieldType = "text", .Value = "Ada"});
    return f;
  };
  base::Context ctx = WithProgress(ctx_, [&](const std::string& stage, const std::string& detail) {
    stages.push_back(stage + " " + detail);
  });
  std::string inspected;
  engine_->Inspect = [&](const cdp::Page& tab) { inspected = tab.TargetID(); };
  std::string hook2;
  // A second tab hook, carried by the context instead of the engine. Both must be called for the
  // same run, so neither replaces the other.
  ctx = WithTabHook(ctx, [&](const std::string& job, const cdp::Page&) { hook2 = job; });
  Applicant a;
  // Differs from the run's "job-1" on purpose: the result, the hooks and the run state must name
  // the run's job, while the applicant's own job reaches the adapter unchanged.
  a.Job.ID = "given";
  a.Job.Title = "kept as given";
  Filled f = engine_->Apply(ctx, JobAt("job-1", At("/form")), a, nullptr, Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();

  EXPECT_EQ(leak, "blocked") << "the guard stood before the page's first script";
  // Asks the server as well, since a fetch can fail in the page after its request has reached the
  // site.
  EXPECT_EQ(site_->Count("POST", "/leak"), 0);
  EXPECT_TRUE(banner) << "a dry run outside the live view says it cannot send";
  const Result& r = f.Result;
  EXPECT_EQ(r.JobID, "job-1");
  EXPECT_EQ(r.Mode, "dry_run");
  EXPECT_EQ(r.URL, At("/form"));
  ASSERT_EQ(r.Fields.size(), 1u);
  EXPECT_EQ(r.AdapterID, "site");
  EXPECT_EQ(r.AdapterVersion, "1");
  EXPECT_EQ(r.AdapterOrigin, "bundled");
  // The escape ends at P, which is no hex digit, so this compares byte 0x89 followed by "PNG", the
  // start of a PNG file.
  EXPECT_TRUE(base::HasPrefix(r.ScreenshotPNG, "\x89PNG")) << "a picture of the tab after the fill";
  EXPECT_GT(r.Duration.D, base::Duration(0));
  ASSERT_FALSE(r.Blocked.empty());
  EXPECT_NE(r.Blocked.front().find("/leak"), std::string::npos) << r.Blocked.front();
  // The scripted fill reports no progress, so the one stage seen comes from the engine.
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(stages[0], "opening " + At("/form"));
  EXPECT_EQ(hookJob, "job-1");
  EXPECT_EQ(hookTab, LastTab());
  EXPECT_EQ(hook2, "job-1");
  EXPECT_EQ(inspected, LastTab());

  // The adapter copied the run state during its fill, so these fields can be read after the run is
  // over. A dry run outside the live view has neither a submit nor a lift token, just the form
  // token of 32 hex digits.
  ASSERT_TRUE(adapter_->state);
  EXPECT_TRUE(adapter_->hadPace);
  EXPECT_TRUE(adapter_->state->dryRun);
  EXPECT_TRUE(adapter_->state->token.empty());
  EXPECT_TRUE(adapter_->state->liftToken.empty());
  EXPECT_TRUE(base::Regex::MustCompile("^[0-9a-f]{32}$").Match(adapter_->state->formToken));
  EXPECT_TRUE(adapter_->state->guard != nullptr);
  EXPECT_EQ(adapter_->state->job.ID, "job-1");
  EXPECT_EQ(adapter_->state->adapter, "site");
  EXPECT_TRUE(adapter_->state->maps != nullptr && adapter_->state->maps == engine_->FormMaps);
  EXPECT_EQ(adapter_->applicant.Job.Title, "kept as given") << "a job the caller gave is left as it is";
  EXPECT_TRUE(Gone(LastTab())) << "a dry run not kept open closes its tab";
  EXPECT_FALSE(engine_->Kept().has_value());
}

// The height in a PNG's header.
uint32_t pngHeight(const std::string& png) {
  // The height follows the 8-byte signature, the 4-byte chunk length, the 4-byte chunk name and
  // the 4-byte width, so it starts at byte 20. Shorter data gives 0, which fails both lower bounds
  // the test sets.
  if (png.size() < 24) return 0;
  // Goes through unsigned char because char may be signed: 3000 is 0x0BB8, and a sign-extended
  // 0xB8 would set all the higher bits of the sum.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(png[i])); };
  return b(20) << 24 | b(21) << 16 | b(22) << 8 | b(23);
}

// The fixture page is one block of 3000 px without a margin, so a picture of the whole page is at
// least that high and one of the visible part is lower.
TEST_F(EngineTest, PictureOfTheWholePageUnlessEmbedded) {
  Filled whole = engine_->Apply(ctx_, JobAt("p", At("/tall")), {}, nullptr, Mode::DryRun);
  ASSERT_TRUE(whole.Err) << whole.Err.error().Message();
  EXPECT_GE(pngHeight(whole.Result.ScreenshotPNG), 3000u);

  engine_->Embedded = true;
  Filled shown = engine_->Apply(ctx_, JobAt("p", At("/tall")), {}, nullptr, Mode::DryRun);
  ASSERT_TRUE(shown.Err);
  EXPECT_GT(pngHeight(shown.Result.ScreenshotPNG), 0u);
  EXPECT_LT(pngHeight(shown.Result.ScreenshotPNG), 3000u) << "the visible part only";

  // A picture the adapter already put in the result is not replaced by the engine's.
  adapter_->fill = [](const base::Context&, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Result.ScreenshotPNG = "the adapter's own";
    return f;
  };
  Filled own = Run("p");
  EXPECT_EQ(own.Result.ScreenshotPNG, "the adapter's own");
}

// Run passes an applicant with an empty job, the case in which the engine fills in its own.
TEST_F(EngineTest, ApplicantWithoutJobGetsTheRunsJob) {
  ASSERT_TRUE(Run("job-2").Err);
  EXPECT_EQ(adapter_->applicant.Job.ID, "job-2");
}

TEST_F(EngineTest, EmbeddedDryRunIsKeptWithALiftToken) {
  engine_->Embedded = true;
  engine_->KeepDryRunOpen = true;
  // Starts true, so the check for false below also proves that the fill ran.
  bool banner = true;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
    banner = bannerShown(ctx, tab);
    return Filled{};
  };
  ASSERT_TRUE(Run("a").Err);
  std::string first = LastTab();
  EXPECT_FALSE(banner);
  ASSERT_TRUE(adapter_->state);
  // A kept dry run holds a lift token of 32 characters and still no submit token; the two are
  // separate, and a submit run has them the other way round.
  EXPECT_TRUE(adapter_->state->token.empty());
  EXPECT_EQ(adapter_->state->liftToken.size(), 32u);
  EXPECT_TRUE(adapter_->state->embedded);
  ASSERT_TRUE(engine_->Kept().has_value());
  EXPECT_EQ(engine_->Kept()->TargetID(), first);
  EXPECT_TRUE(Alive(first));

  // Without several tabs, the next run closes the kept one before it opens
  // its own.
  ASSERT_TRUE(Run("b").Err);
  // Asks the browser too, since the engine forgetting a tab does not prove that the tab was
  // closed.
  EXPECT_TRUE(Gone(first));
  EXPECT_FALSE(engine_->KeptFor("a").has_value());
  ASSERT_TRUE(engine_->KeptFor("b").has_value());
  EXPECT_EQ(engine_->KeptFor("b")->TargetID(), LastTab());
}

// The counterpart of the dry run's state: a submit token, no lift token and the dry-run flag off.
TEST_F(EngineTest, SubmitCarriesASubmitToken) {
  ASSERT_TRUE(Run("s", Mode::Submit).Err);
  ASSERT_TRUE(adapter_->state);
  EXPECT_EQ(adapter_->state->token.size(), 32u);
  EXPECT_TRUE(adapter_->state->liftToken.empty());
  EXPECT_FALSE(adapter_->state->dryRun);
  EXPECT_TRUE(Gone(LastTab())) << "a submit's tab is never kept";
}

TEST_F(EngineTest, SubmitReviewedOnAnotherAdapterOpensNoTab) {
  Applicant a;
  a.ReviewedAdapterID = "other";
  // The same version as the scripted adapter's, so the id is the one difference and the message
  // names nothing else.
  a.ReviewedAdapterVersion = "1";
  int before = Pages();
  Filled f = Run("s", Mode::Submit, a);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrReviewedAdapter));
  EXPECT_EQ(f.Err.error().Message(),
            "apply: the reviewed adapter is not the selected one: reviewed id \"other\" (selected \"site\")");
  // The result names the selected adapter although the run was refused before a tab was opened, so
  // a caller can show both sides of the mismatch.
  EXPECT_EQ(f.Result.AdapterID, "site");
  EXPECT_EQ(adapter_->fills, 0);
  EXPECT_EQ(PagesSettled(before), before);
  // A dry run is not compared.
  EXPECT_TRUE(Run("d", Mode::DryRun, a).Err);
}

TEST_F(EngineTest, SubmitComparingDraftsIsGatedByTheDraftCheck) {
  Applicant a;
  a.CompareDrafts = true;
  a.Drafts.push_back(Draft{.Label = "Name", .FieldType = "text", .Value = "Ada"});
  base::Status gate, early;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    // The run passes two checks to the adapter through the context: the gate asked right before a
    // send, and the form check for when the fill is done. The fill calls both, as the form
    // driver's parts would, and keeps their answers.
    SubmitGate g = submitGateOf(ctx);
    EXPECT_TRUE(g);
    if (g) gate = g();
    SubmitGate c = formCheckOf(ctx);
    EXPECT_TRUE(c) << "the form is checked as soon as the fill is done, too";
    if (c) early = c();
    return Filled{};
  };
  // With no check installed, both must fail: a missing check counts as a mismatch and not as a
  // pass.
  engine_->checkPlan = nullptr;
  ASSERT_TRUE(Run("s", Mode::Submit, a).Err);
  ASSERT_FALSE(gate) << "no draft check: no send";
  EXPECT_TRUE(base::Is(gate.error(), ErrSnapshotMismatch));
  EXPECT_FALSE(early);

  int outer = 0;
  int checked = 0;
  std::vector<bool> exact;
  // Records each call and whether the comparison is exact. The drafts run passes its one draft
  // with exact off; the plan further down lists no draft and has exact on.
  engine_->checkPlan = [&](const base::Context&, const cdp::Page&, const std::vector<Draft>& d, bool ex) {
    ++checked;
    exact.push_back(ex);
    EXPECT_EQ(d.size(), ex ? 0u : 1u);
    return base::Status(base::Ok());
  };
  // The caller's own gate sits on the context given to the run. Two draft checks against one outer
  // call show that the engine adds its check to that gate and leaves the form check without it.
  base::Context ctx = WithSubmitGate(ctx_, [&] {
    ++outer;
    return base::Status(base::Ok());
  });
  ASSERT_TRUE(Run("s", Mode::Submit, a, &ctx).Err);
  EXPECT_TRUE(gate);
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(outer, 1) << "the caller's gate runs after the draft check, and only in the gate";

  // A confirmed plan is always checked, its text as typed, even one that
  // lists nothing.
  Applicant plan;
  plan.PlanOnly = true;
  ASSERT_TRUE(Run("s", Mode::Submit, plan).Err);
  // The list grows over both runs: two inexact checks from the compared drafts, then two exact
  // ones from the plan, each pair being one gate and one form check.
  EXPECT_EQ(exact, (std::vector<bool>{false, false, true, true}));
}

// Under a confirmed plan the adapter is given the plan and no profile value
// to type: whatever it reads of the profile, it finds nothing the review
// did not show. Without a plan it is given the profile whole.
TEST_F(EngineTest, APlansSendGivesTheAdapterThePlanAndNoProfileValues) {
  Applicant whole;
  whole.Profile.Basics.Name = "Maria da Silva";
  whole.Profile.Basics.Email = "maria@example.com";
  whole.Profile.Basics.Phone = "+55 11 91234-5678";
  whole.Profile.Basics.Location = "Campinas - SP, Brazil";
  whole.Profile.Basics.Links = {{"GitHub", "https://github.com/maria"}};
  whole.Profile.Experience = {{.Company = "Globex", .Title = "Staff Engineer"}};
  whole.Profile.Education = {{.School = "USP"}};
  whole.Profile.Skills = {"C++"};
  whole.Profile.Languages = {{.Name = "English", .Level = "C1"}};
  whole.Profile.Answers = {{.Key = "q_weekend", .Question = "Weekends?", .Answer = "No"}};
  whole.CoverLetterText = "Dear team";
  whole.ResumePath = "/tmp/cv.pdf";
  whole.Reviewed = {{.Label = "Why us?", .FieldType = "textarea", .Value = "AI text", .Source = "llm"}};
  // Differs from the profile's e-mail, so a draft overwritten with the profile's value would show.
  whole.Drafts = {{.Label = "Email", .FieldType = "text", .Value = "ana.old@example.com", .Step = 0, .Ordinal = 0}};
  std::optional<Applicant> given;
  adapter_->fill = [&](const base::Context&, const cdp::Page&, const Applicant& a, Mode) {
    given = a;
    return Filled{};
  };
  engine_->checkPlan = [](const base::Context&, const cdp::Page&, const std::vector<Draft>&, bool) {
    return base::Status(base::Ok());
  };

  // The control case: the same applicant without a plan arrives with its profile values, so the
  // empty fields below come from the plan and not from the fixture.
  ASSERT_TRUE(Run("whole", Mode::DryRun, whole).Err);
  ASSERT_TRUE(given);
  EXPECT_EQ(given->Profile.Basics.Name, "Maria da Silva");
  EXPECT_EQ(given->Profile.Skills.size(), 1u);

  Applicant plan = whole;
  plan.PlanOnly = true;
  // Cleared so that the first run's copy cannot stand in for a second fill that did not happen.
  given.reset();
  ASSERT_TRUE(Run("plan", Mode::Submit, plan).Err);
  ASSERT_TRUE(given);
  const profile::Profile& p = given->Profile;
  EXPECT_EQ(p.Basics.Email, "maria@example.com") << "the account a board's sign-in knows";
  EXPECT_EQ(p.Basics.Name, "");
  EXPECT_EQ(p.Basics.Phone, "");
  EXPECT_EQ(p.Basics.Location, "");
  EXPECT_TRUE(p.Basics.Links.empty());
  EXPECT_TRUE(p.Experience.empty());
  EXPECT_TRUE(p.Education.empty());
  EXPECT_TRUE(p.Skills.empty());
  EXPECT_TRUE(p.Languages.empty());
  ASSERT_EQ(p.Answers.size(), 1u) << "only the home country a phone box is typed for";
  EXPECT_EQ(p.Answers[0].Key, "home_country");
  // The reduced profile has lost both phone and location, yet must give the same country as the
  // whole one, here "br", through its single remaining answer.
  EXPECT_EQ(HomeCountry(p), HomeCountry(whole.Profile));
  EXPECT_EQ(HomeCountry(p), "br");
  EXPECT_EQ(given->CoverLetterText, "");
  EXPECT_TRUE(given->Reviewed.empty());
  EXPECT_EQ(given->ResumePath, "/tmp/cv.pdf");
  ASSERT_EQ(given->Drafts.size(), 1u);
  EXPECT_EQ(given->Drafts[0].Value, "ana.old@example.com");
  EXPECT_TRUE(given->PlanOnly);
  // One role and one course, matching the single experience and education entries that were taken
  // out of the profile.
  ASSERT_EQ(given->PlanRoles.size(), 1u) << "kept apart, for entries the review names by their summary";
  EXPECT_EQ(given->PlanCourses.size(), 1u);
}

TEST_F(EngineTest, CancelledMidFillReturnsPromptlyAndClosesTheTab) {
  // With these two settings a finished dry run is kept, so the missing kept tab at the end is due
  // to the cancel.
  engine_->KeepDryRunOpen = true;
  engine_->Embedded = true;
  // Lets the test cancel once the fill is under way and not while the tab still opens. A promise
  // can be set just once, so this fill must run a single time.
  std::promise<void> started;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    started.set_value();
    Filled f;
    // Sleeps far longer than the 10 s the test allows after the cancel, so a run that ends in time
    // was woken by its context.
    f.Err = base::SleepFor(ctx, 100 * base::Second);
    return f;
  };
  auto [ctx, cancel] = base::WithCancel(ctx_);
  // The context is copied into the lambda by name because it comes from a structured binding,
  // which a default capture may not take before C++20. The pointer handed to Run is to that copy,
  // which lives as long as the task.
  auto run = std::async(std::launch::async, [&, ctx = ctx] { return Run("c", Mode::DryRun, {}, &ctx); });
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  cancel();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the run ends with its context";
  Filled f = run.get();
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), base::Canceled)) << f.Err.error().Message();
  EXPECT_FALSE(engine_->Kept().has_value()) << "a cancelled run is not kept";
  EXPECT_TRUE(Gone(LastTab()));
}

TEST_F(EngineTest, CrashedTabEndsTheRunWhateverTheAdapterSays) {
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page& tab, const Applicant&, Mode) {
    // The renderer goes away; the reply may never come.
    auto [c, cancel] = base::WithTimeout(ctx, 2 * base::Second);
    (void)tab.Call(c, "Page.crash");
    // Ends just the short context of the crash call; the sleep that follows waits on the run's own
    // context.
    cancel();
    // The run's context ends with the crash; an adapter that missed it
    // still reports success.
    (void)base::SleepFor(ctx, 30 * base::Second);
    return Filled{};
  };
  Filled f = Run("x");
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrTabCrashed)) << f.Err.error().Message();
  // The crash error also matches the wider "page not loaded", so a caller that tests for that one
  // handles a crash as well.
  EXPECT_TRUE(base::Is(f.Err.error(), ErrPageNotLoaded));
  EXPECT_TRUE(Gone(LastTab()));
}

TEST_F(EngineTest, TimeLimitAndTheAdaptersMinimum) {
  // A 300 ms limit against a fill of 1 s: the sleep is cut short and its error becomes the run's.
  engine_->Timeout = 300 * base::Millisecond;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Err = base::SleepFor(ctx, 1 * base::Second);
    return f;
  };
  Filled late = Run("t");
  ASSERT_FALSE(late.Err);
  EXPECT_TRUE(base::Is(late.Err.error(), base::DeadlineExceeded)) << late.Err.error().Message();

  // The larger of the two times counts: 60 s from the adapter over 300 ms from the engine, so the
  // same 1 s fill now finishes.
  adapter_->minTimeout = 60 * base::Second;
  Filled f = Run("t");
  EXPECT_TRUE(f.Err) << "the adapter's minimum lifts the limit: " << f.Err.error().Message();

  // An adapter that reports success after the limit passed: its tab is not
  // kept for review. The limit also covers opening the tab, which a busy
  // machine has been seen to take over 3 s for; the fill must be what it
  // cuts short.
  engine_->KeepDryRunOpen = true;
  engine_->Embedded = true;
  // The fill sleeps 20 s against this 10 s limit and drops the sleep's error, so the run reports
  // success with its time used up.
  engine_->Timeout = 10 * base::Second;
  adapter_->minTimeout = base::Duration(0);
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    (void)base::SleepFor(ctx, 20 * base::Second);
    return Filled{};
  };
  Filled quiet = Run("t");
  EXPECT_TRUE(quiet.Err) << quiet.Err.error().Message();
  EXPECT_FALSE(engine_->Kept().has_value());
  EXPECT_TRUE(Gone(LastTab()));
  engine_->KeepDryRunOpen = false;
  adapter_->fill = [&](const base::Context& ctx, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Err = base::SleepFor(ctx, 1 * base::Second);
    return f;
  };

  // Zero means no limit, and the adapter's minimum does not become one: if the 50 ms were applied,
  // the 1 s fill would fail.
  engine_->Timeout = base::Duration(0);
  adapter_->minTimeout = 50 * base::Millisecond;
  EXPECT_TRUE(Run("t").Err) << "no limit at all, whatever the adapter's minimum";
}

TEST_F(EngineTest, LimitPassingWhileTheTabOpensLeavesNoTab) {
  // One tick of the duration type, over before a tab can be opened, so the limit strikes during
  // the opening and the fill is not reached.
  engine_->Timeout = base::Duration(1);
  int fills = adapter_->fills;
  Filled f = Run("t");
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), base::DeadlineExceeded)) << f.Err.error().Message();
  EXPECT_EQ(adapter_->fills, fills);
  // Waits on the test's own context, as the run's has already ended; the count must come back to
  // what it was before the test.
  EXPECT_EQ(PagesSettled(baseline_), baseline_) << "the tab the browser made is closed again";
}

TEST_F(EngineTest, NavigationFailureNamesTheAddress) {
  auto gone = testserver::Server::Start();
  ASSERT_TRUE(gone);
  // A server is started and stopped to get a port on which nothing listens any more, so the
  // navigation is refused at once.
  std::string url = base::Sprintf("http://127.0.0.1:%d/form", (*gone)->port());
  (*gone)->Stop();
  Filled f = engine_->Apply(ctx_, JobAt("n", url), {}, nullptr, Mode::DryRun);
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::HasPrefix(f.Err.error().Message(), "apply: open " + url + ": ")) << f.Err.error().Message();
  EXPECT_TRUE(base::Is(f.Err.error(), cdp::ErrNavigation));
  EXPECT_EQ(adapter_->fills, 0);
  // Unlike a job refused before its tab, a failed navigation leaves the address in the result.
  EXPECT_EQ(f.Result.URL, url);
}

// A Greenhouse posting on an employer's page: fills where it is, or on
// Greenhouse's own page of the posting when the employer's does not load.
class greenhouseAdapter : public Adapter, public DestinationAuthorizer {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant&, Answerer*, Mode) override {
    auto v = tab.Evaluate(ctx, "location.href");
    // Keeps the address the tab is really on, which tells a fill on the employer's page from one
    // on the board's.
    if (v && v->is_string()) at = v->get<std::string>();
    return {};
  }
  // Takes no address at all, so the engine has to choose this adapter by the job's source.
  bool Match(const base::url::URL&) const override { return false; }
  std::string Source() const override { return "greenhouse"; }
  // Turning `authorize` off bars just the board's form path; the employer's address stays allowed,
  // so the run fails at the fallback and not before it.
  bool AuthorizesDestination(const base::url::URL& u) const override { return authorize || u.Path != "/embed/job_app"; }
  std::string at;
  bool authorize = true;
};

TEST_F(EngineTest, GreenhousePostingFallsBackToTheBoardsPage) {
  auto gh = std::make_shared<greenhouseAdapter>();
  engine_ = NewEngine(*browser_, {gh});
  // Points the board's address at the fixture site, whose fallback reply answers 200 for any path,
  // so the board's page loads there.
  engine_->GreenhouseBoards = base::Sprintf("http://127.0.0.1:%d", site_->port());
  auto dead = testserver::Server::Start();
  ASSERT_TRUE(dead);
  std::string employer = base::Sprintf("http://127.0.0.1:%d/careers?gh_jid=4012345", (*dead)->port());
  (*dead)->Stop();
  jobs::Job j = JobAt("greenhouse:acme:4012345", employer);
  j.Source = "greenhouse";
  j.BoardSlug = "acme";
  Filled f = engine_->Apply(ctx_, j, {}, nullptr, Mode::DryRun);
  ASSERT_TRUE(f.Err) << f.Err.error().Message();
  EXPECT_EQ(gh->at, At("/embed/job_app?for=acme&token=4012345"));
  EXPECT_EQ(f.Result.URL, employer) << "the address the run was given";

  // The same job again with the fallback barred. The recorded address is cleared first, so finding
  // it empty proves that no fill ran, and the error names the employer's address.
  gh->authorize = false;
  gh->at.clear();
  f = engine_->Apply(ctx_, j, {}, nullptr, Mode::DryRun);
  ASSERT_FALSE(f.Err) << "the boards page is outside what the adapter may open";
  EXPECT_TRUE(base::HasPrefix(f.Err.error().Message(), "apply: open " + employer + ": "));
  EXPECT_EQ(gh->at, "");
}

TEST_F(EngineTest, WallKeptOnlyForTheLiveView) {
  engine_->KeepDryRunOpen = true;
  adapter_->fill = [](const base::Context&, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Result.Fields.push_back(FieldResult{.Label = "Email"});
    f.Err = base::Fail(ErrSignInWall);
    return f;
  };
  Filled f = Run("w");
  ASSERT_FALSE(f.Err);
  EXPECT_TRUE(base::Is(f.Err.error(), ErrSignInWall));
  EXPECT_EQ(f.Result.Fields.size(), 1u) << "the result is kept on failure";
  EXPECT_FALSE(engine_->Kept().has_value()) << "nobody watches this run";

  // A pointer on the context marks a run that somebody watches live. Keeping dry runs open is on
  // in both runs, so the pointer alone makes the difference.
  base::Context watched = WithPointer(ctx_, std::make_shared<pointer>([](const PointerEvent&) {}));
  f = Run("w", Mode::DryRun, {}, &watched);
  ASSERT_FALSE(f.Err);
  ASSERT_TRUE(engine_->Kept().has_value()) << "the user can sign in in the live tab";
  EXPECT_EQ(engine_->Kept()->TargetID(), LastTab());

  adapter_->fill = [](const base::Context&, const cdp::Page&, const Applicant&, Mode) {
    Filled f;
    f.Err = base::Fail(ErrPostingGone);
    return f;
  };
  f = Run("w2", Mode::DryRun, {}, &watched);
  ASSERT_FALSE(f.Err);
  // Covers two tabs: this run's own, and the one kept by the watched run before it, which must not
  // be left as the kept tab either.
  EXPECT_FALSE(engine_->Kept().has_value()) << "a closed posting leaves nothing to do in the tab";
}

}  // namespace
}  // namespace kestrova::apply
