/*
 * Exercises the pause rules against temporary stores, with fixed moments passed as `now` instead
 * of the real clock. Most tests put the process in Lisbon's zone first, since the dates are chosen
 * around its clock changes, month ends and midnights. Warnings are recorded through
 * saveAssistBlock and then looked at in two ways: raw, to see what was written, or through
 * assistBlock, to see what still counts. The pure pause tests are also fed hand-built records, and
 * one test records from two threads over separate connections.
 */
#include "app/linkedin/linkedin_pause.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "i18n/i18n.h"
#include "store/outreach.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using base::Time;
using store::testing::TempStore;

// Runs a test in Lisbon's zone (25-hour day on 25 Oct 2026) and in English.
class Lisbon {
 public:
  // Changes the zone and language of the whole process, so it has to be the first object in a
  // test: times built before it would use the machine's own zone.
  Lisbon() {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // Copied before setenv runs, because the pointer from getenv may not survive a change to the
    // environment.
    if (had_) saved_ = old;
    ::setenv("TZ", "Europe/Lisbon", 1);
    ::tzset();
    i18n::Set("en");
  }
  // Puts the zone back as it was, but the language goes to English whatever it was before. Tests
  // that switch to Portuguese rely on this for cleaning up.
  ~Lisbon() {
    if (had_) {
      ::setenv("TZ", saved_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
    i18n::Set("en");
  }

 private:
  // Tells an unset TZ from an empty one, which mean different things to tzset; saved_ alone could
  // not.
  bool had_ = false;
  std::string saved_;
};

// Takes the offset valid on that date: in Lisbon 10 June gives +01:00 and 20 March +00:00.
Time local(int y, int mo, int d, int h, int mi) {
  return base::Date(y, mo, d, h, mi, 0, 0, base::Location::Local());
}

// Reads the record without the expiry rule, so a test can see a pause that assistBlock would
// already hide.
std::optional<AssistBlock> stored(store::Store& s) {
  AssistBlock b;
  auto found = s.GetJSON(kAssistBlockKey, b);
  EXPECT_TRUE(found.has_value());
  // EXPECT_TRUE does not stop the helper, so a failed read must be caught here before it is
  // dereferenced.
  if (!found || !*found) return std::nullopt;
  return b;
}

// Comparing as text takes in the offset as well as the instant, and gives a missing time a
// readable form in failures.
std::string text(const std::optional<Time>& t) {
  return t ? base::FormatRFC3339(*t) : "none";
}

bool endsWith(const std::string& s, const std::string& tail) {
  // The length test comes first because the unsigned subtraction would wrap for a tail longer than
  // the string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(LinkedInPause, WhatEachWarningRecords) {
  Lisbon zone;
  // Elapsed hours, so adding it across a clock change shifts the clock time; the weekly case
  // therefore spells its end out as a local date.
  const auto D = base::Hour * 24;
  struct Case {
    std::string name, kind;
    bool weekly;
    Time now;
    std::optional<Time> until, hold, resume;
    bool acknowledged;
    std::string tail;
  };
  // Midnight is 30 minutes away, so the 24-hour minimum decides and the note end equals the hold.
  const Time late = local(2026, 6, 10, 23, 30);
  // The next midnight is 24 hours and 50 minutes away and beats the minimum, while the hold ends
  // at 23:10 on the same date. That is why this case expects "today" in its text.
  const Time long_day = local(2026, 10, 25, 0, 10);  // clocks go back at 02:00
  const Time week = local(2026, 10, 20, 10, 0);      // the week crosses that change
  // The quota's end falls in the next year, which checks the step from month 12 to month 1.
  const Time new_year = local(2026, 12, 31, 18, 0);
  const Time noon = local(2026, 6, 10, 12, 0);
  const std::vector<Case> cases = {
      {"limit late in the evening", "limit", false, late, late.Add(D), late.Add(D), late.Add(D),
       false, " Kestrova waits at least 24 hours, until tomorrow at 23:30, before it can go on."},
      {"limit on the 25-hour day", "limit", false, long_day, local(2026, 10, 26, 0, 0),
       long_day.Add(D), long_day.Add(D), false,
       " Kestrova waits at least 24 hours, until today at 23:10, before it can go on."},
      {"weekly limit", "limit", true, week, local(2026, 10, 27, 10, 0), week.Add(D), week.Add(D),
       false, " Kestrova waits at least 24 hours, until tomorrow at 10:00, before it can go on."},
      {"note quota on the last evening of the year", "note_quota", false, new_year,
       local(2027, 1, 1, 0, 0), std::nullopt, std::nullopt, true, "LinkedIn said so."},
      {"restricted", "restricted", false, noon, noon.Add(D), noon.Add(D), noon.Add(D), false,
       " Kestrova waits at least 24 hours, until tomorrow at 12:00, before it can go on."},
      {"captcha", "captcha", false, noon, noon.Add(D), noon.Add(D), std::nullopt, false,
       " Once you've dealt with it, your own profile can be read and edited again; recruiter "
       "notes, saving for you and recruiter searches wait 24 hours, until tomorrow at 12:00."},
      {"checkpoint", "checkpoint", false, noon, noon.Add(D), noon.Add(D), std::nullopt, false,
       "wait 24 hours, until tomorrow at 12:00."},
      {"a kind outside the table", "wobble", false, noon, std::nullopt, std::nullopt,
       std::nullopt, false, "LinkedIn said so."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new store for each case; with a shared one the previous case's pause would be merged into
    // the next record.
    TempStore ts;
    saveAssistBlock(*ts, c.kind, c.weekly, "LinkedIn said so.", c.now);
    std::optional<AssistBlock> b = stored(*ts);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->Kind, c.kind);
    EXPECT_EQ(b->At, c.now);
    EXPECT_EQ(text(b->Until), text(c.until));
    EXPECT_EQ(text(b->HoldUntil), text(c.hold));
    EXPECT_EQ(text(b->ResumeAt), text(c.resume));
    EXPECT_EQ(b->Acknowledged, c.acknowledged);
    EXPECT_TRUE(b->Message.starts_with("LinkedIn said so."));
    // The tail shows which sentence was appended. Where nothing is appended, as for the quota, the
    // tail is the given message itself.
    EXPECT_TRUE(endsWith(b->Message, c.tail)) << b->Message;
  }
}

TEST(LinkedInPause, StoredFormKeepsTheOffsetAndWritesMissingTimesNull) {
  Lisbon zone;
  TempStore ts;
  saveAssistBlock(*ts, "captcha", false, "m", local(2026, 6, 10, 12, 0));
  // Compares the exact text, so renaming a key, reordering fields or dropping a null shows up
  // here. The captcha is a useful kind for this: it has both ends but no resume time.
  EXPECT_EQ(*ts->Get(kAssistBlockKey),
            R"({"kind":"captcha","message":"m Once you've dealt with it, your own profile can be )"
            R"(read and edited again; recruiter notes, saving for you and recruiter searches wait )"
            R"(24 hours, until tomorrow at 12:00.","at":"2026-06-10T12:00:00+01:00",)"
            R"("until":"2026-06-11T12:00:00+01:00","holdUntil":"2026-06-11T12:00:00+01:00",)"
            R"("resumeAt":null,"acknowledged":false})");
}

TEST(LinkedInPause, TheTestsOfAPause) {
  // All times here are in UTC, without the Lisbon fixture. The quota rows need At and month_end in
  // the same zone, since the month's end is worked out again from At.
  const Time now = base::Date(2026, 6, 10, 12, 0, 0, 0, base::Location::UTC());
  const Time ahead = now.Add(base::Hour);
  const Time past = now.Add(-base::Hour);
  // The first instant of the month after `now`: a plain monthly quota end.
  const Time month_end = base::Date(2026, 7, 1, 0, 0, 0, 0, base::Location::UTC());
  auto block = [&](std::string kind, bool ack, std::optional<Time> until,
                   std::optional<Time> hold) {
    AssistBlock b;
    b.Kind = std::move(kind);
    // pausesBareInvites derives the plain quota end from this: 10 June gives 1 July 00:00, which
    // is month_end. An hour more in Until makes the same quota count as carried over.
    b.At = now;
    b.Acknowledged = ack;
    b.Until = until;
    b.HoldUntil = hold;
    return std::optional<AssistBlock>(b);
  };
  struct Case {
    std::string name;
    std::optional<AssistBlock> b;
    bool notes, automation, bare;
  };
  const std::vector<Case> cases = {
      {"no pause", std::nullopt, false, false, false},
      {"not acknowledged, times passed", block("limit", false, past, past), true, true, true},
      {"acknowledged, hold ahead", block("captcha", true, ahead, ahead), true, true, true},
      {"acknowledged, notes ahead only", block("limit", true, ahead, past), true, false, true},
      {"acknowledged, all passed", block("limit", true, past, past), false, false, false},
      {"acknowledged, no times", block("wobble", true, std::nullopt, std::nullopt), false, false,
       false},
      {"plain monthly quota", block("note_quota", true, month_end, std::nullopt), true, false,
       false},
      {"quota carrying another end", block("note_quota", true, month_end.Add(base::Hour),
                                           std::nullopt),
       true, false, true},
      {"unacknowledged quota", block("note_quota", false, month_end, std::nullopt), true, true,
       true},
  };
  // Each record is put to the three tests at one moment, so a row shows how they differ: with only
  // the note end ahead, notes and bare invitations wait but automation goes on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pausesNotes(c.b, now), c.notes);
    EXPECT_EQ(pausesAutomation(c.b, now), c.automation);
    EXPECT_EQ(pausesBareInvites(c.b, now), c.bare);
  }
  // "Ahead" is strict: at the very end the pause no longer holds.
  EXPECT_FALSE(pausesAutomation(block("captcha", true, ahead, ahead), ahead));
  EXPECT_TRUE(noteQuotaHolds(block("note_quota", true, month_end, std::nullopt), now));
  // Asked at the very end of the month's pause, when the end is no longer ahead.
  EXPECT_FALSE(noteQuotaHolds(block("note_quota", true, month_end, std::nullopt), month_end));
  // The end is ahead, but the kind is not a quota.
  EXPECT_FALSE(noteQuotaHolds(block("limit", true, month_end, std::nullopt), now));
}

