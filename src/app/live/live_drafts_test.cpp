// Saving a live tab's page: the page read back against the engine's plan
// and the stored drafts, over a real store and a real live-view Manager.
#include "app/live/live_drafts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"
#include "store/job_test_support.h"
#include "store/test_support.h"

namespace kestrova::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

apply::SnapshotField snap(std::string label, std::string type, std::string intent, std::string value, bool required,
                          std::string ref) {
  apply::SnapshotField f;
  f.Label = std::move(label);
  f.FieldType = std::move(type);
  f.Intent = std::move(intent);
  f.Value = std::move(value);
  f.Required = required;
  f.Ref = std::move(ref);
  return f;
}

apply::FieldResult planned(std::string label, std::string type, std::string intent, std::string value,
                           std::string ref) {
  return apply::FieldResult{.Label = std::move(label), .FieldType = std::move(type), .Value = std::move(value),
                            .Intent = std::move(intent), .Ref = std::move(ref)};
}

TEST(LiveDrafts, KeysFoldTheLabel) {
  EXPECT_EQ(liveDraftKey("  Notice   Period *: ", "text", "notice_period"), "notice period|text|notice_period");
}

TEST(LiveDrafts, DraftsFromSnapshotKeepFileChoicesAndListMissingOnce) {
  const std::vector<apply::SnapshotField> page = {
      snap("Résumé", "file", "resume", "", true, "1"),
      snap("Cover letter", "file", "cover_letter_file", "", true, "2"),
      snap("Phone", "text", "phone", "", true, "3"),
      snap("Phone", "text", "phone", "", true, "4"),  // the same question twice
      snap("Website", "text", "", "", false, "5"),
      snap("Name", "text", "name", "  Ana  ", true, "6"),
  };
  const std::vector<store::Draft> stored = {
      {.FieldKey = liveDraftKey("Résumé", "file", "resume"), .FileChoice = "resume"},
  };
  pageDrafts d = draftsFromSnapshot(page, stored);
  ASSERT_EQ(d.drafts.size(), page.size());
  EXPECT_EQ(d.drafts[0].FileChoice, "resume");
  EXPECT_FALSE(d.drafts[0].Blank);
  EXPECT_TRUE(d.drafts[4].Blank);
  EXPECT_EQ(d.drafts[5].Value, "Ana");
  EXPECT_THAT(d.missing, ElementsAre(liveDraftKey("Cover letter", "file", "cover_letter_file"),
                                     liveDraftKey("Phone", "text", "phone")));
}

TEST(LiveDrafts, PlannedFieldsByKeyElseByRefOfTheSameQuestion) {
  const std::vector<apply::FieldResult> plan = {
      planned("Salary", "text", "salary", "5000", "9"),
      planned("City", "select", "", "Recife", "4"),
  };
  plannedFields p(plan);
  // By key, whatever the ref.
  EXPECT_EQ(p.find(snap("Salary", "text", "salary", "", false, "1")), &plan[0]);
  // By ref: the page read gives another intent but the same question.
  EXPECT_EQ(p.find(snap("city:", "select", "location", "", false, "4")), &plan[1]);
  // The ref alone is not enough: another type or another label.
  EXPECT_EQ(p.find(snap("City", "text", "location", "", false, "4")), nullptr);
  EXPECT_EQ(p.find(snap("Town", "select", "location", "", false, "4")), nullptr);
}

TEST(LiveDrafts, PageOpenCountsRequiredTextOnly) {
  EXPECT_FALSE(pageOpen({snap("CV", "file", "resume", "", true, "1"), snap("A", "text", "", "x", true, "2")}));
  EXPECT_TRUE(pageOpen({snap("A", "text", "", "   ", true, "2")}));
  EXPECT_FALSE(pageOpen({snap("A", "text", "", "", false, "2")}));
}

