/*
 * Checks how a value is picked for a form field, when a prefilled value stays, what is put to the
 * answerer, and how labels are matched to options. Most tests build a chooser from one sample
 * applicant, change a single source or control, and compare both the value and its reported
 * source, so a right value from the wrong source still fails. The answerer is a fake that keeps
 * its questions, which lets the tests prove that no question was sent. Several tests reuse one
 * chooser across steps, so the order of the steps matters: hooks, prefetched answers and recorded
 * questions carry over.
 */
#include "apply/fields/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::apply {
namespace {

profile::Answer saved(std::string key, std::string question, std::string answer) {
  return {.Key = std::move(key), .Question = std::move(question), .Answer = std::move(answer)};
}

// The shared starting point: a Brazilian location, a salary of 12000 with the currency in lower
// case, and no saved answers. Tests change their own copy before building a chooser from it.
Applicant applicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  a.Profile.Preferences.WorkAuthorization = "Yes";
  a.Profile.Preferences.NeedsSponsorship = false;
  a.Profile.Preferences.SalaryMin = 12000;
  a.Profile.Preferences.SalaryCurrency = "brl";
  return a;
}

// Only the resolver is set, so drafts, periods, progress and the answerer are absent and
// `keepFilled` is false until a test sets them. The applicant is taken by value: changing the
// test's copy afterwards has no effect until the chooser or its `res` is made again.
valueChooser chooser(Applicant a) {
  valueChooser v;
  v.res = newResolver(std::move(a));
  return v;
}

control text(std::string label, std::string id = "f1") {
  return {.ID = std::move(id), .Kind = "text", .Type = "text", .Label = std::move(label)};
}

// An answerer that records every question and gives a fixed reply.
class fakeAnswerer : public Answerer {
 public:
  base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
    // Recorded before the failure check, so a failed call counts in `asked` too.
    asked.push_back(q);
    if (fail) return std::unexpected(base::Error::New("backend unavailable"));
    return reply;
  }
  std::vector<Question> asked;
  // The blanks around the text are there to show that `ask` trims the reply.
  apply::Answer reply{.Text = "  Because I like it  ", .NeedsReview = false};
  bool fail = false;
};

TEST(Want, DraftBeatsAnExactSavedAnswer) {
  Applicant a = applicant();
  a.Profile.Answers = {saved("q_why", "Why do you want to work here?", "The mission")};
  valueChooser v = chooser(a);
  // The label equals the saved question word for word, which makes this an exact match and leaves
  // `fuzzy` false.
  control c = text("Why do you want to work here?");
  sourced got = v.want("", c.Label, c);
  EXPECT_EQ(got.value, "The mission");
  EXPECT_EQ(got.source, "answer_bank");
  EXPECT_FALSE(v.fuzzy);

  Draft d{.Label = c.Label, .FieldType = "text", .Value = " I reviewed this "};
  std::string seenType;
  // The hook captures `d` by reference and returns its address, so the later change to `d.Value`
  // is seen without setting the hook again, and `d` has to outlive the calls.
  v.draftFor = [&](std::string_view label, std::string_view type, std::string_view in) -> const Draft* {
    seenType = type;
    return label == d.Label && in.empty() ? &d : nullptr;
  };
  got = v.want("", c.Label, c);
  // The draft now wins over the saved answer that was chosen a moment ago, and its outer blanks
  // are trimmed.
  EXPECT_EQ(got.value, "I reviewed this");
  EXPECT_EQ(got.source, "draft");
  EXPECT_EQ(seenType, "text");

  // A blank draft value does not hide the other sources.
  d.Value = "  ";
  EXPECT_EQ(v.want("", c.Label, c).source, "answer_bank");
}

TEST(Want, ReplayedAnswerComesBeforeTheBank) {
  Applicant a = applicant();
  a.Profile.Answers = {saved("q_why", "Why do you want to work here?", "The mission")};
  valueChooser v = chooser(a);
  control c = text("Why do you want to work here?");
  // An exact saved answer for the same label is present as well, so this fails if the replayed
  // answer loses its place in the order. The source must stay "llm", as first reviewed, and not
  // become a source of its own.
  v.cur = FieldResult{.Label = c.Label, .FieldType = "text", .Value = "Reviewed AI text", .Source = "llm"};
  sourced got = v.want("", c.Label, c);
  EXPECT_EQ(got.value, "Reviewed AI text");
  EXPECT_EQ(got.source, "llm");
}

