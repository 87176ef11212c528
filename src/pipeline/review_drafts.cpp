// Saved drafts over a reviewed dry run.
#include "pipeline/review_drafts.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/fields/dates.h"
#include "apply/fields/value.h"
#include "base/context.h"
#include "base/hash.h"
#include "base/format.h"
#include "base/text.h"
#include "pipeline/question_inbox.h"
#include "pipeline/service.h"
#include "i18n/i18n.h"
#include "store/manual_answers.h"
#include "store/profile_layers.h"

namespace kestrova::pipeline {

std::string looseFieldKey(const store::FieldResult& f) {
  return store::QuestionKey(f.Label) + "|" + f.FieldType;
}

std::string fieldKey(const store::FieldResult& f) { return looseFieldKey(f) + "|" + f.Intent; }

std::string rowKey(const store::FieldResult& f) {
  return fieldKey(f) + "|" + std::to_string(f.Step) + "|" + std::to_string(f.Ordinal);
}

namespace {

// A draft for one control: its step and ordinal are known.
bool forOneControl(const store::Draft& d) { return d.Step >= 0 && d.Ordinal >= 0; }

std::string atControl(std::string_view key, int64_t step, int64_t ordinal) {
  return std::string(key) + "|" + std::to_string(step) + "|" + std::to_string(ordinal);
}

// A draft's loose key: its field key up to its last "|", when that is not
// the first character.
std::optional<std::string> looseOf(const store::Draft& d) {
  const size_t bar = d.FieldKey.rfind('|');
  if (bar == std::string::npos || bar == 0) return std::nullopt;
  return d.FieldKey.substr(0, bar);
}

}  // namespace

draftFinder draftLookup(std::span<const store::Draft> drafts) {
  // Each draft with its place in the list: of the drafts a field may take
  // at one level (its exact key, then its loose key), the later one wins,
  // whether it is for that very control or for every control with the key
  // (an answer given since for the question stands over an earlier change).
  using placed = std::pair<size_t, store::Draft>;
  using index = std::map<std::string, placed, std::less<>>;
  struct indexes {
    index exactAt, exact, looseAt, loose;
  };
  auto in = std::make_shared<indexes>();
  for (size_t i = 0; i < drafts.size(); ++i) {
    const store::Draft& d = drafts[i];
    const bool one = forOneControl(d);
    if (one) {
      in->exactAt[atControl(d.FieldKey, d.Step, d.Ordinal)] = {i, d};
    } else {
      in->exact[d.FieldKey] = {i, d};
    }
    if (std::optional<std::string> loose = looseOf(d)) {
      if (one) {
        in->looseAt[atControl(*loose, d.Step, d.Ordinal)] = {i, d};
      } else {
        in->loose[*loose] = {i, d};
      }
    }
  }
  auto later = [](const index& at, std::string_view atKey, const index& any,
                  std::string_view anyKey) -> std::optional<store::Draft> {
    auto a = at.find(atKey);
    auto b = any.find(anyKey);
    if (a == at.end() && b == any.end()) return std::nullopt;
    if (b == any.end() || (a != at.end() && a->second.first > b->second.first)) return a->second.second;
    return b->second.second;
  };
  return [in, later](const store::FieldResult& f) -> std::optional<store::Draft> {
    const std::string key = fieldKey(f);
    const std::string loose = looseFieldKey(f);
    if (auto d = later(in->exactAt, atControl(key, f.Step, f.Ordinal), in->exact, key)) return d;
    return later(in->looseAt, atControl(loose, f.Step, f.Ordinal), in->loose, loose);
  };
}

namespace {

// A draft's intent: its key after the last "|".
std::string intentOf(const store::Draft& d) {
  const size_t bar = d.FieldKey.rfind('|');
  return bar == std::string::npos ? std::string() : d.FieldKey.substr(bar + 1);
}

// Whether a file field of a dry run shows the file its draft chose: the
// dry run had the choice (saved before it started) and attached a file
// without an error, the chosen file's own name when the choice is a path.
bool fileShown(const store::FieldResult& f, const store::Draft& d, const base::Time& started) {
  if (d.FileChoice.empty() || !f.Err.empty() || base::TrimSpace(f.Value).empty()) return false;
  if (started.IsZero() || d.UpdatedAt.After(started)) return false;
  if (d.FileChoice.starts_with("/")) return std::filesystem::path(d.FileChoice).filename().string() == f.Value;
  return true;
}

// The identity of a stored draft: its key and control.
std::string draftID(const store::Draft& d) { return atControl(d.FieldKey, d.Step, d.Ordinal); }

// The draft as given for the shown field f: keyed by f, for f's control.
store::Draft shownAs(store::Draft d, const store::FieldResult& f) {
  d.FieldKey = fieldKey(f);
  d.Label = f.Label;
  d.FieldType = f.FieldType;
  d.Step = f.Step;
  d.Ordinal = f.Ordinal;
  return d;
}

// Lays the drafts over the run and gives, for every field whose shown
// value is a draft's, that draft keyed by the field, then each draft a
// field of its own shows.
std::vector<store::Draft> overlay(store::ApplyRun& run, std::span<const store::Draft> drafts,
                                  std::vector<store::Draft>* droppedOut = nullptr) {
  std::vector<store::Draft> shown;
  if (drafts.empty()) return shown;
  const draftFinder find = draftLookup(drafts);
  // The rows of the run's fields, the keys of every field shown (loose
  // ones too) and its rows, and the drafts a field took.
  std::set<std::string> listed;
  std::set<std::string> seen;
  std::set<std::string> taken;
  std::set<std::string> rows;
  auto give = [&](store::Draft d, const store::FieldResult& f) {
    const std::string row = rowKey(f);
    if (std::ranges::any_of(shown, [&](const store::Draft& s) { return draftID(s) == row; })) return;
    shown.push_back(shownAs(std::move(d), f));
  };
  auto take = [&](store::FieldResult& f) {
    seen.insert(fieldKey(f));
    seen.insert(looseFieldKey(f));
    rows.insert(rowKey(f));
    std::optional<store::Draft> d = find(f);
    if (f.FieldType == "file") {
      // A file field never takes a draft's value: it shows what the dry run
      // attached. The file chosen for it is given to the send when the dry
      // run had that choice and attached it, so the send attaches the file
      // the review shows.
      if (d && fileShown(f, *d, run.StartedAt)) give(std::move(*d), f);
      return;
    }
    if (!d) return;
    taken.insert(draftID(*d));
    if (d->Value != f.Value) {
      f.Value = d->Value;
      f.Source = "draft";
      f.Err.clear();
      f.NeedsReview = f.Required && d->Value.empty();
    }
    give(std::move(*d), f);
  };
  for (store::FieldResult& f : run.Fields) {
    take(f);
    listed.insert(rowKey(f));
  }
  for (store::FieldResult f : run.Unfilled) {
    if (listed.contains(rowKey(f))) continue;
    take(f);
    run.Fields.push_back(std::move(f));
  }
  run.Unfilled.clear();
  for (const store::FieldResult& f : run.Fields) {
    if (f.Required && base::TrimSpace(f.Value).empty()) run.Unfilled.push_back(f);
  }
  // The newest draft of each field the run never listed, in the drafts'
  // order: for a draft of one control, a control no field is; for one of
  // every control with its key, a key no field has.
  std::map<std::string, size_t> added;
  std::vector<std::string> dropped;
  auto asField = [](const store::Draft& d) {
    store::FieldResult f{.Label = d.Label, .FieldType = d.FieldType, .Value = d.Value,
                         .Source = std::string(apply::SourceDraft), .Intent = intentOf(d)};
    if (forOneControl(d)) {
      f.Step = d.Step;
      f.Ordinal = d.Ordinal;
    }
    return f;
  };
  auto addedKey = [](const store::Draft& d, const store::FieldResult& f) {
    return forOneControl(d) ? rowKey(f) : fieldKey(f);
  };
  for (size_t i = 0; i < drafts.size(); ++i) {
    const store::Draft& d = drafts[i];
    if (taken.contains(draftID(d)) || d.FieldType == "file" || base::TrimSpace(d.Label).empty() ||
        base::TrimSpace(d.Value).empty()) {
      continue;
    }
    const store::FieldResult f = asField(d);
    if (forOneControl(d) ? rows.contains(rowKey(f)) : (seen.contains(fieldKey(f)) || seen.contains(looseFieldKey(f)))) {
      continue;
    }
    // Saved before the run began, the draft was the run's to fill: a run
    // that did not list its control no longer found it, and nothing of it
    // is planned.
    if (!d.UpdatedAt.IsZero() && !run.StartedAt.IsZero() && d.UpdatedAt.Before(run.StartedAt)) {
      dropped.push_back(d.Label);
      if (droppedOut != nullptr) droppedOut->push_back(d);
      continue;
    }
    added[addedKey(d, f)] = i;
  }
  for (size_t i = 0; i < drafts.size(); ++i) {
    const store::Draft& d = drafts[i];
    store::FieldResult f = asField(d);
    auto it = added.find(addedKey(d, f));
    if (it == added.end() || it->second != i) continue;
    shown.push_back(d);
    run.Fields.push_back(std::move(f));
    if (std::ranges::find(run.Added, d.Label) == run.Added.end()) run.Added.push_back(d.Label);
  }
  // A field the user added again since is no longer dropped.
  for (const std::string& l : dropped) {
    if (std::ranges::find(run.Added, l) == run.Added.end() && std::ranges::find(run.Dropped, l) == run.Dropped.end()) {
      run.Dropped.push_back(l);
    }
  }
  return shown;
}

}  // namespace

void overlayDrafts(store::ApplyRun& run, std::span<const store::Draft> drafts) { (void)overlay(run, drafts); }

std::vector<store::Draft> droppedDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  store::ApplyRun reviewed = dryRun;
  std::vector<store::Draft> out;
  (void)overlay(reviewed, drafts, &out);
  return out;
}

