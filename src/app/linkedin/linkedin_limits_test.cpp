// The limits on opening recruiters, on a temporary store with its outreach
// event log: which cap refuses first and with which count, the gap and its
// clamp, the pauses, the status words and the profile address check.
#include "app/linkedin/linkedin_limits.h"

#include <gtest/gtest.h>

#include "app/linkedin/linkedin_pause.h"
#include "i18n/i18n.h"
#include "profile/profile.h"
#include "store/outreach.h"
#include "store/profile_layers.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using base::Time;
using store::testing::TempStore;

// Mid-afternoon local time, so "today" holds the hours before it.
Time afternoon() { return base::Date(2026, 6, 10, 15, 0, 0, 0, base::Location::Local()); }

// Each test builds its own store. The interface language is shared by the whole process, so it is
// set to English on entry and again in the destructor, which also runs when an ASSERT leaves the
// test early; tests may switch to Portuguese without restoring it.
struct limits {
  TempStore st;
  limits() { i18n::Set("en"); }
  ~limits() { i18n::Set("en"); }

  int64_t draft(std::string_view url = "https://www.linkedin.com/in/jane-doe/") {
    tasks::Recruiter r{.Name = "Jane Doe", .Headline = "Recruiter", .Company = "Acme", .ProfileURL = std::string(url)};
    // Created 30 days before the reference time, so creation lies outside both counting windows
    // and only the events a test adds can matter.
    auto d = store::AddOutreachDraft(*st, r, "Hi Jane", afternoon().Add(-30 * 24 * base::Hour));
    EXPECT_TRUE(d.has_value());
    return d ? d->ID : 0;
  }
  // n drafts sent at `at`.
  void sent(int n, const Time& at) {
    // Each round makes a new draft because the counters count drafts with a "sent" event. A failed
    // ASSERT here ends only this helper, not the test that called it.
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(store::SetOutreachStatusVia(*st, draft(), "sent", "assist", at).has_value());
    }
  }
  // The event belongs to a new draft, so the draft under test stays "drafted". It still delays
  // that draft, since the gap runs between any two recruiters.
  void opened(const Time& at) { ASSERT_TRUE(store::AddOutreachEvent(*st, draft(), "opened", "assist", at).has_value()); }
  void dailyCap(int64_t cap) {
    profile::Profile p;
    p.Basics.Name = "Ana";
    p.Automation.OutreachDailyCap = cap;
    // Saved as a profile layer, which outreachToday picks up through the merge; without this call
    // the store has no layer.
    ASSERT_TRUE(store::SaveSource(*st, "user", p).has_value());
  }
  // Turns the outcome into one string to compare: empty means admitted, otherwise it is the
  // refusal text.
  std::string admit(int64_t id, const Time& now, bool bare = false) {
    base::Status s = inviteAdmit(*st, id, now, bare);
    return s ? "" : s.error().Message();
  }
};

TEST(LinkedInLimits, DailyCapOfTheSetting) {
  // The values sit on both sides of each bound: 0 and 1 around the default, 30 and 31 around the
  // maximum.
  const std::pair<int64_t, int64_t> cases[] = {{0, 15}, {-3, 15}, {1, 1}, {15, 15}, {30, 30}, {31, 30}, {45, 30}};
  for (auto [setting, cap] : cases) EXPECT_EQ(dailyCapOf(setting), cap) << setting;
}

TEST(LinkedInLimits, TodayReadsTheProfileCap) {
  const Time now = afternoon();
  struct Case {
    std::optional<int64_t> setting;  // none: no profile at all
    int64_t cap;
  };
  // No profile and a saved 0 are separate cases with the same result: the first skips the merge,
  // the second goes through it.
  for (const Case& c : {Case{std::nullopt, 15}, Case{0, 15}, Case{45, 30}, Case{7, 7}}) {
    // A new fixture for each case keeps the notes and the cap of one case out of the next.
    limits f;
    if (c.setting) f.dailyCap(*c.setting);
    f.sent(2, now.Add(-base::Hour));
    // The same hour a day earlier falls before local midnight, so only two of the three notes
    // count.
    f.sent(1, now.AddDate(0, 0, -1));  // yesterday: not today
    auto today = outreachToday(*f.st, now);
    ASSERT_TRUE(today.has_value()) << today.error().Message();
    EXPECT_EQ(today->Sent, 2);
    EXPECT_EQ(today->Cap, c.cap) << (c.setting ? *c.setting : -1);
  }
}

TEST(LinkedInLimits, OpenWait) {
  const Time now = afternoon();
  struct Case {
    std::string name;
    Time last;
    base::Duration want;
  };
  // The hour-old case expects -3555 s, which pins that a wait long over stays negative instead of
  // becoming zero.
  const Case cases[] = {
      {"never opened", Time(), base::Duration(0)},
      {"20 s ago", now.Add(-20 * base::Second), 25 * base::Second},
      {"45 s ago", now.Add(-45 * base::Second), base::Duration(0)},
      {"an hour ago", now.Add(-base::Hour), -(base::Hour - 45 * base::Second)},
      {"5 min in the future", now.Add(5 * base::Minute), 45 * base::Second},
  };
  for (const Case& c : cases) EXPECT_EQ(openWait(c.last, now), c.want) << c.name;
}

