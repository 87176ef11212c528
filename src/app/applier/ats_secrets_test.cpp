#include "app/applier/ats_secrets.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/hash.h"
#include "base/json.h"
#include "i18n/i18n.h"
#include "platform/keyring/keyring.h"
#include "platform/keyring/test_session.h"

namespace kestrova::app {
namespace {

constexpr std::string_view kService = "zenta-vori";
const base::Error kUnreachable = base::Error::New("keyring: no session bus");

struct Fixture {
  base::TempDir dir = std::move(*base::TempDir::Make("ats-secrets"));
  std::string path = dir.Join("ats-accounts.json");
  std::shared_ptr<keyring::Memory> keys = std::make_shared<keyring::Memory>();
  atsSecrets secrets{path, std::string(kService), keys};

  void writeFile(std::string_view text) { ASSERT_TRUE(base::WriteFileAtomic(path, text)); }
  std::optional<std::string> fileText() const {
    auto r = base::ReadFile(path);
    if (!r) return std::nullopt;
    return *r;
  }
  std::optional<std::string> inKeyring(std::string_view key) {
    auto r = keys->Get(kService, key);
    if (!r) return std::nullopt;
    return *r;
  }
};

TEST(AtsSecrets, GetAnswersKeyringBeforeFileAndMovesFileEntriesIn) {
  struct Case {
    const char* name;
    std::optional<std::string> keyring;  // what the keyring holds for "k"
    const char* file;                    // nullptr: no file
    bool unreachable;                    // every keyring call fails
    std::optional<std::string> want;
    std::optional<std::string> wantKeyring;
    std::optional<std::string> wantFile;  // nullopt: no file afterwards
  };
  const Case cases[] = {
      {"keyring only", "pw-k", nullptr, false, "pw-k", "pw-k", std::nullopt},
      {"both: the keyring wins and the file entry goes", "pw-k", R"({"k":"pw-f"})", false,
       "pw-k", "pw-k", std::nullopt},
      {"file only: moved into the keyring, the file goes with its last entry", std::nullopt,
       R"({"k":"pw-f"})", false, "pw-f", "pw-f", std::nullopt},
      {"file only with another entry: every entry moves", std::nullopt,
       R"({"k":"pw-f","o":"pw-o"})", false, "pw-f", "pw-f", std::nullopt},
      {"an empty keyring entry counts as none", "", R"({"k":"pw-f"})", false, "pw-f", "pw-f",
       std::nullopt},
      {"keyring unreachable: answered from the file, which keeps it", std::nullopt,
       R"({"k":"pw-f"})", true, "pw-f", std::nullopt, R"({"k":"pw-f"})"},
      {"null file counts as empty", std::nullopt, "null", false, std::nullopt, std::nullopt,
       std::nullopt},
      {"an empty file password is no password", std::nullopt, R"({"k":""})", false,
       std::nullopt, std::nullopt, std::nullopt},
      {"nothing anywhere", std::nullopt, nullptr, false, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    if (c.keyring) {
      ASSERT_TRUE(f.keys->Set(kService, "k", *c.keyring));
    }
    if (c.file) f.writeFile(c.file);
    if (c.unreachable) {
      for (auto op : {keyring::Memory::Op::kGet, keyring::Memory::Op::kSet,
                      keyring::Memory::Op::kDelete}) {
        f.keys->Fail(op, kUnreachable);
      }
    }
    auto got = f.secrets.Get("k");
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, c.want);
    f.keys->Fail(keyring::Memory::Op::kGet, std::nullopt);
    std::optional<std::string> kept = f.inKeyring("k");
    if (kept && kept->empty()) kept.reset();
    EXPECT_EQ(kept, c.wantKeyring);
    EXPECT_EQ(f.fileText(), c.wantFile);
    if (c.file && std::string_view(c.file).find("\"o\"") != std::string_view::npos) {
      EXPECT_EQ(f.inKeyring("o"), "pw-o");
    }
  }
}

TEST(AtsSecrets, UnreachableKeyringIsReportedUnlessTheFileAnswers) {
  Fixture f;
  f.keys->Fail(keyring::Memory::Op::kGet, kUnreachable);
  auto got = f.secrets.Get("k");
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), kUnreachable));

  // A file that exists but holds other keys is no answer for this one: the
  // failure still reaches the caller rather than "no password".
  f.writeFile(R"({"o":"pw-o"})");
  got = f.secrets.Get("k");
  ASSERT_FALSE(got);
  EXPECT_TRUE(base::Is(got.error(), kUnreachable));
  EXPECT_TRUE(f.fileText().has_value());
}