TEST(LinkedInPause, AMonthlyQuotaAcrossAClockChangeStillLimitsNotesOnly) {
  Lisbon zone;
  TempStore ts;
  // Recorded at +00:00; the month ends at +01:00, after the clocks go forward.
  const Time at = local(2026, 3, 20, 10, 0);
  saveAssistBlock(*ts, "note_quota", false, "quota", at);
  // Asked on 30 March, a day after the clocks went forward, so the local offset no longer matches
  // the one stored with the warning.
  auto b = assistBlock(*ts, local(2026, 3, 30, 10, 0));
  ASSERT_TRUE(b.has_value());
  ASSERT_TRUE(b->has_value());
  EXPECT_EQ(text((*b)->Until), "2026-04-01T00:00:00+01:00");
  EXPECT_TRUE(pausesNotes(*b, local(2026, 3, 30, 10, 0)));
  // Fails if At is taken at its stored +00:00: the month's end would come out an hour later than
  // the recorded one and look like another warning's.
  EXPECT_FALSE(pausesBareInvites(*b, local(2026, 3, 30, 10, 0)));
}

TEST(LinkedInPause, AWeeklyLimitFromWarningToExpiry) {
  Lisbon zone;
  TempStore ts;
  // The hold and the resume time both end on 4 March at 09:00, the note end on 10 March at 09:00.
  const Time t = local(2026, 3, 3, 9, 0);
  saveAssistBlock(*ts, "limit", true, weeklyLimitMessage(), t);

  // Within the first 24 hours the user cannot clear it.
  base::Status early = acknowledgeAssistBlock(*ts, t.Add(base::Hour));
  ASSERT_FALSE(early.has_value());
  EXPECT_EQ(early.error().Message(),
            "LinkedIn's warning came less than 24 hours ago: Kestrova stays paused until "
            "tomorrow at 09:00");
  // The refusal comes before the write, so the stored record is untouched.
  EXPECT_FALSE(stored(*ts)->Acknowledged);

  // One hour past the resume time. The hold has ended as well, which leaves only the note end
  // running.
  const Time next_day = t.Add(base::Hour * 25);
  ASSERT_TRUE(acknowledgeAssistBlock(*ts, next_day).has_value());
  auto b = assistBlock(*ts, next_day);
  ASSERT_TRUE(b.has_value() && b->has_value());
  EXPECT_TRUE((*b)->Acknowledged);
  EXPECT_FALSE(pausesAutomation(*b, next_day));
  EXPECT_TRUE(pausesNotes(*b, next_day));

  // Seven calendar days on, it is over.
  auto over = assistBlock(*ts, local(2026, 3, 10, 9, 0));
  ASSERT_TRUE(over.has_value());
  // Exactly at the end the pause is gone, while a minute earlier it is still there.
  EXPECT_FALSE(over->has_value());
  auto almost = assistBlock(*ts, local(2026, 3, 10, 8, 59));
  ASSERT_TRUE(almost.has_value());
  EXPECT_TRUE(almost->has_value());
}

