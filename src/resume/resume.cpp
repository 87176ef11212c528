/*
 * Copies a profile into the résumé records. SourceFromProfile goes through FromProfile, so a role
 * is mapped in one place and a Source shows the same roles as the untailored résumé.
 */
#include "resume/resume.h"

namespace kestrova::resume {

Resume FromProfile(const profile::Profile& p) {
  Resume r;
  r.Name = p.Basics.Name;
  r.Headline = p.Basics.Headline;
  r.Summary = p.Basics.Summary;
  r.Contact.Email = p.Basics.Email;
  r.Contact.Phone = p.Basics.Phone;
  r.Contact.Location = p.Basics.Location;
  r.Contact.Links = p.Basics.Links;
  r.Experience.reserve(p.Experience.size());
  for (const profile::Experience& e : p.Experience) {
    // Company, title, place and dates go over as they stand; an open-ended role keeps its empty
    // End and is marked by Current.
    r.Experience.push_back(Role{
        .Company = e.Company,
        .Title = e.Title,
        .Location = e.Location,
        .Start = e.Start,
        .End = e.End,
        .Current = e.Current,
        .Bullets = e.Highlights,
    });
  }
  r.Education = p.Education;
  r.Skills = p.Skills;
  r.Languages = p.Languages;
  r.Certs = p.Certs;
  return r;
}

Source SourceFromProfile(const profile::Profile& p) {
  // A local copy, so its lists can be moved out below without touching the profile.
  Resume r = FromProfile(p);
  return Source{
      .Headline = std::move(r.Headline),
      .Summary = std::move(r.Summary),
      .Experience = std::move(r.Experience),
      .Education = std::move(r.Education),
      .Skills = std::move(r.Skills),
  };
}

}  // namespace kestrova::resume
