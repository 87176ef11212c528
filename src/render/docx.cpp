/*
 * Builds a résumé as a .docx package in memory. DOCXWith picks the paper, lets a docx object
 * collect the body XML and the link addresses while it walks the résumé, then hands the named
 * parts to the ZIP writer. Résumé text is escaped by run() or esc(), whereas properties and
 * finished runs are spliced in as raw XML. Ids must agree across parts: style ids between para()
 * and styles(), the list number between bullets() and numbering(), and relationship ids between
 * link() and documentRels(). The body must be built before the document and relationship parts are
 * written.
 */
#include "render/docx.h"

#include <vector>

#include "base/format.h"
#include "base/text.h"
#include "platform/zip/zip.h"

namespace kestrova::render {
namespace {

// Has to be the very first bytes of a part, since XML allows nothing before its declaration.
constexpr std::string_view kXMLHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Page geometry in twentieths of a point.
struct geometry {
  int width, height;
};
// There are 1440 units to the inch, so 12240 by 15840 is 8.5 by 11 in; the A4 figures are 210 by
// 297 mm, rounded.
constexpr geometry kLetter{12240, 15840};
constexpr geometry kA4{11906, 16838};
constexpr int kMarginTopBottom = 792;   // 0.55 in
constexpr int kMarginLeftRight = 1008;  // 0.7 in

// XML's character escaping; characters XML does not allow (most controls,
// lone surrogates, invalid UTF-8) become U+FFFD.
std::string esc(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    base::DecodedRune d = base::DecodeRune(s, i);
    char32_t r = d.rune;
    // A byte that does not decode comes back as U+FFFD with size 1, whereas a genuine U+FFFD takes
    // three bytes in UTF-8.
    bool invalid_byte = r == 0xFFFD && d.size == 1;
    i += d.size;
    // Each continue here belongs to the while loop, so an escaped character skips the range check
    // below. The index has already moved past the character, so the loop still advances.
    switch (r) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&#34;"; continue;
      case '\'': out += "&#39;"; continue;
      // Tabs and line ends are written as character references because a parser turns literal ones
      // inside an attribute value into spaces, and esc() also serves the relationships' Target
      // attribute.
      case '\t': out += "&#x9;"; continue;
      case '\n': out += "&#xA;"; continue;
      case '\r': out += "&#xD;"; continue;
      default: break;
    }
    bool allowed = (r >= 0x20 && r <= 0xD7FF) || (r >= 0xE000 && r <= 0xFFFD) || (r >= 0x10000 && r <= 0x10FFFF);
    if (!allowed || invalid_byte) {
      out += "\uFFFD";
    } else {
      base::AppendRune(out, r);
    }
  }
  return out;
}

// One run: optional run properties, then the text, its line breaks as
// break elements and its tabs as spaces.
std::string run(std::string_view text, std::string_view props = {}) {
  std::string out = "<w:r>";
  // The properties are raw XML and go in unescaped; only the text passes through esc().
  if (!props.empty()) out += "<w:rPr>" + std::string(props) + "</w:rPr>";
  // Folding "\r\n" first makes it one break: "a\r\nb" gives the pieces "a" and "b" with a single
  // w:br between them. A lone "\r" is not a break and goes on to esc().
  std::vector<std::string> pieces = base::Split(base::ReplaceAll(text, "\r\n", "\n"), "\n");
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += "<w:br/>";
    // Without xml:space="preserve" a reader may drop leading and trailing spaces, which separators
    // such as " | " and " · " depend on.
    out += "<w:t xml:space=\"preserve\">" + esc(base::ReplaceAll(pieces[i], "\t", " ")) + "</w:t>";
  }
  return out + "</w:r>";
}

// The document body as it is built, and the hyperlink addresses met on the
// way (each one relationship, rId3 onwards).
class docx {
 public:
  // The tab is the position of the right tab stop that entry() uses, in twentieths of a point from
  // the left margin.
  explicit docx(int tab) : tab_(tab) {}

  // Appends one paragraph. The style must be an id defined in styles(), and the runs must already
  // be XML from run() or link(), because nothing is escaped here. The style element comes before
  // the other properties, as the schema fixes their order.
  void para(std::string_view style, std::string_view props, std::string_view runs) {
    body_ += base::Sprintf("<w:p><w:pPr><w:pStyle w:val=\"%s\"/>%s</w:pPr>%s</w:p>", style, props, runs);
  }

