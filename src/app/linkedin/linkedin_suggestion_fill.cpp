// LinkedIn profile suggestions filled in the user's LinkedIn window: one
// suggestion becomes an assist step that fills it and either waits for the
// user's Save or, with the user's consent and within the save limits,
// clicks Save itself; confirmed saves mark the suggestion applied, and the
// user can mark suggestions by hand.
#include "app/linkedin/linkedin_suggestion_fill.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/linkedin/linkedin_baseline.h"
#include "app/linkedin/linkedin_limits.h"
#include "app/linkedin/linkedin_pause.h"
#include "base/log.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "tasks/experience_identity.h"

namespace kestrova::app {

namespace {

// Digits only, without a leading zero unless the number is 0.
bool plainNumber(std::string_view n) {
  // The empty text has to be refused first, because all_of is true for an empty range and the last
  // line reads n[0].
  if (n.empty()) return false;
  if (!std::ranges::all_of(n, [](char c) { return c >= '0' && c <= '9'; })) return false;
  // "0" and "12" pass, "012" does not, so each number has just one spelling as a key.
  return n.size() == 1 || n[0] != '0';
}

// Both prefixes are recognised as experience keys, but suggestionTask compares only with "exp:"
// and an edit's ID. An "exp-" key therefore finds no edit and ends in experienceChanged.
bool experienceKey(std::string_view key) { return key.starts_with("exp:") || key.starts_with("exp-"); }

// One message serves for no matching edit, for two edits with the same ID, and for an edit that
// resolves to no position.
base::Error experienceChanged() {
  return i18n::Errorf("experience changed or is ambiguous; regenerate suggestions",
                      "a experiência mudou ou é ambígua; gere as sugestões novamente");
}

bool contains(const std::vector<std::string>& keys, std::string_view key) {
  return std::ranges::find(keys, key) != keys.end();
}

}  // namespace

// This accepts more than the app can fill in: a key such as "note-3" can be marked by hand, while
// suggestionTask refuses it.
bool validSuggestionKey(std::string_view key) {
  if (key == "headline" || key == "about" || key == "skills") return true;
  // "skill:" with nothing or only blanks after it names no skill and is refused.
  if (key.starts_with("skill:")) return !base::TrimSpace(key.substr(6)).empty();
  if (key.starts_with("exp:")) return base::RuneCount(key.substr(4)) == 64;
  if (key.starts_with("exp-")) return plainNumber(key.substr(4));
  if (key.starts_with("note-")) return plainNumber(key.substr(5));
  return false;
}

// The returned Key can differ from the key asked for. The mark after a save must use the returned
// one, because "skills" stands for a single skill in each step.
base::Result<suggestionStep> suggestionTask(std::string_view key, const std::vector<profile::Experience>& positions,
                                            const std::vector<std::string>& applied,
                                            const store::LinkedInSuggestions& suggestions) {
  const tasks::OptimizeLinkedInResponse& r = suggestions.OptimizeLinkedInResponse;
  suggestionStep out;
  if (key == "headline" || key == "about") {
    out.Task.Kind = std::string(key);
    out.Task.Text = key == "headline" ? r.Headline : r.About;
    out.Key = std::string(key);
    return out;
  }
  // The first skill that is not blank and not applied is taken. With "Go", " " and "SQL" suggested
  // and "skill:Go" applied, the step gets the text "SQL" and the key "skill:SQL". An empty list
  // ends in the error below.
  if (key == "skills") {
    for (const std::string& skill : r.SkillsToAdd) {
      if (base::TrimSpace(skill).empty()) continue;
      std::string k = "skill:" + skill;
      if (contains(applied, k)) continue;
      out.Task.Kind = "skill";
      out.Task.Text = skill;
      out.Key = std::move(k);
      return out;
    }
    return base::Fail(i18n::Errorf("every suggested skill is added already",
                                   "todas as competências sugeridas já foram adicionadas"));
  }
  if (experienceKey(key)) {
    const tasks::ExperienceEdit* edit = nullptr;
    for (const tasks::ExperienceEdit& e : r.ExperienceEdits) {
      // Edits without an ID are skipped, otherwise a bare "exp:" would match them.
      if (e.ExperienceID.empty() || "exp:" + e.ExperienceID != key) continue;
      // A second edit with the same ID makes the choice unclear, so the step is refused rather
      // than filled from the first one.
      if (edit != nullptr) return base::Fail(experienceChanged());
      edit = &e;
    }
    if (edit == nullptr) return base::Fail(experienceChanged());
    // The edit supplies only the text. The position's ID, company and title come from the resolved
    // role in the profile as last read.
    std::optional<profile::Experience> role = tasks::ResolveExperience(positions, *edit);
    if (!role) return base::Fail(experienceChanged());
    out.Task.Kind = "experience";
    out.Task.Text = edit->Description;
    out.Task.PositionID = role->ID;
    out.Task.Company = role->Company;
    out.Task.Title = role->Title;
    out.Key = std::string(key);
    return out;
  }
  return base::Fail(i18n::Errorf("%q can't be filled in on LinkedIn by the app",
                                 "o app não consegue preencher %q no LinkedIn", key));
}

// A failed read of the marks counts as "not all", so "skills" is not marked on a guess. For an
// empty list the answer is true.
bool allSkillsApplied(store::Store& s, std::string_view set, const std::vector<std::string>& skills) {
  base::Result<std::vector<std::string>> applied = appliedKeys(s, set);
  if (!applied) return false;
  return std::ranges::all_of(skills, [&](const std::string& skill) { return contains(*applied, "skill:" + skill); });
}

// An absent key and a failed read both give an empty list.
std::vector<base::Time> appSaves(store::Store& s) {
  std::vector<base::Time> saves;
  if (!s.GetJSON(kAppSavesKey, saves)) return {};
  return saves;
}

// Entries older than seven days are dropped at each write, so the list stays short. A failed write
// is only logged, since the save on LinkedIn has already happened by then.
void recordAppSave(store::Store& s, const base::Time& now) {
  std::vector<base::Time> saves = appSaves(s);
  const base::Time since = now.AddDate(0, 0, -7);
  std::erase_if(saves, [&](const base::Time& t) { return t.Before(since); });
  saves.push_back(now);
  if (base::Status st = s.SetJSON(kAppSavesKey, saves); !st) {
    base::Logf("save LinkedIn app save: %s", st.error().Message());
  }
}

// The pause is tested first, then the daily limit, then the gap between two saves. Nothing is
// recorded here, so the function can be asked more than once for the same save.
base::Status appSaveAdmit(store::Store& s, const base::Time& now) {
  TRY_ASSIGN(std::optional<AssistBlock> block, assistBlock(s, now));
  if (pausesAutomation(block, now)) {
    return base::Fail(i18n::Errorf(
        "saving for you is paused for 24 hours after LinkedIn's warning; until then, click Save on LinkedIn "
        "yourself (Fill in)",
        "salvar por você fica pausado por 24 horas depois do aviso do LinkedIn; até lá, clique você mesmo em "
        "Salvar no LinkedIn (Preencher)"));
  }
  // The limit counts by calendar day: it starts again at midnight and not 24 hours after the first
  // save.
  const base::Time midnight = now.StartOfDay();
  int64_t today = 0;
  std::optional<base::Time> latest;
  for (const base::Time& t : appSaves(s)) {
    if (!t.Before(midnight)) ++today;
    // The latest time is searched for, because a clock that moved back can leave the list out of
    // order.
    if (!latest || t.After(*latest)) latest = t;
  }
  if (today >= kAppSavesPerDay) {
    return base::Fail(i18n::Errorf(
        "Kestrova saved %d edits for you today, the daily limit; click Save on LinkedIn yourself, or wait until "
        "tomorrow",
        "a Kestrova já salvou %d edições por você hoje, o limite diário; clique você mesmo em Salvar no LinkedIn "
        "ou espere até amanhã",
        today));
  }
  if (latest) {
    // A save stamped ahead of now (the clock moved back) never makes the
    // wait longer than the gap itself.
    const base::Duration wait = std::min(kAppSaveGap, latest->Add(kAppSaveGap).Sub(now));
    // A save 10 seconds ago leaves the gap less 10 seconds. One stamped 5 minutes ahead would give
    // the gap plus 5 minutes and is cut to the gap. At 0 or below the next save may go ahead.
    if (wait > base::Duration(0)) {
      return base::Fail(i18n::Errorf("wait %d more seconds before Kestrova saves the next edit for you",
                                     "aguarde mais %d segundos antes de a Kestrova salvar a próxima edição por você",
                                     waitSeconds(wait)));
    }
  }
  return base::Ok();
}

// An outcome other than "submitted" gives an empty stepEnd and leaves no mark and no recorded
// save.
stepEnd suggestionEnd(store::Store& s, std::string_view set, std::string_view key,
                      const std::vector<std::string>& skills, const linkedin::Outcome& o, const base::Time& now) {
  if (o.Kind != "submitted") return {};
  // Only saves clicked by the app count towards the limits. They are recorded before the mark, so
  // a mark that fails still leaves the save counted.
  if (o.Via == "app") recordAppSave(s, now);
  if (base::Status st = store::SetSuggestionApplied(s, set, key, "assist", now); !st) {
    return {"error", i18n::Sprintf("Saved on LinkedIn, but couldn't record it here: %s",
                                   "Salvo no LinkedIn, mas não foi possível registrar aqui: %s", st.error().Message())};
  }
  // The marks are read after this skill was added to them. With "Go" and "SQL" suggested, marking
  // the second one also marks "skills" as a whole.
  if (key.starts_with("skill:") && allSkillsApplied(s, set, skills)) {
    (void)store::SetSuggestionApplied(s, set, "skills", "assist", now);  // the skills stay marked one by one
  }
  return {"applied", ""};
}

// ---------------------------------------------------------------- bindings

base::Result<LinkedInAssist> App::fillSuggestion(const std::string& key, bool save) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    // Consent is asked for before anything else, and only for a save: filling in without saving
    // needs none.
    if (save && !saveAllowed(st)) {
      return base::Fail(i18n::Errorf("saving on LinkedIn for you isn't turned on: agree to it first",
                                     "salvar no LinkedIn por você não está ativado: aceite primeiro"));
    }
    const base::Time now = base::Now();
    TRY(readsPaused(now));
    // This first test gives the user the limit's message at once, before a step is built. Filling
    // in alone is held back by readsPaused but not by the save limits.
    if (save) TRY(appSaveAdmit(st, now));
    TRY_ASSIGN(std::optional<store::LinkedInSuggestions> stored, store::GetLinkedInSuggestions(st));
    if (!stored) {
      return base::Fail(i18n::Errorf("no LinkedIn suggestions yet: generate them first",
                                     "ainda não há sugestões para o LinkedIn: gere as sugestões primeiro"));
    }
    // The set comes from the time the suggestions were created. The work below keeps this value,
    // so its mark goes to the suggestions the step was built from, even if new ones are generated
    // meanwhile.
    const std::string set = suggestionSet(stored->CreatedAt);
    TRY_ASSIGN(std::vector<std::string> applied, appliedKeys(st, set));
    TRY_ASSIGN(std::optional<LinkedInBaseline> baseline, linkedInBaseline(st));
    // Only an experience edit needs the profile that was read, to find its position. Headline,
    // about and skills go on without it.
    if (!baseline && experienceKey(key)) {
      return base::Fail(i18n::Errorf(
          "your LinkedIn profile hasn't been read yet: read it in Profile → Sources, then try again",
          "seu perfil do LinkedIn ainda não foi lido: leia em Perfil → Fontes e tente de novo"));
    }
    const std::vector<profile::Experience> positions = baseline ? baseline->Profile.Experience
                                                                : std::vector<profile::Experience>{};
    const store::LinkedInSuggestions current = baseline ? onBaseline(*stored, baseline->Profile) : *stored;
    TRY_ASSIGN(suggestionStep step, suggestionTask(key, positions, applied, current));
    step.Task.Save = save;
    TRY(linkedin::CheckTask(step.Task));

