// Working live tabs in the real program under a display: two jobs of a
// loopback fixture site open side by side in the live view, their dry runs
// stop at a required file; the user leaves Jobs and comes back to the tabs
// as they stand, attaches a file (the probe answers the
// file dialog), fills one field, which the program carries into the other
// tab, and undoes the carried answer there. And a tab stopped at a site's
// sign-in: the panel says beforehand that signing in closes every tab, the
// sign-in window takes the apply browser, and once signed in Fill again
// opens the job in a new live tab. Nothing is sent to the site. And a job
// already sent, from its page's live view: not filled again, and its site
// never asked. And a dry run's form that the live tabs' start closed, and a
// live fill's form, never said open in the apply browser on the Apply tab.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "app/windowtest/signin_site.h"
#include "base/files.h"
#include "base/json.h"
#include "platform/testserver/server.h"
#include "store/applications.h"
#include "store/job_status.h"
#include "store/store.h"
#include "tasks/answers.h"
#include "tasks/tailoring.h"

namespace kestrova::app {
namespace {

using testserver::Reply;
using Json = nlohmann::json;

// One step the profile fills but for the city, and a required work sample
// that only the user can give.
const char* const kSampleForm =
    "<!doctype html><html><head><title>Apply</title></head><body><h1>Apply</h1>"
    "<form method=\"POST\" action=\"/submit\" enctype=\"multipart/form-data\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
    "<label for=\"ct\">City</label><input id=\"ct\" name=\"city\" required>"
    "<label for=\"ws\">Work sample</label><input id=\"ws\" name=\"work_sample\" type=\"file\" required>"
    "<button type=\"submit\">Submit application</button></form></body></html>";


// Why this machine cannot walk the program: no display, or no Debian
// chromium; empty when it can.
std::string cannotWalk() {
  // Either variable alone is enough, so the walk is given up here only when X11 and Wayland are
  // both unset. The test is for a null pointer: a variable that is set but empty still counts as a
  // display.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return "no display";
  // The path is fixed because walkOver and the sign-in test hand this same path to the makers of
  // their browser wrappers. A Chromium installed elsewhere does not help, and the tests are then
  // skipped, not failed.
  if (!std::filesystem::exists("/usr/bin/chromium")) return "no /usr/bin/chromium";
  // Callers test for this empty string, so a new reason added above must never be empty, or the
  // test would run on a machine that cannot carry it.
  return "";
}

// The real program walks `script` over `postings`, stored scored in the
// local profile `name`, its apply browser reaching every site on loopback
// and `backend` as its backend; `env` adds to its environment.
base::Result<windowtest::Walk> walkOver(const base::TempDir& tmp, testserver::Server& backend, const std::string& name,
                                        std::vector<jobs::Job> postings, const std::string& script,
                                        const std::vector<std::string>& env = {}) {
  // The wrapper is made inside the test's own temporary directory and goes to the program as
  // KESTROVA_CHROME further down, so the program is told to start the wrapper and not the
  // installed browser directly.
  TRY_ASSIGN(std::string wrapper, windowtest::LoopbackChromium(tmp, "/usr/bin/chromium"));
  const std::string config = tmp.Join("config");
  // The jobs must lie in the profile before the program starts, as the scripts look for their rows
  // soon after opening Jobs. The directory and KESTROVA_LOCAL_PROFILE have to carry the same name:
  // with "live" the jobs go to config/zenta-vori-profiles/profile-live and the program is told
  // "live". If one changed without the other, the scripts would wait for rows that never come. The
  // postings are moved from here on, so nothing below may read them.
  TRY(windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-" + name, std::move(postings),
                                  "Customer support like yours"));
  // Configuration, browser and backend all point to what this test made, which keeps the user's
  // own profile out of the walk. The locale is fixed because the tests compare sentences from the
  // screen word for word in English, and the machine's own language must not decide them.
  std::vector<std::string> all = {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=" + name,
                                  "KESTROVA_CHROME=" + wrapper, windowtest::kQuickApply,
                                  "KESTROVA_API_URL=" + backend.URL(), "KESTROVA_API_TOKEN=test-key",
                                  "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8", "DBUS_SESSION_BUS_ADDRESS=disabled:"};
  // The caller's entries come after the nine fixed ones. The attach test adds one,
  // KESTROVA_PROBE_RESUME with the path of its work sample, as the tenth; the other callers add
  // none.
  all.insert(all.end(), env.begin(), env.end());
  // The walk's own files go below the caller's temporary directory, beside config, so tests with
  // directories of their own do not meet in one place. The result holds the script's report as
  // JSON in seen and the run's output in text.
  return windowtest::RunWalk(KESTROVA_BINARY, tmp.Join("walk"), script, all);
}

// The outer function returns true at once while the async walk goes on. The walk ends by setting
// window.__probe exactly once, either after step "done" or in the catch, where out.error is added
// and out.step still names the step that failed. The tests replace the job placeholders;
// __HELPERS__ and __WALK__ are still in the text handed to RunWalk, and the script leans on names
// it does not define itself, such as find, until, shot, savePerson and out.
constexpr const char* kLiveWorkScript = R"js((() => {
  __HELPERS__
  __WALK__
  const gone = async (sel, ms = 20000) => {
    if (!(await until(() => !document.querySelector(sel), ms))) throw new Error(sel + " stayed at step " + out.step);
  };
  const a = "__A__", b = "__B__";
  const fieldNamed = (label) =>
    [...document.querySelectorAll("[data-live-field]")].find((li) => li.querySelector(".live-field-label")?.textContent.startsWith(label));
  const typeInto = (el, v) => {
    const proto = el.tagName === "TEXTAREA" ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(el, v);
    el.dispatchEvent(new Event("input", { bubbles: true }));
  };
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "batch";
    (await find('.rail-item[data-target="jobs"]')).click();
    (await find(`.job-row[data-job="${a}"] input[type="checkbox"]`)).click();
    (await find(`.job-row[data-job="${b}"] input[type="checkbox"]`)).click();
    (await find('[data-action="live-batch"]')).click();
    await find(`[data-live-tab="${a}"][data-phase="needs_you"]`, 240000);
    await find(`[data-live-tab="${b}"][data-phase="needs_you"]`, 240000);
    (await find(`[data-live-tab="${a}"]`)).click();
    await find(`[data-live-tab="${a}"][aria-selected="true"]`);
    await until(() => fieldNamed("Work sample"), 20000);

