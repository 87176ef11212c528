/*
 * Checks how stored field results become inbox questions and answers, using small hand-built runs
 * and profiles. The helpers job, open and someone give defaults under which a field is open and
 * unanswered, and each test changes only what it is about. The Inbox tests cover grouping, order,
 * drafts and company scope; the others check the fitting of one answer, the answers for a list of
 * fields and which of them are the user's own. Results are compared by position, so the order of
 * runs and fields in a test matters.
 */
#include "apply/step/inbox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apply/fields/learn.h"
#include "base/json.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

// The default company is shared, so questions about the employer from several default jobs still
// merge; a test of company scope has to pass its own names.
jobs::Job job(std::string id, std::string company = "Acme", std::string location = "São Paulo, Brazil") {
  jobs::Job j;
  j.ID = std::move(id);
  j.Company = std::move(company);
  j.Location = std::move(location);
  return j;
}

// The field is flagged for review and has no value, so it is open on either ground. Passing
// required = false does not close it; a test that wants a closed field has to clear NeedsReview as
// well.
FieldResult open(std::string label, std::string type, std::vector<std::string> options = {},
                 bool required = true) {
  return {.Label = std::move(label),
          .FieldType = std::move(type),
          .Source = "skipped",
          .Required = required,
          .NeedsReview = true,
          .Options = std::move(options)};
}

const std::vector<std::string> kYesNo = {"Yes", "No"};

// Holds only a name, an email and a place. Preferences, saved answers and experience are empty, so
// a test adds exactly the answer it wants found.
profile::Profile someone() {
  profile::Profile p;
  p.Basics.Name = "Maria da Silva";
  p.Basics.Email = "maria@example.com";
  p.Basics.Location = "São Paulo, Brazil";
  return p;
}

// Two wordings with the same intent and scope share one group key, so three runs give one
// question. Its label is the first one met, with the trailing " *" cleaned off.
TEST(Inbox, OneQuestionForManyRunsAndWordings) {
  const FieldResult auth = open("Are you authorized to work in Brazil? *", "radio", kYesNo);
  const std::vector<InboxRun> runs = {
      {job("j1"), {auth}},
      {job("j2"), {auth}},
      {job("j3"), {open("Do you have the right to work in Brazil?", "radio", kYesNo)}},
  };
  const std::vector<InboxQuestion> inbox = Inbox(runs, someone());
  ASSERT_EQ(inbox.size(), 1u);
  const InboxQuestion& q = inbox[0];
  EXPECT_EQ(q.Label, "Are you authorized to work in Brazil?");
  EXPECT_EQ(q.Intent, "work_authorization");
  EXPECT_EQ(q.Key, "work_authorization:br");
  EXPECT_EQ(q.Country, "br");
  EXPECT_TRUE(q.Required);
  EXPECT_FALSE(q.Draft);
  EXPECT_EQ(q.JobIDs, (std::vector<std::string>{"j1", "j2", "j3"}));
  // Three runs but two forms: j1 and j2 ask in the same words with the same field type, which is
  // recorded once.
  ASSERT_EQ(q.Forms.size(), 2u);
  EXPECT_EQ(q.Forms[1].Label, "Do you have the right to work in Brazil?");
  EXPECT_EQ(q.Options, kYesNo);
  EXPECT_FALSE(q.ID.empty());

  // Once the profile answers it, the question leaves the inbox.
  profile::Profile p = someone();
  p.Preferences.WorkAuthorization = "Yes";
  EXPECT_TRUE(Inbox(runs, p).empty());
}

