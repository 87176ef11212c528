#include "apply/answers/intents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apply/answers/label.h"
#include "apply/answers/phrase_lists.h"
#include "base/text.h"
#include "profile/answers.h"

namespace kestrova::apply {
namespace {

TEST(IntentRules, TableCounts) {
  const std::vector<intentRule>& rules = intentRules();
  EXPECT_EQ(rules.size(), 47u);
  EXPECT_EQ(Intents().size(), 45u);
  EXPECT_EQ(attestationPhrases().size(), 56u);
  EXPECT_EQ(autocompleteLabels().size(), 10u);
  EXPECT_EQ(rules.front().Intent, "recruitment_data_consent");
  EXPECT_EQ(rules.back().Intent, "location");
  // The consent rule's none list ends with every attestation phrase.
  const std::vector<std::string>& none = rules.front().none;
  ASSERT_GE(none.size(), attestationPhrases().size());
  EXPECT_TRUE(std::equal(attestationPhrases().begin(), attestationPhrases().end(),
                         none.end() - static_cast<ptrdiff_t>(attestationPhrases().size())));
  EXPECT_EQ(none.front(), "marketing");
  // The language rule's any list is the profile's language words, in order.
  EXPECT_THAT(rules[26].any,
              ::testing::ElementsAre("english", "ingles", "anglais", "englisch", "spanish", "espanol",
                                     "espanhol", "castellano", "castelhano", "portuguese", "portugues",
                                     "french", "frances", "francais", "german", "alemao", "aleman",
                                     "deutsch", "italian", "italiano", "dutch", "holandes",
                                     "neerlandes", "chinese", "mandarin", "mandarim", "chines",
                                     "chino", "japanese", "japones"));
  EXPECT_EQ(rules[26].Intent, "language_level");
  // Every phrase is written in normalized form ("=" and "+" aside), but for
  // the one part that is a field-marker word, which normalize drops from
  // labels ("travel+required" can therefore never match).
  for (const intentRule& r : rules) {
    for (const auto* list : {&r.any, &r.also, &r.none}) {
      for (const std::string& p : *list) {
        for (const std::string& part : base::Split(p.starts_with('=') ? p.substr(1) : p, "+")) {
          std::string bare = part.starts_with('=') ? part.substr(1) : part;
          if (bare == "required") continue;
          EXPECT_EQ(normalize(bare), bare) << r.Intent << ": " << p;
        }
      }
    }
  }
}

struct Case {
  std::string kind;
  std::vector<std::string> labels;
  std::string want;
};

TEST(Classify, RulesInOrder) {
  const Case cases[] = {
      {"file", {"Resume/CV"}, "resume"},
      {"text", {"Resume"}, ""},
      {"file", {"Import your resume (autofill)"}, "ignore"},
      {"file", {"Cover Letter"}, "cover_letter_file"},
      {"textarea", {"Cover letter"}, "cover_letter_text"},
      {"text", {"Cover letter"}, ""},
      {"checkbox", {"I agree to the privacy policy"}, "recruitment_data_consent"},
      {"checkbox", {"I agree to receive marketing emails and the privacy policy"}, ""},
      {"text", {"I agree to the privacy policy"}, ""},
      {"checkbox", {"I certify that the information is true and correct"}, ""},
      {"checkbox", {"Li e concordo com a política de privacidade"}, "recruitment_data_consent"},
      {"select",
       {"Are you legally authorized to work in the United States without sponsorship?"},
       "authorized_without_sponsorship"},
      {"radio", {"Will you now or in the future require visa sponsorship?"}, "sponsorship"},
      {"radio", {"Are you legally authorized to work in Brazil?"}, "work_authorization"},
      {"text", {"Current salary expectation"}, "salary"},
      {"text", {"Current salary"}, "current_salary"},
      {"text", {"Pretensão salarial (CLT)"}, "salary"},
      {"text", {"Start date"}, "notice_period"},
      {"text", {"Start date month"}, ""},
      {"text", {"Who referred you? Their name"}, "ignore"},
      {"text", {"Referrer email"}, "ignore"},
      {"text", {"Email"}, "email"},
      {"checkbox", {"Email"}, ""},
      {"select", {"English level"}, "language_level"},
      {"select", {"Nível de inglês"}, "language_level"},
      {"select", {"Years of experience with English"}, "years_experience"},
      {"select", {"Programming language proficiency: English-like DSLs"}, ""},
      {"text", {"Name"}, "full_name"},
      {"text", {"Nome"}, "full_name"},
      {"text", {"Nome completo"}, "full_name"},
      {"text", {"Sobrenome"}, "last_name"},
      {"text", {"Preferred first name"}, "first_name"},
      {"text", {"Emergency contact name"}, ""},
      {"text", {"Website"}, "portfolio"},
      {"text", {"Company website"}, ""},
      {"select", {"Sexual orientation"}, "personal_data"},
      {"text", {"Address line 1"}, "personal_data"},
      {"text", {"What is your current location?"}, "location"},
      {"text", {"Preferred location"}, ""},
      {"text", {"City of birth"}, ""},
      {"text", {"Date of birth"}, "date_of_birth"},
      {"text", {"CPF"}, "cpf"},
      {"checkbox", {"CPF"}, ""},
      {"radio", {"Are you 18 years of age or older?"}, "over_18"},
      {"text", {"LinkedIn Profile"}, "linkedin"},
      {"text", {"GitHub"}, "github"},
      {"radio", {"Do you have relatives who work at Acme?"}, "related_to_employee"},
      {"radio", {"Do you have any relatives working at Acme?"}, ""},  // "working" is not "work"
      {"radio", {"Have you previously worked for Acme?"}, "previously_worked_here"},
      {"select", {"How did you hear about us?"}, "referral_source"},
      {"radio", {"Are you willing to relocate?"}, "relocation"},
      {"radio", {"Are you willing to travel up to 25% of the time?"}, "travel"},
      {"radio", {"Are you comfortable working in a hybrid model?"}, "hybrid_ok"},
      {"radio", {"Are you able to work on-site 3 days a week?"}, "onsite_ok"},
      {"radio", {"Are you open to working remotely?"}, "remote_ok"},
      {"radio", {"Are you open to remote work from which country?"}, "country"},
      {"select", {"Highest level of education"}, "education_level"},
      {"radio", {"Do you have a valid driver's license?"}, "drivers_license"},
      {"select", {"Relevant experience"}, "years_experience"},
      {"text", {"Relevant experience"}, ""},
      {"select", {"Veteran status"}, "eeo_veteran"},
      {"select", {"Disability status"}, "eeo_disability"},
      {"text", {"Pronouns"}, "pronouns"},
      {"select", {"Gender"}, "eeo_gender"},
      {"select", {"Gender pronouns"}, "pronouns"},
      {"select", {"Race/Ethnicity"}, "eeo_race"},
      {"text", {"Phone"}, "phone"},
      {"text", {"Current company"}, "current_company"},
      {"text", {"Job title"}, "current_title"},
      {"text", {"Country"}, "country"},
      {"text", {"City"}, "city"},
      {"text", {"Which country do you live in?"}, "country"},
      // Several label texts: the first that meets a rule decides.
      {"text", {"", "Phone"}, "phone"},
      {"text", {"***", "Phone"}, "phone"},
      {"text", {"Name", "Phone"}, "full_name"},
      {"text", {"Anything else?", "Phone"}, "phone"},
      {"text", {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classify(c.kind, c.labels), c.want)
        << c.kind << ": " << (c.labels.empty() ? "" : c.labels.front());
  }
  EXPECT_EQ(classify("text", {std::string_view("Email address")}), "email");
  // A board's own kind is a kind other than "file".
  EXPECT_EQ(classify("wd-select", {std::string_view("Country")}), "country");
}

TEST(Classify, KeyOf) {
  EXPECT_EQ(keyOf("ignore", "Referrer"), "");
  EXPECT_EQ(keyOf("", "  "), "");
  EXPECT_EQ(keyOf("", "Why us?"), profile::QuestionKey("Why us?"));
  EXPECT_EQ(keyOf("personal_data", "Address line 1"), profile::QuestionKey("Address line 1"));
  EXPECT_EQ(keyOf("sponsorship", "Visa?"), "needs_sponsorship");
  EXPECT_EQ(keyOf("salary", "x"), "desired_salary");
  EXPECT_EQ(keyOf("years_experience", "x"), "years_of_experience");
  EXPECT_EQ(keyOf("location", "x"), "current_location");
  EXPECT_EQ(keyOf("first_name", "x"), "");
  EXPECT_EQ(keyOf("no_such_intent", "x"), "");
}

TEST(Classify, IsAttestation) {
  const std::string label = "I certify that the information is true and correct";
  EXPECT_TRUE(IsAttestation("checkbox", label));
  EXPECT_TRUE(IsAttestation("select", "Declaro que as informações são verdadeiras"));
  EXPECT_TRUE(IsAttestation("radio", "I confirm everything above is accurate"));
  EXPECT_FALSE(IsAttestation("text", label));
  EXPECT_FALSE(IsAttestation("checkbox", "I agree to the privacy policy"));
}

TEST(Classify, AutocompleteLabels) {
  EXPECT_EQ(autocompleteLabel("given-name"), "first name");
  EXPECT_EQ(autocompleteLabel("url"), "website");
  EXPECT_EQ(autocompleteLabel("off"), "");
  // Each label text classifies as the field it stands for.
  EXPECT_EQ(classify("text", {autocompleteLabel("organization-title")}), "current_title");
  EXPECT_EQ(classify("text", {autocompleteLabel("address-level2")}), "city");
}

// The matcher over many lists gives what hasPhrase gives, phrase by phrase.
TEST(PhraseLists, AgreesWithHasPhrase) {
  std::vector<std::vector<std::string>> lists;
  for (const intentRule& r : intentRules()) {
    lists.push_back(r.any);
    if (!r.also.empty()) lists.push_back(r.also);
    if (!r.none.empty()) lists.push_back(r.none);
  }
  lists.push_back({"a+", "=x+y", "b++c", "", " lead", "double  blank", "=", "+"});
  phraseLists matcher;
  for (const auto& l : lists) matcher.add(l);

  // Texts: every phrase and every part, alone and inside a sentence, and some labels.
  std::set<std::string> texts = {"", "a", "x+y", "b c", "b", "c", "lead", "double blank", "x", "y"};
  for (const auto& l : lists) {
    for (const std::string& p : l) {
      for (std::string part : base::Split(p, "+")) {
        if (part.starts_with('=')) part = part.substr(1);
        texts.insert(part);
        texts.insert("please tell us " + part + " today");
        texts.insert(part + " x");
      }
    }
  }
  for (const std::string& t : texts) {
    const std::string n = normalize(t);
    const std::vector<bool> got = matcher.match(n);
    ASSERT_EQ(got.size(), lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
      const bool want = std::ranges::any_of(lists[i], [&](const std::string& p) { return hasPhrase(n, p); });
      ASSERT_EQ(got[i], want) << "text " << n << " list " << i;
    }
  }
}

}  // namespace
}  // namespace kestrova::apply
