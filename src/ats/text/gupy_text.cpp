#include "ats/text/gupy_text.h"

#include "ats/text/html_text.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::ats {
namespace {

const base::Regex& entityPattern() {
  static const base::Regex re =
      base::Regex::MustCompile(R"(&(?:#\d+|#[xX][0-9a-fA-F]+|[a-zA-Z][a-zA-Z0-9]*);)");
  return re;
}

const base::Regex& headingPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      "(?m)^[ \\t]*(Responsabilidades e atribui[\u00e7c][\u00f5o]es|"
      "Requisitos e qualifica[\u00e7c][\u00f5o]es|Informa[\u00e7c][\u00f5o]es adicionais|"
      "Etapas do processo|Sobre a vaga)\\s*");
  return re;
}

const base::Regex& gluedPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"(([\p{Ll}\d%)][.!?;:]|\p{Ll}\p{Lu}+[.!?;:]|\p{Lu};)(\p{Lu}\p{Ll}))");
  return re;
}

const base::Regex& emojiPattern() {
  static const base::Regex re = base::Regex::MustCompile(
      R"((\S)([\x{1F300}-\x{1FAFF}\x{2600}-\x{27BF}]\x{FE0F}?)[ \t]*(\p{Lu}))");
  return re;
}

// Whether text holds the start of a section heading; without one the
// heading pattern cannot match, and the scan for it is skipped.
bool mayHoldHeading(std::string_view text) {
  for (std::string_view start : {"Responsabilidades e atribui", "Requisitos e qualifica", "Informa",
                                 "Etapas do processo", "Sobre a vaga"}) {
    if (text.find(start) != std::string_view::npos) return true;
  }
  return false;
}

bool isEmoji(char32_t r) { return (r >= 0x1F300 && r <= 0x1FAFF) || (r >= 0x2600 && r <= 0x27BF); }

bool hasEmoji(std::string_view text) {
  // Both ranges encode with a lead byte of 0xE2 (U+2600..U+27BF) or 0xF0
  // (U+1F300..U+1FAFF): text with neither needs no decoding.
  if (text.find('\xE2') == std::string_view::npos && text.find('\xF0') == std::string_view::npos) {
    return false;
  }
  for (const base::RuneAt& at : base::Runes(text)) {
    if (isEmoji(at.rune)) return true;
  }
  return false;
}

}  // namespace

bool mayGlueSentences(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '.' && c != '!' && c != '?' && c != ';' && c != ':') continue;
    base::DecodedRune upper = base::DecodeRune(text, i + 1);
    if (upper.size == 0 || !base::IsUpper(upper.rune)) continue;
    base::DecodedRune lower = base::DecodeRune(text, i + 1 + upper.size);
    if (lower.size != 0 && base::IsLower(lower.rune)) return true;
  }
  return false;
}

std::string GupyText(std::string_view description) {
  std::string text(description);
  // A reference starts with "&": text without one needs no pattern scan.
  for (int pass = 0; pass < 2 && text.find('&') != std::string::npos && entityPattern().Match(text);
       ++pass) {
    text = UnescapeHTML(text);
  }
  text = HTMLToText(text);
  if (mayHoldHeading(text)) text = headingPattern().ReplaceAll(text, "\n\n$1\n");
  if (mayGlueSentences(text)) text = gluedPattern().ReplaceAll(text, "$1\n$2");
  if (hasEmoji(text)) text = emojiPattern().ReplaceAll(text, "$1\n$2 $3");
  return collapse(text);
}

}  // namespace kestrova::ats
