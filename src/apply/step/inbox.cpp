/*
 * Decides, without a page, what a profile answers for stored form fields and which of them remain
 * open. Each field first goes through place, which drops what cannot be asked, and then to a
 * filler whose want picks a value; pickFieldAnswer fits that value to the field's options.
 * AnswersNow and UserAnswered report on the fields of one run, while Inbox merges the still
 * unanswered fields of many runs into questions. The filler carries state between calls (fuzzy,
 * entries), so the loops here reset it for each field.
 */
#include "apply/step/inbox.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "apply/answers/choose.h"
#include "apply/answers/label.h"
#include "apply/answers/open_question.h"
#include "apply/answers/options.h"
#include "apply/answers/resolver.h"
#include "apply/answers/scopes.h"
#include "apply/answers/bank_match.h"
#include "apply/fields/value.h"
#include "apply/step/filler.h"
#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

// A field the inbox and the current answers look at: its cleaned label
// and its intent on the job's form.
struct placed {
  std::string label;
  intent in;
};

// Returns nothing for a file field or a label that is blank once cleaned, such as " * ". With
// answers_only it also drops the intents that notAnAnswer rejects; UserAnswered passes false to
// keep those.
std::optional<placed> place(const FieldResult& f, const jobs::Job& job, bool answers_only) {
  std::string label = cleanLabel(f.Label);
  if (base::TrimSpace(label).empty() || f.FieldType == "file") return std::nullopt;
  intent in = jobFieldIntent(fieldIntent(label, f), label, job.Company);
  if (answers_only && notAnAnswer(in)) return std::nullopt;
  return placed{std::move(label), std::move(in)};
}

// A filler with no page, used only for its value choice.
filler valueFiller(const profile::Profile& p, const jobs::Job& job) {
  // The resolver is built from the applicant, so app has to be filled in before res.
  filler f;
  f.app = Applicant{.Profile = p, .Job = job};
  f.res = newResolver(f.app);
  return f;
}

// Returns the value and whether the field counts as answered. The two are separate: an empty value
// with true means that leaving the field empty is the answer.
std::pair<std::string, bool> answerNow(filler& f, std::string_view in, const std::string& label,
                                       const FieldResult& field) {
  const control c = controlFor(field, label);
  const sourced v = f.want(in, label, c);
  // The flag is read and cleared right after want, before any return, so a loose match on one
  // field cannot count against the next.
  const bool loose = f.fuzzy;
  f.fuzzy = false;
  if (v.empty()) return {"", false};
  // A loose match of the bank may be a different question: a required
  // closed question answered that way stays open.
  if (loose && field.Required && !openQuestion(label, field.FieldType)) return {"", false};
  return pickFieldAnswer(in, v.value, c, field);
}

// Fields with equal keys are one question. A Brazilian work permit question starts
// "work_authorization|work_authorization:br|br"; the company part is empty unless the question is
// scoped to an employer.
std::string groupKey(std::string_view in, const fieldContext& ctx) {
  return base::Join(std::vector<std::string>{std::string(in), ctx.Key, ctx.Country, ctx.Currency,
                                             normalize(ctx.Company)},
                    "|");
}

// Twice the shared words over the words of both sides, from 0 to 1. {Morning, Afternoon, Night}
// against {Morning, Night} gives 2*2/(3+2) = 0.8. Sides without words give 0, which also avoids
// dividing by zero. set_intersection relies on tokenSet returning its words sorted.
double optionLikeness(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::vector<std::string> ta = tokenSet(normalize(base::Join(a, " ")));
  const std::vector<std::string> tb = tokenSet(normalize(base::Join(b, " ")));
  if (ta.empty() || tb.empty()) return 0;
  std::vector<std::string> shared;
  std::ranges::set_intersection(ta, tb, std::back_inserter(shared));
  return 2.0 * static_cast<double>(shared.size()) / static_cast<double>(ta.size() + tb.size());
}

// The first question of the inbox that a field without a shared key
// belongs to: the same intent, options on both or neither side and alike,
// and a form with the same wording.
std::optional<size_t> alike(const std::vector<InboxQuestion>& inbox, std::string_view in,
                            const FieldResult& field, std::string_view label, std::string_view company) {
  const std::string own = companyCore(company);
  for (size_t i = 0; i < inbox.size(); ++i) {
    const InboxQuestion& q = inbox[i];
    if (q.Intent != in || q.Options.empty() != field.Options.empty()) continue;
    // An open question about one employer is answered for it alone.
    if (companyCore(q.Company) != own) continue;
    if (!q.Options.empty() && optionLikeness(q.Options, field.Options) < 0.5) continue;
    // Each wording already merged into the question is compared, so a question matches more labels
    // as its Forms grow.
    if (std::ranges::any_of(q.Forms, [&](const InboxForm& f) { return sameWording(f.Label, label); })) return i;
  }
  return std::nullopt;
}