// The questions are first met as travel, education, license, and the sort turns that order round.
// One required form out of two puts the license first; education, asked by two jobs, then goes
// before travel, asked by one.
TEST(Inbox, RequiredFirstThenMoreJobs) {
  const std::vector<InboxRun> runs = {
      {job("j1"), {open("Willing to travel?", "text", {}, false), open("Highest education", "text", {}, false)}},
      {job("j2"), {open("Highest education", "text", {}, false), open("Driver's license?", "radio", kYesNo, false)}},
      {job("j3"), {open("Driver's license?", "radio", kYesNo, true)}},
  };
  const std::vector<InboxQuestion> inbox = Inbox(runs, someone());
  ASSERT_EQ(inbox.size(), 3u);
  EXPECT_EQ(inbox[0].Intent, "drivers_license");
  EXPECT_TRUE(inbox[0].Required);
  EXPECT_EQ(inbox[1].Intent, "education_level");
  EXPECT_EQ(inbox[1].JobIDs.size(), 2u);
  EXPECT_EQ(inbox[2].Intent, "travel");
}

// None of these labels has an intent, so wording, options and company decide. The jobs share one
// company, which leaves the first two to the test. The shift options of j1 and j3 share two words,
// 2*2/(3+2) = 0.8, and merge; those of j2 share none with j1, so they score 0 and start a question
// of their own.
TEST(Inbox, UnkeyedQuestionsByWordingAndOptions) {
  const std::vector<InboxRun> runs = {
      {job("j1"), {open("Why do you want to work here?", "textarea")}},
      {job("j2"), {open("Why do you want to work here", "textarea")}},
      {job("j3"), {open("Why would you like to join?", "textarea")}},
      {job("j1"), {open("Preferred shift", "select", {"Morning", "Afternoon", "Night"})}},
      {job("j2"), {open("Preferred shift", "select", {"Weekdays only", "Weekends only"})}},
      {job("j3"), {open("Preferred shift", "select", {"Morning", "Night"})}},
  };
  const std::vector<InboxQuestion> inbox = Inbox(runs, someone());
  ASSERT_EQ(inbox.size(), 4u);
  // Asked by two jobs each, in the order first met; then the others.
  const InboxQuestion& why = inbox[0];
  EXPECT_TRUE(why.Draft);
  EXPECT_EQ(why.Intent, "");
  EXPECT_EQ(why.JobIDs, (std::vector<std::string>{"j1", "j2"}));
  // The labels differ only in the question mark: close enough to be one question, yet recorded as
  // two forms, because forms are compared by exact label.
  EXPECT_EQ(why.Forms.size(), 2u);
  // The third run's shift options are like the first's.
  const InboxQuestion& shift = inbox[1];
  EXPECT_EQ(shift.Label, "Preferred shift");
  EXPECT_EQ(shift.JobIDs, (std::vector<std::string>{"j1", "j3"}));
  // Having no intent is not enough for a draft; the question must also be an open one, and a
  // select is not.
  EXPECT_FALSE(shift.Draft);
  EXPECT_TRUE(inbox[2].Draft);
  EXPECT_EQ(inbox[2].Label, "Why would you like to join?");
  const InboxQuestion& other = inbox[3];
  EXPECT_EQ(other.Options, (std::vector<std::string>{"Weekdays only", "Weekends only"}));
  // Both shift questions have the same group and label and thus the same base id. The one met
  // second gets the suffix.
  EXPECT_EQ(other.ID, shift.ID + "-2");
}

// A question that starts as text takes the options and type of the select that follows, and the
// radio after it changes neither. In the second half the select comes first and is kept from the
// start.
TEST(Inbox, OptionsComeFromTheFirstChoiceField) {
  const std::vector<std::string> levels = {"None", "Up to 25%", "Up to 50%"};
  std::vector<InboxQuestion> inbox = Inbox({{job("j1"), {open("Willing to travel?", "text")}},
                                            {job("j2"), {open("Willing to travel?", "select", levels)}},
                                            {job("j3"), {open("Willing to travel?", "radio", kYesNo)}}},
                                           someone());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].FieldType, "select");
  EXPECT_EQ(inbox[0].Options, levels);
  // The label is the same each time, but a form is a label together with a field type, so there
  // are three.
  EXPECT_EQ(inbox[0].Forms.size(), 3u);

  inbox = Inbox({{job("j1"), {open("Willing to travel?", "select", levels)}},
                 {job("j2"), {open("Willing to travel?", "radio", kYesNo)}}},
                someone());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].FieldType, "select");
  EXPECT_EQ(inbox[0].Options, levels);
}

