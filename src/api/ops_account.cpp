// Account management calls.
#include "api/ops_account.h"

#include <string>
#include <utility>

#include "base/url.h"

namespace kestrova::api {

namespace {

constexpr std::string_view kAccountPath = "/v1/account";
constexpr std::string_view kSessionsPath = "/v1/account/sessions";

struct NameRequest {
  std::string Name;
};
KESTROVA_JSON(NameRequest, M("name", &Self::Name))

struct PasswordRequest {
  std::string CurrentPassword;
  std::string NewPassword;
};
KESTROVA_JSON(PasswordRequest, M("currentPassword", &Self::CurrentPassword),
              M("newPassword", &Self::NewPassword))

struct EmailRequest {
  std::string Email;
  std::string Password;
};
KESTROVA_JSON(EmailRequest, M("email", &Self::Email), M("password", &Self::Password))

struct EmailAnswer {
  std::string DevLink;
};
KESTROVA_JSON(EmailAnswer, M("devLink", &Self::DevLink))

struct DeleteRequest {
  std::string Password;
};
KESTROVA_JSON(DeleteRequest, M("password", &Self::Password))

struct SessionsAnswer {
  std::vector<AccountSession> Items;
};
KESTROVA_JSON(SessionsAnswer, M("items", &Self::Items))

struct RevokedAnswer {
  int64_t Revoked = 0;
};
KESTROVA_JSON(RevokedAnswer, M("revoked", &Self::Revoked))

struct MeAnswer {
  MeUser User;
};
KESTROVA_JSON(MeAnswer, M("user", &Self::User))

// A password goes only where a bearer token may go: https, or plain http to
// this computer. The client checks that itself whenever it sends a token;
// this covers a call made without any sign-in.
base::Status CheckPasswordAddress(const Client& c) {
  return CheckCredentialAddress(c.Credentials().first);
}

}  // namespace

base::Result<struct AccountDetails> AccountDetails(const Client& c, const base::Context& ctx) {
  struct AccountDetails details;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "GET", kAccountPath, {}, nullptr, &details));
  return details;
}

base::Result<struct AccountDetails> SetAccountName(const Client& c, const base::Context& ctx,
                                                   std::string name) {
  NameRequest request{std::move(name)};
  struct AccountDetails details;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "PATCH", kAccountPath, {}, request, &details));
  return details;
}

base::Status ChangePassword(const Client& c, const base::Context& ctx,
                            std::string current_password, std::string new_password) {
  TRY(CheckPasswordAddress(c));
  PasswordRequest request{std::move(current_password), std::move(new_password)};
  return c.sendHeaders(ctx, kAccountTimeout, "POST", "/v1/account/password", {}, request,
                       nullptr);
}

base::Result<std::string> ChangeEmail(const Client& c, const base::Context& ctx, std::string email,
                                      std::string password) {
  TRY(CheckPasswordAddress(c));
  EmailRequest request{std::move(email), std::move(password)};
  EmailAnswer answer;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "POST", "/v1/account/email", {}, request, &answer));
  return std::move(answer.DevLink);
}

base::Result<std::vector<AccountSession>> AccountSessions(const Client& c,
                                                          const base::Context& ctx) {
  SessionsAnswer answer;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "GET", kSessionsPath, {}, nullptr, &answer));
  return std::move(answer.Items);
}

base::Status RevokeAccountSession(const Client& c, const base::Context& ctx, std::string_view id) {
  // "." and ".." pass segment escaping unchanged and the HTTP layer resolves
  // them as path steps, so the DELETE would reach the sessions list or the
  // account instead of one session.
  if (id.empty() || id == "." || id == ".." ||
      id.find_first_of("/?#%") != std::string_view::npos) {
    return base::Fail(ErrUnknownSession);
  }
  std::string path = std::string(kSessionsPath) + "/" + base::url::PathEscape(id);
  return c.sendHeaders(ctx, kAccountTimeout, "DELETE", path, {}, nullptr, nullptr);
}

base::Result<int64_t> RevokeOtherSessions(const Client& c, const base::Context& ctx) {
  RevokedAnswer answer;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "POST", "/v1/account/sessions/revoke-others", {},
                    nullptr, &answer));
  return answer.Revoked;
}

base::Status DeleteAccount(const Client& c, const base::Context& ctx, std::string password) {
  TRY(CheckPasswordAddress(c));
  DeleteRequest request{std::move(password)};
  return c.sendHeaders(ctx, kAccountTimeout, "POST", "/v1/account/delete", {}, request, nullptr);
}

base::Result<MeUser> Me(const Client& c, const base::Context& ctx) {
  MeAnswer answer;
  TRY(c.sendHeaders(ctx, kAccountTimeout, "GET", "/v1/me", {}, nullptr, &answer));
  return std::move(answer.User);
}

}  // namespace kestrova::api