// The same group and label give the same base id in every call. Questions that share both get
// "-2", "-3" and so on in the order met, so the caller has to add each id to taken before asking
// for the next.
std::string uniqueID(const std::set<std::string, std::less<>>& taken, std::string_view group,
                     std::string_view label) {
  std::string base_id = profile::QuestionKey(std::string(group) + std::string(1, '\0') + std::string(label));
  std::string id = base_id;
  for (int n = 2; taken.contains(id); ++n) id = base_id + "-" + std::to_string(n);
  return id;
}

}  // namespace

// The cases are tried in order, and the first that applies decides. An empty value with true means
// "leave it empty"; an empty value with false means that nothing in the field fits the answer.
std::pair<std::string, bool> pickFieldAnswer(std::string_view field_intent, std::string_view value,
                                             const control& c, const FieldResult& field) {
  const std::vector<std::string>& opts = field.Options;
  // Leaving the field empty is the answer: an empty answer, or an optional
  // checkbox, no or prefer-not-to-say.
  if (!opts.empty() && !unmatched(value, c, FieldResult{})) return {"", true};
  // A text field takes the answer as it stands even if it lists options.
  if (opts.empty() || field.FieldType == "text" || field.FieldType == "textarea") return {std::string(value), true};
  // A lone checkbox can only be ticked, so its value is "Yes" and not the option's text. A "no" to
  // a required one does not fit.
  if (c.Kind == "checkbox" && c.Options.size() == 1) {
    if (polarityOf(normalize(value)) == polarityYes || chooseOption(value, opts) == 0) return {"Yes", true};
    return {"", false};
  }
  if (c.Multiple) {
    std::vector<std::string> picked;
    for (int64_t i : chooseManyParts(value, opts).chosen) picked.push_back(opts[i]);
    if (picked.empty()) return {"", false};
    return {base::Join(picked, ", "), true};
  }
  const int64_t i = choose(field_intent, value, opts);
  if (i < 0) return {"", false};
  return {opts[i], true};
}

// Works from the field alone: with no job at hand, the intent comes from the label without the
// job's adjustment that place makes.
std::pair<std::string, bool> PickFieldAnswer(std::string_view answer, const FieldResult& field) {
  const control c = controlFor(field, field.Label);
  return pickFieldAnswer(fieldIntent(field.Label, field), answer, c, field);
}

std::vector<FieldAnswer> AnswersNow(const std::vector<FieldResult>& fields, const profile::Profile& p,
                                    const jobs::Job& job) {
  filler f = valueFiller(p, job);
  // A company or title of a repeated section (a second one of its label on
  // its step) is answered for its entry, as the fill answered it.
  std::set<std::tuple<int64_t, std::string, std::string>> repeated;
  // The first entry of a section comes before the second one that proves it repeated, so all
  // fields are scanned before any is answered.
  for (const FieldResult& field : fields) {
    std::optional<placed> at = place(field, job, true);
    if (at && entryIntent(at->in) && field.Ordinal >= 1) repeated.insert({field.Step, field.Label, at->in});
  }
  std::vector<FieldAnswer> out;
  out.reserve(fields.size());
  for (const FieldResult& field : fields) {
    std::optional<placed> at = place(field, job, true);
    if (!at) {
      // An empty entry keeps the result in step with fields.
      out.push_back({});
      continue;
    }
    // An entry index left from the previous field would pick the wrong role for this one.
    f.entries.clear();
    if (entryIntent(at->in) && repeated.contains({field.Step, field.Label, at->in})) {
      // controlFor's control has no id.
      f.entries[""] = static_cast<size_t>(std::max<int64_t>(field.Ordinal, 0));
    }
    auto [value, answered] = answerNow(f, at->in, at->label, field);
    out.push_back({.Answered = answered, .Value = std::move(value)});
  }
  return out;
}

