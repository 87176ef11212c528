/*
 * Keeps one process-wide language as an atomic index and picks between English and Portuguese with
 * it. Locale text goes through LangOf to an index, and Code turns an index back into a shared
 * string; T and Error::Message look at the current index on each call. FromEnv only reports a
 * choice, which takes effect when it is passed to Set.
 */
#include "i18n/i18n.h"

#include <atomic>
#include <cstdlib>
#include <memory>

#include "base/text.h"

namespace kestrova::i18n {
namespace {

enum Lang : int { kEN = 0, kPT = 1 };

// The current language as an index into Codes(). Only the index changes, so
// readers need one atomic load and never see a half-written text.
std::atomic<int> current{kEN};

const std::string& Code(int lang) {
  static const std::string codes[2] = {"en", "pt-BR"};
  return codes[lang == kPT ? kPT : kEN];
}

int LangOf(std::string_view locale) {
  const std::string s = base::ToLower(base::TrimSpace(locale));
  if (s == "pt") return kPT;
  // The size test comes first so that s[2] exists; "pt-" is enough, "ptx" is not.
  if (s.size() > 2 && s.starts_with("pt") && (s[2] == '-' || s[2] == '_' || s[2] == '.')) {
    return kPT;
  }
  return kEN;
}

}  // namespace

const std::string& Normalize(std::string_view locale) { return Code(LangOf(locale)); }

void Set(std::string_view locale) { current.store(LangOf(locale), std::memory_order_relaxed); }

const std::string& Current() { return Code(current.load(std::memory_order_relaxed)); }

bool IsPT() { return current.load(std::memory_order_relaxed) == kPT; }

std::string_view T(std::string_view en, std::string_view pt) { return IsPT() ? pt : en; }

const std::string& Error::Message() const { return IsPT() ? pt_ : en_; }

base::Error E(std::string en, std::string pt) {
  // The constructor is private and E is its friend, so new is called here; std::make_shared could
  // not reach it.
  return base::Error(std::shared_ptr<const base::ErrorNode>(new Error(std::move(en), std::move(pt))));
}

std::string FromEnv() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr) continue;
    const std::string_view v(value);
    if (v.empty() || v == "C" || v == "POSIX" || v.starts_with("C.")) continue;
    return Normalize(v);
  }
  return std::string();
}

}  // namespace kestrova::i18n
