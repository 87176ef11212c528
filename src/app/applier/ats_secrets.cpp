#include "app/applier/ats_secrets.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "base/files.h"
#include "base/json.h"
#include "i18n/i18n.h"

namespace kestrova::app {

const base::Error ErrATSFileDamaged = i18n::E(
    "the file of saved site passwords (ats-accounts.json) is damaged; it was left untouched",
    "o arquivo de senhas salvas dos sites (ats-accounts.json) está danificado; ele não foi alterado");

// ---- osKeychain ----

base::Result<std::string> osKeychain::Get(std::string_view service, std::string_view account) {
  return keyring::SecretService()->Get(service, account);
}

base::Status osKeychain::Set(std::string_view service, std::string_view account,
                             std::string_view secret) {
  return keyring::SecretService()->Set(service, account, secret);
}

base::Status osKeychain::Delete(std::string_view service, std::string_view account) {
  return keyring::SecretService()->Delete(service, account);
}

// ---- atsSecrets ----

atsSecrets::atsSecrets(std::string file, std::string service,
                       std::shared_ptr<keyring::Keyring> keychain)
    : file_(std::move(file)),
      service_(std::move(service)),
      keychain_(keychain ? std::move(keychain) : std::make_shared<osKeychain>()) {}

base::Result<atsSecrets::entries> atsSecrets::read() const {
  entries out;
  if (file_.empty()) return out;
  base::Result<std::string> text = base::ReadFile(file_);
  if (!text) {
    if (base::Is(text.error(), base::ErrNotExist)) return out;
    return base::Fail(text.error());
  }
  // "null" leaves the map empty; anything but an object of texts fails.
  if (!base::json::Unmarshal(*text, out)) return base::Fail(ErrATSFileDamaged);
  return out;
}

base::Status atsSecrets::write(const entries& remaining) const {
  if (remaining.empty()) {
    if (std::remove(file_.c_str()) != 0 && errno != ENOENT) {
      return base::Fail(base::PathErrorFromErrno("remove", file_, errno));
    }
    return base::Ok();
  }
  TRY_ASSIGN(std::string text, base::json::MarshalIndent(remaining));
  return base::WriteFileAtomic(file_, text, 0600);
}

base::Result<atsSecrets::entries> atsSecrets::bringIn() {
  TRY_ASSIGN(entries held, read());
  entries remaining;
  for (const auto& [key, password] : held) {
    // An entry leaves the file only once the keyring holds a password for
    // its key: one it had already (that one wins), or this one stored now.
    // A keyring that cannot be asked keeps the entry in the file.
    base::Result<std::string> have = keychain_->Get(service_, key);
    bool holds = have && !have->empty();
    if (!holds && (have || base::Is(have.error(), keyring::ErrNotFound))) {
      holds = password.empty() || keychain_->Set(service_, key, password).has_value();
    }
    if (!holds) remaining.emplace(key, password);
  }
  // An empty file ("{}" or "null") goes too.
  if (remaining.size() != held.size() || held.empty()) TRY(write(remaining));
  return held;
}

base::Status atsSecrets::dropFile(std::string_view key) {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(entries held, read());
  if (held.erase(std::string(key)) == 0) return base::Ok();
  return write(held);
}

base::Result<std::optional<std::string>> atsSecrets::Get(std::string_view key) {
  base::Result<std::string> got = keychain_->Get(service_, key);
  bool answered = got && !got->empty();
  if (!file_.empty() && base::Exists(file_)) {
    std::lock_guard lock(mu_);
    if (base::Exists(file_)) {
      // Brought in whole at the first chance, so that no password stays on
      // disk in the clear longer than the keyring needs to take it.
      base::Result<entries> held = bringIn();
      if (answered) return std::optional<std::string>(std::move(*got));
      if (!held) return base::Fail(held.error());
      auto it = held->find(std::string(key));
      if (it != held->end() && !it->second.empty()) {
        return std::optional<std::string>(it->second);
      }
    } else if (!answered) {
      // A parallel call brought the file in after the keyring was asked:
      // the password may be there now.
      got = keychain_->Get(service_, key);
      answered = got && !got->empty();
    }
  }
  if (answered) return std::optional<std::string>(std::move(*got));
  // Without an answer from the file, a keyring that could not be asked is
  // reported: "no password" would send the filler off to make a new account.
  if (!got && !base::Is(got.error(), keyring::ErrNotFound)) return base::Fail(got.error());
  return std::optional<std::string>();
}

base::Status atsSecrets::Set(std::string_view key, std::string_view password) {
  TRY(keychain_->Set(service_, key, password));
  // The keyring holds it now; a stale copy left in the file is harmless,
  // since the keyring's answer comes first.
  (void)dropFile(key);
  return base::Ok();
}

base::Status atsSecrets::Delete(std::string_view key) {
  base::Status st = keychain_->Delete(service_, key);
  base::Status file = file_.empty() ? base::Ok() : dropFile(key);
  if (!st && !base::Is(st.error(), keyring::ErrNotFound)) return st;
  // A damaged file is never rewritten; it is left for the user to mend.
  if (!file && !base::Is(file.error(), ErrATSFileDamaged)) return file;
  return base::Ok();
}

}  // namespace kestrova::app
