#pragma once
// The Gupy filler. Gupy's application is a single-page app under
// "#candidates-root" that saves each step to its candidate API as the
// candidate goes: a curriculum editor, form steps, company questions, and
// steps only a person can take. The filler opens the application from a
// posting page, reads the page with one script every 200 ms and drives the
// steps itself; the send guard lets through only Gupy's step saves, and a
// click that makes it block a request to the API means the step would send
// answers to the company.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/time.h"
#include "platform/cdp/page.h"
#include "profile/profile.h"
#include "recipes/recipe.h"

namespace kestrova::apply {

// The public defaults of the two settings: the Gupy site's domain and the
// base address of its candidate API.
inline constexpr std::string_view kGupyDomain = "gupy.io";
inline constexpr std::string_view kGupyAPI = "https://private-api.gupy.io";

inline constexpr std::string_view kGupyRecipeID = "firstparty.gupy";

// How long a sign-in page may show without a break before the run gives up
// on it.
inline constexpr base::Duration kGupySignInGrace = 10 * base::Second;

// The run's pauses: how long it lets the page settle, or watches it hold,
// before it acts on it.
struct gupyPauses {
  // Before the click that opens the curriculum.
  base::Duration Intro = 1500 * base::Millisecond;
  // How long the curriculum must stay shown before the run fills it.
  base::Duration Stay = 1500 * base::Millisecond;
  // How long a section the run opened must stay open.
  base::Duration OpenWatch = 1200 * base::Millisecond;
  // Before an empty history is filled.
  base::Duration History = 600 * base::Millisecond;
  // After the fields a typed zip code brings show, before its value is read.
  base::Duration Zip = 400 * base::Millisecond;
  // After a click whose request the guard held back, before the run goes on.
  base::Duration Blocked = 500 * base::Millisecond;
  // How long the contact reminder must stay closed once it closes.
  base::Duration ReminderGone = base::Second;
  // The longest a step's form may keep changing before it is filled (a
  // step without fields waits it out); zero: the form filler's own limit.
  base::Duration StepSettle{};
};

class Gupy : public Adapter, public adapterInfoer, public betaReporter, public stepEndpointer {
 public:
  // Base address of the candidate API; empty: kGupyAPI.
  std::string API;
  // The site's domain; empty: kGupyDomain.
  std::string Domain;
  // How long a sign-in page may last before the run reports it.
  base::Duration SignInGrace = kGupySignInGrace;
  // How long the run lets the page settle before its moves.
  gupyPauses Pauses;

  // Runs the built-in recipe "firstparty.gupy" unscoped.
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  // The site's domain or a subdomain of it.
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "gupy"; }
  bool Beta() const override { return true; }
  apply::AdapterInfo AdapterInfo() const override;
  std::vector<std::string> StepEndpoints() const override;
};

// The API base in use: `api` without trailing "/", kGupyAPI when empty.
std::string gupyAPIBase(std::string_view api);

// The request patterns of Gupy's step saves under the API base; each is
// matched against the method, one blank and the whole address.
std::vector<std::string> gupyStepEndpoints(std::string_view api);

// A whole Gupy application on the tab. `scoped`: the apply link must be one
// the recipe authorizes. Every run navigates only to an https link without
// user information on the site's domain (`domain` empty: kGupyDomain). A
// sign-in page that lasts `signInGrace` ends the run; `pauses` pace it.
Filled fillGupyRecipeAPI(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
                         const recipes::Recipe& recipe, bool scoped, const Applicant& applicant,
                         std::string_view api, std::string_view domain = {},
                         base::Duration signInGrace = kGupySignInGrace, const gupyPauses& pauses = {});

// Lifts the guards for the send of a submit run: refused while required
// fields are empty or fields need review, outside a guarded submit run, or
// when the before-submit gate says no. Opens the guard for the page's host
// and the hosts of `apiBases`, asks the page guard to let the send through
// and sets `Clicked`.
base::Status openSends(const base::Context& ctx, const cdp::Page& page, Result& result,
                       const std::vector<std::string>& apiBases);

// The word patterns of the buttons: the final words, or those and the
// recipe's submit text as alternatives; the advance words likewise with the
// wizard's next text.
const std::string& gupyFinalWords();
const std::string& gupyAdvanceWords();
std::string gupyFinalPattern(std::string_view buttonText);
std::string gupyAdvancePattern(std::string_view nextText);

// An address as messages show it: cut before its first "?" or "#".
std::string gupyCut(std::string_view address);

// A curriculum date: month and year; shown as "03/2021".
struct gupyDate {
  int Month = 0;
  int64_t Year = 0;
  std::string String() const;
};
// A profile date ("2021", "2021-03", "2021-03-15"); the default month for a
// year alone. None for anything else.
std::optional<gupyDate> gupyDateOf(std::string_view text, int defaultMonth);

// One school as Gupy's education entry takes it.
struct gupyCourse {
  std::string Label;
  std::string Level;      // key of the "educationLevel" list
  std::string Formation;  // key of the "formation" list; empty for school levels
  std::string Status;     // "complete" or "in_progress"
  std::string Institution;
  std::string Course;
  gupyDate Start;
  gupyDate End;
  bool HasEnd = false;
  std::string LevelLabel;
};
base::Result<gupyCourse> gupyCourseOf(std::string_view levelAnswer, const base::Time& now,
                                      const profile::Education& e);

// One role as Gupy's experience entry takes it.
struct gupyRole {
  std::string Label;
  std::string Company;
  std::string Title;
  bool Current = false;
  gupyDate Start;
  gupyDate End;
  std::string Activities;
};
base::Result<gupyRole> gupyJobOf(const profile::Experience& x);

// The key of Gupy's language list for a language name; empty when none.
std::string gupyLanguageKey(std::string_view name);
// The key of Gupy's language-level list for a level text; empty when unclear.
std::string gupyLevelKey(std::string_view level);

}  // namespace kestrova::apply
