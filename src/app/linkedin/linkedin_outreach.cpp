// Recruiter outreach drafts: the backend writes an invitation note from the
// user's profile and the recruiter's details, the store keeps it, and the
// user reviews, edits, re-states and deletes it. Also the backend task
// wrapper's usage record and the checks every outreach operation shares.
#include "api/ops_tasks.h"
#include "app/app.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_outreach.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "store/runs_usage.h"

namespace kestrova::app {

// Input is cleaned and checked first, and the work then runs inside one of two helpers: assist for
// the drafting call to the backend, entered for steps that need the store alone. DraftOutreach
// cleans the recruiter, reads the merged profile, asks the backend, records the usage and saves
// the note, in that order. The edit methods trim and count their text before they reach the store,
// and a missing draft comes back as a refusal that names its id. bindOutreach makes the operations
// callable from the page by name.
std::string squash(std::string_view text) { return base::CollapseSpace(text); }

// Text that fits is returned as it came, with any outer blanks, so callers squash it first. The
// trim matters after a cut: with a limit of 200, 199 letters, a blank and a "b" become 199
// letters.
std::string cutTo(std::string_view text, size_t limit) {
  if (base::RuneCount(text) <= limit) return std::string(text);
  return base::TrimSpace(base::TruncateRunes(text, limit));
}

namespace {

// A missing draft reads as the draft refusal; other errors pass unchanged.
base::Status draftFound(const base::Status& s, int64_t id) {
  // The store's general error carries no id the user would know, so it is swapped for one that
  // does, such as "outreach draft 9999 not found".
  if (!s && base::Is(s.error(), store::ErrNotFound)) return base::Fail(draftNotFound(id));
  return s;
}

}  // namespace

base::Result<tasks::Recruiter> cleanRecruiter(std::string_view name, std::string_view headline,
                                              std::string_view company,
                                              std::string_view profile_url) {
  // Squashing comes before cutting, so runs of blanks do not use up the limit. The address is only
  // trimmed: a shortened one would point elsewhere, so an overlong address is refused by
  // checkLinkedInURL instead.
  tasks::Recruiter r{.Name = cutTo(squash(name), kRecruiterNameMax),
                     .Headline = cutTo(squash(headline), kRecruiterHeadlineMax),
                     .Company = cutTo(squash(company), kRecruiterCompanyMax),
                     .ProfileURL = base::TrimSpace(profile_url)};
  // Tested after the clean-up, so a name made of blanks counts as missing. The company has no such
  // test and may stay empty.
  if (r.Name.empty()) {
    return base::Fail(i18n::E("recruiter name is required", "informe o nome do recrutador"));
  }
  if (r.Headline.empty()) {
    return base::Fail(i18n::E("recruiter headline is required", "informe o título do recrutador"));
  }
  // An empty address passes this check, so a draft can be made before the recruiter's address is
  // known.
  TRY(checkLinkedInURL(r.ProfileURL));
  return r;
}

std::shared_ptr<api::Client> App::backendClient() {
  // The lock covers just the copy of the shared pointer. The caller's copy keeps the client alive
  // during a long request, even if api_ is replaced meanwhile.
  std::lock_guard lock(accMu_);
  return api_;
}

void App::recordUsage(std::string_view task) {
  view v = snapshot();
  if (v.store == nullptr) return;
  base::Status s = store::AddUsage(*v.store, {.Task = std::string(task), .At = base::Now()});
  // A failed write is logged and not returned, so an answer the backend has already given is not
  // lost over its usage record.
  if (!s) logErr("record " + std::string(task) + " usage: " + s.error().Message());
}

base::Result<OutreachDraft> App::DraftOutreach(std::string name, std::string headline,
                                               std::string company, std::string profile_url) {
  // The details are checked before the gate, so a bad one is answered also
  // while the program starts.
  TRY_ASSIGN(tasks::Recruiter recruiter, cleanRecruiter(name, headline, company, profile_url));
  // assist refuses the call while the app is starting or shutting down, and turns an exception
  // thrown in here into an error. Its context goes to the client so that the request can be
  // cancelled.
  return assist<OutreachDraft>([&](const base::Context& ctx) -> base::Result<OutreachDraft> {
    onboarding::Service* o = onboardingService();
    if (o == nullptr) return base::Fail(errStillStarting());
    TRY_ASSIGN(onboarding::Service::Merged m, o->merged());
    // Refused before the request is built, so a user without a profile causes no backend call and
    // no usage record.
    if (m.layers.empty()) return base::Fail(errNoProfile());
    std::shared_ptr<api::Client> client = backendClient();
    base::Result<tasks::DraftOutreachResponse> answer = api::DraftOutreach(
        *client, ctx, tasks::DraftOutreachRequest{.Profile = m.working, .Recruiter = recruiter});
    // A failed request leaves here, ahead of recordUsage, so only answered calls are counted.
    if (!answer) {
      return base::Fail(i18n::Errorf("draft outreach note: %w",
                                     "escrever a nota para o recrutador: %w", answer.error()));
    }
    // Recorded before the note is looked at: a blank note is refused below, yet the backend did
    // answer and the call counts.
    recordUsage("draft_outreach");
    // The note is kept as written, also over the invitation limit: the user
    // shortens it while reviewing.
    std::string note = base::TrimSpace(answer->Note);
    if (note.empty()) {
      return base::Fail(base::Error::New("draft outreach note: the backend returned an empty note"));
    }
    // The empty braces leave the job and the follow-up message unset, so a message the backend may
    // have sent along is dropped for a plain draft.
    base::Result<store::OutreachDraft> saved =
        store::AddOutreachDraftFor(*snapshot().store, recruiter, note, {}, base::Now());
    if (!saved) return base::Fail(base::Errorf("save outreach draft: %w", saved.error()));
    return *saved;
  });
}

base::Result<std::vector<OutreachDraft>> App::ListOutreachDrafts() {
  return entered<std::vector<OutreachDraft>>(
      [](store::Store& st) -> base::Result<std::vector<OutreachDraft>> {
        TRY_ASSIGN(std::vector<store::OutreachDraft> ds, store::OutreachDrafts(st));
        return ds;
      });
}

namespace {

// A store step as the empty result the gate helper carries.
struct done {};

// Keeps the error and drops the empty value, so the bound methods can return a plain Status.
base::Status statusOf(const base::Result<done>& r) {
  if (!r) return base::Fail(r.error());
  return base::Ok();
}

}  // namespace

base::Status App::SetOutreachStatus(int64_t id, std::string status) {
  return statusOf(entered<done>([&](store::Store& st) -> base::Result<done> {
    // The status is not checked here. The store refuses an unknown one such as "won", and
    // draftFound lets that error through unchanged.
    TRY(draftFound(store::SetOutreachStatusVia(st, id, status, "manual", base::Now()), id));
    return done{};
  }));
}

base::Status App::DeleteOutreachDraft(int64_t id) {
  return statusOf(entered<done>([&](store::Store& st) -> base::Result<done> {
    // Not wrapped in draftFound: deleting the same id twice succeeds both times.
    TRY(store::DeleteOutreachDraft(st, id));
    return done{};
  }));
}

base::Status App::UpdateOutreachNote(int64_t id, std::string note) {
  const std::string trimmed = base::TrimSpace(note);
  // Counted after trimming and in code points: 300 two-byte letters with blanks around them pass,
  // 301 do not. A generated note may be stored over this limit, but an edit must fit it.
  const size_t n = base::RuneCount(trimmed);
  if (n == 0) return base::Fail(i18n::E("the note is empty", "a nota está vazia"));
  if (n > kNoteMax) {
    return base::Fail(i18n::Errorf("the note is %d characters; LinkedIn allows at most %d",
                                   "a nota tem %d caracteres; o LinkedIn permite no máximo %d",
                                   static_cast<int64_t>(n), static_cast<int64_t>(kNoteMax)));
  }
  return statusOf(entered<done>([&](store::Store& st) -> base::Result<done> {
    TRY(draftFound(store::UpdateOutreachNote(st, id, trimmed, base::Now()), id));
    return done{};
  }));
}

base::Status App::UpdateOutreachMessage(int64_t id, std::string message) {
  const std::string trimmed = base::TrimSpace(message);
  const size_t n = base::RuneCount(trimmed);
  if (n == 0) return base::Fail(i18n::E("the message is empty", "a mensagem está vazia"));
  // The limit itself is allowed: 2000 code points are stored, 2001 are refused.
  if (n > kMessageMax) {
    return base::Fail(i18n::Errorf("the message is %d characters; keep it under %d",
                                   "a mensagem tem %d caracteres; mantenha abaixo de %d",
                                   static_cast<int64_t>(n), static_cast<int64_t>(kMessageMax)));
  }
  return statusOf(entered<done>([&](store::Store& st) -> base::Result<done> {
    TRY(draftFound(store::UpdateOutreachMessage(st, id, trimmed, base::Now()), id));
    return done{};
  }));
}

// The names and the order of the arguments are what the page calls with, so changing either breaks
// the page. The lambdas hold a bare this, so the App must outlive every call made through the
// bindings.
void App::bindOutreach(shell::Bindings& b) {
  using S = std::string;
  b.Bind("DraftOutreach", std::function([this](S name, S headline, S company, S url) {
           return DraftOutreach(std::move(name), std::move(headline), std::move(company),
                                std::move(url));
         }));
  b.Bind("ListOutreachDrafts", std::function([this]() { return ListOutreachDrafts(); }));
  b.Bind("SetOutreachStatus", std::function([this](int64_t id, S status) {
           return SetOutreachStatus(id, std::move(status));
         }));
  b.Bind("DeleteOutreachDraft",
         std::function([this](int64_t id) { return DeleteOutreachDraft(id); }));
  b.Bind("UpdateOutreachNote", std::function([this](int64_t id, S note) {
           return UpdateOutreachNote(id, std::move(note));
         }));
  b.Bind("GetJobFollowUp", std::function([this](S job) { return GetJobFollowUp(std::move(job)); }));
  // Takes the four recruiter details in the same order as DraftOutreach, with the job's id as the
  // fifth argument.
  b.Bind("DraftJobOutreach", std::function([this](S name, S headline, S company, S url, S job) {
           return DraftJobOutreach(std::move(name), std::move(headline), std::move(company),
                                   std::move(url), std::move(job));
         }));
  b.Bind("UpdateOutreachMessage", std::function([this](int64_t id, S message) {
           return UpdateOutreachMessage(id, std::move(message));
         }));
  b.Bind("OpenOutreachMessage", std::function([this](int64_t id) { return OpenOutreachMessage(id); }));
}

}  // namespace kestrova::app
