#pragma once
// The stored profile layers and the imported files.
//
// Each source ("user", "resume", "linkedin", "account") keeps its whole
// Profile as one row of profile_sources; the working profile is their merge
// (profile/merge.h), done by the caller. Imported files (the uploaded résumé)
// are kept as content-addressed copies in the "files" sub-folder of the data
// folder: the 64 hex digits of the SHA-256 of the content followed by the
// source file's extension in lower case, so one content is kept once per
// kind. Both tables hold their times in the RFC 3339 form (see now()).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "profile/profile.h"
#include "store/store.h"

namespace kestrova::store {

// The sub-folder of the data folder that holds the kept copies.
inline constexpr std::string_view kFilesDir = "files";

// One imported file.
struct File {
  int64_t ID = 0;
  std::string Kind;       // what the file is; résumés are imported as "resume"
  std::string Path;       // full path of the kept copy
  std::string SHA256;     // 64 lower-case hex digits of the content's digest
  base::Time CreatedAt;   // when the copy was recorded
};
KESTROVA_JSON(File,
              M("id", &Self::ID),
              M("kind", &Self::Kind),
              M("path", &Self::Path),
              M("sha256", &Self::SHA256),
              M("createdAt", &Self::CreatedAt))

// A stored layer as SourceRead finds it. Found is false (with an empty
// profile and the zero time) when the source was never stored.
struct SourceLayer {
  profile::Profile Profile;
  base::Time UpdatedAt;  // zero when the stored text does not parse
  bool Found = false;
};

// Layer changes for SaveLayers: a profile stores the layer, nullopt deletes it.
using LayerChanges = std::map<profile::Source, std::optional<profile::Profile>>;
// Key/value changes for SaveLayers: a non-empty text stores the key, an
// empty one deletes it.
using StateChanges = std::map<std::string, std::string>;

// Stores the profile under the source (insert or replace), updated now.
base::Status SaveSource(Store& s, std::string_view source, const profile::Profile& p);

// In one transaction: every layer given a profile is stored (all with the
// same time) and every layer given nullopt deleted; then every key given a
// non-empty text is stored and every key given empty text deleted. Sources
// and keys not mentioned are left alone. Any failure rolls everything back.
base::Status SaveLayers(Store& s, const LayerChanges& layers, const StateChanges& state);

// The stored layer of one source. A stored text that does not decode fails
// with "source <source>: <decode error>".
base::Result<SourceLayer> SourceRead(Store& s, std::string_view source);

// Every stored layer; the first row that does not decode stops the read with
// "source <source>: <decode error>".
base::Result<std::map<profile::Source, profile::Profile>> Sources(Store& s);

// Keeps a copy of the file at path under the given kind and records it. The
// same content already recorded under the kind, whose copy is still on disk,
// gives that record back and writes nothing. A source that cannot be read is
// returned as is, with nothing recorded and no copy left behind.
base::Result<File> ImportFile(Store& s, std::string_view kind, const std::string& path);

// Every recorded file of the kind, the most recently recorded first.
base::Result<std::vector<File>> Files(Store& s, std::string_view kind);

// The name a kept copy gets: the digest followed by the extension of the
// path's last element (from its last ".", "." included) in lower case, or
// the digest alone when that element has no ".".
std::string importName(std::string_view digest, std::string_view path);

}  // namespace kestrova::store
