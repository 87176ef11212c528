// The state record and the onboarding position. Everything lives in the
// store's key/value table and the stored layers; nothing is kept in memory.
#include <algorithm>
#include <utility>

#include "base/format.h"
#include "base/log.h"
#include "base/text.h"
#include "onboarding/service.h"
#include "store/profile_layers.h"

namespace kestrova::onboarding {

// Returns the position in kSteps, so progress can be compared as plain integers. An unknown or
// empty name gives -1, which ranks below any real step and so loses every "further than"
// comparison.
int stepIndex(std::string_view step) {
  for (size_t i = 0; i < std::size(kSteps); ++i) {
    if (kSteps[i] == step) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// "account" is the name of a former step, now "automation".
std::string_view currentName(std::string_view step) {
  // Applied while reading in getState; the stored text is left as it is, so an old record holding
  // "account" is mapped again on each read.
  return step == "account" ? std::string_view("automation") : step;
}

}  // namespace

Service::Service(Deps deps) : deps_(std::move(deps)) {}

Service::~Service() {
  std::vector<job> threads;
  {
    // The list is swapped out under the lock but joined after the lock is released. Joining while
    // holding threads_mu_ would deadlock with a job that needs the mutex to finish. The joins wait
    // for each fn to return, because the lambda takes no stop token.
    std::lock_guard lock(threads_mu_);
    threads.swap(threads_);
  }
  threads.clear();  // joins
}

base::Context Service::runCtx() const {
  return deps_.runContext ? deps_.runContext() : base::Background();
}

const base::Clock& Service::clock() const {
  return deps_.clock ? *deps_.clock : base::SystemClock();
}

void Service::kick() const {
  if (deps_.kickSync) deps_.kickSync();
}

void Service::refilter() const {
  if (deps_.refilterJobs) deps_.refilterJobs();
}

void Service::emit(std::string_view name, const std::string& payload) const {
  if (deps_.emit) deps_.emit(name, payload);
}

void Service::background(std::function<void()> fn) {
  // When the gate refuses entry, fn is dropped without running and the caller is not told. A
  // granted entry is paired with leaveGate on the new thread once fn has returned.
  if (deps_.enterGate && !deps_.enterGate()) return;
  std::lock_guard lock(threads_mu_);
  // Finished threads are joined here so the list does not grow without end.
  std::erase_if(threads_, [](const job& j) { return j.done->load(); });
  // The flag is shared by the list entry and the thread, so it lives as long as either needs it.
  // It is set last, after fn and leaveGate, so a thread erased above has nothing left to do but
  // return, and joining it under the lock is brief.
  auto done = std::make_shared<std::atomic<bool>>(false);
  threads_.push_back(job{done, std::jthread([this, done, fn = std::move(fn)] {
                           fn();
                           if (deps_.enterGate && deps_.leaveGate) deps_.leaveGate();
                           done->store(true);
                         })});
}

// ---- the working profile ----

base::Result<profile::Seen> Service::loadSeen() {
  TRY_ASSIGN(std::string text, st().Get(profile::kSeenStateKey));
  // Blank text counts as an empty record, but text that does not parse is an error. merged() and
  // saveUserLayer() pass that error on, so a damaged record stops reads and saves instead of being
  // replaced by an empty one.
  if (base::TrimSpace(text).empty()) return profile::Seen{};
  base::Result<profile::Seen> seen = profile::ParseSeen(text);
  if (!seen) {
    return base::Fail(base::Errorf("app_state %s: %w", profile::kSeenStateKey, seen.error()));
  }
  return seen;
}

base::Result<Service::Merged> Service::merged() {
  Merged out;
  TRY_ASSIGN(out.layers, store::Sources(st()));
  TRY_ASSIGN(profile::Seen seen, loadSeen());
  // The account layer goes into the merge but not into out.layers. Callers that test the layers,
  // for HasResume or for being empty, therefore see stored ones only.
  out.working = profile::Merge(withAccount(out.layers), seen);
  return out;
}

std::optional<profile::Profile> Service::accountLayer() {
  const std::shared_ptr<api::Client>& c = deps_.client;
  // A non-empty second credential means a fixed key is in use, and then there is no account to
  // take a name or address from.
  if (!c || !c->HasCredentials() || !c->Credentials().second.empty()) return std::nullopt;
  if (!deps_.savedSignIn) return std::nullopt;
  std::optional<auth::Saved> saved = deps_.savedSignIn();
  if (!saved) return std::nullopt;
  std::string name = base::TrimSpace(saved->Name);
  std::string email = base::TrimSpace(saved->Email);
  std::string local = email.substr(0, std::min(email.find('@'), email.size()));
  if ((!local.empty() && base::EqualFold(name, local)) || name.find('@') != std::string::npos) {
    name.clear();
  }
  if (name.empty() && email.empty()) return std::nullopt;
  profile::Profile p;
  p.Basics.Name = std::move(name);
  p.Basics.Email = std::move(email);
  return p;
}

profile::Layers Service::withAccount(const profile::Layers& layers) {
  std::optional<profile::Profile> account = accountLayer();
  if (!account) return layers;
  // Works on a copy so the caller's map keeps holding only what the store returned.
  profile::Layers out = layers;
  out[std::string(profile::SourceAccount)] = std::move(*account);
  return out;
}

std::map<std::string, std::string> Service::prefilled(const profile::Layers& layers,
                                                      const profile::Profile& working) {
  return profile::ContactSources(withAccount(layers), working);
}

// ---- the state record ----

base::Result<std::optional<CatchUp>> Service::catchUp(bool completed, bool want_linkedin,
                                                      bool has_resume) {
  if (!completed) return std::optional<CatchUp>();
  TRY_ASSIGN(std::string state, st().Get(kCatchUpKey));
  if (state == "dismissed") return std::optional<CatchUp>();
  // Without a linkedInHere callback, LinkedIn counts as not here.
  CatchUp notice{.LinkedIn = want_linkedin && !(deps_.linkedInHere && deps_.linkedInHere()),
                 .Resume = !has_resume};
  // A wanted but absent LinkedIn raises the notice by itself; a missing resume does so only while
  // the state is "pending". With LinkedIn here and no resume, "pending" gives {false, true} and an
  // empty state gives nothing.
  if (notice.LinkedIn || (state == "pending" && !has_resume)) return std::optional(notice);
  return std::optional<CatchUp>();
}

base::Result<OnboardingState> Service::getState() {
  TRY_ASSIGN(Merged m, merged());
  TRY_ASSIGN(std::string step, st().Get(kStepKey));
  TRY_ASSIGN(std::string furthest, st().Get(kFurthestStepKey));
  TRY_ASSIGN(std::string completed_text, st().Get(kCompletedKey));
  TRY_ASSIGN(std::string skipped_li, st().Get(std::string(kSkippedKeyPrefix) + "linkedin"));
  TRY_ASSIGN(std::string skipped_resume, st().Get(std::string(kSkippedKeyPrefix) + "resume"));
  TRY_ASSIGN(std::vector<std::string> dismissed, st().List(kDismissedGapsKey));

  OnboardingState s;
  s.Completed = completed_text == "true";
  std::string_view read_step = currentName(step);
  // The completed flag decides over the stored step. An unknown step falls back to the first one,
  // and "done" without the flag, as left by ReopenOnboarding, is shown as "automation".
  if (stepIndex(read_step) < 0) read_step = kSteps[0];
  if (s.Completed) {
    read_step = "done";
  } else if (read_step == "done") {
    read_step = "automation";
  }
  s.Step = std::string(read_step);
  int furthest_at = stepIndex(currentName(furthest));
  // The furthest step is never reported behind the current one. Step "review" with furthest
  // "resume" gives "review"; step "resume" with furthest "account" gives "automation".
  s.FurthestStep = furthest_at > stepIndex(s.Step) ? std::string(kSteps[furthest_at]) : s.Step;

  s.HasLinkedIn = m.layers.contains(std::string(profile::SourceLinkedIn));
  s.HasResume = m.layers.contains(std::string(profile::SourceResume));
  // An imported layer outranks an earlier skip, though the stored skip flag stays "true".
  s.SkippedLinkedIn = !s.HasLinkedIn && skipped_li == "true";
  s.SkippedResume = !s.HasResume && skipped_resume == "true";
  TRY_ASSIGN(s.CatchUp, catchUp(s.Completed, !s.SkippedLinkedIn, s.HasResume));
  s.DismissedGaps = std::move(dismissed);
  // Must run before the next line moves m.working away.
  s.Prefilled = prefilled(m.layers, m.working);
  s.Profile = std::move(m.working);
  return s;
}

base::Result<OnboardingState> Service::GetState() { return getState(); }

// ---- the onboarding position ----

base::Status Service::SetStep(std::string_view step) {
  if (stepIndex(step) < 0) return base::Fail(base::Errorf("unknown onboarding step %q", step));
  TRY(st().Set(kStepKey, step));
  TRY_ASSIGN(std::string furthest, st().Get(kFurthestStepKey));
  int at = stepIndex(furthest);
  // The furthest mark only moves forward: going from "automation" back to "answers" changes the
  // step and leaves the mark. An unset mark ranks -1 and is always replaced.
  if (at < 0 || at < stepIndex(step)) TRY(st().Set(kFurthestStepKey, step));
  return base::Ok();
}

base::Status Service::SkipSource(std::string_view source) {
  // Only these two names have skip keys that getState reads.
  if (source != "linkedin" && source != "resume") {
    return base::Fail(base::Errorf("unknown source %q", source));
  }
  return st().Set(std::string(kSkippedKeyPrefix) + std::string(source), "true");
}

base::Status Service::CompleteOnboarding() {
  // The flag is written first because getState derives "done" from it alone, whatever the two step
  // keys hold.
  TRY(st().Set(kCompletedKey, "true"));
  TRY(st().Set(kFurthestStepKey, "done"));
  base::Status last = st().Set(kStepKey, "done");
  // The board choice and the sync follow the completed profile even when
  // the last write failed: the completed flag is already stored.
  if (deps_.syncProfilePicks) deps_.syncProfilePicks();
  kick();
  return last;
}

// The step keys keep "done", so the next read shows step "automation" with furthest "done".
base::Status Service::ReopenOnboarding() { return st().Set(kCompletedKey, "false"); }

base::Status Service::DismissCatchUp() { return st().Set(kCatchUpKey, "dismissed"); }

base::Result<OnboardingState> Service::SaveProfile(profile::Profile p) {
  if (p.Version == 0) p.Version = 1;
  TRY(saveUserLayer(p));
  // Reached only after the save has succeeded. The returned state is then read back from the
  // store, so it shows the merged result rather than p itself.
  kick();
  refilter();
  return getState();
}

// The user's own layer, the record of what the other layers showed, and the
// prefill flag are written in one transaction: a stop half way must leave
// neither a new user layer whose removed items come back from the other
// layers, nor a seen record without the layer that hid them.
base::Status Service::saveUserLayer(const profile::Profile& p) {
  TRY_ASSIGN(profile::Layers layers, store::Sources(st()));
  TRY_ASSIGN(profile::Seen seen, loadSeen());
  TRY_ASSIGN(std::string prefilled_flag, st().Get(kExclusionsPrefilledKey));
  profile::Layers others = withAccount(layers);
  // The seen record covers what the other layers offered, account included. An item recorded there
  // but absent from the user's layer counts as removed: with "Go" and "Rust" in the resume and
  // only "Go" saved, "Rust" stays hidden.
  others.erase(std::string(profile::SourceUser));
  TRY_ASSIGN(std::string seen_text, store::marshal(profile::RecordSeen(seen, others)));
  store::StateChanges state{{std::string(profile::kSeenStateKey), seen_text}};
  // Saving a non-empty exclusion list uses up the one-time prefill, so PrefillExclusions will not
  // add employers again if the user later empties the list.
  if (prefilled_flag != "true" && !p.Preferences.ExcludedCompanies.empty()) {
    state[std::string(kExclusionsPrefilledKey)] = "true";
  }
  return store::SaveLayers(st(), {{std::string(profile::SourceUser), p}}, state);
}

}  // namespace kestrova::onboarding