// A page value is the user's change only where it differs from what the tab
// was filled with (the run's plan, or the panel's fill there) and from the
// field's stored draft. The drafts are stored before or after the fill, the
// way the program stores them: before, the fill took it; after, it is an
// answer given in the question inbox.
TEST(LiveDrafts, ChangedFieldsAreWhatTheUserChangedOnThePage) {
  const char* const kAI = "Because Acme builds tools I use.";
  struct Case {
    const char* name;
    std::string type;
    std::string planned;  // what the run filled
    std::string page;
    std::optional<std::string> stored;
    std::optional<std::string> panel;  // what the live panel filled there
    bool carried;
    std::optional<std::string> want;  // the changed value, none when unchanged
    std::optional<std::string> own = {};  // what the tab's own page save stored there
  };
  const Case cases[] = {
      {"the fill's text, nothing stored", "textarea", kAI, kAI, {}, {}, false, {}},
      {"the fill's text under a newer inbox answer", "textarea", kAI, kAI, "My own words", {}, false, {}},
      {"a draft stored before the fill, which took it", "textarea", "Early words", "Early words", "Early words", {},
       false, {}},
      {"typed on the page", "textarea", kAI, "Typed here", {}, {}, false, "Typed here"},
      {"typed on the page and stored already", "textarea", kAI, "Typed here", "Typed here", {}, false, {}},
      // Whoever wrote the page's words (the user, the page's own script),
      // they never take the place of an answer given since the fill.
      {"typed on the page over an inbox answer", "textarea", kAI, "Typed here", "My own words", {}, false, {}},
      {"trimmed by the page over an inbox answer", "textarea", kAI, "Because Acme", "My own words", {}, false, {}},
      {"typed again over what the tab's own save stored", "textarea", kAI, "Typed more", "Typed here", {}, false,
       "Typed more", "Typed here"},
      {"filled from the panel, stored by it", "textarea", kAI, "From the panel", "From the panel", "From the panel",
       false, {}},
      {"filled from the panel, answered in the inbox since", "textarea", kAI, "From the panel", "My own words",
       "From the panel", false, {}},
      {"the fill's text typed back over a panel fill", "textarea", kAI, kAI, "From the panel", "From the panel",
       false, kAI},
      {"carried from another tab", "text", "", "30 days", {}, {}, true, "30 days"},
      {"a choice the page reads in other case", "select", "Brazil", "brazil", {}, {}, false, {}},
      {"another choice", "select", "Brazil", "Portugal", {}, {}, false, "Portugal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<apply::SnapshotField> page = {snap("Why us?", c.type, "", c.page, true, "5")};
    savedRun run;
    run.jobID = "greenhouse:acme:1";
    run.fields = {planned("Why us?", c.type, "", c.planned, "5")};
    if (c.panel) run.panel["5"] = *c.panel;
    if (c.own) run.own["5"] = *c.own;
    std::vector<store::Draft> stored;
    if (c.stored) stored.push_back({.FieldKey = liveDraftKey("Why us?", c.type, ""), .Value = *c.stored});
    const std::set<std::string> carried = c.carried ? std::set<std::string>{"5"} : std::set<std::string>{};
    learnCandidates got =
        changedFields(page, draftsFromSnapshot(page, stored), stored, plannedFields(run.fields), carried, nullptr, run);
    if (!c.want) {
      EXPECT_THAT(got.changed, IsEmpty());
      continue;
    }
    ASSERT_EQ(got.changed.size(), 1u);
    EXPECT_EQ(got.changed[0].Value, *c.want);
  }
}

TEST(LiveDrafts, APanelFillHoldsForTheRunThatFilledThePage) {
  panelFills p;
  const std::vector<apply::FieldResult> run = {planned("Why us?", "textarea", "", "AI words", "5"),
                                               planned("Name", "text", "name", "Ana", "1")};
  p.note("job", run[0], "From the panel");
  EXPECT_EQ(p.of("job", run), (std::map<std::string, std::string>{{"5", "From the panel"}}));
  EXPECT_THAT(p.of("other job", run), IsEmpty());
  // Filled again, the run plans the field otherwise (the panel's draft,
  // say): the page shows the new fill's value, not the panel's.
  const std::vector<apply::FieldResult> again = {planned("Why us?", "textarea", "", "From the panel", "5")};
  EXPECT_THAT(p.of("job", again), IsEmpty());
  // Another field under the same ref.
  EXPECT_THAT(p.of("job", {planned("Phone", "text", "phone", "AI words", "5")}), IsEmpty());
}

// A tab of a real Manager over a real store, with a page the test sets.
class SavePage : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::Set("en");
    store::testing::MustUpsert(*ts.store, {store::testing::Posting(kJob)});
    ASSERT_TRUE(m.Connect(800, 600, 1));
    ASSERT_TRUE(m.AddTab(kJob, {.Title = "Engineer", .Company = "Acme"}));
    m.SetPhase(kJob, "needs_you", "", "");
    run.jobID = kJob;
    run.job = store::testing::Posting(kJob);
    s.store = ts.store.get();
    s.live = &m;
    s.snapshot = [this](const base::Context&, const std::string& job) -> base::Result<std::vector<apply::SnapshotField>> {
      if (job != kJob || !page) return base::Fail(base::Error::New("apply: there is no dry-run tab open"));
      return *page;
    };
    s.merged = [this]() -> base::Result<profile::Profile> {
      if (!profileOK) return base::Fail(base::Error::New("profile unreadable"));
      return bank;
    };
    s.learn = [this](const std::vector<apply::LearnedAnswer>& a) -> base::Status {
      if (!learnOK) return base::Fail(base::Error::New("disk full"));
      learned.insert(learned.end(), a.begin(), a.end());
      return base::Ok();
    };
    s.emit = [this](std::string_view e) { events.emplace_back(e); };
    s.noted = [this](const std::string& job, const apply::FieldResult& f, std::string_view v) {
      notes.noteSaved(job, f, v);
    };
  }
  // Saves the page with what the tab's own saves stored so far, as the
  // bindings give it.
  base::Result<savedPage> Save(bool forLater) {
    run.own = notes.savedOf(kJob, run.fields);
    return savePage(base::Background(), s, forLater, run);
  }
  std::vector<store::Draft> Stored() {
    auto d = store::Drafts(*ts.store, kJob);
    EXPECT_TRUE(d) << d.error().Message();
    return d ? *d : std::vector<store::Draft>{};
  }
  static std::string Values(const std::vector<store::Draft>& ds) {
    std::string out;
    for (const store::Draft& d : ds) out += d.FieldKey + "=" + (d.Blank ? "<blank>" : d.Value + d.FileChoice) + ";";
    return out;
  }

  static constexpr const char* kJob = "greenhouse:acme:1";
  store::testing::TempStore ts;
  livebrowser::Manager m{livebrowser::Options{}};
  savedRun run;
  pageSaver s;
  std::optional<std::vector<apply::SnapshotField>> page;
  profile::Profile bank;
  bool profileOK = true;
  bool learnOK = true;
  std::vector<apply::LearnedAnswer> learned;
  std::vector<std::string> events;
  panelFills notes;
};