std::vector<bool> UserAnswered(const std::vector<FieldResult>& fields, const profile::Profile& p,
                               const jobs::Job& job) {
  filler f = valueFiller(p, job);
  std::vector<bool> out;
  out.reserve(fields.size());
  for (const FieldResult& field : fields) {
    std::optional<placed> at = place(field, job, false);
    if (!at) {
      out.push_back(false);
      continue;
    }
    // Only the source of the value matters here: it is not fitted to the options, and a loose
    // match counts too.
    const sourced v = f.want(at->in, at->label, controlFor(field, at->label));
    f.fuzzy = false;
    out.push_back(!v.empty() && v.source != SourceDefault);
  }
  return out;
}

std::vector<InboxQuestion> Inbox(const std::vector<InboxRun>& runs, const profile::Profile& p) {
  std::vector<InboxQuestion> inbox;
  std::map<std::string, size_t, std::less<>> index;
  std::set<std::string, std::less<>> ids;
  for (const InboxRun& run : runs) {
    filler f = valueFiller(p, run.Job);
    for (const FieldResult& field : run.Fields) {
      std::optional<placed> at = place(field, run.Job, true);
      if (!at) continue;
      // Open means flagged for review, even with a value, or required and blank. An optional blank
      // field without the flag is skipped.
      const bool open = field.NeedsReview || (field.Required && base::TrimSpace(field.Value).empty());
      if (!open || answerNow(f, at->in, at->label, field).second) continue;
      fieldContext ctx = contextOf(at->in, at->label, run.Job, p);
      // "Why do you want to work here?" is a question of this employer's:
      // scoped by its company, it is asked and answered once per company.
      if (companyOpenQuestion(at->in, at->label, field.FieldType, run.Job.Company)) {
        ctx.Company = base::TrimSpace(run.Job.Company);
      }
      const std::string group = groupKey(at->in, ctx);
      // These are matched by wording and options through alike and never enter index, so one
      // intent can hold several questions.
      const bool unkeyed = at->in.empty() || at->in == "years_experience";
      std::optional<size_t> found;
      if (unkeyed) {
        found = alike(inbox, at->in, field, at->label, ctx.Company);
      } else if (auto it = index.find(group); it != index.end()) {
        found = it->second;
      }
      if (!found) {
        InboxQuestion q{.ID = uniqueID(ids, group, at->label),
                        .Label = at->label,
                        .FieldType = field.FieldType,
                        .Options = field.Options,
                        .Intent = at->in,
                        .Key = ctx.Key,
                        .Country = ctx.Country,
                        .Currency = ctx.Currency,
                        .Company = ctx.Company,
                        .Draft = at->in.empty() && openQuestion(at->label, field.FieldType)};
        ids.insert(q.ID);
        // Positions are kept instead of pointers because push_back may move the questions.
        found = inbox.size();
        inbox.push_back(std::move(q));
        if (!unkeyed) index.emplace(group, *found);
      }
      InboxQuestion& q = inbox[*found];
      // A text question takes over the first choice list it meets and keeps it: text, then a
      // select, then a radio stays the select. This happens to keyed questions only, as alike
      // never pairs a field with options and a question without.
      if (q.Options.empty() && !field.Options.empty() && q.FieldType == "text") {
        q.Options = field.Options;
        q.FieldType = field.FieldType;
      }
      if (field.Required) q.Required = true;
      // Draft and live flag are set together. A blank value leaves Drafted empty, so a later field
      // can still replace both.
      if (q.Drafted.empty() && field.NeedsReview) {
        q.Drafted = base::TrimSpace(field.Value);
        q.DraftedLive = run.Live;
      }
      if (std::ranges::none_of(q.Forms, [&](const InboxForm& form) {
            return form.Label == at->label && form.FieldType == field.FieldType;
          })) {
        q.Forms.push_back({.Label = at->label, .FieldType = field.FieldType});
      }
      // A job counts once however many of its fields ask, since the sort below compares these
      // counts.
      if (std::ranges::find(q.JobIDs, run.Job.ID) == q.JobIDs.end()) q.JobIDs.push_back(run.Job.ID);
    }
  }
  // Sorting comes last because it invalidates the positions in index; being stable, it keeps ties
  // in the order first met.
  std::ranges::stable_sort(inbox, [](const InboxQuestion& a, const InboxQuestion& b) {
    if (a.Required != b.Required) return a.Required;
    return a.JobIDs.size() > b.JobIDs.size();
  });
  return inbox;
}

}  // namespace kestrova::apply
