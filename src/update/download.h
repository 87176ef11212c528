#pragma once
// Resumable download of a release package into a part file that survives
// failures and restarts, and the re-check of a staged file right before it
// is used.
//
// The destination only ever receives a complete package whose size and
// SHA-256 are what the signed manifest says.
#include <cstdint>
#include <functional>
#include <string>

#include "base/context.h"
#include "base/errors.h"
#include "update/manifest.h"

namespace kestrova::update {

// "the download is larger than the manifest says"
extern const base::Error ErrTooLarge;

// Told the bytes held so far and the package's size: at most about five
// times a second, and once when the last byte arrived. Called on the
// downloading thread.
using Progress = std::function<void(int64_t done, int64_t size)>;

// The part file of a package: dest + "." + the first 16 digits of its
// SHA-256 + ".part".
std::string partPath(const std::string& dest, const Asset& asset);

// Downloads the asset to dest, resuming its part file with a range request.
// On success dest holds exactly the package. A failure keeps what the part
// holds for the next attempt, except when the part cannot be right any more
// (a wrong digest removes it; a refused resumption empties it).
base::Status Download(const base::Context& ctx, const HTTPClient& client, const std::string& dest,
                      const Progress& progress, const Asset& asset);

// Passes when the file holds exactly the asset's Size bytes with its
// SHA-256; otherwise "%s changed since it was downloaded and checked".
base::Status CheckFile(const std::string& path, const Asset& asset);

// The first byte position a "Content-Range" value names ("bytes N-..."), or
// -1.
int64_t rangeStart(std::string_view value);

}  // namespace kestrova::update
