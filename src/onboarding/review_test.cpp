/*
 * Drives the profile review, role and board lookups, profile suggestions and the prefilled company
 * exclusions through a service wired to a scripted backend. Each test prepares stored layers, keys
 * or replies, calls the service, then checks the answer together with what was stored, sent or
 * emitted. The concurrency test holds back one backend reply to fix the order in which two runs
 * finish.
 */
#include <gtest/gtest.h>
#include <future>
#include <thread>

#include "auth/session.h"
#include "onboarding/test_support.h"
#include "profile/profile.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

TEST(Review, GapsMinusDismissed) {
  Fixture f(true);
  // Built from other spelling than the reply uses: "Too short" here, "too   SHORT" there. Both
  // must give one ID, so that a reworded case or spacing does not bring a dismissed gap back.
  std::string hidden_id = profile::GapID("basics.summary", "Too short");
  f.backend->server->Reply(
      "POST", "/v1/tasks/review_profile",
      testserver::Reply::JSON(200, R"({"gaps":[{"field":"basics.summary","issue":"too   SHORT"},)"
                                   R"({"id":"g2","field":"skills","issue":"few"}]})"));
  auto gaps = f.svc->ReviewProfile();
  ASSERT_TRUE(gaps.has_value()) << gaps.error().Message();
  ASSERT_EQ(gaps->size(), 2u);
  EXPECT_EQ((*gaps)[0].ID, hidden_id);

  auto empty = f.svc->DismissGap("  ");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "gap id is empty");
  ASSERT_TRUE(f.svc->DismissGap(hidden_id).has_value());
  // The same ID with a leading blank: after trimming it is a duplicate, and the stored list must
  // still hold one entry.
  ASSERT_TRUE(f.svc->DismissGap(" " + hidden_id).has_value());
  EXPECT_EQ(f.Get(kDismissedGapsKey), "[\"" + hidden_id + "\"]");
  gaps = f.svc->ReviewProfile();
  ASSERT_TRUE(gaps.has_value());
  ASSERT_EQ(gaps->size(), 1u);
  EXPECT_EQ((*gaps)[0].ID, "g2");

  ASSERT_TRUE(f.svc->DismissGap("g2").has_value());
  gaps = f.svc->ReviewProfile();
  ASSERT_TRUE(gaps.has_value());
  EXPECT_TRUE(gaps->empty());
  auto state = f.svc->GetState();
  ASSERT_TRUE(state.has_value());
  // GetState reports the dismissed IDs themselves, two by now, although the review has no gaps
  // left to show.
  EXPECT_EQ(state->DismissedGaps.size(), 2u);

  f.backend->server->Reply("POST", "/v1/tasks/review_profile",
                           testserver::Reply::JSON(500, R"({"error":"down"})"));
  gaps = f.svc->ReviewProfile();
  ASSERT_FALSE(gaps.has_value());
  // rfind with position 0 can only match at the start, so this tests for the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(gaps.error().Message().rfind("review profile: ", 0), 0u);
}

TEST(Review, SignedOutSendsNothing) {
  Fixture f(true);
  f.client = nullptr;
  // The service received its client through Deps when it was built, so clearing the fixture's
  // pointer takes effect only with a new service.
  f.Restart();
  auto boards = f.svc->SearchBoards("acme");
  ASSERT_TRUE(boards.has_value());
  EXPECT_TRUE(boards->empty());
  // The hooks refuse with an error, while the calls made for the user interface answer with empty
  // lists.
  auto hook = f.svc->classifyTitles(base::Background(), {"Engineer"});
  ASSERT_FALSE(hook.has_value());
  EXPECT_EQ(hook.error().Message(), "not signed in: sign in from Settings → Account");
  auto picks = f.svc->boardPicks(base::Background(), {});
  ASSERT_FALSE(picks.has_value());
  EXPECT_TRUE(base::Is(picks.error(), auth::errNotSignedIn));
  profile::Profile p;
  p.Basics.Headline = "Senior Software Engineer";
  EXPECT_TRUE(f.svc->SuggestRoles(p).empty());
  EXPECT_TRUE(f.svc->SuggestTerms("skill", "go").empty());
  // The real point of the test: none of the calls above reached the backend.
  EXPECT_TRUE(f.backend->server->Log().empty());
}

