/*
 * Checks how the step filler reads a form field, chooses between reviewed and new answers, decides
 * what the user must look at again, and reports what it filled. The tests build controls by hand
 * and call the filler's methods directly, in the order a field passes through them: describe,
 * takeReplay, want, review, then store. Much of the behaviour hangs on state left on the filler
 * between calls, such as fuzzy, cur, surname, pages and stepStart, so the order of lines within a
 * test matters. Smaller tests cover the free helpers for pay periods and names.
 */
#include "apply/step/filler.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrova::apply {
namespace {

// Reviewed stays empty here, so a filler built from this applicant has nothing to replay until a
// test fills that list.
Applicant fillerApplicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  return a;
}

// Type comes before label here, while FieldResult lists Label first. All four leading arguments
// are strings, so a swapped pair still compiles and only shows up as a wrong replay key.
FieldResult reviewed(std::string type, std::string label, std::string value, std::string source,
                     bool needs_review = false, std::string err = "") {
  return {.Label = std::move(label), .FieldType = std::move(type), .Value = std::move(value),
          .Source = std::move(source), .NeedsReview = needs_review, .Err = std::move(err)};
}

// To be queued for replay, an answer must come from the llm, hold more than blanks and not be
// marked for review. A field marked for review, or one that ended in an error, goes into the
// flagged set instead, and a field may land in neither.
TEST(Replay, QueuesReviewedAIAnswersAndFlagsDoubtfulFields) {
  std::vector<FieldResult> rs = {
      reviewed("textarea", "Why us?", "First answer", "llm"),
      reviewed("textarea", "Why us?", "Second answer", "llm"),
      reviewed("text", "Why us?", "Other type", "llm"),
      reviewed("text", "Email", "maria@example.com", "profile"),
      reviewed("text", "Blank", "  ", "llm"),
      reviewed("select", "Shift", "Night", "llm", true),
      reviewed("text", "Portfolio", "", "skipped", false, "answerer: down"),
  };
  replayOf r = newReplay(rs);
  ASSERT_TRUE(r.replay.contains(replayKey("textarea", "Why us?")));
  // Equal type and label share one queue, so a form that asks the same question twice keeps both
  // answers. The text field with the same label has its own queue of one.
  EXPECT_EQ(r.replay[replayKey("textarea", "Why us?")].size(), 2u);
  EXPECT_EQ(r.replay[replayKey("text", "Why us?")].size(), 1u);
  EXPECT_FALSE(r.replay.contains(replayKey("text", "Email")));
  // Two spaces count as no answer. The exact set compared below shows that such a field is not
  // flagged either.
  EXPECT_FALSE(r.replay.contains(replayKey("text", "Blank")));
  EXPECT_FALSE(r.replay.contains(replayKey("select", "Shift")));
  // Shift is here although it has a value, because it was marked for review. Portfolio was not
  // marked, but it carries an error.
  EXPECT_EQ(r.flagged, (std::set<std::string, std::less<>>{replayKey("select", "Shift"), replayKey("text", "Portfolio")}));
  // The zero byte keeps type and label apart.
  EXPECT_NE(replayKey("text", "area x"), replayKey("textarea", " x"));
  // One byte of type, the zero byte and one byte of label make three. Without the separator, both
  // pairs above would join to the same text, "textarea x".
  EXPECT_EQ(replayKey("a", "b").size(), 3u);
}

// Each takeReplay moves the next queued answer for the field's type and label into cur, and want
// then returns it. The queue is used up from the front, so repeated questions get their answers
// back in the order they were reviewed.
TEST(Replay, SubmitGivesReviewedAnswersBackInOrder) {
  Applicant a = fillerApplicant();
  a.Reviewed = {reviewed("textarea", "Why us?", "First answer", "llm"),
                reviewed("textarea", "Why us?", "Second answer", "llm")};
  const base::Context ctx = base::Background();
  // The fourth argument decides whether reviewed answers are loaded: with false the replay map
  // stays empty even though the applicant carries two of them.
  filler dry = newFiller(ctx, {}, nullptr, false, {}, a);
  EXPECT_TRUE(dry.replay.empty());

  filler f = newFiller(ctx, {}, nullptr, true, {}, a);
  control c{.ID = "q1", .Kind = "textarea", .Type = "textarea", .Label = "Why us?"};
  auto [in, described] = f.describe(c);
  f.takeReplay(described, c);
  ASSERT_TRUE(f.cur);
  EXPECT_EQ(f.want(in, described.Label, c).value, "First answer");
  f.takeReplay(described, c);
  EXPECT_EQ(f.want(in, described.Label, c).value, "Second answer");
  // Both answers are spent by now, so the third call must also clear cur. Otherwise the second
  // answer would leak into the next field.
  f.takeReplay(described, c);
  EXPECT_FALSE(f.cur);

  control file{.ID = "cv", .Kind = "file", .Type = "file", .Label = "Why us?"};
  // The answer is queued by hand under the very key the file control gets, so an empty cur below
  // shows that file fields are refused by kind and not for want of an entry.
  f.replay[replayKey("file", "Why us?")].push_back(reviewed("file", "Why us?", "x", "llm"));
  auto [fin, fdesc] = f.describe(file);
  f.takeReplay(fdesc, file);
  EXPECT_FALSE(f.cur);
}

