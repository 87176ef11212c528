#pragma once
// "prefs.json": the few app-wide choices that must be known before the
// database is open or that belong to the installation (update checks, crash
// uploads, the install id, profile sync, the interface language).
//
// Every read and every read-change-write takes the file object's one lock,
// so two changes from different threads never lose each other's member.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "base/json.h"

namespace kestrova::app {

struct prefs {
  std::optional<bool> AutoUpdateCheck;  // absent: on
  std::string CrashUpload;              // "ask", "always", "never"; else "always"
  std::string InstallID;
  std::optional<bool> ProfileSync;  // absent: on
  bool ProfileSyncDeleted = false;
  std::string Language;  // "en" or "pt-BR"; empty: no saved choice
  // Base addresses of board readers by source key ("greenhouse", "lever",
  // ...), in place of their public ones: a mirror, a proxy or a test farm.
  std::map<std::string, std::string> BoardURLs;
};
KESTROVA_JSON(prefs,
    M("autoUpdateCheck", &Self::AutoUpdateCheck, OmitEmpty),
    M("crashUpload", &Self::CrashUpload, OmitEmpty),
    M("installId", &Self::InstallID, OmitEmpty),
    M("profileSync", &Self::ProfileSync, OmitEmpty),
    M("profileSyncDeleted", &Self::ProfileSyncDeleted, OmitEmpty),
    M("language", &Self::Language, OmitEmpty),
    M("boardUrls", &Self::BoardURLs, OmitEmpty))

// The upload choice a record holds: "ask" and "never" kept, anything else
// "always".
std::string crashUploadChoice(const prefs& p);

inline const base::Error ErrNoPrefsFolder =
    base::Error::New("no settings folder to save the preference in");

// A random version-4 UUID in its usual text form.
std::string newInstallID();

class prefsFile {
 public:
  // An empty path: reads give defaults and every change fails.
  explicit prefsFile(std::string path) : path_(std::move(path)) {}
  prefsFile(const prefsFile&) = delete;
  prefsFile& operator=(const prefsFile&) = delete;

  const std::string& path() const { return path_; }

  // A copy of the record; defaults when the file is missing or damaged.
  prefs load() const;
  // Reads, runs change and writes the result atomically, all under the lock.
  // Gives the changed record and the first error met. change must not call
  // back into this object.
  std::pair<prefs, base::Status> update(const std::function<void(prefs&)>& change);
  // The install id, made and saved on first use.
  std::string installID();

 private:
  prefs read() const;
  mutable std::mutex mu_;
  std::string path_;
};

// "prefs.json" in the data folder, or empty when it cannot be found.
std::string defaultPrefsPath();

// ---- the interface language ----
// Sets the process language from the saved choice, else from the
// environment (LC_ALL, LC_MESSAGES, LANG), else leaves "en".
void initLanguage(const prefsFile* file);

// The language bindings. GetLanguage: the saved language normalised, or ""
// when none is saved. SetLanguage: use it at once and save it (the process
// language stays changed when saving fails). UseLanguage: use it unless a
// language is saved; nothing saved.
std::string GetLanguage(const prefsFile& file);
base::Status SetLanguage(prefsFile& file, std::string_view language);
void UseLanguage(const prefsFile& file, std::string_view language);

}  // namespace kestrova::app
