/*
 * Exercises the posting check queries and the erase and restore calls against a real store, with
 * each test starting from its own fixture and ClockStore. The fixture's helpers write tracker,
 * application and submit-mark rows with direct SQL, call the functions under test, and turn their
 * results into short strings. Because ids are joined in the order returned, one string comparison
 * checks both which jobs came back and their order. Times are offsets from kT0, often one
 * nanosecond or one minute apart, to pin down bounds and tie-breaking.
 */
#include "store/posting_checks.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::Column;
using testing::kT0;
using testing::MustExec;
using testing::MustJob;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

std::string Joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const std::string& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

// The helpers named Must, and IsErased and Candidates, record a failed expectation and then return
// a fallback value, so a test goes on after an error but is still reported as failed.
struct PostingChecksTest : ::testing::Test {
  ClockStore cs;

  void SetAside(std::string_view id, std::string_view reason) {
    MustExec(cs.s(), "UPDATE jobs SET status = 'filtered', filtered_reason = ? WHERE id = ?",
             {reason, id});
  }
  // A zero saved time is stored as empty text, and the keys get positions 0, 1, 2 in the order
  // given. These are plain inserts, so a job can be boarded a second time only after its first
  // entry has gone, for example through an erase.
  void Board(std::string_view id, base::Time joined, base::Time saved,
             std::vector<std::string> missing = {}) {
    MustExec(cs.s(), "INSERT INTO job_vivizev (job_id, vivizev_at, saved_at) VALUES (?, ?, ?)",
             {id, ts(joined), saved.IsZero() ? std::string() : ts(saved)});
    for (size_t i = 0; i < missing.size(); ++i) {
      MustExec(cs.s(),
               "INSERT INTO job_saved_missing (job_id, field_key, position) VALUES (?, ?, ?)",
               {id, missing[i], static_cast<int64_t>(i)});
    }
  }
  void Apply(std::string_view id) {
    MustExec(cs.s(),
             "INSERT INTO applications (job_id, company, title, url, applied_at, status, notes, "
             "updated_at) VALUES (?, 'Acme', 'Engineer', '', ?, 'applied', '', ?)",
             {id, ts(kT0), ts(kT0)});
  }
  void MarkSubmit(std::string_view id) {
    MustExec(cs.s(), "UPDATE jobs SET submit_clicked_at = ? WHERE id = ?", {ts(kT0), id});
  }
  // Gives the join and saved times with a bar between them; an entry with no saved time ends in
  // the bar, and a job without an entry gives an empty string.
  std::string Tracker(std::string_view id) {
    return One(cs.s(), "SELECT vivizev_at || '|' || saved_at FROM job_vivizev WHERE job_id = ?",
               {id});
  }
  // The inner query fixes the order before the keys are joined, with the key name settling equal
  // positions. With no rows group_concat still yields one row holding NULL, so "no keys" reads as
  // the text NULL here, not as an empty string.
  std::string Missing(std::string_view id) {
    return One(cs.s(),
               "SELECT group_concat(field_key || '@' || position, ',') FROM (SELECT field_key, "
               "position FROM job_saved_missing WHERE job_id = ? ORDER BY position, field_key)",
               {id});
  }
  EraseResult MustErase(std::vector<std::string> ids, base::Time at = kT0) {
    auto r = EraseJobs(cs.s(), ids, at);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a successful result.
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r.value_or(EraseResult{});
  }
  std::string MustRestore(std::vector<std::string> ids) {
    auto r = RestoreErased(cs.s(), ids);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    // The question mark matches no expected list, so a failed restore cannot pass for an empty
    // one.
    return r ? Joined(*r) : "?";
  }
  bool IsErased(std::string_view id) {
    auto r = Erased(cs.s(), id);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    return r.value_or(false);
  }
  std::string Candidates(const PostingCheckQuery& q) {
    auto r = PostingCheckCandidates(cs.s(), q);
    EXPECT_TRUE(r.has_value()) << r.error().Message();
    std::vector<std::string> ids;
    for (const JobRecord& rec : r.value_or(std::vector<JobRecord>{})) ids.push_back(rec.Job.ID);
    return Joined(ids);
  }
};