// Only the last of the five fields is open. The first has a value and no flag, the second is
// optional and blank, the third is a file, and the label of the fourth is blank once cleaned.
TEST(Inbox, WhichFieldsAreOpen) {
  FieldResult filled = open("Willing to travel?", "text");
  filled.Value = "Yes";
  filled.Source = "answer_bank";
  filled.NeedsReview = false;
  FieldResult optional_blank = open("Highest education", "text", {}, false);
  // The helper sets the flag on every field, so it has to be cleared here for the blank to be
  // passed over.
  optional_blank.NeedsReview = false;
  FieldResult file = open("Cover letter", "file");
  FieldResult blank_label = open(" * ", "text");
  // Optional and with a value, this field is open through its review flag alone.
  FieldResult reviewed = open("Willing to relocate?", "text", {}, false);
  reviewed.Value = "Maybe";
  reviewed.NeedsReview = true;
  const std::vector<InboxQuestion> inbox =
      Inbox({{job("j1"), {filled, optional_blank, file, blank_label, reviewed}}}, someone());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].Intent, "relocation");
  // The answer the run drafted for the user to review starts the box.
  EXPECT_EQ(inbox[0].Drafted, "Maybe");
}

// A blank field met first does not use up the place of the draft: j1 leaves it empty, j2 fills it
// with its value trimmed, and j3 comes too late to replace it.
TEST(Inbox, TheFirstDraftedAnswerIsKept) {
  FieldResult blank = open("Why do you want to work here?", "textarea");
  FieldResult ai = blank;
  ai.Value = "  I like your product.  ";
  ai.Source = "llm";
  FieldResult later = ai;
  later.Value = "Another draft.";
  const std::vector<InboxQuestion> inbox =
      Inbox({{job("j1"), {blank}}, {job("j2"), {ai}}, {job("j3"), {later}}}, someone());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].JobIDs, (std::vector<std::string>{"j1", "j2", "j3"}));
  EXPECT_EQ(inbox[0].Drafted, "I like your product.");
  const std::string json = base::json::Marshal(inbox[0]).value();
  EXPECT_NE(json.find(R"("drafted":"I like your product.")"), std::string::npos) << json;
  EXPECT_FALSE(inbox[0].DraftedLive);

  // Which fill drafted it goes with the draft kept: a live tab's fill says
  // so, and one that drafted later does not change it.
  InboxRun live{job("j2"), {ai}, true};
  // The blank field of j1 comes from a dry run and sets the flag to false first; the live run of
  // j2 then sets the draft and the flag together.
  const std::vector<InboxQuestion> first_live =
      Inbox({{job("j1"), {blank}}, live, {job("j3"), {later}}}, someone());
  ASSERT_EQ(first_live.size(), 1u);
  EXPECT_TRUE(first_live[0].DraftedLive);
  EXPECT_NE(base::json::Marshal(first_live[0]).value().find(R"("draftedLive":true)"), std::string::npos);
  // Here the dry run's draft is met first, so the live run after it changes neither the draft nor
  // the flag.
  InboxRun live_later{job("j3"), {later}, true};
  const std::vector<InboxQuestion> later_live = Inbox({{job("j2"), {ai}}, live_later}, someone());
  ASSERT_EQ(later_live.size(), 1u);
  EXPECT_EQ(later_live[0].Drafted, "I like your product.");
  EXPECT_FALSE(later_live[0].DraftedLive);
}

