/*
 * Suggests target roles from a profile's headline and first job titles. Each text is cut into
 * parts, and each part is cleaned, then kept only if it reads as an occupation, the classifier
 * finds a family for it and no earlier part had the same words. Headline parts are offered first,
 * so they survive when the list is cut to the requested length.
 */
#include "ats/text/role_suggestions.h"

#include <algorithm>
#include <set>

#include "ats/text/role_tokens.h"
#include "ats/text/target_roles.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

// Occupations beyond the generic role nouns.
constexpr std::string_view occupationNouns[] = {
    "nurse",       "accountant",  "teacher",      "receptionist", "driver",     "technician",
    "assistant",   "coordinator", "representative", "officer",    "operator",   "cashier",
    "chef",        "cook",        "pharmacist",   "physician",    "doctor",     "therapist",
    "lawyer",      "attorney",    "paralegal",    "recruiter",    "writer",     "editor",
    "agent",       "clerk",       "controller",   "advisor",      "auditor",    "planner",
    "buyer",       "supervisor",  "founder",      "cofounder",    "intern",     "trainee",
    "mechanic",    "electrician", "caregiver",    "enfermeira",   "enfermeiro", "contador",
    "contadora",   "professor",   "professora",   "medico",       "medica",     "advogado",
    "advogada",    "vendedor",    "vendedora",    "recepcionista", "motorista", "tecnico",
    "tecnica",     "auxiliar",    "assistente",   "coordenador",  "coordenadora", "estagiario",
    "estagiaria",  "enfermera",   "enfermero",    "abogado",      "abogada"};

// Endings that make any longer word an occupation ("dentist", "pianista",
// "diretora"), given more than two letters before them.
constexpr std::string_view occupationEndings[] = {"ist", "ian", "ista", "eira", "eiro", "ora"};


bool roleWord(std::string_view token) {
  if (isRoleNoun(token)) return true;
  if (std::find(std::begin(occupationNouns), std::end(occupationNouns), token) !=
      std::end(occupationNouns)) {
    return true;
  }
  // The stem is counted in letters, not bytes, and needs at least three: "dentist" leaves "dent"
  // and passes, "list" leaves "l" and does not.
  for (std::string_view end : occupationEndings) {
    if (token.size() > end.size() && token.ends_with(end) &&
        base::RuneCount(token.substr(0, token.size() - end.size())) > 2) {
      return true;
    }
  }
  return false;
}

// Plus and hash count as title characters so that trimming keeps the end of "C++" or "C#".
bool titleChar(char32_t r) { return base::IsLetter(r) || base::IsDigit(r) || r == U'+' || r == U'#'; }

}  // namespace

std::vector<std::string> titleParts(std::string_view text) {
  std::string t(text);
  // Dashes separate only with spaces around them, so "Full-stack" stays whole.
  for (std::string_view sep : {" \u2013 ", " \u2014 ", " - ", "(", ")"}) t = base::ReplaceAll(t, sep, "|");
  std::vector<std::string> pieces = {t};
  for (std::string_view sep : {"|", "\u2022", "\u00b7", ",", ";", "/"}) {
    std::vector<std::string> next;
    for (const std::string& piece : pieces) {
      for (std::string& part : base::Split(piece, sep)) {
        if (!part.empty()) next.push_back(std::move(part));
      }
    }
    pieces = std::move(next);
  }
  std::vector<std::string> out;
  for (const std::string& piece : pieces) {
    const std::string copy = " " + base::ASCIILower(piece) + " ";
    bool split = false;
    // A piece is cut once, at the first joiner in this order that it holds. In "Designer and
    // Writer" the copy has " and " at 9, so cut is 8 and the second part starts at 13.
    // Lower-casing ASCII only keeps the byte positions equal.
    for (std::string_view joiner : {" and ", " & ", " e ", " y "}) {
      // Position 0 means the piece begins with the joiner; at - 1 would wrap around.
      size_t at = copy.find(joiner);
      if (at == std::string::npos || at == 0) continue;
      // Position at in the copy is at - 1 in the piece (the copy's leading space).
      const size_t cut = at - 1;
      out.push_back(piece.substr(0, cut));
      const size_t after = cut + joiner.size();
      // When the joiner ends the piece, its closing space exists only in the copy, so after can
      // lie past the end, where substr would throw.
      out.push_back(after < piece.size() ? piece.substr(after) : std::string());
      split = true;
      break;
    }
    if (!split) out.push_back(piece);
  }
  return out;
}

std::string cleanRoleTitle(std::string_view text) {
  std::string t(text);
  std::string copy = base::ASCIILower(t);
  // Drops what follows a preposition: "Nurse at City Hospital" becomes "Nurse". Both strings are
  // shortened together so that later positions still fit.
  for (std::string_view needle : {" at ", " @ ", " na ", " no ", " em ", " en "}) {
    size_t at = copy.find(needle);
    if (at != std::string::npos && at > 0) {
      t.resize(at);
      copy.resize(at);
    }
  }
  t = base::TrimFunc(t, [](char32_t r) { return !titleChar(r); });
  t = base::Join(base::Fields(t), " ");
  if (t.empty()) return t;
  // The first letter may take several bytes, so it is decoded whole before it is upper-cased.
  base::DecodedRune first = base::DecodeRune(t, 0);
  return base::EncodeRune(base::ToUpper(first.rune)) + t.substr(first.size);
}

std::vector<std::string> sortedUnique(std::vector<std::string> list) {
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

std::vector<std::string> SuggestRoles(const profile::Profile& profile, int64_t n,
                                      const Classifier* classifier) {
  std::vector<std::string> out;
  if (classifier == nullptr || n <= 0) return out;
  std::set<std::string> keys;
  auto offer = [&](const std::string& part) {
    std::string t = cleanRoleTitle(part);
    std::vector<std::string> w = canonicalRole(t);
    if (w.empty() || w.size() > 6) return;
    if (std::none_of(w.begin(), w.end(), [](const std::string& tok) { return roleWord(tok); })) return;
    if (classifier->Class(t).first.Families.empty()) return;
    // The key ignores word order and repeats, so "Software Engineer" and "Engineer Software" count
    // as one role and the first wording stays.
    std::string key = base::Join(sortedUnique(w), " ");
    if (!keys.insert(key).second) return;
    out.push_back(std::move(t));
  };
  for (const std::string& part : titleParts(profile.Basics.Headline)) offer(part);
  // Reads at most the first four entries, in the order the profile holds them.
  const size_t roles = std::min<size_t>(4, profile.Experience.size());
  for (size_t i = 0; i < roles; ++i) {
    for (const std::string& part : titleParts(profile.Experience[i].Title)) offer(part);
  }
  // n is above zero here, so the cast back to size_t is exact.
  if (static_cast<int64_t>(out.size()) > n) out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace kestrova::ats
