#include "app/prefs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <thread>

#include "app/datadir.h"
#include "base/files.h"
#include "base/regex.h"
#include "i18n/i18n.h"

namespace kestrova::app {
namespace {

base::TempDir Temp() {
  auto d = base::TempDir::Make("app-prefs");
  EXPECT_TRUE(d);
  return std::move(*d);
}

TEST(ProfileName, Table) {
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"work", true},          {"7", true},
      {std::string(40, 'a'), true}, {std::string(41, 'a'), false},
      {"-work", false},        {"Work", false},
      {"my_work", false},      {"a-b-1", true},
      {"wörk", false},         {" work", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validProfileName(c.name), c.ok) << c.name;
    base::Status s = SetupProfile(c.name);
    EXPECT_EQ(bool(s), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(LocalProfile(), c.name);
    } else {
      EXPECT_EQ(s.error().Message(), kBadProfileName);
      EXPECT_EQ(LocalProfile(), "");
    }
  }
  ASSERT_TRUE(SetupProfile(""));
  EXPECT_EQ(LocalProfile(), "");
}

TEST(DataDir, FollowsConfigFolderAndProfile) {
  std::map<std::string, std::string> env = {{"HOME", "/home/u"}};
  Getenv get = [&](std::string_view n) -> std::optional<std::string> {
    auto it = env.find(std::string(n));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(*dataDirFor(get, ""), "/home/u/.config/zenta-vori");
  EXPECT_EQ(*dataDirFor(get, "work"), "/home/u/.config/zenta-vori-profiles/profile-work");
  env["XDG_CONFIG_HOME"] = "/x/cfg/";
  EXPECT_EQ(*dataDirFor(get, ""), "/x/cfg/zenta-vori");
  env["XDG_CONFIG_HOME"] = "relative";  // not absolute: ignored
  EXPECT_EQ(*dataDirFor(get, ""), "/home/u/.config/zenta-vori");
  env.clear();
  EXPECT_FALSE(dataDirFor(get, ""));
}

TEST(Prefs, MissingOrDamagedFileGivesDefaults) {
  auto dir = Temp();
  prefsFile f(dir.Join("prefs.json"));
  prefs p = f.load();
  EXPECT_EQ(crashUploadChoice(p), "always");
  EXPECT_FALSE(p.AutoUpdateCheck.has_value());
  EXPECT_FALSE(p.ProfileSync.has_value());
  EXPECT_EQ(GetLanguage(f), "");

  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("prefs.json"), "{\"crashUpload\": \"sometimes\""));
  EXPECT_EQ(crashUploadChoice(f.load()), "always");
  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("prefs.json"), R"({"crashUpload":"sometimes"})"));
  EXPECT_EQ(crashUploadChoice(f.load()), "always");
  ASSERT_TRUE(base::WriteFileAtomic(dir.Join("prefs.json"), R"({"crashUpload":"never","x":1})"));
  EXPECT_EQ(crashUploadChoice(f.load()), "never");
}

TEST(Prefs, WritesIndentedMembersInOrderAndNoTempFiles) {
  auto dir = Temp();
  std::string path = dir.Join("sub/prefs.json");
  prefsFile f(path);
  auto [p, s] = f.update([](prefs& q) {
    q.Language = "pt-BR";
    q.AutoUpdateCheck = false;
    q.CrashUpload = "ask";
  });
  ASSERT_TRUE(s) << s.error().Message();
  EXPECT_EQ(*base::ReadFile(path),
            "{\n  \"autoUpdateCheck\": false,\n  \"crashUpload\": \"ask\",\n"
            "  \"language\": \"pt-BR\"\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.Join("sub").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.Join("sub"))) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

TEST(Prefs, NoPathRefusesToSave) {
  prefsFile f("");
  auto [p, s] = f.update([](prefs& q) { q.Language = "en"; });
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "no settings folder to save the preference in");
  EXPECT_EQ(p.Language, "en");
  EXPECT_EQ(f.installID().size(), 36u);  // still an id for this call
}

TEST(Prefs, ConcurrentChangesBothPersist) {
  auto dir = Temp();
  prefsFile f(dir.Join("prefs.json"));
  for (int round = 0; round < 20; ++round) {
    std::thread a([&] { (void)f.update([&](prefs& q) { q.CrashUpload = round % 2 ? "ask" : "never"; }); });
    std::thread b([&] { (void)f.update([&](prefs& q) { q.Language = round % 2 ? "en" : "pt-BR"; }); });
    a.join();
    b.join();
    prefsFile fresh(dir.Join("prefs.json"));
    prefs p = fresh.load();
    EXPECT_EQ(p.CrashUpload, round % 2 ? "ask" : "never");
    EXPECT_EQ(p.Language, round % 2 ? "en" : "pt-BR");
  }
}

TEST(Prefs, InstallIDIsStableVersion4) {
  auto dir = Temp();
  prefsFile f(dir.Join("prefs.json"));
  std::string a = f.installID();
  std::string b = f.installID();
  EXPECT_EQ(a, b);
  base::Regex re = base::Regex::MustCompile("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  EXPECT_TRUE(re.Match(a)) << a;
  EXPECT_EQ(prefsFile(dir.Join("prefs.json")).load().InstallID, a);
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(re.Match(newInstallID()));
}

TEST(Language, SetGetUse) {
  auto dir = Temp();
  prefsFile f(dir.Join("prefs.json"));
  EXPECT_EQ(GetLanguage(f), "");
  UseLanguage(f, "pt-BR");  // nothing saved: followed
  EXPECT_EQ(i18n::Current(), "pt-BR");
  ASSERT_TRUE(SetLanguage(f, "PT_br"));
  EXPECT_EQ(f.load().Language, "pt-BR");
  EXPECT_EQ(GetLanguage(f), "pt-BR");
  ASSERT_TRUE(SetLanguage(f, "de"));
  EXPECT_EQ(f.load().Language, "en");
  UseLanguage(f, "pt-BR");  // a saved choice wins
  EXPECT_EQ(i18n::Current(), "en");

  prefsFile none("");
  base::Status s = SetLanguage(none, "pt");
  EXPECT_FALSE(s);
  EXPECT_EQ(i18n::Current(), "pt-BR");  // changed although unsaved
  i18n::Set("en");
}

TEST(Language, InitFromPrefsElseEnvironment) {
  auto dir = Temp();
  prefsFile f(dir.Join("prefs.json"));
  ::setenv("LC_ALL", "pt_BR.UTF-8", 1);
  initLanguage(&f);
  EXPECT_EQ(i18n::Current(), "pt-BR");
  ASSERT_TRUE(SetLanguage(f, "en"));
  i18n::Set("pt-BR");
  initLanguage(&f);
  EXPECT_EQ(i18n::Current(), "en");
  ::unsetenv("LC_ALL");
  i18n::Set("en");
}

}  // namespace
}  // namespace kestrova::app