TEST(LinkedInPause, AcknowledgingWhatHasNoWaitAndWhatIsNotThere) {
  Lisbon zone;
  TempStore ts;
  const Time t = local(2026, 6, 10, 12, 0);
  // Nothing stored: nothing to do, nothing written.
  ASSERT_TRUE(acknowledgeAssistBlock(*ts, t).has_value());
  // An absent key reads as an empty string, so this shows that no record was written.
  EXPECT_EQ(*ts->Get(kAssistBlockKey), "");

  // An unknown kind sets no times: cleared at once, and then it has expired.
  saveAssistBlock(*ts, "wobble", false, blockMessage("wobble", ""), t);
  auto before = assistBlock(*ts, t);
  // With no times at all, an unacknowledged pause still counts as current.
  ASSERT_TRUE(before.has_value() && before->has_value());
  EXPECT_EQ((*before)->Message, "LinkedIn showed something unexpected, so Kestrova stopped.");
  ASSERT_TRUE(acknowledgeAssistBlock(*ts, t).has_value());
  auto after = assistBlock(*ts, t);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
  // The pause has gone from assistBlock, yet its record is still in the store, marked
  // acknowledged.
  EXPECT_TRUE(stored(*ts)->Acknowledged);
}

TEST(LinkedInPause, ANewWarningMergesWithTheRunningOne) {
  Lisbon zone;
  const Time t = local(2026, 6, 10, 12, 0);
  {
    SCOPED_TRACE("captcha over an acknowledged weekly limit");
    TempStore ts;
    saveAssistBlock(*ts, "limit", true, weeklyLimitMessage(), t);
    ASSERT_TRUE(acknowledgeAssistBlock(*ts, t.Add(base::Hour * 25)).has_value());
    // The limit's hold ended at 12:00 that day, so only its note end of 17 June is left to carry
    // over.
    const Time later = t.Add(base::Hour * 30);  // 11 Jun 18:00
    saveAssistBlock(*ts, "captcha", false, blockMessage("captcha", ""), later);
    auto b = stored(*ts);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->Kind, "captcha");
    EXPECT_EQ(text(b->Until), text(local(2026, 6, 17, 12, 0)));
    // The captcha's own hold, to 12 June 18:00.
    EXPECT_EQ(text(b->HoldUntil), text(later.Add(base::Hour * 24)));
    // The older pause was acknowledged, but the new captcha has to be acknowledged for itself.
    EXPECT_FALSE(b->Acknowledged);
    EXPECT_TRUE(endsWith(b->Message,
                         "recruiter searches wait 24 hours, until tomorrow at 18:00. Recruiter "
                         "notes also stay paused until Wed, Jun 17 at 12:00: LinkedIn's "
                         "invitation limit still holds."))
        << b->Message;
  }
  {
    SCOPED_TRACE("note quota over an unacknowledged restriction");
    TempStore ts;
    saveAssistBlock(*ts, "restricted", false, "r", t);
    // A quota has neither hold nor resume time and starts acknowledged; the values checked below
    // for those three come from the restriction.
    saveAssistBlock(*ts, "note_quota", false, "q", t.Add(base::Hour));
    auto b = stored(*ts);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->Kind, "note_quota");
    EXPECT_FALSE(b->Acknowledged);
    EXPECT_EQ(text(b->ResumeAt), text(t.Add(base::Hour * 24)));
    EXPECT_EQ(text(b->HoldUntil), text(t.Add(base::Hour * 24)));
    EXPECT_EQ(text(b->Until), text(local(2026, 7, 1, 0, 0)));
    // The quota's end of 1 July is later than the restriction's 11 June, so nothing is carried
    // into Until and no sentence is added.
    EXPECT_EQ(b->Message, "q");
    // Still refused: the restriction's resume time is carried over.
    EXPECT_FALSE(acknowledgeAssistBlock(*ts, t.Add(base::Hour * 2)).has_value());
  }
  {
    SCOPED_TRACE("a stored record with an empty kind");
    TempStore ts;
    ASSERT_TRUE(ts->Set(kAssistBlockKey,
                        R"({"kind":"","message":"","at":"2026-06-10T12:00:00+01:00",)"
                        R"("until":"2026-07-10T12:00:00+01:00","holdUntil":null,)"
                        R"("resumeAt":null,"acknowledged":false})")
                    .has_value());
    auto none = assistBlock(*ts, t);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
    saveAssistBlock(*ts, "captcha", false, "c", t);
    // The leftover end of 10 July would win here if the empty-kind record were merged.
    EXPECT_EQ(text(stored(*ts)->Until), text(t.Add(base::Hour * 24)));
  }
  {
    SCOPED_TRACE("an expired older pause carries nothing over");
    TempStore ts;
    saveAssistBlock(*ts, "limit", true, "w", t);
    // 18 June, a day after the weekly limit ended. It was not acknowledged, but its times have
    // passed, so the captcha keeps its own end and gets no resume time.
    const Time much_later = t.AddDate(0, 0, 8);
    saveAssistBlock(*ts, "captcha", false, "c", much_later);
    auto b = stored(*ts);
    EXPECT_EQ(text(b->Until), text(much_later.Add(base::Hour * 24)));
    EXPECT_EQ(text(b->ResumeAt), "none");
    EXPECT_EQ(b->Message.find("also stay paused"), std::string::npos);
  }
}

