// Batch answering: the retry rules over a scripted backend, failure kinds
// through wrapping, spotting a run that met a busy AI, which controls
// become questions, and what the prefetch keeps for the filler.
#include "apply/step/batch.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "adapterfault/known_errors.h"
#include "api/errors.h"
#include "api/ops_form.h"
#include "api/ops_testing.h"
#include "apply/page/run_context.h"
#include "apply/step/choice_testing.h"
#include "base/format.h"
#include "base/json.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

// Carries the status as data and a message that doesn't name it, so a test using it passes only if
// the code reads the status.
base::Error status(int code) { return api::NewHTTPError({.Status = code, .Message = "x"}); }

// Gives "a0", "a1" and so on, all answered and none for review. The number in the text is the
// position, so a test can tell which entry it got back.
std::vector<BatchAnswer> batchAnswers(size_t n) {
  std::vector<BatchAnswer> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {"a" + std::to_string(i), false, true};
  return out;
}

// Gives the scripted results in turn and counts the calls.
struct Script {
  std::vector<base::Result<std::vector<BatchAnswer>>> replies;
  // Counts calls past the end of `replies` too, so an unwanted retry shows in the count even when
  // no reply was scripted for it.
  int calls = 0;
  // The returned function holds a pointer to this Script, which must stay in place until the last
  // call has been made.
  batchCall call() {
    return [this](const base::Context&) -> base::Result<std::vector<BatchAnswer>> {
      // The index is taken before the counter moves: the first call reads `replies[0]` and leaves
      // `calls` at 1.
      size_t i = static_cast<size_t>(calls++);
      if (i < replies.size()) return replies[i];
      return std::unexpected(base::Error::New("no more replies"));
    };
  }
};

TEST(Batch, FailureKinds) {
  EXPECT_EQ(failureOf(status(429)), answerFailure::busy);
  EXPECT_EQ(failureOf(status(503)), answerFailure::busy);
  EXPECT_EQ(failureOf(status(502)), answerFailure::gateway);
  EXPECT_EQ(failureOf(status(500)), answerFailure::other);
  // The text names 503 but the error has no HTTP status, so it counts as any other failure:
  // message text must not trigger a retry.
  EXPECT_EQ(failureOf(base::Error::New("backend error (503): busy")), answerFailure::other);
  // Found anywhere in the chain.
  EXPECT_EQ(failureOf(base::Wrapf(base::Wrap(status(503), "answer all"), "step %d", 2)), answerFailure::busy);
}

TEST(Batch, RetryRules) {
  // Takes the place of the 15 second default, which each of the three cases that start with a busy
  // answer would otherwise sit through.
  const base::Duration shortWait = 10 * base::Millisecond;
  struct Case {
    const char* name;
    std::vector<base::Result<std::vector<BatchAnswer>>> replies;
    // A case that expects one call but scripts two replies shows that the second was left unused:
    // after the 400 a good answer is waiting and must not be fetched.
    int calls;
    bool stored;
    // True for two busy answers in a row only. A 503 followed by a 500 stores nothing, yet the run
    // may go on asking at later steps.
    bool giveUp;
  };
  const Case cases[] = {
      {"answered at once", {batchAnswers(2)}, 1, true, false},
      {"gateway once, then answered", {std::unexpected(status(502)), batchAnswers(2)}, 2, true, false},
      {"gateway twice", {std::unexpected(status(502)), std::unexpected(status(502))}, 2, false, false},
      {"busy, then answered after the wait", {std::unexpected(status(429)), batchAnswers(2)}, 2, true, false},
      {"busy twice: stop asking", {std::unexpected(status(503)), std::unexpected(status(429))}, 2, false, true},
      {"busy, then another failure", {std::unexpected(status(503)), std::unexpected(status(500))}, 2, false, false},
      {"other failure: no retry", {std::unexpected(status(400)), batchAnswers(2)}, 1, false, false},
      {"too few answers", {batchAnswers(1)}, 1, false, false},
      {"too many answers", {batchAnswers(3)}, 1, false, false},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so the call counter starts at 0 every time.
    Script s{c.replies};
    // Two questions are asked in every case, which is why one answer or three count as a wrong
    // number and are dropped whole.
    batchOutcome got = askBatch(base::Background(), 2, s.call(), shortWait);
    EXPECT_EQ(s.calls, c.calls) << c.name;
    EXPECT_EQ(got.answers.has_value(), c.stored) << c.name;
    EXPECT_EQ(got.giveUp, c.giveUp) << c.name;
    if (got.answers) {
      // The second entry is checked to show that the list comes back in the order the backend gave
      // it.
      EXPECT_EQ((*got.answers)[1].Answer, "a1") << c.name;
    }
  }
}

