// The confirmation check, the form mapper, batch answers in parts and the
// service's batch answers with their back-off.
#include "pipeline/form_ai.h"

#include <mutex>

#include "api/errors.h"
#include "api/ops_form.h"
#include "pipeline/page_scrub.h"
#include "pipeline/service.h"

namespace kestrova::pipeline {

// Passes the texts on as they are; the scrubbing happens earlier, in the function that
// newFormMapper returns.
base::Result<tasks::MapFormResponse> backendForms::MapForm(const base::Context& ctx,
                                                           const tasks::MapFormRequest& r) {
  return api::MapForm(*c_, ctx, r.Heading, r.Fields, r.Controls, r.Want);
}

base::Result<tasks::ClassifyConfirmationResponse> backendForms::ClassifyConfirmation(
    const base::Context& ctx, const tasks::ClassifyConfirmationRequest& r) {
  return api::ClassifyConfirmation(*c_, ctx, r.PageText, r.Before, r.URLChanged);
}

// Without a confirmer the result is an empty function, which a caller can test before calling. The
// scrubber is built once and shared by all copies of the returned function.
ConfirmCheck newConfirmCheck(std::shared_ptr<Confirmer> c, const profile::Profile& p) {
  if (!c) return {};
  auto scrubber = std::make_shared<const pageScrubber>(newPageScrubber(p));
  return [c = std::move(c), scrubber](const base::Context& ctx,
                                      const tasks::ClassifyConfirmationRequest& r)
             -> base::Result<tasks::ClassifyConfirmationResponse> {
    tasks::ClassifyConfirmationRequest clean{
        .PageText = scrubbedText(*scrubber, r.PageText, kConfirmPageText),
        .Before = scrubbedText(*scrubber, r.Before, kConfirmBeforeText),
        .URLChanged = r.URLChanged};
    // With no page text left after scrubbing there is nothing to judge, so the answer is "unclear"
    // and the backend is not called.
    if (clean.PageText.empty()) {
      return tasks::ClassifyConfirmationResponse{.Verdict = "unclear", .Probability = 0};
    }
    return c->ClassifyConfirmation(ctx, clean);
  };
}

MapFormFunc newFormMapper(std::shared_ptr<FormMapper> m, const profile::Profile& p) {
  if (!m) return {};
  auto scrubber = std::make_shared<const pageScrubber>(newPageScrubber(p));
  return [m = std::move(m), scrubber](const base::Context& ctx, const tasks::MapFormRequest& r) {
    // The engine's request type is const; the cleaned texts go out in a copy
    // and the caller keeps what it had.
    auto clean = [&](const std::string& text) {
      return scrubbedText(*scrubber, text, kMapFormText);
    };
    tasks::MapFormRequest out = r;
    // Each text is cleaned and limited on its own. Members not named here go out as copied, so a
    // new page text in the request type has to be added to this list.
    out.Heading = clean(out.Heading);
    for (tasks::MapFormField& f : out.Fields) {
      f.Label = clean(f.Label);
      f.Name = clean(f.Name);
      f.Placeholder = clean(f.Placeholder);
      f.Near = clean(f.Near);
      for (std::string& o : f.Options) o = clean(o);
    }
    for (tasks::MapFormControl& c : out.Controls) c.Text = clean(c.Text);
    return m->MapForm(ctx, out);
  };
}

// Splits a long request into runs of at most kAnswerPart fields and joins the answers in field
// order. With 2 * kAnswerPart + 1 fields there are three calls, the last for a single field.
base::Result<tasks::AnswerQuestionsResponse> answerInParts(
    const base::Context& ctx, const askFunc& ask, const tasks::AnswerQuestionsRequest& r) {
  if (r.Fields.size() <= kAnswerPart) return ask(ctx, r);
  tasks::AnswerQuestionsResponse all;
  std::optional<base::Error> last;
  bool any = false;
  for (size_t from = 0; from < r.Fields.size(); from += kAnswerPart) {
    const size_t to = std::min(r.Fields.size(), from + kAnswerPart);
    tasks::AnswerQuestionsRequest part = r;
    part.Fields.assign(r.Fields.begin() + static_cast<std::ptrdiff_t>(from),
                       r.Fields.begin() + static_cast<std::ptrdiff_t>(to));
    part.Split = true;
    base::Result<tasks::AnswerQuestionsResponse> got = ask(ctx, part);
    if (got) {
      any = true;
      for (tasks::FieldAnswer& a : got->Answers) all.Answers.push_back(std::move(a));
      continue;
    }
    // An unsupported operation or an ended context would stop the remaining parts as well, so the
    // whole request fails here, even if earlier parts were answered. After other errors the next
    // part is still tried.
    if (api::Unsupported(got.error()) || ctx.Done()) return base::Fail(got.error());
    last = got.error();
  }
  // One successful part is enough for a result, so the answers may cover only some of the fields.
  if (!any && last) return base::Fail(*last);
  return all;
}

bool Service::batchOff() {
  std::lock_guard lock(noBatchMu_);
  return now().Before(noBatchUntil_);
}

base::Result<tasks::AnswerQuestionsResponse> Service::AnswerQuestions(
    const base::Context& ctx, tasks::AnswerQuestionsRequest request) {
  // The cast also gives null when no brain is set, so a missing brain and one without form support
  // take the same path.
  auto* form = dynamic_cast<FormBrain*>(o_.Brain.get());
  if (form == nullptr || batchOff()) return base::Fail(ErrNoBatchAnswers);
  base::Result<tasks::AnswerQuestionsResponse> got = form->AnswerQuestions(ctx, std::move(request));
  if (got) return got;
  if (api::Unsupported(got.error())) {
    {
      std::lock_guard lock(noBatchMu_);
      // Pauses batch calls for kNoBatchFor, during which batchOff turns requests away without
      // asking the backend. Other errors are returned unchanged and start no pause.
      noBatchUntil_ = now().Add(kNoBatchFor);
    }
    return base::Fail(ErrNoBatchAnswers);
  }
  return got;
}

}  // namespace kestrova::pipeline
