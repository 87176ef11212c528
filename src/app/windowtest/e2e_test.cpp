// The main job end to end in the real program under a display: the kestrova
// binary runs on a temporary configuration folder, its board readers pointed
// at a loopback farm of three boards (through the "boardUrls" preference)
// and its backend at a loopback fake (through KESTROVA_API_URL and a static
// key). A page script, run by the program's diagnostics probe, goes through
// the onboarding screens (the file dialog answered with the résumé by the
// probe), chooses the boards through the page's bindings, then a run, the jobs listed with their reasons on the Jobs screen,
// one tailored. The documents must then be real files in the data folder.
// A second walk is the first run of someone who never signs in; a third
// applies from the Jobs screen to a loopback fixture form.
// Pictures of the window along the way stay in the build's artifacts folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/devtools.h"
#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "base/text.h"
#include "base/time.h"
#include "base/url.h"
#include "jobs/job.h"
#include "onboarding/service.h"
#include "platform/testserver/server.h"
#include "profile/profile.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/store.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/profile_tasks.h"
#include "tasks/scoring.h"
#include "tasks/tailoring.h"
#include "tasks/triage.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;
using testserver::Reply;
using windowtest::ReplaceAll;
using windowtest::RunWalk;
using windowtest::Walk;
using windowtest::FixturePosting;
using windowtest::kQuickApply;
using windowtest::kThanks;
using windowtest::LoopbackChromium;
using windowtest::sending;
using windowtest::StoreScoredJobs;
using Json = nlohmann::json;

// Postings dated a day before the test runs, so no age cut-off drops them.
std::string recent() { return base::FormatRFC3339(base::Now().UTC().Add(-24 * base::Hour)); }

// One board per reader, each in the shape its reader reads.
void StartFarm(testserver::Server& farm) {
  Json gh = {{"jobs",
              {{{"id", 4012345},
                {"title", "Senior Backend Engineer"},
                {"absolute_url", "https://boards.example/acme/jobs/4012345"},
                {"company_name", "Acme Corp"},
                {"content", "&lt;p&gt;Build payment services in Go and PostgreSQL.&lt;/p&gt;"},
                {"updated_at", recent()},
                {"first_published", recent()},
                {"location", {{"name", "Remote"}}}}}}};
  farm.Reply("GET", "/v1/boards/acme/jobs", Reply::JSON(200, gh.dump()));
  Json lever = Json::array(
      {{{"id", "abc-1"},
        {"text", "Platform Engineer"},
        {"hostedUrl", "https://jobs.example/globex/abc-1"},
        {"createdAt", base::Now().UnixMilli() - 24 * 3600 * 1000},
        {"workplaceType", "remote"},
        {"descriptionPlain", "Run the platform our teams ship on: Go, Kubernetes, SQL."},
        {"categories", {{"location", "Remote"}, {"commitment", "Full-time"}}}}});
  farm.Reply("GET", "/v0/postings/globex", Reply::JSON(200, lever.dump()));
  Json ashby = {{"jobs",
                 {{{"id", "a1"},
                   {"title", "Backend Engineer"},
                   {"employmentType", "FullTime"},
                   {"location", "Remote"},
                   {"isListed", true},
                   {"isRemote", true},
                   {"jobUrl", "https://jobs.example/initech/a1"},
                   {"descriptionPlain", "APIs in Go for our billing product."},
                   {"publishedAt", recent()}}}}};
  farm.Reply("GET", "/posting-api/job-board/initech", Reply::JSON(200, ashby.dump()));
}

constexpr const char* kReason = "Go services like the ones at Pagamentos SA";
constexpr const char* kTriageReason = "Billing product, far from payments work";

