#pragma once
// The passwords of the candidate accounts fillers keep on job sites, in the
// desktop keyring, one entry per account key.
//
//   auto secrets = std::make_shared<app::atsSecrets>(data_dir + "/ats-accounts.json",
//                                                   keyringService(), nullptr);
//   ctx = apply::WithSecrets(ctx, secrets);
//
// Earlier installations kept these passwords in a plain file
// ("ats-accounts.json"). That file is only read, to move its entries into the
// keyring: an entry leaves the file once the keyring holds it, the file goes
// with its last entry, and while the keyring cannot be reached the file keeps
// what it has. New passwords are never written to a file; with no keyring
// they are refused.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "apply/page/pointer.h"
#include "base/errors.h"
#include "platform/keyring/keyring.h"

namespace kestrova::app {

// The older file's content is not a JSON object of texts.
extern const base::Error ErrATSFileDamaged;

// A stateless forwarder to the desktop's Secret Service, with its distinct
// not-found answer (keyring::ErrNotFound).
class osKeychain final : public keyring::Keyring {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view account) override;
  base::Status Set(std::string_view service, std::string_view account,
                   std::string_view secret) override;
  base::Status Delete(std::string_view service, std::string_view account) override;
};

class atsSecrets final : public apply::Secrets {
 public:
  // file: the older password file ("" when no data folder is known).
  // service: the keyring service name, the saved sign-in's.
  // keychain: null means osKeychain.
  atsSecrets(std::string file, std::string service, std::shared_ptr<keyring::Keyring> keychain);

  // The keyring's password; when it has none (or cannot be reached) and the
  // older file exists, the file is brought in and its password answered.
  base::Result<std::optional<std::string>> Get(std::string_view key) override;
  // Into the keyring only; on success the key leaves the older file.
  base::Status Set(std::string_view key, std::string_view password) override;
  // From the keyring and the older file. A failure to rewrite the file is
  // reported, since the password would otherwise come back from it.
  base::Status Delete(std::string_view key) override;

  const std::string& File() const { return file_; }

 private:
  using entries = std::map<std::string, std::string>;

  // Under mu_. A missing file is no entries.
  base::Result<entries> read() const;
  // Under mu_. Writes what remains, or removes the file when nothing does.
  base::Status write(const entries& remaining) const;
  // Under mu_. Moves the file's entries into the keyring; gives what the
  // file held before.
  base::Result<entries> bringIn();
  // Removes key from the older file when it holds it.
  base::Status dropFile(std::string_view key);

  const std::string file_;
  const std::string service_;
  const std::shared_ptr<keyring::Keyring> keychain_;
  mutable std::mutex mu_;  // every read and rewrite of the older file
};

}  // namespace kestrova::app
