/*
 * Writes documents with DOCXWith under a fixed clock, unpacks them and checks the parts with
 * XPath. Write, Unpack, Package::XML and Texts form a chain from résumé to bytes, to named parts,
 * to parsed XML, to plain strings. pugixml matches names as written and does not resolve
 * namespaces, so the queries rely on the very prefixes docx.cpp uses, such as "w:". One test also
 * runs the external unzip tool, and the last reads the text back through the project's own
 * extractor.
 */
#include "render/docx.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "platform/zip/zip.h"
#include "render/test_support.h"
#include "resume/extract.h"

namespace kestrova::render {
namespace {

using rendertest::SampleResume;

// A static clock, because the function returns a reference that must outlive the call. Its fixed
// time makes the timestamps in the core properties predictable.
const base::Clock& TestClock() {
  static const base::FakeClock clock(base::Date(2024, 5, 6, 7, 8, 9, 0, base::Location::UTC()));
  return clock;
}

// The parts of a written document, by name, in archive order.
struct Package {
  // Kept beside the map because the map sorts its keys and would lose the archive order.
  std::vector<std::string> names;
  std::map<std::string, std::string> parts;

  // Parses one part and records a test failure when it is missing or malformed. The returned
  // document owns its text, since load_buffer copies the bytes, so it may outlive the Package.
  pugi::xml_document XML(const std::string& name) const {
    pugi::xml_document doc;
    auto it = parts.find(name);
    EXPECT_NE(it, parts.end()) << name;
    // EXPECT_NE does not stop the function, so this return keeps the end iterator from being
    // dereferenced.
    if (it == parts.end()) return doc;
    pugi::xml_parse_result r = doc.load_buffer(it->second.data(), it->second.size());
    EXPECT_TRUE(r) << name << ": " << r.description() << " at " << r.offset;
    return doc;
  }
};

Package Unpack(const std::string& docx) {
  Package p;
  auto r = zip::Reader::Open(docx, {.EntryMax = 1 << 20, .TotalMax = 8 << 20});
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // good result.
  EXPECT_TRUE(r) << r.error().Message();
  if (!r) return p;
  for (size_t i = 0; i < r->size(); ++i) {
    p.names.push_back(r->Name(i));
    // An entry that cannot be read is stored as an empty string; XML() then reports it, because an
    // empty buffer does not parse as a document.
    p.parts[r->Name(i)] = r->Read(i).value_or("");
  }
  return p;
}

// Records a failure and returns an empty string when writing fails, so the calling test goes on to
// its own checks.
std::string Write(const resume::Resume& r, const Options& o = {}) {
  auto docx = DOCXWith(o, r, TestClock());
  EXPECT_TRUE(docx) << docx.error().Message();
  return docx.value_or("");
}

// Runs a query that may select attributes or elements and copies out an attribute's value or an
// element's own text. Because the results are copies, callers can pass a temporary document.
std::vector<std::string> Texts(const pugi::xml_document& doc, const char* xpath) {
  std::vector<std::string> out;
  for (const pugi::xpath_node& n : doc.select_nodes(xpath)) {
    out.push_back(n.attribute() ? n.attribute().value() : n.node().text().get());
  }
  return out;
}

TEST(DOCX, APackageThatToolsAccept) {
  std::string docx = Write(SampleResume());
  Package p = Unpack(docx);
  EXPECT_EQ(p.names, (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/core.xml",
                                               "docProps/app.xml", "word/_rels/document.xml.rels",
                                               "word/document.xml", "word/styles.xml", "word/numbering.xml"}));
  // The parsed documents are thrown away; the call is there for the checks inside XML(), which
  // show that every part is well-formed.
  for (const std::string& name : p.names) p.XML(name);

  // An independent reader checks the archive: unzip -t unpacks each entry and compares its
  // checksum. The test needs the tool at this path.
  rendertest::ToolResult test = rendertest::RunToolOn("/usr/bin/unzip", {"unzip", "-t"}, "r.docx", docx);
  EXPECT_EQ(test.status, 0) << test.out;
  EXPECT_NE(test.out.find("No errors detected"), std::string::npos) << test.out;

