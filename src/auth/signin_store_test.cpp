#include "auth/signin_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "base/files.h"
#include "platform/keyring/keyring.h"

namespace kestrova::auth {
namespace {

constexpr const char* kBase = "https://backend.example";

class SigninStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("signin");
    ASSERT_TRUE(d);
    dir = std::make_unique<base::TempDir>(std::move(*d));
    path = dir->Join("cfg/session.json");
    keys = std::make_shared<keyring::Memory>();
    file = std::make_shared<FileStore>(path);
    store = std::make_shared<KeyringStore>(file, "", keys);
  }
  void WriteSessionFile(const std::string& text) {
    ASSERT_TRUE(base::MkdirAll(dir->Join("cfg")));
    ASSERT_TRUE(base::WriteFileAtomic(path, text));
  }
  std::string ReadSessionFile() {
    auto r = base::ReadFile(path);
    return r ? *r : "<missing>";
  }
  std::optional<Saved> MustLoad(KeyringStore& s, std::string_view base = kBase) {
    auto r = s.Load(base);
    EXPECT_TRUE(r) << r.error().Message();
    return r ? *r : std::nullopt;
  }

  std::unique_ptr<base::TempDir> dir;
  std::string path;
  std::shared_ptr<keyring::Memory> keys;
  std::shared_ptr<FileStore> file;
  std::shared_ptr<KeyringStore> store;
};

Saved Sample(std::string rt = "rt-1") {
  Saved s;
  s.RefreshToken = std::move(rt);
  s.UserID = "u1";
  s.Email = "ana@example.com";
  s.Name = "Ana";
  s.SessionID = "s1";
  s.DeviceName = "laptop";
  return s;
}

TEST_F(SigninStoreTest, SaveLoadDeleteInKeyring) {
  EXPECT_FALSE(MustLoad(*store));
  EXPECT_EQ(store->Kind(), "");
  ASSERT_TRUE(store->Save(kBase, Sample()));
  EXPECT_EQ(store->Kind(), "keychain");
  // The default service name, the address as the account, compact JSON.
  auto secret = keys->Get("zenta-vori", kBase);
  ASSERT_TRUE(secret);
  EXPECT_EQ(*secret,
            R"({"refreshToken":"rt-1","userId":"u1","email":"ana@example.com","name":"Ana","sessionId":"s1","deviceName":"laptop"})");

  KeyringStore fresh(file, "zenta-vori", keys);
  auto loaded = MustLoad(fresh);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Email, "ana@example.com");
  EXPECT_EQ(fresh.Kind(), "keychain");

  ASSERT_TRUE(store->Delete(kBase));
  EXPECT_EQ(store->Kind(), "");
  EXPECT_FALSE(MustLoad(*store));
  EXPECT_FALSE(base::Exists(path));  // nothing was ever written to the old file
}

TEST_F(SigninStoreTest, UnusableKeyringSecretsReadAsAbsent) {
  for (const char* secret : {"not json", R"({"refreshToken":"","userId":"u1"})", R"("rt")"}) {
    ASSERT_TRUE(keys->Set("zenta-vori", kBase, secret));
    EXPECT_FALSE(MustLoad(*store)) << secret;
    KeyringStore no_file(nullptr, "", keys);
    EXPECT_FALSE(MustLoad(no_file)) << secret;
  }
  // ... and then the old file is consulted.
  WriteSessionFile(R"({"https://backend.example":{"refreshToken":"rt-old","userId":"u0"}})");
  auto loaded = MustLoad(*store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->RefreshToken, "rt-old");
  EXPECT_EQ(store->Kind(), "file");
}

TEST_F(SigninStoreTest, KeyringFailureWithoutFileIsReported) {
  keys->Fail(keyring::Memory::Op::kGet, base::Error::New("keyring: no session bus"));
  KeyringStore no_file(nullptr, "", keys);
  auto r = no_file.Load(kBase);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "keyring: no session bus");
  // With the old file configured, the file answers instead.
  EXPECT_FALSE(MustLoad(*store));
}

