// The LinkedIn profile as last imported, and the suggestions for it the
// backend makes from the user's whole profile.
#include "api/ops_tasks.h"
#include "app/app.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "platform/shell/bindings.h"
#include "store/achievements.h"
#include "tasks/experience_identity.h"

namespace kestrova::app {

// Serves the LinkedIn profile last imported and the stored suggestions for it, and makes a new set
// on request with one backend call. A run merges the profile layers, works out which facts
// LinkedIn lacks, sends them with the imported profile, binds the answer to that profile's roles,
// saves it and returns the stored copy. Reading the set later moves its edits onto the profile
// imported by then, without writing that back. The page reaches these calls through the names
// bound at the end.
base::Result<std::optional<LinkedInBaseline>> App::GetLinkedInBaseline() {
  return entered<std::optional<LinkedInBaseline>>(
      [](store::Store& st) { return linkedInBaseline(st); });
}

base::Result<store::LinkedInSuggestions> App::OptimizeLinkedIn() {
  return assist<store::LinkedInSuggestions>(
      [&](const base::Context& ctx) -> base::Result<store::LinkedInSuggestions> {
        // The try-lock refuses a second call at once instead of queueing it. It is held until the
        // set is stored, and an early return frees it for the next try.
        std::unique_lock running(optimizing_, std::try_to_lock);
        if (!running.owns_lock()) {
          return base::Fail(i18n::E("LinkedIn suggestions are already being generated",
                                    "as sugestões para o LinkedIn já estão sendo geradas"));
        }
        onboarding::Service* o = onboardingService();
        store::Store* st = snapshot().store;
        if (o == nullptr || st == nullptr) return base::Fail(errStillStarting());
        TRY_ASSIGN(onboarding::Service::Merged m, o->merged());
        if (m.layers.empty()) {
          return base::Fail(i18n::E("no profile yet: complete onboarding first",
                                    "ainda não há perfil: conclua a configuração inicial primeiro"));
        }
        TRY_ASSIGN(std::optional<LinkedInBaseline> baseline, linkedInBaseline(*st));
        if (!baseline) {
          return base::Fail(i18n::E(
              "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again",
              "seu perfil do LinkedIn ainda não foi lido: leia em Perfil → Fontes e tente de novo"));
        }
        TRY_ASSIGN(std::vector<bank::Achievement> bank, store::Achievements(*st));
        TRY_ASSIGN(profile::Seen seen, o->loadSeen());
        // Works out, per LinkedIn role, what the other sources know and LinkedIn lacks: a résumé
        // highlight missing from the first role goes out with index 0 and source "resume".
        Complements c = linkedInComplements(m.layers, seen, bank, baseline->Profile);

        std::shared_ptr<api::Client> client = backendClient();
        if (client == nullptr) return base::Fail(base::Error::New("backend client is not configured"));
        tasks::OptimizeLinkedInRequest req{.Profile = m.working,
                                           .LinkedIn = baseline->Profile,
                                           .Complements = c.Roles};
        base::Result<tasks::OptimizeLinkedInResponse> answer =
            api::OptimizeLinkedIn(*client, ctx, std::move(req));
        // A failed call returns before usage is counted or anything is saved, so a set from an
        // earlier run stays as it was.
        if (!answer) {
          return base::Fail(i18n::Errorf("optimize LinkedIn profile: %w",
                                         "gerar sugestões para o LinkedIn: %w", answer.error()));
        }
        recordUsage("optimize_linkedin");
        // Must run against the very profile that was sent, because the edits' indexes count its
        // roles. With Nova at index 1, an edit for index 1 that names "Somewhere Else" gets no
        // ExperienceID and no Target.
        tasks::BindExperienceEdits(answer->ExperienceEdits, baseline->Profile.Experience);

        store::LinkedInSuggestions set;
        set.OptimizeLinkedInResponse = std::move(*answer);
        set.OptimizeLinkedInResponse.Headline = base::TrimSpace(set.OptimizeLinkedInResponse.Headline);
        set.OptimizeLinkedInResponse.About = base::TrimSpace(set.OptimizeLinkedInResponse.About);
        set.CreatedAt = base::Now().UTC();
        // Names the import this set was made from. It is not updated when LinkedIn is read again,
        // so a different current hash shows that the profile has changed since.
        set.BaselineHash = baseline->Hash;
        set.Ambiguous = std::move(c.Ambiguous);
        set.Baseline = summarize(baseline->Profile);
        if (base::Status saved = store::SaveLinkedInSuggestions(*st, set); !saved) {
          return base::Fail(base::Errorf("save LinkedIn suggestions: %w", saved.error()));
        }
        base::Result<std::optional<store::LinkedInSuggestions>> stored =
            store::GetLinkedInSuggestions(*st);
        if (!stored) return base::Fail(base::Errorf("read LinkedIn suggestions: %w", stored.error()));
        // Having no set is a normal answer elsewhere, but right after a successful save it is an
        // error.
        if (!*stored) {
          return base::Fail(base::Errorf("read LinkedIn suggestions: %w",
                                         base::Error::New("the saved set is missing")));
        }
        return std::move(**stored);
      });
}

base::Result<std::optional<store::LinkedInSuggestions>> App::GetLinkedInSuggestions() {
  return entered<std::optional<store::LinkedInSuggestions>>(
      [](store::Store& st) -> base::Result<std::optional<store::LinkedInSuggestions>> {
        TRY_ASSIGN(std::optional<store::LinkedInSuggestions> set, store::GetLinkedInSuggestions(st));
        if (!set) return set;
        TRY_ASSIGN(std::optional<LinkedInBaseline> baseline, linkedInBaseline(st));
        if (!baseline) return set;
        // Only the returned copy is re-pinned. After a new role appears on top, an edit stored at
        // index 0 comes back at 1, and one never bound to a role comes back at -1.
        return std::optional<store::LinkedInSuggestions>(onBaseline(*set, baseline->Profile));
      });
}

// The strings are the names the page calls by, so renaming one breaks the page. The lambdas
// capture this, so the app must outlive the bindings.
void App::bindLinkedInProfile(shell::Bindings& b) {
  b.Bind("GetLinkedInBaseline", std::function([this]() { return GetLinkedInBaseline(); }));
  b.Bind("OptimizeLinkedIn", std::function([this]() { return OptimizeLinkedIn(); }));
  b.Bind("GetLinkedInSuggestions", std::function([this]() { return GetLinkedInSuggestions(); }));
  b.Bind("FillLinkedInSuggestion", std::function([this](std::string key) { return FillLinkedInSuggestion(key); }));
  b.Bind("SaveLinkedInSuggestion", std::function([this](std::string key) { return SaveLinkedInSuggestion(key); }));
  b.Bind("AllowLinkedInSaving", std::function([this](bool allowed) { return AllowLinkedInSaving(allowed); }));
  b.Bind("SetLinkedInSuggestionApplied", std::function([this](std::string key, bool applied) {
           return SetLinkedInSuggestionApplied(key, applied);
         }));
}

}  // namespace kestrova::app