// The second scripted reply is a good one. If the wait ran to its end instead of being cut short,
// `calls` would be 2 and the answers would be stored.
TEST(Batch, CancelledDuringTheBusyWait) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  Script s{{std::unexpected(status(503)), batchAnswers(2)}};
  // The thread gets its own copy of the cancel function and is joined when the test leaves its
  // scope, before the script and the context it was declared after are destroyed.
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  // The full wait: only the cancellation can end it in time.
  batchOutcome got = askBatch(ctx, 2, s.call());
  EXPECT_EQ(s.calls, 1);
  EXPECT_FALSE(got.answers.has_value());
  // One busy answer was seen, not two, so a cancelled wait doesn't mark the AI as busy for the
  // run.
  EXPECT_FALSE(got.giveUp);
}

// The first call is still made, because the script doesn't look at its context. A 502 would
// normally be asked again at once, so a count of 1 shows that the ended context is what stops the
// retry.
TEST(Batch, FailureAfterTheRunEndedIsNotRetried) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  Script s{{std::unexpected(status(502)), batchAnswers(2)}};
  batchOutcome got = askBatch(ctx, 2, s.call());
  EXPECT_EQ(s.calls, 1);
  EXPECT_FALSE(got.answers.has_value());
}

TEST(Batch, AnswersBusy) {
  Result r;
  r.Fields.resize(2);
  EXPECT_FALSE(AnswersBusy(r));
  // Shares the "answerer: " prefix with the busy message, so the prefix alone must not be enough.
  r.Fields[1].Err = "answerer: backend error (500): x";
  EXPECT_FALSE(AnswersBusy(r));
  // The other field still holds its 500 error: one busy field is enough, wherever it stands in the
  // list.
  r.Fields[0].Err = "answerer: " + adapterfault::ErrAIBusy.Message();
  EXPECT_TRUE(AnswersBusy(r));
}

TEST(Batch, QuestionsText) {
  // The interface language outlives this test, so the earlier one is remembered here and put back
  // at the end for the tests that follow.
  std::string before = i18n::Current();
  i18n::Set("en");
  EXPECT_EQ(questionsText(3), "3 questions");
  i18n::Set("pt-BR");
  EXPECT_EQ(questionsText(3), "3 perguntas");
  i18n::Set(before);
}

// Answers a batch with "batch: <label>" unless told otherwise, and a
// single question with "alone"; records both.
class scriptedBatch : public BatchAnswerer {
 public:
  base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
    // A label recorded here means that a question was asked on its own, past the batch; most tests
    // expect this list to stay empty.
    singles.push_back(q.Label);
    // The spaces are deliberate: the tests expect "alone", so the filler has to trim what it gets.
    // The batch answers below are padded for the same reason.
    return apply::Answer{.Text = " alone "};
  }
  base::Result<std::vector<BatchAnswer>> AnswerAll(const base::Context&, const std::vector<Question>& qs) override {
    // Recorded before `reply` is consulted, so a batch that then fails is counted as well. The
    // busy test relies on this to see two attempts.
    batches.push_back(qs);
    if (reply) return reply(qs);
    std::vector<BatchAnswer> out;
    for (const Question& q : qs) out.push_back({.Answer = " batch: " + q.Label + " ", .Answered = true});
    return out;
  }
  // Empty by default, which selects the built-in answers; a test sets it to fail or to give
  // answers of its own.
  std::function<base::Result<std::vector<BatchAnswer>>(const std::vector<Question>&)> reply;
  std::vector<std::string> singles;
  std::vector<std::vector<Question>> batches;
};

// "Yes" becomes the id "o-Yes", so an id and a label are never the same text. `Click` stays empty.
std::vector<option> optionsOf(std::initializer_list<const char*> labels) {
  std::vector<option> out;
  for (const char* l : labels) out.push_back({.ID = std::string("o-") + l, .Label = l});
  return out;
}

// The labels are numbered, "Choice 0", "Choice 1" and on, so that all differ and only the length
// of the list matters.
std::vector<option> manyOptions(size_t n) {
  std::vector<option> out;
  for (size_t i = 0; i < n; ++i) out.push_back({.ID = "o" + std::to_string(i), .Label = "Choice " + std::to_string(i)});
  return out;
}

