/*
 * Checks the conversion of whole HTML fragments first, then the helpers it is described by:
 * reading a tag's name, finding a closing tag, tidying white space and decoding character
 * references. The larger tests are tables of HtmlCase rows, each run through one function and
 * compared byte for byte with the wanted text. A last test checks the size and order of the entity
 * table.
 */
#include "ats/text/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ats/text/html_entities.h"

namespace kestrova::ats {
namespace {

// One table row. The rows fill the fields by position and all three are strings, so swapping in
// and want still compiles; name is printed when the row fails.
struct HtmlCase {
  std::string name, in, want;
};

// Some rows pin deliberate limits. A tag ends at the first ">", even inside a quoted attribute, so
// the link row keeps the rest of its attribute as text. An unclosed script or comment loses only
// its opening mark, so the text after it survives.
TEST(HTMLToText, Table) {
  const std::vector<HtmlCase> cases = {
      {"paragraphs", "<p>one</p><p>two</p>", "one\n\ntwo"},
      {"list items on consecutive lines", "<ul><li>a</li><li>b</li></ul>", "\u2022 a\n\u2022 b"},
      {"item wrapping a paragraph", "<ul><li><p>text</p></li></ul>", "\u2022 text"},
      {"list after a paragraph", "<p>Intro</p><ul><li>a</li></ul><p>End</p>",
       "Intro\n\n\u2022 a\n\nEnd"},
      {"script block with content", "a<script>var x = '<p>';</script>b", "ab"},
      {"script close in capitals with a space", "a<script>x</SCRIPT >b", "ab"},
      {"closing scripts is not the end", "a<script>x</scripts>y</script>b", "ab"},
      {"unclosed script drops only the tag", "a<script>b c", "ab c"},
      {"style and title", "<head><title>T</title></head><style>p{}</style>body", "body"},
      {"< then space stays", "a < b", "a < b"},
      {"< then letter with no > anywhere", "a <b c", "a <b c"},
      {"< at the end", "a<", "a<"},
      {"< then digit", "1<2 and 3>2", "1<2 and 3>2"},
      {"unclosed comment removes only its opening", "a<!-- b", "a b"},
      {"closed comment", "a<!-- <p>x</p> -->b", "ab"},
      {"table cells on one line", "<table><tr><td>one</td><td>two</td></tr></table>", "one two"},
      {"nbsp entity and spaces", "a&nbsp;b \t  c", "a b c"},
      {"br forms", "a<br>b<br/>c<br />d", "a\nb\nc\nd"},
      {"doctype and unknown tags write nothing", "<!DOCTYPE html><span>x</span><b>y</b>", "xy"},
      {"escaped tag stays visible", "&lt;p&gt;hi&lt;/p&gt;", "<p>hi</p>"},
      {"attributes are not looked at", "<a href=\"x>y\">link</a>", "y\">link"},
      {"headings", "<h1>Title</h1>Body", "Title\n\nBody"},
      {"at most one blank line", "<p>a</p><p></p><div></div><p>b</p>", "a\n\nb"},
      {"carriage returns", "a\r\nb", "a\nb"},
      {"empty", "", ""},
      {"closing li with a space is no li", "<li>a</ li><li>b", "\u2022 a\n\u2022 b"},
  };
  // EXPECT_EQ does not stop the test, so one failing row leaves the rows after it still checked.
  for (const HtmlCase& c : cases) EXPECT_EQ(HTMLToText(c.in), c.want) << c.name;
}

TEST(TagName, Forms) {
  EXPECT_EQ(tagName("br/"), std::make_pair(std::string("br"), false));
  EXPECT_EQ(tagName("br /"), std::make_pair(std::string("br"), false));
  // Outer white space goes before the slash is looked for, otherwise the leading space would hide
  // that this is a closing tag.
  EXPECT_EQ(tagName(" /P "), std::make_pair(std::string("p"), true));
  EXPECT_EQ(tagName("H2 class=x"), std::make_pair(std::string("h2"), false));
  EXPECT_EQ(tagName("!DOCTYPE html"), std::make_pair(std::string(""), false));
  // The slash sets the flag, then the space ends the name before it has a letter. This is why "</
  // li>" does not act as a closing li in the table above.
  EXPECT_EQ(tagName("/ li"), std::make_pair(std::string(""), true));
  EXPECT_EQ(tagName(""), std::make_pair(std::string(""), false));
}

TEST(IndexCloseTag, Matches) {
  EXPECT_EQ(indexCloseTag("abc</SCRIPT >", "script"), 3);
  // "</scripts>" is 10 bytes long and is passed over because a letter follows the name, so the
  // match starts at offset 10.
  EXPECT_EQ(indexCloseTag("</scripts></script>", "script"), 10);
  EXPECT_EQ(indexCloseTag("x</script", "script"), 1);  // ends right after the name
  EXPECT_EQ(indexCloseTag("no close", "script"), -1);
  EXPECT_EQ(indexCloseTag("</scr", "script"), -1);
}

// A blank line goes between two list items but stays between plain text and an item. A carriage
// return is deleted, not turned into a space, so "b\rc" becomes "bc".
TEST(Collapse, Rules) {
  const std::vector<HtmlCase> cases = {
      {"lone bullet joins next line", "\u2022\n\nfirst\n\u2022\nsecond", "\u2022 first\n\u2022 second"},
      {"blank between items dropped", "\u2022 a\n\n\u2022 b", "\u2022 a\n\u2022 b"},
      {"blank kept after plain text", "text\n\n\u2022 b", "text\n\n\u2022 b"},
      {"no blank at start", "\n\n\nx", "x"},
      {"unicode spaces in a line", "a\u2003\u2003b\u00a0\u00a0c", "a b c"},
      {"trims", "  x  \n", "x"},
      {"single spaces kept as they are", "S\u00e3o Paulo, a b\nc d", "S\u00e3o Paulo, a b\nc d"},
      {"double space", "a  b\nc", "a b\nc"},
      {"space before a line end", "a \nb\n", "a\nb"},
      {"space after a line start", "a\n b", "a\nb"},
      {"tab and vertical tab", "a\tb\nc\vd", "a b\nc d"},
      {"carriage returns dropped", "a\r\nb\rc", "a\nbc"},
      {"one wide space", "a\u3000b", "a b"},
      {"next-line rune", "a\u0085b", "a b"},
      {"invalid bytes are no space", "a\xff b\xc3", "a\xff b\xc3"},
  };
  for (const HtmlCase& c : cases) EXPECT_EQ(collapse(c.in), c.want) << c.name;
}

// Without a semicolon the longest legacy name wins and the rest stays as text: "&notit;" gives the
// not sign and "it;". Numeric references stop at the first character that is no digit, so "&#65B"
// gives "AB". The value 99999999999 does not fit in 32 bits and must still end as U+FFFD, not wrap
// to some valid character.
TEST(UnescapeHTML, References) {
  const std::vector<HtmlCase> cases = {
      {"named", "&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"two code points", "&NotEqualTilde;", "\u2242\u0338"},
      {"longest name", "&CounterClockwiseContourIntegral;", "\u2233"},
      {"legacy without semicolon", "&copy 2024 &ampx", "\u00a9 2024 &x"},
      {"legacy prefix of a longer name", "&notit;", "\u00acit;"},
      {"unknown name kept", "&bogus; &", "&bogus; &"},
      {"non-legacy needs semicolon", "&hellip and &hellip;", "&hellip and \u2026"},
      {"decimal", "&#65;&#233;", "A\u00e9"},
      {"hex", "&#x41;&#X1F600;", "A\U0001F600"},
      {"no semicolon numeric", "&#65B", "AB"},
      {"no digits kept", "&#; &#x; &#xZ", "&#; &#x; &#xZ"},
      {"windows-1252 range", "&#128;&#150;&#129;", "\u20ac\u2013\u0081"},
      {"invalid to replacement", "&#0;&#xD800;&#x110000;&#99999999999;", "\ufffd\ufffd\ufffd\ufffd"},
      {"case matters", "&AMP; &Amp;", "& &Amp;"},
  };
  for (const HtmlCase& c : cases) EXPECT_EQ(UnescapeHTML(c.in), c.want) << c.name;
}

TEST(HTMLEntities, FullSortedTable) {
  ASSERT_EQ(kHTMLEntityCount, 2231u);
  for (size_t i = 1; i < kHTMLEntityCount; ++i) {
    // Strictly less than its successor rules out duplicate names as well as wrong order.
    ASSERT_LT(kHTMLEntities[i - 1].name, kHTMLEntities[i].name) << i;
  }
}

}  // namespace
}  // namespace kestrova::ats
