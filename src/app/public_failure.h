#pragma once
// Public failures: an error of a page call turned into the record the user
// interface classifies ("kestrova:failure:v1:" and its JSON), with hints for
// the busy interview and résumé preparation, the shell's own "no profile"
// and "not signed in" errors, and one log line per failure.
#include <string_view>

#include "base/errors.h"

namespace kestrova::app {

// No error stays no error. A Failure already inside err is kept. Logs
// "<label> failed: category=<c> status=<n>" with " transport=<kind>" and
// " gateway=true" where they apply.
base::Status publicFailure(std::string_view label, const base::Status& err);

}  // namespace kestrova::app