// Runs a filler on handwritten controls, with no browser. The applicant has an email address,
// `drafts` supplies values by label, and `ai` records what reaches the answerer. A test changes
// these and then calls `make` again where the filler takes its setting at creation.
class BatchFiller : public ::testing::Test {
 protected:
  void SetUp() override { make(false); }
  // Replaces the filler, so kept answers, handled controls and a swapped answerer are gone
  // afterwards. `ctx` and `reviewed` are read here and must be set before the call, while `drafts`
  // is looked up at each use and may change later. Without `ans` the recording `ai` is used.
  void make(bool keepFilled, Answerer* ans = nullptr, bool submit = false) {
    Applicant a;
    a.Profile.Basics.Email = "maria@example.com";
    a.Reviewed = reviewed;
    f = newFiller(ctx, {}, ans ? ans : &ai, submit, {.KeepFilled = keepFilled}, a);
    // Held at 1 March 2024, 14:00 UTC, so that dates counted from today don't depend on the day
    // the tests run. It has to be set again for every new filler.
    f.clock = &clock;
    // Looks at the label alone and matches it exactly. The pointer goes into the map, whose
    // entries stay where they are when others are added.
    f.draftFor = [this](std::string_view label, std::string_view, std::string_view) -> const Draft* {
      auto it = drafts.find(std::string(label));
      return it == drafts.end() ? nullptr : &it->second;
    };
  }
  // What the filler's own question for the control would give.
  std::string askFor(const control& c) {
    // The described field is local and dropped on return, so a test that wants the error or the
    // review mark calls `f.ask` itself.
    auto [in, field] = f.describe(c);
    std::vector<std::string> labels;
    for (const option& o : c.Options) labels.push_back(o.Label);
    return f.ask(ctx, in, field, labels, c);
  }
  void prefetchAll(const std::vector<control>& cs, base::Duration wait = busyWait) {
    std::vector<const control*> ptrs;
    // Must loop by reference: the pointers have to lead to the caller's controls, and a copy made
    // for each turn would be gone before `prefetch` reads it.
    for (const control& c : cs) ptrs.push_back(&c);
    prefetch(f, ctx, ptrs, wait);
  }

  base::Context ctx = base::Background();
  base::FakeClock clock{base::Date(2024, 3, 1, 14, 0, 0, 0, base::Location::UTC())};
  scriptedBatch ai;
  std::map<std::string, Draft> drafts;
  // Read by `make` alone; setting it afterwards has no effect on the current filler.
  std::vector<FieldResult> reviewed;
  // Declared last and so destroyed first, because it points to the clock, the answerer and,
  // through its draft lookup, the drafts above.
  filler f;
};

// Each case gives a control and the exact question expected, or none. The drafts are chosen in
// pairs: "Design" is an option of "Preferred team" and settles it, while "Finance" is no option of
// "Second team", which therefore stays open.
TEST_F(BatchFiller, ControlsToQuestions) {
  drafts["Favourite colour"] = {.Value = "Blue"};
  drafts["Preferred team"] = {.Value = "Design"};
  drafts["Second team"] = {.Value = "Finance"};
  drafts["Start date"] = {.Value = "2 weeks"};
  struct Case {
    const char* name;
    control c;
    std::optional<Question> want;
  };
  const Case cases[] = {
      {"an open text box",
       {.ID = "1", .Kind = "text", .Type = "text", .Label = "Why do you want to work here?", .Required = true,
        .MaxLength = 500},
       Question{.Label = "Why do you want to work here?", .FieldType = "text", .Required = true, .MaxLength = 500}},
      {"a text area",
       {.ID = "2", .Kind = "textarea", .Label = "Tell us about a project"},
       Question{.Label = "Tell us about a project", .FieldType = "textarea"}},
      {"a text box the profile fills", {.ID = "3", .Kind = "text", .Type = "email", .Label = "Email"}, std::nullopt},
      {"a text box the user's draft fills", {.ID = "4", .Kind = "text", .Label = "Favourite colour"}, std::nullopt},
      {"a file", {.ID = "5", .Kind = "file", .Label = "Your portfolio"}, std::nullopt},
      {"a combo box is no plain question",
       {.ID = "6", .Kind = "combobox", .Label = "Which office?"},
       std::nullopt},
      {"an ignored field", {.ID = "7", .Kind = "text", .Label = "Who referred you? Their name"}, std::nullopt},
      {"an intent the AI may not answer",
       {.ID = "8", .Kind = "select", .Label = "Gender", .Options = optionsOf({"Female", "Male"})},
       std::nullopt},
      {"the month of a period", {.ID = "9", .Kind = "text", .Label = "Start month"}, std::nullopt},
      {"a select whose value picks an option",
       {.ID = "10", .Kind = "select", .Label = "Preferred team", .Options = optionsOf({"Engineering", "Design"})},
       std::nullopt},
      {"a select whose value picks none",
       {.ID = "11", .Kind = "select", .Label = "Second team", .Options = optionsOf({"Engineering", "Design"})},
       Question{.Label = "Second team", .FieldType = "select", .Options = {"Engineering", "Design"}}},
      {"radios without a value",
       {.ID = "12", .Kind = "radio", .Label = "Do you enjoy puzzles?", .Required = true,
        .Options = optionsOf({"Yes", "No"})},
       Question{.Label = "Do you enjoy puzzles?", .FieldType = "radio", .Options = {"Yes", "No"}, .Required = true}},
      {"a signing date",
       {.ID = "13", .Kind = "text", .Type = "text", .Label = "Today's date", .Placeholder = "DD/MM/YYYY"},
       std::nullopt},
      {"a start date the draft places",
       {.ID = "14", .Kind = "text", .Type = "date", .Label = "Start date"},
       std::nullopt},
      {"a start date nothing places",
       {.ID = "15", .Kind = "text", .Type = "date", .Label = "When can you start?"},
       Question{.Label = "When can you start?", .FieldType = "text"}},
      {"another date", {.ID = "16", .Kind = "text", .Type = "text", .Label = "Birth date", .Placeholder = "DD/MM/YYYY"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Works from the control and the applicant's data alone; the combo box case gives none here
    // because its options are known only after opening it.
    std::optional<Question> got = question(f, c.c);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.name;
      // The question is the one the filler itself puts: a kept answer for
      // it is taken.
      f.pre[c.c.ID] = {.Answer = "kept", .Answered = true, .Question = *got};
      auto [in, field] = f.describe(c.c);
      // Passes the options of the question itself. If `question` and `ask` built their questions
      // differently, the kept answer would be refused and the scripted "alone" would come back.
      EXPECT_EQ(f.ask(ctx, in, field, got->Options, c.c), "kept") << c.name;
    }
  }
  // Every open case took its kept answer, so the answerer was never reached.
  EXPECT_TRUE(ai.singles.empty());
}

// The limit is inclusive: exactly kMaxOptions options still go as a select with its labels, and
// one more turns the question into plain text with no labels at all.
TEST_F(BatchFiller, LongChoiceListsGoAsFreeText) {
  control c{.ID = "q", .Kind = "select", .Label = "Pick a choice", .Options = manyOptions(kMaxOptions)};
  std::optional<Question> got = question(f, c);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FieldType, "select");
  EXPECT_EQ(got->Options.size(), kMaxOptions);
  c.Options = manyOptions(kMaxOptions + 1);
  got = question(f, c);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FieldType, "text");
  EXPECT_TRUE(got->Options.empty());
}