TEST(Review, RolesAndBoardsFromTheBackend) {
  Fixture f(true);
  f.backend->server->Handle("POST", "/v1/titles/classify", [](const testserver::Request& r) {
    // One class per title asked.
    std::string classes;
    size_t n = 0;
    // Counts the strings in the request's list. Starting at the first quote after "[", each step
    // skips to the closing quote and on to the next opening one, and stops at "]" or the end. For
    // ["A","B"] it visits the quotes before A and B, so n is 2.
    for (size_t at = r.body.find("\"", r.body.find('[')); at != std::string::npos && at < r.body.find(']');
         at = r.body.find("\"", r.body.find("\"", at + 1) + 1)) {
      ++n;
    }
    for (size_t i = 0; i < n; ++i) classes += std::string(i ? "," : "") + R"({"families":["engineering"],"software":true})";
    return testserver::Reply::JSON(200, R"({"classes":[)" + classes + R"(],"version":"1"})");
  });
  profile::Profile p;
  p.Basics.Headline = "Senior Software Engineer | Go";
  std::vector<std::string> roles = f.svc->SuggestRoles(p);
  // Only the part of the headline before "|" is a role; "Go" must not come back as one.
  EXPECT_EQ(roles, (std::vector<std::string>{"Senior Software Engineer"}));
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/titles/classify"), 1);

  profile::Profile none;
  EXPECT_TRUE(f.svc->SuggestRoles(none).empty());
  // The count is still 1: a profile with no titles is answered without a request.
  EXPECT_EQ(f.backend->server->Count("POST", "/v1/titles/classify"), 1);

  f.backend->server->Reply("GET", "/v1/boards/search", testserver::Reply::JSON(500, "{}"));
  auto boards = f.svc->SearchBoards("acme");
  ASSERT_FALSE(boards.has_value());
  EXPECT_EQ(boards.error().Message(),
            "couldn't search the companies right now; try again in a moment");
  // A null list in a successful reply reads as no companies, not as a failure.
  f.backend->server->Reply("GET", "/v1/boards/search", testserver::Reply::JSON(200, R"({"boards":null})"));
  boards = f.svc->SearchBoards("acme");
  ASSERT_TRUE(boards.has_value()) << boards.error().Message();
  EXPECT_TRUE(boards->empty());
}

TEST(Suggestions, OpenSuggestionsFollowTheProfile) {
  Fixture f(true);
  profile::Profile user;
  user.Basics.Name = "Ana";
  user.Skills = {"Go"};
  ASSERT_TRUE(store::SaveSource(*f.db, "user", user).has_value());
  // Against the stored skill "Go", the first entry keeps only "SQL" and the second has nothing
  // left, since case and outer blanks are ignored. The blank headline and the phone entry must not
  // show either, which leaves skills, summary and seniority.
  std::vector<ProfileSuggestion> stored = {
      {suggestionID("skills", "", {" go ", "SQL"}), "skills", "", {" go ", "SQL"}, "resume"},
      {suggestionID("skills", "", {"GO"}), "skills", "", {"GO"}, "resume"},
      {suggestionID("basics.summary", "Builds payments", {}), "basics.summary", "Builds payments", {}, ""},
      {suggestionID("basics.headline", " ", {}), "basics.headline", " ", {}, ""},
      {suggestionID("preferences.seniority", "", {"senior"}), "preferences.seniority", "", {"senior"}, ""},
      {"other:1", "basics.phone", "1", {}, ""},
  };
  ASSERT_TRUE(f.db->SetJSON(kSuggestionsKey, stored).has_value());
  // Two candidate addresses raise an extra e-mail proposal, built on reading rather than taken
  // from the stored list; it comes last.
  ASSERT_TRUE(f.db->SetJSON(kEmailCandidatesKey, std::vector<std::string>{"a@x.example", "b@x.example"}).has_value());

  auto open = f.svc->GetProfileSuggestions();
  ASSERT_TRUE(open.has_value()) << open.error().Message();
  std::vector<std::string> fields;
  for (const ProfileSuggestion& s : *open) fields.push_back(s.Field);
  EXPECT_EQ(fields, (std::vector<std::string>{"skills", "basics.summary", "preferences.seniority",
                                              "basics.email"}));
  EXPECT_EQ((*open)[0].Values, (std::vector<std::string>{"SQL"}));
  EXPECT_EQ((*open)[3].ID.rfind("basics.email:", 0), 0u);

  auto empty = f.svc->ResolveProfileSuggestion(" ");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().Message(), "suggestion id is empty");
  // From here each proposal closes in its own way: the summary by being resolved, the seniority
  // because the profile now has that value, and the e-mail because one candidate is no longer a
  // choice. Only the skills entry stays open.
  ASSERT_TRUE(f.svc->ResolveProfileSuggestion(stored[2].ID).has_value());
  user.Preferences.Seniority = {"senior"};
  ASSERT_TRUE(store::SaveSource(*f.db, "user", user).has_value());
  ASSERT_TRUE(f.db->SetJSON(kEmailCandidatesKey, std::vector<std::string>{"a@x.example"}).has_value());
  open = f.svc->GetProfileSuggestions();
  ASSERT_TRUE(open.has_value());
  ASSERT_EQ(open->size(), 1u);
  EXPECT_EQ((*open)[0].Field, "skills");
}

