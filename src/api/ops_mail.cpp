// E-mail preferences.
#include "api/ops_mail.h"

#include <algorithm>
#include <string>

#include "tasks/account.h"

namespace kestrova::api {

namespace {
constexpr std::string_view kMailPath = "/v1/mail/preferences";
}  // namespace

MailChoices NormalizeMailChoices(const MailChoices& answer) {
  MailChoices out;
  for (std::string_view category : MailCategories) {
    auto it = answer.find(std::string(category));
    out[std::string(category)] = it == answer.end() ? true : it->second;
  }
  return out;
}

base::Result<MailChoices> MailPreferences(const Client& c, const base::Context& ctx) {
  tasks::MailPreferences answer;
  TRY(c.sendHeaders(ctx, kMailTimeout, "GET", kMailPath, {}, nullptr, &answer));
  return NormalizeMailChoices(answer.Categories);
}

base::Result<MailChoices> SetMailPreferences(const Client& c, const base::Context& ctx,
                                             const MailChoices& choices) {
  for (const auto& [key, wanted] : choices) {
    if (std::find(MailCategories.begin(), MailCategories.end(), key) == MailCategories.end()) {
      return base::Fail(ErrUnknownEmailCategory);
    }
  }
  tasks::MailPreferences request{.Categories = choices};
  tasks::MailPreferences answer;
  TRY(c.sendHeaders(ctx, kMailTimeout, "PUT", kMailPath, {}, request, &answer));
  return NormalizeMailChoices(answer.Categories);
}

}  // namespace kestrova::api
