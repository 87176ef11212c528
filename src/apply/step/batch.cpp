#include "apply/step/batch.h"

#include "adapterfault/known_errors.h"
#include "api/errors.h"
#include "apply/fields/dates.h"
#include "apply/fields/period.h"
#include "apply/step/choice_field.h"
#include "apply/step/combo_field.h"
#include "i18n/i18n.h"

namespace kestrova::apply {

namespace {

class busy final : public Answerer {
 public:
  base::Result<apply::Answer> Answer(const base::Context&, const Question&) override {
    return base::Fail(adapterfault::ErrAIBusy);
  }
};

// Too many choices to list: the question goes as free text.
void freeTextWhenLong(Question& q) {
  if (q.Options.size() <= kMaxOptions) return;
  q.FieldType = "text";
  q.Options.clear();
}

// What every question needs before its value is looked at: an answerer,
// an intent the AI may answer that is no bare period part nor the pay
// period of the step's salary, and a page value that does not stay.
// Gives the intent and the described field.
std::optional<std::pair<intent, FieldResult>> askable(filler& f, const control& c) {
  if (f.ans == nullptr) return std::nullopt;
  auto [in, field] = f.describe(c);
  if (in == "ignore" || !mayAskAI(in)) return std::nullopt;
  if (in.empty() && periodPartOf(field.Label).ok) return std::nullopt;
  // An entry of a repeated section takes the profile's role or nothing.
  if (f.entryFor(in, c)) return std::nullopt;
  // The pay period beside a salary follows the salary (fillPayPeriod).
  if ((in.empty() || in == "salary") && f.salaryControl && payPeriodChoice(c)) return std::nullopt;
  if (f.keeps(in, field.Label, c)) return std::nullopt;
  return std::pair{std::move(in), std::move(field)};
}

// Whether the filler would leave a choice to the AI: the choice filler's
// own reading of the value (an Other option taking free text counts as a
// pick, a default never takes one).
bool picksNothing(std::string_view in, const sourced& v, const control& c) {
  if (v.empty()) return true;
  if (v.source == SourceDefault) return !pickOptions(in, v.value, c).has_value();
  return !pickOptionsWithCustom(in, v.value, c).chosen.has_value();
}

}  // namespace

Answerer* busyAnswerer() {
  static busy instance;
  return &instance;
}

std::optional<Question> question(filler& f, const control& c) {
  if (c.Kind == "file" || c.Kind == "combobox") return std::nullopt;
  std::optional<std::pair<intent, FieldResult>> a = askable(f, c);
  if (!a) return std::nullopt;
  const auto& [in, field] = *a;
  const sourced v = f.want(in, field.Label, c);
  f.fuzzy = false;  // set again when the field is filled
  Question q{.Label = field.Label, .FieldType = field.FieldType, .Required = c.Required, .MaxLength = c.MaxLength};
  if (const dateFormatOf df = dateFormat(c); df.isDate) {
    if (signingDate(c).signing || in != "notice_period") return std::nullopt;
    if (startDate(v.value, f.clock->Now(), dayFirst(df.layout)).ok) return std::nullopt;
    return q;
  }
  if (c.Kind == "text" || c.Kind == "textarea") {
    if (!v.empty()) return std::nullopt;
    return q;
  }
  if (!picksNothing(in, v, c)) return std::nullopt;
  for (const option& o : c.Options) q.Options.push_back(o.Label);
  freeTextWhenLong(q);
  return q;
}

std::optional<Question> comboQuestion(filler& f, const base::Context& ctx, const control& c, choicePage& page) {
  std::optional<std::pair<intent, FieldResult>> a = askable(f, c);
  if (!a) return std::nullopt;
  const auto& [in, field] = *a;
  const bool hasValue = !f.want(in, field.Label, c).empty();
  f.fuzzy = false;
  if (hasValue) return std::nullopt;
  base::Result<std::vector<shownOption>> shown = openCombo(ctx, page, c);
  if (!shown) return std::nullopt;
  (void)page.press(ctx, "Escape");  // closing is a courtesy: the box is opened again when it is filled
  if (shown->empty()) return std::nullopt;
  Question q{.Label = field.Label, .FieldType = field.FieldType, .Required = c.Required, .MaxLength = c.MaxLength};
  for (const shownOption& o : *shown) q.Options.push_back(o.Label);
  freeTextWhenLong(q);
  return q;
}

void prefetch(filler& f, const base::Context& ctx, std::span<const control* const> controls, base::Duration wait,
              std::shared_ptr<choicePage> page) {
  auto* batch = dynamic_cast<BatchAnswerer*>(f.ans);
  // A submit gives back the answers the user reviewed; asking afresh
  // would put new answers in their place.
  if (batch == nullptr || !f.replay.empty() || !f.flagged.empty()) return;
  std::vector<std::string> ids;
  std::vector<Question> questions;
  for (const control* c : controls) {
    if (ctx.Done()) return;
    if (c == nullptr || f.done.contains(c->ID)) continue;
    std::optional<Question> q;
    if (c->Kind == "combobox") {
      if (!page) page = newChoicePage(f.page, f.destination, f.KeyMin, f.KeyMax);
      q = comboQuestion(f, ctx, *c, *page);
    } else {
      q = question(f, *c);
    }
    if (!q) continue;
    ids.push_back(c->ID);
    questions.push_back(std::move(*q));
  }
  if (questions.size() < 2) return;
  f.report(ctx, "answering", questionsText(static_cast<int64_t>(questions.size())));
  batchOutcome got = askBatch(
      ctx, questions.size(), [&](const base::Context& c) { return batch->AnswerAll(c, questions); }, wait);
  if (got.giveUp) {
    f.ans = busyAnswerer();
    return;
  }
  if (!got.answers) return;
  for (size_t i = 0; i < ids.size(); ++i) {
    BatchAnswer& a = (*got.answers)[i];
    f.pre[ids[i]] = prefetched{.Answer = std::move(a.Answer),
                               .NeedsReview = a.NeedsReview,
                               .Answered = a.Answered,
                               .Question = std::move(questions[i])};
  }
}

answerFailure failureOf(const base::Error& err) {
  const api::HTTPError* he = base::As<api::HTTPError>(err);
  if (he == nullptr) return answerFailure::other;
  if (he->Status == 429 || he->Status == 503) return answerFailure::busy;
  if (he->Status == 502) return answerFailure::gateway;
  return answerFailure::other;
}

batchOutcome askBatch(const base::Context& ctx, size_t count, const batchCall& call, base::Duration wait) {
  batchOutcome out;
  if (!call) return out;
  base::Result<std::vector<BatchAnswer>> got = call(ctx);
  if (!got && !ctx.Done()) {
    switch (failureOf(got.error())) {
      case answerFailure::busy:
        if (!base::SleepFor(ctx, wait)) return out;
        got = call(ctx);
        if (!got && failureOf(got.error()) == answerFailure::busy) {
          out.giveUp = true;
          return out;
        }
        break;
      case answerFailure::gateway:
        got = call(ctx);
        break;
      case answerFailure::other:
        break;
    }
  }
  if (!got || got->size() != count) return out;
  out.answers = std::move(*got);
  return out;
}

std::string questionsText(int64_t count) { return i18n::Sprintf("%d questions", "%d perguntas", count); }

bool AnswersBusy(const Result& r) {
  const std::string& busy = adapterfault::ErrAIBusy.Message();
  for (const FieldResult& f : r.Fields) {
    if (f.Err.find(busy) != std::string::npos) return true;
  }
  return false;
}

}  // namespace kestrova::apply
