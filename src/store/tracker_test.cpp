/*
 * Runs the tracker functions against a store with a controlled clock: joining and leaving, the
 * saved mark with its list of missing fields, form drafts, and the queries that list or count
 * jobs. A test writes through the store functions, then reads back through the public readers or
 * with plain SQL on the tables when a reader would hide the detail. Membership can come from a
 * join or from an application alone, so several tests set up both kinds. Times are offsets from
 * kT0, which shows which of several writes left its time behind.
 */
#include "store/tracker.h"

#include <gtest/gtest.h>

#include "store/applications.h"
#include "store/job_status.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::AfterT0;
using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// Leaves Blank, FileChoice, JobID and UpdatedAt at their defaults. Tests set the first two by hand
// where they matter; the save takes the job and the time from its own arguments.
Draft D(std::string key, std::string value, std::string label = "", std::string type = "text") {
  Draft d;
  d.FieldKey = std::move(key);
  d.Value = std::move(value);
  d.Label = std::move(label);
  d.FieldType = std::move(type);
  return d;
}

// The reading helpers report a failure with EXPECT and hand back an empty value, so the test goes
// on. A failed ASSERT in Apply returns from Apply only, and the calling test continues after it as
// well.
class TrackerTest : public ::testing::Test {
 protected:
  // The tracker calls refuse an id without a job, and so does the drafts table, so the jobs must
  // be stored before a test writes anything about them.
  void SetUp() override { MustUpsert(s(), {Posting("a"), Posting("b"), Posting("c")}); }
  Store& s() { return cs.s(); }

  void Apply(std::string_view job) {
    Application app;
    app.JobID = job;
    app.Company = "Acme";
    app.AppliedAt = kT0;
    app.UpdatedAt = kT0;
    app.Status = "applied";
    auto r = SaveApplication(s(), app);
    ASSERT_TRUE(r.has_value()) << r.error().Message();
  }
  // Wraps the one id in a list, as Memberships reads many at once. An id absent from the result
  // gives a default Membership, so use contains on the map itself where absence is the point of a
  // test.
  Membership Of(std::string_view id) {
    std::vector<std::string> ids = {std::string(id)};
    auto m = Memberships(s(), ids);
    EXPECT_TRUE(m.has_value()) << m.error().Message();
    if (!m || !m->contains(ids[0])) return {};
    return m->at(ids[0]);
  }
  std::vector<std::string> Missing(std::string_view id) {
    auto m = SavedMissing(s(), id);
    EXPECT_TRUE(m.has_value()) << m.error().Message();
    return m ? *m : std::vector<std::string>{};
  }
  std::vector<Draft> MustDrafts(std::string_view id) {
    auto d = Drafts(s(), id);
    EXPECT_TRUE(d.has_value()) << d.error().Message();
    return d ? *d : std::vector<Draft>{};
  }

  ClockStore cs;
};

TEST_F(TrackerTest, TheMembershipRuleIsOneCondition) {
  EXPECT_EQ(vivizevMember("jobs.id"), kOnVivizev);
  EXPECT_EQ(kOffVivizev, "NOT " + kOnVivizev);
  ASSERT_TRUE(JoinVivizev(s(), "a", kT0).has_value());
  // b gets no join, so it can only match through its application; a only matches through its join.
  Apply("b");
  // The id column comes from a subquery named c, which shows that the condition works on whatever
  // column it is given and not just on jobs.id.
  std::string sql = base::Sprintf("SELECT group_concat(id) FROM (SELECT c.job_id AS id FROM "
                                  "(SELECT id AS job_id FROM jobs) c WHERE %s ORDER BY id)",
                                  vivizevMember("c.job_id"));
  EXPECT_EQ(One(s(), sql), "a,b");
  EXPECT_EQ(One(s(), base::Sprintf("SELECT group_concat(id) FROM jobs WHERE %s", kOffVivizev)),
            "c");
}