TEST(Want, LooseBankMatchIsMarkedFuzzy) {
  Applicant a = applicant();
  a.Profile.Answers = {saved("q_why", "Why do you want to work at our company?", "Growth")};
  valueChooser v = chooser(a);
  // The wording differs from the saved question ("this company" against "our company?"), so an
  // exact match cannot explain the result.
  control c = text("Why do you want to work at this company");
  sourced got = v.want("", c.Label, c);
  ASSERT_EQ(got.value, "Growth");
  EXPECT_EQ(got.source, "answer_bank");
  EXPECT_TRUE(v.fuzzy);
  // The next field starts clean.
  control other = text("Email");
  EXPECT_EQ(v.want("email", other.Label, other).source, "profile");
  EXPECT_FALSE(v.fuzzy);
  // A single consent-like checkbox never takes a loose match.
  control box{.ID = "f2", .Kind = "checkbox", .Type = "checkbox", .Label = c.Label,
              .Options = {{.ID = "o1", .Label = "Yes"}}};
  // The label is the one that gave "Growth" for the text box above; only the control differs.
  EXPECT_TRUE(v.want("", box.Label, box).empty());
}

TEST(Want, RightToWorkNeverTakesSavedAnswersByWording) {
  Applicant a = applicant();
  const std::string label = "Will you now or in the future require sponsorship?";
  // The first entry repeats the label exactly and the second is merely close, so both the exact
  // and the loose lookup would have something to find. "Maybe" is used because neither the profile
  // nor the options contain it.
  a.Profile.Answers = {saved("q_sp", label, "Maybe"),
                       saved("q_sp2", "Will you require visa sponsorship in the future", "Maybe")};
  valueChooser v = chooser(a);
  control c{.ID = "s", .Kind = "radio", .Type = "radio", .Label = label,
            .Options = {{.ID = "y", .Label = "Yes"}, {.ID = "n", .Label = "No"}}};
  // The checks rule out the saved answers without fixing what comes instead, since that may differ
  // between the three intents.
  for (std::string_view in : {"sponsorship", "work_authorization", "authorized_without_sponsorship"}) {
    sourced got = v.want(in, label, c);
    EXPECT_NE(got.value, "Maybe") << in;
    EXPECT_NE(got.source, "answer_bank") << in;
    EXPECT_FALSE(v.fuzzy) << in;
  }
}

TEST(Want, SalaryInAnotherCurrencyOnlyForFreeText) {
  Applicant a = applicant();
  a.Job.Location = "Lisbon, Portugal";  // the job asks in euros
  valueChooser v = chooser(a);
  control sel{.ID = "s", .Kind = "select", .Type = "select", .Label = "Salary expectation",
              .Options = {{.Label = "1000-2000"}, {.Label = "2000-3000"}}};
  // The profile has 12000 in brl while the job asks in euros. A select or a number box has no room
  // to name the currency, so a bare 12000 would read as euros; the field stays empty instead.
  EXPECT_TRUE(v.want("salary", sel.Label, sel).empty());
  control num{.ID = "n", .Kind = "text", .Type = "number", .Label = "Salary expectation"};
  EXPECT_TRUE(v.want("salary", num.Label, num).empty());
  control box = text("Salary expectation");
  sourced got = v.want("salary", box.Label, box);
  // Free text can carry the currency beside the amount, so the profile's figure is usable here,
  // with the currency spelled as the profile stores it.
  EXPECT_EQ(got.value, "12000 brl");
  EXPECT_EQ(got.source, "profile");

  // This entry has no question text, so it can be found only by its key, which names the currency.
  // It lets the select that was empty above get a value, because 5000 is known to be in euros.
  a.Profile.Answers = {saved("desired_salary:eur", "", "5000")};
  v = chooser(a);
  got = v.want("salary", sel.Label, sel);
  EXPECT_EQ(got.value, "5000 EUR");
  EXPECT_EQ(got.source, "answer_bank");
}

// With no salary in the profile at all, a salary select or number box still
// takes the answer bank's loose match.
TEST(Want, NoSalaryAtAllLeavesTheLooseBankMatch) {
  Applicant a = applicant();
  // Both the amount and the currency are cleared: with no figure in the wrong currency there is
  // nothing for the guard to hold back.
  a.Profile.Preferences.SalaryMin = 0;
  a.Profile.Preferences.SalaryCurrency = "";
  a.Profile.Answers = {saved("q_pay", "What is your salary expectation?", "2000-3000")};
  valueChooser v = chooser(a);
  control sel{.ID = "s", .Kind = "select", .Type = "select", .Label = "Salary expectation",
              .Options = {{.Label = "1000-2000"}, {.Label = "2000-3000"}}};
  control num{.ID = "n", .Kind = "text", .Type = "number", .Label = "Salary expectation"};
  for (const control& c : {sel, num}) {
    sourced got = v.want("salary", c.Label, c);
    EXPECT_EQ(got.value, "2000-3000") << c.ID;
    EXPECT_EQ(got.source, "answer_bank") << c.ID;
    EXPECT_TRUE(v.fuzzy) << c.ID;
  }
}

