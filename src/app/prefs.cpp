#include "app/prefs.h"

#include <filesystem>

#include "app/datadir.h"
#include "base/files.h"
#include "base/hash.h"
#include "i18n/i18n.h"

namespace kestrova::app {

std::string crashUploadChoice(const prefs& p) {
  if (p.CrashUpload == "ask" || p.CrashUpload == "never") return p.CrashUpload;
  return "always";
}

std::string newInstallID() {
  std::string b = base::RandomBytes(16);
  b[6] = static_cast<char>((static_cast<unsigned char>(b[6]) & 0x0f) | 0x40);
  b[8] = static_cast<char>((static_cast<unsigned char>(b[8]) & 0x3f) | 0x80);
  std::string hex = base::HexEncode(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

prefs prefsFile::read() const {
  prefs p;
  if (path_.empty()) return p;
  base::Result<std::string> bytes = base::ReadFile(path_);
  if (!bytes) return p;
  prefs decoded;
  if (base::json::Unmarshal(*bytes, decoded)) return decoded;
  // A damaged file reads as the defaults; the next change rewrites it whole.
  return p;
}

prefs prefsFile::load() const {
  std::lock_guard lock(mu_);
  return read();
}

std::pair<prefs, base::Status> prefsFile::update(const std::function<void(prefs&)>& change) {
  std::lock_guard lock(mu_);
  prefs p = read();
  change(p);
  if (path_.empty()) return {p, base::Fail(ErrNoPrefsFolder)};
  std::string dir = std::filesystem::path(path_).parent_path().string();
  if (base::Status s = base::MkdirAll(dir, 0700); !s) return {p, s};
  base::Result<std::string> compact = base::json::Marshal(p);
  if (!compact) return {p, base::Fail(compact.error())};
  // Written beside the old file and renamed over it: a failed write leaves
  // the old file as it was and no temporary file behind.
  base::Status s = base::WriteFileAtomic(path_, base::json::Indent(*compact) + "\n", 0600);
  return {p, s};
}

std::string prefsFile::installID() {
  prefs p = load();
  if (!p.InstallID.empty()) return p.InstallID;
  std::string made = newInstallID();
  // Another caller may have made one in between: keep theirs.
  auto [after, s] = update([&](prefs& q) {
    if (q.InstallID.empty()) q.InstallID = made;
  });
  (void)s;  // unsaved, the id still serves this call; the next call makes another
  return after.InstallID;
}

std::string defaultPrefsPath() {
  base::Result<std::string> dir = DataDir();
  if (!dir) return "";
  return *dir + "/prefs.json";
}

void initLanguage(const prefsFile* file) {
  if (file != nullptr) {
    prefs p = file->load();
    if (!p.Language.empty()) {
      i18n::Set(p.Language);
      return;
    }
  }
  std::string env = i18n::FromEnv();
  if (!env.empty()) i18n::Set(env);
}

std::string GetLanguage(const prefsFile& file) {
  prefs p = file.load();
  if (p.Language.empty()) return "";
  return i18n::Normalize(p.Language);
}

base::Status SetLanguage(prefsFile& file, std::string_view language) {
  std::string lang = i18n::Normalize(language);
  i18n::Set(lang);
  return file.update([&](prefs& p) { p.Language = lang; }).second;
}

void UseLanguage(const prefsFile& file, std::string_view language) {
  if (!file.load().Language.empty()) return;
  i18n::Set(language);
}

}  // namespace kestrova::app