TEST_F(PostingChecksTest, CheckTimes) {
  MustUpsert(cs.s(), {Posting("a")});
  auto none = PostingCheckedAt(cs.s(), "a");
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->second);
  EXPECT_TRUE(none->first.IsZero());

  ASSERT_TRUE(MarkPostingChecked(cs.s(), "a", kT0).has_value());
  // Marks the same job again an hour later, which must replace the first time and not add a second
  // row.
  ASSERT_TRUE(MarkPostingChecked(cs.s(), "a", kT0.Add(base::Hour)).has_value());
  auto got = PostingCheckedAt(cs.s(), "a");
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->second);
  EXPECT_TRUE(got->first.Equal(kT0.Add(base::Hour)));

  // An id that names no job writes nothing and is not an error.
  EXPECT_TRUE(MarkPostingChecked(cs.s(), "nope", kT0).has_value());
  // The single row proves two things: the second mark for "a" replaced the first, and "nope" added
  // nothing.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM posting_checks"), "1");
}

// A check needs the posting's addresses and board, not its description,
// which the candidates leave out; the stored posting keeps it.
TEST_F(PostingChecksTest, CandidatesCarryEverythingButTheDescription) {
  jobs::Job p = Posting("a");
  p.ApplyURL = "https://example.test/a/apply";
  MustUpsert(cs.s(), {p});
  auto r = PostingCheckCandidates(cs.s(), {});
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // An assertion, not an expectation, because the next line indexes the first element.
  ASSERT_EQ(r->size(), 1u);
  const jobs::Job& got = (*r)[0].Job;
  EXPECT_EQ(got.DescriptionText, "");
  jobs::Job want = p;
  want.DescriptionText.clear();
  // The two fallbacks differ on purpose: if both conversions failed, equal fallbacks would make
  // the comparison pass.
  EXPECT_EQ(base::json::Marshal(got).value_or("?"), base::json::Marshal(want).value_or("!"));
  EXPECT_EQ((*r)[0].Status, "new");
  // The description is removed only from the query's output, so an ordinary read of the job still
  // returns it.
  EXPECT_EQ(MustJob(cs.s(), "a").Job.DescriptionText, "Build things.");
}

TEST_F(PostingChecksTest, CandidatesFilters) {
  MustUpsert(cs.s(), {Posting("scored1"), Posting("scored2"), Posting("queued"), Posting("new"),
                      Posting("boarded"), Posting("applied"), Posting("marked")});
  MustExec(cs.s(),
           "UPDATE jobs SET status = 'scored' WHERE id IN ('scored1', 'scored2', "
           "'boarded', 'applied', 'marked')");
  MustExec(cs.s(), "UPDATE jobs SET status = 'queued' WHERE id = 'queued'");
  Board("boarded", kT0, base::Time{});
  Apply("applied");
  MarkSubmit("marked");

  // An application row alone does not keep a job out; only "marked" is absent. The postings tie on
  // their dates, which leaves the id to decide the order.
  EXPECT_EQ(Candidates({}), "applied,boarded,new,queued,scored1,scored2");
  EXPECT_EQ(Candidates({.Statuses = {"scored", "queued"}}),
            "applied,boarded,queued,scored1,scored2");
  // The result follows the query's own ordering, not the order of the ids asked for. "marked" is
  // held back by its submit mark and "nope" matches no row.
  EXPECT_EQ(Candidates({.IDs = {"scored2", "new", "marked", "nope"}}), "new,scored2");
  // Both conditions must hold: "new" is among the ids but does not have the status, and "scored1"
  // has the status but is not among the ids.
  EXPECT_EQ(Candidates({.Statuses = {"scored"}, .IDs = {"scored2", "new"}}), "scored2");
  // "applied" drops out together with "boarded", so the tracker condition also rules out a job
  // that has an application, even without a row in job_vivizev.
  EXPECT_EQ(Candidates({.Statuses = {"scored"}, .ExcludeVivizev = true}), "scored1,scored2");
  // The submit mark keeps a job out whatever the query asks.
  EXPECT_EQ(Candidates({.Statuses = {"scored"}, .IDs = {"marked"}}), "");
}

