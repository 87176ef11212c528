/*
 * Loads the stored LinkedIn profile with a short content hash, finds facts that other sources hold
 * for its roles, and points stored edits at the roles as they stand now. Text is compared through
 * factKey throughout, so case and spacing do not make two facts differ. linkedInComplements feeds
 * its sources one after another into a complementer, whose key sets grow as facts are taken, so
 * the order of the sources decides which one a shared fact is credited to. onBaseline works on a
 * copy and changes nothing but the index of each edit.
 */
#include "app/linkedin/linkedin_baseline.h"

#include <algorithm>
#include <set>

#include "base/hash.h"
#include "base/text.h"
#include "profile/linkedin_match.h"
#include "store/profile_layers.h"

namespace kestrova::app {

base::Result<std::optional<LinkedInBaseline>> linkedInBaseline(store::Store& st) {
  // A failed read returns from here as an error, which keeps it apart from the empty result for a
  // layer that was never stored.
  TRY_ASSIGN(store::SourceLayer layer, store::SourceRead(st, profile::SourceLinkedIn));
  if (!layer.Found) return std::optional<LinkedInBaseline>();
  LinkedInBaseline b;
  // The hash has to be taken before the next line moves the profile out of the layer.
  b.Hash = baselineHash(layer.Profile);
  b.Profile = std::move(layer.Profile);
  b.ReadAt = layer.UpdatedAt;
  return std::optional<LinkedInBaseline>(std::move(b));
}

std::string baselineHash(const profile::Profile& p) {
  // The hash only names content, so an encoding failure hashes what came
  // out (nothing): the window then sees a changed profile, never a crash.
  base::Result<std::string> text = store::marshal(p);
  std::string hex = base::Sha256Hex(text ? *text : std::string());
  // SHA-256 gives 64 hex digits, and the first 16 of them stand for 8 bytes.
  return hex.substr(0, 16);
}

store::BaselineSummary summarize(const profile::Profile& p) {
  store::BaselineSummary s;
  s.Headline = p.Basics.Headline;
  s.About = p.Basics.Summary;
  for (const profile::Experience& e : p.Experience) {
    s.Positions.push_back(base::TrimSpace(e.Company) + " · " + base::TrimSpace(e.Title));
  }
  return s;
}

// For example, "  Led the   TEAM " becomes "led the team". The key is for comparing; what is shown
// keeps its own case.
std::string factKey(std::string_view text) { return base::CollapseSpace(base::ToLower(text)); }

namespace {

// The key sets are shared by every source, so a fact LinkedIn already has,
// or one an earlier source brought, is never offered twice.
class complementer {
 public:
  // Keeps a reference to the baseline's roles, so the baseline must outlive this object. The two
  // lists of key sets run parallel to the roles: entry i holds what is known of role i.
  explicit complementer(const profile::Profile& baseline) : roles_(baseline.Experience) {
    highlights_.resize(roles_.size());
    skills_.resize(roles_.size());
    for (size_t i = 0; i < roles_.size(); ++i) {
      for (const std::string& h : roles_[i].Highlights) highlights_[i].insert(factKey(h));
      for (const std::string& s : roles_[i].Skills) skills_[i].insert(factKey(s));
    }
  }

  // The role serves to find its LinkedIn counterpart. The facts come separately because the caller
  // may have filtered or joined them first.
  void add(std::string_view source, const std::vector<std::string>& highlights,
           const std::vector<std::string>& skills, const profile::Experience& role) {
    profile::LinkedInRoleMatch m = profile::MatchLinkedInRole(roles_, role);
    // An ambiguous role is noted once per source, company and title. Its facts are dropped without
    // being marked as known, so another source can still bring them.
    if (m.ambiguous) {
      store::AmbiguousRole a{std::string(source), base::TrimSpace(role.Company),
                             base::TrimSpace(role.Title)};
      bool known = std::any_of(out_.Ambiguous.begin(), out_.Ambiguous.end(), [&](const auto& o) {
        return o.Source == a.Source && o.Company == a.Company && o.Title == a.Title;
      });
      if (!known) out_.Ambiguous.push_back(std::move(a));
      return;
    }
    if (m.index < 0 || static_cast<size_t>(m.index) >= roles_.size()) return;
    const size_t i = static_cast<size_t>(m.index);
    tasks::RoleComplement c{.Index = m.index, .Source = std::string(source)};
    // With "Go" on LinkedIn, a "go" from the résumé is skipped. A new "Rust" from the résumé is
    // taken and its key stored, so a later "rust" from the bank is skipped too.
    take(highlights, highlights_[i], c.Highlights);
    take(skills, skills_[i], c.Skills);
    if (c.Highlights.empty() && c.Skills.empty()) return;
    // Two roles of one source can match the same LinkedIn role, and their facts then join one
    // entry.
    for (tasks::RoleComplement& o : out_.Roles) {
      if (o.Index == c.Index && o.Source == c.Source) {
        o.Highlights.insert(o.Highlights.end(), c.Highlights.begin(), c.Highlights.end());
        o.Skills.insert(o.Skills.end(), c.Skills.begin(), c.Skills.end());
        return;
      }
    }
    out_.Roles.push_back(std::move(c));
  }

