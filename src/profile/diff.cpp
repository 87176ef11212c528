/*
 * Compares the working profile with a new import, section by section, and collects the proposed
 * changes in one shared differ. The passes here match entries by normalised keys, decide from the
 * current, previous and imported values whether a difference is worth offering, and fill a Change.
 * They then hand it to differ::add, which computes the ID from the content and drops repeats, so
 * values, dates and scope must be set before that call. The order of the passes in DiffResume
 * fixes the order of the result.
 */
#include "profile/diff.h"

#include <array>
#include <functional>

#include "base/hash.h"
#include "base/text.h"
#include "profile/answers.h"
#include "profile/import_counts.h"
#include "profile/levels.h"
#include "profile/role_diff.h"

namespace kestrova::profile {

namespace {

using base::TrimSpace;

// The basics text named by field.
const std::string& basicOf(const Basics& b, std::string_view field) {
  // An unmatched name falls through to Summary, so a field added to kFields needs a branch of its
  // own here.
  if (field == "name") return b.Name;
  if (field == "email") return b.Email;
  if (field == "phone") return b.Phone;
  if (field == "location") return b.Location;
  if (field == "headline") return b.Headline;
  return b.Summary;
}

void basics(differ& d) {
  // A résumé that leaves out a name, headline or summary usually just
  // shortened it; only contact details are worth offering to drop.
  static constexpr std::array<std::string_view, 6> kFields = {"name",     "email",    "phone",
                                                              "location", "headline", "summary"};
  for (std::string_view field : kFields) {
    std::string cur = TrimSpace(basicOf(d.current.Basics, field));
    std::string imp = TrimSpace(basicOf(d.imported.Basics, field));
    std::string kind = scalar(cur, basicOf(d.previous.Basics, field), imp);
    if (kind.empty()) continue;
    const bool removal = kind == kRemoved;
    if (removal && field != "email" && field != "phone" && field != "location") continue;
    Change c = newChange(kSectionBasics, field, kind);
    c.Old = cur;
    c.New = imp;
    c.Editable = !removal;
    d.add(std::move(c));
  }
}

void links(differ& d) {
  const std::function<std::string(const Link&)> key = [](const Link& l) { return linkKey(l); };
  const std::set<std::string> cur = keySet(d.current.Basics.Links, key);
  const std::set<std::string> prev = keySet(d.previous.Basics.Links, key);
  const std::set<std::string> imp = keySet(d.imported.Basics.Links, key);
  for (const Link& l : d.imported.Basics.Links) {
    std::string k = norm(linkKey(l));
    if (k.empty() || cur.contains(k) || prev.contains(k)) continue;
    if (d.wasSeen("link:" + norm(l.URL))) continue;
    Change c = newChange(kSectionBasics, "link", kAdded);
    c.New = TrimSpace(l.URL);
    c.Note = TrimSpace(l.Label);
    c.Editable = true;
    d.add(std::move(c));
  }
  for (const Link& l : d.current.Basics.Links) {
    std::string k = norm(linkKey(l));
    if (k.empty() || imp.contains(k) || !prev.contains(k)) continue;
    Change c = newChange(kSectionBasics, "link", kRemoved);
    c.Old = TrimSpace(l.URL);
    c.Note = TrimSpace(l.Label);
    d.add(std::move(c));
  }
}

void list(differ& d, std::string_view field, std::string_view seen_prefix,
          const std::vector<std::string>& current, const std::vector<std::string>& previous,
          const std::vector<std::string>& imported) {
  for (const std::string& raw : imported) {
    std::string item = TrimSpace(raw);
    // An item the import repeats passes these checks twice; both changes get the same ID, and add
    // keeps the first.
    if (item.empty() || containsNorm(current, item) || containsNorm(previous, item)) continue;
    if (d.wasSeen(std::string(seen_prefix) + norm(item))) continue;
    Change c = newChange(kSectionSkills, field, kAdded);
    c.New = std::move(item);
    c.Editable = true;
    d.add(std::move(c));
  }
  for (const std::string& raw : current) {
    std::string item = TrimSpace(raw);
    if (item.empty() || containsNorm(imported, item) || !containsNorm(previous, item)) continue;
    Change c = newChange(kSectionSkills, field, kRemoved);
    c.Old = std::move(item);
    d.add(std::move(c));
  }
}

// Expects key in languageKey form. The pointer leads into list, so it is valid only while that
// vector is unchanged; null means no match.
const Language* firstWithKey(const std::vector<Language>& list, std::string_view key) {
  for (const Language& l : list) {
    if (languageKey(l.Name) == key) return &l;
  }
  return nullptr;
}

void languages(differ& d) {
  for (const Language& l : d.imported.Languages) {
    std::string name = TrimSpace(l.Name);
    if (name.empty()) continue;
    const std::string key = languageKey(name);
    const Language* prev = firstWithKey(d.previous.Languages, key);
    const Language* cur = firstWithKey(d.current.Languages, key);
    if (cur != nullptr) {
      std::string kind = scalar(cur->Level, prev != nullptr ? prev->Level : "", l.Level);
      // An import that leaves out the level gives "removed" or nothing here, and neither may erase
      // the level the working profile has.
      if (kind != kAdded && kind != kChanged) continue;
      Change c = newChange(kSectionSkills, "languageLevel", kind);
      c.Language = TrimSpace(cur->Name);
      c.Old = TrimSpace(cur->Level);
      c.New = TrimSpace(l.Level);
      c.Editable = true;
      // Without the scope, two languages both going from Basic to Fluent would share an ID, and
      // add would drop the second.
      c.scope = languageKey(cur->Name);
      d.add(std::move(c));
    } else if (prev == nullptr && !d.wasSeen("language:" + norm(name))) {
      Change c = newChange(kSectionSkills, "language", kAdded);
      c.New = std::move(name);
      c.Note = TrimSpace(l.Level);
      c.Editable = true;
      d.add(std::move(c));
    }
  }
  for (const Language& l : d.current.Languages) {
    std::string name = TrimSpace(l.Name);
    if (name.empty()) continue;
    const std::string key = languageKey(name);
    if (firstWithKey(d.imported.Languages, key) != nullptr) continue;
    if (firstWithKey(d.previous.Languages, key) == nullptr) continue;
    Change c = newChange(kSectionSkills, "language", kRemoved);
    c.Old = std::move(name);
    c.Note = TrimSpace(l.Level);
    d.add(std::move(c));
  }
}

void skills(differ& d) {
  list(d, "skill", "skill:", d.current.Skills, d.previous.Skills, d.imported.Skills);
  languages(d);
  list(d, "certification", "cert:", d.current.Certs, d.previous.Certs, d.imported.Certs);
}

}  // namespace

bool containsNorm(const std::vector<std::string>& list, std::string_view text) {
  const std::string n = norm(text);
  if (n.empty()) return false;
  for (const std::string& e : list) {
    if (norm(e) == n) return true;
  }
  return false;
}

std::string linkKey(std::string_view address) {
  std::string k = norm(address);
  k = base::TrimPrefix(k, "https://");
  k = base::TrimPrefix(k, "http://");
  k = base::TrimPrefix(k, "www.");
  if (k.ends_with('/')) k.pop_back();
  return k;
}

std::string languageKey(std::string_view name) {
  std::string canonical = LanguageOf(name);
  if (!canonical.empty()) return canonical;
  // A name LanguageOf does not recognise still gets a key, so it can pair with the same name in
  // another profile.
  return foldQuestion(name);
}

std::string roleScope(const Experience& role) {
  // Cut by characters like the role's seen key, so a stray multi-byte
  // character in a date never splits.
  return norm(role.Company) + "|" + base::TruncateRunes(TrimSpace(role.Start), 4);
}

Experience cleanRole(const Experience& role) {
  // Working on a copy keeps the members not cleaned below, such as the ID and the start date,
  // exactly as given.
  Experience out = role;
  out.Company = TrimSpace(role.Company);
  out.Title = TrimSpace(role.Title);
  out.Location = TrimSpace(role.Location);
  auto tidy = [](const std::vector<std::string>& in) {
    std::vector<std::string> kept;
    for (const std::string& raw : in) {
      std::string t = TrimSpace(raw);
      if (t.empty() || containsNorm(kept, t)) continue;
      kept.push_back(std::move(t));
    }
    return kept;
  };
  out.Highlights = tidy(role.Highlights);
  out.Skills = tidy(role.Skills);
  if (out.Current) out.End.clear();
  return out;
}

std::string datesKey(const Dates& d) {
  // A leftover end is ignored for a current entry: start "2019-03", end "2020" and the flag set
  // give "2019-03|current".
  if (d.Current) return d.Start + "|current";
  return d.Start + "|" + d.End;
}

// Rejected changes are recognised by this ID, so altering the order of the parts, the separator or
// the length would make them show up again.
std::string changeID(std::string_view section, std::string_view field, std::string_view kind,
                     std::string_view scope, std::string_view old_part,
                     std::string_view new_part) {
  const std::array<std::string_view, 6> parts = {section, field, kind, scope, old_part, new_part};
  std::string bytes;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) bytes.push_back('\0');
    bytes += norm(parts[i]);
  }
  return base::HexEncode(base::Sha256(bytes)).substr(0, 16);
}

