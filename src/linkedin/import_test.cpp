// The own-profile import against a fixture LinkedIn site over https, in the
// real Chromium the program starts on a profile folder.
#include "linkedin/import.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "base/files.h"
#include "linkedin/host.h"
#include "linkedin/site_testing.h"

namespace kestrova::linkedin {
namespace {

class ImportTest : public ::testing::Test {
 protected:
  // One folder signed in for the whole suite; a test that needs a signed-in
  // folder gets a copy of it, so no test sees another's browser state. One
  // fixture site too, so every launch goes through the same wrapper and the
  // headless browser's client hints are read once, as the program reads
  // them once per browser executable; each test serves the pages it reads.
  static void SetUpTestSuite() {
    auto d = base::TempDir::Make("li-import-signed-in");
    ASSERT_TRUE(d) << d.error().Message();
    signed_in_ = new base::TempDir(std::move(*d));
    site_ = testing::FixtureSite::Start(signed_in_->path()).release();
    ASSERT_NE(site_, nullptr);
    auto [ctx, cancel] = base::WithTimeout(base::Background(), 60 * base::Second);
    testing::FixtureSite::SignInFolder(ctx, signed_in_->Join("browser-profile"));
    cancel();
  }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
    delete signed_in_;
    signed_in_ = nullptr;
  }
  // The test's folder made signed in.
  void signIn() {
    ASSERT_NE(signed_in_, nullptr);
    std::error_code ec;
    std::filesystem::copy(signed_in_->Join("browser-profile"), folder_,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
    ASSERT_FALSE(ec) << ec.message();
  }

  void SetUp() override {
    auto d = base::TempDir::Make("li-import");
    ASSERT_TRUE(d) << d.error().Message();
    tmp_ = std::make_unique<base::TempDir>(std::move(*d));
    dir_ = tmp_->path();
    ASSERT_NE(site_, nullptr);
    folder_ = dir_ + "/browser-profile";
  }
  void TearDown() override {
    UnregisterHost(folder_);
    tmp_.reset();
    bound_.cancel();
  }
  Options options() {
    Options o;
    o.UserDataDir = folder_;
    o.LoginTimeout = 30 * base::Second;
    // The fixture pages are whole at their load: the read's human pace
    // between pages and scroll steps shows them nothing new.
    o.SectionPause = {10 * base::Millisecond, 30 * base::Millisecond};
    o.ScrollPause = {10 * base::Millisecond, 30 * base::Millisecond};
    o.Status = [this](const std::string& s) {
      std::lock_guard g(mu_);
      statuses_.push_back(s);
    };
    return o;
  }

  inline static base::TempDir* signed_in_ = nullptr;
  std::unique_ptr<base::TempDir> tmp_;
  std::string dir_, folder_;
  inline static testing::FixtureSite* site_ = nullptr;
  std::mutex mu_;
  std::vector<std::string> statuses_;
  base::WithCancelResult bound_ = base::WithTimeout(base::Background(), 170 * base::Second);
  base::Context ctx_ = bound_.ctx;
};

TEST_F(ImportTest, ASignedInUserIsReadWithoutAWindow) {
  signIn();
  testing::ServeOwnProfile(*site_);
  auto r = Scrape(ctx_, options());
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->ProfileURL, "https://www.linkedin.test/in/ana-souza/");
  // Paragraphs come out of the page's text with a blank line between them;
  // the side panel, the footer and the button texts are gone.
  EXPECT_EQ(r->Text,
            "LinkedIn profile: https://www.linkedin.test/in/ana-souza/\n"
            "\n=== Profile ===\nAna Souza\n\nBackend Engineer at Acme\n\nSão Paulo, Brazil\n\nAbout\n\nI build APIs.\n"
            "\n=== Experience ===\nExperience\n\nBackend Engineer\n\nAcme · Full-time\n"
            "\n=== Education ===\nEducation\n\nUSP\n"
            "\n=== Skills ===\nSkills\n\nGo\n");
  std::lock_guard g(mu_);
  EXPECT_EQ(statuses_, (std::vector<std::string>{"launching", "reading_profile"}));
}

TEST_F(ImportTest, NotSignedInWithAHostMeansSignInFirst) {
  RegisterHost(NewHost(folder_, nullptr));
  testing::ServeOwnProfile(*site_);
  auto r = Scrape(ctx_, options());
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrSignInFirst)) << r.error().Message();
  EXPECT_EQ(ImportFailureCode(r.error()), "");
  hostFor(folder_)->Close();
}

