#pragma once
// The backend task that proposes improvements of the user's LinkedIn
// profile: a headline, an about text, skills, and edits of experience
// entries, each with the reasoning behind it. The store keeps the answer;
// experience_identity.h binds each experience edit to the role it names.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::tasks {

// Items known for one profile role from another source.
struct RoleComplement {
  int64_t Index = 0;   // the role's position among the profile's roles
  std::string Source;  // the layer the items come from
  std::vector<std::string> Highlights;
  std::vector<std::string> Skills;
};
KESTROVA_JSON(RoleComplement,
    M("index", &Self::Index),
    M("source", &Self::Source),
    M("highlights", &Self::Highlights),
    M("skills", &Self::Skills, OmitEmpty))

struct OptimizeLinkedInRequest {
  profile::Profile Profile;
  std::optional<profile::Profile> LinkedIn;  // the profile as read from LinkedIn, when read
  std::vector<RoleComplement> Complements;
  std::string Language;
};
KESTROVA_JSON(OptimizeLinkedInRequest,
    M("profile", &Self::Profile),
    M("linkedin", &Self::LinkedIn, OmitEmpty),
    M("complements", &Self::Complements, OmitEmpty),
    M("language", &Self::Language, OmitEmpty))

// A profile passage a suggestion rests on.
struct SuggestionSource {
  std::string Field;  // the profile field quoted
  std::string Quote;  // the quoted text
};
KESTROVA_JSON(SuggestionSource,
    M("field", &Self::Field),
    M("quote", &Self::Quote))

struct SuggestionExplanation {
  std::string Original;   // the current text
  std::string Suggested;  // the proposed text
  std::string Changes;    // what changes
  std::string Why;
  std::vector<SuggestionSource> Sources;
  std::vector<std::string> NeedsConfirmation;  // statements the user must confirm first
};
KESTROVA_JSON(SuggestionExplanation,
    M("original", &Self::Original),
    M("suggested", &Self::Suggested),
    M("changes", &Self::Changes),
    M("why", &Self::Why),
    M("sources", &Self::Sources),
    M("needsConfirmation", &Self::NeedsConfirmation))

// A proposed edit of one experience entry. ExperienceID and Target are the
// program's own: BindExperienceEdits sets them once the reply arrives.
struct ExperienceEdit {
  std::string ExperienceID;  // experience key of the role the edit is bound to
  std::optional<profile::Experience> Target;  // that role without highlights and skills
  std::optional<SuggestionExplanation> Explanation;
  int64_t Index = 0;        // the role's position among the roles of the profile sent
  std::string Company;      // the role's company as the backend saw it
  std::string Title;        // the proposed title
  std::string Description;  // the proposed description
  std::vector<std::string> Sources;  // what the edit rests on
};
KESTROVA_JSON(ExperienceEdit,
    M("experienceId", &Self::ExperienceID, OmitEmpty),
    M("target", &Self::Target, OmitEmpty),
    M("explanation", &Self::Explanation, OmitEmpty),
    M("index", &Self::Index),
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("description", &Self::Description),
    M("sources", &Self::Sources, OmitEmpty))

struct OptimizeLinkedInResponse {
  std::optional<SuggestionExplanation> HeadlineExplanation;
  std::optional<SuggestionExplanation> AboutExplanation;
  std::string Headline;  // suggested headline
  std::string About;     // suggested about text
  std::vector<std::string> SkillsToAdd;
  std::vector<ExperienceEdit> ExperienceEdits;
  std::vector<std::string> Notes;  // other advice
};
KESTROVA_JSON(OptimizeLinkedInResponse,
    M("headlineExplanation", &Self::HeadlineExplanation, OmitEmpty),
    M("aboutExplanation", &Self::AboutExplanation, OmitEmpty),
    M("headline", &Self::Headline),
    M("about", &Self::About),
    M("skillsToAdd", &Self::SkillsToAdd),
    M("experienceEdits", &Self::ExperienceEdits),
    M("notes", &Self::Notes))

}  // namespace kestrova::tasks
