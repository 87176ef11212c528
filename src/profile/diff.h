#pragma once
// Résumé import differences: what a newly imported résumé would change in
// the user's working profile, as a list of identified changes the user
// accepts, edits or rejects one by one (ApplyChanges applies the verdicts).
//
// The comparison is three-way: besides the working profile and the new
// import it reads the previous import (the stored résumé layer) and the
// Seen record, so that
//   - a value the new résumé states exactly as the previous one did is not
//     proposed again (the user's own edit of it stands);
//   - a value the previous résumé had and the new one lacks is proposed for
//     removal only while the working profile still holds it;
//   - an item the working profile lacks is proposed as an addition only when
//     the previous résumé did not have it and it was never shown before.
//
// Every change has an ID computed from its content (section, field, kind,
// scope, old and new value, each compared in norm form), so the same
// difference found by a later import has the same ID and a change the user
// rejected once can be hidden. Company, Title, School, Language, Note and
// the target play no part in the ID.
//
// Changes are listed in this order: basics (name, email, phone, location,
// headline, summary), links added, links removed; per imported role either
// its addition or its field, date, highlight and skill changes, then roles
// removed; the same for schools; then skills, languages and certifications.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "profile/profile.h"
#include "profile/seen.h"

namespace kestrova::profile {

// A start, an end and a current flag, as profile date texts.
struct Dates {
  std::string Start;
  std::string End;
  bool Current = false;

  friend bool operator==(const Dates&, const Dates&) = default;
};
KESTROVA_JSON(Dates, M("start", &Self::Start), M("end", &Self::End), M("current", &Self::Current))

// Where in the working profile a change applies: entry indexes the role (or
// school), item the highlight within the role; -1 means none.
struct target {
  int64_t entry = -1;
  int64_t item = -1;
};

// Sections, kinds.
inline constexpr std::string_view kSectionBasics = "basics";
inline constexpr std::string_view kSectionExperience = "experience";
inline constexpr std::string_view kSectionEducation = "education";
inline constexpr std::string_view kSectionSkills = "skills";
inline constexpr std::string_view kAdded = "added";
inline constexpr std::string_view kChanged = "changed";
inline constexpr std::string_view kRemoved = "removed";

// One proposed difference.
struct Change {
  std::string ID;       // 16 lower-case hex digits
  std::string Section;  // "basics", "experience", "education", "skills"
  std::string Field;    // "name", "link", "role", "highlight", "skill", ...
  std::string Kind;     // "added", "changed", "removed"
  std::string Company;  // experience changes: the role's company
  std::string Title;    // experience changes: the role's title
  std::string School;   // education changes: the school
  std::string Language;  // language-level changes: the language's current name
  std::string Old;       // the current value ("" for additions)
  std::string New;       // the proposed value ("" for removals)
  std::string Note;      // links: the label; language additions/removals: the level
  std::optional<Dates> OldDates;
  std::optional<Dates> NewDates;
  std::optional<Experience> Role;               // whole-role changes
  std::optional<profile::Education> Education;  // whole-school changes
  bool Editable = false;  // the user may replace the proposed value
  // Not part of the JSON form: the caller keeps the list DiffResume gave and
  // hands that same list to ApplyChanges.
  std::string scope;  // identity of the item the change belongs to
  target at;
};
KESTROVA_JSON(Change,
    M("id", &Self::ID),
    M("section", &Self::Section),
    M("field", &Self::Field),
    M("kind", &Self::Kind),
    M("company", &Self::Company, OmitEmpty),
    M("title", &Self::Title, OmitEmpty),
    M("school", &Self::School, OmitEmpty),
    M("language", &Self::Language, OmitEmpty),
    M("old", &Self::Old, OmitEmpty),
    M("new", &Self::New, OmitEmpty),
    M("note", &Self::Note, OmitEmpty),
    M("oldDates", &Self::OldDates, OmitEmpty),
    M("newDates", &Self::NewDates, OmitEmpty),
    M("role", &Self::Role, OmitEmpty),
    M("education", &Self::Education, OmitEmpty),
    M("editable", &Self::Editable))

// The working record of one comparison.
struct differ {
  Profile current;
  Profile previous;
  Profile imported;
  std::set<std::string> seen;  // every key of every source of the Seen record
  std::set<std::string> ids;   // IDs already listed
  std::vector<Change> changes;

  // Gives the change its ID and appends it, unless a change with the same
  // ID is listed already (the first one stays).
  void add(Change c);
  bool wasSeen(std::string_view key) const { return seen.contains(std::string(key)); }
};

// The changes the imported profile would make to the current (merged
// working) profile, given the previous import (or an empty profile) and
// the user's Seen record. Empty when nothing differs. Inputs are not
// changed.
std::vector<Change> DiffResume(const Seen& seen, const Profile& current, const Profile& previous,
                               const Profile& imported);

// ---- helpers shared with the role/school passes and ApplyChanges ----

// norm(text) is not empty and some element of list has the same norm.
bool containsNorm(const std::vector<std::string>& list, std::string_view text);

// The comparison key of a link address: norm, then without a leading
// "https://", then without a leading "http://", then without a leading
// "www.", then without one final "/". The label plays no part.
std::string linkKey(std::string_view address);
inline std::string linkKey(const Link& link) { return linkKey(link.URL); }

// The canonical language LanguageOf finds in the name, else the folded name.
std::string languageKey(std::string_view name);

// norm(Company) "|" the first four characters of the trimmed Start.
std::string roleScope(const Experience& role);

// Company, title and location trimmed; highlights and skills trimmed, empty
// ones and repeats under norm dropped (the first stays); end cleared when
// current.
Experience cleanRole(const Experience& role);

// Start "|current" when current, else Start "|" End.
std::string datesKey(const Dates& d);

// First 8 bytes (16 hex digits) of SHA-256 over the norm forms of the six
// parts joined by NUL characters.
std::string changeID(std::string_view section, std::string_view field, std::string_view kind,
                     std::string_view scope, std::string_view old_part,
                     std::string_view new_part);

// The three-way rule on one value (each compared in norm form): "" for no
// change, else "added", "changed" or "removed".
std::string scalar(std::string_view current, std::string_view previous, std::string_view imported);

// A change with its section, field, kind and no target.
Change newChange(std::string_view section, std::string_view field, std::string_view kind);

}  // namespace kestrova::profile