    AssistStep shown;
    shown.Kind = "suggestion";
    shown.Key = step.Key;
    shown.Save = save;
    // The work runs when the step's outcome is known, so it holds the store by pointer and the
    // rest by value. The store has to outlive the step.
    store::Store* s = &st;
    std::vector<assistCheck> checks;
    // Again under the runner's lock, so two saves cannot both pass the gap.
    if (save) checks.push_back([s] { return appSaveAdmit(*s, base::Now()); });
    // The key is that of the step and not the one asked for, so a step started with "skills" marks
    // the one skill it filled in.
    assistWork work = [s, set, key = step.Key,
                       skills = stored->OptimizeLinkedInResponse.SkillsToAdd](const linkedin::Outcome& o) {
      return suggestionEnd(*s, set, key, skills, o, base::Now());
    };
    TRY(startAssist(std::move(shown), std::move(work), std::move(checks), std::move(step.Task)));
    return assistState();
  });
}

base::Result<LinkedInAssist> App::FillLinkedInSuggestion(const std::string& key) { return fillSuggestion(key, false); }

// The same path as filling in, but with Save set it also needs the user's consent and has to pass
// appSaveAdmit.
base::Result<LinkedInAssist> App::SaveLinkedInSuggestion(const std::string& key) { return fillSuggestion(key, true); }