std::vector<store::Draft> shownDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  store::ApplyRun reviewed = dryRun;
  return overlay(reviewed, drafts);
}

runFields::runFields(const store::ApplyRun& run) {
  for (const std::vector<store::FieldResult>* list : {&run.Fields, &run.Unfilled}) {
    for (const store::FieldResult& f : *list) {
      exactAt_.try_emplace(rowKey(f), &f);
      looseAt_.try_emplace(atControl(looseFieldKey(f), f.Step, f.Ordinal), &f);
      exact_.try_emplace(fieldKey(f), &f);
      loose_.try_emplace(looseFieldKey(f), &f);
    }
  }
}

const store::FieldResult* runFields::find(const store::FieldResult& shown) const {
  if (shown.Step >= 0 && shown.Ordinal >= 0) {
    if (auto it = exactAt_.find(rowKey(shown)); it != exactAt_.end()) return it->second;
    if (auto it = looseAt_.find(atControl(looseFieldKey(shown), shown.Step, shown.Ordinal)); it != looseAt_.end()) {
      return it->second;
    }
    if (shown.Ordinal > 0) return nullptr;
  }
  if (auto it = exact_.find(fieldKey(shown)); it != exact_.end()) return it->second;
  if (auto it = loose_.find(looseFieldKey(shown)); it != loose_.end()) return it->second;
  return nullptr;
}

