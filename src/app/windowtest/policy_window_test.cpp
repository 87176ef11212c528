// The page's content security policy in the real program under a display.
// Text from outside (a posting, a LinkedIn text, an answer, a file name)
// that ever reached the page as markup must stay inert: a planted inline
// script, an inline handler, eval and the Function constructor do not run,
// and nothing is fetched from another origin (a loopback server here, which
// counts the requests that reach it: none). The page's own scripts, style,
// pictures and sounds still load, and its bindings answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "platform/testserver/server.h"

namespace kestrova::app {
namespace {

using Json = nlohmann::json;

// Runs the real program once with a page script and judges the JSON record it leaves behind. The
// script first uses what the page may load, then plants markup and loads that its policy must
// refuse, and notes each outcome in out while a listener gathers the violation reports. It returns
// at once; its async part ends by setting window.__probe, also when something threw, and that text
// comes back through RunWalk as walk->seen. __FOREIGN__ is filled in by the test, while RunWalk
// fills in __HELPERS__ and __WALK__.
constexpr const char* kPolicyScript = R"js((() => {
  __HELPERS__
  __WALK__
  const picture = (src) => new Promise((res) => {
    const img = new Image();
    img.onload = () => res("loaded");
    img.onerror = () => res("refused");
    img.src = src;
  });
  const violations = [];
  document.addEventListener("securitypolicyviolation", (e) => violations.push(e.effectiveDirective));
  (async () => {
    out.step = "own";
    // The page's own files: the bundle drew the page, the start script set
    // the theme, the style sheet styles it.
    await until(() => document.getElementById("root")?.childElementCount > 0, 20000);
    out.drawn = document.getElementById("root").childElementCount > 0;
    out.theme = document.documentElement.dataset.theme || "";
    out.styled = getComputedStyle(document.body).margin;
    out.policy = document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content || "";
    out.state = typeof (await started(() => k.app.GetState()));
    out.ownSound = await fetch("./sounds/ping.mp3").then((r) => r.status, (e) => "refused: " + e);
    out.ownPicture = await picture("./icon.svg");
    out.dataPicture = await picture("data:image/gif;base64,R0lGODlhAQABAAAAACw=");
    const blob = await (await fetch("./icon.svg")).blob();
    out.blobPicture = await picture(URL.createObjectURL(blob));

    out.step = "planted";
    window.__planted = [];
    const inline = document.createElement("script");
    inline.textContent = "window.__planted.push('inline script')";
    document.body.appendChild(inline);
    const posting = document.createElement("div");
    posting.innerHTML = '<img src="./no-such-file.png" onerror="window.__planted.push(\'handler\')">' +
                        '<a id="planted-link" href="javascript:window.__planted.push(\'link\')">x</a>';
    document.body.appendChild(posting);
    document.getElementById("planted-link").click();
    try { eval("window.__planted.push('eval')"); } catch (e) { out.eval = e.name; }
    try { new Function("window.__planted.push('function')")(); } catch (e) { out.function = e.name; }

    out.step = "foreign";
    out.foreignPicture = await picture("__FOREIGN__/picture.png");
    out.foreignFetch = await fetch("__FOREIGN__/data").then(() => "answered", () => "refused");
    // The live view's socket may use any loopback port, but only its path.
    out.foreignSocket = await new Promise((res) => {
      try {
        const ws = new WebSocket("__FOREIGN__/elsewhere".replace("http:", "ws:"));
        ws.onopen = () => res("open");
        ws.onerror = () => res("refused");
      } catch (e) { res("refused"); }
    });
    const script = document.createElement("script");
    script.src = "__FOREIGN__/script.js";
    document.head.appendChild(script);
    const sheet = document.createElement("link");
    sheet.rel = "stylesheet";
    sheet.href = "__FOREIGN__/style.css";
    document.head.appendChild(sheet);
    const frame = document.createElement("iframe");
    frame.src = "__FOREIGN__/frame.html";
    document.body.appendChild(frame);
    const media = new Audio("__FOREIGN__/sound.mp3");
    media.play().catch(() => {});
    // Each planted load is refused with a report of its own: wait for those
    // (a load let through would run or show instead, which the test sees).
    const planted = ["script-src-elem", "style-src-elem", "frame-src", "media-src"];
    await until(() => planted.every((d) => violations.includes(d)), 20000);
    out.planted = window.__planted;
    out.violations = [...new Set(violations)].sort();
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

TEST(ProgramWindow, PlantedScriptsDoNotRunAndNoForeignOriginIsReached) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-policy");
  ASSERT_TRUE(tmp);
  // Started before the walk because the script needs its URL. The reply set below pushes to
  // window.__planted, so a foreign script that was let through would show in "planted" and not
  // only in the request log.
  auto foreign = testserver::Server::Start();
  ASSERT_TRUE(foreign) << foreign.error().Message();
  (*foreign)->Reply("*", "/*", testserver::Reply::Text(200, "window.__planted.push('foreign script')"));

  // The entries given here win over the caller's of the same name, and the caller's KESTROVA_
  // entries are dropped, so the run does not depend on the developer's own profile or language.
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"),
      windowtest::ReplaceAll(kPolicyScript, "__FOREIGN__", (*foreign)->URL()),
      {"XDG_CONFIG_HOME=" + tmp->Join("config"), "KESTROVA_LOCAL_PROFILE=policy",
       "KESTROVA_API_URL=http://127.0.0.1:9", "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  // Fails when the program ended with a status other than 0, ran past RunWalk's limit or left the
  // probe at null. A script that threw still fills the probe, so it passes here and is caught by
  // the "error" check below.
  ASSERT_TRUE(walk) << walk.error().Message();
  const Json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  // Must stop the test: a script that threw leaves the later keys unset, and reading a missing key
  // from a const Json is undefined. "step" tells how far it came, for instance "planted".
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["step"], "done");

  // The page's own files load and its bindings answer.
  EXPECT_EQ(seen["drawn"], true);
  EXPECT_TRUE(seen["theme"] == "light" || seen["theme"] == "dark") << seen["theme"];
  // Browsers give an unstyled body a margin of 8px, so 0px shows that a style sheet was applied.
  EXPECT_EQ(seen["styled"], "0px");
  EXPECT_EQ(seen["state"], "object");
  // A number when the fetch was answered; a refused one leaves a text starting with "refused: ",
  // which then shows in the failure.
  EXPECT_EQ(seen["ownSound"], 200);
  EXPECT_EQ(seen["ownPicture"], "loaded");
  // 'self' covers neither data: nor blob: addresses, so these two pictures load only while the
  // policy names both schemes for images.
  EXPECT_EQ(seen["dataPicture"], "loaded");
  EXPECT_EQ(seen["blobPicture"], "loaded");
  EXPECT_NE(seen["policy"].get<std::string>().find("script-src 'self'"), std::string::npos);

  // Nothing planted ran, nothing foreign loaded, and not one request
  // reached the other origin.
  EXPECT_EQ(seen["planted"], Json::array());
  // The script notes the name of what it caught; EvalError is what a browser throws when the
  // policy forbids making code from text, for eval and Function alike.
  EXPECT_EQ(seen["eval"], "EvalError");
  EXPECT_EQ(seen["function"], "EvalError");
  // The server's text would not decode as a picture either, so "refused" alone does not prove the
  // policy acted; the img-src report and the empty log below do.
  EXPECT_EQ(seen["foreignPicture"], "refused");
  EXPECT_EQ(seen["foreignFetch"], "refused");
  EXPECT_EQ(seen["foreignSocket"], "refused");
  // Each directive appears once however often it was reported: the fetch and the socket share
  // connect-src. The script's wait for reports gives up quietly after 20 seconds, so a missing one
  // surfaces here by name.
  const Json& violated = seen["violations"];
  for (const char* directive : {"connect-src", "frame-src", "img-src", "media-src", "script-src-elem",
                                "style-src-elem"}) {
    EXPECT_TRUE(std::find(violated.begin(), violated.end(), directive) != violated.end()) << directive;
  }
  // Read after the program has ended, so requests made late in the walk count too.
  for (const testserver::Request& r : (*foreign)->Log()) ADD_FAILURE() << "reached: " << r.method << " " << r.target;
}

}  // namespace
}  // namespace kestrova::app