    // Away from Jobs the tabs go on; the panel shown again reads them as
    // the program holds them.
    out.step = "left";
    const fieldsBefore = document.querySelectorAll("[data-live-field]").length;
    const leftBefore = document.querySelector(".live-unfilled")?.textContent || "";
    (await find('.rail-item[data-target="tracker"]')).click();
    await gone("[data-live-batch]");
    out.away = (await find("[data-live-return]")).textContent;
    (await find('[data-action="live-return"]')).click();
    await find("[data-live-batch]");
    await find(`[data-live-tab="${a}"][data-phase="needs_you"]`);
    await find(`[data-live-tab="${b}"][data-phase="needs_you"]`);
    await until(() => document.querySelectorAll("[data-live-field]").length === fieldsBefore, 20000);
    out.back = {
      admission: document.querySelector("[data-admission]")?.textContent || "",
      shown: document.querySelector('[data-live-tab][aria-selected="true"]')?.dataset.liveTab || "",
      fields: document.querySelectorAll("[data-live-field]").length,
      fieldsBefore,
      unfilled: document.querySelector(".live-unfilled")?.textContent || "",
      leftBefore,
      empty: !!document.querySelector(".live-empty"),
    };
    if (out.back.shown !== a) {
      (await find(`[data-live-tab="${a}"]`)).click();
      await find(`[data-live-tab="${a}"][aria-selected="true"]`);
    }

    out.step = "stopped";
    const sample = await until(() => fieldNamed("Work sample"), 20000);
    if (!sample) throw new Error("no work sample field: " + document.querySelector(".live-fields")?.textContent);
    out.stopped = { sample: sample.dataset.state, unfilled: document.querySelector(".live-unfilled")?.textContent || "" };
    await shot("stopped");

    out.step = "attach";
    const sampleRef = sample.dataset.liveField;
    sample.querySelector('[data-action="work-field"]').click();
    (await find(`[data-field-work="${sampleRef}"] [data-action="attach-pick"]`)).click();
    const attached = await find(`[data-live-field="${sampleRef}"][data-state="filled"]`, 30000);
    out.attached = attached.querySelector(".live-field-value")?.textContent || "";

    out.step = "fill";
    const city = fieldNamed("City");
    const cityRef = city.dataset.liveField;
    city.querySelector('[data-action="work-field"]').click();
    const input = await find(`[data-field-work="${cityRef}"] input[name="liveValue"]`);
    typeInto(input, "Recife");
    await until(() => !document.querySelector(`[data-field-work="${cityRef}"] [data-action="live-fill"]`).disabled, 5000);
    out.remember = document.querySelector(`[data-field-work="${cityRef}"] input[name="liveRemember"]`).checked;
    document.querySelector(`[data-field-work="${cityRef}"] [data-action="live-fill"]`).click();
    out.filledNote = (await find(`[data-field-work="${cityRef}"] [data-work-note]`, 30000)).textContent;
    out.cityState = (await find(`[data-live-field="${cityRef}"][data-state="filled"]`)).querySelector(".live-field-value")?.textContent || "";

    out.step = "carried";
    const carried = await find(`[data-carried-fill^="${b}:"]`, 60000);
    out.carried = carried.textContent;
    const carriedRef = carried.dataset.carriedFill.slice(b.length + 1);
    (await find(`[data-live-tab="${b}"]`)).click();
    await find(`[data-live-tab="${b}"][aria-selected="true"]`);
    out.carriedIn = (await find(`[data-live-field="${carriedRef}"][data-state="filled"]`, 20000)).querySelector(".live-field-value")?.textContent || "";
    await shot("carried");

