// LinkedIn assist mode as the page calls it: the payload, stop and clear,
// invitations with a note and without one under the caps, and the monthly
// note budget; the App side of the step runner (its hooks into the call
// gate, the import lock, the run context, events and the clipboard).
#include "app/app.h"
#include "app/linkedin/linkedin_limits.h"
#include "base/log.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/host.h"
#include "platform/shell/bindings.h"
#include "store/outreach.h"

namespace kestrova::app {

namespace {

// Inclusive upper end of what SetLinkedInNoteBudget accepts; 0 is valid too and leaves only
// invitations without a note.
constexpr int64_t kMaxNoteBudget = 500;

// Wraps a store failure that came after LinkedIn confirmed the invitation, so the text still says
// it went out although the draft was not marked sent.
base::Error notRecorded(const base::Error& err) {
  return i18n::Errorf("Sent on LinkedIn, but couldn't record it here: %s",
                      "Enviado no LinkedIn, mas não foi possível registrar aqui: %s", err.Message());
}

// The end of an invitation step: a confirmed one moves the draft to "sent"
// (marked without a note first when it went without one).
stepEnd inviteEnd(store::Store& s, const store::OutreachDraft& draft, bool bare, const linkedin::Outcome& o) {
  // Nothing is written here: the draft stays "drafted" and no sent count moves.
  if (o.Kind == "already") {
    return {"already", i18n::Sprintf("LinkedIn already shows an invitation to %s as pending.",
                                     "O LinkedIn já mostra um convite para %s como pendente.", draft.Recruiter.Name)};
  }
  // An empty end leaves the classification to endPhase; a "dismissed" outcome, for one, ends the
  // step as "dismissed" with the draft untouched.
  if (o.Kind != "submitted") return {};
  // True when the step was bare from the start, or when a note was prepared but the invitation
  // went out without it.
  const bool without = bare || o.WithoutNote;
  if (without) {
    // Must come before the status change: a draft marked "sent" without this mark would use up one
    // of the month's notes.
    if (base::Status st = store::SetOutreachWithoutNote(s, draft.ID, true); !st) {
      return {"error", notRecorded(st.error()).Message()};
    }
  }
  if (base::Status st = store::SetOutreachStatusVia(s, draft.ID, "sent", "assist", base::Now()); !st) {
    return {"error", notRecorded(st.error()).Message()};
  }
  // Tested before the wider flag, which is also true for a bare step; the other order would speak
  // of "the note" where there never was one.
  if (bare) {
    return {"sent", std::string(i18n::T("You sent the invitation without a note.", "Você enviou o convite sem nota."))};
  }
  if (without) {
    return {"sent",
            std::string(i18n::T("You sent the invitation without the note.", "Você enviou o convite sem a nota."))};
  }
  return {"sent", ""};
}

// Admission again under the runner's lock, then the opening that starts the
// gap, at one moment.
assistCheck admitAndOpen(store::Store& s, int64_t id, bool bare) {
  // Holds the store by reference, which is enough because startAssist runs its checks before it
  // returns.
  return [&s, id, bare]() -> base::Status {
    const base::Time now = base::Now();
    TRY(inviteAdmit(s, id, now, bare));
    // Logged only once the admission has passed, so a refusal doesn't restart the gap. Keep it the
    // last check: one failing after it would leave an opening on record with no step behind it.
    return store::AddOutreachEvent(s, id, "opened", "assist", now);
  };
}

// The invitation step of a draft that passed its own checks: the step
// check, the admission, then the step with the admission again and the
// opening under the runner's lock.
base::Result<LinkedInAssist> openInvite(assistRunner& runner, store::Store& st, const store::OutreachDraft& draft,
                                        bool bare, const base::Time& now) {
  linkedin::Task task;
  task.Kind = bare ? "invite_bare" : "invite";
  if (!bare) task.Text = draft.Note;
  task.ProfileURL = draft.Recruiter.ProfileURL;
  task.Name = draft.Recruiter.Name;
  // Needs only the task, so a note of 301 characters or an address that is no member profile is
  // refused before caps and gap are looked at.
  TRY(linkedin::CheckTask(task));
  // Comes ahead of the runner's own refusals. With a 45 s gap and an opening 10 s ago the user is
  // told to wait 35 more seconds, even if a step is still active.
  TRY(inviteAdmit(st, draft.ID, now, bare));
  AssistStep step;
  step.Kind = "outreach";
  if (bare) step.Key = "invite_bare";
  step.DraftID = draft.ID;
  // The work function runs later on the step's thread, so it takes a plain pointer and its own
  // copy of the draft. The store has to stay open until that thread ends; the step's place in the
  // call gate makes shutdown wait for it.
  store::Store* s = &st;
  TRY(runner.startAssist(
      std::move(step), [s, draft, bare](const linkedin::Outcome& o) { return inviteEnd(*s, draft, bare, o); },
      {admitAndOpen(st, draft.ID, bare)}, std::move(task)));
  // Read after the start, so the payload already has the new step and the next opening time set by
  // the logged opening.
  return runner.assistState();
}

}  // namespace

// Fails rather than dropping the text, so a caller can't report a copy that didn't happen.
base::Status WindowPort::SetClipboard(std::string_view) {
  return base::Fail(i18n::Errorf("this window has no clipboard", "esta janela não tem área de transferência"));
}

// The hooks capture this App, so the runner must not outlive it. Those for the store and the run
// context take a new snapshot on each call and so see a store opened after the runner was made.
std::unique_ptr<assistRunner> App::newLinkedInAssist() {
  assistDeps d;
  d.Store = [this] { return snapshot().store; };
  d.Gate = &calls_;
  d.TryImport = [this]() -> std::optional<std::unique_lock<std::mutex>> {
    onboarding::Service* o = onboardingService();
    // Without an onboarding service there is nothing to hold, and the empty lock lets the step go
    // ahead.
    if (o == nullptr) return std::unique_lock<std::mutex>();
    std::unique_lock<std::mutex> held = o->tryImportLock();
    // A failed try has to become nullopt: the runner takes an empty lock to mean "nothing to hold"
    // and would start the step during an import.
    if (!held.owns_lock()) return std::nullopt;
    return held;
  };
  d.RunContext = [this] { return snapshot().runCtx; };
  d.Emit = [this](std::string_view event, std::string_view payload) { emitAny(event, payload); };
  d.CopyText = [this](std::string_view text) { return copyToClipboard(text); };
  // The type is written app::assistDriver because inside App the bare name finds the member
  // function assistDriver.
  d.NewDriver = [this]() -> base::Result<std::shared_ptr<app::assistDriver>> {
    // A driver given in the options wins over the real assistant, which is how tests put in a
    // scripted one.
    if (o_.LinkedInDriver) return o_.LinkedInDriver();
    return assistantDriver(linkedInDir(),
                           [this](const linkedin::Diagnostic& diag) { saveAssistDiagnostic(diag); });
  };
  d.ApplyPrefs = [this] { applyLinkedInPrefs(); };
  return std::make_unique<assistRunner>(std::move(d));
}

void App::saveAssistDiagnostic(const linkedin::Diagnostic& d) {
  saveDiagnostic(d);
  emitBackground();
}

base::Result<std::shared_ptr<app::assistDriver>> App::assistDriver() { return liAssist_->driver(); }

base::Status App::startAssist(AssistStep step, assistWork work, std::vector<assistCheck> checks,
                              linkedin::Task task) {
  return liAssist_->startAssist(std::move(step), std::move(work), std::move(checks), std::move(task));
}

base::Result<LinkedInAssist> App::assistState() { return liAssist_->assistState(); }

base::Result<LinkedInAssist> App::emitAssist() { return liAssist_->emitAssist(); }

base::Status App::releaseLinkedInWindow() { return liAssist_->releaseLinkedInWindow(); }

void App::shutdownLinkedInAssist() { liAssist_->shutdown(); }

base::Result<LinkedInAssist> App::GetLinkedInAssist() {
  return entered<LinkedInAssist>([this](store::Store&) { return liAssist_->assistState(); });
}

// Doesn't go through entered, so it succeeds even while the app is still starting or when no step
// runs.
base::Status App::StopLinkedInAssist() {
  liAssist_->stop();
  return base::Ok();
}

base::Result<LinkedInAssist> App::ClearLinkedInAssist() {
  return entered<LinkedInAssist>([this](store::Store&) { return liAssist_->clear(); });
}

base::Result<LinkedInAssist> App::OpenOutreachAssist(int64_t draft_id) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    const base::Time now = base::Now();
    TRY_ASSIGN(std::optional<AssistBlock> block, assistBlock(st, now));
    // The message below reads block without a check, so pausesNotes must answer false for an empty
    // block.
    if (pausesNotes(block, now)) {
      return base::Fail(i18n::Errorf("recruiter notes are paused: %s",
                                     "as notas para recrutadores estão pausadas: %s", block->Message));
    }
    base::Result<store::OutreachDraft> read = store::GetOutreachDraft(st, draft_id);
    if (!read) {
      // Only a missing draft gets its own text with the id; other store errors pass through
      // unchanged.
      if (base::Is(read.error(), store::ErrNotFound)) return base::Fail(draftNotFound(draft_id));
      return base::Fail(read.error());
    }
    const store::OutreachDraft draft = std::move(*read);
    if (draft.Status != "drafted") return base::Fail(errAlreadyMarked(draft.Status));
    if (draft.Recruiter.ProfileURL.empty()) return base::Fail(errNoProfileAddress());
    TRY(checkLinkedInURL(draft.Recruiter.ProfileURL));
    // Read after the draft's own checks, so a draft with no profile address gets that refusal even
    // when the budget is used up.
    TRY_ASSIGN(NotesMonth month, notesMonth(st, now));
    if (month.UsedUp) {
      return base::Fail(i18n::Errorf(
          "you've used this month's %d of %d invitation notes: connect without a note instead, and send your "
          "message once they accept",
          "você já usou %d de %d notas de convite deste mês: conecte sem nota e envie sua mensagem quando a "
          "pessoa aceitar",
          month.Used, month.Budget));
    }
    return openInvite(*liAssist_, st, draft, false, now);
  });
}

