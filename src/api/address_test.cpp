#include "api/address.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "platform/keyring/keyring.h"

namespace kestrova::api {
namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string ErrText(const base::Status& s) { return s ? "" : s.error().Message(); }

// ---------------------------------------------------------------- NormalizeURL

TEST(NormalizeURLTest, AcceptsAndWritesTheStandardForm) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"  https://api.example.com/base/  ", "https://api.example.com/base"},
      {"https://api.example.com", "https://api.example.com"},
      {"https://api.example.com//", "https://api.example.com"},
      {"HTTPS://Api.Example.com/", "https://Api.Example.com"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://127.9.8.7/x/", "http://127.9.8.7/x"},
      {"http://localhost:8080/", "http://localhost:8080"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
  };
  for (const auto& c : cases) {
    auto got = NormalizeURL(c.in);
    ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

TEST(NormalizeURLTest, RefusesWithTheFirstRuleThatApplies) {
  const std::string kLook = "the backend URL must look like https://api.example.com";
  const std::string kLogin = "the backend URL must not contain a login";
  const std::string kQuery = "the backend URL must not have a query or fragment";
  const std::string kHTTPS = "the backend URL must use https (plain http is only allowed for localhost)";
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"", "the backend URL is empty"},
      {" \t\n", "the backend URL is empty"},
      {"api.example.com", kLook},
      {"https://", kLook},
      {"ftp://api.example.com", kLook},
      {"mailto:someone@example.com", kLook},
      {"https://api example.com", kLook},
      {"https://user@api.example.com/?x=1", kLogin},
      {"https://user:secret@api.example.com", kLogin},
      {"https://api.example.com/?x=1", kQuery},
      {"https://api.example.com/#top", kQuery},
      // A bare "?" would sit in front of every request path.
      {"https://api.example.com/?", kQuery},
      {"http://api.example.com", kHTTPS},
      {"http://LOCALHOST:8080", kHTTPS},
      {"http://app.localhost:8080", kHTTPS},
      {"http://10.0.0.1", kHTTPS},
  };
  for (const auto& c : cases) {
    auto got = NormalizeURL(c.in);
    ASSERT_FALSE(got) << c.in << " gave " << *got;
    EXPECT_EQ(got.error().Message(), c.want) << c.in;
  }
}

TEST(IsLocalhostTest, OnlyLoopbackNamesAndLiterals) {
  const std::map<std::string, bool> cases = {
      {"localhost", true},        {"127.0.0.1", true},       {"127.255.0.9", true},
      {"::1", true},              {"::ffff:127.0.0.1", true}, {"LOCALHOST", false},
      {"app.localhost", false},   {"128.0.0.1", false},      {"::2", false},
      {"::ffff:10.0.0.1", false}, {"", false},               {"127.0.0.01", false},
      {"localhost.", false},      {"0.0.0.0", false},
  };
  for (const auto& [host, want] : cases) EXPECT_EQ(isLocalhost(host), want) << host;
}

// ---------------------------------------------------------------- ValidateKey