TEST(LinkedInPause, TwoWarningsAtTheSameMomentBothCount) {
  Lisbon zone;
  TempStore ts;
  // A second connection to the same database, so the two warnings really
  // are recorded side by side rather than taking turns on one connection.
  auto other = store::Store::Open(ts.dir.path(), {});
  ASSERT_TRUE(other.has_value()) << other.error().Message();
  const Time t = local(2026, 6, 10, 12, 0);
  // Which thread commits first is left to chance, so many rounds give both orders an opportunity
  // to occur.
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    // An empty value reads as no record, so each round starts without a pause.
    ASSERT_TRUE(ts->Set(kAssistBlockKey, "").has_value());
    // Holds both threads until each has arrived, so that their transactions overlap as closely as
    // possible.
    std::latch start(2);
    std::thread weekly([&] {
      start.arrive_and_wait();
      saveAssistBlock(*ts, "limit", true, "w", t);
    });
    std::thread captcha([&] {
      start.arrive_and_wait();
      saveAssistBlock(**other, "captcha", false, "c", t);
    });
    weekly.join();
    captcha.join();
    auto b = stored(*ts);
    ASSERT_TRUE(b.has_value());
    // Whichever came last, the week-long note end and the resume time stay.
    EXPECT_EQ(text(b->Until), text(local(2026, 6, 17, 12, 0)));
    // If the captcha is written last, this time comes from the merge. Reading outside the write's
    // transaction could lose it, as the captcha might then never see the limit.
    EXPECT_EQ(text(b->ResumeAt), text(t.Add(base::Hour * 24)));
    EXPECT_FALSE(b->Acknowledged);
  }
}