namespace {

bool sameShown(std::string_view fieldType, std::string_view got, std::string_view want) {
  const bool text = fieldType == "text" || fieldType == "textarea";
  return text ? got == want : apply::normalize(got) == apply::normalize(want);
}

// One text of the digest, its length first, so no two lists of texts give
// the same bytes.
void digestPart(base::Sha256Hasher& h, std::string_view text) {
  h.Write(std::to_string(text.size()));
  h.Write(":");
  h.Write(text);
}

}  // namespace

namespace {

// A field whose value the send takes as the review shows it: the user's
// own or the profile's; an AI draft marked for review waits for the user.
bool awaitsConfirmation(const store::FieldResult& f) {
  return f.NeedsReview && f.Source != apply::SourceProfile && f.Source != apply::SourceAnswerBank &&
         f.Source != apply::SourceDefault && f.Source != apply::SourceDraft;
}

// The first n characters of a text.
std::string firstChars(std::string_view text, int64_t n) {
  size_t i = 0;
  for (int64_t k = 0; k < n && i < text.size(); ++k) i += base::DecodeRune(text, i).size;
  return std::string(text.substr(0, i));
}

int64_t charCount(std::string_view text) {
  int64_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) i += base::DecodeRune(text, i).size;
  return n;
}

// A number as a fill may write it, but for its digits: only digits, spaces
// and phone signs; its digits, or nothing for any other text.
std::string phoneDigits(std::string_view v) {
  std::string digits;
  for (char c : base::TrimSpace(v)) {
    if (c >= '0' && c <= '9') {
      digits.push_back(c);
    } else if (std::string_view(" +-().").find(c) == std::string_view::npos) {
      return {};
    }
  }
  return digits;
}

// Whether a text is an amount and nothing else: digits with blanks,
// separators and a currency's sign or code.
bool amountShaped(std::string_view v) {
  std::string t = base::TrimSpace(v);
  for (std::string_view sign : {"US$", "R$", "$", "\u20ac", "\u00a3", "\u00a0"}) {
    for (size_t at = t.find(sign); at != std::string::npos; at = t.find(sign)) t.replace(at, sign.size(), " ");
  }
  bool digit = false;
  size_t letters = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= 'A' && c <= 'Z') {
      // A currency code: three capitals standing apart.
      if (++letters > 3) return false;
      continue;
    }
    if (letters != 0 && letters != 3) return false;
    letters = 0;
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (std::string_view(" .,'").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return digit && (letters == 0 || letters == 3);
}

// Whether two texts are one date: read in the same order of day and
// month, both name the same whole date.
bool oneDate(std::string_view a, std::string_view b) {
  for (bool dayFirst : {true, false}) {
    const apply::parsedDate x = apply::parseAnyDate(a, dayFirst);
    const apply::parsedDate y = apply::parseAnyDate(b, dayFirst);
    if (x.ok && y.ok && x.dayGiven && y.dayGiven && x.date == y.date) return true;
  }
  return false;
}

// A lone box's answer: ticked (its option, or a yes), not ticked (nothing,
// or a no); nullopt for a text that is neither.
std::optional<bool> ticks(const store::FieldResult& f, std::string_view v) {
  const std::string t(base::TrimSpace(v));
  if (t.empty()) return false;
  if (!f.Options.empty() && sameShown(f.FieldType, t, f.Options[0])) return true;
  const int64_t p = apply::polarityOf(apply::normalize(t));
  if (p == apply::polarityYes) return true;
  if (p == apply::polarityNo || p == apply::polarityDecline) return false;
  return std::nullopt;
}

