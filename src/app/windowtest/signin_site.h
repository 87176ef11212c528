#pragma once
// A job site that stops the applier at its sign-in form, and the browser of
// the sign-in walks: the driven browser reaches the fixture site's name
// only, a plain sign-in window reaches nothing at all (every name resolves
// nowhere, its proxy is a closed loopback port) and each start of one is
// written down, so a walk can tell that a sign-in window was opened.
#include <filesystem>
#include <string>

#include "app/applier/applier_testing.h"
#include "base/errors.h"
#include "base/files.h"

namespace kestrova::app::windowtest {

inline constexpr const char* kSiteSignIn =
    "<!doctype html><html><head><title>Sign in</title></head><body><h1>Welcome back</h1>"
    "<form method=\"POST\" action=\"/session\">"
    "<label for=\"em\">Email</label><input id=\"em\" name=\"email\" type=\"email\">"
    "<label for=\"pw\">Password</label><input id=\"pw\" name=\"password\" type=\"password\">"
    "<button type=\"submit\">Sign in</button></form></body></html>";

// The browser the program starts, as KESTROVA_CHROME, in dir: a driven
// browser (it has a DevTools switch) as the applier's tests run it; a plain
// sign-in window written to the "plain" file beside the script, on the test
// browsers' password store too (network_testing.h). With
// closedByHandAfter, each plain window is closed that many seconds after
// its start the way a user's Ctrl+W on its last tab ends it: the browser
// exits cleanly on its own.
inline base::Result<std::string> SignInChromium(const base::TempDir& dir, const std::string& chromium,
                                                int closedByHandAfter = 0) {
  std::string wrapper = dir.Join("chromium");
  std::string plain = dir.Join("plain");
  // After the exec below, this shell's process is the browser's.
  std::string byHand = closedByHandAfter > 0
                           ? "(sleep " + std::to_string(closedByHandAfter) + "; kill -TERM $$) &\n"
                           : std::string();
  std::string script = "#!/bin/sh\n"
                       "case \"$*\" in *--remote-debugging*) ;; *)\n"
                       "echo started >> '" + plain + "'\n" + byHand +
                       // Chromium refuses its sandbox to root (a test container).
                       "nosandbox=; [ \"$(id -u)\" = 0 ] && nosandbox=--no-sandbox\n"
                       "exec " + chromium +
                       " $nosandbox --host-resolver-rules='MAP * ~NOTFOUND' --proxy-server=127.0.0.1:9"
                       " --disable-background-networking --disable-component-update --disable-sync \"$@\""
                       " --password-store=" + std::string(cdp::testing::kTestPasswordStore) +
                       " 2>> '" + plain + ".log' ;;\nesac\n" +
                       cdp::testing::TestFeaturesExec(chromium, "--host-resolver-rules='MAP jobs.test 127.0.0.1, MAP * ~NOTFOUND'");
  TRY(base::WriteFileAtomic(wrapper, script));
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  return wrapper;
}

// How many plain sign-in windows the browser of dir started.
inline int PlainStarts(const base::TempDir& dir) {
  base::Result<std::string> text = base::ReadFile(dir.Join("plain"));
  if (!text) return 0;
  int n = 0;
  for (char c : *text) n += c == '\n';
  return n;
}

}  // namespace kestrova::app::windowtest