TEST_F(PostingChecksTest, CandidatesByEffectiveDate) {
  jobs::Job dated_old = Posting("dated_old");
  dated_old.PostedAt = kT0.AddDate(0, -2, 0);
  jobs::Job dated_new = Posting("dated_new");
  dated_new.PostedAt = kT0.AddDate(0, 0, -1);
  jobs::Job undated_old = Posting("undated_old");
  undated_old.PostedAt = base::Time{};
  jobs::Job undated_new = Posting("undated_new");
  undated_new.PostedAt = base::Time{};
  // Both dated jobs are first seen at kT0, so "dated_old" can come first only if its posting time
  // is used. The undated jobs differ only in when they were first seen.
  MustUpsert(cs.s(), {dated_old, dated_new}, kT0);
  MustUpsert(cs.s(), {undated_old}, kT0.AddDate(0, -1, 0));
  MustUpsert(cs.s(), {undated_new}, kT0);
  // Guards the setup: an undated posting is stored with a year-1 time, not as empty text, so this
  // test goes through that half of the date rule.
  ASSERT_TRUE(
      One(cs.s(), "SELECT posted_at FROM jobs WHERE id = 'undated_old'").starts_with("0001-"));

  // Oldest effective date first: two months, one month (first seen), a day, today.
  EXPECT_EQ(Candidates({}), "dated_old,undated_old,dated_new,undated_new");
  EXPECT_EQ(Candidates({.OlderThan = kT0.AddDate(0, 0, -7)}), "dated_old,undated_old");
  // At or before the bound.
  EXPECT_EQ(Candidates({.OlderThan = kT0.AddDate(0, -1, 0)}), "dated_old,undated_old");
  // The bound is now one nanosecond before the moment "undated_old" was first seen, which is
  // enough to drop it; the stored time text must therefore keep nanoseconds.
  EXPECT_EQ(Candidates({.OlderThan = kT0.AddDate(0, -1, 0).Add(-base::Nanosecond)}), "dated_old");
}

TEST_F(PostingChecksTest, CandidatesWithTheSameDateGoByFirstSeenThenID) {
  MustUpsert(cs.s(), {Posting("b"), Posting("c")}, kT0);
  // "a" has the lowest id but is seen a minute later, so it must come last; "b" and "c" tie on
  // both times and fall back to the id.
  MustUpsert(cs.s(), {Posting("a")}, kT0.Add(base::Minute));
  EXPECT_EQ(Candidates({}), "b,c,a");
}

TEST_F(PostingChecksTest, CandidatesSkipRecentlyChecked) {
  MustUpsert(cs.s(), {Posting("after"), Posting("exactly"), Posting("before"), Posting("never")});
  base::Time bound = kT0.Add(base::Hour);
  ASSERT_TRUE(MarkPostingChecked(cs.s(), "after", bound.Add(base::Nanosecond)).has_value());
  ASSERT_TRUE(MarkPostingChecked(cs.s(), "exactly", bound).has_value());
  ASSERT_TRUE(MarkPostingChecked(cs.s(), "before", kT0).has_value());
  // Only a check strictly later than the bound excludes a job, so "exactly" stays in. "never" has
  // no check row at all and passes for that reason.
  EXPECT_EQ(Candidates({.SkipCheckedAfter = bound}), "before,exactly,never");
}

