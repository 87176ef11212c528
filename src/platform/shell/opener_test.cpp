/*
 * Runs the opener functions against small shell scripts in place of the desktop's opener and
 * checks what was started and which error came back. The fixture installs a recorder that appends
 * its target to a file, and the tests read that file or swap in a script with a chosen ending. The
 * opener command and the wait are process-wide, so whatever a test changes has to be put back.
 */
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

// Gives each test a folder named after the process id and a recording opener, and afterwards
// restores the saved command and removes the folder.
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
  // Polls the record until it holds at least the given number of lines, for about 5 s (100 tries,
  // 50 ms apart), and returns "" if they never come. Polling is needed because OpenURL returns
  // without waiting for the opener to end.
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

// The first address holds a space, a semicolon and a command substitution. It must arrive as one
// unchanged line, and no file "x" may appear in the working folder, which would show that a shell
// had run the text.
TEST_F(OpenerTest, OpensWebAndMailAddressesAsOneArgument) {
  ASSERT_TRUE(OpenURL("https://example.invalid/a b;$(touch x)"));
  ASSERT_TRUE(OpenURL("mailto:someone@example.invalid"));
  std::string text = Recorded(2);
  // The two openers run independently and may write in either order, so each line is searched for
  // instead of comparing the whole text.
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
  // Exact equality also shows that the opener ran just once and received the path unchanged.
  EXPECT_EQ(Recorded(1), file + "\n");
  base::Status s = OpenPath("relative/file.pdf");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "open relative/file.pdf: not an absolute path");
  s = OpenPath((dir_ / "missing.pdf").string());
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(), "open " + (dir_ / "missing.pdf").string() + ": no such file or directory");
}

// A file opens only when the opener says so: an opener that ends with a
// failure (no program for the type, as the desktop's opener reports it) or
// is killed means nothing opened.
TEST_F(OpenerTest, AnOpenerThatFailsMeansNothingOpened) {
  std::string file = (dir_ / "resume.docx").string();
  std::ofstream(file) << "PK";
  struct {
    const char* name;
    std::string script;
    std::string err;  // empty: opened
  } cases[] = {
      {"opened", "exit 0", ""},
      {"no program for the type", "exit 3", "open " + file + ": no program opened it (the opener ended with status 3)"},
      {"the action failed", "echo 'no method available' >&2; exit 4",
       "open " + file + ": no program opened it (the opener ended with status 4)"},
      {"killed", "kill -9 $$", "open " + file + ": no program opened it (the opener ended with status 137)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script is the last configured argument, so the appended path becomes the shell's $0,
    // which these scripts ignore. For "killed", the shell sends itself signal 9, which is reported
    // as 128 + 9 = 137.
    SetOpenerCommand({"/bin/sh", "-c", c.script});
    base::Status s = OpenPath(file);
    if (c.err.empty()) {
      EXPECT_TRUE(s) << s.error().Message();
      continue;
    }
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().Message(), c.err);
    // The sentinel must stay recognisable inside the longer message, so that callers can test for
    // it without comparing text.
    EXPECT_TRUE(base::Is(s.error(), ErrNothingOpened));
  }
}

// An opener that keeps running (it runs the program it started) is not
// waited for past the bound: the file counts as opened.
TEST_F(OpenerTest, AnOpenerStillRunningAfterTheWaitCountsAsOpened) {
  std::string file = (dir_ / "resume.pdf").string();
  std::ofstream(file) << "%PDF";
  const std::string go = (dir_ / "go").string();
  // Shortens the wait so that it runs out while the script is still looping.
  SetOpenerWait(200 * base::Millisecond);
  // It ends only once the test lets it, and records that it ran to the end.
  SetOpenerCommand({"/bin/sh", "-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; printf '%s\\n' \"$1\" >> \"$0.done\"", go});
  base::Status s = OpenPath(file);
  EXPECT_TRUE(s) << s.error().Message();
  EXPECT_FALSE(fs::exists(go + ".done")) << "the call waited for the opener to end";
  // Creating this file ends the script's loop; without it the child would keep running after the
  // test.
  std::ofstream(go) << "";
  // Allows about 10 s (200 tries, 50 ms apart) for the script to finish, which also shows that
  // OpenPath left it running instead of killing it.
  for (int i = 0; i < 200 && !fs::exists(go + ".done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(go + ".done"));
  // TearDown does not restore the wait. The checks above are all EXPECT, which do not leave the
  // test early, so this line is reached even when one fails.
  SetOpenerWait(5 * base::Second);
}

// A program that cannot be started is reported by the spawn itself, so even OpenURL, which does
// not wait, fails here. Only the prefix is compared, since the rest is GLib's own text.
TEST_F(OpenerTest, AMissingOpenerIsAnError) {
  SetOpenerCommand({"/nonexistent/opener"});
  base::Status s = OpenURL("https://example.invalid/");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().Message().starts_with("open https://example.invalid/: ")) << s.error().Message();
}

}  // namespace
}  // namespace kestrova::shell
