#pragma once
// The onboarding and profile service of the application: the state record
// the user interface reads, the onboarding position, the profile imports and
// the reviewed résumé import, the profile review and suggestions, the
// achievement bank with its interview, and feedback.
//
// Every operation is a plain call that takes and returns the records the
// user interface exchanges as JSON. The application object owns one Service
// and puts its call gate and start-up checks in front of the calls; what the
// service needs of the rest of the program (the backend client, the account
// session, the profile sync loop, the pipeline's refiltering, user-interface
// events) comes in through Deps, so every part of it can be absent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "api/client.h"
#include "auth/signin_store.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "profile/import_counts.h"
#include "profile/merge.h"
#include "profile/profile.h"
#include "profile/seen.h"
#include "store/store.h"

namespace kestrova::onboarding {

// ---- records ----

// The catch-up notice: what to ask for on a device where onboarding is done.
struct CatchUp {
  bool LinkedIn = false;  // connect LinkedIn on this device
  bool Resume = false;    // no résumé layer exists yet
};
KESTROVA_JSON(CatchUp, M("linkedIn", &Self::LinkedIn), M("resume", &Self::Resume))

// The picture of the profile and of the first-run setup the user interface
// keeps.
struct OnboardingState {
  profile::Profile Profile;
  bool HasLinkedIn = false;
  bool HasResume = false;
  bool SkippedLinkedIn = false;
  bool SkippedResume = false;
  std::string Step;
  std::string FurthestStep;
  bool Completed = false;
  std::vector<std::string> DismissedGaps;  // written [] when empty
  std::optional<onboarding::CatchUp> CatchUp;  // null when not shown
  std::map<std::string, std::string> Prefilled;  // contact field -> source
};
KESTROVA_JSON(OnboardingState,
              M("profile", &Self::Profile),
              M("hasLinkedIn", &Self::HasLinkedIn),
              M("hasResume", &Self::HasResume),
              M("skippedLinkedIn", &Self::SkippedLinkedIn),
              M("skippedResume", &Self::SkippedResume),
              M("step", &Self::Step),
              M("furthestStep", &Self::FurthestStep),
              M("completed", &Self::Completed),
              M("dismissedGaps", &Self::DismissedGaps),
              M("catchUp", &Self::CatchUp),
              M("prefilled", &Self::Prefilled))

// ---- keys of the key/value table ----
inline constexpr std::string_view kStepKey = "onboarding.step";
inline constexpr std::string_view kFurthestStepKey = "onboarding.furthestStep";
inline constexpr std::string_view kCompletedKey = "onboarding.completed";
inline constexpr std::string_view kSkippedKeyPrefix = "onboarding.skipped.";
inline constexpr std::string_view kCatchUpKey = "catchup.state";
inline constexpr std::string_view kDismissedGapsKey = "review.dismissedGaps";
inline constexpr std::string_view kExclusionsPrefilledKey = "exclusions_prefilled";

// The onboarding steps in their fixed order.
inline constexpr std::string_view kSteps[] = {"linkedin", "resume",     "about", "review",
                                              "answers",  "automation", "done"};
// The position of a step, -1 for a name outside the list.
int stepIndex(std::string_view step);

// What the service needs of the rest of the program. Every member may be
// left empty: a missing hook does nothing (or, for the readers, reads as
// "none").
struct Deps {
  store::Store* store = nullptr;  // required
  // The backend client; null when none is configured.
  std::shared_ptr<api::Client> client;
  // The saved sign-in of the account session, read under the application's
  // account-state lock; nullopt when there is no account session or it has
  // no saved sign-in.
  std::function<std::optional<auth::Saved>()> savedSignIn;
  // LinkedIn is signed in on this device.
  std::function<bool()> linkedInHere;
  // Asks the profile sync loop for an early synchronisation.
  std::function<void()> kickSync;
  // Screens the stored jobs again under the current profile.
  std::function<void()> refilterJobs;
  // Starts the pipeline's rebuild of the board choice from the profile.
  std::function<void()> syncProfilePicks;
  // Sends a user-interface event with its JSON payload.
  std::function<void(std::string_view name, const std::string& payload)> emit;
  // Admits one background job into the call gate; false when it is closed.
  // A job admitted leaves with leaveGate. Without enterGate every job is
  // admitted.
  std::function<bool()> enterGate;
  std::function<void()> leaveGate;
  // The run context (cancelled at shutdown); empty: a background context.
  std::function<base::Context()> runContext;
  const base::Clock* clock = nullptr;  // null: the system clock
};

class Service {
 public:
  explicit Service(Deps deps);
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  // Waits for the background work this service started.
  ~Service();

  // ---- application state and onboarding ----
  base::Result<OnboardingState> GetState();
  base::Result<OnboardingState> SaveProfile(profile::Profile p);
  base::Status SetStep(std::string_view step);
  base::Status SkipSource(std::string_view source);
  base::Status CompleteOnboarding();
  base::Status ReopenOnboarding();
  base::Status DismissCatchUp();

  // The working profile and the stored layers (without the account layer).
  struct Merged {
    profile::Profile working;
    profile::Layers layers;
  };
  base::Result<Merged> merged();
  base::Result<OnboardingState> getState();
  base::Result<std::optional<CatchUp>> catchUp(bool completed, bool want_linkedin,
                                               bool has_resume);
  std::optional<profile::Profile> accountLayer();
  profile::Layers withAccount(const profile::Layers& layers);
  std::map<std::string, std::string> prefilled(const profile::Layers& layers,
                                               const profile::Profile& working);

  // ---- seen values and the user's own layer ----
  base::Result<profile::Seen> loadSeen();
  base::Status saveUserLayer(const profile::Profile& p);

 private:
  store::Store& st() { return *deps_.store; }
  base::Context runCtx() const;
  const base::Clock& clock() const;
  void kick() const;
  void refilter() const;
  void emit(std::string_view name, const std::string& payload) const;
  // Runs fn on a thread owned by the service, inside the call gate; does
  // nothing when the gate is closed.
  void background(std::function<void()> fn);

  Deps deps_;

  struct job {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::mutex threads_mu_;
  std::vector<job> threads_;
};

}  // namespace kestrova::onboarding