TEST_F(SavePage, OnlyChangedFieldsAreStoredAndOnlyUnknownReusableAnswersLearned) {
  run.fields = {
      planned("Full name", "text", "name", "Ana Souza", "1"),
      planned("Notice period", "text", "notice_period", "", "2"),
      planned("Salary expectation", "text", "salary", "", "3"),
      planned("Travel", "text", "travel", "", "4"),
      planned("Why us?", "textarea", "", "", "5"),
  };
  // Salary was carried from another tab; travel the user asked not to keep.
  m.SetFields(kJob, {livebrowser::Field{.Ref = "3", .Label = "Salary expectation", .OnPage = true,
                                        .Origin = livebrowser::Origin{.Kind = "propagated", .Batch = "b"}},
                     livebrowser::Field{.Ref = "4", .Label = "Travel", .OnPage = true}});
  m.Remember(kJob, "4", false);
  page = {
      snap("Full name", "text", "name", "Ana Souza", true, "1"),  // as the engine filled it
      snap("Notice period", "text", "notice_period", "30 days", true, "2"),
      snap("Salary expectation", "text", "salary", "5000", false, "3"),
      snap("Travel", "text", "travel", "Yes", false, "4"),
      snap("Why us?", "textarea", "", "I like the team", false, "5"),
  };
  auto out = savePage(base::Background(), s, false, run);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_FALSE(out->requiredLeft);
  // The unchanged name is no draft; the other four are.
  EXPECT_EQ(Values(Stored()),
            "notice period|text|notice_period=30 days;salary expectation|text|salary=5000;travel|text|travel=Yes;"
            "why us?|textarea|=I like the team;");
  // Only the notice period is learned: salary was carried, travel is not to
  // be kept, and the open question is not worth reusing.
  ASSERT_EQ(out->learned.size(), 1u);
  EXPECT_EQ(out->learned[0].Label, "Notice period");
  EXPECT_EQ(out->learned[0].Value, "30 days");
  EXPECT_EQ(out->learned[0].JobID, kJob);
  EXPECT_FALSE(out->learned[0].Remember);
  EXPECT_EQ(learned.size(), 1u);
  EXPECT_THAT(events, ElementsAre("answers:changed", "jobs:changed"));
  EXPECT_EQ(m.Phase(kJob), "needs_you");

  // Saved again unchanged: nothing is stored, learned or announced.
  events.clear();
  learned.clear();
  out = savePage(base::Background(), s, false, run);
  ASSERT_TRUE(out);
  EXPECT_THAT(out->learned, IsEmpty());
  EXPECT_THAT(events, IsEmpty());

  // A stored draft changed again on the page counts as changed.
  (*page)[1].Value = "2 weeks";
  out = Save(false);
  ASSERT_TRUE(out);
  EXPECT_THAT(Values(Stored()), ::testing::HasSubstr("notice_period=2 weeks;"));
}

