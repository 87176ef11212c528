// The diagnostics folder: one file per record, the five newest kept, and
// the export that gathers them for the user to send.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "base/time.h"
#include "linkedin/diagnostics.h"

namespace kestrova::linkedin {
namespace {

namespace fs = std::filesystem;

constexpr size_t kKeep = 5;

// Go's MarshalIndent(v, "", " "): the codec's layout with one blank per level.
std::string indentOne(std::string_view compact) {
  std::string laid = json::Indent(compact);
  std::string out;
  out.reserve(laid.size());
  size_t start = 0;
  while (start < laid.size()) {
    size_t end = laid.find('\n', start);
    if (end == std::string::npos) end = laid.size();
    std::string_view line(laid.data() + start, end - start);
    size_t lead = line.find_first_not_of(' ');
    if (lead == std::string_view::npos) lead = line.size();
    out.append(lead / 2, ' ');
    out.append(line.substr(lead));
    if (end < laid.size()) out.push_back('\n');
    start = end + 1;
  }
  return out;
}

// Written in place (diagnostics are not worth a temporary file), created
// 0600 whatever the umask.
base::Status writeDirect(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return base::Fail(base::PathErrorFromErrno("open", path, errno));
  base::Status st = base::Ok();
  if (::fchmod(fd, 0600) != 0) st = base::Fail(base::PathErrorFromErrno("chmod", path, errno));
  size_t done = 0;
  while (st && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      st = base::Fail(base::PathErrorFromErrno("write", path, errno));
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && st) st = base::Fail(base::PathErrorFromErrno("close", path, errno));
  return st;
}

// When a saved record was made: its "at", else the file's write time, else
// the zero time (oldest of all).
base::Time recordTime(const std::string& path) {
  if (auto text = base::ReadFile(path)) {
    Diagnostic d;
    if (json::Unmarshal(*text, d) && !d.At.IsZero()) return d.At;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return base::Time();
  return base::Unix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Deletes the oldest records (by when they were made) until five are left;
// the one just written is never among them. Deletion failures are ignored:
// a concurrent save may have pruned the same file already.
void prune(const std::string& dir, const std::string& keep) {
  std::vector<std::string> files = diagnosticFiles(dir);
  if (files.size() <= kKeep) return;
  struct aged {
    base::Time at;
    std::string path;
  };
  std::vector<aged> old;
  for (std::string& f : files) {
    if (f != keep) old.push_back({recordTime(f), std::move(f)});
  }
  std::sort(old.begin(), old.end(), [](const aged& a, const aged& b) {
    if (!a.at.Equal(b.at)) return a.at.Before(b.at);
    return a.path < b.path;
  });
  size_t extra = files.size() - kKeep;
  for (size_t i = 0; i < extra && i < old.size(); i++) {
    std::error_code ec;
    fs::remove(old[i].path, ec);  // already gone or not removable: nothing more to do
  }
}

}  // namespace

std::string diagnosticName(const Diagnostic& d) {
  const base::Time& t = d.At;
  std::string stamp = base::Sprintf("%04d%02d%02d-%02d%02d%02d.%03d", t.Year(), int64_t{t.Month()},
                                    int64_t{t.Day()}, int64_t{t.Hour()}, int64_t{t.Minute()},
                                    int64_t{t.Second()}, int64_t{t.Nanosecond() / 1000000});
  return base::Sprintf("linkedin-%s-%s.json", d.What, stamp);
}

base::Result<std::string> SaveDiagnostic(const std::string& dir, const Diagnostic& d) {
  // The kind names the file; it must not lead out of the folder.
  if (d.What.empty() || d.What.find_first_of("/\\") != std::string::npos || d.What.find("..") != std::string::npos) {
    return base::Fail(base::Errorf("diagnostic kind %q cannot name a file", d.What));
  }
  TRY(base::MkdirAll(dir, 0700));
  TRY_ASSIGN(std::string compact, json::Marshal(d));
  const std::string path = dir + "/" + diagnosticName(d);
  TRY(writeDirect(path, indentOne(compact) + "\n"));
  prune(dir, path);
  return path;
}

std::vector<std::string> diagnosticFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (const fs::directory_entry& e : it) {
    std::string name = e.path().filename().string();
    if (!name.starts_with("linkedin-") || !name.ends_with(".json")) continue;
    std::error_code kind_ec;
    if (!e.is_regular_file(kind_ec)) continue;
    out.push_back(dir + "/" + name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

base::Result<DiagnosticsExport> Diagnostics(const std::string& dir) {
  std::vector<std::string> files = diagnosticFiles(dir);
  if (files.empty()) return DiagnosticsExport{};
  std::string list = "[";
  int64_t count = 0;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    auto text = base::ReadFile(*it);
    if (!text) continue;
    auto compact = json::Compact(*text);
    if (!compact) continue;
    if (count > 0) list += ",";
    list += *compact;
    count++;
  }
  list += "]";
  return DiagnosticsExport{.Text = "{\"zentaVoriLinkedInDiagnostics\":" + list + "}", .Count = count};
}

}  // namespace kestrova::linkedin
