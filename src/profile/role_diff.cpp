/*
 * Compares the current, previous and imported versions of roles and schools and adds a Change to
 * the differ for each difference worth listing. Each pass pairs the entries by index, lets
 * throughPrev fill gaps, walks the imported entries to compare pairs or list additions, and last
 * walks the current entries for removals. The previous version decides between the other two: what
 * the import only repeats from it is generally not proposed again, and a removal needs a trace in
 * it. The at.entry and at.item values index the current lists, so they hold only while those lists
 * keep their order.
 */
#include "profile/role_diff.h"

#include <algorithm>
#include <set>

#include "base/text.h"
#include "profile/answers.h"
#include "profile/highlights.h"
#include "profile/matching.h"
#include "profile/seen.h"

namespace kestrova::profile {

namespace {

using base::TrimSpace;

// Looks a partner list up backwards: it is indexed by one side and holds indexes of the other, so
// finding out whether an index is taken needs a scan.
bool pairedWith(const std::vector<int64_t>& partners, int64_t index) {
  return std::find(partners.begin(), partners.end(), index) != partners.end();
}

// An index past the end reads as -1, the same as an entry without a partner.
int64_t at(const std::vector<int64_t>& partners, size_t i) {
  return i < partners.size() ? partners[i] : -1;
}

// The previous version of new item i paired with working item j: its own
// previous partner, else the working item's, else none.
int64_t previousOf(const std::vector<int64_t>& prev_of_new,
                   const std::vector<int64_t>& prev_of_current, size_t i, int64_t j) {
  int64_t p = at(prev_of_new, i);
  if (p >= 0) return p;
  return at(prev_of_current, static_cast<size_t>(j));
}

// Company, title and scope come from the current role, not the imported one, so each change inside
// a role is labelled alike even when the company or title is itself what changes. The caller fills
// in old and new values.
Change roleChange(const Experience& cur, int64_t j, std::string_view field, std::string_view kind) {
  Change c = newChange(kSectionExperience, field, kind);
  c.Company = TrimSpace(cur.Company);
  c.Title = TrimSpace(cur.Title);
  c.scope = roleScope(cur);
  c.at.entry = j;
  return c;
}

void highlights(differ& d, const Experience& cur, int64_t j, const std::vector<std::string>& prev,
                const Experience& imp) {
  // Indexed by imported highlight, with the index of its current partner or -1.
  const std::vector<int64_t> partner = matchTexts(cur.Highlights, imp.Highlights);
  std::vector<bool> used(cur.Highlights.size(), false);
  for (size_t i = 0; i < imp.Highlights.size(); ++i) {
    std::string text = TrimSpace(imp.Highlights[i]);
    if (text.empty()) continue;
    const int64_t m = at(partner, i);
    if (m >= 0) {
      // Marked before the checks below can skip the line; otherwise a current highlight whose
      // counterpart needs no change would be listed as removed further down.
      used[static_cast<size_t>(m)] = true;
      const std::string& old = cur.Highlights[static_cast<size_t>(m)];
      // Nothing is listed when the two differ only as far as norm ignores, or when the previous
      // import already had the imported text. With previous and imported both "Led migration" and
      // current "Led the billing migration", the current wording is the user's edit and stands.
      if (norm(old) == norm(text) || containsNorm(prev, text)) continue;
      Change c = roleChange(cur, j, "highlight", kChanged);
      c.Old = TrimSpace(old);
      c.New = std::move(text);
      c.at.item = m;
      c.Editable = true;
      d.add(std::move(c));
      continue;
    }
    // Additions use the strict reworded-repeat test, so a genuinely new
    // line is not swallowed by a loosely similar old one.
    if (containsNorm(prev, text) || hasHighlight(prev, text, sameHighlight) ||
        d.wasSeen("highlight:" + norm(text))) {
      continue;
    }
    // An addition sets no at.item, since the line has no place in the current list yet.
    Change c = roleChange(cur, j, "highlight", kAdded);
    c.New = std::move(text);
    c.Editable = true;
    d.add(std::move(c));
  }
  for (size_t k = 0; k < cur.Highlights.size(); ++k) {
    if (used[k]) continue;
    std::string text = TrimSpace(cur.Highlights[k]);
    if (text.empty()) continue;
    // Only a line that the previous import had, or had in similar form, can be removed; one the
    // user wrote is passed over. The test here is similarHighlight, not the stricter one used for
    // additions, so a line edited since the import can still be traced to it.
    if (!containsNorm(prev, text) && !hasHighlight(prev, text, similarHighlight)) continue;
    Change c = roleChange(cur, j, "highlight", kRemoved);
    c.Old = std::move(text);
    c.at.item = static_cast<int64_t>(k);
    d.add(std::move(c));
  }
}

// Additions are imported skills found neither in the current role, nor in its previous version,
// nor among the seen keys. Removals are current skills that the previous version had and the
// import lacks. With current Go and Rust, previous Go and Java, imported Java and Kafka: Kafka is
// added if unseen, Go is removed, Java is not proposed again, and Rust stays as the user's own.
void roleSkills(differ& d, const Experience& cur, int64_t j, const std::vector<std::string>& prev,
                const Experience& imp) {
  for (const std::string& raw : imp.Skills) {
    std::string skill = TrimSpace(raw);
    if (skill.empty() || containsNorm(cur.Skills, skill) || containsNorm(prev, skill)) continue;
    if (d.wasSeen("roleskill:" + norm(skill))) continue;
    Change c = roleChange(cur, j, "roleSkill", kAdded);
    c.New = std::move(skill);
    c.Editable = true;
    d.add(std::move(c));
  }
  for (const std::string& raw : cur.Skills) {
    std::string skill = TrimSpace(raw);
    if (skill.empty() || containsNorm(imp.Skills, skill) || !containsNorm(prev, skill)) continue;
    Change c = roleChange(cur, j, "roleSkill", kRemoved);
    c.Old = std::move(skill);
    d.add(std::move(c));
  }
}

// Lets role compare company names by the words companyWords keeps, so spellings that reduce to the
// same words give no change.
std::string joinedCompanyWords(std::string_view name) {
  return base::Join(companyWords(name), " ");
}

// The working start/end replaced by the imported ones where those say more.
Dates proposedSchoolDates(const Dates& cur, const Education& imp) {
  // An empty imported date never clears a current one, and a bare year does not replace a finer
  // date: with current 2018-03, an imported 2018 leaves it as is, while 2019 takes its place.
  Dates out = cur;
  std::string start = TrimSpace(imp.Start);
  if (!start.empty() && !sameDate(cur.Start, start)) out.Start = std::move(start);
  std::string end = TrimSpace(imp.End);
  if (!end.empty() && !sameDate(cur.End, end)) out.End = std::move(end);
  return out;
}

Change schoolChange(const Education& cur, int64_t j, std::string_view field, std::string_view kind) {
  Change c = newChange(kSectionEducation, field, kind);
  c.School = TrimSpace(cur.School);
  c.scope = norm(cur.School);
  c.at.entry = j;
  return c;
}

// Works on one paired school. Without a previous version an empty record stands in, so the
// comparisons below need no null check; only the dates test asks for prev itself.
void school(differ& d, int64_t j, const Education* prev, const Education& imp) {
  const Education& cur = d.current.Education[static_cast<size_t>(j)];
  const Education none;
  const Education& p = prev != nullptr ? *prev : none;

  // Only a changed name is listed; an import without a school name does not propose clearing it.
  if (scalar(cur.School, p.School, imp.School) == kChanged) {
    Change c = schoolChange(cur, j, "school", kChanged);
    c.Old = TrimSpace(cur.School);
    c.New = TrimSpace(imp.School);
    c.Editable = true;
    d.add(std::move(c));
  }
  auto field = [&](std::string_view name, const std::string& cur_v, const std::string& prev_v,
                   const std::string& imp_v) {
    // An empty kind means there is nothing to list. A removal is not editable, as it has no new
    // text.
    std::string kind = scalar(cur_v, prev_v, imp_v);
    if (kind.empty()) return;
    Change c = schoolChange(cur, j, name, kind);
    c.Old = TrimSpace(cur_v);
    c.New = TrimSpace(imp_v);
    c.Editable = kind != kRemoved;
    d.add(std::move(c));
  };
  field("degree", cur.Degree, p.Degree, imp.Degree);
  field("field", cur.Field, p.Field, imp.Field);

  Dates now;
  // Trimmed first because the proposal starts as a copy of these dates; any difference then comes
  // from the import and not from stray spaces.
  now.Start = TrimSpace(cur.Start);
  now.End = TrimSpace(cur.End);
  Dates proposed = proposedSchoolDates(now, imp);
  bool changed = proposed != now;
  // If the import repeats the dates of the previous one, the current dates are the user's and
  // stand: previous 2018, imported 2018 and current 2017 lists nothing.
  if (changed && prev != nullptr && norm(prev->Start) == norm(imp.Start) &&
      norm(prev->End) == norm(imp.End)) {
    changed = false;
  }
  if (changed) {
    // Start and end travel in one change, which counts as an addition only if both were empty.
    const bool empty = now.Start.empty() && now.End.empty();
    Change c = schoolChange(cur, j, "dates", empty ? kAdded : kChanged);
    c.OldDates = now;
    c.NewDates = proposed;
    c.Editable = true;
    d.add(std::move(c));
  }
}

// Copies field by field, so a field added to Education reaches an added school only if it is
// copied here too.
Education trimmedSchool(const Education& e) {
  Education out;
  out.School = TrimSpace(e.School);
  out.Degree = TrimSpace(e.Degree);
  out.Field = TrimSpace(e.Field);
  out.Start = TrimSpace(e.Start);
  out.End = TrimSpace(e.End);
  return out;
}

}  // namespace

bool sameDate(std::string_view current, std::string_view imported) {
  if (current == imported) return true;
  // The test is one-sided: current "2020-03" equals imported "2020", but current "2020" does not
  // equal imported "2020-03", which says more. The hyphen keeps "2020" from matching a text such
  // as "20201".
  return base::RuneCount(imported) == 4 && current.starts_with(std::string(imported) + "-");
}

void throughPrev(std::vector<int64_t>& current_of, const std::vector<int64_t>& prev_of_new,
                 const std::vector<int64_t>& prev_of_current) {
  for (size_t i = 0; i < current_of.size(); ++i) {
    const int64_t p = at(prev_of_new, i);
    if (p < 0 || current_of[i] != -1) continue;
    for (size_t j = 0; j < prev_of_current.size(); ++j) {
      const auto jj = static_cast<int64_t>(j);
      // The list being filled is also the one searched, so a partner given earlier in this loop
      // counts as taken and no working item is handed out twice here. With current_of {0,-1} and
      // both previous lists {0,1}, item 1 has p = 1 and gets working item 1.
      if (prev_of_current[j] == p && !pairedWith(current_of, jj)) {
        current_of[i] = jj;
        break;
      }
    }
  }
}

roleDatesResult roleDates(const Experience* previous, const Experience& current,
                          const Experience& imported) {
  roleDatesResult r;
  r.current.Start = TrimSpace(current.Start);
  // An ongoing role has no end, so any end text still stored with it is ignored and cannot show up
  // as a difference.
  r.current.End = current.Current ? "" : TrimSpace(current.End);
  r.current.Current = current.Current;
  r.proposed = r.current;

  std::string start = TrimSpace(imported.Start);
  if (!start.empty() && !sameDate(r.current.Start, start)) r.proposed.Start = std::move(start);
  // An imported role that is neither current nor has an end date leaves the working end alone.
  // Example: working 2020-03 and ongoing, imported 2020 to 2023-06, proposes 2020-03 to 2023-06
  // and no longer current.
  if (imported.Current) {
    r.proposed.End.clear();
    r.proposed.Current = true;
  } else {
    std::string end = TrimSpace(imported.End);
    if (!end.empty() && (r.current.Current || !sameDate(r.current.End, end))) {
      r.proposed.End = std::move(end);
      r.proposed.Current = false;
    }
  }
  r.changed = r.proposed != r.current;
  // The new résumé states the dates exactly as the previous one did: the
  // user's own dates stand.
  if (previous != nullptr && norm(previous->Start) == norm(imported.Start) &&
      norm(previous->End) == norm(imported.End) && previous->Current == imported.Current) {
    r.changed = false;
  }
  return r;
}

// Without a previous version an empty role stands in for the text and list comparisons, but
// roleDates gets the original pointer, because there null means that no earlier dates exist to
// compare with.
void role(differ& d, int64_t j, const Experience* previous, const Experience& imp) {
  const Experience& cur = d.current.Experience[static_cast<size_t>(j)];
  const Experience none;
  const Experience& prev = previous != nullptr ? *previous : none;

  std::string kind = scalar(cur.Company, prev.Company, imp.Company);
  // A removal is ignored for company and title, while location below may be removed. The second
  // test drops differences that vanish once the names are reduced to their company words.
  if ((kind == kAdded || kind == kChanged) &&
      joinedCompanyWords(cur.Company) != joinedCompanyWords(imp.Company)) {
    Change c = roleChange(cur, j, "company", kind);
    c.Old = TrimSpace(cur.Company);
    c.New = TrimSpace(imp.Company);
    c.Editable = true;
    d.add(std::move(c));
  }
  kind = scalar(cur.Title, prev.Title, imp.Title);
  if ((kind == kAdded || kind == kChanged) && foldQuestion(cur.Title) != foldQuestion(imp.Title)) {
    Change c = roleChange(cur, j, "title", kind);
    c.Old = TrimSpace(cur.Title);
    c.New = TrimSpace(imp.Title);
    c.Editable = true;
    d.add(std::move(c));
  }
  kind = scalar(cur.Location, prev.Location, imp.Location);
  if (!kind.empty()) {
    Change c = roleChange(cur, j, "location", kind);
    c.Old = TrimSpace(cur.Location);
    c.New = TrimSpace(imp.Location);
    c.Editable = kind != kRemoved;
    d.add(std::move(c));
  }
  roleDatesResult dates = roleDates(previous, cur, imp);
  if (dates.changed) {
    // The dates count as added only when the role had no start, no end and was not marked current.
    const bool empty =
        dates.current.Start.empty() && dates.current.End.empty() && !dates.current.Current;
    Change c = roleChange(cur, j, "dates", empty ? kAdded : kChanged);
    c.OldDates = dates.current;
    c.NewDates = dates.proposed;
    c.Editable = true;
    d.add(std::move(c));
  }
  highlights(d, cur, j, prev.Highlights, imp);
  roleSkills(d, cur, j, prev.Skills, imp);
}

void experiencePass(differ& d) {
  const std::vector<Experience>& cur = d.current.Experience;
  const std::vector<Experience>& prev = d.previous.Experience;
  const std::vector<Experience>& imp = d.imported.Experience;
  // For imported role i, m1[i] is its working partner and m2[i] its previous one; for working role
  // j, m3[j] is its previous one. Only m1 is completed afterwards, so it alone is not const.
  std::vector<int64_t> m1 = MatchRoles(cur, imp);
  const std::vector<int64_t> m2 = MatchRoles(prev, imp);
  const std::vector<int64_t> m3 = MatchRoles(prev, cur);
  throughPrev(m1, m2, m3);

  for (size_t i = 0; i < imp.size(); ++i) {
    const int64_t j = at(m1, i);
    if (j < 0) {
      // The previous import had this role and no working role pairs with it, so it was dropped
      // from the working profile and is not offered again. The seen keys below also cover items
      // recorded at other times.
      if (at(m2, i) >= 0) continue;
      if (d.wasSeen("role:" + roleSeenKey(imp[i]))) continue;
      if (TrimSpace(imp[i].Company + imp[i].Title).empty()) continue;
      Experience clean = cleanRole(imp[i]);
      Change c = newChange(kSectionExperience, "role", kAdded);
      c.Company = clean.Company;
      c.Title = clean.Title;
      c.scope = roleSeenKey(imp[i]);
      c.Role = std::move(clean);
      d.add(std::move(c));
      continue;
    }
    const int64_t p = previousOf(m2, m3, i, j);
    role(d, j, p >= 0 ? &prev[static_cast<size_t>(p)] : nullptr, imp[i]);
  }

  for (size_t j = 0; j < cur.size(); ++j) {
    const auto jj = static_cast<int64_t>(j);
    if (pairedWith(m1, jj)) continue;
    const int64_t p = at(m3, j);
    // A working role without a previous version is the user's own and stays. If the import still
    // pairs with that previous version, the role has not left the résumé either. For example,
    // m3[2] = 1 gives a removal only if 2 is absent from m1 and 1 is absent from m2.
    if (p < 0 || pairedWith(m2, p)) continue;
    Change c = newChange(kSectionExperience, "role", kRemoved);
    c.Company = cur[j].Company;
    c.Title = cur[j].Title;
    c.scope = roleSeenKey(cur[j]);
    c.at.entry = jj;
    c.Role = cleanRole(cur[j]);
    d.add(std::move(c));
  }
}

// Follows the same steps as experiencePass, with matchEducation for pairing and educationKey for
// the seen check and the scope. A change to the rules of one pass usually has to be made in both.
void educationPass(differ& d) {
  const std::vector<Education>& cur = d.current.Education;
  const std::vector<Education>& prev = d.previous.Education;
  const std::vector<Education>& imp = d.imported.Education;
  std::vector<int64_t> m1 = matchEducation(cur, imp);
  const std::vector<int64_t> m2 = matchEducation(prev, imp);
  const std::vector<int64_t> m3 = matchEducation(prev, cur);
  throughPrev(m1, m2, m3);

  for (size_t i = 0; i < imp.size(); ++i) {
    const int64_t j = at(m1, i);
    if (j < 0) {
      // Known from the previous import but without a working partner: not proposed again.
      if (at(m2, i) >= 0) continue;
      if (d.wasSeen("education:" + educationKey(imp[i]))) continue;
      if (TrimSpace(imp[i].School + imp[i].Degree).empty()) continue;
      Education record = trimmedSchool(imp[i]);
      Change c = newChange(kSectionEducation, "education", kAdded);
      c.School = record.School;
      c.scope = educationKey(imp[i]);
      c.Education = std::move(record);
      d.add(std::move(c));
      continue;
    }
    const int64_t p = previousOf(m2, m3, i, j);
    school(d, j, p >= 0 ? &prev[static_cast<size_t>(p)] : nullptr, imp[i]);
  }

  for (size_t j = 0; j < cur.size(); ++j) {
    const auto jj = static_cast<int64_t>(j);
    if (pairedWith(m1, jj)) continue;
    const int64_t p = at(m3, j);
    if (p < 0 || pairedWith(m2, p)) continue;
    Change c = newChange(kSectionEducation, "education", kRemoved);
    c.School = TrimSpace(cur[j].School);
    c.scope = educationKey(cur[j]);
    c.at.entry = jj;
    // Kept exactly as stored, unlike an added school, whose texts are trimmed.
    c.Education = cur[j];
    d.add(std::move(c));
  }
}

}  // namespace kestrova::profile
