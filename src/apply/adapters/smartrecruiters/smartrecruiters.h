#pragma once
// SmartRecruiters applications go through the board's one-click form: a
// page of its own (its path holds "/oneclick-ui/") with two steps, the
// personal information with the résumé upload, then the screening
// questions, and a final submit. The adapter fills with the built-in recipe
// "firstparty.smartrecruiters", whose run hands the page to the filler
// here: it opens the one-click form, fills both pages with the engine's
// filler, makes sure the résumé really uploaded, and submits or, in a dry
// run, disables the submit buttons and stops.
#include <optional>
#include <string>
#include <vector>

#include "apply/adapters/recipe/recipe_run.h"
#include "apply/guard/evidence.h"
#include "apply/run/adapters.h"
#include "base/context.h"
#include "base/errors.h"
#include "platform/cdp/page.h"

namespace kestrova::apply {

// The board's domain and hosts; settings, so that tests point them at
// fixture hosts.
struct SmartRecruitersHosts {
  std::string Domain = "smartrecruiters.com";
  // The origins of the board's endpoints: HTTPS on its job, careers and www
  // hosts.
  std::string Origin = R"(https://(jobs|careers|www)\.smartrecruiters\.com)";
  // Where the one-click form may be embedded from or linked to.
  std::string JobsHost = "jobs.smartrecruiters.com";
  std::string CareersHost = "careers.smartrecruiters.com";
};
SmartRecruitersHosts smartRecruitersHosts();
void SetSmartRecruitersHosts(SmartRecruitersHosts h);

inline const base::Error ErrSRNextNotFound = base::Error::New("apply: smartrecruiters: Next button not found");
inline const base::Error ErrSRFirstPage =
    base::Error::New("apply: smartrecruiters: the form did not accept its first page");

class SmartRecruiters : public Adapter,
                        public adapterInfoer,
                        public fillEndpointer,
                        public uploadEndpointer,
                        public betaReporter {
 public:
  Filled Fill(const base::Context& ctx, const cdp::Page& tab, const Applicant& applicant, Answerer* answerer,
              apply::Mode mode) override;
  bool Match(const base::url::URL& address) const override;
  std::string Source() const override { return "smartrecruiters"; }
  apply::AdapterInfo AdapterInfo() const override;
  // The résumé attachment, always let through during a run.
  std::vector<std::string> FillEndpoints() const override;
  // The board's résumé parsing, let through when the run allows it.
  std::vector<std::string> UploadEndpoints() const override;
  bool Beta() const override { return true; }

  // An origin pattern of the board's endpoints; empty: the default one.
  std::string origin;
};

// The form flow of one run.
struct srFlow {
  std::vector<std::string> personalRoots;
  std::vector<std::string> screeningRoots;
  std::vector<std::string> personalMarkers;
  std::vector<std::string> screeningMarkers;
  std::vector<std::string> nextButtons;
  std::string nextText;
  submitSpec submit;
  recipePlan plan;
};
srFlow newSRFlow(const recipePlan& plan);

// Opens the one-click form: within 15 s and at most 3 navigations.
base::Status srOpenFormScoped(const base::Context& ctx, const cdp::Page& page, const recipes::Recipe& recipe,
                              bool strict);
// Fills the form's pages (at most two) and submits or leaves it for review.
Filled srRun(const base::Context& ctx, const cdp::Page& page, Answerer* answerer, apply::Mode mode,
             const Applicant& applicant, const recipePlan& plan);
// Moves from the personal page to the screening page.
base::Status srNextFlow(const base::Context& ctx, const cdp::Page& page, const srFlow& flow);
// "none", "done", "failed", "busy", or "" when the page cannot tell.
std::string srUploadState(const base::Context& ctx, const cdp::Page& page);
// Waits (at most 20 s) while the upload is busy.
void srAwaitUpload(const base::Context& ctx, const cdp::Page& page);
// Marks attached résumés that did not upload; true when one did not.
bool srCheckUpload(const base::Context& ctx, const cdp::Page& page, std::vector<FieldResult>& fields);

// The board filler of the recipe run for "firstparty.smartrecruiters".
Filled fillSmartRecruitersRecipe(const base::Context& ctx, const cdp::Page& page, Answerer* answerer,
                                 apply::Mode mode, const recipePtr& recipe, bool strict, const Applicant& applicant);

}  // namespace kestrova::apply