TEST(AtsSecrets, EntryStaysInFileWhileKeyringRefusesToStoreIt) {
  Fixture f;
  f.writeFile(R"({"a":"pw-a","b":"pw-b"})");
  f.keys->Fail(keyring::Memory::Op::kSet, kUnreachable);
  auto got = f.secrets.Get("a");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "pw-a");
  EXPECT_EQ(f.keys->size(), 0u);
  auto left = base::ReadFile(f.path);
  ASSERT_TRUE(left);
  std::map<std::string, std::string> entries;
  ASSERT_TRUE(base::json::Unmarshal(*left, entries));
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"a", "pw-a"}, {"b", "pw-b"}}));

  // Once the keyring takes them, the file goes.
  f.keys->Fail(keyring::Memory::Op::kSet, std::nullopt);
  got = f.secrets.Get("b");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "pw-b");
  EXPECT_FALSE(base::Exists(f.path));
  EXPECT_EQ(f.inKeyring("a"), "pw-a");
}

TEST(AtsSecrets, RemainingEntriesAreRewrittenPrivately) {
  Fixture f;
  f.writeFile(R"({"a":"pw-a","b":"pw-b"})");
  // "a" is already in the keyring; "b" cannot be asked about (a failure
  // other than not-found for that key only is hard to stage with Memory, so
  // the keyring refuses every store and already holds "a").
  ASSERT_TRUE(f.keys->Set(kService, "a", "pw-a-new"));
  f.keys->Fail(keyring::Memory::Op::kSet, kUnreachable);
  auto got = f.secrets.Get("b");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "pw-b");
  EXPECT_EQ(f.fileText(), "{\n  \"b\": \"pw-b\"\n}");
  struct stat st {};
  ASSERT_EQ(::stat(f.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(f.inKeyring("a"), "pw-a-new");
}

TEST(AtsSecrets, DamagedFileIsReportedAndNeverRewritten) {
  const char* damaged[] = {"{not json", R"(["k"])", R"({"k":1})", R"("k")"};
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    Fixture f;
    f.writeFile(text);
    auto got = f.secrets.Get("k");
    ASSERT_FALSE(got);
    EXPECT_TRUE(base::Is(got.error(), ErrATSFileDamaged));
    EXPECT_EQ(f.fileText(), text);
    // Set and Delete leave it alone and still work on the keyring.
    EXPECT_TRUE(f.secrets.Set("k", "pw-new"));
    EXPECT_EQ(f.inKeyring("k"), "pw-new");
    EXPECT_TRUE(f.secrets.Delete("k"));
    EXPECT_EQ(f.inKeyring("k"), std::nullopt);
    EXPECT_EQ(f.fileText(), text);
  }
  i18n::Set("pt-BR");
  EXPECT_EQ(ErrATSFileDamaged.Message(),
            "o arquivo de senhas salvas dos sites (ats-accounts.json) está danificado; ele não "
            "foi alterado");
  i18n::Set("en");
  EXPECT_EQ(ErrATSFileDamaged.Message(),
            "the file of saved site passwords (ats-accounts.json) is damaged; it was left "
            "untouched");
}

TEST(AtsSecrets, SetStoresOnlyInTheKeyring) {
  Fixture f;
  f.keys->Fail(keyring::Memory::Op::kSet, kUnreachable);
  base::Status st = f.secrets.Set("k", "pw");
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), kUnreachable));
  EXPECT_FALSE(base::Exists(f.path));

  f.keys->Fail(keyring::Memory::Op::kSet, std::nullopt);
  f.writeFile(R"({"k":"pw-old","o":"pw-o"})");
  ASSERT_TRUE(f.secrets.Set("k", "pw"));
  EXPECT_EQ(f.inKeyring("k"), "pw");
  EXPECT_EQ(f.fileText(), "{\n  \"o\": \"pw-o\"\n}");
}