TEST(Want, IgnoreDefaultsAndPeriods) {
  valueChooser v = chooser(applicant());
  control c = text("Email");
  // The profile does have an email address, so the empty result comes from the intent and not from
  // missing data.
  EXPECT_TRUE(v.want("ignore", c.Label, c).empty());

  control orient{.ID = "o", .Kind = "select", .Type = "select", .Label = "Sexual orientation",
                 .Options = {{.Label = "Heterosexual"}, {.Label = "Prefer not to say"}}};
  sourced got = v.want("personal_data", orient.Label, orient);
  // The default is the control's own declining option, taken with that option's label so that it
  // can be selected.
  EXPECT_EQ(got.value, "Prefer not to say");
  EXPECT_EQ(got.source, "default");

  // A period label answers from the profile entry before it, and nothing
  // else is tried when that entry gives nothing.
  Applicant a = applicant();
  a.Profile.Answers = {saved("q_end", "End year", "1999")};
  v = chooser(a);
  control end = text("End year");
  std::string period = "2021";
  // Captures `period` by reference, so the assignment further down changes what the hook gives. A
  // nullopt means the label is no period part, while an empty string means it is one without a
  // value.
  v.periodOf = [&](std::string_view label) -> std::optional<std::string> {
    if (label == "End year") return period;
    return std::nullopt;
  };
  got = v.want("", end.Label, end);
  EXPECT_EQ(got.value, "1999");  // the exact saved answer still comes first
  a.Profile.Answers.clear();
  a.Profile.Answers = {saved("q_end", "The end year of the role", "1999")};
  // Only the resolver is replaced. Building a whole new chooser here would drop the `periodOf`
  // hook. The new saved question is merely similar to "End year", so the period now comes first.
  v.res = newResolver(a);
  got = v.want("", end.Label, end);
  EXPECT_EQ(got.value, "2021");
  EXPECT_EQ(got.source, "profile");
  period = "";
  // The loosely matching "1999" is still saved, yet it is not used: an empty period ends the
  // search, as a wrong year would be worse than a blank.
  EXPECT_TRUE(v.want("", end.Label, end).empty());
}

TEST(Keeps, PrefilledValueStaysOnlyAgainstDefaults) {
  valueChooser v = chooser(applicant());
  control heard = text("How did you hear about us?");
  heard.Value = "A friend";
  control mail = text("Email");
  mail.Value = "old@example.com";
  EXPECT_FALSE(v.keeps("referral_source", heard.Label, heard));  // this form does not keep prefilled values
  v.keepFilled = true;
  EXPECT_TRUE(v.keeps("referral_source", heard.Label, heard));
  // The profile has its own email address, so the old one on the page must give way to it.
  EXPECT_FALSE(v.keeps("email", mail.Label, mail));
  control blank = text("How did you hear about us?");
  blank.Value = "   ";
  EXPECT_FALSE(v.keeps("referral_source", blank.Label, blank));
  EXPECT_FALSE(v.keeps("ignore", heard.Label, heard));
  control unknown = text("Favourite colour");
  unknown.Value = "Blue";
  // No source knows this question, so replacing "Blue" could only lose it.
  EXPECT_TRUE(v.keeps("", unknown.Label, unknown));
  control file{.ID = "f", .Kind = "file", .Type = "file", .Label = "Resume", .Value = "cv.pdf"};
  // A file control is not kept even though it shows a value and `keepFilled` is on.
  EXPECT_FALSE(v.keeps("resume", file.Label, file));
}

