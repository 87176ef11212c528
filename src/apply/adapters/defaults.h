#pragma once
// The app's own adapter list and the questions the rest of the app asks of
// it: whether a job's form can be filled at all, and whether it can be
// filled without the user watching.
#include "apply/run/adapters.h"
#include "jobs/job.h"

namespace kestrova::apply {

// The built-in adapters in matching order: the board fillers and the recipe
// adapters register here as they are built, and the generic adapter, which
// takes any web page, is always last.
adapterList DefaultAdapters();

// Some default adapter, the generic one included, takes the job.
bool CanTryFill(const jobs::Job& job);
// A default adapter other than the generic one takes the job.
bool CanAutoFill(const jobs::Job& job);
// As CanAutoFill, and the adapter does not report itself as beta.
bool AutoReady(const jobs::Job& job);

}  // namespace kestrova::apply
