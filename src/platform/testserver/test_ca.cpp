// A throw-away certificate authority for tests that need https on loopback.
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "base/format.h"
#include "platform/testserver/server.h"

namespace kestrova::testserver {

namespace {

// These deleters let unique_ptr release OpenSSL objects, so every early return on an error frees
// what was made so far.
struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* x) const { X509_free(x); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

base::Error SSLError(const char* what) { return base::Errorf("testserver: %s failed", what); }

// Builds one extension from OpenSSL's text form, such as "critical,CA:TRUE", and appends it to
// cert. False means that the text was not accepted or the extension could not be added.
bool AddExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  // X509_add_ext stores a copy, so ext is still ours to free whether or not adding it worked.
  X509_EXTENSION_free(ext);
  return ok;
}

// A certificate for `cn` with `key`, signed by issuer_key (self-signed when
// issuer is null).
base::Result<Cert> MakeCert(EVP_PKEY* key, const char* cn, long serial, X509* issuer,
                            EVP_PKEY* issuer_key, bool ca) {
  Cert cert(X509_new());
  if (!cert) return base::Fail(SSLError("X509_new"));
  // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Starting an hour in the past tolerates clocks that differ a little; the end is seven days from
  // now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn),
                             -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name must be set before it is
  // copied as the issuer name below.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (ca) {
    ok = AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExt(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    // Clients that check the host compare it with these alternative names, so both the IP address
    // and localhost are listed.
    ok = AddExt(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExt(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         AddExt(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  if (!ok) return base::Fail(SSLError("adding a certificate extension"));
  // Signing comes last because the signature covers all the fields and extensions set above; a
  // later change would invalidate it.
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0) {
    return base::Fail(SSLError("X509_sign"));
  }
  return cert;
}

// Runs write on an in-memory BIO and returns the collected text; write reports success as true.
template <typename Write>
base::Result<std::string> Pem(Write write) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio || !write(bio.get())) return base::Fail(SSLError("writing PEM"));
  char* data = nullptr;
  long n = BIO_get_mem_data(bio.get(), &data);
  // data points into the BIO's own memory, so the text is copied before bio is freed on return.
  return std::string(data, static_cast<size_t>(n));
}

}  // namespace

base::Result<TestCA> MakeTestCA() {
  Key ca_key(EVP_EC_gen("P-256"));
  Key leaf_key(EVP_EC_gen("P-256"));
  if (!ca_key || !leaf_key) return base::Fail(SSLError("EVP_EC_gen"));
  TRY_ASSIGN(Cert ca, MakeCert(ca_key.get(), "kestrova test CA", 1, nullptr, nullptr, true));
  // The leaf carries its own public key but is signed with the CA's key, and its serial differs
  // from the CA's because both name the same issuer.
  TRY_ASSIGN(Cert leaf, MakeCert(leaf_key.get(), "127.0.0.1", 2, ca.get(), ca_key.get(), false));
  TestCA out;
  TRY_ASSIGN(out.ca_pem, Pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()) == 1; }));
  TRY_ASSIGN(out.server.cert_pem,
             Pem([&](BIO* b) { return PEM_write_bio_X509(b, leaf.get()) == 1; }));
  // No cipher or passphrase is given, so the key is written as unencrypted PEM that a server can
  // load without a prompt.
  TRY_ASSIGN(out.server.key_pem, Pem([&](BIO* b) {
               return PEM_write_bio_PrivateKey(b, leaf_key.get(), nullptr, nullptr, 0, nullptr,
                                               nullptr) == 1;
             }));
  return out;
}

}  // namespace kestrova::testserver
