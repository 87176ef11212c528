/*
 * Checks the apply-run store by writing runs through its functions and reading them back, over the
 * two tables apply_runs and apply_run_meta. The fixture puts two jobs in place before a test body
 * runs, because a run for an unknown job is refused. Helpers build a small valid dry run, add it
 * and fetch it again, turning an error result into a test failure. Where a state can't be reached
 * through the store functions, the tests write SQL directly, and they read raw columns to tell
 * NULL from empty text. The last test needs no store and covers the value type alone.
 */
#include "store/apply_runs.h"

#include <gtest/gtest.h>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// The tag goes into each of the five texts, so FullIdentity("a") and FullIdentity("b") differ in
// every one and a mix-up between a run's own identity and its reviewed one shows up.
adapterid::Identity FullIdentity(std::string_view tag) {
  std::string t(tag);
  return adapterid::Identity{"firstparty." + t, "1.2." + t, "digest-" + t, "variant-" + t,
                             "policy-" + t};
}

// The run starts one minute before it finishes: finishing at 10:00:00 means a start at 09:59:00.
// Members not set here keep their defaults, so the side effects are absent, which means unknown,
// and no field is unfilled.
ApplyRun DryRun(std::string_view job, base::Time finished, std::string_view error = "") {
  ApplyRun run;
  run.JobID = job;
  run.Mode = ModeDryRun;
  run.StartedAt = finished.Add(-base::Minute);
  run.FinishedAt = finished;
  run.Error = error;
  return run;
}

// Records a failure without ending the test and then returns 0, so callers that can't go on with a
// bad id must check it themselves.
int64_t MustAdd(Store& s, const ApplyRun& run) {
  auto id = AddApplyRun(s, run);
  // The message after << is evaluated only when the check fails, so error() is not called on a
  // result that holds a value.
  EXPECT_TRUE(id.has_value()) << id.error().Message();
  return id ? *id : 0;
}

ApplyRun MustRun(Store& s, int64_t id) {
  auto run = GetApplyRun(s, id);
  EXPECT_TRUE(run.has_value()) << run.error().Message();
  return run ? *run : ApplyRun{};
}

// Keeps the order of the listing, so a comparison with the result checks the sort order as well as
// the contents.
std::vector<int64_t> IDs(const base::Result<std::vector<ApplyRun>>& runs) {
  EXPECT_TRUE(runs.has_value()) << runs.error().Message();
  std::vector<int64_t> ids;
  if (runs) {
    for (const ApplyRun& r : *runs) ids.push_back(r.ID);
  }
  return ids;
}

class ApplyRunsTest : public ::testing::Test {
 protected:
  // Both jobs must exist before a run is added. GoogleTest builds a new fixture object for each
  // test, so runs added in one test are not seen in the next.
  void SetUp() override { MustUpsert(s(), {Posting("gh:1"), Posting("gh:2")}); }
  Store& s() { return cs_.s(); }
  ClockStore cs_;
};