TEST(LinkedInLimits, WaitSecondsRoundsHalvesAway) {
  // One millisecond separates the two results: 34.500 s goes up to 35, 34.499 s down to 34.
  EXPECT_EQ(waitSeconds(34 * base::Second + 500 * base::Millisecond), 35);
  EXPECT_EQ(waitSeconds(34 * base::Second + 499 * base::Millisecond), 34);
  EXPECT_EQ(waitSeconds(base::Duration(0)), 0);
}

TEST(LinkedInLimits, DailyCapRefusesBeforeTheWeek) {
  limits f;
  const Time now = afternoon();
  f.sent(15, now.Add(-2 * base::Hour));
  // 15 today and 65 three days ago make 80, so both caps are reached at once and the message shows
  // that the daily one is tested first.
  f.sent(65, now.AddDate(0, 0, -3));
  const int64_t id = f.draft();
  EXPECT_EQ(f.admit(id, now), "you've sent 15 notes today, your daily limit; more tomorrow");
  i18n::Set("pt-BR");
  EXPECT_EQ(f.admit(id, now), "você já enviou 15 notas hoje, seu limite diário; amanhã tem mais");
}

TEST(LinkedInLimits, WeeklyCapCountsTheLastSevenDays) {
  limits f;
  const Time now = afternoon();
  f.sent(3, now.Add(-base::Hour));
  // 3 and 77 make exactly 80, while 3 today stays under the daily 15, so the check goes on to the
  // week. Counting the 20 older notes would report 100.
  f.sent(77, now.AddDate(0, 0, -6));
  f.sent(20, now.AddDate(0, 0, -8));  // outside the week
  const int64_t id = f.draft();
  EXPECT_EQ(f.admit(id, now), "you've sent 80 notes in the last 7 days, the weekly limit; more in a few days");
  auto week = outreachWeek(*f.st, now);
  ASSERT_TRUE(week.has_value());
  EXPECT_EQ(*week, 80);
}

TEST(LinkedInLimits, GapBetweenRecruiters) {
  limits f;
  const Time now = afternoon();
  const int64_t id = f.draft();
  // With no opening stored the wait is zero, so the first recruiter is admitted at once.
  EXPECT_EQ(f.admit(id, now), "");
  f.opened(now.Add(-10 * base::Second));
  EXPECT_EQ(f.admit(id, now), "wait 35 more seconds before opening the next recruiter");
  // Exactly 45 s after the opening the wait is zero, and zero admits.
  EXPECT_EQ(f.admit(id, now.Add(35 * base::Second)), "");
  // An opening stamped in the future never makes the wait longer than 45 s.
  f.opened(now.Add(5 * base::Minute));
  // The newer event now decides: it lies 345 s from the end of its gap, and the clamp shows 45.
  EXPECT_EQ(f.admit(id, now), "wait 45 more seconds before opening the next recruiter");
}

TEST(LinkedInLimits, DraftMustStillBeDrafted) {
  limits f;
  const Time now = afternoon();
  const int64_t id = f.draft();
  ASSERT_TRUE(store::SetOutreachStatus(*f.st, id, "accepted", now.AddDate(0, 0, -20)).has_value());
  // The store holds no sent notes or openings from this test, so the draft status is what refuses.
  EXPECT_EQ(f.admit(id, now), "this note is already marked accepted");
  i18n::Set("pt-BR");
  // Both the sentence and the status word inside it follow the language.
  EXPECT_EQ(f.admit(id, now), "esta nota já está marcada como aceita");
  // A missing draft is the store's own error.
  base::Status missing = inviteAdmit(*f.st, 9999, now, false);
  ASSERT_FALSE(missing.has_value());
  // inviteAdmit passes the store error on, so callers can still recognise it with base::Is;
  // draftForStep words it anew.
  EXPECT_TRUE(base::Is(missing.error(), store::ErrNotFound));
}

TEST(LinkedInLimits, StatusWords) {
  i18n::Set("pt-BR");
  const std::pair<std::string_view, std::string_view> pt[] = {
      {"drafted", "rascunho"}, {"sent", "enviada"},      {"accepted", "aceita"}, {"replied", "respondida"},
      {"interviewing", "em entrevista"}, {"skipped", "pulada"}, {"closed", "encerrada"}, {"odd", "odd"}};
  // The last pair has no translation and must come back unchanged.
  for (auto [status, word] : pt) EXPECT_EQ(outreachStatusWord(status), word);
  i18n::Set("en");
  EXPECT_EQ(outreachStatusWord("accepted"), "accepted");
}

