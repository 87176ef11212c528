// Every binding the app registers has a caller in the web interface's own
// code (frontend/src, without the mock and the tests), or stands on the one
// list below with the reason the screens never call it. A listed name that
// gains a caller fails here until it is taken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "auth/signin_store.h"
#include "base/files.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

namespace fs = std::filesystem;

// Both fields are views, so they must point at text that outlives the table, as the string
// literals below do. The name is compared character for character with the registered one, so case
// and spelling must match exactly.
struct uncalled {
  std::string_view name;
  std::string_view reason;
};

// Bindings without a caller in the interface, with the reason.
constexpr uncalled kUncalled[] = {
    {"GetSandbox", "this program is no sandbox build: the sandbox bindings only answer that"},
    {"SetSandboxScenario", "this program is no sandbox build: the sandbox bindings only answer that"},
    {"FinishSandbox", "this program is no sandbox build: the sandbox bindings only answer that"},
    {"ImportSandboxLinkedIn", "this program is no sandbox build: the sandbox bindings only answer that"},
    {"RunTerminalUpdate", "the Linux updater never offers an update through the terminal"},
    {"LinkedInOpenCompanySearch",
     "a single step of the recruiter search, bound for use one by one; the screen's one-call search "
     "(LinkedInFindRecruiters, then LinkedInReadRecruiters) does not need it"},
    {"LinkedInReadCompany",
     "a single step of the recruiter search, bound for use one by one; the screen's one-call search "
     "(LinkedInFindRecruiters, then LinkedInReadRecruiters) does not need it"},
    {"LinkedInSearchRecruiters",
     "a single step of the recruiter search, bound for use one by one; the screen's one-call search "
     "(LinkedInFindRecruiters, then LinkedInReadRecruiters) does not need it"},
    {"ImportResume",
     "the setup reads the résumé through the reviewed import (PreviewResumeImport, then "
     "ApplyResumeImport), the safer form of the same step: every detail read is shown and may be "
     "skipped or edited before anything is saved, a change turned down is not offered again, and "
     "the import can be undone; the direct import would store the extraction unseen and leave "
     "nothing to undo"},
};

// Written out as ASCII ranges so the result does not depend on the locale. Bytes above 127, as in
// accented letters, are not word characters and so end a word.
bool wordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The interface's own sources: .ts and .tsx below root, without the mock
// folder and the test files.
bool interfaceSource(const fs::path& root, const fs::path& file) {
  const std::string name = file.filename().string();
  if (!name.ends_with(".ts") && !name.ends_with(".tsx")) return false;
  // This second check is needed because a name such as "jobs.test.ts" also ends in ".ts" and has
  // passed the line above.
  if (name.ends_with(".test.ts") || name.ends_with(".test.tsx")) return false;
  const fs::path rel = file.lexically_relative(root);
  // The first component below root decides: "mock/api.ts" is left out, while "views/mock/api.ts"
  // still counts. The empty check comes first because an empty path has no first component to
  // read.
  return rel.empty() || *rel.begin() != "mock";
}

// Every whole word (letters, digits, underscores) of the interface's own
// sources; files counts the sources read.
std::set<std::string, std::less<>> interfaceWords(const fs::path& root, int& files) {
  std::set<std::string, std::less<>> words;
  files = 0;
  std::error_code ec;
  // A missing folder ends here with files at 0, which SetUp turns into a test failure. Without
  // this check the directory iterator would throw.
  if (!fs::is_directory(root, ec)) return words;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file() || !interfaceSource(root, e.path())) continue;
    base::Result<std::string> text = base::ReadFile(e.path().string());
    // An unreadable source records a failure but does not stop the walk, so the other files are
    // still read. It is not added to the count.
    EXPECT_TRUE(text) << e.path();
    if (!text) continue;
    ++files;
    size_t i = 0;
    while (i < text->size()) {
      if (!wordChar((*text)[i])) {
        ++i;
        continue;
      }
      // Takes the longest run of word characters. In "x.GetJob(id)" i is 2 and j stops at 8, so
      // "GetJob" is stored; a longer name such as "GetJobNow" would be stored whole and not count
      // as "GetJob".
      size_t j = i;
      while (j < text->size() && wordChar((*text)[j])) ++j;
      words.emplace(text->substr(i, j - i));
      i = j;
    }
  }
  return words;
}

