#pragma once
// Pipeline runs (one row per run: opened at its start, completed with its
// counters, closed as interrupted at a later start when the process ended
// mid-run) and the plain log of AI task calls.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "store/store.h"

namespace kestrova::store {

struct PipelineRun {
  int64_t ID = 0;
  base::Time StartedAt;
  base::Time FinishedAt;
  int64_t Boards = 0;
  int64_t Fetched = 0;
  int64_t NewJobs = 0;
  int64_t Filtered = 0;
  int64_t Scored = 0;
  int64_t Tailored = 0;
  int64_t Queued = 0;
  int64_t AICalls = 0;
  std::vector<std::string> Errors{};  // stored as a list, never null
  bool Cancelled = false;
  bool Interrupted = false;
  int64_t AIFiltered = 0;
  int64_t BoardsDone = 0;
  int64_t BoardsSkipped = 0;
  int64_t Details = 0;
  bool FollowUp = false;
  // The boards that could not be read, counted by why: "offline" (no
  // connection), "timeout", "sign_in" (the board needs the account) and
  // "other"; empty when every board answered.
  std::map<std::string, int64_t> BoardsFailed{};
};
KESTROVA_JSON(PipelineRun,
    M("id", &Self::ID),
    M("startedAt", &Self::StartedAt),
    M("finishedAt", &Self::FinishedAt),
    M("boards", &Self::Boards),
    M("fetched", &Self::Fetched),
    M("newJobs", &Self::NewJobs),
    M("filtered", &Self::Filtered),
    M("scored", &Self::Scored),
    M("tailored", &Self::Tailored),
    M("queued", &Self::Queued),
    M("aiCalls", &Self::AICalls),
    M("errors", &Self::Errors),
    M("cancelled", &Self::Cancelled),
    M("interrupted", &Self::Interrupted, OmitEmpty),
    M("aiFiltered", &Self::AIFiltered),
    M("boardsDone", &Self::BoardsDone),
    M("boardsSkipped", &Self::BoardsSkipped),
    M("details", &Self::Details),
    M("followUp", &Self::FollowUp, OmitEmpty),
    M("boardsFailed", &Self::BoardsFailed, OmitEmpty))

// One AI task call ("score_job", "tailor_resume", ...).
struct Usage {
  std::string Task{};
  base::Time At{};
};
KESTROVA_JSON(Usage, M("task", &Self::Task), M("at", &Self::At))

// Opens a run row at start; returns its id.
base::Result<int64_t> StartPipelineRun(Store& s, const base::Time& start);
// Completes (or rewrites) the run row with the record's ID; ErrNotFound
// when there is none.
base::Status FinishPipelineRun(Store& s, PipelineRun run);
// Closes every open run as interrupted at now; the number closed.
base::Result<int64_t> InterruptUnfinishedRuns(Store& s, const base::Time& now);
// The latest completed run that is not a follow-up; none when there is none.
base::Result<std::optional<PipelineRun>> LastPipelineRun(Store& s);

base::Status AddUsage(Store& s, const Usage& usage);
// Logged calls at or after the time.
base::Result<int64_t> CallsSince(Store& s, const base::Time& since);

}  // namespace kestrova::store
