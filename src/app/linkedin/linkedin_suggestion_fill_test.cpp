// LinkedIn suggestions filled in the LinkedIn window. On a temporary store:
// which keys are suggestions, how a key becomes its task, the save limits
// at chosen times and what a confirmed step records. Over a started app
// with a scripted LinkedIn driver: the refusals of the four calls in their
// order, steps that fill and save, and marks set by hand.
#include "app/linkedin/linkedin_suggestion_fill.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/app.h"
#include "app/linkedin/linkedin_assist_testing.h"
#include "app/linkedin/linkedin_pause.h"
#include "app/started_test_support.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "store/profile_layers.h"
#include "store/suggestions.h"
#include "store/test_support.h"
#include "tasks/experience_identity.h"

namespace kestrova::app {
namespace {

using base::Time;
using store::testing::TempStore;

// Builds a moment in June 2026 in the machine's own time zone. The daily save limit counts from
// local midnight, so times fixed in UTC would fall on different days depending on where the tests
// run.
Time local(int day, int hour, int minute, int second = 0) {
  return base::Date(2026, 6, day, hour, minute, second, 0, base::Location::Local());
}

// Start and Current are the same for every role, so two roles from here differ by ID, company and
// title alone.
profile::Experience role(std::string id, std::string company, std::string title) {
  profile::Experience e;
  e.ID = std::move(id);
  e.Company = std::move(company);
  e.Title = std::move(title);
  e.Start = "2021-01";
  e.Current = true;
  return e;
}

// The order matters: the edits in suggestions() point into this list by index, 0 for Acme and 1
// for Nova.
std::vector<profile::Experience> positions() {
  return {role("pos-1", "Acme", "Engineer"), role("pos-2", "Nova", "Analyst")};
}

// The proposed title differs from both titles in positions(), which lets a test tell whether a
// task took its title from the edit or from the position. ExperienceID stays unset until
// BindExperienceEdits runs.
tasks::ExperienceEdit edit(int64_t index, std::string company, std::string description) {
  tasks::ExperienceEdit e;
  e.Index = index;
  e.Company = std::move(company);
  e.Title = "Senior Engineer";
  e.Description = std::move(description);
  return e;
}

// A set with a headline, an about text, two skills and one edit per
// position, bound to the positions.
store::LinkedInSuggestions suggestions(const Time& created) {
  store::LinkedInSuggestions s;
  tasks::OptimizeLinkedInResponse& r = s.OptimizeLinkedInResponse;
  r.Headline = "Staff Engineer · Payments";
  r.About = "I build payment systems.";
  r.SkillsToAdd = {"Negotiation", "Budgeting"};
  r.ExperienceEdits = {edit(0, "Acme", "Led the payments team."), edit(1, "Nova", "Built the reports.")};
  r.Notes = {"Add a photo"};
  // Binding gives each edit the ExperienceID that expKey reads, so it has to come after the edits
  // are in place.
  tasks::BindExperienceEdits(r.ExperienceEdits, positions());
  // The creation time also identifies the set: fillApp derives the id under which marks are kept
  // from it.
  s.CreatedAt = created;
  return s;
}

// Needs edits that are already bound, and an i below their number.
std::string expKey(const store::LinkedInSuggestions& s, size_t i) {
  return "exp:" + s.OptimizeLinkedInResponse.ExperienceEdits[i].ExperienceID;
}

// Turns acceptance into an empty string, so one EXPECT_EQ covers both outcomes and a wrong refusal
// shows its message.
std::string refusal(const base::Status& s) { return s ? "" : s.error().Message(); }
template <class T>
std::string refusal(const base::Result<T>& r) {
  return r ? "" : r.error().Message();
}

// A failed read fails the test but still returns an empty list, so callers can go on without
// touching a missing value.
std::vector<store::AppliedSuggestion> marks(store::Store& st, std::string_view set) {
  auto m = store::AppliedSuggestions(st, set);
  EXPECT_TRUE(m.has_value());
  return m ? *m : std::vector<store::AppliedSuggestion>{};
}

// Keeps the order in which the store returned the marks, so comparing against this list checks
// that order too.
std::vector<std::string> keysOf(const std::vector<store::AppliedSuggestion>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.Key);
  return out;
}

// Stores a warning shown one hour before `now` that holds saving until 23 hours after it, 24 hours
// in all. ResumeAt has already passed, which leaves the hold and the acknowledgement as the parts
// that vary. The ASSERT leaves just this helper when it fails; the calling test runs on.
void storeBlock(store::Store& st, bool acknowledged, const Time& now) {
  AssistBlock b;
  b.Kind = "restricted";
  b.Message = "LinkedIn showed a warning.";
  b.At = now.Add(-1 * base::Hour);
  b.HoldUntil = now.Add(23 * base::Hour);
  b.ResumeAt = now.Add(-1 * base::Minute);
  b.Acknowledged = acknowledged;
  ASSERT_TRUE(st.SetJSON(kAssistBlockKey, b).has_value());
}

// ---------------------------------------------------------------- keys and tasks

TEST(SuggestionFill, ValidKeys) {
  const std::string id64(64, 'a');
  // The id must have exactly 64 characters: 65 and 63 are both refused. A skill name may have
  // blanks around it but may not consist of them, while the fixed keys must match exactly, so
  // "skills " and "Headline" fail. For numbers, "0" passes and "07" or "012" does not.
  const std::pair<std::string, bool> cases[] = {
      {"headline", true},         {"about", true},           {"skills", true},
      {"skill:Go", true},         {"skill: Go ", true},      {"skill:", false},
      {"skill:  \t", false},      {"exp:" + id64, true},     {"exp:" + id64 + "a", false},
      {"exp:" + id64.substr(1), false},                      {"exp-0", true},
      {"exp-12", true},           {"exp-012", false},        {"exp-", false},
      {"exp--1", false},          {"exp-+1", false},         {"note-7", true},
      {"note-07", false},         {"note-0", true},          {"note-1x", false},
      {"Headline", false},        {"", false},               {"skills ", false},
  };
  // The quotes in the failure message make the empty key and trailing blanks visible.
  for (const auto& [key, valid] : cases) EXPECT_EQ(validSuggestionKey(key), valid) << '"' << key << '"';
}

TEST(SuggestionFill, KeysBecomeTasks) {
  // The language is a process-wide setting and the refusals are translated, so each group of tests
  // sets it before comparing texts.
  i18n::Set("en");
  const store::LinkedInSuggestions s = suggestions(local(10, 9, 0));
  struct row {
    std::string key;
    std::vector<std::string> applied;
    std::string kind, text, stepKey, position, company, title;
  };
  // The two "skills" rows differ in the applied list alone: with nothing applied the first skill
  // is chosen, and with "skill:Negotiation" applied the choice moves on to Budgeting. The step key
  // then names the chosen skill and not "skills".
  const row rows[] = {
      {"headline", {}, "headline", "Staff Engineer · Payments", "headline", "", "", ""},
      {"about", {}, "about", "I build payment systems.", "about", "", "", ""},
      {"skills", {}, "skill", "Negotiation", "skill:Negotiation", "", "", ""},
      {"skills", {"skill:Negotiation"}, "skill", "Budgeting", "skill:Budgeting", "", "", ""},
      // The position's own title goes with the task, not the proposed one.
      {expKey(s, 1), {}, "experience", "Built the reports.", expKey(s, 1), "pos-2", "Nova", "Analyst"},
  };
  for (const row& r : rows) {
    auto got = suggestionTask(r.key, positions(), r.applied, s);
    // Has to be an ASSERT, since the checks below dereference the result.
    ASSERT_TRUE(got.has_value()) << r.key << ": " << got.error().Message();
    EXPECT_EQ(got->Task.Kind, r.kind) << r.key;
    EXPECT_EQ(got->Task.Text, r.text) << r.key;
    EXPECT_EQ(got->Key, r.stepKey) << r.key;
    EXPECT_EQ(got->Task.PositionID, r.position) << r.key;
    EXPECT_EQ(got->Task.Company, r.company) << r.key;
    EXPECT_EQ(got->Task.Title, r.title) << r.key;
    // Filling and saving share this function; SaveLinkedInSuggestion is the call whose task ends
    // up with Save set.
    EXPECT_FALSE(got->Task.Save) << r.key;
  }
}

TEST(SuggestionFill, KeysThatCannotBeFilled) {
  i18n::Set("en");
  const store::LinkedInSuggestions s = suggestions(local(10, 9, 0));
  store::LinkedInSuggestions twice = s;
  // Two edits bound to the same position carry one id.
  twice.OptimizeLinkedInResponse.ExperienceEdits.push_back(edit(0, "Acme", "Something else."));
  // The edit just added has no id before this. Binding again gives it the same id as the first
  // Acme edit, so one key now matches two different texts and is refused instead of one being
  // picked.
  tasks::BindExperienceEdits(twice.OptimizeLinkedInResponse.ExperienceEdits, positions());
  store::LinkedInSuggestions blanks = s;
  // A blank skill is passed over, not offered: once Negotiation is applied, the blank that remains
  // gives the same answer as a finished list.
  blanks.OptimizeLinkedInResponse.SkillsToAdd = {"  ", "Negotiation"};
  std::vector<profile::Experience> moved = positions();
  moved[0].ID = "pos-9";  // LinkedIn shows the role under another id since the edit was bound

  const std::string changed = "experience changed or is ambiguous; regenerate suggestions";
  struct row {
    std::string key;
    const store::LinkedInSuggestions* set;
    std::vector<profile::Experience> roles;
    std::vector<std::string> applied;
    std::string error;
  };
  // "skill:" and "note-" keys are refused for their kind. The last four rows share one message for
  // different reasons: two edits with one id, a position whose id changed, an id no edit carries,
  // and a numbered key. "exp-0" is refused although it is a valid key and an edit with index 0
  // exists.
  const row rows[] = {
      {"skill:Negotiation", &s, positions(), {}, R"("skill:Negotiation" can't be filled in on LinkedIn by the app)"},
      {"note-0", &s, positions(), {}, R"("note-0" can't be filled in on LinkedIn by the app)"},
      {"skills", &s, positions(), {"skill:Negotiation", "skill:Budgeting"}, "every suggested skill is added already"},
      {"skills", &blanks, positions(), {"skill:Negotiation"}, "every suggested skill is added already"},
      {expKey(twice, 0), &twice, positions(), {}, changed},
      {expKey(s, 0), &s, moved, {}, changed},
      {"exp:" + std::string(64, 'f'), &s, positions(), {}, changed},
      {"exp-0", &s, positions(), {}, changed},
  };
  for (const row& r : rows) {
    EXPECT_EQ(refusal(suggestionTask(r.key, r.roles, r.applied, *r.set)), r.error) << r.key;
  }
  // Two positions with one identity cannot tell which one is meant.
  std::vector<profile::Experience> doubled = positions();
  // The copy has the same ID, company, title and start, so the edit's identity fits two positions.
  doubled.push_back(doubled[0]);
  EXPECT_EQ(refusal(suggestionTask(expKey(s, 0), doubled, {}, s)), changed);

  i18n::Set("pt-BR");
  EXPECT_EQ(refusal(suggestionTask("skill:Negotiation", positions(), {}, s)),
            R"(o app não consegue preencher "skill:Negotiation" no LinkedIn)");
  // Puts the shared setting back for the tests that follow. The check above is an EXPECT, so this
  // line is reached even when it fails.
  i18n::Set("en");
}

// ---------------------------------------------------------------- save limits

struct saves {
  // A temporary store with the save limits on top. English is set on the way in and again on the
  // way out, so a test may end in another language, or stop at a failed ASSERT, without affecting
  // the next one.
  TempStore st;
  saves() { i18n::Set("en"); }
  ~saves() { i18n::Set("en"); }
  // Replaces the whole stored history instead of adding to it, so each call starts a new case.
  void history(const std::vector<Time>& at) { ASSERT_TRUE(st->SetJSON(kAppSavesKey, at).has_value()); }
  std::string admit(const Time& now) { return refusal(appSaveAdmit(*st, now)); }
};

TEST(SuggestionFill, TenSavesADayFromLocalMidnight) {
  saves s;
  const Time now = local(10, 15, 0);
  std::vector<Time> ten;
  // Saves at 0:00, 0:05 and so on to 0:45. The first stands exactly on midnight and must count as
  // today, or there would be nine and the limit would not be reached. The check at 15:00 is far
  // past the 60-second gap, so the daily limit alone can refuse.
  for (int i = 0; i < 10; ++i) ten.push_back(local(10, 0, i * 5));
  s.history(ten);
  EXPECT_EQ(s.admit(now),
            "Kestrova saved 10 edits for you today, the daily limit; click Save on LinkedIn yourself, or wait until "
            "tomorrow");

  // The same ten a second before midnight belong to yesterday.
  std::vector<Time> yesterday;
  // Runs backwards from 23:59:59 to 23:50:59 on the 9th, so the latest save comes first in the
  // list. At 0:00:20 that save is 21 seconds old, which leaves the 39 seconds expected below.
  for (int i = 0; i < 10; ++i) yesterday.push_back(local(9, 23, 59, 59).Add(-i * base::Minute));
  s.history(yesterday);
  EXPECT_EQ(s.admit(now), "");
  // ... but the gap runs across midnight.
  EXPECT_EQ(s.admit(local(10, 0, 0, 20)), "wait 39 more seconds before Kestrova saves the next edit for you");
  // Exactly 60 seconds after the save at 23:59:59; the gap has ended at that point, not one second
  // later.
  EXPECT_EQ(s.admit(local(10, 0, 0, 59)), "");
}

TEST(SuggestionFill, TheGapBetweenSaves) {
  saves s;
  const Time now = local(10, 15, 0);
  // The remaining time is rounded up: 59.5 seconds after a save, half a second is left and the
  // message says 1, not 0. A save stamped three hours ahead costs the full 60 seconds and no more,
  // so a clock set back cannot block saving for hours.
  const std::pair<Time, std::string> cases[] = {
      {now.Add(-20 * base::Second), "wait 40 more seconds before Kestrova saves the next edit for you"},
      {now.Add(-59500 * base::Millisecond), "wait 1 more seconds before Kestrova saves the next edit for you"},
      {now.Add(-60 * base::Second), ""},
      // Stamped in the future: the clock moved back.
      {now.Add(3 * base::Hour), "wait 60 more seconds before Kestrova saves the next edit for you"},
  };
  for (const auto& [last, want] : cases) {
    s.history({now.Add(-2 * base::Hour), last});
    EXPECT_EQ(s.admit(now), want) << base::FormatRFC3339Nano(last);
  }
  // The latest save counts, wherever it stands in the list.
  s.history({now.Add(-10 * base::Second), now.Add(-2 * base::Hour)});
  // 10 seconds have passed, so 50 remain. Taking the last entry of the list, which is two hours
  // old, would have admitted the save.
  EXPECT_EQ(s.admit(now), "wait 50 more seconds before Kestrova saves the next edit for you");

  i18n::Set("pt-BR");
  s.history({now.Add(-20 * base::Second)});
  EXPECT_EQ(s.admit(now), "aguarde mais 40 segundos antes de a Kestrova salvar a próxima edição por você");
}

// No save history is stored here, so a refusal can come from the warning alone. Acknowledging the
// warning makes no difference while the hold lasts.
TEST(SuggestionFill, AWarningHoldsSavingForADay) {
  saves s;
  const Time now = local(10, 15, 0);
  const std::string held =
      "saving for you is paused for 24 hours after LinkedIn's warning; until then, click Save on LinkedIn "
      "yourself (Fill in)";
  storeBlock(*s.st, true, now);
  EXPECT_EQ(s.admit(now), held);
  storeBlock(*s.st, false, now);
  EXPECT_EQ(s.admit(now), held);
  // Acknowledged and a day later: saving goes on.
  storeBlock(*s.st, true, now.Add(-24 * base::Hour));
  // Storing the block as of a day earlier puts its end one hour before `now`: 24 hours back, plus
  // the 23 hours the hold still ran.
  EXPECT_EQ(s.admit(now), "");
}

TEST(SuggestionFill, TheSaveHistory) {
  saves s;
  const Time now = local(10, 15, 0);
  EXPECT_TRUE(appSaves(*s.st).empty());
  // A JSON string where a list of times is expected, so decoding fails.
  ASSERT_TRUE(s.st->SetJSON(kAppSavesKey, std::string("not a list")).has_value());
  EXPECT_TRUE(appSaves(*s.st).empty()) << "an unreadable history is empty";
  // Without a readable history no earlier save is known, so neither the daily limit nor the gap
  // applies.
  EXPECT_EQ(s.admit(now), "");

  // One second beyond the seven days, while `edge` lies exactly on them. AddDate steps back by
  // calendar days, not by 168 hours, which differs when the clocks change in between.
  const Time old = now.AddDate(0, 0, -7).Add(-1 * base::Second);
  const Time edge = now.AddDate(0, 0, -7);
  s.history({old, edge});
  // Old entries are dropped while the new one is added: `old` goes, `edge` stays because the limit
  // is inclusive, and `now` comes last.
  recordAppSave(*s.st, now);
  const std::vector<Time> kept = appSaves(*s.st);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], edge);
  EXPECT_EQ(kept[1], now);
  // Kept with the local offset of the moment, as taken.
  EXPECT_EQ(kept[1].Zone().offset, now.Zone().offset);
}

