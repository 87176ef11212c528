/*
 * Reads, writes and deletes saved sign-ins in the desktop keyring, with an older JSON file as a
 * second place to look. KeyringStore asks the keyring first and turns to FileStore when that gives
 * no usable entry; saving or deleting also removes the file's entry, so an old copy can't come
 * back later. FileStore changes its file by reading it whole and writing back what is left, under
 * one lock. KeyringStore's own lock covers just the record of where the sign-in was last found or
 * put.
 */
#include "auth/signin_store.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "base/files.h"
#include "base/json.h"

namespace kestrova::auth {

namespace {

// "/a/b.json" gives "/a", "b.json" gives "." and "/b.json" gives "/", so the result can be passed
// to MkdirAll as it is.
std::string Dir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

// ---- FileStore ----

base::Result<std::map<std::string, Saved>> FileStore::readLocked() const {
  std::map<std::string, Saved> entries;
  base::Result<std::string> text = base::ReadFile(path_);
  if (!text) {
    if (base::Is(text.error(), base::ErrNotExist)) return entries;
    return base::Fail(text.error());
  }
  // Returns a new map because a failed decode may have filled part of entries.
  if (!base::json::Unmarshal(*text, entries)) return std::map<std::string, Saved>{};
  return entries;
}

base::Result<std::optional<Saved>> FileStore::Load(std::string_view base) {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(auto entries, readLocked());
  auto it = entries.find(std::string(base));
  if (it == entries.end() || it->second.RefreshToken.empty()) return std::optional<Saved>();
  return std::optional<Saved>(it->second);
}

base::Status FileStore::Delete(std::string_view base) {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(auto entries, readLocked());
  auto it = entries.find(std::string(base));
  if (it == entries.end()) return base::Ok();
  entries.erase(it);
  if (entries.empty()) {
    // ENOENT means the file is already gone, which is the state wanted here.
    if (std::remove(path_.c_str()) != 0 && errno != ENOENT) {
      return base::Fail(base::PathErrorFromErrno("remove", path_, errno));
    }
    return base::Ok();
  }
  // The remaining entries hold refresh tokens, so a folder created here and the file are open to
  // their owner alone.
  TRY(base::MkdirAll(Dir(path_), 0700));
  TRY_ASSIGN(std::string compact, base::json::Marshal(entries));
  return base::WriteFileAtomic(path_, base::json::Indent(compact), 0600);
}

// ---- KeyringStore ----

KeyringStore::KeyringStore(std::shared_ptr<FileStore> file, std::string service,
                           std::shared_ptr<Keychain> keychain)
    : file_(std::move(file)),
      service_(service.empty() ? std::string(kDefaultService) : std::move(service)),
      keychain_(keychain ? std::move(keychain) : keyring::SecretService()) {}

void KeyringStore::setKind(std::string_view kind) {
  std::lock_guard lock(mu_);
  kind_ = std::string(kind);
}

std::string KeyringStore::Kind() const {
  std::lock_guard lock(mu_);
  return kind_;
}

base::Result<std::optional<Saved>> KeyringStore::Load(std::string_view base) {
  base::Result<std::string> secret = keychain_->Get(service_, base);
  if (secret) {
    Saved saved;
    // An entry that doesn't decode or has no refresh token is passed over, so the session file
    // still gets its turn.
    if (base::json::Unmarshal(*secret, saved) && !saved.RefreshToken.empty()) {
      setKind("keychain");
      return std::optional<Saved>(std::move(saved));
    }
  }
  if (file_) {
    TRY_ASSIGN(std::optional<Saved> found, file_->Load(base));
    if (found) setKind("file");
    return found;
  }
  // Reached without a session file. A keyring that has no entry is a normal "nothing saved"; other
  // failures go to the caller.
  if (!secret && !base::Is(secret.error(), keyring::ErrNotFound)) {
    return base::Fail(secret.error());
  }
  return std::optional<Saved>();
}

base::Status KeyringStore::Save(std::string_view base, const Saved& saved) {
  TRY_ASSIGN(std::string text, base::json::Marshal(saved));
  base::Status st = keychain_->Set(service_, base, text);
  if (st) {
    setKind("keychain");
    // Runs after the keyring took the entry, so there is no moment without a saved copy. A failure
    // is ignored, since Load() prefers the keyring.
    if (file_) (void)file_->Delete(base);
    return base::Ok();
  }
  // The sign-in now lives only in memory: make sure no older copy comes back
  // at the next start.
  (void)keychain_->Delete(service_, base);
  if (file_) (void)file_->Delete(base);
  setKind("");
  // Reports why the save failed, not how the two clean-up deletes went.
  return st;
}

base::Status KeyringStore::Delete(std::string_view base) {
  base::Status st = keychain_->Delete(service_, base);
  // Tried even when the keyring failed, so the file's copy goes in any case. If this fails, its
  // error is the one returned.
  if (file_) TRY(file_->Delete(base));
  setKind("");
  // A keyring that could not be reached may still hold the refresh token,
  // and the next start would sign the user back in with it: say so, so that
  // the sign-out can be tried again, rather than claim the token is gone.
  if (!st && !base::Is(st.error(), keyring::ErrNotFound)) return st;
  return base::Ok();
}

}  // namespace kestrova::auth
