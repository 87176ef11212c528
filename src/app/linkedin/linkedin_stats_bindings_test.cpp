// The LinkedIn numbers over a started app with a scripted background
// reader: acceptances found on the connections page, the statistics
// snapshots of fresh and partial reads, and when the automatic daily read
// runs.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "app/linkedin/linkedin_background_testing.h"
#include "app/linkedin/linkedin_stats.h"
#include "linkedin/linkedin.h"
#include "store/linkedin_stats.h"
#include "store/outreach.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using testing::errorOf;
using testing::readsApp;

// The draft is dated ten days back and its status nine days back, so the status change comes after
// the creation. "drafted" leaves the draft as it was added, and 0 is returned when adding failed.
int64_t draft(store::Store& st, const std::string& url, const std::string& status,
              const store::OutreachExtra& extra = {}) {
  tasks::Recruiter who{.Name = "Rita", .Headline = "Recruiter", .Company = "Acme", .ProfileURL = url};
  auto d = store::AddOutreachDraftFor(st, who, "Hello!", extra, base::Now().AddDate(0, 0, -10));
  EXPECT_TRUE(d) << errorOf(d);
  if (!d) return 0;
  if (status != "drafted") {
    EXPECT_TRUE(store::SetOutreachStatus(st, d->ID, status, base::Now().AddDate(0, 0, -9)));
  }
  return d->ID;
}

// A failed lookup gives an empty string, which matches none of the statuses the tests compare
// with.
std::string statusOf(store::Store& st, int64_t id) {
  auto d = store::GetOutreachDraft(st, id);
  EXPECT_TRUE(d);
  return d ? d->Status : "";
}

// Each entry reads "kind/via", such as "accepted/assist". The order is by id, so back() is the
// event added last.
std::vector<std::string> eventsOf(store::Store& st, int64_t id) {
  return store::testing::Column(st, "SELECT kind || '/' || via FROM outreach_events WHERE draft_id = ? ORDER BY id",
                                {id});
}

// The handler runs later, during the read, so it captures its own copies of the kind and the
// slugs.
void listing(testing::scriptedReader& r, std::string kind, std::vector<std::string> slugs) {
  r.onConnections([kind, slugs](const base::Context&, linkedin::NetworkPage& out) {
    out = {kind, slugs};
    return base::Ok();
  });
}

// Each of the five drafts stands for one case: a match in another letter case, one accepted
// before, a link that is not a person's, one not listed, and one whose follow-up message is due.
TEST(Acceptances, AListedRecruiterOfASentInvitationIsAccepted) {
  readsApp a;
  const int64_t jane = draft(a.st(), "https://www.linkedin.com/in/Jane-Doe/", "sent");
  const int64_t done = draft(a.st(), "https://www.linkedin.com/in/bob/", "accepted");
  // The path ends in "bob", which is on the listed page, but under /company/. It must not be taken
  // for the person.
  const int64_t company = draft(a.st(), "https://www.linkedin.com/company/bob/", "sent");
  const int64_t waiting = draft(a.st(), "https://www.linkedin.com/in/carla/", "sent");
  // This draft is neither "sent" nor listed. It shows that Messages is worked out over all drafts
  // and not only over those accepted by this check.
  const int64_t follow = draft(a.st(), "https://www.linkedin.com/in/dora/", "replied",
                               {.Job = {.JobID = "greenhouse:acme:1", .Title = "Engineer", .Company = "Acme"},
                                .Kind = "applied",
                                .Message = "Thanks for connecting!"});
  // The events are kept from before the check, to show that a listed recruiter who was already
  // accepted gets no new one.
  const auto before = eventsOf(a.st(), done);
  listing(*a.reader, "connections", {"jane-doe", "BOB", "somebody-else"});

  auto r = a.s.app->CheckAcceptances();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Page, "connections");
  // Seen counts the three entries of the page, although only one of them leads to a new
  // acceptance.
  EXPECT_EQ(r->Seen, 3);
  EXPECT_EQ(r->Accepted, std::vector<int64_t>{jane});
  EXPECT_EQ(r->Pending, 0);
  EXPECT_EQ(r->Messages, std::vector<int64_t>{follow});
  EXPECT_EQ(statusOf(a.st(), jane), "accepted");
  EXPECT_EQ(eventsOf(a.st(), jane).back(), "accepted/assist");
  EXPECT_EQ(eventsOf(a.st(), done), before);
  EXPECT_EQ(statusOf(a.st(), company), "sent");
  EXPECT_EQ(statusOf(a.st(), waiting), "sent");
}