    out.step = "undo";
    carried.querySelector('[data-action="undo-field"]').click();
    await gone(`[data-carried-fill="${b}:${carriedRef}"]`);
    const undone = await find(`[data-live-field="${carriedRef}"][data-state="unfilled"]`, 20000);
    out.undone = undone.querySelector(".live-field-value")?.textContent ?? null;
    out.error = document.querySelector("[data-live-error]")?.textContent || "";
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// Both jobs show the same form on the same site, which is what lets one answer fit both tabs. The
// script works in the first job's tab, waits for the program to report the carried fill, and then
// switches to the second tab to read and undo it. Field references are taken from data-live-field
// before each action and looked up again afterwards, since the panel may draw the row anew; the
// carried reference is the part after the job's ID and a colon, so "ID:f3" would give "f3".
TEST(LiveWindow, AFileAttachedAFieldCarriedToTheOtherTabAndUndone) {
  if (std::string why = cannotWalk(); !why.empty()) GTEST_SKIP() << why;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply-a", Reply::HTML(200, kSampleForm));
  (*site)->Reply("GET", "/apply-b", Reply::HTML(200, kSampleForm));
  // The backend is a server of its own, apart from the site, so the check on the site's requests
  // at the end is not mixed with what the program asks of its backend.
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  auto tmp = base::TempDir::Make("app-live-work");
  ASSERT_TRUE(tmp);
  const std::string sample = tmp->Join("work-sample.pdf");
  // The file has to exist before the walk begins, because only its path is passed on. It holds a
  // PDF header and end mark with no pages between them; the test checks the name shown for it, not
  // what is in it.
  ASSERT_TRUE(base::WriteFileAtomic(sample, "%PDF-1.4\n% a work sample\n%%EOF\n"));
  // The port is known only once the site has started, so the postings cannot be built earlier.
  // Their paths must match those registered with the site above.
  jobs::Job first = windowtest::FixturePosting((*site)->port(), "support-a", "Support Engineer", "/apply-a");
  jobs::Job second = windowtest::FixturePosting((*site)->port(), "support-b", "Support Analyst", "/apply-b");
  // Only the second job gets this name. The message about the carried answer begins with the
  // company, so the name shows that the value went to the other tab and not back into the one it
  // was typed in.
  second.Company = "Other Fixture SA";
  // The IDs are pasted as plain text into JavaScript strings and, through them, into quoted CSS
  // selectors. An ID with a double quote or a backslash would break both, so the fixture IDs must
  // stay free of them.
  std::string script = windowtest::ReplaceAll(windowtest::ReplaceAll(kLiveWorkScript, "__A__", first.ID), "__B__", second.ID);
  base::Result<windowtest::Walk> walk =
      walkOver(*tmp, **backend, "live", {first, second}, script, {"KESTROVA_PROBE_RESUME=" + sample});
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  // From here on each failed expectation prints the whole report, which is often the quickest way
  // to see what the screen really showed.
  SCOPED_TRACE(seen.dump(2));
  // This has to stop the test and not merely note a failure. A script that broke off leaves out
  // the keys of its later steps, and reading a missing key from a const Json with square brackets
  // is undefined behaviour. value() gives "" when the script set no error, and the step then tells
  // how far it came.
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The dry run stopped with the work sample (and the city) left to the
  // user: a required field it could not fill is flagged for them.
  EXPECT_EQ(seen["stopped"]["sample"], "flagged");
  // The form has five required fields. The profile saved by the script gives first name, last name
  // and email, so 5 - 3 = 2 remain: the city and the work sample.
  EXPECT_EQ(seen["stopped"]["unfilled"], "2 left to fill");
  // Leaving Jobs said the tabs were still open; back on Jobs the panel
  // showed them as they stood: both counted, the shown tab's fields and
  // what was left to fill, as before.
  EXPECT_EQ(seen["away"], "2 live tabs are still open.Show the live tabs");
  // Both jobs still count as started after the panel was left and shown again, so coming back did
  // not begin a new batch with a count of its own.
  EXPECT_EQ(seen["back"]["admission"], "2 started");
  // The script had selected the first job's tab before leaving. It records the tab shown on return
  // and only then selects the first one again if it must, so a wrong tab fails here while the
  // later steps can still run.
  EXPECT_EQ(seen["back"]["shown"], first.ID);
  // This comes before the comparison with the earlier count, because two empty panels would agree
  // as well: 0 equals 0.
  EXPECT_GT(seen["back"]["fields"].get<int>(), 0);
  EXPECT_EQ(seen["back"]["fields"], seen["back"]["fieldsBefore"]);
  EXPECT_EQ(seen["back"]["unfilled"], "2 left to fill");
  // The text before leaving was read from the same element with "" as its fallback. The fixed
  // sentence above rules out that both readings were merely empty.
  EXPECT_EQ(seen["back"]["unfilled"], seen["back"]["leftBefore"]);
  EXPECT_EQ(seen["back"]["empty"], false);
  // The panel shows the bare file name, while the program was given the full path in the temporary
  // directory.
  EXPECT_EQ(seen["attached"], "work-sample.pdf");
  // The city, remembered, was carried into the other tab and undone there.
  EXPECT_EQ(seen["remember"], true);
  // The note promises two things, and each is checked on its own: the remembered value by the
  // ticked box above, the carrying by the second tab's field below.
  EXPECT_EQ(seen["filledNote"], "Filled and remembered; carrying it to your other tabs.");
  EXPECT_EQ(seen["cityState"], "Recife");
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // the sentence; a match gives 0 and anything else gives npos. The end is left open because the
  // element also holds the undo button, whose label is part of its textContent.
  EXPECT_EQ(seen["carried"].get<std::string>().rfind("Other Fixture SA: filled with “Recife”", 0), 0u) << seen["carried"];
  EXPECT_EQ(seen["carriedIn"], "Recife");
  // The script falls back to null here and not to "", unlike in the readings above. An empty
  // string therefore proves that the value element was there and had been cleared, while a missing
  // element would give null and fail.
  EXPECT_EQ(seen["undone"], "");
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
  // Screenshots are reported in the walk's text output and not in the JSON. For the first name the
  // line looked for is "shot stopped ok", so the name here must equal the one the script passed to
  // shot.
  for (const char* name : {"stopped", "carried"}) {
    EXPECT_NE(walk->text.find(base::Sprintf("shot %s ok", name)), std::string::npos) << name;
  }
}

// The script waits for the other job to reach needs_you before it looks at the walled one. The
// warning counts the tabs waiting for review, so the expected "all 2 live tabs, 1 of them" holds
// only when that fill has finished. After the sign-in window opens, both tabs must turn to closed
// before the state of Fill again is read. rerun() looks the button up anew at each use, as the
// panel may have replaced it, and the refill starts only once the button is enabled.
constexpr const char* kWallRefillScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__", other = "__OTHER__";
  const panel = `[data-live-signin="${job}"]`;
  const text = (sel) => document.querySelector(sel)?.textContent || "";
  const rerun = () => document.querySelector('[data-action="live-rerun"]');
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "wall";
    (await find('.rail-item[data-target="jobs"]')).click();
    (await find(`.job-row[data-job="${job}"] input[type="checkbox"]`)).click();
    (await find(`.job-row[data-job="${other}"] input[type="checkbox"]`)).click();
    (await find('[data-action="live-batch"]')).click();
    await find(`[data-live-tab="${other}"][data-phase="needs_you"]`, 240000);
    await find(`[data-live-tab="${job}"][data-phase="wall"]`, 240000);
    (await find(`[data-live-tab="${job}"]`)).click();
    await find(`${panel} [data-action="signin-plain"]`);
    out.closes = text(`${panel} [data-signin-closes]`);