TEST(Ask, PutsTheQuestionAndRecordsFailures) {
  valueChooser v = chooser(applicant());
  const base::Context ctx = base::Background();
  control c = text("Why us?");
  c.Required = true;
  c.MaxLength = 300;
  FieldResult f{.Label = "Why us?", .FieldType = "text"};
  EXPECT_EQ(v.ask(ctx, "", f, {}, c), "");  // no answerer

  fakeAnswerer ans;
  v.ans = &ans;
  std::vector<std::string> stages;
  v.progress = [&](std::string_view stage, std::string_view detail) {
    stages.push_back(std::string(stage) + ":" + std::string(detail));
  };
  EXPECT_EQ(v.ask(ctx, "", f, {}, c), "Because I like it");
  ASSERT_EQ(ans.asked.size(), 1u);
  // The whole question is compared: label and type come from the field result, while the required
  // flag and the length limit of 300 come from the control.
  EXPECT_EQ(ans.asked[0], (Question{.Label = "Why us?", .FieldType = "text", .Required = true, .MaxLength = 300}));
  // One entry, because the earlier call without an answerer was made before the hook was set.
  EXPECT_EQ(stages, std::vector<std::string>{"answering:Why us?"});
  EXPECT_FALSE(f.NeedsReview);

  ans.reply.NeedsReview = true;
  EXPECT_EQ(v.ask(ctx, "", f, {}, c), "Because I like it");
  EXPECT_TRUE(f.NeedsReview);

  ans.fail = true;
  // A fresh result is needed, since `f` was already marked for review by the step before and would
  // hide a missing mark.
  FieldResult g{.Label = "Why us?", .FieldType = "text"};
  EXPECT_EQ(v.ask(ctx, "", g, {}, c), "");
  EXPECT_EQ(g.Err, "answerer: backend unavailable");
  EXPECT_TRUE(g.NeedsReview);

  // Facts only the applicant can give, and ignored fields, are never asked.
  ans.asked.clear();
  // The answerer is still set to fail, so an empty string alone would prove little here. The real
  // check is that `asked` stays empty to the end of the test.
  EXPECT_EQ(v.ask(ctx, "cover_letter_text", f, {}, c), "");
  EXPECT_EQ(v.ask(ctx, "ignore", f, {}, c), "");
  // An empty period value still marks the label as a period question, and that alone keeps it from
  // the answerer.
  v.periodOf = [](std::string_view label) -> std::optional<std::string> {
    if (label == "Why us?") return "";
    return std::nullopt;
  };
  EXPECT_EQ(v.ask(ctx, "", f, {}, c), "");
  EXPECT_TRUE(ans.asked.empty());
}

TEST(Ask, ManyOptionsBecomeFreeText) {
  valueChooser v = chooser(applicant());
  fakeAnswerer ans;
  v.ans = &ans;
  control c{.ID = "city", .Kind = "select", .Type = "select", .Label = "City"};
  FieldResult f{.Label = "City", .FieldType = "select"};
  std::vector<std::string> many;
  // 250 labels exceed `kMaxOptions` (200). A cut list could hide the right choice, so the question
  // goes out as plain text with no options; the two-item list below keeps its type and its
  // options.
  for (int i = 0; i < 250; ++i) many.push_back("City " + std::to_string(i));
  (void)v.ask(base::Background(), "", f, many, c);  // the question is what this checks
  ASSERT_EQ(ans.asked.size(), 1u);
  EXPECT_EQ(ans.asked[0].FieldType, "text");
  EXPECT_TRUE(ans.asked[0].Options.empty());

  std::vector<std::string> few = {"Lisbon", "Porto"};
  (void)v.ask(base::Background(), "", f, few, c);
  ASSERT_EQ(ans.asked.size(), 2u);
  EXPECT_EQ(ans.asked[1].FieldType, "select");
  EXPECT_EQ(ans.asked[1].Options, few);
}

TEST(Ask, PrefetchedAnswerOnlyForTheSameQuestion) {
  valueChooser v = chooser(applicant());
  fakeAnswerer ans;
  v.ans = &ans;
  control c{.ID = "q7", .Kind = "radio", .Type = "radio", .Label = "Shift?"};
  FieldResult f{.Label = "Shift?", .FieldType = "radio"};
  std::vector<std::string> opts = {"Day", "Night"};
  // This has to equal the question `ask` builds from `f`, `opts` and the control, or the
  // prefetched answer is not taken.
  Question q{.Label = "Shift?", .FieldType = "radio", .Options = opts};
  v.pre["q7"] = {.Answer = " Night ", .NeedsReview = true, .Answered = true, .Question = q};
  EXPECT_EQ(v.ask(base::Background(), "", f, opts, c), "Night");
  EXPECT_TRUE(f.NeedsReview);
  EXPECT_TRUE(ans.asked.empty());
  EXPECT_FALSE(v.pre.contains("q7"));  // used once

  // The options changed since the batch: the batch answer is dropped and the
  // question asked again.
  v.pre["q7"] = {.Answer = "Night", .Answered = true, .Question = q};
  std::vector<std::string> changed = {"Day", "Night", "Weekend"};
  EXPECT_EQ(v.ask(base::Background(), "", f, changed, c), "Because I like it");
  EXPECT_EQ(ans.asked.size(), 1u);
  // The outdated entry is removed as well, so it cannot be picked up by a later call.
  EXPECT_FALSE(v.pre.contains("q7"));

  // An entry the batch could not answer is no answer.
  v.pre["q7"] = {.Answer = "", .Answered = false, .Question = q};
  (void)v.ask(base::Background(), "", f, opts, c);
  // One question from the changed options and one from this call; the matching question did not
  // help, because `Answered` is false.
  EXPECT_EQ(ans.asked.size(), 2u);
}

