/*
 * Checks the shared document helpers against literal expected values: paper choice, language
 * words, dates, contact lines, link addresses and file names. The tests that loop over a local
 * table use EXPECT macros, which record a failure and carry on, so one bad row does not hide the
 * rows after it. Expected texts hold non-ASCII characters such as the en dash and are compared
 * byte for byte. The tests share no mutable state and can run in any order.
 */
#include "render/document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrova::render {
namespace {

// "tx, usa" is Letter because of the country, while "Austin, tx" is A4 because a lower-case state
// code does not count. "Atlanta, GA" gives Letter but "Atlanta, Georgia" gives A4, so that state's
// full name is not taken as a sign of the United States. "TXT Systems" and "Texasville" hold a
// code or a name only inside a longer word.
TEST(Document, PaperForTheLocation) {
  struct Case {
    const char* location;
    const char* want;
  } cases[] = {
      {"Austin, TX 78701", "Letter"},
      {"Austin, TX 78701-1234", "Letter"},
      {"Remote, NY", "Letter"},
      {"DC", "Letter"},
      {"San Juan, PR", "Letter"},
      {"tx, usa", "Letter"},
      {"Boston, Massachusetts", "Letter"},
      {"New York", "Letter"},
      {"U.S.A.", "Letter"},
      {"Atlanta, GA", "Letter"},
      {"Atlanta, Georgia", "A4"},
      {"São Paulo, SP", "A4"},
      {"Lisbon, Portugal", "A4"},
      {"TXT Systems", "A4"},
      {"Austin, tx", "A4"},
      {"Texasville", "A4"},
      {"", "A4"},
  };
  for (const Case& c : cases) EXPECT_EQ(PaperFor(c.location), c.want) << c.location;

  EXPECT_EQ(ChoosePaper("Letter", "Lisbon"), "Letter");
  EXPECT_EQ(ChoosePaper("A4", "Austin, TX"), "A4");
  // The choice is matched with its case, so "letter" and "a4" count as no choice. Each is paired
  // with a location that gives the other paper, which shows that the location decided.
  EXPECT_EQ(ChoosePaper("letter", "Lisbon"), "A4");
  EXPECT_EQ(ChoosePaper("a4", "Austin, TX"), "Letter");
  EXPECT_EQ(ChoosePaper("", "Austin, TX"), "Letter");
}

TEST(Document, WordsForTheLanguage) {
  struct Case {
    const char* tag;
    const char* code;
  } cases[] = {{"pt-BR", "pt"}, {" PT ", "pt"},   {"es-419", "es"}, {"es-AR", "es"},
               {"fr", "en"},    {"", "en"},       {"en-US", "en"},  {"ptx", "en"}};
  // The whole part before the "-" has to match: "ptx" begins with "pt" but still gets English.
  for (const Case& c : cases) EXPECT_EQ(wordsFor(c.tag).Code, c.code) << c.tag;
  // Months is indexed from zero, so 8 is September.
  EXPECT_EQ(wordsFor("pt").Months[8], "Set");
  EXPECT_EQ(wordsFor("es").Present, "Actualidad");
}

// The current flag wins over a given end: "2023-11" gives way to the Present word. Months 00 and
// 13 and the one-digit month in "2019-1" are not read as dates and appear as typed. The year is
// shown as a number, so "0999-12" loses its leading zero.
TEST(Document, DatesAsShown) {
  const words& en = wordsFor("en");
  const words& pt = wordsFor("pt-BR");
  struct Case {
    const char* start;
    const char* end;
    bool current;
    const words* w;
    const char* want;
  } cases[] = {
      {"2021-03", "", true, &en, "Mar 2021 – Present"},
      {"2021-03", "2023-11", true, &pt, "Mar 2021 – Atual"},
      {" 2019-09 ", "2020-01", false, &pt, "Set 2019 – Jan 2020"},
      {"2020", "2020", false, &en, "2020"},
      {"", "2019-13", false, &en, "2019-13"},
      {"", "", true, &en, "Present"},
      {"2018-00", "", false, &en, "2018-00"},
      {"Spring 2018", "2019-1", false, &en, "Spring 2018 – 2019-1"},
      {"0999-12", "", false, &en, "Dec 999"},
      {"", "", false, &en, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dateRange(c.start, c.end, c.current, *c.w), c.want) << c.start;
}

TEST(Document, ContactLines) {
  using Lines = std::vector<ContactLine>;
  // Flattens each item to "text -> address", or to the text alone when there is no address, so
  // that whole results compare as nested lists of strings.
  auto flat = [](const Lines& lines) {
    std::vector<std::vector<std::string>> out;
    for (const ContactLine& l : lines) {
      std::vector<std::string> items;
      for (const contactItem& i : l) items.push_back(i.Text + (i.Href.empty() ? "" : " -> " + i.Href));
      out.push_back(items);
    }
    return out;
  };
  using Flat = std::vector<std::vector<std::string>>;
  EXPECT_EQ(flat(contactLines(" ana@example.com ", " +55 11 ", " São Paulo ",
                              {{"GitHub", "github.com/ana"},
                               {"Site", "https://www.ana.dev/"},
                               {"LinkedIn", "  "},
                               {" ", "http://x.org/a/"},
                               {"Mail", "mailto:ana@x.org"},
                               {"", "ftp://files.example.com"}})),
            (Flat{{"São Paulo", "ana@example.com -> mailto:ana@example.com", "+55 11"},
                  {"github.com/ana -> https://github.com/ana", "Site: ana.dev -> https://www.ana.dev/",
                   "x.org/a -> http://x.org/a/", "mailto:ana@x.org -> mailto:ana@x.org",
                   "ftp://files.example.com -> ftp://files.example.com"}}));
  // A label the shown text already holds, in any case, is not repeated.
  EXPECT_EQ(flat(contactLines("", "", "", {{"github", "https://GitHub.com/ana"}, {"Blog", "ana.dev/blog"}})),
            (Flat{{"GitHub.com/ana -> https://GitHub.com/ana", "ana.dev/blog -> https://ana.dev/blog"}}));
  EXPECT_EQ(flat(contactLines("", "", "", {})), Flat{});
  EXPECT_EQ(flat(contactLines("", "5555", "", {})), (Flat{{"5555"}}));

  EXPECT_EQ(linkTarget(" HTTPS://x.org/ "), (std::pair<std::string, std::string>{"HTTPS://x.org/", "HTTPS://x.org"}));
  EXPECT_EQ(linkTarget(""), (std::pair<std::string, std::string>{}));
}

TEST(Document, DegreeAndNonEmpty) {
  EXPECT_EQ(degree(" BSc ", " Physics "), "BSc, Physics");
  EXPECT_EQ(degree("", "Physics"), "Physics");
  EXPECT_EQ(degree("BSc", " "), "BSc");
  EXPECT_EQ(degree("", ""), "");
  EXPECT_EQ(nonEmpty({" a ", "", " ", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(Document, Addresses) {
  struct Case {
    const char* address;
    bool safe;
  } cases[] = {
      {"https://x.org", true},       {"HTTP://x.org", true},        {"mailto:a@x.org", true},
      {"x.org/a:b", true},           {"/path:x", true},             {"javascript:alert(1)", false},
      {"JavaScript://%0aalert(1)", false}, {"java\tscript:x", false}, {"data:text/html,x", false},
      {"vbscript:x", false},         {"ftp://x.org", false},        {"", true},
  };
  // A colon after a "/" belongs to the path, so "x.org/a:b" and "/path:x" count as addresses
  // without a scheme.
  for (const Case& c : cases) EXPECT_EQ(SafeScheme(c.address), c.safe) << c.address;
  // "é" is two bytes in UTF-8 and becomes two escapes, with lower-case hex digits. The existing
  // "%20" is not encoded again to "%2520".
  EXPECT_EQ(NormalizeURL("https://x.org/a b\"c'<d>é?q=1&r=%20#f"),
            "https://x.org/a%20b%22c%27%3cd%3e%c3%a9?q=1&r=%20#f");
}

// A part whose slug is empty is left out together with its hyphen, so the résumé without a name
// starts at "Carta". An empty extension leaves no full stop behind.
TEST(Document, FileNames) {
  resume::Resume joao{.Name = "João da Silva", .Language = "pt-BR"};
  resume::Resume ana{.Name = "Ana O'Neil", .Language = "en"};
  resume::Resume nobody{.Language = "pt"};
  EXPECT_EQ(FileName(joao, "Acme Ltda", "pdf"), "Joao-da-Silva-Curriculo-Acme-Ltda.pdf");
  EXPECT_EQ(FileName(ana, "AT&T Inc.", "docx"), "Ana-ONeil-Resume-ATT-Inc.docx");
  EXPECT_EQ(CoverLetterFileName(nobody, "Ação & Cia"), "Carta-de-apresentacao-Acao-Cia.pdf");
  EXPECT_EQ(FileName(ana, "", " .PDF "), "Ana-ONeil-Resume.PDF");
  EXPECT_EQ(FileName(ana, "x", ""), "Ana-ONeil-Resume-x");
  // Some letters become two: "Þ" gives "Th", "ß" gives "ss", "Æ" gives "AE" and the "ﬁ" ligature
  // gives "fi".
  EXPECT_EQ(FileName({.Name = "Søren Łukasz Þór Straße ıi Æbbe", .Language = "es"}, "Ø—Œ  ﬁ", "pdf"),
            "Soren-Lukasz-Thor-Strasse-ii-AEbbe-Curriculum-O-OE-fi.pdf");
  EXPECT_EQ(Slug("--Hello,  World!--"), "Hello-World");
  EXPECT_EQ(Slug("O’Brien & co."), "OBrien-co");
  EXPECT_EQ(Slug("東京"), "");
}

}  // namespace
}  // namespace kestrova::render