// Two separate reasons lead to a review: a loose answer bank match on a required closed question,
// and a key flagged in the reviewed run. The key "k" is never flagged, so the first cases test
// looseness alone.
TEST(Review, LooseBankAnswersAndFlaggedFields) {
  filler f = newFiller(base::Background(), {}, nullptr, true, {}, fillerApplicant());
  control req{.ID = "r", .Kind = "radio", .Label = "Weekends?", .Required = true};
  control opt{.ID = "o", .Kind = "radio", .Label = "Weekends?"};

  FieldResult r = reviewed("radio", "Weekends?", "Yes", "answer_bank");
  f.fuzzy = true;
  f.review(r, req, "k");
  EXPECT_TRUE(r.NeedsReview);
  // review uses up the fuzzy mark, so it must be set again before each call that is meant to see a
  // loose match.
  EXPECT_FALSE(f.fuzzy);

  r = reviewed("radio", "Weekends?", "Yes", "answer_bank");
  f.fuzzy = true;
  f.review(r, opt, "k");
  // The same loose match on an optional field passes without a review.
  EXPECT_FALSE(r.NeedsReview);

  r = reviewed("textarea", "Tell us about you", "Text", "answer_bank");
  f.openQuestion = [](std::string_view, std::string_view type) { return type == "textarea"; };
  f.fuzzy = true;
  f.review(r, req, "k");
  EXPECT_FALSE(r.NeedsReview);

  f.flagged.insert("flag");
  r = reviewed("radio", "Weekends?", "Yes", "answer_bank");
  f.review(r, opt, "flag");
  // A flagged key does not matter when the answer came from the bank. The same key with an llm
  // answer or a skipped field, below, does ask for a review.
  EXPECT_FALSE(r.NeedsReview);
  r = reviewed("radio", "Weekends?", "Yes", "llm");
  f.review(r, opt, "flag");
  EXPECT_TRUE(r.NeedsReview);
  r = reviewed("radio", "Weekends?", "", "skipped");
  f.review(r, opt, "flag");
  EXPECT_TRUE(r.NeedsReview);
}

TEST(Review, NewFillerJudgesOpenQuestions) {
  // A loose bank match on a required open question is the user's own
  // essay reused: it needs no review. A closed question, or a text box
  // that asks for a fact, does.
  struct Case {
    const char* type;
    const char* label;
    bool review;
  };
  // Neither type nor wording decides alone: the same "Why do you want to join us?" is open in a
  // textarea and closed as a radio, and a textarea asking for an hourly rate still wants a fact.
  const std::vector<Case> cases = {
      {"textarea", "Why do you want to join us?", false},
      {"text", "Tell us about a project you are proud of", false},
      {"text", "Preferred shift", true},
      {"textarea", "What is your hourly rate?", true},
      {"radio", "Why do you want to join us?", true},
  };
  // Unlike the test above, this one keeps the openQuestion rule that newFiller installs.
  filler f = newFiller(base::Background(), {}, nullptr, false, {}, fillerApplicant());
  for (const Case& c : cases) {
    control req{.ID = "q", .Kind = c.type, .Label = c.label, .Required = true};
    FieldResult r = reviewed(c.type, c.label, "My answer", "answer_bank");
    f.fuzzy = true;
    f.review(r, req, "k");
    EXPECT_EQ(r.NeedsReview, c.review) << c.type << ": " << c.label;
  }
}

