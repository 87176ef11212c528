#pragma once
// The saved sign-in: the long-lived refresh token and whom it belongs to,
// kept in the desktop keyring, one entry per backend address.
//
// KeyringStore is the one Store. It also reads the older session file
// (session.json beside account.json) that earlier installations wrote: a
// sign-in found only there is used, and moves into the keyring with the next
// save. New sign-ins are never written to that file; it only shrinks, and
// disappears with its last entry.
//
//   auto store = std::make_shared<auth::KeyringStore>(
//       std::make_shared<auth::FileStore>(dir + "/session.json"), "zenta-vori", nullptr);
//   TRY_ASSIGN(std::optional<auth::Saved> saved, store->Load("https://backend.example"));
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"
#include "platform/keyring/keyring.h"

namespace kestrova::auth {

struct Saved {
  // Without it a Saved counts as absent.
  std::string RefreshToken;
  std::string UserID;
  std::string Email;
  std::string Name;
  std::string SessionID;
  std::string DeviceName;
};
KESTROVA_JSON(Saved, M("refreshToken", &Self::RefreshToken), M("userId", &Self::UserID),
              M("email", &Self::Email), M("name", &Self::Name),
              M("sessionId", &Self::SessionID), M("deviceName", &Self::DeviceName))

// Where the session loads, saves and deletes its sign-in, per backend base
// address (trailing "/" removed). Safe from any thread.
class Store {
 public:
  virtual ~Store() = default;
  virtual base::Status Delete(std::string_view base) = 0;
  // Where the sign-in was last found or put: "keychain", "file" or "".
  virtual std::string Kind() const = 0;
  // The saved sign-in, or nullopt when there is none.
  virtual base::Result<std::optional<Saved>> Load(std::string_view base) = 0;
  virtual base::Status Save(std::string_view base, const Saved& saved) = 0;
};

// The desktop secret store the keyring store writes to.
using Keychain = keyring::Keyring;

// The older session file: one JSON object of base address to Saved. Read and
// shrunk, never given new sign-ins.
class FileStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  // Found when the file has an entry for base with a refresh token.
  base::Result<std::optional<Saved>> Load(std::string_view base);
  // Removes base's entry (the file with its last entry); writes nothing when
  // there is no entry.
  base::Status Delete(std::string_view base);
  std::string Kind() const { return "file"; }
  const std::string& Path() const { return path_; }

 private:
  // A missing file or content that does not decode reads as no entries.
  base::Result<std::map<std::string, Saved>> readLocked() const;

  const std::string path_;
  std::mutex mu_;  // one read-modify-write of the file at a time
};

inline constexpr std::string_view kDefaultService = "zenta-vori";

class KeyringStore final : public Store {
 public:
  // file: the older session file, or null when no settings folder is known.
  // service: the keyring service name; empty means "zenta-vori".
  // keychain: null means the desktop's Secret Service.
  KeyringStore(std::shared_ptr<FileStore> file, std::string service,
               std::shared_ptr<Keychain> keychain);

  // Removes base's sign-in from the keyring and the session file. A missing
  // entry is no failure; any other keyring failure is returned (after the
  // session file's entry is gone), since the token may still be there.
  base::Status Delete(std::string_view base) override;
  std::string Kind() const override;
  base::Result<std::optional<Saved>> Load(std::string_view base) override;
  base::Status Save(std::string_view base, const Saved& saved) override;

  const std::string& Service() const { return service_; }

 private:
  void setKind(std::string_view kind);

  const std::shared_ptr<FileStore> file_;
  const std::string service_;
  const std::shared_ptr<Keychain> keychain_;
  mutable std::mutex mu_;  // guards kind_ only; never held across a keyring call
  std::string kind_;
};

}  // namespace kestrova::auth
