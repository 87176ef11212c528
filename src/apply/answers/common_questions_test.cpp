#include "apply/answers/common_questions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/json.h"
#include "i18n/i18n.h"

namespace kestrova::apply {
namespace {

std::vector<std::string> keysOf(const CommonQuestions& qs) {
  std::vector<std::string> out;
  for (const CommonQuestion& q : qs.Questions) out.push_back(q.Key);
  return out;
}

const CommonQuestion* find(const CommonQuestions& qs, std::string_view key) {
  for (const CommonQuestion& q : qs.Questions) {
    if (q.Key == key) return &q;
  }
  return nullptr;
}

profile::Profile brazilian() {
  profile::Profile p;
  p.Basics.Location = "São Paulo, Brazil";
  p.Preferences.Locations = {"Lisbon, Portugal", "New York, United States"};
  p.Preferences.WorkAuthorization = "Yes";
  p.Preferences.SalaryMin = 9000;
  p.Preferences.SalaryCurrency = "brl";
  return p;
}

TEST(Common, EmptyProfileAsksTheBaseQuestions) {
  const CommonQuestions qs = Common(profile::Profile{});
  EXPECT_EQ(keysOf(qs),
            (std::vector<std::string>{"current_location", "home_country", "over_18", "desired_salary",
                                      "current_salary", "notice_period", "willing_to_relocate",
                                      "willing_to_travel", "ok_remote", "ok_hybrid", "ok_onsite",
                                      "language_level:english", "education_level", "drivers_license",
                                      "referral_source", "related_to_employee", "recruitment_data_consent"}));
  EXPECT_EQ(qs.Left, 14);
  for (const CommonQuestion& q : qs.Questions) {
    const bool stock = q.Key == "current_salary" || q.Key == "referral_source" || q.Key == "related_to_employee";
    EXPECT_EQ(q.Value.empty(), !stock) << q.Key << " = " << q.Value;
    EXPECT_EQ(q.Value, q.Suggested) << q.Key;
    EXPECT_TRUE(q.Offer.empty()) << q.Key;
  }
  const CommonQuestion* english = find(qs, "language_level:english");
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(english->Question, "English level");
  EXPECT_EQ(english->Language, "English");
  EXPECT_EQ(english->Bind, "language");
  EXPECT_EQ(english->Options.size(), 5u);

  // Text and amount questions still write a list of options.
  std::string json = base::json::Marshal(qs.Questions[0]).value();
  EXPECT_NE(json.find(R"("options":[])"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("offerId":"")"), std::string::npos) << json;
  json = base::json::Marshal(*find(qs, "desired_salary")).value();
  EXPECT_NE(json.find(R"("options":[])"), std::string::npos) << json;
}

TEST(Common, CountriesAndCurrencies) {
  profile::Profile p = brazilian();
  CommonQuestions qs = Common(p);
  std::vector<std::string> country_keys;
  for (const CommonQuestion& q : qs.Questions) {
    if (q.Key.starts_with("work_authorization") || q.Key.starts_with("needs_sponsorship")) {
      country_keys.push_back(q.Key);
      EXPECT_EQ(q.Input, "yesno");
      EXPECT_EQ(q.Suggested.empty(), !q.Key.ends_with(":br")) << q.Key;
    }
  }
  EXPECT_EQ(country_keys, (std::vector<std::string>{"work_authorization:br", "needs_sponsorship:br",
                                                    "work_authorization:pt", "needs_sponsorship:pt",
                                                    "work_authorization:us", "needs_sponsorship:us"}));
  EXPECT_EQ(find(qs, "work_authorization:pt")->Question, "Authorized to work in Portugal?");
  EXPECT_EQ(find(qs, "needs_sponsorship:us")->Question, "Need visa sponsorship in United States?");
  EXPECT_EQ(find(qs, "work_authorization:br")->Value, "Yes");

  const CommonQuestion* own = find(qs, "desired_salary");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Currency, "BRL");
  EXPECT_EQ(own->Value, "9000");
  EXPECT_EQ(own->Bind, "salary");
  ASSERT_NE(find(qs, "desired_salary:eur"), nullptr);
  ASSERT_NE(find(qs, "desired_salary:usd"), nullptr);
  EXPECT_EQ(find(qs, "desired_salary:usd")->Currency, "USD");
  EXPECT_TRUE(find(qs, "desired_salary:usd")->Bind.empty());
  EXPECT_EQ(find(qs, "desired_salary:brl"), nullptr);

  // Saved answers about another country and in another currency add their
  // questions after the target countries, with the saved values.
  p.Answers.push_back({.Key = "work_authorization:ca", .Answer = "No"});
  p.Answers.push_back({.Key = "desired_salary:gbp", .Answer = "£ 50.000"});
  p.Answers.push_back({.Key = "needs_sponsorship:pt", .Answer = "  Yes "});
  qs = Common(p);
  const std::vector<std::string> keys = keysOf(qs);
  auto at = [&](std::string_view k) { return std::ranges::find(keys, k) - keys.begin(); };
  EXPECT_EQ(at("work_authorization:ca"), at("needs_sponsorship:us") + 1);
  EXPECT_EQ(find(qs, "work_authorization:ca")->Value, "No");
  EXPECT_EQ(find(qs, "needs_sponsorship:pt")->Value, "Yes");
  ASSERT_NE(find(qs, "desired_salary:cad"), nullptr);
  EXPECT_EQ(at("desired_salary:cad"), at("desired_salary:usd") + 1);
  ASSERT_NE(find(qs, "desired_salary:gbp"), nullptr);
  EXPECT_EQ(find(qs, "desired_salary:gbp")->Value, "50000");

  // A profile in euros gets no second euro question for Portugal.
  p.Preferences.SalaryCurrency = "eur";
  qs = Common(p);
  EXPECT_EQ(find(qs, "desired_salary:eur"), nullptr);
  EXPECT_EQ(find(qs, "desired_salary")->Currency, "EUR");
  ASSERT_NE(find(qs, "desired_salary:brl"), nullptr);
}

TEST(Common, LanguagesFromTheProfile) {
  profile::Profile p;
  p.Languages = {{.Name = "Inglês", .Level = "C1"}, {.Name = "Spanish", .Level = "bom"}, {.Name = "Klingon"}};
  const CommonQuestions qs = Common(p);
  int english = 0;
  for (const CommonQuestion& q : qs.Questions) english += q.Key == "language_level:english";
  EXPECT_EQ(english, 1);
  const CommonQuestion* en = find(qs, "language_level:english");
  EXPECT_EQ(en->Value, "Advanced");
  EXPECT_EQ(en->Language, "Inglês");
  const CommonQuestion* es = find(qs, "language_level:spanish");
  ASSERT_NE(es, nullptr);
  EXPECT_EQ(es->Question, "Spanish level");
  EXPECT_EQ(es->Language, "Spanish");
  EXPECT_EQ(es->Value, "bom");  // a level naming no rank stays as written
}

TEST(Common, SavedAnswersAndSuggestions) {
  profile::Profile p;
  p.Preferences.WorkMode = "remote";
  p.Preferences.NoticePeriod = " 30 days ";
  p.Answers.push_back({.Key = "willing_to_travel", .Answer = " Up to 25% "});
  const CommonQuestions qs = Common(p);
  EXPECT_EQ(find(qs, "ok_remote")->Value, "Yes");
  EXPECT_EQ(find(qs, "ok_remote")->Suggested, "Yes");
  EXPECT_EQ(find(qs, "ok_hybrid")->Value, "");
  EXPECT_EQ(find(qs, "willing_to_travel")->Value, "Up to 25%");
  EXPECT_EQ(find(qs, "notice_period")->Value, "30 days");
  EXPECT_EQ(find(qs, "notice_period")->Bind, "noticePeriod");
  EXPECT_EQ(qs.Left, 11);
}

TEST(Common, FirstQuestionFollowsTheInterfaceLanguage) {
  i18n::Set("pt-BR");
  const CommonQuestions pt = Common(profile::Profile{});
  i18n::Set("en");
  const CommonQuestions en = Common(profile::Profile{});
  EXPECT_EQ(pt.Questions[0].Question, "Cidade onde você mora (cidade, estado, país)");
  EXPECT_EQ(en.Questions[0].Question, "City you live in (city, state, country)");
  EXPECT_EQ(pt.Questions[1].Question, "Country you live in");
}

TEST(ImpliesRelocation, Cases) {
  struct Case {
    const char* name;
    std::string location;
    std::string mode;
    std::vector<std::string> preferred;
    bool want;
  };
  const std::vector<Case> cases = {
      {"onsite abroad", "São Paulo, Brazil", "onsite", {"Lisbon, Portugal"}, true},
      {"hybrid abroad", "São Paulo, Brazil", "hybrid", {"Lisbon, Portugal"}, true},
      {"remote mode", "São Paulo, Brazil", "remote", {"Lisbon, Portugal"}, false},
      {"any mode", "São Paulo, Brazil", "any", {"Lisbon, Portugal"}, false},
      {"no home country", "", "onsite", {"Lisbon, Portugal"}, false},
      {"remote location abroad", "São Paulo, Brazil", "onsite", {"Remote - Portugal"}, false},
      {"own city", "São Paulo, Brazil", "onsite", {"São Paulo, Brazil"}, false},
      {"other city at home", "São Paulo, Brazil", "onsite", {"Rio de Janeiro, Brazil"}, true},
      {"country only at home", "São Paulo, Brazil", "onsite", {"Brazil"}, false},
      {"unknown place", "São Paulo, Brazil", "onsite", {"Somewhere nice"}, false},
  };
  for (const Case& c : cases) {
    profile::Profile p;
    p.Basics.Location = c.location;
    p.Preferences.WorkMode = c.mode;
    p.Preferences.Locations = c.preferred;
    EXPECT_EQ(impliesRelocation(p), c.want) << c.name;
  }
  profile::Profile p;
  p.Basics.Location = "São Paulo, Brazil";
  p.Preferences.WorkMode = "onsite";
  p.Preferences.Locations = {"Lisbon, Portugal"};
  EXPECT_EQ(find(Common(p), "willing_to_relocate")->Offer, "Yes");
  EXPECT_EQ(find(Common(p), "willing_to_relocate")->Value, "");
  p.Answers.push_back({.Key = "willing_to_relocate", .Answer = "No"});
  EXPECT_EQ(find(Common(p), "willing_to_relocate")->Offer, "");
  p.Answers.clear();
  p.Preferences.WorkMode = "remote";
  EXPECT_EQ(find(Common(p), "willing_to_relocate")->Offer, "");
}

}  // namespace
}  // namespace kestrova::apply
