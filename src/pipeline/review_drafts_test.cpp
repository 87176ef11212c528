#include "pipeline/review_drafts.h"

#include <gtest/gtest.h>

#include "pipeline/test_support.h"
#include "store/tracker.h"

namespace kestrova::pipeline {
namespace {

using store::testing::kT0;

store::FieldResult field(std::string label, std::string type, std::string value, bool required,
                         std::string intent = "") {
  return {.Label = std::move(label), .FieldType = std::move(type), .Value = std::move(value),
          .Source = "profile", .Required = required, .Intent = std::move(intent)};
}

store::Draft draft(std::string key, std::string value) {
  return {.JobID = "j", .FieldKey = std::move(key), .Value = std::move(value)};
}

TEST(OverlayDrafts, TheRunShowsTheFormAsTheUserLeftIt) {
  store::ApplyRun run;
  run.Fields = {
      field("Name *", "text", "Ana", true, "full_name"),           // same value
      field("City:", "text", "Rio", true, "city"),                 // emptied, required
      field("Nickname", "text", "Aninha", false),                  // emptied, optional
      field("Salary", "text", "100", false, "salary"),             // other intent today
      field("Resume", "file", "", true),                           // file: never
  };
  run.Fields[3].Err = "stale";
  run.Unfilled = {field("Why us?", "textarea", "", true), field("Pronouns", "text", "", true),
                  field("Resume", "file", "", true)};
  const std::vector<store::Draft> drafts = {
      draft("name|text|full_name", "Ana"),
      draft("city|text|city", ""),
      draft("nickname|text|", ""),
      draft("salary|text|expected_salary", "120"),
      draft("resume|file|", "resume.pdf"),
      draft("why us?|textarea|", "old"),
      draft("why us?|textarea|", "Because."),  // the later one wins
  };
  overlayDrafts(run, drafts);

  ASSERT_EQ(run.Fields.size(), 7u);
  EXPECT_EQ(run.Fields[0].Source, "profile");  // a draft equal to the value changes nothing
  EXPECT_EQ(run.Fields[1].Value, "");
  EXPECT_EQ(run.Fields[1].Source, "draft");
  EXPECT_TRUE(run.Fields[1].NeedsReview);
  EXPECT_EQ(run.Fields[2].Source, "draft");
  EXPECT_FALSE(run.Fields[2].NeedsReview);
  EXPECT_EQ(run.Fields[3].Value, "120");  // through the loose key
  EXPECT_EQ(run.Fields[3].Err, "");
  EXPECT_EQ(run.Fields[4].Source, "profile");
  EXPECT_EQ(run.Fields[5].Label, "Why us?");
  EXPECT_EQ(run.Fields[5].Value, "Because.");
  EXPECT_EQ(run.Fields[5].Source, "draft");
  EXPECT_EQ(run.Fields[6].Label, "Pronouns");

  std::vector<std::string> unfilled;
  for (const auto& f : run.Unfilled) unfilled.push_back(f.Label);
  // The file field stays listed once; the completed question left the list.
  EXPECT_EQ(unfilled, (std::vector<std::string>{"City:", "Resume", "Pronouns"}));
}

TEST(OverlayDrafts, WithoutDraftsTheRunStaysExactlyAsItWas) {
  store::ApplyRun run;
  run.Fields = {field("Name", "text", "", true)};
  run.Unfilled = {field("Other", "text", "", false)};
  overlayDrafts(run, {});
  ASSERT_EQ(run.Fields.size(), 1u);
  ASSERT_EQ(run.Unfilled.size(), 1u);
  EXPECT_EQ(run.Unfilled[0].Label, "Other");
}

TEST(OverlayDrafts, ADraftKeyWithoutAnIntentPartHasNoLooseKey) {
  const draftFinder find = draftLookup(std::vector<store::Draft>{draft("|text", "x")});
  EXPECT_FALSE(find(field("", "text", "", false, "y")).has_value());
}

TEST(JobDetailDrafts, TheNewestCleanDryRunCarriesTheDrafts) {
  testing::Harness h;
  auto s = h.make();
  store::testing::MustUpsert(*h.ts.store, {store::testing::Posting("j")});
  auto add = [&](base::Time at, std::string error) {
    store::ApplyRun run;
    run.JobID = "j";
    run.Mode = std::string(store::ModeDryRun);
    run.StartedAt = at;
    run.FinishedAt = at;
    run.Error = std::move(error);
    run.Fields = {field("Why us?", "textarea", "", true)};
    run.Unfilled = {field("Why us?", "textarea", "", true)};
    ASSERT_TRUE(store::AddApplyRun(*h.ts.store, run).has_value());
  };
  add(kT0.Add(-3 * base::Hour), "");
  add(kT0.Add(-2 * base::Hour), "");
  add(kT0.Add(-1 * base::Hour), "the page broke");
  const std::vector<store::Draft> drafts = {
      {.JobID = "j", .FieldKey = "why us?|textarea|", .Label = "Why us?", .FieldType = "textarea",
       .Value = "Because."}};
  ASSERT_TRUE(store::SaveDrafts(*h.ts.store, "j", drafts, kT0).has_value());

  auto d = s->GetJob(base::Background(), "j");
  ASSERT_TRUE(d.has_value()) << d.error().Message();
  ASSERT_EQ(d->ApplyRuns.size(), 3u);
  EXPECT_EQ(d->ApplyRuns[0].Fields[0].Value, "");  // the failed one is as stored
  EXPECT_EQ(d->ApplyRuns[1].Fields[0].Value, "Because.");
  EXPECT_TRUE(d->ApplyRuns[1].Unfilled.empty());
  EXPECT_EQ(d->ApplyRuns[2].Fields[0].Value, "");  // only the newest clean one
}

TEST(KeptCorrections, WhatTheUserChangedInTheTabBecomesDrafts) {
  store::ApplyRun reviewed;
  reviewed.Fields = {
      field("Name", "text", "Ana", true, "full_name"),
      field("Surname", "text", "Souza", true, "last_name"),
      field("Email", "text", "a@b.c", true, "email"),
      field("Country", "select", "Brazil", true, "country"),
      field("Nickname", "text", "Aninha", false),
      field("Resume", "file", "cv.pdf", true),
  };
  reviewed.Unfilled = {field("Why us?", "textarea", "", true)};
  const std::vector<store::FieldResult> shown = {
      field("Name", "text", " Ana ", true, "full_name"),      // as reviewed, but for blanks
      field("Surname", "text", "souza", true, "last_name"),   // text is compared as typed
      field("Email", "text", "me@x.y", true),                 // the intent read otherwise
      field("E-mail", "text", "", false),                     // a field nobody filled
      field("Country", "select", "BRAZIL", true, "country"),  // the same choice
      field("Nickname", "text", "", false),                   // emptied by the user
      field("Resume", "file", "other.pdf", true),             // files never
      field("Why us?", "textarea", "Because.", true),         // completed
      field("Email", "text", "again@x.y", true),              // one control read twice
      field("Extra", "text", "x", false),                     // on the page only
  };
  const std::vector<store::Draft> got = keptCorrections(reviewed, {}, shown);
  std::vector<std::string> seen;
  for (const store::Draft& d : got) {
    seen.push_back(d.FieldKey + "=" + d.Value + (d.Blank ? " (blank)" : ""));
    EXPECT_FALSE(d.Label.empty()) << d.FieldKey;
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"surname|text|last_name=souza", "email|text|email=me@x.y",
                                            "nickname|text|= (blank)", "why us?|textarea|=Because.",
                                            "extra|text|=x"}));
  // The reviewed field's own label and type, which the submit's fill looks
  // its drafts up by.
  EXPECT_EQ(got[1].Label, "Email");
  EXPECT_EQ(got[1].FieldType, "text");

