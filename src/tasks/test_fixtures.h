#pragma once
// Small records shared by the package's tests.
#include <fstream>
#include <sstream>
#include <string>

#include "base/time.h"
#include "jobs/job.h"
#include "profile/profile.h"

namespace kestrova::tasks::testing {

// A short profile: one current role, one language.
inline profile::Profile SmallProfile() {
  profile::Profile p;
  p.Version = 1;
  p.Basics.Name = "Ana Souza";
  p.Basics.Email = "ana@example.com";
  p.Basics.Location = "São Paulo, Brazil";
  p.Basics.Headline = "Backend engineer";
  profile::Experience role;
  role.Company = "Acme & Co";
  role.Title = "Senior Engineer";
  role.Start = "2021-03";
  role.Current = true;
  role.Highlights = {"Cut latency <40%>"};
  p.Experience.push_back(role);
  p.Languages.push_back({"Inglês", "fluente"});
  p.Preferences.WorkMode = "remote";
  p.Preferences.SalaryCurrency = "BRL";
  p.Automation = profile::Automation{};
  return p;
}

inline jobs::Job SmallJob() {
  jobs::Job j;
  j.ID = jobs::MakeID("greenhouse", "acme", "42");
  j.Source = "greenhouse";
  j.Company = "Acme";
  j.BoardSlug = "acme";
  j.ExternalID = "42";
  j.Title = "Staff Engineer";
  j.Location = "Remote";
  j.WorkMode = "remote";
  j.DescriptionText = "Build things.";
  j.URL = "https://boards.example/acme/42";
  j.PostedAt = base::Date(2026, 5, 1, 12, 0, 0, 0, base::Location::UTC());
  return j;
}

// A file of testdata/ without its final line break.
inline std::string Golden(const std::string& name) {
  std::ifstream in(std::string(KESTROVA_TESTDATA) + "/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace kestrova::tasks::testing
