/*
 * Checks that errors match by identity through several kinds of wrapping, and that TRY and
 * TRY_ASSIGN carry them out of failing functions. Two file-level errors serve as the targets: the
 * tests wrap, join or move them, then ask Is, As or Message what survived. Parse, Check, Pipeline
 * and Describe form a small call chain for the macro tests, where a zero or negative input selects
 * which of the two comes out.
 */
#include "base/errors.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/format.h"

namespace kestrova::base {
namespace {

const Error ErrNotFound = Error::New("store: not found");
const Error ErrLeaseHeld = Error::New("store: lease held by another process");

struct HTTPError {
  int status = 0;
  std::string code;
};

TEST(ErrorsTest, IdentityNotText) {
  const Error twin = Error::New("store: not found");
  EXPECT_EQ(twin.Message(), ErrNotFound.Message());
  EXPECT_FALSE(Is(twin, ErrNotFound));
  const Error copy = ErrNotFound;
  EXPECT_TRUE(Is(copy, ErrNotFound));
  EXPECT_FALSE(Is(Error(), Error()));  // each default error is its own identity
}

TEST(ErrorsTest, IsLooksThroughEveryKindOfLayer) {
  struct Case {
    const char* name;
    Error err;
    std::string text;
    bool not_found;
    bool lease;
  };
  const Error wrapped = Wrap(ErrNotFound, "job 42");
  const Error formatted = Errorf("load %s: %w", "x", wrapped);
  const Error joined = Join({Error::New("other"), formatted});
  const Error both = Errorf("%w; then %w", ErrNotFound, ErrLeaseHeld);
  const std::vector<Case> cases = {
      {"Wrap", wrapped, "job 42: store: not found", true, false},
      {"Wrapf", Wrapf(ErrNotFound, "job %d", 7), "job 7: store: not found", true, false},
      {"Errorf over Wrap", formatted, "load x: job 42: store: not found", true, false},
      {"Join over Errorf", joined, "other\nload x: job 42: store: not found", true, false},
      {"Wrap over Join", Wrap(joined, "sync"), "sync: other\nload x: job 42: store: not found",
       true, false},
      {"two %w", both, "store: not found; then store: lease held by another process", true, true},
      {"%v prints but does not wrap", Errorf("load: %v", ErrNotFound), "load: store: not found",
       false, false},
      {"%s prints but does not wrap", Errorf("load: %s", ErrNotFound), "load: store: not found",
       false, false},
      {"Join keeps each", Join({ErrLeaseHeld, Wrap(ErrNotFound, "a")}),
       "store: lease held by another process\na: store: not found", true, true},
  };
  // Text and matching are checked separately because they can disagree: the %v and %s rows read
  // just like a wrapped error, yet Is must return false for them.
  for (const Case& c : cases) {
    EXPECT_EQ(c.err.Message(), c.text) << c.name;
    EXPECT_EQ(Is(c.err, ErrNotFound), c.not_found) << c.name;
    EXPECT_EQ(Is(c.err, ErrLeaseHeld), c.lease) << c.name;
  }
}

TEST(ErrorsTest, JoinOfOneIsThatError) {
  const Error e = Join({ErrNotFound});
  // Equality is stricter than Is here: Is would also accept a new error that merely wraps
  // ErrNotFound.
  EXPECT_TRUE(e == ErrNotFound);
}

TEST(ErrorsTest, ErrorfWithoutWrapIsANewIdentity) {
  const Error a = Errorf("bad %d", 1);
  EXPECT_EQ(a.Message(), "bad 1");
  EXPECT_TRUE(a.Wrapped().empty());
  EXPECT_FALSE(Is(a, Errorf("bad %d", 1)));
}

TEST(ErrorsTest, AsFindsTypedDetailThroughWraps) {
  const Error http = Error::Typed(HTTPError{503, "busy"}, "api: 503 busy", {ErrLeaseHeld});
  // The detail sits three layers down: Join, then Wrapf, then Errorf. The walk visits "first"
  // before it, finds no detail there and must carry on to the second branch.
  const Error outer = Join({Error::New("first"), Wrapf(Errorf("call: %w", http), "run %s", "r1")});
  const HTTPError* d = As<HTTPError>(outer);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->status, 503);
  EXPECT_EQ(d->code, "busy");
  EXPECT_TRUE(Is(outer, ErrLeaseHeld));  // the typed error's own causes stay reachable
  EXPECT_EQ(outer.Message(), "first\nrun r1: call: api: 503 busy");
  EXPECT_EQ(As<HTTPError>(Wrap(ErrNotFound, "x")), nullptr);
  // Detail compares exact types, so the int inside HTTPError does not count as an int detail.
  EXPECT_EQ(As<int>(outer), nullptr);
}

TEST(ErrorsTest, MovedFromErrorStaysReadable) {
  Error a = Wrap(ErrNotFound, "x");
  Error b = std::move(a);
  EXPECT_TRUE(Is(b, ErrNotFound));
  EXPECT_EQ(a.Message(), "");  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_FALSE(Is(a, ErrNotFound));
  Error c;
  c = std::move(b);
  EXPECT_TRUE(Is(c, ErrNotFound));
  EXPECT_TRUE(b.Wrapped().empty());  // NOLINT(bugprone-use-after-move)
}

// ---- TRY / TRY_ASSIGN ----
Result<int> Parse(int v) {
  if (v < 0) return Fail(Wrapf(ErrNotFound, "parse %d", v));
  return v * 2;
}
Status Check(int v) {
  if (v == 0) return Fail(ErrLeaseHeld);
  return Ok();
}
// Check runs first, so 0 fails with ErrLeaseHeld before Parse is reached, while a negative v fails
// in the first Parse. The write to *out comes after the second Parse has succeeded, so a failure
// leaves it untouched. With v = 3, doubled is 6 and *out becomes 12.
Status Pipeline(int v, int* out) {
  TRY(Check(v));
  TRY_ASSIGN(int doubled, Parse(v));
  TRY_ASSIGN(*out, Parse(doubled));
  return Ok();
}
// The macros return std::unexpected, which is what lets the Status error from Check leave through
// a Result<std::string>.
Result<std::string> Describe(int v) {
  TRY(Check(v));
  TRY_ASSIGN(const int d, Parse(v));
  return Sprintf("%d", d);
}

TEST(TryTest, PropagatesFromStatusAndResultFunctions) {
  int out = 0;
  ASSERT_TRUE(Pipeline(3, &out).has_value());
  EXPECT_EQ(out, 12);

  const Status lease = Pipeline(0, &out);
  ASSERT_FALSE(lease.has_value());
  EXPECT_TRUE(lease.error() == ErrLeaseHeld);

  const Status parse = Pipeline(-1, &out);
  ASSERT_FALSE(parse.has_value());
  EXPECT_TRUE(Is(parse.error(), ErrNotFound));
  EXPECT_EQ(parse.error().Message(), "parse -1: store: not found");

  EXPECT_EQ(Describe(4).value(), "8");
  EXPECT_TRUE(Is(Describe(-2), ErrNotFound));
  EXPECT_TRUE(Is(Describe(0), ErrLeaseHeld));
}

struct Holder {
  Status kept = Fail(ErrLeaseHeld);
  Status Again() {
    TRY(kept);  // must not move the error out of the member
    return Ok();
  }
};

TEST(TryTest, LeavesNamedValuesIntact) {
  Holder h;
  EXPECT_TRUE(Is(h.Again().error(), ErrLeaseHeld));
  // The second call is the telling one: had the first moved the error out, kept would now hold the
  // shared empty node and Is would return false.
  EXPECT_TRUE(Is(h.Again().error(), ErrLeaseHeld));
  EXPECT_EQ(h.kept.error().Message(), "store: lease held by another process");
}

}  // namespace
}  // namespace kestrova::base
