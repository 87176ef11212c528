#pragma once
// Backend tasks on the profile itself: reading a profile out of a
// document's text, reviewing the profile for weaknesses, and suggesting
// values for its fields.
//
// JSON: members in the order declared; only the members marked OmitEmpty
// are left out when empty.
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::tasks {

struct ExtractProfileRequest {
  profile::Source Source;  // the layer the text belongs to
  std::string Text;        // the document's text
};
KESTROVA_JSON(ExtractProfileRequest,
    M("source", &Self::Source),
    M("text", &Self::Text))

struct ExtractProfileResponse {
  profile::Profile Profile;  // the profile read from the text
};
KESTROVA_JSON(ExtractProfileResponse, M("profile", &Self::Profile))

struct ReviewProfileRequest {
  profile::Profile Profile;
  std::string Language;  // language of the texts in the reply
};
KESTROVA_JSON(ReviewProfileRequest,
    M("profile", &Self::Profile),
    M("language", &Self::Language, OmitEmpty))

struct ReviewProfileResponse {
  std::vector<profile::Gap> Gaps;  // weaknesses found
};
KESTROVA_JSON(ReviewProfileResponse, M("gaps", &Self::Gaps))

struct SuggestProfileFieldsRequest {
  profile::Profile Profile;
  std::vector<std::string> Fields;  // names of the fields wanted; all when empty
  std::string Language;
};
KESTROVA_JSON(SuggestProfileFieldsRequest,
    M("profile", &Self::Profile),
    M("fields", &Self::Fields, OmitEmpty),
    M("language", &Self::Language, OmitEmpty))

struct ProfileSuggestion {
  std::string Field;                // the profile field
  std::string Value;                // a suggested value
  std::vector<std::string> Values;  // suggested values of a list field
  std::string From;                 // where the suggestion comes from
};
KESTROVA_JSON(ProfileSuggestion,
    M("field", &Self::Field),
    M("value", &Self::Value, OmitEmpty),
    M("values", &Self::Values, OmitEmpty),
    M("from", &Self::From, OmitEmpty))

struct SuggestProfileFieldsResponse {
  std::vector<ProfileSuggestion> Suggestions;
};
KESTROVA_JSON(SuggestProfileFieldsResponse, M("suggestions", &Self::Suggestions))

}  // namespace kestrova::tasks
