#include "apply/answers/common_questions.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "apply/answers/label.h"
#include "apply/answers/money.h"
#include "apply/answers/resolver.h"
#include "apply/answers/scopes.h"
#include "ats/text/countries.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "profile/answers.h"
#include "profile/levels.h"

namespace kestrova::apply {
namespace {

const std::vector<std::string> kYesNo = {"Yes", "No"};
const std::vector<std::string> kTravel = {"No", "Up to 25%", "Up to 50%", "Yes"};
const std::vector<std::string> kLevels = {"Basic", "Intermediate", "Advanced", "Fluent", "Native"};
const std::vector<std::string> kEducation = {"High school",     "Associate degree", "Bachelor's degree",
                                             "Postgraduate specialization", "Master's degree",
                                             "Doctorate (PhD)"};
const std::vector<std::string> kReferral = {"Company website", "LinkedIn", "Job board", "Referral", "Other"};

constexpr std::array<std::string_view, 3> kRemoteWords = {"remote", "remoto", "remota"};

void addOnce(std::vector<std::string>& list, std::string item) {
  if (!item.empty() && std::ranges::find(list, item) == list.end()) list.push_back(std::move(item));
}

// The scopes of the non-blank saved answers under any of the keys, in the
// order of the saved answers.
std::vector<std::string> savedScopes(const profile::Profile& p, std::initializer_list<std::string_view> keys) {
  std::vector<std::string> out;
  for (const profile::Answer& a : p.Answers) {
    auto [key, scope] = profile::SplitScopedKey(a.Key);
    if (scope.empty() || profile::blank(a.Answer)) continue;
    if (std::ranges::find(keys, std::string_view(key)) == keys.end()) continue;
    addOnce(out, scope);
  }
  return out;
}

class builder {
 public:
  explicit builder(const profile::Profile& p) : p_(p), res_(newResolver(Applicant{.Profile = p})) {}

  // A question answered by the saved answer under its key, else by what
  // the program would suggest.
  void plain(std::string key, std::string question, std::string input, const std::vector<std::string>& options) {
    std::string suggested = suggest(key, p_);
    if (suggested.empty()) suggested = res_.defaultOf(key);
    std::string value = res_.explicitOf(key);
    if (value.empty()) value = suggested;
    out_.Questions.push_back({.Key = std::move(key),
                              .Question = std::move(question),
                              .Input = std::move(input),
                              .Options = options,
                              .Value = std::move(value),
                              .Suggested = std::move(suggested)});
  }

  void add(CommonQuestion q) { out_.Questions.push_back(std::move(q)); }
  CommonQuestion& last() { return out_.Questions.back(); }
  const resolver& res() const { return res_; }

  CommonQuestions done() && {
    out_.Left = std::ranges::count_if(out_.Questions, [](const CommonQuestion& q) { return q.Value.empty(); });
    return std::move(out_);
  }

