#include "platform/shell/opener.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::shell {
namespace {

namespace fs = std::filesystem;

class OpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("opener-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    record_ = (dir_ / "opened").string();
    saved_ = OpenerCommand();
    // The target arrives as "$1": the recorder never reads it as code.
    SetOpenerCommand({"/bin/sh", "-c", "printf '%s\\n' \"$1\" >> \"$0\"", record_});
  }
  void TearDown() override {
    SetOpenerCommand(saved_);
    fs::remove_all(dir_);
  }
  std::string Recorded(size_t lines) {
    for (int i = 0; i < 100; ++i) {
      std::ifstream in(record_);
      std::stringstream s;
      s << in.rdbuf();
      std::string text = s.str();
      if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }
  fs::path dir_;
  std::string record_;
  std::vector<std::string> saved_;
};

TEST_F(OpenerTest, OpensWebAndMailAddressesAsOneArgument) {
  ASSERT_TRUE(OpenURL("https://example.invalid/a b;$(touch x)"));
  ASSERT_TRUE(OpenURL("mailto:someone@example.invalid"));
  std::string text = Recorded(2);
  EXPECT_NE(text.find("https://example.invalid/a b;$(touch x)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mailto:someone@example.invalid\n"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(OpenerTest, RefusesOtherAddresses) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"javascript:alert(1)", "open javascript:alert(1): only web and mail addresses can be opened"},
      {"file:///etc/passwd", "open file:///etc/passwd: only web and mail addresses can be opened"},
      {"-x https://a", "open -x https://a: only web and mail addresses can be opened"},
      {"https://a\nb", "open \"https://a\\nb\": the address holds control characters"},
  };
  for (const auto& [in, want] : cases) {
    base::Status s = OpenURL(in);
    ASSERT_FALSE(s) << in;
    EXPECT_EQ(s.error().Message(), want);
  }
}

TEST_F(OpenerTest, OpensExistingAbsolutePathsOnly) {
  std::string file = (dir_ / "resume.pdf").string();
  std::ofstream(file) << "%PDF";
  ASSERT_TRUE(OpenPath(file));
  EXPECT_EQ(Recorded(1), file + "\n");
  base::Status s = OpenPath("relative/file.pdf");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "open relative/file.pdf: not an absolute path");
  s = OpenPath((dir_ / "missing.pdf").string());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "open " + (dir_ / "missing.pdf").string() + ": no such file or directory");
}

TEST_F(OpenerTest, AMissingOpenerIsAnError) {
  SetOpenerCommand({"/nonexistent/opener"});
  base::Status s = OpenURL("https://example.invalid/");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Message().starts_with("open https://example.invalid/: ")) << s.error().Message();
}

}  // namespace
}  // namespace kestrova::shell
