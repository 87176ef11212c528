#include "pipeline/review_drafts.h"

#include <gtest/gtest.h>

#include <optional>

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

// A draft no field of the run takes is a field the user filled in the
// form that the run never listed: the review shows it, and a send from the
// review gives the fill exactly what the review shows, keyed as the review
// found it.
TEST(OverlayDrafts, AFieldTheRunNeverListedIsShownAndOnlyWhatIsShownIsGiven) {
  store::ApplyRun run;
  run.Fields = {field("Salary", "text", "100", false, "salary"), field("Resume", "file", "cv.pdf", true),
                field("Email", "text", "a@b.c", true, "email")};
  auto labelled = [](std::string key, std::string label, std::string type, std::string value) {
    store::Draft d = draft(std::move(key), std::move(value));
    d.Label = std::move(label);
    d.FieldType = std::move(type);
    return d;
  };
  store::Draft letter = labelled("resume|file|", "Resume", "file", "");
  letter.FileChoice = "letter";
  const std::vector<store::Draft> drafts = {
      labelled("salary|text|salary_old", "Salary", "text", "90"),       // the same field's, older
      labelled("salary|text|expected_salary", "Salary", "text", "120"),  // through the loose key
      letter,                                                          // a file's choice
      labelled("email|text|email", "Email", "text", "a@b.c"),          // the value shown anyway
      labelled("if yes, which visa?|text|", "If yes, which visa?", "text", "old"),
      labelled("if yes, which visa?|text|", "If yes, which visa?", "text", "H-1B"),  // the later wins
      labelled("pronouns|text|", "Pronouns", "text", ""),              // blank: no field to show
      labelled("|text|", "", "text", "no label"),
  };
  store::ApplyRun shown = run;
  overlayDrafts(shown, drafts);
  std::vector<std::string> rows;
  for (const store::FieldResult& f : shown.Fields) rows.push_back(f.Label + "=" + f.Value + " (" + f.Source + ")");
  EXPECT_EQ(rows, (std::vector<std::string>{"Salary=120 (draft)", "Resume=cv.pdf (profile)", "Email=a@b.c (profile)",
                                            "If yes, which visa?=H-1B (draft)"}));
  EXPECT_EQ(shown.Added, std::vector<std::string>{"If yes, which visa?"});
  EXPECT_TRUE(shown.Unfilled.empty());

  std::vector<std::string> given;
  for (const store::Draft& d : shownDrafts(run, drafts)) given.push_back(d.FieldKey + "=" + d.Value);
  EXPECT_EQ(given, (std::vector<std::string>{"salary|text|salary=120", "email|text|email=a@b.c",
                                             "if yes, which visa?|text|=H-1B"}));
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

// The kept form as it stands, each control read at kT0.
std::vector<KeptEdit> edited(std::vector<store::FieldResult> fields, base::Time at = kT0) {
  std::vector<KeptEdit> out;
  for (store::FieldResult& f : fields) out.push_back(KeptEdit{std::move(f), at});
  return out;
}

std::vector<std::string> keysOf(const std::vector<store::Draft>& got) {
  std::vector<std::string> seen;
  for (const store::Draft& d : got) seen.push_back(d.FieldKey + "=" + d.Value + (d.Blank ? " (blank)" : ""));
  return seen;
}

TEST(KeptCorrections, EveryDifferenceFromTheReviewIsAChange) {
  store::ApplyRun reviewed;
  reviewed.Fields = {
      field("Name", "text", "Ana", true, "full_name"),
      field("Surname", "text", "Souza", true, "last_name"),
      field("Email", "text", "a@b.c", true, "email"),
      field("Country", "select", "Brazil", true, "country"),
      field("Nickname", "text", "Aninha", false),
      field("Resume", "file", "cv.pdf", true),
      field("City", "text", "Recife", false),
  };
  reviewed.Unfilled = {field("Why us?", "textarea", "", true)};
  const std::vector<KeptEdit> form = edited({
      field("Name", "text", " Ana ", true, "full_name"),      // as filled, but for blanks
      field("Surname", "text", "souza", true, "last_name"),   // text is compared as typed
      field("Email", "text", "me@x.y", true),                 // the intent read otherwise
      field("Country", "select", "BRAZIL", true, "country"),  // the same choice
      field("Nickname", "text", "", false),                   // emptied
      field("Resume", "file", "other.pdf", true),             // files never
      field("City", "text", "Recife", false),                 // untouched
      field("Why us?", "textarea", "Because.", true),         // completed
      field("Email", "text", "again@x.y", true),              // one control read twice
      field("Extra", "text", "x", false),                     // on the page only
  });
  const keptReadBack got = keptCorrections(reviewed, {}, form);
  for (const store::Draft& d : got.corrections) EXPECT_FALSE(d.Label.empty()) << d.FieldKey;
  EXPECT_EQ(keysOf(got.corrections),
            (std::vector<std::string>{"surname|text|last_name=souza", "email|text|email=me@x.y",
                                      "nickname|text|= (blank)", "why us?|textarea|=Because.", "extra|text|=x"}));
  EXPECT_TRUE(got.disagree.empty());
  // The reviewed field's own label and type, which the submit's fill looks
  // its drafts up by.
  EXPECT_EQ(got.corrections[1].Label, "Email");
  EXPECT_EQ(got.corrections[1].FieldType, "text");
  // What the run filled goes with each field read, for the review's marks.
  EXPECT_EQ(got.reads.at("surname|text|last_name|0|0").filled, "Souza");
  EXPECT_FALSE(got.reads.at("extra|text||0|0").listed);

  // The form read again with the changes taken: nothing new; changed once
  // more, the form's newer value is taken over its own earlier one.
  std::vector<store::Draft> saved = got.corrections;
  const keptReadBack again = keptCorrections(reviewed, saved, form, got.reads);
  EXPECT_TRUE(again.corrections.empty());
  EXPECT_TRUE(again.disagree.empty());
  std::vector<KeptEdit> moved = form;
  moved[1].Field.Value = "Souza-Lima";
  EXPECT_EQ(keysOf(keptCorrections(reviewed, saved, moved, again.reads).corrections),
            std::vector<std::string>{"surname|text|last_name=Souza-Lima"});
  // Nothing read gives nothing.
  EXPECT_TRUE(keptCorrections(reviewed, {}, {}).corrections.empty());
}

// An answer given since the dry run (in the question inbox) stands where
// the form still holds the run's fill; where the form holds a value of its
// own, the two disagree: neither is taken, and the user picks.
TEST(KeptCorrections, ANewerAnswerStandsOverTheFillAndDisagreesWithAFormOfItsOwn) {
  store::ApplyRun run;
  run.Fields = {field("Nickname", "text", "Aninha", false), field("Why us?", "textarea", "The AI's text", true)};
  run.Fields[1].Source = "llm";
  run.Fields[1].NeedsReview = true;
  run.Unfilled = {field("Shift", "select", "", true)};
  const std::vector<store::Draft> answers = {
      {.JobID = "j", .FieldKey = "shift|select|", .Label = "Shift", .FieldType = "select", .Value = "Evening"},
      {.JobID = "j", .FieldKey = "nickname|text|", .Label = "Nickname", .FieldType = "text", .Value = "Ana"},
      {.JobID = "j", .FieldKey = "why us?|textarea|", .Label = "Why us?", .FieldType = "textarea",
       .Value = "My own words"}};
  const std::vector<store::FieldResult> asFilled = {field("Nickname", "text", "Aninha", false),
                                                    field("Why us?", "textarea", "The AI's text", true),
                                                    field("Shift", "select", "", true)};
  struct tc {
    const char* name;
    std::vector<store::FieldResult> form;
    std::vector<std::string> changes;
    std::vector<std::string> disagree;
  };
  const std::vector<tc> cases = {
      {"the form holds the fill: every answer stands", asFilled, {}, {}},
      {"the form holds the answer itself", {field("Why us?", "textarea", "My own words", true)}, {}, {}},
      {"the form holds values of its own",
       {field("Nickname", "text", "Nick", false), field("Shift", "select", "Morning", true)},
       {},
       {"Nickname", "Shift"}},
      {"emptied in the form", {field("Nickname", "text", "", false)}, {}, {"Nickname"}},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    const keptReadBack got = keptCorrections(run, answers, edited(c.form));
    EXPECT_EQ(keysOf(got.corrections), c.changes);
    EXPECT_EQ(got.disagree, c.disagree);
    for (const std::string& label : c.disagree) {
      const auto m = std::ranges::find(got.reads, label, [](const auto& kv) { return kv.second.label; });
      ASSERT_NE(m, got.reads.end());
      EXPECT_TRUE(m->second.answer.has_value());
    }
  }

  // A change the form gave earlier, then an answer given for the same field:
  // they disagree, and stay so on the next read until the user picks.
  const std::vector<KeptEdit> nick = edited({field("Nickname", "text", "Nick", false)});
  const keptReadBack first = keptCorrections(run, {}, nick);
  ASSERT_EQ(keysOf(first.corrections), std::vector<std::string>{"nickname|text|=Nick"});
  std::vector<store::Draft> drafts = first.corrections;
  drafts.push_back(answers[1]);  // the inbox's answer, newer
  const keptReadBack second = keptCorrections(run, drafts, nick, first.reads);
  EXPECT_TRUE(second.corrections.empty());
  EXPECT_EQ(second.disagree, std::vector<std::string>{"Nickname"});
  const keptReadBack third = keptCorrections(run, drafts, nick, second.reads);
  EXPECT_EQ(third.disagree, std::vector<std::string>{"Nickname"});
  EXPECT_EQ(third.reads.at("nickname|text||0|0").answer, std::optional<std::string>("Ana"));

  store::ApplyRun shown = run;
  overlayDrafts(shown, drafts);
  markFormChanges(shown, third.reads);
  const auto f = std::ranges::find(shown.Fields, "Nickname", &store::FieldResult::Label);
  ASSERT_NE(f, shown.Fields.end());
  EXPECT_EQ(f->Value, "Ana");
  EXPECT_EQ(f->FormChange, "differs");
  EXPECT_EQ(f->FormValue, "Nick");
  EXPECT_EQ(f->FilledValue, "Aninha");
}

// The digest of a review changes with anything a send from it carries, and
// only with that.
TEST(ReviewDigest, FollowsWhatTheSendCarries) {
  store::ApplyRun run;
  run.ID = 7;
  run.StartedAt = kT0.Add(-base::Hour);
  run.Fields = {field("Email", "text", "a@b.c", true, "email"), field("Resume", "file", "cv.pdf", true)};
  const store::Draft cv{.JobID = "j", .FieldKey = "resume|file|", .Label = "Resume", .FieldType = "file",
                        .FileChoice = "/home/u/cv.pdf", .UpdatedAt = kT0.Add(-2 * base::Hour)};
  const std::string base = reviewDigest(run, {});
  EXPECT_EQ(base.size(), 64u);
  EXPECT_EQ(base.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(reviewDigest(run, {}), base);
  store::ApplyRun other = run;
  other.ID = 8;
  std::vector<std::string> seen = {base, reviewDigest(other, {}),
                                   reviewDigest(run, std::vector<store::Draft>{draft("email|text|email", "c@d.e")}),
                                   reviewDigest(run, std::vector<store::Draft>{cv})};
  other = run;
  other.Fields[0].Source = "answer_bank";
  seen.push_back(reviewDigest(other, {}));
  std::ranges::sort(seen);
  EXPECT_EQ(std::ranges::unique(seen).begin(), seen.end());
  // A draft equal to the value shown changes nothing.
  EXPECT_EQ(reviewDigest(run, std::vector<store::Draft>{draft("email|text|email", "a@b.c")}), base);
}

// A file chosen for a field in the program goes to the send when the
// review shows it: the dry run had the choice and attached that file.
TEST(ShownDrafts, AFileTheReviewShowsIsGivenToTheSend) {
  store::ApplyRun run;
  run.StartedAt = kT0.Add(-base::Hour);
  run.Fields = {field("Resume", "file", "cv.pdf", true), field("Portfolio", "file", "", false)};
  auto chosen = [](std::string choice, base::Time at, std::string key = "resume|file|") {
    return store::Draft{.JobID = "j", .FieldKey = std::move(key), .Label = "Resume", .FieldType = "file",
                        .FileChoice = std::move(choice), .UpdatedAt = at};
  };
  const base::Time before = kT0.Add(-2 * base::Hour);
  struct tc {
    const char* name;
    store::Draft draft;
    bool given;
  };
  const std::vector<tc> cases = {
      {"a path the dry run attached", chosen("/home/u/cv.pdf", before), true},
      {"the cover letter, chosen before the dry run", chosen("letter", before), true},
      {"chosen after the dry run: the review does not show it", chosen("/home/u/cv.pdf", kT0), false},
      {"another file than the one attached", chosen("/home/u/other.pdf", before), false},
      {"a field the dry run attached nothing to", chosen("/home/u/p.pdf", before, "portfolio|file|"), false},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<store::Draft> given = shownDrafts(run, std::vector<store::Draft>{c.draft});
    ASSERT_EQ(given.size(), c.given ? 1u : 0u);
    if (c.given) {
      EXPECT_EQ(given[0].FileChoice, c.draft.FileChoice);
    }
  }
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

// What the profile and the answers give now is shown, and sent, where it
// is a new answer; the same answer written otherwise by the fill (a phone
// without its country code, an amount with its currency, a date in the
// form's order) leaves the run's value, and a draft always stands.
TEST(ComposeReview, ANewAnswerIsShownAndTheSameOneWrittenOtherwiseIsNot) {
  struct tc {
    const char* name;
    store::FieldResult filled;
    std::string now;
    std::string shown;
    // The mark the row gets, where it is not "answer" for every value
    // other than the run's.
    std::optional<std::string> mark = std::nullopt;
  };
  auto f = [](std::string label, std::string value, std::string intent = "", std::string source = "profile") {
    return store::FieldResult{.Label = std::move(label), .FieldType = "text", .Value = std::move(value),
                              .Source = std::move(source), .Required = true, .Intent = std::move(intent)};
  };
  auto choice = [](std::string type, std::vector<std::string> options, std::string value) {
    return store::FieldResult{.Label = "Pick", .FieldType = std::move(type), .Value = std::move(value),
                              .Source = "answer_bank", .Required = true, .Options = std::move(options)};
  };
  const std::vector<tc> cases = {
      {"a new e-mail", f("Email", "ana@example.com", "email"), "ana@new.example", "ana@new.example"},
      {"the same e-mail", f("Email", "ana@example.com", "email"), "ana@example.com", "ana@example.com"},
      {"e-mails that share digits", f("Email", "ana1@example.com", "email"), "bob1@example.com", "bob1@example.com"},
      {"a phone without its country code", f("Phone", "11 5555-0100", "phone"), "+55 11 5555-0100", "11 5555-0100"},
      {"a new phone", f("Phone", "11 5555-0100", "phone"), "+55 11 5555-0199", "+55 11 5555-0199"},
      {"an amount with its currency", f("Salary", "5000", "salary"), "5000 USD", "5000"},
      {"a date in the form's order", f("Date of birth", "01/02/1990", "date_of_birth"), "1990-02-01", "01/02/1990"},
      {"the AI's answer, answered since", f("Relocate?", "Yes", "relocation", "llm"), "No", "No"},
      {"nothing given now", f("Relocate?", "Yes", "relocation", "llm"), "", "Yes"},
      {"a box ticked either way", choice("checkbox", {"I agree to the terms"}, "I agree to the terms"), "Yes",
       "I agree to the terms"},
      {"another choice offered", choice("select", {"Morning", "Evening"}, "Morning"), "Evening", "Evening"},
      {"a choice not offered", choice("select", {"Morning", "Evening"}, "Morning"), "Night", "Morning"},
      // Alike in their last digits or their kind, but other answers.
      {"a lower salary", f("Salary", "150000", "salary"), "50000", "50000"},
      {"the same salary with separators and its sign", f("Salary", "150000", "salary"), "$150,000", "150000"},
      {"a salary in another currency", f("Salary", "5000 USD", "salary"), "5000 EUR", "5000 EUR"},
      {"fewer years", f("Years of experience", "12", "years_experience"), "2", "2"},
      {"a phone with other spacing", f("Phone", "(11) 5555-0100", "phone"), "11 5555 0100", "(11) 5555-0100"},
      {"a phone that only ends alike", f("Phone", "5555-0100", "phone"), "+55 11 5555-0100", "+55 11 5555-0100"},
      {"another date of birth", f("Date of birth", "01/02/1990", "date_of_birth"), "1991-02-01", "1991-02-01"},
      {"a box now answered no", choice("checkbox", {"I agree to the terms"}, "I agree to the terms"), "No", "No"},
      // A lone box is shown, and typed, by its label when it is ticked.
      {"a box left clear now answered yes", choice("checkbox", {"I agree to the terms"}, ""), "Yes",
       "I agree to the terms"},
      {"a box ticked as yes read back", choice("checkbox", {"I agree to the terms"}, "Yes"), "I agree to the terms",
       "I agree to the terms", ""},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    store::ApplyRun run;
    run.ID = 1;
    run.Fields = {c.filled};
    auto now = [&](const std::vector<store::FieldResult>& fields) {
      return std::vector<apply::FieldAnswer>(fields.size(), {.Answered = !c.now.empty(), .Value = c.now});
    };
    const sendReview r = composeReview(run, {}, now, {});
    ASSERT_EQ(r.review.Fields.size(), 1u);
    EXPECT_EQ(r.review.Fields[0].Value, c.shown);
    EXPECT_EQ(r.review.Fields[0].FormChange, c.mark.value_or(c.shown == c.filled.Value ? "" : "answer"));
    ASSERT_EQ(r.plan.size(), 1u);
    EXPECT_EQ(r.plan[0].Value, c.shown);
    // A draft stands over whatever is given now.
    const std::vector<store::Draft> mine = {{.FieldKey = fieldKey(c.filled), .Label = c.filled.Label,
                                             .FieldType = c.filled.FieldType, .Value = "my own"}};
    EXPECT_EQ(composeReview(run, mine, now, {}).plan[0].Value, "my own");
  }
}

// A draft given before the profile and its answers last changed, which
// they now answer otherwise, is shown with their answer beside it; the
// draft stays what a send types until the user picks.
TEST(ComposeReview, ANewerAnswerThanADraftIsShownBesideIt) {
  const base::Time drafted = base::Date(2026, 3, 1, 9, 0, 0, 0, base::Location::UTC());
  struct tc {
    const char* name;
    base::Time answersAt;
    std::string now;
    std::string change;
  };
  const std::vector<tc> cases = {
      {"answered otherwise since", drafted.Add(base::Hour), "Rust", "newer"},
      {"answered alike since", drafted.Add(base::Hour), "Go", ""},
      {"answered before the draft", drafted.Add(-base::Hour), "Rust", ""},
      {"no time known", {}, "Rust", ""},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.name);
    store::ApplyRun run;
    run.ID = 1;
    run.Fields = {{.Label = "Language", .FieldType = "text", .Value = "C++", .Source = "llm", .Required = true}};
    const std::vector<store::Draft> drafts = {{.FieldKey = fieldKey(run.Fields[0]), .Label = "Language",
                                               .FieldType = "text", .Value = "Go", .UpdatedAt = drafted}};
    auto now = [&](const std::vector<store::FieldResult>& fields) {
      return std::vector<apply::FieldAnswer>(fields.size(), {.Answered = true, .Value = c.now});
    };
    const sendReview r = composeReview(run, drafts, now, c.answersAt);
    ASSERT_EQ(r.review.Fields.size(), 1u);
    const store::FieldResult& f = r.review.Fields[0];
    EXPECT_EQ(f.Value, "Go");
    EXPECT_EQ(f.FormChange, c.change);
    EXPECT_EQ(f.NewerValue, c.change.empty() ? "" : c.now);
    EXPECT_EQ(newerAnswers(r.review), c.change.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Language"});
    ASSERT_EQ(r.plan.size(), 1u);
    EXPECT_EQ(r.plan[0].Value, "Go");
  }
}

// How a row shows what the dry run could not type whole, and a lone box an
// answer ticks since: an AI answer its box cut keeps its whole text (the
// review marks it cut) until the row shows another value; a box ticked by
// an answer shows its label, as the form reads a ticked box back.
TEST(ComposeReview, ACutAnswerStaysMarkedAndATickedBoxShowsItsLabel) {
  store::ApplyRun run;
  run.ID = 1;
  run.Fields = {{.Label = "Why us?", .FieldType = "textarea", .Value = "I like how the", .Source = "llm",
                 .NeedsReview = true, .MaxLength = 14, .FullValue = "I like how the team works."},
                {.Label = "Terms", .FieldType = "checkbox", .Value = "", .Source = "", .Required = true,
                 .Options = {"I agree to the terms"}}};
  auto now = [](const std::vector<store::FieldResult>& fields) {
    std::vector<apply::FieldAnswer> out;
    for (const store::FieldResult& f : fields) {
      out.push_back(f.FieldType == "checkbox" ? apply::FieldAnswer{.Answered = true, .Value = "Yes"}
                                              : apply::FieldAnswer{});
    }
    return out;
  };
  const sendReview r = composeReview(run, {}, now, {});
  ASSERT_EQ(r.review.Fields.size(), 2u);
  EXPECT_EQ(r.review.Fields[0].Value, "I like how the");
  EXPECT_EQ(r.review.Fields[0].FullValue, "I like how the team works.");
  EXPECT_EQ(r.review.Fields[1].Value, "I agree to the terms");
  ASSERT_EQ(r.plan.size(), 2u);
  EXPECT_EQ(r.plan[1].Value, "I agree to the terms");

  const std::vector<store::Draft> mine = {{.FieldKey = fieldKey(run.Fields[0]), .Label = "Why us?",
                                           .FieldType = "textarea", .Value = "I like how"}};
  const sendReview edited = composeReview(run, mine, now, {});
  EXPECT_EQ(edited.review.Fields[0].Value, "I like how");
  EXPECT_EQ(edited.review.Fields[0].FullValue, "");
}

}  // namespace
}  // namespace kestrova::pipeline
