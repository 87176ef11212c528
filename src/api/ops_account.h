#pragma once
// The signed-in account: its details and name, password and e-mail changes,
// the device sessions, deleting the account, and who the backend takes the
// caller for.
//
//   TRY_ASSIGN(auto details, api::AccountDetails(*client, ctx));
//   TRY_ASSIGN(auto sessions, api::AccountSessions(*client, ctx));
//
// The record AccountDetails and the call that fetches it share their name;
// where the record must be named next to the call, write it
// `struct api::AccountDetails` (the call hides it, as with `struct stat`).
//
// Every call has a fixed 15 s deadline. Calls that carry a password send it
// only to an https backend or to this computer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"

namespace kestrova::api {

inline constexpr base::Duration kAccountTimeout = 15 * base::Second;

// A session id that cannot name one session; nothing was sent.
inline const base::Error ErrUnknownSession = base::Error::New("unknown session");

// The user block of the account details.
struct AccountUser {
  std::string ID;
  std::string Email;
  std::string Name;
  bool EmailVerified = false;
  bool Sandbox = false;
};
KESTROVA_JSON(AccountUser, M("id", &Self::ID), M("email", &Self::Email), M("name", &Self::Name),
              M("emailVerified", &Self::EmailVerified), M("sandbox", &Self::Sandbox))

struct AccountDetails {
  AccountUser User;
  bool HasPassword = false;
  // The account's sign-in methods; a list even when the answer had none.
  std::vector<std::string> Methods;
  bool RecentSignIn = false;
};
KESTROVA_JSON(AccountDetails, M("user", &Self::User), M("hasPassword", &Self::HasPassword),
              M("methods", &Self::Methods), M("recentSignIn", &Self::RecentSignIn))

// One device session of the account.
struct AccountSession {
  std::string ID;
  std::string Kind;
  std::string DeviceName;
  base::Time CreatedAt;
  base::Time LastUsedAt;
  // The session of this device.
  bool Current = false;
};
KESTROVA_JSON(AccountSession, M("id", &Self::ID), M("kind", &Self::Kind),
              M("deviceName", &Self::DeviceName), M("createdAt", &Self::CreatedAt),
              M("lastUsedAt", &Self::LastUsedAt), M("current", &Self::Current))

// Who the backend takes the caller for.
struct MeUser {
  std::string ID;
  std::string Email;
  std::string Name;
  std::string Status;
  // The visible start of the API key in use.
  std::string KeyPrefix;
  base::Time CreatedAt;
  std::optional<base::Time> LastSeenAt;  // null when never seen
  bool EmailVerified = false;
  std::optional<std::vector<std::string>> AuthMethods;
};
KESTROVA_JSON(MeUser, M("id", &Self::ID), M("email", &Self::Email), M("name", &Self::Name),
              M("status", &Self::Status), M("keyPrefix", &Self::KeyPrefix),
              M("createdAt", &Self::CreatedAt), M("lastSeenAt", &Self::LastSeenAt),
              M("emailVerified", &Self::EmailVerified), M("authMethods", &Self::AuthMethods))

// GET "/v1/account".
base::Result<struct AccountDetails> AccountDetails(const Client& c, const base::Context& ctx);

// PATCH "/v1/account" with {"name": name}: the details after the change.
base::Result<struct AccountDetails> SetAccountName(const Client& c, const base::Context& ctx,
                                                   std::string name);

// POST "/v1/account/password".
base::Status ChangePassword(const Client& c, const base::Context& ctx,
                            std::string current_password, std::string new_password);

// POST "/v1/account/email": the development link the backend may return
// (empty in production).
base::Result<std::string> ChangeEmail(const Client& c, const base::Context& ctx, std::string email,
                                      std::string password);

// GET "/v1/account/sessions": the device sessions, an empty list when none.
base::Result<std::vector<AccountSession>> AccountSessions(const Client& c,
                                                          const base::Context& ctx);

// DELETE "/v1/account/sessions/<id>". An empty id, "." or "..", or one
// holding "/", "?", "#" or "%", fails with ErrUnknownSession before anything
// is sent.
base::Status RevokeAccountSession(const Client& c, const base::Context& ctx, std::string_view id);

// POST "/v1/account/sessions/revoke-others" without a body: how many
// sessions were revoked.
base::Result<int64_t> RevokeOtherSessions(const Client& c, const base::Context& ctx);

// POST "/v1/account/delete".
base::Status DeleteAccount(const Client& c, const base::Context& ctx, std::string password);

// GET "/v1/me": the user block of the answer (the only part read).
base::Result<MeUser> Me(const Client& c, const base::Context& ctx);

}  // namespace kestrova::api
