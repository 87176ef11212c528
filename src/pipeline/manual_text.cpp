// The plain text rules of what the user types or pastes by hand: a line
// collapsed, an answer cut to a form's limit, a posting address checked.
// They depend on nothing but text and address parsing, so the fuzz target of
// pasted questions links them without the service.
#include "base/text.h"
#include "base/url.h"
#include "i18n/i18n.h"
#include "pipeline/manual.h"

namespace kestrova::pipeline {
namespace {

const base::Error& errBadLink() {
  static const base::Error err = i18n::E("the link must be a full https:// address",
                                         "o link precisa ser um endereço https:// completo");
  return err;
}

bool isSpaceRune(char32_t r) { return base::IsSpace(r); }

}  // namespace

std::string oneLine(std::string_view text) { return base::CollapseSpace(text); }

base::Result<std::string> checkPostingURL(std::string_view text) {
  std::string s = base::TrimSpace(text);
  if (s.empty()) return std::string();
  if (s.size() > kMaxPostingURL || s.find_first_of(" \t\n\\") != std::string::npos) {
    return base::Fail(errBadLink());
  }
  base::Result<base::url::URL> u = base::url::Parse(s);
  if (!u || !base::EqualFold(u->Scheme, "https") || u->Hostname().empty() || u->User ||
      !u->Opaque.empty()) {
    return base::Fail(errBadLink());
  }
  u->Scheme = "https";
  return u->String();
}

std::string truncateToMaxLength(std::string_view text, int64_t limit) {
  std::u32string r = base::ToRunes(text);
  if (limit <= 0 || static_cast<int64_t>(r.size()) <= limit) return std::string(text);
  size_t n = static_cast<size_t>(limit);
  for (size_t i = n - 1; i >= 1; --i) {
    char32_t c = r[i];
    if ((c == U'.' || c == U'!' || c == U'?') && i + 1 < r.size() && isSpaceRune(r[i + 1])) {
      return base::FromRunes(std::u32string_view(r).substr(0, i + 1));
    }
  }
  for (size_t i = n - 1; i >= 1; --i) {
    if (isSpaceRune(r[i])) {
      std::u32string_view head = std::u32string_view(r).substr(0, i);
      while (!head.empty() && (base::IsPunct(head.back()) || isSpaceRune(head.back()))) {
        head.remove_suffix(1);
      }
      return base::FromRunes(head);
    }
  }
  return base::FromRunes(std::u32string_view(r).substr(0, n));
}

}  // namespace kestrova::pipeline