// The user answers the AI's draft in the question inbox after the tab was
// filled; the tab still shows the AI's words. Neither a save on Send nor a
// save for later puts them over the user's answer; what the user changes
// on the page afterwards still counts.
TEST_F(SavePage, AnInboxAnswerGivenAfterTheFillOutlivesThePagesFill) {
  const char* const kAI = "Because Acme builds tools I use.";
  const std::string key = liveDraftKey("Why us?", "textarea", "");
  run.fields = {planned("Why us?", "textarea", "", kAI, "5"), planned("Phone", "text", "phone", "", "6")};
  page = {snap("Why us?", "textarea", "", kAI, true, "5"), snap("Phone", "text", "phone", "", true, "6")};
  ASSERT_TRUE(store::SaveDraftAnswers(
      *ts.store, kJob,
      std::vector<store::Draft>{{.JobID = kJob, .FieldKey = key, .Label = "Why us?", .FieldType = "textarea",
                                 .Value = "My own words"},
                                {.JobID = kJob, .FieldKey = "phone|text|phone", .Label = "Phone", .FieldType = "text",
                                 .Value = "+55 11 5555-0100"}},
      base::Now()));
  auto out = savePage(base::Background(), s, false, run);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(Values(Stored()), "phone|text|phone=+55 11 5555-0100;why us?|textarea|=My own words;");
  EXPECT_THAT(events, IsEmpty());

  // Saved for later: the answers the page does not show stay, and the
  // phone, answered, is not missing.
  out = savePage(base::Background(), s, true, run);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(Values(Stored()), "phone|text|phone=+55 11 5555-0100;why us?|textarea|=My own words;");
  auto missing = store::SavedMissing(*ts.store, kJob);
  ASSERT_TRUE(missing);
  EXPECT_THAT(*missing, IsEmpty());

  // Changed on the page, by the user or by the page itself: the program
  // cannot tell, so the answer stays until the user chooses.
  m.SetPhase(kJob, "needs_you", "", "");
  (*page)[0].Value = "Typed in the tab";
  for (bool forLater : {false, true}) {
    m.SetPhase(kJob, "needs_you", "", "");
    out = savePage(base::Background(), s, forLater, run);
    ASSERT_TRUE(out) << out.error().Message();
    EXPECT_EQ(Values(Stored()), "phone|text|phone=+55 11 5555-0100;why us?|textarea|=My own words;") << forLater;
  }
}

