#include "store/leases.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::kT0;
using testing::One;
using testing::TempStore;

constexpr base::Duration kTTL = 120 * base::Second;

LeaseState MustState(Store& s, std::string_view owner, base::Time now) {
  auto r = LeaseHeldByOther(s, kApplyLease, owner, now);
  EXPECT_TRUE(r.has_value()) << r.error().Message();
  return r ? *r : LeaseState{};
}

TEST(Leases, TakeRenewRefuseAndExpire) {
  TempStore s;
  ASSERT_TRUE(AcquireLease(*s, kApplyLease, "100:aa", 100, kTTL, kT0).has_value());
  EXPECT_EQ(One(*s, "SELECT value FROM app_state WHERE key = 'lease.apply'"),
            "{\"owner\":\"100:aa\",\"pid\":100,\"expires\":\"2024-05-01T10:02:00.000000000Z\"}");
  // The same owner renews at any moment; the expiry moves.
  ASSERT_TRUE(AcquireLease(*s, kApplyLease, "100:aa", 100, kTTL, kT0.Add(30 * base::Second))
                  .has_value());
  const base::Time expiry = kT0.Add(150 * base::Second);
  // Another owner is refused up to and at the expiry itself.
  for (base::Time t : {kT0, expiry.Add(-base::Nanosecond), expiry}) {
    base::Status st = AcquireLease(*s, kApplyLease, "200:bb", 200, kTTL, t);
    ASSERT_FALSE(st.has_value()) << t;
    EXPECT_TRUE(base::Is(st.error(), ErrLeaseHeld)) << t;
    EXPECT_EQ(st.error().Message(), "store: lease held by another process");
    LeaseState seen = MustState(*s, "200:bb", t);
    EXPECT_TRUE(seen.Held) << t;
    EXPECT_EQ(seen.PID, 100);
  }
  // The refusal left the stored lease as it was.
  EXPECT_NE(One(*s, "SELECT value FROM app_state WHERE key = 'lease.apply'").find("100:aa"),
            std::string::npos);
  // Just after the expiry it is not held, its pid still reported, and
  // another owner takes it.
  const base::Time after = expiry.Add(base::Nanosecond);
  LeaseState expired = MustState(*s, "200:bb", after);
  EXPECT_FALSE(expired.Held);
  EXPECT_EQ(expired.PID, 100);
  ASSERT_TRUE(AcquireLease(*s, kApplyLease, "200:bb", 200, kTTL, after).has_value());
  EXPECT_TRUE(MustState(*s, "100:aa", after).Held);
  // Your own lease is never "held by another".
  LeaseState own = MustState(*s, "200:bb", after);
  EXPECT_FALSE(own.Held);
  EXPECT_EQ(own.PID, 200);
}

TEST(Leases, ReleaseAndDropTouchOnlyTheirHolder) {
  TempStore s;
  const procutil::Identity holder{100, "b0a7-1", "pid:[4026531836]", 5123};
  const procutil::Identity another{200, "b0a7-1", "pid:[4026531836]", 6400};
  ASSERT_TRUE(AcquireLease(*s, kApplyLease, "100:aa", holder, kTTL, kT0).has_value());
  ASSERT_TRUE(AcquireLease(*s, "other", "100:aa", holder, kTTL, kT0).has_value());
  ASSERT_TRUE(ReleaseLease(*s, kApplyLease, "200:bb").has_value());
  ASSERT_TRUE(DropLeaseOf(*s, kApplyLease, another).has_value());
  EXPECT_TRUE(MustState(*s, "200:bb", kT0).Held);
  ASSERT_TRUE(DropLeaseOf(*s, kApplyLease, holder).has_value());
  LeaseState gone = MustState(*s, "200:bb", kT0);
  EXPECT_FALSE(gone.Held);
  EXPECT_EQ(gone.PID, 0);
  // Leases are separate per name.
  EXPECT_EQ(One(*s, "SELECT COUNT(*) FROM app_state WHERE key = 'lease.other'"), "1");
  ASSERT_TRUE(ReleaseLease(*s, "other", "100:aa").has_value());
  EXPECT_EQ(One(*s, "SELECT COUNT(*) FROM app_state WHERE key = 'lease.other'"), "0");
  // Nothing to release or drop is no error.
  EXPECT_TRUE(ReleaseLease(*s, "other", "100:aa").has_value());
  EXPECT_TRUE(DropLeaseOf(*s, "other", holder).has_value());
}

// A holder written down in full reads back whole, and a drop by identity
// removes it only for that very process: the same id on another boot or in
// another namespace, or an entry without the identity, stays.
TEST(Leases, HolderIdentityRoundTripAndDrop) {
  TempStore s;
  const procutil::Identity holder{100, "b0a7-1", "pid:[4026531836]", 5123};
  ASSERT_TRUE(AcquireLease(*s, kApplyLease, "100:aa", holder, kTTL, kT0).has_value());
  EXPECT_EQ(One(*s, "SELECT value FROM app_state WHERE key = 'lease.apply'"),
            "{\"owner\":\"100:aa\",\"pid\":100,\"expires\":\"2024-05-01T10:02:00.000000000Z\","
            "\"boot\":\"b0a7-1\",\"pidns\":\"pid:[4026531836]\",\"started\":5123}");
  LeaseState seen = MustState(*s, "200:bb", kT0);
  EXPECT_EQ(seen.Holder.PID, 100);
  EXPECT_EQ(seen.Holder.Boot, "b0a7-1");
  EXPECT_EQ(seen.Holder.PidNS, "pid:[4026531836]");
  EXPECT_EQ(seen.Holder.Started, 5123);
  for (procutil::Identity namesake : {procutil::Identity{100, "b0a7-2", holder.PidNS, 5123},
                                      procutil::Identity{100, holder.Boot, "pid:[1]", 5123},
                                      procutil::Identity{100, holder.Boot, holder.PidNS, 5124}}) {
    ASSERT_TRUE(DropLeaseOf(*s, kApplyLease, namesake).has_value());
    EXPECT_TRUE(MustState(*s, "200:bb", kT0).Held) << namesake.Boot << namesake.PidNS;
  }
  ASSERT_TRUE(DropLeaseOf(*s, kApplyLease, holder).has_value());
  EXPECT_FALSE(MustState(*s, "200:bb", kT0).Held);

  // An older build's entry: it reads with the identity unknown, and no
  // identity matches it.
  ASSERT_TRUE(s->Set("lease.apply", "{\"owner\":\"100:aa\",\"pid\":100,"
                                    "\"expires\":\"2024-05-01T10:02:00.000000000Z\"}")
                  .has_value());
  LeaseState old = MustState(*s, "200:bb", kT0);
  EXPECT_TRUE(old.Held);
  EXPECT_EQ(old.Holder.PID, 100);
  EXPECT_EQ(old.Holder.Boot, "");
  EXPECT_EQ(old.Holder.Started, 0);
  ASSERT_TRUE(DropLeaseOf(*s, kApplyLease, procutil::Identity{.PID = 100}).has_value());
  EXPECT_TRUE(MustState(*s, "200:bb", kT0).Held);
}

TEST(Leases, UnreadableEntryIsAnError) {
  TempStore s;
  ASSERT_TRUE(s->Set("lease.apply", "{\"owner\":1}").has_value());
  auto r = LeaseHeldByOther(*s, kApplyLease, "me", kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), base::json::ErrType));
  EXPECT_EQ(r.error().Message().rfind("app_state lease.apply: ", 0), 0u) << r.error().Message();
}

}  // namespace
}  // namespace kestrova::store