// The saved question has the same words in another order, which is a loose match for the first two
// fields. The required radio does not accept it and stays open, the textarea does as an open
// question, and the last field has the saved wording itself and is answered. One question remains.
TEST(Inbox, LooseBankAnswersStayOpenUnlessTheQuestionIsOpen) {
  profile::Profile p = someone();
  p.Answers.push_back({.Key = profile::QuestionKey("Weekend work OK?"), .Question = "Weekend work OK?",
                       .Answer = "Yes"});
  const std::vector<InboxRun> runs = {
      {job("j1"),
       {open("OK weekend work?", "radio", kYesNo), open("OK weekend work?", "textarea"),
        open("Weekend work OK?", "radio", kYesNo)}},
  };
  const std::vector<InboxQuestion> inbox = Inbox(runs, p);
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox[0].FieldType, "radio");
  EXPECT_EQ(inbox[0].Label, "OK weekend work?");
}

// Empty lists and empty strings are written out as [] and "" and not left out, so a reader of the
// JSON finds these members on each question.
TEST(Inbox, JSONKeepsEveryList) {
  const std::vector<InboxQuestion> inbox = Inbox({{job("j1"), {open("Why here?", "textarea")}}}, someone());
  ASSERT_EQ(inbox.size(), 1u);
  const std::string json = base::json::Marshal(inbox[0]).value();
  EXPECT_NE(json.find(R"("options":[])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("country":"")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("forms":[{"label":"Why here?","fieldType":"textarea"}])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("jobIds":["j1"])"), std::string::npos) << json;
}

// Each case gives the value and whether the answer fits, since an empty value can go with either:
// "prefer not to say" on an optional select is an answer, "Klingon" among the languages is not. An
// optional checkbox is left empty even for "yes please". A choice returns the option's own text,
// so "Master" becomes "Master's degree".
TEST(PickFieldAnswer, Cases) {
  struct Case {
    const char* name;
    FieldResult field;
    const char* answer;
    const char* value;
    bool fits;
  };
  const std::vector<std::string> langs = {"English", "Portuguese", "Spanish"};
  const std::vector<Case> cases = {
      {"lone required checkbox, yes", {.Label = "I agree", .FieldType = "checkbox", .Required = true,
                                       .Options = {"I agree to the terms"}}, "yes", "Yes", true},
      {"lone required checkbox, sim", {.Label = "I agree", .FieldType = "checkbox", .Required = true,
                                       .Options = {"I agree to the terms"}}, "Sim", "Yes", true},
      {"lone required checkbox, no", {.Label = "I agree", .FieldType = "checkbox", .Required = true,
                                      .Options = {"I agree to the terms"}}, "no", "", false},
      {"optional checkbox", {.Label = "Newsletter", .FieldType = "checkbox", .Options = {"Subscribe"}},
       "yes please", "", true},
      {"optional select, declined", {.Label = "Gender", .FieldType = "select",
                                     .Options = {"Female", "Male", "Prefer not to say"}},
       "prefer not to say", "", true},
      {"multiple choice", {.Label = "Languages", .FieldType = "checkbox", .Required = true, .Options = langs},
       "English, Spanish", "English, Spanish", true},
      {"multiple choice, nothing fits", {.Label = "Languages", .FieldType = "checkbox", .Required = true,
                                         .Options = langs}, "Klingon", "", false},
      {"required select", {.Label = "Highest education", .FieldType = "select", .Required = true,
                           .Options = {"High school", "Bachelor's degree", "Master's degree"}},
       "Master", "Master's degree", true},
      {"required select, no option", {.Label = "Preferred shift", .FieldType = "select", .Required = true,
                                      .Options = {"Morning", "Night"}}, "Weekends", "", false},
      {"text field", {.Label = "Notice period", .FieldType = "text", .Required = true}, "2 weeks", "2 weeks", true},
  };
  // The name is printed with a failure, and EXPECT lets the remaining cases run.
  for (const Case& c : cases) {
    auto [value, fits] = PickFieldAnswer(c.answer, c.field);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(fits, c.fits) << c.name;
  }
}