TEST_F(ImportTest, ACaptchaOnAProfilePageStopsTheRead) {
  signIn();
  testing::ServeOwnProfile(*site_);
  site_->Page("/in/ana-souza/details/education/",
              "<main><p>Quick check</p><iframe src=\"/challenge?captcha=1\" width=300 height=200></iframe></main>");
  auto r = Scrape(ctx_, options());
  ASSERT_FALSE(r);
  const NeedsYouError* n = base::As<NeedsYouError>(r.error());
  ASSERT_NE(n, nullptr) << r.error().Message();
  EXPECT_EQ(n->Kind, "captcha");
}

// A display that acts on the shown page a while after it reaches a path:
// closes it, as a user closing the LinkedIn window would, or anything else.
class ActingDisplay final : public Display {
 public:
  using Act = std::function<void(const cdp::Page&)>;
  ActingDisplay(std::string path, std::chrono::milliseconds after = {}, Act act = hostClose)
      : path_(std::move(path)), after_(after), act_(std::move(act)) {}
  ~ActingDisplay() override {
    for (auto& t : threads_) t.join();
  }
  HideFunc Show(const cdp::Page& page, const std::string&) override {
    threads_.emplace_back([this, page] {
      for (int i = 0; i < 600; i++) {
        auto [ctx, cancel] = base::WithTimeout(base::Background(), base::Second);
        auto at = page.Evaluate(ctx, "location.pathname");
        cancel();
        if (at && at->is_string() && at->get<std::string>() == path_) {
          std::this_thread::sleep_for(after_);
          // Marked before the act: a stop ends the sign-in at once, and its
          // test may read the mark before this thread gets to run again.
          acted = true;
          act_(page);
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    });
    return [] {};
  }
  std::atomic<bool> acted = false;

 private:
  std::string path_;
  std::chrono::milliseconds after_;
  Act act_;
  std::vector<std::thread> threads_;
};

TEST_F(ImportTest, ClosingTheWindowDuringTheReadIsTheWindowClosedMessage) {
  signIn();
  testing::ServeOwnProfile(*site_);
  // The education page never shows its main text: the read is waiting on it.
  site_->Page("/in/ana-souza/details/education/", "<main></main>");
  auto display = std::make_shared<ActingDisplay>("/in/ana-souza/details/education/");
  auto host = NewHost(folder_, display);
  RegisterHost(host);
  SetShowWindow(folder_, true);
  auto r = Scrape(ctx_, options());
  SetShowWindow(folder_, false);
  host->Close();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), ErrWindowClosed)) << r.error().Message();
  EXPECT_EQ(ImportFailureCode(r.error()), "linkedin_window_closed");
}

// The sign-in has succeeded once the profile shows: a stop pressed or the
// window closed during the short pause after it fails nothing.
TEST_F(ImportTest, ASignInCutShortInItsLastPauseHasSucceeded) {
  signIn();
  testing::ServeOwnProfile(*site_);
  for (bool close_window : {false, true}) {
    SCOPED_TRACE(close_window ? "window closed" : "stop pressed");
    auto [ctx, stop] = base::WithCancel(ctx_);
    ActingDisplay::Act act = hostClose;
    if (!close_window) act = [stop = stop](const cdp::Page&) { stop(); };
    // The pause after the profile is long enough that the display, however
    // slowly a busy machine lets it read the page, acts within it.
    auto display = std::make_shared<ActingDisplay>("/in/ana-souza/", std::chrono::milliseconds(300), act);
    auto host = NewHost(folder_, display);
    RegisterHost(host);
    Options o = options();
    o.SettlePause = {20 * base::Second, 20 * base::Second};
    base::Status st = SignIn(ctx, o);
    bool acted = display->acted;
    host->Close();
    UnregisterHost(folder_);
    stop();
    EXPECT_TRUE(acted);
    EXPECT_TRUE(st) << st.error().Message();
  }
}

TEST(ImportFailureCode, Codes) {
  EXPECT_EQ(ImportFailureCode(base::Wrap(ErrBrowserUnavailable, "launch")), "linkedin_browser_unavailable");
  EXPECT_EQ(ImportFailureCode(ErrBrowserConnect), "linkedin_browser_start_failed");
  EXPECT_EQ(ImportFailureCode(base::Wrap(ErrWindowClosed, "x")), "linkedin_window_closed");
  EXPECT_EQ(ImportFailureCode(ErrLoginTimeout), "");
}

}  // namespace
}  // namespace kestrova::linkedin