TEST(LinkedInLimits, PausesForNotesAndBareInvitations) {
  limits f;
  const Time now = afternoon();
  const int64_t id = f.draft();
  // LinkedIn's monthly note quota: notes wait for next month, bare
  // invitations go on.
  saveAssistBlock(*f.st, "note_quota", false, "quota reached", now.Add(-base::Hour));
  EXPECT_EQ(f.admit(id, now), "recruiter notes are paused: quota reached");
  // The same draft and moment pass with the bare flag alone changed, so the note pause is what
  // refused above.
  EXPECT_EQ(f.admit(id, now, true), "");
  // A warning that is not acknowledged holds both.
  saveAssistBlock(*f.st, "restricted", false, "restricted", now.Add(-base::Minute));
  // Looks for the text anywhere in the message, so wording around it does not matter here.
  EXPECT_NE(f.admit(id, now, true).find("recruiter notes are paused: restricted"), std::string::npos);
}

TEST(LinkedInLimits, MessageAdmission) {
  limits f;
  const Time now = afternoon();
  EXPECT_TRUE(messageAdmit(*f.st, now).has_value());
  f.opened(now.Add(-10 * base::Second));
  base::Status gap = messageAdmit(*f.st, now);
  ASSERT_FALSE(gap.has_value());
  EXPECT_EQ(gap.error().Message(), "wait 35 more seconds before opening the next recruiter");
  // A future-stamped opening waits 45 s at most.
  f.opened(now.Add(10 * base::Minute));
  gap = messageAdmit(*f.st, now);
  ASSERT_FALSE(gap.has_value());
  EXPECT_EQ(gap.error().Message(), "wait 45 more seconds before opening the next recruiter");
  // 60 s after the future-stamped opening, past its 45 s gap.
  EXPECT_TRUE(messageAdmit(*f.st, now.Add(11 * base::Minute)).has_value());

  // An acknowledged note-quota pause stops notes, not messages.
  const Time later = now.Add(base::Hour);
  saveAssistBlock(*f.st, "note_quota", false, "quota", later.Add(-base::Minute));
  EXPECT_TRUE(messageAdmit(*f.st, later).has_value());
  saveAssistBlock(*f.st, "captcha", false, "captcha", later.Add(-base::Minute));
  base::Status paused = messageAdmit(*f.st, later);
  ASSERT_FALSE(paused.has_value());
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // reason open.
  EXPECT_EQ(paused.error().Message().rfind("messages to recruiters are paused: ", 0), 0u);
}

TEST(LinkedInLimits, ProfileAddress) {
  struct Case {
    std::string address;
    bool ok;
  };
  // The accepted rows cover the empty address, both hosts and capital letters. The refused rows
  // mostly break one rule each, among them scheme, host, user information, port, blank, backslash
  // and the opaque form without slashes. In one the LinkedIn address appears only in the query,
  // which must not count as the host. The last is 28 + 480 = 508 bytes.
  const Case cases[] = {
      {"", true},
      {"https://www.linkedin.com/in/jane-doe/", true},
      {"https://linkedin.com/in/jane-doe", true},
      {"HTTPS://WWW.LinkedIn.com/in/jane", true},
      {"http://www.linkedin.com/in/jane", false},
      {"https://br.linkedin.com/in/jane", false},
      {"https://www.linkedin.com.evil.test/in/jane", false},
      {"https://evil.test/?u=https://www.linkedin.com/in/jane", false},
      {"https://user@www.linkedin.com/in/jane", false},
      {"https://www.linkedin.com:8443/in/jane", false},
      {"https://www.linkedin.com/in/ja ne", false},
      {"https://www.linkedin.com/in/jane\\x", false},
      {"https:www.linkedin.com/in/jane", false},
      {"javascript:alert(1)", false},
      {"https://www.linkedin.com/in/" + std::string(480, 'a'), false},
  };
  for (const Case& c : cases) {
    base::Status s = checkLinkedInURL(c.address);
    EXPECT_EQ(s.has_value(), c.ok) << c.address;
  }
  base::Status long_one = checkLinkedInURL("https://www.linkedin.com/in/" + std::string(480, 'a'));
  ASSERT_FALSE(long_one.has_value());
  // Length is tested before anything else, so an address that is otherwise well formed gets this
  // message and not the general one.
  EXPECT_EQ(long_one.error().Message(), "recruiter profile URL is longer than 500 characters");
}

TEST(LinkedInLimits, DraftForStep) {
  limits f;
  auto missing = draftForStep(*f.st, 4242);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "outreach draft 4242 not found");
  // An empty address passes checkLinkedInURL but not a step, which needs a profile to open.
  auto bare = draftForStep(*f.st, f.draft(""));
  ASSERT_FALSE(bare.has_value());
  EXPECT_EQ(bare.error().Message(), "add the recruiter's LinkedIn profile address first");
  // The draft exists and has an address, so the refusal comes from the address check.
  EXPECT_FALSE(draftForStep(*f.st, f.draft("https://evil.test/in/jane")).has_value());
  auto good = draftForStep(*f.st, f.draft());
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(good->Recruiter.Name, "Jane Doe");
}

}  // namespace
}  // namespace kestrova::app
