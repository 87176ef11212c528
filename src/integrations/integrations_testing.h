#pragma once
// Test support: a loopback HTTPS server with a CA made for the test, a
// catalog and a freshness timestamp signed with Ed25519 keys made in the
// test, verifiers for both, a clock the test sets, and a cache folder.
#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "base/hash.h"
#include "base/json.h"
#include "integrations/manager.h"
#include "platform/http/client.h"
#include "platform/testserver/server.h"

namespace kestrova::integrations {

// Reaches the manager's internals where a test must drive one step alone.
struct ManagerTestPeer {
  static base::Status refreshCatalog(Manager& m, const base::Context& ctx) {
    return m.refreshCatalog(ctx);
  }
  static base::Status acquireNet(Manager& m, const base::Context& ctx) { return m.acquireNet(ctx); }
  static void releaseNet(Manager& m) { m.releaseNet(); }
  static base::Result<std::string> fetchPackage(Manager& m, const base::Context& ctx,
                                                std::string_view address, int64_t limit) {
    return m.fetchPackage(ctx, address, limit);
  }
  static diskState saved(Manager& m) {
    std::shared_lock lock(m.mu);
    return m.d;
  }
  static void setStatus(Manager& m, std::string_view id, std::string_view status,
                        std::string_view error) {
    m.setStatus(id, status, error);
  }
  static bool expired(Manager& m) {
    std::shared_lock lock(m.mu);
    return m.expiredLocked();
  }
};

namespace testing {

struct KeyPair {
  std::string public_key;
  std::string secret_key;

  static KeyPair Make() {
    EXPECT_GE(sodium_init(), 0);
    KeyPair k;
    k.public_key.resize(crypto_sign_PUBLICKEYBYTES);
    k.secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                        reinterpret_cast<unsigned char*>(k.secret_key.data()));
    return k;
  }
  std::string Sign(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secret_key.data()));
    return base::Base64Encode(sig);
  }
};

// The signed documents of the test publisher.
struct CatalogDoc {
  uint64_t Sequence = 1;
  base::Time IssuedAt;
  base::Time Expires;
  std::vector<Release> Releases;
  std::map<std::string, std::string> Selected;
  std::map<std::string, std::string> BetaSelected;
};
struct TimestampDoc {
  uint64_t Sequence = 1;
  base::Time IssuedAt;
  base::Time Expires;
  uint64_t CatalogSequence = 0;
  std::string CatalogHash;
  int64_t CatalogSize = 0;
};
KESTROVA_JSON(CatalogDoc, M("sequence", &Self::Sequence), M("issuedAt", &Self::IssuedAt),
              M("expires", &Self::Expires), M("releases", &Self::Releases),
              M("selected", &Self::Selected), M("betaSelected", &Self::BetaSelected))
KESTROVA_JSON(TimestampDoc, M("sequence", &Self::Sequence), M("issuedAt", &Self::IssuedAt),
              M("expires", &Self::Expires), M("catalogSequence", &Self::CatalogSequence),
              M("catalogHash", &Self::CatalogHash), M("catalogSize", &Self::CatalogSize))

inline const base::Error ErrBadSignature = base::Error::New("test: signature does not verify");

inline bool signedBy(const KeyPair& k, std::string_view bytes, std::string_view sig) {
  auto raw = base::Base64Decode(sig);
  return raw && base::VerifyEd25519(k.public_key, bytes, *raw);
}

// A settable clock, safe across threads.
class Clock {
 public:
  explicit Clock(base::Time t) : t_(t) {}
  base::Time Now() const {
    std::lock_guard g(mu_);
    return t_;
  }
  void Set(base::Time t) {
    std::lock_guard g(mu_);
    t_ = t;
  }
  void Advance(base::Duration d) {
    std::lock_guard g(mu_);
    t_ = t_.Add(d);
  }

 private:
  mutable std::mutex mu_;
  base::Time t_;
};

inline base::Time T0() { return *base::ParseRFC3339("2026-12-01T12:00:00Z"); }

inline Package MakePackage(std::string id, std::string version, std::string data,
                           std::string policy = "1:policy") {
  Package p;
  p.ID = std::move(id);
  p.Name = "Name of " + p.ID;
  p.Version = std::move(version);
  p.Digest = digest(data);
  p.Data = std::move(data);
  p.Policy = std::move(policy);
  return p;
}

// Everything one manager test needs.
class Env {
 public:
  Env() {
    auto dir = base::TempDir::Make("integrations-test");
    EXPECT_TRUE(dir.has_value());
    tmp_ = std::make_unique<base::TempDir>(std::move(*dir));
    cache = tmp_->Join("integrations");
    auto ca = testserver::MakeTestCA();
    EXPECT_TRUE(ca.has_value()) << ca.error().Message();
    ca_file = tmp_->Join("ca.pem");
    EXPECT_TRUE(base::WriteFileAtomic(ca_file, ca->ca_pem).has_value());
    auto srv = testserver::Server::StartTLS(ca->server);
    EXPECT_TRUE(srv.has_value()) << srv.error().Message();
    server = std::move(*srv);
    client = http::NewCurlClient({.ca_file = ca_file});
  }

  std::string URL(std::string_view path) const { return server->URL() + std::string(path); }
  // The same server by the other name its certificate carries.
  std::string OtherHostURL(std::string_view path) const {
    return base::Sprintf("https://localhost:%d%s", server->port(), path);
  }
  std::string Path(std::string_view name) const { return inDir(cache, name); }

