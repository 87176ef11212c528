// The bindings of work done by hand: a job's pasted questions and their
// written answers, jobs added by hand, applied marks, the answer sheet,
// opening a posting in the system browser, and erasing closed postings.
// Each passes the call gate and calls one pipeline operation.
#include <algorithm>
#include <set>

#include "app/app.h"
#include "app/public_failure.h"
#include "apply/answers/common_questions.h"
#include "apply/fields/learn.h"
#include "apply/step/inbox.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "store/answer_origins.h"
#include "store/apply_runs.h"
#include "store/job_records.h"
#include "store/manual_answers.h"
#include "store/tracker.h"
#include "onboarding/service.h"
#include "base/format.h"
#include "platform/shell/bindings.h"
#include "platform/shell/opener.h"

namespace kestrova::app {

using Ctx = base::Context;
using Svc = pipeline::Service;
using Ids = std::vector<std::string>;
using Answers = std::vector<store::ManualAnswer>;

std::string browserSafeURL(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return std::string(text);
  size_t from = sep + 3;
  size_t rest = text.find_first_of("/?#", from);
  if (rest == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, rest));
  static constexpr std::string_view kEscaped = ";|`$<>*{}[]()~!";
  for (char c : text.substr(rest)) {
    if (kEscaped.find(c) != std::string_view::npos) {
      out += base::Sprintf("%%%02X", static_cast<unsigned char>(c));
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string skippedWording(std::string_view label) {
  return "q:" + base::ToLower(base::TrimSpace(label));
}

pipeline::QuestionInbox hideSkipped(pipeline::QuestionInbox inbox,
                                    const std::vector<std::string>& skipped) {
  if (skipped.empty()) return inbox;
  const std::set<std::string_view> skip(skipped.begin(), skipped.end());
  auto hidden = [&](const apply::InboxQuestion& q) {
    if (q.Required) return false;
    if (skip.contains(q.ID)) return true;
    return std::any_of(q.Forms.begin(), q.Forms.end(), [&](const apply::InboxForm& f) {
      return skip.contains(skippedWording(f.Label));
    });
  };
  std::erase_if(inbox.Questions, hidden);
  std::set<std::string_view> asked;
  for (const apply::InboxQuestion& q : inbox.Questions) asked.insert(q.JobIDs.begin(), q.JobIDs.end());
  std::erase_if(inbox.Jobs, [&](const store::JobView& j) { return !asked.contains(j.ID); });
  return inbox;
}

namespace {

// A round's failure as the public failure of label; the refusal of a second
// round for the same job goes as it is, so the page can say it is busy.
base::Result<pipeline::WriteAnswersResult> roundResult(
    std::string_view label, base::Result<pipeline::WriteAnswersResult> r) {
  if (r) return r;
  if (base::Is(r.error(), pipeline::errAnswersBusy())) return r;
  return base::Fail(publicFailure(label, base::Fail(r.error())).error());
}

constexpr std::string_view kSkippedQuestions = "inbox.skippedQuestions";

const base::Error errNoAnswersToSave =
    i18n::E("no answers to save", "n\u00e3o h\u00e1 respostas para salvar");

// Two labels ask the same question when their keys match once the required
// marks are blanks.
bool sameQuestion(std::string_view a, std::string_view b) {
  auto unmarked = [](std::string_view text) {
    std::string out = base::ReplaceAll(text, "\u2731", " ");
    std::replace(out.begin(), out.end(), '*', ' ');
    return store::QuestionKey(out);
  };
  return unmarked(a) == unmarked(b);
}

}  // namespace

void App::bindManual(shell::Bindings& b) {
  // The common screening questions with the answers the profile suggests;
  // an offer the user already took or refused is not made again.
  b.Bind("CommonQuestions", std::function([this]() {
           return call<apply::CommonQuestions>(
               [&](const Ctx& ctx, Svc& s) -> base::Result<apply::CommonQuestions> {
                 TRY_ASSIGN(profile::Profile p, profile(ctx));
                 apply::CommonQuestions out = apply::Common(p);
                 TRY_ASSIGN(std::vector<std::string> resolved,
                            s.options().Store->List(onboarding::kSuggestionsResolvedKey));
                 for (apply::CommonQuestion& q : out.Questions) {
                   if (q.Offer.empty()) continue;
                   std::string id = onboarding::suggestionID("answers." + q.Key, q.Offer, {});
                   if (std::find(resolved.begin(), resolved.end(), id) != resolved.end()) {
                     q.Offer.clear();
                   } else {
                     q.OfferID = id;
                   }
                 }
                 return out;
               });
         }));
  b.Bind("SkipInboxQuestion", std::function([this](std::string id) -> base::Status {
           std::string entry = base::TrimSpace(id);
           if (entry.empty()) return base::Fail(base::Error::New("question id is empty"));
           base::Result<bool> added = entered<bool>([&](store::Store& st) -> base::Result<bool> {
             TRY(st.AddToList(kSkippedQuestions, entry));
             return true;
           });
           if (!added) return base::Fail(added.error());
           return base::Ok();
         }));
  b.Bind("SkippedQuestions", std::function([this]() {
           return entered<std::vector<std::string>>(
               [](store::Store& st) { return st.List(kSkippedQuestions); });
         }));

  // The answers the user typed into forms go into the profile, and over the
  // newest dry run of each job saved for later; the state comes back.
  b.Bind("SaveFieldAnswers", std::function([this](std::vector<apply::LearnedAnswer> answers) {
           return onboarded<onboarding::OnboardingState>(
               [&](onboarding::Service& o) -> base::Result<onboarding::OnboardingState> {
                 if (answers.empty()) return base::Fail(errNoAnswersToSave);
                 TRY(saveLearnedAnswers(o, answers));
                 TRY(saveJobFieldAnswers(answers));
                 emitAny("answers:changed", "{}");
                 return o.getState();
               });
         }));
  // The open questions of the waiting jobs, less the ones the user skipped.
  // A skip list that cannot be read fails the call: showing a skipped
  // question again would undo the user's choice without a word.
  b.Bind("GetQuestionInbox", std::function([this]() {
           return call<pipeline::QuestionInbox>(
               [&](const Ctx& ctx, Svc& s) -> base::Result<pipeline::QuestionInbox> {
                 TRY_ASSIGN(pipeline::QuestionInbox inbox, s.QuestionInbox(ctx));
                 TRY_ASSIGN(std::vector<std::string> skipped,
                            s.options().Store->List(kSkippedQuestions));
                 return hideSkipped(std::move(inbox), skipped);
               });
         }));
  b.Bind("FieldAnswersNow", std::function([this](std::string id,
                                                 std::vector<store::FieldResult> fields) {
           return call<std::vector<apply::FieldAnswer>>(
               [&](const Ctx& ctx, Svc& s) { return s.AnswersNow(ctx, id, fields); });
         }));
  b.Bind("DraftAnswer", std::function([this](pipeline::DraftRequest request) {
           return call<pipeline::Draft>(
               [&](const Ctx& ctx, Svc& s) { return s.DraftAnswer(ctx, std::move(request)); });
         }));

  b.Bind("GetManualAnswers", std::function([this](std::string id) {
           return call<Answers>([&](const Ctx& ctx, Svc& s) { return s.ManualAnswers(ctx, id); });
         }));
  b.Bind("AddManualQuestions", std::function([this](std::string id, std::string text) {
           return call<Answers>(
               [&](const Ctx& ctx, Svc& s) { return s.AddManualQuestions(ctx, id, text); });
         }));
  b.Bind("UpdateManualQuestion", std::function([this](std::string id, int64_t question,
                                                      std::string kind, int64_t max_length) {
           return call<store::ManualAnswer>([&](const Ctx& ctx, Svc& s) {
             return s.UpdateManualQuestion(ctx, id, question, kind, max_length);
           });
         }));
  b.Bind("SaveManualAnswer", std::function([this](std::string id, int64_t question,
                                                  std::string answer) {
           return call<store::ManualAnswer>([&](const Ctx& ctx, Svc& s) {
             return s.SaveManualAnswer(ctx, id, question, answer);
           });
         }));
  b.Bind("DeleteManualQuestion", std::function([this](std::string id, int64_t question) {
           return call0(
               [&](const Ctx& ctx, Svc& s) { return s.DeleteManualQuestion(ctx, id, question); });
         }));
  b.Bind("WriteManualAnswers", std::function([this](std::string id, std::vector<int64_t> ids) {
           return roundResult("write manual answers",
                              call<pipeline::WriteAnswersResult>([&](const Ctx& ctx, Svc& s) {
                                return s.WriteManualAnswers(ctx, id, ids);
                              }));
         }));
  b.Bind("DraftCommonAnswers", std::function([this](std::string id) {
           return roundResult("draft common answers",
                              call<pipeline::WriteAnswersResult>([&](const Ctx& ctx, Svc& s) {
                                return s.DraftCommonAnswers(ctx, id);
                              }));
         }));

  b.Bind("AddManualJob", std::function([this](pipeline::ManualJobInput in) {
           return call<pipeline::ManualJobResult>(
               [&](const Ctx& ctx, Svc& s) { return s.AddManualJob(ctx, in); });
         }));
  b.Bind("MarkApplied", std::function([this](std::string id, std::string applied_on) {
           return call<store::Application>(
               [&](const Ctx& ctx, Svc& s) { return s.MarkApplied(ctx, id, applied_on); });
         }));
  b.Bind("GetAnswerSheet", std::function([this](std::string id) {
           return call<std::vector<pipeline::AnswerItem>>(
               [&](const Ctx& ctx, Svc& s) { return s.AnswerSheet(ctx, id); });
         }));
  b.Bind("OpenJobPosting", std::function([this](std::string id) -> base::Status {
           base::Result<std::string> address =
               call<std::string>([&](const Ctx& ctx, Svc& s) { return s.JobURL(ctx, id); });
           if (!address) return base::Fail(address.error());
           openInBrowser(browserSafeURL(*address));
           return base::Ok();
         }));
  // An erased job's live tab closes with it.
  b.Bind("EraseJobs", std::function([this](Ids ids) {
           base::Result<store::EraseResult> r =
               call<store::EraseResult>([&](const Ctx& ctx, Svc& s) { return s.EraseJobs(ctx, ids); });
           if (r) {
             // Most jobs have no tab: a refusal only says so.
             for (const std::string& id : r->Erased) (void)LiveCloseTab(id);
           }
           return r;
         }));
  b.Bind("RestoreErased", std::function([this](Ids ids) {
           return call<Ids>([&](const Ctx& ctx, Svc& s) { return s.RestoreErased(ctx, ids); });
         }));
}

base::Status App::saveLearnedAnswers(onboarding::Service& o,
                                     const std::vector<apply::LearnedAnswer>& answers) {
  std::lock_guard lock(fieldAnswersMu_);
  TRY_ASSIGN(onboarding::Service::Merged m, o.merged());
  auto [learned, went] = apply::Learn(m.working, answers);
  if (learned.Version == 0) learned.Version = 1;
  // Before the answers: a record whose answer the profile does not hold
  // stands for nothing, while an answer without its record would be
  // offered to every employer.
  TRY(recordAnswerOrigins(answers, went));
  TRY(o.saveUserLayer(learned));
  kickSync();
  refilterJobs();
  return base::Ok();
}

// An answer saved under its own question records the jobs it was given
// for, so that the answer sheet of another employer's job leaves it out;
// one given for no job is no longer any job's.
base::Status App::recordAnswerOrigins(const std::vector<apply::LearnedAnswer>& answers,
                                      const std::vector<std::string>& went) {
  store::Store* st = snapshot().store;
  if (st == nullptr) return base::Ok();
  std::vector<store::AnswerOrigin> origins;
  std::vector<std::string> forgotten;
  std::map<std::string, std::string> companies;  // job id -> its employer
  const base::Time now = base::Now();
  for (size_t i = 0; i < answers.size() && i < went.size(); ++i) {
    if (went[i] != apply::LearnedQuestion) continue;
    const apply::LearnedAnswer& a = answers[i];
    std::string key = apply::LearnedQuestionKey(a);
    const std::string job = base::TrimSpace(a.JobID);
    if (job.empty()) {
      forgotten.push_back(std::move(key));
      continue;
    }
    auto [it, fresh] = companies.try_emplace(job, base::TrimSpace(a.Company));
    if (fresh) {
      base::Result<store::JobRecord> rec = store::Job(*st, job);
      if (rec) {
        it->second = base::TrimSpace(rec->Job.Company);
      } else if (!base::Is(rec.error(), store::ErrNotFound)) {
        return base::Fail(rec.error());
      }
    }
    origins.push_back({.Key = std::move(key), .JobID = job, .Company = it->second,
                       .Answer = base::TrimSpace(a.Value), .At = now});
  }
  return store::RecordAnswerOrigins(*st, origins, forgotten);
}

base::Status App::saveJobFieldAnswers(const std::vector<apply::LearnedAnswer>& answers) {
  std::vector<std::string> order;
  std::map<std::string, std::vector<const apply::LearnedAnswer*>> byJob;
  for (const apply::LearnedAnswer& a : answers) {
    if (a.JobID.empty() || base::TrimSpace(a.Value).empty()) continue;
    auto [it, fresh] = byJob.try_emplace(a.JobID);
    if (fresh) order.push_back(a.JobID);
    it->second.push_back(&a);
  }
  if (order.empty()) return base::Ok();
  store::Store& st = *snapshot().store;
  TRY_ASSIGN(auto members, store::Memberships(st, order));
  for (const std::string& job : order) {
    auto m = members.find(job);
    if (m == members.end()) continue;
    // A form saved for later, or one whose review may still be sent (the
    // jobs the question inbox asks for): the answer completes its review,
    // so that it can be sent without filling the form again.
    if (m->second.SavedAt.IsZero()) {
      TRY_ASSIGN(store::JobRecord rec, store::Job(st, job));
      if (!pipeline::reviewWaits(rec.Status, rec.SubmitClickedAt.has_value())) continue;
    }
    TRY_ASSIGN(std::optional<store::ApplyRun> run, store::LatestFilledDryRun(st, job));
    if (!run) continue;
    std::vector<store::Draft> drafts;
    std::map<std::string, size_t> at;
    auto consider = [&](const store::FieldResult& f) {
      if (f.FieldType == "file") return;
      const std::string key = store::QuestionKey(f.Label) + "|" + f.FieldType + "|" + f.Intent;
      for (const apply::LearnedAnswer* a : byJob[job]) {
        if (a->FieldType != f.FieldType || !sameQuestion(a->Label, f.Label)) continue;
        auto [value, fits] = apply::PickFieldAnswer(base::TrimSpace(a->Value), pipeline::fillerField(f));
        if (!fits || value.empty()) return;
        store::Draft d{.JobID = job, .FieldKey = key, .Label = f.Label, .FieldType = f.FieldType, .Value = value};
        if (auto seen = at.find(key); seen != at.end()) {
          drafts[seen->second] = std::move(d);
        } else {
          at.emplace(key, drafts.size());
          drafts.push_back(std::move(d));
        }
        return;
      }
    };
    for (const store::FieldResult& f : run->Fields) consider(f);
    for (const store::FieldResult& f : run->Unfilled) consider(f);
    if (drafts.empty()) continue;
    TRY(store::SaveDraftAnswers(st, job, drafts, base::Now()));
    emitAny("jobs:changed", "{}");
  }
  return base::Ok();
}

void App::openInBrowser(const std::string& address) {
  // The address goes to the opener as its one argument, never through a
  // shell; the opener refuses anything but a web or mail address. Its own
  // failure is only logged: the page has nothing to do about it.
  base::Status opened = o_.OpenBrowser ? o_.OpenBrowser(address) : shell::OpenURL(address);
  if (!opened) logErr(opened.error().Message());
}

}  // namespace kestrova::app
