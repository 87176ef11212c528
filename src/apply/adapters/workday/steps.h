#pragma once
// The Workday step saves a dry run lets through. A Workday wizard saves
// every step to Workday's own service as the user goes and cannot go on
// without it, so a dry run's send guard admits exactly these requests of
// the run's tenant and site, and refuses the final submit whatever else
// would admit it.
#include <string>
#include <string_view>
#include <vector>

#include "apply/guard/guard.h"
#include "base/errors.h"

namespace kestrova::apply {

// The sections of an application a dry run may save, in order.
const std::vector<std::string>& wdSections();

// Words that are never a tenant or a site (compared in lower case): the
// service's own path pieces.
bool wdReservedWord(std::string_view word);

// The 12 request patterns (method, a blank and the whole address) that the
// guard lets through for one run. origin is scheme "://" host; the three
// values enter the patterns only as quoted literals. Fails with "workday: no
// tenant or site for the step saves (%q, %q)" when the tenant or the site is
// empty or a reserved word.
base::Result<std::vector<pattern>> wdSteps(std::string_view origin, std::string_view tenant, std::string_view site);
// The same check over any section list (the fixed one above in every run).
base::Status wdCheckSections(const std::vector<std::string>& sections);

// The two final-submit patterns the guard never lets through during a run.
std::vector<pattern> wdNeverSteps();

}  // namespace kestrova::apply
