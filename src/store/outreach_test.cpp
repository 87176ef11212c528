// Outreach drafts, status moves and their event log, limits, statistics
// and job posters.
#include "store/outreach.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/job_test_support.h"

namespace kestrova::store {
namespace {

using testing::ClockStore;
using testing::Column;
using testing::kT0;
using testing::MustExec;
using testing::MustUpsert;
using testing::One;
using testing::Posting;

// A fixed offset three hours behind UTC, used where the local day and the UTC day must differ.
const base::Location kBRT = base::FixedZone("BRT", -3 * 3600);

// The angle brackets and ampersand in the headline are deliberate: they make the JSON test show
// how such characters are escaped.
tasks::Recruiter Person(std::string_view name) {
  return tasks::Recruiter{.Name = std::string(name),
                          .Headline = "Talent <partner> & friend",
                          .Company = "Acme",
                          .ProfileURL = "https://www.linkedin.com/in/x"};
}

// Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value. On
// failure the test is marked failed and goes on with id 0.
int64_t MustDraft(Store& s, std::string_view name = "Rita", base::Time at = kT0) {
  auto d = AddOutreachDraft(s, Person(name), "Hello!", at);
  EXPECT_TRUE(d.has_value()) << (d ? "" : d.error().Message());
  return d ? d->ID : 0;
}

// Gives each event as "kind/via", for example "sent/manual". Sorting by id shows insertion order,
// which matters because the events of one status move share the same time.
std::vector<std::string> Events(Store& s, int64_t id) {
  return Column(s, "SELECT kind || '/' || via FROM outreach_events WHERE draft_id = ? ORDER BY id",
                {id});
}

void MustStatus(Store& s, int64_t id, std::string_view status, const base::Time& at,
                std::string_view via = "manual") {
  // A failed ASSERT here returns from this helper only, so the calling test is marked failed but
  // still runs on.
  auto r = SetOutreachStatusVia(s, id, status, via, at);
  ASSERT_TRUE(r.has_value()) << status << ": " << r.error().Message();
}

TEST(OutreachDrafts, ADraftWithoutExtraHasNoLinkRow) {
  ClockStore cs;
  // The time is handed over in a zone other than UTC. The checks below show that the instant is
  // kept and that the stored text is in UTC.
  auto d = AddOutreachDraft(cs.s(), Person("Rita"), "Hi Rita", kT0.In(kBRT));
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  EXPECT_GT(d->ID, 0);
  EXPECT_EQ(d->Recruiter, Person("Rita"));
  EXPECT_EQ(d->Note, "Hi Rita");
  EXPECT_EQ(d->Status, "drafted");
  EXPECT_EQ(d->CreatedAt, kT0);
  EXPECT_EQ(d->UpdatedAt, kT0);
  EXPECT_EQ(d->Job, OutreachJob{});
  EXPECT_EQ(d->Kind, "");
  EXPECT_FALSE(d->WithoutNote);
  EXPECT_FALSE(d->MessagedAt.has_value());
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_jobs"), "0");
  EXPECT_EQ(One(cs.s(), "SELECT created_at FROM outreach_drafts"), "2024-05-01T10:00:00.000000000Z");

  auto json = base::json::Marshal(*d);
  ASSERT_TRUE(json.has_value());
  // Pins the exact JSON: field order, the escaped <, > and &, and null for a messaged time that is
  // not set. The id is 1 because this is the first draft of a fresh store.
  EXPECT_EQ(*json,
            "{\"id\":1,\"recruiter\":{\"name\":\"Rita\",\"headline\":\"Talent \\u003cpartner\\u003e "
            "\\u0026 friend\",\"company\":\"Acme\",\"profileUrl\":\"https://www.linkedin.com/in/x\"},"
            "\"note\":\"Hi Rita\",\"status\":\"drafted\",\"createdAt\":\"2024-05-01T10:00:00Z\","
            "\"updatedAt\":\"2024-05-01T10:00:00Z\",\"job\":{\"jobId\":\"\",\"title\":\"\","
            "\"company\":\"\"},\"kind\":\"\",\"message\":\"\",\"withoutNote\":false,"
            "\"messagedAt\":null}");
}

TEST(OutreachDrafts, ExtrasAreStoredAndListedPerJob) {
  ClockStore cs;
  // All five texts are filled, so the read-back shows each one coming from the link row.
  OutreachExtra extra{.Job = {.JobID = "gh:1", .Title = "Engineer", .Company = "Acme"},
                      .Kind = "applied",
                      .Message = "Thanks for reading"};
  auto a = AddOutreachDraftFor(cs.s(), Person("A"), "note a", extra, kT0);
  ASSERT_TRUE(a.has_value()) << a.error().Message();
  EXPECT_EQ(a->Job, extra.Job);
  EXPECT_EQ(a->Kind, "applied");
  EXPECT_EQ(a->Message, "Thanks for reading");
  // Only a kind still makes a link row.
  auto b = AddOutreachDraftFor(cs.s(), Person("B"), "note b", OutreachExtra{.Kind = "recruiter"},
                               kT0);
  ASSERT_TRUE(b.has_value()) << b.error().Message();
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_jobs"), "2");
  // Created a minute later than the other two, which share kT0. The expected order c, b, a
  // therefore needs both sort keys: time puts c first, and id puts b before a.
  auto c = AddOutreachDraftFor(cs.s(), Person("C"), "note c", extra, kT0.Add(base::Minute));
  ASSERT_TRUE(c.has_value());

  // Newest first: creation time, then id, descending.
  auto all = OutreachDrafts(cs.s());
  ASSERT_TRUE(all.has_value()) << all.error().Message();
  std::vector<int64_t> ids;
  for (const auto& d : *all) ids.push_back(d.ID);
  EXPECT_EQ(ids, (std::vector<int64_t>{c->ID, b->ID, a->ID}));

  // The draft with only a kind has a link row but no job id, so it is missing here although the
  // full list has it.
  auto for_job = OutreachDraftsForJob(cs.s(), "gh:1");
  ASSERT_TRUE(for_job.has_value());
  ASSERT_EQ(for_job->size(), 2u);
  EXPECT_EQ((*for_job)[0].ID, c->ID);
  EXPECT_EQ((*for_job)[1].ID, a->ID);
  EXPECT_TRUE(OutreachDraftsForJob(cs.s(), "gh:2")->empty());
}

TEST(OutreachDrafts, ALinkRowThatCannotBeWrittenTakesTheDraftBack) {
  ClockStore cs;
  // Makes the second insert of the transaction fail after the draft row has gone in. The message
  // alone is enough to ask for a link row, so the trigger is reached.
  MustExec(cs.s(), "CREATE TRIGGER boom BEFORE INSERT ON outreach_jobs "
                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  auto d = AddOutreachDraftFor(cs.s(), Person("A"), "n", OutreachExtra{.Message = "m"}, kT0);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Message(), "forced failure");
  // Zero rows show that the draft insert was rolled back with the failed link row.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_drafts"), "0");
}

TEST(OutreachDrafts, MissingAndUnreadableDrafts) {
  ClockStore cs;
  auto none = GetOutreachDraft(cs.s(), 42);
  ASSERT_FALSE(none.has_value());
  EXPECT_TRUE(base::Is(none.error(), ErrNotFound));
  EXPECT_TRUE(base::Is(UpdateOutreachNote(cs.s(), 42, "x", kT0).error(), ErrNotFound));
  // Deleting a missing draft succeeds, unlike the read and the note update above.
  EXPECT_TRUE(DeleteOutreachDraft(cs.s(), 42).has_value());

  int64_t id = MustDraft(cs.s());
  // Cuts the stored JSON short behind the API's back, since drafts added through it are encoded
  // properly.
  MustExec(cs.s(), "UPDATE outreach_drafts SET recruiter = '{\"name\":' WHERE id = ?", {id});
  auto bad = GetOutreachDraft(cs.s(), id);
  ASSERT_FALSE(bad.has_value());
  // rfind with position 0 is a prefix check: the message must start with the draft's id, while the
  // decoder's own text after it is left open.
  EXPECT_EQ(bad.error().Message().rfind(base::Sprintf("outreach draft %d: ", id), 0), 0u)
      << bad.error().Message();
  EXPECT_TRUE(base::Is(bad.error(), base::json::ErrSyntax));
  // The only draft is unreadable, and the list reports that as an error instead of coming back
  // empty.
  auto list = OutreachDrafts(cs.s());
  ASSERT_FALSE(list.has_value());
  EXPECT_TRUE(base::Is(list.error(), base::json::ErrSyntax));
}

TEST(OutreachDrafts, NoteEditAndDeleteKeepTheLog) {
  ClockStore cs;
  // The kind forces a link row, so the test can check below that the row outlives the draft.
  int64_t id = AddOutreachDraftFor(cs.s(), Person("A"), "n", OutreachExtra{.Kind = "applied"}, kT0)
                   ->ID;
  ASSERT_TRUE(UpdateOutreachNote(cs.s(), id, "better note", kT0.Add(base::Hour)).has_value());
  auto d = GetOutreachDraft(cs.s(), id);
  EXPECT_EQ(d->Note, "better note");
  EXPECT_EQ(d->UpdatedAt, kT0.Add(base::Hour));
  EXPECT_EQ(d->CreatedAt, kT0);

  // Straight from "drafted" to "accepted", which logs two events: the implied send and the
  // acceptance.
  MustStatus(cs.s(), id, "accepted", kT0);
  ASSERT_TRUE(DeleteOutreachDraft(cs.s(), id).has_value());
  EXPECT_TRUE(base::Is(GetOutreachDraft(cs.s(), id).error(), ErrNotFound));
  EXPECT_EQ(Events(cs.s(), id), (std::vector<std::string>{"sent/manual", "accepted/manual"}));
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_jobs WHERE draft_id = ?", {id}), "1");
  // The deleted draft's events still count.
  auto stats = GetOutreachStats(cs.s());
  ASSERT_TRUE(stats.has_value()) << stats.error().Message();
  EXPECT_EQ(stats->Contacted, 1);
  EXPECT_EQ(stats->Accepted, 1);
  // Limits behave like the statistics: deleting a draft does not give an invitation back.
  EXPECT_EQ(*OutreachSentSince(cs.s(), kT0.StartOfDay()), 1);
}

TEST(OutreachStatus, MovesKeepTheEventLogInStep) {
  // Each step lists the complete log in insertion order, so an event that should have been removed
  // fails the step just like a missing one.
  struct Step {
    const char* status;
    std::vector<std::string> events;  // the whole log after the step
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"drafted straight to replied logs the send and the reply",
       {{"replied", {"sent", "replied"}}}},
      {"replied back to accepted drops later progress and logs accepted again",
       {{"accepted", {"sent", "accepted"}},
        {"replied", {"sent", "accepted", "replied"}},
        {"accepted", {"sent", "accepted", "accepted"}}}},
      {"interviewing back to replied drops the interview",
       {{"interviewing", {"sent", "interviewing"}}, {"replied", {"sent", "replied"}}}},
      {"accepted to skipped takes back the same day's send only",
       {{"accepted", {"sent", "accepted"}}, {"skipped", {"accepted", "skipped"}}}},
      {"interviewing to closed keeps the interview",
       {{"interviewing", {"sent", "interviewing"}},
        {"closed", {"sent", "interviewing", "closed"}}}},
      {"sent back to drafted on the same day removes the send",
       {{"sent", {"sent"}}, {"drafted", {}}}},
      {"drafted to drafted writes nothing", {{"drafted", {}}}},
      {"closed back to sent drops every progress event",
       {{"closed", {"sent", "closed"}}, {"sent", {"sent"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case, so no events or ids carry over from the case before.
    ClockStore cs;
    int64_t id = MustDraft(cs.s());
    base::Time at = kT0;
    for (const Step& step : c.steps) {
      // Each step comes one minute later, so all steps stay on kT0's day and a send can still be
      // taken back. The changing time also lets the updatedAt check below tell the steps apart.
      at = at.Add(base::Minute);
      MustStatus(cs.s(), id, step.status, at);
      EXPECT_EQ(Column(cs.s(), "SELECT kind FROM outreach_events WHERE draft_id = ? ORDER BY id",
                       {id}),
                step.events)
          << "after " << step.status;
      // The draft row is checked beside the log, since both are written by the same move.
      auto d = GetOutreachDraft(cs.s(), id);
      ASSERT_TRUE(d.has_value());
      EXPECT_EQ(d->Status, step.status);
      EXPECT_EQ(d->UpdatedAt, at);
    }
  }
}

TEST(OutreachStatus, TheSameStatusOnlyRefreshesTheUpdateTime) {
  ClockStore cs;
  int64_t id = MustDraft(cs.s());
  MustStatus(cs.s(), id, "accepted", kT0, "assist");
  // The repeat uses the default via "manual" while the first move used "assist". The log still
  // shows only "assist", so the second call added nothing and changed no source.
  MustStatus(cs.s(), id, "accepted", kT0.Add(base::Hour));
  EXPECT_EQ(Events(cs.s(), id), (std::vector<std::string>{"sent/assist", "accepted/assist"}));
  EXPECT_EQ(GetOutreachDraft(cs.s(), id)->UpdatedAt, kT0.Add(base::Hour));
}

TEST(OutreachStatus, UnsendingTakesBackOnlyASendOfTheSameLocalDay) {
  ClockStore cs;
  // Sent at 20:00 in a zone three hours behind UTC (23:00 UTC), taken back
  // at 22:00 the same local evening (01:00 UTC the next day).
  const base::Time sent = base::Date(2024, 5, 1, 20, 0, 0, 0, kBRT);
  int64_t same_day = MustDraft(cs.s());
  MustStatus(cs.s(), same_day, "sent", sent);
  EXPECT_EQ(*OutreachSentSince(cs.s(), sent.StartOfDay()), 1);
  // The local day starts at 03:00 UTC on 1 May, and the send at 23:00 UTC lies after that, so it
  // is removed.
  MustStatus(cs.s(), same_day, "drafted", sent.Add(2 * base::Hour));
  EXPECT_TRUE(Events(cs.s(), same_day).empty());
  EXPECT_EQ(*OutreachSentSince(cs.s(), sent.StartOfDay()), 0);

  // Taken back the next local day: the earlier send stays logged.
  int64_t next_day = MustDraft(cs.s());
  MustStatus(cs.s(), next_day, "sent", sent);
  // Five hours on it is 01:00 local on 2 May. That day starts at 03:00 UTC on 2 May, after the
  // send, so the "sent" event stays and "skipped" is added.
  MustStatus(cs.s(), next_day, "skipped", sent.Add(5 * base::Hour));
  EXPECT_EQ(Events(cs.s(), next_day), (std::vector<std::string>{"sent/manual", "skipped/manual"}));
  // Only the second draft's send is left, as the first one was taken back above.
  EXPECT_EQ(*OutreachSentSince(cs.s(), sent.StartOfDay()), 1);
}

TEST(OutreachStatus, BadInputChangesNothing) {
  ClockStore cs;
  int64_t id = MustDraft(cs.s());
  auto r = SetOutreachStatusVia(cs.s(), id, "ghosted", "manual", kT0.Add(base::Hour));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "unknown outreach status \"ghosted\"");
  // The line break in the source checks that the error message prints it escaped as \n, not raw.
  r = SetOutreachStatusVia(cs.s(), id, "sent", "robot\n", kT0.Add(base::Hour));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "unknown source \"robot\\n\" (want assist or manual)");
  // Both bad calls carried a time one hour later, so an unchanged updatedAt shows that neither
  // reached the draft row.
  EXPECT_EQ(GetOutreachDraft(cs.s(), id)->UpdatedAt, kT0);
  EXPECT_EQ(GetOutreachDraft(cs.s(), id)->Status, "drafted");
  EXPECT_TRUE(Events(cs.s(), id).empty());

  // The store holds a single draft, so the next id does not exist.
  r = SetOutreachStatus(cs.s(), id + 1, "sent", kT0);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(base::Is(r.error(), ErrNotFound));
  // Counts the whole table rather than one draft's events, so an event logged under the missing id
  // would show up as well.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_events"), "0");

  // A failure inside the move rolls the status back with the events.
  MustStatus(cs.s(), id, "sent", kT0);
  // Fires only for "replied" events, which are inserted last in the move. The status update has
  // already run by then, so the checks below really test the rollback.
  MustExec(cs.s(), "CREATE TRIGGER boom BEFORE INSERT ON outreach_events WHEN NEW.kind = 'replied' "
                   "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
  r = SetOutreachStatus(cs.s(), id, "replied", kT0.Add(base::Hour));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(GetOutreachDraft(cs.s(), id)->Status, "sent");
  EXPECT_EQ(GetOutreachDraft(cs.s(), id)->UpdatedAt, kT0);
  EXPECT_EQ(Events(cs.s(), id), (std::vector<std::string>{"sent/manual"}));
}

TEST(OutreachExtras, WriteTheLinkRowAndTouchTheUpdateTimeAsTold) {
  ClockStore cs;
  int64_t id = MustDraft(cs.s());
  // The draft has no link row yet, so this call creates it; the next two calls update that same
  // row.
  ASSERT_TRUE(SetOutreachWithoutNote(cs.s(), id, true).has_value());
  auto d = GetOutreachDraft(cs.s(), id);
  EXPECT_TRUE(d->WithoutNote);
  EXPECT_EQ(d->Job, OutreachJob{});
  // The flag is the one extra that leaves the update time alone.
  EXPECT_EQ(d->UpdatedAt, kT0);
  EXPECT_FALSE(d->MessagedAt.has_value());

  ASSERT_TRUE(UpdateOutreachMessage(cs.s(), id, "Follow-up", kT0.Add(base::Hour)).has_value());
  d = GetOutreachDraft(cs.s(), id);
  EXPECT_EQ(d->Message, "Follow-up");
  // Still true after the message was written: each setter touches its own column and keeps the
  // others.
  EXPECT_TRUE(d->WithoutNote);
  EXPECT_EQ(d->UpdatedAt, kT0.Add(base::Hour));

  // 08:00 three hours behind UTC is 11:00 UTC, which is the stored text expected below.
  const base::Time messaged = base::Date(2024, 5, 2, 8, 0, 0, 0, kBRT);
  ASSERT_TRUE(SetOutreachMessaged(cs.s(), id, messaged).has_value());
  d = GetOutreachDraft(cs.s(), id);
  ASSERT_TRUE(d->MessagedAt.has_value());
  EXPECT_EQ(*d->MessagedAt, messaged);
  EXPECT_EQ(d->UpdatedAt, messaged);
  EXPECT_EQ(d->Message, "Follow-up");
  EXPECT_EQ(One(cs.s(), "SELECT messaged_at FROM outreach_jobs"), "2024-05-02T11:00:00.000000000Z");

  // No draft: ErrNotFound and no link row made for it.
  const int64_t missing = id + 7;
  EXPECT_TRUE(base::Is(SetOutreachWithoutNote(cs.s(), missing, true).error(), ErrNotFound));
  EXPECT_TRUE(base::Is(UpdateOutreachMessage(cs.s(), missing, "m", kT0).error(), ErrNotFound));
  EXPECT_TRUE(base::Is(SetOutreachMessaged(cs.s(), missing, kT0).error(), ErrNotFound));
  // The one row belongs to the existing draft; the three failed calls left none behind.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_jobs"), "1");
}

TEST(OutreachLimits, SentNotesAndOpenedPages) {
  ClockStore cs;
  // With an empty log the result is the zero time, not an error.
  EXPECT_TRUE(LastOutreachOpened(cs.s())->IsZero());
  int64_t with_note = MustDraft(cs.s(), "A");
  int64_t without = MustDraft(cs.s(), "B");
  int64_t earlier = MustDraft(cs.s(), "C");
  const base::Time day = kT0.Add(48 * base::Hour);  // 3 May; kT0 is 1 May
  // Set while the draft is still unsent: the flag lives in the link row, and the notes count looks
  // at it whenever it runs.
  ASSERT_TRUE(SetOutreachWithoutNote(cs.s(), without, true).has_value());
  MustStatus(cs.s(), with_note, "sent", day);
  MustStatus(cs.s(), without, "sent", day);
  MustStatus(cs.s(), earlier, "sent", kT0);
  // A second "sent" event of the same draft counts once.
  ASSERT_TRUE(AddOutreachEvent(cs.s(), with_note, "sent", "assist", day.Add(base::Minute)).has_value());

  // On 3 May two drafts were sent, and one of them went without a note, so 2 sends and 1 note.
  // From the start of the month the send of 1 May joins both figures, making 3 and 2. An hour
  // after the last sends, nothing is left to count.
  EXPECT_EQ(*OutreachSentSince(cs.s(), day.StartOfDay()), 2);
  EXPECT_EQ(*OutreachNotesSince(cs.s(), day.StartOfDay()), 1);
  EXPECT_EQ(*OutreachSentSince(cs.s(), StartOfMonth(day)), 3);
  EXPECT_EQ(*OutreachNotesSince(cs.s(), StartOfMonth(day)), 2);
  EXPECT_EQ(*OutreachSentSince(cs.s(), day.Add(base::Hour)), 0);

  // No draft has id 999; the event is accepted because the log is not tied to draft rows.
  ASSERT_TRUE(AddOutreachEvent(cs.s(), 999, "opened", "assist", kT0.Add(base::Hour)).has_value());
  // Logged second but with the earlier time, so the check below shows that the latest time wins,
  // not the last insert.
  ASSERT_TRUE(AddOutreachEvent(cs.s(), with_note, "opened", "manual", kT0).has_value());
  EXPECT_EQ(*LastOutreachOpened(cs.s()), kT0.Add(base::Hour));

  auto bad_via = AddOutreachEvent(cs.s(), with_note, "opened", "bot", kT0);
  ASSERT_FALSE(bad_via.has_value());
  EXPECT_EQ(bad_via.error().Message(), "unknown source \"bot\" (want assist or manual)");
  // The source is valid here, so the call gets past checkVia and the table's own constraint
  // refuses the kind.
  auto bad_kind = AddOutreachEvent(cs.s(), with_note, "waved", "manual", kT0);
  ASSERT_FALSE(bad_kind.has_value());
  EXPECT_NE(bad_kind.error().Message().find("CHECK constraint failed"), std::string::npos)
      << bad_kind.error().Message();
  // Only the two accepted events are there; the one with the bad source was refused before the
  // insert.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM outreach_events WHERE kind = 'opened'"), "2");
}

TEST(OutreachLimits, StartOfMonthInTheTimesOwnZone) {
  struct Case {
    base::Time in;
    base::Time want;
  };
  // Covers a mid-month time, a last evening of the month that is already the next month in UTC, a
  // time that is already the first midnight, and the zero time. The last two must come back
  // unchanged.
  const Case cases[] = {
      {base::Date(2024, 3, 15, 10, 30, 0, 0, kBRT), base::Date(2024, 3, 1, 0, 0, 0, 0, kBRT)},
      // Already April in UTC, still March where the time was taken.
      {base::Date(2024, 3, 31, 23, 0, 0, 0, kBRT), base::Date(2024, 3, 1, 0, 0, 0, 0, kBRT)},
      {base::Date(2024, 1, 1, 0, 0, 0, 0, base::Location::UTC()),
       base::Date(2024, 1, 1, 0, 0, 0, 0, base::Location::UTC())},
      {base::Time(), base::Time()},
  };
  for (const Case& c : cases) {
    base::Time got = StartOfMonth(c.in);
    EXPECT_EQ(got, c.want) << c.in;
    // Equal instants can be in different zones, so the zone is compared separately.
    EXPECT_EQ(got.Location(), c.in.Location()) << c.in;
  }
  EXPECT_EQ(base::FormatRFC3339(StartOfMonth(base::Date(2024, 3, 15, 10, 30, 0, 0, kBRT))),
            "2024-03-01T00:00:00-03:00");
}

TEST(OutreachStats, CountsEachDraftOncePerFigure) {
  ClockStore cs;
  // An empty store must give a rate of 0 instead of dividing by zero.
  auto empty = GetOutreachStats(cs.s());
  ASSERT_TRUE(empty.has_value()) << empty.error().Message();
  EXPECT_EQ(empty->Contacted, 0);
  EXPECT_EQ(empty->AcceptRate, 0.0);

  int64_t a = MustDraft(cs.s(), "A");
  int64_t b = MustDraft(cs.s(), "B");
  int64_t c = MustDraft(cs.s(), "C");
  // Stays "drafted" with no events, so it must not appear in any figure.
  MustDraft(cs.s(), "never sent");
  MustStatus(cs.s(), a, "accepted", kT0);  // events and status both qualify
  MustStatus(cs.s(), b, "sent", kT0);
  // Counted by its status alone (no events), as an older program left it.
  MustExec(cs.s(), "UPDATE outreach_drafts SET status = 'sent' WHERE id = ?", {c});
  auto stats = GetOutreachStats(cs.s());
  ASSERT_TRUE(stats.has_value()) << stats.error().Message();
  // a counts through events and status but only once, b through its send, c through its status
  // alone. That makes 3 contacted, 1 accepted and a rate of 1/3.
  EXPECT_EQ(stats->Contacted, 3);
  EXPECT_EQ(stats->Accepted, 1);
  EXPECT_EQ(stats->Replied, 0);
  EXPECT_DOUBLE_EQ(stats->AcceptRate, 1.0 / 3.0);

  // This move logs "interviewing", and the close that follows keeps it. b is then accepted and
  // replied through that event, although its status "closed" proves neither: 2 of 3 accepted and 1
  // replied.
  MustStatus(cs.s(), b, "interviewing", kT0);
  MustStatus(cs.s(), b, "closed", kT0);
  stats = GetOutreachStats(cs.s());
  EXPECT_EQ(stats->Contacted, 3);
  EXPECT_EQ(stats->Accepted, 2);
  EXPECT_EQ(stats->Replied, 1);
  EXPECT_EQ(base::json::Marshal(*stats).value(),
            "{\"contacted\":3,\"accepted\":2,\"replied\":1,\"acceptRate\":0.6666666666666666}");
}

TEST(JobPosters, SaveReplaceReadAndGoWithTheJob) {
  ClockStore cs;
  // The job row has to exist before a poster can be saved for it.
  MustUpsert(cs.s(), {Posting("gh:1")});
  auto none = GetJobPoster(cs.s(), "gh:1");
  ASSERT_TRUE(none.has_value()) << none.error().Message();
  EXPECT_FALSE(none->has_value());

  JobPoster p{.Name = "Rita", .Headline = "Recruiter", .ProfileURL = "https://x/in/rita",
              .CapturedAt = base::Date(2024, 5, 1, 7, 0, 0, 0, kBRT)};
  ASSERT_TRUE(SaveJobPoster(cs.s(), "gh:1", p).has_value());
  // The empty headline checks that replacing clears the old value instead of keeping "Recruiter".
  JobPoster q{.Name = "Rui", .Headline = "", .ProfileURL = "https://x/in/rui", .CapturedAt = kT0};
  ASSERT_TRUE(SaveJobPoster(cs.s(), "gh:1", q).has_value());
  auto got = GetJobPoster(cs.s(), "gh:1");
  ASSERT_TRUE(got.has_value() && got->has_value());
  EXPECT_EQ(**got, q);
  // Still one row after two saves, so the second one replaced the first.
  EXPECT_EQ(One(cs.s(), "SELECT count(*) FROM job_posters"), "1");

  // A poster for a job that is not stored is refused by the database.
  EXPECT_FALSE(SaveJobPoster(cs.s(), "gh:404", p).has_value());

  // Removes only the job; the poster is expected to disappear with it, without a delete of its
  // own.
  MustExec(cs.s(), "DELETE FROM jobs WHERE id = 'gh:1'");
  EXPECT_FALSE(GetJobPoster(cs.s(), "gh:1")->has_value());
}

}  // namespace
}  // namespace kestrova::store