TEST_F(BatchFiller, APrefilledValueThatStaysIsNoQuestion) {
  control nick{.ID = "n", .Kind = "text", .Label = "Nickname", .Value = "Mia"};
  EXPECT_TRUE(question(f, nick).has_value());
  // From here on the filler keeps what the page already holds, so "Mia" stays and there is nothing
  // to ask.
  make(true);
  EXPECT_FALSE(question(f, nick).has_value());
  // An empty box has nothing to keep, so the question is open again even in this mode.
  nick.Value = "";
  EXPECT_TRUE(question(f, nick).has_value());
  // Without an answerer even an open control is no question.
  f.ans = nullptr;
  EXPECT_FALSE(question(f, nick).has_value());
}

// Four controls of which the profile fills "b", so a prefetch of the whole step asks three
// questions, for "a", "c" and "d", in that order.
const std::vector<control> kStep = {
    {.ID = "a", .Kind = "text", .Label = "Why do you want to work here?"},
    {.ID = "b", .Kind = "text", .Type = "email", .Label = "Email"},
    {.ID = "c", .Kind = "radio", .Label = "Do you enjoy puzzles?", .Options = optionsOf({"Yes", "No"})},
    {.ID = "d", .Kind = "textarea", .Label = "Tell us about a project"},
};

TEST_F(BatchFiller, OneCallForTheStepAndEachAnswerUsedOnce) {
  std::vector<std::string> heard;
  // `heard` is captured by reference and collects one "stage: detail" entry for each report.
  ctx = WithProgress(ctx, [&](const std::string& stage, const std::string& detail) {
    heard.push_back(stage + ": " + detail);
  });
  make(false);  // the filler reports to the progress of the run it is made for
  std::string before = i18n::Current();
  i18n::Set("en");
  // Runs in English because the expected detail, "3 questions", is worded in the interface
  // language.
  prefetchAll(kStep);
  i18n::Set(before);
  // One report for the whole batch, not one for each question.
  EXPECT_EQ(heard, (std::vector<std::string>{"answering: 3 questions"}));
  ASSERT_EQ(ai.batches.size(), 1u);
  std::vector<std::string> labels;
  for (const Question& q : ai.batches[0]) labels.push_back(q.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Why do you want to work here?", "Do you enjoy puzzles?",
                                              "Tell us about a project"}));
  // Answers are found by control id, so each control gets its own, although the email control
  // between them took no part in the batch.
  EXPECT_EQ(askFor(kStep[0]), "batch: Why do you want to work here?");
  EXPECT_EQ(askFor(kStep[2]), "batch: Do you enjoy puzzles?");
  EXPECT_EQ(askFor(kStep[3]), "batch: Tell us about a project");
  EXPECT_TRUE(ai.singles.empty());
  // Taken on first look: the same control asks alone the second time.
  EXPECT_EQ(askFor(kStep[0]), "alone");
  EXPECT_EQ(ai.singles.size(), 1u);
  ASSERT_FALSE(heard.empty());
  // A question asked alone reports its label as the detail, where the batch reported a count.
  EXPECT_EQ(heard.back(), "answering: Why do you want to work here?");
}

