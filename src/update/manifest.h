#pragma once
// The signed update manifest: its format, how it and its detached
// signature are fetched, the https rules every updater address passes, the
// updater's HTTP client, and the choice of the package for this system.
//
// The manifest is decoded only after the Ed25519 signature over its exact
// bytes verified against the public key built into the program.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/http/client.h"

namespace kestrova::update {

// Largest release package, and the fetch limits of the two small documents.
inline constexpr int64_t kMaxAssetSize = 536870912;     // 512 MiB
inline constexpr int64_t kMaxManifestSize = 1048576;    // 1 MiB
inline constexpr int64_t kMaxSignatureSize = 4096;
inline constexpr int kManifestSchema = 1;

// One release package.
struct Asset {
  std::string OS;      // "linux", "windows", "darwin"
  std::string Arch;    // "amd64", "arm64", "universal"
  std::string Kind;    // "appimage", "nsis", "zip", "tarball", "dmg"
  std::string Name;    // plain file name the package is stored under
  std::string URL;     // https download address
  std::string SHA256;  // 64 lower-case hex digits
  int64_t Size = 0;    // 1 to kMaxAssetSize bytes

  base::Status validate() const;
};
KESTROVA_JSON(Asset,
              M("os", &Self::OS),
              M("arch", &Self::Arch),
              M("kind", &Self::Kind),
              M("name", &Self::Name),
              M("url", &Self::URL),
              M("sha256", &Self::SHA256),
              M("size", &Self::Size))

struct Manifest {
  int64_t Schema = 0;
  std::string Version;
  std::string Notes;
  base::Time PublishedAt;
  std::string ReleaseURL;
  std::vector<Asset> Assets;

  base::Status Validate() const;
  // The first asset for os and kind whose arch is `arch`, else the first
  // whose arch is "universal"; found false (and an empty asset) otherwise.
  std::pair<Asset, bool> Find(std::string_view os, std::string_view arch,
                              std::string_view kind) const;
};
KESTROVA_JSON(Manifest,
              M("schema", &Self::Schema),
              M("version", &Self::Version),
              M("notes", &Self::Notes),
              M("published_at", &Self::PublishedAt),
              M("release_url", &Self::ReleaseURL),
              M("assets", &Self::Assets))

// A request answered with another status than the one expected:
// "GET %s: HTTP %d". Read it back with base::As<HTTPStatusError>.
struct HTTPStatusError {
  std::string URL;  // cut before its first "?" or "#"
  int Code = 0;
};
base::Error NewHTTPStatusError(std::string_view url, int code);

// The address cut before its first "?" or "#" (what messages show).
std::string stripQuery(std::string_view url);

// Absolute https with a host and without a login: "not a URL: %w",
// "only https URLs are allowed, not %q", "the URL must not contain a login".
base::Status CheckHTTPS(std::string_view url);

// The 32 raw bytes of an Ed25519 public key written as standard base64:
// "the update public key must be 32 bytes, base64".
base::Result<std::string> ParsePublicKey(std::string_view text);

// The redirect rule of the updater's client, asked before following a
// redirect to `next` after `made` requests: more than 4 made gives "too many
// redirects"; a scheme other than "https" gives "refusing a redirect to
// %s://%s: only https is allowed".
base::Status httpsRedirects(std::string_view next, int made);

// Receives a streamed answer body piece by piece, with the answer's status
// and header fields; a failure it returns ends the request.
using BodySink =
    std::function<base::Status(int status, const http::Header& header, std::string_view piece)>;

// The updater's HTTP client: a transport with a limit of 30 minutes per
// request (a download included) that follows redirects itself under
// httpsRedirects. Safe to share between threads.
class HTTPClient {
 public:
  explicit HTTPClient(std::shared_ptr<http::Client> transport,
                      base::Duration timeout = 30 * base::Minute);

  // One GET and its redirects. With a sink, the final answer's body goes to
  // the sink instead of into the response. A refused redirect, like a
  // transport failure, is the result's error.
  base::Result<http::Response> Get(const base::Context& ctx, std::string_view url,
                                   const http::Header& header, BodySink sink = nullptr) const;

  base::Duration timeout() const { return timeout_; }

 private:
  std::shared_ptr<http::Client> transport_;
  base::Duration timeout_;
};

// The client over the process's shared libcurl transport.
std::shared_ptr<HTTPClient> NewHTTPClient();

// One GET of a small document (no-cache), at most `limit` bytes: the
// address must pass CheckHTTPS; another status than 200 is an
// HTTPStatusError; a longer body gives "%s is larger than %d bytes".
base::Result<std::string> fetch(const base::Context& ctx, const HTTPClient& client,
                                std::string_view url, int64_t limit);

// Decodes manifest bytes, once their signature verified, and validates them:
// "read the update manifest: %w", or Validate's error.
base::Result<Manifest> parseManifest(std::string_view manifest);

// Checks the signature (standard base64 of 64 bytes, white space around it
// ignored) over the exact manifest bytes, then decodes and validates them.
// A wrong key size: "this build has no update key"; any signature failure:
// "the update manifest's signature does not verify".
base::Result<Manifest> Verify(std::string_view public_key, std::string_view manifest,
                              std::string_view signature);

// Fetches the manifest and url + ".sig" and verifies them. An empty key
// fails at once, without a request.
base::Result<Manifest> FetchManifest(const base::Context& ctx, const HTTPClient& client,
                                     std::string_view url, std::string_view public_key);

}  // namespace kestrova::update