// Whether what the answers and the profile give now is what the run
// filled, told apart only by how the field made the fill write it: a phone
// number without its country code or with other spacing, an amount with or
// without its currency or thousands separators, a date in the form's own
// order. Any other difference is a new answer, shown as one: 150000 is not
// 50000, 12 years are not 2, one date of birth is not another, and a box
// answered "No" is not ticked.
bool sameAnswer(const store::FieldResult& f, std::string_view now, std::string_view filled) {
  if (sameShown(f.FieldType, now, filled)) return true;
  if (f.FieldType == "checkbox" && f.Options.size() <= 1) {
    const std::optional<bool> want = ticks(f, now);
    // A text that neither ticks nor clears the box is none the send could
    // make.
    return !want || *want == ticks(f, filled).value_or(true);
  }
  // A choice the field does not offer is none the send could make.
  if (!f.Options.empty() && f.FieldType != "text" && f.FieldType != "textarea") {
    return std::ranges::none_of(f.Options, [&](const std::string& o) { return sameShown(f.FieldType, o, now); });
  }
  if (f.Intent == "phone") {
    // The longer number may carry a country code (one to three digits)
    // before the shorter one.
    const std::string a = phoneDigits(now);
    const std::string b = phoneDigits(filled);
    const std::string& longer = a.size() >= b.size() ? a : b;
    const std::string& shorter = a.size() >= b.size() ? b : a;
    return shorter.size() >= 6 && longer.size() - shorter.size() <= 3 && longer.ends_with(shorter);
  }
  if (amountShaped(now) && amountShaped(filled)) {
    const std::string a = apply::amountText(now);
    const std::string b = apply::amountText(filled);
    const std::string ca = apply::currencyIn(now);
    const std::string cb = apply::currencyIn(filled);
    return !a.empty() && a == b && (ca.empty() || cb.empty() || ca == cb);
  }
  return oneDate(now, filled);
}

// Where a value the dry run filled from the answers or the profile comes
// from now that they give another.
std::string sourceNow(const store::FieldResult& f) {
  if (f.Source == apply::SourceProfile || f.Source == apply::SourceDefault) return f.Source;
  return std::string(apply::SourceAnswerBank);
}

}  // namespace

