// The form-answer cache and the answer callbacks that reuse it.
#include "pipeline/answer_cache.h"

#include <algorithm>
#include <map>

#include "apply/run/adapters.h"
#include "base/hash.h"
#include "base/json.h"
#include "base/text.h"
#include "pipeline/service.h"
#include "store/job_views.h"

namespace kestrova::pipeline {

namespace {

// The source mark cleanAIFields and recentCleanDryRun match on. Fields with another source are not
// reused, and a run holding only such fields is judged without looking at the cache.
constexpr std::string_view kFromAI = "llm";

bool blankAnswer(std::string_view s) { return base::TrimSpace(s).empty(); }

// The digest of a value's JSON form; the codec writes equal values the same
// way every time, which is all a digest compared only with its own kind
// needs.
std::string jsonDigest(const auto& value) {
  base::Result<std::string> text = base::json::Marshal(value);
  return base::Sha256Hex(text ? *text : std::string());
}

}  // namespace

bool formQuestion::is(const store::CachedAnswer& a) const {
  return a.Label == label && a.FieldType == fieldType && a.MaxLength == maxLength &&
         a.Options == options;
}

std::optional<std::string> reuse::answer(const formQuestion& q) const {
  // The run's fields are evidence, not the source of the text. Maximum length is not compared
  // here, so a question limited to 20 characters passes on a run field with its label, type and
  // options, and q.is below then picks the entry stored under 20. A run field recorded without
  // options matches whatever options the question has.
  const bool asked = std::any_of(prev.begin(), prev.end(), [&](const store::FieldResult& f) {
    return f.Label == q.label && f.FieldType == q.fieldType &&
           (f.Options.empty() || f.Options == q.options);
  });
  if (!asked) return std::nullopt;
  for (const store::CachedAnswer& a : cached) {
    if (q.is(a) && !blankAnswer(a.Answer)) return a.Answer;
  }
  return std::nullopt;
}

std::pair<std::string, std::vector<std::string>> answerInputs(const std::string& jobID,
                                                              const profile::Profile& p,
                                                              const store::Tailored& t) {
  profile::Profile rest = p;
  // Saved answers are left out of the fingerprint and digested one by one below. Adding one
  // therefore leaves the fingerprint as it was, while a changed name or other profile part alters
  // it.
  rest.Answers.clear();
  // The tailoring time is written in UTC to the nanosecond, so the same instant gives the same
  // text in whatever zone it was held, and tailoring again gives another fingerprint.
  std::string fingerprint = jsonDigest(rest) + "|" + jobID + "|" +
                            base::FormatRFC3339Nano(t.CreatedAt.UTC());
  std::vector<std::string> digests;
  digests.reserve(p.Answers.size());
  for (const profile::Answer& a : p.Answers) digests.push_back(jsonDigest(a).substr(0, 32));
  // The order matters: unique drops only neighbouring repeats, and subset searches this list by
  // bisection. With order and repeats gone, two lists differ only when the sets of saved answers
  // differ.
  std::sort(digests.begin(), digests.end());
  digests.erase(std::unique(digests.begin(), digests.end()), digests.end());
  return {std::move(fingerprint), std::move(digests)};
}

bool subset(const std::vector<std::string>& list, const std::vector<std::string>& sorted) {
  // Only the second list must be sorted. {a} is within {a, b}, {a, c} is not, and an empty list is
  // within any list, so a cache made without saved answers outlives later additions.
  return std::all_of(list.begin(), list.end(), [&](const std::string& s) {
    return std::binary_search(sorted.begin(), sorted.end(), s);
  });
}

std::vector<store::FieldResult> cleanAIFields(const std::vector<store::FieldResult>& fields) {
  std::vector<store::FieldResult> out;
  for (const store::FieldResult& f : fields) {
    if (f.Source == kFromAI && !f.NeedsReview && f.Err.empty() && !blankAnswer(f.Value)) {
      out.push_back(f);
    }
  }
  return out;
}

bool cleanDryRun(const store::ApplyRun& run) {
  if (!run.Error.empty() || !run.Unfilled.empty()) return false;
  for (const store::FieldResult& f : run.Fields) {
    // OptionalBlank is consulted only for a field that carries an error or a review mark; an
    // unmarked field goes straight to the blank test below.
    if ((f.NeedsReview || !f.Err.empty()) && !apply::OptionalBlank(f.Required, f.Value, f.Err)) {
      return false;
    }
    // Catches a required field left blank with neither an error nor a review mark, which the test
    // above lets through.
    if (f.Required && blankAnswer(f.Value)) return false;
  }
  return true;
}

// ---- the cache of one job ----

std::optional<reuse> Service::reusable(const std::string& jobID, const profile::Profile& p,
                                       const store::Tailored& t) {
  base::Result<std::optional<store::FormAnswers>> rec = store::GetFormAnswers(*o_.Store, jobID);
  // A failed read and an absent record end the same way: nothing is reused and the caller asks the
  // AI.
  if (!rec || !rec->has_value()) return std::nullopt;
  store::FormAnswers& cache = **rec;
  auto [fingerprint, digests] = answerInputs(jobID, p, t);
  if (cache.Inputs != fingerprint) return std::nullopt;
  // Changing a saved answer replaces its digest and deleting one removes it, so either leaves a
  // stored key without a match and ends the cache.
  if (!subset(cache.AnswerKeys, digests)) return std::nullopt;
  // Rewriting the keys also tightens the condition. Keys {a} against today's {a, b} are stored as
  // {a, b}, so deleting b later ends the cache, though it was made before b existed.
  if (cache.AnswerKeys != digests) {
    // Saved answers were added since: the cache still holds, under the
    // digests of today.
    cache.AnswerKeys = digests;
    (void)store::SaveFormAnswers(*o_.Store, jobID, cache);  // a lost rewrite is made again next time
  }
  const std::string ids[] = {jobID};
  base::Result<std::map<std::string, store::ApplyRun>> runs = store::LatestDryRuns(*o_.Store, ids);
  if (!runs) return std::nullopt;
  auto it = runs->find(jobID);
  if (it == runs->end()) return std::nullopt;
  // A run that finished before this tailoring says nothing about answers made from it; one
  // finished at the very same instant still counts.
  if (it->second.FinishedAt.Before(t.CreatedAt)) return std::nullopt;
  std::vector<store::FieldResult> prev = cleanAIFields(it->second.Fields);
  if (prev.empty()) return std::nullopt;
  return reuse{.cached = std::move(cache.Answers), .prev = std::move(prev)};
}

void Service::cacheAnswers(const std::string& jobID, const std::vector<formQuestion>& questions,
                           const std::vector<std::string>& answers, const profile::Profile& p,
                           const store::Tailored& t) {
  // Answers pair with questions by index, so unequal lengths cannot be stored. An empty list
  // returns before the store is touched, which keeps a batch without clean answers from replacing
  // an existing record.
  if (questions.empty() || questions.size() != answers.size()) return;
  auto [fingerprint, digests] = answerInputs(jobID, p, t);
  base::Result<std::optional<store::FormAnswers>> read = store::GetFormAnswers(*o_.Store, jobID);
  // Going on after a failed read would save a fresh record over earlier answers that may still
  // hold.
  if (!read) return;
  store::FormAnswers cache;
  // The same two conditions as in reusable. One fingerprint covers the whole record, so when it no
  // longer holds, its old answers are dropped together rather than mixed with the new ones.
  if (read->has_value() && (*read)->Inputs == fingerprint && subset((*read)->AnswerKeys, digests)) {
    cache = std::move(**read);
  } else {
    cache.Inputs = fingerprint;
  }
  cache.AnswerKeys = std::move(digests);
  cache.UpdatedAt = now();
  for (size_t i = 0; i < questions.size(); ++i) {
    const formQuestion& q = questions[i];
    // Erasing first leaves one entry per question, the newest. The same label with another maximum
    // length or option order is another question and keeps its own entry.
    std::erase_if(cache.Answers, [&](const store::CachedAnswer& a) { return q.is(a); });
    cache.Answers.push_back(store::CachedAnswer{.Label = q.label,
                                                .FieldType = q.fieldType,
                                                .Options = q.options,
                                                .MaxLength = q.maxLength,
                                                .Answer = answers[i]});
  }
  // The cache never fails an answer; a job gone meanwhile stores nothing.
  (void)store::SaveFormAnswers(*o_.Store, jobID, cache);
}

base::Result<tasks::AnswerQuestionResponse> Service::answerReusing(
    const base::Context& ctx, const store::JobRecord& rec, const store::Tailored& t,
    tasks::AnswerQuestionRequest request) {
  // Copied out now because the request is moved into Answer below, while the question is still
  // needed to store the result.
  const formQuestion q{request.Question, request.FieldType, request.Options, request.MaxLength};
  if (std::optional<reuse> r = reusable(rec.Job.ID, request.Profile, t)) {
    if (std::optional<std::string> text = r->answer(q)) {
      // cacheAnswers stores the text without the AI's confidence, so a reused answer is given as
      // 1.
      return tasks::AnswerQuestionResponse{.Answer = *text, .Confidence = 1, .NeedsReview = false};
    }
  }
  // The profile must outlive the move of the request, since the answer is cached under the inputs
  // it was made from.
  profile::Profile p = request.Profile;
  base::Result<tasks::AnswerQuestionResponse> got = Answer(ctx, std::move(request));
  if (got && !got->NeedsReview && !blankAnswer(got->Answer)) {
    cacheAnswers(rec.Job.ID, {q}, {got->Answer}, p, t);
  }
  return got;
}

base::Result<tasks::AnswerQuestionsResponse> Service::answerQuestionsReusing(
    const base::Context& ctx, const store::JobRecord& rec, const store::Tailored& t,
    tasks::AnswerQuestionsRequest request) {
  // Read once for the whole batch, so that its fields are judged against the same record and the
  // same dry run.
  const std::optional<reuse> r = reusable(rec.Job.ID, request.Profile, t);
  std::map<std::string, formQuestion> questions;
  std::map<std::string, tasks::FieldAnswer> fromCache;
  std::vector<tasks::AnswerField> ask;
  for (const tasks::AnswerField& f : request.Fields) {
    formQuestion q{f.Question, f.FieldType, f.Options, f.MaxLength};
    std::optional<std::string> text = r ? r->answer(q) : std::nullopt;
    // The lookup above must come before this move. The map ties the backend's answers, which carry
    // only the field's ID, back to the question to cache.
    questions[f.ID] = std::move(q);
    if (text) {
      fromCache[f.ID] =
          tasks::FieldAnswer{.ID = f.ID, .Answer = *text, .Confidence = 1, .Answered = true};
    } else {
      ask.push_back(f);
    }
  }
  tasks::AnswerQuestionsResponse asked;
  if (!ask.empty()) {
    // A copy, so that request keeps its full field list for the ordering at the end and its
    // profile for cacheAnswers.
    tasks::AnswerQuestionsRequest part = request;
    part.Fields = std::move(ask);
    // A failed batch returns its error here, even when other fields already had cached answers.
    TRY_ASSIGN(asked, AnswerQuestions(ctx, std::move(part)));
    std::vector<formQuestion> keep;
    std::vector<std::string> texts;
    for (const tasks::FieldAnswer& a : asked.Answers) {
      auto q = questions.find(a.ID);
      // Answers skipped here are only kept out of the cache; they stay in the response, so the
      // caller still sees those that need review.
      if (q == questions.end() || !a.Answered || a.NeedsReview || blankAnswer(a.Answer)) continue;
      keep.push_back(q->second);
      texts.push_back(a.Answer);
    }
    cacheAnswers(rec.Job.ID, keep, texts, request.Profile, t);
  }
  // With nothing reused, the backend's response goes back as it came, in its own order.
  if (fromCache.empty()) return asked;
  std::map<std::string, tasks::FieldAnswer> byID;
  for (tasks::FieldAnswer& a : asked.Answers) byID[a.ID] = std::move(a);  // the last one wins
  tasks::AnswerQuestionsResponse out;
  // Follows the request's order. For f0 asked, f1 cached and f2 left out by the backend, the
  // result is f0, f1; a field with no answer from either side gets no entry.
  for (const tasks::AnswerField& f : request.Fields) {
    if (auto c = fromCache.find(f.ID); c != fromCache.end()) {
      out.Answers.push_back(c->second);
    } else if (auto b = byID.find(f.ID); b != byID.end()) {
      out.Answers.push_back(b->second);
    }
  }
  return out;
}

std::optional<store::ApplyRun> Service::recentCleanDryRun(const profile::Profile& p,
                                                          const store::JobRecord& rec) {
  // Taken once, so that the review's validity and the run's age are measured at the same instant.
  const base::Time at = now();
  const bool needsPin = o_.NeedsAdapterPin && o_.NeedsAdapterPin(rec.Job);
  if (!store::ReviewValid(rec, at, needsPin) || rec.TailoredAt.IsZero()) return std::nullopt;
  const std::string ids[] = {rec.Job.ID};
  base::Result<std::map<std::string, store::ApplyRun>> runs = store::LatestDryRuns(*o_.Store, ids);
  if (!runs) return std::nullopt;
  auto it = runs->find(rec.Job.ID);
  if (it == runs->end()) return std::nullopt;
  store::ApplyRun run = it->second;
  // The run must have finished no earlier than the tailoring, not in the future, and less than an
  // hour ago: 59 minutes passes, 60 does not.
  if (run.FinishedAt.Before(rec.TailoredAt) || run.FinishedAt.After(at) ||
      at.Sub(run.FinishedAt) >= base::Hour) {
    return std::nullopt;
  }
  // The two store lookups must name the same run; when they disagree on the ID, no run is given.
  base::Result<std::optional<store::ApplyRun>> clean = store::LatestDryRun(*o_.Store, rec.Job.ID);
  if (!clean || !clean->has_value() || (*clean)->ID != run.ID) return std::nullopt;
  // Must come before cleanDryRun, which rejects fields these marks put up for review. The marks go
  // on this local copy, not on the stored run.
  seams_->flagModelAttestations(run.Fields);
  if (!cleanDryRun(run)) return std::nullopt;
  const bool byAI = std::any_of(run.Fields.begin(), run.Fields.end(),
                                [](const store::FieldResult& f) { return f.Source == kFromAI; });
  // Only AI answers depend on the cache. The tailoring is read from the store and the profile is
  // the caller's, so a saved answer changed since the run rejects it, while an added one does not.
  if (byAI) {
    base::Result<std::optional<store::Tailored>> t = store::GetTailored(*o_.Store, rec.Job.ID);
    base::Result<std::optional<store::FormAnswers>> cache =
        store::GetFormAnswers(*o_.Store, rec.Job.ID);
    if (!t || !t->has_value() || !cache || !cache->has_value()) return std::nullopt;
    auto [fingerprint, digests] = answerInputs(rec.Job.ID, p, **t);
    if ((*cache)->Inputs != fingerprint || !subset((*cache)->AnswerKeys, digests)) {
      return std::nullopt;
    }
  }
  return run;
}

}  // namespace kestrova::pipeline
