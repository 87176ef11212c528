// The account phase and the wizard of a Workday run as this build has
// them: signing in to a candidate account is not done by the app yet, so a
// site that asks for it is refused with what the user can do; the wizard
// fills the step the application opened on with the Workday widgets and
// stops there (a dry run leaves it for review with its submit buttons
// disabled; a submit is refused, since the later steps are not filled).
#include "apply/adapters/workday/run.h"
#include "apply/adapters/workday/widgets.h"
#include "apply/guard/guard_script.h"
#include "apply/page/errors.h"
#include "base/format.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

base::Status wdRun::account(const base::Context& ctx) {
  (void)ctx;
  return base::Fail(i18n::Errorf("%w: sign in to %s's Workday site in your own browser and apply there for now",
                                 "%w: entre no site Workday de %s no seu navegador e candidate-se por l\u00e1 por enquanto",
                                 ErrWorkdayNeedsAccount, company));
}

Filled wdRun::wizard(const base::Context& ctx) {
  Filled out;
  ++steps;
  const std::string mark = base::Sprintf("%d", steps);
  const wdStep s = step(ctx, mark);
  progress(ctx, "filling", base::Sprintf("step %d: %s", steps, stepName(s)));
  formSpec spec = recipeFormSpec(plan).Form;
  spec.Root = base::Sprintf("[data-zt-step=\"%s\"]", mark);
  spec.Widgets = std::make_shared<wdWidgets>(*this, "");
  spec.ComboSettle = 5 * base::Second;
  dates.clear();
  picks.clear();
  f->form = spec;
  f->keepFilled = spec.KeepFilled;
  base::Status st = f->fillStep(ctx);
  filledFields filled = f->result();
  out.Result.Fields = std::move(filled.Fields);
  out.Result.Unfilled = std::move(filled.Unfilled);
  if (!st) {
    out.Err = std::move(st);
    return out;
  }
  if (mode == apply::Mode::Submit) {
    out.Err = base::Fail(wdStepFailed(stepName(s), "the app fills only the first step of a Workday application"));
    return out;
  }
  disableSubmits(ctx, page, {}, R"(^\s*Submit\s*$)");
  const int64_t unfilled = static_cast<int64_t>(out.Result.Unfilled.size());
  progress(ctx, "reviewing",
           i18n::Sprintf("%d fields filled, %d required left empty", "%d campos preenchidos, %d obrigat\u00f3rios vazios",
                         static_cast<int64_t>(out.Result.Fields.size()) - unfilled, unfilled));
  return out;
}

}  // namespace kestrova::apply
