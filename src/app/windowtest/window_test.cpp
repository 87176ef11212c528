// The real program under a display: the kestrova binary is started on a
// temporary configuration folder holding one stored job; its diagnostics
// probe calls bindings from the page, waits for the event a skip causes and
// writes what it saw.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/windowtest/program.h"
#include "base/files.h"
#include "base/text.h"
#include "base/time.h"
#include "base/url.h"
#include "crash/store.h"
#include "crashreport/report.h"
#include "platform/testserver/server.h"
#include "store/job_test_support.h"
#include "store/store.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

int RunProgram(const std::vector<std::string>& extra_env, int limit_s) {
  return windowtest::RunProgram(KESTROVA_BINARY, extra_env, limit_s);
}

TEST(ProgramWindow, PageCallsBindingsAndReceivesTheirEvent) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-window");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-work";
  {
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    jobs::Job j = store::testing::Posting("job-1", "Platform Engineer");
    // A fresh posting: the tracker's daily check of postings older than a
    // week has nothing to ask its board about.
    j.PostedAt = base::Now().UTC();
    ASSERT_TRUE(store::UpsertJobs(**st, std::span(&j, 1), store::testing::kT0));
    ASSERT_TRUE((*st)->Close());
  }
  std::string probe = tmp->Join("probe.txt");
  int rc = RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=work",
                       "KESTROVA_WINDOW_PROBE=" + probe, "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                      120);
  ASSERT_EQ(rc, 0);
  base::Result<std::string> out = base::ReadFile(probe);
  ASSERT_TRUE(out);
  std::string first = out->substr(0, out->find('\n'));
  nlohmann::json seen = nlohmann::json::parse(nlohmann::json::parse(first).get<std::string>());
  EXPECT_EQ(seen.value("error", ""), "");
  EXPECT_EQ(seen["total"], 1);
  EXPECT_EQ(seen["ids"], nlohmann::json::array({"job-1"}));
  EXPECT_EQ(seen["event"], nlohmann::json::object());
  EXPECT_EQ(seen["skipped"], 1);
  EXPECT_EQ(seen["openPath"], "can only open files the app created");
  EXPECT_NE(out->find("snapshot ok"), std::string::npos);
  EXPECT_TRUE(fs::exists(probe + ".png"));

  // An invalid profile name ends the program before any window.
  EXPECT_EQ(RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=-work"}, 30), 1);
  EXPECT_EQ(RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=" + std::string(41, 'a')}, 30), 1);
  EXPECT_FALSE(fs::exists(config + "/zenta-vori-profiles/profile-" + std::string(41, 'a')));
}

// A page script for the diagnostics probe: Settings → App, where the page
// asks about the waiting crash report; "send this time" sends it and the
// choice goes back to asking.
constexpr const char* kCrashAskScript = R"js((() => {
  __HELPERS__
  (async () => {
    out.before = await k.app.GetCrashState();
    out.step = "settings";
    const rail = await until(() => document.querySelector('.rail-item[data-target="settings"]'), 30000);
    if (!rail) throw new Error("no settings in the rail");
    rail.click();
    const tab = await until(() => document.querySelector('[role="tab"][data-tab="app"]'), 10000);
    if (!tab) throw new Error("no app tab");
    tab.click();
    out.step = "ask";
    const send = await until(() => document.querySelector('.crash-ask [data-action="crash-send-once"]'), 15000);
    if (!send) throw new Error("the page did not ask: " + (document.querySelector("fieldset.crash")?.textContent ?? "no crash part"));
    out.asked = document.querySelector(".crash-ask").textContent;
    send.click();
    out.step = "sent";
    const done = await until(() => document.querySelector('fieldset.crash[data-pending="0"][data-upload="ask"]'), 60000);
    if (!done) throw new Error("not sent: " + document.querySelector("fieldset.crash")?.textContent);
    out.askedAfter = document.querySelector(".crash-ask") !== null;
    out.after = await k.app.GetCrashState();
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// A crash record kept by an earlier run while the user's choice is "ask":
// the page asks about it, and sending it once uploads it to the backend the
// program uses (loopback here) and leaves the choice at "ask".
TEST(ProgramWindow, AWaitingCrashReportIsAskedAboutAndSentOnce) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto backend = testserver::Server::Start();
  ASSERT_TRUE(backend) << backend.error().Message();
  (*backend)->Reply("POST", "/v1/crash", testserver::Reply::JSON(200, "{}"));
  auto tmp = base::TempDir::Make("app-window-crash");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  std::string data = config + "/zenta-vori-profiles/profile-crash";
  {
    // Someone past the first-run setup, so the page opens on its screens.
    auto st = store::Store::Open(data);
    ASSERT_TRUE(st) << st.error().Message();
    for (std::string_view key : {"onboarding.step", "onboarding.furthestStep"}) ASSERT_TRUE((*st)->Set(key, "done"));
    ASSERT_TRUE((*st)->Set("onboarding.completed", "true"));
    ASSERT_TRUE((*st)->Close());
  }
  ASSERT_TRUE(base::WriteFileAtomic(data + "/prefs.json", R"({"crashUpload":"ask"})"));
  crash::Store records(data + "/crashes");
  crash::Record r;
  r.ID = crash::newID(base::Now());
  r.Report = {.InstallID = "install-0001", .Version = "1.3.4", .OS = "linux", .Arch = "amd64",
              .Kind = "panic", .Context = "binding", .Message = "index out of range",
              .Stack = "app.ListJobs\n", .Logs = {}, .OccurredAt = base::Now().UTC(),
              .Fingerprint = std::string(64, 'a')};
  ASSERT_TRUE(records.Save(r));

  std::string probe = tmp->Join("probe.txt");
  std::string script = tmp->Join("walk.js");
  std::string text = kCrashAskScript;
  text.replace(text.find("__HELPERS__"), std::string_view("__HELPERS__").size(), windowtest::kPageHelpers);
  ASSERT_TRUE(base::WriteFileAtomic(script, text));
  int rc = RunProgram({"XDG_CONFIG_HOME=" + config, "KESTROVA_LOCAL_PROFILE=crash",
                       "KESTROVA_API_URL=" + (*backend)->URL(), "KESTROVA_WINDOW_PROBE=" + probe,
                       "KESTROVA_WINDOW_PROBE_SCRIPT=" + script, "DBUS_SESSION_BUS_ADDRESS=disabled:"},
                      180);
  ASSERT_EQ(rc, 0);
  base::Result<std::string> out = base::ReadFile(probe);
  ASSERT_TRUE(out);
  std::string first = out->substr(0, out->find('\n'));
  ASSERT_NE(first, "null") << *out;
  nlohmann::json seen = nlohmann::json::parse(nlohmann::json::parse(first).get<std::string>());
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  EXPECT_EQ(seen["before"]["askNow"], true);
  EXPECT_EQ(seen["before"]["pending"], 1);
  EXPECT_NE(seen.value("asked", "").find("saved a report"), std::string::npos);
  EXPECT_EQ(seen["after"]["pending"], 0);
  EXPECT_EQ(seen["after"]["count"], 1);
  EXPECT_EQ(seen["after"]["upload"], "ask");
  EXPECT_EQ(seen["after"]["lastError"], "");
  EXPECT_EQ(seen["askedAfter"], false);

  // The one report reached the backend once, and is kept marked sent.
  EXPECT_EQ((*backend)->Count("POST", "/v1/crash"), 1);
  base::Result<std::vector<crash::Record>> kept = records.List();
  ASSERT_TRUE(kept);
  ASSERT_EQ(kept->size(), 1u);
  EXPECT_TRUE(kept->front().Uploaded);
  base::Result<std::string> prefs = base::ReadFile(data + "/prefs.json");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(nlohmann::json::parse(*prefs).value("crashUpload", ""), "ask");
}

// The lines of a file, without empty ones.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  base::Result<std::string> text = base::ReadFile(path);
  if (!text) return out;
  size_t at = 0;
  while (at < text->size()) {
    size_t end = text->find('\n', at);
    if (end == std::string::npos) end = text->size();
    if (end > at) out.push_back(text->substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The LD_PRELOAD each of WebKit's processes that the program started was
// started with, by the process's name; "(none)" where it had none.
std::map<std::string, std::string> webKitPreloads(pid_t program) {
  std::map<std::string, std::string> out;
  for (auto [pid, parent] : windowtest::ProcessParents()) {
    if (parent != program) continue;
    std::string dir = "/proc/" + std::to_string(pid);
    base::Result<std::string> comm = base::ReadFile(dir + "/comm");
    base::Result<std::string> environ = base::ReadFile(dir + "/environ");
    if (!comm || !environ || !comm->starts_with("WebKit")) continue;
    std::string value = "(none)";
    for (const std::string& var : base::Split(*environ, std::string_view("\0", 1))) {
      if (var.starts_with("LD_PRELOAD=")) value = var.substr(11);
    }
    out[base::TrimSpace(*comm)] = value;
  }
  return out;
}

// Asked to stop by a signal (a session ending, Ctrl-C), the program shuts
// down as a closed window does. Its web view keeps what it writes as
// private as the rest of the data folder, and narrows what an earlier run
// left wider. WebKit's network and web processes start with the loader
// variables the program was given: with none, none.
TEST(ProgramWindow, StopSignalsShutDownInOrder) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    auto tmp = base::TempDir::Make("app-signal");
    ASSERT_TRUE(tmp);
    std::string config = tmp->Join("config");
    std::string data = config + "/zenta-vori";
    std::string webview = data + "/webview";
    fs::create_directories(webview + "/earlier");
    ASSERT_TRUE(base::WriteFileAtomic(webview + "/earlier/state", "x", 0644));
    fs::permissions(webview, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(webview + "/earlier/state", fs::perms::owner_read | fs::perms::owner_write |
                                                    fs::perms::group_read | fs::perms::others_read);
    std::string log = tmp->Join("stderr.txt");
    pid_t pid = windowtest::StartProgram(
        KESTROVA_BINARY, {"XDG_CONFIG_HOME=" + config, "DBUS_SESSION_BUS_ADDRESS=disabled:"}, log);
    ASSERT_GT(pid, 0);
    // Running once the store is open and the web view has made its folders.
    auto up = [&] {
      size_t n = 0;
      std::error_code ec;
      for (fs::recursive_directory_iterator it(webview, ec), end; !ec && it != end; it.increment(ec)) ++n;
      return fs::exists(data + "/" + std::string(store::kDatabaseFile)) && n > 2;
    };
    for (int i = 0; i < 600 && !up(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(up()) << "the program did not open its store and web view within 60 s";
    // The window is up once WebKit's network and web processes run (the web
    // one loads the page): the signal then stops a program in its work.
    auto webkit = [&] {
      std::map<std::string, std::string> p = webKitPreloads(pid);
      return p.contains("WebKitNetworkPr") && p.contains("WebKitWebProces");
    };
    for (int i = 0; i < 600 && !webkit(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (sig == SIGTERM && std::getenv("LD_PRELOAD") == nullptr) {
      std::map<std::string, std::string> preloads = webKitPreloads(pid);
      // The kernel keeps the first 15 bytes of a process's name.
      EXPECT_TRUE(preloads.contains("WebKitNetworkPr") && preloads.contains("WebKitWebProces"))
          << ::testing::PrintToString(preloads);
      for (const auto& [name, value] : preloads) EXPECT_EQ(value, "(none)") << name;
    }
    ASSERT_EQ(kill(pid, sig), 0);
    EXPECT_EQ(windowtest::WaitProgram(pid, 90), 0);
    std::vector<std::string> lines = Lines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().ends_with("shut down cleanly")) << lines.back();
    std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.ends_with(name + ": closing the window");
    }));

    size_t seen = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(webview)) {
      fs::file_status st = e.symlink_status();
      auto mode = st.permissions() & fs::perms::all;
      if (fs::is_directory(st)) {
        EXPECT_EQ(mode, fs::perms::owner_all) << e.path();
      } else if (fs::is_regular_file(st)) {
        EXPECT_EQ(mode, fs::perms::owner_read | fs::perms::owner_write) << e.path();
      }
      ++seen;
    }
    EXPECT_GT(seen, 2u);
    EXPECT_EQ(fs::status(webview).permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

// A bilingual answer of the program, as it reads in the language it speaks
// now: the error of copying a sign-in address when none waits.
constexpr const char* kProgramSays = R"js(
  const programSays = async () => {
    for (let i = 0; ; i++) {
      try { await k.app.CopySignInAddress(); return "no error"; } catch (e) {
        const t = String(e);
        if (i > 300 || !/starting|iniciando/.test(t)) return t;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  };)js";

constexpr const char* kLanguageScript = R"js((() => {
  __HELPERS__
  __SAYS__
  const lang = () => document.documentElement.lang;
  const choice = () => document.querySelector('select[name="language"]');
  const choose = async (l) => {
    const sel = choice();
    Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, "value").set.call(sel, l);
    sel.dispatchEvent(new Event("change", { bubbles: true }));
    await until(() => lang() === l, 10000);
  };
  const seen = async () => ({ page: lang(), saved: await k.app.GetLanguage(), program: await programSays(),
                              choice: choice()?.value || "" });
  (async () => {
    if (!(await until(choice, 30000))) throw new Error("no language choice on the first screen");
    // The page draws before the program's answer arrives; then it settles.
    await until(() => lang() !== "en", 10000);
    out.start = await seen();
    await shot("start");
    await choose("en");
    out.english = await seen();
    await choose("pt-BR");
    out.portuguese = await seen();
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The window and the program speak one language. With none saved, both
// take the environment's (Portuguese here) from the first screen; each
// choice in the page turns both at once and is saved.
TEST(ProgramWindow, PageAndProgramSpeakOneLanguage) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-language");
  ASSERT_TRUE(tmp);
  std::string config = tmp->Join("config");
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), windowtest::ReplaceAll(kLanguageScript, "__SAYS__", kProgramSays),
      {"XDG_CONFIG_HOME=" + config, "LC_ALL=pt_BR.UTF-8", "LANG=pt_BR.UTF-8",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  ASSERT_TRUE(walk) << walk.error().Message();
  const nlohmann::json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "");
  const std::string pt = "nenhum login está esperando um endereço ser aberto";
  const std::string en = "no sign-in is waiting for an address to be opened";
  EXPECT_EQ(seen["start"], nlohmann::json({{"page", "pt-BR"}, {"saved", ""}, {"program", pt}, {"choice", "pt-BR"}}));
  EXPECT_EQ(seen["english"], nlohmann::json({{"page", "en"}, {"saved", "en"}, {"program", en}, {"choice", "en"}}));
  EXPECT_EQ(seen["portuguese"],
            nlohmann::json({{"page", "pt-BR"}, {"saved", "pt-BR"}, {"program", pt}, {"choice", "pt-BR"}}));
  base::Result<std::string> prefs = base::ReadFile(config + "/zenta-vori/prefs.json");
  ASSERT_TRUE(prefs);
  EXPECT_EQ(nlohmann::json::parse(*prefs).value("language", ""), "pt-BR");
}

constexpr const char* kNoBrowserScript = R"js((() => {
  __HELPERS__
  const click = async (sel, ms = 20000) => {
    const e = await until(() => document.querySelector(sel), ms);
    if (!e) throw new Error("no " + sel + " at step " + out.step + ": " + (document.querySelector("main")?.textContent?.slice(0, 300) || "?"));
    e.click();
  };
  const needs = '[data-needs="resume"]';
  (async () => {
    out.step = "setup";
    await click('[data-action="skip-linkedin"]');
    out.step = "sign-in";
    await click(`${needs} [data-action="sign-in"]`);
    const input = await until(() => document.querySelector(`${needs} [data-sign-in-address] input`), 20000);
    if (!input) throw new Error("no sign-in address: " + (document.querySelector(needs)?.textContent || ""));
    out.address = input.value;
    out.box = document.querySelector("[data-sign-in-address] p")?.textContent || "";
    await shot("no-browser");
    // Still waiting a while later, its callback listening (the test asks it
    // meanwhile).
    await new Promise((r) => setTimeout(r, 1500));
    const a = await k.app.GetAccount();
    out.account = { signingIn: a.signingIn, signInUrl: a.signInUrl };
    out.waiting = !!document.querySelector(`${needs} [data-action="cancel-sign-in"]`);
    out.copy = await k.app.CopySignInAddress().then(() => "copied", (e) => String(e));
    out.text = document.body.textContent;
    out.step = "cancel";
    await click(`${needs} [data-action="cancel-sign-in"]`);
    out.cancelled = (await until(() => document.querySelector(`${needs} .inline-error`), 10000))?.textContent || "";
    out.after = { shown: !!document.querySelector("[data-sign-in-address]"), signInUrl: (await k.app.GetAccount()).signInUrl || "" };
    out.step = "done";
    window.__probe = JSON.stringify(out);
  })().catch((e) => { out.error = String(e); window.__probe = JSON.stringify(out); });
  return true;
})())js";

// The status line a loopback address answers a GET with, or what failed.
std::string statusLineOf(const std::string& address) {
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u) return u.error().Message();
  const size_t colon = u->Host.rfind(':');
  if (u->Scheme != "http" || colon == std::string::npos || u->Host.substr(0, colon) != "127.0.0.1") {
    return "not a loopback address: " + address;
  }
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(std::stoi(u->Host.substr(colon + 1))));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "socket failed";
  timeval limit{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer = "no answer";
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    answer = "connect failed";
  } else {
    const std::string request = "GET " + u->EscapedPath() + (u->RawQuery.empty() ? "" : "?" + u->RawQuery) +
                                " HTTP/1.1\r\nHost: " + u->Host + "\r\nConnection: close\r\n\r\n";
    char buf[256];
    ssize_t n = 0;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
        (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
      answer = std::string(buf, static_cast<size_t>(n));
      answer = answer.substr(0, answer.find("\r\n"));
    }
  }
  ::close(fd);
  return answer;
}

