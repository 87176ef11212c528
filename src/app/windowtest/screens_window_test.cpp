// Auto mode's pause and the tracker's interview count in the real program
// under a display, in the Portuguese window: a sign-out pauses auto mode
// only when it was switched on, Resume then says where the consent is given,
// and an interview logged on an application's card moves it with the stage
// the header counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/fixture_site.h"
#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/time.h"
#include "store/applications.h"
#include "store/profile_layers.h"
#include "store/store.h"

namespace kestrova::app {
namespace {

using Json = nlohmann::json;

// Runs in the page and returns true at once, while the async walk goes on and leaves its JSON in
// window.__probe, on success and on failure alike; out.step is set before each stage, so a throw
// can be placed. The stages build on each other: Resume needs the pause the second sign-out left.
// A failed SignOut is kept in out.signOutError and does not end the walk. The interview is set for
// tomorrow at 10:00, day first and with getMonth() counted from 0: run on 4 March, it types 05/03
// and the year. The prototype's value setter plus an input event makes the page notice the typed
// text.
constexpr const char* kScript = R"js((() => {
  __HELPERS__
  __WALK__
  const job = "__JOB__";
  const text = (sel) => document.querySelector(sel)?.textContent || "";
  const columnOf = () => document.querySelector(`[data-card="${job}"]`)?.closest("[data-column]")?.dataset.column || "";
  const leave = async () => { try { await k.app.SignOut(); } catch (e) { out.signOutError = String(e); } };
  (async () => {
    out.step = "never-on";
    const version = (await started(() => k.app.GetAutoStatus())).authorization.version;
    await savePerson((p) => { p.automation = { ...p.automation, mode: "companion" }; });
    await k.app.AcceptAutoAuthorization(version);
    await leave();
    const off = await k.app.GetAutoStatus();
    out.neverOn = { paused: off.paused, authorized: off.authorized };

    out.step = "on";
    await savePerson((p) => { p.automation = { ...p.automation, mode: "auto" }; });
    await k.app.AcceptAutoAuthorization(version);
    await leave();
    const on = await k.app.GetAutoStatus();
    out.on = { paused: on.paused, reason: on.pauseReason };

    out.step = "resume";
    await click('.rail-item[data-target="tracker"]');
    await find('.tracker-auto[data-phase="paused"]');
    out.pauseLine = text('.tracker-auto [data-auto="phase"]');
    await click('[data-action="tracker-resume-auto"]');
    out.refusal = (await find('.tracker-auto [role="alert"]')).textContent;
    await shot("resume-refused");

    out.step = "interview";
    out.weekBefore = text('[data-summary="week"]');
    const card = `[data-card="${job}"]`;
    await click(`${card} [data-action="add-interview"]`);
    const d = new Date(Date.now() + 86400000);
    const p2 = (n) => String(n).padStart(2, "0");
    const when = (await find(`${card} [data-interview-form] input[name="when"]`));
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(when, `${p2(d.getDate())}/${p2(d.getMonth() + 1)}/${d.getFullYear()} 10:00`);
    when.dispatchEvent(new Event("input", { bubbles: true }));
    await click(`${card} [data-action="save-interview"]`);
    await until(() => columnOf() === "interview", 15000);
    out.column = columnOf();
    await until(() => /1 entrevista$/.test(text('[data-summary="week"]')), 15000);
    out.weekAfter = text('[data-summary="week"]');
    const board = await k.app.GetVivizev();
    out.summary = board.summary;
    out.inColumn = document.querySelectorAll('[data-column="interview"] [data-card]').length;
    await shot("interview-counted");
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// Seeds a data folder with one application already sent, lets the program walk over it, then
// checks the JSON the page left. It needs an X11 or a Wayland display and is skipped only when
// neither is set.
TEST(ScreensWindow, ASignOutPausesOnlyAnAutoModeThatWasOnAndALoggedInterviewIsCounted) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-screens");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  // The folder's ending has to match KESTROVA_LOCAL_PROFILE=screens below, and its parent
  // XDG_CONFIG_HOME, or the program would not find what is stored here.
  std::string data = config + "/zenta-vori-profiles/profile-screens";
  // An application the user recorded yesterday, on the tracker.
  const jobs::Job p = windowtest::FixturePosting(9, "ops-3", "Platform Engineer", "/ops-3");
  ASSERT_TRUE(windowtest::StoreScoredJobs(data, {p}, "Platform work you know"));
  {
    // The store is written and closed within this block, before the program starts on the same
    // folder; a failed Close ends the test.
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    // It starts as applied, so the card's later arrival in the interview column is a real move,
    // and it is the one sending in "1 enviada".
    store::Application a{.JobID = p.ID, .Company = p.Company, .Title = p.Title, .URL = p.URL,
                         .AppliedAt = base::Now().UTC().Add(-24 * base::Hour),
                         .Status = std::string(store::AppApplied), .Method = std::string(store::MethodManual)};
    // Copied rather than read from the clock again, so both times are the same instant.
    a.UpdatedAt = a.AppliedAt;
    ASSERT_TRUE(store::SaveApplication(**st, a));
    ASSERT_TRUE(store::SaveSource(**st, "user", profile::Profile{.Basics = {.Name = "Ana Souza"}}));
    ASSERT_TRUE((*st)->Close());
  }

  // Only the posting's id is filled in here; the script's other two placeholders go to RunWalk as
  // they are. The pt_BR locale is what makes the exact Portuguese texts below hold.
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), windowtest::ReplaceAll(kScript, "__JOB__", p.ID),
      {"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=screens", "KESTROVA_API_URL=http://127.0.0.1:9",
       "KESTROVA_API_TOKEN=test-key", "LC_ALL=pt_BR.UTF-8", "LANG=pt_BR.UTF-8",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  // Stops here on a script error, because later keys may then be absent and operator[] on a const
  // Json must not be given a missing key.
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  // Never switched on: nothing paused, the consent forgotten all the same.
  EXPECT_EQ(seen["neverOn"], Json({{"paused", false}, {"authorized", false}}));
  // Switched on: paused, and Resume says where the consent is given.
  EXPECT_EQ(seen["on"], Json({{"paused", true}, {"reason", "signed_out"}}));
  EXPECT_EQ(seen["pauseLine"], "Pausado: você saiu da conta");
  // The sign-out dropped the consent, so Resume is refused even though the mode is still auto.
  EXPECT_EQ(seen["refusal"],
            "O modo automático precisa da sua autorização para a conta conectada antes de voltar: leia a "
            "autorização em Perfil → Automação e clique em “Concordo”.");

  // The logged interview moved the card, and the header counts it as the
  // board shows it.
  EXPECT_EQ(seen["weekBefore"], "Nesta semana: 1 enviada, 0 respostas, 0 entrevistas");
  EXPECT_EQ(seen["column"], "interview");
  // Only the interview count changes, from 0 to 1 and so to the singular; the sending still counts
  // after the card has left its first column.
  EXPECT_EQ(seen["weekAfter"], "Nesta semana: 1 enviada, 0 respostas, 1 entrevista");
  // The default of -1 makes a missing count fail.
  EXPECT_EQ(seen["summary"].value("interviewsWeek", -1), 1);
  EXPECT_EQ(seen["inColumn"], 1);
}

}  // namespace
}  // namespace kestrova::app