  pugi::xml_document types = p.XML("[Content_Types].xml");
  // Five overrides for eight parts: the two .rels parts go by their extension, and the content
  // types part does not list itself.
  EXPECT_EQ(Texts(types, "//Override/@PartName"),
            (std::vector<std::string>{"/word/document.xml", "/word/styles.xml", "/word/numbering.xml",
                                      "/docProps/core.xml", "/docProps/app.xml"}));
  pugi::xml_document rels = p.XML("_rels/.rels");
  EXPECT_EQ(Texts(rels, "//Relationship/@Target"),
            (std::vector<std::string>{"word/document.xml", "docProps/core.xml", "docProps/app.xml"}));
  EXPECT_EQ(Texts(p.XML("docProps/app.xml"), "//Application"), (std::vector<std::string>{"Kestrova"}));

  pugi::xml_document styles = p.XML("word/styles.xml");
  EXPECT_EQ(Texts(styles, "//w:style/@w:styleId"),
            (std::vector<std::string>{"Normal", "DefaultParagraphFont", "Title", "Heading1", "Heading2",
                                      "ListBullet", "Hyperlink"}));
  EXPECT_EQ(Texts(p.XML("word/numbering.xml"), "//w:lvlText/@w:val"), (std::vector<std::string>{"•"}));
}

// The smallest documents. With just a name the body holds one Title paragraph and no headings, and
// the name is trimmed both there and in the metadata. The metadata title says "Resume" for pt-BR
// too.
TEST(DOCX, OnlyANameInAnyLanguage) {
  for (const char* lang : {"en", "pt-BR"}) {
    Package p = Unpack(Write({.Name = " Ana Sá ", .Language = lang}));
    pugi::xml_document doc = p.XML("word/document.xml");
    EXPECT_EQ(Texts(doc, "//w:p/w:pPr/w:pStyle/@w:val"), (std::vector<std::string>{"Title"}));
    EXPECT_EQ(Texts(doc, "//w:t"), (std::vector<std::string>{"Ana Sá"}));
    pugi::xml_document core = p.XML("docProps/core.xml");
    EXPECT_EQ(Texts(core, "//dc:title"), (std::vector<std::string>{"Ana Sá – Resume"})) << lang;
    EXPECT_EQ(Texts(core, "//dc:creator"), (std::vector<std::string>{"Ana Sá"}));
    EXPECT_EQ(Texts(core, "//dcterms:created"), (std::vector<std::string>{"2024-05-06T07:08:09Z"}));
    EXPECT_EQ(Texts(core, "//dcterms:modified"), (std::vector<std::string>{"2024-05-06T07:08:09Z"}));
  }
  Package empty = Unpack(Write({}));
  EXPECT_EQ(Texts(empty.XML("docProps/core.xml"), "//dc:title"), (std::vector<std::string>{"Resume"}));
  // An empty résumé gives a body without paragraphs, and the part still parses.
  EXPECT_TRUE(Texts(empty.XML("word/document.xml"), "//w:p").empty());
}

// Date runs are picked out by their size of 19, which entry() gives to no other run. In "2017 –
// Fev 2021" the bare year stays as it is while the month takes its Portuguese abbreviation.
TEST(DOCX, PortugueseBodyEnglishTitle) {
  Package p = Unpack(Write(SampleResume("pt-BR")));
  pugi::xml_document doc = p.XML("word/document.xml");
  EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Heading1']/w:r/w:t"),
            (std::vector<std::string>{"Resumo", "Experiência", "Formação", "Competências", "Idiomas",
                                      "Certificações"}));
  EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Heading2']/w:r[w:rPr/w:sz/@w:val='19']/w:t"),
            (std::vector<std::string>{"Mar 2021 – Atual", "2017 – Fev 2021", "2012 – 2016"}));
  EXPECT_EQ(Texts(p.XML("docProps/core.xml"), "//dc:title"), (std::vector<std::string>{"Ana Souza – Resume"}));
}