  // Usable once, since it moves the result out. The sort must be stable: it orders by role and
  // keeps the order in which sources were added within a role.
  Complements done() && {
    std::stable_sort(out_.Roles.begin(), out_.Roles.end(),
                     [](const auto& a, const auto& b) { return a.Index < b.Index; });
    return std::move(out_);
  }

 private:
  static void take(const std::vector<std::string>& facts, std::set<std::string>& known,
                   std::vector<std::string>& into) {
    for (const std::string& f : facts) {
      std::string key = factKey(f);
      // Skips blank facts and known ones. The insert both tests and records the key, so a repeat
      // within the same list is dropped as well.
      if (key.empty() || !known.insert(key).second) continue;
      into.push_back(base::TrimSpace(f));
    }
  }

  const std::vector<profile::Experience>& roles_;
  std::vector<std::set<std::string>> highlights_;
  std::vector<std::set<std::string>> skills_;
  Complements out_;
};

// The pointer leads into the map and is valid as long as the map is.
const profile::Profile* layerOf(const std::map<profile::Source, profile::Profile>& layers,
                                std::string_view source) {
  auto it = layers.find(std::string(source));
  return it == layers.end() ? nullptr : &it->second;
}

}  // namespace

Complements linkedInComplements(const std::map<profile::Source, profile::Profile>& layers,
                                const profile::Seen& seen,
                                const std::vector<bank::Achievement>& bank,
                                const profile::Profile& baseline) {
  complementer c(baseline);
  if (const profile::Profile* resume = layerOf(layers, profile::SourceResume)) {
    for (const profile::Experience& role : resume->Experience) {
      c.add(profile::SourceResume, role.Highlights, role.Skills, role);
    }
  }
  if (const profile::Profile* user = layerOf(layers, profile::SourceUser)) {
    for (const profile::Experience& role : user->Experience) {
      // What an import brought in is not the user's own knowledge of the role.
      std::vector<std::string> highlights;
      for (const std::string& h : role.Highlights) {
        if (!profile::ImportedHighlight(seen, h)) highlights.push_back(h);
      }
      std::vector<std::string> skills;
      for (const std::string& s : role.Skills) {
        if (!profile::ImportedRoleSkill(seen, s)) skills.push_back(s);
      }
      // Leaving here also keeps a role with nothing of the user's own from being reported as
      // ambiguous.
      if (highlights.empty() && skills.empty()) continue;
      c.add(profile::SourceUser, highlights, skills, role);
    }
  }
  for (const bank::Achievement& a : bank) {
    if (base::TrimSpace(a.Experience.Company).empty()) continue;
    profile::Experience role;
    role.Company = a.Experience.Company;
    role.Title = a.Experience.Title;
    role.Start = a.Start;
    role.End = a.End;
    std::vector<std::string> skills = a.Tech;
    skills.insert(skills.end(), a.Skills.begin(), a.Skills.end());
    // An achievement counts as one highlight, so its lines are joined: "a" and "b" on two lines
    // become "a; b".
    c.add("bank", {base::Join(base::Split(a.Text(), "\n"), "; ")}, skills, role);
  }
  return std::move(c).done();
}

store::LinkedInSuggestions onBaseline(const store::LinkedInSuggestions& suggestions,
                                      const profile::Profile& baseline) {
  store::LinkedInSuggestions out = suggestions;
  const std::vector<profile::Experience>& roles = baseline.Experience;
  auto same = [](const profile::Experience& role, const tasks::ExperienceEdit& e) {
    return factKey(role.Company) == factKey(e.Company) && factKey(role.Title) == factKey(e.Title);
  };
  // Edits stored with a baseline hash are held to an exact company and title. Those without one go
  // through the looser role matcher.
  const bool hashed = !suggestions.BaselineHash.empty();
  std::set<int64_t> taken;
  for (tasks::ExperienceEdit& e : out.OptimizeLinkedInResponse.ExperienceEdits) {
    int64_t index = -1;
    if (hashed) {
      // The stored index is tried first, so among roles with equal names an edit stays where it
      // was. If an edit with index 0 names the role now at 1, the test fails and the search below
      // gives 1.
      if (e.Index >= 0 && static_cast<size_t>(e.Index) < roles.size() &&
          same(roles[static_cast<size_t>(e.Index)], e)) {
        index = e.Index;
      } else {
        for (size_t i = 0; i < roles.size(); ++i) {
          if (same(roles[i], e)) {
            index = static_cast<int64_t>(i);
            break;
          }
        }
      }
    } else {
      profile::Experience role;
      role.Company = e.Company;
      role.Title = e.Title;
      profile::LinkedInRoleMatch m = profile::MatchLinkedInRole(roles, role);
      index = m.ambiguous ? -1 : m.index;
    }
    // If two edits both land on role 1, the first keeps it and the second gets -1. The value -1 is
    // not recorded as taken, so several edits may carry it.
    if (index != -1 && !taken.insert(index).second) index = -1;
    e.Index = index;
  }
  return out;
}

}  // namespace kestrova::app
