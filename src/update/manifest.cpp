/*
 * Fetches an update manifest with its detached signature, verifies it and picks a package from it.
 * FetchManifest makes two fetch calls through HTTPClient::Get and hands the raw bytes to Verify,
 * which decodes and validates them only once the signature holds. The bytes must reach Verify
 * unchanged, since even a different line end breaks the signature. Validate stops at the first
 * broken rule, so one bad asset refuses the whole manifest.
 */
#include "update/manifest.h"

#include "base/format.h"
#include "base/hash.h"
#include "base/text.h"
#include "base/url.h"
#include "update/version.h"

namespace kestrova::update {

namespace {

// A file name the package may be stored under: no folder part, not a
// step of a path, and nothing a file system or a terminal treats specially.
bool PlainFileName(std::string_view name) {
  // An empty name passes here; Asset::validate refuses it beforehand.
  if (name == "." || name == "..") return false;
  // The bytes are read as unsigned so that UTF-8 names pass: 0xC3 as a signed char would be -61,
  // which is below 0x20 and would be refused.
  for (unsigned char c : name) {
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// True for an empty string, so the caller checks the length as well.
bool LowerHex(std::string_view s) {
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

const base::Error& ErrNoKey() {
  static const base::Error e = base::Error::New("this build has no update key");
  return e;
}

// One error stands for bad base64, a wrong length and a failed check alike.
const base::Error& ErrSignature() {
  static const base::Error e =
      base::Error::New("the update manifest's signature does not verify");
  return e;
}

}  // namespace

std::string stripQuery(std::string_view url) {
  size_t cut = url.find_first_of("?#");
  return std::string(url.substr(0, cut));
}

base::Error NewHTTPStatusError(std::string_view url, int code) {
  HTTPStatusError e{stripQuery(url), code};
  // The text is built before e is moved into the error on the next line.
  std::string text = base::Sprintf("GET %s: HTTP %d", e.URL, code);
  return base::Error::Typed(std::move(e), std::move(text));
}

base::Status CheckHTTPS(std::string_view url) {
  auto u = base::url::Parse(url);
  if (!u) return base::Fail(base::Errorf("not a URL: %w", u.error()));
  const std::string scheme = base::ASCIILower(u->Scheme);
  if (scheme != "https" || u->Host.empty()) {
    return base::Fail(
        base::Errorf("only https URLs are allowed, not %q", scheme + "://" + u->Host));
  }
  // Tested after the scheme and host, so an http address with a login is reported for its scheme.
  if (u->User) return base::Fail(base::Errorf("the URL must not contain a login"));
  return base::Ok();
}

base::Result<std::string> ParsePublicKey(std::string_view text) {
  auto key = base::Base64Decode(base::TrimSpace(text), base::Base64Encoding::kStd);
  if (!key || key->size() != 32) {
    return base::Fail(base::Errorf("the update public key must be 32 bytes, base64"));
  }
  return *key;
}

base::Status Asset::validate() const {
  if (OS.empty() || Arch.empty() || Kind.empty() || Name.empty()) {
    return base::Fail(base::Errorf("os, arch, kind and name are required"));
  }
  if (!PlainFileName(Name)) return base::Fail(base::Errorf("name must be a plain file name"));
  TRY(CheckHTTPS(URL));
  if (SHA256.size() != 64 || !LowerHex(SHA256)) {
    return base::Fail(base::Errorf("sha256 must be 64 lowercase hex characters"));
  }
  // Size is signed, so the lower bound also refuses negative numbers from the JSON.
  if (Size < 1 || Size > kMaxAssetSize) {
    return base::Fail(base::Errorf("size must be 1 to %d bytes", kMaxAssetSize));
  }
  return base::Ok();
}

base::Status Manifest::Validate() const {
  // The schema is tested first, so a manifest of another schema is reported as such and not by
  // whichever field differs.
  if (Schema != kManifestSchema) {
    return base::Fail(base::Errorf("update manifest schema %d is not supported (this app reads %d)",
                                   Schema, kManifestSchema));
  }
  if (auto v = ParseVersion(Version); !v) {
    return base::Fail(base::Errorf("update manifest: %w", v.error()));
  }
  if (!ReleaseURL.empty()) {
    if (auto st = CheckHTTPS(ReleaseURL); !st) {
      return base::Fail(base::Errorf("update manifest release_url: %w", st.error()));
    }
  }
  for (const Asset& a : Assets) {
    if (auto st = a.validate(); !st) {
      return base::Fail(base::Errorf("update manifest asset %q: %w", a.Name, st.error()));
    }
  }
  return base::Ok();
}

std::pair<Asset, bool> Manifest::Find(std::string_view os, std::string_view arch,
                                      std::string_view kind) const {
  // Architecture is the outer loop so that an exact match anywhere in the list beats a universal
  // asset listed earlier. With the loops swapped, list order would decide.
  for (std::string_view want : {arch, std::string_view("universal")}) {
    for (const Asset& a : Assets) {
      if (a.OS == os && a.Arch == want && a.Kind == kind) return {a, true};
    }
  }
  return {Asset{}, false};
}

base::Status httpsRedirects(std::string_view next, int made) {
  // made counts the requests already sent, the first one included: after 4 the next redirect is
  // followed, after 5 it is refused.
  if (made > 4) return base::Fail(base::Errorf("too many redirects"));
  auto u = base::url::Parse(next);
  // An address that does not parse leaves the scheme empty and is refused by the same test as
  // http.
  std::string scheme = u ? u->Scheme : std::string();
  std::string host = u ? u->Host : std::string();
  if (scheme != "https") {
    return base::Fail(
        base::Errorf("refusing a redirect to %s://%s: only https is allowed", scheme, host));
  }
  return base::Ok();
}

HTTPClient::HTTPClient(std::shared_ptr<http::Client> transport, base::Duration timeout)
    : transport_(std::move(transport)), timeout_(timeout) {
  if (!transport_) transport_ = http::Default();
}

base::Result<http::Response> HTTPClient::Get(const base::Context& ctx, std::string_view url,
                                             const http::Header& header, BodySink sink) const {
  // One limit for the whole request, redirects included.
  base::Context limited = ctx;
  base::CancelFunc cancel;
  // A timeout of zero or less adds no limit; the caller's context still applies.
  if (timeout_ > base::Duration(0)) {
    base::WithCancelResult r = base::WithTimeout(ctx, timeout_);
    limited = r.ctx;
    cancel = r.cancel;
  }
  // Cancels on each way out, including the return hidden in TRY_ASSIGN. It refers to cancel, so it
  // must be declared after it; cancel is empty when no timeout was set.
  struct CancelOnExit {
    base::CancelFunc& f;
    ~CancelOnExit() {
      if (f) f();
    }
  } cancel_on_exit{cancel};

  http::Request req;
  req.method = "GET";
  req.url = std::string(url);
  req.header = header;
  req.redirects.follow = false;  // followed below, under the updater's rule
  // One byte above the largest package, so that an oversized body can be told from one exactly at
  // the limit.
  req.max_body = kMaxAssetSize + 1;
  req.truncate_body = true;
  if (sink) {
    // Drops the body of a redirect that will be followed, so the sink sees only the final answer.
    // Capturing sink by reference works because it lives until Get returns.
    req.on_body = [&sink](int status, const http::Header& h, std::string_view piece) {
      if (http::IsRedirect(status) && h.Has("Location")) return base::Ok();
      return sink(status, h, piece);
    };
  }
  int made = 0;
  while (true) {
    TRY_ASSIGN(http::Response resp, transport_->Do(limited, req));
    ++made;
    const std::string location = resp.header.Get("Location");
    if (!http::IsRedirect(resp.status) || location.empty()) return resp;
    auto next = http::FollowRedirect(req, req.url, resp.status, location);
    if (!next) return base::Fail(base::Errorf("GET %s: %w", stripQuery(req.url), next.error()));
    // The rule is asked before the next request, so a refused address is never contacted.
    if (auto st = httpsRedirects(next->url, made); !st) {
      return base::Fail(base::Errorf("GET %s: %w", stripQuery(req.url), st.error()));
    }
    req = std::move(*next);
  }
}

std::shared_ptr<HTTPClient> NewHTTPClient() {
  return std::make_shared<HTTPClient>(http::Default());
}

base::Result<std::string> fetch(const base::Context& ctx, const HTTPClient& client,
                                std::string_view url, int64_t limit) {
  TRY(CheckHTTPS(url));
  http::Header header;
  header.Set("Cache-Control", "no-cache");
  std::string body;
  auto sink = [&](int status, const http::Header&, std::string_view piece) -> base::Status {
    if (status != 200) return base::Ok();  // the status decides below
    // Keeps at most limit + 1 bytes: with a limit of 100 and 90 bytes held, room is 11. The
    // subtraction cannot wrap, because a body above the limit has already ended the request.
    const size_t room = static_cast<size_t>(limit) + 1 - body.size();
    body.append(piece.substr(0, std::min(room, piece.size())));
    if (body.size() > static_cast<size_t>(limit)) {
      return base::Fail(base::Errorf("%s is larger than %d bytes", stripQuery(url), limit));
    }
    return base::Ok();
  };
  auto resp = client.Get(ctx, url, header, sink);
  if (!resp) return base::Fail(resp.error());
  if (resp->status != 200) return base::Fail(NewHTTPStatusError(url, resp->status));
  return body;
}

base::Result<Manifest> Verify(std::string_view public_key, std::string_view manifest,
                              std::string_view signature) {
  // Tested before the signature, so a missing or cut key is not blamed on the manifest.
  if (public_key.size() != 32) return base::Fail(ErrNoKey());
  auto sig = base::Base64Decode(base::TrimSpace(signature), base::Base64Encoding::kStd);
  if (!sig || sig->size() != 64 || !base::VerifyEd25519(public_key, manifest, *sig)) {
    return base::Fail(ErrSignature());
  }
  return parseManifest(manifest);
}

// Does not look at the signature itself; Verify calls it only after the check.
base::Result<Manifest> parseManifest(std::string_view manifest) {
  Manifest m;
  if (auto st = base::json::Unmarshal(manifest, m); !st) {
    return base::Fail(base::Errorf("read the update manifest: %w", st.error()));
  }
  TRY(m.Validate());
  return m;
}

base::Result<Manifest> FetchManifest(const base::Context& ctx, const HTTPClient& client,
                                     std::string_view url, std::string_view public_key) {
  // Only an empty key stops here. A key of another wrong length is refused by Verify, after both
  // fetches.
  if (public_key.empty()) return base::Fail(ErrNoKey());
  TRY_ASSIGN(std::string body, fetch(ctx, client, url, kMaxManifestSize));
  TRY_ASSIGN(std::string sig, fetch(ctx, client, std::string(url) + ".sig", kMaxSignatureSize));
  return Verify(public_key, body, sig);
}

}  // namespace kestrova::update