TEST(Describe, LabelsIntentsKeysAndOptions) {
  filler f = newFiller(base::Background(), {}, nullptr, false, {}, fillerApplicant());
  control name{.ID = "n", .Kind = "text", .Type = "text", .Label = "Name *"};
  auto [in, r] = f.describe(name);
  EXPECT_EQ(in, "full_name");
  EXPECT_EQ(r.Label, "Name");
  EXPECT_EQ(r.FieldType, "text");
  // Once the form is known to have a surname field, a bare "Name" means the first name. A label
  // that says "Full name" keeps its meaning, as the next control shows.
  f.surname = true;
  EXPECT_EQ(f.describe(name).first, "first_name");
  control full{.ID = "n2", .Kind = "text", .Type = "text", .Label = "Full name"};
  EXPECT_EQ(f.describe(full).first, "full_name");

  // There is no label here, so the placeholder supplies both the label and the intent, with its
  // star removed.
  control mail{.ID = "e", .Kind = "text", .Type = "email", .Placeholder = "E-mail *", .Required = true};
  auto [min, mr] = f.describe(mail);
  EXPECT_EQ(min, "email");
  EXPECT_EQ(mr.Label, "E-mail");
  EXPECT_TRUE(mr.Required);
  EXPECT_EQ(mr.Intent, "email");
  EXPECT_FALSE(mr.Key.empty());

  control byName{.ID = "x", .Kind = "text", .Type = "text", .Name = "applicant.lastName"};
  EXPECT_EQ(f.describe(byName).first, "last_name");
  // With no words on the page, the name labels the field; a name without
  // a word does not.
  EXPECT_EQ(f.describe(byName).second.Label, "applicant last Name");
  control coded{.ID = "y", .Kind = "select", .Type = "select", .Name = "q_7"};
  EXPECT_EQ(f.describe(coded).second.Label, "");

  control odd{.ID = "odd", .Kind = "text", .Type = "text", .Label = "Qwerty zxcv"};
  EXPECT_EQ(f.describe(odd).first, "");
  // A mapped intent, looked up by control ID, gives a meaning to a field whose own words give
  // none.
  f.roles.intents["odd"] = "email";
  EXPECT_EQ(f.describe(odd).first, "email");

  // Options are trimmed before duplicates are dropped, so "Day" and " Day " become one and three
  // options give two.
  control sel{.ID = "s", .Kind = "select", .Type = "select", .Label = "Shift",
              .Options = {{.Label = "Day"}, {.Label = " Day "}, {.Label = "Night"}}};
  EXPECT_EQ(f.describe(sel).second.Options, (std::vector<std::string>{"Day", "Night"}));
  control combo{.ID = "c", .Kind = "combobox", .Type = "combobox", .Label = "Shift",
                .Options = {{.Label = "Day"}}};
  // A combobox reports no options even when the control holds some, and its type is given as
  // "select".
  EXPECT_TRUE(f.describe(combo).second.Options.empty());
  EXPECT_EQ(f.describe(combo).second.FieldType, "select");
}

TEST(PayPeriod, ChoicesWhoseOptionsArePayIntervals) {
  // Type is "select" for every control built here, so the differing results for equal labels come
  // from Kind.
  auto choice = [](std::string kind, std::vector<std::string> labels) {
    control c{.ID = "p", .Kind = std::move(kind), .Type = "select"};
    for (std::string& l : labels) c.Options.push_back({.Label = std::move(l)});
    return c;
  };
  EXPECT_TRUE(payPeriodChoice(choice("select", {"Hourly", "Monthly", "Yearly"})));
  EXPECT_TRUE(payPeriodChoice(choice("radio", {"Por hora", "Mensal"})));
  // One option that is no interval, such as a prompt, is tolerated beside two that are. Two such
  // options out of four, further down, are too many.
  EXPECT_TRUE(payPeriodChoice(choice("buttons", {"Select one", "Per hour", "Per year"})));
  EXPECT_FALSE(payPeriodChoice(choice("select", {"Yearly"})));                   // one interval is no choice
  EXPECT_FALSE(payPeriodChoice(choice("select", {"Monthly", "Monthly plan"})));  // the same one twice
  EXPECT_FALSE(payPeriodChoice(choice("select", {"Hourly", "Yearly", "Other", "Unsure"})));
  EXPECT_FALSE(payPeriodChoice(choice("checkbox", {"Hourly", "Yearly"})));
  EXPECT_FALSE(payPeriodChoice(choice("combobox", {"Hourly", "Yearly"})));
}

TEST(Names, BareNameAndSurname) {
  EXPECT_TRUE(bareName("Name *", ""));
  // The second text counts only when the first is blank. In the next line "Full name" wins over
  // "Name", so the result is false.
  EXPECT_TRUE(bareName("  ", "Nome"));
  EXPECT_FALSE(bareName("Full name", "Name"));
  EXPECT_FALSE(bareName("", ""));
  std::vector<control> cs = {{.Kind = "text", .Label = "Email"}, {.Kind = "text", .Label = "Sobrenome"}};
  EXPECT_TRUE(hasSurname(cs));
  cs.pop_back();
  EXPECT_FALSE(hasSurname(cs));
}

