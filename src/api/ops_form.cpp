// The form-filling tasks of the backend.
#include "api/ops_form.h"

#include <string>
#include <utility>

#include "api/ops_tasks.h"

namespace kestrova::api {

namespace {

constexpr std::string_view kAnswerQuestionPath = "/v1/tasks/answer_question";
constexpr std::string_view kAnswerQuestionsPath = "/v1/tasks/answer_questions";
constexpr std::string_view kClassifyConfirmationPath = "/v1/tasks/classify_confirmation";
constexpr std::string_view kMapFormPath = "/v1/tasks/map_form";

template <class Resp, class Req>
base::Result<Resp> Form(const Client& c, const base::Context& ctx, base::Duration timeout,
                        std::string_view path, const Req& request) {
  Resp answer;
  TRY(c.formCall(ctx, timeout, path, request, &answer));
  return answer;
}

}  // namespace

base::Result<tasks::AnswerQuestionResponse> AnswerQuestion(
    const Client& c, const base::Context& ctx, const tasks::AnswerQuestionRequest& request) {
  return Form<tasks::AnswerQuestionResponse>(c, ctx, c.Timeout(), kAnswerQuestionPath, request);
}

base::Result<std::vector<tasks::FieldAnswer>> AnswerQuestions(
    const Client& c, const base::Context& ctx, const tasks::AnswerQuestionsRequest& request) {
  TRY_ASSIGN(tasks::AnswerQuestionsResponse answer,
             Form<tasks::AnswerQuestionsResponse>(
                 c, ctx, AtLeast(c, kAnswerQuestionsTimeout), kAnswerQuestionsPath, request));
  return std::move(answer.Answers);
}

base::Result<tasks::ClassifyConfirmationResponse> ClassifyConfirmation(const Client& c,
                                                                       const base::Context& ctx,
                                                                       std::string page_text,
                                                                       std::string before,
                                                                       bool url_changed) {
  tasks::ClassifyConfirmationRequest request{
      .PageText = std::move(page_text), .Before = std::move(before), .URLChanged = url_changed};
  return Form<tasks::ClassifyConfirmationResponse>(c, ctx, c.Timeout(), kClassifyConfirmationPath,
                                                   request);
}

base::Result<tasks::MapFormResponse> MapForm(const Client& c, const base::Context& ctx,
                                             std::string heading,
                                             std::vector<tasks::MapFormField> fields,
                                             std::vector<tasks::MapFormControl> controls,
                                             std::vector<std::string> want) {
  tasks::MapFormRequest request{.Heading = std::move(heading),
                                .Fields = std::move(fields),
                                .Controls = std::move(controls),
                                .Want = std::move(want)};
  return Form<tasks::MapFormResponse>(c, ctx, c.Timeout(), kMapFormPath, request);
}

}  // namespace kestrova::api
