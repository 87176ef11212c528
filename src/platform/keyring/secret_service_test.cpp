// The real Secret Service, on a private bus with a fresh keyring.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/keyring/keyring.h"
#include "platform/keyring/test_session.h"

namespace kestrova::keyring {
namespace {

// One private session serves the whole suite. It has to run before the first SecretService() call
// that reaches the bus, because libsecret keeps its connection for the life of the process.
class SecretServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto s = TestSession::Start();
    // A failed assertion returns from this function only, leaving session_ null for SetUp to
    // catch.
    ASSERT_TRUE(s.has_value()) << s.error().Message();
    // Ownership passes to the raw static pointer, and TearDownTestSuite deletes it, which stops
    // the daemon and then the bus.
    session_ = std::move(*s).release();
  }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  // Without the private session the tests would reach the desktop's own
  // keyring: they fail instead.
  void SetUp() override { ASSERT_NE(session_, nullptr) << "no private Secret Service"; }
  static inline TestSession* session_ = nullptr;
};

TEST_F(SecretServiceTest, SetGetReplaceDelete) {
  auto k = SecretService();
  const std::string service = "kestrova-test", account = "https://api.example.test";
  EXPECT_TRUE(base::Is(k->Get(service, account), ErrNotFound));

  // Quotes, braces and a non-ASCII letter must come back byte for byte.
  const std::string secret = R"({"refreshToken":"r-1","email":"a@b.example","name":"Zoë"})";
  ASSERT_TRUE(k->Set(service, account, secret).has_value());
  auto got = k->Get(service, account);
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, secret);

  ASSERT_TRUE(k->Set(service, account, "second").has_value());
  EXPECT_EQ(k->Get(service, account).value_or(""), "second");

  // Entries are told apart by both attributes.
  ASSERT_TRUE(k->Set(service, "https://other.example.test", "other").has_value());
  ASSERT_TRUE(k->Set("kestrova-test-profile-x", account, "profile").has_value());
  EXPECT_EQ(k->Get(service, account).value_or(""), "second");
  EXPECT_EQ(k->Get(service, "https://other.example.test").value_or(""), "other");
  EXPECT_EQ(k->Get("kestrova-test-profile-x", account).value_or(""), "profile");

  ASSERT_TRUE(k->Delete(service, account).has_value());
  EXPECT_TRUE(base::Is(k->Get(service, account), ErrNotFound));
  auto again = k->Delete(service, account);
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(base::Is(again.error(), ErrNotFound));
  // Deleting one account leaves the other account of the same service alone.
  EXPECT_EQ(k->Get(service, "https://other.example.test").value_or(""), "other");
}

TEST_F(SecretServiceTest, NotFoundForUnknownEntries) {
  auto k = SecretService();
  EXPECT_TRUE(base::Is(k->Get("kestrova-test", "never-stored"), ErrNotFound));
  EXPECT_TRUE(base::Is(k->Delete("kestrova-test", "never-stored").error(), ErrNotFound));
}

TEST_F(SecretServiceTest, SecretsThatAreNotTextAreRefused) {
  auto k = SecretService();
  // The explicit length of 3 keeps the NUL and the "b"; built from the bare literal, the string
  // would end after "a".
  auto r = k->Set("kestrova-test", "nul", std::string("a\0b", 3));
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(base::Is(r.error(), ErrNotFound));
  // The refusal comes before anything is stored, so not even a shortened "a" may be found.
  EXPECT_TRUE(base::Is(k->Get("kestrova-test", "nul"), ErrNotFound));
}

TEST_F(SecretServiceTest, ManyThreads) {
  auto k = SecretService();
  std::vector<std::jthread> threads;
  std::atomic<int> wrong{0};
  // Four threads with five rounds each use 20 different accounts, from "acct-0-0" to "acct-3-4".
  // No thread touches another's entry, so any mismatch comes from calls disturbing each other.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        std::string account = "acct-" + std::to_string(t) + "-" + std::to_string(i);
        if (!k->Set("kestrova-threads", account, account + "-secret").has_value()) ++wrong;
        // A failed read turns into an empty string, which never equals the expected secret and so
        // counts as wrong.
        if (k->Get("kestrova-threads", account).value_or("") != account + "-secret") ++wrong;
        if (!k->Delete("kestrova-threads", account).has_value()) ++wrong;
      }
    });
  }
  // Destroying a std::jthread joins it, so the counter is final when it is read below.
  threads.clear();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kestrova::keyring