// The result has an entry for each field, in the same order. The file and the blank label get an
// unanswered entry instead of being left out, so callers can pair the two lists by index.
TEST(AnswersNow, OneEntryPerField) {
  profile::Profile p = someone();
  p.Preferences.WorkAuthorization = "Yes";
  const std::vector<FieldResult> fields = {
      open("Email", "text"),
      open("Resume", "file"),
      open("Are you authorized to work in Brazil?", "radio", kYesNo),
      open("Why do you want to work here?", "textarea"),
      open("Cover letter", "textarea"),
      open("", "text"),
  };
  const std::vector<FieldAnswer> now = AnswersNow(fields, p, job("j1"));
  ASSERT_EQ(now.size(), fields.size());
  EXPECT_TRUE(now[0].Answered);
  EXPECT_EQ(now[0].Value, "maria@example.com");
  EXPECT_FALSE(now[1].Answered);
  EXPECT_TRUE(now[2].Answered);
  EXPECT_EQ(now[2].Value, "Yes");
  EXPECT_FALSE(now[3].Answered);
  EXPECT_FALSE(now[4].Answered);
  EXPECT_FALSE(now[5].Answered);
}

// The companies and titles of a repeated work-experience section are
// answered entry by entry, as the fill answered them; a lone one is the
// current role's, and an entry past the profile's roles has no answer.
TEST(AnswersNow, EachExperienceEntryIsItsOwnRole) {
  profile::Profile p = someone();
  // The current role is listed second on purpose: the entry at index 0 and the current role are
  // then different, and the test can tell which of them was used.
  p.Experience = {{.Company = "Lumen Labs", .Title = "Backend Developer", .Start = "2017-02", .End = "2021-03"},
                  {.Company = "Douro Payments", .Title = "Senior Backend Engineer", .Start = "2021-04",
                   .Current = true}};
  auto at = [](std::string label, int64_t step, int64_t ordinal) {
    FieldResult f = open(std::move(label), "text");
    f.Step = step;
    f.Ordinal = ordinal;
    return f;
  };
  // Step 0 has Company at ordinals 0, 1 and 2, so it is a repeated section and each ordinal picks
  // the role at that index; 2 is past the two roles and gets no answer. Step 1 has a lone Company,
  // which takes the current role, Douro Payments, although its ordinal is 0.
  const std::vector<FieldResult> fields = {at("Company", 0, 0), at("Job title", 0, 0), at("Company", 0, 1),
                                           at("Job title", 0, 1), at("Company", 0, 2), at("Company", 1, 0)};
  std::vector<std::pair<bool, std::string>> got;
  // Turned into pairs so that the whole list can be compared at once.
  for (const FieldAnswer& a : AnswersNow(fields, p, job("j1"))) got.emplace_back(a.Answered, a.Value);
  EXPECT_EQ(got, (std::vector<std::pair<bool, std::string>>{{true, "Lumen Labs"},
                                                            {true, "Backend Developer"},
                                                            {true, "Douro Payments"},
                                                            {true, "Senior Backend Engineer"},
                                                            {false, ""},
                                                            {true, "Douro Payments"}}));
}

// The email comes from the profile's basics and the relocation answer from the saved answers, so
// both are the user's own. The profile says nothing about gender, so a value for it could only be
// a default and reads false. The file field is never looked up, but still has its place in the
// result.
TEST(UserAnswered, OwnAnswersNotDefaults) {
  profile::Profile p = someone();
  p.Answers.push_back({.Key = "willing_to_relocate", .Question = "Relocate?", .Answer = "Yes"});
  const std::vector<FieldResult> fields = {
      open("Email", "text"),
      open("Gender", "select", {"Female", "Male", "Prefer not to say"}),
      open("Are you willing to relocate?", "radio", kYesNo),
      open("Why do you want to work here?", "textarea"),
      open("Resume", "file"),
  };
  EXPECT_EQ(UserAnswered(fields, p, job("j1")), (std::vector<bool>{true, false, true, false, false}));
}

