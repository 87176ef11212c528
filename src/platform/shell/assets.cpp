/*
 * Turns the path of a page's address into bytes with a content type. CleanAssetPath reduces the
 * URI path to a relative key, and an AssetSource looks that key up in a map or in a GResource.
 * Both Open methods take the key as given, so cleaning comes first. A refused path and a failed
 * lookup give the same kind of error, wrapping ErrAssetNotFound.
 */
#include "base/text.h"
#include "platform/shell/assets.h"

#include <array>
#include <utility>

#include "base/format.h"

namespace kestrova::shell {
namespace {

// Takes over the caller's one reference and adds none; the deleter drops it when the last copy
// goes. The deleter also runs for a null pointer, hence its check.
std::shared_ptr<GBytes> Share(GBytes* bytes) {
  return std::shared_ptr<GBytes>(bytes, [](GBytes* b) {
    if (b != nullptr) g_bytes_unref(b);
  });
}

base::Error NotFound(std::string_view path) {
  return base::Error::WithWrapped(base::Sprintf("asset not found: %s", path), {ErrAssetNotFound});
}


}  // namespace

base::Result<Asset> MemoryAssets::Open(std::string_view path) const {
  auto it = files_.find(path);
  if (it == files_.end()) return base::Fail(NotFound(path));
  // g_bytes_new copies the content, so the asset stays valid after the map is gone.
  return Asset{MimeTypeFor(path), Share(g_bytes_new(it->second.data(), it->second.size()))};
}

ResourceAssets::ResourceAssets(GResource* resource, std::string prefix)
    : resource_(g_resource_ref(resource)), prefix_(std::move(prefix)) {
  while (!prefix_.empty() && prefix_.back() == '/') prefix_.pop_back();
}

ResourceAssets::~ResourceAssets() { g_resource_unref(resource_); }

base::Result<Asset> ResourceAssets::Open(std::string_view path) const {
  // The constructor stripped trailing slashes from prefix_, so exactly one separates the parts:
  // "/ui/" and "a.js" give "/ui/a.js".
  std::string full = prefix_ + "/" + std::string(path);
  GError* error = nullptr;
  GBytes* bytes = g_resource_lookup_data(resource_, full.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &error);
  if (bytes == nullptr) {
    if (error != nullptr) g_error_free(error);
    return base::Fail(NotFound(path));
  }
  return Asset{MimeTypeFor(path), Share(bytes)};
}

base::Result<std::string> CleanAssetPath(std::string_view uri_path) {
  std::string_view p = uri_path;
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  if (p.empty()) return std::string("index.html");
  // Escapes are refused, not decoded: the segment test below knows only the literal "..", and
  // would let "%2e%2e" through.
  if (p.find('\0') != std::string_view::npos || p.find('\\') != std::string_view::npos ||
      p.find('%') != std::string_view::npos) {
    return base::Fail(NotFound(uri_path));
  }
  std::string_view rest = p;
  // "a/b/" yields "a", "b" and then an empty segment, which is refused. The last segment has no
  // slash after it and ends the loop.
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (seg.empty() || seg == "." || seg == "..") return base::Fail(NotFound(uri_path));
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return std::string(p);
}

std::string MimeTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".mp3", "audio/mpeg"},
      {".wav", "audio/wav"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  size_t dot = path.rfind('.');
  size_t slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "dir.d/file" has its dot at 3 and slash at
  // 5, so no extension.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext;
    for (char c : path.substr(dot)) ext.push_back(base::ASCIILower(c));
    for (const auto& [e, type] : kTypes) {
      if (e == ext) return std::string(type);
    }
  }
  return "application/octet-stream";
}

bool IsAppURI(std::string_view uri) {
  // kestrova://app followed by "/", "?", "#" or the end.
  if (uri.size() < kOrigin.size()) return false;
  // Only the address is lowered, so kOrigin itself must stay lower case.
  for (size_t i = 0; i < kOrigin.size(); ++i) {
    if (base::ASCIILower(uri[i]) != kOrigin[i]) return false;
  }
  if (uri.size() == kOrigin.size()) return true;
  char next = uri[kOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace kestrova::shell