// Follows each address from the contact lines to its relationship. Queries for "/w:r/w:t" see only
// runs directly under the paragraph, so link texts, nested in w:hyperlink, are missing from them.
// That is why two separators stand side by side around the e-mail.
TEST(DOCX, ContactLinksBecomeRelationships) {
  resume::Resume r{.Name = "Ana",
                   .Contact = {.Email = "ana@example.com",
                               .Phone = "+55 11",
                               .Location = "Lisbon",
                               .Links = {{"Site", "ana.dev/a b"},
                                         {"Files", "ftp://files.example.com"},
                                         {"Script", "javascript://%0aalert(1)"}}}};
  Package p = Unpack(Write(r));
  pugi::xml_document doc = p.XML("word/document.xml");
  pugi::xpath_node_set contact = doc.select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Normal']");
  // The résumé has no headline, summary, skills or languages, so the two contact lines are the
  // only Normal paragraphs. ASSERT stops the test here because both are indexed below.
  ASSERT_EQ(contact.size(), 2u);
  pugi::xml_node first = contact[0].node();
  // Location and phone are plain runs; the e-mail a hyperlink.
  EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Normal'][1]/w:r/w:t"),
            (std::vector<std::string>{"Lisbon", " | ", " | ", "+55 11"}));
  EXPECT_STREQ(first.select_node("w:hyperlink/@r:id").attribute().value(), "rId3");
  EXPECT_STREQ(first.select_node("w:hyperlink/@w:history").attribute().value(), "1");
  EXPECT_STREQ(first.select_node("w:hyperlink/w:r/w:rPr/w:rStyle/@w:val").attribute().value(), "Hyperlink");
  // Numbering runs on from one contact line to the next: the e-mail took rId3, so the site gets
  // rId4.
  EXPECT_STREQ(contact[1].node().select_node("w:hyperlink/@r:id").attribute().value(), "rId4");
  EXPECT_EQ(Texts(doc, "//w:hyperlink/w:r/w:t"), (std::vector<std::string>{"ana@example.com", "Site: ana.dev/a b"}));
  // The other schemes stay plain text, with no relationship.
  EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Normal'][2]/w:r/w:t"),
            (std::vector<std::string>{" | ", "ftp://files.example.com", " | ", "javascript://%0aalert(1)"}));

  pugi::xml_document rels = p.XML("word/_rels/document.xml.rels");
  EXPECT_EQ(Texts(rels, "//Relationship/@Id"), (std::vector<std::string>{"rId1", "rId2", "rId3", "rId4"}));
  // The space in the site's address is encoded in the target, while the shown text keeps it as
  // typed.
  EXPECT_EQ(Texts(rels, "//Relationship/@Target"),
            (std::vector<std::string>{"styles.xml", "numbering.xml", "mailto:ana@example.com",
                                      "https://ana.dev/a%20b"}));
  EXPECT_EQ(Texts(rels, "//Relationship[@TargetMode='External']/@Id"),
            (std::vector<std::string>{"rId3", "rId4"}));
}

