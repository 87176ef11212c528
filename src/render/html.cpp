/*
 * Builds the résumé page and the cover-letter page, each as one HTML string. The two entry points
 * at the end pick a word table and a paper, fill a view, then run head, top, a body and foot over
 * one Page; that order matters, because foot closes the tags head leaves open. The view points at
 * the caller's résumé and the word table, so it must not outlive the call. Outside values are
 * written through Page::text or Page::href, and raw carries the markup.
 */
#include "render/html.h"

#include <vector>

#include "base/html.h"
#include "base/regex.h"
#include "base/text.h"

namespace kestrova::render {
namespace {

// The style sheet both pages share; "@PAGE@" is the CSS page size.
constexpr std::string_view kStyle = R"(@page { size: @PAGE@; margin: 0.55in 0.7in; }
* { box-sizing: border-box; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { margin: 0; background: #fff; color: #1d1d1f; font-family: Calibri, Carlito, Arial, "Liberation Sans", Helvetica, sans-serif; font-size: 10.5pt; line-height: 1.35; }
@media screen { body { max-width: 8.5in; margin: 0.5in auto; padding: 0 0.7in; } }
a { color: inherit; text-decoration: none; }
h1 { font-size: 21pt; line-height: 1.1; margin: 0; letter-spacing: 0.01em; color: #111; }
.headline { font-size: 11.5pt; margin-top: 3pt; color: #2f4a68; }
.contact { font-size: 9.5pt; margin-top: 1.5pt; color: #333; }
h1 + .contact, .headline + .contact { margin-top: 5pt; }
.sep { color: #999; }
h2 { font-size: 10.5pt; text-transform: uppercase; letter-spacing: 0.08em; color: #2f4a68; margin: 13pt 0 5pt; padding-bottom: 2pt; border-bottom: 0.75pt solid #9fb0c3; break-after: avoid; page-break-after: avoid; }
p { margin: 0; }
.entry { margin-bottom: 7pt; }
.entry:last-child { margin-bottom: 0; }
.row { display: flex; justify-content: space-between; align-items: baseline; gap: 12pt; break-after: avoid; page-break-after: avoid; }
.what b { font-weight: 700; }
.at { color: #333; }
.where { color: #666; }
.when { white-space: nowrap; color: #444; font-size: 9.5pt; }
ul { margin: 2pt 0 0; padding-left: 13pt; }
li { margin-top: 1.5pt; padding-left: 2pt; break-inside: avoid; page-break-inside: avoid; }
.letter { margin-top: 12pt; padding-top: 20pt; border-top: 0.75pt solid #9fb0c3; font-size: 11pt; line-height: 1.45; }
.letter p { margin-bottom: 10pt; break-inside: avoid; page-break-inside: avoid; }
)";

// What the page templates read.
struct view {
  std::string Title;
  std::string Page;  // the CSS page size: "A4" or "letter"
  std::string Name;
  std::vector<ContactLine> Contact;
  // Null on the letter, which makes top leave out the headline; resumeBody reads through it
  // unchecked, so it must be set before that call.
  const resume::Resume* R = nullptr;  // the résumé page only
  std::vector<std::vector<std::string>> Paras;  // the letter only
  const words* W = nullptr;
  std::string_view Lang;
};

view newView(std::string_view name, const Paper& paper, std::string_view doc_word, const words& w,
             std::vector<ContactLine> contact) {
  view v;
  v.Name = base::TrimSpace(name);
  // The name "Ana Souza" and the word "Resume" give "Ana Souza – Resume"; a blank name gives
  // "Resume" alone, with no stray dash.
  v.Title = v.Name.empty() ? std::string(doc_word) : v.Name + " – " + std::string(doc_word);
  // Only these two values can come out, which is why head may put Page into the style sheet
  // unescaped.
  v.Page = paper == PaperLetter ? "letter" : "A4";
  v.Contact = std::move(contact);
  v.W = &w;
  v.Lang = w.Code;
  return v;
}

// The page's writer: text goes in escaped, addresses checked and escaped.
class Page {
 public:
  Page& raw(std::string_view s) {
    out_ += s;
    return *this;
  }
  Page& text(std::string_view s) {
    out_ += base::EscapeHTML(s);
    return *this;
  }
  // An address for an href attribute: one with an unsafe scheme links
  // nowhere.
  Page& href(std::string_view address) {
    out_ += SafeScheme(address) ? base::EscapeHTML(NormalizeURL(address)) : "#";
    return *this;
  }
  // Moves the page out instead of copying it, so this must be the last call on a Page.
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

void head(Page& p, const view& v) {
  // The size lands in the @page rule, and the PDF printer is told to prefer that rule over its
  // paper argument, so this decides the printed sheet.
  std::string style = base::ReplaceAll(kStyle, "@PAGE@", v.Page);
  p.raw("<!DOCTYPE html>\n<html lang=\"").text(v.Lang).raw("\">\n<head>\n<meta charset=\"utf-8\">\n<title>");
  // The style goes in raw because browsers do not decode entities inside a style element: escaped
  // quotes would break the font names.
  p.text(v.Title).raw("</title>\n<style>\n").raw(style).raw("</style>\n</head>\n<body>\n");
}

void top(Page& p, const view& v) {
  if (!v.Name.empty()) p.raw("<h1>").text(v.Name).raw("</h1>\n");
  if (v.R != nullptr) {
    if (std::string h = base::TrimSpace(v.R->Headline); !h.empty()) {
      p.raw("<p class=\"headline\">").text(h).raw("</p>\n");
    }
  }
  for (const ContactLine& line : v.Contact) {
    p.raw("<p class=\"contact\">");
    for (size_t i = 0; i < line.size(); ++i) {
      if (i > 0) p.raw("<span class=\"sep\"> | </span>");
      const contactItem& item = line[i];
      if (item.Href.empty()) {
        p.text(item.Text);
      } else {
        p.raw("<a href=\"").href(item.Href).raw("\">").text(item.Text).raw("</a>");
      }
    }
    p.raw("</p>\n");
  }
}

// Expects blank items to be gone already (see nonEmpty at the callers); an empty list writes no
// tags at all.
void bullets(Page& p, const std::vector<std::string>& items) {
  if (items.empty()) return;
  p.raw("<ul>\n");
  for (const std::string& i : items) p.raw("<li>").text(i).raw("</li>\n");
  p.raw("</ul>\n");
}

void sectionStart(Page& p, std::string_view word) { p.raw("<section>\n<h2>").text(word).raw("</h2>\n"); }
void sectionEnd(Page& p) { p.raw("</section>\n"); }

// Closes the "what" div the caller left open, adds the dates, then closes the "row" div. The
// "entry" div stays open, so the caller must still close it.
void rowEnd(Page& p, const std::string& when) {
  p.raw("</div><div class=\"when\">").text(when).raw("</div></div>\n");
}

void resumeBody(Page& p, const view& v) {
  const resume::Resume& r = *v.R;
  const words& w = *v.W;
  if (std::string s = base::TrimSpace(r.Summary); !s.empty()) {
    sectionStart(p, w.Summary);
    p.raw("<p>").text(s).raw("</p>\n");
    sectionEnd(p);
  }
  // Tests the list itself, not its contents: a single role with every field blank still gives the
  // section, unlike skills and certifications, which are filtered first.
  if (!r.Experience.empty()) {
    sectionStart(p, w.Experience);
    for (const resume::Role& role : r.Experience) {
      std::string title = base::TrimSpace(role.Title), company = base::TrimSpace(role.Company);
      std::string where = base::TrimSpace(role.Location);
      p.raw("<div class=\"entry\"><div class=\"row\"><div class=\"what\">");
      if (!title.empty()) p.raw("<b>").text(title).raw("</b>");
      if (!title.empty() && !company.empty()) p.raw("<span class=\"at\"> · </span>");
      if (!company.empty()) p.raw("<span class=\"at\">").text(company).raw("</span>");
      if (!where.empty()) p.raw("<span class=\"where\"> · ").text(where).raw("</span>");
      rowEnd(p, dateRange(role.Start, role.End, role.Current, w));
      bullets(p, nonEmpty(role.Bullets));
      p.raw("</div>\n");
    }
    sectionEnd(p);
  }
  if (!r.Education.empty()) {
    sectionStart(p, w.Education);
    for (const profile::Education& e : r.Education) {
      std::string line = degree(e.Degree, e.Field), school = base::TrimSpace(e.School);
      p.raw("<div class=\"entry\"><div class=\"row\"><div class=\"what\">");
      if (!line.empty()) p.raw("<b>").text(line).raw("</b><span class=\"at\"> · </span>");
      p.raw("<span class=\"at\">").text(school).raw("</span>");
      rowEnd(p, dateRange(e.Start, e.End, false, w));
      p.raw("</div>\n");
    }
    sectionEnd(p);
  }
  if (std::vector<std::string> skills = nonEmpty(r.Skills); !skills.empty()) {
    sectionStart(p, w.Skills);
    // Joined before escaping, so one call covers the whole line: "C++ & <Rust>" is written as "C++
    // &amp; &lt;Rust&gt;".
    p.raw("<p>").text(base::Join(skills, ", ")).raw("</p>\n");
    sectionEnd(p);
  }
  if (!r.Languages.empty()) {
    sectionStart(p, w.Languages);
    p.raw("<p>").text(languageLine(r.Languages)).raw("</p>\n");
    sectionEnd(p);
  }
  if (std::vector<std::string> certs = nonEmpty(r.Certs); !certs.empty()) {
    sectionStart(p, w.Certifications);
    bullets(p, certs);
    sectionEnd(p);
  }
}

void letterBody(Page& p, const view& v) {
  p.raw("<div class=\"letter\">\n");
  for (const std::vector<std::string>& para : v.Paras) {
    p.raw("<p>");
    for (size_t i = 0; i < para.size(); ++i) {
      // The break goes before each line but the first, so a paragraph never ends in an empty line.
      if (i > 0) p.raw("<br>\n");
      p.text(para[i]);
    }
    p.raw("</p>\n");
  }
  p.raw("</div>\n");
}

void foot(Page& p) { p.raw("</body>\n</html>\n"); }

// The letter's paragraphs, each a list of trimmed, non-empty lines: blocks
// are cut at every line holding only spaces and tabs.
std::vector<std::vector<std::string>> letterParagraphs(std::string_view letter) {
  static const base::Regex kBlankLine = base::Regex::MustCompile(R"(\n[ \t]*\n)");
  // "\r\n" must be replaced first: were lone "\r" turned first, each "\r\n" would become two
  // newlines and split a paragraph at every line.
  std::string text = base::ReplaceAll(base::ReplaceAll(letter, "\r\n", "\n"), "\r", "\n");
  std::vector<std::vector<std::string>> paras;
  // A match takes two newlines, so "a\n\n\nb" splits into "a" and "\nb"; the empty line left in
  // the second block is dropped by the trim below.
  for (const std::string& block : kBlankLine.Split(text)) {
    std::vector<std::string> lines;
    for (const std::string& line : base::Split(block, "\n")) {
      if (std::string t = base::TrimSpace(line); !t.empty()) lines.push_back(std::move(t));
    }
    // Blocks without text are skipped, so blank lines at either end of the letter give no empty
    // paragraph.
    if (!lines.empty()) paras.push_back(std::move(lines));
  }
  return paras;
}

}  // namespace

std::string HTML(const Options& opts, const resume::Resume& r) {
  const words& w = wordsFor(r.Language);
  view v = newView(r.Name, ChoosePaper(opts.PaperSize, r.Contact.Location), w.Resume, w,
                   contactLines(r.Contact.Email, r.Contact.Phone, r.Contact.Location, r.Contact.Links));
  // Must come before top and resumeBody, which both read the résumé through this pointer.
  v.R = &r;
  Page p;
  head(p, v);
  top(p, v);
  resumeBody(p, v);
  foot(p);
  return p.take();
}

std::string CoverLetterHTML(std::string_view name, const resume::Contact& contact, std::string_view letter,
                            const Options& opts) {
  const words& w = wordsFor(opts.Language);
  view v = newView(name, ChoosePaper(opts.PaperSize, contact.Location), w.CoverLetter, w,
                   contactLines(contact.Email, contact.Phone, contact.Location, contact.Links));
  v.Paras = letterParagraphs(letter);
  Page p;
  head(p, v);
  top(p, v);
  letterBody(p, v);
  foot(p);
  return p.take();
}

}  // namespace kestrova::render
