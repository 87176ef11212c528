#include "app/applier/tab_work.h"

#include <filesystem>
#include <mutex>
#include <shared_mutex>

#include "apply/page/pointer.h"
#include "apply/run/engine.h"
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"

namespace kestrova::app {

base::Error errFieldNotUpdated() {
  static const base::Error e = i18n::E("couldn't update the field", "não foi possível atualizar o campo");
  return e;
}

base::Error errNotAttached() {
  static const base::Error e = i18n::E("couldn't attach the file", "não foi possível anexar o arquivo");
  return e;
}

base::Error errAnswersNotSaved() {
  static const base::Error e = i18n::E("couldn't save the answers", "não foi possível salvar as respostas");
  return e;
}

apply::LearnedAnswer learnedFrom(const apply::FieldResult& field, const std::string& value,
                                 const std::string& jobID) {
  return apply::LearnedAnswer{.Label = field.Label,
                              .FieldType = field.FieldType,
                              .Intent = field.Intent,
                              .Value = value,
                              .Remember = true,
                              .Country = field.Country,
                              .Currency = field.Currency,
                              .Company = field.Company,
                              .JobID = jobID};
}

const base::Error& errNoWindow() {
  static const base::Error e = base::Error::New("the window is not up yet");
  return e;
}

using livebrowser::errLiveBusy;
using livebrowser::errLiveUnavailable;
using livebrowser::errNoLivePage;

namespace {

// A page operation's hold of the run lock, taken without waiting.
using sharedRun = std::shared_lock<base::Gate>;

}  // namespace

base::Context tabWork::context(base::Duration limit, base::CancelFunc& cancel) {
  base::Context parent = runContext ? runContext() : base::Background();
  auto [ctx, c] = base::WithTimeout(parent, limit);
  cancel = c;
  return ctx;
}

void tabWork::draft(const std::string& ref, const std::string& value, const std::string& choice,
                    const liveRun& run) {
  if (saveDraft) saveDraft(ref, value, choice, run);
}

base::Status tabWork::resize(int64_t width, int64_t height, double ratio) {
  livebrowser::Surface s = livebrowser::SurfaceSize(width, height, ratio);
  {
    std::lock_guard lock(live_.applier().mu);
    live_.applier().liveWidth = s.Width;
    live_.applier().liveHeight = s.Height;
    live_.applier().liveDPR = s.DPR;
  }
  if (!live_.manager().Resize(width, height, ratio)) return base::Fail(errLiveUnavailable());
  return base::Ok();
}

base::Status tabWork::rememberAnswer(const apply::LearnedAnswer& answer) {
  if (saveAnswers) {
    if (base::Status s = saveAnswers({answer}); !s) return base::Fail(errAnswersNotSaved());
  }
  if (reloadBatch) reloadBatch(runContext ? runContext() : base::Background());
  return base::Ok();
}

base::Result<FillOutcome> tabWork::fill(const std::string& jobID, const std::string& ref, const std::string& value,
                                        bool remember) {
  sharedRun run_lock(live_.runLock(), std::try_to_lock);
  if (!run_lock.owns_lock()) return base::Fail(errLiveBusy());
  TRY_ASSIGN(liveRun run, live_.idleTab(jobID));

  livebrowser::Manager& m = live_.manager();
  base::CancelFunc cancel;
  base::Context ctx = context(15 * base::Second, cancel);
  struct atEnd {
    base::CancelFunc& c;
    ~atEnd() { c(); }
  } end{cancel};
  // The user's fill is shown the way a run's fills are.
  const std::string id = run.jobID;
  ctx = apply::WithPointer(ctx, std::make_shared<apply::pointer>(
                                    [&m, id](const apply::PointerEvent& p) { m.PointerFor(id, p); }));
  ctx = apply::WithWatched(ctx, [&m, id] { return m.Watched(id); });

  if (!run.engine->FillKeptFor(ctx, id, ref, value)) return base::Fail(errFieldNotUpdated());
  base::Result<std::map<std::string, std::string>> shown = run.engine->KeptValuesFor(ctx, id, {ref});
  if (!shown) return FillOutcome{};  // the field was filled; only its reading failed
  const std::string now = (*shown)[ref];
  draft(ref, now, "", run);
  m.ResolveField(id, ref, now);
  m.Remember(id, ref, remember);
  if (!remember || now.empty()) return FillOutcome{};

  for (const apply::FieldResult& f : run.fields) {
    if (f.Ref != ref || f.FieldType == "file") continue;
    apply::LearnedAnswer answer = learnedFrom(f, now, id);
    // The page is done with. Saving lets the live batch reread the profile
    // and carrying reads the batch, both under the live lock, which is never
    // waited for while the run lock is held.
    run_lock.unlock();
    // A failure to remember is not the fill's: the field stays filled.
    if (!rememberAnswer(answer)) return FillOutcome{};
    std::string batch = propagate ? propagate(run, answer) : std::string();
    return FillOutcome{.Remembered = true, .Batch = std::move(batch)};
  }
  return FillOutcome{};
}

base::Status tabWork::confirm(const std::string& jobID, const std::string& ref) {
  sharedRun run_lock(live_.runLock(), std::try_to_lock);
  if (!run_lock.owns_lock()) return base::Fail(errLiveBusy());
  TRY_ASSIGN(liveRun run, live_.idleTab(jobID));
  base::CancelFunc cancel;
  base::Context ctx = context(5 * base::Second, cancel);
  base::Result<std::map<std::string, std::string>> shown = run.engine->KeptValuesFor(ctx, run.jobID, {ref});
  cancel();
  if (!shown) return base::Fail(errFieldNotUpdated());
  std::string value(base::TrimSpace((*shown)[ref]));
  if (value.empty()) return base::Fail(errFieldNotUpdated());
  draft(ref, value, "", run);
  live_.manager().ResolveField(run.jobID, ref, value);
  return base::Ok();
}

base::Status tabWork::attachFile(const std::string& jobID, const std::string& ref, const std::string& choice) {
  livebrowser::Manager& m = live_.manager();
  const std::string id = jobID.empty() ? m.Active() : jobID;
  const std::string token = m.Token();
  if (token.empty() || ref.empty() || id.empty() || !m.Armed(id)) return base::Fail(errNoLivePage());

  std::string path;
  if (choice == "pick") {
    if (!pickFile) return base::Fail(errLiveUnavailable());
    base::Result<std::string> chosen =
        pickFile(std::string(i18n::T("Choose a file to attach", "Escolha um arquivo para anexar")));
    if (!chosen) {
      if (base::Is(chosen.error(), errNoWindow())) return base::Fail(errLiveUnavailable());
      return base::Fail(errNotAttached());
    }
    if (chosen->empty()) return base::Ok();  // the user chose nothing
    path = *chosen;
    // Chosen here, it may be attached again when the drafts are replayed.
    live_.applier().userChoseFile(path);
  } else if (choice == "resume" || choice == "letter") {
    TRY_ASSIGN(liveRun run, live_.keptLiveFor(id));
    path = choice == "resume" ? run.resume : run.letter;
  } else {
    return base::Fail(errNotAttached());
  }
  if (path.empty()) return base::Fail(errNotAttached());

  // The file dialog held no lock; the view may have changed meanwhile.
  std::lock_guard live_lock(live_.liveMu);
  if (m.Token() != token) return base::Fail(errNoLivePage());
  const std::string kept_choice = choice == "pick" ? path : choice;
  const std::string shown = std::filesystem::path(path).filename().string();

  auto [pending, handed] = m.AttachChosenFile(id, ref, path);
  if (pending) {
    if (!handed) return base::Fail(errNotAttached());
    if (std::optional<liveRun> run = live_.runFor(id)) draft(ref, shown, kept_choice, *run);
    m.ResolveField(id, ref, shown);
    return base::Ok();
  }
  sharedRun run_lock(live_.runLock(), std::try_to_lock);
  if (!run_lock.owns_lock()) return base::Fail(errLiveBusy());
  TRY_ASSIGN(liveRun run, live_.idleTab(id));
  base::CancelFunc cancel;
  base::Context ctx = context(15 * base::Second, cancel);
  base::Status attached = run.engine->AttachKeptFor(ctx, run.jobID, ref, path);
  cancel();
  if (!attached) return base::Fail(errNotAttached());
  draft(ref, shown, kept_choice, run);
  m.ResolveField(id, ref, shown);
  return base::Ok();
}

base::Status tabWork::takeover(const std::string& jobID, bool on) {
  livebrowser::Manager& m = live_.manager();
  const std::string id = jobID.empty() ? m.Active() : jobID;
  if (id.empty() || !m.Armed(id)) return base::Fail(errNoLivePage());
  m.Takeover(id, on);
  return base::Ok();
}

base::Status tabWork::popOut(const std::string& jobID) {
  std::lock_guard live_lock(live_.liveMu);
  livebrowser::Manager& m = live_.manager();
  const std::string id = jobID.empty() ? m.Active() : jobID;
  const std::string address = m.PageURL(id);
  base::Result<base::url::URL> u = base::url::Parse(address);
  if (!u || u->Hostname().empty() || (u->Scheme != "http" && u->Scheme != "https")) {
    return base::Fail(errNoLivePage());
  }

  browserApplier& a = live_.applier();
  {
    std::lock_guard lock(a.mu);
    a.embedded = false;
  }
  std::function<void()> close_batch = takeBatch ? takeBatch() : std::function<void()>();
  live_.cancelAll();
  if (close_batch) {
    close_batch();
  } else if (captureDrafts) {
    captureDrafts(id);
  }

  // Every cancelled fill unwinds before the browser changes mode.
  std::unique_lock<base::Gate> alone(live_.runLock());
  base::Status opened = [&]() -> base::Status {
    TRY_ASSIGN(std::shared_ptr<apply::Engine> e, a.ensureMode(false));
    base::CancelFunc cancel;
    base::Context ctx = context(20 * base::Second, cancel);
    base::Status s = e->OpenGuarded(ctx, address);
    cancel();
    return s;
  }();
  if (!opened) {
    m.SetPhase(id, "error", "", errLiveUnavailable().Message());
    return base::Fail(errLiveUnavailable());
  }
  return m.End("popped_out");
}

base::Status tabWork::close() {
  std::lock_guard live_lock(live_.liveMu);
  browserApplier& a = live_.applier();
  {
    std::lock_guard lock(a.mu);
    a.embedded = false;
    a.multi = false;
  }
  std::function<void()> close_batch = takeBatch ? takeBatch() : std::function<void()>();
  if (close_batch) {
    close_batch();
  } else if (captureDrafts) {
    captureDrafts(live_.manager().Active());
  }
  return live_.manager().End("closed");
}

}  // namespace kestrova::app