// "Why do you want to work here?" asks about the job's own employer: the
// inbox asks it once per company, and what the user wrote for one company
// never answers it for another, neither in the inbox nor in what the
// profile answers now (the answer a fill takes). A label that names the
// company is answered by what was saved under that same name.
TEST(Inbox, OpenQuestionsAboutTheCompanyAreAnsweredPerCompany) {
  // The field has a value, yet the review flag set by open keeps it open, as a draft waiting for
  // the user.
  auto drafted = [](std::string label) {
    FieldResult f = open(std::move(label), "textarea");
    f.Value = "An AI draft";
    f.Source = "llm";
    return f;
  };
  // Saves the answer through Learn, as given on the form of job lumen:1, and returns the changed
  // profile. The cases below therefore start from what Learn really stores, not from a
  // hand-written entry.
  auto learned = [](std::string label, std::string value) {
    return Learn(someone(), {LearnedAnswer{.Label = std::move(label), .FieldType = "textarea",
                                           .Value = std::move(value), .JobID = "lumen:1"}})
        .first;
  };
  const jobs::Job lumen = job("lumen:1", "Lumen Freight");
  const jobs::Job harbor = job("harbor:1", "Harbor Analytics");
  // Same employer as harbor with a company suffix, to show that companies are compared by their
  // core name.
  const jobs::Job harbor2 = job("harbor:2", "Harbor Analytics Inc.");

  // Before any answer: one question per company, scoped by it.
  const std::vector<InboxQuestion> both = Inbox({{lumen, {drafted("Why do you want to work here?")}},
                                                 {harbor, {drafted("Why do you want to work here?")}},
                                                 {harbor2, {drafted("Why do you want to work here?")}}},
                                                someone());
  ASSERT_EQ(both.size(), 2u);
  // Harbor Analytics comes first although Lumen Freight was met first, because two jobs ask its
  // question. The name is the one from the first of its jobs, without "Inc.".
  EXPECT_EQ(both[0].Company, "Harbor Analytics");
  EXPECT_EQ(both[0].JobIDs, (std::vector<std::string>{"harbor:1", "harbor:2"}));
  EXPECT_EQ(both[1].Company, "Lumen Freight");
  EXPECT_EQ(both[1].JobIDs, std::vector<std::string>{"lumen:1"});
  // The label is the same, but the company is part of the group key from which the id is made.
  EXPECT_NE(both[0].ID, both[1].ID);
  EXPECT_TRUE(both[0].Draft);

  struct Case {
    const char* name;
    std::string saved;  // the question answered for Lumen Freight
    std::string asked;  // the question of the Harbor Analytics form
    bool answered;
  };
  // Each answer is saved on the Lumen Freight job and asked for on the Harbor Analytics one. The
  // fourth case is answered all the same, because the label itself names Harbor Analytics in both
  // places; the last is answered because its question is about no employer.
  const Case cases[] = {
      {"the same words about another company", "Why do you want to work here?", "Why do you want to work here?",
       false},
      {"us about another company", "Why do you want to work with us?", "Why do you want to work with us?", false},
      {"another company named", "Why do you want to work at Lumen Freight?",
       "Why do you want to work at Harbor Analytics?", false},
      {"the same company named", "Why do you want to work at Harbor Analytics?",
       "Why do you want to work at Harbor Analytics?", true},
      {"a question about no company", "Tell us about a project you are proud of",
       "Tell us about a project you are proud of", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const profile::Profile p = learned(c.saved, "My answer");
    const FieldResult f = drafted(c.asked);
    const std::vector<FieldAnswer> now = AnswersNow({f}, p, harbor);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].Answered, c.answered);
    EXPECT_EQ(now[0].Value, c.answered ? "My answer" : "");
    // The inbox has to agree with AnswersNow: an answered field leaves it empty, and an unanswered
    // one is its only question.
    EXPECT_EQ(Inbox({{harbor, {f}}}, p).size(), c.answered ? 0u : 1u);
  }
}

}  // namespace
}  // namespace kestrova::apply