// With current "222" and previous "111", an import of "111" gives "" because the résumé has not
// moved, "333" gives "changed", and an empty import gives "removed". An empty current value with a
// new import gives "added".
std::string scalar(std::string_view current, std::string_view previous, std::string_view imported) {
  const std::string cur = norm(current);
  const std::string prev = norm(previous);
  const std::string imp = norm(imported);
  if (cur == imp) return "";
  if (!imp.empty()) {
    if (prev == imp) return "";
    return std::string(cur.empty() ? kAdded : kChanged);
  }
  if (!cur.empty() && !prev.empty()) return std::string(kRemoved);
  return "";
}

Change newChange(std::string_view section, std::string_view field, std::string_view kind) {
  Change c;
  c.Section = section;
  c.Field = field;
  c.Kind = kind;
  return c;
}

void differ::add(Change c) {
  // Dates take precedence over the text values in the ID, and any ID the caller set is
  // overwritten.
  const std::string old_part = c.OldDates ? datesKey(*c.OldDates) : c.Old;
  const std::string new_part = c.NewDates ? datesKey(*c.NewDates) : c.New;
  c.ID = changeID(c.Section, c.Field, c.Kind, c.scope, old_part, new_part);
  if (!ids.insert(c.ID).second) return;
  changes.push_back(std::move(c));
}

std::vector<Change> DiffResume(const Seen& seen, const Profile& current, const Profile& previous,
                               const Profile& imported) {
  differ d;
  d.current = current;
  d.previous = previous;
  d.imported = imported;
  // Sources are merged into one set, so a key recorded under one source also holds back an item
  // from another.
  for (const auto& [source, keys] : seen) d.seen.insert(keys.begin(), keys.end());
  basics(d);
  links(d);
  experiencePass(d);
  educationPass(d);
  skills(d);
  // A member of a local is not moved implicitly on return; without std::move the list would be
  // copied.
  return std::move(d.changes);
}

}  // namespace kestrova::profile
