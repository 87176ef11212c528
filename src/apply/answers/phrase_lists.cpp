#include "apply/answers/phrase_lists.h"

#include "base/text.h"

namespace kestrova::apply {
namespace {

// The pieces between single blanks, empty pieces kept: a phrase with an
// empty word can only match a text with doubled blanks, which a normalized
// text never has.
std::vector<std::string_view> blankPieces(std::string_view s) {
  std::vector<std::string_view> out;
  size_t from = 0;
  while (true) {
    const size_t blank = s.find(' ', from);
    out.push_back(s.substr(from, blank == std::string_view::npos ? blank : blank - from));
    if (blank == std::string_view::npos) return out;
    from = blank + 1;
  }
}

}  // namespace

size_t phraseLists::atomOf(std::string_view part) {
  if (auto it = atom_ids_.find(part); it != atom_ids_.end()) return it->second;
  const size_t id = atoms_.size();
  atoms_.emplace_back();
  phrases_of_atom_.emplace_back();
  atom_ids_.emplace(std::string(part), id);
  if (part.starts_with('=')) {
    by_whole_.emplace(std::string(part.substr(1)), id);
    return id;
  }
  if (part.empty()) {
    empty_atoms_.push_back(id);
    return id;
  }
  std::vector<std::string_view> words = blankPieces(part);
  for (std::string_view w : words) {
    if (w.empty()) return id;  // never matches: left out of the index
  }
  for (std::string_view w : words) atoms_[id].words.emplace_back(w);
  by_first_[atoms_[id].words.front()].push_back(id);
  return id;
}

size_t phraseLists::phraseOf(std::string_view text) {
  if (auto it = phrase_ids_.find(text); it != phrase_ids_.end()) return it->second;
  phrase p;
  if (!text.starts_with('=') && text.find('+') != std::string_view::npos) {
    for (const std::string& part : base::Split(text, "+")) p.atoms.push_back(atomOf(part));
  } else {
    p.atoms.push_back(atomOf(text));
  }
  const size_t id = phrases_.size();
  for (size_t a : p.atoms) phrases_of_atom_[a].push_back(id);
  phrases_.push_back(std::move(p));
  phrase_ids_.emplace(std::string(text), id);
  return id;
}

size_t phraseLists::add(std::span<const std::string> list) {
  const size_t id = list_count_++;
  for (const std::string& text : list) {
    std::vector<size_t>& lists = phrases_[phraseOf(text)].lists;
    if (lists.empty() || lists.back() != id) lists.push_back(id);
  }
  return id;
}

std::vector<bool> phraseLists::match(std::string_view text) const {
  std::vector<bool> atom_hit(atoms_.size(), false);
  std::vector<size_t> hits;
  auto hit = [&](size_t a) {
    if (!atom_hit[a]) {
      atom_hit[a] = true;
      hits.push_back(a);
    }
  };
  if (auto it = by_whole_.find(text); it != by_whole_.end()) hit(it->second);
  if (text.empty()) {
    for (size_t a : empty_atoms_) hit(a);
  } else {
    const std::vector<std::string_view> words = blankPieces(text);
    for (size_t i = 0; i < words.size(); ++i) {
      auto it = by_first_.find(words[i]);
      if (it == by_first_.end()) continue;
      for (size_t a : it->second) {
        const std::vector<std::string>& aw = atoms_[a].words;
        if (i + aw.size() > words.size()) continue;
        bool same = true;
        for (size_t k = 1; k < aw.size() && same; ++k) same = aw[k] == words[i + k];
        if (same) hit(a);
      }
    }
  }
  std::vector<bool> out(list_count_, false);
  for (size_t a : hits) {
    for (size_t p : phrases_of_atom_[a]) {
      const phrase& ph = phrases_[p];
      bool all = true;
      for (size_t b : ph.atoms) all = all && atom_hit[b];
      if (!all) continue;
      for (size_t l : ph.lists) out[l] = true;
    }
  }
  return out;
}

}  // namespace kestrova::apply