TEST(LinkedInPause, AnUnreadableRecord) {
  Lisbon zone;
  TempStore ts;
  const Time t = local(2026, 6, 10, 12, 0);
  ASSERT_TRUE(ts->Set(kAssistBlockKey, "{not json").has_value());
  // Reading, acknowledging and the month's count report the broken record instead of treating it
  // as no pause.
  EXPECT_FALSE(assistBlock(*ts, t).has_value());
  EXPECT_FALSE(acknowledgeAssistBlock(*ts, t).has_value());
  EXPECT_FALSE(notesMonth(*ts, t).has_value());
  // A new warning replaces it.
  saveAssistBlock(*ts, "captcha", false, "c", t);
  auto b = assistBlock(*ts, t);
  ASSERT_TRUE(b.has_value() && b->has_value());
  EXPECT_EQ((*b)->Kind, "captcha");
}

TEST(LinkedInPause, WhenWords) {
  Lisbon zone;
  // A Thursday, and on a single-digit day: English prints the day as 6, Portuguese as 06.
  const Time thursday = local(2025, 3, 6, 9, 5);
  struct Case {
    Time now;
    std::string en, pt;
  };
  const std::vector<Case> cases = {
      {local(2025, 3, 4, 20, 0), "Thu, Mar 6 at 09:05", "06/03 às 09:05"},
      {local(2025, 3, 5, 23, 59), "tomorrow at 09:05", "amanhã às 09:05"},
      {local(2025, 3, 6, 0, 0), "today at 09:05", "hoje às 09:05"},
      {local(2025, 3, 7, 8, 0), "Thu, Mar 6 at 09:05", "06/03 às 09:05"},
  };
  // The cases run from two days before to one day after. At 23:59 the night before, the time is
  // only nine hours off but still "tomorrow", because dates decide and not hours.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.en);
    i18n::Set("en");
    EXPECT_EQ(whenWord(thursday, c.now), c.en);
    i18n::Set("pt-BR");
    EXPECT_EQ(whenWord(thursday, c.now), c.pt);
  }
  i18n::Set("en");
  // The 25-hour day: the next date is still "tomorrow".
  EXPECT_EQ(whenWord(local(2026, 10, 26, 0, 30), local(2026, 10, 25, 0, 10)),
            "tomorrow at 00:30");
  // A time read back with a fixed offset is told in now's zone.
  EXPECT_EQ(whenWord(base::Date(2026, 6, 11, 8, 0, 0, 0, base::Location::UTC()),
                     local(2026, 6, 10, 12, 0)),
            "tomorrow at 09:00");
}