  // A tab that still shows the reviewed form gives nothing.
  EXPECT_TRUE(keptCorrections(reviewed, {}, reviewed.Fields).empty());
}

// The user answered a question the dry run left open (a draft), while the
// tab still shows it empty: the answer stands. Emptying in the tab what
// the dry run or a draft had filled is a change.
TEST(KeptCorrections, DraftsOverTheDryRunAndAnEmptyFieldTheTabLeftAlone) {
  store::ApplyRun run;
  run.Fields = {field("Nickname", "text", "Aninha", false)};
  run.Unfilled = {field("Shift", "select", "", true), field("Start", "text", "", true)};
  const std::vector<store::Draft> drafts = {
      {.JobID = "j", .FieldKey = "shift|select|", .Label = "Shift", .FieldType = "select", .Value = "Evening"},
      {.JobID = "j", .FieldKey = "nickname|text|", .Label = "Nickname", .FieldType = "text", .Value = "Ana"}};
  const std::vector<store::FieldResult> untouched = {field("Shift", "select", "", true),
                                                     field("Start", "text", "", true),
                                                     field("Nickname", "text", "Aninha", false)};
  std::vector<std::string> seen;
  for (const store::Draft& d : keptCorrections(run, drafts, untouched)) seen.push_back(d.FieldKey + "=" + d.Value);
  // The tab shows the dry run's nickname, not the draft's: that is what it
  // sends, so it becomes the draft.
  EXPECT_EQ(seen, std::vector<std::string>{"nickname|text|=Aninha"});
  const std::vector<store::FieldResult> emptied = {field("Shift", "select", "", true),
                                                   field("Nickname", "text", "", false)};
  seen.clear();
  for (const store::Draft& d : keptCorrections(run, drafts, emptied)) {
    seen.push_back(d.FieldKey + "=" + d.Value + (d.Blank ? " (blank)" : ""));
  }
  EXPECT_EQ(seen, std::vector<std::string>{"nickname|text|= (blank)"});
}

TEST(CompletedByDrafts, Table) {
  store::ApplyRun run;
  run.Fields = {field("Email", "text", "a@b.c", true)};
  run.Unfilled = {field("Shift", "select", "", true), field("Resume", "file", "", true)};
  const store::Draft shift = draft("shift|select|", "Evening");
  const store::Draft resume = draft("resume|file|", "cv.pdf");
  store::ApplyRun oneOpen = run;
  oneOpen.Unfilled.pop_back();
  store::ApplyRun clean = run;
  clean.Unfilled.clear();
  struct tc {
    const char* name;
    const store::ApplyRun& run;
    std::vector<store::Draft> drafts;
    bool want;
  };
  const std::vector<tc> cases = {
      {"no drafts", oneOpen, {}, false},
      {"the open question answered", oneOpen, {shift}, true},
      {"answered empty", oneOpen, {draft("shift|select|", "  ")}, false},
      {"a file field takes no draft", run, {shift, resume}, false},
      {"nothing was open", clean, {shift}, false},
  };
  for (const tc& c : cases) EXPECT_EQ(completedByDrafts(c.run, c.drafts), c.want) << c.name;
}

}  // namespace
}  // namespace kestrova::pipeline