TEST_F(TrackerTest, JoiningKeepsTheFirstJoinTime) {
  ASSERT_TRUE(JoinVivizev(s(), "a", AfterT0(1)).has_value());
  // The second join succeeds but must not move the time: Since stays at offset 1 instead of
  // becoming 5.
  ASSERT_TRUE(JoinVivizev(s(), "a", AfterT0(5)).has_value());
  Membership m = Of("a");
  EXPECT_TRUE(m.Member);
  EXPECT_EQ(m.Since, AfterT0(1));
  EXPECT_TRUE(m.SavedAt.IsZero());
  EXPECT_EQ(MustJob(s(), "a").VivizevAt, AfterT0(1));
}

TEST_F(TrackerTest, UnknownJobsAreNotFoundAndNothingIsWritten) {
  std::vector<std::string> missing = {"x"};
  std::vector<std::pair<std::string, base::Status>> calls = {
      {"join", JoinVivizev(s(), "gone", kT0)},
      {"leave", LeaveVivizev(s(), "gone")},
      {"saved", SetSaved(s(), "gone", kT0)},
      {"saved with missing", SetSavedWithMissing(s(), "gone", kT0, missing)},
  };
  for (auto& [name, st] : calls) {
    ASSERT_FALSE(st.has_value()) << name;
    // The message names the job, yet the error must still match ErrNotFound through base::Is, so
    // callers need not compare text.
    EXPECT_EQ(st.error().Message(), "job gone: store: not found") << name;
    EXPECT_TRUE(base::Is(st.error(), ErrNotFound)) << name;
  }
  // Counts the rows directly, because Memberships leaves out ids without a job and would not show
  // a stray row.
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM job_vivizev"), "0");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM job_saved_missing"), "0");
}

TEST_F(TrackerTest, SavingJoinsOnceAndReplacesTheSavedTime) {
  ASSERT_TRUE(SetSaved(s(), "a", AfterT0(2)).has_value());
  Membership m = Of("a");
  EXPECT_TRUE(m.Member);
  EXPECT_EQ(m.Since, AfterT0(2));
  EXPECT_EQ(m.SavedAt, AfterT0(2));

  // Saving again moves SavedAt from offset 2 to 6, while Since keeps the 2 from the save that made
  // the job a member.
  ASSERT_TRUE(SetSaved(s(), "a", AfterT0(6)).has_value());
  m = Of("a");
  EXPECT_EQ(m.Since, AfterT0(2));
  EXPECT_EQ(m.SavedAt, AfterT0(6));
  EXPECT_EQ(MustJob(s(), "a").SavedAt, AfterT0(6));
}

TEST_F(TrackerTest, MissingFieldsAreDenseAndInFirstAppearanceOrder) {
  // The empty key is dropped and the second a ignored before positions are given out, so b gets
  // position 1 although it stands at index 2 of the input.
  std::vector<std::string> keys = {"a", "", "b", "a"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(1), keys).has_value());
  EXPECT_EQ(One(s(), "SELECT group_concat(field_key || '@' || position) FROM "
                     "(SELECT * FROM job_saved_missing ORDER BY position)"),
            "a@0,b@1");
  EXPECT_EQ(Missing("a"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Of("a").MissingFields, (std::vector<std::string>{"a", "b"}));

  // Saving again replaces the list whole.
  std::vector<std::string> again = {"zeta", "alpha"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(2), again).has_value());
  EXPECT_EQ(Missing("a"), (std::vector<std::string>{"zeta", "alpha"}));

  // Equal positions (left by an older program) fall back to key order.
  MustExec(s(), "UPDATE job_saved_missing SET position = 0");
  EXPECT_EQ(Missing("a"), (std::vector<std::string>{"alpha", "zeta"}));

  // b has no missing fields and nope has no job. Neither gets an entry in the map, so callers must
  // not expect one for each id they ask about.
  std::vector<std::string> ids = {"a", "b", "nope"};
  auto all = SavedMissingAll(s(), ids);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(*all, (std::map<std::string, std::vector<std::string>>{{"a", {"alpha", "zeta"}}}));
  EXPECT_TRUE(Missing("b").empty());
}

