// What the text and date fillers decide for a field, with a fake page that
// records what it was told to write, and then on fixture pages in a real
// headless Chromium.
#include <gtest/gtest.h>

#include "apply/fields/dates.h"
#include "apply/fields/field_testing.h"
#include "apply/page/browser_testing.h"
#include "apply/page/pointer.h"
#include "apply/page/run_context.h"
#include "apply/page/tab_testing.h"
#include "apply/step/choice_testing.h"
#include "apply/step/filler.h"
#include "apply/step/filler_testing.h"
#include "base/files.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Midnight UTC, so a date handed to writeDate can be compared with it for equality, not just by
// its printed form.
base::Time day(int64_t y, int64_t m, int64_t d) { return base::Date(y, m, d, 0, 0, 0, 0, base::Location::UTC()); }

// Records every write; answers with what the test sets.
class fakePage : public fieldPage {
 public:
  // The listing is empty because the tests that use this page hand their controls straight to the
  // filler.
  base::Result<std::string> controls(const base::Context&, const listing&) override { return std::string("[]"); }
  std::string read(const base::Context&, const controlRef&) override { return ""; }
  base::Status typeText(const base::Context&, const controlRef& c, std::string_view text, bool blur, shownAs check,
                        std::string_view) override {
    // Recorded before the error is looked at, so a refused write is in the list as well as one
    // that went through.
    typed.push_back({c.ID, std::string(text), blur, check});
    if (typeErr) return base::Fail(*typeErr);
    return base::Ok();
  }
  // Answers with the date printed in the layout it was given, as a page that took the date would
  // show it. That text comes back as the result's Value, so a test of the Value also tests the
  // layout the filler chose.
  base::Result<std::string> writeDate(const base::Context&, const controlRef& c, std::string_view layout,
                                      base::Time date) override {
    dates.push_back({c.ID, std::string(layout), date});
    if (dateErr) return base::Fail(*dateErr);
    return formatDate(date, layout);
  }
  // Compares the selector with listInput and looks at neither the control nor a page. A test
  // decides with one string whether a box has a suggestion list: "#box" turns on the entry with
  // that input, "#nothing" turns on none.
  bool matches(const base::Context&, const controlRef&, const std::string& selector) override {
    return selector == listInput;
  }
  // One typeText call: the box, the text, whether the box was to lose the focus afterwards, and
  // how the written text was to be compared with what the page shows.
  struct typedText {
    std::string id, text;
    bool blur;
    shownAs check;
  };
  struct writtenDate {
    std::string id, layout;
    base::Time date;
  };
  std::vector<typedText> typed;
  std::vector<writtenDate> dates;
  // Once set, an error is returned by every later call of its kind until the test clears it.
  std::optional<base::Error> typeErr, dateErr;
  std::string listInput;  // the selector every control matches
};

// Stands in for the AI behind the filler. An empty reply counts as no answer, and the labels it
// was asked about let a test prove that a field was settled without it.
class fakeAnswerer : public Answerer {
 public:
  base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
    asked.push_back(q.Label);
    return apply::Answer{.Text = reply};
  }
  std::vector<std::string> asked;
  std::string reply;
};

// The values are chosen for how they split and print: the name gives Maria and da Silva, the
// location gives the city São Paulo, and the currency stays in lower case, as in "12000 brl".
// There is no phone, no résumé and no start date, so a test that needs one adds it.
Applicant applicant() {
  Applicant a;
  a.Profile.Basics.Name = "Maria da Silva";
  a.Profile.Basics.Email = "maria@example.com";
  a.Profile.Basics.Location = "São Paulo - SP, Brazil";
  a.Profile.Preferences.SalaryMin = 12000;
  a.Profile.Preferences.SalaryCurrency = "brl";
  return a;
}

// Runs one filler method at a time without a browser: the filler gets an empty page, and its page
// operations and its clock are replaced by fakes the test can set and read.
class FillFields : public ::testing::Test {
 protected:
  void SetUp() override {
    f = newFiller(ctx, {}, &ans, false, {}, applicant());
    // Must come before the first fill, as the filler was made with an empty page that has nothing
    // to write to.
    f.pageOps = page;
    f.clock = &clock;
  }
  // Describes the control, then hands it to the date or the text filler. A given intent replaces
  // the one describe found, both in the call and in the result; an empty one means "use what
  // describe found", so this helper cannot force a field to have no intent.
  FieldResult run(const control& c, std::string_view in = "") {
    auto [got, described] = f.describe(c);
    std::string use = in.empty() ? got : std::string(in);
    described.Intent = use;
    // The control's date format decides, not its type alone: a plain text box with the placeholder
    // DD/MM/YYYY goes to fillDate.
    return dateFormat(c).isDate ? f.fillDate(ctx, use, c, described) : f.fillText(ctx, use, c, described);
  }
  // The filler holds pointers to ans and clock. Members are destroyed in reverse order, so f has
  // to stay the last one declared for those pointers to be good as long as it lives.
  const base::Context ctx = base::Background();
  std::shared_ptr<fakePage> page = std::make_shared<fakePage>();
  fakeAnswerer ans;
  // Friday 1 March 2024.
  base::FakeClock clock{base::Date(2024, 3, 1, 14, 0, 0, 0, base::Location::UTC())};
  filler f;
};

// The plain path: describe finds the intent from the label and type, the profile holds a value for
// it, and the value is typed once.
TEST_F(FillFields, TextFromTheProfileIsTypedAndBlurred) {
  control mail{.ID = "e", .Kind = "text", .Type = "email", .Label = "Email", .Required = true};
  FieldResult r = run(mail);
  EXPECT_EQ(r.Value, "maria@example.com");
  EXPECT_EQ(r.Source, "profile");
  EXPECT_FALSE(r.NeedsReview);
  ASSERT_EQ(page->typed.size(), 1u);
  EXPECT_EQ(page->typed[0].id, "e");
  EXPECT_TRUE(page->typed[0].blur);
  EXPECT_EQ(page->typed[0].check, shownAs::text);
  // The profile comes before the AI: a field it can answer costs no question.
  EXPECT_TRUE(ans.asked.empty());
}

// One salary is written in two ways. A number box gets the bare amount and is checked as an
// amount, while a text box has room for the currency after it.
TEST_F(FillFields, SalaryAmountsAndLengths) {
  control num{.ID = "s", .Kind = "text", .Type = "number", .Label = "Desired salary"};
  // The intent is given here, so the test rests on how the value is written and not on how the
  // label is understood.
  FieldResult r = run(num, "salary");
  EXPECT_EQ(r.Value, "12000");
  EXPECT_EQ(page->typed.back().check, shownAs::amount);
  control box{.ID = "s2", .Kind = "text", .Type = "text", .Label = "Desired salary"};
  EXPECT_EQ(run(box, "salary").Value, "12000 brl");

  ans.reply = "I would love to join your team";
  control shortBox{.ID = "w", .Kind = "text", .Type = "text", .Label = "Why us?", .MaxLength = 10};
  r = run(shortBox);
  EXPECT_EQ(r.Source, "llm");
  // The limit is counted in characters and not in bytes, which matters for accented text.
  EXPECT_LE(base::RuneCount(r.Value), 10u);
  // The result must report the shortened text that was typed, not the full reply.
  EXPECT_EQ(r.Value, page->typed.back().text);
  EXPECT_TRUE(std::string("I would love to join your team").starts_with(r.Value));
}

