#pragma once
// Launch switches, the typing pace and the polls of the browsers the
// applier's tests drive.
#include <string>
#include <utility>
#include <vector>

#include "apply/page/run_context.h"
#include "apply/step/filler_testing.h"
#include "platform/cdp/network_testing.h"

namespace kestrova::app {

// The network stack inside the browser process, and no address-bar popups
// loaded in the windows (see network_testing.h).
inline const std::pair<std::string, std::string> kTestNetworkInProcess = {
    "enable-features", std::string(cdp::testing::kNetworkInProcessFeature)};
inline const std::pair<std::string, std::string> kTestNoOmniboxPopups = {
    "disable-features", std::string(cdp::kAddressBarPopupFeatures)};

// A test's apply browser: lasting cookies encrypted with a fixed key, the
// test browsers' plain password store (network_testing.h: the browser would
// otherwise ask a desktop keyring, and a test session's keyring prompts),
// and with `loopback` every host on 127.0.0.1.
inline std::vector<std::pair<std::string, std::string>> testBrowserSwitches(bool loopback) {
  std::vector<std::pair<std::string, std::string>> out;
  if (loopback) out.emplace_back("host-resolver-rules", "MAP * 127.0.0.1");
  out.emplace_back("password-store", std::string(cdp::testing::kTestPasswordStore));
  out.push_back(kTestNetworkInProcess);
  out.push_back(kTestNoOmniboxPopups);
  return out;
}

// A test run's pace: each text goes in as one piece and no pause follows a
// field. The tests look at what a run fills, never at how it types; key by
// key into a page the live view streams, each key took a round of the
// page's frames, and a run's few sentences took seconds.
inline const apply::Pace kTestPace{};

// A test run's polls of a step's page (the applier's SettlePoll and
// StepPoll): the fixture forms draw each step at once, as the engine's own
// fixture pages do, so the engine tests' quick polls serve them.
inline constexpr base::Duration kTestPoll = apply::testing::kQuickSettlePoll;

}  // namespace kestrova::app