// The same résumé is written on both papers, because the tab stop and the page width follow the
// paper while the margins and the text do not.
TEST(DOCX, EntriesBulletsAndText) {
  resume::Resume r{
      .Experience = {{.Company = "A&B <Co>", .Title = "Lead", .Location = "Porto", .Start = "2020-01",
                      .Current = true, .Bullets = {"line one\r\nline two", "", "tab\there"}},
                     {.Company = "Solo", .Start = ""}},
      .Certs = {"cert \x01 with a control"},
  };
  // The tab is the page width less two margins of 1008, for example 11906 - 2016 = 9890 on A4.
  for (auto [paper, tab, width] : {std::tuple{"Letter", "10224", "12240"}, std::tuple{"A4", "9890", "11906"}}) {
    Package p = Unpack(Write(r, {.PaperSize = paper}));
    pugi::xml_document doc = p.XML("word/document.xml");
    // Two values because both entries define the stop, even the second, which has no dates and so
    // no tab character.
    EXPECT_EQ(Texts(doc, "//w:tabs/w:tab/@w:pos"), (std::vector<std::string>{tab, tab})) << paper;
    EXPECT_EQ(Texts(doc, "//w:tabs/w:tab/@w:val"), (std::vector<std::string>{"right", "right"}));
    EXPECT_EQ(Texts(doc, "//w:sectPr/w:pgSz/@w:w"), (std::vector<std::string>{width}));
    EXPECT_EQ(Texts(doc, "//w:sectPr/w:pgMar/@w:left"), (std::vector<std::string>{"1008"}));
    EXPECT_EQ(Texts(doc, "//w:sectPr/w:pgMar/@w:top"), (std::vector<std::string>{"792"}));

    // One role line: title, company, location, a tab, the dates.
    EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Heading2'][1]/w:r/w:t"),
              (std::vector<std::string>{"Lead", " · A&B <Co>", " · Porto", "Jan 2020 – Present"}));
    // The path tells a tab character from a tab stop: w:r/w:tab is the character in a run,
    // w:tabs/w:tab the stop. The style predicate comes before [1], so this is the first Heading2
    // rather than the first paragraph.
    EXPECT_EQ(doc.select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Heading2'][1]/w:r/w:tab").size(), 1u);
    // Without a title the company has no separator; without dates, no tab.
    EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='Heading2'][2]/w:r/w:t"),
              (std::vector<std::string>{"Solo"}));
    EXPECT_EQ(doc.select_nodes("//w:p[w:pPr/w:pStyle/@w:val='Heading2'][2]/w:r/w:tab").size(), 0u);

    // A bullet with a line break is one bullet; tabs become spaces;
    // control characters become U+FFFD.
    pugi::xpath_node_set bullets = doc.select_nodes("//w:p[w:pPr/w:pStyle/@w:val='ListBullet']");
    // Two bullets from the role, whose empty item is dropped, and one from the certification,
    // which uses the same list style.
    ASSERT_EQ(bullets.size(), 3u);
    EXPECT_EQ(bullets[0].node().select_nodes("w:r/w:br").size(), 1u);
    EXPECT_STREQ(bullets[0].node().select_node("w:pPr/w:numPr/w:numId/@w:val").attribute().value(), "1");
    EXPECT_EQ(Texts(doc, "//w:p[w:pPr/w:pStyle/@w:val='ListBullet']/w:r/w:t"),
              (std::vector<std::string>{"line one", "line two", "tab here", "cert \uFFFD with a control"}));
  }
}

// A round trip through the extractor, which depends on the structure written here: each paragraph
// becomes a line and the tab before the dates a "\t". Section words come back as "Summary" rather
// than in capitals, because the capitals are only a style. Escaped characters such as "<" and "&"
// return as themselves.
TEST(DOCX, TextReadsBack) {
  std::string docx = Write(SampleResume());
  auto raw = resume::DOCXText(docx);
  ASSERT_TRUE(raw) << raw.error().Message();
  auto text = resume::Extract("Ana.docx", docx);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text,
            "Ana Souza\n"
            "Senior Backend Engineer\n"
            "São Paulo, SP | ana@example.com | +55 11 5555-0100\n"
            "github.com/ana | ana.dev\n"
            "Summary\n"
            "Builds payment <systems> & pipelines.\n"
            "Experience\n"
            "Staff Engineer · Pagamentos SA · Remote\tMar 2021 – Present\n"
            "Cut settlement time by 40%\n"
            "Led a team of 6\n"
            "Engineer · Loja Ltda\t2017 – Feb 2021\n"
            "Education\n"
            "BSc, Computer Science · Universidade de São Paulo\t2012 – 2016\n"
            "Skills\n"
            "Go, Kubernetes, PostgreSQL\n"
            "Languages\n"
            "Portuguese (native), English (C1)\n"
            "Certifications\n"
            "CKA");
}

}  // namespace
}  // namespace kestrova::render
