/*
 * Works out which required fields of a reviewed run still hold back a send, and words the refusal.
 * Candidates from the filled and unfilled lists are answered afresh in one batch from the current
 * profile and job; those that now get text drop out, and the labels of the rest form the list the
 * message joins.
 */
#include "pipeline/review_open.h"

#include <algorithm>

#include "apply/answers/resolver.h"
#include "apply/fields/value.h"
#include "apply/step/inbox.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "pipeline/question_inbox.h"

namespace kestrova::pipeline {
namespace {

// A value the send's fill takes as it stands: the user's own or the
// profile's. Anything else marked for review (an AI draft) is not sent
// until the user confirms it.
bool confirmedSource(std::string_view source) {
  return source == apply::SourceProfile || source == apply::SourceAnswerBank || source == apply::SourceDefault ||
         source == apply::SourceDraft;
}

// A blank required value counts whatever its source. A filled one counts only if marked for review
// with an unconfirmed source, so a profile value marked for review passes.
bool candidate(const store::FieldResult& f) {
  if (!f.Required) return false;
  if (base::TrimSpace(f.Value).empty()) return true;
  return f.NeedsReview && !confirmedSource(f.Source);
}

}  // namespace

std::vector<std::string> openReviewFields(const store::ApplyRun& reviewed, const profile::Profile& p,
                                          const jobs::Job& job) {
  std::vector<const store::FieldResult*> open;
  for (const std::vector<store::FieldResult>* list : {&reviewed.Fields, &reviewed.Unfilled}) {
    for (const store::FieldResult& f : *list) {
      if (candidate(f)) open.push_back(&f);
    }
  }
  if (open.empty()) return {};
  std::vector<apply::FieldResult> asked;
  asked.reserve(open.size());
  for (const store::FieldResult* f : open) asked.push_back(fillerField(*f));
  const std::vector<apply::FieldAnswer> now = apply::AnswersNow(asked, p, job);
  std::vector<std::string> out;
  for (size_t i = 0; i < open.size(); ++i) {
    // Answers match fields by position; a field past the end of the answers, or answered with
    // blanks only, stays open.
    if (i < now.size() && now[i].Answered && !base::TrimSpace(now[i].Value).empty()) continue;
    std::string label = base::TrimSpace(open[i]->Label);
    // An unlabelled field of type "text" is named "(text)".
    if (label.empty()) label = "(" + open[i]->FieldType + ")";
    if (std::ranges::find(out, label) == out.end()) out.push_back(std::move(label));
  }
  return out;
}

std::string openFieldsMessage(const std::vector<std::string>& labels) {
  return i18n::Sprintf(
      "these required fields are still open: %s \u2014 answer them in the question inbox (Profile \u2192 "
      "Answers), then send again",
      "estes campos obrigat\u00f3rios ainda est\u00e3o em aberto: %s \u2014 responda-os na caixa de "
      "perguntas (Perfil \u2192 Respostas) e envie de novo",
      base::Join(labels, "; "));
}

}  // namespace kestrova::pipeline