TEST_F(BatchFiller, SingleQuestionsAndHandledControlsAreNotBatched) {
  // The profile fills the second control, which leaves one question. That is too few for a batch,
  // so it is left for the filler to ask.
  prefetchAll({kStep[0], kStep[1]});
  EXPECT_TRUE(ai.batches.empty());
  EXPECT_TRUE(f.pre.empty());
  // With "a" marked as handled, "c" and "d" remain. Two questions are just enough for a call.
  f.done.insert("a");
  prefetchAll(kStep);
  ASSERT_EQ(ai.batches.size(), 1u);
  EXPECT_EQ(ai.batches[0].size(), 2u);
  EXPECT_FALSE(f.pre.contains("a"));
}

TEST_F(BatchFiller, AnswersThatCannotBeUsed) {
  // Three answers for three questions, one of them unanswered and one
  // needing review.
  ai.reply = [](const std::vector<Question>&) -> base::Result<std::vector<BatchAnswer>> {
    // Each entry reads answer, needs review, answered, for "a", "c" and "d". The "Yes" matches an
    // option of "c" but isn't marked as answered, so its text must not be used and the control
    // asks alone.
    return std::vector<BatchAnswer>{{"Because", false, true}, {"Yes", false, false}, {"A compiler", true, true}};
  };
  prefetchAll(kStep);
  EXPECT_EQ(askFor(kStep[0]), "Because");
  EXPECT_EQ(askFor(kStep[2]), "alone");
  EXPECT_EQ(ai.singles, (std::vector<std::string>{"Do you enjoy puzzles?"}));
  // Calls `ask` directly because the review mark of the batch answer arrives in `field`, which
  // `askFor` would throw away.
  auto [in, field] = f.describe(kStep[3]);
  EXPECT_EQ(f.ask(ctx, in, field, {}, kStep[3]), "A compiler");
  EXPECT_TRUE(field.NeedsReview);

  // The options changed after the page reacted: the answer was for another question.
  prefetchAll(kStep);
  control changed = kStep[2];
  changed.Options = optionsOf({"Yes", "No", "Sometimes"});
  EXPECT_EQ(askFor(changed), "alone");

  // Too few answers: nothing is kept.
  f.pre.clear();
  // Two answers for three questions. They can't be matched to questions with certainty, so the two
  // that did arrive are dropped as well.
  ai.reply = [](const std::vector<Question>&) -> base::Result<std::vector<BatchAnswer>> {
    return std::vector<BatchAnswer>{{"x", false, true}, {"y", false, true}};
  };
  prefetchAll(kStep);
  EXPECT_TRUE(f.pre.empty());
}

TEST_F(BatchFiller, ABusyAIIsAskedNothingMoreThisRun) {
  ai.reply = [](const std::vector<Question>&) -> base::Result<std::vector<BatchAnswer>> {
    // The status sits under a wrapping message, as it does when a caller adds context, and must
    // still be recognised as busy.
    return std::unexpected(base::Wrap(status(503), "answer questions"));
  };
  prefetchAll(kStep, base::Millisecond);
  // The first attempt and the one after the wait, both refused with 503.
  EXPECT_EQ(ai.batches.size(), 2u);
  // The filler's own answerer is replaced, and that is how the rest of the run learns to stop
  // asking.
  EXPECT_EQ(f.ans, busyAnswerer());
  EXPECT_TRUE(f.pre.empty());
  // The replacement stands in the way now: the count stays at 2 for a second prefetch of the same
  // step.
  prefetchAll(kStep, base::Millisecond);
  EXPECT_EQ(ai.batches.size(), 2u);

  // A question asked alone fails in the same way, with an empty answer and the busy message in its
  // field, without reaching `ai`.
  auto [in, field] = f.describe(kStep[0]);
  EXPECT_EQ(f.ask(ctx, in, field, {}, kStep[0]), "");
  EXPECT_EQ(field.Err, "answerer: " + adapterfault::ErrAIBusy.Message());
  EXPECT_TRUE(field.NeedsReview);
  EXPECT_TRUE(ai.singles.empty());
  // Closes the circle: the text that `ask` leaves in the field is the text by which a finished run
  // is recognised as busy.
  EXPECT_TRUE(AnswersBusy(Result{.Fields = {field}}));
}

