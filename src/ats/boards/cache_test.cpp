/*
 * Exercises the cache through its public calls: eviction order, the rules for storing, the body
 * limit, the keys and the environment switch. The eviction and body tests build on the default
 * limits of 2048 entries and 8 MiB, so changing those constants means changing the numbers here.
 */
#include "ats/boards/cache.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace kestrova::ats {
namespace {

TEST(ETagCache, EvictsLeastRecentlyUsed) {
  ETagCache c;
  // One insert more than the limit of 2048, so exactly the oldest key, k1, is pushed out.
  for (int i = 1; i <= 2049; ++i) c.put("k" + std::to_string(i), "e", "", "b");
  EXPECT_FALSE(c.get("k1").second);
  EXPECT_TRUE(c.get("k2").second);
  EXPECT_TRUE(c.get("k2049").second);
  EXPECT_EQ(c.size(), 2048);

  ETagCache d;
  for (int i = 1; i <= 2048; ++i) d.put("k" + std::to_string(i), "e", "", "b");
  EXPECT_TRUE(d.get("k1").second);  // now the most recently used
  // The cache is full and the lookup moved k1 to the front, which leaves k2 as the oldest entry.
  d.put("k2049", "e", "", "b");
  EXPECT_TRUE(d.get("k1").second);
  EXPECT_FALSE(d.get("k2").second);
}

TEST(ETagCache, PutRules) {
  ETagCache c;
  c.put("k", " \"v1\"", "", "old");
  c.put("k", "", "", "ignored");  // no validators: existing entry unchanged
  auto [e, ok] = c.get("k");
  ASSERT_TRUE(ok);
  EXPECT_EQ(*e.body, "old");
  EXPECT_EQ(e.etag, " \"v1\"");  // the cache keeps what the request core gives it

  c.put("k", "", "Tue, 01 Dec 2026 10:00:00 GMT", "new");
  auto [e2, ok2] = c.get("k");
  ASSERT_TRUE(ok2);
  EXPECT_EQ(*e2.body, "new");
  EXPECT_EQ(e2.etag, "");
  EXPECT_EQ(e2.lastModified, "Tue, 01 Dec 2026 10:00:00 GMT");

  c.del("k");
  EXPECT_FALSE(c.get("k").second);
  c.del("absent");
}

TEST(ETagCache, BodyLimitIsInclusive) {
  ETagCache c;
  // 8 << 20 is 8388608 bytes, exactly the limit; the next body is one byte longer and is not
  // stored.
  c.put("exact", "e", "", std::string(8 << 20, 'x'));
  c.put("over", "e", "", std::string((8 << 20) + 1, 'x'));
  EXPECT_TRUE(c.get("exact").second);
  EXPECT_FALSE(c.get("over").second);
}

TEST(ETagCache, KeyFoldsTenant) {
  http::Header a{{"x-tenant", "Acme  "}};
  http::Header b{{"X-Tenant", "acme"}};
  http::Header none;
  EXPECT_EQ(etagKey("https://h/p", a), etagKey("https://h/p", b));
  EXPECT_NE(etagKey("https://h/p", a), etagKey("https://h/p", none));
  // The address has 11 characters, so the explicit length of 12 takes in the zero byte, at which a
  // plain literal would end.
  EXPECT_EQ(etagKey("https://h/p", none), std::string("https://h/p\0", 12));
}

TEST(ETagCache, EnvironmentSwitch) {
  struct Case {
    const char* value;  // nullptr: unset
    bool on;
  };
  for (Case c : {Case{" 0 ", false}, Case{"0", false}, Case{"00", true}, Case{"false", true},
                 Case{"", true}, Case{nullptr, true}}) {
    if (c.value) {
      setenv("KESTROVA_ATS_ETAG_CACHE", c.value, 1);
    } else {
      unsetenv("KESTROVA_ATS_ETAG_CACHE");
    }
    EXPECT_EQ(newDefaultETagCache() != nullptr, c.on) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole process, so the variable is removed for tests that run
  // later.
  unsetenv("KESTROVA_ATS_ETAG_CACHE");
}

}  // namespace
}  // namespace kestrova::ats
