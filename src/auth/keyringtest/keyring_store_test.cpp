// The sign-in store against a real Secret Service (label "keyring"): a
// private D-Bus session bus and a gnome-keyring daemon with a fresh, unlocked
// login keyring in a temporary folder, started for this process only, so the
// developer's own keyring is never touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "auth/signin_store.h"
#include "base/files.h"
#include "base/hash.h"
#include "platform/keyring/keyring.h"
#include "platform/keyring/test_session.h"

namespace kestrova::auth {
namespace {

class KeyringStoreSecretService : public ::testing::Test {
 protected:
  // The session waits until the daemon it started owns the Secret Service
  // name before anything asks for it; asking earlier would make the bus
  // start a second daemon of its own, one with a locked keyring that waits
  // on an unlock prompt forever.
  static void SetUpTestSuite() {
    auto s = keyring::TestSession::Start();
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    session_ = std::move(*s).release();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }

  static inline keyring::TestSession* session_ = nullptr;
};

TEST_F(KeyringStoreSecretService, SavesLoadsMigratesAndDeletes) {
  auto dir = base::TempDir::Make("signin-keyring");
  ASSERT_TRUE(dir);
  const std::string path = dir->Join("session.json");
  const std::string service = "kestrova-test-" + base::RandomHex(6);
  const std::string base = "https://backend.example";
  ASSERT_TRUE(base::WriteFileAtomic(
      path, R"({"https://backend.example":{"refreshToken":"rt-old","userId":"u0"}})"));

  auto file = std::make_shared<FileStore>(path);
  KeyringStore store(file, service, nullptr);

  auto old = store.Load(base);
  ASSERT_TRUE(old) << old.error().Message();
  ASSERT_TRUE(*old);
  EXPECT_EQ((*old)->RefreshToken, "rt-old");
  EXPECT_EQ(store.Kind(), "file");

  Saved next = **old;
  next.RefreshToken = "rt-new";
  base::Status st = store.Save(base, next);
  ASSERT_TRUE(st) << st.error().Message();
  EXPECT_EQ(store.Kind(), "keychain");
  EXPECT_FALSE(base::Exists(path));

  KeyringStore again(nullptr, service, keyring::SecretService());
  auto loaded = again.Load(base);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  ASSERT_TRUE(*loaded);
  EXPECT_EQ((*loaded)->RefreshToken, "rt-new");
  EXPECT_EQ(again.Kind(), "keychain");

  ASSERT_TRUE(again.Delete(base));
  auto gone = again.Load(base);
  ASSERT_TRUE(gone) << gone.error().Message();
  EXPECT_FALSE(*gone);
  EXPECT_TRUE(again.Delete(base));  // not found is fine
}

}  // namespace
}  // namespace kestrova::auth
