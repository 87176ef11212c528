// Batch answering: the retry rules over a scripted backend, failure kinds
// through wrapping, and spotting a run that met a busy AI.
#include "apply/engine/batch.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "adapterfault/known_errors.h"
#include "api/errors.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

base::Error status(int code) { return api::NewHTTPError({.Status = code, .Message = "x"}); }

std::vector<BatchAnswer> answers(size_t n) {
  std::vector<BatchAnswer> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {"a" + std::to_string(i), false, true};
  return out;
}

// Gives the scripted results in turn and counts the calls.
struct Script {
  std::vector<base::Result<std::vector<BatchAnswer>>> replies;
  int calls = 0;
  batchCall call() {
    return [this](const base::Context&) -> base::Result<std::vector<BatchAnswer>> {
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
  EXPECT_EQ(failureOf(base::Error::New("backend error (503): busy")), answerFailure::other);
  // Found anywhere in the chain.
  EXPECT_EQ(failureOf(base::Wrapf(base::Wrap(status(503), "answer all"), "step %d", 2)), answerFailure::busy);
}

TEST(Batch, RetryRules) {
  const base::Duration shortWait = 10 * base::Millisecond;
  struct Case {
    const char* name;
    std::vector<base::Result<std::vector<BatchAnswer>>> replies;
    int calls;
    bool stored;
    bool giveUp;
  };
  const Case cases[] = {
      {"answered at once", {answers(2)}, 1, true, false},
      {"gateway once, then answered", {std::unexpected(status(502)), answers(2)}, 2, true, false},
      {"gateway twice", {std::unexpected(status(502)), std::unexpected(status(502))}, 2, false, false},
      {"busy, then answered after the wait", {std::unexpected(status(429)), answers(2)}, 2, true, false},
      {"busy twice: stop asking", {std::unexpected(status(503)), std::unexpected(status(429))}, 2, false, true},
      {"busy, then another failure", {std::unexpected(status(503)), std::unexpected(status(500))}, 2, false, false},
      {"other failure: no retry", {std::unexpected(status(400)), answers(2)}, 1, false, false},
      {"too few answers", {answers(1)}, 1, false, false},
      {"too many answers", {answers(3)}, 1, false, false},
  };
  for (const Case& c : cases) {
    Script s{c.replies};
    batchOutcome got = askBatch(base::Background(), 2, s.call(), shortWait);
    EXPECT_EQ(s.calls, c.calls) << c.name;
    EXPECT_EQ(got.answers.has_value(), c.stored) << c.name;
    EXPECT_EQ(got.giveUp, c.giveUp) << c.name;
    if (got.answers) {
      EXPECT_EQ((*got.answers)[1].Answer, "a1") << c.name;
    }
  }
}

TEST(Batch, CancelledDuringTheBusyWait) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  Script s{{std::unexpected(status(503)), answers(2)}};
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel();
  });
  // The full wait: only the cancellation can end it in time.
  batchOutcome got = askBatch(ctx, 2, s.call());
  EXPECT_EQ(s.calls, 1);
  EXPECT_FALSE(got.answers.has_value());
  EXPECT_FALSE(got.giveUp);
}

TEST(Batch, FailureAfterTheRunEndedIsNotRetried) {
  auto [ctx, cancel] = base::WithCancel(base::Background());
  cancel();
  Script s{{std::unexpected(status(502)), answers(2)}};
  batchOutcome got = askBatch(ctx, 2, s.call());
  EXPECT_EQ(s.calls, 1);
  EXPECT_FALSE(got.answers.has_value());
}

TEST(Batch, AnswersBusy) {
  std::vector<FieldResult> fields(2);
  EXPECT_FALSE(answersBusy(fields));
  fields[1].Err = "answerer: backend error (500): x";
  EXPECT_FALSE(answersBusy(fields));
  fields[0].Err = "answerer: " + adapterfault::ErrAIBusy.Message();
  EXPECT_TRUE(answersBusy(fields));
}

TEST(Batch, QuestionsText) {
  std::string before = i18n::Current();
  i18n::Set("en");
  EXPECT_EQ(questionsText(3), "3 questions");
  i18n::Set("pt-BR");
  EXPECT_EQ(questionsText(3), "3 perguntas");
  i18n::Set(before);
}

}  // namespace
}  // namespace kestrova::apply