TEST(ValidateKeyTest, KeyForms) {
  const std::string body32 = "abcdefghijABCDEFGHIJ0123456789xy";
  ASSERT_EQ(body32.size(), 32u);
  const std::string kComplete =
      "that doesn't look like a complete API key: it should be kv_live_ followed by 32 letters "
      "and digits";
  const std::string kPrefix = "that doesn't look like an API key: keys start with kv_live_";
  struct Case {
    std::string key, want;  // want "" = valid
  };
  const std::vector<Case> cases = {
      {std::string(kKeyPrefix) + body32, ""},
      {std::string(kKeyPrefix) + body32.substr(0, 31), kComplete},
      {std::string(kKeyPrefix) + body32 + "z", kComplete},
      {std::string(kKeyPrefix) + body32.substr(0, 31) + "-", kComplete},
      {std::string(kKeyPrefix) + body32.substr(0, 31) + "\xc3\xa9", kComplete},
      {std::string(40, 'k'), ""},
      {std::string(32, '-'), ""},
      {std::string(20, 'k'), kPrefix},
      {"", "the API key is empty"},
      {std::string(kKeyPrefix) + "abc def", "the API key must not contain spaces or line breaks"},
      {std::string(40, 'k') + "\n", "the API key must not contain spaces or line breaks"},
      {"\t" + std::string(40, 'k'), "the API key must not contain spaces or line breaks"},
      {std::string(20, 'k') + "\r" + std::string(20, 'k'),
       "the API key must not contain spaces or line breaks"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrText(ValidateKey(c.key)), c.want) << c.key;
}

// ---------------------------------------------------------------- InsecureURLWarning

TEST(InsecureURLWarningTest, WarnsForPlainHTTPOffThisComputer) {
  const std::map<std::string, std::string> cases = {
      {"https://api.example.com", ""},
      {"http://localhost:8080", ""},
      {"http://dev.localhost:8080", ""},
      {"http://127.0.0.1:8080", ""},
      {"http://[::1]:8080", ""},
      {"http://api.example.com/v1",
       "WARNING: the backend URL http://api.example.com/v1 is plain http and not localhost: the "
       "API token and your profile travel unencrypted"},
      {"http://LOCALHOST",
       "WARNING: the backend URL http://LOCALHOST is plain http and not localhost: the API token "
       "and your profile travel unencrypted"},
      {":nope",
       "backend URL \":nope\" does not parse: parse \":nope\": missing protocol scheme"},
  };
  for (const auto& [address, want] : cases) EXPECT_EQ(InsecureURLWarning(address), want) << address;
}

TEST(InsecureURLWarningTest, NeverShowsTheLogin) {
  std::string warned = InsecureURLWarning("http://dev:hunter2@api.example.com/v1");
  EXPECT_EQ(warned,
            "WARNING: the backend URL http://api.example.com/v1 is plain http and not localhost: "
            "the API token and your profile travel unencrypted");

  // An address that does not parse still loses its login, in both places
  // the parser's text would have repeated it.
  std::string broken = InsecureURLWarning("http://dev:hunter2@api.exa mple.com/v1");
  EXPECT_NE(broken, "");
  EXPECT_EQ(broken.find("hunter2"), std::string::npos) << broken;
  EXPECT_EQ(broken.find("dev:"), std::string::npos) << broken;
  EXPECT_TRUE(broken.starts_with("backend URL \"http://api.exa mple.com/v1\" does not parse: "))
      << broken;
}

TEST(StripUserInfoTest, Forms) {
  const std::map<std::string, std::string> cases = {
      {"https://u:p@h.example/x@y?q=a@b", "https://h.example/x@y?q=a@b"},
      {"https://u@h.example", "https://h.example"},
      {"https://a@b@h.example:8443/", "https://h.example:8443/"},
      {"https://h.example/p?mail=a@b", "https://h.example/p?mail=a@b"},
      {"no scheme here", "no scheme here"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(StripUserInfo(in), want) << in;
}

// ---------------------------------------------------------------- Resolve

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"KESTROVA_API_URL", "KESTROVA_API_TOKEN", "KESTROVA_DEV_TOKEN"}) {
      env.Set(name, std::nullopt);
    }
  }
  EnvGuard env;
};

TEST_F(ResolveTest, AddressSources) {
  env.Set("KESTROVA_API_URL", "   ");
  EXPECT_EQ(Resolve(" https://file.example ", "").Address, "https://file.example");
  EXPECT_EQ(Resolve("", "").Address, defaultBaseURL());
  EXPECT_EQ(Resolve("  ", "").Address, defaultBaseURL());

  // The environment wins, trimmed but not normalised.
  env.Set("KESTROVA_API_URL", " https://env.example/ ");
  EXPECT_EQ(Resolve("https://file.example", "").Address, "https://env.example/");
}

TEST_F(ResolveTest, KeySources) {
  Resolved none = Resolve("", "");
  EXPECT_EQ(none.Key, "");
  EXPECT_EQ(none.Source, "none");

  Resolved file = Resolve("", " file-key ");
  EXPECT_EQ(file.Key, " file-key ");  // the file's key is taken as it is
  EXPECT_EQ(file.Source, "settings");

  env.Set("KESTROVA_DEV_TOKEN", " dev-key ");
  Resolved dev = Resolve("", "file-key");
  EXPECT_EQ(dev.Key, "dev-key");
  EXPECT_EQ(dev.Source, "env");

  env.Set("KESTROVA_API_TOKEN", " \t");
  EXPECT_EQ(Resolve("", "file-key").Key, "dev-key");

  env.Set("KESTROVA_API_TOKEN", "api-key");
  Resolved api = Resolve("", "file-key");
  EXPECT_EQ(api.Key, "api-key");
  EXPECT_EQ(api.Source, "env");
}

