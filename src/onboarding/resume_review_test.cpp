/*
 * Runs the reviewed résumé import against a scripted backend and a temporary text file. A preview
 * compares the extracted profile with the stored user layer, an apply takes the preview's token
 * with decisions on its changes, and an undo puts the earlier state back. The fixture first stores
 * a user named only "Ana", so the extracted "Ana Souza" gives a preview something to propose.
 * Besides the returned records, the tests watch what this path leaves behind: pending file copies,
 * status events and stored keys.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
#include "onboarding/test_support.h"
#include "platform/zip/zip.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {
namespace {

using testing::Fixture;

constexpr const char* kReviewExtracted = R"({"profile":{"basics":{"name":"Ana Souza","headline":"Staff Engineer"},)"
                                   R"("skills":["Go","SQL"]}})";

struct ReviewTest : ::testing::Test {
  Fixture f{true};
  base::TempDir dir = store::testing::MustTempDir();
  std::string path;

  // The reply stays in place for the whole test, so a test that previews twice gets the same
  // extracted profile both times.
  void SetUp() override {
    f.backend->server->Reply("POST", "/v1/tasks/extract_profile",
                             testserver::Reply::JSON(200, kReviewExtracted));
    path = dir.Join("Ana CV.txt");
    ASSERT_TRUE(base::WriteFileAtomic(path, "Ana Souza, Staff Engineer. Go and SQL.").has_value());
    profile::Profile user;
    user.Basics.Name = "Ana";
    ASSERT_TRUE(store::SaveSource(*f.db, "user", user).has_value());
  }

  // EXPECT_TRUE is needed because ASSERT_TRUE returns without a value and would not compile here.
  // A failed preview therefore yields an empty review, and callers must check Changes before they
  // index it.
  ResumeReview Preview() {
    auto r = f.svc->PreviewResumeImport(path);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return r ? *r : ResumeReview{};
  }
  std::vector<std::string> PendingCopies() {
    std::vector<std::string> out;
    std::string files = f.db->Dir() + "/files";
    // directory_iterator throws on a missing folder, so a folder not created yet counts as no
    // copies.
    if (!std::filesystem::exists(files)) return out;
    for (const auto& e : std::filesystem::directory_iterator(files)) {
      std::string name = e.path().filename().string();
      if (name.starts_with(".pending-resume-")) out.push_back(name);
    }
    return out;
  }
  std::vector<profile::Decision> All(const ResumeReview& r, std::string_view action) {
    std::vector<profile::Decision> out;
    for (const profile::Change& c : r.Changes) out.push_back({c.ID, std::string(action)});
    return out;
  }
};

TEST_F(ReviewTest, AcceptApplyAndUndo) {
  ResumeReview r = Preview();
  EXPECT_EQ(r.Outcome, "review");
  EXPECT_EQ(r.Token.size(), 32u);
  EXPECT_EQ(r.File, "Ana CV.txt");
  ASSERT_FALSE(r.Changes.empty());
  ASSERT_EQ(PendingCopies().size(), 1u);
  EXPECT_TRUE(PendingCopies()[0].ends_with(".txt"));
  EXPECT_EQ(f.Events("resume:status").back(), "\"done\"");

  // A refused decision word leaves the review open: the same token is applied successfully just
  // below.
  auto bad = f.svc->ApplyResumeImport(r.Token, {{r.Changes[0].ID, "maybe"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unknown decision \"maybe\"");

  auto applied = f.svc->ApplyResumeImport(r.Token, All(r, "accept"));
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  EXPECT_EQ(applied->Outcome, "applied");
  EXPECT_EQ(applied->Applied, static_cast<int64_t>(r.Changes.size()));
  EXPECT_EQ(applied->State.Profile.Basics.Name, "Ana Souza");
  // Applying ends the pending state: the hidden copy is gone and exactly one file is listed for
  // the résumé.
  EXPECT_TRUE(PendingCopies().empty());
  auto files = store::Files(*f.db, "resume");
  ASSERT_TRUE(files.has_value());
  EXPECT_EQ(files->size(), 1u);
  EXPECT_NE(f.Get(kResumeUndoKey), "");

  auto undone = f.svc->UndoResumeImport();
  ASSERT_TRUE(undone.has_value()) << undone.error().Message();
  EXPECT_EQ(undone->Profile.Basics.Name, "Ana");
  EXPECT_FALSE(undone->HasResume);
  EXPECT_EQ(f.Get(kResumeUndoKey), "");
  EXPECT_EQ(f.Get("profile.seen"), "");
  // The first undo emptied its own record, so it cannot run twice.
  auto again = f.svc->UndoResumeImport();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Message(), "there is no resume import to undo");
}

TEST_F(ReviewTest, RejectedChangesStayHiddenAndEditsStopTheUndo) {
  ResumeReview r = Preview();
  ASSERT_FALSE(r.Changes.empty());
  auto applied = f.svc->ApplyResumeImport(r.Token, All(r, "reject"));
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  EXPECT_EQ(applied->Applied, 0);
  EXPECT_EQ(applied->State.Profile.Basics.Name, "Ana");

  // The expected length is that of a JSON list: 2 for the brackets and 19 per rejected change (a
  // 16-character ID, two quotes and a comma), less 1 because the last entry has no comma. Two
  // changes give 2 + 38 - 1 = 39.
  EXPECT_EQ(f.Get(kResumeRejectedKey).size(), 2 + r.Changes.size() * 19 - 1);
  ResumeReview next = Preview();
  EXPECT_TRUE(next.Changes.empty());
  // Even a preview without changes must be closed; afterwards no copy may remain.
  f.svc->CancelResumeImport(next.Token);
  EXPECT_TRUE(PendingCopies().empty());

  // Any undo now would overwrite this newer phone number, so the edit made after the import has to
  // block it.
  profile::Profile edited = applied->State.Profile;
  edited.Basics.Phone = "+55 11 5555-0000";
  ASSERT_TRUE(f.svc->SaveProfile(edited).has_value());
  auto undo = f.svc->UndoResumeImport();
  ASSERT_FALSE(undo.has_value());
  EXPECT_EQ(undo.error().Message(),
            "your profile changed after the resume import, so it can no longer be undone");
}

TEST_F(ReviewTest, ReplacedOrChangedReviews) {
  ResumeReview first = Preview();
  // Only one review is pending at a time: the second preview takes the place of the first along
  // with its copy, so the count stays at 1 and the first token is dead.
  ResumeReview second = Preview();
  ASSERT_NE(first.Token, second.Token);
  EXPECT_EQ(PendingCopies().size(), 1u);
  auto stale = f.svc->ApplyResumeImport(first.Token, {});
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().Message(),
            "this resume comparison is no longer open; upload the resume again");

  // The profile changes between preview and apply: a fresh comparison.
  profile::Profile user;
  // The stored name now equals the extracted one, so the name is no longer a difference and the
  // fresh comparison must come out shorter.
  user.Basics.Name = "Ana Souza";
  ASSERT_TRUE(store::SaveSource(*f.db, "user", user).has_value());
  auto changed = f.svc->ApplyResumeImport(second.Token, All(second, "accept"));
  ASSERT_TRUE(changed.has_value()) << changed.error().Message();
  EXPECT_EQ(changed->Outcome, "changed");
  ASSERT_TRUE(changed->Review.has_value());
  EXPECT_EQ(changed->Review->Token, second.Token);
  EXPECT_LT(changed->Review->Changes.size(), second.Changes.size());

  // The token survives a "changed" answer and works for the fresh review. Without decisions
  // nothing is applied to the profile, yet the résumé itself is stored and HasResume turns true.
  auto applied = f.svc->ApplyResumeImport(second.Token, {});
  ASSERT_TRUE(applied.has_value()) << applied.error().Message();
  EXPECT_EQ(applied->Outcome, "applied");
  EXPECT_EQ(applied->Applied, 0);
  EXPECT_TRUE(applied->State.HasResume);
}

TEST_F(ReviewTest, ClosedDialogAndUnreadableFile) {
  // An empty path stands for a closed file dialog: it is a normal outcome, not an error, and sends
  // no status event.
  auto cancelled = f.svc->PreviewResumeImport("");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->Outcome, "cancelled");
  EXPECT_TRUE(f.Events("resume:status").empty());
  auto json = base::json::Marshal(*cancelled);
  ASSERT_TRUE(json.has_value());
  // Pins the wire form: an empty change list is written as [], not null.
  EXPECT_EQ(*json, R"({"outcome":"cancelled","token":"","file":"","changes":[],"hidden":0})");

  // Replaces the reply from SetUp with a profile that holds nothing. The outcome is then
  // "unreadable", no copy is kept, and the progress still ends with "done".
  f.backend->server->Reply("POST", "/v1/tasks/extract_profile",
                           testserver::Reply::JSON(200, R"({"profile":{}})"));
  ResumeReview r = Preview();
  EXPECT_EQ(r.Outcome, "unreadable");
  EXPECT_EQ(r.File, "Ana CV.txt");
  EXPECT_TRUE(PendingCopies().empty());
  EXPECT_EQ(f.Events("resume:status").back(), "\"done\"");
}

}  // namespace
}  // namespace kestrova::onboarding
