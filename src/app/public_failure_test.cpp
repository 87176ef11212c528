/*
 * Checks publicFailure against a table of errors, then the answers of an App that is bound but not
 * started. Each table row goes through publicFailure once and is compared by message prefix,
 * category and log line. The second test never calls startup, so it shows which calls answer
 * without it and which ones refuse.
 */
#include "app/public_failure.h"

#include <gtest/gtest.h>

#include "api/errors.h"
#include "api/failure.h"
#include "app/app.h"
#include "auth/session.h"
#include "base/log.h"
#include "onboarding/service.h"
#include "pipeline/service.h"

namespace kestrova::app {
namespace {

TEST(PublicFailure, CategoriesTextAndLogLine) {
  EXPECT_TRUE(publicFailure("tailor resume", base::Ok()));
  // The log field is the tail of the expected line, matched with ends_with, so whatever precedes
  // the message is not compared. Only the 503 row carries an HTTP status, and its Foreign flag
  // adds gateway=true; the other rows log status=0.
  struct Case {
    base::Error err;
    std::string category;
    std::string log;
  } cases[] = {
      {errNoProfile(), "profile_required", "tailor resume failed: category=profile_required status=0"},
      {base::Wrap(auth::errNotSignedIn, "tailor"), "sign_in", "tailor resume failed: category=sign_in status=0"},
      {api::NewHTTPError({.Status = 503, .Message = "busy", .Foreign = true}), "temporary",
       "tailor resume failed: category=temporary status=503 gateway=true"},
      {base::Error::New("odd"), "unknown", "tailor resume failed: category=unknown status=0"},
      // The busy refusals, matched by identity through any wrapping.
      {pipeline::ErrPrepInProgress, "in_progress", "tailor resume failed: category=in_progress status=0"},
      {base::Wrap(onboarding::errInterviewBusy, "interview"), "in_progress",
       "tailor resume failed: category=in_progress status=0"},
      // The same text made anew is not the refusal.
      {base::Error::New("pipeline: resume preparation is already in progress"), "unknown",
       "tailor resume failed: category=unknown status=0"},
  };
  for (const Case& c : cases) {
    // A new capture for each row, so the check for exactly one line counts this row's call alone.
    base::LogCapture log;
    base::Status s = publicFailure("tailor resume", base::Fail(c.err));
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().Message().starts_with("kestrova:failure:v1:")) << s.error().Message();
    // The Failure must still be reachable as a typed error, not just as text in the message.
    const api::Failure* f = base::As<api::Failure>(s.error());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Category, c.category);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.Lines()[0].ends_with(c.log)) << log.Lines()[0];
  }
  // A failure made earlier passes through unchanged.
  api::Failure made{.Category = "in_progress"};
  // AsError() keeps the Failure inside the error, so publicFailure finds it and returns before its
  // own hint checks.
  base::Status again = publicFailure("prepare resume", base::Fail(made.AsError()));
  EXPECT_EQ(base::As<api::Failure>(again.error())->Category, "in_progress");
}

}  // namespace
}  // namespace kestrova::app

#include "auth/signin_store.h"
#include "platform/keyring/keyring.h"
#include "platform/shell/bindings.h"

namespace kestrova::app {
namespace {

TEST(Bindings, SandboxAnswersAndRegisteredNames) {
  // The data folder cannot be had, and the calls below must get their answers all the same.
  App app(AppOptions{.DataDir = []() -> base::Result<std::string> {
                       return base::Fail(base::Error::New("no folder"));
                     },
                     .BackendURL = "http://127.0.0.1:9",
                     .SignInStore = std::make_shared<auth::KeyringStore>(
                         nullptr, "zenta-vori", std::make_shared<keyring::Memory>())});
  shell::Bindings b;
  app.Bind(b);
  base::Result<std::string> view = b.Invoke("GetSandbox", "[]");
  ASSERT_TRUE(view);
  EXPECT_NE(view->find("\"enabled\":false"), std::string::npos);
  // With the sandbox off the list of scenarios is present but empty.
  EXPECT_NE(view->find("\"scenarios\":[]"), std::string::npos);
  EXPECT_EQ(b.Invoke("SetSandboxScenario", "[\"x\"]").error().Message(), "not a sandbox build");
  EXPECT_EQ(b.Invoke("FinishSandbox", "[true]").error().Message(), "not a sandbox build");
  // The language and crash bindings answer before start-up; gated ones refuse.
  EXPECT_EQ(*b.Invoke("GetLanguage", "[]"), "\"\"");
  EXPECT_EQ(b.Invoke("ListQueue", "[]").error().Message(), "app is still starting");
  for (const char* name : {"GetDashboard", "ListJobs", "SkipJob", "OpenPath", "GetAccount", "SignIn",
                           "GetCrashState", "ReportFrontendError", "SetMailPreferences"}) {
    // Has asks only whether a name is registered, so nothing such as SignIn is run here.
    EXPECT_TRUE(b.Has(name)) << name;
  }
}

}  // namespace
}  // namespace kestrova::app