TEST(LinkedInPause, WarningTextsInBothLanguages) {
  Lisbon zone;
  EXPECT_EQ(blockMessage("email", ""),
            "LinkedIn wants this person's email address to connect. Kestrova stopped; skip this "
            "recruiter or connect by hand.");
  EXPECT_EQ(blockMessage("email", "Ana"),
            "LinkedIn wants Ana's email address to connect. Kestrova stopped; skip this "
            "recruiter or connect by hand.");
  // An empty kind gets the same fallback text as an unknown one, and the name is ignored there.
  EXPECT_EQ(blockMessage("", "Ana"), blockMessage("wobble", ""));
  i18n::Set("pt-BR");
  EXPECT_EQ(blockMessage("email", ""),
            "O LinkedIn pede o e-mail de esta pessoa para conectar. A Kestrova parou; pule este "
            "recrutador ou conecte manualmente.");
  EXPECT_EQ(blockMessage("limit", ""),
            "O LinkedIn diz que você atingiu um limite de convites. As notas para recrutadores "
            "ficam pausadas por 24 horas.");
  EXPECT_EQ(weeklyLimitMessage(),
            "O LinkedIn diz que você atingiu o limite semanal de convites. As notas para "
            "recrutadores ficam pausadas por 7 dias.");
  EXPECT_EQ(blockMessage("wobble", ""),
            "O LinkedIn mostrou algo inesperado, então a Kestrova parou.");
  // The recorded texts follow the language of the moment of recording.
  TempStore ts;
  const Time t = local(2026, 6, 10, 12, 0);
  saveAssistBlock(*ts, "restricted", false, blockMessage("restricted", ""), t);
  // The appended waiting sentence has to be in Portuguese too, since the whole text is fixed when
  // the warning is recorded.
  EXPECT_EQ(stored(*ts)->Message,
            "O LinkedIn mostrou um aviso ou uma restrição na sua conta. A Kestrova parou e não "
            "abre mais nada até você resolver isso. Leia a mensagem do LinkedIn na janela. A "
            "Kestrova espera pelo menos 24 horas, até amanhã às 12:00, antes de poder continuar.");
  // Refused even at the moment of the warning, as the resume time is a full day ahead.
  base::Status refused = acknowledgeAssistBlock(*ts, t);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(),
            "o aviso do LinkedIn foi há menos de 24 horas: a Kestrova fica pausada até amanhã às "
            "12:00");
}