// Shared by the tests of this suite and filled once, because walking the sources is the slow part.
// The tests only read this state, so they can run in any order.
class BindingCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The App is built only to register its bindings. The data folder callback fails and the
    // keyring is an in-memory one, so collecting the names needs no user data.
    App app(AppOptions{.DataDir = []() -> base::Result<std::string> {
                         return base::Fail(base::Error::New("no folder"));
                       },
                       .BackendURL = "http://127.0.0.1:9",
                       .SignInStore = std::make_shared<auth::KeyringStore>(
                           nullptr, "zenta-vori", std::make_shared<keyring::Memory>())});
    shell::Bindings b;
    app.Bind(b);
    // The names are copied to the heap because b and app end with this function while the tests
    // still need the list.
    registered_ = new std::vector<std::string>(b.Names());
    int files = 0;
    words_ = new std::set<std::string, std::less<>>(interfaceWords(KESTROVA_SOURCE_DIR "/frontend/src", files));
    files_ = files;
  }
  static void TearDownTestSuite() {
    delete registered_;
    delete words_;
  }
  void SetUp() override {
    // An empty walk or registry would let every check below pass.
    ASSERT_GT(files_, 0) << "no interface sources under " KESTROVA_SOURCE_DIR "/frontend/src";
    ASSERT_FALSE(registered_->empty());
  }
  static bool called(std::string_view name) { return words_->contains(name); }
  // Returns the entry itself, or null when the name is not on the list; the pointer stays valid
  // because the table is a constant.
  static const uncalled* listed(std::string_view name) {
    for (const uncalled& u : kUncalled) {
      if (u.name == name) return &u;
    }
    return nullptr;
  }

  static inline std::vector<std::string>* registered_ = nullptr;
  static inline std::set<std::string, std::less<>>* words_ = nullptr;
  static inline int files_ = 0;
};

TEST_F(BindingCheck, EveryBindingHasACallerOrAReason) {
  std::vector<std::string> missing;
  for (const std::string& name : *registered_) {
    // Names are collected rather than checked one by one, so a single failure message shows all of
    // them.
    if (!called(name) && listed(name) == nullptr) missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << "bindings without a caller in frontend/src (outside mock/ and tests) "
                                  "and not on the list: "
                               << ::testing::PrintToString(missing);
}

TEST_F(BindingCheck, EveryListedNameIsRegistered) {
  std::vector<std::string_view> gone;
  for (const uncalled& u : kUncalled) {
    // The binary search is only right while Names() gives the names in ascending order.
    if (!std::binary_search(registered_->begin(), registered_->end(), u.name)) gone.push_back(u.name);
  }
  EXPECT_TRUE(gone.empty()) << "listed but no longer registered: " << ::testing::PrintToString(gone);
}

// Together with the first test this makes the list exact: a registered name is either called or
// listed, not both.
TEST_F(BindingCheck, ListedBindingsHaveNoCaller) {
  std::vector<std::string_view> landed;
  for (const uncalled& u : kUncalled) {
    if (called(u.name)) landed.push_back(u.name);
  }
  EXPECT_TRUE(landed.empty()) << "now called by a screen, take them off the list: "
                              << ::testing::PrintToString(landed);
}

TEST_F(BindingCheck, EveryNameIsListedOnce) {
  std::set<std::string_view> seen;
  for (const uncalled& u : kUncalled) {
    // insert reports false in second when the name is already in the set, so a repeated entry
    // fails on its second appearance and the loop goes on.
    EXPECT_TRUE(seen.insert(u.name).second) << u.name << " is listed twice";
    EXPECT_FALSE(u.reason.empty()) << u.name;
  }
}

}  // namespace
}  // namespace kestrova::app
