/*
 * Checks text extraction from the choice of reader to the cleaned result, mostly on bytes held in
 * memory and once through a real file on disk. Error messages are compared word for word, in
 * English first and in Portuguese after a switch of the interface language, so the fixture has to
 * put the language back after each test.
 */
#include "resume/extract.h"

#include <gtest/gtest.h>

#include <string>

#include "base/files.h"
#include "i18n/i18n.h"
#include "platform/zip/zip.h"

namespace kestrova::resume {
namespace {

class ExtractTest : public ::testing::Test {
 protected:
  // The language set through i18n::Set outlives the test that set it; without this, a later test
  // in the same process would get Portuguese messages where it expects English.
  void TearDown() override { i18n::Set("en"); }
};

// Its 35 bytes besides white space are above the minimum of 20, so a refusal in these tests comes
// from the name or the encoding, not from too little text.
constexpr std::string_view kText = "Ana Souza\r\nStaff Engineer at Pagamentos SA\r\n";

TEST_F(ExtractTest, TheExtensionChoosesTheReader) {
  struct Case {
    const char* name;
    std::string data;
    const char* want_error;
  } cases[] = {
      // Read as a PDF (and refused as one), whatever the case of the name.
      {"CV.PDF", "not a pdf", "could not read PDF: the file is not a PDF file"},
      {"cv.pdf", "%PDF-1.4 cut before its end", "could not read PDF: the file is cut short (it has no end-of-file mark)"},
      {"cv.Docx", "not a zip", "could not read DOCX: zip: not a zip archive"},
      {"cv.doc", std::string(kText), "unsupported file type \".doc\" (use PDF, DOCX, TXT or MD)"},
      {"cv", std::string(kText), "unsupported file type \"\" (use PDF, DOCX, TXT or MD)"},
      {"notes.d/cv", std::string(kText), "unsupported file type \"\" (use PDF, DOCX, TXT or MD)"},
      {"cv.txt", "caf\xE9 in Latin-1, which is not UTF-8 text", "cv.txt is not UTF-8 text"},
  };
  for (const Case& c : cases) {
    auto text = Extract(c.name, c.data);
    ASSERT_FALSE(text) << c.name;
    EXPECT_EQ(text.error().Message(), c.want_error) << c.name;
  }
  // The errors below are created after the switch, unlike the one in the test of the minimum
  // length, which is created before it.
  i18n::Set("pt-BR");
  EXPECT_EQ(Extract("cv.odt", kText).error().Message(),
            "tipo de arquivo não suportado \".odt\" (use PDF, DOCX, TXT ou MD)");
  EXPECT_EQ(Extract("cv.md", "\xFF").error().Message(), "cv.md não é texto UTF-8");
  EXPECT_EQ(Extract("cv.pdf", "GIF89a").error().Message(),
            "não foi possível ler o PDF: o arquivo não é um arquivo PDF");
}

TEST_F(ExtractTest, PlainTextLosesItsMarkAndWindowsLineEnds) {
  for (const char* name : {"cv.txt", "CV.MD"}) {
    auto text = Extract(name, "\xEF\xBB\xBF" + std::string(kText));
    ASSERT_TRUE(text) << text.error().Message();
    EXPECT_EQ(*text, "Ana Souza\nStaff Engineer at Pagamentos SA");
  }
}

TEST_F(ExtractTest, TwentyCharactersBesidesWhiteSpaceAreText) {
  // Four groups of five letters make exactly 20; the other input lacks the final "t" and has 19,
  // so the two sit on either side of the limit.
  auto twenty = Extract("a.txt", "abcde fghij\n\n klmno\tpqrst  ");
  ASSERT_TRUE(twenty) << twenty.error().Message();
  auto nineteen = Extract("a.txt", "abcde fghij\n\n klmno\tpqrs  ");
  ASSERT_FALSE(nineteen);
  EXPECT_TRUE(base::Is(nineteen.error(), ErrNoText));
  EXPECT_EQ(nineteen.error().Message(),
            "no text found in the file: it looks like a scanned image; export a text-based PDF or upload a DOCX "
            "instead");
  i18n::Set("pt-BR");
  // The same error object as above, now read in Portuguese: the language is chosen when the
  // message is asked for, not when the error is made.
  EXPECT_EQ(nineteen.error().Message(),
            "nenhum texto encontrado no arquivo: parece uma imagem escaneada; exporte um PDF com texto ou envie um "
            "DOCX");
}

TEST_F(ExtractTest, CleanRules) {
  struct Case {
    // Strings rather than C strings, because the row with a NUL needs its length given (3 + 1 + 4
    // = 8) to keep what follows it. The literal before "break" is split since "b" is a hex digit
    // and would be taken into the \xA0 escape.
    std::string in, want;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc"},
      {"a\r\r\nb", "a\n\nb"},
      {"no\xC2\xA0" "break", "no break"},
      {std::string("nul\0byte", 8), "nulbyte"},
      {"trailing \t \nspaces  \n", "trailing\nspaces"},
      {"one\n\n\n\n\ntwo\n\n\nthree", "one\n\ntwo\n\nthree"},
      {"\xC2\xA0 \t\n  text  \n\n", "text"},
      // A no-break space before a line end is a space, so it goes too.
      {"end\xC2\xA0\r\n\r\n\r\nnext", "end\n\nnext"},
  };
  for (const Case& c : cases) EXPECT_EQ(Clean(c.in), c.want) << c.in;
}

TEST_F(ExtractTest, ExtractFileReadsTheFileByItsBaseName) {
  auto dir = base::TempDir::Make("extract");
  ASSERT_TRUE(dir);
  std::string docx_path = dir->Join("Ana.DOCX");
  // A minimal document with the main part alone. The three empty paragraphs and the preserved
  // trailing spaces are there for the cleaning to remove: the expected text has one blank line and
  // no spaces at its end.
  auto docx = zip::Write(
      {{"word/document.xml",
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
        "<w:p><w:r><w:t>Ana Souza</w:t></w:r></w:p><w:p/><w:p/><w:p/>"
        "<w:p><w:r><w:t xml:space=\"preserve\">Staff Engineer at Pagamentos SA   </w:t></w:r></w:p>"
        "</w:body></w:document>"}},
      base::Now());
  ASSERT_TRUE(docx);
  ASSERT_TRUE(base::WriteFileAtomic(docx_path, *docx));
  auto text = ExtractFile(docx_path);
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "Ana Souza\n\nStaff Engineer at Pagamentos SA");

  // The name ends in ".pdf", yet the error is that of the failed read, since no PDF reader is
  // reached without the bytes.
  auto missing = ExtractFile(dir->Join("gone.pdf"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist)) << missing.error().Message();
}

}  // namespace
}  // namespace kestrova::resume