  void heading(std::string_view word) { para("Heading1", "", run(word)); }

  // Writes one heading line for a role or a degree; callers pass trimmed texts, since emptiness
  // decides which pieces and separators appear. The title takes its bold from the Heading2 style,
  // and the later runs switch bold off. "Lead", "Solo", "Porto" gives "Lead · Solo · Porto", while
  // "Solo" without a title starts the line with no separator.
  void entry(std::string_view title, std::string_view company, std::string_view location, std::string_view dates) {
    std::string runs;
    if (!title.empty()) runs += run(title);
    if (!company.empty()) {
      runs += run((title.empty() ? "" : " · ") + std::string(company), "<w:b w:val=\"0\"/>");
    }
    if (!location.empty()) {
      runs += run(" · " + std::string(location), "<w:b w:val=\"0\"/><w:color w:val=\"666666\"/>");
    }
    if (!dates.empty()) {
      // The tab character moves on to the right-aligned stop set below, so the dates end flush
      // with the right margin. Without dates no tab is written.
      runs += "<w:r><w:tab/></w:r>";
      // Run sizes are in half-points, so 19 is 9.5 pt.
      runs += run(dates, "<w:b w:val=\"0\"/><w:color w:val=\"444444\"/><w:sz w:val=\"19\"/>");
    }
    // The stop is set on the paragraph rather than in the Heading2 style because it depends on the
    // paper, while styles() is the same for both papers.
    para("Heading2", base::Sprintf("<w:tabs><w:tab w:val=\"right\" w:pos=\"%d\"/></w:tabs>", tab_), runs);
  }

  void bullets(const std::vector<std::string>& items) {
    for (const std::string& item : nonEmpty(items)) {
      // The numId 1 is the list that numbering() defines. Line breaks inside an item stay within
      // its paragraph, so it remains one bullet.
      para("ListBullet", "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>", run(item));
    }
  }

  // A contact item: a hyperlink for an http, https or mailto address, else
  // plain text.
  std::string link(const contactItem& item) {
    const std::string& href = item.Href;
    if (!href.starts_with("http://") && !href.starts_with("https://") && !href.starts_with("mailto:")) {
      return run(item.Text);
    }
    // The address is stored before the id is computed, so the size already counts it: the first
    // link gives 1 + 2 = rId3, which is what documentRels() writes for index 0. An address met
    // twice gets two relationships.
    links_.push_back(NormalizeURL(href));
    return base::Sprintf("<w:hyperlink r:id=\"rId%d\" w:history=\"1\">%s</w:hyperlink>", links_.size() + 2,
                         run(item.Text, "<w:rStyle w:val=\"Hyperlink\"/>"));
  }

  void build(const resume::Resume& r, const words& w);

  const std::string& body() const { return body_; }
  const std::vector<std::string>& links() const { return links_; }

 private:
  int tab_;
  std::string body_;
  // Percent-encoded but not yet XML-escaped; documentRels() does that. The position in the list
  // determines the relationship id, so the order must not change after link() has returned.
  std::vector<std::string> links_;
};

// Appends the sections in reading order. Call it once per object, because neither the body nor the
// links are cleared first. A section whose list or text is empty leaves out its heading as well.
void docx::build(const resume::Resume& r, const words& w) {
  if (std::string name = base::TrimSpace(r.Name); !name.empty()) para("Title", "", run(name));
  if (std::string h = base::TrimSpace(r.Headline); !h.empty()) {
    para("Normal", "<w:spacing w:after=\"40\"/>", run(h, "<w:color w:val=\"2F4A68\"/><w:sz w:val=\"23\"/>"));
  }
  const resume::Contact& c = r.Contact;
  for (const ContactLine& line : contactLines(c.Email, c.Phone, c.Location, c.Links)) {
    std::string runs;
    for (size_t i = 0; i < line.size(); ++i) {
      // The separator is a run of its own outside the hyperlinks, so it is neither clickable nor
      // styled as a link.
      if (i > 0) runs += run(" | ", "<w:color w:val=\"999999\"/>");
      runs += link(line[i]);
    }
    para("Normal", "", runs);
  }
  if (std::string s = base::TrimSpace(r.Summary); !s.empty()) {
    heading(w.Summary);
    para("Normal", "", run(s));
  }
  if (!r.Experience.empty()) {
    heading(w.Experience);
    for (const resume::Role& role : r.Experience) {
      // Trimming matters here because entry() tests for empty strings: a company of spaces would
      // otherwise leave a bare " · " in the line.
      entry(base::TrimSpace(role.Title), base::TrimSpace(role.Company), base::TrimSpace(role.Location),
            dateRange(role.Start, role.End, role.Current, w));
      bullets(role.Bullets);
    }
  }
  if (!r.Education.empty()) {
    heading(w.Education);
    for (const profile::Education& e : r.Education) {
      // The school takes the company's place in the line. An education entry is never shown as
      // current, so its range does not end in the Present word.
      entry(degree(e.Degree, e.Field), base::TrimSpace(e.School), "", dateRange(e.Start, e.End, false, w));
    }
  }
  if (std::vector<std::string> skills = nonEmpty(r.Skills); !skills.empty()) {
    heading(w.Skills);
    para("Normal", "", run(base::Join(skills, ", ")));
  }
  if (!r.Languages.empty()) {
    heading(w.Languages);
    para("Normal", "", run(languageLine(r.Languages)));
  }
  // Filtering here only decides whether the heading is written; bullets() filters the same list
  // again for its items.
  if (!nonEmpty(r.Certs).empty()) {
    heading(w.Certifications);
    bullets(r.Certs);
  }
}

