// Feedback reports sent to the backend.
#include "api/ops_feedback.h"
#include "auth/session.h"
#include "onboarding/service.h"

namespace kestrova::onboarding {
namespace {

constexpr std::string_view kOS = "linux";

}  // namespace

base::Result<feedback::Receipt> sendFeedback(const FeedbackSender& sender,
                                             feedback::Request report) {
  report.Version = sender.version;
  report.OS = std::string(kOS);
  if (base::Status valid = report.Validate(); !valid) {
    // Its own category and flag, logged under the label like every other
    // failure of a report.
    api::Failure f = api::PublicFailure(valid.error(), api::kCategoryUserAction);
    f.NotDelivered = true;
    return base::Fail(publicFailure(f.AsError(), "send feedback").AsError());
  }
  base::Result<feedback::Receipt> receipt = [&]() -> base::Result<feedback::Receipt> {
    if (!sender.client) return base::Fail(base::Error::New("no backend configured"));
    if (!sender.client->HasCredentials()) return base::Fail(auth::errNotSignedIn);
    // The report counts as a running call only while it is in flight, so
    // it is refused only once shutdown has begun.
    if (sender.enter) TRY(sender.enter());
    struct leaveGate {
      std::function<void()> leave;
      ~leaveGate() {
        if (leave) leave();
      }
    } admitted{sender.enter ? sender.leave : nullptr};
    TRY_ASSIGN(std::string id, api::SendFeedback(*sender.client, sender.ctx, report));
    feedback::Receipt r{.Identifier = std::move(id)};
    if (!r.Valid()) return base::Fail(base::Error::New("invalid feedback receipt"));
    return r;
  }();
  if (!receipt) return base::Fail(publicFailure(receipt.error(), "send feedback").AsError());
  return receipt;
}

base::Result<feedback::Receipt> Service::SendFeedback(feedback::Request report) {
  return sendFeedback(FeedbackSender{.client = deps_.client, .version = deps_.version,
                                     .ctx = runCtx()},
                      std::move(report));
}

}  // namespace kestrova::onboarding