sendReview composeReview(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                         const answersNowFn& answersNow, const base::Time& answersAt) {
  sendReview out{.review = dryRun};
  store::ApplyRun& review = out.review;
  const std::vector<store::Draft> shown = overlay(review, drafts);
  // Every control is a row, those the run left unfilled too (without
  // drafts the overlay leaves the lists as they were).
  std::set<std::string> rows;
  for (const store::FieldResult& f : review.Fields) rows.insert(rowKey(f));
  for (const store::FieldResult& f : review.Unfilled) {
    if (rows.insert(rowKey(f)).second) review.Fields.push_back(f);
  }
  // Whether a row shows a draft the user gave before the profile and the
  // answers last changed.
  auto olderDraft = [&](const store::FieldResult& f) {
    if (answersAt.IsZero()) return false;
    const std::string row = rowKey(f);
    auto d = std::ranges::find_if(shown, [&](const store::Draft& s) { return draftID(s) == row; });
    return d != shown.end() && !d->UpdatedAt.IsZero() && d->UpdatedAt.Before(answersAt);
  };
  // What the profile and the answers give now where no draft stands: the
  // send types what the review shows, so the review shows that. Where a
  // draft older than them stands, both are shown and the user picks.
  if (answersNow) {
    std::vector<size_t> at;
    std::vector<store::FieldResult> asked;
    for (size_t i = 0; i < review.Fields.size(); ++i) {
      const store::FieldResult& f = review.Fields[i];
      if (f.FieldType == "file" || base::TrimSpace(f.Label).empty()) continue;
      if (f.Source == apply::SourceDraft && !olderDraft(f)) continue;
      at.push_back(i);
      asked.push_back(f);
    }
    const std::vector<apply::FieldAnswer> now = asked.empty() ? std::vector<apply::FieldAnswer>() : answersNow(asked);
    for (size_t k = 0; k < at.size() && k < now.size(); ++k) {
      store::FieldResult& f = review.Fields[at[k]];
      const std::string value(base::TrimSpace(now[k].Value));
      // A lone box answered no now is left clear: an empty answer, which
      // for any other field is none.
      const bool loneBox = f.FieldType == "checkbox" && f.Options.size() <= 1;
      if (!now[k].Answered || (value.empty() && !loneBox) || sameAnswer(f, value, base::TrimSpace(f.Value))) {
        continue;
      }
      if (f.Source == apply::SourceDraft) {
        // The draft stays what a send types until the user picks.
        f.FormChange = "newer";
        f.NewerValue = value;
        continue;
      }
      f.FilledValue = f.Value;
      f.Value = value;
      f.Source = sourceNow(f);
      f.FormChange = "answer";
      f.NeedsReview = false;
      f.Err.clear();
    }
  }
  // A lone box an answer ticks is shown as the fill shows one it ticked,
  // by its option's label: what the form reads back there.
  for (store::FieldResult& f : review.Fields) {
    if (f.FieldType == "checkbox" && f.Options.size() == 1 && apply::normalize(f.Value) == apply::normalize("Yes")) {
      f.Value = f.Options[0];
    }
  }
  // A text is sent as the field holds it: no more than its length. The
  // whole text the dry run cut stands only while the row shows that cut.
  for (store::FieldResult& f : review.Fields) {
    const bool fillsCut = f.Source != apply::SourceDraft && f.FormChange.empty() && f.FullValue.size() > f.Value.size() &&
                          f.FullValue.starts_with(f.Value);
    if (!fillsCut) f.FullValue.clear();
    if (f.MaxLength <= 0 || f.FieldType == "file" || charCount(f.Value) <= f.MaxLength) continue;
    f.FullValue = f.Value;
    f.Value = firstChars(f.Value, f.MaxLength);
  }
  review.Unfilled.clear();
  for (const store::FieldResult& f : review.Fields) {
    if (f.Required && base::TrimSpace(f.Value).empty()) review.Unfilled.push_back(f);
  }

  base::Sha256Hasher h;
  digestPart(h, std::to_string(dryRun.ID));
  digestPart(h, dryRun.String());
  for (const store::FieldResult& f : review.Fields) {
    const std::string row = rowKey(f);
    store::Draft d{.FieldKey = fieldKey(f), .Label = f.Label, .FieldType = f.FieldType, .Step = f.Step,
                   .Ordinal = f.Ordinal};
    if (f.FieldType == "file") {
      auto chosen = std::ranges::find_if(shown, [&](const store::Draft& s) { return draftID(s) == row; });
      if (chosen != shown.end()) {
        d.FileChoice = chosen->FileChoice;
      } else if (!base::TrimSpace(f.Value).empty() && f.Err.empty()) {
        // The file the dry run attached, which the send attaches again.
        d.FileChoice = f.Intent == "cover_letter_file" ? "letter" : "resume";
      }
      d.Blank = d.FileChoice.empty();
    } else if (awaitsConfirmation(f)) {
      d.Blank = true;
    } else {
      d.Value = f.Value;
      d.Blank = base::TrimSpace(f.Value).empty();
      if (d.Blank) d.Value.clear();
    }
    digestPart(h, row);
    digestPart(h, f.Value);
    digestPart(h, f.Source);
    digestPart(h, f.FieldType == "file" ? d.FileChoice : std::string());
    out.plan.push_back(std::move(d));
  }
  out.digest = h.SumHex();
  return out;
}

std::string reviewDigest(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  return composeReview(dryRun, drafts, {}, {}).digest;
}

std::vector<std::string> newerAnswers(const store::ApplyRun& review) {
  std::vector<std::string> out;
  for (const store::FieldResult& f : review.Fields) {
    if (f.FormChange == "newer" && std::ranges::find(out, f.Label) == out.end()) out.push_back(f.Label);
  }
  return out;
}

std::vector<store::Draft> readDrafts(const keptReads& reads) {
  std::vector<store::Draft> out;
  for (const auto& [row, m] : reads) {
    if (!m.taken) continue;
    out.push_back(store::Draft{.FieldKey = m.key, .Label = m.label, .FieldType = m.fieldType, .Value = m.form,
                               .Blank = m.form.empty(), .Step = m.step, .Ordinal = m.ordinal});
  }
  return out;
}

