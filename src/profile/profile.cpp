#include "profile/profile.h"

#include "base/hash.h"
#include "base/text.h"

namespace kestrova::profile {

std::string Levels::String() const { return base::Join(*this, ", "); }

base::Result<std::string> Levels::MarshalJSON() const {
  return base::json::Marshal(static_cast<const std::vector<std::string>&>(*this));
}

base::Status Levels::UnmarshalJSON(std::string_view raw) {
  std::string_view v = raw;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\n' || v.front() == '\r'))
    v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\n' || v.back() == '\r'))
    v.remove_suffix(1);
  if (v == "null") {
    clear();
    return base::Ok();
  }
  if (!v.empty() && v.front() == '"') {
    std::string one;
    TRY(base::json::Unmarshal(v, one));
    clear();
    std::string trimmed = base::TrimSpace(one);
    if (!trimmed.empty()) push_back(std::move(trimmed));
    return base::Ok();
  }
  std::vector<std::string> all;
  TRY(base::json::Unmarshal(v, all));
  std::vector<std::string> kept;
  for (const std::string& e : all) {
    std::string trimmed = base::TrimSpace(e);
    if (trimmed.empty()) continue;
    bool seen = false;
    for (const std::string& k : kept) seen = seen || k == trimmed;
    if (!seen) kept.push_back(std::move(trimmed));
  }
  assign(std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
  return base::Ok();
}

Automation Automation::Defaults() {
  Automation a;
  a.DailyApplyCap = 10;
  a.ApprovalMode = "review_batch";
  a.AutoThreshold = 75;
  a.OutreachEnabled = false;
  a.OutreachDailyCap = 15;
  a.Mode = "companion";
  a.CompanyLimit = 1;
  return a;
}

bool Automation::IsZero() const { return *this == Automation{}; }

Profile New() {
  Profile p;
  p.Version = 1;
  p.Preferences.WorkMode = "any";
  p.Preferences.SalaryCurrency = "USD";
  p.Automation = Automation::Defaults();
  return p;
}

std::string norm(std::string_view s) { return base::Join(base::Fields(base::ToLower(s)), " "); }

bool blank(std::string_view s) { return base::TrimSpace(s).empty(); }

std::vector<std::string> CurrentEmployers(const Profile& p) {
  std::vector<std::string> out;
  for (const Experience& e : p.Experience) {
    if (e.Current && !e.Company.empty()) out.push_back(e.Company);
  }
  return out;
}

bool HasContent(const Profile& p) {
  const Basics& b = p.Basics;
  for (const std::string* s : {&b.Name, &b.Email, &b.Phone, &b.Location, &b.Headline, &b.Summary}) {
    if (!blank(*s)) return true;
  }
  for (const Link& l : b.Links) {
    if (!blank(l.URL)) return true;
  }
  for (const Experience& e : p.Experience) {
    if (!blank(e.Company) || !blank(e.Title)) return true;
    for (const std::string& h : e.Highlights) {
      if (!blank(h)) return true;
    }
  }
  for (const Education& e : p.Education) {
    if (!blank(e.School) || !blank(e.Degree)) return true;
  }
  for (const std::string& s : p.Skills) {
    if (!blank(s)) return true;
  }
  for (const Language& l : p.Languages) {
    if (!blank(l.Name)) return true;
  }
  for (const std::string& c : p.Certs) {
    if (!blank(c)) return true;
  }
  return false;
}

std::string GapID(std::string_view field, std::string_view issue) {
  std::string data(field);
  data += '\0';
  data += norm(issue);
  return base::Sha256Hex(data).substr(0, 16);
}

}  // namespace kestrova::profile