TEST(LinkedInPause, TheMonthsNotes) {
  Lisbon zone;
  TempStore ts;
  const Time now = local(2026, 6, 10, 12, 0);
  // Adds a draft, optionally flags it as without a note, then logs it as sent. The flag is set
  // before the event, and `at` serves as the time of both draft and event.
  auto sent = [&](const Time& at, bool without_note) {
    auto d = store::AddOutreachDraft(*ts, tasks::Recruiter{.Name = "R"}, "hi", at);
    ASSERT_TRUE(d.has_value()) << d.error().Message();
    if (without_note) {
      ASSERT_TRUE(store::SetOutreachWithoutNote(*ts, d->ID, true).has_value());
    }
    ASSERT_TRUE(store::AddOutreachEvent(*ts, d->ID, "sent", "assist", at).has_value());
  };
  sent(local(2026, 5, 31, 23, 59), false);  // last month
  // The first instant of June belongs to June; with the note of 9 June at 10:00 it makes the count
  // of 2 expected below.
  sent(local(2026, 6, 1, 0, 0), false);
  sent(local(2026, 6, 9, 10, 0), false);
  sent(local(2026, 6, 9, 11, 0), true);  // no note: not counted

  struct Case {
    std::string stored;
    int64_t budget;
    bool used_up;
  };
  // Stored text, expected budget, and whether 2 sent notes use it up: a budget of 2 is used up, 3
  // is not, and 0 is used up from the start. The quoted x is valid JSON but no number, so it gives
  // the default.
  const std::vector<Case> cases = {
      {"", 5, false}, {"900", 500, false}, {"-3", 5, false}, {"\"x\"", 5, false},
      {"2", 2, true}, {"0", 0, true},      {"3", 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    ASSERT_TRUE(ts->Set(kNoteBudgetKey, c.stored).has_value());
    auto m = notesMonth(*ts, now);
    ASSERT_TRUE(m.has_value()) << m.error().Message();
    EXPECT_EQ(m->Used, 2);
    EXPECT_EQ(m->Budget, c.budget);
    EXPECT_EQ(m->UsedUp, c.used_up);
  }
  // Below the budget, LinkedIn's own quota uses the month up.
  ASSERT_TRUE(ts->Set(kNoteBudgetKey, "").has_value());
  saveAssistBlock(*ts, "note_quota", false, "q", now);
  auto m = notesMonth(*ts, now);
  ASSERT_TRUE(m.has_value());
  // 2 of 5 notes are sent, so the running quota is the only possible cause.
  EXPECT_TRUE(m->UsedUp);
  auto next_month = notesMonth(*ts, local(2026, 7, 1, 0, 0));
  ASSERT_TRUE(next_month.has_value());
  // At 1 July 00:00 the June notes drop out of the count and the quota ends at the same instant.
  EXPECT_EQ(next_month->Used, 0);
  EXPECT_FALSE(next_month->UsedUp);
}

}  // namespace
}  // namespace kestrova::app