// Both slugs match, one of them in capitals, but being listed here means that the invitation is
// still open. The drafts are counted and keep their status.
TEST(Acceptances, APageOfSentInvitationsOnlyCountsThem) {
  readsApp a;
  const int64_t jane = draft(a.st(), "https://www.linkedin.com/in/jane-doe/", "sent");
  const int64_t bob = draft(a.st(), "https://www.linkedin.com/in/bob/", "sent");
  listing(*a.reader, "sent", {"JANE-DOE", "bob"});
  auto r = a.s.app->CheckAcceptances();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Page, "sent");
  EXPECT_EQ(r->Pending, 2);
  EXPECT_TRUE(r->Accepted.empty());
  EXPECT_EQ(statusOf(a.st(), jane), "sent");
  EXPECT_EQ(statusOf(a.st(), bob), "sent");
}

// The call goes through the binding to check the JSON text itself: empty lists are written as []
// and the counts are present even at 0.
TEST(Acceptances, WithoutDraftsTheListsAreEmptyNotNull) {
  readsApp a;
  listing(*a.reader, "connections", {"jane-doe"});
  auto r = a.b.Invoke("CheckAcceptances", "[]");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "{\"page\":\"connections\",\"seen\":1,\"accepted\":[],\"pending\":0,\"messages\":[]}");
}

// An accepted draft counts as contacted too, so one sent and one accepted give contacted 2,
// accepted 1 and a rate of 1/2 = 0.5.
TEST(OutreachStats, TheFunnelOfTheStore) {
  readsApp a;
  draft(a.st(), "https://www.linkedin.com/in/a/", "sent");
  draft(a.st(), "https://www.linkedin.com/in/b/", "accepted");
  auto r = a.b.Invoke("GetOutreachStats", "[]");
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(*r, "{\"contacted\":2,\"accepted\":1,\"replied\":0,\"acceptRate\":0.5}");
}

// ---- statistics ----

TEST(LinkedInStats, AFullReadAddsASnapshot) {
  readsApp a;
  a.reader->onStats([](const base::Context&, linkedin::StatsResult& out) {
    // PostImpressions is 0 on purpose: it has to be stored as a number that was read and not be
    // mistaken for one that was missed.
    out.Report.Stats = {.ProfileViews = 10, .SearchAppearances = 20, .PostImpressions = 0, .Connections = 300,
                        .Followers = 310};
    // The list is present and empty, so missingOf takes it as "nothing missing" without working it
    // out from the fields.
    out.Report.Missing = std::vector<std::string>{};
    return base::Ok();
  });
  auto r = a.s.app->RefreshLinkedInStats();
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_EQ(r->Snapshots.size(), 1u);
  EXPECT_EQ(r->Snapshots[0].PostImpressions, 0) << "zero is a number read";
  EXPECT_EQ(r->Snapshots[0].Followers, 310);
  ASSERT_TRUE(r->LastAt.has_value());
  EXPECT_TRUE(r->Missing.empty());
  EXPECT_EQ(r->Note, "");
  EXPECT_TRUE(a.background().empty()) << "no diagnostic, no event";
}