keptReadBack keptCorrections(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts,
                             std::span<const KeptEdit> form, const keptReads& before) {
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  const runFields filled(dryRun);
  const runFields shown(reviewed);
  keptReadBack out;
  for (const KeptEdit& e : form) {
    const store::FieldResult& c = e.Field;
    if (c.FieldType == "file" || base::TrimSpace(c.Label).empty()) continue;
    const store::FieldResult* r = filled.find(c);
    store::FieldResult at = r != nullptr ? *r : c;
    if (r == nullptr && (c.Step < 0 || c.Ordinal < 0)) {
      // A control read without its place is the first of its key.
      at.Step = std::max<int64_t>(c.Step, 0);
      at.Ordinal = std::max<int64_t>(c.Ordinal, 0);
    }
    const std::string key = fieldKey(at);
    const std::string row = rowKey(at);
    // One control read twice (a radio group seen through two labels)
    // counts once: the first.
    if (out.reads.contains(row)) continue;
    const store::FieldResult* w = shown.find(c);
    const std::string now(base::TrimSpace(c.Value));
    const std::string fill(r != nullptr ? base::TrimSpace(r->Value) : std::string_view());
    const std::string review(w != nullptr ? base::TrimSpace(w->Value) : std::string_view());
    auto same = [&](std::string_view a, std::string_view b) { return sameShown(c.FieldType, a, b); };
    auto prev = before.find(row);
    const keptRead* last = prev != before.end() ? &prev->second : nullptr;
    // What the form held at the last read, and the review's value it stood
    // with then; never read, both are the run's fill.
    const std::string& was = last != nullptr ? last->form : fill;
    const std::string& agreed = last != nullptr ? last->agreed : fill;
    keptRead read{.key = key, .step = at.Step, .ordinal = at.Ordinal, .label = at.Label, .fieldType = at.FieldType, .form = now, .agreed = review, .filled = fill,
                  .listed = r != nullptr, .taken = last != nullptr && last->taken && same(last->form, now)};
    const bool formMoved = !same(now, was);
    const bool reviewMoved = !same(review, agreed);
    if (!e.Settable) {
      // No send can type it: what the form holds there is shown, and the
      // review keeps its own value.
      read.taken = false;
      read.agreed = review;
      read.unsettable = !same(now, review);
      out.reads.emplace(row, std::move(read));
      continue;
    }
    if (same(now, review)) {
      // The review shows the form: nothing to take.
    } else if (formMoved && !reviewMoved) {
      out.corrections.push_back(store::Draft{.FieldKey = key, .Label = at.Label, .FieldType = at.FieldType,
                                             .Value = now, .Blank = now.empty(), .Step = at.Step,
                                             .Ordinal = at.Ordinal});
      read.taken = true;
      read.agreed = now;
    } else if (!formMoved && !reviewMoved) {
      // Nothing moved since the user chose the review's value over the
      // form's.
      read.agreed = agreed;
    } else if (!formMoved && same(now, fill) && !read.taken) {
      // The form still holds the run's fill: the answer given since stands.
    } else {
      // The form holds a value of its own and the review another, newer
      // one: neither is taken until the user picks.
      read.agreed = agreed;
      read.answer = review;
      out.disagree.push_back(at.Label);
    }
    out.reads.emplace(row, std::move(read));
  }
  return out;
}

void markFormChanges(store::ApplyRun& review, const keptReads& reads) {
  for (store::FieldResult& f : review.Fields) {
    auto it = reads.find(rowKey(f));
    if (it == reads.end()) continue;
    const keptRead& m = it->second;
    const std::string shown(base::TrimSpace(f.Value));
    if (m.answer && sameShown(f.FieldType, shown, *m.answer) && !sameShown(f.FieldType, m.form, shown)) {
      f.FormChange = "differs";
      f.FormValue = m.form;
      f.FilledValue = m.filled;
    } else if (m.unsettable && !sameShown(f.FieldType, m.form, shown)) {
      f.FormChange = "unsettable";
      f.FormValue = m.form;
      f.FilledValue = m.filled;
    } else if (m.taken && f.Source == apply::SourceDraft && sameShown(f.FieldType, shown, m.form)) {
      f.FormChange = m.listed ? "changed" : "added";
      f.FilledValue = m.filled;
      if (std::ranges::find(review.Corrected, f.Label) == review.Corrected.end()) review.Corrected.push_back(f.Label);
    }
  }
}

void layReads(store::ApplyRun& run, std::vector<store::Draft>& drafts, const keptReads& reads) {
  std::set<std::string> goneRows;
  std::set<std::string> goneKeys;
  for (const auto& [row, m] : reads) {
    if (!m.gone) continue;
    goneRows.insert(row);
    goneKeys.insert(m.key);
    if (std::ranges::find(run.Dropped, m.label) == run.Dropped.end()) run.Dropped.push_back(m.label);
  }
  if (!goneRows.empty()) {
    for (std::vector<store::FieldResult>* list : {&run.Fields, &run.Unfilled}) {
      std::erase_if(*list, [&](const store::FieldResult& f) { return goneRows.contains(rowKey(f)); });
    }
    // A draft for every control of a key goes with the last of them.
    std::set<std::string> left;
    for (const std::vector<store::FieldResult>* list : {&run.Fields, &run.Unfilled}) {
      for (const store::FieldResult& f : *list) left.insert(fieldKey(f));
    }
    std::erase_if(drafts, [&](const store::Draft& d) {
      if (forOneControl(d)) return goneRows.contains(draftID(d));
      return goneKeys.contains(d.FieldKey) && !left.contains(d.FieldKey);
    });
  }
  std::set<std::string> rows;
  for (const std::vector<store::FieldResult>* list : {&run.Fields, &run.Unfilled}) {
    for (const store::FieldResult& f : *list) rows.insert(rowKey(f));
  }
  for (const auto& [row, m] : reads) {
    if (!m.appeared || !rows.insert(row).second) continue;
    // As the fill reports a required field it left blank: in both lists.
    const size_t bar = m.key.rfind('|');
    const store::FieldResult f{.Label = m.label,
                               .FieldType = m.fieldType,
                               .Required = true,
                               .Intent = bar == std::string::npos ? "" : m.key.substr(bar + 1),
                               .Step = m.step,
                               .Ordinal = m.ordinal,
                               .FormChange = "appeared"};
    run.Fields.push_back(f);
    run.Unfilled.push_back(f);
  }
}

