#pragma once
// Sending a feedback report to the backend.
#include <string>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "feedback/feedback.h"

namespace kestrova::api {

inline constexpr base::Duration kFeedbackTimeout = 30 * base::Second;

// POSTs the report unchanged to "/v1/feedback" and returns the receipt's
// identifier. Never redirected, so a report is never sent twice. Checking
// the report and the receipt is the caller's part (feedback::Request's
// Validate, feedback::Receipt's Valid).
base::Result<std::string> SendFeedback(const Client& c, const base::Context& ctx,
                                       const feedback::Request& report);

}  // namespace kestrova::api
