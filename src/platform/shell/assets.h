#pragma once
// The files the shell serves to its web view, from memory.
//
// Pages live on the shell's own scheme: kestrova://app/<path>. An asset path
// is the URI path without its leading "/" ("" is "index.html"); paths with
// "..", "." or empty segments are refused, so nothing outside the bundle is
// ever looked up.
#include <gio/gio.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace kestrova::shell {

// The shell's scheme and the origin of its pages.
inline constexpr std::string_view kScheme = "kestrova";
inline constexpr std::string_view kOrigin = "kestrova://app";
inline constexpr std::string_view kStartURL = "kestrova://app/index.html";

// An asset that does not exist ("asset not found: <path>").
inline const base::Error ErrAssetNotFound = base::Error::New("asset not found");

struct Asset {
  std::string MimeType;
  std::shared_ptr<GBytes> Data;  // never null for a found asset
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The asset at a clean path (see CleanAssetPath).
  virtual base::Result<Asset> Open(std::string_view path) const = 0;
};

// Files held in a map from path to content (tests, small built-in pages).
class MemoryAssets final : public AssetSource {
 public:
  using Files = std::map<std::string, std::string, std::less<>>;
  explicit MemoryAssets(Files files) : files_(std::move(files)) {}
  base::Result<Asset> Open(std::string_view path) const override;

 private:
  Files files_;
};

// Files of a compiled GResource under a prefix ("/com/zentavori/desktop/ui").
// The resource is referenced, not copied; its lookups are zero-copy.
class ResourceAssets final : public AssetSource {
 public:
  ResourceAssets(GResource* resource, std::string prefix);
  ~ResourceAssets() override;
  ResourceAssets(const ResourceAssets&) = delete;
  ResourceAssets& operator=(const ResourceAssets&) = delete;
  base::Result<Asset> Open(std::string_view path) const override;

 private:
  GResource* resource_;
  std::string prefix_;
};

// The asset path of a kestrova://app URI's path (query and fragment already
// removed): "" and "/" give "index.html". Fails for unsafe paths.
base::Result<std::string> CleanAssetPath(std::string_view uri_path);

// The content type for a file name's extension ("text/html; charset=utf-8",
// "text/javascript", "audio/mpeg", ...); "application/octet-stream" otherwise.
std::string MimeTypeFor(std::string_view path);

// Whether an address belongs to the shell's own pages (scheme and host
// exactly, compared case-insensitively as URIs do).
bool IsAppURI(std::string_view uri);

}  // namespace kestrova::shell
