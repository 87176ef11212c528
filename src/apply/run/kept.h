#pragma once
// The engine's kept tabs: the review tabs that dry runs leave open, one per
// job, the current one being the most recently kept, and the one sign-in tab
// a run leaves for the user to sign in once. The table lives in the Engine
// (engine.h) under its keptMu; this header holds what one kept tab is and
// the small tests its operations share.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apply/guard/guard.h"
#include "apply/guard/run_state.h"
#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

inline const base::Error ErrNoPageToOpen = base::Error::New("no application page to open");

// One kept tab.
// Why a job's review tab went without the job's own doing, as the review
// says it.
inline constexpr std::string_view kKeptGoneAnother = "another_application";  // another job filled or sent
inline constexpr std::string_view kKeptGoneClosed = "closed_in_browser";     // the user closed it
inline constexpr std::string_view kKeptGoneBrowser = "browser_restarted";    // the apply browser closed or relaunched

// A job's review tab that went: the keeping it was (its token and, once
// tied, its stored run) and why.
struct keptGoneNote {
  std::string token;
  int64_t runID = 0;
  std::string why;
};

struct keptEntry {
  guarded g;
  // The run's destination test; it becomes the destination test of every
  // filler made for this tab. Empty: every address.
  destinationTest scope;
  // Serialises every operation on this tab.
  std::mutex mu;
  // The state of the dry run that left the tab; null for a tab opened to
  // show a page.
  runStatePtr rs;
  // Names this keeping of the tab; the run's result carries it, so the
  // stored run can be tied to the tab it left (empty without a run).
  std::string token;
  // The stored run the tab belongs to, once tied (0 before); under the
  // engine's keptMu.
  int64_t runID = 0;
  // The isolated world in which the tab's form is read and its trusted
  // input noted; empty for a tab opened without a run.
  std::string world;
  // The controls the form held when the run ended (readForm's Records):
  // every later read gives each of them as it holds then, however the page
  // changed its element. Empty when they could not be read.
  std::string listed;
};

// A kept tab ready for an operation: the context carries the engine's pace
// and the entry's lock is held until this is destroyed.
struct keptTab {
  base::Context ctx;
  std::shared_ptr<keptEntry> entry;
  std::unique_lock<std::mutex> lock;
};

// "localhost" (any case, blanks and one trailing dot ignored; not its
// subdomains), an address in 127.0.0.0/8 or ::1 (also IPv4 in IPv6 form,
// brackets allowed).
bool isLoopbackHost(std::string_view host);

// How a text answers a lone checkbox: "1", "on", "true" give "Yes"; "0",
// "off", "false" give "No" (trimmed, any case); anything else unchanged.
std::string boxAnswer(std::string_view text);

// Takes back the page-wide lift that `token` gave the page script, within
// 5 seconds of its own; failures are ignored (a page that is gone holds no
// lift).
void revokeLift(const cdp::Page& page, const std::string& token);

// The submit controls of a kept tab's form.
struct submitControl {
  std::vector<std::string> Buttons;  // selectors
  std::string ButtonText;            // a pattern for a submit control's text
};

}  // namespace kestrova::apply