TEST_F(SigninStoreTest, MigratesFromSessionFile) {
  WriteSessionFile(R"({"https://backend.example":{"refreshToken":"rt-old","userId":"u0","email":"o@example.com"},)"
                   R"("https://other.example":{"refreshToken":"rt-other"}})");
  auto loaded = MustLoad(*store);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Email, "o@example.com");
  EXPECT_EQ(store->Kind(), "file");

  ASSERT_TRUE(store->Save(kBase, *loaded));
  EXPECT_EQ(store->Kind(), "keychain");
  EXPECT_TRUE(keys->Get("zenta-vori", kBase));
  EXPECT_EQ(ReadSessionFile(),
            "{\n  \"https://other.example\": {\n    \"refreshToken\": \"rt-other\",\n    \"userId\": \"\",\n"
            "    \"email\": \"\",\n    \"name\": \"\",\n    \"sessionId\": \"\",\n    \"deviceName\": \"\"\n  }\n}");
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The last entry takes the file with it.
  ASSERT_TRUE(store->Save("https://other.example", Sample()));
  EXPECT_FALSE(base::Exists(path));
}

TEST_F(SigninStoreTest, RefusedSaveDropsEveryOlderCopy) {
  ASSERT_TRUE(keys->Set("zenta-vori", kBase, R"({"refreshToken":"rt-keyring"})"));
  WriteSessionFile(R"({"https://backend.example":{"refreshToken":"rt-old"}})");
  keys->Fail(keyring::Memory::Op::kSet, base::Error::New("keyring: locked"));
  base::Status st = store->Save(kBase, Sample("rt-new"));
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "keyring: locked");
  EXPECT_EQ(store->Kind(), "");
  EXPECT_TRUE(base::Is(keys->Get("zenta-vori", kBase).error(), keyring::ErrNotFound));
  EXPECT_FALSE(base::Exists(path));
  EXPECT_FALSE(MustLoad(*store));
}

TEST_F(SigninStoreTest, DeleteWithUnreachableKeyring) {
  ASSERT_TRUE(store->Save(kBase, Sample()));
  keys->Fail(keyring::Memory::Op::kDelete, base::Error::New("keyring: unreachable"));
  // The token may still be in the keyring: no success, session file or not.
  base::Status with_file = store->Delete(kBase);
  ASSERT_FALSE(with_file);
  EXPECT_EQ(with_file.error().Message(), "keyring: unreachable");
  EXPECT_EQ(keys->size(), 1u);
  EXPECT_EQ(store->Kind(), "");

  KeyringStore no_file(nullptr, "", keys);
  base::Status st = no_file.Delete(kBase);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "keyring: unreachable");

  keys->Fail(keyring::Memory::Op::kDelete, std::nullopt);
  EXPECT_TRUE(no_file.Delete("https://never.example"));  // not found is fine
}

TEST_F(SigninStoreTest, SessionFileEdges) {
  // An entry without a refresh token is not a sign-in.
  WriteSessionFile(R"({"https://backend.example":{"refreshToken":"","userId":"u0"}})");
  EXPECT_FALSE(MustLoad(*store));

  // Deleting an entry that is not there writes nothing.
  const std::string before = R"({"https://other.example":{"refreshToken":"x"}})";
  WriteSessionFile(before);
  ASSERT_TRUE(file->Delete(kBase));
  EXPECT_EQ(ReadSessionFile(), before);

  // A file that does not decode finds nothing and stays as it is.
  WriteSessionFile("{broken");
  EXPECT_FALSE(MustLoad(*store));
  ASSERT_TRUE(store->Delete(kBase));
  EXPECT_EQ(ReadSessionFile(), "{broken");

  // The last entry's delete removes the file.
  WriteSessionFile(R"({"https://backend.example":{"refreshToken":"x"}})");
  ASSERT_TRUE(store->Delete(kBase));
  EXPECT_FALSE(base::Exists(path));
  EXPECT_EQ(file->Kind(), "file");
}

TEST_F(SigninStoreTest, UnreadableSessionFileIsAnError) {
  ASSERT_TRUE(base::MkdirAll(path));  // a folder where the file should be
  auto r = file->Load(kBase);
  EXPECT_FALSE(r);
}

}  // namespace
}  // namespace kestrova::auth