// ---------------------------------------------------------------- step ends

struct ends {
  // What suggestionEnd needs without a running app: a store, the id of a set and the suggested
  // skills that decide when "skills" is complete.
  TempStore st;
  const std::string set = "2026-06-10T09:00:00Z";
  const std::vector<std::string> skills = {"Negotiation", "Budgeting"};
  ends() { i18n::Set("en"); }
  ~ends() { i18n::Set("en"); }
  // `key` is the key the step carries, so a skill comes in as "skill:Budgeting" and not as
  // "skills".
  stepEnd end(std::string_view key, linkedin::Outcome o, const Time& now) {
    return suggestionEnd(*st, set, key, skills, o, now);
  }
};

TEST(SuggestionFill, AConfirmedSaveIsMarked) {
  ends e;
  const Time now = local(10, 15, 0);
  // With one of the two skills marked beforehand, saving the other completes the list, and
  // "skills" is marked in the same step.
  ASSERT_TRUE(store::SetSuggestionApplied(*e.st, e.set, "skill:Negotiation", "manual", now).has_value());

  stepEnd got = e.end("skill:Budgeting", linkedin::Outcome{.Kind = "submitted", .Via = "user"}, now);
  EXPECT_EQ(got.Phase, "applied");
  EXPECT_EQ(got.Message, "");
  auto m = marks(*e.st, e.set);
  // All three marks carry the same time, and they come back in key order.
  EXPECT_EQ(keysOf(m), (std::vector<std::string>{"skill:Budgeting", "skill:Negotiation", "skills"}));
  for (const auto& mark : m) {
    // The mark set by hand keeps its own source, so it is left out of the check for "assist".
    if (mark.Key != "skill:Negotiation") {
      EXPECT_EQ(mark.Via, "assist") << mark.Key;
    }
  }
  EXPECT_TRUE(appSaves(*e.st).empty()) << "the user clicked Save";

  // The same confirmed save, this time clicked by the program: Via decides whether it counts
  // against the limits, not whether the key is marked.
  got = e.end("headline", linkedin::Outcome{.Kind = "submitted", .Via = "app"}, now);
  EXPECT_EQ(got.Phase, "applied");
  EXPECT_EQ(appSaves(*e.st), std::vector<Time>{now});
}