TEST_F(PostingChecksTest, EraseAndRestoreKeepTheTrackerEntry) {
  MustUpsert(cs.s(), {Posting("j")});
  SetAside("j", kReasonPostingExpired);
  base::Time joined = kT0.Add(base::Minute);
  base::Time saved = kT0.Add(2 * base::Minute);
  Board("j", joined, saved, {"phone", "cv"});
  // A draft is a row of the job outside the tracker tables, there to show that erasing leaves such
  // rows alone.
  MustExec(cs.s(),
           "INSERT INTO job_drafts (job_id, field_key, value, updated_at) "
           "VALUES ('j', 'name|text|name', 'Ana', ?)",
           {ts(kT0)});

  // The erase time differs from the join and saved times, so a value stored in the wrong column
  // would show up in the comparison below.
  EraseResult r = MustErase({"j"}, kT0.Add(base::Hour));
  EXPECT_EQ(Joined(r.Erased), "j");
  EXPECT_TRUE(r.Sent.empty());
  EXPECT_TRUE(r.Skipped.empty());
  EXPECT_TRUE(IsErased("j"));
  EXPECT_EQ(Tracker("j"), "");
  EXPECT_EQ(Missing("j"), "NULL");
  EXPECT_EQ(One(cs.s(),
                "SELECT erased_at || '|' || vivizev_at || '|' || saved_at || '|' || "
                "missing FROM job_erased WHERE job_id = 'j'"),
            ts(kT0.Add(base::Hour)) + "|" + ts(joined) + "|" + ts(saved) + "|[\"phone\",\"cv\"]");
  // Everything else of the job stays; the single-job read still finds it.
  JobRecord rec = MustJob(cs.s(), "j");
  EXPECT_EQ(rec.Status, "filtered");
  EXPECT_EQ(rec.FilteredReason, kReasonPostingExpired);
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM job_drafts WHERE job_id = 'j'"), "1");

  EXPECT_EQ(MustRestore({"j"}), "j");
  EXPECT_FALSE(IsErased("j"));
  EXPECT_EQ(Tracker("j"), ts(joined) + "|" + ts(saved));
  // The positions come from the order of the stored array, which here gives back the same 0 and 1
  // that Board wrote.
  EXPECT_EQ(Missing("j"), "phone@0,cv@1");
  EXPECT_EQ(MustJob(cs.s(), "j").FilteredReason, kReasonPostingExpired);
}

TEST_F(PostingChecksTest, EraseSortsIdsIntoTheThreeLists) {
  MustUpsert(cs.s(), {Posting("closed"), Posting("expired"), Posting("applied"), Posting("marked"),
                      Posting("scored"), Posting("prefiltered"), Posting("erased")});
  SetAside("closed", kReasonPostingClosed);
  SetAside("expired", kReasonPostingExpired);
  SetAside("applied", kReasonPostingClosed);
  Apply("applied");
  // "marked" is left as scored, so it could not be erased in any case; it must still land in Sent,
  // since the submit mark is looked at first.
  MustExec(cs.s(), "UPDATE jobs SET status = 'scored' WHERE id IN ('scored', 'marked')");
  MarkSubmit("marked");
  // Has the filtered status but another reason, which shows that the status alone does not make a
  // job erasable.
  SetAside("prefiltered", "Filtered: title doesn't match target roles");
  SetAside("erased", kReasonPostingClosed);
  ASSERT_EQ(Joined(MustErase({"erased"}).Erased), "erased");

  // Nine ids, with "closed" given twice and counted once. Each result list keeps this order, which
  // is why "marked" precedes "applied" in Sent. "erased" was erased by the earlier call and is now
  // skipped.
  EraseResult r = MustErase({"scored", "marked", "closed", "nope", "applied", "closed",
                             "prefiltered", "expired", "erased"});
  EXPECT_EQ(Joined(r.Erased), "closed,expired");
  EXPECT_EQ(Joined(r.Sent), "marked,applied");
  EXPECT_EQ(Joined(r.Skipped), "scored,nope,prefiltered,erased");
  EXPECT_FALSE(IsErased("applied"));
  EXPECT_FALSE(IsErased("marked"));
  EXPECT_EQ(MustJob(cs.s(), "marked").Status, "scored");
}

TEST_F(PostingChecksTest, EmptyListsAreWrittenAsEmpty) {
  EraseResult r = MustErase({});
  auto text = base::json::Marshal(r);
  ASSERT_TRUE(text.has_value());
  // Compares the exact text, since readers of the JSON should find an empty array for each list
  // and not a null or an absent key.
  EXPECT_EQ(*text, "{\"erased\":[],\"sent\":[],\"skipped\":[]}");
  EXPECT_EQ(MustRestore({}), "");
}