TEST(AtsSecrets, DeleteRemovesEverywhereAndReportsWhatMayBringItBack) {
  {
    Fixture f;  // a key that exists nowhere
    EXPECT_TRUE(f.secrets.Delete("k"));
  }
  {
    Fixture f;
    ASSERT_TRUE(f.keys->Set(kService, "k", "pw-k"));
    f.writeFile(R"({"k":"pw-f"})");
    ASSERT_TRUE(f.secrets.Delete("k"));
    EXPECT_EQ(f.inKeyring("k"), std::nullopt);
    EXPECT_FALSE(base::Exists(f.path));
    auto got = f.secrets.Get("k");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::nullopt);
  }
  {
    Fixture f;  // the keyring cannot be reached: its error, the file entry still goes
    f.writeFile(R"({"k":"pw-f"})");
    f.keys->Fail(keyring::Memory::Op::kDelete, kUnreachable);
    base::Status st = f.secrets.Delete("k");
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), kUnreachable));
    EXPECT_FALSE(base::Exists(f.path));
  }
  {
    Fixture f;  // the file cannot be read: it may still hold the password
    ASSERT_TRUE(base::MkdirAll(f.path, 0700));
    EXPECT_FALSE(f.secrets.Delete("k"));
  }
  if (::geteuid() != 0) {
    Fixture f;  // the file cannot be rewritten: the deleted password would come back
    f.writeFile(R"({"k":"pw-f","o":"pw-o"})");
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0500), 0);
    base::Status st = f.secrets.Delete("k");
    ASSERT_EQ(::chmod(f.dir.path().c_str(), 0700), 0);
    EXPECT_FALSE(st);
    EXPECT_TRUE(f.fileText()->find("pw-f") != std::string::npos);
  }
}

TEST(AtsSecrets, ParallelCallsLoseNoFileEntry) {
  Fixture f;
  std::string text = "{";
  for (int i = 0; i < 20; ++i) {
    text += (i ? "," : "") + base::Sprintf("\"k%d\":\"pw-%d\"", i, i);
  }
  f.writeFile(text + "}");
  std::vector<std::thread> threads;
  std::vector<std::optional<std::string>> got(20);
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&, i] {
      auto r = f.secrets.Get(base::Sprintf("k%d", i));
      if (r) got[i] = *r;
    });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(got[i], base::Sprintf("pw-%d", i));
    EXPECT_EQ(f.inKeyring(base::Sprintf("k%d", i)), base::Sprintf("pw-%d", i));
  }
  EXPECT_FALSE(base::Exists(f.path));
}

TEST(AtsSecrets, ReachesRunsThroughTheContext) {
  auto secrets = std::make_shared<atsSecrets>("", std::string(kService),
                                              std::make_shared<keyring::Memory>());
  base::Context ctx = apply::WithSecrets(base::Context(), secrets);
  EXPECT_EQ(apply::secretsOf(ctx), secrets.get());
  EXPECT_EQ(apply::secretsOf(base::Context()), nullptr);
}

// The real Secret Service, on a private session bus with its own unlocked
// keyring, so the developer's own keyring is never touched.
class AtsSecretsSecretService : public ::testing::Test {
 protected:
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

TEST_F(AtsSecretsSecretService, MovesTheFileInSetsAndDeletes) {
  auto dir = base::TempDir::Make("ats-secrets-ss");
  ASSERT_TRUE(dir);
  const std::string path = dir->Join("ats-accounts.json");
  const std::string service = "kestrova-test-" + base::RandomHex(6);
  ASSERT_TRUE(base::WriteFileAtomic(path, R"({"workday:acme:ana@example.com":"old-pw"})"));
  atsSecrets secrets(path, service, nullptr);

  auto got = secrets.Get("workday:acme:ana@example.com");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, "old-pw");
  EXPECT_FALSE(base::Exists(path));
  auto raw = osKeychain().Get(service, "workday:acme:ana@example.com");
  ASSERT_TRUE(raw) << raw.error().Message();
  EXPECT_EQ(*raw, "old-pw");

  ASSERT_TRUE(secrets.Set("workday:acme:ana@example.com", "new-pw"));
  got = secrets.Get("workday:acme:ana@example.com");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "new-pw");

  ASSERT_TRUE(secrets.Delete("workday:acme:ana@example.com"));
  got = secrets.Get("workday:acme:ana@example.com");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, std::nullopt);
  EXPECT_TRUE(secrets.Delete("workday:acme:ana@example.com"));
}

}  // namespace
}  // namespace kestrova::app
