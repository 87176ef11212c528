#pragma once
// The backend tasks used while an application form is being filled: one
// question, many questions, mapping an unknown form, and reading the page
// shown after sending.
//
// All are POSTs that carry "X-Apply-Mode" and "X-Apply-Job" from the call's
// context (applyHeaders), so the backend can tell automatic applications
// from manual ones and which job a call belongs to. The requests go as the
// caller built them; no "language" member is added.
//
//   auto filling = tasks::WithApplyVia(ctx, tasks::ApplyViaAuto);
//   filling = tasks::WithApplyJob(filling, job.ID);
//   TRY_ASSIGN(auto answers, api::AnswerQuestions(*client, filling, request));
#include <string>
#include <vector>

#include "api/client.h"
#include "base/context.h"
#include "base/errors.h"
#include "tasks/answers.h"
#include "tasks/confirmation.h"
#include "tasks/form_map.h"

namespace kestrova::api {

// Least deadline of answering many questions at once.
inline constexpr base::Duration kAnswerQuestionsTimeout = 300 * base::Second;

// The answer to one form question, its confidence and whether the user
// should check it. Client deadline.
base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
    const Client& c, const base::Context& ctx, const tasks::AnswerQuestionRequest& request);

// Answers to many fields at once. At least 300 s.
base::Result<std::vector<tasks::FieldAnswer>> AnswerQuestions(
    const Client& c, const base::Context& ctx, const tasks::AnswerQuestionsRequest& request);

// Whether the page shown after sending confirms the application: verdict
// and probability. Client deadline.
base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(const Client& c,
                                                                       const base::Context& ctx,
                                                                       std::string page_text,
                                                                       std::string before,
                                                                       bool url_changed);

// The intent of each field and the role of each control of a form. Client
// deadline.
base::Result<tasks::MapFormResponse> MapForm(const Client& c, const base::Context& ctx,
                                             std::string heading,
                                             std::vector<tasks::MapFormField> fields,
                                             std::vector<tasks::MapFormControl> controls,
                                             std::vector<std::string> want);

}  // namespace kestrova::api
