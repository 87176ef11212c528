#pragma once
// Per-job bookkeeping of the backend calls screening spends: the triage
// verdict and the queue of jobs not yet triaged, the local relevance that
// orders every screening queue, failed scoring attempts, the mark of a
// score stored without its reasons, and the cached answers of a job's form.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/job_records.h"
#include "store/store.h"

namespace kestrova::store {

// Relevance of an id that no job has (the store's own, not ErrNotFound).
inline const base::Error ErrNoRows = base::Error::New("sql: no rows in result set");

struct Triage {
  std::string JobID{};
  std::string Verdict{};
  std::string Reason{};
  std::string DecidedBy{};
  base::Time At{};
};
KESTROVA_JSON(Triage, M("jobId", &Self::JobID), M("verdict", &Self::Verdict),
              M("reason", &Self::Reason), M("decidedBy", &Self::DecidedBy), M("at", &Self::At))

struct CachedAnswer {
  std::string Label{};
  std::string FieldType{};
  std::vector<std::string> Options{};
  int64_t MaxLength = 0;
  std::string Answer{};
};
KESTROVA_JSON(CachedAnswer, M("label", &Self::Label), M("fieldType", &Self::FieldType),
              M("options", &Self::Options, OmitEmpty), M("maxLength", &Self::MaxLength, OmitEmpty),
              M("answer", &Self::Answer))

struct FormAnswers {
  std::string Inputs{};
  std::vector<std::string> AnswerKeys{};
  std::vector<CachedAnswer> Answers{};
  base::Time UpdatedAt{};
};
KESTROVA_JSON(FormAnswers, M("inputs", &Self::Inputs), M("answerKeys", &Self::AnswerKeys),
              M("answers", &Self::Answers), M("updatedAt", &Self::UpdatedAt))

// Inserts or replaces the job's verdict; the engine's constraint error
// when no job has the id.
base::Status SaveTriage(Store& s, const Triage& t);
base::Result<std::optional<Triage>> JobTriage(Store& s, std::string_view id);
// Screenable jobs without a triage verdict, in screening order.
base::Result<std::vector<JobRecord>> Untriaged(Store& s, int64_t limit,
                                               std::span<const std::string> excluded);

// Relevance clamped to 0..100, in job_relevance and the job row, in one
// transaction; ids without a job are passed over.
base::Status SetRelevance(Store& s, const std::map<std::string, int64_t>& relevance);
// The same inside a running transaction.
base::Status setRelevanceIn(Tx& tx, const std::map<std::string, int64_t>& relevance);
// The job row's relevance (-1 when none); ErrNoRows for an unknown id.
base::Result<int64_t> Relevance(Store& s, std::string_view id);

// The failure count after this one; "job <id>: store: not found" when missing.
base::Result<int64_t> AddScoreFailure(Store& s, std::string_view id, std::string_view error,
                                      const base::Time& at);
base::Result<int64_t> ScoreFailures(Store& s, std::string_view id);
base::Status ClearScoreFailures(Store& s, std::string_view id);

base::Status SetReasonsPending(Store& s, std::string_view id, bool pending);
base::Result<bool> ReasonsPending(Store& s, std::string_view id);
// Writes reasons and concerns (update time unchanged; ErrNotFound when the
// job does not exist), then clears the reasons-pending mark.
base::Status SetReasons(Store& s, std::string_view id, const std::vector<std::string>& reasons,
                        const std::vector<std::string>& concerns);

// The cached answers; none when there is no row or it does not decode.
base::Result<std::optional<FormAnswers>> GetFormAnswers(Store& s, std::string_view id);
// Inserts or replaces the cache row, only when the job exists.
base::Status SaveFormAnswers(Store& s, std::string_view id, const FormAnswers& answers);

}  // namespace kestrova::store