TEST_F(ApplyRunsTest, RoundTripKeepsEveryMemberAndTheThreeSideEffectStates) {
  ApplyRun run;
  run.JobID = "gh:1";
  run.Mode = ModeSubmit;
  // Stored in UTC whatever zone the caller used.
  run.StartedAt = base::Date(2024, 5, 1, 7, 0, 0, 5, base::FixedZone("BRT", -3 * 3600));
  run.FinishedAt = kT0.Add(base::Second);
  run.Submitted = true;
  run.Confirmation = "thank you page";
  // Sets members of several kinds, among them a flag, a list and a number, to send more than plain
  // texts through the stored form.
  FieldResult f{.Label = "Email", .FieldType = "email", .Value = "a@b.test", .Source = "profile",
                .Required = true, .Options = {"x", "y"}, .Step = 2};
  run.Fields = {f};
  run.Unfilled = {FieldResult{.Label = "Why us?", .NeedsReview = true, .Err = "too long"}};
  run.ScreenshotPath = "/tmp/shot.png";
  run.Error = "";
  run.Clicked = true;
  run.Live = true;
  // ApplyRun derives from the identity type, so the cast assigns just that base part and leaves
  // the members set above untouched.
  static_cast<adapterid::Identity&>(run) = FullIdentity("a");
  run.ReviewedAdapter = FullIdentity("b");
  run.RetryReason = "first try";
  run.SideEffects = std::vector<SideEffect>{"upload", "click"};
  run.ReviewInvalidatedAt = kT0.Add(base::Hour);
  run.ReviewInvalidatedReason = "adapter changed";
  run.Screenshot = "PNGBYTES";
  // Given a value here so that the empty text read back below shows the store drops it.
  run.AdapterFault = "yes";

  int64_t id = MustAdd(s(), run);
  // MustAdd gives 0 on failure, and the reads below would then only add misleading errors.
  ASSERT_GT(id, 0);
  ApplyRun got = MustRun(s(), id);
  EXPECT_EQ(got.ID, id);
  EXPECT_EQ(got.JobID, "gh:1");
  EXPECT_EQ(got.Mode, "submit");
  EXPECT_EQ(got.StartedAt, run.StartedAt);
  // The times above compare equal although the caller's zone was not UTC, so equality looks at the
  // instant and the zone needs a check of its own.
  EXPECT_TRUE(got.StartedAt.Location().IsUTC());
  EXPECT_EQ(got.FinishedAt, run.FinishedAt);
  EXPECT_TRUE(got.Submitted);
  EXPECT_TRUE(got.Clicked);
  EXPECT_TRUE(got.Live);
  EXPECT_EQ(got.Confirmation, "thank you page");
  ASSERT_EQ(got.Fields.size(), 1u);
  EXPECT_EQ(got.Fields[0].Options, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(got.Fields[0].Step, 2);
  ASSERT_EQ(got.Unfilled.size(), 1u);
  EXPECT_EQ(got.Unfilled[0].Err, "too long");
  // Equal called on the run compares its own identity part, not the reviewed adapter's.
  EXPECT_TRUE(got.Equal(FullIdentity("a")));
  EXPECT_TRUE(got.ReviewedAdapter.Equal(FullIdentity("b")));
  EXPECT_EQ(got.RetryOf, 0);
  EXPECT_EQ(got.RetryReason, "first try");
  ASSERT_TRUE(got.SideEffects.has_value());
  EXPECT_EQ(*got.SideEffects, (std::vector<SideEffect>{"upload", "click"}));
  ASSERT_TRUE(got.ReviewInvalidatedAt.has_value());
  EXPECT_EQ(*got.ReviewInvalidatedAt, kT0.Add(base::Hour));
  EXPECT_EQ(got.ReviewInvalidatedReason, "adapter changed");
  EXPECT_EQ(got.Screenshot, "");  // never stored
  EXPECT_EQ(got.AdapterFault, "");
  // 07:00 in a zone three hours behind UTC is 10:00 UTC, and the 5 nanoseconds survive as the last
  // of nine decimal digits.
  EXPECT_EQ(One(s(), "SELECT started_at FROM apply_runs WHERE id = ?", {id}),
            "2024-05-01T10:00:00.000000005Z");
  // The member uses 0 for "no retry" but the column holds NULL, since a stored 0 would be a link
  // to a run that does not exist.
  EXPECT_EQ(One(s(), "SELECT retry_of FROM apply_run_meta WHERE run_id = ?", {id}), "NULL");

  // Absent and empty side-effect lists, and absent field lists.
  ApplyRun absent = DryRun("gh:1", kT0);
  ApplyRun empty = DryRun("gh:1", kT0);
  // An empty list says that the effects are known and there were none. The run above leaves the
  // member without a value, which says nothing is known.
  empty.SideEffects = std::vector<SideEffect>{};
  int64_t a = MustAdd(s(), absent);
  int64_t e = MustAdd(s(), empty);
  EXPECT_EQ(One(s(), "SELECT side_effects FROM apply_run_meta WHERE run_id = ?", {a}), "NULL");
  EXPECT_EQ(One(s(), "SELECT side_effects FROM apply_run_meta WHERE run_id = ?", {e}), "[]");
  // In SQL, joining with a NULL gives NULL, so "[][]" proves that both columns hold an empty JSON
  // list.
  EXPECT_EQ(One(s(), "SELECT fields || unfilled FROM apply_runs WHERE id = ?", {a}), "[][]");
  ApplyRun ga = MustRun(s(), a);
  ApplyRun ge = MustRun(s(), e);
  EXPECT_FALSE(ga.SideEffects.has_value());
  // Unknown effects count as possible effects; a known empty list, as in the other run, is what
  // rules them out.
  EXPECT_TRUE(ga.MayHaveSideEffects());
  ASSERT_TRUE(ge.SideEffects.has_value());
  EXPECT_FALSE(ge.MayHaveSideEffects());
  EXPECT_TRUE(ga.Fields.empty());
  EXPECT_FALSE(ga.ReviewInvalidatedAt.has_value());
  EXPECT_FALSE(ga.Live);
}

// Compares the complete text, so key order, escaping and the choice between an empty list, null
// and a left-out key are all fixed by this test. A new or moved member changes the expected
// string.
TEST_F(ApplyRunsTest, JSONFormHasTheIdentityAtTheTopLevel) {
  ApplyRun run = DryRun("gh:1", kT0);
  run.ID = 7;
  static_cast<adapterid::Identity&>(run) = FullIdentity("a");
  run.Fields = {FieldResult{.Label = "<b>"}};
  auto text = marshal(run);
  ASSERT_TRUE(text.has_value());
  // Absent field lists are written as [], while absent side effects are written as null, so a
  // reader of the JSON can still tell unknown from none.
  EXPECT_EQ(*text,
            "{\"id\":7,\"jobId\":\"gh:1\",\"mode\":\"dry_run\","
            "\"startedAt\":\"2024-05-01T09:59:00Z\",\"finishedAt\":\"2024-05-01T10:00:00Z\","
            "\"submitted\":false,\"confirmation\":\"\",\"fields\":[{\"label\":\"\\u003cb\\u003e\","
            "\"fieldType\":\"\",\"value\":\"\",\"source\":\"\",\"required\":false,"
            "\"needsReview\":false,\"err\":\"\",\"intent\":\"\",\"key\":\"\",\"options\":[],"
            "\"country\":\"\",\"currency\":\"\",\"company\":\"\"}],\"unfilled\":[],"
            "\"screenshotPath\":\"\",\"error\":\"\",\"clicked\":false,"
            "\"adapterId\":\"firstparty.a\",\"adapterVersion\":\"1.2.a\","
            "\"adapterDigest\":\"digest-a\",\"adapterVariant\":\"variant-a\","
            "\"adapterPolicy\":\"policy-a\",\"reviewedAdapter\":{\"adapterId\":\"\","
            "\"adapterVersion\":\"\",\"adapterDigest\":\"\",\"adapterVariant\":\"\","
            "\"adapterPolicy\":\"\"},\"retryOf\":0,\"retryReason\":\"\",\"sideEffects\":null,"
            "\"reviewInvalidatedAt\":null,\"reviewInvalidatedReason\":\"\"}");
  // A live tab's fill says so; a dry run's form above carries no mark.
  run.Live = true;
  auto live = marshal(run);
  ASSERT_TRUE(live.has_value());
  // Searching for the neighbouring keys as well pins the place of the mark, between clicked and
  // the identity.
  EXPECT_NE(live->find("\"clicked\":false,\"live\":true,\"adapterId\""), std::string::npos) << *live;
}

TEST_F(ApplyRunsTest, RunWithoutMetadataReadsAsEmptyMetadata) {
  testing::AddRun(s(), "gh:1", "dry_run", kT0);  // a bare row, as an older program left it
  // The bare row is the first one in this store, so its id is 1.
  ApplyRun got = MustRun(s(), 1);
  EXPECT_TRUE(got.IsZero());
  EXPECT_TRUE(got.ReviewedAdapter.IsZero());
  EXPECT_EQ(got.RetryOf, 0);
  // A missing metadata row must read as unknown effects, not as an empty list, or the run would
  // seem to have had none.
  EXPECT_FALSE(got.SideEffects.has_value());
  EXPECT_FALSE(got.ReviewInvalidatedAt.has_value());
  EXPECT_EQ(got.String(), "no adapter identity");
  EXPECT_FALSE(got.Complete());
}

TEST_F(ApplyRunsTest, UnreadableStoredTextsReadAsEmptyAndUnknown) {
  int64_t id = MustAdd(s(), DryRun("gh:1", kT0));
  // Three kinds of bad content at once: text that is not JSON, a JSON null where a list belongs,
  // and a time that doesn't parse. Reading still succeeds, and each turns into its empty value.
  MustExec(s(), "UPDATE apply_runs SET fields = 'not json', unfilled = 'null', "
                "started_at = 'yesterday' WHERE id = ?", {id});
  MustExec(s(), "UPDATE apply_run_meta SET side_effects = '{bad' WHERE run_id = ?", {id});
  ApplyRun got = MustRun(s(), id);
  EXPECT_TRUE(got.Fields.empty());
  EXPECT_TRUE(got.Unfilled.empty());
  EXPECT_TRUE(got.StartedAt.IsZero());
  // A side-effect record that cannot be read never claims "none".
  EXPECT_FALSE(got.SideEffects.has_value());
  EXPECT_TRUE(got.MayHaveSideEffects());
  // The JSON text null is readable, unlike the broken text before it, and gives a known empty
  // list. SQL NULL in the same column would mean unknown.
  MustExec(s(), "UPDATE apply_run_meta SET side_effects = 'null' WHERE run_id = ?", {id});
  got = MustRun(s(), id);
  ASSERT_TRUE(got.SideEffects.has_value());
  EXPECT_TRUE(got.SideEffects->empty());
}

TEST_F(ApplyRunsTest, AddIsAllOrNothing) {
  ApplyRun bad = DryRun("gh:1", kT0);
  bad.RetryOf = 999;  // no such run: the metadata row is refused, so the run is too
  auto r = AddApplyRun(s(), bad);
  ASSERT_FALSE(r.has_value());
  // Counting both tables shows that the refused metadata row took the run row with it.
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_runs"), "0");
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_run_meta"), "0");
  // Here the job is the missing link, so the refusal does not depend on the metadata.
  auto missing_job = AddApplyRun(s(), DryRun("gh:none", kT0));
  EXPECT_FALSE(missing_job.has_value());
  EXPECT_TRUE(base::Is(GetApplyRun(s(), 1).error(), ErrNotFound));
}

TEST_F(ApplyRunsTest, ListingsAndTheirOrders) {
  int64_t r1 = MustAdd(s(), DryRun("gh:1", kT0));
  int64_t r2 = MustAdd(s(), DryRun("gh:2", kT0));
  // Added last but finished an hour before the others, so that order by time and order by id give
  // different answers.
  int64_t r3 = MustAdd(s(), DryRun("gh:1", kT0.Add(-base::Hour)));
  // The run with the greater id comes first because it ran earlier: a job's runs are listed by
  // time.
  EXPECT_EQ(IDs(ApplyRuns(s(), "gh:1")), (std::vector<int64_t>{r3, r1}));
  EXPECT_TRUE(ApplyRuns(s(), "gh:none").value().empty());

  ASSERT_TRUE(SetApplyRunRetry(s(), r3, r1, "timeout").has_value());
  ASSERT_TRUE(SetApplyRunRetry(s(), r2, r1, "other").has_value());
  // Retries are listed by id instead. r2 comes before r3 although r3 ran an hour earlier and was
  // linked first.
  EXPECT_EQ(IDs(RetriesOf(s(), r1)), (std::vector<int64_t>{r2, r3}));
  EXPECT_EQ(MustRun(s(), r3).RetryReason, "timeout");
  EXPECT_EQ(MustRun(s(), r3).RetryOf, r1);
}

TEST_F(ApplyRunsTest, RetryLinkErrors) {
  int64_t r1 = MustAdd(s(), DryRun("gh:1", kT0));
  // 0 means "no retry" in a run, so it can't be passed as the run being retried and has an error
  // of its own.
  auto zero = SetApplyRunRetry(s(), r1, 0, "x");
  ASSERT_FALSE(zero.has_value());
  EXPECT_TRUE(base::Is(zero.error(), ErrRetryNeedsRun));
  EXPECT_EQ(zero.error().Message(), "store: a retry needs the run it retries");
  // Here the run to be updated is the unknown one, which gives ErrNotFound; the retried run r1
  // does exist.
  auto unknown = SetApplyRunRetry(s(), 99, r1, "x");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_TRUE(base::Is(unknown.error(), ErrNotFound));
  // A link to a run that does not exist is refused by the schema, and the
  // metadata stays as it was.
  EXPECT_FALSE(SetApplyRunRetry(s(), r1, 99, "x").has_value());
  EXPECT_EQ(MustRun(s(), r1).RetryOf, 0);
  // Deleting the retried run drops the link.
  int64_t r2 = MustAdd(s(), DryRun("gh:2", kT0));
  ASSERT_TRUE(SetApplyRunRetry(s(), r2, r1, "again").has_value());
  MustExec(s(), "DELETE FROM apply_runs WHERE id = ?", {r1});
  // The retry itself survives the delete and reads like a run that never was a retry.
  EXPECT_EQ(MustRun(s(), r2).RetryOf, 0);
}

// Six runs of one job, each with a reason to win or lose. With kT0 at 10:00, a and b finish at
// 10:00, the next at 09:00, the partly filled one at 10:01, the failed one at 10:02 and the submit
// at 10:03.
TEST_F(ApplyRunsTest, LatestDryRunChoices) {
  // Clean runs with equal finish times: the greater id wins; a later-added
  // run that finished earlier loses.
  int64_t a = MustAdd(s(), DryRun("gh:1", kT0));
  int64_t b = MustAdd(s(), DryRun("gh:1", kT0));
  MustAdd(s(), DryRun("gh:1", kT0.Add(-base::Hour)));
  // A run with one unfilled field counts only as a filled dry run.
  ApplyRun partly = DryRun("gh:1", kT0.Add(base::Minute));
  partly.Unfilled = {FieldResult{.Label = "Salary"}};
  int64_t p = MustAdd(s(), partly);
  // A failed run and a submit count for neither.
  int64_t failed = MustAdd(s(), DryRun("gh:1", kT0.Add(2 * base::Minute), "timeout"));
  ApplyRun submit = DryRun("gh:1", kT0.Add(3 * base::Minute));
  submit.Mode = ModeSubmit;
  MustAdd(s(), submit);

  auto latest = LatestDryRun(s(), "gh:1").value();
  ASSERT_TRUE(latest.has_value());
  // The three later runs are passed over as partly filled, failed and a submit. That leaves a and
  // b tied at 10:00, and b has the greater id.
  EXPECT_EQ(latest->ID, b);
  auto filled = LatestFilledDryRun(s(), "gh:1").value();
  ASSERT_TRUE(filled.has_value());
  // Being partly filled is no bar here, so 10:01 beats 10:00; the later failed run is still passed
  // over.
  EXPECT_EQ(filled->ID, p);
  // A job without runs gives a successful result holding no run, not an error.
  EXPECT_FALSE(LatestDryRun(s(), "gh:2").value().has_value());

  // Invalidation up to p: the partly filled run is never marked; the three
  // clean ones are.
  auto n = InvalidateDryRuns(s(), "gh:1", p, "adapter changed", kT0.Add(base::Hour));
  ASSERT_TRUE(n.has_value()) << n.error().Message();
  EXPECT_EQ(*n, 3);
  EXPECT_FALSE(MustRun(s(), p).ReviewInvalidatedAt.has_value());
  latest = LatestDryRun(s(), "gh:1").value();
  // Each clean run is now marked, and the lookup does not fall back to a marked one.
  EXPECT_FALSE(latest.has_value());
  filled = LatestFilledDryRun(s(), "gh:1").value();
  ASSERT_TRUE(filled.has_value());
  EXPECT_EQ(filled->ID, p);
  // Again: nothing more is marked and the first time and reason stay.
  EXPECT_EQ(InvalidateDryRuns(s(), "gh:1", p, "second", kT0.Add(2 * base::Hour)).value(), 0);
  ApplyRun got = MustRun(s(), a);
  ASSERT_TRUE(got.ReviewInvalidatedAt.has_value());
  EXPECT_EQ(*got.ReviewInvalidatedAt, kT0.Add(base::Hour));
  EXPECT_EQ(got.ReviewInvalidatedReason, "adapter changed");
  // The invalidation kept the metadata the runs already had.
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_run_meta"), "6");

  // The newest dry run per job, whatever its state; jobs without one are
  // missing.
  std::vector<std::string> jobs = {"gh:1", "gh:2", "gh:none"};
  auto table = LatestDryRuns(s(), jobs).value();
  ASSERT_EQ(table.size(), 1u);
  // The failed run at 10:02 is the newest dry run. The submit at 10:03 is no dry run, and gh:2 has
  // no run at all, so the table has a single entry.
  EXPECT_EQ(table.at("gh:1").ID, failed);
}

// Covers runs whose metadata row does not exist when they are to be marked; an update alone would
// find nothing to change.
TEST_F(ApplyRunsTest, InvalidationCreatesMissingMetadataRows) {
  testing::AddRun(s(), "gh:1", "dry_run", kT0);  // run 1 without metadata
  // This run carries text that is not JSON and is not taken for a clean one, so the count below is
  // 1 although both ids lie under the bound of 10.
  testing::AddRun(s(), "gh:1", "dry_run", kT0, "", "not json");
  EXPECT_EQ(InvalidateDryRuns(s(), "gh:1", 10, "changed", kT0).value(), 1);
  ApplyRun got = MustRun(s(), 1);
  ASSERT_TRUE(got.ReviewInvalidatedAt.has_value());
  EXPECT_TRUE(got.IsZero());
  // The row made for the mark must leave the side effects unknown; an empty list there would claim
  // that nothing was done.
  EXPECT_FALSE(got.SideEffects.has_value());
}

// A run whose unfilled fields the user's drafts complete is sent like a
// clean one: its review, and every earlier filled run's, can be ended too;
// failed runs, submits, later runs and other jobs' runs are left alone.
TEST_F(ApplyRunsTest, InvalidatingFilledRunsTakesPartlyFilledOnes) {
  int64_t clean = MustAdd(s(), DryRun("gh:1", kT0));
  ApplyRun partly = DryRun("gh:1", kT0.Add(base::Minute));
  partly.Unfilled = {FieldResult{.Label = "Shift", .Required = true}};
  int64_t p = MustAdd(s(), partly);
  int64_t failed = MustAdd(s(), DryRun("gh:1", kT0.Add(2 * base::Minute), "timeout"));
  ApplyRun submit = DryRun("gh:1", kT0.Add(3 * base::Minute));
  submit.Mode = ModeSubmit;
  int64_t sent = MustAdd(s(), submit);
  int64_t other = MustAdd(s(), partly);
  MustExec(s(), "UPDATE apply_runs SET job_id = 'gh:2' WHERE id = ?", {other});
  int64_t later = MustAdd(s(), partly);

  // The bound is an id and includes the run it names. The ids run from 1 in the order added, so
  // with sent = 4 the clean run 1 and the partly filled run 2 are marked, while 3 failed, 4 is a
  // submit and 6 lies beyond the bound.
  EXPECT_EQ(InvalidateFilledDryRuns(s(), "gh:1", sent, "adapter changed", kT0.Add(base::Hour)).value(), 2);
  EXPECT_TRUE(MustRun(s(), clean).ReviewInvalidatedAt.has_value());
  EXPECT_TRUE(MustRun(s(), p).ReviewInvalidatedAt.has_value());
  EXPECT_EQ(MustRun(s(), p).ReviewInvalidatedReason, "adapter changed");
  for (int64_t id : {failed, sent, other, later}) EXPECT_FALSE(MustRun(s(), id).ReviewInvalidatedAt.has_value()) << id;
  auto filled = LatestFilledDryRun(s(), "gh:1").value();
  ASSERT_TRUE(filled.has_value());
  // It finished at the same time as p, but p is marked by now and no longer a candidate.
  EXPECT_EQ(filled->ID, later);
  // Runs already marked are not counted or marked again.
  EXPECT_EQ(InvalidateFilledDryRuns(s(), "gh:1", sent, "again", kT0.Add(2 * base::Hour)).value(), 0);
}

TEST_F(ApplyRunsTest, SideEffectsMerge) {
  ApplyRun run = DryRun("gh:1", kT0);
  run.SideEffects = std::vector<SideEffect>{"upload"};
  int64_t id = MustAdd(s(), run);
  const std::vector<SideEffect> click = {"click"};
  ASSERT_TRUE(AddApplyRunSideEffects(s(), id, click).has_value());
  EXPECT_EQ(*MustRun(s(), id).SideEffects, (std::vector<SideEffect>{"upload", "click"}));
  // The same effect a second time succeeds and leaves the list as it was, so a caller may repeat
  // the call.
  ASSERT_TRUE(AddApplyRunSideEffects(s(), id, click).has_value());
  EXPECT_EQ(*MustRun(s(), id).SideEffects, (std::vector<SideEffect>{"upload", "click"}));

  // No metadata row yet: one is made; no effect given still makes the
  // effects known.
  testing::AddRun(s(), "gh:2", "dry_run", kT0);
  // AddRun's result is not used here; the new row takes the next id after the one run added so
  // far.
  int64_t bare = id + 1;
  ASSERT_TRUE(AddApplyRunSideEffects(s(), bare, {}).has_value());
  ApplyRun got = MustRun(s(), bare);
  ASSERT_TRUE(got.SideEffects.has_value());
  EXPECT_TRUE(got.SideEffects->empty());
  // The repeated effect lies inside one call this time. It is kept once, at the place where it
  // first appears.
  const std::vector<SideEffect> two = {"account", "draft_save", "account"};
  ASSERT_TRUE(AddApplyRunSideEffects(s(), bare, two).has_value());
  EXPECT_EQ(*MustRun(s(), bare).SideEffects, (std::vector<SideEffect>{"account", "draft_save"}));

  // An unreadable list stays unknown: adding to it never turns it into a
  // known list that would allow another submit.
  MustExec(s(), "UPDATE apply_run_meta SET side_effects = '{bad' WHERE run_id = ?", {bare});
  // The call reports success although nothing is added; the raw text checked below shows the
  // stored list is left exactly as it was.
  ASSERT_TRUE(AddApplyRunSideEffects(s(), bare, click).has_value());
  EXPECT_FALSE(MustRun(s(), bare).SideEffects.has_value());
  EXPECT_EQ(One(s(), "SELECT side_effects FROM apply_run_meta WHERE run_id = ?", {bare}), "{bad");

  auto missing = AddApplyRunSideEffects(s(), 999, click);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(base::Is(missing.error(), ErrNotFound));
  // The failed call must not leave a metadata row for a run that does not exist.
  EXPECT_EQ(One(s(), "SELECT COUNT(*) FROM apply_run_meta WHERE run_id = 999"), "0");
}

TEST(ApplyRunValue, WithSideEffectNeverChangesASharedList) {
  ApplyRun a;
  EXPECT_TRUE(a.MayHaveSideEffects());
  // WithSideEffect returns a changed copy. Starting from unknown effects, the copy has a known
  // list holding just the new one, while a stays unknown.
  ApplyRun b = a.WithSideEffect("click");
  EXPECT_FALSE(a.SideEffects.has_value());
  EXPECT_EQ(*b.SideEffects, (std::vector<SideEffect>{"click"}));
  ApplyRun c = b;  // c and b hold equal lists
  ApplyRun d = c.WithSideEffect("upload");
  EXPECT_EQ(*c.SideEffects, (std::vector<SideEffect>{"click"}));
  EXPECT_EQ(*d.SideEffects, (std::vector<SideEffect>{"click", "upload"}));
  // Adding an effect that is already in the list gives an equal list, with no second entry and no
  // change of order.
  EXPECT_EQ(*d.WithSideEffect("click").SideEffects, *d.SideEffects);
  ApplyRun none;
  none.SideEffects = std::vector<SideEffect>{};
  EXPECT_FALSE(none.MayHaveSideEffects());
}

}  // namespace
}  // namespace kestrova::store