TEST(LinkedInStats, NumbersThatCameWithAnErrorAreSavedWithItsNote) {
  readsApp a;
  // The short deadline ends the read within the test, because the handler below waits until its
  // context is done.
  a.s.app->backgroundDeadline = 150 * base::Millisecond;
  a.reader->onStats([](const base::Context& ctx, linkedin::StatsResult& out) {
    // One number is filled in before the wait, so the read ends with both a number and an error.
    // That is the case in which RefreshLinkedInStats saves and also sets a Note.
    out.Report.Stats.Followers = 42;
    out.Report.Missing = out.Report.Stats.missing();
    out.Diag = linkedin::Diagnostic{.What = "stats", .Problem = "missing"};
    return testing::untilDone(ctx);
  });
  auto r = a.b.Invoke("RefreshLinkedInStats", "[]");
  ASSERT_TRUE(r) << r.error().Message();
  LinkedInStats got;
  ASSERT_TRUE(base::json::Unmarshal(*r, got));
  ASSERT_EQ(got.Snapshots.size(), 1u);
  // The raw JSON is searched because the numbers that were not read must reach the user interface
  // as null and not as 0.
  EXPECT_NE(r->find("\"profileViews\":null,\"searchAppearances\":null,\"postImpressions\":null,"
                    "\"connections\":null,\"followers\":42"),
            std::string::npos)
      << *r;
  EXPECT_EQ(got.Missing,
            (std::vector<std::string>{"profileViews", "searchAppearances", "postImpressions", "connections"}));
  EXPECT_EQ(got.Note, "LinkedIn took too long to answer; try again in a while");
  auto events = a.background();
  // One diagnostic was saved, so one background event is expected, and it carries the new count.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Diagnostics, 1);
}

TEST(LinkedInStats, NoNumbersOnThePageSaysADiagnosticWasSaved) {
  // Both languages are run because the hint has to name the button as the user sees it. The error
  // is matched by identity, its text only by the button's name.
  for (std::string lang : {"en", "pt-BR"}) {
    SCOPED_TRACE(lang);
    readsApp a(lang);
    a.reader->onStats([](const base::Context&, linkedin::StatsResult& out) {
      out.Report.Missing = out.Report.Stats.missing();
      out.Diag = linkedin::Diagnostic{.What = "stats", .Problem = "no_numbers"};
      return base::Fail(linkedin::ErrNoNumbers);
    });
    auto r = a.s.app->RefreshLinkedInStats();
    ASSERT_FALSE(r);
    EXPECT_TRUE(base::Is(r.error(), ErrNoStatsDiagnostic)) << r.error().Message();
    EXPECT_NE(r.error().Message().find(lang == "en" ? "“Copy diagnostics”" : "“Copiar diagnóstico”"),
              std::string::npos);
    // The zero time means that there is no snapshot, so the failed read left no empty row behind.
    auto last = store::LastStatsAt(a.st());
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->IsZero()) << "nothing stored";
    EXPECT_EQ(a.background().size(), 1u);
  }
}

// There are two ways to end without numbers. A read that succeeds with an empty report is refused
// by saveStats, and a read that fails with nothing filled in passes its own error on unchanged.
TEST(LinkedInStats, AReadWithoutNumbersOrWithAnotherErrorSavesNothing) {
  readsApp a;
  a.reader->onStats([](const base::Context&, linkedin::StatsResult&) { return base::Ok(); });
  auto empty = a.s.app->RefreshLinkedInStats();
  ASSERT_FALSE(empty);
  EXPECT_TRUE(base::Is(empty.error(), ErrNoStatsNumbers)) << empty.error().Message();

  a.reader->onStats(
      [](const base::Context&, linkedin::StatsResult&) { return base::Fail(base::Error::New("tab crashed")); });
  auto failed = a.s.app->RefreshLinkedInStats();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "tab crashed");
  EXPECT_TRUE(store::LastStatsAt(a.st())->IsZero());
}

