#pragma once
// The Sólides filler's pieces that need no page: which addresses are
// Sólides vacancies, the recipe's own button words and how a skill-level
// question is read against the profile (the texts it reads are in
// solides_text.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/adapters/solides/solides_text.h"
#include "base/url.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::apply {

inline constexpr std::string_view kSolidesRecipeID = "firstparty.solides";
// The path of the applicants service under the API gateway.
inline constexpr std::string_view kSolidesAPIPath = "/applicants-v2/jobs/v4";

// The two base addresses the filler talks to. Empty settings mean the public
// defaults; a trailing "/" is dropped.
struct solidesBases {
  std::string Perfil;
  std::string API;
};
solidesBases solidesBasesOf(std::string_view perfil, std::string_view api);

// A company's vacancies site, or the public portal on a "/vaga/<id>" path.
bool solidesMatch(const base::url::URL& address);

// The tab saves of the curriculum under the applicants base.
std::vector<std::string> solidesStepEndpoints(std::string_view api);

// The curriculum page for a vacancy under the profile-site base; the query
// lists "applicationSource" before "vacancyId".
std::string solidesCurriculum(std::string_view perfil, const solidesVacancyRef& v);

// The recipe's own words beside the built-in ones; each is empty when the
// recipe keeps the built-in value. `roots` always starts with "form".
struct solidesWords {
  std::string next;
  std::string finish;
  std::optional<base::Regex> success;
  std::vector<std::string> roots;
  std::string save;
  std::string incomplete;
  std::string dialogSave;
  std::string dialogCancel;
};
solidesWords newSolidesWords(const recipePlan& plan);

// Whether the profile mentions the skill anywhere a person would write it.
bool profileShows(std::string_view skill, const profile::Profile& p);

// The rank of a skill level label: "Nenhum" 0 to "Avançado" 3; none for
// other labels.
std::optional<int> skillLevelRank(std::string_view label);

// One field of a curriculum entry's dialog: its short name, the value, how
// it is set (empty for text, "date", "check" or "level") and, for a level,
// the option labels to try in order.
struct solidesEntryField {
  std::string name;
  std::string value;
  std::string kind;
  std::vector<std::string> levels;
};

// A profile role or school as the curriculum's dialog takes it: its kind
// ("professionalAdd" or "courseAdd"), a summary and the fields in order.
struct solidesEntry {
  std::string kind;
  std::string summary;
  std::vector<solidesEntryField> fields;
};
// A profile gap fails with its message in the interface language, and
// keeps the summary when there is one.
struct solidesEntryOf {
  solidesEntry entry;
  std::optional<base::Error> err;
};
solidesEntryOf solidesExperience(const profile::Experience& x);
solidesEntryOf solidesCourse(std::string_view savedLevel, const profile::Education& e);

}  // namespace kestrova::apply

#include "apply/guard/guard.h"
#include "apply/page/errors.h"
#include "base/errors.h"
#include "base/time.h"

namespace kestrova::apply {

// The run's fixed ends. The sign-in one is the engine's own, which the
// applying side recognises.
inline const base::Error& errSolidesSignIn = ErrSolidesSignIn;
extern const base::Error errSolidesSteps;
extern const base::Error errSolidesAlreadySent;

// Why a step is the candidate's own.
inline constexpr std::string_view kSolidesProfilerReason =
    "Sólides asks for its Profiler (a behavioural test) before it sends the application: take it on Sólides "
    "yourself, then run this again";
inline constexpr std::string_view kSolidesLicenceReason =
    "the posting requires a driver's license (CNH): save that you have one in your answers, or open it on "
    "Sólides yourself";
inline constexpr std::string_view kSolidesRequirementReason =
    "the posting asks you to confirm you meet its requirements (an affirmative or PCD-only vacancy): open it "
    "on Sólides yourself";
base::Error solidesNeedsYou(std::string_view reason);

// What a requirement notice asks: the user's own confirmation, or a
// driver's licence that a saved yes may confirm.
enum class solidesNoticeKind { requirement, licence };
solidesNoticeKind solidesNoticeOf(std::string_view notice);
// The notice's step: none when `licenceAnswer` says yes to a licence
// notice (the run confirms it), else the needs-you error.
std::optional<base::Error> solidesNoticeStop(std::string_view notice, std::string_view licenceAnswer);

// A failure message the page showed, without CPF numbers or e-mail
// addresses, so that it can be kept in errors, stores and reports.
std::string solidesToast(std::string_view toast);

// The requests that count as the application's send.
const base::Regex& solidesSendRequests();

// How a send ends once the guard saw a failed request: 401 asks for the
// Profiler, 409 a CPF on another account, no answer and other statuses an
// unconfirmed send.
base::Error solidesSendFailure(const sentRequest& failed, std::string_view toast);

// How long a sign-in page may show without a break before a wait gives up
// on it.
inline constexpr base::Duration kSolidesSignInGrace = 10 * base::Second;

// The sign-in grace of a wait: a sign-in page may show for up to `grace`
// without a break before the wait gives up on it; the deadline moves to
// `grace` after it first shows when that is later.
struct solidesSignInGrace {
  base::Time deadline;
  std::optional<base::Time> since;
  base::Duration grace = kSolidesSignInGrace;
  // Whether the wait should stop now on this reading.
  bool stop(base::Time now, bool signIn);
};

}  // namespace kestrova::apply

#include "apply/run/adapters.h"
#include "base/context.h"
#include "platform/cdp/page.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

// How long a send waits, after its click, for the page to confirm it.
inline constexpr base::Duration kSolidesSendWait = 45 * base::Second;
// How long a tab after the first may keep changing before it is filled.
inline constexpr base::Duration kSolidesLaterTabsSettle = 3 * base::Second;
// How often the run reads the page while a click takes effect.
inline constexpr base::Duration kSolidesStepPoll = 250 * base::Millisecond;

// The run's waits; the defaults are the ones users get.
struct solidesWaits {
  // How long a send waits for the page's confirmation after the click.
  base::Duration SendWait = kSolidesSendWait;
  // How long a sign-in page may last before the run reports it.
  base::Duration SignInGrace = kSolidesSignInGrace;
  // The longest a tab after the first may keep changing before it is
  // filled; a tab without fields waits it out.
  base::Duration LaterTabsSettle = kSolidesLaterTabsSettle;
  // How often the run reads the page after a click until it changes, and
  // while the tab's lists of choices load.
  base::Duration StepPoll = kSolidesStepPoll;
};

// The Sólides filler: the candidate profile site's curriculum, tab by tab,
// saved to the applicants service as the candidate moves on; the review
// tab sends the application.
class Solides : public Adapter, public adapterInfoer, public betaReporter, public stepEndpointer {
 public:
  // Base address of the candidate profile site; empty: the public site.
  std::string Perfil;
  // Base address of the applicants service; empty: the public gateway.
  std::string API;
  // How long the run waits for the page, and how often it looks.
  solidesWaits Waits;

  // Runs the built-in recipe "firstparty.solides" without the destination check.
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "solides"; }
  bool Beta() const override { return true; }
  apply::AdapterInfo AdapterInfo() const override;
  std::vector<std::string> StepEndpoints() const override;
};

// A whole Sólides application on the tab for the run's job. With
// `checkDestination` the recipe must authorize the curriculum address;
// `waits.SendWait` bounds the wait for the confirmation after the send's
// click; a sign-in page that lasts `waits.SignInGrace` ends the run.
Filled fillSolidesRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipes::Recipe& recipe, bool checkDestination, const Applicant& applicant,
                         std::string_view perfil, std::string_view api, const solidesWaits& waits);

}  // namespace kestrova::apply
