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

#include "apply/answers/records.h"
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
// A control a step filler of the run handled, as its listing gave it, with
// the step and the ordinal among that step's controls of its draft key it
// was numbered with.
struct placedControl {
  control Control;
  int64_t Step = 0;
  int64_t Ordinal = 0;
  // The document it was handled in (the main frame's loader): markers
  // name controls of one document only.
  std::string Document;
};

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
  // Every control the run's step fillers handled, by marker, on whichever
  // step: the read before a send's click finds the earlier steps' controls
  // by it (hidden by then, or drawn apart from the step it stands on) and
  // numbers each as the fill numbered it, not by the page the read is on.
  std::map<std::string, placedControl, std::less<>> placed;
};

using runStatePtr = std::shared_ptr<runState>;

inline constexpr base::ContextKey<runStatePtr> runKey{"apply.run"};

}  // namespace kestrova::apply