TEST_F(BatchFiller, NoBatchWhereItDoesNotBelong) {
  // A submit that gives back reviewed answers.
  reviewed = {{.Label = "Why do you want to work here?", .FieldType = "text", .Value = "Because", .Source = "llm"}};
  // Made anew because the reviewed answers and the submit flag are taken in when the filler is
  // created.
  make(false, nullptr, true);
  prefetchAll(kStep);
  EXPECT_TRUE(ai.batches.empty());

  // An answerer without batches.
  struct plain : Answerer {
    // Derives from the plain answerer interface, so it has no `AnswerAll` that a batch could use.
    base::Result<apply::Answer> Answer(const base::Context&, const Question&) override { return apply::Answer{}; }
  } one;
  // Cleared so that the kind of answerer is the one thing left that can hold back the batch.
  reviewed.clear();
  make(false, &one);
  prefetchAll(kStep);
  // This answerer records nothing, so the empty store is what shows that no batch took place.
  EXPECT_TRUE(f.pre.empty());

  // A run that has ended.
  make(false);
  auto [cancelled, cancel] = base::WithCancel(base::Background());
  cancel();
  // The filler was made with a live context; only the one handed to `prefetch` has ended.
  ctx = cancelled;
  prefetchAll(kStep);
  EXPECT_TRUE(ai.batches.empty());
}

// A step with an address the profile fills, four open questions (a text
// box, a select, a combo box that lists its offices when opened, a text
// area) and a combo box that shows nothing.
const char* const kStepPage = R"HTML(
<form id=f>
  <label for=email>Email</label><input id=email type=email>
  <label for=why>Why do you want to join us?</label><input id=why type=text required>
  <label for=team>Preferred team</label>
  <select id=team><option value=""></option><option>Platform</option><option>Data</option></select>
  <label for=office>Which office would you pick?</label>
  <div class=rs id=rsOffice><div class=rs-control><div class=rs-value></div>
    <input id=office role=combobox aria-expanded=false aria-controls=officeList autocomplete=off></div>
    <div id=officeList role=listbox hidden></div></div>
  <label for=fun>What do you do for fun?</label><textarea id=fun></textarea>
  <label for=shift>Shift</label>
  <div class=rs id=rsShift><div class=rs-control><div class=rs-value></div>
    <input id=shift role=combobox aria-expanded=false aria-controls=shiftList autocomplete=off></div>
    <div id=shiftList role=listbox hidden></div></div>
</form>
<script>
// A list drawn on click, picked by click, closed by Escape or leaving.
function combo(root, options) {
  const input = root.querySelector('input'), list = root.querySelector('[role=listbox]');
  const show = open => {
    list.innerHTML = open ? options.map(t => '<div role=option>' + t + '</div>').join('') : '';
    list.hidden = !open || !options.length;
    input.setAttribute('aria-expanded', String(!list.hidden));
  };
  list.addEventListener('mousedown', e => e.preventDefault());
  list.addEventListener('click', e => {
    root.dataset.picked = root.querySelector('.rs-value').textContent = e.target.textContent;
    show(false);
  });
  input.addEventListener('click', () => show(true));
  input.addEventListener('keydown', e => { if (e.key === 'Escape') show(false); });
  input.addEventListener('blur', () => show(false));
}
combo(rsOffice, ['Lisbon', 'Porto']);
combo(rsShift, []);
</script>)HTML";

// The fake backend's many-questions task: answers each field by its
// question from `answers` ("answered" false for those in `unanswered`),
// after failing with the statuses in `failFirst`, one per request.
struct fakeTasks {
  // Held for the whole of `serve`, so requests are recorded and answered one at a time. The tests
  // fill in the members before the first request and read them after the last.
  std::mutex mu;
  // Keyed by question text, not by field id, because the ids are just positions within one
  // request.
  std::map<std::string, std::string> answers;
  std::set<std::string> unanswered;
  std::vector<int> failFirst;
  std::vector<std::vector<tasks::AnswerField>> asked;

  testserver::Reply serve(const testserver::Request& r) {
    std::lock_guard lock(mu);
    tasks::AnswerQuestionsRequest req;
    // An unreadable body is refused before anything is recorded, so it uses up no entry of
    // `failFirst`.
    if (!base::json::Unmarshal(r.body, req)) return testserver::Reply::JSON(400, R"({"error":"bad request"})");
    // Recording comes first so that the size is the number of the current request. With {503,
    // 429}, request 1 gets 503, request 2 gets 429 and request 3 is answered.
    asked.push_back(req.Fields);
    if (asked.size() <= failFirst.size()) {
      return testserver::Reply::JSON(failFirst[asked.size() - 1], R"({"error":"try again"})");
    }
    tasks::AnswerQuestionsResponse out;
    // A field listed in `unanswered` still carries its answer text; only its flag differs, so a
    // client has to look at the flag.
    for (const tasks::AnswerField& f : req.Fields) {
      out.Answers.push_back(
          {.ID = f.ID, .Answer = answers[f.Question], .Answered = !unanswered.contains(f.Question)});
    }
    return testserver::Reply::JSON(200, base::json::Marshal(out).value_or(""));
  }
};