TEST(Suggestions, OnlyTheNewestRunIsStored) {
  Fixture f(true);
  profile::Profile r;
  // With headline, summary and seniority filled in, skills is the only field left to ask for,
  // which the handler checks in the request body.
  r.Basics.Headline = "Engineer";
  r.Basics.Summary = "Payments";
  r.Preferences.Seniority = {"senior"};
  r.Skills = {"Go"};
  ASSERT_TRUE(store::SaveSource(*f.db, "user", r).has_value());
  // Atomic because the two requests overlap and may be handled on different threads.
  std::atomic<int> calls{0};
  std::promise<void> first_arrived;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  f.backend->server->Handle("POST", "/v1/tasks/suggest_profile_fields", [&](const testserver::Request& req) {
    EXPECT_NE(req.body.find(R"("fields":["skills"])"), std::string::npos) << req.body;
    // The first request is held until released and then answers "Old"; the second answers at once
    // with "Rust". The phone value was not asked for and must be dropped, hence the count of 1 in
    // the event.
    if (++calls == 1) {
      first_arrived.set_value();
      released.wait();
      return testserver::Reply::JSON(200, R"({"suggestions":[{"field":"skills","values":["Old"]}]})");
    }
    return testserver::Reply::JSON(200, R"({"suggestions":[{"field":"skills","values":["Rust"]},{"field":"basics.phone","value":"1"}]})");
  });
  f.svc->suggestInBackground();
  // The second run may start only once the first request has arrived; otherwise it would be open
  // which of them gets the "Old" reply.
  first_arrived.get_future().wait();
  f.svc->suggestInBackground();
  // Waits at most 200 times 10 ms, about 2 seconds. The first run is still blocked, so an event
  // seen here can only come from the second.
  for (int i = 0; i < 200 && f.Events("profile:suggestions").empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Released only now, so the older answer arrives after the newer one and would overwrite it if
  // its generation were not checked. It runs even when the wait above timed out, or the restart
  // would hang.
  release.set_value();
  // The handler refers to locals declared after f, which are destroyed before it, so both runs
  // must be over before the test returns.
  f.Restart();  // waits for both runs
  EXPECT_EQ(f.Events("profile:suggestions"), (std::vector<std::string>{R"({"count":1})"}));
  EXPECT_NE(f.Get(kSuggestionsKey).find("Rust"), std::string::npos);
  EXPECT_EQ(f.Get(kSuggestionsKey).find("Old"), std::string::npos);
}

TEST(Suggestions, PrefillExclusions) {
  Fixture f;
  profile::Profile user;
  user.Experience = {{.Company = "Acme", .Title = "Engineer", .Current = true},
                     {.Company = "Old Co", .Title = "Engineer"}};
  ASSERT_TRUE(store::SaveSource(*f.db, "user", user).has_value());
  auto s = f.svc->PrefillExclusions();
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  // Only the current employer is excluded; "Old Co" has no Current flag and stays out.
  EXPECT_EQ(s->Profile.Preferences.ExcludedCompanies, (std::vector<std::string>{"Acme"}));
  EXPECT_EQ(f.Get(kExclusionsPrefilledKey), "true");
  EXPECT_EQ(f.refilters.load(), 1);

  Fixture g;
  profile::Profile none;
  none.Basics.Name = "Ana";
  ASSERT_TRUE(store::SaveSource(*g.db, "user", none).has_value());
  ASSERT_TRUE(g.svc->PrefillExclusions().has_value());
  // With no employer to exclude, the mark stays unset.
  EXPECT_EQ(g.Get(kExclusionsPrefilledKey), "");

  Fixture h;
  profile::Profile excluding;
  excluding.Preferences.ExcludedCompanies = {"Globex"};
  excluding.Experience = {{.Company = "Acme", .Current = true}};
  ASSERT_TRUE(store::SaveSource(*h.db, "user", excluding).has_value());
  s = h.svc->PrefillExclusions();
  ASSERT_TRUE(s.has_value());
  // Exclusions the user already has are left alone: Acme is not added although it is current, yet
  // the prefill still counts as done.
  EXPECT_EQ(s->Profile.Preferences.ExcludedCompanies, (std::vector<std::string>{"Globex"}));
  EXPECT_EQ(h.Get(kExclusionsPrefilledKey), "true");
}

}  // namespace
}  // namespace kestrova::onboarding