// Two ways to end up skipped. With no value at all, nothing is typed and only a required field
// asks for review; when there was a value and the page refused it, the field asks for review even
// though it is optional.
TEST_F(FillFields, NothingToWriteOrAPageThatRefuses) {
  control req{.ID = "q", .Kind = "text", .Type = "text", .Label = "Favourite colour", .Required = true};
  FieldResult r = run(req);  // the answerer says nothing
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
  EXPECT_TRUE(page->typed.empty());
  control opt{.ID = "o", .Kind = "text", .Type = "text", .Label = "Favourite colour"};
  EXPECT_FALSE(run(opt).NeedsReview);

  // Nothing resets this error, so each typeText call from here to the end of the test fails.
  page->typeErr = base::Error::New("field disappeared from the page");
  control mail{.ID = "e", .Kind = "text", .Type = "email", .Label = "Email"};
  r = run(mail);
  // The address was known but never reached the page, so the result must not claim it.
  EXPECT_EQ(r.Value, "");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
  EXPECT_EQ(r.Err, "field disappeared from the page");
}

// A date field whose label asks for today's date is answered by the filler's clock, in the order
// its placeholder shows: 1 March 2024 becomes 01/03/2024 under DD/MM/YYYY.
TEST_F(FillFields, SigningDatesAreToday) {
  control sign{.ID = "d", .Kind = "text", .Type = "text", .Label = "Today's date", .Placeholder = "DD/MM/YYYY"};
  FieldResult r = run(sign);
  EXPECT_EQ(r.Value, "01/03/2024");
  EXPECT_EQ(r.Source, "default");
  // A date taken from the clock is tied to no intent and no key.
  EXPECT_EQ(r.Intent, "");
  EXPECT_EQ(r.Key, "");
  EXPECT_FALSE(r.NeedsReview);

  // The label says only "Date". Today is still written, as the likeliest reading, but the doubt is
  // passed on as a review mark.
  control bare{.ID = "d2", .Kind = "text", .Type = "text", .Label = "Date", .Name = "date1",
               .Placeholder = "DD/MM/YYYY"};
  r = run(bare);
  EXPECT_EQ(r.Value, "01/03/2024");
  EXPECT_TRUE(r.NeedsReview);  // not sure it is the signing date

  // A date the user gave for this field is read instead.
  Draft d{.Label = "Today's date", .FieldType = "text", .Value = "10/05/2024"};
  // Hands out a pointer to the local d, so d has to outlive every fill that may ask for a draft.
  // Only the label is compared; the other two arguments are ignored.
  f.draftFor = [&](std::string_view label, std::string_view, std::string_view) -> const Draft* {
    return label == d.Label ? &d : nullptr;
  };
  r = run(sign);
  EXPECT_EQ(r.Value, "10/05/2024");
  EXPECT_EQ(r.Source, "draft");
  // The draft is read in the field's own order, day first: 10/05/2024 is 10 May, not 5 October.
  EXPECT_EQ(page->dates.back().date, day(2024, 5, 10));
}

// A notice period has to become a calendar date, counted from the filler's clock. The answer at
// hand is used first, the AI is asked when there is none, and both results need review because a
// period gives only an approximate day.
TEST_F(FillFields, StartDatesFromTheAnswerOrTheAI) {
  control start{.ID = "n", .Kind = "text", .Type = "date", .Label = "When can you start?"};
  // f.cur is the answer already found for the field; while it is set, the answerer's reply plays
  // no part.
  f.cur = FieldResult{.Value = "2 weeks", .Source = "answer_bank"};
  FieldResult r = f.fillDate(ctx, "notice_period", start, f.describe(start).second);
  // 1 March plus 14 days. A native date input takes its value as year, month, day, whatever order
  // the page displays.
  EXPECT_EQ(r.Value, "2024-03-15");
  EXPECT_EQ(r.Source, "answer_bank");
  EXPECT_TRUE(r.NeedsReview);  // an approximate date

  // Without a current answer the same call turns to the answerer, and the source changes from
  // answer_bank to llm.
  f.cur.reset();
  ans.reply = "in 3 weeks";
  r = f.fillDate(ctx, "notice_period", start, f.describe(start).second);
  // 1 March plus 21 days; the word "in" before the period does not stop it from being read.
  EXPECT_EQ(r.Value, "2024-03-22");
  EXPECT_EQ(r.Source, "llm");
  EXPECT_TRUE(r.NeedsReview);

  // Long on purpose: the reply has 73 characters and the error below quotes the first 60 of them,
  // so a rambling answer cannot fill the review list.
  ans.reply = "whenever suits you, really, there is no hurry at all on my side of things";
  r = f.fillDate(ctx, "notice_period", start, f.describe(start).second);
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);
  EXPECT_EQ(r.Err, "answer \"whenever suits you, really, there is no hurry at all on my s\" is not a date");
}

// Follows a date answer through each outcome in turn: ambiguous, clear, unreadable, already on the
// page, no known format, refused by the page, and absent. f.cur is set afresh before each case
// that needs an answer.
TEST_F(FillFields, DatesFromAnswers) {
  control birth{.ID = "b", .Kind = "text", .Type = "text", .Label = "Birth date", .Placeholder = "DD/MM/YYYY"};
  // Both numbers are below 13, so the text could be 5 March or 3 May. The field's day-first order
  // settles it as 5 March, and the review mark tells the user that this was a reading.
  f.cur = FieldResult{.Value = "05/03/1990", .Source = "answer_bank"};
  FieldResult r = run(birth);
  EXPECT_EQ(r.Value, "05/03/1990");
  EXPECT_EQ(page->dates.back().date, day(1990, 3, 5));
  EXPECT_TRUE(r.NeedsReview);  // day and month could be swapped

  // Year-first text leaves no such doubt, so there is no review. It is also written out again in
  // the field's order, as 25/03/1990.
  f.cur = FieldResult{.Value = "1990-03-25", .Source = "answer_bank"};
  r = run(birth);
  EXPECT_EQ(r.Value, "25/03/1990");
  EXPECT_FALSE(r.NeedsReview);

  f.cur = FieldResult{.Value = "soon", .Source = "answer_bank"};
  r = run(birth);
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_EQ(r.Err, "answer \"soon\" is not a date");
  EXPECT_TRUE(r.NeedsReview);

  // Already showing the date: nothing is written.
  size_t writes = page->dates.size();
  // The page's text lacks the leading zero of 25/03/1990. The two are compared as dates, so they
  // count as equal, and the result keeps the page's own spelling instead of rewriting the box.
  control shown = birth;
  shown.Value = "25/3/1990";
  f.cur = FieldResult{.Value = "1990-03-25", .Source = "answer_bank"};
  r = run(shown);
  EXPECT_EQ(r.Value, "25/3/1990");
  EXPECT_EQ(page->dates.size(), writes);

  // The control is known to be a date field, but no placeholder or native type says in which order
  // it takes the parts. Writing a guess could swap day and month unnoticed, so the field is
  // skipped with the reason.
  control generic{.ID = "g", .Kind = "text", .Type = "text", .Label = "Graduation", .Date = "picker"};
  f.cur = FieldResult{.Value = "1990-03-25", .Source = "answer_bank"};
  r = run(generic);
  EXPECT_EQ(r.Err, "the field does not say the date format it takes");
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_TRUE(r.NeedsReview);

  page->dateErr = base::Error::New("the page refused the date 1990-03-25");
  // A native date input has a fixed format, so this case gets past the check above and reaches the
  // write that fails.
  control native{.ID = "nd", .Kind = "text", .Type = "date", .Label = "Graduation"};
  f.cur = FieldResult{.Value = "1990-03-25", .Source = "answer_bank"};
  r = run(native);
  EXPECT_EQ(r.Err, "the page refused the date 1990-03-25");
  EXPECT_EQ(r.Value, "");
  EXPECT_TRUE(r.NeedsReview);

  // No answer at all: skipped, for review only when required.
  f.cur.reset();
  // page->dateErr is still set, but with no answer and an empty reply no write is tried. If one
  // were, the result would ask for review.
  control optional{.ID = "x", .Kind = "text", .Type = "date", .Label = "Graduation"};
  r = run(optional);
  EXPECT_EQ(r.Source, "skipped");
  EXPECT_FALSE(r.NeedsReview);
}