std::vector<std::string> filesChosenSince(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  std::vector<std::string> out;
  if (drafts.empty() || dryRun.StartedAt.IsZero()) return out;
  const draftFinder find = draftLookup(drafts);
  for (const store::FieldResult& f : dryRun.Fields) {
    if (f.FieldType != "file") continue;
    std::optional<store::Draft> d = find(f);
    if (d && !d->FileChoice.empty() && d->UpdatedAt.After(dryRun.StartedAt)) out.push_back(f.Label);
  }
  return out;
}

bool completedByDrafts(const store::ApplyRun& dryRun, std::span<const store::Draft> drafts) {
  if (dryRun.Unfilled.empty()) return false;
  store::ApplyRun reviewed = dryRun;
  overlayDrafts(reviewed, drafts);
  return reviewed.Unfilled.empty();
}

std::optional<keptReads> Service::keptReadsOf(const std::string& jobID, int64_t dryRunID) {
  std::lock_guard lock(keptReadMu_);
  auto it = keptRead_.find(jobID);
  if (it == keptRead_.end() || it->second.first != dryRunID) return std::nullopt;
  return it->second.second;
}

void Service::noteKeptReads(const std::string& jobID, int64_t dryRunID, keptReads reads) {
  std::lock_guard lock(keptReadMu_);
  keptRead_[jobID] = {dryRunID, std::move(reads)};
}

void Service::showKept(const base::Context& ctx, store::ApplyRun& run) {
  if (run.Mode != store::ModeDryRun || run.ID == 0) return;
  if (o_.Applier != nullptr) {
    // A browser slow to answer makes the tab count as not open, never the
    // review wait.
    auto [c, cancel] = base::WithTimeout(ctx, 2 * base::Second);
    run.KeptOpen = o_.Applier->KeptOpen(c, run.JobID, run.ID);
    cancel();
  }
  if (std::optional<keptReads> reads = keptReadsOf(run.JobID, run.ID)) markFormChanges(run, *reads);
}

base::Status Service::forgetDropped(const store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  const std::vector<store::Draft> gone = droppedDrafts(run, drafts);
  if (gone.empty()) return base::Ok();
  keptReads reads = keptReadsOf(run.JobID, run.ID).value_or(keptReads{});
  std::vector<store::Draft> forget;
  for (const store::Draft& d : gone) {
    reads.insert_or_assign(draftID(d), keptRead{.key = d.FieldKey, .step = d.Step, .ordinal = d.Ordinal,
                                                .label = d.Label, .fieldType = d.FieldType, .gone = true});
    // A draft with neither a value, a file nor the wish to leave the field
    // blank takes the stored one away.
    forget.push_back(store::Draft{.FieldKey = d.FieldKey, .Label = d.Label, .FieldType = d.FieldType,
                                  .Step = d.Step, .Ordinal = d.Ordinal});
  }
  TRY(store::SaveDrafts(*o_.Store, run.JobID, forget, now()));
  noteKeptReads(run.JobID, run.ID, std::move(reads));
  return base::Ok();
}

base::Status Service::reviewDrafts(store::ApplyRun& run) {
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  overlayDrafts(run, drafts);
  return base::Ok();
}

namespace {

// When the profile's answers last changed: they change with the user's
// own layer of the profile (the profile screen, the answers, the inbox).
// Zero when that layer was never stored or cannot be read, which makes no
// draft older than them.
base::Time answersChangedAt(store::Store& st) {
  base::Result<store::SourceLayer> user = store::SourceRead(st, profile::SourceUser);
  return user && user->Found ? user->UpdatedAt : base::Time{};
}

}  // namespace

sendReview Service::reviewToSend(const store::ApplyRun& dryRun, std::span<const store::Draft> stored,
                                 const profile::Profile* p, const jobs::Job& job, bool withReads) {
  std::vector<store::Draft> drafts(stored.begin(), stored.end());
  std::optional<keptReads> reads = withReads ? keptReadsOf(dryRun.JobID, dryRun.ID) : std::nullopt;
  store::ApplyRun seen = dryRun;
  if (reads) {
    for (store::Draft& d : readDrafts(*reads)) drafts.push_back(std::move(d));
    layReads(seen, drafts, *reads);
  }
  answersNowFn now;
  base::Time answersAt;
  if (p != nullptr) {
    now = [p, &job](const std::vector<store::FieldResult>& fields) {
      std::vector<apply::FieldResult> asked;
      asked.reserve(fields.size());
      for (const store::FieldResult& f : fields) asked.push_back(fillerField(f));
      return apply::AnswersNow(asked, *p, job);
    };
    answersAt = answersChangedAt(*o_.Store);
  }
  sendReview out = composeReview(seen, drafts, now, answersAt);
  // A control the send's page added is no answer changed since the dry
  // run, whatever the profile gives it now.
  for (store::FieldResult& f : out.review.Fields) {
    if (!reads) break;
    auto it = reads->find(rowKey(f));
    if (it == reads->end() || !it->second.appeared) continue;
    f.FormChange = "appeared";
    f.FilledValue.clear();
    f.NewerValue.clear();
  }
  return out;
}

