#pragma once
// The backend's AI while a form is filled: the confirmation check of a
// sent application, the form mapper, and batch answers split into parts.
// Every page text of the first two goes through the page scrubber first.
#include <cstddef>
#include <memory>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "base/time.h"
#include "pipeline/apply.h"
#include "pipeline/brain.h"
#include "profile/profile.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/form_map.h"

namespace kestrova::pipeline {

// The backend's form-map task.
class FormMapper {
 public:
  virtual ~FormMapper() = default;
  virtual base::Result<tasks::MapFormResponse> MapForm(const base::Context& ctx,
                                                       const tasks::MapFormRequest& request) = 0;
};

// The backend's reading of the page shown after sending.
class Confirmer {
 public:
  virtual ~Confirmer() = default;
  virtual base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(
      const base::Context& ctx, const tasks::ClassifyConfirmationRequest& request) = 0;
};

// Both over the backend client.
class backendForms final : public FormMapper, public Confirmer {
 public:
  explicit backendForms(std::shared_ptr<api::Client> c) : c_(std::move(c)) {}
  base::Result<tasks::MapFormResponse> MapForm(const base::Context& ctx,
                                               const tasks::MapFormRequest& request) override;
  base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(
      const base::Context& ctx, const tasks::ClassifyConfirmationRequest& request) override;

 private:
  std::shared_ptr<api::Client> c_;
};

// What the backend hears of a page: its text and the description of the
// page before the click, and of a form to map: every text, each cut to
// this many characters after scrubbing.
inline constexpr size_t kConfirmPageText = 4000;
inline constexpr size_t kConfirmBeforeText = 600;
inline constexpr size_t kMapFormText = 160;
// A batch of more fields than this is asked in parts of this size.
inline constexpr size_t kAnswerPart = 25;
// How long batch answers stay off after the backend said it has none.
inline constexpr base::Duration kNoBatchFor = base::Hour;

// The confirmation check over a confirmer, scrubbing with the profile's
// scrubber. An empty page is "unclear" without asking.
ConfirmCheck newConfirmCheck(std::shared_ptr<Confirmer> c, const profile::Profile& p);
// The form mapper over a mapper; every text of the request is scrubbed and
// cut, in the caller's request too.
MapFormFunc newFormMapper(std::shared_ptr<FormMapper> m, const profile::Profile& p);

// Asks a batch whole when it has at most kAnswerPart fields, else in parts
// marked "split": the answers of the parts that succeeded, or the error
// when none did. A part refused as not offered, or a cancelled context,
// ends the walk with that error.
using askFunc = std::function<base::Result<tasks::AnswerQuestionsResponse>(
    const base::Context&, const tasks::AnswerQuestionsRequest&)>;
base::Result<tasks::AnswerQuestionsResponse> answerInParts(const base::Context& ctx,
                                                           const askFunc& ask,
                                                           const tasks::AnswerQuestionsRequest& r);

}  // namespace kestrova::pipeline