 private:
  const profile::Profile& p_;
  resolver res_;
  CommonQuestions out_;
};

}  // namespace

CommonQuestions Common(const profile::Profile& p) {
  builder b(p);
  b.add({.Key = "current_location",
         .Question = std::string(i18n::T("City you live in (city, state, country)",
                                         "Cidade onde você mora (cidade, estado, país)")),
         .Input = "text",
         .Bind = "location",
         .Value = base::TrimSpace(p.Basics.Location)});
  b.plain("home_country", "Country you live in", "text", {});

  const std::string home = HomeCountry(p);
  std::vector<std::string> countries;
  addOnce(countries, home);
  for (std::string& c : TargetCountries(p)) addOnce(countries, std::move(c));
  for (std::string& c : savedScopes(p, {"work_authorization", "needs_sponsorship"})) addOnce(countries, std::move(c));
  for (const std::string& c : countries) {
    std::string title = countryTitle(c);
    if (title.empty()) title = base::ToUpper(c);
    const auto country = [&](std::string_view key, std::string question) {
      std::string suggested = c == home ? b.res().defaultOf(key) : "";
      std::string k = profile::ScopedKey(key, c);
      std::string value = b.res().explicitOf(k);
      if (value.empty()) value = suggested;
      b.add({.Key = std::move(k),
             .Question = std::move(question),
             .Input = "yesno",
             .Options = kYesNo,
             .Value = std::move(value),
             .Suggested = std::move(suggested)});
    };
    country("work_authorization", "Authorized to work in " + title + "?");
    country("needs_sponsorship", "Need visa sponsorship in " + title + "?");
  }

  b.plain("over_18", "18 or older?", "yesno", kYesNo);

  const std::string own = base::ToUpper(base::TrimSpace(p.Preferences.SalaryCurrency));
  b.add({.Key = "desired_salary",
         .Question = "Salary expectation",
         .Input = "amount",
         .Bind = "salary",
         .Currency = own,
         .Value = p.Preferences.SalaryMin > 0 ? std::to_string(p.Preferences.SalaryMin) : ""});
  std::vector<std::string> currencies;
  for (const std::string& c : countries) {
    std::string cur(currencyOfCountry(c));
    if (cur != own) addOnce(currencies, std::move(cur));
  }
  for (const std::string& scope : savedScopes(p, {"desired_salary"})) {
    std::string cur = base::ToUpper(scope);
    if (cur != own) addOnce(currencies, std::move(cur));
  }
  for (const std::string& cur : currencies) {
    std::string key = profile::ScopedKey("desired_salary", cur);
    std::string value = amountText(b.res().explicitOf(key));
    b.add({.Key = std::move(key),
           .Question = "Salary expectation",
           .Input = "amount",
           .Currency = cur,
           .Value = std::move(value)});
  }

  b.plain("current_salary", "Current salary", "text", {});
  b.add({.Key = "notice_period",
         .Question = "Notice period / earliest start",
         .Input = "text",
         .Bind = "noticePeriod",
         .Value = base::TrimSpace(p.Preferences.NoticePeriod)});
  b.plain("willing_to_relocate", "Willing to relocate?", "yesno", kYesNo);
  if (b.last().Value.empty() && impliesRelocation(p)) b.last().Offer = "Yes";
  b.plain("willing_to_travel", "Willing to travel?", "choice", kTravel);
  b.plain("ok_remote", "Remote work OK?", "yesno", kYesNo);
  b.plain("ok_hybrid", "Hybrid work OK?", "yesno", kYesNo);
  b.plain("ok_onsite", "On-site work OK?", "yesno", kYesNo);

  std::vector<std::string> languages = {"english"};
  for (const profile::Language& l : p.Languages) addOnce(languages, profile::LanguageOf(l.Name));
  for (const std::string& name : languages) {
    CommonQuestion q{.Key = profile::ScopedKey("language_level", name),
                     .Question = upperFirst(name) + " level",
                     .Input = "choice",
                     .Options = kLevels,
                     .Bind = "language"};
    if (const profile::Language* have = profile::FindLanguage(p, name)) {
      q.Language = have->Name;
      q.Value = profile::LanguageLevelName(profile::LanguageRank(have->Level));
      if (q.Value.empty()) q.Value = base::TrimSpace(have->Level);
    } else {
      q.Language = profile::LanguageName(name);
    }
    b.add(std::move(q));
  }

  b.plain("education_level", "Highest education", "choice", kEducation);
  b.plain("drivers_license", "Driver's license?", "yesno", kYesNo);
  b.plain("referral_source", "How did you hear about the job?", "choice", kReferral);
  b.plain("related_to_employee", "Related to someone at the company?", "yesno", kYesNo);
  b.plain("recruitment_data_consent", "Tick recruitment data-consent boxes?", "yesno", kYesNo);
  return std::move(b).done();
}

bool impliesRelocation(const profile::Profile& p) {
  const std::string home = HomeCountry(p);
  if (home.empty()) return false;
  const std::string& mode = p.Preferences.WorkMode;
  if (mode != "hybrid" && mode != "onsite") return false;
  const bool lives_home = ats::countryOf(p.Basics.Location) == home;
  const std::vector<std::string> where = {p.Basics.Location};
  for (const std::string& loc : p.Preferences.Locations) {
    const std::string c = ats::countryOf(loc);
    if (c.empty() || hasAnyPhrase(normalize(loc), kRemoteWords)) continue;
    if (c != home) return true;
    if (!lives_home) continue;
    auto [names, within] = ats::PlacesWithin(loc, where);
    if (names && !within) return true;
  }
  return false;
}

}  // namespace kestrova::apply
