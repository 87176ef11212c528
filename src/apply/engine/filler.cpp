#include "apply/engine/filler.h"

#include <charconv>

#include "apply/answers/intents.h"
#include "apply/answers/label.h"
#include "apply/answers/scopes.h"
#include "base/text.h"

namespace kestrova::apply {

// The page primitives' readable form of a machine name. Declared here
// rather than through their header, whose control record would meet the
// answer side's in this file.
std::string humanize(std::string_view name);

namespace {

constexpr std::string_view kStepMarker = "[data-zt-step=\"";

// The step a root selector names through the step marker, if it does.
std::optional<int64_t> markedStep(std::string_view root) {
  if (!root.starts_with(kStepMarker)) return std::nullopt;
  std::string_view n = root.substr(kStepMarker.size());
  if (n.ends_with("\"]")) n.remove_suffix(2);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
  if (ec != std::errc() || end != n.data() + n.size()) return std::nullopt;
  return v;
}

// The label texts a control is classified by, in order of preference.
std::vector<std::string> classifyTexts(const control& c) {
  return {c.Label, c.Placeholder, humanize(c.Name), std::string(autocompleteLabel(c.Autocomplete))};
}

bool namedSource(std::string_view source) {
  return source == SourceProfile || source == SourceAnswerBank || source == SourceDefault || source == SourceDraft;
}

}  // namespace

std::string replayKey(std::string_view field_type, std::string_view label) {
  std::string key(field_type);
  key.push_back('\0');
  key.append(label);
  return key;
}

replayOf newReplay(std::span<const FieldResult> reviewed) {
  replayOf r;
  for (const FieldResult& f : reviewed) {
    std::string key = replayKey(f.FieldType, f.Label);
    if (f.NeedsReview || !f.Err.empty()) {
      r.flagged.insert(std::move(key));
    } else if (f.Source == SourceLLM && !base::TrimSpace(f.Value).empty()) {
      r.replay[key].push_back(f);
    }
  }
  return r;
}

std::string fieldLabel(const control& c) {
  std::string l = cleanLabel(c.Label);
  return l.empty() ? cleanLabel(c.Placeholder) : l;
}

bool bareName(std::string_view label, std::string_view placeholder) {
  std::string_view first = base::TrimSpace(label).empty() ? placeholder : label;
  std::string n = normalize(first);
  return n == "name" || n == "nome";
}

bool hasSurname(std::span<const control> controls) {
  for (const control& c : controls) {
    if (classify(c.Kind, classifyTexts(c)) == "last_name") return true;
  }
  return false;
}

filledFields filler::result() const {
  filledFields r;
  r.Fields.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    FieldResult f = out[i];
    const int64_t index = static_cast<int64_t>(i);
    if (auto it = idAt.find(index); it != idAt.end()) f.Ref = it->second;
    if (auto it = stepOf.find(index); it != stepOf.end()) f.Step = it->second;
    if (f.Required && base::TrimSpace(f.Value).empty()) r.Unfilled.push_back(f);
    r.Fields.push_back(std::move(f));
  }
  return r;
}

std::pair<intent, FieldResult> filler::describe(const control& c) const {
  FieldResult r{.Label = fieldLabel(c), .FieldType = fieldTypeOf(c.Kind), .Required = c.Required};
  std::vector<std::string> texts = classifyTexts(c);
  if (c.Kind == "checkbox" && c.Options.size() == 1) {
    texts.push_back(c.Options[0].Label);
    texts.push_back(c.Label + " " + c.Options[0].Label);
  }
  intent in = classify(c.Kind, texts);
  if (in == "full_name" && surname && bareName(c.Label, c.Placeholder)) in = "first_name";
  if (in.empty()) {
    if (auto it = roles.intents.find(c.ID); it != roles.intents.end()) in = it->second;
  }
  in = jobFieldIntent(in, r.Label, app.Job.Company);
  r.Intent = in;
  fieldContext fc = contextOf(in, r.Label, app.Job, app.Profile);
  r.Key = fc.Key;
  r.Country = fc.Country;
  r.Currency = fc.Currency;
  r.Company = fc.Company;
  if (c.Kind != "combobox") r.Options = optionLabels(c.Options);
  return {in, std::move(r)};
}

int64_t filler::page0(const base::Context& ctx) const {
  if (std::optional<int64_t> marked = markedStep(spec.Root)) return std::max<int64_t>(*marked - 1, 0);
  if (const runStatePtr* st = ctx.Value(runKey); st && *st && (*st)->step > 0) return (*st)->step - 1;
  return std::max<int64_t>(pages - 1, 0);
}

std::optional<int64_t> filler::redrawn(const std::set<std::string, std::less<>>& present, const control& c) const {
  const std::string label = fieldLabel(c);
  if (label.empty()) return std::nullopt;
  const std::string type = fieldTypeOf(c.Kind);
  for (int64_t i = stepStart; i < static_cast<int64_t>(out.size()); ++i) {
    auto id = idAt.find(i);
    if (id == idAt.end() || present.contains(id->second)) continue;
    if (out[i].Label == label && out[i].FieldType == type) return i;
  }
  return std::nullopt;
}

void filler::tag(const base::Context& ctx, int64_t index, const control& c) {
  idAt[index] = c.ID;
  stepOf[index] = page0(ctx);
  byEl[c.ID] = index;
  for (const option& o : c.Options) {
    if (!o.ID.empty()) byEl[o.ID] = index;
  }
}

int64_t filler::store(const base::Context& ctx, FieldResult r, std::optional<int64_t> earlier, const control& c) {
  int64_t index = 0;
  if (earlier && *earlier >= 0 && *earlier < static_cast<int64_t>(out.size())) {
    index = *earlier;
    out[index] = std::move(r);
  } else {
    index = static_cast<int64_t>(out.size());
    out.push_back(std::move(r));
  }
  tag(ctx, index, c);
  return index;
}

std::string filler::takeReplay(const FieldResult& described, const control& c) {
  std::string key = replayKey(described.FieldType, described.Label);
  cur.reset();
  if (c.Kind == "file") return key;
  if (auto it = replay.find(key); it != replay.end() && !it->second.empty()) {
    cur = std::move(it->second.front());
    it->second.pop_front();
  }
  return key;
}

void filler::review(FieldResult& r, const control& c, const std::string& key) {
  cur.reset();
  const bool hasValue = !base::TrimSpace(r.Value).empty();
  if (fuzzy && hasValue && r.Source == SourceAnswerBank && c.Required &&
      !(openQuestion && openQuestion(r.Label, r.FieldType))) {
    r.NeedsReview = true;
  }
  fuzzy = false;
  if (flagged.contains(key) && (!hasValue || !namedSource(r.Source))) r.NeedsReview = true;
}

filler newFiller(const base::Context& ctx, const cdp::Page& page, fieldAnswerer* ans, bool submit,
                 const formSpec& spec, const Applicant& app) {
  filler f;
  f.res = newResolver(app);
  f.ans = ans;
  f.keepFilled = spec.KeepFilled;
  f.page = page;
  f.spec = spec;
  f.app = app;
  if (const runStatePtr* st = ctx.Value(runKey); st && *st) f.destination = (*st)->destination;
  if (submit && !app.Reviewed.empty()) {
    replayOf r = newReplay(app.Reviewed);
    f.replay = std::move(r.replay);
    f.flagged = std::move(r.flagged);
  }
  return f;
}

}  // namespace kestrova::apply