// A batch answerer over the backend client, as the browser applier makes
// one: each batch one request, answers matched by the field ids sent.
// Single questions are answered "alone" and recorded.
class backendAnswerer : public BatchAnswerer {
 public:
  explicit backendAnswerer(std::shared_ptr<api::Client> c) : c_(std::move(c)) {}
  base::Result<apply::Answer> Answer(const base::Context&, const Question& q) override {
    singles.push_back(q.Label);
    return apply::Answer{.Text = "alone"};
  }
  base::Result<std::vector<BatchAnswer>> AnswerAll(const base::Context& ctx, const std::vector<Question>& qs) override {
    tasks::AnswerQuestionsRequest req;
    for (size_t i = 0; i < qs.size(); ++i) {
      // The id is the position in the batch, "0" for the first question, and is what ties an
      // answer back to its question below.
      req.Fields.push_back({.ID = std::to_string(i),
                            .Question = qs[i].Label,
                            .FieldType = qs[i].FieldType,
                            .Options = qs[i].Options,
                            .MaxLength = qs[i].MaxLength,
                            .Optional = !qs[i].Required});
    }
    // A failed request returns its error from here, and the HTTP status has to survive in it: the
    // retry rules tell busy from gateway by that alone.
    TRY_ASSIGN(std::vector<tasks::FieldAnswer> got, api::AnswerQuestions(*c_, ctx, req));
    // Starts with an unanswered entry for every question. One the backend leaves out stays that
    // way, and the list still has the length that `askBatch` insists on.
    std::vector<BatchAnswer> out(qs.size());
    for (const tasks::FieldAnswer& a : got) {
      for (size_t i = 0; i < qs.size(); ++i) {
        // Matches by id, so the order of the reply doesn't matter and an id that was never sent is
        // ignored.
        if (a.ID == std::to_string(i)) out[i] = {a.Answer, a.NeedsReview, a.Answered};
      }
    }
    return out;
  }
  std::vector<std::string> singles;

 private:
  std::shared_ptr<api::Client> c_;
};

constexpr std::string_view kAnswerPath = "/v1/tasks/answer_questions";

// Fills a real page with a filler whose answerer talks to a fake backend over HTTP, so the tests
// see the requests sent, the results reported and the values the page ends up with.
class BatchOnPage : public testing::ChoicePageTest {
 protected:
  void SetUp() override {
    auto b = api::optest::FakeBackend::Start();
    ASSERT_TRUE(b) << b.error().Message();
    backend = std::move(*b);
    backend.server->Handle("POST", std::string(kAnswerPath),
                           [this](const testserver::Request& r) { return tasks.serve(r); });
    // Needs the running backend, whose client it is given, so it comes after the start.
    ai = std::make_unique<backendAnswerer>(backend.NewClient(10 * base::Second));
    tasks.answers = {{"Why do you want to join us?", "Because I like the work"},
                     {"Preferred team", "Data"},
                     {"Which office would you pick?", "Porto"},
                     {"What do you do for fun?", "Chess"}};
  }
  // Counts failed requests too, which makes retries visible.
  int requests() { return backend.server->Count("POST", kAnswerPath); }
  // What the page shows in the four open questions.
  std::string shown(const cdp::Page& p) {
    // Reads the elements through their ids. The office is taken from `picked`, which the page's
    // script sets on a click, so text that was merely typed doesn't count; with nothing picked it
    // reads "undefined".
    auto v = p.Evaluate(ctx_, "[why.value, team.value, String(rsOffice.dataset.picked), fun.value].join('|')");
    EXPECT_TRUE(v) << v.error().Message();
    return v ? v->get<std::string>() : "";
  }
  std::map<std::string, FieldResult> byLabel(const filler& f) {
    std::map<std::string, FieldResult> out;
    // Two results with the same label would leave the later one.
    for (const FieldResult& r : f.result().Fields) out[r.Label] = r;
    return out;
  }

  api::optest::FakeBackend backend;
  fakeTasks tasks;
  std::unique_ptr<backendAnswerer> ai;
};

