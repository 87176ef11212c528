// Profile layers in profile_sources and content-addressed imported files.
#include "store/profile_layers.h"

#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"

namespace kestrova::store {
namespace {

constexpr std::string_view kUpsertSource =
    "INSERT INTO profile_sources (source, json, updated_at) VALUES (?, ?, ?) "
    "ON CONFLICT (source) DO UPDATE SET json = excluded.json, updated_at = excluded.updated_at";

constexpr std::string_view kUpsertState =
    "INSERT INTO app_state (key, value) VALUES (?, ?) "
    "ON CONFLICT (key) DO UPDATE SET value = excluded.value";

base::Error sourceError(std::string_view source, const base::Error& err) {
  return base::Errorf("source %s: %w", source, err);
}

// The extension of the last path element, as Go's filepath.Ext finds it: the
// text from its last "." (included), or nothing. It never holds a "/".
std::string_view extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

File scanFile(const Row& r) {
  File f;
  f.ID = r.Int(0);
  f.Kind = r.Text(1);
  f.Path = r.Text(2);
  f.SHA256 = r.Text(3);
  f.CreatedAt = parseTime(r.TextView(4));
  return f;
}

}  // namespace

base::Status SaveSource(Store& s, std::string_view source, const profile::Profile& p) {
  TRY_ASSIGN(std::string text, marshal(p));
  TRY(s.Exec(kUpsertSource, {source, text, now(s.clock())}));
  return base::Ok();
}

base::Status SaveLayers(Store& s, const LayerChanges& layers, const StateChanges& state) {
  // Encode first: a profile that cannot be written stops the call before
  // anything changes.
  std::vector<std::pair<std::string_view, std::optional<std::string>>> rows;
  rows.reserve(layers.size());
  for (const auto& [source, p] : layers) {
    if (!p) {
      rows.emplace_back(source, std::nullopt);
      continue;
    }
    TRY_ASSIGN(std::string text, marshal(*p));
    rows.emplace_back(source, std::move(text));
  }
  const std::string at = now(s.clock());
  return s.WithTx([&](Tx& tx) -> base::Status {
    for (const auto& [source, text] : rows) {
      if (text) {
        TRY(tx.Exec(kUpsertSource, {source, *text, at}));
      } else {
        TRY(tx.Exec("DELETE FROM profile_sources WHERE source = ?", {source}));
      }
    }
    for (const auto& [key, value] : state) {
      if (!value.empty()) {
        TRY(tx.Exec(kUpsertState, {key, value}));
      } else {
        TRY(tx.Exec("DELETE FROM app_state WHERE key = ?", {key}));
      }
    }
    return base::Ok();
  });
}

base::Result<SourceLayer> SourceRead(Store& s, std::string_view source) {
  std::string json;
  std::string updated;
  TRY_ASSIGN(bool found,
             s.QueryRow("SELECT json, updated_at FROM profile_sources WHERE source = ?", {source},
                        [&](const Row& r) {
                          r.Scan(json, updated);
                          return base::Ok();
                        }));
  SourceLayer out;
  if (!found) return out;
  base::Status decoded = base::json::Unmarshal(json, out.Profile);
  if (!decoded) return base::Fail(sourceError(source, decoded.error()));
  out.UpdatedAt = parseTime(updated);
  out.Found = true;
  return out;
}

base::Result<std::map<profile::Source, profile::Profile>> Sources(Store& s) {
  std::map<profile::Source, profile::Profile> out;
  TRY(s.Query("SELECT source, json FROM profile_sources ORDER BY source", {},
              [&](const Row& r) -> base::Status {
                std::string source = r.Text(0);
                profile::Profile p;
                base::Status decoded = base::json::Unmarshal(r.TextView(1), p);
                if (!decoded) return base::Fail(sourceError(source, decoded.error()));
                out[std::move(source)] = std::move(p);
                return base::Ok();
              }));
  return out;
}

std::string importName(std::string_view digest, std::string_view path) {
  return std::string(digest) + base::ToLower(extension(path));
}

base::Result<File> ImportFile(Store& s, std::string_view kind, const std::string& path) {
  // The source is read whole before anything is created, so a source that
  // cannot be read leaves nothing behind.
  TRY_ASSIGN(std::string bytes, base::ReadFile(path));
  const std::string dir = s.Dir() + "/" + std::string(kFilesDir);
  TRY(base::MkdirAll(dir, 0700));
  const std::string digest = base::Sha256Hex(bytes);

  // The newest record of this content under the kind, if its copy is still
  // there.
  std::optional<File> known;
  TRY(s.QueryRow("SELECT id, kind, path, sha256, created_at FROM files "
                 "WHERE kind = ? AND sha256 = ? ORDER BY id DESC LIMIT 1",
                 {kind, digest}, [&](const Row& r) {
                   known = scanFile(r);
                   return base::Ok();
                 }));
  if (known && base::Exists(known->Path)) return *known;

  // The name comes from the digest and the last path element only, and is
  // joined so that it cannot leave the folder.
  TRY_ASSIGN(std::string target, base::JoinInside(dir, importName(digest, path)));
  // Written through a temporary file in the same folder, 0600, renamed over
  // any earlier copy; the temporary file never stays behind.
  TRY(base::WriteFileAtomic(target, bytes, 0600));

  File f;
  f.Kind = std::string(kind);
  f.Path = target;
  f.SHA256 = digest;
  f.CreatedAt = s.clock().Now().UTC();
  TRY_ASSIGN(ExecResult r,
             s.Exec("INSERT INTO files (kind, path, sha256, created_at) VALUES (?, ?, ?, ?)",
                    {kind, target, digest, base::FormatRFC3339Nano(f.CreatedAt)}));
  f.ID = r.last_insert_id;
  return f;
}

base::Result<std::vector<File>> Files(Store& s, std::string_view kind) {
  std::vector<File> out;
  TRY(s.Query("SELECT id, kind, path, sha256, created_at FROM files WHERE kind = ? "
              "ORDER BY id DESC",
              {kind}, [&](const Row& r) {
                out.push_back(scanFile(r));
                return base::Ok();
              }));
  return out;
}

}  // namespace kestrova::store