TEST(SuggestionFill, OtherEndsAreLeftToTheRunner) {
  ends e;
  const Time now = local(10, 15, 0);
  // Via is "app" in every case, so the checks below show that Kind decides: without "submitted"
  // there is neither a mark nor a counted save, whoever was to click.
  for (const char* kind : {"dismissed", "timed_out", "window_closed", "blocked", "already"}) {
    stepEnd got = e.end("about", linkedin::Outcome{.Kind = kind, .Via = "app"}, now);
    EXPECT_EQ(got.Phase, "") << kind;
  }
  EXPECT_TRUE(marks(*e.st, e.set).empty());
  EXPECT_TRUE(appSaves(*e.st).empty());
  // One skill of two is not all of them.
  EXPECT_EQ(e.end("skill:Budgeting", linkedin::Outcome{.Kind = "submitted"}, now).Phase, "applied");
  // No "skills" mark, since Negotiation has not been applied.
  EXPECT_EQ(keysOf(marks(*e.st, e.set)), std::vector<std::string>{"skill:Budgeting"});
}

TEST(SuggestionFill, AMarkThatCannotBeWritten) {
  ends e;
  const Time now = local(10, 15, 0);
  // Without its table a mark cannot be written, while values stored through SetJSON, such as the
  // save history, still work.
  ASSERT_TRUE(e.st->Exec("DROP TABLE linkedin_applied").has_value());
  i18n::Set("pt-BR");
  stepEnd got = e.end("about", linkedin::Outcome{.Kind = "submitted", .Via = "app"}, now);
  EXPECT_EQ(got.Phase, "error");
  // The reason from the store follows the prefix. It is not compared word for word; the next check
  // merely requires that there is one.
  EXPECT_TRUE(got.Message.starts_with("Salvo no LinkedIn, mas não foi possível registrar aqui: ")) << got.Message;
  EXPECT_GT(got.Message.size(), std::string_view("Salvo no LinkedIn, mas não foi possível registrar aqui: ").size());
  // The save is counted before the mark is tried, so a failed mark does not give back a save
  // already spent from the daily limit.
  EXPECT_EQ(appSaves(*e.st).size(), 1u) << "the save itself happened";
}