base::Status Service::showReview(const base::Context& ctx, store::ApplyRun& run) {
  if (run.Mode != store::ModeDryRun || !run.Error.empty() || run.ID == 0) return reviewDrafts(run);
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, run.JobID));
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, run.JobID));
  std::optional<profile::Profile> p;
  if (o_.Profiles) {
    base::Result<profile::Profile> got = o_.Profiles(ctx);
    if (got) p = std::move(*got);
  }
  sendReview r = reviewToSend(run, drafts, p ? &*p : nullptr, rec.Job);
  run = std::move(r.review);
  run.ReviewDigest = std::move(r.digest);
  return base::Ok();
}

base::Status Service::PickReviewValue(const base::Context& ctx, std::string_view jobID, std::string_view label,
                                      int64_t step, int64_t ordinal, std::string_view value) {
  auto nothing = [&] {
    return base::Fail(base::Error::New(base::Sprintf(
        std::string(i18n::T("there is nothing to choose for %q in this review; check the review again",
                            "n\u00e3o h\u00e1 o que escolher para %q nesta revis\u00e3o; confira a revis\u00e3o de "
                            "novo")),
        label)));
  };
  TRY_ASSIGN(std::optional<store::ApplyRun> run, store::LatestFilledDryRun(*o_.Store, jobID));
  if (!run) return nothing();
  const std::string id(jobID);
  const std::string chosen(base::TrimSpace(value));
  if (std::optional<keptReads> reads = keptReadsOf(id, run->ID)) {
    for (auto& [row, m] : *reads) {
      // The row's very control: the second of two "Company" boxes is never
      // the first.
      if (m.label != label || m.step != step || m.ordinal != ordinal || !m.answer) continue;
      const bool form = sameShown(m.fieldType, chosen, m.form);
      if (!form && !sameShown(m.fieldType, chosen, *m.answer)) return nothing();
      const std::string kept = form ? m.form : *m.answer;
      const store::Draft d{.FieldKey = m.key, .Label = m.label, .FieldType = m.fieldType, .Value = kept,
                           .Blank = kept.empty(), .Step = m.step, .Ordinal = m.ordinal};
      TRY(store::SaveDrafts(*o_.Store, jobID, std::vector<store::Draft>{d}, now()));
      // The form's value stays as read; the review now stands with the
      // choice, so only a later change in either shows again.
      m.agreed = kept;
      m.taken = form;
      m.answer.reset();
      noteKeptReads(id, run->ID, std::move(*reads));
      changed();
      return base::Ok();
    }
  }
  // A newer answer beside the job's draft: the one chosen becomes the
  // control's draft, given after that answer.
  if (!o_.Profiles) return nothing();
  base::Result<profile::Profile> p = o_.Profiles(ctx);
  if (!p) return nothing();
  TRY_ASSIGN(std::vector<store::Draft> drafts, store::Drafts(*o_.Store, jobID));
  TRY_ASSIGN(store::JobRecord rec, store::Job(*o_.Store, jobID));
  const sendReview r = reviewToSend(*run, drafts, &*p, rec.Job);
  for (const store::FieldResult& f : r.review.Fields) {
    if (f.Label != label || f.Step != step || f.Ordinal != ordinal || f.FormChange != "newer") continue;
    const bool mine = sameShown(f.FieldType, chosen, base::TrimSpace(f.Value));
    if (!mine && !sameShown(f.FieldType, chosen, f.NewerValue)) return nothing();
    const std::string kept = mine ? std::string(base::TrimSpace(f.Value)) : f.NewerValue;
    const store::Draft d{.FieldKey = fieldKey(f), .Label = f.Label, .FieldType = f.FieldType, .Value = kept,
                         .Blank = kept.empty(), .Step = f.Step, .Ordinal = f.Ordinal};
    // Stamped no earlier than the answers it was chosen over, whatever
    // clock stamped those, so the choice stands until they change again.
    const base::Time answered = answersChangedAt(*o_.Store);
    const base::Time at = now().Before(answered) ? answered : now();
    TRY(store::SaveDrafts(*o_.Store, jobID, std::vector<store::Draft>{d}, at));
    changed();
    return base::Ok();
  }
  return nothing();
}

}  // namespace kestrova::pipeline
