#include "ats/text/text_table.h"

namespace kestrova::ats {

PairIndex::PairIndex(std::span<const TextPair> rows) {
  map_.reserve(rows.size());
  for (const TextPair& row : rows) map_.try_emplace(row.first, row.second);
}

std::string_view PairIndex::Find(std::string_view key) const {
  auto it = map_.find(key);
  return it == map_.end() ? std::string_view() : it->second;
}

}  // namespace kestrova::ats
