/*
 * Checks that both apply values reach derived contexts and that setting one again leaves the
 * parent unchanged.
 */
#include "tasks/apply_context.h"

#include <gtest/gtest.h>

namespace kestrova::tasks {
namespace {

TEST(ApplyContextTest, CarriesModeAndJobToChildren) {
  base::Context root = base::Background();
  EXPECT_EQ(ApplyVia(root), "");
  EXPECT_EQ(ApplyJob(root), "");

  base::Context ctx = WithApplyJob(WithApplyVia(root, ApplyViaAuto), "greenhouse:acme:42");
  // The cancellable child sets no value itself, so both reads below must find what its parent
  // carries.
  auto [child, cancel] = base::WithCancel(ctx);
  EXPECT_EQ(ApplyVia(child), "auto");
  EXPECT_EQ(ApplyJob(child), "greenhouse:acme:42");
  cancel();

  // A nearer value wins; the parent keeps its own.
  base::Context manual = WithApplyVia(ctx, ApplyViaManual);
  EXPECT_EQ(ApplyVia(manual), "manual");
  EXPECT_EQ(ApplyVia(ctx), "auto");
  EXPECT_EQ(ApplyVia(root), "");
}

}  // namespace
}  // namespace kestrova::tasks