// The account file counts only in a development build; the environment's
// address and token count in both.
TEST_F(ResolveTest, AccountFileOnlyInADevelopmentBuild) {
  const std::string key = "kv_live_" + std::string(32, 'a');
  struct Case {
    bool dev;
    std::optional<std::string> env_url, env_token;
    Resolved want;
  } cases[] = {
      {true, {}, {}, {"https://file.example", key, "dev_key"}},
      {false, {}, {}, {defaultBaseURL(), "", "none"}},
      {true, "https://env.example", "env-key", {"https://env.example", "env-key", "env"}},
      {false, "https://env.example", "env-key", {"https://env.example", "env-key", "env"}},
      {false, "https://env.example", {}, {"https://env.example", "", "none"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "dev " << c.dev << ", env " << c.env_url.value_or("-"));
    env.Set("KESTROVA_API_URL", c.env_url);
    env.Set("KESTROVA_API_TOKEN", c.env_token);
    Resolved r = ResolveAccount(c.dev, "https://file.example", key);
    EXPECT_EQ(r.Address, c.want.Address);
    EXPECT_EQ(r.Key, c.want.Key);
    EXPECT_EQ(r.Source, c.want.Source);
  }
  env.Set("KESTROVA_API_URL", std::nullopt);
  env.Set("KESTROVA_API_TOKEN", std::nullopt);
  EXPECT_EQ(ResolveAccount(true, "https://file.example", "").Source, "none");
}

TEST(DefaultBaseURLTest, BuiltInAddressOrTheLocalDevelopmentServer) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "http://localhost:8080"},
      {"   ", "http://localhost:8080"},
      {"https://api.example.com/", "https://api.example.com"},
      {"ftp://api.example.com", "http://localhost:8080"},           // refused scheme
      {"https://user:pw@api.example.com", "http://localhost:8080"},  // login part refused
  };
  for (const auto& [built_in, want] : cases) {
    EXPECT_EQ(defaultBaseURLFor(built_in), want) << built_in;
  }
  EXPECT_EQ(defaultBaseURL(), defaultBaseURLFor(productionBaseURL()));
}

// ---------------------------------------------------------------- AccountPath

TEST(AccountPathTest, DataFolder) {
  EnvGuard env;
  env.Set("KESTROVA_LOCAL_PROFILE", std::nullopt);
  env.Set("XDG_CONFIG_HOME", "/cfg/home");
  EXPECT_EQ(AccountPath().value_or("<error>"), "/cfg/home/zenta-vori/account.json");

  env.Set("KESTROVA_LOCAL_PROFILE", "work-2");
  EXPECT_EQ(AccountPath().value_or("<error>"),
            "/cfg/home/zenta-vori-profiles/profile-work-2/account.json");

  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("HOME", "/home/ana");
  EXPECT_EQ(AccountPath().value_or("<error>"),
            "/home/ana/.config/zenta-vori-profiles/profile-work-2/account.json");
}

TEST(AccountPathTest, Failures) {
  EnvGuard env;
  env.Set("KESTROVA_LOCAL_PROFILE", std::nullopt);
  env.Set("XDG_CONFIG_HOME", std::nullopt);
  env.Set("HOME", std::nullopt);
  auto none = AccountPath();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "neither $XDG_CONFIG_HOME nor $HOME are defined");

  env.Set("XDG_CONFIG_HOME", "relative/cfg");
  ASSERT_FALSE(AccountPath());

  // A profile name is part of a path: nothing outside its form gets there.
  env.Set("XDG_CONFIG_HOME", "/cfg");
  for (const char* bad : {"../../etc", "Work", "-x", "a/b", "x y",
                          "a1234567890123456789012345678901234567890"}) {
    env.Set("KESTROVA_LOCAL_PROFILE", bad);
    auto r = AccountPath();
    ASSERT_FALSE(r) << bad << " gave " << *r;
    EXPECT_EQ(r.error().Message(),
              "KESTROVA_LOCAL_PROFILE must be 1 to 40 lowercase letters, digits, or hyphens and "
              "start with a letter or digit");
  }
}