base::Result<LinkedInAssist> App::AllowLinkedInSaving(bool allowed) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    // Withdrawing consent stores false under the same key instead of removing it.
    TRY(st.SetJSON(kSaveAllowedKey, allowed));
    return emitAssist();
  });
}

// Marks set by hand need no profile read and no step, only a known key and stored suggestions.
// They are stored with "manual", those of a finished step with "assist".
base::Result<LinkedInAssist> App::SetLinkedInSuggestionApplied(const std::string& key, bool applied) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    if (!validSuggestionKey(key)) return base::Fail(base::Errorf("unknown suggestion %q", key));
    TRY_ASSIGN(std::optional<store::LinkedInSuggestions> stored, store::GetLinkedInSuggestions(st));
    if (!stored) {
      return base::Fail(i18n::Errorf("no LinkedIn suggestions yet", "ainda não há sugestões para o LinkedIn"));
    }
    const std::string set = suggestionSet(stored->CreatedAt);
    if (applied) {
      TRY(store::SetSuggestionApplied(st, set, key, "manual", base::Now()));
    } else {
      TRY(store::ClearSuggestionApplied(st, set, key));
      // Clearing "skills" also clears each single skill. Otherwise suggestionTask would still skip
      // them as applied and answer that every skill is added already.
      if (key == "skills") {
        for (const std::string& skill : stored->OptimizeLinkedInResponse.SkillsToAdd) {
          TRY(store::ClearSuggestionApplied(st, set, "skill:" + skill));
        }
      }
    }
    return assistState();
  });
}

}  // namespace kestrova::app