// What a save stores from the page is the tab's own: noted for the run, a
// later change on the page is a change again, not a clash with an answer
// given elsewhere.
TEST_F(SavePage, WhatASaveStoresFromThePageIsTheTabsOwn) {
  const char* const kAI = "Because Acme builds tools I use.";
  run.fields = {planned("Why us?", "textarea", "", kAI, "5")};
  page = {snap("Why us?", "textarea", "", "Typed here", true, "5")};
  ASSERT_TRUE(Save(false));
  run.own = notes.savedOf(kJob, run.fields);
  EXPECT_EQ(run.own, (std::map<std::string, std::string>{{"5", "Typed here"}}));
  // Stored, it is still the page's change since the fill.
  EXPECT_THAT(pageChanges(*page, Stored(), run),
              ElementsAre(pageChange{.Ref = "5", .Label = "Why us?", .Value = "Typed here", .Filled = kAI}));
  (*page)[0].Value = "Typed more";
  ASSERT_TRUE(Save(false));
  EXPECT_EQ(Values(Stored()), "why us?|textarea|=Typed more;");
}

// What the panel lists before a send: the fields the page shows otherwise
// than the tab was filled, whatever changed them.
TEST(LiveDrafts, PageChangesAreWhatThePageShowsOtherwiseThanTheFill) {
  const char* const kAI = "Because Acme builds tools I use.";
  savedRun run;
  run.jobID = "greenhouse:acme:1";
  run.fields = {planned("Why us?", "textarea", "", kAI, "5"), planned("Country", "select", "", "Brazil", "6"),
                planned("CV", "file", "resume", "cv.pdf", "7"), planned("Phone", "text", "phone", "", "8"),
                planned("City", "text", "", "Recife", "9")};
  run.panel["9"] = "Olinda";
  const std::vector<apply::SnapshotField> page = {
      snap("Why us?", "textarea", "", "Because Acme", true, "5"),  // trimmed by the page
      snap("Country", "select", "", "BRAZIL", true, "6"),          // the same choice
      snap("CV", "file", "resume", "other.pdf", true, "7"),        // a file's name
      snap("Phone", "text", "phone", "+55 11 5555-0100", true, "8"),  // the stored answer
      snap("City", "text", "", "Olinda", false, "9"),              // the panel's fill
      snap("Visa", "text", "", "D7", false, "10"),                 // a field the run did not list
      snap("Notes", "text", "", "", false, "11"),                  // empty, and unknown to the run
  };
  const std::vector<store::Draft> stored = {
      {.FieldKey = "phone|text|phone", .Label = "Phone", .FieldType = "text", .Value = "+55 11 5555-0100"}};
  EXPECT_THAT(pageChanges(page, stored, run),
              ElementsAre(pageChange{.Ref = "5", .Label = "Why us?", .Value = "Because Acme", .Filled = kAI},
                          pageChange{.Ref = "10", .Label = "Visa", .Value = "D7", .Added = true}));
}

TEST_F(SavePage, AnswersTheBankAlreadyGivesAreNotLearned) {
  bank.Preferences.NoticePeriod = "30 days";
  run.fields = {planned("Notice period", "text", "notice_period", "", "2")};
  page = {snap("Notice period", "text", "notice_period", "60 days", true, "2")};
  auto out = savePage(base::Background(), s, false, run);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_THAT(out->learned, IsEmpty());
  EXPECT_THAT(Values(Stored()), ::testing::HasSubstr("notice_period=60 days;"));

  // Without the merged profile nothing can be told, so nothing is learned.
  profileOK = false;
  (*page)[0].Value = "90 days";
  bank = {};
  out = savePage(base::Background(), s, false, run);
  ASSERT_TRUE(out);
  EXPECT_THAT(out->learned, IsEmpty());
}

