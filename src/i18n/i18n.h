#pragma once
// The interface language and bilingual messages.
//
// Every message the program shows exists in English and in Brazilian
// Portuguese; callers always pass both texts together, English first. There
// is one process-wide language, "en" until something sets it. Any thread may
// read or set it at any time: it is one atomically replaced value, read with
// a single atomic load and no lock, so a message built at the same moment as
// a change may come out in either language.
//
//   inline const base::Error ErrNoPDF = i18n::E("no PDF found", "nenhum PDF encontrado");
//   i18n::Set("pt_BR.UTF-8");
//   ErrNoPDF.Message();                                   // "nenhum PDF encontrado"
//   i18n::Errorf("could not read PDF: %w", "não foi possível ler o PDF: %w", err);
//
// Texts from T and Sprintf and errors from Errorf keep the language current
// when they were made; an error from E reads the language each time its text
// is asked for. None of these operations fails: an unknown locale is English.
#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/errors.h"
#include "base/format.h"

namespace kestrova::i18n {

// The language code for a locale or language text: "pt-BR" for "pt" or "pt"
// followed by "-", "_" or "." (after trimming white space and lower-casing),
// "en" for anything else, the empty text included. The result refers to a
// code that lives for the whole process.
const std::string& Normalize(std::string_view locale);

// Makes Normalize(locale) the current language.
void Set(std::string_view locale);

// The current language code, "en" or "pt-BR". Allocates nothing.
const std::string& Current();

// True when the current language is "pt-BR".
bool IsPT();

// The Portuguese text when IsPT(), else the English one. Returns a view of
// one of its arguments: keep the texts alive as long as the view (literals
// always are), or copy it into a std::string.
std::string_view T(std::string_view en, std::string_view pt);

// T of the two formats, formatted with Go verbs. Both formats take the same
// arguments in the same order; the arguments are not translated.
//
// The formats are template parameters so that an unqualified call with an
// Error argument is not taken over by base::Sprintf / base::Errorf, which
// argument-dependent lookup also finds.
template <typename En, typename Pt, typename... A>
  requires(std::convertible_to<const En&, std::string_view> &&
           std::convertible_to<const Pt&, std::string_view>)
std::string Sprintf(const En& en, const Pt& pt, const A&... args) {
  const base::FormatArg list[] = {base::FormatArg(args)..., base::FormatArg(std::string_view())};
  return base::SprintfArgs(T(std::string_view(en), std::string_view(pt)), std::span<const base::FormatArg>(list, sizeof...(A)));
}

// An error with the text of Sprintf; every %w argument stays in its chain, so
// base::Is still finds a fixed error through the result.
template <typename En, typename Pt, typename... A>
  requires(std::convertible_to<const En&, std::string_view> &&
           std::convertible_to<const Pt&, std::string_view>)
base::Error Errorf(const En& en, const Pt& pt, const A&... args) {
  const base::FormatArg list[] = {base::FormatArg(args)..., base::FormatArg(std::string_view())};
  return base::ErrorfArgs(T(std::string_view(en), std::string_view(pt)), std::span<const base::FormatArg>(list, sizeof...(A)));
}

// The body of a bilingual error: two fixed texts, one chosen each time the
// message is read. Made only by E.
class Error final : public base::ErrorNode {
 public:
  const std::string& Message() const override;
  std::span<const base::Error> Wrapped() const override { return {}; }

 private:
  friend base::Error E(std::string en, std::string pt);
  Error(std::string en, std::string pt) : en_(std::move(en)), pt_(std::move(pt)) {}

  std::string en_;
  std::string pt_;
};

// A new error identity (compare with base::Is) whose Message() is the `pt`
// text while the language is "pt-BR" and the `en` text otherwise, decided at
// each read. Formatting it into another text fixes the language of that
// moment.
base::Error E(std::string en, std::string pt);

// The language the environment asks for: Normalize of the first of
// "LC_ALL", "LC_MESSAGES", "LANG" that is set, not empty, not "C" or "POSIX"
// and not "C." followed by anything; the empty text when none qualifies (the
// environment expresses no choice). Does not change the current language.
std::string FromEnv();

}  // namespace kestrova::i18n
