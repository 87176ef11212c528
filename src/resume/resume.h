#pragma once
// The résumé content record: the content of one document, independent of
// layout. The untailored résumé is made straight from the profile; the
// backend's tailoring returns one rewritten for a posting and a language;
// the renderer turns one into HTML, PDF and DOCX; the store keeps tailored
// ones. Beside a tailored résumé the program keeps its Source, the part of
// the profile it was made from, so the two can be shown side by side.
//
// JSON: members in the order declared below, every one always written
// (empty lists as []) except "language", left out when empty.
#include <string>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"

namespace kestrova::resume {

// How to reach the person.
struct Contact {
  std::string Email;
  std::string Phone;
  std::string Location;
  std::vector<profile::Link> Links;
};
KESTROVA_JSON(Contact,
    M("email", &Self::Email),
    M("phone", &Self::Phone),
    M("location", &Self::Location),
    M("links", &Self::Links))

// One role as the résumé shows it; dates as in the profile.
struct Role {
  std::string Company;
  std::string Title;
  std::string Location;
  std::string Start;
  std::string End;
  bool Current = false;
  std::vector<std::string> Bullets;
};
KESTROVA_JSON(Role,
    M("company", &Self::Company),
    M("title", &Self::Title),
    M("location", &Self::Location),
    M("start", &Self::Start),
    M("end", &Self::End),
    M("current", &Self::Current),
    M("bullets", &Self::Bullets))

struct Resume {
  std::string Name;
  std::string Headline;  // one-line professional headline
  resume::Contact Contact;
  std::string Summary;
  std::vector<Role> Experience;  // in the order given
  std::vector<profile::Education> Education;
  std::vector<std::string> Skills;
  std::vector<profile::Language> Languages;
  std::vector<std::string> Certs;
  std::vector<std::string> Keywords;  // chosen by the tailoring for the posting
  std::string Language;               // the language it is written in, when known
};
KESTROVA_JSON(Resume,
    M("name", &Self::Name),
    M("headline", &Self::Headline),
    M("contact", &Self::Contact),
    M("summary", &Self::Summary),
    M("experience", &Self::Experience),
    M("education", &Self::Education),
    M("skills", &Self::Skills),
    M("languages", &Self::Languages),
    M("certifications", &Self::Certs),
    M("keywords", &Self::Keywords),
    M("language", &Self::Language, OmitEmpty))

// The part of the profile a tailored résumé was made from. A plain value:
// it owns its lists, so later changes to the profile never reach it.
struct Source {
  std::string Headline;
  std::string Summary;
  std::vector<Role> Experience;
  std::vector<profile::Education> Education;
  std::vector<std::string> Skills;
};
KESTROVA_JSON(Source,
    M("headline", &Self::Headline),
    M("summary", &Self::Summary),
    M("experience", &Self::Experience),
    M("education", &Self::Education),
    M("skills", &Self::Skills))

// The untailored résumé: a field-for-field copy of the profile, nothing
// trimmed, filtered, sorted or invented. Each role's highlights become its
// bullets (its skills are not carried); Keywords and Language stay empty.
Resume FromProfile(const profile::Profile& p);

// The headline, summary, roles, education and skills of FromProfile(p), as
// a new Source of its own.
Source SourceFromProfile(const profile::Profile& p);

}  // namespace kestrova::resume