// The defaults cover the two .rels parts by extension, and the overrides give the other XML parts
// their specific types. Each PartName is an archive name from DOCXWith with a leading "/", so
// renaming a part means changing both places.
std::string contentTypes() {
  return std::string(kXMLHeader) +
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/word/numbering.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/>"
         "<Override PartName=\"/docProps/core.xml\" "
         "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
         "<Override PartName=\"/docProps/app.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
         "</Types>";
}

// The package's entry point: a reader follows the officeDocument relationship to find the body.
// Targets are relative to the package root, and the ids are local to this part, so they do not
// clash with those of documentRels().
std::string packageRels() {
  return std::string(kXMLHeader) +
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
         "Target=\"docProps/core.xml\"/>"
         "<Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
         "Target=\"docProps/app.xml\"/>"
         "</Relationships>";
}

std::string coreProps(const resume::Resume& r, const base::Time& now) {
  std::string name = base::TrimSpace(r.Name);
  // The English word in every document language: the title is metadata,
  // read by tools rather than by the reader of the résumé.
  std::string title = name.empty() ? "Resume" : name + " – Resume";
  // RFC 3339 in UTC fits the W3CDTF type declared below and holds no character that needs
  // escaping.
  std::string stamp = base::FormatRFC3339(now.UTC());
  return std::string(kXMLHeader) +
         "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
         "<dc:title>" + esc(title) + "</dc:title><dc:creator>" + esc(name) + "</dc:creator>"
         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>"
         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>"
         "</cp:coreProperties>";
}

std::string appProps() {
  return std::string(kXMLHeader) +
         "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
         "<Application>Kestrova</Application></Properties>";
}

// Targets are relative to the word folder. The first two ids are taken by the styles and the
// numbering, which is why links start at rId3.
std::string documentRels(const std::vector<std::string>& links) {
  std::string out = std::string(kXMLHeader) +
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
                    "Target=\"styles.xml\"/>"
                    "<Relationship Id=\"rId2\" "
                    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering\" "
                    "Target=\"numbering.xml\"/>";
  for (size_t i = 0; i < links.size(); ++i) {
    // TargetMode External marks the target as an address rather than a part of the package.
    // Escaping is still needed after NormalizeURL, which keeps "&".
    out += base::Sprintf(
        "<Relationship Id=\"rId%d\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"%s\" TargetMode=\"External\"/>",
        i + 3, esc(links[i]));
  }
  return out + "</Relationships>";
}

// Wraps the finished body, so build() must have run. The section properties carry the page size
// and margins and have to be the last child of the body element.
std::string document(const docx& b, const geometry& g) {
  return std::string(kXMLHeader) + base::Sprintf("<w:document xmlns:w=\"%s\" xmlns:r=\"%s\"><w:body>", kW, kR) +
         b.body() +
         base::Sprintf(
             "<w:sectPr><w:pgSz w:w=\"%d\" w:h=\"%d\"/><w:pgMar w:top=\"%d\" w:right=\"%d\" w:bottom=\"%d\" "
             "w:left=\"%d\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>",
             g.width, g.height, kMarginTopBottom, kMarginLeftRight, kMarginTopBottom, kMarginLeftRight);
}