// ---------------------------------------------------------------- the calls

struct fillApp {
  // Declared before `s`, because members are built in this order and the setup function given to
  // `s` reads `drv`. The factory holds its own shared pointer, so the app and the test talk to the
  // same driver.
  std::shared_ptr<testing::scriptedDriver> drv = std::make_shared<testing::scriptedDriver>();
  testing::Started s{[this](AppOptions& o) {
    o.LinkedInDriver = [d = drv]() -> base::Result<std::shared_ptr<assistDriver>> {
      return std::static_pointer_cast<assistDriver>(d);
    };
    // Accepts the text and drops it, which keeps the tests off the real clipboard.
    o.CopyText = [](std::string_view) { return base::Ok(); };
  }};
  store::LinkedInSuggestions set = suggestions(base::Now().UTC().Add(-1 * base::Hour));
  // Worked out once, when the fixture is built. A test that changes set.CreatedAt later has a new
  // set, while `id` still names the first one.
  std::string id = suggestionSet(set.CreatedAt);

  fillApp() {
    i18n::Set("en");
    s.start();
  }
  ~fillApp() { i18n::Set("en"); }

  // Writes the set as it stands at the moment, so a test that edits `set` must call this again
  // before the app sees the change.
  void stored() { ASSERT_TRUE(store::SaveLinkedInSuggestions(*s.st, set).has_value()); }
  // Stores a LinkedIn reading with the same positions the edits were bound to, so their identities
  // match. Needed for "exp:" keys; the headline, the about text and skills work without it.
  void linkedIn() {
    profile::Profile p = profile::New();
    p.Basics.Name = "Ana Souza";
    p.Experience = positions();
    ASSERT_TRUE(store::SaveSource(*s.st, "linkedin", p).has_value());
  }
  void consent() { ASSERT_TRUE(s.app->AllowLinkedInSaving(true).has_value()); }
  // Meant for after drv->finish: it gives endedStep a way to read the app's state and returns the
  // step once it has ended.
  AssistStep ended() {
    return testing::endedStep([this] { return s.app->GetLinkedInAssist(); });
  }
};