// ---------------------------------------------------------------- the account file

class AccountFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = base::TempDir::Make("account");
    ASSERT_TRUE(d);
    dir = std::make_unique<base::TempDir>(std::move(*d));
    path = dir->Join("cfg/app/account.json");
    keys = std::make_shared<keyring::Memory>();
  }
  void WriteAccountFile(const std::string& text) {
    ASSERT_TRUE(base::MkdirAll(dir->Join("cfg/app")));
    ASSERT_TRUE(base::WriteFileAtomic(path, text));
  }
  std::string ReadAccountFile() {
    auto r = base::ReadFile(path);
    return r ? *r : "<missing>";
  }
  std::string KeyringKey(std::string_view service = kDefaultKeyringService) {
    auto r = keys->Get(service, kStaticKeyAccount);
    return r ? *r : "<none>";
  }
  // Everything in the file's folder (temporary files would show here).
  std::vector<std::string> FolderEntries() {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir->Join("cfg/app").c_str())) {
      while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
      }
      ::closedir(d);
    }
    return out;
  }

  std::unique_ptr<base::TempDir> dir;
  std::string path;
  std::shared_ptr<keyring::Memory> keys;
};

TEST_F(AccountFileTest, SaveWritesAddressOnlyAndKeepsTheKeyInTheKeyring) {
  const std::string key = std::string(kKeyPrefix) + std::string(32, 'a');
  ASSERT_TRUE(SaveAccountFile(path, "https://api.example.com/v2", key, *keys));

  EXPECT_EQ(ReadAccountFile(), "{\n  \"apiUrl\": \"https://api.example.com/v2\",\n  \"apiKey\": \"\"\n}");
  EXPECT_EQ(ReadAccountFile().find(key), std::string::npos);
  EXPECT_EQ(KeyringKey(), key);
  EXPECT_FALSE(NormalizeURL(kStaticKeyAccount));  // never a backend address

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir->Join("cfg/app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"account.json"});

  auto loaded = LoadAccountFile(path, *keys);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Address, "https://api.example.com/v2");
  EXPECT_EQ(loaded->Key, key);
}

TEST_F(AccountFileTest, ServiceNamesTheKeyringEntry) {
  ASSERT_TRUE(SaveAccountFile(path, "https://a.example", "k1", *keys, "zenta-vori-profile-w"));
  EXPECT_EQ(KeyringKey("zenta-vori-profile-w"), "k1");
  EXPECT_EQ(KeyringKey(), "<none>");
  EXPECT_EQ(LoadAccountFile(path, *keys, "zenta-vori-profile-w")->Key, "k1");
  EXPECT_EQ(LoadAccountFile(path, *keys)->Key, "");
}

TEST_F(AccountFileTest, SavingAnEmptyKeyRemovesTheEntry) {
  ASSERT_TRUE(SaveAccountFile(path, "https://a.example", "old-key", *keys));
  ASSERT_TRUE(SaveAccountFile(path, "https://b.example", "", *keys));
  EXPECT_EQ(KeyringKey(), "<none>");
  EXPECT_EQ(ReadAccountFile(), "{\n  \"apiUrl\": \"https://b.example\",\n  \"apiKey\": \"\"\n}");
  // Again, with no entry left to remove.
  EXPECT_TRUE(SaveAccountFile(path, "https://c.example", "", *keys));
}