// A box with a suggestion list is typed into, then one of the listed options is clicked, and the
// option's text becomes the value. The cases change what is listed and what the click does; the
// last part shows the same box without a list.
TEST_F(FillFields, SuggestionListsPickTheEntryThatNamesTheValue) {
  // Two entries, of which the fake page matches the second, so a filler that simply took the first
  // entry would read the wrong list.
  f.form.Autocomplete = {{.Input = "#other", .Options = "li.other"}, {.Input = "#box", .Options = "li.box"}};
  page->listInput = "#box";
  auto list = std::make_shared<testing::fakeChoicePage>();
  f.choiceOps = list;
  Draft d{.Label = "Where", .FieldType = "text"};
  // Gives the same draft to any field. It holds d by reference, so changing d.Value in the loop is
  // enough to change the next answer.
  f.draftFor = [&](std::string_view, std::string_view, std::string_view) -> const Draft* { return &d; };
  control box{.ID = "b", .Kind = "text", .Type = "text", .Label = "Where"};
  // in is the intent, or empty to keep the described one; listed holds the options the page will
  // show, as pairs of id and text.
  struct tc {
    std::string in, value;
    std::vector<shownOption> listed;
    std::string broken;  // the option whose click fails
    std::string want, err;
    bool review;
  } cases[] = {
      // A city's first location part names the suggestion.
      {"city", "São Paulo - SP, Brazil", {{"r", "Rio de Janeiro, RJ, Brazil"}, {"s", "São Paulo, SP, Brazil"}}, "",
       "São Paulo, SP, Brazil", "", false},
      // Nothing names the value: the first suggestion, unless it is another
      // country.
      {"", "Acme", {{"a", "Acme Corporation (Lisbon)"}, {"b", "Acme Labs"}}, "", "Acme Corporation (Lisbon)", "", false},
      {"", "Brazil", {{"a", "Argentina"}}, "", "Brazil", "", true},
      // A click that fails keeps the typed text, for review.
      {"", "Acme", {{"a", "Acme Corporation"}}, "a", "Acme", "pick suggestion: no click", true},
  };
  for (const tc& t : cases) {
    d.Value = t.value;
    *list = {};
    list->listed = t.listed;
    // Set after the list has been reset, which would otherwise wipe the broken option again.
    if (!t.broken.empty()) list->broken.insert(t.broken);
    // The records of the case before have to go, as the count below must be exactly one.
    page->typed.clear();
    // For Brazil against a list with only Argentina, the typed text stays and is marked for review
    // without an error: nothing went wrong on the page, there was just no fitting entry.
    FieldResult r = run(box, t.in);
    EXPECT_EQ(r.Value, t.want) << t.value;
    EXPECT_EQ(r.Err, t.err) << t.value;
    EXPECT_EQ(r.NeedsReview, t.review) << t.value;
    // The source tells where the answer came from, and that stays the draft even when the list's
    // spelling replaced the draft's text.
    EXPECT_EQ(r.Source, "draft") << t.value;
    ASSERT_EQ(page->typed.size(), 1u) << t.value;
    // The value is typed as the draft gives it, in full; matching by the first part of a location
    // happens only when an option is chosen.
    EXPECT_EQ(page->typed[0].text, t.value);
    EXPECT_FALSE(page->typed[0].blur) << "a box with a list keeps the focus while it lists";
  }
  // A box without a list is typed, blurred and done.
  page->listInput = "#nothing";
  page->typed.clear();
  // Emptied so that nothing the loop left behind can count as a click of this last fill.
  list->clicks.clear();
  // d.Value is still "Acme", the value of the last case.
  FieldResult r = run(box);
  EXPECT_EQ(r.Value, "Acme");
  ASSERT_EQ(page->typed.size(), 1u);
  EXPECT_TRUE(page->typed[0].blur);
  EXPECT_TRUE(list->clicks.empty());
}

// The context carries the settings of a run, and newFiller copies them into the filler's fields.
// Without them it falls back to its own typing pace.
TEST(NewFiller, TakesThePaceAndTheRunHooksFromTheContext) {
  // Four different durations, so that two fields swapped on the way would be noticed.
  const Pace pace{.KeyMin = base::Millisecond, .KeyMax = 3 * base::Millisecond, .FieldMin = 5 * base::Millisecond,
                  .FieldMax = 7 * base::Millisecond};
  std::vector<std::string> stages;
  // Each wrapper adds to the context it is given, so pace, progress and pause all have to be on
  // the one that reaches newFiller.
  base::Context ctx = WithProgress(base::WithValue(base::Background(), paceKey, pace),
                                   [&](const std::string& stage, const std::string& detail) {
                                     stages.push_back(stage + " " + detail);
                                   });
  bool paused = true;
  // std::exchange returns the old value and stores false, so the hook says "paused" on the first
  // call and "running" on each later one.
  ctx = WithPause(ctx, [&] { return std::exchange(paused, false); });
  filler f = newFiller(ctx, {}, nullptr, false, {}, Applicant{});
  EXPECT_EQ(f.KeyMin, pace.KeyMin);
  EXPECT_EQ(f.KeyMax, pace.KeyMax);
  EXPECT_EQ(f.FieldMin, pace.FieldMin);
  EXPECT_EQ(f.FieldMax, pace.FieldMax);
  ASSERT_TRUE(f.waitPaused);
  EXPECT_TRUE(f.waitPaused(ctx));   // paused once
  EXPECT_FALSE(f.waitPaused(ctx));  // then running
  ASSERT_TRUE(f.progress);
  f.progress("answering", "Why us?");
  EXPECT_EQ(stages, (std::vector<std::string>{"answering Why us?"}));

  // A bare context: only the default pace is left, of which one end of the key range and one end
  // of the field range are checked.
  filler plain = newFiller(base::Background(), {}, nullptr, false, {}, Applicant{});
  EXPECT_EQ(plain.KeyMin, 20 * base::Millisecond);
  EXPECT_EQ(plain.FieldMax, 600 * base::Millisecond);
}