// Each obstacle is removed in turn so that the next refusal shows: consent, the pause, the missing
// set, the missing LinkedIn reading, the kind of key and last the length of the text. Moving a
// check in the app changes which message comes first and fails here.
TEST(SuggestionFillCalls, RefusalsInTheirOrder) {
  fillApp a;
  const std::string noConsent = "saving on LinkedIn for you isn't turned on: agree to it first";
  // Consent is asked before anything else, the pause included.
  storeBlock(*a.s.st, false, base::Now());
  EXPECT_EQ(refusal(a.s.app->SaveLinkedInSuggestion("headline")), noConsent);
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("headline")),
            "paused after LinkedIn showed a warning: LinkedIn showed a warning. Clear it first");
  ASSERT_TRUE(a.s.st->SetJSON(kAssistBlockKey, AssistBlock{}).has_value());  // no pause

  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("headline")),
            "no LinkedIn suggestions yet: generate them first");
  a.stored();
  // Without a LinkedIn reading, positions cannot be found; the rest can.
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion(expKey(a.set, 0))),
            "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again");
  // The missing reading is reported before the key itself is judged; with positions at hand,
  // suggestionTask refuses "exp-0" with another message.
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("exp-0")),
            "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again");
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("skill:Budgeting")),
            R"("skill:Budgeting" can't be filled in on LinkedIn by the app)");
  // The step check of the assistant has the last word.
  a.set.OptimizeLinkedInResponse.About = std::string(2601, 'x');
  a.stored();
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("about")),
            "the text is 2601 characters; LinkedIn allows at most 2600 here, so shorten it first");
  // None of the refused calls above got as far as handing the driver a task.
  EXPECT_TRUE(a.drv->tasks().empty());

  i18n::Set("pt-BR");
  EXPECT_EQ(refusal(a.s.app->SaveLinkedInSuggestion("headline")),
            "salvar no LinkedIn por você não está ativado: aceite primeiro");
}