TEST(LinkedInStats, TheViewHoldsTheLastYearAndTheNewestOfAnyAge) {
  readsApp a;
  auto view = a.b.Invoke("GetLinkedInStats", "[]");
  ASSERT_TRUE(view);
  EXPECT_EQ(*view, "{\"snapshots\":[],\"lastAt\":null,\"missing\":[],\"note\":\"\"}");

  // One year and two days back lies clearly outside the one-year window. The list therefore stays
  // empty while LastAt still gives the time of this snapshot.
  const base::Time old = base::Now().AddDate(-1, 0, -2);
  ASSERT_TRUE(store::AddStatsSnapshot(a.st(), {.TakenAt = old, .Followers = 5}));
  auto onlyOld = a.s.app->GetLinkedInStats();
  ASSERT_TRUE(onlyOld);
  EXPECT_TRUE(onlyOld->Snapshots.empty());
  ASSERT_TRUE(onlyOld->LastAt.has_value());
  EXPECT_TRUE(onlyOld->LastAt->Equal(old));

  // Six months back lies inside the window, so this snapshot is listed and also becomes the
  // newest, while the older one stays out of the list.
  const base::Time recent = base::Now().AddDate(0, -6, 0);
  ASSERT_TRUE(store::AddStatsSnapshot(a.st(), {.TakenAt = recent, .Followers = 9}));
  auto both = a.s.app->GetLinkedInStats();
  ASSERT_TRUE(both);
  ASSERT_EQ(both->Snapshots.size(), 1u);
  EXPECT_EQ(both->Snapshots[0].Followers, 9);
  EXPECT_TRUE(both->LastAt->Equal(recent));
}

// ---- the automatic daily read ----

void fullRead(testing::scriptedReader& r) {
  r.onStats([](const base::Context&, linkedin::StatsResult& out) {
    // One number is enough for a successful read. 77 differs from the 70 of the snapshots stored
    // beforehand, so finding it shows that the new read was saved.
    out.Report.Stats.Followers = 77;
    out.Report.Missing = out.Report.Stats.missing();
    return base::Ok();
  });
}

// An absent claim gives nullopt, so a test can tell "never claimed" from a stored time.
std::optional<base::Time> claimOf(store::Store& st) {
  base::Time t;
  auto present = st.GetJSON(kStatsAutoAttemptKey, t);
  EXPECT_TRUE(present);
  if (!present || !*present) return std::nullopt;
  return t;
}