  // A catalog document valid for a week from the clock, with the releases.
  CatalogDoc Doc(uint64_t sequence, std::vector<Release> releases = {}) const {
    CatalogDoc c;
    c.Sequence = sequence;
    c.IssuedAt = clock->Now();
    c.Expires = clock->Now().Add(7 * 24 * base::Hour);
    c.Releases = std::move(releases);
    for (const Release& r : c.Releases) {
      if (!r.beta()) c.Selected[r.ID] = r.Digest;
    }
    return c;
  }
  static std::string Bytes(const CatalogDoc& c) { return *base::json::Marshal(c); }

  // Serves this catalog (and its signature) from now on.
  std::string Publish(const CatalogDoc& c) {
    const std::string bytes = Bytes(c);
    server->Reply("GET", "/adapters/catalog.json", testserver::Reply::JSON(200, bytes));
    server->Reply("GET", "/adapters/catalog.json.sig",
                  testserver::Reply::Text(200, catalog_key.Sign(bytes)));
    return bytes;
  }
  // Serves a timestamp vouching for these catalog bytes.
  std::string PublishTimestamp(uint64_t sequence, uint64_t catalog_sequence,
                               std::string_view catalog_bytes,
                               base::Duration lifetime = 24 * base::Hour) {
    TimestampDoc t;
    t.Sequence = sequence;
    t.IssuedAt = clock->Now();
    t.Expires = clock->Now().Add(lifetime);
    t.CatalogSequence = catalog_sequence;
    t.CatalogHash = digest(catalog_bytes);
    t.CatalogSize = static_cast<int64_t>(catalog_bytes.size());
    const std::string bytes = *base::json::Marshal(t);
    server->Reply("GET", "/adapters/timestamp.json", testserver::Reply::JSON(200, bytes));
    server->Reply("GET", "/adapters/timestamp.json.sig",
                  testserver::Reply::Text(200, timestamp_key.Sign(bytes)));
    return bytes;
  }

  // A release of a package served by this server under /packages/.
  Release Serve(const Package& p, std::string channel = "stable") {
    Release r;
    r.ID = p.ID;
    r.Name = p.Name;
    r.Version = p.Version;
    r.Digest = p.Digest;
    r.URL = URL("/packages/" + p.Digest);
    r.Size = static_cast<int64_t>(p.Data.size());
    r.Channel = std::move(channel);
    r.Compatible = true;
    r.Policy = p.Policy;
    r.Source = "test";
    r.Variant = "default";
    r.Hosts = {"jobs.example"};
    server->Reply("GET", "/packages/" + p.Digest, testserver::Reply::JSON(200, p.Data));
    return r;
  }

  // A configuration with the catalog verifier (and, when asked, the
  // timestamp verifier) of the test keys.
  Config MakeConfig(bool with_timestamp = false) {
    Config cfg;
    cfg.Dir = cache;
    cfg.CatalogURL = URL("/adapters/catalog.json");
    cfg.Client = client;
    cfg.Now = [c = clock] { return c->Now(); };
    KeyPair ck = catalog_key;
    cfg.Verify = [ck](std::string_view bytes, std::string_view sig, base::Time, const Trust&,
                      bool) -> base::Result<Catalog> {
      if (!signedBy(ck, bytes, sig)) return base::Fail(ErrBadSignature);
      CatalogDoc doc;
      TRY(base::json::Unmarshal(bytes, doc));
      Catalog c;
      c.Sequence = doc.Sequence;
      c.IssuedAt = doc.IssuedAt;
      c.Expires = doc.Expires;
      c.Releases = doc.Releases;
      c.Selected = doc.Selected;
      c.BetaSelected = doc.BetaSelected;
      return c;
    };
    if (with_timestamp) {
      KeyPair tk = timestamp_key;
      cfg.VerifyTimestamp = [tk](std::string_view bytes, std::string_view sig,
                                 std::optional<std::string_view>, base::Time,
                                 const TimestampTrust& trust, base::Time,
                                 bool) -> base::Result<VerifiedTimestamp> {
        if (!signedBy(tk, bytes, sig)) return base::Fail(ErrBadSignature);
        TimestampDoc doc;
        TRY(base::json::Unmarshal(bytes, doc));
        if (doc.Sequence < trust.Sequence) {
          return base::Fail(base::Errorf("test: timestamp sequence went back"));
        }
        VerifiedTimestamp v;
        v.Timestamp = {doc.Sequence,        doc.IssuedAt,    doc.Expires,
                       doc.CatalogSequence, doc.CatalogHash, doc.CatalogSize};
        v.Trust = {doc.Sequence, digest(bytes), doc.IssuedAt, "ts-1", digest(tk.public_key)};
        return v;
      };
    }
    cfg.Validate = [](const Release&, std::string_view) { return base::Ok(); };
    return cfg;
  }

  std::string ReadState() const {
    auto r = base::ReadFile(Path("state.json"));
    return r ? *r : std::string();
  }
  void WriteState(std::string_view text) const {
    EXPECT_TRUE(base::MkdirAll(cache).has_value());
    EXPECT_TRUE(base::WriteFileAtomic(Path("state.json"), text).has_value());
  }

  std::shared_ptr<Clock> clock = std::make_shared<Clock>(T0());
  KeyPair catalog_key = KeyPair::Make();
  KeyPair timestamp_key = KeyPair::Make();
  std::unique_ptr<testserver::Server> server;
  std::shared_ptr<http::Client> client;
  std::string cache;
  std::string ca_file;

 private:
  std::unique_ptr<base::TempDir> tmp_;
};

inline mode_t ModeOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace testing
}  // namespace kestrova::integrations
