#include "ats/text/countries.h"

#include <algorithm>
#include <map>

#include "ats/text/place_tables.h"
#include "ats/text/places.h"
#include "ats/text/work_mode.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

const PairIndex& codeByName() {
  static const PairIndex index(countryByName());
  return index;
}

const PairIndex& nameByCode() {
  static const PairIndex index = [] {
    std::vector<TextPair> rows;
    for (const TextPair& row : countryByName()) rows.push_back({row.second, row.first});
    return PairIndex(rows);
  }();
  return index;
}

// Region -> its own listed members, in table order.
const StringMap<std::vector<std::string_view>>& regionMembers() {
  static const StringMap<std::vector<std::string_view>> members = [] {
    StringMap<std::vector<std::string_view>> m;
    for (const TextPair& row : regionCountries()) m[std::string(row.first)].push_back(row.second);
    return m;
  }();
  return members;
}

// The one country code among the places (and what contains them), or "".
std::string singleCountry(const PlaceSet& places) {
  std::string_view found;
  for (const std::string& place : knownPlaces().closure(places)) {
    std::string_view code = countryCodeOfName(place);
    if (code.empty()) continue;
    if (!found.empty() && found != code) return "";
    found = code;
  }
  return std::string(found);
}

void appendNew(std::vector<std::string>& list, const std::string& code) {
  if (std::find(list.begin(), list.end(), code) == list.end()) list.push_back(code);
}

}  // namespace

std::string_view countryCodeOfName(std::string_view name) { return codeByName().Find(name); }

std::string CountryName(std::string_view code) {
  return std::string(nameByCode().Find(base::ToLower(base::TrimSpace(code))));
}

std::vector<std::string> CountryCodes(std::string_view text) {
  const placeIndex& places = knownPlaces();
  PlaceSet named = places.direct(text);
  std::vector<std::string> codes;
  for (const std::string& place : places.closure(named)) {
    std::string_view code = countryCodeOfName(place);
    if (!code.empty()) appendNew(codes, std::string(code));
  }
  // A region stands for its own listed members, not those of the regions
  // inside it.
  for (const std::string& place : named) {
    auto it = regionMembers().find(place);
    if (it == regionMembers().end()) continue;
    for (std::string_view member : it->second) {
      std::string_view code = countryCodeOfName(member);
      if (!code.empty()) appendNew(codes, std::string(code));
    }
  }
  std::sort(codes.begin(), codes.end());
  return codes;
}

std::string countryOf(std::string_view text) { return singleCountry(knownPlaces().direct(text)); }

std::string TextCountry(std::string_view text) {
  return singleCountry(knownPlaces().inTitle(text));
}

std::pair<bool, bool> PlacesWithin(std::string_view text, std::span<const std::string> preferred) {
  const placeIndex& places = knownPlaces();
  PlaceSet named = places.inTitle(text);
  if (named.empty()) return {false, false};

  // Each preference contributes its most specific places: "São Paulo,
  // Brazil" gives sao paulo, not also brazil.
  PlaceSet wanted;
  for (const std::string& p : preferred) {
    PlaceSet pref = places.direct(p);
    for (const std::string& x : pref) {
      bool contains_other = false;
      for (const std::string& y : pref) {
        if (y != x && places.closure(PlaceSet{y}).contains(x)) {
          contains_other = true;
          break;
        }
      }
      if (!contains_other) wanted.insert(x);
    }
  }
  PlaceSet around = places.closure(wanted);

  for (const std::string& t : named) {
    if (around.contains(t)) continue;
    bool inside = false;
    for (const std::string& up : places.closure(PlaceSet{t})) {
      if (wanted.contains(up)) {
        inside = true;
        break;
      }
    }
    if (!inside) return {true, false};
  }
  return {true, true};
}

std::vector<std::string> BoardCountries(std::span<const std::string> locations) {
  std::map<std::string, int64_t> counts;
  int64_t located = 0;
  for (const std::string& location : locations) {
    std::vector<std::string> seen;
    for (const std::string& piece : base::FieldsFunc(location, [](char32_t r) {
           return r == U';' || r == U'|';
         })) {
      std::string code = countryOf(piece);
      if (!code.empty()) appendNew(seen, code);
    }
    if (seen.empty()) continue;
    ++located;
    for (const std::string& code : seen) ++counts[code];
  }

  std::vector<std::pair<std::string, int64_t>> kept;
  for (const auto& [code, count] : counts) {
    if (count >= 2 && (count * 100 >= located * 5 || count >= 10)) kept.emplace_back(code, count);
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<std::string> out;
  for (const auto& [code, count] : kept) {
    if (out.size() == 8) break;
    out.push_back(code);
  }
  return out;
}

std::vector<std::string> ProfileCountries(std::string_view home_location,
                                          std::span<const std::string> preferred_locations) {
  std::vector<std::string> out;
  for (const std::string& location : preferred_locations) {
    for (const std::string& code : CountryCodes(location)) appendNew(out, code);
  }
  if (out.empty()) out = CountryCodes(home_location);
  return out;
}

bool ProfileRemote(std::string_view work_mode, std::span<const std::string> preferred_locations) {
  if (NormalizeWorkMode(work_mode) == "remote") return true;
  return std::any_of(preferred_locations.begin(), preferred_locations.end(),
                     [](const std::string& l) { return NormalizeWorkMode(l) == "remote"; });
}

}  // namespace kestrova::ats