// The backend's tailoring: a résumé for the posting's title and a letter.
void HandleTailoring(testserver::Server& backend) {
  backend.Handle("POST", "/v1/tasks/tailor_resume", [](const testserver::Request& r) {
    tasks::TailorResumeRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::TailorResumeResponse a;
    a.Resume.Name = req.Profile.Basics.Name;
    a.Resume.Headline = req.Job.Title;
    a.Resume.Language = "en";
    a.Resume.Experience = {{.Company = "Pagamentos SA", .Title = "Backend Engineer",
                            .Start = "2020-01", .Current = true,
                            .Bullets = {"Built the payment services in Go"}}};
    a.CoverLetter = "Dear team,\n\nI would like to build " + req.Job.Title + " work with you.";
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
}

void StartBackend(testserver::Server& backend) {
  tasks::ExtractProfileResponse extracted;
  profile::Profile& p = extracted.Profile;
  p.Basics.Name = "Ana Souza";
  p.Basics.Email = "ana@example.com";
  p.Basics.Headline = "Backend Engineer";
  p.Skills = {"Go", "SQL", "PostgreSQL"};
  p.Experience = {{.Company = "Pagamentos SA", .Title = "Backend Engineer", .Start = "2020-01",
                   .Current = true}};
  p.Preferences.TargetRoles = {"Backend Engineer", "Platform Engineer"};
  p.Preferences.WorkMode = "remote";
  backend.Reply("POST", "/v1/tasks/extract_profile",
                Reply::JSON(200, base::json::Marshal(extracted).value_or("{}")));
  tasks::ScoreJobResponse score{.Score = 84, .Reasons = {kReason}, .Concerns = {}};
  backend.Reply("POST", "/v1/tasks/score_job",
                Reply::JSON(200, base::json::Marshal(score).value_or("{}")));
  tasks::JobReasonsResponse reasons{.Reasons = {kReason}, .Concerns = {}};
  backend.Reply("POST", "/v1/tasks/job_reasons",
                Reply::JSON(200, base::json::Marshal(reasons).value_or("{}")));
  // Triage sets the billing posting aside and passes the others.
  backend.Handle("POST", "/v1/tasks/triage_jobs", [](const testserver::Request& r) {
    tasks::TriageJobsRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::TriageJobsResponse answer;
    for (const tasks::TriageJob& j : req.Jobs) {
      bool billing = j.ID.starts_with("ashby:");
      answer.Results.push_back({.ID = j.ID, .Verdict = billing ? "fail" : "pass",
                                .Reason = billing ? kTriageReason : "", .DecidedBy = "ai"});
    }
    return Reply::JSON(200, base::json::Marshal(answer).value_or("{}"));
  });
  HandleTailoring(backend);
}

// The page script: every step goes through window.kestrova, the same calls
// the screens make; what it saw goes back as one JSON text.
constexpr const char* kScript = R"js((() => {
  __HELPERS__
  const progress = [];
  k.on("pipeline:progress", (p) => progress.push(p));
  (async () => {
    await shot("start");
    // Onboarding through its screens, as a person would: LinkedIn skipped,
    // the résumé picked in the file dialog (answered by the probe), its
    // proposals kept, the contact details confirmed, the roles taken from
    // the résumé, finished.
    const click = async (sel, ms = 15000) => {
      const e = await until(() => document.querySelector(sel), ms);
      if (!e) throw new Error("no " + sel + " on the " + (document.querySelector("[data-step]")?.dataset.step || "?") + " step");
      e.click();
    };
    const onStep = (name) => until(() => document.querySelector(`section.onboarding[data-step="${name}"]`), 20000);
    out.step = "linkedin";
    await click('[data-action="skip-linkedin"]');
    out.step = "import";
    await click('[data-action="read-resume"]');
    await click('[data-action="apply-resume"]', 30000);
    out.step = "about";
    if (!(await onStep("about"))) throw new Error("the about step did not open");
    await click('section.onboarding[data-step="about"] form button[type="submit"]');
    out.step = "review";
    if (!(await onStep("review"))) throw new Error("the roles step did not open");
    const state = await k.app.GetState();
    out.name = state.profile.basics.name;
    out.outcome = state.profile.basics.name ? "imported" : "empty";
    out.step = "boards";
    const settings = await k.app.GetSettings();
    settings.boards = __BOARDS__;
    await k.app.SaveSettings(settings);
    await shot("onboarding");
    out.step = "complete";
    // The résumé names no target role: the person writes one.
    const roles = await until(() => document.querySelector('section.onboarding input[name="targetRoles"]'), 5000);
    if (!roles) throw new Error("no roles box");
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(roles, "Backend Engineer");
    roles.dispatchEvent(new Event("input", { bubbles: true }));
    await click('[data-action="finish-onboarding"]');
    if (!(await onStep("done"))) throw new Error("onboarding did not finish: " + [...document.querySelectorAll(".onboarding [role=alert], .onboarding [role=status]")].map((e) => e.textContent).join(" | ") + " | step " + document.querySelector("section.onboarding")?.dataset.step + " | roles " + document.querySelector('input[name="targetRoles"]')?.value);
    await click('[data-action="onboarding-done"]');
    out.completed = (await k.app.GetState()).completed;
    out.step = "run";
    // Going on from the setup starts the first search on the Jobs screen.
    if (!(await until(() => document.querySelector('.run-outcome[data-run="done"]'), 120000))) throw new Error("the first search did not end");
    out.run = (await k.app.GetDashboard()).lastRun;
    out.progress = progress.length;
    out.step = "list";
    const page = await k.app.ListJobs({});
    out.total = page.total;
    out.jobs = page.items.map((j) => ({ id: j.id, status: j.status, score: j.score, reasons: j.reasons,
                                        filteredReason: j.filteredReason }));
    out.step = "screen";
    const rail = document.querySelector('.rail-item[data-target="jobs"]');
    if (rail) rail.click();
    await until(() => document.querySelector(".job-row .job-reason"), 15000);
    out.rows = Array.from(document.querySelectorAll(".job-row")).map((r) => r.getAttribute("data-job"));
    out.rowReasons = Array.from(document.querySelectorAll(".job-row .job-reason")).map((r) => r.textContent);
    await shot("jobs");
    out.step = "tailor";
    const scored = page.items.find((j) => j.score > 0) || page.items[0];
    out.tailoredId = scored.id;
    const t = await k.app.TailorJob(scored.id);
    out.pdfPath = t.pdfPath;
    out.letterPath = t.coverLetterPdfPath;
    out.docxPath = t.docxPath;
    // The job's page with its documents, for the picture.
    const row = document.querySelector(`.job-row[data-job="${scored.id}"] .job-open`);
    if (row) row.click();
    await until(() => document.querySelector(".job-page"), 5000);
    const tab = await until(() => document.querySelector('.job-page [data-tab="resume"]'), 5000);
    if (tab) tab.click();
    await until(() => document.querySelector(".job-docs"), 5000);
    await new Promise((r) => setTimeout(r, 300));
    await shot("tailored");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramEndToEnd, ResumeToRunToJobsToTailoredPDF) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto farm = testserver::Server::Start();
  ASSERT_TRUE(farm) << farm.error().Message();
  StartFarm(**farm);
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  StartBackend(**backend);

  auto tmp = base::TempDir::Make("app-e2e");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-e2e";
  fs::create_directories(data);
  Json prefs = {{"boardUrls",
                 {{"greenhouse", (*farm)->URL()}, {"lever", (*farm)->URL()}, {"ashby", (*farm)->URL()}}}};
  ASSERT_TRUE(base::WriteFileAtomic(data + "/prefs.json", prefs.dump()).has_value());
  std::string resume = tmp->Join("Ana Souza.txt");
  ASSERT_TRUE(base::WriteFileAtomic(
      resume, "Ana Souza\nana@example.com\nBackend Engineer at Pagamentos SA since 2020\n"
              "Go, SQL, PostgreSQL\n")
                  .has_value());
  Json boards = Json::array({
      {{"source", "greenhouse"}, {"slug", "acme"}, {"company", "Acme Corp"}, {"enabled", true}},
      {{"source", "lever"}, {"slug", "globex"}, {"company", "Globex"}, {"enabled", true}},
      {{"source", "ashby"}, {"slug", "initech"}, {"company", "Initech"}, {"enabled", true}},
  });
  base::Result<Walk> walk =
      RunWalk(KESTROVA_BINARY, KESTROVA_ARTIFACTS, ReplaceAll(kScript, "__BOARDS__", boards.dump()),
              {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=e2e",
               "KESTROVA_PROBE_RESUME=" + resume, "KESTROVA_API_URL=" + (*backend)->URL(),
               "KESTROVA_API_TOKEN=test-key", "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const std::string& probe = walk->probe;
  const std::string* out = &walk->text;
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  // The résumé went to the backend and became the profile.
  EXPECT_EQ(seen["outcome"], "imported");
  EXPECT_EQ(seen["name"], "Ana Souza");
  EXPECT_EQ(seen["completed"], true);
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/extract_profile"), 1);

  // The run read every board of the farm and scored what it kept.
  EXPECT_EQ((*farm)->Count("GET", "/v1/boards/acme/jobs"), 1);
  EXPECT_EQ((*farm)->Count("GET", "/v0/postings/globex"), 1);
  EXPECT_EQ((*farm)->Count("GET", "/posting-api/job-board/initech"), 1);
  EXPECT_EQ(seen["run"]["fetched"], 3);
  EXPECT_EQ(seen["run"]["cancelled"], false);
  EXPECT_EQ(seen["run"]["errors"], Json::array());
  EXPECT_GT(seen["progress"].get<int>(), 0);
  // Triage set the billing posting aside with its reason; the other two
  // were scored and carry the backend's reasons.
  std::map<std::string, Json> by_id;
  for (const Json& j : seen["jobs"]) by_id[j["id"].get<std::string>()] = j;
  for (const char* id : {"greenhouse:acme:4012345", "lever:globex:abc-1"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(by_id.contains(id));
    EXPECT_EQ(by_id[id]["score"], 84);
    EXPECT_EQ(by_id[id]["reasons"], Json::array({kReason}));
  }
  ASSERT_TRUE(by_id.contains("ashby:initech:a1"));
  EXPECT_EQ(by_id["ashby:initech:a1"]["status"], "filtered");
  EXPECT_NE(by_id["ashby:initech:a1"].value("filteredReason", "").find(kTriageReason),
            std::string::npos);
  EXPECT_EQ(seen["total"], 3);
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/triage_jobs"), 1);
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/score_job"), 2);

  // The Jobs screen's matches show the two scored jobs with their reasons,
  // not the one set aside.
  std::vector<std::string> rows = seen["rows"].get<std::vector<std::string>>();
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"greenhouse:acme:4012345", "lever:globex:abc-1"}));
  ASSERT_FALSE(seen["rowReasons"].empty());
  EXPECT_EQ(seen["rowReasons"][0], kReason);

  // The tailoring's documents are real files in the data folder.
  // The run tailored the best scores by itself; the page's call made one more.
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/tailor_resume"),
            seen["run"]["tailored"].get<int>() + 1);
  for (const char* key : {"pdfPath", "letterPath", "docxPath"}) {
    std::string path = seen.value(key, "");
    SCOPED_TRACE(key);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(path.starts_with(data + "/")) << path;
    base::Result<std::string> bytes = base::ReadFile(path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_TRUE(bytes->starts_with(std::string_view(key) == "docxPath" ? "PK" : "%PDF-")) << path;
  }

  // The shell told the program when the page first finished loading.
  size_t loaded = out->find("first load ");
  ASSERT_NE(loaded, std::string::npos);
  EXPECT_GT(std::stoll(out->substr(loaded + 11)), 0);

  // The pictures of the way.
  EXPECT_NE(out->find("snapshot ok"), std::string::npos);
  for (const char* name : {"start", "jobs", "tailored"}) {
    EXPECT_NE(out->find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
    EXPECT_TRUE(fs::exists(probe + "." + name + ".png")) << name;
  }
}

// The first run of someone who does not sign in: the setup to its end
// through the screens, a board added in Settings → Search, a run started
// from the Jobs screen. The boards are read and their jobs listed, the
// backend hears nothing, and the screen says what waits for sign-in.
constexpr const char* kSignedOutScript = R"js((() => {
  __HELPERS__
  const find = async (sel, ms = 15000) => {
    const e = await until(() => document.querySelector(sel), ms);
    if (!e) throw new Error("no " + sel + " at step " + out.step + " (" + (document.querySelector("[data-step]")?.dataset.step || document.querySelector("main")?.dataset.screen || "?") + ")");
    return e;
  };
  const click = async (sel, ms) => (await find(sel, ms)).click();
  // Types as a person would, so the page's own handlers see it.
  const type = async (sel, value) => {
    const e = await find(sel);
    const proto = e instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(e, value);
    e.dispatchEvent(new Event(e instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  };
  // What a click at the button's centre reaches, in the window as it is.
  const reachable = (sel) => {
    const e = document.querySelector(sel);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return r.bottom <= innerHeight && r.top >= 0 && !!hit && (hit === e || e.contains(hit));
  };
  const onStep = (name) => until(() => document.querySelector(`section.onboarding[data-step="${name}"]`), 20000);
  (async () => {
    out.window = [innerWidth, innerHeight];
    out.account = (await k.app.GetAccount()).signedIn;
    await shot("start");
    out.step = "linkedin";
    await click('[data-action="skip-linkedin"]');
    out.step = "resume";
    if (!(await onStep("resume"))) throw new Error("the résumé step did not open");
    await click('[data-needs="resume"] [data-action="continue-signed-out"]');
    out.step = "about";
    if (!(await onStep("about"))) throw new Error("the about step did not open");
    await type('input[name="name"]', "Ana Souza");
    await type('input[name="email"]', "ana@example.com");
    out.reachable = { about: reachable('[data-action="save-profile"]') };
    await click('[data-action="save-profile"]');
    out.step = "review";
    if (!(await onStep("review"))) throw new Error("the roles step did not open");
    await click('[data-needs="review"] [data-action="continue-signed-out"]');
    await type('input[name="targetRoles"]', "Backend Engineer");
    out.boardNote = (await find('[data-note="board-search-sign-in"]')).textContent;
    out.reachable.finish = reachable('[data-action="finish-onboarding"]');
    await shot("setup");
    await click('[data-action="finish-onboarding"]');
    if (!(await onStep("done"))) throw new Error("the setup did not finish: " + [...document.querySelectorAll(".onboarding [role=alert]")].map((e) => e.textContent).join(" | "));
    await click('[data-action="onboarding-done"]');
    out.completed = (await k.app.GetState()).completed;
    // The first search, with no boards chosen yet, ends before the user
    // adds one.
    await find('.run-outcome', 120000);

    out.step = "settings";
    await click('.rail-item[data-target="settings"]');
    await click('[role="tab"][data-tab="search"]');
    await find(".search-settings");
    out.boardOptions = [...document.querySelectorAll(".board-add select option")].map((o) => o.textContent);
    await type(".board-add select", "greenhouse");
    await type('.board-add input[name="slug"]', "acme");
    await type('.board-add input[name="company"]', "Acme Corp");
    await click('[data-action="add-board"]');
    await find('[data-board="greenhouse:acme"]');
    out.boardRows = [...document.querySelectorAll(".board-list li")].map((li) => li.textContent);
    await click('[data-action="save-settings"]');
    await until(() => document.querySelector(".search-settings [role=status]"), 10000);

    out.step = "run";
    await click('.rail-item[data-target="jobs"]');
    await find('[data-action="run"]');
    out.reachable.run = reachable('[data-action="run"]');
    await click('[data-action="run"]');
    await find(".run-outcome", 120000);
    await until(() => document.querySelector(".job-row"), 15000);
    out.outcome = document.querySelector('.run-outcome [role="status"]')?.textContent || "";
    out.signIn = document.querySelector(".run-signin")?.dataset.signin || "";
    out.problems = [...document.querySelectorAll(".run-problems li")].map((e) => e.textContent);
    out.rows = [...document.querySelectorAll(".job-row")].map((r) => r.getAttribute("data-job"));
    out.screenText = document.querySelector(".jobs").textContent;
    out.lastRun = (await k.app.GetDashboard()).lastRun;
    await shot("jobs");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramEndToEnd, SignedOutFirstRunReadsTheBoardsAndSaysWhatNeedsSignIn) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto farm = testserver::Server::Start();
  ASSERT_TRUE(farm) << farm.error().Message();
  StartFarm(**farm);
  // Signed out the backend must hear nothing; any request it gets fails.
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();

  auto tmp = base::TempDir::Make("app-e2e-signed-out");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-first";
  fs::create_directories(data);
  Json prefs = {{"boardUrls", {{"greenhouse", (*farm)->URL()}}}};
  ASSERT_TRUE(base::WriteFileAtomic(data + "/prefs.json", prefs.dump()).has_value());
  // No key and no keyring: nobody is signed in.
  base::Result<Walk> walk =
      RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/signed-out", kSignedOutScript,
              {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=first",
               "KESTROVA_API_URL=" + (*backend)->URL(), "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const std::string* out = &walk->text;
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");
  EXPECT_EQ(seen["account"], false);
  EXPECT_EQ(seen["completed"], true);

  // The default window: the setup's and the run's buttons are in it.
  EXPECT_EQ(seen["window"], Json::array({1100, 780}));
  EXPECT_EQ(seen["reachable"], Json({{"about", true}, {"finish", true}, {"run", true}}));
  // Board search said it needs sign-in; boards show by their own names.
  EXPECT_NE(seen.value("boardNote", "").find("Board search needs sign-in"), std::string::npos);
  std::vector<std::string> options = seen["boardOptions"].get<std::vector<std::string>>();
  EXPECT_NE(std::find(options.begin(), options.end(), "Google Jobs"), options.end());
  EXPECT_NE(std::find(options.begin(), options.end(), "Greenhouse"), options.end());
  for (const Json& row : seen["boardRows"]) {
    EXPECT_EQ(row.get<std::string>().find("(google_jobs)"), std::string::npos) << row;
  }

  // The run read the board the user added and listed its posting, unscored.
  EXPECT_EQ((*farm)->Count("GET", "/v1/boards/acme/jobs"), 1);
  EXPECT_EQ(seen["rows"], Json::array({"greenhouse:acme:4012345"}));
  const Json& run = seen["lastRun"];
  EXPECT_EQ(run["fetched"], 1);
  EXPECT_EQ(run["newJobs"], 1);
  EXPECT_EQ(run["scored"], 0);
  EXPECT_EQ(run["cancelled"], false);
  // It said what waits for sign-in, in the page's words, once per part.
  EXPECT_TRUE(seen.value("outcome", "").starts_with("Search finished: 1 job read from")) << seen["outcome"];
  std::string parts = seen.value("signIn", "");
  EXPECT_NE(parts.find("scoring"), std::string::npos) << parts;
  std::string text = seen.value("screenText", "");
  EXPECT_EQ(text.find("not signed in"), std::string::npos);
  EXPECT_EQ(text.find("google_jobs"), std::string::npos);
  // Scoring stopped at the first job: one line for it, none per job.
  int scoring = 0;
  for (const Json& e : run["errors"]) {
    if (e.get<std::string>().starts_with("scoring: ")) ++scoring;
    EXPECT_FALSE(e.get<std::string>().starts_with("score ")) << e;
  }
  EXPECT_EQ(scoring, 1);

  // Nothing went to the backend's AI or board knowledge, and being signed
  // out is no crash report.
  EXPECT_EQ((*backend)->Count("POST", "/v1/crash"), 0);
  for (const testserver::Request& r : (*backend)->Log()) {
    EXPECT_FALSE(r.path.starts_with("/v1/tasks/") || r.path.starts_with("/v1/boards/") ||
                 r.path.starts_with("/v1/titles/"))
        << r.method << " " << r.path;
  }
  for (const char* name : {"start", "setup", "jobs"}) {
    EXPECT_NE(out->find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

// ---- applying from the Jobs screen ----

// The job of the applying walk, on the fixture site under a name the apply
// browser maps to the loopback.
constexpr const char* kApplyJobTitle = "Support Engineer";
constexpr const char* kWhyAnswer = "I like helping customers solve their problems.";

// A second posting on the same site: one step whose required portfolio
// link neither the profile nor the backend knows.
const char* const kPortfolioForm =
    "<!doctype html><html><head><title>Apply: Data Analyst</title></head><body><h1>Data Analyst</h1>"
    "<form method=\"POST\" action=\"/submit-analyst\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
    "<label for=\"pf\">Portfolio link</label><input id=\"pf\" name=\"portfolio\" required>"
    "<button type=\"submit\">Submit application</button></form></body></html>";

// What the backend answers while applying: the résumé tailored for the
// job, the free-text question answered and nothing else (so the city stays
// unfilled), and the page after sending read as a confirmation.
void StartApplyBackend(testserver::Server& backend) {
  HandleTailoring(backend);
  auto why = [](std::string_view q) { return base::ToLower(q).find("why") != std::string::npos; };
  backend.Handle("POST", "/v1/tasks/answer_questions", [why](const testserver::Request& r) {
    tasks::AnswerQuestionsRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionsResponse a;
    for (const tasks::AnswerField& f : req.Fields) {
      bool known = why(f.Question);
      a.Answers.push_back({.ID = f.ID, .Answer = known ? kWhyAnswer : "", .Confidence = known ? 0.9 : 0,
                           .NeedsReview = false, .Answered = known, .Reason = ""});
    }
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  backend.Handle("POST", "/v1/tasks/answer_question", [why](const testserver::Request& r) {
    tasks::AnswerQuestionRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionResponse a{.Answer = why(req.Question) ? kWhyAnswer : "", .Confidence = 0.9};
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend.Reply("POST", "/v1/tasks/classify_confirmation",
                Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));
}

// The page script of the applying walk: the person's details saved, then
// on the Jobs screen both jobs chosen, a dry run, the reviews read, the
// send asked for and allowed in its confirmation, the outcome and the
// applications read back.
constexpr const char* kApplyScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const other = "__OTHER__";
  const reviewOf = (r) => ({
    title: r.querySelector("h4")?.textContent || "",
    error: r.querySelector("[data-run-error]")?.textContent || "",
    fields: Object.fromEntries([...r.querySelectorAll("tr[data-field]")].map((tr) => [tr.dataset.field, tr.querySelector("td").textContent])),
    unfilled: [...r.querySelectorAll("[data-unfilled]")].map((li) => li.textContent),
  });
  const progress = [];
  k.on("apply:progress", (p) => progress.push(p));
  (async () => {
    out.step = "profile";
    await savePerson((p) => {
      p.basics.phone = "+55 11 91234-5678";
      p.basics.location = "";
    });

    out.step = "jobs";
    await click('.rail-item[data-target="jobs"]');
    for (const id of [job, other]) (await find(`.job-row[data-job="${id}"] input[type="checkbox"]`)).click();
    out.step = "dry-run";
    out.dryButton = (await find('[data-action="dry-run"]')).textContent;
    await click('[data-action="dry-run"]');
    out.working = (await find(".apply-progress")).textContent;
    await find(".apply-review", 240000);
    out.dryDoneAt = Date.now();
    out.dryStages = progress.filter((p) => p.jobId === job).map((p) => p.stage);
    out.review = reviewOf(await find(`.apply-run[data-run-job="${job}"]`, 0));
    out.otherReview = reviewOf(await find(`.apply-run[data-run-job="${other}"]`, 0));
    out.kept = document.querySelector(".apply-review > p")?.textContent || "";
    out.afterDry = (await k.app.ListApplications()).map((a) => a.jobId);
    await shot("review");

    out.step = "submit";
    await click('[data-action="submit"]');
    const dialog = await find('.apply-confirm[role="alertdialog"]');
    out.confirm = dialog.querySelector("p")?.textContent || "";
    await shot("confirm");
    out.allowedAt = Date.now();
    await click('[data-action="confirm-submit"]');
    const sent = await find(`.apply-sent [data-sent-job="${job}"]`, 180000);
    out.sentAt = Date.now();
    out.sent = { flag: sent.dataset.sent, text: sent.textContent };
    out.sendStages = progress.filter((p) => p.jobId === job).map((p) => p.stage).slice(out.dryStages.length);
    out.reviewGone = !document.querySelector(`.apply-review .apply-run[data-run-job="${job}"]`);
    out.otherKept = !!document.querySelector(`.apply-review .apply-run[data-run-job="${other}"]`);
    out.sentRows = [...document.querySelectorAll(".apply-sent [data-sent-job]")].map((e) => e.dataset.sentJob);
    await shot("sent");

    out.step = "applications";
    out.applications = (await k.app.ListApplications()).map((a) => ({ jobId: a.jobId, status: a.status, method: a.method, title: a.title }));
    out.applied = (await k.app.ListJobs({ statuses: ["applied"] })).items.map((j) => j.id);
    out.statuses = Object.fromEntries((await k.app.ListJobs({})).items.map((j) => [j.id, j.status]));
    // Nothing runs now: a stop asks nothing and fails nothing.
    await k.app.CancelApply();
    out.idleStop = true;

    // The sent job left the selection; the held one's dry run again,
    // stopped once it is under way.
    out.step = "stop";
    out.againButton = (await find('[data-action="dry-run"]')).textContent;
    const before = progress.length;
    await click('[data-action="dry-run"]');
    await until(() => progress.slice(before).some((p) => p.jobId === other), 60000);
    await click('[data-action="stop-apply"]', 0);
    const stopped = await find(`.apply-run[data-run-job="${other}"] [data-run-error]`, 60000);
    out.stopped = stopped.textContent;
    out.stoppedStages = progress.slice(before).map((p) => p.stage);

    // The tracker shows the application sent, and the job a dry run joined
    // to the board still being filled.
    out.step = "tracker";
    await click('.rail-item[data-target="tracker"]');
    await find(`[data-column="applied"] [data-card="${job}"]`);
    out.board = {
      otherColumn: document.querySelector(`[data-card="${other}"]`)?.closest("[data-column]")?.dataset.column || "",
      today: document.querySelector('[data-summary="today"]')?.textContent || "",
      week: document.querySelector('[data-summary="week"]')?.textContent || "",
    };
    await shot("tracker");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramEndToEnd, DryRunFromTheJobsScreenThenAnAllowedSubmitReachesTheSiteOnce) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;

  // The employer's site: the three-step form and what a send reaches, each
  // send with the time it arrived.
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  base::Result<std::string> form = base::ReadFile(std::string(KESTROVA_FORMS) + "/three_steps.html");
  ASSERT_TRUE(form) << form.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, *form));
  std::mutex sendsMu;
  // When the held job's form was fetched. The walk's last dry run is to be
  // stopped while it is under way: every fetch after the first dry run's is
  // answered only once the walk has ended, so that run is still loading
  // its form, however quickly it got there, when the stop comes.
  std::vector<int64_t> analystTimes;
  std::condition_variable walked_cv;
  bool walked = false;
  (*site)->Handle("GET", "/analyst", [&](const testserver::Request&) {
    std::unique_lock lock(sendsMu);
    analystTimes.push_back(base::Now().UnixMilli());
    if (analystTimes.size() > 1) walked_cv.wait_for(lock, std::chrono::seconds(280), [&] { return walked; });
    return Reply::HTML(200, kPortfolioForm);
  });
  std::vector<int64_t> sendTimes;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request&) {
    std::lock_guard lock(sendsMu);
    sendTimes.push_back(base::Now().UnixMilli());
    return Reply::HTML(200, kThanks);
  });
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  StartApplyBackend(**backend);

  auto tmp = base::TempDir::Make("app-e2e-apply");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = LoopbackChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();

  // A finished setup and two scored jobs whose postings are the fixture
  // forms.
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-apply";
  const jobs::Job j = FixturePosting((*site)->port(), "support-1", kApplyJobTitle, "/apply");
  const jobs::Job other = FixturePosting((*site)->port(), "analyst-1", "Data Analyst", "/analyst");
  {
    base::Status stored = StoreScoredJobs(data, {j, other}, kReason);
    ASSERT_TRUE(stored) << stored.error().Message();
  }

  base::Result<Walk> walk =
      RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/apply",
              ReplaceAll(ReplaceAll(kApplyScript, "__JOB__", j.ID), "__OTHER__", other.ID),
              {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=apply", "KESTROVA_CHROME=" + *wrapper,
               kQuickApply, "KESTROVA_API_URL=" + (*backend)->URL(), "KESTROVA_API_TOKEN=test-key",
               "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  {
    std::lock_guard lock(sendsMu);
    walked = true;
    walked_cv.notify_all();
  }
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  // The dry run reached both forms and filled them from the profile and the
  // backend's answer; the city, optional and known to neither, and the
  // required portfolio link were left unfilled.
  EXPECT_EQ(seen["dryButton"], "Dry run 2 selected");
  {
    std::lock_guard lock(sendsMu);
    const int64_t done_at = seen["dryDoneAt"].get<int64_t>();
    EXPECT_EQ(std::count_if(analystTimes.begin(), analystTimes.end(),
                            [&](int64_t at) { return at <= done_at; }),
              1);
  }
  const Json& review = seen["review"];
  EXPECT_EQ(review["title"], std::string(kApplyJobTitle) + " · Fixture Ltda");
  EXPECT_EQ(review["error"], "");
  EXPECT_EQ(review["fields"], Json({{"First name", "Ana"},
                                    {"Last name", "Souza"},
                                    {"Email", "ana@example.com"},
                                    {"Phone", "+55 11 91234-5678"},
                                    {"Why do you want to work here?", kWhyAnswer}}));
  EXPECT_EQ(review["unfilled"], Json::array({"City"}));
  const Json& held = seen["otherReview"];
  EXPECT_EQ(held["error"], "");
  EXPECT_EQ(held["fields"], Json({{"First name", "Ana"}, {"Last name", "Souza"}, {"Email", "ana@example.com"}}));
  EXPECT_EQ(held["unfilled"], Json::array({"Portfolio link (required)"}));
  EXPECT_NE(seen.value("kept", "").find("stays open in the apply browser"), std::string::npos);
  EXPECT_FALSE(seen["dryStages"].empty());
  // A dry run applies to nothing.
  EXPECT_EQ(seen["afterDry"], Json::array());

  // The send, of the one clean review only, waited for the user's yes and
  // reached the site once; the other form was never sent.
  EXPECT_EQ(seen["confirm"], "Send 1 application now? Sending can't be undone.");
  EXPECT_EQ(sending(**site), std::vector<std::string>{"POST /submit"});
  {
    std::lock_guard lock(sendsMu);
    ASSERT_EQ(sendTimes.size(), 1u);
    EXPECT_GE(sendTimes[0], seen["allowedAt"].get<int64_t>());
    EXPECT_GT(seen["allowedAt"].get<int64_t>(), seen["dryDoneAt"].get<int64_t>());
  }
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(seen["sent"]["text"], "Support Engineer · Fixture Ltda: Sent. Thank you for applying!");
  EXPECT_EQ(seen["reviewGone"], true);
  EXPECT_EQ(seen["otherKept"], true);
  EXPECT_EQ(seen["sentRows"], Json::array({j.ID}));
  EXPECT_EQ((*backend)->Count("POST", "/v1/tasks/classify_confirmation"), 1);

  // The application is recorded, the job applied, and an idle stop is no error.
  ASSERT_EQ(seen["applications"].size(), 1u);
  EXPECT_EQ(seen["applications"][0]["jobId"], j.ID);
  EXPECT_EQ(base::ToLower(seen["applications"][0].value("status", "")), "applied");
  EXPECT_EQ(seen["applied"], Json::array({j.ID}));
  EXPECT_EQ(seen["statuses"].value(other.ID, ""), "scored");
  EXPECT_EQ(seen["idleStop"], true);

  // Stopped during its run, the held job's dry run ended as cancelled and
  // sent nothing either.
  EXPECT_EQ(seen["againButton"], "Dry run 1 selected");
  EXPECT_EQ(seen["stopped"], "The dry run did not finish: cancelled");
  EXPECT_EQ(seen["stoppedStages"].back(), "error");
  EXPECT_EQ(sending(**site), std::vector<std::string>{"POST /submit"});
  EXPECT_EQ(seen["board"]["today"], "Sent from Kestrova today: 1 of 10");
  EXPECT_EQ(seen["board"]["week"], "This week: 1 sent, 0 replies, 0 interviews");
  EXPECT_EQ(seen["board"]["otherColumn"], "filling");
  for (const char* name : {"review", "confirm", "sent", "tracker"}) {
    EXPECT_NE(walk->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

// ---- the job page's Apply tab, and a correction made in the kept form ----

// One step: the person, the e-mail the user will correct, and a question
// only the AI answers.
const char* const kCorrectedForm =
    "<!doctype html><html><head><title>Apply: Support Engineer</title></head><body><h1>Support Engineer</h1>"
    "<form method=\"POST\" action=\"/submit\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
    "<label for=\"why\">Why do you want to work here?</label><textarea id=\"why\" name=\"why\"></textarea>"
    "<button type=\"submit\">Submit application</button></form></body></html>";
constexpr const char* kCorrectedEmail = "ana.souza@pessoal.example";
// The user's own answer, written over the AI's draft in the question inbox.
constexpr const char* kOwnWhy = "Your support team solved my own problem in a day.";

// The page script: the job's Apply tab runs its dry run and shows the
// review; the inbox, visited next, starts its box from the AI's draft, which
// the user rewrites and saves; back on the job the review is there again
// with the user's answer; the user corrects the e-mail in the kept form (the
// test does it by trusted input through the browser's DevTools while the
// script waits on a call the program answers through the backend) and
// sends from the tab: the send stops, the review shows the correction, and
// the user sends again.
constexpr const char* kApplyTabScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const reviewOf = (r) => ({
    fields: Object.fromEntries([...r.querySelectorAll("tr[data-field]")].map((tr) => [tr.dataset.field, tr.querySelector("td").firstChild?.textContent || ""])),
    marked: [...r.querySelectorAll("tr[data-needs-review]")].map((tr) => tr.dataset.field),
    marks: [...r.querySelectorAll("tr[data-needs-review] [data-mark]")].map((b) => b.textContent).join(" | "),
    unfilled: [...r.querySelectorAll("[data-unfilled]")].map((li) => li.textContent),
  });
  const applyTab = async () => {
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    return find(".job-apply");
  };
  (async () => {
    out.step = "profile";
    await savePerson((p) => {
      p.basics.phone = "";
      p.basics.location = "";
    });

    out.step = "tab";
    out.tabText = (await applyTab()).textContent;
    out.dryButton = (await find('.job-apply [data-action="dry-run"]')).textContent;
    await click('.job-apply [data-action="dry-run"]');
    out.step = "dry-run";
    out.review = reviewOf(await find(`.job-apply .apply-run[data-run-job="${job}"]`, 240000));
    out.kept = document.querySelector(".job-apply .apply-review > p")?.textContent || "";
    await shot("tab-review");

    out.step = "inbox";
    await click('.rail-item[data-target="profile"]');
    await click('[role="tab"][data-tab="answers"]');
    const box = await find('.inbox-question textarea[name="inbox-answer"]', 30000);
    const card = box.closest(".inbox-question");
    out.inbox = {
      label: card.querySelector("h4").firstChild.textContent.trim(),
      value: box.value,
      note: card.querySelector("[data-draft-note]")?.textContent || "",
    };
    await shot("inbox-draft");
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(box, "__OWN_WHY__");
    box.dispatchEvent(new Event("input", { bubbles: true }));
    card.querySelector('[data-action="save-answer"]').click();
    await find('.question-inbox[data-open="0"]', 30000);

    out.step = "back";
    await applyTab();
    out.again = reviewOf(await find(`.job-apply .apply-run[data-run-job="${job}"]`, 30000));
    out.againButton = document.querySelector('.job-apply [data-action="dry-run"]')?.textContent || "";
    // Shown again, the tab reads the kept form back first; Send is offered
    // once that read is done.
    await find('.job-apply [data-action="submit"]', 60000);

    out.step = "edit";
    // The user types over a value in the form the dry run left open. The
    // page reaches no loopback service (its policy), so the edit is made
    // from the test while the program answers this call through the
    // backend, and the walk goes on once it is made.
    await k.app.GetAccountDetails();

    out.step = "submit";
    // The tab reads the kept form back as it is shown: an edit made by then
    // is in the review before any send; a later one stops the first send.
    const correctedSel = `.job-apply .apply-run[data-run-job="${job}"] tr[data-field="Email"][data-form-change="changed"]`;
    out.shownAtSend = !!document.querySelector(correctedSel);
    if (!out.shownAtSend) {
      await click('.job-apply [data-action="submit"]');
      await click('.job-apply [data-action="confirm-submit"]');
      const stopped = await find(`.job-apply .apply-refused [data-refused-job="${job}"]`, 180000);
      out.stopped = { results: document.querySelectorAll(".job-apply .apply-sent").length, text: stopped.textContent };
    }
    out.step = "corrected";
    await find(correctedSel, 30000);
    out.corrected = reviewOf(document.querySelector(`.job-apply .apply-run[data-run-job="${job}"]`));
    out.correctedMarks = [...document.querySelectorAll(".job-apply tr[data-form-change]")].map((tr) => tr.dataset.field);
    out.step = "submit-again";
    await click('.job-apply [data-action="submit"]');
    await click('.job-apply [data-action="confirm-submit"]');
    const sent = await find(`.job-apply .apply-sent [data-sent-job="${job}"][data-sent="yes"]`, 180000);
    out.sent = { flag: sent.dataset.sent, text: sent.textContent };
    const d = await k.app.GetJob(job);
    const dry = d.applyRuns.find((r) => r.mode === "dry_run" && !r.error);
    const email = dry.fields.find((f) => f.label === "Email") || {};
    out.reviewedEmail = { value: email.value, source: email.source };
    await until(() => document.querySelector('.apply-runs [data-mode="submit"]'), 10000);
    out.runs = [...document.querySelectorAll(".apply-runs [data-mode]")].map((li) => li.dataset.mode);
    await shot("tab-sent");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramEndToEnd, TheApplyTabSendsTheValueTheUserCorrectedInTheKeptForm) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;

  auto tmp = base::TempDir::Make("app-e2e-apply-tab");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = windowtest::DevToolsChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();

  // The site: the form, what a send carries, and the user's correction,
  // made when the walk asks for it, in the form the dry run left open.
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, kCorrectedForm));
  std::mutex mu;
  std::vector<std::string> sends;
  (*site)->Handle("POST", "/submit", [&](const testserver::Request& r) {
    std::lock_guard lock(mu);
    sends.push_back(r.body);
    return Reply::HTML(200, kThanks);
  });
  const std::string form_url = base::Sprintf("http://jobs.test:%d/apply", static_cast<int64_t>((*site)->port()));
  Json edited;
  auto editNow = [&]() {
    Json done = {{"error", ""}};
    auto edit = [&]() -> base::Status {
      TRY_ASSIGN(int port, windowtest::DevToolsPort(tmp->path()));
      TRY_ASSIGN(std::string ws, windowtest::DevToolsPage(port, form_url));
      TRY_ASSIGN(auto page, windowtest::DevToolsSession::Open(ws));
      // Click into the field, select what the dry run typed, type over it
      // and leave the field.
      TRY_ASSIGN(Json before, page->Evaluate("(() => { const e = document.querySelector('#em'); e.focus(); e.select(); return e.value; })()"));
      done["before"] = before;
      TRY(page->Call("Input.insertText", {{"text", kCorrectedEmail}}));
      TRY_ASSIGN(Json after, page->Evaluate("(() => { const e = document.querySelector('#em'); e.dispatchEvent(new Event('change', { bubbles: true })); e.blur(); return e.value; })()"));
      done["after"] = after;
      return base::Ok();
    };
    if (base::Status st = edit(); !st) done["error"] = st.error().Message();
    return done;
  };
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  backend.value()->Handle("GET", "/v1/account", [&](const testserver::Request&) {
    {
      // The page reads the account on its own too: the edit is made once,
      // by the first call that finds the kept form (an earlier one is tried
      // again), and is made by the time the walk's own call is answered.
      std::lock_guard lock(mu);
      if (edited.is_null() || edited.value("error", "") != "") edited = editNow();
    }
    return Reply::JSON(200, R"({"user":{"id":"u1","email":"ana@example.com","name":"Ana Souza","emailVerified":true,"sandbox":false},"hasPassword":true,"methods":["password"],"recentSignIn":true})");
  });
  // The résumé tailored, the free-text question answered by the AI with a
  // draft for the user to review, the page after the send a confirmation.
  HandleTailoring(**backend);
  backend.value()->Handle("POST", "/v1/tasks/answer_questions", [](const testserver::Request& r) {
    tasks::AnswerQuestionsRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionsResponse a;
    for (const tasks::AnswerField& f : req.Fields) {
      const bool why = base::ToLower(f.Question).find("why") != std::string::npos;
      a.Answers.push_back({.ID = f.ID, .Answer = why ? kWhyAnswer : "", .Confidence = why ? 0.6 : 0,
                           .NeedsReview = why, .Answered = why, .Reason = ""});
    }
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  backend.value()->Handle("POST", "/v1/tasks/answer_question", [](const testserver::Request& r) {
    tasks::AnswerQuestionRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    const bool why = base::ToLower(req.Question).find("why") != std::string::npos;
    tasks::AnswerQuestionResponse a{.Answer = why ? kWhyAnswer : "", .Confidence = 0.6, .NeedsReview = why};
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  tasks::ClassifyConfirmationResponse confirmed{.Verdict = "confirmed", .Probability = 0.97};
  backend.value()->Reply("POST", "/v1/tasks/classify_confirmation",
                         Reply::JSON(200, base::json::Marshal(confirmed).value_or("{}")));

  std::string config = tmp->Join("config");
  const jobs::Job j = FixturePosting((*site)->port(), "support-tab", kApplyJobTitle, "/apply");
  {
    // Queued to be sent: the inbox asks what the forms of such jobs leave
    // open.
    const std::string data = config + "/zenta-vori-profiles/profile-tab";
    base::Status stored = StoreScoredJobs(data, {j}, kReason);
    ASSERT_TRUE(stored) << stored.error().Message();
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    ASSERT_TRUE(store::SetJobStatus(**st, j.ID, store::StatusQueued, "").has_value());
    ASSERT_TRUE((*st)->Close().has_value());
  }
  base::Result<Walk> walk =
      RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/apply-tab",
              ReplaceAll(ReplaceAll(kApplyTabScript, "__JOB__", j.ID), "__OWN_WHY__", kOwnWhy),
              windowtest::ApplyWalkEnv(config, "tab", *wrapper, (*backend)->URL()));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The tab has its own controls; the dry run filled the form, the AI's
  // answer marked for review.
  EXPECT_NE(seen["review"]["marks"].get<std::string>().find("sent only once you confirm it"), std::string::npos);
  EXPECT_EQ(seen["tabText"].get<std::string>().find("not available"), std::string::npos);
  EXPECT_EQ(seen["dryButton"], "Dry run this application");
  const Json filled = {{"First name", "Ana"},
                       {"Last name", "Souza"},
                       {"Email", "ana@example.com"},
                       {"Why do you want to work here?", kWhyAnswer}};
  EXPECT_EQ(seen["review"]["fields"], filled);
  EXPECT_EQ(seen["review"]["marked"], Json::array({"Why do you want to work here?"}));
  EXPECT_NE(seen.value("kept", "").find("a file chosen there is not taken: the send attaches the files shown here"),
            std::string::npos);

  // The inbox starts from the AI's draft, saying so.
  EXPECT_EQ(seen["inbox"]["label"], "Why do you want to work here?");
  EXPECT_EQ(seen["inbox"]["value"], kWhyAnswer);
  EXPECT_NE(seen["inbox"]["note"].get<std::string>().find("the AI wrote"), std::string::npos);

  // Back on the job, the review is there again without another dry run,
  // the user's answer in place of the AI's draft.
  Json answered = filled;
  answered["Why do you want to work here?"] = kOwnWhy;
  EXPECT_EQ(seen["again"]["fields"], answered);
  EXPECT_EQ(seen["again"]["marked"], Json::array());
  EXPECT_EQ(seen["againButton"], "Run the dry run again");

  // The correction, typed in the kept form, was shown before any send
  // carried it, marked as changed in the form.
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(edited, Json({{"error", ""}, {"before", "ana@example.com"}, {"after", kCorrectedEmail}}));
  }
  // Unless the tab read it in as it was shown, the first send sent
  // nothing: a refusal apart from any send's result, in sentences.
  if (seen["shownAtSend"] != true) {
    EXPECT_EQ(seen["stopped"]["results"], 0);
    EXPECT_NE(seen["stopped"]["text"].get<std::string>().find(
                  "The form in the apply browser holds values the review here did not show (\"Email\"), so nothing was sent"),
              std::string::npos);
  }
  Json corrected = answered;
  corrected["Email"] = kCorrectedEmail;
  EXPECT_EQ(seen["corrected"]["fields"], corrected);
  EXPECT_EQ(seen["correctedMarks"], Json::array({"Email"}));

  // Sent again: one POST, carrying both of the user's values (the inbox's
  // answer over the AI's draft the tab still showed, and the correction in
  // place of what the dry run had filled) and nothing else.
  EXPECT_EQ(seen["sent"]["flag"], "yes");
  EXPECT_EQ(sending(**site), std::vector<std::string>{"POST /submit"});
  {
    std::lock_guard lock(mu);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0], "first_name=Ana&last_name=Souza&email=ana.souza%40pessoal.example&why=" +
                            base::url::QueryEscape(kOwnWhy));
  }
  // The correction is the job's draft: the review shows it as the user's.
  EXPECT_EQ(seen["reviewedEmail"], Json({{"value", kCorrectedEmail}, {"source", "draft"}}));
  EXPECT_EQ(seen["runs"], Json::array({"submit", "dry_run"}));
  for (const char* name : {"tab-review", "inbox-draft", "tab-sent"}) {
    EXPECT_NE(walk->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

// ---- a live tab stopped at a sign-in ----

// A site that asks to sign in before its application form.
const char* const kSignInPage =
    "<!doctype html><html><head><title>Sign in</title></head><body><h1>Welcome back</h1>"
    "<form method=\"POST\" action=\"/session\">"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\">"
    "<label for=\"pw\">Password</label><input id=\"pw\" name=\"password\" type=\"password\">"
    "<button type=\"submit\">Sign in</button></form></body></html>";

constexpr const char* kLiveWallScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  (async () => {
    out.step = "profile";
    await savePerson();
    out.step = "jobs";
    (await find('.rail-item[data-target="jobs"]')).click();
    (await find(`.job-row[data-job="${job}"] input[type="checkbox"]`)).click();
    out.step = "live";
    (await find('[data-action="live-batch"]')).click();
    const wall = await find(".live-wall", 240000);
    out.wall = wall.textContent;
    out.phase = document.querySelector(`[data-live-tab="${job}"] .live-phase`)?.textContent || "";
    await shot("wall");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// A live tab the program stops at the site's sign-in says so in words, the
// program's wall code never shown.
TEST(ProgramEndToEnd, ALiveTabStoppedAtASignInSaysSo) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!fs::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply", Reply::HTML(200, kSignInPage));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  StartApplyBackend(**backend);

  auto tmp = base::TempDir::Make("app-e2e-live-wall");
  ASSERT_TRUE(tmp);
  base::Result<std::string> wrapper = LoopbackChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();
  std::string config = tmp->Join("config");
  const jobs::Job j = FixturePosting((*site)->port(), "support-live", kApplyJobTitle, "/apply");
  {
    base::Status stored = StoreScoredJobs(config + "/zenta-vori-profiles/profile-live", {j}, kReason);
    ASSERT_TRUE(stored) << stored.error().Message();
  }
  base::Result<Walk> walk =
      RunWalk(KESTROVA_BINARY, std::string(KESTROVA_ARTIFACTS) + "/live-wall",
              ReplaceAll(kLiveWallScript, "__JOB__", j.ID),
              windowtest::ApplyWalkEnv(config, "live", *wrapper, (*backend)->URL()));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["wall"], "The site asks you to sign in");
  EXPECT_EQ(seen["phase"], "Stopped");
  EXPECT_EQ(sending(**site), std::vector<std::string>{});
}

}  // namespace
}  // namespace kestrova::app