// Calls the fillers directly on a real page, with controls written out by hand. No step runs, so
// nothing lists or marks the page's boxes first.
class FillFieldsOnPage : public testing::BrowserTest {};

TEST_F(FillFieldsOnPage, TextAndDateReachThePage) {
  // The boxes carry their data-zt-id in the markup, the same ids as the controls below; in a whole
  // step the ids are there for the page's elements without the form's help.
  cdp::Page p = Page(R"(<form>
    <label>Email <input id=e data-zt-id=e type=email></label>
    <label>Today's date <input id=d data-zt-id=d placeholder="MM/DD/YYYY"></label>
    </form>)");
  base::FakeClock clock{base::Date(2024, 3, 1, 14, 0, 0, 0, base::Location::UTC())};
  filler f = newFiller(ctx_, p, nullptr, false, {}, applicant());
  f.KeyMin = base::Millisecond;
  f.KeyMax = 2 * base::Millisecond;
  // The page operations take the typing pace as arguments, so they are made again after KeyMin and
  // KeyMax have been shortened.
  f.pageOps = newFieldPage(p, nullptr, f.KeyMin, f.KeyMax);
  f.clock = &clock;
  control mail{.ID = "e", .Kind = "text", .Type = "email", .Label = "Email"};
  FieldResult r = f.fillText(ctx_, "email", mail, f.describe(mail).second);
  EXPECT_EQ(r.Value, "maria@example.com");
  control sign{.ID = "d", .Kind = "text", .Type = "text", .Label = "Today's date", .Placeholder = "MM/DD/YYYY"};
  r = f.fillDate(ctx_, "", sign, f.describe(sign).second);
  // The same day as in the tests on the fake page, but this placeholder puts the month first:
  // 03/01/2024.
  EXPECT_EQ(r.Value, "03/01/2024") << r.Err;
  auto v = p.Evaluate(ctx_, "e.value + '|' + d.value");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->get<std::string>(), "maria@example.com|03/01/2024");

  // A box that is gone gives the element error.
  control gone{.ID = "zz", .Kind = "text", .Type = "text", .Label = "Email"};
  // The intent is one the profile can answer, so there is a value to write and the missing box is
  // what makes the fill fail.
  r = f.fillText(ctx_, "email", gone, f.describe(gone).second);
  EXPECT_EQ(r.Err, "field disappeared from the page");
  EXPECT_EQ(r.Source, "skipped");
}

// A form that shows a follow-up question once the email is given, and draws
// the first-name box again (a new element with the same value) once it is
// filled.
const char* const kStepForm = R"(<form id=f>
  <label>First name <input id=fn name=firstName required></label>
  <label>Last name <input id=ln name=lastName></label>
  <label>Email <input id=em type=email required></label>
  <label>Today's date <input id=dt placeholder="DD/MM/YYYY"></label>
  <label>Shift <select id=sh required><option value="">Choose</option><option>Day</option><option>Night</option></select></label>
  <div id=more></div>
  </form>
  <script>
    window.redrawInputs = 0;
    em.addEventListener('change', () => {
      if (document.getElementById('city')) return;
      more.innerHTML = '<label>City <input id=city></label>';
    });
    let redrawn = false;
    fn.addEventListener('change', () => {
      if (redrawn || fn.value === '') return;
      redrawn = true;
      setTimeout(() => {
        const old = document.getElementById('fn');
        const label = old.parentElement;
        const fresh = document.createElement('input');
        fresh.id = 'fn2';
        fresh.name = 'firstName';
        fresh.required = true;
        fresh.value = old.value;
        fresh.addEventListener('input', () => redrawInputs++);
        label.replaceChild(fresh, old);
      }, 50);
    });
  </script>)";

// Runs whole steps on a real page, where the filler lists the controls itself, fills them, and
// looks again for what the page added or drew anew.
class FillStepOnPage : public testing::OneTab<testing::BrowserTest> {
 protected:
  // There is no answerer, so a field that neither the profile nor a draft answers stays
  // unanswered. The clock belongs to the fixture and so outlives the filler that points to it.
  filler quick(const cdp::Page& p, const formSpec& form = {}, const Applicant& a = applicant()) {
    filler f = newFiller(ctx_, p, nullptr, false, form, a);
    testing::quickSettle(f);
    f.clock = &clock;
    return f;
  }
  // Gives an empty string for any result that is not a string, without failing. Scripts therefore
  // have to turn numbers into text themselves, as String(redrawInputs) does.
  std::string eval(const cdp::Page& p, const std::string& js) {
    base::Result<base::json::Value> v = p.Evaluate(ctx_, js);
    EXPECT_TRUE(v) << v.error().Message();
    return v && v->is_string() ? v->get<std::string>() : "";
  }
  base::FakeClock clock{base::Date(2024, 3, 1, 14, 0, 0, 0, base::Location::UTC())};
};

// One step has to cope with a page that changes under it: a City box appears after the email's
// change event, and the first-name box is replaced 50 ms after it was filled.
TEST_F(FillStepOnPage, FillsFollowUpsAndKeepsRedrawnFields) {
  cdp::Page p = Page(kStepForm);
  filler f = quick(p);
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  // Reading city.value shows that the follow-up question was found and filled within the same
  // step; the box does not exist when the step begins.
  EXPECT_EQ(eval(p, "[fn2.value, ln.value, em.value, dt.value, city.value].join('|')"),
            "Maria|da Silva|maria@example.com|01/03/2024|São Paulo");
  // The counter sits on the new element's input event. A value set by script fires no such event,
  // so the page's own copying of the name does not count, and any typing would.
  EXPECT_EQ(eval(p, "String(redrawInputs)"), "0");  // the redrawn box was not typed into again

  filledFields r = f.result();
  std::map<std::string, FieldResult> byLabel;
  for (const FieldResult& x : r.Fields) {
    // Checked before the map entry is written, as the assignment would hide a second record for
    // the same label.
    EXPECT_FALSE(byLabel.contains(x.Label)) << "twice: " << x.Label;
    byLabel[x.Label] = x;
  }
  ASSERT_TRUE(byLabel.contains("First name"));
  EXPECT_EQ(byLabel["First name"].Value, "Maria");
  EXPECT_EQ(byLabel["First name"].Intent, "first_name");
  // The result now points at the element the page drew again.
  EXPECT_EQ(byLabel["First name"].Ref, eval(p, "fn2.getAttribute('data-zt-id')"));
  EXPECT_EQ(byLabel["City"].Value, "São Paulo");
  EXPECT_EQ(byLabel["Today's date"].Source, "default");
  EXPECT_EQ(byLabel["Shift"].Source, "skipped");  // nothing in the profile answers it
  // Shift is required and still on its empty first option. The optional boxes would not be listed
  // here even if they were empty.
  ASSERT_EQ(r.Unfilled.size(), 1u);
  EXPECT_EQ(r.Unfilled[0].Label, "Shift");
  // Step counts from 0, while f.pages is the number of steps run: after the second step pages is 2
  // and the newest records say 1.
  for (const FieldResult& x : r.Fields) EXPECT_EQ(x.Step, 0) << x.Label;
  EXPECT_EQ(f.byEl[byLabel["First name"].Ref], f.byEl[byLabel["First name"].Ref]);

  // A second step starts its own records and does not fill the first again.
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  EXPECT_EQ(f.pages, 2);
  filledFields again = f.result();
  // The page is unchanged, so the second step records the same fields once more, and result()
  // returns the records of both steps together.
  EXPECT_EQ(again.Fields.size(), r.Fields.size() * 2);
  EXPECT_EQ(again.Fields.back().Step, 1);
}

