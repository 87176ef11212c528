#pragma once
// Test support: an https server on loopback with a CA made for the test, a
// client that trusts it, and Ed25519 keys and signatures made in the test.
#include <gtest/gtest.h>
#include <sodium.h>

#include <memory>
#include <string>

#include "base/files.h"
#include "base/hash.h"
#include "platform/http/client.h"
#include "platform/testserver/server.h"
#include "update/manifest.h"

namespace kestrova::update::testing {

struct KeyPair {
  std::string public_key;  // 32 raw bytes
  std::string secret_key;  // 64 raw bytes, made for this test only

  static KeyPair Make() {
    EXPECT_GE(sodium_init(), 0);
    KeyPair k;
    k.public_key.resize(crypto_sign_PUBLICKEYBYTES);
    k.secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(k.public_key.data()),
                        reinterpret_cast<unsigned char*>(k.secret_key.data()));
    return k;
  }

  // The signature document: base64 of the detached signature.
  std::string Sign(std::string_view message) const {
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         reinterpret_cast<const unsigned char*>(secret_key.data()));
    return base::Base64Encode(sig);
  }
};

// A TLS test server and an updater client that trusts only its CA (beside
// the system's).
class HTTPS {
 public:
  HTTPS() {
    auto dir = base::TempDir::Make("update-ca");
    EXPECT_TRUE(dir.has_value());
    dir_ = std::make_unique<base::TempDir>(std::move(*dir));
    auto ca = testserver::MakeTestCA();
    EXPECT_TRUE(ca.has_value()) << ca.error().Message();
    const std::string ca_file = dir_->Join("ca.pem");
    EXPECT_TRUE(base::WriteFileAtomic(ca_file, ca->ca_pem).has_value());
    auto srv = testserver::Server::StartTLS(ca->server);
    EXPECT_TRUE(srv.has_value()) << srv.error().Message();
    server = std::move(*srv);
    client = std::make_shared<HTTPClient>(http::NewCurlClient({.ca_file = ca_file}));
  }

  std::string URL(std::string_view path) const { return server->URL() + std::string(path); }

  std::unique_ptr<testserver::Server> server;
  std::shared_ptr<HTTPClient> client;

 private:
  std::unique_ptr<base::TempDir> dir_;
};

}  // namespace kestrova::update::testing