std::string styles() {
  return std::string(kXMLHeader) + base::Sprintf("<w:styles xmlns:w=\"%s\">", kW) +
         "<w:docDefaults><w:rPrDefault><w:rPr>"
         "<w:rFonts w:ascii=\"Calibri\" w:eastAsia=\"Calibri\" w:hAnsi=\"Calibri\" w:cs=\"Calibri\"/>"
         "<w:color w:val=\"1D1D1F\"/><w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/><w:lang w:val=\"en-US\"/>"
         "</w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
         "<w:spacing w:after=\"0\" w:line=\"264\" w:lineRule=\"auto\"/>"
         "</w:pPr></w:pPrDefault></w:docDefaults>"
         "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\">"
         "<w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
         "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"DefaultParagraphFont\">"
         "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/><w:unhideWhenUsed/>"
         "</w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Title\">"
         "<w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:spacing w:after=\"40\"/></w:pPr>"
         "<w:rPr><w:b/><w:color w:val=\"111111\"/><w:sz w:val=\"42\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\">"
         "<w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:keepNext/><w:keepLines/>"
         "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"9FB0C3\"/></w:pBdr>"
         "<w:spacing w:before=\"260\" w:after=\"80\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
         "<w:rPr><w:b/><w:caps/><w:color w:val=\"2F4A68\"/><w:spacing w:val=\"16\"/><w:sz w:val=\"21\"/></w:rPr>"
         "</w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\">"
         "<w:name w:val=\"heading 2\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"140\" w:after=\"30\"/>"
         "<w:outlineLvl w:val=\"1\"/></w:pPr>"
         "<w:rPr><w:b/><w:sz w:val=\"21\"/></w:rPr></w:style>"
         "<w:style w:type=\"paragraph\" w:styleId=\"ListBullet\">"
         "<w:name w:val=\"List Bullet\"/><w:basedOn w:val=\"Normal\"/><w:qFormat/>"
         "<w:pPr><w:numPr><w:numId w:val=\"1\"/></w:numPr><w:spacing w:after=\"30\"/></w:pPr></w:style>"
         "<w:style w:type=\"character\" w:styleId=\"Hyperlink\">"
         "<w:name w:val=\"Hyperlink\"/><w:basedOn w:val=\"DefaultParagraphFont\"/><w:unhideWhenUsed/>"
         "<w:rPr><w:color w:val=\"2F4A68\"/></w:rPr></w:style>"
         "</w:styles>";
}

// The abstract definition must come before the w:num that refers to it. The left indent of 360
// with a hanging 240 puts the bullet at 120 and the text, wrapped lines included, at 360.
std::string numbering() {
  return std::string(kXMLHeader) + base::Sprintf("<w:numbering xmlns:w=\"%s\">", kW) +
         "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\">"
         "<w:start w:val=\"1\"/><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"•\"/><w:lvlJc w:val=\"left\"/>"
         "<w:pPr><w:ind w:left=\"360\" w:hanging=\"240\"/></w:pPr>"
         "<w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\"/></w:rPr>"
         "</w:lvl></w:abstractNum>"
         "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
         "</w:numbering>";
}

}  // namespace

base::Result<std::string> DOCXWith(const Options& opts, const resume::Resume& r, const base::Clock& clock) {
  // ChoosePaper gives one of two values, so a single comparison is enough. Both arms are namespace
  // constants, so the reference stays valid.
  const geometry& g = ChoosePaper(opts.PaperSize, r.Contact.Location) == PaperLetter ? kLetter : kA4;
  // The width between the margins: 12240 - 2 * 1008 = 10224 on Letter and 9890 on A4.
  docx b(g.width - 2 * kMarginLeftRight);
  b.build(r, wordsFor(r.Language));
  // The clock is read once so that the core properties and the archive carry the same time.
  base::Time now = clock.Now();
  return zip::Write(
      {
          {"[Content_Types].xml", contentTypes()},
          {"_rels/.rels", packageRels()},
          {"docProps/core.xml", coreProps(r, now)},
          {"docProps/app.xml", appProps()},
          {"word/_rels/document.xml.rels", documentRels(b.links())},
          {"word/document.xml", document(b, g)},
          {"word/styles.xml", styles()},
          {"word/numbering.xml", numbering()},
      },
      now);
}

}  // namespace kestrova::render
