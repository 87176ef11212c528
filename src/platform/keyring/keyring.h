#pragma once
// One secret per (service, account) in the desktop's secret store.
//
//   std::shared_ptr<keyring::Keyring> k = keyring::SecretService();
//   TRY(k->Set("kestrova", "https://api.example", secret));
//   base::Result<std::string> s = k->Get("kestrova", "https://api.example");
//   if (base::Is(s, keyring::ErrNotFound)) ...   // no such entry
//
// Get and Delete report a missing entry as ErrNotFound; every other failure
// (no session bus, no Secret Service, a locked collection, a refused prompt)
// is an error that does not wrap it. Secrets never appear in error texts.
// CancelReads lets a program close while a read waits on the keyring.
//
// SecretService() stores items in the default collection of the freedesktop
// Secret Service through libsecret, under a schema with the two string
// attributes "service" and "account". Memory is the in-process stand-in for
// unit tests. Both are safe to use from any thread.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"

namespace kestrova::keyring {

inline const base::Error ErrNotFound = base::Error::New("keyring: secret not found");

class Keyring {
 public:
  virtual ~Keyring() = default;
  // The secret, or ErrNotFound.
  virtual base::Result<std::string> Get(std::string_view service, std::string_view account) = 0;
  // Creates or replaces the secret.
  virtual base::Status Set(std::string_view service, std::string_view account,
                           std::string_view secret) = 0;
  // Removes the secret; ErrNotFound when there was none.
  virtual base::Status Delete(std::string_view service, std::string_view account) = 0;
  // For a program on its way out: ends every Get in progress (one may wait
  // without end on the keyring's unlock prompt) and fails every later one
  // at once, with an error that is not ErrNotFound. Writes and deletes are
  // never cut short: one stopped half-way could leave no secret at all.
  // Nothing to do for a keyring whose reads never wait.
  virtual void CancelReads() {}
};

// The desktop's Secret Service (libsecret, the session D-Bus).
std::shared_ptr<Keyring> SecretService();

// An in-memory keyring. Fail(op, err) makes every later call of that
// operation fail with err (until cleared with std::nullopt), to stand in for
// an unreachable or refusing keyring.
class Memory final : public Keyring {
 public:
  enum class Op { kGet, kSet, kDelete };

  base::Result<std::string> Get(std::string_view service, std::string_view account) override;
  base::Status Set(std::string_view service, std::string_view account,
                   std::string_view secret) override;
  base::Status Delete(std::string_view service, std::string_view account) override;

  void Fail(Op op, std::optional<base::Error> err);
  // Number of stored entries.
  size_t size() const;

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::string, std::string>, std::string> items_;
  std::optional<base::Error> fail_get_, fail_set_, fail_delete_;
};

}  // namespace kestrova::keyring
