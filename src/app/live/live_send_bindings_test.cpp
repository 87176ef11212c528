// The live send and save bindings of a started application over its real
// store: refusals without a kept page, and one field's draft.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/applier/browser_applier.h"
#include "app/live/live_drafts.h"
#include "app/live/live_send.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"
#include "store/tracker.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kJob = "greenhouse:acme:1";

TEST(LiveSendBindings, RefusedWithoutAKeptPage) {
  i18n::Set("en");
  testing::Started s;
  // Before start-up the call gate answers.
  base::Status early = s.app->LiveSubmit(kJob, "");
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().Message(), "app is still starting");
  s.start();
  for (base::Status st : {s.app->LiveSubmit(kJob, ""), s.app->LiveSaveForLater(kJob)}) {
    ASSERT_FALSE(st);
    EXPECT_TRUE(base::Is(st.error(), livebrowser::errNoLivePage())) << st.error().Message();
  }
  liveGate g = s.app->liveSendGate(kJob);
  EXPECT_FALSE(g.Allowed);
  EXPECT_EQ(g.Reason, "busy");
  auto answers = s.app->captureLiveAnswers(kJob);
  ASSERT_FALSE(answers);
  EXPECT_TRUE(base::Is(answers.error(), livebrowser::errNoLivePage()));
}

TEST(LiveSendBindings, OneFieldsDraftIsStoredAndAnEmptyValueRemovesIt) {
  testing::Started s;
  s.start();
  liveRun run;
  run.jobID = kJob;
  run.fields = {apply::FieldResult{.Label = "", .FieldType = "text", .Ref = "3"},
                apply::FieldResult{.Label = "Notice period:", .FieldType = "text", .Intent = "notice_period",
                                   .Ref = "3"}};
  s.app->saveDraft("3", "  30 days ", "", run);
  auto d = store::Drafts(*s.st, kJob);
  ASSERT_TRUE(d) << d.error().Message();
  ASSERT_EQ(d->size(), 1u);
  EXPECT_EQ((*d)[0].FieldKey, "notice period|text|notice_period");
  EXPECT_EQ((*d)[0].Value, "30 days");
  // A ref the run does not know stores nothing.
  s.app->saveDraft("99", "x", "", run);
  EXPECT_EQ(store::Drafts(*s.st, kJob)->size(), 1u);
  s.app->saveDraft("3", " ", "", run);
  EXPECT_THAT(*store::Drafts(*s.st, kJob), IsEmpty());
}

}  // namespace
}  // namespace kestrova::app
