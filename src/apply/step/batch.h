#pragma once
// Asking the AI a step's open questions in one call. Before the step
// filler fills a step, every control the applicant's data leaves without a
// value and the AI may answer becomes a question; with two or more, one
// call asks them all and the answers are kept by control id, each used
// when the filler reaches its control and still asks the same question.
// A busy backend is waited for once; busy again, the run asks the AI
// nothing more and each later question fails at once with ErrAIBusy, which
// is how a finished run tells that it met a busy AI.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apply/answers/records.h"
#include "apply/fields/choice_page.h"
#include "apply/step/filler.h"
#include "apply/step/result.h"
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

// An answerer that also answers many questions in one call: one answer per
// question, in the order asked.
class BatchAnswerer : public Answerer {
 public:
  virtual base::Result<std::vector<BatchAnswer>> AnswerAll(const base::Context& ctx,
                                                           const std::vector<Question>& questions) = 0;
};

// The answerer of a run whose AI was busy twice in a row: every question
// fails at once with ErrAIBusy, and nothing reaches the backend. Shared and
// stateless.
Answerer* busyAnswerer();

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

// Whether any field of a run failed because the AI was busy.
bool AnswersBusy(const Result& r);

// The question a control puts to the AI, when it is one: an answerer is
// there, the control is neither a file nor a combo box, the intent may be
// answered by the AI and is no period part, the page's value does not
// stay, and the applicant's data gives no value (for a choice: none that
// picks an option; for a date: only an availability the data cannot
// place). A choice asks with all its option labels, more than kMaxOptions
// of them as free text.
std::optional<Question> question(filler& f, const control& c);

// The same for a combo box, whose options are known only once it is
// opened: it is opened on `page`, read and closed again with Escape; a box
// that shows no options is no question.
std::optional<Question> comboQuestion(filler& f, const base::Context& ctx, const control& c, choicePage& page);

// Asks the step's open questions in one call before the controls are
// filled, keeping each answer in the filler's `pre` under its control's id.
// Only for a batch answerer and a run that replays no reviewed answers;
// controls already handled in this step are left out; fewer than two
// questions are asked one by one later. `wait` is how long a busy backend
// is waited for; `page` the combo boxes' page operations (absent: the
// filler's page).
void prefetch(filler& f, const base::Context& ctx, std::span<const control* const> controls,
              base::Duration wait = busyWait, std::shared_ptr<choicePage> page = nullptr);

}  // namespace kestrova::apply