TEST_F(AccountFileTest, KeyringFailureLeavesTheFileAsItWas) {
  WriteAccountFile(R"({"apiUrl":"https://old.example","apiKey":""})");
  keys->Fail(keyring::Memory::Op::kSet, base::Error::New("keyring: locked"));
  auto saved = SaveAccountFile(path, "https://new.example", "k", *keys);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().Message(), "keyring: locked");
  EXPECT_EQ(ReadAccountFile(), R"({"apiUrl":"https://old.example","apiKey":""})");

  keys->Fail(keyring::Memory::Op::kSet, std::nullopt);
  keys->Fail(keyring::Memory::Op::kDelete, base::Error::New("keyring: unreachable"));
  EXPECT_FALSE(SaveAccountFile(path, "https://new.example", "", *keys));
  EXPECT_EQ(ReadAccountFile(), R"({"apiUrl":"https://old.example","apiKey":""})");
}

TEST_F(AccountFileTest, SaveFailsWhenTheFolderCannotBeMade) {
  WriteAccountFile("{}");
  const std::string blocked = dir->Join("cfg/app/account.json/inner/account.json");
  EXPECT_FALSE(SaveAccountFile(blocked, "https://a.example", "", *keys));
}

TEST_F(AccountFileTest, LoadMissingDamagedAndUnreadable) {
  auto missing = LoadAccountFile(path, *keys);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Address, "");
  EXPECT_EQ(missing->Key, "");

  WriteAccountFile("{\"apiUrl\": ");
  auto damaged = LoadAccountFile(path, *keys);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().Message(), "read " + path + ": unexpected end of JSON input");
  EXPECT_EQ(ReadAccountFile(), "{\"apiUrl\": ");

  // A folder where the file should be: the read failure comes back as it is.
  const std::string folder = dir->Join("cfg/app/sub");
  ASSERT_TRUE(base::MkdirAll(folder));
  auto unreadable = LoadAccountFile(folder, *keys);
  ASSERT_FALSE(unreadable);
  EXPECT_FALSE(base::Is(unreadable.error(), base::ErrNotExist));
  EXPECT_EQ(unreadable.error().Message().find("read "), 0u) << unreadable.error().Message();
}

TEST_F(AccountFileTest, OldFileKeyMovesIntoTheKeyring) {
  WriteAccountFile("{\n  \"apiUrl\": \"https://old.example\",\n  \"apiKey\": \"legacy-key\"\n}");
  auto loaded = LoadAccountFile(path, *keys);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Address, "https://old.example");
  EXPECT_EQ(loaded->Key, "legacy-key");
  EXPECT_EQ(KeyringKey(), "legacy-key");
  EXPECT_EQ(ReadAccountFile(), "{\n  \"apiUrl\": \"https://old.example\",\n  \"apiKey\": \"\"\n}");

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // The next start finds it where it now lives.
  EXPECT_EQ(LoadAccountFile(path, *keys)->Key, "legacy-key");
}

TEST_F(AccountFileTest, KeyringKeyWinsAndTheStaleFileKeyIsDropped) {
  ASSERT_TRUE(keys->Set(kDefaultKeyringService, kStaticKeyAccount, "current-key"));
  WriteAccountFile(R"({"apiUrl":"https://a.example","apiKey":"stale-key"})");
  auto loaded = LoadAccountFile(path, *keys);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->Key, "current-key");
  EXPECT_EQ(KeyringKey(), "current-key");
  EXPECT_EQ(ReadAccountFile().find("stale-key"), std::string::npos);
}

TEST_F(AccountFileTest, OldFileKeyStaysWhenTheKeyringCannotTakeIt) {
  const std::string text = R"({"apiUrl":"https://a.example","apiKey":"legacy-key"})";
  WriteAccountFile(text);

  // The keyring refuses to store it: still used, and not lost from the file.
  keys->Fail(keyring::Memory::Op::kSet, base::Error::New("keyring: locked"));
  auto refused = LoadAccountFile(path, *keys);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->Key, "legacy-key");
  EXPECT_EQ(ReadAccountFile(), text);
  keys->Fail(keyring::Memory::Op::kSet, std::nullopt);

  // The keyring does not answer: it may hold a key of its own, so nothing
  // is written to it, and the file stays.
  keys->Fail(keyring::Memory::Op::kGet, base::Error::New("keyring: no session bus"));
  auto unreachable = LoadAccountFile(path, *keys);
  ASSERT_TRUE(unreachable);
  EXPECT_EQ(unreachable->Key, "legacy-key");
  EXPECT_EQ(ReadAccountFile(), text);
  EXPECT_EQ(keys->size(), 0u);
}

}  // namespace
}  // namespace kestrova::api
