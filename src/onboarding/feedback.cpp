// Feedback reports sent to the backend.
#include "api/ops_feedback.h"
#include "auth/session.h"
#include "onboarding/service.h"

namespace kestrova::onboarding {
namespace {

constexpr std::string_view kOS = "linux";

}  // namespace

base::Result<feedback::Receipt> Service::SendFeedback(feedback::Request report) {
  report.Version = deps_.version;
  report.OS = std::string(kOS);
  if (base::Status valid = report.Validate(); !valid) {
    api::Failure f = api::PublicFailure(valid.error(), api::kCategoryUserAction);
    f.NotDelivered = true;
    return base::Fail(f.AsError());
  }
  base::Result<feedback::Receipt> receipt = [&]() -> base::Result<feedback::Receipt> {
    if (!deps_.client) return base::Fail(base::Error::New("no backend configured"));
    if (!deps_.client->HasCredentials()) return base::Fail(auth::errNotSignedIn);
    TRY_ASSIGN(std::string id, api::SendFeedback(*deps_.client, runCtx(), report));
    feedback::Receipt r{.Identifier = std::move(id)};
    if (!r.Valid()) return base::Fail(base::Error::New("invalid feedback receipt"));
    return r;
  }();
  if (!receipt) return base::Fail(publicFailure(receipt.error(), "send feedback").AsError());
  return receipt;
}

}  // namespace kestrova::onboarding
