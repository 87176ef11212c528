/*
 * Asks for a batch of answers with at most one retry, chosen by the HTTP status of the failure,
 * and offers helpers for the question count and for spotting busy errors in field results.
 */
#include "apply/engine/batch.h"

#include "adapterfault/known_errors.h"
#include "api/errors.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

answerFailure failureOf(const base::Error& err) {
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  if (he == nullptr) return answerFailure::other;
  if (he->Status == 429 || he->Status == 503) return answerFailure::busy;
  if (he->Status == 502) return answerFailure::gateway;
  return answerFailure::other;
}

batchOutcome askBatch(const base::Context& ctx, size_t count, const batchCall& call, base::Duration wait) {
  batchOutcome out;
  if (!call) return out;
  base::Result<std::vector<BatchAnswer>> got = call(ctx);
  if (!got && !ctx.Done()) {
    switch (failureOf(got.error())) {
      case answerFailure::busy:
        // A busy service gets a pause before the second call; a gateway error is retried at once.
        // Only busy twice in a row sets giveUp.
        if (!base::SleepFor(ctx, wait)) return out;
        got = call(ctx);
        if (!got && failureOf(got.error()) == answerFailure::busy) {
          out.giveUp = true;
          return out;
        }
        break;
      case answerFailure::gateway:
        got = call(ctx);
        break;
      case answerFailure::other:
        break;
    }
  }
  // A reply with the wrong number of answers is dropped whole, not used in part.
  if (!got || got->size() != count) return out;
  out.answers = std::move(*got);
  return out;
}

std::string questionsText(int64_t count) { return i18n::Sprintf("%d questions", "%d perguntas", count); }

bool answersBusy(std::span<const FieldResult> fields) {
  const std::string& busy = adapterfault::ErrAIBusy.Message();
  for (const FieldResult& f : fields) {
    // Searches for the message inside the error text, so added context around it does no harm.
    if (f.Err.find(busy) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrova::apply