TEST(SuggestionFillCalls, AnAcknowledgedWarningStillHoldsSaving) {
  fillApp a;
  a.stored();
  a.consent();
  // Acknowledging ends the pause for filling, but the 24-hour hold on saving for the user goes on.
  // The same suggestion is therefore refused by one call and opened by the other.
  storeBlock(*a.s.st, true, base::Now());
  EXPECT_EQ(refusal(a.s.app->SaveLinkedInSuggestion("headline")),
            "saving for you is paused for 24 hours after LinkedIn's warning; until then, click Save on LinkedIn "
            "yourself (Fill in)");
  auto filled = a.s.app->FillLinkedInSuggestion("headline");
  ASSERT_TRUE(filled.has_value()) << filled.error().Message();
  // The call returns while the step is still running, so the test waits until the driver has the
  // task before it scripts the outcome.
  a.drv->waitRunning();
  a.drv->finish(linkedin::Outcome{.Kind = "submitted", .Via = "user"});
  EXPECT_EQ(a.ended().Phase, "applied");
}

TEST(SuggestionFillCalls, FillingTheNextSkill) {
  fillApp a;
  a.stored();
  // A mark set by hand counts like a confirmed one when the next skill is chosen.
  ASSERT_TRUE(a.s.app->SetLinkedInSuggestionApplied("skill:Negotiation", true).has_value());

  auto opened = a.s.app->FillLinkedInSuggestion("skills");
  ASSERT_TRUE(opened.has_value()) << opened.error().Message();
  ASSERT_TRUE(opened->Step.has_value());
  EXPECT_EQ(opened->Step->Kind, "suggestion");
  // The step carries the key of the skill it fills, not the "skills" that was asked for, so its
  // end can mark that one skill.
  EXPECT_EQ(opened->Step->Key, "skill:Budgeting");
  EXPECT_FALSE(opened->Step->Save);
  a.drv->waitRunning();
  auto tasks = a.drv->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Kind, "skill");
  EXPECT_EQ(tasks[0].Text, "Budgeting");
  EXPECT_FALSE(tasks[0].Save);

  a.drv->finish(linkedin::Outcome{.Kind = "submitted", .Via = "user"});
  AssistStep end = a.ended();
  EXPECT_EQ(end.Phase, "applied");
  auto m = marks(*a.s.st, a.id);
  ASSERT_EQ(m.size(), 3u);
  // The earlier mark comes first. The two written by the confirmed step follow it, the skill and
  // then "skills".
  EXPECT_EQ(m[0].Key, "skill:Negotiation");
  EXPECT_EQ(m[0].Via, "manual");
  EXPECT_EQ(keysOf({m[1], m[2]}), (std::vector<std::string>{"skill:Budgeting", "skills"}));
  EXPECT_EQ(m[1].Via, "assist");
  EXPECT_EQ(m[2].Via, "assist");
  EXPECT_TRUE(appSaves(*a.s.st).empty()) << "confirmed by the user's own Save";

  auto state = a.s.app->GetLinkedInAssist();
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->SuggestionSet, a.id);
  EXPECT_EQ(state->Applied.size(), 3u);
  EXPECT_EQ(refusal(a.s.app->FillLinkedInSuggestion("skills")), "every suggested skill is added already");
}