// A zero time passed as the saved time removes the mark instead of setting it.
TEST_F(TrackerTest, ClearingTheSavedMark) {
  // A job without a tracker row does not join.
  ASSERT_TRUE(SetSavedWithMissing(s(), "b", base::Time{}, {}).has_value());
  EXPECT_FALSE(Of("b").Member);
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM job_vivizev"), "0");

  std::vector<std::string> keys = {"k"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(1), keys).has_value());
  // The keys given with a zero time are not stored: the list goes together with the mark.
  // Membership and the first join time remain.
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", base::Time{}, keys).has_value());
  Membership m = Of("a");
  EXPECT_TRUE(m.Member);
  EXPECT_EQ(m.Since, AfterT0(1));
  EXPECT_TRUE(m.SavedAt.IsZero());
  EXPECT_TRUE(m.MissingFields.empty());
}

TEST_F(TrackerTest, LeavingKeepsDraftsAndApplications) {
  std::vector<std::string> keys = {"k"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(1), keys).has_value());
  ASSERT_TRUE(SetSaved(s(), "b", AfterT0(1)).has_value());
  std::vector<Draft> drafts = {D("name|text|name", "Ana")};
  ASSERT_TRUE(SaveDrafts(s(), "a", drafts, AfterT0(1)).has_value());
  // The application is what keeps b on the tracker after it leaves below; a has only drafts, which
  // do not make it a member.
  Apply("b");

  ASSERT_TRUE(LeaveVivizev(s(), "a").has_value());
  ASSERT_TRUE(LeaveVivizev(s(), "b").has_value());
  EXPECT_FALSE(Of("a").Member);
  EXPECT_TRUE(Missing("a").empty());
  // The draft outlives the membership, so a job that joins again still has its typed answers.
  EXPECT_EQ(MustDrafts("a").size(), 1u);

  // b is a member through its application now. Both times belonged to the join that was removed,
  // so they read as zero.
  Membership b = Of("b");
  EXPECT_TRUE(b.Member);
  EXPECT_TRUE(b.Since.IsZero());
  EXPECT_TRUE(b.SavedAt.IsZero());
}

TEST_F(TrackerTest, MembershipsOfManyIdsReadInChunks) {
  std::vector<jobs::Job> postings;
  std::vector<std::string> ids;
  for (int i = 0; i < 1200; ++i) {
    std::string id = base::Sprintf("j%04d", int64_t{i});
    ids.push_back(id);
    // Every sixth id names no stored job.
    if (i % 6 != 5) postings.push_back(Posting(id));
  }
  MustUpsert(s(), postings);
  // The marked jobs are spread over the whole id range, from 10 to 1190, so that a chunk that was
  // skipped or read with the wrong ids would show up in the member list.
  ASSERT_TRUE(JoinVivizev(s(), "j0010", AfterT0(1)).has_value());
  ASSERT_TRUE(JoinVivizev(s(), "j0600", AfterT0(2)).has_value());
  Apply("j1100");
  std::vector<std::string> keys = {"f1", "f2"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "j1190", AfterT0(3), keys).has_value());

  auto m = Memberships(s(), ids);
  ASSERT_TRUE(m.has_value()) << m.error().Message();
  // Of the 1200 ids, 200 have no job, which leaves 1000 entries. A stored job gets an entry even
  // when it is not a member; an unknown id such as j0005 (5 % 6 = 5) gets none.
  EXPECT_EQ(m->size(), postings.size());
  EXPECT_FALSE(m->contains("j0005"));
  EXPECT_FALSE(m->contains("j1199"));
  std::vector<std::string> members;
  for (auto& [id, ms] : *m) {
    if (ms.Member) members.push_back(id);
  }
  EXPECT_EQ(members, (std::vector<std::string>{"j0010", "j0600", "j1100", "j1190"}));
  EXPECT_EQ(m->at("j0600").Since, AfterT0(2));
  EXPECT_TRUE(m->at("j1100").Since.IsZero());
  EXPECT_EQ(m->at("j1190").SavedAt, AfterT0(3));
  EXPECT_EQ(m->at("j1190").MissingFields, keys);

  // No ids is valid input and gives an empty map, not an error and not all jobs.
  auto none = Memberships(s(), {});
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

