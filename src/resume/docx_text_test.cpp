/*
 * Packs small Word documents into zip archives in memory, runs DOCXText on them and compares the
 * exact text or the exact error message. P makes a paragraph, Body and Part wrap it in a root
 * element that declares the namespaces, and Archive zips the parts. Because messages are compared
 * word for word, the tests depend on the current language, which the fixture sets back to English
 * after each one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"
#include "i18n/i18n.h"
#include "platform/zip/zip.h"
#include "resume/extract.h"

namespace kestrova::resume {
namespace {

// The reader matches elements by namespace URI, so every root needs these declarations; without
// the first, no w:t would count as text.
constexpr std::string_view kNS =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

// A part of WordprocessingML around the given body XML.
std::string Part(std::string_view root, std::string_view inner) {
  // The inner XML goes in unescaped, as does the text given to P: callers write entities such as
  // &amp; themselves, and can plant broken or unwanted markup on purpose.
  return base::Sprintf("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:%s %s>%s</w:%s>", root,
                       kNS, inner, root);
}
std::string Body(std::string_view paras) { return Part("document", "<w:body>" + std::string(paras) + "</w:body>"); }
std::string P(std::string_view text) { return "<w:p><w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>"; }

std::string Archive(std::vector<zip::Entry> entries) {
  // A fixed time keeps the clock out of the archive's bytes.
  auto bytes = zip::Write(entries, base::Unix(1700000000, 0));
  EXPECT_TRUE(bytes) << bytes.error().Message();
  return *bytes;
}

class DOCXTextTest : public ::testing::Test {
 protected:
  // This also runs when an ASSERT leaves a test early, so a switch to Portuguese cannot reach the
  // next test.
  void TearDown() override { i18n::Set("en"); }
};

TEST_F(DOCXTextTest, HeadersOnceThenBodyThenFooters) {
  std::string header = Part("hdr", P("Ana Souza — ana@example.com"));
  // A page number field holds no w:t. The part reads as a lone line end, has no words to compare,
  // and is left out of the result.
  std::string page_number = Part("ftr", "<w:p><w:fldSimple w:instr=\"PAGE\"/></w:p>");
  // The parts are listed out of number order, while the expected text has them sorted: headers 0
  // to 3, the body, then the footers.
  std::string docx = Archive({
      {"[Content_Types].xml", "<Types/>"},
      {"word/footer2.xml", Part("ftr", P("Confidential"))},
      {"word/header3.xml", header},
      {"word/document.xml", Body(P("Summary") + P("Builds payment systems."))},
      {"word/header1.xml", header},
      {"word/header.xml", Part("hdr", P("First"))},
      {"word/footer1.xml", page_number},
      {"word/header2.xml", Part("hdr", P("Ana  Souza —\tana@example.com"))},
  });
  // Each paragraph brings its own line end and parts are joined by two more, hence three in a row
  // between parts. Runs of white space collapse when headers are compared, so the double space and
  // the tab in header2 make no difference.
  auto text = DOCXText(docx);
  ASSERT_TRUE(text) << text.error().Message();
  // header.xml counts as number 0; header2 has the same words as header1.
  EXPECT_EQ(*text, "First\n\n\nAna Souza — ana@example.com\n\n\nSummary\nBuilds payment systems.\n\n\nConfidential\n");
}

TEST_F(DOCXTextTest, MarkupBecomesText) {
  // Line ends and tabs are written when an element closes. A cell holding "Go" gives the
  // paragraph's line end and then the cell's tab; a w:cr last in its run gives two line ends, its
  // own and the paragraph's; a text box inside a paragraph also gives two, one for each paragraph
  // closed. In the last case the second w:p binds its prefix to another namespace, so it adds
  // neither text nor a line end.
  struct Case {
    const char* name;
    std::string body;
    std::string want;
  } cases[] = {
      {"table cells end with tabs",
       "<w:tbl><w:tr><w:tc>" + P("Go") + "</w:tc><w:tc>" + P("5 years") + "</w:tc></w:tr></w:tbl>",
       "Go\n\t5 years\n\t"},
      {"breaks and tabs inside runs",
       "<w:p><w:r><w:t>one</w:t><w:br/><w:t>two</w:t><w:tab/><w:t>three</w:t><w:cr/></w:r></w:p>",
       "one\ntwo\tthree\n\n"},
      {"breaks and tabs outside runs are nothing", "<w:p><w:br/><w:tab/><w:r><w:t>x</w:t></w:r></w:p>", "x\n"},
      {"spaces and entities kept",
       "<w:p><w:r><w:t xml:space=\"preserve\">A &amp; B </w:t><w:t> </w:t><w:t><![CDATA[<c>]]></w:t></w:r></w:p>",
       "A & B  <c>\n"},
      {"text outside text elements is not read",
       "<w:p><w:r><w:instrText>PAGE</w:instrText><w:delText>old</w:delText><w:t>new</w:t></w:r></w:p>", "new\n"},
      {"the fallback of alternate content is skipped",
       "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">" + P("Text box") +
           "</mc:Choice><mc:Fallback>" + P("Text box") + "</mc:Fallback></mc:AlternateContent></w:r></w:p>",
       "Text box\n\n"},
      {"names are matched by namespace, not by prefix",
       "<x:p xmlns:x=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><x:r><x:t>x</x:t></x:r></x:p>"
       "<w:p xmlns:w=\"urn:other\"><w:r><w:t>not word</w:t></w:r></w:p>",
       "x\n"},
  };
  for (const Case& c : cases) {
    auto text = DOCXText(Archive({{"word/document.xml", Body(c.body)}}));
    ASSERT_TRUE(text) << c.name << ": " << text.error().Message();
    EXPECT_EQ(*text, c.want) << c.name;
  }
}

TEST_F(DOCXTextTest, DeepNestingIsWalkedWithoutRecursion) {
  // A w:sdt adds nothing to the output, so only the paragraph's text and line end remain. The tags
  // come to about 3 MB, well under the 16 MiB cap for one entry, so depth is the only thing tried
  // here.
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<w:sdt>";
  deep += P("deep");
  for (int i = 0; i < 200000; ++i) deep += "</w:sdt>";
  auto text = DOCXText(Archive({{"word/document.xml", Body(deep)}}));
  ASSERT_TRUE(text) << text.error().Message();
  EXPECT_EQ(*text, "deep\n");
}

// Overwrites the uncompressed size of every entry, in its local header and
// in the central directory, so that it claims `size` bytes.
std::string ClaimSize(std::string zip, uint32_t size) {
  // Zip numbers are little-endian: 1000 is 0x3E8 and is written as E8 03 00 00.
  auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  };
  // The uncompressed size lies 22 bytes into a local header and 24 into a central directory
  // record, which has one more two-byte field before it.
  for (size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4) put(at + 22);
  for (size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) put(at + 24);
  return zip;
}

TEST_F(DOCXTextTest, HostileAndBrokenArchivesAreRefused) {
  // 17 MiB of one letter: a few kilobytes packed, past the cap unpacked.
  std::string bomb_text = Body(P(std::string(17 << 20, 'a')));
  std::string bomb = Archive({{"word/document.xml", bomb_text}});
  // The packed bomb is small, so its refusal must come from the unpacked size and not from the
  // length of the input.
  ASSERT_LT(bomb.size(), 200000u);
  std::string small = Archive({{"word/document.xml", Body(P("hello"))}});
  // Rows 1 and 6 are used again by index after the loop, so new rows go at the end. The XML rows
  // carry pugixml's own offset and wording: "<w:document><w:body>" is 20 bytes long and the error
  // is placed at the last, byte 19. The final row shows that one broken header fails the whole
  // document, even though its body was read without trouble.
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"a bomb that says its size", bomb,
       "could not read DOCX: zip: entry \"word/document.xml\" unpacks to more than 16 MiB"},
      // The same bomb claiming a harmless size: it is stopped while it
      // unpacks.
      {"a bomb that lies about its size", ClaimSize(bomb, 1000),
       "could not read DOCX: zip: entry \"word/document.xml\" unpacks to more than 16 MiB"},
      {"an entry that claims 2 GB", ClaimSize(small, 0x80000000u),
       "could not read DOCX: zip: entry \"word/document.xml\" unpacks to more than 16 MiB"},
      {"an entry outside the archive",
       Archive({{"word/document.xml", Body(P("x"))}, {"../../.bashrc", "echo owned"}}),
       "could not read DOCX: zip: entry \"../../.bashrc\" points outside the archive"},
      {"an absolute entry", Archive({{"/etc/passwd", "x"}, {"word/document.xml", Body(P("x"))}}),
       "could not read DOCX: zip: entry \"/etc/passwd\" points outside the archive"},
      {"not a zip", "%PDF-1.4 this is not a zip", "could not read DOCX: zip: not a zip archive"},
      {"no document", Archive({{"word/styles.xml", "<w:styles/>"}}),
       "could not read DOCX: word/document.xml is missing"},
      {"broken XML", Archive({{"word/document.xml", "<w:document><w:body>"}}),
       "could not read DOCX: word/document.xml: XML error at byte 19: Start-end tags mismatch"},
      {"a document type declaration",
       Archive({{"word/document.xml",
                 "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" +
                     Body(P("&x;"))}}),
       "could not read DOCX: word/document.xml: XML document type declarations are not allowed"},
      {"a broken header after a good body",
       Archive({{"word/document.xml", Body(P("x"))}, {"word/header1.xml", "<w:hdr"}}),
       "could not read DOCX: word/header1.xml: XML error at byte 5: Error parsing start element tag"},
  };
  for (const Case& c : cases) {
    auto text = DOCXText(c.bytes);
    ASSERT_FALSE(text) << c.name << ": " << *text;
    EXPECT_EQ(text.error().Message(), c.message) << c.name;
  }
  // The message is wrapped around the zip error, so a caller can still tell the cause by its kind.
  EXPECT_TRUE(base::Is(DOCXText(cases[1].bytes).error(), zip::ErrTooLarge));

  // Only the outer sentence is translated; the zip reader's part stays in English. The
  // missing-document error is a static first made in the loop above, under English, so its
  // Portuguese text here shows that the language is chosen when the message is read.
  i18n::Set("pt-BR");
  EXPECT_EQ(DOCXText("not a zip").error().Message(), "não foi possível ler o DOCX: zip: not a zip archive");
  EXPECT_EQ(DOCXText(cases[6].bytes).error().Message(), "não foi possível ler o DOCX: falta o word/document.xml");
}

TEST_F(DOCXTextTest, TheCapCountsEveryPartRead) {
  // Three parts of 12 MiB each: each passes alone, together they pass 32 MiB.
  std::string big = Part("hdr", P(std::string(12 << 20, 'h')));
  // The body and two headers come to about 24 MiB, and the third header would make 36. The headers
  // are identical, but a repeat is dropped only after it has been read, so it still counts towards
  // the total.
  std::string docx = Archive({{"word/document.xml", Body(P("body"))},
                              {"word/header1.xml", big},
                              {"word/header2.xml", big},
                              {"word/header3.xml", big}});
  auto text = DOCXText(docx);
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().Message(), "could not read DOCX: zip: the entries unpack to more than 32 MiB in all");
}

}  // namespace
}  // namespace kestrova::resume