// A page without controls is a finished step with no fields, not an error. A cancelled run is an
// error, and must leave no half-made records.
TEST_F(FillStepOnPage, EmptyPageAndCancelledRun) {
  cdp::Page p = Page("<p>Thanks!</p>");
  filler f = quick(p);
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  EXPECT_TRUE(f.result().Fields.empty());

  cdp::Page form = Page(kStepForm);
  filler g = quick(form);
  auto [cctx, cancel] = base::WithCancel(ctx_);
  // The cancel arrives from inside the pause hook, after the step has begun but before a field is
  // filled. The filler has to look at the context again once the hook returns, or it would go on
  // writing to the page.
  g.waitPaused = [&](const base::Context&) {
    cancel();  // the user stops the run while it waits
    return true;
  };
  base::Status st = g.fillStep(cctx);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::Is(st.error(), base::Canceled)) << st.error().Message();
  EXPECT_TRUE(g.result().Fields.empty());
  // Lets a caller tell a step that was cut short from one that found nothing to fill, since both
  // have an empty field list.
  EXPECT_TRUE(g.interrupted);
}

// What the page held when it was listed may be out of date after a pause. The filler compares the
// two: a value that changed meanwhile is the user's and is kept, one that did not change is
// treated as before.
TEST_F(FillStepOnPage, UserTypingDuringAPauseWins) {
  cdp::Page p = Page(R"(<form><label>Email <input id=em type=email></label>
    <fieldset><legend>Shift</legend><label><input type=radio name=sh id=day>Day</label>
    <label><input type=radio name=sh id=night>Night</label></fieldset>
    <fieldset><legend>Remote work</legend><label><input type=radio name=rw id=yes checked>Yes</label>
    <label><input type=radio name=rw id=no>No</label></fieldset></form>)");
  filler f = quick(p);
  // The hook reports a pause each time it is called and sets the same values each time, so
  // repeated calls do no harm. Values set by script fire no input or change events, so the filler
  // can learn of them only by reading the page.
  f.waitPaused = [&](const base::Context&) {
    // While the run is paused the user writes their own address and picks
    // a shift.
    (void)p.Evaluate(ctx_, "em.value = 'mine@example.org', night.checked = true, ''");
    return true;
  };
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  // A radio group counts as one field, so the five inputs give three results.
  ASSERT_EQ(f.result().Fields.size(), 3u);
  EXPECT_EQ(f.result().Fields[0].Value, "mine@example.org");
  EXPECT_EQ(f.result().Fields[0].Source, "site");
  EXPECT_EQ(eval(p, "em.value"), "mine@example.org");
  EXPECT_EQ(f.result().Fields[1].Label, "Shift");
  // A group's value is the label of the ticked option, not the id or value of its input.
  EXPECT_EQ(f.result().Fields[1].Value, "Night");
  EXPECT_EQ(f.result().Fields[1].Source, "site");
  // The user picked this during the run, so there is nothing left to confirm, unlike the box
  // below, which was ticked before the run began.
  EXPECT_FALSE(f.result().Fields[1].NeedsReview);
  // A group the user left as it was listed is the filler's to answer; with
  // nothing to answer it, what the site ticked waits for the user.
  EXPECT_EQ(f.result().Fields[2].Label, "Remote work");
  EXPECT_EQ(f.result().Fields[2].Value, "Yes");
  EXPECT_TRUE(f.result().Fields[2].NeedsReview);
  EXPECT_EQ(f.result().Fields[2].Err, "the page already held this value; it is not from your profile");
}

// Every kind a kept form's read shows is set by the fill and read back as
// set: a content-editable box and a box of pressed buttons that no form
// names (filled like any text area and choice), a drawn combo box and a
// number box; a required button box nothing answers is left for the user.
TEST_F(FillStepOnPage, EveryKindTheReviewReadsIsSet) {
  // Each widget reacts the way its role promises: a pressed button releases the others in its
  // group, and the combo box opens its list on a click, shows the chosen text and closes again.
  // One button group is marked as required by an attribute, the other only by the star in its
  // label.
  cdp::Page p = Page(R"(<form>
    <div id=about contenteditable=true aria-label="About you" style="min-height:20px"></div>
    <span id=wm>Work mode</span><div role=group aria-labelledby=wm aria-required=true>
      <button type=button id=remote aria-pressed=false>Remote</button>
      <button type=button id=office aria-pressed=false>Office</button></div>
    <span id=sp>Shift pattern *</span><div role=group aria-labelledby=sp>
      <button type=button aria-pressed=false>Days</button><button type=button aria-pressed=false>Nights</button></div>
    <label>Years of experience <input id=years type=number></label>
    <span id=cl>Country</span>
    <div role=combobox id=country aria-labelledby=cl aria-controls=lb aria-expanded=false tabindex=0
      style="width:200px;height:24px"></div>
    <ul role=listbox id=lb hidden><li role=option aria-selected=false>Brazil</li>
      <li role=option aria-selected=false>Argentina</li></ul>
    </form>
    <script>document.querySelectorAll('[aria-pressed]').forEach(function (b) {
      b.addEventListener('click', function () {
        b.parentElement.querySelectorAll('[aria-pressed]').forEach(function (o) {
          o.setAttribute('aria-pressed', String(o === b));
        });
      });
    });
    var box = document.getElementById('country');
    box.addEventListener('click', function () { lb.hidden = false; box.setAttribute('aria-expanded', 'true'); });
    lb.querySelectorAll('[role=option]').forEach(function (o) {
      o.addEventListener('click', function () {
        lb.querySelectorAll('[role=option]').forEach(function (p) { p.setAttribute('aria-selected', String(p === o)); });
        box.textContent = o.textContent;
        lb.hidden = true;
        box.setAttribute('aria-expanded', 'false');
      });
    });</script>)");
  Applicant a = applicant();
  // A draft is matched by its intent as well, so the intents are taken from describe itself.
  // Written out by hand they would stop matching as soon as describe understood these labels
  // differently.
  const intent country = quick(p).describe({.Kind = "combobox", .Type = "combobox", .Label = "Country"}).first;
  const intent years = quick(p).describe({.Kind = "text", .Type = "number", .Label = "Years of experience"}).first;
  // FieldType holds the general type a field is described with, not the element: the editable box
  // is a textarea, the button group a radio and the drawn combo box a select. Shift pattern gets
  // no draft, to leave one required field open.
  a.Drafts = {{.Label = "About you", .FieldType = "textarea", .Value = "I build payment systems"},
              {.Label = "Work mode", .FieldType = "radio", .Value = "Remote"},
              {.Label = "Years of experience", .FieldType = "text", .Intent = years, .Value = "7"},
              {.Label = "Country", .FieldType = "select", .Intent = country, .Value = "Argentina"}};
  filler f = quick(p, {}, a);
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  // An editable element may end with a line break of its own, so its text is trimmed before it is
  // compared.
  EXPECT_EQ(eval(p, "[about.innerText.trim(), remote.getAttribute('aria-pressed'), "
                    "office.getAttribute('aria-pressed'), years.value, country.textContent].join('|')"),
            "I build payment systems|true|false|7|Argentina");
  std::map<std::string, std::string> filled;
  for (const FieldResult& x : f.result().Fields) filled[x.Label] = x.Value;
  // Comparing the whole map also catches a field too many or too few. The label has lost its star,
  // and the unanswered group is present with an empty value.
  EXPECT_EQ(filled, (std::map<std::string, std::string>{{"About you", "I build payment systems"},
                                                         {"Work mode", "Remote"},
                                                         {"Shift pattern", ""},
                                                         {"Years of experience", "7"},
                                                         {"Country", "Argentina"}}));
  std::vector<std::string> unfilled;
  for (const FieldResult& x : f.result().Unfilled) unfilled.push_back(x.Label);
  EXPECT_EQ(unfilled, (std::vector<std::string>{"Shift pattern"}));
  // The listing every later read uses shows what was set.
  base::Result<std::vector<control>> now = f.discover(ctx_);
  ASSERT_TRUE(now) << now.error().Message();
  std::map<std::string, std::string> shown;
  for (const control& c : *now) shown[c.Label] = base::TrimSpace(c.Value);
  EXPECT_EQ(shown["About you"], "I build payment systems");
  EXPECT_EQ(shown["Work mode"], "Remote");
  EXPECT_EQ(shown["Country"], "Argentina");
}

