/*
 * Turns the raw text of profile pages into one plain document. A reader polls readyText until the
 * profile shows, then passes the text through cutChrome, which drops what follows the profile, and
 * CleanText, which tidies the lines that remain; BuildDocument joins the results under headings.
 * The functions keep no state between calls and share only the constant phrase lists below. Those
 * lists are matched against normalised text, so an entry in any other form would never match.
 */
#include "linkedin/profile_text.h"

#include <algorithm>

#include "base/text.h"
#include "base/url.h"
#include "linkedin/linkedin.h"

namespace kestrova::linkedin {
namespace {

using list = std::vector<std::string_view>;

const list notReadyOpenings = {"load more", "more profiles for you", "explore premium profiles",
                               "carregar mais", "mais perfis para voce", "explorar perfis premium",
                               "cargar mas", "mas perfiles para ti", "explorar perfiles premium"};
// One of these headings is enough to cut the text, so a phrase that could stand alone on a line of
// a real profile does not belong here.
const list sidePanelHeadings = {
    "more profiles for you", "explore premium profiles", "people also viewed",
    "people you may know", "others also viewed", "mais perfis para voce",
    "explorar perfis premium", "pessoas tambem viram", "outras pessoas tambem viram",
    "pessoas que talvez voce conheca", "mas perfiles para ti", "explorar perfiles premium",
    "otras personas tambien vieron", "otros usuarios tambien vieron", "la gente tambien vio",
    "personas que quizas conozcas"};
const list footerEntries = {
    "accessibility", "talent solutions", "careers", "privacy & terms", "questions?",
    "select language", "advertising", "ad choices", "community guidelines",
    "marketing solutions", "small business", "safety center", "acessibilidade", "carreiras",
    "privacidade e termos", "duvidas?", "selecionar idioma", "publicidade",
    "opcoes de anuncios", "diretrizes da comunidade", "solucoes de marketing",
    "central de seguranca", "accesibilidad", "empleo", "privacidad y condiciones",
    "¿preguntas?", "seleccionar idioma", "publicidad", "preferencias de publicidad",
    "normas comunitarias", "soluciones de marketing", "centro de seguridad"};
// These words can also head a part of the profile, so they cut only when a footer entry comes
// next: "About" then "Accessibility" is the footer, "About" then a summary is not.
const list footerOpeners = {"about", "sobre", "acerca de"};
const list noiseLines = {"…see more", "...see more", "see more", "…show more", "show more",
                         "show less", "show all", "endorse", "follow", "message", "more",
                         "show credential", "edit", "add", "open to", "add profile section"};

// Compares whole lines: "more" is noise, "more than ten years" is not.
bool in(const list& l, std::string_view s) { return std::find(l.begin(), l.end(), s) != l.end(); }

std::vector<std::string> splitLines(std::string_view text) {
  return base::Split(base::ReplaceAll(text, "\r\n", "\n"), "\n");
}

}  // namespace

bool readyText(std::string_view text) {
  std::string f = foldLabel(base::TrimSpace(text));
  if (f.empty()) return false;
  return std::none_of(notReadyOpenings.begin(), notReadyOpenings.end(),
                      [&](std::string_view o) { return f.starts_with(o); });
}

std::string cutChrome(std::string_view text) {
  std::vector<std::string> lines = splitLines(text);
  // Kept index for index with lines, so a match in the folded text gives the place to cut the
  // original.
  std::vector<std::string> folded;
  folded.reserve(lines.size());
  for (const std::string& l : lines) folded.push_back(foldLabel(l));
  auto nextNonEmpty = [&](size_t i) -> std::string_view {
    for (size_t j = i + 1; j < folded.size(); j++) {
      if (!folded[j].empty()) return folded[j];
    }
    return {};
  };
  for (size_t i = 0; i < folded.size(); i++) {
    const std::string& f = folded[i];
    if (f.empty()) continue;
    // A footer entry also needs a second one after it, because a single word such as "careers" can
    // occur in a profile.
    bool cut = in(sidePanelHeadings, f) ||
               ((in(footerEntries, f) || in(footerOpeners, f)) && in(footerEntries, nextNonEmpty(i)));
    if (!cut) continue;
    std::string head = base::Join(std::vector<std::string>(lines.begin(), lines.begin() + i), "\n");
    return base::TrimRight(head, "\n ");
  }
  return std::string(text);
}

std::string CleanText(std::string_view text) {
  // Non-breaking spaces become plain ones first, so that collapsing, trimming and the noise match
  // treat them alike.
  std::string t = base::ReplaceAll(base::ReplaceAll(text, "\r\n", "\n"), "\u00a0", " ");
  std::vector<std::string> kept;
  std::string lastText;
  bool haveText = false;
  for (const std::string& raw : base::Split(t, "\n")) {
    std::string line = base::TrimSpace(base::CollapseSpace(raw));
    std::string low = base::ToLower(line);
    if (in(noiseLines, low) || low.starts_with("show all ")) continue;
    if (!line.empty()) {
      // The comparison is with the last text kept, across empty and noise lines: "Acme", "show
      // more", "Acme" leaves one "Acme". Repeats with other text between them stay.
      if (haveText && line == lastText) continue;
      kept.push_back(line);
      lastText = line;
      // An empty line is kept only after text, so none leads and no two follow each other.
      haveText = true;
    } else if (!kept.empty() && !kept.back().empty()) {
      kept.push_back("");
    }
  }
  return base::TrimSpace(base::Join(kept, "\n"));
}

std::string BuildDocument(std::string_view profile_url, const std::vector<Section>& sections) {
  std::string doc = "LinkedIn profile: " + std::string(profile_url) + "\n";
  for (const Section& s : sections) {
    std::string body = base::TrimSpace(s.Text);
    // A section without text gets no heading either.
    if (body.empty()) continue;
    doc += "\n=== " + s.Title + " ===\n" + body + "\n";
  }
  return doc;
}

std::string ProfileURL(std::string_view name) {
  return SiteURL() + "/in/" + base::url::PathEscape(name) + "/";
}

}  // namespace kestrova::linkedin