// The page number counts from zero while its sources count from one. The adapter's step wins, then
// the step in the run state, then the filler's own page count; with none of them the answer is 0.
TEST(Page0, AdaptersStepThenRunStateThenSteps) {
  filler f;
  const base::Context bg = base::Background();
  EXPECT_EQ(f.page0(bg), 0);
  f.pages = 3;
  EXPECT_EQ(f.page0(bg), 2);
  auto st = std::make_shared<runState>();
  st->step = 5;
  base::Context run = base::WithValue(bg, runKey, runStatePtr(st));
  EXPECT_EQ(f.page0(run), 4);
  f.form.Step = 3;
  // The run state still says 5, which alone would give 4, but the adapter's 3 takes precedence and
  // gives 2.
  EXPECT_EQ(f.page0(run), 2);
  f.form.Step = 1;
  EXPECT_EQ(f.page0(bg), 0);
  // The step is the adapter's own count: a root that reads like a step's
  // mark numbers nothing.
  f.form.Step = 0;
  f.form.Root = "[data-zt-step=\"3\"]";
  EXPECT_EQ(f.page0(run), 4);
  EXPECT_EQ(f.page0(bg), 2);
}

// store returns the index of a result and byEl maps element ids to that index. When a page
// replaces a control, redrawn finds the earlier index and tag points the new ids at it, so one
// question does not end up as two results.
TEST(Results, RedrawnControlsKeepTheirResultAndPointAtTheNewElement) {
  filler f;
  const base::Context ctx = base::Background();
  f.pages = 1;
  control first{.ID = "a1", .Kind = "radio", .Label = "Shift", .Required = true,
                .Options = {{.ID = "a1o1", .Label = "Day"}, {.ID = "a1o2", .Label = "Night"}}};
  control mail{.ID = "m1", .Kind = "text", .Label = "Email", .Required = true};
  EXPECT_EQ(f.store(ctx, {.Label = "Shift", .FieldType = "radio", .Value = "Day", .Required = true}, std::nullopt, first), 0);
  EXPECT_EQ(f.store(ctx, {.Label = "Email", .FieldType = "text", .Value = " ", .Required = true}, std::nullopt, mail), 1);

  // The page drew the radio group again with new ids.
  control again{.ID = "b1", .Kind = "radio", .Label = "Shift",
                .Options = {{.ID = "b1o1", .Label = "Day"}, {.ID = "b1o2", .Label = "Night"}}};
  // These are the ids now on the page. The missing a1 is what lets b1 pass as its replacement.
  std::set<std::string, std::less<>> present = {"b1", "m1"};
  std::optional<int64_t> earlier = f.redrawn(present, again);
  ASSERT_EQ(earlier, 0);
  // A control still on the page is no redraw, nor one of another type.
  EXPECT_FALSE(f.redrawn({"a1", "m1"}, again));
  control asText{.ID = "b2", .Kind = "text", .Label = "Shift"};
  EXPECT_FALSE(f.redrawn(present, asText));
  f.tag(ctx, *earlier, again);
  EXPECT_EQ(f.byEl["b1"], 0);
  // The ids of the options are pointed at the result as well as the id of the group.
  EXPECT_EQ(f.byEl["b1o2"], 0);
  EXPECT_EQ(f.byEl["m1"], 1);

  // A later step does not look back into earlier steps.
  f.pages = 2;
  // Results 0 and 1 belong to the first step, so a start of 2 puts them out of reach even though
  // the label and type still match and the old elements are gone.
  f.stepStart = static_cast<int64_t>(f.out.size());
  EXPECT_FALSE(f.redrawn({"c1"}, again));
  control phone{.ID = "p1", .Kind = "text", .Label = "Phone"};
  f.store(ctx, {.Label = "Phone", .FieldType = "text", .Value = "+55 11"}, std::nullopt, phone);

  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 3u);
  // The result was stored under a1 and now refers to the new element.
  EXPECT_EQ(r.Fields[0].Ref, "b1");
  EXPECT_EQ(r.Fields[0].Step, 0);
  EXPECT_EQ(r.Fields[1].Ref, "m1");
  EXPECT_EQ(r.Fields[2].Ref, "p1");
  EXPECT_EQ(r.Fields[2].Step, 1);
  // Email was stored with a single space, which counts as unfilled for a required field. Shift has
  // a value and Phone is not required.
  ASSERT_EQ(r.Unfilled.size(), 1u);
  EXPECT_EQ(r.Unfilled[0].Label, "Email");
  EXPECT_EQ(r.Unfilled[0].Ref, "m1");
}

}  // namespace
}  // namespace kestrova::apply
