/*
 * Keeps header fields in one vector in the order they were added, and finds them by scanning it
 * with EqualName. Repeated names stay separate entries, so Get stops at the first match while
 * Values and Del go through them all. Redacted relies on the same comparison to decide which
 * values to hide.
 */
#include "platform/http/header.h"

#include <algorithm>

namespace kestrova::http {

namespace {
char FoldASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

bool EqualName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldASCII(a[i]) != FoldASCII(b[i])) return false;
  }
  return true;
}

bool IsSensitive(std::string_view name) {
  return EqualName(name, "Authorization") || EqualName(name, "Proxy-Authorization") ||
         EqualName(name, "Cookie") || EqualName(name, "Set-Cookie");
}

Header::Header(std::initializer_list<Field> fields) : fields_(fields) {}

void Header::Add(std::string_view name, std::string_view value) {
  fields_.emplace_back(std::string(name), std::string(value));
}

// The field moves to the end if it was present. Neither view may point into this Header, because
// Del can free that text before Add copies it.
void Header::Set(std::string_view name, std::string_view value) {
  Del(name);
  Add(name, value);
}

void Header::Del(std::string_view name) {
  std::erase_if(fields_, [&](const Field& f) { return EqualName(f.first, name); });
}

std::string Header::Get(std::string_view name) const {
  for (const Field& f : fields_) {
    if (EqualName(f.first, name)) return f.second;
  }
  // An absent field and one with an empty value look alike here; Has tells them apart.
  return {};
}

std::vector<std::string> Header::Values(std::string_view name) const {
  std::vector<std::string> out;
  for (const Field& f : fields_) {
    if (EqualName(f.first, name)) out.push_back(f.second);
  }
  return out;
}

bool Header::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [&](const Field& f) { return EqualName(f.first, name); });
}

std::string Header::Redacted() const {
  std::string out;
  for (const Field& f : fields_) {
    if (!out.empty()) out += '\n';
    out += f.first;
    out += ": ";
    out += IsSensitive(f.first) ? std::string("[redacted]") : f.second;
  }
  return out;
}

}  // namespace kestrova::http