// "Sign in with your browser" on a desktop where no browser opens: the
// page shows the sign-in address to open by hand, the program keeps its
// callback waiting, and the opener's failure never reaches the page. The
// callback is asked from here, as a browser would, while the page shows
// the address: the page's own policy lets it reach no loopback service.
TEST(ProgramWindow, SignInWithoutABrowserShowsTheAddressAndKeepsWaiting) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) {
    GTEST_SKIP() << "no display";
  }
  auto tmp = base::TempDir::Make("app-no-browser");
  ASSERT_TRUE(tmp);
  const std::string backend = "http://127.0.0.1:9";
  // An opener that notes the address and fails, as a desktop without a
  // browser does.
  const std::string opened = tmp->Join("opened");
  const std::string opener = tmp->Join("no-browser");
  ASSERT_TRUE(base::WriteFileAtomic(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + opened + "'\nexit 1\n", 0755));
  std::string callback = "not asked";
  std::thread asker([&] {
    const std::string shown = tmp->Join("walk/probe.txt.no-browser.png");
    for (int i = 0; i < 1200 && !(fs::exists(opened) && fs::exists(shown)); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    base::Result<std::string> address = base::ReadFile(opened);
    if (!address) return;
    base::Result<base::url::URL> u = base::url::Parse(base::TrimSpace(*address));
    if (!u) return;
    base::Result<base::url::Values> q = base::url::ParseQuery(u->RawQuery);
    if (q) callback = statusLineOf(q->Get("redirect_uri") + "?state=stale");
  });
  base::Result<windowtest::Walk> walk = windowtest::RunWalk(
      KESTROVA_BINARY, tmp->Join("walk"), kNoBrowserScript,
      {"XDG_CONFIG_HOME=" + tmp->Join("config"), "KESTROVA_API_URL=" + backend,
       "KESTROVA_PROBE_OPENER=" + opener, "LC_ALL=en_US.UTF-8", "LANG=en_US.UTF-8",
       "DBUS_SESSION_BUS_ADDRESS=disabled:"});
  asker.join();
  ASSERT_TRUE(walk) << walk.error().Message();
  const nlohmann::json& seen = walk->seen;
  SCOPED_TRACE(seen.dump(2));
  ASSERT_EQ(seen.value("error", ""), "") << "at step " << seen.value("step", "");
  const std::string address = seen.value("address", "");
  EXPECT_TRUE(address.starts_with(backend + "/auth/desktop?")) << address;
  EXPECT_NE(address.find("redirect_uri=http%3A%2F%2F127.0.0.1%3A"), std::string::npos) << address;
  EXPECT_TRUE(seen.value("box", "").starts_with("No browser could be opened.")) << seen["box"];
  EXPECT_EQ(seen["account"], nlohmann::json({{"signingIn", true}, {"signInUrl", address}}));
  EXPECT_EQ(seen["waiting"], true);
  EXPECT_TRUE(callback.starts_with("HTTP/1.1 ")) << callback;
  EXPECT_EQ(seen["copy"], "copied");
  std::string text = seen.value("text", "");
  EXPECT_EQ(text.find("open the browser"), std::string::npos);
  EXPECT_EQ(text.find(opener), std::string::npos);
  EXPECT_EQ(seen["cancelled"], "sign-in cancelled");
  EXPECT_EQ(seen["after"], nlohmann::json({{"shown", false}, {"signInUrl", ""}}));
}

