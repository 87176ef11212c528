/*
 * Checks how text is read from PDFs, from whole files down to the spacing between single glyphs.
 * For the file tests, TextPDF fills a PdfBuilder with objects and Build joins them into one string
 * with true byte offsets, which goes to PDFText or Extract as it is or cut short. The WritePage
 * tests skip the file format and hand pdfItem lists straight to the layout functions. Their items
 * have size 10, so 1 em is 10 units of X and a gap of 0.2 em is 2.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/format.h"
#include "i18n/i18n.h"
#include "resume/extract.h"
#include "resume/pdf_layout.h"

namespace kestrova::resume {
namespace {

// A small PDF written by hand: numbered objects, a cross-reference table
// with the real offsets, and a trailer.
class PdfBuilder {
 public:
  // The returned number is the 1-based PDF object number, since object 0 is reserved by the
  // format: the first call returns 1.
  int Add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }
  // /Length counts only the data; the line feed before endstream is outside it. A non-empty dict
  // has to end in a space to stay apart from the closing brackets.
  int AddStream(std::string_view data, std::string_view dict = "") {
    return Add(base::Sprintf("<< /Length %d %s>>\nstream\n%s\nendstream", data.size(), dict, data));
  }
  // Reserves a number for an object written later (pages refer to their
  // parent before it exists).
  int Reserve() { return Add(""); }
  // The number must come from an earlier Add or Reserve, as the index is not checked. A reserved
  // object that is never set is written with an empty body.
  void Set(int n, std::string body) { objects_[n - 1] = std::move(body); }

  std::string Build(int root, std::string_view trailer_extra = "") const {
    // The second line is a PDF comment of four bytes above 127, the customary sign to tools that
    // the file holds binary data.
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      // Taken before the object is appended, so the offset points at the first digit of its "N 0
      // obj" line, where a cross-reference entry has to point.
      offsets.push_back(out.size());
      out += base::Sprintf("%d 0 obj\n%s\nendobj\n", i + 1, objects_[i]);
    }
    size_t xref = out.size();
    // Object 0 is the head of the free list and takes an entry of its own, so both this count and
    // /Size are one more than the number of objects.
    out += base::Sprintf("xref\n0 %d\n0000000000 65535 f \n", objects_.size() + 1);
    // An entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the letter, then a
    // space and a line feed as the two-byte line end. Dropping the trailing space would shift the
    // entries after it.
    for (size_t o : offsets) out += base::Sprintf("%010d 00000 n \n", o);
    out += base::Sprintf("trailer\n<< /Size %d /Root %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n", objects_.size() + 1,
                         root, trailer_extra, xref);
    return out;
  }

 private:
  // Index i holds the body of object i + 1.
  std::vector<std::string> objects_;
};

// One piece of text and where its baseline starts, measured from the bottom left corner of the
// page, so a larger y is higher up.
struct Line {
  double x, y, size;
  std::string text;  // Latin-1 is enough here
};

// Parentheses delimit a PDF literal string and the backslash escapes in it, so these three get a
// backslash: "a(b" becomes "a\(b".
std::string Escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// Pages of Helvetica text, one content stream each; extra content (an
// image, say) may be appended to every page.
std::string TextPDF(const std::vector<std::vector<Line>>& pages, std::string_view extra_content = "",
                    std::string_view trailer_extra = "", std::string encrypt_dict = "") {
  PdfBuilder b;
  // The catalog and page tree take numbers 1 and 2 now and their bodies later, because the page
  // tree lists pages that have no numbers yet. The font is 3, and the first page's stream and page
  // are 4 and 5.
  int catalog = b.Reserve();
  int page_tree = b.Reserve();
  int font = b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::vector<int> kids;
  for (const auto& lines : pages) {
    std::string content;
    for (const Line& l : lines) {
      // Each line gets its own BT/ET pair. BT resets the text position, so Td acts as an absolute
      // place on the page and not as a step from the line before.
      content += base::Sprintf("BT /F1 %v Tf %v %v Td (%s) Tj ET\n", l.size, l.x, l.y, Escape(l.text));
    }
    content += extra_content;
    int stream = b.AddStream(content);
    kids.push_back(b.Add(base::Sprintf("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 612 792] "
                                       "/Resources << /Font << /F1 %d 0 R >> >> /Contents %d 0 R >>",
                                       page_tree, font, stream)));
  }
  std::string kid_refs;
  for (int k : kids) kid_refs += base::Sprintf("%d 0 R ", k);
  b.Set(catalog, base::Sprintf("<< /Type /Catalog /Pages %d 0 R >>", page_tree));
  b.Set(page_tree, base::Sprintf("<< /Type /Pages /Kids [%s] /Count %d >>", kid_refs, kids.size()));
  std::string extra(trailer_extra);
  // The dictionary becomes the last object, so adding it leaves the other numbers as they are; the
  // trailer entry makes a reader treat the file as encrypted.
  if (!encrypt_dict.empty()) extra += base::Sprintf("/Encrypt %d 0 R ", b.Add(encrypt_dict));
  return b.Build(catalog, extra);
}

// Puts the language back to English after each test, since one test switches it and others compare
// English messages.
class PDFTextTest : public ::testing::Test {
 protected:
  void TearDown() override { i18n::Set("en"); }
};

TEST_F(PDFTextTest, LinesWordsAndPages) {
  // "Staff Engineer" and "2021" share baseline 700, so they come out as one line with a space
  // between. Each page, the last included, ends with an empty line.
  std::string pdf = TextPDF({
      {{72, 720, 12, "Ana Souza"}, {72, 700, 12, "Staff Engineer"}, {300, 700, 12, "2021"}},
      {{72, 720, 12, "Second page"}},
  });
  auto text = PDFText(pdf);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "Ana Souza\nStaff Engineer 2021\n\nSecond page\n\n");
}

TEST_F(PDFTextTest, AnImageOnlyPDFHasNoText) {
  // An inline image of two grey pixels, one byte each. The page has no lines, so its content
  // stream shows no text at all.
  std::string image = "q 100 0 0 100 72 600 cm BI /W 2 /H 1 /CS /G /BPC 8 ID \x80\x40 EI Q\n";
  std::string pdf = TextPDF({{}}, image);
  // Goes through Extract rather than PDFText, as a file name and its bytes; the expected refusal
  // is ErrNoText, not a complaint about the file.
  auto text = Extract("scan.pdf", pdf);
  ASSERT_FALSE(text);
  EXPECT_TRUE(base::Is(text.error(), ErrNoText)) << text.error().Message();
}

TEST_F(PDFTextTest, BadFilesAreRefusedWithTheirReason) {
  std::string good = TextPDF({{{72, 720, 12, "Ana Souza, Staff Engineer at Pagamentos"}}});
  // A standard security handler whose user password is not the empty one.
  std::string locked = TextPDF({{{72, 720, 12, "secret"}}}, "",
                               "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] ",
                               "<< /Filter /Standard /V 1 /R 2 /P -4 "
                               "/O <0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF> "
                               "/U <FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210FEDCBA9876543210> >>");
  // A null message means only the kind of error is checked. The second cut removes 7 bytes, which
  // is the closing "%%EOF", its line feed and the line feed before it. The picture's header is
  // given an explicit length of 16 because it contains zero bytes, at which a plain C string would
  // end. The 1100 spaces push the PDF header beyond the first 1024 bytes.
  struct Case {
    const char* name;
    std::string bytes;
    const base::Error* why;
    const char* message;
  } cases[] = {
      {"cut in half", good.substr(0, good.size() / 2), &ErrPDFTruncated,
       "could not read PDF: the file is cut short (it has no end-of-file mark)"},
      {"cut before the end mark", good.substr(0, good.size() - 7), &ErrPDFTruncated, nullptr},
      {"password needed", locked, &ErrPDFLocked, "could not read PDF: the file is protected by a password"},
      {"plain text", "hello, this is plain text\n%%EOF\n", &ErrNotPDF,
       "could not read PDF: the file is not a PDF file"},
      // The start of a PNG picture renamed to .pdf, with an end mark that
      // happens to be inside it.
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(2000, 'x') + "%%EOF",
       &ErrNotPDF, "could not read PDF: the file is not a PDF file"},
      {"header after a kilobyte of junk", std::string(1100, ' ') + good, &ErrNotPDF, nullptr},
      {"damaged after its header", "%PDF-1.4\nthis is no PDF body\n%%EOF\n", &ErrPDFDamaged,
       "could not read PDF: the file is damaged or is not a PDF"},
      {"empty", "", &ErrNotPDF, nullptr},
  };
  for (const Case& c : cases) {
    auto text = PDFText(c.bytes);
    // Has to stop the test here, because a result that holds text has no error for the next checks
    // to read.
    ASSERT_FALSE(text) << c.name << ": " << *text;
    EXPECT_TRUE(base::Is(text.error(), *c.why)) << c.name << ": " << text.error().Message();
    if (c.message != nullptr) {
      EXPECT_EQ(text.error().Message(), c.message) << c.name;
    }
  }
  // The control: the uncut document is accepted, so the cut and shifted copies are refused for
  // what was done to them.
  ASSERT_TRUE(PDFText(good));

  // The language is switched before the file is read again, and the same refusal must now come out
  // in Portuguese.
  i18n::Set("pt-BR");
  auto text = PDFText(locked);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Message(), "não foi possível ler o PDF: o arquivo é protegido por senha");
}

// Items as a reader gives them for a PDF that places every glyph on its
// own, without widths.
std::vector<pdfItem> Glyphs(std::string_view text, double x, double y, double size, double advance,
                            std::string font = "F1") {
  std::vector<pdfItem> out;
  for (char c : text) {
    out.push_back({.Font = font, .FontSize = size, .X = x, .Y = y, .W = 0, .S = std::string(1, c)});
    // A space moves on by twice the advance, so with advance 5 the glyph after a space starts 10
    // further on.
    x += c == ' ' ? advance * 2 : advance;
  }
  return out;
}

TEST(WritePage, GlyphsWithoutWidthsMakeWords) {
  // Each glyph placed on its own at Helvetica's advances (thousandths of an
  // em), a word space as the font's space advance, and no widths given.
  const std::map<char, double> advance = {{'S', 667}, {'t', 278}, {'a', 556}, {'f', 278}, {'E', 667},
                                          {'n', 556}, {'g', 556}, {'i', 222}, {'e', 556}, {'r', 333}};
  std::vector<pdfItem> items;
  double x = 72;
  for (std::string_view word : {"Staff", "Engineer", "Staff"}) {
    for (char c : word) {
      items.push_back({.Font = "F1", .FontSize = 10, .X = x, .Y = 700, .S = std::string(1, c)});
      // Thousandths of an em at size 10 come to the number divided by 100: 'S' moves x by 6.67.
      x += advance.at(c) / 100;
    }
    // From the last 'f' of "Staff" to the 'E' is 2.78 + 2.78 = 5.56, exactly the step after an 'a'
    // inside the word. Distance between origins alone cannot find the word break; the width of the
    // glyph has to be estimated.
    x += 2.78;
  }
  std::string out;
  writePage(out, items);
  EXPECT_EQ(out, "Staff Engineer Staff");
}

// Worked at size 10: baselines 700 and 706 differ by 6, over the limit of 5, and start a new line,
// while 706 and 710 differ by 4 and do not. "ab" ends at 72 + 10 = 82, so "cd" at 84 leaves a gap
// of 2, just 0.2 em, and gets no space. In the last case the origins are 1 apart up to 'c', then 3
// apart, which is over 2 and makes a space.
TEST(WritePage, SpacingRules) {
  struct Case {
    const char* name;
    std::vector<pdfItem> items;
    std::string want;
  } cases[] = {
      {"a new baseline more than half a size away is a new line",
       {{.Font = "F", .FontSize = 10, .X = 72, .Y = 700, .W = 30, .S = "one"},
        {.Font = "F", .FontSize = 10, .X = 72, .Y = 706, .W = 30, .S = "two"},
        {.Font = "F", .FontSize = 10, .X = 110, .Y = 710, .W = 30, .S = "three"}},
       "one\ntwo three"},
      {"line feeds and replacement characters are dropped",
       {{.Font = "F", .FontSize = 10, .X = 72, .Y = 700, .W = 10, .S = "a"},
        {.Font = "F", .FontSize = 10, .X = 90, .Y = 700, .W = 0, .S = "\n"},
        {.Font = "F", .FontSize = 10, .X = 95, .Y = 700, .W = 0, .S = "\uFFFD"},
        {.Font = "F", .FontSize = 10, .X = 90, .Y = 700, .W = 10, .S = "b"}},
       "a b"},
      {"a gap of 0.2 em or less is no space",
       {{.Font = "F", .FontSize = 10, .X = 72, .Y = 700, .W = 10, .S = "ab"},
        {.Font = "F", .FontSize = 10, .X = 84, .Y = 700, .W = 10, .S = "cd"}},
       "abcd"},
      {"no space after a space or before a space item",
       {{.Font = "F", .FontSize = 10, .X = 72, .Y = 700, .W = 10, .S = "ab "},
        {.Font = "F", .FontSize = 10, .X = 100, .Y = 700, .W = 10, .S = "cd"},
        {.Font = "F", .FontSize = 10, .X = 130, .Y = 700, .W = 3, .S = " "},
        {.Font = "F", .FontSize = 10, .X = 150, .Y = 700, .W = 10, .S = "ef"}},
       "ab cd ef"},
      {"a font that does not step by width counts its glyphs as zero wide",
       // Neighbours 0.1 em apart: the font places glyphs with overlapping
       // origins, so only the raw gap counts.
       {{.Font = "N", .FontSize = 10, .X = 72, .Y = 700, .S = "a"},
        {.Font = "N", .FontSize = 10, .X = 73, .Y = 700, .S = "b"},
        {.Font = "N", .FontSize = 10, .X = 74, .Y = 700, .S = "c"},
        {.Font = "N", .FontSize = 10, .X = 77, .Y = 700, .S = "d"}},
       "abc d"},
  };
  for (const Case& c : cases) {
    // Starts empty for each case, since writePage writes its result into the string it is given.
    std::string out;
    writePage(out, c.items);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

TEST(WritePage, GlyphWidthRules) {
  // An advance of 5 at size 10 is 0.5 em, enough for the font to count as stepping by width; the
  // 0.1 em of the second call is not.
  std::vector<pdfItem> stepping = Glyphs("abcd", 72, 700, 10, 5);
  std::map<std::string, bool> steps = stepsByWidth(stepping);
  EXPECT_TRUE(steps["F1"]);
  EXPECT_FALSE(stepsByWidth(Glyphs("abcd", 72, 700, 10, 1))["F1"]);
  // The upper median decides: advances 0.1, 0.1, 0.3, 0.3 em.
  std::vector<pdfItem> mixed = {{.Font = "M", .FontSize = 10, .X = 0, .Y = 0, .S = "a"},
                                {.Font = "M", .FontSize = 10, .X = 1, .Y = 0, .S = "b"},
                                {.Font = "M", .FontSize = 10, .X = 2, .Y = 0, .S = "c"},
                                {.Font = "M", .FontSize = 10, .X = 5, .Y = 0, .S = "d"},
                                {.Font = "M", .FontSize = 10, .X = 8, .Y = 0, .S = "e"}};
  // Sorted, the third of the four advances is 0.3 em and passes. The second is 0.1 em, which was
  // rejected above, so a lower median would turn the answer round.
  EXPECT_TRUE(stepsByWidth(mixed)["M"]);

  std::map<std::string, bool> spaces = {{"F1", true}};
  pdfItem m{.Font = "F1", .FontSize = 10, .S = "m"};
  pdfItem wide{.Font = "F1", .FontSize = 10, .W = 7, .S = "m"};
  // A width given by the item wins, even for a font known to step by width.
  EXPECT_DOUBLE_EQ(glyphWidth(wide, steps, {}), 7);
  // A font absent from the first map counts as not stepping, so its glyph is zero wide.
  EXPECT_DOUBLE_EQ(glyphWidth(m, {}, {}), 0);
  // With the font marked in the second map as well, a glyph without a width gets 1.2 em, here 12;
  // without that mark it gets the estimate for 'm', 0.85 em or 8.5.
  EXPECT_DOUBLE_EQ(glyphWidth(m, steps, spaces), 12);
  EXPECT_DOUBLE_EQ(glyphWidth(m, steps, {}), 8.5);

  // Accented letters are more than one byte in UTF-8 and must still be measured as letters: "í"
  // like "i", "É" like "A". An empty string gets the same 0.56 as "a" and "7".
  struct {
    const char* s;
    double em;
  } ems[] = {{"i", 0.25}, {"í", 0.25}, {";", 0.25}, {"f", 0.33}, {"\"", 0.33}, {"*x", 0.33}, {"—", 0.85},
             {"W", 0.85}, {"É", 0.72}, {"A", 0.72}, {"a", 0.56}, {"", 0.56},   {"7", 0.56}};
  for (const auto& e : ems) EXPECT_DOUBLE_EQ(estimatedEm(e.s), e.em) << e.s;
}

}  // namespace
}  // namespace kestrova::resume