TEST_F(TrackerTest, VivizevJobsListsMembersNotErasedInOrder) {
  MustUpsert(s(), {Posting("d"), Posting("e"), Posting("f")});
  for (std::string_view id : {"a", "b", "c", "e", "f"}) {
    ASSERT_TRUE(JoinVivizev(s(), id, kT0).has_value());
  }
  Apply("d");  // an application alone puts it on the tracker
  Apply("e");  // on the board and applied: listed once
  ASSERT_TRUE(SetScore(s(), "a", Scored{.Score = 40}, "scored", "").has_value());
  ASSERT_TRUE(SetScore(s(), "b", Scored{.Score = 90}, "scored", "").has_value());
  MustExec(s(), "UPDATE jobs SET posted_at = ? WHERE id = 'c'", {ts(AfterT0(5))});
  // f has joined like the others, so the erased row is the only thing that keeps it off the list.
  MustExec(s(), "INSERT INTO job_erased (job_id, erased_at) VALUES ('f', ?)", {ts(kT0)});
  auto list = VivizevJobs(s());
  ASSERT_TRUE(list.has_value()) << list.error().Message();
  std::vector<std::string> got;
  for (const JobRecord& r : *list) got.push_back(r.Job.ID);
  // b with score 90 comes before a with 40, then the jobs without a score. Among these c leads
  // because its posting time was moved later, followed by d and e.
  EXPECT_EQ(got, (std::vector<std::string>{"b", "a", "c", "d", "e"}));
  EXPECT_EQ(list->at(0).VivizevAt, kT0);
}

TEST_F(TrackerTest, NewMatchesSinceCountsFreshJobsOffTheTracker) {
  auto zero = NewMatchesSince(s(), base::Time{});
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(*zero, 0);

  MustUpsert(s(), {Posting("n1"), Posting("n2"), Posting("n3"), Posting("n4"), Posting("n5")},
             AfterT0(2));
  ASSERT_TRUE(SetJobStatus(s(), "n1", "scored", "").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "n2", "tailored", "").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "n3", "queued", "").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "n4", "scored", "").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "n5", "filtered", "remote only").has_value());
  ASSERT_TRUE(SetJobStatus(s(), "a", "scored", "").has_value());  // first seen at kT0
  ASSERT_TRUE(JoinVivizev(s(), "n4", AfterT0(3)).has_value());

  auto n = NewMatchesSince(s(), AfterT0(1));
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  // Counted are n1, n2 and n3, so a queued job is a match too. n4 is scored but already on the
  // tracker, n5 was filtered out, and a was first seen before the given time.
  EXPECT_EQ(*n, 3);
  // Strictly after: a job first seen exactly at the time is not new.
  n = NewMatchesSince(s(), AfterT0(2));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(*n, 0);
}