// Each row changes one thing that speaks for or against the automatic read. The rows about claims
// use a snapshot 30 hours old, so that only the claim decides.
TEST(MaybeRefreshLinkedInStats, ReadsAtMostOnceADayWhenNothingSpeaksAgainstIt) {
  const base::Duration h = base::Hour;
  struct row {
    std::string name;
    std::optional<base::Duration> newest;  // age of the newest snapshot
    std::optional<base::Duration> claim;   // age of the stored claim (negative: ahead)
    bool here = true;
    std::string need;
    bool reads = false;
  };
  const row rows[] = {
      {"no snapshot yet", std::nullopt, std::nullopt, true, "", true},
      {"newest 23 hours old", 23 * h, std::nullopt, true, "", false},
      {"newest 30 hours old", 30 * h, std::nullopt, true, "", true},
      {"claimed 2 hours ago", 30 * h, 2 * h, true, "", false},
      {"claimed 30 hours ago", 30 * h, 30 * h, true, "", true},
      {"claimed 20 hours ahead", 30 * h, -20 * h, true, "", false},
      {"claimed 25 hours ahead", 30 * h, -25 * h, true, "", true},
      {"not signed in here", std::nullopt, std::nullopt, false, "", false},
      {"a sign-in is needed", std::nullopt, std::nullopt, true, "captcha", false},
  };
  for (const row& c : rows) {
    SCOPED_TRACE(c.name);
    readsApp a;
    fullRead(*a.reader);
    // The time is taken before the call, so a claim written by the call cannot lie before it.
    const base::Time now = base::Now();
    if (c.here) a.signedInHere();
    if (c.newest) {
      ASSERT_TRUE(store::AddStatsSnapshot(a.st(), {.TakenAt = now.Add(-*c.newest), .Followers = 70}));
    }
    if (c.claim) {
      // The age is negated: 2 hours gives a claim 2 hours ago, and -20 hours gives one 20 hours
      // ahead.
      ASSERT_TRUE(a.st().SetJSON(kStatsAutoAttemptKey, now.Add(-*c.claim)));
    }
    if (!c.need.empty()) {
      ASSERT_TRUE(a.st().SetJSON(kSignInNeedKey, linkedInSignIn{c.need, now}));
    }
    // The claim is read before the call, so that a skipped call can be shown to leave it as it
    // was, whether absent or present.
    const std::optional<base::Time> claimBefore = claimOf(a.st());

    auto r = a.s.app->MaybeRefreshLinkedInStats();
    ASSERT_TRUE(r) << r.error().Message();
    // The count of reader calls tells a fresh read from the stored view, since both return
    // successfully.
    EXPECT_EQ(a.reader->calls(), c.reads ? 1 : 0);
    const std::optional<base::Time> claimAfter = claimOf(a.st());
    if (c.reads) {
      ASSERT_TRUE(claimAfter.has_value());
      EXPECT_FALSE(claimAfter->Before(now));
      ASSERT_FALSE(r->Snapshots.empty());
      EXPECT_EQ(r->Snapshots.back().Followers, 77);
      // The claim holds back a second automatic read the same day.
      ASSERT_TRUE(a.st().Exec("DELETE FROM linkedin_stats"));
      // With the snapshots deleted the last time is zero again, which alone would ask for a read.
      // Only the claim is left to stop it, so the count stays at 1.
      ASSERT_TRUE(a.s.app->MaybeRefreshLinkedInStats());
      EXPECT_EQ(a.reader->calls(), 1);
    } else {
      EXPECT_EQ(claimAfter.has_value(), claimBefore.has_value()) << "a skipped call leaves the claim alone";
      if (claimAfter && claimBefore) {
        EXPECT_TRUE(claimAfter->Equal(*claimBefore));
      }
    }
  }
}

// Everything else speaks for a read: signed in, no snapshot, no claim. The open step alone
// prevents it, and it does so before the claim is written.
TEST(MaybeRefreshLinkedInStats, AnActiveAssistStepKeepsTheStoredView) {
  readsApp a;
  fullRead(*a.reader);
  a.signedInHere();
  a.openStep();
  auto r = a.s.app->MaybeRefreshLinkedInStats();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(a.reader->calls(), 0);
  EXPECT_FALSE(claimOf(a.st()).has_value());
  // The step opened above is ended here so that it is not left open when the test finishes.
  a.drv->finish(linkedin::Outcome{.Kind = "dismissed"});
}

TEST(MaybeRefreshLinkedInStats, AFailedReadIsHiddenOnlyWhileASignInIsNeeded) {
  {
    readsApp a;
    a.signedInHere();
    a.reader->onStats([](const base::Context&, linkedin::StatsResult&) {
      // This error leaves a sign-in need behind. MaybeRefreshLinkedInStats finds it after the
      // failure and answers with the stored view, here an empty one without a note.
      return base::Fail(linkedin::blockError("signed_out", "no session cookie"));
    });
    auto r = a.s.app->MaybeRefreshLinkedInStats();
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(a.reader->calls(), 1);
    EXPECT_TRUE(r->Snapshots.empty());
    EXPECT_EQ(r->Note, "");
    EXPECT_TRUE(a.need().has_value());
  }
  {
    readsApp a;
    a.signedInHere();
    // A plain error leaves no sign-in need, so it reaches the caller as it is.
    a.reader->onStats(
        [](const base::Context&, linkedin::StatsResult&) { return base::Fail(base::Error::New("tab crashed")); });
    auto r = a.s.app->MaybeRefreshLinkedInStats();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "tab crashed");
    EXPECT_TRUE(claimOf(a.st()).has_value()) << "a failed automatic read is not repeated the same day";
  }
}

}  // namespace
}  // namespace kestrova::app
