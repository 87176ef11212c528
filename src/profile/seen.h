#pragma once
// Seen imported items: per source, the key of every item already put before
// the user.
//
// Imported layers (résumé, LinkedIn, account) are re-read and replaced from
// time to time while the user edits their own layer. Once the user has been
// shown an imported item and removed it, the next merge must not bring it
// back, and a résumé comparison must not propose it again. Keys only ever
// grow.
//
// Item keys are a prefix and a text derived from the item:
//   "name:", "email:", "phone:", "location:", "headline:", "summary:" and
//   norm of the basics field; "link:" and norm of the URL; "role:" and
//   roleSeenKey; "highlight:" / "roleskill:" and norm of a role's highlight
//   or skill; "education:" and educationKey; "skill:", "cert:" and norm of
//   the entry; "language:" and norm of the language name.
//
// JSON (kept under "profile.seen"): an object from source name to an array
// of keys, e.g. {"linkedin":["role:acme|engineer|2020"],"resume":[...]}.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "profile/profile.h"

namespace kestrova::profile {

// Source -> its keys, in ascending byte order without repeats once
// RecordSeen has written them. The user layer never has an entry.
using Seen = std::map<Source, std::vector<std::string>>;

// The key under which "profile.seen" is kept.
inline constexpr std::string_view kSeenStateKey = "profile.seen";

// Reads the stored form; an empty (or all white space) text or null is an
// empty Seen. Malformed JSON is an error.
base::Result<Seen> ParseSeen(std::string_view text);

// norm(Company) "|" norm(Title) "|" the first four characters of the
// trimmed Start. Only the start year takes part, so correcting the start
// month keeps the key. The cut counts code points, so a multi-byte
// character is never split.
std::string roleSeenKey(const Experience& role);

// norm(School) "|" norm(Degree).
std::string educationKey(const Education& entry);

// Every item key of a profile in item order: basics, links, then each role's
// key followed by its highlight and skill keys, schools, skills,
// certifications, languages. Keys with an empty derived text are left out,
// except role and school keys, which are always listed.
std::vector<std::string> itemKeys(const Profile& p);

// A new Seen: `seen` plus the item keys of every layer other than the
// user's, each source's list sorted and without repeats.
Seen RecordSeen(const Seen& seen, const std::map<Source, Profile>& layers);

// Some source's list holds the key.
bool has(const Seen& seen, std::string_view key);

// The highlight / role skill (any case and spacing) came from an import.
bool ImportedHighlight(const Seen& seen, std::string_view text);
bool ImportedRoleSkill(const Seen& seen, std::string_view text);

}  // namespace kestrova::profile
