#pragma once
// What a run carries in its context that every layer of the form engine
// reads: the typing pace, the progress hook, and the test of which page
// addresses the run may act on.
#include <functional>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/time.h"
#include "base/url.h"

namespace kestrova::apply {

// Whether a page at this address may be acted on (or, for the guard, loaded
// as a top-level document); an address that does not parse is passed as
// nullopt.
using destinationTest = std::function<bool(const std::optional<base::url::URL>&)>;

// Typing and field pauses.
struct Pace {
  base::Duration KeyMin;    // bounds of the pause between two typed keys
  base::Duration KeyMax;
  base::Duration FieldMin;  // bounds of the pause between two fields
  base::Duration FieldMax;
};
apply::Pace defaultPace();
inline constexpr base::ContextKey<apply::Pace> paceKey{"apply.pace"};

// The run's progress hook: a stage and its detail.
using ProgressFunc = std::function<void(const std::string& stage, const std::string& detail)>;

base::Context WithProgress(const base::Context& ctx, ProgressFunc fn);
// Reports a stage through the context's progress hook, if any.
void progress(const base::Context& ctx, const std::string& stage, const std::string& detail);

// True in an account-setup run: a board filler that keeps candidate
// accounts signs in (or creates the account) and ends with ErrAccountReady.
inline constexpr base::ContextKey<bool> workdaySetupKey{"apply.workday.setup"};

}  // namespace kestrova::apply
