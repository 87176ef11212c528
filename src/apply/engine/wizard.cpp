/*
 * Supplies the step wizard's button wording, turns the errors a form shows into field results, and
 * sets up the stepper with its timeout. The pattern strings are regex source without a case flag,
 * so whoever compiles them adds "(?i)", and anyOf joins several into one. markInvalid writes
 * straight into the filler's result list and its two index maps, which therefore have to stay in
 * step with each other. The stepper works on that same filler, so what it fills and what
 * markInvalid flags end up in one list.
 */
#include "apply/engine/wizard.h"

#include <utility>

#include "apply/answers/label.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

// The whole text must match, with only non-word characters allowed around it: "Save & Continue →"
// passes, "Next question about salary" does not.
const std::string kDefaultNextPattern =
    "^\\W*(next|next step|next page|continue|continue to next step|save (and|&) continue|save (and|&) "
    "next|proceed|pr[oó]ximo|pr[oó]xima|pr[oó]xima etapa|pr[oó]ximo passo|avan[cç]ar|continuar|seguinte|"
    "salvar e continuar|salvar e avan[cç]ar|siguiente|guardar y continuar|continue (the |my |your )?"
    "(registration|application)|continuar (o |a |el |la |meu |minha )?(cadastro|inscri[cç][aã]o|"
    "candidatura|registro|postulaci[oó]n))\\W*$";

const std::string kDefaultReviewPattern =
    "^\\W*(review|review (my |your )?application|revisar|revisar (minha )?candidatura|revis[aã]o|"
    "revisar inscri[cç][aã]o)\\W*$";

const std::string kDefaultSubmitPattern =
    "^\\W*(submit|submit (my |your )?application|submit and finish|send|send (my )?application|apply|"
    "apply now|finish|complete (my )?application|enviar|enviar candidatura|enviar (minha )?"
    "inscri[cç][aã]o|finalizar( candidatura| inscri[cç][aã]o)?|concluir( candidatura| "
    "inscri[cç][aã]o)?|candidatar(-se)?|confirmar candidatura|postular(me)?|enviar postulaci[oó]n|"
    "aplicar)\\W*$";

// Unlike the patterns above this has no anchors, so one of these words anywhere in a control's
// text is enough to match.
const std::string kAvoidWords =
    "linkedin|indeed|glassdoor|google|facebook|seek|xing|apple|github|sign ?in|log ?in|entrar|"
    "iniciar sess|acessar";

// Empty patterns are dropped because an empty alternative would match every text. The group around
// each part keeps its "|" and anchors to itself: {"a|b", "", "c"} gives "(?:a|b)|(?:c)". With
// nothing left the result is "", which a caller should not compile as a filter, since it matches
// everything.
std::string anyOf(std::span<const std::string> patterns) {
  std::string out;
  for (const std::string& p : patterns) {
    if (p.empty()) continue;
    if (!out.empty()) out += "|";
    out += "(?:" + p + ")";
  }
  return out;
}

std::string anyOf(std::initializer_list<std::string> patterns) {
  return anyOf(std::span<const std::string>(patterns.begin(), patterns.size()));
}

// Steps count from 1 here but from 0 in the results, so step 2 is stored as 1. A field that
// already has a result keeps its value and source and only gains the flags and the message; others
// get a new "skipped" result.
void markInvalid(filler& f, std::span<const fieldError> fields, std::span<const std::string> general,
                 int64_t step) {
  const std::string prefix = i18n::Current() == "pt-BR" ? "o formulário diz: " : "the form says: ";
  auto skipped = [&](std::string label, std::string err) {
    FieldResult r;
    r.Label = std::move(label);
    r.FieldType = "text";
    r.Source = "skipped";
    r.Required = true;
    r.NeedsReview = true;
    r.Err = std::move(err);
    r.Step = step - 1;
    // The key is the index the new result is about to get, so this has to run before the
    // push_back.
    f.stepOf[static_cast<int64_t>(f.out.size())] = r.Step;
    f.out.push_back(std::move(r));
  };
  for (const fieldError& e : fields) {
    std::string text = prefix + e.Message;
    // byEl holds indexes into f.out; one that is negative or past the end counts as no result, and
    // the error gets an entry of its own.
    if (auto it = f.byEl.find(e.ID); it != f.byEl.end() && it->second >= 0 &&
                                     it->second < static_cast<int64_t>(f.out.size())) {
      FieldResult& r = f.out[static_cast<size_t>(it->second)];
      r.Required = true;
      r.NeedsReview = true;
      r.Err = std::move(text);
      continue;
    }
    std::string label = base::TrimSpace(cleanLabel(e.Label));
    // A label made of nothing but a required mark, such as " * ", cleans to nothing and becomes
    // "Step 2 field".
    if (label.empty()) label = i18n::Sprintf("Step %d field", "Campo da etapa %d", step);
    skipped(std::move(label), std::move(text));
  }
  // General messages count only when no field carries an error, and are joined into a single
  // result.
  if (fields.empty() && !general.empty()) {
    std::string joined;
    for (const std::string& g : general) {
      if (!joined.empty()) joined += "; ";
      joined += g;
    }
    skipped(i18n::Sprintf("Step %d", "Etapa %d", step), prefix + joined);
  }
}

// f_ is the caller's own filler, not a copy, so it has to outlive the stepper.
stepper::stepper(cdp::Page page_, filler& f_, std::optional<wizardSpec> wiz_, submitSpec sub_,
                 std::optional<std::vector<std::string>> roots_)
    : page(std::move(page_)), f(f_), wiz(std::move(wiz_)), sub(std::move(sub_)), roots(std::move(roots_)) {}

std::string stepper::root() const { return f.form.Root; }

// A zero or negative StepTimeout counts as unset and gives the default.
base::Duration stepper::stepTimeout() const {
  if (wiz && wiz->StepTimeout > base::Duration{}) return wiz->StepTimeout;
  return kDefaultStepTimeout;
}

}  // namespace kestrova::apply