TEST(Unmatched, WhenTheUserMustLook) {
  control optionalBox{.Kind = "checkbox"};
  control requiredBox{.Kind = "checkbox", .Required = true};
  control optionalRadio{.Kind = "radio"};
  FieldResult clean;
  FieldResult failed{.Err = "answerer: down"};
  // An error on the field is enough by itself, even with no wanted value.
  EXPECT_TRUE(unmatched("", optionalRadio, failed));
  EXPECT_FALSE(unmatched("", requiredBox, clean));
  EXPECT_FALSE(unmatched("No", optionalBox, clean));
  // For an optional checkbox even an unmatched "Yes" does not call for review, while the same word
  // on an optional radio does.
  EXPECT_FALSE(unmatched("Yes", optionalBox, clean));
  EXPECT_TRUE(unmatched("No", requiredBox, clean));
  EXPECT_FALSE(unmatched("Prefer not to say", optionalRadio, clean));
  EXPECT_FALSE(unmatched("No", optionalRadio, clean));
  EXPECT_TRUE(unmatched("Yes", optionalRadio, clean));
  EXPECT_TRUE(unmatched("Lisbon", optionalRadio, clean));
}

// A confirmed plan's value names its option by the whole label only.
TEST(ExactOptions, TheLabelWholeAndNothingAlike) {
  // The labels are chosen to collide: "C" begins two others, and "Go, the language" contains the
  // separator used for joins, so splitting a value at each comma would go wrong.
  const std::vector<std::string> langs = {"C", "C++", "C#", "Go, the language", "Go"};
  struct Case {
    std::string value;
    int64_t one;
    std::vector<int64_t> many;
  } cases[] = {
      {"C++", 1, {1}},
      {"C", 0, {0}},
      {" C++ ", 1, {1}},
      {"c++", -1, {}},
      {"C+", -1, {}},
      {"C, C++", -1, {0, 1}},
      {"C++, C", -1, {}},  // not in page order: no join the fill makes
      {"Go, the language", 3, {3}},
      {"C#, Go, the language, Go", -1, {2, 3, 4}},
      {"C#, Go", -1, {2, 4}},
      {"", -1, {}},
  };
  // For "C#, Go, the language, Go" the single lookup gives -1, as no label is that whole text, and
  // the join gives 2, 3, 4. For "C#, Go" the longer label at 3 does not fit, so the join gives 2,
  // 4.
  for (const Case& c : cases) {
    EXPECT_EQ(exactOption(c.value, langs), c.one) << c.value;
    EXPECT_EQ(exactOptions(c.value, langs), c.many) << c.value;
  }
  // The first label starts with the value but has a "+" more, so the match has to pass over it and
  // return index 1.
  EXPECT_EQ(exactOption("$100,000", std::vector<std::string>{"$100,000+", "$100,000"}), 1);
}

TEST(OptionLabels, TrimmedDistinctAndCapped) {
  std::vector<option> opts = {{.Label = " Yes "}, {.Label = ""}, {.Label = "No"}, {.Label = "Yes"}, {.Label = "  "}};
  // Five options leave two labels: blanks are trimmed before repeats are compared, so " Yes " and
  // "Yes" count as one.
  EXPECT_EQ(optionLabels(opts), (std::vector<std::string>{"Yes", "No"}));
  std::vector<option> many;
  for (int i = 0; i < 250; ++i) many.push_back({.Label = "o" + std::to_string(i)});
  std::vector<std::string> got = optionLabels(many);
  ASSERT_EQ(got.size(), 200u);
  // The cap keeps the first 200 in page order, o0 to o199.
  EXPECT_EQ(got.back(), "o199");
}

TEST(FieldTypeOf, KindsToReportedTypes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"file", "file"},       {"radio", "radio"},       {"buttons", "radio"}, {"select", "select"},
      {"combobox", "select"}, {"checkbox", "checkbox"}, {"textarea", "textarea"},
      {"text", "text"},       {"dropdown", "text"},     {"", "text"},
  };
  // Kinds without a mapping of their own, here "dropdown" and the empty string, fall back to
  // "text".
  for (auto [kind, want] : cases) EXPECT_EQ(fieldTypeOf(kind), want) << kind;
}

}  // namespace
}  // namespace kestrova::apply
