#pragma once
// Asking the AI a step's open questions in one call: the answers as the
// call gives them, how a busy or failing backend is handled (wait and ask
// once more, ask again at once, or stop asking for the rest of the run),
// and whether a finished run ran into a busy AI. Which controls are
// questions and where the answers are kept is the step filler's.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::apply {

// One answer of a batch call, in the order of the questions.
struct BatchAnswer {
  std::string Answer;
  bool NeedsReview = false;
  bool Answered = false;  // the AI answered this question; an entry without it is not used
};

// Why an answerer's call failed, from the backend's HTTP status anywhere in
// the error's chain.
enum class answerFailure {
  other,
  busy,     // 429 or 503
  gateway,  // 502
};

answerFailure failureOf(const base::Error& err);

// One batch call: the step's questions, in page order, to the AI.
using batchCall = std::function<base::Result<std::vector<BatchAnswer>>(const base::Context&)>;

struct batchOutcome {
  // One answer per question; absent when nothing is to be stored.
  std::optional<std::vector<BatchAnswer>> answers;
  // The AI was busy twice in a row: the run asks it nothing more.
  bool giveUp = false;
};

inline constexpr base::Duration busyWait = 15 * base::Second;

// Makes the call for `count` questions: after a busy answer waits `wait`
// and asks once more, after a gateway failure asks again at once, after any
// other failure does not ask again. A failed last call, or a number of
// answers other than `count`, stores nothing.
batchOutcome askBatch(const base::Context& ctx, size_t count, const batchCall& call, base::Duration wait = busyWait);

// "%d questions" in the interface language: the progress detail of a batch.
std::string questionsText(int64_t count);

// Whether any field failed because the AI was busy.
bool answersBusy(std::span<const FieldResult> fields);

}  // namespace kestrova::apply
