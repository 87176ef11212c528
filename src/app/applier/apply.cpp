// One application through the apply browser: the adapter choice and its
// pin rules, the run's hooks, the engine run and the record it leaves.
#include <charconv>
#include <mutex>

#include "adapterfault/fault.h"
#include "adapterfault/known_errors.h"
#include "app/applier/browser_applier.h"
#include "apply/adapters/workday/run.h"
#include "apply/guard/verdicts.h"
#include "apply/page/errors.h"
#include "apply/run/kept_fields.h"
#include "apply/step/batch.h"
#include "apply/step/drafts.h"
#include "apply/step/formmap.h"
#include "base/format.h"
#include "crash/reporter.h"
#include "i18n/i18n.h"
#include "livebrowser/scheduler.h"

namespace kestrova::app {

namespace {

// The engine's and the store's field records share their members, but for
// the engine's page reference, which is never kept.
template <class To, class From>
To fieldAs(const From& f) {
  // Used both ways: engine to store in runOf, store to engine in applicantOf. A member added to
  // both records must be added here too, or it is silently dropped on the way.
  To t;
  t.Label = f.Label;
  t.FieldType = f.FieldType;
  t.Value = f.Value;
  t.Source = f.Source;
  t.Required = f.Required;
  t.NeedsReview = f.NeedsReview;
  t.Err = f.Err;
  t.Intent = f.Intent;
  t.Key = f.Key;
  t.Options = f.Options;
  t.Country = f.Country;
  t.Currency = f.Currency;
  t.Company = f.Company;
  t.Step = f.Step;
  t.Ordinal = f.Ordinal;
  t.MaxLength = f.MaxLength;
  t.FullValue = f.FullValue;
  return t;
}

void setIdentity(store::ApplyRun& run, const adapterid::Identity& id) {
  // Assigns only the Identity part of the run; its job, mode, times and fields stay as they are.
  static_cast<adapterid::Identity&>(run) = id;
}

bool hasStepEndpoints(const apply::Adapter* a) {
  const auto* s = dynamic_cast<const apply::stepEndpointer*>(a);
  return s != nullptr && !s->StepEndpoints().empty();
}

// The errors a run's fault rule never counts against the adapter, beside
// its own list.
const std::vector<base::Error>& notAdapterFaults() {
  // Built on the first call and then shared by all later ones.
  static const std::vector<base::Error> extra = {ErrShutDown, ErrSubmitOverride, livebrowser::errLiveUnavailable()};
  return extra;
}

std::string adapterFault(std::string_view mode, const adapterid::Identity& id, bool unavailable,
                         const std::optional<base::Error>& err, const std::vector<apply::FieldResult>& unfilled,
                         const std::vector<apply::Breakage>& breakages) {
  // Unavailable is true only for a blocked adapter, which never ran; such an attempt carries no
  // fields and no breakages, and is judged by its error.
  adapterfault::Attempt a{.Mode = std::string(mode), .Identity = id, .Unavailable = unavailable, .Err = err};
  for (const apply::FieldResult& f : unfilled) a.Fields.push_back({f.Required, f.Value, f.Err});
  for (const apply::Breakage& b : breakages) a.Breakages.push_back({b.What, b.Fallback});
  return adapterfault::Of(notAdapterFaults(), a);
}

std::optional<base::Error> errorOf(const base::Status& s) {
  if (s) return std::nullopt;
  return s.error();
}

}  // namespace

// ---- answerers ----

base::Result<apply::Answer> singleAnswerer::Answer(const base::Context& ctx, const apply::Question& q) {
  // Optional is the inverse of the form's Required flag. A failed call goes back to the engine as
  // the error of this one question.
  tasks::AnswerQuestionRequest req{
      .Profile = profile_,
      .Job = job_,
      .Question = q.Label,
      .FieldType = q.FieldType,
      .Options = q.Options,
      .MaxLength = q.MaxLength,
      .Optional = !q.Required,
  };
  TRY_ASSIGN(tasks::AnswerQuestionResponse r, answer_(ctx, std::move(req)));
  return apply::Answer{.Text = r.Answer, .NeedsReview = r.NeedsReview};
}

base::Result<std::vector<apply::BatchAnswer>> batchAnswerer::AnswerAll(const base::Context& ctx,
                                                                      const std::vector<apply::Question>& questions) {
  tasks::AnswerQuestionsRequest req{.Profile = profile_, .Job = job_};
  // The position in the list serves as the id, which is how the replies below find their question
  // again, whatever order they come in.
  for (size_t i = 0; i < questions.size(); ++i) {
    const apply::Question& q = questions[i];
    req.Fields.push_back(tasks::AnswerField{
        .ID = std::to_string(i),
        .Question = q.Label,
        .FieldType = q.FieldType,
        .Options = q.Options,
        .MaxLength = q.MaxLength,
        .Optional = !q.Required,
    });
  }
  TRY_ASSIGN(tasks::AnswerQuestionsResponse r, all_(ctx, std::move(req)));
  // One slot per question, in the order asked. A question without a usable reply keeps its default
  // slot, so the result always has the length of the input.
  std::vector<apply::BatchAnswer> out(questions.size());
  for (const tasks::FieldAnswer& a : r.Answers) {
    if (!a.Answered) continue;
    size_t index = 0;
    const char* end = a.ID.data() + a.ID.size();
    auto [p, ec] = std::from_chars(a.ID.data(), end, index);
    // The whole id must be a number inside the list. With three questions, "2" fills the last
    // slot, while "2a" stops before its end, "3" is out of range and an empty id has no digits;
    // those replies are dropped and the rest still count. If an id comes twice, the later reply
    // wins.
    if (a.ID.empty() || ec != std::errc() || p != end || index >= out.size()) continue;
    out[index] = apply::BatchAnswer{.Answer = a.Answer, .NeedsReview = a.NeedsReview, .Answered = true};
  }
  return out;
}

// ---- the record ----

apply::Applicant applicantOf(const pipeline::ApplicantFiles& files) {
  apply::Applicant a{
      .Profile = files.Profile,
      .ResumePath = files.ResumePath,
      .CoverLetterPath = files.CoverLetterPath,
      .CoverLetterText = files.CoverLetterText,
  };
  // The answers of the reviewed dry run go along in both modes; Apply clears only the adapter
  // identity below when it is not submitting.
  for (const store::FieldResult& f : files.DryRunAnswers) a.Reviewed.push_back(fieldAs<apply::FieldResult>(f));
  const adapterid::Identity& r = files.ReviewedAdapter;
  a.ReviewedAdapterID = r.AdapterID;
  a.ReviewedAdapterVersion = r.AdapterVersion;
  a.ReviewedAdapterDigest = r.AdapterDigest;
  a.ReviewedAdapterVariant = r.AdapterVariant;
  a.ReviewedAdapterPolicy = r.AdapterPolicy;
  a.ReviewedAdapterOrigin = originOf(r);
  for (const store::Draft& d : files.Drafts) {
    // The intent is what follows the last bar of the field key: "a|b|c" gives "c", and a key
    // without a bar gives an empty intent.
    size_t bar = d.FieldKey.rfind('|');
    a.Drafts.push_back(apply::Draft{
        .Label = d.Label,
        .FieldType = d.FieldType,
        .Intent = bar == std::string::npos ? std::string() : d.FieldKey.substr(bar + 1),
        .Value = d.Value,
        .FileChoice = d.FileChoice,
        .Blank = d.Blank,
        .Step = d.Step,
        .Ordinal = d.Ordinal,
    });
  }
  a.CompareDrafts = files.CompareDrafts;
  a.PlanOnly = files.PlanOnly;
  return a;
}

// Takes the run begun by Apply and keeps its job, mode and start time; everything the engine
// reports replaces what was there. SideEffects and AdapterFault are not set here, as they need the
// final error.
store::ApplyRun runOf(store::ApplyRun run, const apply::Result& r) {
  run.FinishedAt = base::Now();
  run.Fields.clear();
  run.Unfilled.clear();
  for (const apply::FieldResult& f : r.Fields) run.Fields.push_back(fieldAs<store::FieldResult>(f));
  for (const apply::FieldResult& f : r.Unfilled) run.Unfilled.push_back(fieldAs<store::FieldResult>(f));
  run.Submitted = r.Submitted;
  run.Confirmation = r.Confirmation;
  run.Clicked = r.Clicked;
  run.Screenshot = r.ScreenshotPNG;
  // The engine's identity wins when it names an adapter, since it tells which one really ran.
  // Otherwise the identity set at the pick stays, so an early engine failure is still recorded
  // against the chosen adapter.
  if (!r.AdapterID.empty()) {
    setIdentity(run, adapterid::Identity{r.AdapterID, r.AdapterVersion, r.AdapterDigest, r.AdapterVariant,
                                         r.AdapterPolicy});
  }
  return run;
}

bool formNeverReached(const apply::Adapter* a, const std::optional<base::Error>& err) {
  if (!err || a == nullptr) return false;
  bool unreached = base::Is(*err, adapterfault::ErrFormNotFound) || base::Is(*err, adapterfault::ErrNoRecipeVariant) ||
                   base::Is(*err, adapterfault::ErrManyRecipeVariants);
  // For Workday and for adapters with step endpoints a missing form does not prove an untouched
  // site, so the answer is false and sideEffectsOf reports the effects as unknown.
  return unreached && a->Source() != "workday" && !hasStepEndpoints(a);
}

// Three outcomes: an empty list means that nothing was left on the site, a filled list names what
// was, and nullopt means that it cannot be told. Callers must keep the empty list and nullopt
// apart.
std::optional<std::vector<store::SideEffect>> sideEffectsOf(const apply::Adapter* a,
                                                            const std::optional<base::Error>& err,
                                                            const apply::Result& r) {
  // The engine failed without reporting a field or a click. Only errors known to come before any
  // work on the form prove that nothing happened; a timeout, for one, gives nullopt.
  if (err && r.Fields.empty() && r.Unfilled.empty() && !r.Clicked) {
    bool nothing = base::Is(*err, adapterfault::ErrReviewedAdapter) || base::Is(*err, adapterfault::ErrNoAdapter) ||
                   base::Is(*err, ErrShutDown) || formNeverReached(a, err);
    if (nothing) return std::vector<store::SideEffect>{};
    return std::nullopt;
  }
  std::vector<store::SideEffect> out;
  bool uploaded = false;
  // A file field counts only with a value and no error: a resume that failed to attach has its Err
  // set and adds no upload.
  for (const apply::FieldResult& f : r.Fields) uploaded = uploaded || (f.FieldType == "file" && !f.Value.empty() && f.Err.empty());
  if (uploaded) out.emplace_back(store::SideEffectUpload);
  // Any entry in Fields is enough here, even one with an error.
  bool filled = !r.Fields.empty();
  if (filled && hasStepEndpoints(a)) out.emplace_back(store::SideEffectDraftSave);
  if (filled && a != nullptr && a->Source() == "workday") out.emplace_back(store::SideEffectAccount);
  if (r.Clicked) out.emplace_back(store::SideEffectClick);
  return out;
}

void reportBreakage(const apply::Breakage& b) {
  // Without an installed reporter the breakage is not recorded here; Apply still keeps it for the
  // fault verdict and passes it to OnBreakage.
  std::shared_ptr<crash::Reporter> r = crash::Default();
  if (!r) return;
  std::string context = base::Sprintf("apply/%s %s step %d", b.Adapter, b.Host, b.Step);
  (void)r->RecordBreakage(context, b.Message(), b.Outline);  // one per fingerprint; the outcome is not needed
}

// ---- the run ----

adapterSet browserApplier::adapterSetFor(const adapterid::Identity& reviewed, const adapterid::Identity& override_) {
  // An override is ignored without a runtime, so a caller that has one must refuse first, as Apply
  // does with ErrNoRuntime. With a runtime, the override goes before the reviewed identity.
  if (Platform == nullptr) return staticAdapterSet();
  if (!override_.IsZero()) return Platform->forStaged(override_);
  return Platform->forRun(reviewed);
}

// Goes from cheap to costly: the mode's rules, the adapter pick and its pin, then the run lock,
// the browser and the engine. Every refusal through fail happens before the engine touches a form.
// After the engine run the record is built from its result whether or not it failed, so partial
// work is kept.
pipeline::ApplyAttempt browserApplier::Apply(const base::Context& ctx_in, const jobs::Job& job,
                                            const pipeline::ApplicantFiles& files, std::string_view mode) {
  const bool submit = mode == "submit";
  store::ApplyRun run;
  run.JobID = job.ID;
  run.Mode = std::string(mode);
  run.StartedAt = base::Now();
  // An empty list, not nullopt: a run that fail ends has left nothing on the site. The real value
  // is set after the engine run.
  run.SideEffects = std::vector<store::SideEffect>{};
  // Copies the run as it stands, so a failure carries the identity set by then. Call it only after
  // the fields that matter are filled in.
  auto fail = [&run](base::Error err) {
    run.FinishedAt = base::Now();
    return pipeline::ApplyAttempt{run, std::move(err)};
  };

  // A callable that does nothing stands in when no progress hook is given, as the context and the
  // live view both take it below.
  apply::ProgressFunc progress = [](const std::string&, const std::string&) {};
  if (files.Progress) {
    progress = [fn = files.Progress](const std::string& stage, const std::string& detail) { fn(stage, detail); };
  }

  adapterid::Identity pin;
  if (submit) {
    // A submit needs the caller's gate before its click, so one without it is refused before any
    // browser work.
    if (!files.BeforeSubmit) return fail(ErrClickGate);
    if (!files.AdapterOverride.IsZero()) return fail(pinUnusable(ErrSubmitOverride));
    // Stays empty in a dry run, so the set below holds the packages in force and none of the pin
    // checks apply.
    pin = files.ReviewedAdapter;
  }
  const adapterid::Identity& override_ = files.AdapterOverride;
  if (!override_.IsZero() && Platform == nullptr) return fail(ErrNoRuntime);
  if (Platform != nullptr) {
    // The wait for the packages has its own limit, so slow work here does not use up the run's
    // whole time. No result comes back: a package that is still absent shows in the pick.
    auto [rctx, rcancel] = base::WithTimeout(ctx_in, 30 * base::Second);
    Platform->ensureRecipes(rctx);
    rcancel();
  }

  adapterSet set = adapterSetFor(pin, override_);
  apply::picked chosen = set.pick(job);
  if (!chosen.Adapter) return fail(chosen.Err.value_or(adapterfault::ErrNoAdapter));
  // Borrowed from chosen, which must live to the end, since sideEffectsOf asks the adapter again
  // after the run.
  const apply::Adapter* adapter = chosen.Adapter.get();
  adapterid::Identity id = identityOf(adapter, files.ReviewedAdapter);
  setIdentity(run, id);

  // Handled before the pin checks, because identityOf gives a blocked adapter an empty identity
  // and the pin would then fail with a mismatch instead of the real cause.
  if (const adapterBlocked* blocked = blockedOf(adapter)) {
    base::Error berr = blocked->blockedError();
    std::optional<apply::AdapterInfo> info = apply::infoOf(*adapter);
    adapterid::Identity only{.AdapterID = info ? info->ID : std::string()};
    // Only the id is recorded: no version or digest of this adapter ran.
    setIdentity(run, only);
    // A recipe that is merely not downloaded does not make the pin unusable, so that error goes
    // back as it is and the reviewed adapter is not marked.
    if (!pin.IsZero() && !base::Is(berr, adapterfault::ErrRecipeNotDownloaded)) return fail(pinUnusable(berr));
    // A staged package on trial is not judged, here or at the end of the run.
    if (override_.IsZero()) run.AdapterFault = adapterFault(mode, only, true, berr, {}, {});
    return fail(berr);
  }
  if (!override_.IsZero()) {
    std::optional<apply::AdapterInfo> info = apply::infoOf(*adapter);
    // The set still holds other adapters, and one of them may have taken the job. Without this
    // check the trial would run that one and seem to speak for the staged package.
    if (!info || info->ID != override_.AdapterID) {
      return fail(base::Errorf("the updated %s adapter doesn't handle this job", override_.AdapterID));
    }
  }

  base::Context ctx = ctx_in;
  if (submit) {
    // The adapter has an identity but the review recorded none, or only part of one, so nothing
    // proves that the user saw this filler's work. The error asks for a new preview.
    if (!id.IsZero() && !pin.Complete()) {
      return fail(pinUnusable(base::Errorf("%w: %w", adapterfault::ErrReviewedAdapter, ErrPreviewAgain)));
    }
    // Id and digest decide; version, variant and policy are not compared. The same id with a new
    // digest is refused, as its content differs from what was reviewed.
    if (!pin.IsZero() && (pin.AdapterID != id.AdapterID || pin.AdapterDigest != id.AdapterDigest)) {
      return fail(pinUnusable(
          base::Errorf("%w: reviewed %s, selected %s", adapterfault::ErrReviewedAdapter, pin.String(), id.String())));
    }
    adapterRuntime* rt = Platform;
    // Bound to the context for the engine to call at the submit. The package is verified again at
    // that moment, since it may have changed while the form was being filled, and only then is the
    // caller's gate asked. The identity and the gate are captured by value.
    ctx = apply::WithSubmitGate(ctx, [rt, id, gate = files.BeforeSubmit]() -> base::Status {
      if (rt != nullptr) {
        if (std::optional<base::Error> err = rt->verify(id.AdapterID, id.AdapterDigest)) {
          return base::Fail(pinUnusable(*err));
        }
      }
      return gate(id);
    });
    if (files.Confirm) {
      ctx = apply::WithConfirmClassifier(
          ctx, [check = files.Confirm](const base::Context& c, const std::string& body, const std::string& summary,
                                       bool changed) -> base::Result<apply::confirmReading> {
            TRY_ASSIGN(tasks::ClassifyConfirmationResponse r,
                       check(c, tasks::ClassifyConfirmationRequest{body, summary, changed}));
            return apply::confirmReading{.Verdict = r.Verdict, .Confidence = r.Probability};
          });
    }
  }

  // Only a dry run can be shown in a live tab; a submit always takes the run lock alone.
  const bool shown = mode == "dry_run" && live != nullptr && live->embeddedFor(job.ID);
  // Exactly one of the two is locked, and it is held until Apply returns. Live runs share the gate
  // with each other; any other run excludes them all, as it may need the browser in the other
  // mode.
  std::shared_lock<base::Gate> shared_run(runMu, std::defer_lock);
  std::unique_lock<base::Gate> alone_run(runMu, std::defer_lock);
  if (shown) {
    shared_run.lock();
  } else {
    alone_run.lock();
  }
  // The wait for the lock can be long, and a run cancelled during it should not start a browser.
  if (ctx.Done()) return fail(ctx.Err().error());

  base::Result<std::shared_ptr<apply::Engine>> got = ensureMode(shown);
  if (!got) {
    // The live tab is already waiting for this job, so it is told too; the caller gets the
    // underlying error.
    if (shown) {
      live->setError(job.ID, livebrowser::errLiveUnavailable().Message());
    }
    return fail(got.error());
  }
  // Held to the end: another live run may relaunch the browser meanwhile.
  const std::shared_ptr<apply::Engine> engine_held = std::move(*got);
  apply::Engine& e = *engine_held;
  {
    std::lock_guard lock(mu);
    liveRuns.erase(job.ID);
    if (browser.valid()) keepSessions(browser);
  }

  ctx = apply::WithProgress(ctx, progress);
  std::function<void()> stopLive;
  // The returned context replaces the run's own, so everything attached after this must build on
  // it.
  if (shown) std::tie(ctx, stopLive) = live->startLive(ctx, e, job.ID, progress);
  // Calls stopLive on every way out. It is declared after the engine and the locks and so is
  // destroyed first, while both are still held.
  struct atEnd {
    std::function<void()>& fn;
    ~atEnd() {
      if (fn) fn();
    }
  } endLive{stopLive};

  if (files.MapForm) ctx = apply::WithFormMapper(ctx, files.MapForm);
  // The list and its mutex are shared with the reporter, so they last as long as any copy of the
  // context that holds it.
  auto breakMu = std::make_shared<std::mutex>();
  auto breakages = std::make_shared<std::vector<apply::Breakage>>();
  ctx = apply::WithBreakageReporter(ctx, [breakMu, breakages, hook = OnBreakage](const apply::Breakage& b) {
    {
      // Guards the list only. The lock is released before the crash report and the hook, which may
      // be slow or may call back.
      std::lock_guard lock(*breakMu);
      breakages->push_back(b);
    }
    reportBreakage(b);
    if (hook) hook(b);
  });
  if (Secrets) ctx = apply::WithSecrets(ctx, Secrets);
  ctx = apply::WithFilePlaces(ctx, filePlaces());

  apply::Applicant applicant = applicantOf(files);
  // A dry run is bound to no reviewed adapter, so the engine must not hold it to the one of an
  // earlier review. The reviewed answers and the drafts stay.
  if (!submit) {
    applicant.ReviewedAdapterID.clear();
    applicant.ReviewedAdapterVersion.clear();
    applicant.ReviewedAdapterDigest.clear();
    applicant.ReviewedAdapterVariant.clear();
    applicant.ReviewedAdapterPolicy.clear();
    applicant.ReviewedAdapterOrigin.clear();
  }
  // Stays null without an Answer hook, and the engine gets that null. The batch hook alone is not
  // enough, as batchAnswerer takes the single one as well.
  std::unique_ptr<apply::Answerer> answerer;
  if (files.Answer) {
    if (files.AnswerQuestions) {
      answerer = std::make_unique<batchAnswerer>(files.Answer, files.AnswerQuestions, job, files.Profile);
    } else {
      answerer = std::make_unique<singleAnswerer>(files.Answer, job, files.Profile);
    }
  }

  apply::Filled out = e.ApplyWithAdapters(ctx, job, applicant, answerer.get(),
                                          submit ? apply::Mode::Submit : apply::Mode::DryRun, set.adapters);
  std::optional<base::Error> err = errorOf(out.Err);
  if (shown) {
    std::lock_guard lock(mu);
    // Another live run found the browser dead and launched it anew while
    // this one filled: the page went with the old browser, and that is no
    // fault of the site's filler.
    if (engine != engine_held) {
      err = err ? base::Errorf("%w: %w", livebrowser::errLiveUnavailable(), *err) : livebrowser::errLiveUnavailable();
    }
  }
  if (mode == "dry_run" && live != nullptr) live->finishLive(engine_held, err, job, files, out.Result, shown);
  // A run that went through but whose answers met a busy AI must not pass as complete, so it gets
  // an error of its own.
  if (!err && apply::AnswersBusy(out.Result)) {
    err = adapterfault::ErrAIBusy;
  } else if (err && base::Is(*err, adapterfault::ErrReviewedAdapter)) {
    // The wrapping keeps the first error in the chain, so sideEffectsOf below still recognises
    // ErrReviewedAdapter.
    err = pinUnusable(*err);
  }
  run = runOf(std::move(run), out.Result);
  // Comes after err has its final form, because the choice between an empty list and nullopt
  // depends on it.
  run.SideEffects = sideEffectsOf(adapter, err, out.Result);
  std::string keptTab = out.Result.KeptTab;
  if (override_.IsZero()) {
    std::optional<base::Error> judged = err;
    // A cancelled run can end without an error of its own. The context's error is then used for
    // the verdict only, and the attempt returned still carries none.
    if (!judged && ctx.Done()) judged = ctx.Err().error();
    std::vector<apply::Breakage> seen;
    {
      // A copy is taken, as the reporter's context may still be in use elsewhere.
      std::lock_guard lock(*breakMu);
      seen = *breakages;
    }
    run.AdapterFault = adapterFault(mode, run, false, judged, out.Result.Unfilled, seen);
  }
  return pipeline::ApplyAttempt{std::move(run), std::move(err), std::move(keptTab)};
}

// ---- the kept review tab ----

std::vector<pipeline::KeptEdit> keptEditsOf(const std::vector<apply::KeptEdit>& edits) {
  std::vector<pipeline::KeptEdit> out;
  out.reserve(edits.size());
  for (const apply::KeptEdit& k : edits) {
    // Every control of the form as it holds it now, a combo box with its
    // shown choice. A file input's choice never shows its path: the
    // review's read-back leaves it, and the review says that a file chosen
    // there is not taken.
    const apply::SnapshotField& f = k.Field;
    out.push_back(pipeline::KeptEdit{.Field = store::FieldResult{.Label = f.Label,
                                                                 .FieldType = f.FieldType,
                                                                 .Value = f.Value,
                                                                 .Required = f.Required,
                                                                 .Intent = f.Intent,
                                                                 .Options = k.Options,
                                                                 .Step = f.Step,
                                                                 .Ordinal = f.Ordinal},
                                     .At = k.At,
                                     .Settable = f.Settable});
  }
  return out;
}

namespace {

// The running engine, or null when the apply browser is not running.
std::shared_ptr<apply::Engine> runningEngine(std::mutex& mu, const bool& closed,
                                            const std::shared_ptr<apply::Engine>& e) {
  // Returns a shared pointer taken under the lock, so the engine stays alive for the caller even
  // if the browser is relaunched right after.
  std::lock_guard lock(mu);
  return closed ? nullptr : e;
}

// The running engine when it drives the apply browser's own window; null
// when none runs or the live tabs' browser runs instead: a form kept there
// is seen only in a live tab, and a send from the review starts the apply
// browser again, without it.
std::shared_ptr<apply::Engine> headedEngine(std::mutex& mu, const bool& closed, const bool& embedded,
                                           const std::shared_ptr<apply::Engine>& e) {
  std::lock_guard lock(mu);
  return closed || embedded ? nullptr : e;
}

}  // namespace

void browserApplier::BindKept(const std::string& jobID, const std::string& token, int64_t runID) {
  // Binds in either browser mode, unlike KeptOpen; with no engine running there is no tab to bind,
  // and the call does nothing.
  if (std::shared_ptr<apply::Engine> e = runningEngine(mu, closed, engine)) (void)e->BindKept(jobID, token, runID);
}

bool browserApplier::KeptOpen(const base::Context& ctx, const std::string& jobID, int64_t runID) {
  std::shared_ptr<apply::Engine> e = headedEngine(mu, closed, launchedEmbedded, engine);
  // False also when the engine runs for the live tabs, even if it still holds the tab.
  return e != nullptr && e->KeptOpenFor(ctx, jobID, runID);
}

// Asks in order: the engine's own reason, then the state of a tab it still holds, then the notes
// kept from earlier browsers. An empty string means that no reason is known, which is also the
// answer for a tab that is still open.
std::string browserApplier::KeptGone(const std::string& jobID, int64_t runID) {
  if (std::shared_ptr<apply::Engine> e = runningEngine(mu, closed, engine)) {
    if (std::string why = e->KeptGoneFor(jobID, runID); !why.empty()) return why;
    // The engine still holds the job's tab: the live tabs' browser shows it
    // in no window of its own, or the browser died with it (a crash that
    // no start has noted yet).
    if (e->KeptFor(jobID)) {
      auto [c, cancel] = base::WithTimeout(ctx, 2 * base::Second);
      const bool held = e->KeptOpenFor(c, jobID, runID);
      cancel();
      // The tab answers but no headed engine runs, so it sits in the live tabs' browser and the
      // user cannot reach it in a window.
      if (held && headedEngine(mu, closed, launchedEmbedded, engine) == nullptr) return std::string(kKeptGoneLive);
      // The browser is asked only when the tab did not answer; if it is alive, the search goes on
      // to the notes.
      if (!held && !alive(current(), 2 * base::Second)) return std::string(apply::kKeptGoneBrowser);
    }
  }
  std::lock_guard lock(mu);
  auto it = goneNotes.find(jobID);
  // A note counts only for the very run it was written for: one for run 7 says nothing about run
  // 8, and run id 0 matches none.
  return it != goneNotes.end() && runID != 0 && it->second.runID == runID ? it->second.why : std::string();
}

base::Result<std::optional<std::vector<pipeline::KeptEdit>>> browserApplier::KeptEdits(const base::Context& ctx,
                                                                                         const std::string& jobID,
                                                                                         int64_t runID) {
  using none = std::optional<std::vector<pipeline::KeptEdit>>;
  // Shared, as the live view's page operations: a run of its own never
  // changes the browser under the reading.
  TRY_ASSIGN(base::Gate::SharedHold hold, runMu.AcquireShared(ctx));
  // Looked up after the hold is taken, so the engine read here is not one that a run alone was
  // just replacing.
  std::shared_ptr<apply::Engine> e = headedEngine(mu, closed, launchedEmbedded, engine);
  if (e == nullptr) return none();
  base::Result<std::optional<std::vector<apply::KeptEdit>>> got = e->KeptEditsFor(ctx, jobID, runID);
  if (!got) {
    const base::Error& err = got.error();
    // A tab or browser that went away during the reading is an ordinary outcome, the same as no
    // kept tab. Other errors are passed on, so the caller does not take a failed reading for a
    // form without edits.
    if (base::Is(err, apply::ErrNoKeptTab) || base::Is(err, cdp::ErrClosed) || base::Is(err, cdp::ErrDetached)) {
      return none();
    }
    return base::Fail(err);
  }
  if (!got->has_value()) return none();
  // A present but empty list differs from none: the tab was read and held no controls to report.
  return none(keptEditsOf(**got));
}

// ---- site accounts ----

base::Status browserApplier::SetUpAccount(const base::Context& ctx_in, const jobs::Job& job,
                                          const pipeline::ApplicantFiles& files) {
  if (Platform != nullptr) {
    auto [rctx, rcancel] = base::WithTimeout(ctx_in, 30 * base::Second);
    Platform->ensureRecipes(rctx);
    rcancel();
  }
  // Honours the reviewed adapter whenever there is one, as this call has no mode, and never uses a
  // staged override.
  adapterSet set = adapterSetFor(files.ReviewedAdapter, {});
  apply::picked chosen = set.pick(job);
  if (!chosen.Adapter) return base::Fail(chosen.Err.value_or(adapterfault::ErrNoAdapter));
  if (const adapterBlocked* blocked = blockedOf(chosen.Adapter.get())) {
    base::Error berr = blocked->blockedError();
    // The same rule as in Apply: a missing download leaves the pin usable, any other cause marks
    // it.
    if (!files.ReviewedAdapter.IsZero() && !base::Is(berr, adapterfault::ErrRecipeNotDownloaded)) {
      return base::Fail(pinUnusable(berr));
    }
    return base::Fail(berr);
  }
  // Held alone to the end, since the setup drives the browser in its own window and no live run
  // may share it meanwhile.
  std::unique_lock run(runMu);
  TRY_ASSIGN(std::shared_ptr<apply::Engine> e, ensureMode(false));
  base::Context ctx = ctx_in;
  if (files.Progress) {
    ctx = apply::WithProgress(ctx, [fn = files.Progress](const std::string& stage, const std::string& detail) {
      fn(stage, detail);
    });
  }
  if (Secrets) ctx = apply::WithSecrets(ctx, Secrets);
  ctx = apply::WithFilePlaces(ctx, filePlaces());
  return e->SetUpAccountWithAdapters(ctx, set.adapters, job, applicantOf(files));
}

}  // namespace kestrova::app