// fillForm makes the filler, runs one step and returns the fields along with the status, so a
// caller can have the records even when the step failed.
TEST_F(FillStepOnPage, SinglePageForm) {
  cdp::Page p = Page(R"(<form id=apply><label>Email <input id=em type=email required></label>
    <label>Portfolio <input id=pf required></label></form>)");
  // The page is there at once; the second form's listings all fail, so its
  // step waits out the whole settle. Nothing here looks at the typing pace.
  base::Context quick = base::WithValue(ctx_, paceKey, Pace{.KeyMin = base::Millisecond, .KeyMax = 2 * base::Millisecond,
                                                            .FieldMin = base::Millisecond, .FieldMax = 2 * base::Millisecond});
  // The filler is made inside the call, so the test cannot adjust it; the pace travels in the
  // context and the wait in the form's Settle.
  auto [fields, st] = fillForm(quick, p, nullptr, false, {.Root = "#apply", .Settle = base::Second}, applicant());
  ASSERT_TRUE(st) << st.error().Message();
  ASSERT_EQ(fields.Fields.size(), 2u);
  EXPECT_EQ(fields.Fields[0].Value, "maria@example.com");
  // Required, and nothing in the profile answers it.
  ASSERT_EQ(fields.Unfilled.size(), 1u);
  EXPECT_EQ(fields.Unfilled[0].Label, "Portfolio");
  EXPECT_EQ(eval(p, "em.value"), "maria@example.com");

  // A tab off the run's addresses: the listing fails and the step with it.
  auto st2 = std::make_shared<runState>();
  // Refuses every address, so the tab counts as outside the run wherever it is.
  st2->destination = [](const std::optional<base::url::URL>&) { return false; };
  base::Context run = base::WithValue(quick, runKey, runStatePtr(st2));
  // The short Settle bounds the test, as the step keeps trying to list the page until that time is
  // over.
  auto [none, err] = fillForm(run, p, nullptr, false, {.Settle = 300 * base::Millisecond}, applicant());
  // A status is false when it holds an error, so this demands a failure.
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Message(), "apply: recipe not authorized");
  EXPECT_TRUE(none.Fields.empty());
}

// A pay period before a salary that names no interval, and a select the
// site set: each waits for the user with what
// the page holds, and the reason reads in the interface language.
TEST_F(FillStepOnPage, APayPeriodThatCannotFitTheSalaryAndHeldChoices) {
  // A select without a chosen option shows its first one. Hourly and Platform are therefore on the
  // page although nobody picked them, which is why they cannot pass as answers.
  cdp::Page p = Page(R"(<form><select id=per aria-label="Pay period"><option>Hourly</option><option>Monthly</option></select>
    <label>Expected salary <input id=sal></label>
    <label>Team <select id=team><option>Platform</option><option>Data</option></select></label></form>)");
  i18n::Set("pt-BR");
  filler f = quick(p);
  base::Status st = f.fillStep(ctx_);
  // Put back before the first assertion: a failed ASSERT leaves the test at once, and the tests
  // after it would then run in Portuguese.
  i18n::Set("en");
  ASSERT_TRUE(st) << st.error().Message();
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 3u);
  // 12000 could be a month's pay or a year's: the page's Monthly may be
  // right, but nothing says so.
  const std::string why = "o salário \"12000 brl\" não diz a que período de pagamento se refere";
  const FieldResult& period = r.Fields[0];
  EXPECT_EQ(period.Label, "Pay period");
  EXPECT_EQ(period.Value, "Hourly");
  EXPECT_EQ(period.Source, "site");
  EXPECT_TRUE(period.NeedsReview);
  EXPECT_EQ(period.Err, why);
  EXPECT_EQ(period.Intent, "");
  const FieldResult& salary = r.Fields[1];
  EXPECT_EQ(salary.Label, "Expected salary");
  // The amount is typed all the same. The review mark asks the user to settle the period; it does
  // not hold back a value that is known.
  EXPECT_EQ(salary.Value, "12000 brl");
  EXPECT_TRUE(salary.NeedsReview);
  EXPECT_EQ(salary.Err, why);
  // The period keeps what the page showed, as changing it would only swap one unfounded choice for
  // another.
  EXPECT_EQ(eval(p, "per.value + '|' + sal.value"), "Hourly|12000 brl");
  const FieldResult& team = r.Fields[2];
  EXPECT_EQ(team.Value, "Platform");
  EXPECT_EQ(team.Source, "site");
  EXPECT_TRUE(team.NeedsReview);
  EXPECT_EQ(team.Err, "a página já trazia este valor; ele não vem do seu perfil");
  // All three wait for review, yet none counts as unfilled, because each holds a value.
  EXPECT_TRUE(r.Unfilled.empty());
}

