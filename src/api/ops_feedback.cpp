// Feedback reports.
#include "api/ops_feedback.h"

#include <string>
#include <utility>

namespace kestrova::api {

base::Result<std::string> SendFeedback(const Client& c, const base::Context& ctx,
                                       const feedback::Request& report) {
  feedback::Receipt receipt;
  TRY(c.sendHeaders(ctx, kFeedbackTimeout, "POST", "/v1/feedback", {}, report, &receipt));
  return std::move(receipt.Identifier);
}

}  // namespace kestrova::api