// scripts/run checks a --profile name before it builds anything or puts
// the name into a path, and its message names the option the user typed.
TEST(RunScript, RefusesBadProfileNamesBeforeAnyUse) {
  auto tmp = base::TempDir::Make("run-script");
  ASSERT_TRUE(tmp);
  const std::vector<std::string> names = {"../x", "", "Work", "-work", std::string(41, 'a'),
                                          "a/b", "x y", "caf\xc3\xa9"};
  for (const std::string& name : names) {
    for (std::string_view extra : {"", " --install-desktop-entry"}) {
      SCOPED_TRACE(name + std::string(extra));
      ::setenv("KESTROVA_RUN_TEST_NAME", name.c_str(), 1);
      std::string cmd = "cd '" KESTROVA_SOURCE_DIR "' && HOME='" + tmp->path() + "' XDG_DATA_HOME='" +
                        tmp->Join("share") + "' KESTROVA_BUILD_DIR='" + tmp->Join("build") +
                        "' bash scripts/run" + std::string(extra) +
                        " --profile \"$KESTROVA_RUN_TEST_NAME\" 2>&1 </dev/null";
      FILE* p = ::popen(cmd.c_str(), "r");
      ASSERT_NE(p, nullptr);
      std::string out;
      char buf[512];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      int status = ::pclose(p);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << out;
      EXPECT_NE(out.find("run: --profile must be 1 to 40 lowercase letters"), std::string::npos) << out;
      EXPECT_EQ(out.find("KESTROVA_LOCAL_PROFILE"), std::string::npos) << out;
      EXPECT_FALSE(fs::exists(tmp->Join("share"))) << out;
      EXPECT_FALSE(fs::exists(tmp->Join("build"))) << out;
    }
  }
  ::unsetenv("KESTROVA_RUN_TEST_NAME");
}

}  // namespace
}  // namespace kestrova::app
