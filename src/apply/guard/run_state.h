#pragma once
// The state of one engine run, carried in the run's context under runKey:
// the members the send guard, its page script and the page checks read.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "apply/guard/evidence.h"
#include "apply/page/run_context.h"
#include "base/context.h"
#include "base/url.h"
#include "jobs/job.h"

namespace kestrova::apply {

class netGuard;
class FormMapCache;
struct formSpec;

// What the fill typed into a box that formats its text (a phone box's own
// mask) and what the box showed right after, where it only formatted it: the
// read before the click takes that text as the typed value in that box.
struct typedEcho {
  std::string Typed;
  std::string Shown;
};
// A control as the read before the click tells it: its draft key, step and
// ordinal.
using echoPlace = std::tuple<std::string, int64_t, int64_t>;

struct runState {
  // The posting the run applies to.
  jobs::Job job;
  // Submit token; empty in dry runs.
  std::string token;
  // Opens one form to the page script through "__ztAllowForm".
  std::string formToken;
  // Set only for dry runs embedded in the live view with kept tabs.
  std::string liftToken;
  bool dryRun = true;
  bool embedded = false;
  // Language of texts put on pages; empty: the interface language.
  std::string lang;
  // The run's send guard; may be absent.
  std::shared_ptr<netGuard> guard;
  // The run's destination test; absent: every address.
  destinationTest destination;
  // The wizard step the run is on.
  int64_t step = 0;
  // The adapter's name ("generic" for the generic adapter).
  std::string adapter;
  // Keys of the breakage reports already filed in this run: a broken rule
  // is reported once per run, not once per step.
  std::set<std::string> reported;
  // How the run's form is sent; set by the stepper once it knows.
  std::optional<submitSpec> submit;
  // The engine's form-map cache, shared by its runs; may be absent.
  std::shared_ptr<FormMapCache> maps;
  // The form the run fills; set by the step filler at each step, read by
  // whatever reads the form back later (kept tabs, the send check).
  std::shared_ptr<const formSpec> form;
  // The fill's typed texts that the boxes showed formatted, by control.
  std::map<echoPlace, typedEcho> echoes;
};

using runStatePtr = std::shared_ptr<runState>;

inline constexpr base::ContextKey<runStatePtr> runKey{"apply.run"};

}  // namespace kestrova::apply
