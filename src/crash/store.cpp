/*
 * Keeps crash records as JSON files in one folder, a file per record, named from the record's ID.
 * IDs made here begin with a fixed-width UTC time, so sorting by file name sorts by age: rotation
 * removes from the front of that order and listing walks it from the back. The public operations
 * hold mu_ from start to end, while files and rotate take no lock themselves and rely on the
 * caller's.
 */
#include "crash/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"

namespace kestrova::crash {
namespace {

constexpr std::string_view kPrefix = "crash-";
constexpr std::string_view kSuffix = ".json";

std::atomic<uint64_t> id_sequence{0};

}  // namespace

// The zero padding makes text order follow time order. The seventh ID of a process, made at
// 06:07:08.009 UTC on 5 March 2024, begins "20240305T060708.009Z-000007-"; the sequence orders IDs
// of the same millisecond until it wraps to 000000 after 999999.
std::string newID(const base::Time& t) {
  base::Time u = t.UTC();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04lld%02d%02dT%02d%02d%02d.%03dZ",
                static_cast<long long>(u.Year()), u.Month(), u.Day(), u.Hour(), u.Minute(),
                u.Second(), u.Nanosecond() / 1000000);
  uint64_t seq = (id_sequence.fetch_add(1) + 1) % 1000000;
  return base::Sprintf("%s-%06d-%s", std::string_view(stamp), seq, base::RandomHex(3));
}

base::Result<std::string> Store::recordPath(std::string_view id) const {
  // The id may come from the user interface: it must name a file in the folder.
  return base::JoinInside(Dir, std::string(kPrefix) + std::string(id) + std::string(kSuffix));
}

base::Result<std::vector<Store::fileInfo>> Store::files() const {
  std::vector<fileInfo> out;
  DIR* d = ::opendir(Dir.c_str());
  if (d == nullptr) {
    // No folder means nothing has been saved yet, so listing and deleting succeed with nothing to
    // do.
    if (errno == ENOENT) return out;
    return base::Fail(base::PathErrorFromErrno("open", Dir, errno));
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) continue;
    struct stat st {};
    // A symbolic link is examined itself, not its target, and so fails the regular-file test
    // below.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    out.push_back({std::string(name), static_cast<int64_t>(st.st_size)});
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(),
            [](const fileInfo& a, const fileInfo& b) { return a.name < b.name; });
  return out;
}

void Store::rotate() {
  auto list = files();
  if (!list) return;
  int64_t total = 0;
  for (const fileInfo& f : *list) total += f.size;
  size_t count = list->size();
  for (const fileInfo& f : *list) {
    // Both limits must hold before removal stops: with kMaxFiles + 2 small files, the two oldest
    // go.
    if (count <= kMaxFiles && total <= kMaxBytes) break;
    // A file that cannot be removed still counts as gone: rotation must end.
    (void)::unlink((Dir + "/" + f.name).c_str());
    --count;
    total -= f.size;
  }
}

base::Status Store::Save(const Record& record) {
  std::lock_guard lock(mu_);
  TRY(base::MkdirAll(Dir, 0700));
  TRY_ASSIGN(std::string text, base::json::MarshalIndent(record));
  TRY_ASSIGN(std::string path, recordPath(record.ID));
  TRY(base::WriteFileAtomic(path, text, 0600));
  // Runs after the write so that the new file counts towards the limits.
  rotate();
  return base::Ok();
}

base::Result<std::vector<Record>> Store::List() {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(std::vector<fileInfo> list, files());
  std::vector<Record> out;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    auto text = base::ReadFile(Dir + "/" + it->name);
    if (!text) continue;
    Record r;
    // One damaged file doesn't hide the other records; it stays on disk and still counts in
    // rotation.
    if (!base::json::Unmarshal(*text, r) || r.ID.empty()) continue;
    out.push_back(std::move(r));
  }
  return out;
}

base::Status Store::MarkUploaded(std::string_view id) {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(std::string path, recordPath(id));
  TRY_ASSIGN(std::string text, base::ReadFile(path));
  Record r;
  TRY(base::json::Unmarshal(text, r));
  r.Uploaded = true;
  TRY_ASSIGN(std::string out, base::json::MarshalIndent(r));
  return base::WriteFileAtomic(path, out, 0600);
}

base::Status Store::DeleteAll() {
  std::lock_guard lock(mu_);
  TRY_ASSIGN(std::vector<fileInfo> list, files());
  for (const fileInfo& f : list) {
    std::string path = Dir + "/" + f.name;
    // A file already gone counts as deleted; any other failure stops here and leaves the newer
    // files.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
      return base::Fail(base::PathErrorFromErrno("remove", path, errno));
    }
  }
  return base::Ok();
}

}  // namespace kestrova::crash