TEST_F(BatchOnPage, OneCallForTheStepFillsItsQuestions) {
  cdp::Page p = Page(kStepPage);
  filler f = quick(p, {{"Email", "maria@example.com"}}, ai.get());
  ASSERT_TRUE(f.fillStep(ctx_));
  EXPECT_EQ(requests(), 1);
  ASSERT_EQ(tasks.asked.size(), 1u);
  std::vector<std::string> questions;
  // `tasks::` names the namespace although the fixture has a member called `tasks`: a name before
  // `::` is looked up among namespaces and types only.
  for (const tasks::AnswerField& a : tasks.asked[0]) questions.push_back(a.Question);
  EXPECT_EQ(questions, (std::vector<std::string>{"Why do you want to join us?", "Preferred team",
                                                 "Which office would you pick?", "What do you do for fun?"}));
  // These labels exist in the page only while the list is open, so the prefetch must have opened
  // the box to read them.
  EXPECT_EQ(tasks.asked[0][2].Options, (std::vector<std::string>{"Lisbon", "Porto"}));
  // The "why" box is marked `required` in the page, and that reaches the backend as not optional.
  EXPECT_FALSE(tasks.asked[0][0].Optional);
  EXPECT_TRUE(ai->singles.empty());
  EXPECT_EQ(shown(p), "Because I like the work|Data|Porto|Chess");
  std::map<std::string, FieldResult> got = byLabel(f);
  for (const char* label : {"Why do you want to join us?", "Preferred team", "Which office would you pick?",
                            "What do you do for fun?"}) {
    EXPECT_EQ(got[label].Source, "llm") << label << ": " << got[label].Err;
  }
  EXPECT_EQ(got["Email"].Source, "draft");
  // Its list stays empty when opened, so it never became a question and is reported as skipped.
  EXPECT_EQ(got["Shift"].Source, "skipped");
}

TEST_F(BatchOnPage, AnUnansweredEntryIsAskedAlone) {
  tasks.unanswered = {"What do you do for fun?"};
  cdp::Page p = Page(kStepPage);
  filler f = quick(p, {{"Email", "maria@example.com"}}, ai.get());
  ASSERT_TRUE(f.fillStep(ctx_));
  EXPECT_EQ(requests(), 1);
  // The other three used their batch answers; the one entry without an answer is asked once more,
  // alone, and the batch isn't repeated.
  EXPECT_EQ(ai->singles, (std::vector<std::string>{"What do you do for fun?"}));
  EXPECT_EQ(shown(p), "Because I like the work|Data|Porto|alone");
}

TEST_F(BatchOnPage, AGatewayFailureIsAskedAgainAtOnce) {
  // Request 1 gets the 502. Request 2 repeats the batch and is answered, so no control has to ask
  // alone.
  tasks.failFirst = {502};
  cdp::Page p = Page(kStepPage);
  filler f = quick(p, {{"Email", "maria@example.com"}}, ai.get());
  ASSERT_TRUE(f.fillStep(ctx_));
  EXPECT_EQ(requests(), 2);
  EXPECT_TRUE(ai->singles.empty());
  EXPECT_EQ(shown(p), "Because I like the work|Data|Porto|Chess");
}

TEST_F(BatchOnPage, ABusyAIStopsTheRunAsking) {
  // One failure for each of the two attempts; a third request would be answered and would show up
  // as filled fields.
  tasks.failFirst = {503, 429};
  cdp::Page p = Page(kStepPage);
  filler f = quick(p, {{"Email", "maria@example.com"}}, ai.get());
  // The step's prefetch with a short wait for the busy backend; the step
  // then fills with what the run has left.
  auto list = f.pageOps->controls(ctx_, {});
  ASSERT_TRUE(list) << list.error().Message();
  std::vector<control> cs;
  ASSERT_TRUE(base::json::Unmarshal(*list, cs));
  std::vector<const control*> ptrs;
  // By reference, since the pointers must lead into `cs`, which stays alive through the prefetch.
  for (const control& c : cs) ptrs.push_back(&c);
  prefetch(f, ctx_, ptrs, 10 * base::Millisecond);
  EXPECT_EQ(requests(), 2);
  EXPECT_EQ(f.ans, busyAnswerer());

  ASSERT_TRUE(f.fillStep(ctx_));
  // Filling the step passes its own prefetch and four open questions, and none of them adds a
  // request.
  EXPECT_EQ(requests(), 2);
  EXPECT_TRUE(ai->singles.empty());
  const std::string busy = "answerer: " + adapterfault::ErrAIBusy.Message();
  std::map<std::string, FieldResult> got = byLabel(f);
  for (const char* label : {"Why do you want to join us?", "Preferred team", "Which office would you pick?",
                            "What do you do for fun?"}) {
    EXPECT_EQ(got[label].Err, busy) << label;
    EXPECT_TRUE(got[label].NeedsReview) << label;
  }
  // Fields that the applicant's data settles don't depend on the AI and are still filled.
  EXPECT_EQ(got["Email"].Source, "draft");
  EXPECT_TRUE(AnswersBusy(Result{.Fields = f.result().Fields}));
}

}  // namespace
}  // namespace kestrova::apply