    out.step = "window";
    (await find(`${panel} [data-action="signin-plain"]`)).click();
    await find(`${panel} [data-signin-step="waiting"]`, 90000);
    await find(`[data-live-tab="${other}"][data-phase="closed"]`, 20000);
    await find(`[data-live-tab="${job}"][data-phase="closed"]`, 20000);
    out.whileWindow = { disabled: rerun().disabled, label: rerun().textContent };
    (await find(`${panel} [data-action="signin-done"]`)).click();
    await find(`${panel} [data-signin-step="done"]`, 90000);
    out.closed = text("[data-view-closed]");

    out.step = "refill";
    if (!(await until(() => !rerun().disabled, 20000))) throw new Error("Fill again stayed off");
    rerun().click();
    await find(`[data-live-tab="${job}"][data-phase="needs_you"]`, 240000);
    out.tabs = [...document.querySelectorAll("[data-live-tab]")].map((e) => e.dataset.liveTab);
    out.admission = text("[data-admission]");
    out.status = text(".live-status");
    out.sample = !!(await until(
      () => [...document.querySelectorAll("[data-live-field] .live-field-label")].some((e) => e.textContent.startsWith("Work sample")),
      20000,
    ));
    out.liveError = text("[data-live-error]");
    await shot("refilled");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The site of the walled job shows its sign-in form until a sign-in window
// was opened (the user signed in there), and its application form after.
TEST(LiveWindow, FillAgainAfterAWallsSignInOpensTheJobInANewLiveTab) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  const std::string chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no " << chromium;
  // The directory is made before the site, the other way round from the tests above. The site's
  // handler below refers to it, and locals are destroyed in reverse order, so the server goes
  // first and no late request can reach a directory object that is already gone.
  auto tmp = base::TempDir::Make("app-live-refill");
  ASSERT_TRUE(tmp);
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  const base::TempDir& dir = *tmp;
  (*site)->Handle("GET", "/apply-wall", [&dir](const testserver::Request&) {
    // The page is chosen anew for each request. Before the sign-in window PlainStarts gives 0 and
    // the site answers with its sign-in form, which puts the tab at the wall; after one window it
    // gives 1, and the same address shows the application form. Opening the window is all that
    // counts as signing in: no password or cookie is looked at.
    return Reply::HTML(200, windowtest::PlainStarts(dir) > 0 ? kSampleForm : windowtest::kSiteSignIn);
  });
  (*site)->Reply("GET", "/apply-other", Reply::HTML(200, kSampleForm));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  // This wrapper is built in the same temporary directory that PlainStarts is asked about. Giving
  // the two different directories would part the starts from their count, and the site would go on
  // showing its sign-in form.
  base::Result<std::string> wrapper = windowtest::SignInChromium(*tmp, chromium);
  ASSERT_TRUE(wrapper) << wrapper.error().Message();
  std::string config = tmp->Join("config");
  jobs::Job walled = windowtest::FixturePosting((*site)->port(), "support-wall", "Support Engineer", "/apply-wall");
  jobs::Job other = windowtest::FixturePosting((*site)->port(), "support-other", "Support Analyst", "/apply-other");
  other.Company = "Other Fixture SA";
  {
    // The stored profile has to be named like the one given to ApplyWalkEnv below, "refill" in
    // both. The block only keeps the status variable short-lived.
    base::Status stored = windowtest::StoreScoredJobs(config + "/zenta-vori-profiles/profile-refill", {walled, other},
                                                      "Customer support like yours");
    ASSERT_TRUE(stored) << stored.error().Message();
  }
  std::string script =
      windowtest::ReplaceAll(windowtest::ReplaceAll(kWallRefillScript, "__JOB__", walled.ID), "__OTHER__", other.ID);
  // The walk is started directly and not through walkOver, because walkOver would make its own
  // wrapper with LoopbackChromium, and this test needs the one from SignInChromium.
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), script,
      windowtest::ApplyWalkEnv(config, "refill", *wrapper, (*backend)->URL()));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // Before the sign-in: it closes both tabs, the finished one too.
  EXPECT_EQ(seen["closes"],
            "Signing in closes all 2 live tabs, 1 of them waiting for your review: the sign-in window needs the apply "
            "browser. What you typed in them is kept for their next fill.");
  // While the window has the browser, Fill again waits; after it, the view
  // says it was closed, not lost.
  EXPECT_EQ(seen["whileWindow"], Json({{"disabled", true}, {"label", "Fill again"}}));
  // Read after the sign-in panel reached its done step, when the window has given the browser back
  // but no new view has been opened yet.
  EXPECT_EQ(seen["closed"], "The live view is closed.");
  // Fill again: a new view with the job alone, filled past the sign-in.
  EXPECT_EQ(seen["tabs"], Json::array({walled.ID}));
  // The count belongs to the new view alone. Two jobs were started in the first one, so a 2 or a 3
  // here would mean that the old batch was carried over or the other job filled again.
  EXPECT_EQ(seen["admission"], "1 started");
  EXPECT_EQ(seen["status"], "");
  // Work sample is a label of the application form and not of the sign-in page, so finding it
  // shows that the new tab got past the wall and did not just reach the right phase.
  EXPECT_EQ(seen["sample"], true);
  EXPECT_EQ(seen["liveError"], "");
  // Exactly one sign-in window was opened in the whole walk. With 0 the site could not have
  // changed its page, and with 2 filling again would have asked the user to sign in once more.
  EXPECT_EQ(windowtest::PlainStarts(*tmp), 1);
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
  EXPECT_NE(walk->text.find("shot refilled ok"), std::string::npos);
}

