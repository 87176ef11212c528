// The user's layer, the seen record and the import bookkeeping are written
// together or not at all: each writer is stopped by the database half way
// (a trigger refusing one key) and must leave everything as it was.
#include <gtest/gtest.h>

#include "base/files.h"
#include "base/format.h"
#include "base/json.h"
#include "onboarding/test_support.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

// Makes every write or removal of the key fail inside its transaction,
// after the profile layers of the same transaction were written.
void RefuseKey(store::Store& db, std::string_view key) {
  // A DELETE trigger can read only the OLD row, while NEW exists for inserts and updates. All
  // three events are covered because a writer may insert, overwrite or remove a key.
  for (auto [when, row] : {std::pair{"INSERT", "NEW"}, std::pair{"UPDATE", "NEW"},
                           std::pair{"DELETE", "OLD"}}) {
    // The trigger name holds only the event, so AllowKeys must drop these before another key can
    // be refused. ABORT undoes just the failing statement and keeps the transaction's earlier
    // writes, so the layers go back only if the writer itself rolls back.
    std::string sql = base::Sprintf(
        "CREATE TRIGGER refuse_%s BEFORE %s ON app_state WHEN %s.key = '%s' "
        "BEGIN SELECT RAISE(ABORT, 'forced failure'); END",
        when, when, row, key);
    ASSERT_TRUE(db.Exec(sql, {})) << sql;
  }
}

// Collects the trigger names first and drops them after the query has ended, so the schema does
// not change while it is being read.
void AllowKeys(store::Store& db) {
  base::Result<std::vector<std::string>> names = [&]() -> base::Result<std::vector<std::string>> {
    std::vector<std::string> out;
    TRY(db.Query("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'refuse_%'",
                 {}, [&](const store::Row& r) {
                   out.push_back(r.Text(0));
                   return base::Ok();
                 }));
    return out;
  }();
  ASSERT_TRUE(names);
  for (const std::string& n : *names) ASSERT_TRUE(db.Exec("DROP TRIGGER " + n, {}));
}

// Everything the writers below may touch, as text.
std::string Take(Fixture& f) {
  auto layers = store::Sources(*f.db);
  EXPECT_TRUE(layers.has_value());
  std::map<std::string, std::string> state;
  // The ordered map gives the keys a fixed order, so equal state yields equal text.
  for (std::string_view key : {std::string_view(profile::kSeenStateKey), kExclusionsPrefilledKey,
                               kResumeRejectedKey, kResumeUndoKey}) {
    state[std::string(key)] = f.Get(key);
  }
  base::Result<std::string> layers_text =
      layers ? base::json::Marshal(*layers) : base::Result<std::string>("?");
  base::Result<std::string> state_text = base::json::Marshal(state);
  return (layers_text ? *layers_text : "?") + " " + (state_text ? *state_text : "?");
}

profile::Profile ResumeLayer() {
  profile::Profile r;
  r.Basics.Name = "Ana Souza";
  r.Skills = {"Go", "Rust"};
  r.Experience = {{.Company = "Pagamentos SA", .Title = "Staff Engineer", .Current = true}};
  return r;
}

TEST(LayerWrites, ProfileSaveAndPrefillAreAllOrNothing) {
  Fixture f;
  ASSERT_TRUE(store::SaveSource(*f.db, "resume", ResumeLayer()));
  std::string before = Take(f);
  profile::Profile edited = f.svc->GetState()->Profile;
  edited.Skills = {"Go"};
  edited.Preferences.ExcludedCompanies = {"Acme"};

  // Both calls must fail for either key, so each has to write the seen record as well as the
  // prefilled flag. A writer that skipped one would succeed while that key is refused.
  for (std::string_view key : {std::string_view(profile::kSeenStateKey), kExclusionsPrefilledKey}) {
    RefuseKey(*f.db, key);
    EXPECT_FALSE(f.svc->SaveProfile(edited)) << key;
    EXPECT_FALSE(f.svc->PrefillExclusions()) << key;
    EXPECT_EQ(Take(f), before) << key;
    AllowKeys(*f.db);
  }
  // Rust, removed by the user, does not come back from the résumé layer.
  auto saved = f.svc->SaveProfile(edited);
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_EQ(saved->Profile.Skills, (std::vector<std::string>{"Go"}));
  EXPECT_EQ(f.Get(kExclusionsPrefilledKey), "true");
}

TEST(LayerWrites, ReviewedImportAndItsUndoAreAllOrNothing) {
  Fixture f(true);
  f.backend->server->Reply(
      "POST", "/v1/tasks/extract_profile",
      testserver::Reply::JSON(200, R"({"profile":{"basics":{"name":"Ana Souza"},"skills":["Go","SQL"]}})"));
  base::TempDir dir = store::testing::MustTempDir();
  std::string path = dir.Join("cv.txt");
  ASSERT_TRUE(base::WriteFileAtomic(path, "Ana Souza. Go and SQL, ten years of both."));
  profile::Profile own;
  own.Basics.Name = "Ana";
  // The user layer exists before the import and the résumé layer does not, so the last comparison
  // covers both kinds of undo: putting a layer back and taking one away.
  ASSERT_TRUE(store::SaveSource(*f.db, "user", own));
  std::string before = Take(f);

  auto review = f.svc->PreviewResumeImport(path);
  ASSERT_TRUE(review) << review.error().Message();
  ASSERT_GE(review->Changes.size(), 2u);
  std::vector<profile::Decision> decisions;
  for (const profile::Change& c : review->Changes) {
    // The list is still empty when the first decision is built, so the first change is rejected
    // and the rest accepted: three changes give reject, accept, accept. The rejection gives the
    // rejected list something to store.
    decisions.push_back({.ID = c.ID, .Action = decisions.empty() ? "reject" : "accept"});
  }
  // The prefilled flag is left out, since the import sets it only for a profile with excluded
  // companies, and this one has none.
  for (std::string_view key : {std::string_view(profile::kSeenStateKey), kResumeRejectedKey,
                               kResumeUndoKey}) {
    RefuseKey(*f.db, key);
    EXPECT_FALSE(f.svc->ApplyResumeImport(review->Token, decisions)) << key;
    EXPECT_EQ(Take(f), before) << key;
    AllowKeys(*f.db);
  }
  // The review is still open after the failed attempts.
  auto applied = f.svc->ApplyResumeImport(review->Token, decisions);
  ASSERT_TRUE(applied) << applied.error().Message();
  EXPECT_EQ(applied->Outcome, "applied");
  std::string after = Take(f);
  // Without this check, an import that wrote nothing would pass the undo checks below.
  ASSERT_NE(after, before);

  for (std::string_view key : {std::string_view(profile::kSeenStateKey), kResumeRejectedKey,
                               kResumeUndoKey}) {
    RefuseKey(*f.db, key);
    EXPECT_FALSE(f.svc->UndoResumeImport()) << key;
    EXPECT_EQ(Take(f), after) << key;
    AllowKeys(*f.db);
  }
  auto undone = f.svc->UndoResumeImport();
  ASSERT_TRUE(undone) << undone.error().Message();
  EXPECT_EQ(Take(f), before);
}

}  // namespace
}  // namespace kestrova::onboarding
