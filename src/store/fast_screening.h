#pragma once
// Batch forms of the screening writes and the light read of the next jobs
// to screen: one transaction (and prepared work) per batch, so a run that
// screens hundreds of postings costs few commits.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/time.h"
#include "jobs/job.h"
#include "store/job_records.h"
#include "store/job_status.h"
#include "store/store.h"

namespace kestrova::store {

struct BatchScoreItem {
  std::string ID{};
  store::Scored Scored{};
  JobStatus Expect{};  // the status the job must still have for the move
  JobStatus Status{};
  std::string Reason{};
  bool ReasonsPending = false;  // reasons are to be fetched later
};

// Stores postings whose details were fetched; ids without a row are passed
// over. Pipeline state is not touched.
base::Status SaveJobDetailsBatch(Store& s, std::span<const jobs::Job> postings,
                                 const base::Time& at);
// Prefilter verdicts on jobs that are "new" or prefiltered, in id order;
// the number changed. Others are left alone.
base::Result<int64_t> SetPrefilteredBatch(Store& s, const std::map<std::string, std::string>& reasons);
// The same inside a running transaction, with the update time in stored form.
base::Result<int64_t> setPrefilteredIn(Tx& tx, const std::map<std::string, std::string>& reasons,
                                       const std::string& now);

// What is written with postings that turn out new: their prefilter
// verdicts and their relevance, worked out before they are stored.
struct NewJobMarks {
  std::set<std::string> Covered{};               // the ids these marks were worked out for
  std::map<std::string, std::string> Reasons{};  // id -> reason, for those set aside
  std::map<std::string, int64_t> Relevance{};    // id -> relevance, when rated
};
struct UpsertOutcome {
  std::vector<std::string> Added{};     // as UpsertJobs returns them
  int64_t SetAside = 0;                 // verdicts that changed a job
  std::vector<std::string> Unmarked{};  // added ids the marks did not cover, in order
  // Of the added ids, those stored exactly as given: the print of their text.
  std::map<std::string, PostingPrint> Prints{};
};
// UpsertJobs and, in the same transaction, SetPrefilteredBatch and
// SetRelevance over the marks of the ids that were added: a board's
// postings cost one commit. Nothing is stored when any step fails.
base::Result<UpsertOutcome> UpsertScreened(Store& s, std::span<const jobs::Job> postings,
                                           const base::Time& now, const NewJobMarks& marks);
// Scores always written, statuses moved only from Expect; an unknown id
// undoes the whole batch ("job <id>: store: not found").
base::Status SetScoresBatch(Store& s, std::span<const BatchScoreItem> items);
// The next screenable jobs, reading only the posting, status, score,
// dealbreaker and the two times (no derived values).
base::Result<std::vector<JobRecord>> ScreenableLiteBatch(Store& s, int64_t limit,
                                                         std::span<const std::string> excluded);

// A stored job as the screening rules read it again: the posting, the
// status and reason it is judged by and its stored relevance, without the
// derived values of a full record.
struct ScreenedJob {
  jobs::Job Job{};
  JobStatus Status{};
  std::string FilteredReason{};
  int64_t Relevance = 0;             // the jobs row's copy
  std::optional<int64_t> Rated{};    // the job_relevance row, when there is one
};
// Status "new" and no score (what Unscored lists): the row ids, in no
// defined order, to read the jobs a slice at a time with ScreenedByRowID.
base::Result<std::vector<int64_t>> UnscoredRowIDs(Store& s);
// The jobs of those row ids, in no defined order; rows gone are passed over.
base::Result<std::vector<ScreenedJob>> ScreenedByRowID(Store& s, std::span<const int64_t> rows);
// A row ScreenedByRowID would read, without decoding its posting (nor
// holding it): the
// print of the posting's text and the two stored ratings.
struct ScreenedPeek {
  int64_t RowID = 0;
  std::string ID{};
  PostingPrint Print{};
  int64_t Relevance = 0;
  std::optional<int64_t> Rated{};
};
// The unscored jobs (what UnscoredRowIDs lists) so, in no defined order.
base::Result<std::vector<ScreenedPeek>> PeekUnscored(Store& s);
// The titles of the jobs Prefiltered lists, read from the stored postings
// without decoding them (a posting that is not JSON gives no title).
base::Result<std::vector<std::string>> PrefilteredTitles(Store& s);
// The ids of the unscored jobs alone, in no defined order.
base::Result<std::vector<std::string>> UnscoredIDs(Store& s);
// The jobs with the given ids, in no defined order; unknown ids are passed over.
base::Result<std::vector<ScreenedJob>> ScreenedByID(Store& s, std::span<const std::string> ids);
// What Prefiltered lists, in its order.
base::Result<std::vector<ScreenedJob>> PrefilteredScreened(Store& s);
// What ScoredVisibilityJobs lists.
base::Result<std::vector<ScreenedJob>> ScoredVisibilityScreened(Store& s, bool include_scored);

}  // namespace kestrova::store