TEST_F(SavePage, ForLaterStoresTheWholeFormWithItsMissingFields) {
  ASSERT_TRUE(store::SaveDrafts(*ts.store, kJob,
                                std::vector<store::Draft>{{.FieldKey = "phone|text|phone", .Value = "old"}},
                                base::Now()));
  page = {
      snap("CV", "file", "resume", "", true, "1"),
      snap("Phone", "text", "phone", "", true, "2"),
      snap("Website", "text", "", "", false, "3"),
      snap("Name", "text", "name", "Ana", true, "4"),
  };
  auto out = savePage(base::Background(), s, true, run);
  ASSERT_TRUE(out) << out.error().Message();
  // The empty phone is a required field left; the file field is not.
  EXPECT_TRUE(out->requiredLeft);
  EXPECT_EQ(m.Phase(kJob), "saved");
  // The emptied phone's old draft is gone, the website is a blank draft.
  EXPECT_EQ(Values(Stored()), "name|text|name=Ana;website|text|=<blank>;");
  auto missing = store::SavedMissing(*ts.store, kJob);
  ASSERT_TRUE(missing);
  EXPECT_THAT(*missing, ElementsAre("cv|file|resume", "phone|text|phone"));
  EXPECT_THAT(events, ElementsAre("jobs:changed"));

  // A saved tab takes no further save.
  out = savePage(base::Background(), s, false, run);
  ASSERT_FALSE(out);
  EXPECT_TRUE(base::Is(out.error(), livebrowser::errLiveBusy()));
}

TEST_F(SavePage, Refusals) {
  page = {snap("Name", "text", "name", "Ana", true, "4")};
  struct Case {
    const char* phase;
    bool forLater;
    const base::Error* want;
  };
  const base::Error* busy = &livebrowser::errLiveBusy();
  for (const Case& c : {Case{"sending", true, busy}, Case{"sent", false, busy}, Case{"saved", false, busy}}) {
    m.SetPhase(kJob, c.phase, "", "");
    auto out = savePage(base::Background(), s, c.forLater, run);
    ASSERT_FALSE(out) << c.phase;
    EXPECT_TRUE(base::Is(out.error(), *c.want)) << c.phase << ": " << out.error().Message();
  }
  // The send's own save runs while the tab is "sending".
  m.SetPhase(kJob, "sending", "", "");
  EXPECT_TRUE(savePage(base::Background(), s, false, run));

  m.SetPhase(kJob, "ready", "", "");
  page.reset();
  auto out = savePage(base::Background(), s, true, run);
  ASSERT_FALSE(out);
  EXPECT_TRUE(base::Is(out.error(), livebrowser::errNoLivePage()));
  EXPECT_EQ(m.Phase(kJob), "ready");

  // A failed learning fails the save and stores no drafts after it.
  page = {snap("Notice period", "text", "notice_period", "30 days", true, "2")};
  learnOK = false;
  out = savePage(base::Background(), s, true, run);
  ASSERT_FALSE(out);
  EXPECT_TRUE(base::Is(out.error(), errSaveForLater()));
  EXPECT_EQ(m.Phase(kJob), "ready");
  EXPECT_THAT(Stored(), ::testing::Not(::testing::Contains(::testing::Field(&store::Draft::Value, "30 days"))));

  // A gone tab.
  m.RemoveTab(kJob);
  out = savePage(base::Background(), s, false, run);
  ASSERT_FALSE(out);
  EXPECT_TRUE(base::Is(out.error(), livebrowser::errLiveBusy()));
}

TEST_F(SavePage, WithoutAStoreSaveForLaterStillMarksTheTab) {
  s.store = nullptr;
  page = {snap("Phone", "text", "phone", "", true, "2")};
  auto out = savePage(base::Background(), s, true, run);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_TRUE(out->requiredLeft);
  EXPECT_EQ(m.Phase(kJob), "saved");
  EXPECT_THAT(events, IsEmpty());
}

}  // namespace
}  // namespace kestrova::app