// A form whose free-text question only the AI answers, with a draft for
// the user to review.
const char* const kWhyForm =
    "<!doctype html><html><head><title>Apply</title></head><body><h1>Apply</h1>"
    "<form method=\"POST\" action=\"/submit\">"
    "<label for=\"fn\">First name</label><input id=\"fn\" name=\"first_name\" required>"
    "<label for=\"ln\">Last name</label><input id=\"ln\" name=\"last_name\" required>"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\" required>"
    "<label for=\"why\">Why do you want to work here?</label><textarea id=\"why\" name=\"why\" required></textarea>"
    "<button type=\"submit\">Submit application</button></form></body></html>";

// Both backend handlers return this text and the expectation on the field compares with it, so it
// can be reworded in this one place.
constexpr const char* kWhyAnswer = "Because your support team builds the tools I use every day.";

// The send is tried in two ways. First the script clicks the panel's Send button, which must be
// enabled, and waits for the notice that holds it back. Then it calls LiveSubmit itself, past the
// panel, so the refusal has to come from the program. The exception is the expected outcome and is
// kept as text; a call that goes through leaves "" and fails the comparison later. The tab's phase
// is read last, after both attempts.
constexpr const char* kHeldSendScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const fieldNamed = (label) =>
    [...document.querySelectorAll("[data-live-field]")].find((li) => li.querySelector(".live-field-label")?.textContent.startsWith(label));
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "batch";
    (await find('.rail-item[data-target="jobs"]')).click();
    (await find(`.job-row[data-job="${job}"] input[type="checkbox"]`)).click();
    (await find('[data-action="live-batch"]')).click();
    await find(`[data-live-tab="${job}"][data-phase="needs_you"]`, 240000);
    const why = await until(() => fieldNamed("Why do you want"), 20000);
    if (!why) throw new Error("no why field: " + document.querySelector(".live-fields")?.textContent);
    out.why = { state: why.dataset.state, value: why.querySelector(".live-field-value")?.textContent || "" };

    out.step = "send";
    (await find('[data-action="live-send"]:not([disabled])')).click();
    out.held = (await find("[data-live-held]", 30000)).textContent;
    out.confirm = !!document.querySelector(".live-confirm");

    out.step = "refused";
    try {
      await k.app.LiveSubmit(job, "");
      out.refusal = "";
    } catch (e) {
      out.refusal = String(e?.message ?? e);
    }
    out.phase = document.querySelector(`[data-live-tab="${job}"]`)?.dataset.phase || "";
    await shot("held");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The AI's draft of a required answer holds the live tab's Send back in the
// real program: the panel names the question and where to answer it, and
// the program's own send refuses with the same words; nothing reaches the
// site.
TEST(LiveWindow, AnAIDraftNobodyConfirmedHoldsTheLiveSendBack) {
  if (std::string why = cannotWalk(); !why.empty()) GTEST_SKIP() << why;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply-why", Reply::HTML(200, kWhyForm));
  (*site)->Reply("POST", "/submit", Reply::HTML(200, "<!doctype html><h1>Thank you for applying!</h1>"));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);
  (*backend)->Handle("POST", "/v1/tasks/answer_questions", [](const testserver::Request& r) {
    // The questions arrive either as a list here or one at a time in the handler below. Both give
    // the same draft for the same question, so the test does not depend on which way the program
    // asks.
    tasks::AnswerQuestionsRequest req;
    // A body that cannot be read gets a 400 and no answers, so a changed request format shows up
    // as a missing draft and not as an answer to an empty question.
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    tasks::AnswerQuestionsResponse a;
    // Each field gets an entry under its own ID, also when there is nothing to say. "Why do you
    // want to work here?" contains "Why" and yields the draft with confidence 0.6, marked as
    // answered and in need of review; "First name" yields an empty answer with confidence 0 and
    // both marks false. The search minds upper and lower case.
    for (const tasks::AnswerField& f : req.Fields) {
      const bool why = f.Question.find("Why") != std::string::npos;
      a.Answers.push_back({.ID = f.ID, .Answer = why ? kWhyAnswer : "", .Confidence = why ? 0.6 : 0,
                           .NeedsReview = why, .Answered = why, .Reason = ""});
    }
    // If the answers cannot be turned into JSON, an empty object is sent, so the handler still
    // returns a valid body.
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });
  (*backend)->Handle("POST", "/v1/tasks/answer_question", [](const testserver::Request& r) {
    tasks::AnswerQuestionRequest req;
    if (!base::json::Unmarshal(r.body, req)) return Reply::JSON(400, R"({"error":"bad request"})");
    const bool why = req.Question.find("Why") != std::string::npos;
    // This reply carries no ID because the request holds a single question. The review mark again
    // follows the question's text, so the draft arrives unconfirmed by this way too.
    tasks::AnswerQuestionResponse a{.Answer = why ? kWhyAnswer : "", .Confidence = 0.6, .NeedsReview = why};
    return Reply::JSON(200, base::json::Marshal(a).value_or("{}"));
  });

  auto tmp = base::TempDir::Make("app-live-held");
  ASSERT_TRUE(tmp);
  jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-why", "Support Engineer", "/apply-why");
  base::Result<windowtest::Walk> walk =
      walkOver(*tmp, **backend, "held", {j}, windowtest::ReplaceAll(kHeldSendScript, "__JOB__", j.ID));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");

  // The draft is in the field and the field is flagged all the same: having a value does not
  // settle a required question while its answer still needs review. The two objects are compared
  // whole, and the order of their keys does not matter.
  EXPECT_EQ(seen["why"], Json({{"state", "flagged"}, {"value", kWhyAnswer}}));
  EXPECT_EQ(seen["held"],
            "Not ready to send. Still open: Why do you want to work here? Answer them in the question inbox (Profile "
            "→ Answers) or change them in this tab, then send.");
  // The click ended at the notice, and the panel did not go on to ask whether to send.
  EXPECT_EQ(seen["confirm"], false);
  // The whole message is compared, so a prefix added on its way from the program to the page would
  // fail here. Its wording differs from the panel's notice above, but both name the same question
  // and the same inbox.
  EXPECT_EQ(seen["refusal"],
            "these required fields are still open: Why do you want to work here? — answer them in the question inbox "
            "(Profile → Answers), then send again");
  // The phase was read after the refused call, so neither attempt moved the tab on; the user can
  // still answer and send.
  EXPECT_EQ(seen["phase"], "needs_you");
  // The site does answer a POST to /submit in this test, with a thank-you page. A send that
  // slipped through would have succeeded there, so the empty list means that none was made.
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
  EXPECT_NE(walk->text.find("shot held ok"), std::string::npos);
}

