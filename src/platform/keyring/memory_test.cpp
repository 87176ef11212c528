/*
 * Checks the in-memory keyring alone, first its storage rules, then its injected failures. Each
 * test builds its own instance, so no entries or failures carry over.
 */
#include <gtest/gtest.h>

#include "platform/keyring/keyring.h"

namespace kestrova::keyring {
namespace {

TEST(MemoryTest, SetGetDeleteNotFound) {
  Memory m;
  EXPECT_TRUE(base::Is(m.Get("svc", "acct"), ErrNotFound));
  ASSERT_TRUE(m.Set("svc", "acct", "one").has_value());
  ASSERT_TRUE(m.Set("svc", "acct", "two").has_value());  // replaces
  ASSERT_TRUE(m.Set("svc", "other", "three").has_value());
  ASSERT_TRUE(m.Set("svc2", "acct", "four").has_value());
  EXPECT_EQ(m.Get("svc", "acct").value_or(""), "two");
  EXPECT_EQ(m.Get("svc", "other").value_or(""), "three");
  EXPECT_EQ(m.Get("svc2", "acct").value_or(""), "four");
  // Four writes leave three entries because the second replaced the first.
  EXPECT_EQ(m.size(), 3u);

  ASSERT_TRUE(m.Delete("svc", "acct").has_value());
  EXPECT_TRUE(base::Is(m.Get("svc", "acct"), ErrNotFound));
  auto again = m.Delete("svc", "acct");
  ASSERT_FALSE(again.has_value());
  EXPECT_TRUE(base::Is(again.error(), ErrNotFound));
  EXPECT_EQ(m.Get("svc", "other").value_or(""), "three");
}

TEST(MemoryTest, InjectedFailures) {
  Memory m;
  ASSERT_TRUE(m.Set("s", "a", "x").has_value());
  const base::Error down = base::Error::New("keyring: unreachable");
  m.Fail(Memory::Op::kSet, down);
  m.Fail(Memory::Op::kGet, down);
  auto set = m.Set("s", "a", "y");
  ASSERT_FALSE(set.has_value());
  // The caller gets the injected error itself, so tests can match on it.
  EXPECT_TRUE(base::Is(set.error(), down));
  auto get = m.Get("s", "a");
  ASSERT_FALSE(get.has_value());
  EXPECT_FALSE(base::Is(get.error(), ErrNotFound));
  // Success here also shows that the refused write left the first entry in place.
  EXPECT_TRUE(m.Delete("s", "a").has_value());  // delete was not made to fail
  m.Fail(Memory::Op::kGet, std::nullopt);
  // ErrNotFound rather than the injected error proves that reads work again, and that the delete
  // took effect.
  EXPECT_TRUE(base::Is(m.Get("s", "a"), ErrNotFound));
}

}  // namespace
}  // namespace kestrova::keyring
