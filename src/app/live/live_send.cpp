#include "app/live/live_send.h"

#include <atomic>
#include <memory>

#include "adapterfault/known_errors.h"
#include "app/applier/browser_applier.h"
#include "app/live/live_sent.h"
#include "apply/fields/value.h"
#include "apply/page/errors.h"
#include "apply/run/kept_fields.h"
#include "base/hash.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"
#include "pipeline/review_drafts.h"
#include "pipeline/review_open.h"
#include "store/apply_runs.h"

namespace kestrova::app {

const base::Error& errAlreadySending() {
  static const base::Error e =
      i18n::E("this application is already being sent", "esta candidatura já está sendo enviada");
  return e;
}
const base::Error& errSiteCantSend() {
  static const base::Error e =
      i18n::E("the app can't send from its own browser on this site yet: save it and send it from the Pipeline",
              "o app ainda não envia pelo navegador dele neste site: salve e envie pelo Pipeline");
  return e;
}
const base::Error& errFieldsEmpty() {
  static const base::Error e = i18n::E("some required fields are still empty", "ainda faltam campos obrigatórios");
  return e;
}
const base::Error& errNotSentHere() {
  static const base::Error e =
      i18n::E("the application could not be sent from here", "não foi possível enviar a candidatura daqui");
  return e;
}
const base::Error& errCapReached() {
  static const base::Error e = i18n::E("today's limit is reached: save it and send it tomorrow",
                                       "o limite de hoje foi atingido: salve e envie amanhã");
  return e;
}
const base::Error& errFillFirst() {
  static const base::Error e = i18n::E("fill this form with the app first, then send it",
                                       "preencha este formulário pelo app primeiro, depois envie");
  return e;
}
const base::Error& errMaybeSent() {
  static const base::Error e = i18n::E("this job may already have been sent: check your e-mail",
                                       "esta vaga pode já ter sido enviada: confira seu e-mail");
  return e;
}
const base::Error& errFormChanged() {
  static const base::Error e = i18n::E("the site's form changed since this was filled: fill it again",
                                       "o formulário do site mudou desde o preenchimento: preencha de novo");
  return e;
}

const base::Error& errAnswerNotShown() {
  static const base::Error e = i18n::E("the tab does not show an answer you gave in the question inbox",
                                       "a aba não mostra uma resposta que você deu na caixa de perguntas");
  return e;
}

const base::Error& errSendChanged() {
  static const base::Error e =
      i18n::E("the tab changed since you pressed Send, so nothing was sent: check what it shows now and send again",
              "a aba mudou desde que voc\u00ea apertou Enviar, ent\u00e3o nada foi enviado: confira o que ela mostra "
              "agora e envie de novo");
  return e;
}

std::string shownDigest(const std::vector<apply::SnapshotField>& snap, const std::vector<pageChange>& changes) {
  // Each text ends with a separator no form's text holds, so no two
  // different pages join into the same bytes.
  base::Sha256Hasher h;
  auto put = [&](std::string_view text) {
    h.Write(text);
    h.Write(std::string_view("\x1f", 1));
  };
  for (const apply::SnapshotField& f : snap) {
    put(f.Ref);
    put(f.Label);
    put(f.FieldType);
    put(base::TrimSpace(f.Value));
  }
  h.Write(std::string_view("\x1e", 1));
  for (const pageChange& c : changes) {
    put(c.Ref);
    put(c.Value);
    put(c.Filled);
    put(c.Added ? "added" : "changed");
  }
  return h.SumHex();
}

base::Error fieldsOpenError(const std::vector<std::string>& labels) {
  if (labels.empty()) return errFieldsEmpty();
  return base::Error::WithWrapped(pipeline::openFieldsMessage(labels), {errFieldsEmpty()});
}

base::Error heldError(const liveHeld& held) {
  if (!held.open.empty() || held.unshown.empty()) return fieldsOpenError(held.open);
  return base::Error::WithWrapped(
      i18n::Sprintf("the tab does not show the answer you gave in the question inbox for: %s \u2014 press Fill "
                    "again to put it there, or keep what the tab shows with \"Keep the page's value\" on "
                    "the field, then send again",
                    "a aba n\u00e3o mostra a resposta que voc\u00ea deu na caixa de perguntas para: %s \u2014 use "
                    "Preencher de novo para coloc\u00e1-la l\u00e1, ou fique com o que a aba mostra com \"Manter o "
                    "valor da p\u00e1gina\" no campo, e envie de novo",
                    base::Join(held.unshown, "; ")),
      {errAnswerNotShown()});
}

liveHeld liveOpenFields(const std::vector<apply::SnapshotField>& snap, const std::vector<store::Draft>& stored,
                        const savedRun& run, const profile::Profile& p, const std::set<std::string>& confirmed) {
  liveHeld out;
  auto add = [](std::vector<std::string>& to, std::string label, std::string_view fieldType) {
    label = std::string(base::TrimSpace(label));
    if (label.empty()) label = "(" + std::string(fieldType) + ")";
    if (std::ranges::find(to, label) == to.end()) to.push_back(std::move(label));
  };
  // A field the page still shows as the tab was filled while the job holds
  // a newer answer: sending the page would send the fill's words. Named for
  // that alone, not as one to answer.
  const plannedFields planned(run.fields);
  const pipeline::draftFinder find = pipeline::draftLookup(stored);
  for (const apply::SnapshotField& f : snap) {
    if (unshownAnswer(f, planned.find(f), find, run)) add(out.unshown, f.Label, f.FieldType);
  }
  auto named = [&](const std::string& label) { return std::ranges::find(out.unshown, label) != out.unshown.end(); };
  // A required field the page shows empty, whatever the run or a draft says.
  for (const apply::SnapshotField& f : snap) {
    if (!f.Required || f.FieldType == "file" || !base::TrimSpace(f.Value).empty()) continue;
    add(out.open, f.Label, f.FieldType);
  }
  // The review as the Apply tab reads it: the tab's run with the job's
  // drafts laid over it, and over those what the user changed on the page
  // since (a change there confirms a draft, as the inbox does).
  store::ApplyRun shown = runOf(store::ApplyRun{}, apply::Result{.Fields = run.fields});
  // A draft the user confirmed in the live panel keeps its words: it is
  // the user's now, as a changed one is.
  for (size_t i = 0; i < shown.Fields.size() && i < run.fields.size(); ++i) {
    if (!run.fields[i].Ref.empty() && confirmed.contains(run.fields[i].Ref)) shown.Fields[i].Source = apply::SourceDraft;
  }
  std::vector<store::Draft> drafts = stored;
  const pageDrafts page = draftsFromSnapshot(snap, stored);
  for (store::Draft& d : changedFields(snap, page, stored, planned, {}, nullptr, run).changed) {
    drafts.push_back(std::move(d));
  }
  pipeline::overlayDrafts(shown, drafts);
  for (std::string& label : pipeline::openReviewFields(shown, p, run.job)) add(out.open, std::move(label), "");
  std::erase_if(out.open, named);
  return out;
}

base::Error sendRefusal(const std::optional<base::Error>& err) {
  if (!err) return errNotSentHere();
  if (const pipeline::ErrLiveSend* r = base::As<pipeline::ErrLiveSend>(*err)) {
    if (r->Reason == pipeline::kLiveSendCap) return errCapReached();
    if (r->Reason == pipeline::kLiveSendNeedsFill) return errFillFirst();
    if (r->Reason == pipeline::kLiveSendMayHaveBeenSent) return errMaybeSent();
    return errNotSentHere();
  }
  if (base::Is(*err, apply::ErrRequiredUnfilled)) return errFieldsEmpty();
  if (base::Is(*err, apply::ErrSiteNotCleared) || base::Is(*err, apply::ErrTabCannotSend)) return errSiteCantSend();
  if (base::Is(*err, adapterfault::ErrReviewedAdapter)) return errFormChanged();
  if (const apply::FormDiffers* d = base::As<apply::FormDiffers>(*err)) return sendChangedError(*d, *err);
  return errNotSentHere();
}

base::Error sendChangedError(const apply::FormDiffers& d, const base::Error& cause) {
  std::vector<std::string> labels;
  for (const apply::FormDifference& f : d.Differences) {
    std::string label(base::TrimSpace(f.Label));
    if (label.empty()) label = "(" + f.FieldType + ")";
    if (std::ranges::find(labels, label) == labels.end()) labels.push_back(std::move(label));
  }
  if (labels.empty()) return base::Error::WithWrapped(errSendChanged().Message(), {errSendChanged(), cause});
  return base::Error::WithWrapped(
      i18n::Sprintf("the tab changed since you pressed Send, so nothing was sent: %s \u2014 check what it shows "
                    "now and send again",
                    "a aba mudou desde que voc\u00ea apertou Enviar, ent\u00e3o nada foi enviado: %s \u2014 confira "
                    "o que ela mostra agora e envie de novo",
                    base::Join(labels, "; ")),
      {errSendChanged(), cause});
}

namespace {

bool waitsForUser(const std::string& phase) { return phase == "needs_you" || phase == "ready"; }

}  // namespace

namespace {

// What the tab shows for a send: the fields that hold it back and the
// changes in the page the panel lists.
struct shownTab {
  liveHeld held;
  std::vector<pageChange> changes;
  std::vector<pageAnswer> answers;
};

// The tab's page against the job's drafts and the run; an error when the
// stored drafts cannot be read.
base::Result<shownTab> openOnPage(const liveSender& s, const std::vector<apply::SnapshotField>& snap,
                                  const savedRun& run) {
  std::vector<store::Draft> stored;
  if (s.saver.store != nullptr) {
    TRY_ASSIGN(stored, store::Drafts(*s.saver.store, run.jobID));
  }
  // The fields the live view holds for the user's own: confirmed or filled
  // from the panel, or carried from another tab.
  std::set<std::string> confirmed;
  for (const livebrowser::Field& f : s.saver.live->Fields(run.jobID)) {
    if (!f.Ref.empty() && !f.NeedsReview && f.State == "filled") confirmed.insert(f.Ref);
  }
  shownTab out{.changes = pageChanges(snap, stored, run), .answers = unshownAnswers(snap, stored, run)};
  // Whether the profile answers a field now is asked of the user's profile
  // as it stands; without it, of the one the fill used.
  if (s.saver.merged) {
    if (base::Result<profile::Profile> merged = s.saver.merged()) {
      out.held = liveOpenFields(snap, stored, run, *merged, confirmed);
      return out;
    }
  }
  out.held = liveOpenFields(snap, stored, run, run.profile, confirmed);
  return out;
}

// The refusal of a send that does not carry what the tab shows now: the
// job's own reason first where the pipeline refuses it anyway (a page shown
// again would not let it go), else that the tab changed.
base::Error refusedUnseen(const liveSender& s, const std::string& jobID) {
  if (s.reason && s.saver.store != nullptr) {
    if (base::Result<std::string> reason = s.reason(jobID); reason && !reason->empty()) {
      return sendRefusal(pipeline::liveSendError(*reason));
    }
  }
  return errSendChanged();
}

}  // namespace

liveGate liveSendGate(const liveSender& s, const std::optional<sendTab>& tab, const std::string& jobID) {
  livebrowser::Manager& m = *s.saver.live;
  if (!waitsForUser(m.Phase(jobID))) return {false, std::string(kSendBusy)};
  if (s.saver.store != nullptr) {
    base::Result<std::string> reason = s.reason(jobID);
    // The view shows a fill's end a moment before the pipeline has stored
    // the fill's run: a Send pressed in that moment waits for the record
    // rather than being told to fill a form that was just filled.
    for (int tries = 0; reason && *reason == pipeline::kLiveSendNeedsFill && tries < 60; ++tries) {
      if (!base::SleepFor(s.parent, 50 * base::Millisecond)) break;
      reason = s.reason(jobID);
    }
    if (!reason) return {false, std::string(kSendBusy)};
    if (*reason == pipeline::kLiveSendMayHaveBeenSent || *reason == pipeline::kLiveSendCap ||
        *reason == pipeline::kLiveSendNeedsFill) {
      return {false, *reason};
    }
  }
  if (tab && tab->engine != nullptr) {
    auto [ctx, cancel] = base::WithTimeout(s.parent, 5 * base::Second);
    base::Result<std::vector<apply::SnapshotField>> snap = tab->engine->KeptSnapshot(ctx, tab->run.jobID);
    if (!snap) {
      cancel();
      return {false, std::string(kSendBusy)};
    }
    base::Result<shownTab> shown = openOnPage(s, *snap, tab->run);
    if (!shown) {
      cancel();
      return {false, std::string(kSendBusy)};
    }
    liveGate out{.Shown = shownDigest(*snap, shown->changes)};
    out.Changed = std::move(shown->changes);
    out.Answers = std::move(shown->answers);
    liveHeld& held = shown->held;
    if (!held.empty()) {
      cancel();
      out.Reason = held.open.empty() ? kSendAnswerNotShown : kSendFieldsLeft;
      out.Open = std::move(held.open);
      out.Unshown = std::move(held.unshown);
      return out;
    }
    out.Allowed = tab->engine->Sendable(ctx, tab->run.jobID);
    cancel();
    if (out.Allowed) return out;
    out.Reason = kSendSiteNotCleared;
    return out;
  }
  return {false, std::string(kSendSiteNotCleared)};
}

base::Status liveSubmit(const liveSender& s, const sendTab& tab, const std::string& shown) {
  livebrowser::Manager& m = *s.saver.live;
  const std::string& id = tab.run.jobID;
  auto [before, moved] = m.BeginPhase(id, {"needs_you", "ready"}, "sending");
  if (!moved) {
    if (m.Phase(id) == "sending") return base::Fail(errAlreadySending());
    return base::Fail(livebrowser::errLiveBusy());
  }
  const std::string wall;  // a tab that waits for the user stands at no wall
  auto restore = [&] { m.SetPhase(id, before, wall, ""); };

  // The form as the user confirmed it; the engine reads it again right
  // before its click and sends nothing where it differs.
  std::vector<apply::SnapshotField> confirmed;
  {
    auto [ctx, cancel] = base::WithTimeout(s.parent, 180 * base::Second);
    // Fields still to answer are named first, as the gate names them,
    // wherever the page may send from.
    base::Result<std::vector<apply::SnapshotField>> page = s.saver.snapshot(ctx, id);
    if (!page) {
      cancel();
      restore();
      return base::Fail(livebrowser::errNoLivePage());
    }
    base::Result<shownTab> now = openOnPage(s, *page, tab.run);
    if (now && !now->held.empty()) {
      cancel();
      restore();
      return base::Fail(heldError(now->held));
    }
    if (tab.engine == nullptr || !tab.engine->Sendable(ctx, id)) {
      cancel();
      restore();
      return base::Fail(errSiteCantSend());
    }
    // The tab must show what the panel showed when the user said yes: a
    // value the page changed since, or an answer stored meanwhile, is
    // shown first, never carried unseen. Checked before anything is stored.
    if (!now || shownDigest(*page, now->changes) != shown) {
      cancel();
      restore();
      return base::Fail(refusedUnseen(s, id));
    }
    base::Result<savedPage> saved = savePage(ctx, s.saver, false, tab.run);
    cancel();
    if (!saved) {
      restore();
      return base::Fail(saved.error());
    }
    // What the user changed on the page is among the drafts now; the page
    // read for the save must still be the one confirmed.
    if (shownDigest(saved->page, now->changes) != shown) {
      restore();
      return base::Fail(errSendChanged());
    }
    base::Result<shownTab> after = openOnPage(s, saved->page, tab.run);
    if (!after || !after->held.empty()) {
      restore();
      return base::Fail(after ? heldError(after->held) : errNotSentHere());
    }
    confirmed = std::move(saved->page);
  }

  // The adapter the dry run was reviewed with must still be the one in
  // force when the click comes.
  std::optional<store::ApplyRun> reviewed;
  if (s.verify && s.saver.store != nullptr) {
    base::Result<std::optional<store::ApplyRun>> latest = store::LatestFilledDryRun(*s.saver.store, id);
    if (latest) reviewed = std::move(*latest);
  }
  auto pressed = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<apply::Engine> engine = tab.engine;
  const base::Context parent = s.parent;
  pipeline::Service::SendOp op = [&, engine, parent, pressed](const std::function<base::Status()>& gate) {
    apply::SubmitGate g = gate;
    if (g && reviewed && !reviewed->AdapterID.empty()) {
      const std::string adapter = reviewed->AdapterID;
      const std::string digest = reviewed->AdapterDigest;
      g = [verify = s.verify, gate, adapter, digest]() -> base::Status {
        if (std::optional<base::Error> bad = verify(adapter, digest)) {
          return base::Fail(base::Errorf("%w: %v", adapterfault::ErrReviewedAdapter, *bad));
        }
        return gate();
      };
    }
    store::ApplyRun start;
    start.JobID = id;
    start.Mode = std::string(store::ModeSubmit);
    start.StartedAt = base::Now();
    apply::Result r;
    base::Status st = engine->SubmitKept(base::WithValue(parent, apply::keptShownKey, confirmed), id, g, r);
    if (r.Clicked || r.Submitted) pressed->store(true);
    pipeline::ApplyAttempt a{.run = runOf(std::move(start), r)};
    if (!st) a.err = st.error();
    return a;
  };
  base::Result<pipeline::ApplyAttempt> sent = s.sendFromTab(id, op);
  if (sent && !sent->err && sent->run.Submitted) {
    m.SetPhase(id, "sent", "", "");
    return base::Ok();
  }
  const bool clicked = pressed->load() || (sent && (sent->run.Clicked || sent->run.Submitted));
  // A send the guard held with nothing sent is no send that may have gone
  // out: it is refused in the words of a form that changed.
  const bool held = sent && sent->err && base::Is(*sent->err, apply::ErrHeldNotSent);
  if (clicked && !held) {
    m.SetPhase(id, "error", "",
               std::string(i18n::T("it may have been sent: check your e-mail before trying again",
                                   "pode ter sido enviada: confira seu e-mail antes de tentar de novo")));
    return base::Fail(errNotSentHere());
  }
  restore();
  // A job known to be sent is refused in the words of a sure send.
  if (!sent) return base::Fail(knownSendRefusal(sendRefusal(sent.error()), s.saver.store, id));
  return base::Fail(knownSendRefusal(sendRefusal(sent->err), s.saver.store, id));
}

}  // namespace kestrova::app