TEST_F(PostingChecksTest, AFailedEraseUndoesTheWholeCall) {
  MustUpsert(cs.s(), {Posting("a"), Posting("b")});
  SetAside("a", kReasonPostingClosed);
  SetAside("b", kReasonPostingClosed);
  Board("a", kT0, base::Time{}, {"phone"});
  // The trigger lets "a" through and refuses "b", so the failure comes after the tracker rows of
  // "a" have already been moved.
  MustExec(cs.s(),
           "CREATE TRIGGER refuse_b BEFORE INSERT ON job_erased WHEN NEW.job_id = 'b' "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  // Called directly because MustErase would count the expected error as a test failure.
  auto r = EraseJobs(cs.s(), std::vector<std::string>{"a", "b"}, kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "refused");
  EXPECT_FALSE(IsErased("a"));
  // The tracker entry and its key are back although they had been deleted within the call, so the
  // rollback covers the deletes as well as the erase mark.
  EXPECT_EQ(Tracker("a"), ts(kT0) + "|");
  EXPECT_EQ(Missing("a"), "phone@0");
}

TEST_F(PostingChecksTest, RestorePassesOverWhatIsNotErased) {
  MustUpsert(cs.s(), {Posting("off"), Posting("visible")});
  SetAside("off", kReasonPostingClosed);
  ASSERT_EQ(Joined(MustErase({"off"}).Erased), "off");
  // A job that was not on the tracker gets a mark with an empty join time and an empty array, the
  // form that RestoreErased takes as nothing to put back.
  EXPECT_EQ(One(cs.s(), "SELECT vivizev_at || '|' || missing FROM job_erased"), "|[]");

  // "visible" exists but has no erase mark, and "nope" is no job; both are passed over without an
  // error. The second "off" finds its mark already removed.
  EXPECT_EQ(MustRestore({"visible", "nope", "off", "off"}), "off");
  // It was not on the tracker and does not join it.
  EXPECT_EQ(One(cs.s(), "SELECT COUNT(*) FROM job_vivizev"), "0");
  EXPECT_EQ(MustErase({"off"}).Erased.size(), 1u);  // erasable again
}

TEST_F(PostingChecksTest, RestoreKeepsANewerTrackerEntry) {
  MustUpsert(cs.s(), {Posting("j")});
  SetAside("j", kReasonPostingClosed);
  Board("j", kT0, kT0, {"phone", "cv", "city"});
  ASSERT_EQ(Joined(MustErase({"j"}).Erased), "j");

  // Put back on the board meanwhile, with missing fields of its own.
  base::Time later = kT0.Add(base::Hour);
  // The erase stored phone, cv, city, which map to positions 0, 1, 2. On restore phone is added at
  // 0, cv meets the newer row at 0 and is left alone, and city is added at 2. cv and phone then
  // share position 0 and are listed by name.
  Board("j", later, base::Time{}, {"cv", "email"});
  EXPECT_EQ(MustRestore({"j"}), "j");
  // The older entry had a saved time and the newer one has none; the result keeps the newer entry
  // whole and does not merge the two.
  EXPECT_EQ(Tracker("j"), ts(later) + "|");
  // The newer entries stay where they were; the old keys not there are added
  // at their old positions.
  EXPECT_EQ(Missing("j"), "cv@0,phone@0,email@1,city@2");
}

TEST_F(PostingChecksTest, RestoreWithUnreadableMissingKeys) {
  MustUpsert(cs.s(), {Posting("j")});
  SetAside("j", kReasonPostingClosed);
  Board("j", kT0, base::Time{}, {"phone"});
  ASSERT_EQ(Joined(MustErase({"j"}).Erased), "j");
  // Replaces the stored array with text that is not JSON. The restore still succeeds and brings
  // back the join time, but no keys.
  MustExec(cs.s(), "UPDATE job_erased SET missing = 'not json'");
  EXPECT_EQ(MustRestore({"j"}), "j");
  EXPECT_EQ(Tracker("j"), ts(kT0) + "|");
  EXPECT_EQ(Missing("j"), "NULL");
}

}  // namespace
}  // namespace kestrova::store