// A yearly salary beside a period that offers no year: both wait for the
// user, and the period is not left at a wrong interval silently.
TEST_F(FillStepOnPage, AYearlySalaryBesideAPeriodWithoutAYear) {
  // The order is the reverse of the test before: the salary comes first and the period after it.
  // The salary's result must still carry a reason that depends on which options the period offers.
  cdp::Page p = Page(R"(<form><label>Expected salary <input id=sal></label>
    <select id=per aria-label="Pay period"><option>Hourly</option><option>Monthly</option></select></form>)");
  Applicant a = applicant();
  // Large enough in dollars to be taken as a year's pay, so the interval itself is not in doubt;
  // the select just has no option for it.
  a.Profile.Preferences.SalaryMin = 165000;
  a.Profile.Preferences.SalaryCurrency = "usd";
  filler f = quick(p, {}, a);
  ASSERT_TRUE(f.fillStep(ctx_));
  filledFields r = f.result();
  ASSERT_EQ(r.Fields.size(), 2u);
  const std::string why = "the form offers no yearly pay period for the salary \"165000 usd\"";
  EXPECT_TRUE(r.Fields[0].NeedsReview);
  EXPECT_EQ(r.Fields[0].Err, why);
  EXPECT_EQ(r.Fields[1].Label, "Pay period");
  EXPECT_TRUE(r.Fields[1].NeedsReview);
  EXPECT_EQ(r.Fields[1].Err, why);
}

// The period beside a large salary is chosen only where its currency
// leaves no doubt; a month's pay in pesos or reais is as large as a year's
// in dollars, so there both fields wait for the user with the reason.
TEST_F(FillStepOnPage, APeriodChosenOnlyWhereTheCurrencyLeavesNoDoubt) {
  // Each row is a whole page and a whole step of its own. typed is used twice, as the box's
  // expected content and as the salary quoted in the reason.
  struct Case {
    const char* input;  // the salary box
    int64_t amount;
    const char* currency;
    const char* typed;   // what the salary box holds after the step
    const char* period;  // the period chosen, or "" when left for review
  };
  // The amounts of 35000 and 40000 stay open because of their currencies, and 165000 in dollars
  // does not. The number boxes repeat two of the rows to show that the decision rests on the
  // profile's currency, which such a box cannot show.
  const Case cases[] = {
      {"<input id=sal>", 40000, "mxn", "40000 mxn", ""},
      {"<input id=sal>", 35000, "brl", "35000 brl", ""},
      {"<input id=sal type=number>", 35000, "brl", "35000", ""},
      {"<input id=sal>", 165000, "usd", "165000 usd", "Yearly"},
      {"<input id=sal type=number>", 165000, "usd", "165000", "Yearly"},
  };
  for (const Case& c : cases) {
    // Names the row in each failure below, as the checks themselves are the same for all of them.
    SCOPED_TRACE(std::string(c.typed) + " in " + c.input);
    cdp::Page p = Page(std::string(R"(<form><label>Expected salary )") + c.input +
                       R"(</label><select id=per aria-label="Pay period"><option>Hourly</option>
      <option>Monthly</option><option>Yearly</option></select></form>)");
    Applicant a = applicant();
    a.Profile.Preferences.SalaryMin = c.amount;
    a.Profile.Preferences.SalaryCurrency = c.currency;
    filler f = quick(p, {}, a);
    ASSERT_TRUE(f.fillStep(ctx_));
    filledFields r = f.result();
    ASSERT_EQ(r.Fields.size(), 2u);
    const FieldResult& salary = r.Fields[0];
    const FieldResult& period = r.Fields[1];
    // Holds in every row: whether the period can be chosen has no effect on writing the amount.
    EXPECT_EQ(salary.Value, c.typed);
    // An empty period in the table means that the step must leave the select alone and say why.
    if (*c.period != '\0') {
      EXPECT_EQ(period.Value, c.period);
      EXPECT_FALSE(period.NeedsReview);
      EXPECT_FALSE(salary.NeedsReview);
      EXPECT_EQ(eval(p, "per.value"), c.period);
      continue;
    }
    // The reason quotes the salary as it was typed, so for the number box it reads "35000" without
    // a currency.
    const std::string why = base::Sprintf(
        "the salary \"%s\" does not say which pay period it is for", c.typed);
    EXPECT_TRUE(period.NeedsReview);
    EXPECT_EQ(period.Err, why);
    EXPECT_NE(period.Value, "Yearly");
    EXPECT_TRUE(salary.NeedsReview);
    EXPECT_EQ(salary.Err, why);
    EXPECT_EQ(eval(p, "per.value"), "Hourly");  // the page's own, untouched
  }
}

// Two search boxes that list suggestions as the user types (the country
// list knows only the English name), and a phone box inside an
// international telephone widget showing the United States.
const char* const kSuggestForm = R"(<form id=f>
  <label>City <input id=city autocomplete=off></label><ul id=cityList></ul>
  <label>Country <input id=ctry autocomplete=off></label><ul id=ctryList></ul>
  <label for=ph>Phone</label>
  <div class=iti>
    <div class=iti__selected-country><div class="iti__flag iti__us" id=flag></div></div>
    <input id=ph type=tel>
    <ul class=iti__country-list id=dial hidden>
      <li class=iti__country data-iso2=us><span class=iti__dial-code>+1</span></li>
      <li class=iti__country data-iso2=br><span class=iti__dial-code>+55</span></li>
    </ul>
  </div>
</form>
<script>
  function suggest(input, list, names) {
    input.addEventListener('input', () => {
      const q = input.value.toLowerCase();
      list.innerHTML = '';
      if (q.length < 2) return;
      for (const n of names.filter(n => n.toLowerCase().includes(q))) {
        const li = document.createElement('li');
        li.textContent = n;
        li.addEventListener('mousedown', e => e.preventDefault());
        li.addEventListener('click', () => { input.value = n; input.dataset.picked = n; list.innerHTML = ''; });
        list.appendChild(li);
      }
    });
  }
  suggest(city, cityList, ['São Paulo, SP, Brasil', 'São Paulo de Olivença, AM, Brasil', 'Campinas, SP, Brasil']);
  suggest(ctry, ctryList, ['Brazil', 'Portugal']);
  document.querySelector('.iti__selected-country').onclick = () => { dial.hidden = !dial.hidden; };
  document.querySelectorAll('.iti__country').forEach(li => li.onclick = () => {
    dial.hidden = true;
    flag.className = 'iti__flag iti__' + li.dataset.iso2;
  });
</script>)";

// Three boxes where typing alone is not enough. City and Country count as answered only once a
// listed entry is clicked, and the phone's dial code is chosen in the widget before the rest of
// the number is typed.
TEST_F(FillStepOnPage, SuggestionListsAndPhonePickers) {
  cdp::Page p = Page(kSuggestForm);
  Applicant a = applicant();
  // Begins with +55 while the widget shows the United States, whose code is +1, so the country has
  // to be switched.
  a.Profile.Basics.Phone = "+55 11 91234-5678";
  formSpec form{.Root = "#f",
                .Autocomplete = {{.Input = "#city", .Options = "#cityList li"},
                                 {.Input = "#ctry", .Options = "#ctryList li"}}};
  filler f = quick(p, form, a);
  // The country list shows nothing for the first spelling: that wait is
  // waited out; the lists draw at once on input.
  f.suggestionWait = base::Second;
  // The list offers Brazil, which does not contain the text "Brasil", so the first spelling brings
  // up nothing and another has to be tried.
  Draft country{.Label = "Country", .FieldType = "text", .Value = "Brasil"};
  f.draftFor = [&](std::string_view label, std::string_view, std::string_view) -> const Draft* {
    return label == "Country" ? &country : nullptr;
  };
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  // data-picked is written only by the click on an entry, so it proves a real choice where the
  // box's text alone could be what was typed. The phone box holds the number without +55, because
  // the flag now stands for it.
  EXPECT_EQ(eval(p, "[city.dataset.picked, ctry.dataset.picked, ph.value, flag.className].join('|')"),
            "São Paulo, SP, Brasil|Brazil|11 91234-5678|iti__flag iti__br");
  std::map<std::string, FieldResult> byLabel;
  for (const FieldResult& r : f.result().Fields) byLabel[r.Label] = r;
  // The list also offers São Paulo de Olivença, which begins with the same words, so the entry
  // must fit the whole city name and not just its beginning.
  EXPECT_EQ(byLabel["City"].Value, "São Paulo, SP, Brasil") << byLabel["City"].Err;
  EXPECT_FALSE(byLabel["City"].NeedsReview);
  // The list showed nothing for "Brasil" and Brazil for another spelling.
  EXPECT_EQ(byLabel["Country"].Value, "Brazil") << byLabel["Country"].Err;
  EXPECT_EQ(byLabel["Country"].Source, "draft");
  // The result keeps the full number with its dial code, although the box shows only a part of it.
  EXPECT_EQ(byLabel["Phone"].Value, "+55 11 91234-5678") << byLabel["Phone"].Err;
  EXPECT_EQ(byLabel["Phone"].Intent, "phone");
}

