// The freedesktop Secret Service through libsecret's password API.
#include <libsecret/secret.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/format.h"
#include "platform/keyring/keyring.h"

namespace kestrova::keyring {

namespace {

const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "org.kestrova.Secret",
      SECRET_SCHEMA_NONE,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Service, account and secret travel as C strings.
bool HasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

base::Error FromGError(std::string_view op, GError* err) {
  base::Error e = base::Errorf("keyring: %s: %s", op,
                               err != nullptr && err->message != nullptr ? err->message
                                                                         : "unknown failure");
  if (err != nullptr) g_error_free(err);
  return e;
}

class SecretServiceKeyring final : public Keyring {
 public:
  base::Result<std::string> Get(std::string_view service, std::string_view account) override {
    if (HasNul(service) || HasNul(account)) return base::Fail(ErrNotFound);
    const std::string s(service), a(account);
    // Taken before the call lock, so that a read queued behind another one
    // is cancelled with it.
    std::unique_ptr<GCancellable, void (*)(gpointer)> cancel(g_cancellable_new(),
                                                             g_object_unref);
    {
      std::lock_guard<std::mutex> r(readsMu_);
      if (readsCancelled_) return base::Fail(base::Errorf("keyring: read: cancelled"));
      reads_.push_back(cancel.get());
    }
    struct forget {
      SecretServiceKeyring* k;
      GCancellable* c;
      ~forget() {
        std::lock_guard<std::mutex> r(k->readsMu_);
        std::erase(k->reads_, c);
      }
    } forget_at_end{this, cancel.get()};
    std::lock_guard<std::mutex> g(mu_);
    GError* err = nullptr;
    // With the cancellable, a cancelled read dismisses an open unlock
    // prompt and ends at once.
    gchar* pw = secret_password_lookup_sync(Schema(), cancel.get(), &err, "service", s.c_str(),
                                            "account", a.c_str(), nullptr);
    if (err != nullptr) {
      if (pw != nullptr) secret_password_free(pw);
      return base::Fail(FromGError("read", err));
    }
    if (pw == nullptr) return base::Fail(ErrNotFound);
    std::string out(pw);
    secret_password_free(pw);  // wipes the copy libsecret made
    return out;
  }

  base::Status Set(std::string_view service, std::string_view account,
                   std::string_view secret) override {
    if (HasNul(service) || HasNul(account)) {
      return base::Fail(base::Errorf("keyring: save: service and account must be text"));
    }
    if (HasNul(secret)) {
      return base::Fail(base::Errorf("keyring: save: the secret must be text"));
    }
    const std::string s(service), a(account), pw(secret);
    const std::string label = s + " (" + a + ")";
    std::lock_guard<std::mutex> g(mu_);
    GError* err = nullptr;
    gboolean ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                             pw.c_str(), nullptr, &err, "service", s.c_str(),
                                             "account", a.c_str(), nullptr);
    if (err != nullptr || !ok) return base::Fail(FromGError("save", err));
    return base::Ok();
  }

  base::Status Delete(std::string_view service, std::string_view account) override {
    if (HasNul(service) || HasNul(account)) return base::Fail(ErrNotFound);
    const std::string s(service), a(account);
    std::lock_guard<std::mutex> g(mu_);
    GError* err = nullptr;
    gboolean removed = secret_password_clear_sync(Schema(), nullptr, &err, "service", s.c_str(),
                                                  "account", a.c_str(), nullptr);
    if (err != nullptr) return base::Fail(FromGError("delete", err));
    if (!removed) return base::Fail(ErrNotFound);
    return base::Ok();
  }

  void CancelReads() override {
    std::lock_guard<std::mutex> r(readsMu_);
    readsCancelled_ = true;
    for (GCancellable* c : reads_) g_cancellable_cancel(c);
  }

 private:
  // libsecret's synchronous calls each run a private main loop; one at a
  // time keeps its shared service proxy simple to reason about.
  std::mutex mu_;
  // The reads in progress or waiting for mu_, and whether reads were
  // cancelled for good.
  std::mutex readsMu_;
  std::vector<GCancellable*> reads_;
  bool readsCancelled_ = false;
};

}  // namespace

std::shared_ptr<Keyring> SecretService() {
  static std::shared_ptr<Keyring> k = std::make_shared<SecretServiceKeyring>();
  return k;
}

}  // namespace kestrova::keyring