TEST(SuggestionFillCalls, SavingAPositionForTheUser) {
  fillApp a;
  a.stored();
  // An "exp:" key needs a LinkedIn reading, so this has to come before the call; otherwise it is
  // refused.
  a.linkedIn();
  a.consent();
  auto opened = a.s.app->SaveLinkedInSuggestion(expKey(a.set, 0));
  ASSERT_TRUE(opened.has_value()) << opened.error().Message();
  EXPECT_TRUE(opened->Step->Save);
  EXPECT_EQ(opened->Step->Key, expKey(a.set, 0));
  a.drv->waitRunning();
  auto tasks = a.drv->tasks();
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].Kind, "experience");
  EXPECT_EQ(tasks[0].Text, "Led the payments team.");
  EXPECT_EQ(tasks[0].PositionID, "pos-1");
  EXPECT_EQ(tasks[0].Company, "Acme");
  // The title LinkedIn shows for the position, not the edit's "Senior Engineer".
  EXPECT_EQ(tasks[0].Title, "Engineer");
  EXPECT_TRUE(tasks[0].Save);

  a.drv->finish(linkedin::Outcome{.Kind = "submitted", .Via = "app"});
  EXPECT_EQ(a.ended().Phase, "applied");
  EXPECT_EQ(appSaves(*a.s.st).size(), 1u);
  auto m = marks(*a.s.st, a.id);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].Key, expKey(a.set, 0));
  EXPECT_EQ(m[0].Via, "assist");

  // The next save waits for the gap; filling does not.
  EXPECT_TRUE(refusal(a.s.app->SaveLinkedInSuggestion("headline")).starts_with("wait "));
  // The save just counted makes the program wait 60 seconds, but filling leaves the click to the
  // user and has no such limit.
  ASSERT_TRUE(a.s.app->FillLinkedInSuggestion("headline").has_value());
  a.drv->waitRunning();
  a.drv->finish(linkedin::Outcome{.Kind = "dismissed"});
  EXPECT_EQ(a.ended().Phase, "dismissed");
  // A dismissed step adds no mark, so the position's mark is still the single one.
  EXPECT_EQ(marks(*a.s.st, a.id).size(), 1u);
}

TEST(SuggestionFillCalls, ConsentIsStoredAndTold) {
  fillApp a;
  auto on = a.s.app->AllowLinkedInSaving(true);
  ASSERT_TRUE(on.has_value()) << on.error().Message();
  EXPECT_TRUE(on->SaveAllowed);
  EXPECT_TRUE(saveAllowed(*a.s.st));
  auto off = a.s.app->AllowLinkedInSaving(false);
  ASSERT_TRUE(off.has_value());
  EXPECT_FALSE(off->SaveAllowed);
  // Starts as true, so the false expected below must have come from the store and not from a
  // variable left untouched.
  bool raw = true;
  ASSERT_TRUE(a.s.st->GetJSON(kSaveAllowedKey, raw).has_value());
  EXPECT_FALSE(raw);
}

