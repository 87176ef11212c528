// LinkedIn profile items as the page calls them: one item prepared from the
// user's profile and started as an assist step, and the items done so far.
#include "app/linkedin/linkedin_items.h"

#include <algorithm>

#include "app/app.h"
#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "linkedin/assist.h"
#include "linkedin/rank.h"
#include "platform/shell/bindings.h"
#include "store/suggestions.h"

namespace kestrova::app {

namespace {

// Turns one kind of profile item into an assist step and lists the items already recorded.
// FillLinkedInProfileItem tests the pause, reads the merged profile and the done keys, and lets
// prepareItem build the task, which must pass CheckTask before startAssist runs. The step's end
// comes back through itemEnd, which records the item's key under kProfileItemsSet. Both bindings
// share that set: the language item reads it to choose the next one, and ProfileItemsDone returns
// it.
constexpr std::string_view kRecruitersOnly = "\"Recruiters only\"";

// One item ready to start: the step's task and the key recorded once
// LinkedIn confirms it.
struct preparedItem {
  linkedin::Task task;
  // Held without the "item:" prefix, which is added only to the step's own Key; this bare form is
  // what the done list contains.
  std::string key;
};

std::vector<std::string> nonBlank(const std::vector<std::string>& roles) {
  std::vector<std::string> out;
  for (const auto& r : roles) {
    if (!base::TrimSpace(r).empty()) out.push_back(r);
  }
  return out;
}

// The level is quoted back to the user and not mapped to LinkedIn's scale.
std::string languageHint(const profile::Language& l) {
  if (l.Level.empty()) {
    return std::string(i18n::T("Choose the proficiency yourself.", "Escolha você mesmo o nível de proficiência."));
  }
  return i18n::Sprintf("Choose the proficiency that matches \"%s\" yourself.",
                       "Escolha você mesmo o nível que corresponde a \"%s\".", l.Level);
}

// Each known kind returns from its own branch, so reaching the end means the kind is unknown; the
// match is exact, letter case included. Only the language branch looks at done, so the other items
// can be filled again after they were recorded. It writes nothing, so a refusal leaves the store
// as it was.
base::Result<preparedItem> prepareItem(std::string_view kind, const ProfileItemInput& in, const profile::Profile& p,
                                       const std::vector<std::string>& done) {
  preparedItem out;
  out.task.Kind = std::string(kind);
  if (kind == "location") {
    // Only the first half of the split is filled in: " , Lisbon , Portugal" gives "Lisbon".
    out.task.Text = linkedin::SplitLocation(p.Basics.Location).first;
    if (out.task.Text.empty()) {
      return base::Fail(
          i18n::E("add your location to your profile first", "adicione primeiro sua localização ao perfil"));
    }
    out.task.Hint = std::string(i18n::T("Pick it from LinkedIn's suggestions, and check the country.",
                                        "Escolha entre as sugestões do LinkedIn e confira o país."));
    out.key = "location";
    return out;
  }
  if (kind == "language") {
    for (const auto& l : p.Languages) {
      std::string name = base::TrimSpace(l.Name);
      // A blank name is passed over and does not block the languages after it. The trimmed name
      // makes the key, so " English " is looked up and recorded as "language:English".
      if (name.empty()) continue;
      // Exact on purpose: the key is what was recorded for this very name.
      std::string key = "language:" + name;
      if (std::find(done.begin(), done.end(), key) != done.end()) continue;
      out.task.Text = name;
      out.task.Hint = languageHint(l);
      out.key = std::move(key);
      return out;
    }
    return base::Fail(i18n::E("every language in your profile is added already (or there are none)",
                              "todos os idiomas do seu perfil já foram adicionados (ou não há nenhum)"));
  }
  if (kind == "project") {
    // An empty name is left to the step check, which refuses it.
    out.task.Text = base::CollapseSpace(in.Name);
    // Only the ends are trimmed, so line breaks inside the description stay, whereas the name is
    // collapsed to single spaces.
    out.task.Extra["description"] = base::TrimSpace(in.Description);
    // Built from the collapsed name, so " Web  shop " and "Web shop" share the key "project:Web
    // shop".
    out.key = "project:" + out.task.Text;
    return out;
  }
  if (kind == "open_to_work") {
    // Blank entries go first; otherwise a blank at the front would become the text to fill in.
    std::vector<std::string> roles = nonBlank(p.Preferences.TargetRoles);
    if (roles.empty()) {
      return base::Fail(i18n::E("add the roles you're after to your profile (Preferences) first",
                                "adicione primeiro os cargos que você procura ao seu perfil (Preferências)"));
    }
    out.task.Text = roles.front();
    out.task.Hint = openToWorkHint(roles, p.Preferences.Locations, p.Preferences.WorkMode);
    out.key = "open_to_work";
    return out;
  }
  if (kind == "internal_mobility") {
    out.key = "internal_mobility";
    return out;
  }
  return base::Fail(base::Errorf("unknown profile item %q", kind));
}

// How an item's step ends: a save LinkedIn confirmed is recorded as done;
// any other end is left to the runner's own classification.
stepEnd itemEnd(store::Store& s, const std::string& key, const linkedin::Outcome& o) {
  if (o.Kind != "submitted") return {};
  base::Status st = store::SetSuggestionApplied(s, kProfileItemsSet, key, "assist", base::Now());
  if (!st) {
    return {"error", std::string(i18n::T("Saved on LinkedIn, but couldn't record it here: ",
                                         "Salvo no LinkedIn, mas não foi possível registrar aqui: ")) +
                         st.error().Message()};
  }
  return {"applied", ""};
}

}  // namespace

std::string openToWorkHint(const std::vector<std::string>& roles, const std::vector<std::string>& locations,
                           std::string_view work_mode) {
  const bool mode_counts = !work_mode.empty() && work_mode != "any";
  // begin() + 1 is formed only when there are at least two roles; with one or none both iterators
  // are end() and the list is empty. The first role is left out because the step itself fills it
  // in.
  const std::vector<std::string> others(roles.size() > 1 ? roles.begin() + 1 : roles.end(), roles.end());
  // Portuguese collects its parts first, as its last separator is " e " with no comma before it.
  // The English text below puts a comma after each part as it goes.
  if (i18n::IsPT()) {
    std::vector<std::string> parts;
    if (!others.empty()) parts.push_back("os outros cargos (" + base::Join(others, ", ") + ")");
    if (!locations.empty()) parts.push_back("suas localizações (" + base::Join(locations, ", ") + ")");
    if (mode_counts) parts.emplace_back(work_mode);
    if (parts.empty()) return "Depois escolha " + std::string(kRecruitersOnly) + ".";
    return "Depois escolha " + base::Join(parts, ", ") + " e " + std::string(kRecruitersOnly) + ".";
  }
  std::string out = "Then pick";
  bool any = false;
  if (!others.empty()) {
    out += " the other titles (" + base::Join(others, ", ") + "),";
    any = true;
  }
  if (!locations.empty()) {
    out += " your locations (" + base::Join(locations, ", ") + "),";
    any = true;
  }
  if (mode_counts) {
    out += " " + std::string(work_mode) + ",";
    any = true;
  }
  // The last part already ends in a comma, so only the conjunction is missing: "Then pick Hybrid,
  // and ...". With no parts a single space is enough.
  out += any ? " and " : " ";
  out += kRecruitersOnly;
  out += ".";
  return out;
}

base::Result<LinkedInAssist> App::FillLinkedInProfileItem(std::string kind, ProfileItemInput input) {
  return entered<LinkedInAssist>([&](store::Store& st) -> base::Result<LinkedInAssist> {
    // The pause is tested before anything of the profile is read.
    TRY(readsPaused(base::Now()));
    onboarding::Service* o = onboardingService();
    if (o == nullptr) return base::Fail(errStillStarting());
    TRY_ASSIGN(onboarding::Service::Merged m, o->merged());
    TRY_ASSIGN(std::vector<std::string> done, appliedKeys(st, kProfileItemsSet));
    TRY_ASSIGN(preparedItem item, prepareItem(kind, input, m.working, done));
    // Refuses blank or overlong text before a step exists, so a refused item leaves none behind.
    TRY(linkedin::CheckTask(item.task));
    AssistStep step;
    step.Kind = "suggestion";
    step.Key = "item:" + item.key;
    store::Store* s = &st;
    // The callback takes its own copy of the key, because it runs when the step ends, after this
    // function's locals are gone.
    TRY(startAssist(
        std::move(step), [s, key = item.key](const linkedin::Outcome& out) { return itemEnd(*s, key, out); }, {},
        std::move(item.task)));
    return assistState();
  });
}

base::Result<std::vector<std::string>> App::ProfileItemsDone() {
  return entered<std::vector<std::string>>(
      [](store::Store& st) { return appliedKeys(st, kProfileItemsSet); });
}

void App::bindLinkedInItems(shell::Bindings& b) {
  b.Bind("FillLinkedInProfileItem", std::function([this](std::string kind, ProfileItemInput input) {
           return FillLinkedInProfileItem(std::move(kind), std::move(input));
         }));
  b.Bind("ProfileItemsDone", std::function([this]() { return ProfileItemsDone(); }));
}

}  // namespace kestrova::app
