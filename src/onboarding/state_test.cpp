/*
 * Checks the state record, step position, catch-up notice, account layer and profile saving
 * through a Service built by a Fixture. Tests put raw values or source layers into the fixture's
 * store, call the service, and compare the state it derives with what was stored. The table-driven
 * tests build a new Fixture for each case, so no stored key carries over from one row to the next.
 * Counters on the fixture show how often the service called its callbacks.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "onboarding/test_support.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

// Uses EXPECT because gtest's ASSERT macros need a void function. On failure it returns a default
// state, so the caller goes on without dereferencing an error.
OnboardingState MustState(Service& s) {
  auto st = s.GetState();
  EXPECT_TRUE(st.has_value()) << (st ? "" : st.error().Message());
  return st ? *st : OnboardingState{};
}

TEST(State, NothingStored) {
  Fixture f;
  OnboardingState s = MustState(*f.svc);
  EXPECT_EQ(s.Step, "linkedin");
  EXPECT_EQ(s.FurthestStep, "linkedin");
  EXPECT_FALSE(s.Completed);
  auto json = base::json::Marshal(s);
  ASSERT_TRUE(json.has_value());
  // Pins the JSON form of empty values: an empty list is [], a missing notice is null and an empty
  // map is {}.
  EXPECT_NE(json->find(R"("dismissedGaps":[],"catchUp":null,"prefilled":{})"), std::string::npos)
      << *json;
  // Position 0 means "profile" is the first key of the object.
  EXPECT_EQ(json->find(R"({"profile":)"), 0u);
}

TEST(State, ReadingRules) {
  // Values are written straight to the store, past SetStep's check, so old and unknown names can
  // be tried. The "TRUE" and "yes" rows show that only the exact text "true" counts as completed.
  struct Case {
    std::string step, furthest, completed, want_step, want_furthest;
  } cases[] = {
      {"account", "about", "", "automation", "automation"},
      {"review", "resume", "", "review", "review"},
      {"done", "", "", "automation", "automation"},
      {"about", "answers", "true", "done", "done"},
      {"about", "answers", "TRUE", "about", "answers"},
      {"about", "answers", "yes", "about", "answers"},
      {"nonsense", "bogus", "", "linkedin", "linkedin"},
      {"resume", "account", "", "resume", "automation"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Set(kStepKey, c.step);
    f.Set(kFurthestStepKey, c.furthest);
    f.Set(kCompletedKey, c.completed);
    OnboardingState s = MustState(*f.svc);
    EXPECT_EQ(s.Step, c.want_step) << c.step << "/" << c.furthest << "/" << c.completed;
    EXPECT_EQ(s.FurthestStep, c.want_furthest) << c.step << "/" << c.furthest;
  }
}

TEST(State, SetStepAndLifecycle) {
  Fixture f;
  ASSERT_TRUE(f.svc->SetStep("automation").has_value());
  // "answers" ranks before "automation", so this is a step back: the position follows it and the
  // furthest mark does not.
  ASSERT_TRUE(f.svc->SetStep("answers").has_value());
  OnboardingState s = MustState(*f.svc);
  EXPECT_EQ(s.Step, "answers");
  EXPECT_EQ(s.FurthestStep, "automation");

  auto bad = f.svc->SetStep("nowhere");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unknown onboarding step \"nowhere\"");
  // A rejected name must leave the stored step untouched.
  EXPECT_EQ(f.Get(kStepKey), "answers");

  ASSERT_TRUE(f.svc->CompleteOnboarding().has_value());
  EXPECT_EQ(f.picks.load(), 1);
  EXPECT_EQ(f.kicks.load(), 1);
  s = MustState(*f.svc);
  EXPECT_TRUE(s.Completed);
  EXPECT_EQ(s.Step, "done");
  EXPECT_EQ(s.FurthestStep, "done");

  // Reopening clears only the flag. The stored step is still "done", which reads as "automation"
  // while the flag is off.
  ASSERT_TRUE(f.svc->ReopenOnboarding().has_value());
  s = MustState(*f.svc);
  EXPECT_FALSE(s.Completed);
  EXPECT_EQ(s.Step, "automation");
  EXPECT_EQ(s.FurthestStep, "done");
}

TEST(State, SkipFlags) {
  Fixture f;
  auto bad = f.svc->SkipSource("github");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unknown source \"github\"");
  ASSERT_TRUE(f.svc->SkipSource("linkedin").has_value());
  ASSERT_TRUE(f.svc->SkipSource("resume").has_value());
  OnboardingState s = MustState(*f.svc);
  EXPECT_TRUE(s.SkippedLinkedIn);
  EXPECT_TRUE(s.SkippedResume);

  // Once a LinkedIn layer exists, its skip no longer shows, while the resume skip is unaffected.
  profile::Profile li;
  li.Basics.Name = "Ana Lima";
  ASSERT_TRUE(store::SaveSource(*f.db, "linkedin", li).has_value());
  s = MustState(*f.svc);
  EXPECT_TRUE(s.HasLinkedIn);
  EXPECT_FALSE(s.SkippedLinkedIn);
  EXPECT_TRUE(s.SkippedResume);
  EXPECT_EQ(s.Profile.Basics.Name, "Ana Lima");
  // The full map is compared, so an entry for a field that no layer filled would fail here too.
  EXPECT_EQ(s.Prefilled, (std::map<std::string, std::string>{{"basics.name", "linkedin"}}));
}

TEST(State, CatchUpNotice) {
  // In want, the first value is LinkedIn and the second is Resume. The first two rows differ only
  // in "pending", which is what lets a missing resume raise the notice on its own.
  struct Case {
    const char* name;
    std::string catchup_state;
    bool skipped_linkedin, linkedin_here, has_resume;
    std::optional<CatchUp> want;
  } cases[] = {
      {"linkedin here, no pending", "", false, true, false, std::nullopt},
      {"linkedin here, pending", "pending", false, true, false, CatchUp{false, true}},
      {"skipped, not here", "", true, false, false, std::nullopt},
      {"not here", "", false, false, true, CatchUp{true, false}},
      {"dismissed", "dismissed", false, false, false, std::nullopt},
      {"pending with resume", "pending", false, true, true, std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.linkedin_here = c.linkedin_here;
    f.Set(kCompletedKey, "true");
    f.Set(kCatchUpKey, c.catchup_state);
    if (c.skipped_linkedin) {
      ASSERT_TRUE(f.svc->SkipSource("linkedin").has_value());
    }
    if (c.has_resume) {
      // The resume needs only one skill; the notice looks at whether the layer exists, not at what
      // it holds.
      profile::Profile r;
      r.Skills = {"Go"};
      ASSERT_TRUE(store::SaveSource(*f.db, "resume", r).has_value());
    }
    OnboardingState s = MustState(*f.svc);
    // Must be an ASSERT, since the lines below dereference both optionals.
    ASSERT_EQ(s.CatchUp.has_value(), c.want.has_value()) << c.name;
    if (c.want) {
      EXPECT_EQ(s.CatchUp->LinkedIn, c.want->LinkedIn) << c.name;
      EXPECT_EQ(s.CatchUp->Resume, c.want->Resume) << c.name;
    }
  }
  Fixture f;
  f.Set(kCompletedKey, "true");
  ASSERT_TRUE(f.svc->DismissCatchUp().has_value());
  EXPECT_FALSE(MustState(*f.svc).CatchUp.has_value());
}

TEST(State, AccountLayer) {
  Fixture f(true);
  f.saved = auth::Saved{.RefreshToken = "r", .Email = " ana@example.com ", .Name = "ANA"};
  // A fixed key: no account layer even with a saved sign-in.
  EXPECT_FALSE(f.svc->accountLayer().has_value());

  // The same saved sign-in now yields a layer, so the session kind alone made the difference.
  f.UseAccountSession();
  auto layer = f.svc->accountLayer();
  ASSERT_TRUE(layer.has_value());
  // "ANA" equals the part before the "@" when case is ignored, so it is dropped; the email comes
  // back trimmed.
  EXPECT_EQ(layer->Basics.Name, "");
  EXPECT_EQ(layer->Basics.Email, "ana@example.com");

  // A whole address used as the name is cleared by the "@" check.
  f.saved->Name = "ana@example.com";
  layer = f.svc->accountLayer();
  ASSERT_TRUE(layer.has_value());
  EXPECT_EQ(layer->Basics.Name, "");

  f.saved->Name = "Ana Lima";
  OnboardingState s = MustState(*f.svc);
  EXPECT_EQ(s.Profile.Basics.Name, "Ana Lima");
  EXPECT_EQ(s.Prefilled.at("basics.email"), "account");
  // The account layer is never stored.
  auto layers = store::Sources(*f.db);
  // Read directly from the store, after GetState has already merged the account layer.
  ASSERT_TRUE(layers.has_value());
  EXPECT_TRUE(layers->empty());

  // With neither name nor email there is nothing to offer, so no layer is made.
  f.saved = auth::Saved{.RefreshToken = "r"};
  EXPECT_FALSE(f.svc->accountLayer().has_value());
}

TEST(State, SaveProfileKeepsRemovedItemsAway) {
  Fixture f;
  profile::Profile r;
  r.Skills = {"Go", "Rust"};
  ASSERT_TRUE(store::SaveSource(*f.db, "resume", r).has_value());
  // Starts from the merged profile, as an editor would, so leaving out "Rust" below is a removal
  // and not just a missing entry.
  profile::Profile edited = MustState(*f.svc).Profile;
  // Zero stands for an unset version; the save must turn it into 1, which the raw user layer
  // confirms at the end.
  edited.Version = 0;
  edited.Skills = {"Go"};
  edited.Preferences.ExcludedCompanies = {"Acme"};
  auto s = f.svc->SaveProfile(edited);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  // The resume layer still holds "Rust"; only the seen record keeps it out of the merge.
  EXPECT_EQ(s->Profile.Skills, (std::vector<std::string>{"Go"}));
  EXPECT_EQ(f.Get(kExclusionsPrefilledKey), "true");
  EXPECT_NE(f.Get("profile.seen").find("skill:rust"), std::string::npos);
  EXPECT_EQ(f.kicks.load(), 1);
  EXPECT_EQ(f.refilters.load(), 1);
  auto user = store::SourceRead(*f.db, "user");
  ASSERT_TRUE(user.has_value());
  EXPECT_EQ(user->Profile.Version, 1);
}

TEST(State, UnreadableSeenFails) {
  Fixture f;
  f.Set("profile.seen", "{broken");
  auto s = f.svc->GetState();
  ASSERT_FALSE(s.has_value());
  // rfind with position 0 tests for a prefix, so the parser's own wording after it is free to
  // change.
  EXPECT_EQ(s.error().Message().rfind("app_state profile.seen: ", 0), 0u) << s.error().Message();
}

}  // namespace
}  // namespace kestrova::onboarding