// Checks neither the note budget nor a pause on notes, since no note is spent; the admission in
// openInvite still applies.
base::Result<LinkedInAssist> App::OpenOutreachInviteBare(int64_t draft_id) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    TRY_ASSIGN(store::OutreachDraft draft, draftForStep(st, draft_id));
    if (draft.Status != "drafted") return base::Fail(errAlreadyMarked(draft.Status));
    return openInvite(*liAssist_, st, draft, true, base::Now());
  });
}

base::Result<LinkedInAssist> App::SetLinkedInNoteBudget(int64_t notes) {
  // Checked outside entered, so a number out of range is refused whether or not the store is open.
  if (notes < 0 || notes > kMaxNoteBudget) {
    return base::Fail(i18n::Errorf("pick between 0 and %d notes a month", "escolha entre 0 e %d notas por mês",
                                   kMaxNoteBudget));
  }
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    TRY(st.SetJSON(kNoteBudgetKey, notes));
    // Emits as well as returns, because no step starts here that would tell the page about the new
    // budget.
    return liAssist_->emitAssist();
  });
}

void App::bindLinkedInAssist(shell::Bindings& b) {
  b.Bind("GetLinkedInAssist", std::function([this]() { return GetLinkedInAssist(); }));
  b.Bind("StopLinkedInAssist", std::function([this]() { return StopLinkedInAssist(); }));
  b.Bind("ClearLinkedInAssist", std::function([this]() { return ClearLinkedInAssist(); }));
  b.Bind("OpenOutreachAssist", std::function([this](int64_t id) { return OpenOutreachAssist(id); }));
  b.Bind("OpenOutreachInviteBare", std::function([this](int64_t id) { return OpenOutreachInviteBare(id); }));
  b.Bind("SetLinkedInNoteBudget", std::function([this](int64_t notes) { return SetLinkedInNoteBudget(notes); }));
}

}  // namespace kestrova::app
