#pragma once
// Which site fillers a run of the browser applier may pick from, and the
// identity questions asked of the picked one.
//
// The applier asks an adapter runtime (the owner of the integration
// packages in force) for each run's ordered set. Without one it runs the
// static set: the app's own adapter list over the built-in recipes. The
// runtime implements adapterRuntime; a platform whose package cannot run
// is represented in a set by an adapter that implements adapterBlocked, so
// the run fails with its message instead of falling back to the generic
// filler.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "adapterid/identity.h"
#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/errors.h"
#include "jobs/job.h"

namespace kestrova::app {

// One run's ordered adapters; the engine tries them in this order.
struct adapterSet {
  apply::adapterList adapters;
  // Integration ids whose package in force is a pre-release.
  std::set<std::string, std::less<>> beta;

  apply::picked pick(const jobs::Job& job) const;
  // A dedicated filler takes the job (not the generic one, not a blocked
  // one).
  bool canFill(const jobs::Job& job) const;
  // Some filler, the generic one included, takes the job; a blocked one
  // does not count.
  bool canTry(const jobs::Job& job) const;
  // canFill, and the filler is not a pre-release.
  bool autoReady(const jobs::Job& job) const;
  // The picked filler has an identity, so a submit must pin it.
  bool needsPin(const jobs::Job& job) const;
};

// An adapter standing for a platform whose package cannot run: its Fill
// fails with blockedError, whose text is the user's message and which
// wraps why the platform cannot run.
class adapterBlocked {
 public:
  virtual ~adapterBlocked() = default;
  virtual base::Error blockedError() const = 0;
};
const adapterBlocked* blockedOf(const apply::Adapter* a);

// What the applier needs of the adapter runtime.
class adapterRuntime {
 public:
  virtual ~adapterRuntime() = default;
  // Makes sure the built-in packages are on this machine (bounded by the
  // caller's context).
  virtual void ensureRecipes(const base::Context& ctx) = 0;
  // A fresh set with the reviewed package honoured (empty: those in force).
  virtual adapterSet forRun(const adapterid::Identity& reviewed) = 0;
  // A fresh set in which the staged package of `override` replaces the one
  // in force.
  virtual adapterSet forStaged(const adapterid::Identity& override_) = 0;
  // Why the package (id, digest) would not resolve now; none when it would.
  virtual std::optional<base::Error> verify(std::string_view id, std::string_view digest) = 0;
};

// The app's own adapter list over the built-in recipes (installed on first
// use).
adapterSet staticAdapterSet();

// The identity a run records for the picked adapter: empty for a blocked
// adapter or one without an identity; the reviewed variant stands in for a
// recipe that picks its variant on the page.
adapterid::Identity identityOf(const apply::Adapter* a, const adapterid::Identity& reviewed);
// "" for an empty identity, "bundled" for a built-in recipe's id and
// digest, else "verified".
std::string originOf(const adapterid::Identity& id);
// Makes an error mean that the pinned adapter cannot serve this submit, so
// the pipeline marks the reviewed adapter unusable; none stays none.
std::optional<base::Error> pinUnusable(const std::optional<base::Error>& err);
base::Error pinUnusable(const base::Error& err);

}  // namespace kestrova::app