// The live tab is filled and closed first, then the jobs __B__ and __C__ get their dry runs in
// that order. toList copes with both states of the Jobs screen: if a job page is open it clicks
// the link back, and if the list is already shown the optional call does nothing. The state of
// each kept form is noted right after its own run, before the next one can close it. Only at the
// end is the first job opened again, to read why its form is gone.
constexpr const char* kKeptAfterLiveScript = R"js((() => {
  __HELPERS__
  __WALK__
  const live = "__LIVE__", later = ["__B__", "__C__"];
  // The list of jobs, from wherever the Jobs screen is.
  const toList = async () => {
    await click('.rail-item[data-target="jobs"]');
    document.querySelector(".job-page > button.link")?.click();
    await find(".job-row");
  };
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "live";
    await click('.rail-item[data-target="jobs"]');
    await click(`.job-row[data-job="${live}"] input[type="checkbox"]`);
    await click('[data-action="live-batch"]');
    await find(`[data-live-tab="${live}"][data-phase="needs_you"]`, 240000);
    await click('[data-action="live-close-tab"]');
    if (!(await until(() => !document.querySelector(`[data-live-tab="${live}"]`), 20000))) throw new Error("the tab stayed");

    out.kept = [];
    for (const job of later) {
      out.step = "dry run " + job;
      await toList();
      await click(`.job-row[data-job="${job}"] .job-open`);
      await click('[role="tab"][data-tab="apply"]');
      await click('.job-apply [data-action="dry-run"]');
      await find(`.job-apply .apply-run[data-run-job="${job}"]`, 240000);
      const p = await find(".job-apply .apply-review > p[data-kept]");
      out.kept.push(p.dataset.kept);
    }
    // The first dry run's review, read again: its form went for the second's.
    out.step = "first again";
    await toList();
    await click(`.job-row[data-job="${later[0]}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    const gone = await find(`.job-apply [data-run-job="${later[0]}"] [data-kept-gone]`, 30000);
    out.gone = { why: gone.dataset.keptGone, text: gone.textContent };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// After the live tabs' work (a tab filled and closed there), dry runs from
// the Apply tab keep their forms open in the apply browser, one after the
// other; the first's review, read again, says the second's closed it.
TEST(LiveWindow, DryRunsAfterTheLiveTabsKeepTheirForms) {
  if (std::string why = cannotWalk(); !why.empty()) GTEST_SKIP() << why;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  for (const char* path : {"/apply-live", "/apply-b", "/apply-c"}) (*site)->Reply("GET", path, Reply::HTML(200, kWhyForm));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  auto tmp = base::TempDir::Make("app-live-kept");
  ASSERT_TRUE(tmp);
  jobs::Job live = windowtest::FixturePosting((*site)->port(), "support-live", "Support Engineer", "/apply-live");
  jobs::Job b = windowtest::FixturePosting((*site)->port(), "support-b", "Support Analyst", "/apply-b");
  jobs::Job c = windowtest::FixturePosting((*site)->port(), "support-c", "Support Lead", "/apply-c");
  // The replacements run from the inside out, and each placeholder stands for one job. Swapping b
  // and c would swap the dry runs, and with them the job whose form is expected to be gone.
  std::string script = windowtest::ReplaceAll(
      windowtest::ReplaceAll(windowtest::ReplaceAll(kKeptAfterLiveScript, "__LIVE__", live.ID), "__B__", b.ID), "__C__",
      c.ID);
  base::Result<windowtest::Walk> walk = walkOver(*tmp, **backend, "kept", {live, b, c}, script);
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  // One entry for each dry run, in the order they were made. The first "open" was noted before the
  // second run began, so it does not contradict the closed form expected below.
  EXPECT_EQ(seen["kept"], Json::array({"open", "open"}));
  // The reason comes from the attribute and the sentence from the text of the same element.
  // Checking both ties the code another_application to the words the user reads for it.
  EXPECT_EQ(seen["gone"],
            Json({{"why", "another_application"},
                  {"text",
                   "It closed when another application was filled or sent in the apply browser, which keeps one such "
                   "form open at a time."}}));
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
}

// kept() takes a snapshot of the Apply tab, and a missing element gives "" or false instead of an
// error, so the script must wait for what it expects before calling it. applyTab therefore returns
// only after the table of answers and the job's run are shown, and where a closed form is expected
// the script also waits for data-kept-gone. Four snapshots are taken: after the dry run, after the
// live tab has opened, and on the live job's own page with its tab open and then closed.
constexpr const char* kClosedByLiveScript = R"js((() => {
  __HELPERS__
  __WALK__
  const dry = "__DRY__", live = "__LIVE__";
  const toList = async () => {
    await click('.rail-item[data-target="jobs"]');
    document.querySelector(".job-page > button.link")?.click();
    await find(".job-row");
  };
  const applyTab = async (job) => {
    await toList();
    await click(`.job-row[data-job="${job}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    await find(".job-apply .answers-now table", 30000);
    return find(`.job-apply .apply-run[data-run-job="${job}"]`, 30000);
  };
  // What the Apply tab says of the kept form, and what it offers for it.
  const kept = () => ({
    kept: document.querySelector(".job-apply .apply-review > p[data-kept]")?.dataset.kept || "",
    gone: document.querySelector(".job-apply [data-kept-gone]")?.dataset.keptGone || "",
    text: document.querySelector(".job-apply [data-kept-gone]")?.textContent || "",
    staysOpen: document.querySelector(".job-apply")?.textContent.includes("stays open") || false,
    readKept: !!document.querySelector('.job-apply [data-action="read-kept"]'),
    again: document.querySelector('.job-apply [data-action="dry-run"]')?.textContent || "",
    holds: document.querySelector(".job-apply .answers-now > p.muted")?.textContent || "",
  });
  (async () => {
    out.step = "profile";
    await savePerson();

    out.step = "dry run";
    await toList();
    await click(`.job-row[data-job="${dry}"] .job-open`);
    await click('[role="tab"][data-tab="apply"]');
    await click('.job-apply [data-action="dry-run"]');
    await find(`.job-apply .apply-run[data-run-job="${dry}"]`, 240000);
    await find(".job-apply .answers-now table", 30000);
    out.before = kept();

    // The live tabs start the apply browser again in their own mode.
    out.step = "live";
    await toList();
    await click(`.job-row[data-job="${live}"] input[type="checkbox"]`);
    await click('[data-action="live-batch"]');
    await find(`[data-live-tab="${live}"][data-phase="needs_you"]`, 240000);

    out.step = "back";
    await applyTab(dry);
    await find(".job-apply [data-kept-gone]", 30000);
    out.after = kept();
    // The button's answer, asked of the program for the review shown
    // before the restart.
    try {
      await k.app.ReadKeptForm(dry);
      out.read = "";
    } catch (e) {
      out.read = String(e?.message ?? e);
    }

    // The live fill's own Apply tab while its tab is open, and once closed.
    out.step = "live fill";
    await applyTab(live);
    out.liveOpen = kept();
    out.step = "close";
    await toList();
    await click('[data-action="live-close-tab"]');
    if (!(await until(() => !document.querySelector(`[data-live-tab="${live}"]`), 20000))) throw new Error("the tab stayed");
    await applyTab(live);
    await find(".job-apply [data-kept-gone]", 30000);
    out.liveClosed = kept();
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// A dry run's form kept in the apply browser, then a live tab opened: the
// live tabs start the apply browser again, and the dry run's Apply tab says
// the form closed and why, offers no read of it, and the program refuses to
// read it. A live fill is named so on its own Apply tab; its form, held only
// in the live view's browser, is never said open in the apply browser, also
// once its tab is closed.
TEST(LiveWindow, TheApplyTabSaysWhenTheLiveTabsClosedItsForm) {
  if (std::string why = cannotWalk(); !why.empty()) GTEST_SKIP() << why;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  for (const char* path : {"/apply-dry", "/apply-live"}) (*site)->Reply("GET", path, Reply::HTML(200, kWhyForm));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  auto tmp = base::TempDir::Make("app-live-restart");
  ASSERT_TRUE(tmp);
  jobs::Job dry = windowtest::FixturePosting((*site)->port(), "support-dry", "Support Analyst", "/apply-dry");
  jobs::Job live = windowtest::FixturePosting((*site)->port(), "support-live", "Support Engineer", "/apply-live");
  // The two jobs play different parts: the first is filled by a dry run and loses its form, the
  // second is filled in the live tab that takes the browser. Their order in the list given to
  // walkOver does not decide this; the replaced names do.
  std::string script =
      windowtest::ReplaceAll(windowtest::ReplaceAll(kClosedByLiveScript, "__DRY__", dry.ID), "__LIVE__", live.ID);
  base::Result<windowtest::Walk> walk = walkOver(*tmp, **backend, "restart", {dry, live}, script);
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  // The starting point has to be proved first. Without an open form that can be read here, the
  // later checks for a closed one could pass on a page that never had a form at all.
  EXPECT_EQ(seen["before"]["kept"], "open");
  EXPECT_EQ(seen["before"]["readKept"], true);

  EXPECT_EQ(seen["after"]["kept"], "gone");
  // The reason differs from another_application in the test before. There a second form took the
  // place of the first in the apply browser; here the browser itself was started again for the
  // live tabs.
  EXPECT_EQ(seen["after"]["gone"], "browser_restarted");
  EXPECT_EQ(seen["after"]["text"],
            "It closed when the apply browser closed or started again (for the live tabs or a sign-in window).");
  // The page may not keep the promise that the form "stays open" beside the notice that it closed,
  // so its whole text is searched for those words.
  EXPECT_EQ(seen["after"]["staysOpen"], false);
  EXPECT_EQ(seen["after"]["readKept"], false);
  // The program's refusal, not "No changes found in the form.".
  EXPECT_NE(seen.value("read", "").find("not open in the apply browser"), std::string::npos) << seen["read"];

  // The live job's page must say the same at both moments, with its tab open and after it was
  // closed. The trace names the snapshot, since the expectations inside the loop share their
  // lines.
  for (const char* when : {"liveOpen", "liveClosed"}) {
    SCOPED_TRACE(when);
    EXPECT_EQ(seen[when]["staysOpen"], false);
    EXPECT_EQ(seen[when]["readKept"], false);
    EXPECT_EQ(seen[when]["again"], "Dry run this application");
    EXPECT_EQ(seen[when]["holds"],
              std::string("Each field of the last live fill, with what your profile answers for it today."));
  }
  // data-kept-gone is set even while the live tab is still open, because the Apply tab has no kept
  // form of its own to offer then. The code tells the two cases apart: live_tab as long as the tab
  // exists, live_tab_closed once it is gone.
  EXPECT_EQ(seen["liveOpen"]["gone"], "live_tab");
  EXPECT_EQ(seen["liveClosed"]["gone"], "live_tab_closed");
  EXPECT_EQ(windowtest::sending(**site), std::vector<std::string>{});
}

// The job is looked up in the applied view, where a sent job is listed. The controls are counted
// only after the sentence about the sent application has appeared. On a page that is still loading
// the count would be 0 in any case, so counting earlier would prove nothing.
constexpr const char* kSentSingleScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  (async () => {
    // A profile the form could be filled from.
    out.step = "profile";
    await savePerson();

    out.step = "page";
    await click('.rail-item[data-target="jobs"]');
    await click('.jobs [role="tab"][data-view="applied"]');
    await click(`.job-row[data-job="${job}"] .job-open`);
    await find(`.job-page[data-job="${job}"]`);

    // The page knows the job went out: the live view is not offered, and
    // a sentence says why.
    out.step = "note";
    out.note = (await find(`[data-live-not-filled="sent"]`, 60000)).textContent;
    out.watch = document.querySelectorAll('[data-action="live-open"], [data-action="live-dry-run"], [data-live-single]').length;
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// A job the program sent 25 minutes ago: its page offers no live view and
// no "Fill it here", says why at once, and no page of the site loads.
TEST(LiveWindow, TheSingleViewIsNotOfferedForASentJobAndNoPageLoads) {
  if (std::string why = cannotWalk(); !why.empty()) GTEST_SKIP() << why;
  auto site = testserver::Server::Start();
  ASSERT_TRUE(site) << site.error().Message();
  (*site)->Reply("GET", "/apply-sent", Reply::HTML(200, kSampleForm));
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  windowtest::StartQuietBackend(**backend);

  auto tmp = base::TempDir::Make("app-live-sent");
  ASSERT_TRUE(tmp);
  jobs::Job j = windowtest::FixturePosting((*site)->port(), "support-sent", "Support Engineer", "/apply-sent");
  const std::string wrapper = *windowtest::LoopbackChromium(*tmp, "/usr/bin/chromium");
  const std::string config = tmp->Join("config");
  // The same path serves to store the posting and to open the store below, and its last part has
  // to match the "sent" given to ApplyWalkEnv. Otherwise the program would start in a profile that
  // knows nothing of the job.
  const std::string data = config + "/zenta-vori-profiles/profile-sent";
  ASSERT_TRUE(windowtest::StoreScoredJobs(data, {j}, "Customer support like yours"));
  // One moment, 25 minutes back, is used both for when the application was sent and for when its
  // record last changed, so the two cannot differ by the time the test takes.
  const base::Time at = base::Now().UTC().Add(-25 * base::Minute);
  {
    // The store is opened, changed and closed inside this block, before the program starts. The
    // test then holds no open handle on the data while the program works with it.
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    // The sending is written down in two places: this record says when and by which method the
    // application went out, and the job's own status is set just below. The record takes its ID,
    // company, title and address from the posting, so both speak of the same job.
    ASSERT_TRUE(store::SaveApplication(**st, store::Application{.JobID = j.ID, .Company = j.Company, .Title = j.Title,
                                                                .URL = j.URL, .AppliedAt = at,
                                                                .Status = std::string(store::AppApplied),
                                                                .UpdatedAt = at,
                                                                .Method = std::string(store::MethodEngine)}));
    ASSERT_TRUE(store::SetJobStatus(**st, j.ID, store::StatusApplied, ""));
    // Closing is checked like the writes, so a failure to finish them is reported here and not
    // later as a program that seems to have forgotten the application.
    ASSERT_TRUE((*st)->Close());
  }
  // The walk is started directly because walkOver stores the postings and runs the program in one
  // go, which would leave no moment in between to mark the job as sent.
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), windowtest::ReplaceAll(kSentSingleScript, "__JOB__", j.ID),
      windowtest::ApplyWalkEnv(config, "sent", wrapper, (*backend)->URL()));
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["note"], "This application was already sent, so it is not filled here again.");
  // The number counts matches for any of three selectors: the button that opens the live view, the
  // one that starts a live dry run, and the view itself. One of them alone would already make it
  // 1.
  EXPECT_EQ(seen["watch"], 0) << "a live view or its fill was offered for a job that went out";
  // This asks for more than the other tests do: not just that nothing was sent, but that the site
  // got no request at all, so even loading the form once would fail. The message may call front()
  // because gtest evaluates it only when the check fails, and then the log has at least one entry.
  EXPECT_TRUE((*site)->Log().empty()) << "the site was asked for " << (*site)->Log().front().path;
}

}  // namespace
}  // namespace kestrova::app