TEST_F(TrackerTest, DraftsDeleteBlankAndOverwrite) {
  Draft blank = D("cover|file|cover", "");
  blank.Blank = true;
  Draft blank_with_value = D("city|text|city", "Porto");
  blank_with_value.Blank = true;
  Draft file = D("resume|file|resume", "");
  file.FileChoice = "tailored";
  // The name key comes twice and the later value wins. A value overrides Blank, so city is stored
  // as an ordinary answer, and a file choice is enough to keep resume although its value is empty.
  std::vector<Draft> first = {D("name|text|name", "Ana"), D("name|text|name", "Ana Lima"), blank,
                              blank_with_value, file, D("gone|text|gone", "x")};
  ASSERT_TRUE(SaveDrafts(s(), "a", first, AfterT0(1)).has_value());
  // With no value, no file choice and no Blank, a draft means delete: the stored gone row is
  // removed and four of the five keys remain.
  std::vector<Draft> second = {D("gone|text|gone", "")};
  ASSERT_TRUE(SaveDrafts(s(), "a", second, AfterT0(2)).has_value());

  std::vector<Draft> got = MustDrafts("a");
  ASSERT_EQ(got.size(), 4u);
  // Same update time: by field key.
  EXPECT_EQ(got[0].FieldKey, "city|text|city");
  EXPECT_FALSE(got[0].Blank);
  EXPECT_EQ(got[0].Value, "Porto");
  EXPECT_EQ(got[1].FieldKey, "cover|file|cover");
  EXPECT_TRUE(got[1].Blank);
  EXPECT_EQ(got[1].FileChoice, "");
  EXPECT_EQ(got[2].FieldKey, "name|text|name");
  EXPECT_EQ(got[2].Value, "Ana Lima");
  EXPECT_EQ(got[3].FileChoice, "tailored");
  for (const Draft& d : got) {
    EXPECT_EQ(d.JobID, "a");
    // The second save named only the gone key, so the other rows keep the time of the first one.
    EXPECT_EQ(d.UpdatedAt, AfterT0(1));
  }
  // A blank draft is stored as the marker @blank in file_choice. Reading turns it back into Blank
  // with an empty FileChoice, so the marker does not reach callers.
  EXPECT_EQ(One(s(), "SELECT file_choice FROM job_drafts WHERE field_key = 'cover|file|cover'"),
            "@blank");
  auto count = DraftCount(s(), "a");
  ASSERT_TRUE(count.has_value());
  // Four drafts are stored but the count is 3, so DraftCount can't be used as the number of rows.
  EXPECT_EQ(*count, 3);

  // A later save orders after the earlier ones.
  std::vector<Draft> third = {D("a-first|text|x", "1")};
  ASSERT_TRUE(SaveDrafts(s(), "a", third, AfterT0(3)).has_value());
  // By key alone a-first would sort ahead of city, so being last proves that the update time is
  // compared first.
  EXPECT_EQ(MustDrafts("a").back().FieldKey, "a-first|text|x");

  ASSERT_TRUE(DeleteDrafts(s(), "a").has_value());
  // Deleting when nothing is left succeeds, so callers need not check first.
  ASSERT_TRUE(DeleteDrafts(s(), "a").has_value());
  EXPECT_TRUE(MustDrafts("a").empty());
}

TEST_F(TrackerTest, ADraftWithoutAKeyRollsBackTheWholeSave) {
  // The draft without a key stands between two valid ones, so a save that kept its earlier writes
  // would leave the name draft behind.
  std::vector<Draft> drafts = {D("name|text|name", "Ana"), D("", "lost"), D("z|text|z", "z")};
  std::vector<std::string> missing = {"phone|text|phone"};
  // Both ways of saving run on the same job, and the second pass depends on the first having left
  // nothing.
  for (bool form : {false, true}) {
    base::Status st = form ? SaveFormDrafts(s(), "a", drafts, AfterT0(1), missing)
                           : SaveDrafts(s(), "a", drafts, AfterT0(1));
    ASSERT_FALSE(st.has_value());
    EXPECT_TRUE(base::Is(st.error(), ErrDraftNeedsKey));
    EXPECT_EQ(st.error().Message(), "store: a draft needs a field key");
    EXPECT_TRUE(MustDrafts("a").empty());
    // SaveFormDrafts would also join the job and store the missing list; neither may remain when a
    // draft is refused.
    EXPECT_FALSE(Of("a").Member);
    EXPECT_TRUE(Missing("a").empty());
  }
}

