#include "apply/engine/phone.h"

#include <algorithm>
#include <limits>

#include "base/text.h"

namespace kestrova::apply {

namespace {

bool asciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string digitsOf(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (asciiDigit(c)) out.push_back(c);
  }
  return out;
}

// The number as typed, trimmed, with a leading "00" written as "+".
std::string international(std::string_view value) {
  std::string v = base::TrimSpace(value);
  if (v.starts_with("00")) v = "+" + v.substr(2);
  return v;
}

size_t rankIn(std::span<const std::string> preferred, const std::string& code) {
  for (size_t i = 0; i < preferred.size(); ++i) {
    if (!preferred[i].empty() && preferred[i] == code) return i;
  }
  return std::numeric_limits<size_t>::max();
}

}  // namespace

std::string nationalPart(std::string_view text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!asciiDigit(text[i])) continue;
    if (++seen < n) continue;
    size_t rest = i + 1;
    while (rest < text.size() &&
           (text[rest] == ' ' || text[rest] == '\t' || text[rest] == '-' || text[rest] == '.' || text[rest] == ')')) {
      ++rest;
    }
    return std::string(text.substr(rest));
  }
  return std::string(text);
}

std::pair<std::string, std::string> splitPhone(std::string_view value, const std::map<std::string, std::string>& dial,
                                               std::span<const std::string> preferred) {
  std::string number = international(value);
  if (!number.starts_with("+")) return {"", std::string(value)};
  std::string digits = digitsOf(number);
  const std::string* best = nullptr;
  const std::string* bestCode = nullptr;
  for (const auto& [country, code] : dial) {
    if (code.empty() || !digits.starts_with(code)) continue;
    bool better = false;
    if (best == nullptr || code.size() > bestCode->size()) {
      better = true;
    } else if (code.size() == bestCode->size()) {
      size_t a = rankIn(preferred, country);
      size_t b = rankIn(preferred, *best);
      // The table is ordered by code, so on equal rank the one already
      // kept is the alphabetically smaller.
      better = a < b;
    }
    if (better) {
      best = &country;
      bestCode = &code;
    }
  }
  if (best == nullptr) return {"", std::string(value)};
  return {*best, nationalPart(number, bestCode->size())};
}

phoneChoice choosePhoneCountry(const phoneCountry& w, std::string_view value, std::string_view home_any) {
  phoneChoice keep{std::string(value), "", ""};
  if (!w.Picker || w.Dial.empty()) return keep;
  std::string home = base::ASCIILower(home_any);
  std::string selected = base::ASCIILower(w.Selected);
  const std::string preferred[] = {home, selected};
  auto [country, national] = splitPhone(value, w.Dial, preferred);
  if (country.empty()) {
    if (base::TrimSpace(value).starts_with("+") || home.empty() || !w.Dial.contains(home)) return keep;
    country = home;
    national = std::string(value);
  }
  if (selected == country) return {national, "", ""};
  return {std::string(value), country, national};
}

}  // namespace kestrova::apply