TEST(SuggestionFillCalls, MarkingByHand) {
  fillApp a;
  // Marks belong to a set, so without a stored one even a valid key is refused.
  EXPECT_EQ(refusal(a.s.app->SetLinkedInSuggestionApplied("headline", true)), "no LinkedIn suggestions yet");
  a.stored();
  for (const char* bad : {"note-07", "exp-00", "skill: ", "bogus"}) {
    EXPECT_EQ(refusal(a.s.app->SetLinkedInSuggestionApplied(bad, true)),
              std::string("unknown suggestion \"") + bad + "\"");
  }
  i18n::Set("pt-BR");
  // Unlike the refusals for filling, this message is the same in both languages.
  EXPECT_EQ(refusal(a.s.app->SetLinkedInSuggestionApplied("note-07", true)), R"(unknown suggestion "note-07")");
  i18n::Set("en");
  // Marking by hand takes the numbered keys that cannot be filled, and needs no LinkedIn reading.
  for (const char* good : {"note-7", "exp-0", "headline"}) {
    auto r = a.s.app->SetLinkedInSuggestionApplied(good, true);
    ASSERT_TRUE(r.has_value()) << good << ": " << r.error().Message();
  }

  // A second mark keeps the first one's source and time.
  const auto first = marks(*a.s.st, a.id);
  // Writes a mark with source "assist" straight to the store, so that the call by hand after it
  // finds one already there. `first` was read before this, so the loop compares the source for
  // "about" and the time for the earlier marks.
  ASSERT_TRUE(store::SetSuggestionApplied(*a.s.st, a.id, "about", "assist", base::Now().Add(-1 * base::Hour))
                  .has_value());
  ASSERT_TRUE(a.s.app->SetLinkedInSuggestionApplied("about", true).has_value());
  ASSERT_TRUE(a.s.app->SetLinkedInSuggestionApplied("headline", true).has_value());
  for (const auto& m : marks(*a.s.st, a.id)) {
    if (m.Key == "about") {
      EXPECT_EQ(m.Via, "assist");
    }
    for (const auto& f : first) {
      if (f.Key == m.Key) {
        EXPECT_EQ(f.AppliedAt, m.AppliedAt) << m.Key;
      }
    }
  }

  // Unmarking "skills" unmarks every suggested skill; other marks stay.
  for (const char* k : {"skills", "skill:Negotiation", "skill:Budgeting"}) {
    ASSERT_TRUE(a.s.app->SetLinkedInSuggestionApplied(k, true).has_value()) << k;
  }
  auto r = a.s.app->SetLinkedInSuggestionApplied("skills", false);
  ASSERT_TRUE(r.has_value()) << r.error().Message();
  // Sorted before comparing, because what remains matters here and not its order.
  std::vector<std::string> left = r->Applied;
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"about", "exp-0", "headline", "note-7"}));
  // Unmarking a key that has no mark is no error.
  EXPECT_TRUE(a.s.app->SetLinkedInSuggestionApplied("skill:Budgeting", false).has_value());

  // A new set starts with no marks.
  a.set.CreatedAt = a.set.CreatedAt.Add(base::Minute);
  // A set with another creation time has another id, and marks are looked up by that id, so those
  // of the earlier set no longer appear.
  a.stored();
  auto fresh = a.s.app->GetLinkedInAssist();
  ASSERT_TRUE(fresh.has_value());
  EXPECT_TRUE(fresh->Applied.empty());
}

// Calls the app by name with its arguments as a JSON array. The order matters: the consent given
// by the first call is what lets SaveLinkedInSuggestion through at the end.
TEST(SuggestionFillCalls, TheFourCallsAreBound) {
  fillApp a;
  shell::Bindings b;
  a.s.app->Bind(b);
  a.stored();
  auto allowed = b.Invoke("AllowLinkedInSaving", "[true]");
  ASSERT_TRUE(allowed.has_value()) << allowed.error().Message();
  // Looks for one field in the returned JSON, so other fields of the state may change without
  // failing the test.
  EXPECT_NE(allowed->find(R"("saveAllowed":true)"), std::string::npos) << *allowed;
  auto marked = b.Invoke("SetLinkedInSuggestionApplied", R"(["note-7", true])");
  ASSERT_TRUE(marked.has_value()) << marked.error().Message();
  EXPECT_NE(marked->find(R"("applied":["note-7"])"), std::string::npos) << *marked;
  auto refused = b.Invoke("FillLinkedInSuggestion", R"(["note-7"])");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), R"("note-7" can't be filled in on LinkedIn by the app)");
  auto saved = b.Invoke("SaveLinkedInSuggestion", R"(["headline"])");
  ASSERT_TRUE(saved.has_value()) << saved.error().Message();
  a.drv->waitRunning();
  // Ends the running step before the fixture is torn down. A closed window is no confirmed save,
  // so the phase is the runner's own.
  a.drv->finish(linkedin::Outcome{.Kind = "window_closed"});
  EXPECT_EQ(a.ended().Phase, "window_closed");
}

}  // namespace
}  // namespace kestrova::app