// A board hook that hides one box, takes another as its own widget, and
// leaves the rest to the general fillers.
TEST_F(FillStepOnPage, ABoardsWidgetsHook) {
  // Uses both ends of the hook: controls edits the listing before the step works on it, and fill
  // may then take over a single field.
  struct board : widgets {
    std::vector<control> controls(filler&, std::vector<control> cs) override {
      std::erase_if(cs, [](const control& c) { return c.Label == "Internal code"; });
      for (control& c : cs) {
        // The changed kind is the mark by which fill recognises its own control later.
        if (c.Label == "Email") c.Kind = "board-mail";
      }
      return cs;
    }
    std::optional<FieldResult> fill(const base::Context&, filler&, std::string_view, const control& c,
                                    const FieldResult& described) override {
      // An empty optional passes the field on, so First name is still filled from the profile.
      if (c.Kind != "board-mail") return std::nullopt;
      seen.push_back(c.Label);
      // Starts from the described result, which already has the label and the other particulars of
      // the field; only the value and the source are set here.
      FieldResult r = described;
      r.Value = "by the board";
      r.Source = "board";
      return r;
    }
    std::vector<std::string> seen;
  };
  // The test keeps its own share of the hook, to read afterwards which fields it took.
  auto hook = std::make_shared<board>();
  cdp::Page p = Page(R"(<form id=f><label>Internal code <input id=ic></label>
    <label>Email <input id=em type=email></label><label>First name <input id=fn></label></form>)");
  filler f = quick(p, {.Root = "#f", .Widgets = hook});
  {
    base::Status st = f.fillStep(ctx_);
    ASSERT_TRUE(st) << st.error().Message();
  }
  std::vector<std::string> got;
  for (const FieldResult& r : f.result().Fields) got.push_back(r.Label + "=" + r.Value + "/" + r.Source);
  // The removed control leaves no record at all, not even a skipped one, and the others stay in
  // page order.
  EXPECT_EQ(got, (std::vector<std::string>{"Email=by the board/board", "First name=Maria/profile"}));
  EXPECT_EQ(hook->seen, (std::vector<std::string>{"Email"}));
  // The email box is empty because the hook wrote nothing, and the step accepts the hook's result
  // without typing the profile's address over it.
  EXPECT_EQ(eval(p, "[ic.value, em.value, fn.value].join('|')"), "||Maria");
}

// A résumé upload and an email box, on a run that shows a pointer and
// reports field progress.
TEST_F(FillStepOnPage, ProgressPointerAndAfterFiles) {
  // Follows one run's reports in order. Progress counts, stage messages and the form's own
  // callback all write to the same log, so the test fixes their order among each other and not
  // just their presence.
  cdp::Page p = Page(R"(<form id=f><label>Resume <input id=cv type=file></label>
    <label>Email <input id=em type=email></label></form>)");
  auto dir = base::TempDir::Make("fill-hooks");
  ASSERT_TRUE(dir) << dir.error().Message();
  const std::string cv = dir->Join("maria-cv.pdf");
  ASSERT_TRUE(base::WriteFileAtomic(cv, "%PDF-1.4 cv"));
  Applicant a = applicant();
  a.ResumePath = cv;

  std::vector<std::string> log;
  std::vector<PointerEvent> events;
  // The arguments are the page, the fields done and the fields in all, so "progress 0 1/2" means
  // one of two fields done on the first page.
  base::Context run = WithFieldProgress(ctx_, [&](int64_t page, int64_t done, int64_t total) {
    log.push_back(base::Sprintf("progress %d %d/%d", page, done, total));
  });
  run = WithPointer(run, std::make_shared<pointer>([&](const PointerEvent& e) { events.push_back(e); }));
  run = WithWatched(run, [] { return false; });  // nobody watches: no pointer pauses
  run = WithProgress(run, [&](const std::string& stage, const std::string& detail) {
    log.push_back(stage + " " + detail);
  });
  run = base::WithValue(run, paceKey, Pace{.KeyMin = base::Millisecond, .KeyMax = 2 * base::Millisecond,
                                           .FieldMin = base::Millisecond, .FieldMax = 2 * base::Millisecond});
  // Reads the file names from the input at the moment it is called, which shows that the upload
  // had reached the page by then.
  formSpec form{.Root = "#f", .AfterFiles = [&](const base::Context&, const cdp::Page& page) {
                  auto names = page.Evaluate(ctx_, "Array.from(cv.files).map(f => f.name).join()");
                  log.push_back("after files " + (names && names->is_string() ? names->get<std::string>() : ""));
                }};
  // Made with run rather than by quick, because quick uses the fixture's plain context and these
  // hooks are taken from the context.
  filler f = newFiller(run, p, nullptr, false, form, a);
  f.settleFor = base::Second;
  {
    base::Status st = f.fillStep(run);
    ASSERT_TRUE(st) << st.error().Message();
  }
  // The callback comes after the upload has been counted and before the email is, so a page that
  // reacts to the file can be dealt with before further fields are filled. Typing the email sends
  // no stage message.
  EXPECT_EQ(log, (std::vector<std::string>{"progress 0 0/2", "uploading Resume", "progress 0 1/2",
                                           "after files maria-cv.pdf", "progress 0 2/2"}));
  EXPECT_EQ(eval(p, "em.value"), "maria@example.com");
  ASSERT_FALSE(events.empty());
  // A set, because the number of pointer events per field is not fixed; only the kinds and labels
  // that occurred matter.
  std::set<std::string> labels;
  for (const PointerEvent& e : events) labels.insert(e.Kind + " " + e.Label);
  EXPECT_TRUE(labels.contains("click Resume")) << events.size();
  EXPECT_TRUE(labels.contains("type Email")) << events.size();
  // The label is cleared once the field is done.
  pointer* shown = pointerOf(run);
  // The pointer was handed over to the context when the run was set up, so it is fetched back from
  // there.
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->label(), "");
}

}  // namespace
}  // namespace kestrova::apply