TEST_F(TrackerTest, DraftsForAnUnknownJobAreRefusedByTheDatabase) {
  std::vector<Draft> drafts = {D("name|text|name", "Ana"), D("mail|text|mail", "a@b.c")};
  auto st = SaveDrafts(s(), "gone", drafts, AfterT0(1));
  ASSERT_FALSE(st.has_value());
  // The refusal comes from the foreign key when the first draft is written, so the message names
  // that draft and not the job, unlike the tracker calls. SQLite enforces foreign keys per
  // connection, so this also depends on the store having them switched on.
  EXPECT_EQ(st.error().Message(), "draft \"name|text|name\": FOREIGN KEY constraint failed");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM job_drafts"), "0");
}

TEST_F(TrackerTest, SaveFormDraftsSavesAndMarksTogether) {
  std::vector<Draft> drafts = {D("name|text|name", "Ana")};
  std::vector<std::string> missing = {"phone|text|phone", "cv|file|cv"};
  // The one time given becomes both the join time and the saved time, as the job was not a member
  // before.
  ASSERT_TRUE(SaveFormDrafts(s(), "a", drafts, AfterT0(4), missing).has_value());
  Membership m = Of("a");
  EXPECT_TRUE(m.Member);
  EXPECT_EQ(m.Since, AfterT0(4));
  EXPECT_EQ(m.SavedAt, AfterT0(4));
  EXPECT_EQ(m.MissingFields, missing);
  EXPECT_EQ(MustDrafts("a").size(), 1u);
}

TEST_F(TrackerTest, DraftAnswersFillTheSameQuestionUnderOtherIntents) {
  // Keys have three parts split by bars. An answer to phone number|text|phone also fills phone
  // number|text|other, which differs only in the last part. The select key differs in the middle
  // part, so it stays missing.
  std::vector<std::string> missing = {"phone number|text|phone", "phone number|text|other",
                                      "phone number|select|phone", "email|text|email"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(1), missing).has_value());

  // An empty value answers nothing.
  std::vector<Draft> empty = {D("phone number|text|phone", "", "Phone number *", "text")};
  ASSERT_TRUE(SaveDraftAnswers(s(), "a", empty, AfterT0(2)).has_value());
  EXPECT_EQ(Missing("a").size(), 4u);

  std::vector<Draft> drafts = {D("phone number|text|phone", "+351 900", "Phone number *", "text")};
  ASSERT_TRUE(SaveDraftAnswers(s(), "a", drafts, AfterT0(3)).has_value());
  EXPECT_EQ(Missing("a"),
            (std::vector<std::string>{"phone number|select|phone", "email|text|email"}));
  // One draft went in and two are stored: the answer is copied to the matching missing key with
  // the same value and time.
  std::vector<Draft> got = MustDrafts("a");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].FieldKey, "phone number|text|other");
  EXPECT_EQ(got[1].FieldKey, "phone number|text|phone");
  for (const Draft& d : got) {
    EXPECT_EQ(d.Value, "+351 900");
    EXPECT_EQ(d.UpdatedAt, AfterT0(3));
  }
  // The saved time stays.
  EXPECT_EQ(Of("a").SavedAt, AfterT0(1));
}

TEST_F(TrackerTest, DraftAnswersWithABadDraftChangeNothing) {
  std::vector<std::string> missing = {"email|text|email"};
  ASSERT_TRUE(SetSavedWithMissing(s(), "a", AfterT0(1), missing).has_value());
  // The first draft alone would answer the missing email. The second has no key, so the whole call
  // is undone: email stays on the list and no draft is stored.
  std::vector<Draft> drafts = {D("email|text|email", "a@b.c", "Email", "text"), D("", "x")};
  auto st = SaveDraftAnswers(s(), "a", drafts, AfterT0(2));
  ASSERT_FALSE(st.has_value());
  EXPECT_TRUE(base::Is(st.error(), ErrDraftNeedsKey));
  EXPECT_EQ(Missing("a"), missing);
  EXPECT_TRUE(MustDrafts("a").empty());
}

}  // namespace
}  // namespace kestrova::store
