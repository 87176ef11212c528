#pragma once
// Test support: the feature that runs a test browser's network stack inside
// the browser process. Started as a process of its own it holds back a new
// browser's first request or cookie read by a second or more, which every
// launch of a test pays; no test looks at where the network stack runs.
// And the features that load the address bar's suggestion popups as pages
// of their own in every window a test browser opens: nobody ever types
// into that address bar, and the popups cost a page process and its pages
// at each launch (a headless start with them took 3.5 CPU-s within its
// first seconds, 1.4 without). And no start window: a test opens every tab
// it uses, while the empty tab a browser opens at its start costs a page
// process of its own (a launch that opened one tab took 1.45 CPU-s with the
// start window, 0.95 without).
//
// And the plain store for the key of a test browser's cookies and saved
// passwords, never the desktop keyring. Inside the suite's private D-Bus
// session a browser would ask that session's keyring daemon, which prompts
// on the display when it has no unlocked collection, and nobody answers: the
// browser's first page load then waits until its test gives up, or not, as
// the keyring tests that ran before left that keyring. The tests keep no
// secrets in a browser; every browser a test starts, itself or through the
// program, takes the store from here.
#include <optional>
#include <string>
#include <string_view>

#include "platform/cdp/launcher.h"

namespace kestrova::cdp::testing {

inline constexpr std::string_view kNetworkInProcessFeature = "NetworkServiceInProcess2";

// The "password-store" switch's value of every test browser.
inline constexpr std::string_view kTestPasswordStore = "basic";

// The plain password store alone, for a test of the program's own launch
// switches that otherwise starts the browser as the program does.
inline void UseTestPasswordStore(Launcher& l) { l.Set("password-store", std::string(kTestPasswordStore)); }

// Gives a test browser all of them: the network stack in process, no
// address-bar popups, beside whatever features `l` already turns on or off
// (the browser reads only the last of repeated switches, so they are
// joined), no start window, and the plain password store.
inline void UseTestFeatures(Launcher& l) {
  auto add = [&l](const std::string& name, std::string_view features) {
    std::optional<std::string> had = l.Get(name);
    if (had && had->find(features) != std::string::npos) return;
    l.Set(name, had && !had->empty() ? *had + "," + std::string(features) : std::string(features));
  };
  add("enable-features", kNetworkInProcessFeature);
  add("disable-features", kAddressBarPopupFeatures);
  l.Set("no-startup-window");
  UseTestPasswordStore(l);
}

// The lines of a wrapper script (after its "#!/bin/sh") that run `chromium`
// with `before` ahead of the caller's switches and with the test features
// after them, joined to the features the caller turns on and off itself:
// the browser reads only the last of repeated switches, so a list of the
// test's put before the program's own (its pages prepared ahead, say) would
// be dropped. The plain password store goes after them too: the program
// picks the desktop's keyring for its own browsers where the desktop has one
// (a developer's session, whose variables the suite inherits).
inline std::string TestFeaturesExec(const std::string& chromium, const std::string& before = "") {
  return "on=\"\"\noff=\"\"\nfor a in \"$@\"; do\n  case \"$a\" in\n"
         "    --enable-features=*) on=\"${a#--enable-features=},\" ;;\n"
         "    --disable-features=*) off=\"${a#--disable-features=},\" ;;\n  esac\ndone\n"
         "exec " + chromium + (before.empty() ? "" : " " + before) + " \"$@\" \"--enable-features=${on}" +
         std::string(kNetworkInProcessFeature) + "\" \"--disable-features=${off}" +
         std::string(kAddressBarPopupFeatures) + "\" --password-store=" + std::string(kTestPasswordStore) + "\n";
}

}  // namespace kestrova::cdp::testing
