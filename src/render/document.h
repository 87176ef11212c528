#pragma once
// What the résumé and cover-letter documents share, whatever their format:
// the paper, the words of each document language, the contact lines, dates
// and degree lines as shown, and the documents' file names. The HTML pages
// (html.h) and the Word document (docx.h) are both built from these, so the
// two formats read the same.
//
// Everything here is a pure function of its arguments and of tables built
// once; any thread may call it at any time.
#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile/profile.h"
#include "resume/resume.h"

namespace kestrova::render {

// The paper of a document: "Letter" or "A4". Any other value counts as no
// choice (see PaperFor).
using Paper = std::string;
inline constexpr std::string_view PaperLetter = "Letter";
inline constexpr std::string_view PaperA4 = "A4";

// What the caller chooses for a document.
struct Options {
  Paper PaperSize;       // "Letter" or "A4"; anything else: PaperFor the location
  std::string Language;  // a language tag ("en", "pt-BR"); the cover letter's words only
};

// The vocabulary of one document language.
struct words {
  std::string_view Code;  // "en", "pt" or "es"; also the page's lang attribute
  std::string_view Resume;
  std::string_view CoverLetter;
  std::string_view Summary;
  std::string_view Experience;
  std::string_view Education;
  std::string_view Skills;
  std::string_view Languages;
  std::string_view Certifications;
  std::string_view Present;  // the end of a current role
  std::array<std::string_view, 12> Months;  // abbreviations, January first
};

// The words of a language tag: the part before the first "-", trimmed and
// lower-cased, among "en", "pt" and "es"; English for anything else.
const words& wordsFor(std::string_view tag);

// "Letter" when the location is in the United States (a state code as a
// whole comma-separated item, upper case, optionally with a ZIP code; or a
// country or state name as a whole word in any case), else "A4".
Paper PaperFor(std::string_view location);

// `chosen` when it is "Letter" or "A4", else PaperFor(location).
Paper ChoosePaper(std::string_view chosen, std::string_view location);

// One item of a contact line: what is shown, and the address it links to
// (empty for plain text).
struct contactItem {
  std::string Text;
  std::string Href;
};
using ContactLine = std::vector<contactItem>;

// At most two lines: location, e-mail (linked with "mailto:") and phone;
// then one item per link. A line without items is left out.
std::vector<ContactLine> contactLines(std::string_view email, std::string_view phone, std::string_view location,
                                      const std::vector<profile::Link>& links);

// A link's address and shown text: the trimmed address, with "https://" in
// front when it holds no "://" and does not begin with "mailto:"; shown
// without a leading "https://", "http://" or "www." and one trailing "/".
// An empty address gives two empty texts.
std::pair<std::string, std::string> linkTarget(std::string_view address);

// Whether a link's address may be followed from a document: an address
// without a scheme, or one whose scheme is http, https or mailto (in any
// case). "javascript:" and every other scheme are refused.
bool SafeScheme(std::string_view address);

// The address with every byte that may not stand in a URL (spaces, quotes,
// controls, non-ASCII) percent-encoded; existing %-escapes are kept.
std::string NormalizeURL(std::string_view address);

// "Degree, Field", or whichever of the two is given (trimmed).
std::string degree(std::string_view deg, std::string_view field);

// "YYYY-MM" as the month's abbreviation and the year ("Mar 2021"); any
// other text trimmed and shown as it is.
std::string formatDate(std::string_view date, const words& w);

// "start – end", with the Present word as the end of a current role; one
// end alone when the other is empty or both are the same.
std::string dateRange(std::string_view start, std::string_view end, bool current, const words& w);

// The languages in one line: "Portuguese (native), English (C1)"; a blank
// level is left out.
std::string languageLine(const std::vector<profile::Language>& langs);

// The items trimmed, empty ones dropped, order kept.
std::vector<std::string> nonEmpty(const std::vector<std::string>& items);

// The résumé file's name: slugs of the résumé's name, the Resume word of its
// language and the suffix, joined by "-", then "." and the extension's slug
// ("Joao-da-Silva-Curriculo-Acme-Ltda.pdf"). The extension keeps its case.
std::string FileName(const resume::Resume& r, std::string_view suffix, std::string_view ext);
// The same with the CoverLetter word, always ".pdf".
std::string CoverLetterFileName(const resume::Resume& r, std::string_view suffix);

// The file-name form of a text: ASCII letters and digits kept (case too),
// accents dropped, apostrophes, full stops and "&" dropped, every other run
// of characters one "-" between kept ones.
std::string Slug(std::string_view text);

}  // namespace kestrova::render
